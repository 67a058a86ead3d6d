// The user-data file writer: its thread, the buffer write step, reading, closing and the file's
// space (reservation, extents, end of file).
#include <AnnulusFileIO/UserDataFileIOImpl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include <sys/stat.h>

#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/VolumeSettings.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>

#include "AnnulusFileIO/AnnulusResult.h"
#include "CommonLog.h"

// Writes a user-data file to a volume while choosing the file's blocks itself. Buffers given to
// write() become messages for one thread, or run on the caller when no thread runs; there a write
// controller takes space in whole RUBs, writes the data and fills up the last RUB with zeros.
// Calls that read or change the position, size or extents first wait for the queue through
// writeSynchronize(), which also hands back the stored error of an earlier write. setup() and
// setFile() must both have succeeded before data is written, and close() cuts the file to its
// logical size.
#define KQE_LOG_WARNING(...) KQE_LOG(OSKOLogger::LOG_LEVEL_WARNING, __VA_ARGS__)

namespace AnnulusFileIO {

namespace {

constexpr std::int64_t kUserDataBlockBytes = 2048;
constexpr std::uint32_t kUserDataFileAttributeNormal = 128;
constexpr std::uint32_t kUserDataAccessReadWrite = 0xC0000000u;
// close() reopens the file with these three values; opening only an existing file means that a
// path that has vanished gives an error and not a new, empty file.
constexpr std::uint32_t kUserDataOpenExisting = 3;

std::int64_t userDataRub()
{
    return static_cast<std::int64_t>(USBManager::getRubBytes());
}

// Expects a count that is not negative. With a RUB of 65536 bytes, 65537 becomes 131072, while
// 65536 and 0 stay as they are. The addition overflows near the top of the range, so a caller with
// an unchecked position has to test it first, as writeProcImpl() does.
std::int64_t roundUpToRub(std::int64_t bytes)
{
    const std::int64_t rub = userDataRub();
    return (bytes + rub - 1) / rub * rub;
}

std::int64_t areaBytes(const UsbBlockArea& area)
{
    // Widened before the multiplication: an area of 2097152 blocks is 4294967296 bytes, one more
    // than 32 bits can hold.
    return static_cast<std::int64_t>(area.m_numBlocks) * kUserDataBlockBytes;
}

std::int64_t blocksBytes(const std::vector<UsbBlockArea>& areas)
{
    std::int64_t total = 0;
    for (const UsbBlockArea& area : areas)
        total += areaBytes(area);
    return total;
}

// Writes all size bytes at the file's position; false when the file refuses or takes none.
bool writeAllUserData(RVFSFile& file, const std::uint8_t* data, std::int64_t size)
{
    for (std::int64_t done = 0; done < size;) {
        long long n = size - done;
        // n goes in as the bytes still wanted and comes back as the bytes taken. A call that
        // succeeds but takes nothing counts as a failure, since the loop would otherwise never
        // end.
        if (!file.writeFile(data + done, n) || n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The areas the process's user-data writers have taken, for the writers whose reading of the free
// space came before: each writer places its data from its own reading, so a writer passes over
// what another took on its volume since it read. A reading is numbered before it is made, so that
// whatever is taken during it counts as taken after it.
struct UserDataTakenArea {
    // The value of next when the area was taken. A writer whose reading has number 5 minds the
    // areas numbered 5 and above; those numbered 4 or less were taken before it read the free
    // space.
    std::uint64_t number;
    // Empty when the volume gives no identity. Two empty values compare equal, so areas on volumes
    // without an identity are treated as lying on the same volume.
    std::optional<VolumeIdentity> volume;
    UsbBlockArea area;
};

struct UserDataTakenAreas {
    // Guards the three members below; they are only used together, because the number of a taking
    // means nothing without the readings it is compared with.
    platform::ForkKeptMutex lock{platform::ForkRank::UserDataAreas};
    std::uint64_t next = 0;                     // the number of the next taking
    // A multiset, because writers that start with no taking in between get the same number and
    // each must keep its own entry.
    std::multiset<std::uint64_t> readings;     // those of the living writers' readings
    std::vector<UserDataTakenArea> taken;       // oldest first
};

UserDataTakenAreas& userDataTakenAreas()
{
    // One list for the whole process, built at its first use, so that writers on different threads
    // and volumes all see the same numbering.
    static UserDataTakenAreas areas;
    return areas;
}

std::uint64_t userDataAreaEnd(const UsbBlockArea& area)
{
    // The first block after the area, in 64 bits so that an area reaching the top of the 32-bit
    // block range does not wrap to a small number.
    return std::uint64_t{area.m_startBlock} + area.m_numBlocks;
}

using SectionGuard = std::lock_guard<platform::ChildFreedMutex>;

} // namespace

// Shared by all writers of the process, so their writes, reads and end-of-file changes do not
// interleave. The write thread takes it in writeImpl(); a caller must therefore finish
// writeSynchronize() before locking it, or it would wait for a thread that is waiting for the
// lock.
platform::ChildFreedMutex UserDataFileIOImpl::m_multi_handle_sect{platform::ForkRank::UserDataSection};

// --- messages ---

void UserDataFileIOImpl::UserDataThreadMsg::addRef()
{
    std::lock_guard<std::mutex> guard(m_refLock);
    ++m_refCount;
}

// Drops one reference and frees the message with the last one, so a message must come from new and
// must not be touched by a holder after its own relRef().
void UserDataFileIOImpl::UserDataThreadMsg::relRef()
{
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(m_refLock);
        last = --m_refCount == 0;
    }
    // Deleted only after the guard's scope has ended: the mutex is a member of the message, and
    // destroying it while locked is undefined.
    if (last)
        delete this;
}

UserDataFileIOImpl::UserDataThreadMsgSynchronize::UserDataThreadMsgSynchronize()
    : UserDataThreadMsg(UD_SYNCHRONIZE_REQ), m_event(false, false)
{
    // A second reference, because two sides let go of this message: whoever executes it, and
    // writeSynchronize() after reading the result. With one reference the thread could free the
    // event and the result while the waiter still needs them.
    addRef();
}

// --- write controller ---

UserDataFileIOImpl::UserDataWriteController::UserDataWriteController(UserDataFileIOImpl* owner,
                                                                      std::shared_ptr<BufferUserData> buffer)
    : WriteControllerBase(owner, nullptr)
    , m_buffer(std::move(buffer))
    , m_owner(owner)
    , m_bytesWritten(0)
    , m_bytesAllocated(0)
    , m_reallocateOffset(0)
{
}

// The buffer is given back when the controller dies and not when the data has been written, so
// keeping the controller alive also keeps its data.
UserDataFileIOImpl::UserDataWriteController::~UserDataWriteController()
{
    clearnup();
}

void UserDataFileIOImpl::UserDataWriteController::clearnup()
{
    if (!m_buffer)
        return;
    KQE_LOG_DEBUG(L"m_pUserData reset size=%u", static_cast<unsigned>(m_buffer->getDataSize()));
    m_buffer->reset();
}

bool UserDataFileIOImpl::UserDataWriteController::chkDefect(bool& defect)
{
    return WriteControllerBase::chkDefect(defect);
}

bool UserDataFileIOImpl::UserDataWriteController::setup()
{
    return true;
}

// Takes the space first, then writes the data, then pads the last RUB. The position and the
// logical size move only at the very end, so a write that fails on the way leaves both where they
// were.
bool UserDataFileIOImpl::UserDataWriteController::writeProcImpl()
{
    // A missing or empty buffer is a successful write that takes no space and leaves the position
    // alone.
    const std::int64_t size = m_buffer ? static_cast<std::int64_t>(m_buffer->getDataSize()) : 0;
    if (size == 0)
        return true;
    UserDataFileIOImpl& owner = *m_owner;
    const std::int64_t pointer = owner.m_currentFilePointer;
    // A position whose RUB-rounded end cannot be represented never fits on a volume.
    if (pointer < 0 || pointer > std::numeric_limits<std::int64_t>::max() - size - userDataRub()) {
        KQE_LOG_INFO(L"Disc Full: requestSize=%lld, remainingSize=%lld", static_cast<long long>(pointer),
                     static_cast<long long>(owner.freeBytesLeft()));
        owner.setLastManagerError(KQE_RESULT_ERROR_DRIVE_NO_CONTINUOUSNESS_SPACE, __FILE__, __LINE__);
        return false;
    }
    // Widens the write to whole RUBs. With a RUB of 65536 bytes, 1000 bytes at position 70000 give
    // start 65536 and end 131072, so one RUB is needed although the data fills only a small part
    // of it.
    const std::int64_t start = pointer / userDataRub() * userDataRub();
    const std::int64_t end = roundUpToRub(pointer + size);
    USBManagerR::trackInfomationDirty();
    if (const KQE_RESULT result = rubAdjustAndAllocate(start, end)) {
        owner.setLastManagerError(result, __FILE__, __LINE__);
        return false;
    }
    RVFSFile& file = *owner.m_file;
    if (!file.seek(pointer)) {
        owner.setLastManagerError(KQE_RESULT_ERROR_SEEK_FILE, __FILE__, __LINE__);
        return false;
    }
    if (!writeAllUserData(file, m_buffer->getData(), size)) {
        owner.setLastManagerError(KQE_RESULT_ERROR_WRITE_FILE, __FILE__, __LINE__);
        return false;
    }
    // The rest of the last RUB reads as zeros.
    const long long physical = file.getFileSize();
    if (physical < 0) {
        owner.setLastManagerError(KQE_RESULT_ERROR_GET_FILE_SIZE, __FILE__, __LINE__);
        return false;
    }
    // Only a file that physically ends inside this last RUB is padded. When the write lies in the
    // middle of a longer file, the bytes after it are existing data and must stay.
    if (physical < end) {
        static const std::uint8_t zeros[65536] = {};
        // Begins after both the old content and the new data. In the example of 1000 bytes at
        // 70000 in a file that now ends at 71000, 60072 zeros follow up to 131072. The gap is
        // shorter than one RUB, so the array above must not be smaller than that.
        const std::int64_t from = std::max<std::int64_t>(physical, pointer + size);
        if (!file.seek(from) || !writeAllUserData(file, zeros, end - from)) {
            owner.setLastManagerError(KQE_RESULT_ERROR_WRITE_FILE, __FILE__, __LINE__);
            return false;
        }
    }
    // Recorded for defectRollbackProc(); set only after everything was written, so a failed write
    // has no bytes to take back from the position.
    m_bytesWritten = size;
    owner.m_currentFilePointer = pointer + size;
    // Overwriting inside the file must not shorten it, hence the larger of the two. The padding is
    // not counted: the logical size can be 71000 while the physical file holds 131072 bytes, until
    // close() cuts it.
    owner.m_virtualFileSize = std::max(owner.m_virtualFileSize, owner.m_currentFilePointer);
    return true;
}

// Provides blocks for the range from start to end. With 131072 bytes allocated and a write from 0
// to 196608, a rewritable medium only gets 65536 bytes added; a write-once medium also gets new
// blocks for the first 131072.
KQE_RESULT UserDataFileIOImpl::UserDataWriteController::rubAdjustAndAllocate(std::int64_t start, std::int64_t end)
{
    UserDataFileIOImpl& owner = *m_owner;
    KQE_LOG_DEBUG(L"currentFilePointer=%lld, dataSize=%u, write_start_point=%lld, write_end_point=%lld, "
                  L"write_area_size=%u",
                  static_cast<long long>(owner.m_currentFilePointer), static_cast<unsigned>(m_buffer->getDataSize()),
                  static_cast<long long>(start), static_cast<long long>(end), static_cast<unsigned>(end - start));
    const std::int64_t allocatedBefore = owner.m_fileAllocatedSize;
    // Blocks of a write-once medium are written once: the RUBs rewritten move onto new blocks.
    if (owner.isRMedia() && start < allocatedBefore) {
        // Only the part that already has blocks is moved; what lies past the old allocation is
        // added as new space further down.
        const std::int64_t covered = std::min(end, allocatedBefore) - start;
        KQE_LOG_INFO(L"reallocate to file. reallocate size(bytes)=%lld", static_cast<long long>(covered));
        if (const KQE_RESULT result = allocateAndReallocate(start, covered))
            return result;
    }
    // Read anew and not taken from allocatedBefore, because a reallocation above has set
    // m_fileAllocatedSize again from the extents the file really has.
    if (end > owner.m_fileAllocatedSize) {
        std::vector<UsbBlockArea> areas;
        const std::int64_t before = owner.m_fileAllocatedSize;
        if (const KQE_RESULT result =
                owner.allocate(end - owner.m_fileAllocatedSize, areas, ALLOCATION_TYPE_ADD, true))
            return result;
        m_reservedAreas.insert(m_reservedAreas.end(), areas.begin(), areas.end());
        // Counts the growth and not the request, since areas come in whole blocks. The blocks that
        // merely replaced others are left out, as they do not lengthen the file.
        m_bytesAllocated += owner.m_fileAllocatedSize - before;
    }
    return 0;
}

// Takes blocks without attaching them and then lets the file's range point to them. In the other
// order there would be nothing to point to, and adding them as usual would lengthen the file.
KQE_RESULT UserDataFileIOImpl::UserDataWriteController::allocateAndReallocate(std::int64_t fileOffset,
                                                                              std::int64_t bytes)
{
    std::vector<UsbBlockArea> areas;
    if (const KQE_RESULT result = m_owner->allocate(bytes, areas, ALLOCATION_TYPE_RESERVE, true))
        return result;
    m_reallocateOffset = fileOffset;
    m_reservedAreas.insert(m_reservedAreas.end(), areas.begin(), areas.end());
    return m_owner->reAllocate(fileOffset, areas);
}

bool UserDataFileIOImpl::UserDataWriteController::defectRollbackProc()
{
    m_owner->m_fileAllocatedSize -= m_bytesAllocated;
    m_owner->m_currentFilePointer -= m_bytesWritten;
    return true;
}

void UserDataFileIOImpl::UserDataWriteController::writeCompleteProccess()
{
}

std::uint32_t UserDataFileIOImpl::UserDataWriteController::maxRetryNumber()
{
    return m_owner->isRMedia() ? static_cast<std::uint32_t>(VolumeSettings::of(m_owner->m_kestoPath).maxWriteRetryR)
                               : 3u;
}

// --- the writer ---

UserDataFileIOImpl::UserDataFileIOImpl(const std::wstring& kestoPath, WRITE_TYPE writeType, bool)
    : m_fileAllocatedSize(0)
    , m_currentFilePointer(0)
    , m_virtualFileSize(0)
    , m_sizeAtAttach(0)
    , m_maxAllocationUnit(0)
    , m_kestoPath(kestoPath)
    , m_workBuffer(std::make_shared<BufferUserData>())
    , m_firstWriteDone(false)
    , m_lastManagerError(0)
    , m_threadRunning(false)
    , m_writeType(writeType)
{
}

UserDataFileIOImpl::~UserDataFileIOImpl()
{
    if (m_threadRunning) {
        KQE_LOG_DEBUG(L"Post UserDataThreadMsgExitReq");
        // When the post succeeds the thread releases the message; when it fails the message is
        // still ours and is released here.
        auto* message = new UserDataThreadMsgExitReq();
        if (!postThreadMessage(message))
            message->relRef();
        // The thread uses the queue, the file and the buffers of this object, so it has to be gone
        // before any of them is released below.
        End(INFINITE);
        m_threadRunning = false;
    }
    // Messages the thread never took.
    void* left = nullptr;
    while (waitMessage(left, 0))
        static_cast<UserDataThreadMsg*>(left)->relRef();
    // The result is dropped because a destructor has nobody to tell. A caller that needs to know
    // about a late defect asks with flush() or checkDefect() while the writer is still alive.
    beforeDataCheck();
    m_workBuffer.reset();
    m_allocatedAreas.clear();
    m_file.reset();
    // Empty when setup() ended before the writer took its number; there is then nothing to sign
    // off.
    if (m_reading) {
        // What was taken before every living writer's reading concerns none of them any more.
        UserDataTakenAreas& areas = userDataTakenAreas();
        const std::lock_guard<platform::ForkKeptMutex> guard(areas.lock);
        // Erased through an iterator, which removes a single entry. Erasing by value would also
        // remove the readings of other living writers with the same number.
        areas.readings.erase(areas.readings.find(*m_reading));
        // With readings 3 and 7, the end of writer 3 makes 7 the oldest, and the areas numbered 3
        // to 6 go. With no reading left the limit is next, which is above every number given out,
        // so the list becomes empty.
        const std::uint64_t oldest = areas.readings.empty() ? areas.next : *areas.readings.begin();
        areas.taken.erase(std::remove_if(areas.taken.begin(), areas.taken.end(),
                                         [oldest](const auto& taken) { return taken.number < oldest; }),
                          areas.taken.end());
    }
}

// Opens the volume, reads its free space and starts the thread last, so that the thread never sees
// a half-built writer and a failed setup leaves none running. A maxAllocationUnit of 0 sets no
// upper limit on a piece in allocate(); a negative discMargin keeps the default margin.
KQE_RESULT UserDataFileIOImpl::setup(std::size_t maxAllocationUnit, ClipTableInfo::CLIP_TYPE clipType,
                                     bool zorvWriting, std::int64_t discMargin)
{
    m_maxAllocationUnit = maxAllocationUnit;
    // The work buffer holds at least one RUB (the zero-fill of an end of file).
    m_workBuffer->setSize(static_cast<long long>(std::max<std::size_t>(maxAllocationUnit, USBManager::getRubBytes())));
    std::string kesto;
    try {
        // The conversion throws on a path it cannot represent; such a path is reported in the same
        // way as a volume that does not open.
        kesto = xercesc_x::w2c(m_kestoPath.c_str());
    } catch (...) {
        return KQE_RESULT_ERROR_OPEN_VOLUME;
    }
    m_volume = std::make_shared<RVFSVolume>();
    if (!m_volume->openVolume(kesto.c_str()) || m_volume->getVolumePath().empty())
        return KQE_RESULT_ERROR_OPEN_VOLUME;
    // May be empty when the kind of medium cannot be told; the tests below then go the way of a
    // medium that is not write-once.
    const std::optional<bool> writeOnce = RvfsCtrlVolume::isRMedia(m_kestoPath);
    std::string lastClipId;
    if (!writeOnce.value_or(false)) {
        const auto last = ClipTableInfo(m_kestoPath.c_str()).getLastClipId();
        if (last.first && !last.second.empty()) {
            try {
                lastClipId = xercesc_x::w2c(last.second.c_str());
            } catch (...) {
                lastClipId.clear();
            }
            KQE_LOG_DEBUG(L"## lastClipID=%hs", lastClipId.c_str());
        } else {
            KQE_LOG_DEBUG(L"## lastClipID NONE");
        }
    }
    USBManager::USBParam param;
    USBManager::getDefaultParam(param, USBManager::MODE_USERDATA, clipType, zorvWriting);
    // Zero is a real margin, so only a negative value means that none was given.
    if (discMargin >= 0)
        param.discMargin = discMargin;
    // A write-once medium is served by its track: the next writable block on.
    if (writeOnce.value_or(false)) {
        m_usbManager = std::make_shared<USBManagerR>(USBManager::MODE_USERDATA);
        m_usbManager->setVolume(m_volume);
    } else {
        createUsbManager(USBManager::MODE_USERDATA);
    }
    {
        UserDataTakenAreas& areas = userDataTakenAreas();
        const std::lock_guard<platform::ForkKeptMutex> guard(areas.lock);
        // From here on noteTaken() keeps what other writers take. The number stays signed in even
        // when a later step of setup() fails, and the destructor removes it.
        m_reading = areas.next;
        areas.readings.insert(*m_reading);
    }
    if (const KQE_RESULT result = m_usbManager->readUSB(param, kesto + "CLPR" + "/", lastClipId))
        return result;
    // The remaining size is counted in blocks. A full write-once medium is refused already here;
    // on other media the lack of space shows at the first allocation.
    if (isRMedia() && m_usbManager->getRemainingSize() < 1) {
        KQE_LOG_INFO(L"ERROR : Disc Full");
        return KQE_RESULT_ERROR_DRIVE_NO_CONTINUOUSNESS_SPACE;
    }
    if (m_writeType != WRITE_TYPE_RMEDIAFILE) {
        if (const KQE_RESULT result = markDirty(0))
            return result;
    }
    init();
    // A writer of type WRITE_TYPE_RMEDIAFILE gets no thread: its requests run on the caller,
    // inside execOrPostThreadRequest().
    if (m_writeType != WRITE_TYPE_RMEDIAFILE) {
        setQueueMax(1);
        // A thread that does not start is no error. m_threadRunning stays false and each request
        // is then carried out by its caller.
        m_threadRunning = RunStart();
    }
    return 0;
}

KQE_RESULT UserDataFileIOImpl::setFile(std::shared_ptr<RVFSFile> file)
{
    m_file = std::move(file);
    if (!m_file)
        return KQE_RESULT_ERROR_GET_FILE_SIZE;
    if (const KQE_RESULT result = filesizeSetup())
        return result;
    // Remembered because writeImpl() marks the volume dirty once more before the first write to a
    // file that was empty when it was attached.
    m_sizeAtAttach = m_file->getFileSize();
    return 0;
}

// Takes the logical size, the allocated size and the extents from the file as it stands, replacing
// whatever the writer had noted before.
KQE_RESULT UserDataFileIOImpl::filesizeSetup()
{
    m_allocatedAreas.clear();
    const long long size = m_file->getFileSize();
    if (size < 0)
        return KQE_RESULT_ERROR_GET_FILE_SIZE;
    m_virtualFileSize = size;
    m_fileAllocatedSize = size;
    if (size == 0)
        return 0;
    // Rounded up to whole blocks: 5000 bytes occupy three blocks, or 6144 bytes. This is the least
    // the file can hold; its extents may raise the value below.
    m_fileAllocatedSize = (size + kUserDataBlockBytes - 1) / kUserDataBlockBytes * kUserDataBlockBytes;
    if (!m_file->getFileAllocationAll(m_allocatedAreas))
        return KQE_RESULT_ERROR_GET_FILE_ALLOCATION;
    // Blocks the file holds beyond its size (a cut that kept them) are reused before new ones.
    m_fileAllocatedSize = std::max(m_fileAllocatedSize, blocksBytes(m_allocatedAreas));
    return 0;
}

KQE_RESULT UserDataFileIOImpl::markDirty(int flushPolicy)
{
    if (m_volume && m_volume->markVolumeDirty(static_cast<std::uint8_t>(flushPolicy)))
        return 0;
    KQE_LOG_INFO(L"ERROR : RVFSCTL_MARK_VOLUME_DIRTY");
    return KQE_RESULT_ERROR_MARK_VOLUME_DIRTY;
}

// False as long as setup() has not made a manager, so before that point a medium is treated as
// rewritable.
bool UserDataFileIOImpl::isRMedia() const
{
    return m_usbManager && m_usbManager->getMediaType() == USBManager::MEDIA_R;
}

// Adds up the space the allocation can still reach. With free areas of 100, 50 and 200 blocks, the
// second being current with 20 blocks free, it finds 20 + 200 = 220 blocks, or 450560 bytes; the
// first area already lies behind and does not count.
std::int64_t UserDataFileIOImpl::freeBytesLeft()
{
    if (!m_usbManager)
        return 0;
    auto* rewritable = dynamic_cast<USBManagerRE*>(m_usbManager.get());
    if (!rewritable) {
        // Given in blocks, and zero or less when nothing is left; a negative value must not reach
        // the callers, who compare the result with a request.
        const long long remaining = m_usbManager->getRemainingSize();
        return remaining > 0 ? remaining * kUserDataBlockBytes : 0;
    }
    const USBManagerRE::BlockInfo* current = rewritable->getCurrentBlock();
    if (!current)
        return 0;
    // The current block's free part and every block after it.
    std::int64_t blocks = current->getFreeBlocks();
    // Becomes true at the entry with the zone and start block of the current one. That entry
    // itself is not added, since its free part is already in the sum.
    bool after = false;
    for (const UsbBlockArea& area : rewritable->getBlockAreas()) {
        if (after)
            blocks += area.m_numBlocks;
        else
            after = area.m_zoneId == current->m_deviceFreeBlockArea.m_zoneId &&
                    area.m_startBlock == current->m_deviceFreeBlockArea.m_startBlock;
    }
    return blocks * kUserDataBlockBytes;
}

// --- thread ---

void UserDataFileIOImpl::execOrPostThreadRequest(UserDataThreadMsg* message)
{
    // Takes over one reference to the message. The thread releases it when the post succeeds;
    // otherwise the request is executed and released here, so a failed post does not lose any
    // data.
    if (m_threadRunning && postThreadMessage(message))
        return;
    execThreadRequest(message);
    message->relRef();
}

int UserDataFileIOImpl::OnThreadRun(void*)
{
    KQE_LOG_DEBUG(L"+---- UserDataThread start ----+");
    for (;;) {
        OSKOLogger::handOverHeldLines(); // between two messages nothing is held
        void* raw = nullptr;
        if (!waitPeekMessage(raw, INFINITE))
            continue;
        auto* message = static_cast<UserDataThreadMsg*>(raw);
        const bool keepRunning = execThreadRequest(message);
        // The queue may still hold the pointer of a message that is now freed. That is allowed
        // because waitMessage() below only removes it and taken is not dereferenced.
        message->relRef();
        // Removed only now: with a queue of one, a poster waits until the message is handled.
        void* taken = nullptr;
        waitMessage(taken, 0);
        // Tested after the message was removed: an exit message left in the queue would be found
        // by the destructor's clean-up and released a second time.
        if (!keepRunning) {
            KQE_LOG_DEBUG(L"+---- UserDataThread end ----+");
            return 0;
        }
    }
}

// Runs on the thread or directly on the caller. Returns false only for the exit request, which
// ends OnThreadRun().
bool UserDataFileIOImpl::execThreadRequest(UserDataThreadMsg* message)
{
    bool exit = false;
    switch (message->kind()) {
    case UserDataThreadMsg::UD_WRITE_REQ: {
        KQE_LOG_DEBUG(L"UserDataThreadMsg::UD_WRITE_REQ");
        // The poster has long gone on, so the error is stored and reaches a caller at the next
        // writeSynchronize().
        if (const KQE_RESULT result = writeImpl(static_cast<UserDataThreadMsgWrite*>(message)->buffer()))
            setLastManagerError(result, __FILE__, __LINE__);
        break;
    }
    case UserDataThreadMsg::UD_SYNCHRONIZE_REQ: {
        KQE_LOG_DEBUG(L"UserDataThreadMsg::UD_SYNCHRONIZE_REQ");
        auto* synchronize = static_cast<UserDataThreadMsgSynchronize*>(message);
        // Stored before the event is set, because the waiter reads the result as soon as it wakes.
        synchronize->setResult(getLastManagerError());
        synchronize->event().setEvent();
        break;
    }
    case UserDataThreadMsg::UD_EXIT_REQ:
        KQE_LOG_DEBUG(L"UserDataThreadMsg::UD_EXIT_REQ");
        exit = true;
        break;
    default:
        KQE_LOG_ERROR(L"execThreadRequest() unknown message !");
        break;
    }
    KQE_LOG_DEBUG(L"execThreadRequest() complete. is_exit=%d", exit ? 1 : 0);
    return !exit;
}

// --- writing ---

KQE_RESULT UserDataFileIOImpl::write(std::shared_ptr<BufferUserData> buffer)
{
    if (!buffer)
        return 0;
    // Marked before it is queued: the thread may already have written and reset the buffer when
    // the post returns, and marking it afterwards would undo that reset.
    buffer->setUse();
    KQE_LOG_DEBUG(L"Post UserDataThreadMsgWrite");
    execOrPostThreadRequest(new UserDataThreadMsgWrite(std::move(buffer)));
    // Says only that the buffer was accepted. Whether it was written is known after
    // writeSynchronize(), flush() or another call that waits for the queue.
    return 0;
}

KQE_RESULT UserDataFileIOImpl::writeImpl(const std::shared_ptr<BufferUserData>& buffer)
{
    SectionGuard guard(m_multi_handle_sect);
    KQE_LOG_DEBUG(L"dataSize=%u", static_cast<unsigned>(buffer->getDataSize()));
    // Made before the first check, so that each early return below destroys it and thereby resets
    // the buffer.
    auto controller = std::make_shared<UserDataWriteController>(this, buffer);
    if (m_writeType != WRITE_TYPE_RMEDIAFILE && !m_firstWriteDone && m_sizeAtAttach == 0) {
        if (const KQE_RESULT result = markDirty(1))
            return result;
    }
    // Set only after the marking succeeded, so a write that failed there leaves it to the next one
    // to try again.
    m_firstWriteDone = true;
    // A general write runs beforeDataCheck() right after its own data. The other types run it at
    // the start of the next write, and after the last one it is left to flush(), checkDefect(),
    // close() or the destructor.
    if (m_writeType == WRITE_TYPE_GENERAL) {
        unsigned long first = 0, second = 0;
        if (const unsigned long result = updateDefectReportCounter(&first, &second))
            return static_cast<KQE_RESULT>(result);
    } else if (!beforeDataCheck()) {
        return getLastManagerError();
    }
    if (!m_file || !controller->writeProc())
        return m_file ? getLastManagerError() : KQE_RESULT_ERROR_PARAMETER;
    // Keeps the controller, and with it the data in its buffer, past the end of this call; a local
    // one would die here and reset the buffer.
    m_pendingController = std::move(controller);
    if (m_writeType == WRITE_TYPE_GENERAL && !beforeDataCheck())
        return getLastManagerError();
    return 0;
}

KQE_RESULT UserDataFileIOImpl::flush(std::shared_ptr<BufferUserData> buffer)
{
    KQE_LOG_DEBUG(L"flush() data.size=%u", buffer ? static_cast<unsigned>(buffer->getDataSize()) : 0u);
    // The returned value carries no news, since write() only queues; a failure comes out of the
    // synchronization that follows.
    if (buffer && buffer->getDataSize() > 0)
        write(buffer);
    if (const KQE_RESULT result = writeSynchronize())
        return result;
    if (!beforeDataCheck())
        return getLastManagerError();
    return 0;
}

// Queues a marker and waits until it is handled. Messages are taken in order, so by then each
// buffer queued before it has been dealt with. Must not be called on the write thread or with
// m_multi_handle_sect held, as the marker would then never be reached.
KQE_RESULT UserDataFileIOImpl::writeSynchronize()
{
    auto* message = new UserDataThreadMsgSynchronize();
    KQE_LOG_DEBUG(L"Post UserDataThreadMsgSynchronize");
    execOrPostThreadRequest(message);
    message->event().lock(INFINITE);
    // Read before relRef(), which may free the message.
    const KQE_RESULT result = message->result();
    message->relRef();
    KQE_LOG_DEBUG(L"writeSynchronize() result=0x%08X", result);
    return result;
}

KQE_RESULT UserDataFileIOImpl::checkDefect()
{
    if (const KQE_RESULT result = writeSynchronize())
        return result;
    return beforeDataCheck() ? 0 : getLastManagerError();
}

KQE_RESULT UserDataFileIOImpl::seek(std::int64_t position)
{
    if (const KQE_RESULT result = writeSynchronize())
        return result;
    if (position < 0)
        return KQE_RESULT_ERROR_PARAMETER;
    // Only the writer's own position changes; the file itself is positioned by the next read or
    // write. A position past the end is accepted, and no space is taken for it here.
    m_currentFilePointer = position;
    return 0;
}

KQE_RESULT UserDataFileIOImpl::setFileTime(std::int64_t creation, std::int64_t access, std::int64_t write)
{
    if (const KQE_RESULT result = writeSynchronize())
        return result;
    if (!m_file || !m_file->setFileTime(creation, access, write))
        return KQE_RESULT_ERROR_SET_FILE_TIME;
    return 0;
}

// When an earlier write has failed, its error code is returned in place of the position.
std::int64_t UserDataFileIOImpl::getFilePointer()
{
    if (const KQE_RESULT result = writeSynchronize())
        return static_cast<std::int64_t>(result);
    return m_currentFilePointer;
}

// Gives the logical size, without the zeros that pad the last RUB; the physical file can be larger
// until close(). The error of a failed write is returned in place of the size.
std::int64_t UserDataFileIOImpl::getFileSize()
{
    if (const KQE_RESULT result = writeSynchronize())
        return static_cast<std::int64_t>(result);
    return m_virtualFileSize;
}

KQE_RESULT UserDataFileIOImpl::getLastManagerError()
{
    // A lock of its own and not m_multi_handle_sect, so the error can be stored and read while a
    // write holds that section.
    std::lock_guard<std::mutex> guard(m_lastErrorLock);
    return m_lastManagerError;
}

void UserDataFileIOImpl::setLastManagerError(unsigned code, const char*, int)
{
    std::lock_guard<std::mutex> guard(m_lastErrorLock);
    m_lastManagerError = code;
}

bool UserDataFileIOImpl::needVerifyRange()
{
    return m_writeType == WRITE_TYPE_RMEDIAFILE;
}

std::vector<UsbBlockArea> UserDataFileIOImpl::getallocatedAreas()
{
    // The areas of everything queued before: a failed write leaves the areas it did not extend.
    (void)writeSynchronize();
    SectionGuard guard(m_multi_handle_sect);
    return m_allocatedAreas;
}

// --- reading ---

KQE_RESULT UserDataFileIOImpl::read(void* buffer, std::uint32_t length, std::uint32_t* read)
{
    if (const KQE_RESULT result = writeSynchronize())
        return result;
    SectionGuard guard(m_multi_handle_sect);
    KQE_LOG_DEBUG(L"bytesToRead_=%u virtualFileSize=%lld currentFilePointer=%lld fileAllocatedSize=%lld", length,
                  static_cast<long long>(m_virtualFileSize), static_cast<long long>(m_currentFilePointer),
                  static_cast<long long>(m_fileAllocatedSize));
    if (read)
        *read = 0;
    // Reading at or after the end is a success with 0 bytes, not an error.
    if (m_currentFilePointer >= m_virtualFileSize) {
        KQE_LOG_DEBUG(L"m_currentFilePointer=%lld >= m_virtualFileSize=%lld", static_cast<long long>(m_currentFilePointer),
                      static_cast<long long>(m_virtualFileSize));
        return 0;
    }
    if (!m_file || (!buffer && length > 0))
        return KQE_RESULT_ERROR_READ_FILE;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Limited by the logical size, so the padding of the last RUB is never handed out.
    const std::int64_t wanted = std::min<std::int64_t>(length, m_virtualFileSize - m_currentFilePointer);
    const std::int64_t rub = userDataRub();
    // Reads whole RUBs through the work buffer. For 1000 bytes at 70000 and a RUB of 65536, the
    // window runs from 65536 to 131072 and the wanted bytes begin 4464 bytes into it.
    const std::int64_t windowStart = m_currentFilePointer / rub * rub;
    const std::int64_t windowEnd = roundUpToRub(m_currentFilePointer + wanted);
    if (!m_file->seek(windowStart))
        return KQE_RESULT_ERROR_SEEK_BEFORE_READ;
    std::int64_t count = 0;
    std::int64_t position = windowStart;
    const std::int64_t piece = std::max<std::int64_t>(static_cast<std::int64_t>(m_workBuffer->getBufferSize()), 0);
    while (count < wanted && position < windowEnd && piece > 0) {
        const std::int64_t ask = std::min(piece, windowEnd - position);
        long long got = 0;
        if (!m_file->readFile(m_workBuffer->getData(), ask, got))
            return KQE_RESULT_ERROR_READ_FILE;
        // The distance from the start of this piece to the position: 4464 in the example. It is 0
        // once the copying has caught up with the pieces. A piece that ends before the position is
        // passed over without copying anything.
        const std::int64_t from = m_currentFilePointer - position;
        if (got > from) {
            const std::int64_t n = std::min<std::int64_t>(got - from, wanted - count);
            std::memcpy(out + count, m_workBuffer->getData() + from, static_cast<std::size_t>(n));
            count += n;
            m_currentFilePointer += n;
        }
        position += got;
        // A short piece means the physical file ends here, and asking again would bring nothing
        // more.
        if (got < ask)
            break;
    }
    // Beyond the allocation the file reads as zeros up to its logical size.
    if (count < wanted && m_currentFilePointer >= m_fileAllocatedSize) {
        // Reached for instance after setEndOfFile() enlarged the logical size without taking
        // blocks: there is nothing to read from the medium for that part.
        const std::int64_t n = wanted - count;
        std::memset(out + count, 0, static_cast<std::size_t>(n));
        count += n;
        m_currentFilePointer += n;
    }
    // The count can be smaller than length at the end of the file, so a caller has to look at it
    // and not at the result alone.
    if (read)
        *read = static_cast<std::uint32_t>(count);
    return 0;
}

// --- closing ---

KQE_RESULT UserDataFileIOImpl::close()
{
    KQE_LOG_DEBUG(L"close()");
    const KQE_RESULT synchronized = writeSynchronize();
    if (synchronized)
        return synchronized;
    SectionGuard guard(m_multi_handle_sect);
    beforeDataCheck();
    // Physical and logical size agree when nothing was padded and no size was set without space;
    // the cutting below is then not needed.
    if (!m_file || m_file->getFileSize() == m_virtualFileSize)
        return synchronized;
    std::wstring path;
    try {
        path = xercesc_x::c2w(m_file->getPath().c_str());
    } catch (...) {
        return KQE_RESULT_ERROR_GET_FILE_ATTRIBUTES;
    }
    m_file->doCloseFile();
    // The attributes read back as read-only whenever group or others may not write, so putting them
    // back would take the write bits of an ordinary 0644 file: its permission bits are restored as
    // they were instead, and the attributes only where they cannot be read.
    struct stat before {};
    const bool haveMode = ::stat(m_file->getPath().c_str(), &before) == 0;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        KQE_LOG_WARNING(L"GetFileAttributesW() error GetLastError()=0x%08X", static_cast<unsigned>(GetLastError()));
        return KQE_RESULT_ERROR_GET_FILE_ATTRIBUTES;
    }
    // A read-only file could not be opened for writing below, so the attributes are made normal
    // for the time of the cut.
    if (!SetFileAttributesW(path.c_str(), kUserDataFileAttributeNormal)) {
        KQE_LOG_WARNING(L"SetFileAttributes(OSKO_FILE_ATTRIBUTE_NORMAL) error GetLastError()=0x%08X",
                        static_cast<unsigned>(GetLastError()));
        return KQE_RESULT_ERROR_SET_FILE_ATTRIBUTES;
    }
    KQE_RESULT result = 0;
    if (!m_file->createFile(path.c_str(), kUserDataAccessReadWrite, 0, nullptr, kUserDataOpenExisting,
                            kUserDataFileAttributeNormal, nullptr) ||
        !m_file->customizeFileSetting()) {
        result = KQE_RESULT_ERROR_REOPEN_FILE;
    } else if (!m_file->seek(m_virtualFileSize)) {
        result = KQE_RESULT_ERROR_SEEK_FILE;
    } else {
        // Both positions have to agree: setEndOfFileReal() works out missing space from
        // m_currentFilePointer, while the file is cut at its own position, set by the seek above.
        m_currentFilePointer = m_virtualFileSize;
        result = setEndOfFileReal();
    }
    m_file->doCloseFile();
    // Done even when the cut failed, so the file does not keep the temporary attributes. The mask
    // keeps the permission bits and drops the file type that st_mode also holds. A failure here is
    // returned instead of the earlier result.
    const bool restored = haveMode ? ::chmod(m_file->getPath().c_str(), before.st_mode & 07777) == 0
                                   : SetFileAttributesW(path.c_str(), attributes);
    if (!restored) {
        KQE_LOG_WARNING(L"SetFileAttributes() error GetLastError()=0x%08X", static_cast<unsigned>(GetLastError()));
        return KQE_RESULT_ERROR_SET_FILE_ATTRIBUTES;
    }
    return result;
}

// --- space ---

KQE_RESULT UserDataFileIOImpl::setEndOfFile()
{
    if (const KQE_RESULT result = writeSynchronize())
        return result;
    SectionGuard guard(m_multi_handle_sect);
    USBManagerR::trackInfomationDirty();
    // Growing only checks that the space exists; blocks are taken by a later write or by close().
    // With the position at 200000 and 131072 bytes allocated, 68928 bytes must be free.
    if (m_currentFilePointer > m_fileAllocatedSize) {
        const std::int64_t missing = m_currentFilePointer - m_fileAllocatedSize;
        const std::int64_t remaining = freeBytesLeft();
        if (remaining < missing) {
            KQE_LOG_INFO(L"Disc Full: requestSize=%lld, remainingSize=%lld", static_cast<long long>(missing),
                         static_cast<long long>(remaining));
            return KQE_RESULT_ERROR_DRIVE_NO_CONTINUOUSNESS_SPACE;
        }
    } else if (m_currentFilePointer < m_fileAllocatedSize) {
        if (const KQE_RESULT result = zeroFilledSetEndOfFile())
            return result;
    }
    // Changed only after the steps above succeeded, so a refused size leaves the old one valid.
    // When the position equals the allocated size this line is all that happens.
    m_virtualFileSize = m_currentFilePointer;
    return 0;
}

// Removes the content after the position but keeps the file's space. With a RUB of 65536, position
// 70000 and 262144 bytes allocated, the file is first cut at 131072, then the RUB from 65536 on is
// rewritten with its last 61072 bytes zero, and finally the blocks after 131072 are put back and
// the end of file returns to the allocated size.
KQE_RESULT UserDataFileIOImpl::zeroFilledSetEndOfFile()
{
    KQE_LOG_DEBUG(L"m_currentFilePointer=%lld m_fileAllocatedSize=%lld", static_cast<long long>(m_currentFilePointer),
                  static_cast<long long>(m_fileAllocatedSize));
    if (!m_file)
        return KQE_RESULT_ERROR_SET_END_OF_FILE;
    const std::int64_t rub = userDataRub();
    const std::int64_t end = roundUpToRub(m_currentFilePointer);
    std::vector<UsbBlockArea> cut;
    USBManagerR::trackInfomationDirty();
    if (end < m_fileAllocatedSize) {
        // Noted before the cut, since afterwards the file may no longer tell which blocks it held
        // there.
        getAllocatedArea(end, m_fileAllocatedSize - end, cut);
        if (!m_file->seek(end))
            return KQE_RESULT_ERROR_SEEK_FILE;
        if (!m_file->setEndOfFile())
            return KQE_RESULT_ERROR_SET_END_OF_FILE;
    }
    // A position exactly on a RUB boundary leaves no partly used RUB, so nothing has to be
    // rewritten.
    if (m_currentFilePointer % rub != 0) {
        const std::int64_t rubStart = end - rub;
        if (static_cast<std::int64_t>(m_workBuffer->getBufferSize()) < rub)
            m_workBuffer->setSize(rub);
        std::uint8_t* window = m_workBuffer->getData();
        // Cleared before the read: if the file ends inside this RUB, the bytes the read does not
        // fill are zeros and not leftovers of an earlier use of the buffer.
        std::memset(window, 0, static_cast<std::size_t>(rub));
        if (!m_file->seek(rubStart))
            return KQE_RESULT_ERROR_SEEK_FILE;
        long long got = 0;
        if (!m_file->readFile(window, rub, got))
            return KQE_RESULT_ERROR_READ_FILE;
        // The bytes of this RUB that stay: 4464 for position 70000, since the RUB begins at 65536.
        const std::int64_t keep = m_currentFilePointer - rubStart;
        std::memset(window + keep, 0, static_cast<std::size_t>(rub - keep));
        // The RUB already has blocks, and on a write-once medium they cannot be written again, so
        // it moves to new ones before the write below.
        if (isRMedia()) {
            std::vector<UsbBlockArea> moved;
            if (const KQE_RESULT result = allocate(rub, moved, ALLOCATION_TYPE_RESERVE, false))
                return result;
            if (const KQE_RESULT result = reAllocate(rubStart, moved))
                return result;
        } else if (m_fileAllocatedSize < end) {
            // The allocation can end inside this RUB; the missing blocks are added so that the
            // write of a full RUB has space under all of it.
            std::vector<UsbBlockArea> added;
            if (const KQE_RESULT result = allocate(end - m_fileAllocatedSize, added, ALLOCATION_TYPE_ADD, false))
                return result;
        }
        // The read above has moved the file's position, so it is set back to the start of the RUB.
        if (!m_file->seek(rubStart))
            return KQE_RESULT_ERROR_SEEK_FILE;
        USBManagerR::trackInfomationDirty();
        if (!writeAllUserData(*m_file, window, rub))
            return KQE_RESULT_ERROR_WRITE_FILE;
    }
    if (!cut.empty()) {
        // A driver that kept the blocks past the cut needs nothing added back.
        std::vector<UsbBlockArea> held;
        if (!m_file->getFileAllocationAll(held))
            return KQE_RESULT_ERROR_GET_FILE_ALLOCATION;
        if (blocksBytes(held) < m_fileAllocatedSize) {
            for (const UsbBlockArea& area : cut) {
                KQE_LOG_DEBUG(L"addFileAllocation zoneId=%d,BlockOffset=0x%X,NumberOfBlocks=0x%x",
                              static_cast<int>(area.m_zoneId), area.m_startBlock, area.m_numBlocks);
                // Attached directly and not through allocate(): these blocks are the file's own
                // and are still counted in m_fileAllocatedSize, while allocate() would choose new
                // ones and count them on top.
                if (!m_file->addFileAllocation(area))
                    return KQE_RESULT_ERROR_ADD_FILE_ALLOCATION;
            }
        }
        // Rounds the allocation up to a whole RUB. allocate() raises m_fileAllocatedSize, so the
        // seek below already goes to the rounded end.
        if (m_fileAllocatedSize % rub != 0) {
            std::vector<UsbBlockArea> added;
            if (const KQE_RESULT result =
                    allocate(roundUpToRub(m_fileAllocatedSize) - m_fileAllocatedSize, added, ALLOCATION_TYPE_ADD, false))
                return result;
        }
        if (!m_file->seek(m_fileAllocatedSize))
            return KQE_RESULT_ERROR_SEEK_FILE;
        USBManagerR::trackInfomationDirty();
        if (!m_file->setEndOfFile())
            return KQE_RESULT_ERROR_SET_END_OF_FILE;
    }
    return 0;
}

// Sets the physical end at the file's current position. The caller must have moved the file and
// m_currentFilePointer to the same place, as close() does.
KQE_RESULT UserDataFileIOImpl::setEndOfFileReal()
{
    if (m_currentFilePointer > m_fileAllocatedSize) {
        std::vector<UsbBlockArea> areas;
        // Whole RUBs keep the next file's extents on RUB boundaries.
        const std::int64_t missing = roundUpToRub(m_currentFilePointer) - m_fileAllocatedSize;
        if (const KQE_RESULT result =
                allocate(missing, areas, isRMedia() ? ALLOCATION_TYPE_DUMMY : ALLOCATION_TYPE_ADD, true))
            return result;
    }
    const long long oldSize = m_file->getFileSize();
    if (oldSize < 0)
        return KQE_RESULT_ERROR_GET_FILE_SIZE;
    USBManagerR::trackInfomationDirty();
    if (!m_file->setEndOfFile())
        return KQE_RESULT_ERROR_SET_END_OF_FILE;
    const long long newSize = m_file->getFileSize();
    if (newSize < 0)
        return KQE_RESULT_ERROR_GET_FILE_SIZE;
    m_virtualFileSize = newSize;
    KQE_LOG_DEBUG(L"newSize=%lld, oldSize=%lld", newSize, oldSize);
    // The usual case after padded writes, for example from 131072 down to 71000. The extents noted
    // so far may reach past the new end, so they are read again, and the position is taken from
    // the file.
    if (newSize < oldSize) {
        if (const KQE_RESULT result = filesizeSetup())
            return result;
        const long long pointer = m_file->getFilePointer();
        if (pointer < 0)
            return KQE_RESULT_ERROR_GET_FILE_POINTER;
        m_currentFilePointer = pointer;
    }
    return 0;
}

// Takes blocks for size bytes, piece by piece, and appends them to areas. ADD attaches them to the
// file, DUMMY attaches areas without a real zone, and RESERVE attaches nothing and leaves that to
// reAllocate(). Without countFreeSpace a rewritable medium is asked for the whole rest at once.
KQE_RESULT UserDataFileIOImpl::allocate(std::int64_t size, std::vector<UsbBlockArea>& areas, ALLOCATION_TYPE type,
                                        bool countFreeSpace)
{
    KQE_LOG_DEBUG(L"fileAllocatedSize=%lld m_currentFilePointer=%lld req_allocatesize=%lld",
                  static_cast<long long>(m_fileAllocatedSize), static_cast<long long>(m_currentFilePointer),
                  static_cast<long long>(size));
    // Nothing to take is a success, so callers need not test for an empty request.
    if (size <= 0)
        return 0;
    if (!m_usbManager || !m_file)
        return KQE_RESULT_ERROR_DRIVE_NO_CONTINUOUSNESS_SPACE;
    // More than the volume has left is refused before anything is reserved.
    const std::int64_t remaining = freeBytesLeft();
    if (remaining < size) {
        KQE_LOG_INFO(L"Disc Full: requestSize=%lld, remainingSize=%lld", static_cast<long long>(size),
                     static_cast<long long>(remaining));
        return KQE_RESULT_ERROR_DRIVE_NO_CONTINUOUSNESS_SPACE;
    }
    // left runs down in requested bytes, while counted adds up the bytes of the areas received.
    // The two can differ because areas consist of whole blocks.
    std::int64_t left = size;
    std::int64_t counted = 0;
    while (left > 0) {
        std::int64_t piece = left;
        if (isRMedia() || countFreeSpace) {
            std::uint64_t free = 0;
            if (const KQE_RESULT result = getCurruentFreeBlockBytes(free))
                return result;
            // A piece is limited by the current free area in whole RUBs, by the largest unit and
            // by the rest. With 196608 bytes free, a unit of 131072 and 300000 left, the first
            // piece is 131072 bytes.
            piece = static_cast<std::int64_t>(free);
            if (m_maxAllocationUnit > 0)
                piece = std::min<std::int64_t>(piece, static_cast<std::int64_t>(m_maxAllocationUnit));
        }
        piece = std::min(piece, left);
        UsbBlockArea area;
        bool rotation = false;
        if (const KQE_RESULT result = getBlockFromBytes(static_cast<std::uint64_t>(piece), area, rotation, true))
            return result;
        // A manager without free areas names no blocks.
        if (area.m_numBlocks == 0)
            return KQE_RESULT_ERROR_DRIVE_NO_CONTINUOUSNESS_SPACE;
        if (const std::optional<UsbBlockArea> taken = takenBeside(area)) {
            if (const KQE_RESULT result = passOver(area, *taken))
                return result;
            // left is unchanged, so the same piece is asked for again, now behind the area that
            // another writer holds.
            continue;
        }
        if (m_usbManager->isMountNoWriteUserDataComponent())
            rotation = true;
        m_usbManager->upadateLastUserDataComponentWriteArea(area);
        if (type == ALLOCATION_TYPE_DUMMY) {
            UsbBlockArea dummy = area;
            // Only the copy given to the file loses its zone; the caller and m_allocatedAreas
            // receive the area as it was handed out.
            dummy.m_zoneId = static_cast<std::uint32_t>(-1);
            if (!m_file->addFileAllocation(dummy))
                return KQE_RESULT_ERROR_ADD_FILE_ALLOCATION;
        } else if (type == ALLOCATION_TYPE_ADD) {
            KQE_LOG_DEBUG(L"addFileAllocation zoneId=%d,BlockOffset=0x%X,NumberOfBlocks=0x%x",
                          static_cast<int>(area.m_zoneId), area.m_startBlock, area.m_numBlocks);
            if (!m_file->addFileAllocation(area))
                return KQE_RESULT_ERROR_ADD_FILE_ALLOCATION;
        }
        if (type != ALLOCATION_TYPE_DUMMY && rotation) {
            KQE_LOG_DEBUG(L"incrementWriteRotationCounter");
            // A counter that cannot be raised is logged and does not stop the allocation, as the
            // blocks themselves are already obtained.
            if (!m_volume || !m_volume->incrementWriteRotationCounter())
                KQE_LOG_INFO(L"WARNING : RVFSCTL_INCREMENT_WRITE_ROTATION_COUNTER GetLastError=%08x\n",
                             m_volume ? static_cast<unsigned>(m_volume->getLastError()) : 0u);
        }
        if (type != ALLOCATION_TYPE_DUMMY)
            noteTaken(area);
        areas.push_back(area);
        // Noted and counted for each type, even for RESERVE, whose blocks are not part of the file
        // yet. A RESERVE therefore has to be followed by reAllocate(), which replaces both the
        // list and the size with what the file really holds.
        m_allocatedAreas.push_back(area);
        left -= piece;
        counted += areaBytes(area);
    }
    m_fileAllocatedSize += counted;
    return 0;
}

// Finds the first area that was taken on the same volume since this writer's reading and shares a
// block with the given one. The list is searched under its lock, and a copy is returned because
// the entry may be removed afterwards.
std::optional<UsbBlockArea> UserDataFileIOImpl::takenBeside(const UsbBlockArea& area)
{
    if (!m_reading)
        return std::nullopt;
    UserDataTakenAreas& areas = userDataTakenAreas();
    const std::lock_guard<platform::ForkKeptMutex> guard(areas.lock);
    const std::optional<VolumeIdentity> volume = m_volume ? m_volume->getVolumeIdentity() : std::nullopt;
    for (const auto& [number, on, taken] : areas.taken)
        if (number >= *m_reading && on == volume && taken.m_zoneId == area.m_zoneId &&
            taken.m_startBlock < userDataAreaEnd(area) && area.m_startBlock < userDataAreaEnd(taken))
            return taken;
    return std::nullopt;
}

// Moves this writer's free space past the taken area by reserving the blocks in between and
// leaving them unused. They are not noted as taken, so other writers are not kept from them.
// Returns 0 when allocate() may try again.
KQE_RESULT UserDataFileIOImpl::passOver(const UsbBlockArea& area, const UsbBlockArea& taken)
{
    KQE_LOG_DEBUG(L"zone=%d, startBlock=0x%X, numBlocks=0x%X taken by another user-data file: passed over",
                  static_cast<int>(taken.m_zoneId), taken.m_startBlock, taken.m_numBlocks);
    // The free area goes on at the next recording unit after the taken one.
    const std::uint64_t rubBlocks = static_cast<std::uint64_t>(userDataRub() / kUserDataBlockBytes);
    // Rounded up to a RUB boundary. With 32 blocks to a RUB and a taken area that ends before
    // block 150, this is 160; if the refused area ended before block 132, 28 blocks are reserved.
    // If it already reaches 160 or beyond, the loop does not run.
    const std::uint64_t to = (userDataAreaEnd(taken) + rubBlocks - 1) / rubBlocks * rubBlocks;
    for (std::uint64_t at = userDataAreaEnd(area); at < to;) {
        const std::uint64_t free = m_usbManager->getCurruentFreeBlock();
        UsbBlockArea skipped;
        if (free == 0)
            return m_usbManager->nextCurrentBlock() ? 0 : KQE_RESULT_ERROR_DRIVE_NO_CONTINUOUSNESS_SPACE;
        // Never more than the current free area still has, so the rest is asked for in the next
        // round.
        const std::uint64_t blocks = std::min(free, to - at);
        if (!m_usbManager->reservFreeBlock(static_cast<std::uint32_t>(blocks), skipped))
            return KQE_RESULT_ERROR_DRIVE_NO_CONTINUOUSNESS_SPACE;
        // The current free area ended before the taken one did.
        if (userDataAreaEnd(skipped) != at + blocks)
            return 0;
        at += blocks;
    }
    return 0;
}

void UserDataFileIOImpl::noteTaken(const UsbBlockArea& area)
{
    UserDataTakenAreas& areas = userDataTakenAreas();
    const std::lock_guard<platform::ForkKeptMutex> guard(areas.lock);
    // Nobody read before it: nobody passes over it.
    if (!areas.readings.empty())
        areas.taken.push_back({areas.next, m_volume ? m_volume->getVolumeIdentity() : std::nullopt, area});
    // Raised even when the area was not kept, so that a later reading always gets a higher number
    // than each earlier taking.
    ++areas.next;
}

// Points consecutive blocks of the file, from fileOffset on, to the given areas. The offset must
// lie on a block boundary: 65536 is block 32, and after an area of 32 blocks the next one starts
// at block 64.
KQE_RESULT UserDataFileIOImpl::reAllocate(std::int64_t fileOffset, const std::vector<UsbBlockArea>& areas)
{
    std::uint32_t block = static_cast<std::uint32_t>(fileOffset / kUserDataBlockBytes);
    for (const UsbBlockArea& area : areas) {
        if (!m_file->reallocateFileRange(block, area)) {
            KQE_LOG_DEBUG(L"ERROR : reallocateFileRange() error\n");
            return KQE_RESULT_ERROR_REALLOCATE_FILE_RANGE;
        }
        block += area.m_numBlocks;
    }
    // Read from the file instead of being patched, because allocate() has already added the new
    // areas to this list and to the size as if they had lengthened the file.
    m_allocatedAreas.clear();
    if (!m_file->getFileAllocationAll(m_allocatedAreas)) {
        KQE_LOG_DEBUG(L"ERROR : getFileAllocationAll() error\n");
        return KQE_RESULT_ERROR_GET_FILE_ALLOCATION;
    }
    m_fileAllocatedSize = blocksBytes(m_allocatedAreas);
    return 0;
}

// Collects the blocks behind a byte range of the file. With areas of 32 and 64 blocks, start 32768
// and size 98304, it skips 16 blocks and takes the other 16 of the first area, then 32 of the
// second.
void UserDataFileIOImpl::getAllocatedArea(std::int64_t start, std::int64_t size, std::vector<UsbBlockArea>& out)
{
    KQE_LOG_DEBUG(L"start_pointer=%lld, size=%lld, fileAllocatedSize=%lld", static_cast<long long>(start),
                  static_cast<long long>(size), static_cast<long long>(m_fileAllocatedSize));
    // Rounds up, so that a range ending inside a block includes that block.
    const auto blocksFor = [](std::int64_t bytes) {
        return static_cast<std::uint32_t>((bytes + kUserDataBlockBytes - 1) / kUserDataBlockBytes);
    };
    const auto take = [&out](const UsbBlockArea& piece) {
        KQE_LOG_DEBUG(L"zone=%d, startBlock=0x%X, numBlocks=0x%X", static_cast<int>(piece.m_zoneId), piece.m_startBlock,
                      piece.m_numBlocks);
        out.push_back(piece);
    };
    std::int64_t offset = 0;
    std::size_t index = 0;
    for (; index < m_allocatedAreas.size(); ++index) {
        const std::int64_t length = areaBytes(m_allocatedAreas[index]);
        if (start >= offset && start < offset + length)
            break;
        offset += length;
    }
    // A start after the last known area yields nothing; a range that reaches past the end likewise
    // gives only the blocks that exist.
    if (index == m_allocatedAreas.size())
        return;
    const UsbBlockArea& first = m_allocatedAreas[index];
    const std::uint32_t skip = static_cast<std::uint32_t>((start - offset) / kUserDataBlockBytes);
    UsbBlockArea piece{first.m_zoneId, first.m_startBlock + skip, first.m_numBlocks - skip};
    if (areaBytes(piece) >= size) {
        piece.m_numBlocks = std::min(piece.m_numBlocks, blocksFor(size));
        take(piece);
        return;
    }
    take(piece);
    std::int64_t left = size - areaBytes(piece);
    for (++index; index < m_allocatedAreas.size(); ++index) {
        const UsbBlockArea& area = m_allocatedAreas[index];
        if (left > areaBytes(area)) {
            take(area);
            left -= areaBytes(area);
            continue;
        }
        take(UsbBlockArea{area.m_zoneId, area.m_startBlock, std::min(area.m_numBlocks, blocksFor(left))});
        return;
    }
}

// Finds the next free area that can hold at least one RUB and gives its size in whole RUBs. Going
// on moves the manager itself, so an area skipped here is also skipped by the reservation that
// follows.
KQE_RESULT UserDataFileIOImpl::getCurruentFreeBlockBytes(std::uint64_t& bytes)
{
    const std::uint64_t rub = USBManager::getRubBytes();
    for (;;) {
        const std::uint64_t free = m_usbManager->getCurruentFreeBlockBytes();
        // With a RUB of 65536, 200000 free bytes count as 196608, and 60000 count as 0, which
        // sends the loop to the next area.
        const std::uint64_t adjusted = free / rub * rub;
        KQE_LOG_DEBUG(L"Curruent free block bytes=%lld. 64KB Adjusted free block bytes=%lld",
                      static_cast<long long>(free), static_cast<long long>(adjusted));
        if (adjusted != 0) {
            bytes = adjusted;
            return 0;
        }
        KQE_LOG_INFO(L"to next free space block. prev free space block bytes=%lld", static_cast<long long>(free));
        if (!m_usbManager->nextCurrentBlock()) {
            KQE_LOG_INFO(L"Disc Full : curruentFreeBlockBytes=%lld", static_cast<long long>(free));
            return KQE_RESULT_ERROR_DRIVE_NO_CONTINUOUSNESS_SPACE;
        }
    }
}

// Repeats the base class's reservation on one free area after another until it fits. The number of
// bytes stays the same, so a single area has to hold the whole request.
KQE_RESULT UserDataFileIOImpl::getBlockFromBytes(std::uint64_t bytes, UsbBlockArea& area, bool& rotation, bool)
{
    bool report = false;
    for (;;) {
        const KQE_RESULT result = WriterBase::getBlockFromBytes(bytes, area, rotation, report);
        if (result == 0)
            return 0;
        // Only an area that is too small is worth another try; any other error would not go away
        // on the next area and is returned at once.
        if (result != KQE_RESULT_ERROR_DRIVE_NOSPACE_BLOCK) {
            KQE_LOG_INFO(L"ERROR : result=0x%08X", result);
            return result;
        }
        KQE_LOG_INFO(L"Curruent block is empty. to be next block...");
        if (!m_usbManager || !m_usbManager->nextCurrentBlock()) {
            KQE_LOG_INFO(L"ERROR : KQE_RESULT_ERROR_DRIVE_NO_CONTINUOUSNESS_SPACE");
            return KQE_RESULT_ERROR_DRIVE_NO_CONTINUOUSNESS_SPACE;
        }
        report = true;
    }
}

} // namespace AnnulusFileIO
