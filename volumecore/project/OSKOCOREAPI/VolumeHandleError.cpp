// The volume API's process-wide last error, its message table, and the guard that hands system
// errors of user-data and general files to the caller through errno.
#include <OSKOCOREAPI/VolumeHandle.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <functional>
#include <mutex>
#include <string>

#include <NALOKQE/OSKOWriterLastError.h>
#include <OSKOCOREAPI/OSKOLastErrorManager.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <platform/forkguard.h>

#include "CodeTable.h"

// Keeps one last error for the whole process, a code and a fixed-size message, and reads and
// writes both under a single lock that is also held across a fork. A code set without a message
// gets its text from this table through a map built on first use. Separately, UserDataError clears
// the calling thread's system error slot when a side is chosen and, when it goes out of scope,
// moves a non-zero slot into errno and has its target clear the last error. A load-time
// registration saves and restores the last error around the host's log callback.
const OSKOErrorItem error_item[129] = {
    {    0, L""},
    {   -1, L"Internal SDK error."},
    {   -2, L"Unexpected error. Unrecognized internal error."},
    {   -3, L"General error."},
    {   -4, L"API call was passed an invalid handle."},
    {   -5, L"API call was passed some other invalid parameter."},
    {   -6, L"API call was not supported on the supplied handle."},
    {   -7, L"API call was called while another operation was in progress on the supplied handle."},
    {   -8, L"API call was denied"},
    {   -9, L"API call was passed a invalid filename"},
    {-1000, L"Input/output error."},
    {-1001, L"Input/output error: INDEX.XML"},
    {-1002, L"Input/output error: DISCMETA.XML"},
    {-1003, L"Input/output error: ALIAS.XML"},
    {-1004, L"Input/output error: clipinfo"},
    {-1005, L"Input/output error: editlist"},
    {-1006, L"Input/output error: non-real time metadata"},
    {-1007, L"Input/output error: picture pointer"},
    {-1008, L"Input/output error: video"},
    {-1009, L"Input/output error: audio"},
    {-1010, L"Input/output error: substream"},
    {-1011, L"Input/output error: real time metadata"},
    {-1012, L"Input/output error: playlist"},
    {-1099, L"API call was denied because IO retry over"},
    {-1100, L"File open error."},
    {-1101, L"INDEX.XML file open error."},
    {-1102, L"DISCMETA.XML file open error."},
    {-1103, L"ALIAS.XML file open error."},
    {-1104, L"ClipInfo file open error."},
    {-1105, L"EditList file open error."},
    {-1106, L"Non-real time metadata file open error."},
    {-1107, L"Picture Pointer file open error."},
    {-1108, L"Video essence file open error."},
    {-1109, L"Audio essence file open error."},
    {-1110, L"Proxy file open error."},
    {-1111, L"Real time metadata file open error."},
    {-1112, L"PlayList file open error."},
    {-1200, L"File close error."},
    {-1201, L"INDEX.XML file close error."},
    {-1202, L"DISCMETA.XML file close error."},
    {-1203, L"ALIAS.XML file close error."},
    {-1204, L"ClipInfo file close error."},
    {-1205, L"EditList file close error."},
    {-1206, L"Non-real time metadata file close error."},
    {-1207, L"Picture Pointer file close error."},
    {-1208, L"Video essence file close error."},
    {-1209, L"Audio essence file close error."},
    {-1210, L"Proxy file close error."},
    {-1211, L"Real time metadata file close error."},
    {-1212, L"PlayList file close error."},
    {-1300, L"File read error."},
    {-1301, L"INDEX.XML file read error."},
    {-1302, L"DISCMETA.XML file read error."},
    {-1303, L"ALIAS.XML file read error."},
    {-1304, L"ClipInfo file read error."},
    {-1305, L"EditList file read error."},
    {-1306, L"Non-real time metadata file read error."},
    {-1307, L"Picture pointer file read error."},
    {-1308, L"Video essence file read error."},
    {-1309, L"Audio essence file read error."},
    {-1310, L"Proxy file read error."},
    {-1311, L"Real time metadata file read error."},
    {-1312, L"PlayList file read error."},
    {-1400, L"File write error."},
    {-1401, L"INDEX.XML file write error."},
    {-1402, L"DISCMETA.XML file write error."},
    {-1403, L"ALIAS.XML file write error."},
    {-1404, L"ClipInfo file write error."},
    {-1405, L"EditList file write error."},
    {-1406, L"Non-real time metadata file write error."},
    {-1407, L"Picture Pointer file write error."},
    {-1408, L"Video essence file write error."},
    {-1409, L"Audio essence file write error."},
    {-1410, L"Proxy file write error."},
    {-1411, L"Real time metadata file write error."},
    {-1412, L"PlayList file write error."},
    {-1500, L"File seek error."},
    {-1501, L"INDEX.XML file seek error."},
    {-1502, L"DISCMETA.XML file seek error."},
    {-1503, L"ALIAS.XML file seek error."},
    {-1504, L"ClipInfo file seek error."},
    {-1505, L"EditList file seek error."},
    {-1506, L"Non-real time metadata file seek error."},
    {-1507, L"Picture Pointer file seek error."},
    {-1508, L"Video essence file seek error."},
    {-1509, L"Audio essence file seek error."},
    {-1510, L"Proxy file seek error."},
    {-1511, L"Real time metadata file seek error."},
    {-1512, L"PlayList file seek error."},
    {-2000, L"error in data content"},
    {-2001, L"INDEX.XML content error."},
    {-2002, L"error in DISCMETA.XML content"},
    {-2003, L"ALIAS.XML content error."},
    {-2004, L"error in clipinfo content"},
    {-2005, L"error in editlist content"},
    {-2006, L"Non-real time metadata content error."},
    {-2007, L"Picture Pointer content error."},
    {-2008, L"error in video content"},
    {-2009, L"error in audio content"},
    {-2010, L"error in substream content"},
    {-2011, L"error in real time metadata content"},
    {-2012, L"error in playlist content"},
    {-2013, L"error in Smi content"},
    {-2014, L"error in MediaProfile content"},
    {-2015, L"AV file data error"},
    {-3001, L"Volume is already created"},
    {-3002, L"Disc Corrupted"},
    {-3003, L"No free space on the disc"},
    {-3004, L"Drive is busy"},
    {-3005, L"API call is invalid operation"},
    {-3006, L"File system driver error"},
    {-3007, L"Unsupported Files"},
    {-3008, L"File is already existed"},
    {-3009, L"Meta file parse error"},
    {-3010, L"file sharing violation"},
    {-3011, L"Invalid file access"},
    {-3012, L"Media write protected"},
    {-3101, L"File System driver's command error"},
    {-3201, L"CreateDirectory error"},
    {-3202, L"MoveFile error"},
    {-3203, L"DeleteFile error"},
    {-3204, L"RemoveDirectory error"},
    {-3205, L"SetFileAttributes error"},
    {-3206, L"SetFilePointer error"},
    {-3207, L"GetFileSize error"},
    {-3208, L"SetEndOfFile error"},
    {-4001, L"DISCMETA.XML content error but cannot rewrite."},
    {-9999, L"Not implemented."},
    { 1000, L"No object found in searching."},
};

