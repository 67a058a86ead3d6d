// The clip reader pool: reader handles of the read-only view opened, closed and reopened so that at
// most the maximum are open at once; records are kept in order of last read.
#include <OSKOCOREAPI/ClipReadManager.h>

#include <cstring>
#include <memory>

#include "ApiLog.h"
#include "ReaderCalls.h"

namespace {

// Opens with the values kept in the record, so that the first open and each later reopening ask
// for the same thing. A failure comes back as -1 with the record unchanged.
OSKO_HANDLE poolCreateFile(OSKO_HANDLE volume, const ClipRead& record)
{
    OSKOAPI_LOG_DEBUG(L"OSKO_CreateFile(%ld, \"%ls\", 0x%08X, 0x%08X, %p, 0x%08X, 0x%08X, %p)\n",
                      static_cast<long>(volume), record.m_path.c_str(), static_cast<unsigned>(record.m_access),
                      static_cast<unsigned>(record.m_share), static_cast<void*>(nullptr),
                      static_cast<unsigned>(record.m_disposition), static_cast<unsigned>(record.m_flags),
                      record.m_template);
    const OSKO_HANDLE handle = OSKO_CreateFile(volume, record.m_path.c_str(), record.m_access, record.m_share, nullptr,
                                               record.m_disposition, record.m_flags, record.m_template);
    OSKOAPI_LOG_DEBUG(L"OSKO_CreateFile return=%ld\n", static_cast<long>(handle));
    return handle;
}

OSKO_BOOL poolSetFilePointer(OSKO_HANDLE handle, std::int64_t offset, std::int64_t* newPosition,
                             OSKOCORE::OSKO_Whence whence)
{
    OSKOAPI_LOG_DEBUG(L"OSKO_SetFilePointer(%ld, %lld, %p, 0x%08X)\n", static_cast<long>(handle),
                      static_cast<long long>(offset), static_cast<void*>(newPosition), static_cast<unsigned>(whence));
    const OSKO_BOOL result = OSKO_SetFilePointer(handle, offset, newPosition, whence);
    // The position is optional, and moveCurentPointer passes null, so it must not be read for the
    // log in that case.
    if (newPosition)
        OSKOAPI_LOG_DEBUG(L"OSKO_SetFilePointer return=%ld (%lld)\n", static_cast<long>(result),
                          static_cast<long long>(*newPosition));
    else
        OSKOAPI_LOG_DEBUG(L"OSKO_SetFilePointer return=%ld (NULL)\n", static_cast<long>(result));
    return result;
}

} // namespace

ClipReadManager::ClipReadManager(std::uint32_t maximum, OSKO_HANDLE readerVolume)
    : m_maximum(maximum), m_readerVolume(readerVolume)
{
}

ClipReadManager::~ClipReadManager()
{
    while (m_head) {
        // Taken before the delete, as the record's links are gone afterwards.
        ClipRead* next = m_head->m_next;
        delete m_head;
        m_head = next;
    }
}

// Returns a record that the pool owns and that stays valid until close(), even while its handle is
// closed to make room. If the file does not open, the result is null and nothing is added.
ClipRead* ClipReadManager::create(const wchar_t* path, std::uint32_t access, std::uint32_t share,
                                  std::uint32_t disposition, std::uint32_t flags, void* templateFile)
{
    auto record = std::make_unique<ClipRead>();
    record->m_path = path ? path : L"";
    record->m_access = access;
    record->m_share = share;
    record->m_disposition = disposition;
    record->m_flags = flags;
    const bool partial = (flags & kPartialRetrieval) != 0;
    // The caller's template is passed as it is to the first open and kept as a copy for reopening.
    record->m_template = partial ? templateFile : nullptr;
    const OSKO_HANDLE handle = poolCreateFile(m_readerVolume, *record);
    if (handle == -1)
        return nullptr;
    // Room is made only once the new file is open, so a failed open costs no other record its
    // handle. For that moment one handle more than the maximum can be open.
    closeOldestIfMax();
    record->m_handle = handle;
    if (partial && templateFile) {
        // The caller's template is needed only during this call, but must have as many bytes as
        // the copy takes.
        std::memcpy(record->m_templateCopy, templateFile, sizeof record->m_templateCopy);
        // Points into the record itself, so a record must not be copied or moved to another
        // address.
        record->m_template = record->m_templateCopy;
    } else {
        record->m_template = nullptr;
    }
    ClipRead* const added = record.release();
    pushBack(added);
    ++m_openCount;
    return added;
}

OSKO_HANDLE ClipReadManager::getHandle(ClipRead* record)
{
    // An open handle is used as it is. Otherwise the file is opened again, and its pointer says
    // nothing about the record's position; m_position alone keeps that.
    if (record->m_handle != -1)
        return record->m_handle;
    const OSKO_HANDLE handle = poolCreateFile(m_readerVolume, *record);
    if (handle == -1)
        return -1;
    // Must come before the handle is stored: while this record still has -1, the search for the
    // oldest one passes over it.
    closeOldestIfMax();
    record->m_handle = handle;
    ++m_openCount;
    return handle;
}