// Both members are guarded by lastErrorMutex(). The message array is zeroed at the start and each
// store ends it with a terminator, which the readers below rely on.
OSKO_ERROR VolumeHandle::m_lastError = 0;
wchar_t VolumeHandle::m_lastErrorMessage[VolumeHandle::kMessageLength] = {};

namespace {

// Stands in for the text of a code that has no row in the table; the code itself is still stored
// unchanged.
const wchar_t* const kUndefinedErrorMessage = L"not defined error";

// The last error's lock: held across no wait and taking no other lock, so a fork takes it and
// lets it go in the parent and in the child (whose one thread is the one that took it).
std::mutex& lastErrorMutex()
{
    // Function-local, so that a caller running during another unit's load-time initialisation
    // still finds a constructed mutex.
    static std::mutex mutex;
    // One function serves as both the parent's and the child's release step, since both leave the
    // fork with the lock held.
    const auto letGo = [](void* held) { static_cast<std::mutex*>(held)->unlock(); };
    // Initialising a static from a comma expression makes the registration run once, on first use.
    // It stands after the mutex because it hands over the mutex's address.
    static const bool kept =
        (platform::keepAcrossFork(
             platform::ForkRank::ProcessTables, &mutex, [](void* held) { static_cast<std::mutex*>(held)->lock(); },
             letGo, letGo),
         true);
    (void)kept;
    return mutex;
}

// The calling thread's system error slot of a guard's side; null for an unknown side or a thread
// that has none yet.
int* userDataErrorSlot(std::int32_t type)
{
    // The side is compared as a plain number. A value that is neither side gives null, and the
    // guard then has nothing to clear or report.
    if (type == VolumeHandle::UserDataError::TYPE_WRITER)
        return OSKOWriterLastError::lastError.get();
    if (type == VolumeHandle::UserDataError::TYPE_READER)
        return OSKOReaderLastError::lastError.get();
    return nullptr;
}

// The host's log callback, run after a call of the volume API returned, leaves its last error as
// that call set it.
std::function<void()> saveVolumeAPILastError()
{
    // The closure owns copies of the code and the text, so calls made by the callback cannot
    // change them. It restores through the overload that takes a message, because a stored text
    // need not be the table's text for that code.
    const OSKO_ERROR code = VolumeHandle::getLastError();
    const std::wstring message = VolumeHandle::getLastErrorMessage();
    return [code, message] { VolumeHandle::setLastErrorWithMessage(code, message); };
}

// The constant exists for its initialiser: it registers the saver while this unit is being
// initialised.
const bool volumeAPILastErrorKept = (OSKOLogger::keepAcrossHandOver(saveVolumeAPILastError), true);

} // namespace

// The map is keyed by code and holds pointers to the string literals above, not copies, so a
// pointer found in it stays valid for the whole run.
const std::map<long, const wchar_t*>& VolumeHandle::errors()
{
    // Built on first use, so that a unit initialised earlier at load time finds it complete.
    static const std::map<long, const wchar_t*> table = makeCodeTable(error_item, &OSKOErrorItem::message);
    return table;
}

// Stores code and text as one step under the lock. A text that is too long is cut, not refused.
void VolumeHandle::setLastErrorWithMessage(long code, const std::wstring& message)
{
    // The mutex is not recursive: while it is held, nothing may call another function here that
    // takes it.
    const std::lock_guard<std::mutex> lock(lastErrorMutex());
    m_lastError = code;
    // One element is kept back for the terminator.
    const std::size_t kept = std::min(message.size(), kMessageLength - 1);
    // copy_n returns the position after the last character copied, and the fill zeroes from there
    // to the end. A text of 5 characters takes elements 0 to 4 and zeros follow from 5 on, so no
    // tail of a longer, older message remains.
    std::fill(std::copy_n(message.data(), kept, m_lastErrorMessage), m_lastErrorMessage + kMessageLength, L'\0');
}

// The lookup is done before the other overload takes the lock, so the table is not searched while
// the lock is held.
void VolumeHandle::setLastErrorWithMessage(long code)
{
    setLastErrorWithMessage(code, getOskoErrorMessage(code));
}

// Uses find, so an unknown code adds no entry to the map. The returned pointer refers to static
// storage and must not be freed.
const wchar_t* VolumeHandle::getOskoErrorMessage(long code)
{
    const auto& table = errors();
    const auto found = table.find(code);
    return found == table.end() ? kUndefinedErrorMessage : found->second;
}

OSKO_ERROR VolumeHandle::getLastError()
{
    const std::lock_guard<std::mutex> lock(lastErrorMutex());
    return m_lastError;
}

// Returns a copy made under the lock, so a later store by another thread cannot alter what the
// caller holds.
std::wstring VolumeHandle::getLastErrorMessage()
{
    const std::lock_guard<std::mutex> lock(lastErrorMutex());
    return m_lastErrorMessage;
}

// Returns the code itself, not a success flag. Code, text and length are read under one lock and
// therefore belong together. Either pointer may be null.
OSKO_ERROR VolumeHandle::getLastErrorWithMessage(wchar_t* buffer, std::uint32_t length, std::uint32_t* required)
{
    const std::lock_guard<std::mutex> lock(lastErrorMutex());
    const std::size_t size = std::wcslen(m_lastErrorMessage);
    // Length 0 has to be excluded, as length - 1 would wrap around. With a message of 10
    // characters and a length of 5, 4 characters and a terminator are written and the required
    // length is 11. The buffer is zeroed up to length, so it must really have that many elements.
    if (buffer && length != 0) {
        const std::size_t kept = std::min<std::size_t>(size, length - 1);
        std::fill(std::copy_n(m_lastErrorMessage, kept, buffer), buffer + length, L'\0');
    }
    // Counts the terminator and is reported even when the text was cut or no buffer was given, so
    // a caller can ask for the size first.
    if (required)
        *required = static_cast<std::uint32_t>(size + 1);
    return m_lastError;
}

// Clearing is an ordinary store of code 0, which has its own row in the table. The guard's
// destructor reaches it through its target.
void VolumeHandle::clearOSKOLastError()
{
    setLastErrorWithMessage(0);
}

// Setting the side at once clears its slot, so an error left by an earlier call on this thread is
// not reported as this call's.
VolumeHandle::UserDataError::UserDataError(ClearOSKOLastErrorIf* target, Type type) : m_type(type), m_target(target)
{
    set(type);
}

// Runs after the guarded function's return value has been computed, so it changes the reported
// error but not the result.
VolumeHandle::UserDataError::~UserDataError()
{
    // The slot is looked up again instead of being remembered, because set() may have changed the
    // side and the thread may have gained its slot during the call.
    const int* slot = userDataErrorSlot(m_type);
    if (!slot || *slot == 0)
        return;
    // From here the system error takes the place of the volume API's: errno carries it and the
    // last error is cleared. The target may be null.
    errno = *slot;
    if (m_target)
        m_target->clearOSKOLastError();
}

// Lets a caller choose the side after the guard exists, as createFile does once it knows who
// serves the open. The slot of the side left behind is not touched.
void VolumeHandle::UserDataError::set(Type type)
{
    m_type = type;
    if (int* slot = userDataErrorSlot(type))
        *slot = 0;
}