OSKO_BOOL ClipReadManager::read(ClipRead* record, void* buffer, std::uint32_t length, std::uint32_t* read)
{
    OSKO_BOOL result = OSKO_FALSE;
    // The pointer is set before each read, since the handle may have just been reopened.
    if (getHandle(record) != -1 && moveCurentPointer(record)) {
        std::uint32_t count = 0;
        result = ReaderCalls::readFile(record->m_handle, buffer, length, &count);
        if (read)
            *read = count;
        // Only a successful read moves the position, by the bytes really read: from 1000, a read
        // that gets 300 of 500 leads to 1300.
        if (result)
            record->m_position += count;
    }
    // Failed reads count as use too. Only reads change the order; setFilePointer leaves it alone.
    moveBack(record);
    return result;
}

OSKO_BOOL ClipReadManager::setFilePointer(ClipRead* record, std::int64_t offset, std::int64_t* newPosition,
                                          OSKOCORE::OSKO_Whence whence)
{
    if (getHandle(record) == -1)
        return OSKO_FALSE;
    // A relative move is worked out from the record's own position, as a reopened handle has lost
    // it: at 1000, an offset of -200 becomes 800 from the beginning.
    if (whence == OSKOCORE::OSKO_WHENCE_CURRENT) {
        whence = OSKOCORE::OSKO_WHENCE_BEGIN;
        offset += record->m_position;
    }
    std::int64_t value = 0;
    const OSKO_BOOL result = poolSetFilePointer(record->m_handle, offset, &value, whence);
    if (result)
        record->m_position = value;
    if (newPosition)
        *newPosition = result ? value : 0;
    return result;
}

// The handle may have been closed long before to make room. The result of that earlier close is
// then the answer, with its error set again as the last error.
OSKO_BOOL ClipReadManager::close(ClipRead* record)
{
    if (record->m_handle != -1)
        realClose(record);
    else if (!record->m_lastCloseResult)
        OSKO_SetLastErrorWithMessage(record->m_savedError, record->m_savedMessage.c_str());
    // Read before the record is deleted.
    const OSKO_BOOL result = record->m_lastCloseResult;
    erase(record);
    delete record;
    return result;
}

void ClipReadManager::realClose(ClipRead* record)
{
    OSKOAPI_LOG_DEBUG(L"OSKO_CloseHandle(%ld)\n", static_cast<long>(record->m_handle));
    const OSKO_BOOL result = OSKO_CloseHandle(record->m_handle);
    OSKOAPI_LOG_DEBUG(L"OSKO_CloseHandle return=%ld\n", static_cast<long>(result));
    record->m_lastCloseResult = result;
    // The error is kept with the record, as later calls can replace the last error before the
    // owner calls close().
    if (!result) {
        wchar_t message[256] = {};
        record->m_savedError = OSKO_GetLastErrorWithMessage(message, 256, nullptr);
        record->m_savedMessage = message;
    }
    // Done after a failed close as well, so that no handle is closed twice and the count stays in
    // step.
    record->m_handle = -1;
    --m_openCount;
}

// Closes at most one handle, which is enough because handles are added one at a time. The list
// runs from the longest unread record to the latest, so the first open one from the head is taken;
// its record stays and is reopened on demand.
void ClipReadManager::closeOldestIfMax()
{
    if (m_openCount < m_maximum)
        return;
    for (ClipRead* record = m_head; record; record = record->m_next) {
        if (record->m_handle != -1) {
            realClose(record);
            return;
        }
    }
}

OSKO_BOOL ClipReadManager::moveCurentPointer(ClipRead* record)
{
    return poolSetFilePointer(record->m_handle, record->m_position, nullptr, OSKOCORE::OSKO_WHENCE_BEGIN);
}

void ClipReadManager::pushBack(ClipRead* record)
{
    record->m_prev = m_tail;
    record->m_next = nullptr;
    if (m_tail)
        m_tail->m_next = record;
    else
        m_head = record;
    m_tail = record;
}

void ClipReadManager::moveBack(ClipRead* record)
{
    erase(record);
    pushBack(record);
}

// Only unlinks: the record lives on, and moveBack adds it again while close deletes it. Without a
// neighbour on one side, the head or tail moves instead, which also covers the only record in the
// list.
void ClipReadManager::erase(ClipRead* record)
{
    if (record->m_prev)
        record->m_prev->m_next = record->m_next;
    else
        m_head = record->m_next;
    if (record->m_next)
        record->m_next->m_prev = record->m_prev;
    else
        m_tail = record->m_prev;
    record->m_prev = nullptr;
    record->m_next = nullptr;
}
