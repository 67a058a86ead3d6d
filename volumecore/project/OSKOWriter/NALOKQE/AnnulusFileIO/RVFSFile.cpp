// One file of a mounted disc volume.
#include "AnnulusFileIO/RVFSFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <new>
#include <vector>

#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>
#include <platform/boundedfile.h>
#include <platform/forkguard.h>

#include "CommonLog.h"
#include "NALOKQE/OSKOWriterLastError.h"
#include "NALOKQE/VolumeFile.h"

namespace AnnulusFileIO {

namespace {

// The descriptors of the files opened without sharing (an flock of the open file, which a forked
// child's copy would keep after this process closed its own): opened, locked, noted and closed
// under the mutex, so that a fork finds each locked one noted. The child points its copies at
// /dev/null, keeping the numbers that the objects it inherited still close.
struct LockedFiles {
    // Registers three steps for a fork, in this order: take the mutex beforehand, unlock it in the
    // parent, and call release in the child. Holding the mutex across the fork keeps another
    // thread from being caught between locking a file and noting it.
    LockedFiles()
    {
        platform::keepAcrossFork(
            platform::ForkRank::LockedFiles, this, [](void* self) { static_cast<LockedFiles*>(self)->mutex.lock(); },
            [](void* self) { static_cast<LockedFiles*>(self)->mutex.unlock(); },
            [](void* self) { static_cast<LockedFiles*>(self)->release(); });
    }
    // Runs in a forked child. Putting /dev/null over each noted number drops the child's hold on
    // the locked open file, so the lock ends when the parent closes its own descriptor. If
    // /dev/null cannot be opened, the copies stay as they are and only the list is emptied.
    void release()
    {
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        for (const int fd : fds)
            if (null >= 0)
                ::dup2(null, fd);
        if (null >= 0)
            ::close(null);
        fds.clear();
        // The child inherits the mutex in its locked state, so a new one is built in its place
        // instead of unlocking the old one.
        new (&mutex) std::mutex;
    }

    std::mutex mutex;
    std::vector<int> fds;
};

LockedFiles& lockedFiles()
{
    // Built on first use, so the fork handlers are registered once, before the first descriptor is
    // noted.
    static LockedFiles files;
    return files;
}

// This value has two bits, and createFile wants both set before it opens for reading and writing.
// With only the 0x40000000 bit of kAccessWrite it opens write-only, and without that bit
// read-only.
constexpr std::uint32_t kAccessReadWrite = 0xC0000000;
constexpr std::uint32_t kAccessWrite = 0x40000000;
// These follow the Windows creation dispositions. Opening an existing file, value 3 there, needs
// no constant because it adds no flag.
constexpr std::uint32_t kCreateNew = 1;
constexpr std::uint32_t kCreateAlways = 2;
constexpr std::uint32_t kOpenAlways = 4;
constexpr std::uint32_t kTruncateExisting = 5;
constexpr std::uint32_t kWriteThrough = 0x20000000;
// Windows file times count 100 ns from 1601-01-01; this many lie before 1970-01-01.
constexpr long long kUnixEpochFileTime = 116444736000000000LL;
constexpr long long kFileTimeUnitsPerSecond = 10000000LL;

std::string narrowPath(const wchar_t* path)
{
    // A null path and a path that cannot be converted both become empty, so no exception leaves
    // here and the open that follows has no name to work with.
    if (path == nullptr)
        return {};
    try {
        return xercesc_x::w2c(path);
    } catch (...) {
        return {};
    }
}

// A Windows file time as a time of this platform; 0 keeps the time as it is.
timespec toTimespec(long long fileTime)
{
    timespec time{};
    if (fileTime == 0) {
        // UTIME_OMIT makes utimensat leave this one time unchanged, so access and modification
        // times can be set separately.
        time.tv_nsec = UTIME_OMIT;
        return time;
    }
    // A time at or before 1970 becomes 1970-01-01 itself, which keeps negative seconds and
    // nanoseconds out of the result.
    if (fileTime <= kUnixEpochFileTime)
        return time;
    const long long since = fileTime - kUnixEpochFileTime;
    time.tv_sec = static_cast<time_t>(since / kFileTimeUnitsPerSecond);
    // The remainder is in units of 100 ns. With since = 15000000, tv_sec is 1 and the remainder
    // 5000000 gives 500000000 ns, which is half a second.
    time.tv_nsec = static_cast<long>(since % kFileTimeUnitsPerSecond * 100);
    return time;
}

} // namespace

RVFSFile::RVFSFile(FS_TYPE type) : m_fsType(type) {}

// extendedCreate decides whether the long createFile obeys its access, share, disposition and
// flags arguments or ignores them.
RVFSFile::RVFSFile(bool extendedCreate, FS_TYPE type) : m_extendedCreate(extendedCreate), m_fsType(type) {}

RVFSFile::~RVFSFile()
{
    // Closes the descriptor whatever the reference count says, so references still held do not
    // keep the file open past the object.
    doCloseFile();
}

// Turns the current errno into the object's error, so it must run before any logging or other call
// that can change errno. With perThread the value also goes to OSKOLastErrorManager. The result is
// false so that a caller can return it directly.
bool RVFSFile::fail(bool perThread)
{
    m_lastError = static_cast<std::uint64_t>(errno);
    if (perThread)
        OSKOWriterLastError::OSKOLastErrorManager::set(errno);
    return false;
}

void RVFSFile::setFileName(const char* path)
{
    const std::string text = path ? path : "";
    const std::size_t slash = text.rfind('/');
    // Keeps the part after the last slash for log lines: "/disc/A/B.dat" gives "B.dat", and a path
    // without a slash is taken whole.
    m_fileName = slash == std::string::npos ? text : text.substr(slash + 1);
    try {
        m_widePath = xercesc_x::c2w(text.c_str());
    } catch (...) {
        // A path with no wide form leaves only m_widePath empty. The file stays usable, because
        // the system calls work from m_fd and m_path.
        m_widePath.clear();
    }
}

bool RVFSFile::createFile(const char* path)
{
    return m_fsType == FS_TYPE_RT ? createFileRT(path) : createFileNRT(path);
}

bool RVFSFile::createFile(const wchar_t* path)
{
    // The converted string is a temporary that lives until the inner call returns. The inner call
    // may use the pointer but must not keep it.
    return createFile(narrowPath(path).c_str());
}

bool RVFSFile::openFile(const char* path)
{
    return m_fsType == FS_TYPE_RT ? openFileRT(path) : openFileNRT(path);
}

bool RVFSFile::openFile(const wchar_t* path)
{
    return openFile(narrowPath(path).c_str());
}

// Shared by the four short create and open variants. On failure it records the error for this
// object only, not for the thread, and leaves m_fd at -1. countReference is true for the RT
// variants, whose files are then closed through the reference count.
bool RVFSFile::openWith(const char* path, int flags, bool countReference, const wchar_t* failure)
{
    // The earlier file goes first, so the object holds at most one descriptor. It is gone even if
    // the new open fails.
    doCloseFile();
    m_path = path ? path : "";
    // A file is made new, never opened through a link or over what stood there; an existing one
    // opens without waiting (a FIFO or socket in its place is refused).
    m_fd = (flags & O_CREAT) ? VolumeFile::createNew(m_path, flags & ~O_CREAT, 0666)
                             : platform::openWithoutWaiting(m_path, flags, false);
    if (m_fd == -1) {
        fail(false);
        KQE_LOG_INFO(failure, static_cast<unsigned>(m_lastError), m_path.c_str());
        return false;
    }
    setFileName(m_path.c_str());
    // NRT files are left uncounted here. With a count of 0, closeFile does nothing and the
    // descriptor lives until the next open or the destructor.
    if (countReference) {
        std::lock_guard<std::mutex> guard(m_refLock);
        m_refCount = 1;
    }
    return true;
}

// O_SYNC makes each write wait until the data has been handed to the device, which the NRT variant
// does not ask for.
bool RVFSFile::createFileRT(const char* path)
{
    return openWith(path, O_CREAT | O_SYNC | O_RDWR, true,
                    L"ERROR : RVFSFile::createFile open m_dwErrorCode=0x%08x path=%s\n");
}

bool RVFSFile::createFileNRT(const char* path)
{
    return openWith(path, O_CREAT | O_RDWR, false, L"ERROR : RVFSFile::createFile open m_dwErrorCode=%08x\n");
}

// The RT variant opens for reading only, while openFileNRT opens for reading and writing. A file
// opened here therefore refuses writeFile and setEndOfFile.
bool RVFSFile::openFileRT(const char* path)
{
    return openWith(path, O_RDONLY | O_SYNC, true, L"ERROR : RVFSFile::openFile open m_dwErrorCode=0x%08x path=%s\n");
}

bool RVFSFile::openFileNRT(const char* path)
{
    return openWith(path, O_RDWR, false, L"ERROR : RVFSFile::openFile open m_dwErrorCode=%08x path=%hs\n");
}

// Translates Windows style arguments into open flags, opens the file, locks it when sharing is
// refused, and only then empties it if asked. Failures are recorded for the object and for the
// thread. On success the reference count starts at 1, so one closeFile closes it.
bool RVFSFile::createFile(const wchar_t* path, std::uint32_t access, std::uint32_t share, const void*,
                          std::uint32_t disposition, std::uint32_t flags, const void*)
{
    doCloseFile();
    m_path = narrowPath(path);
    // Used unchanged when m_extendedCreate is false: the file is created if missing, otherwise
    // opened with its content kept, and the arguments after the path have no effect.
    int openFlags = O_CREAT | O_SYNC | O_RDWR;
    bool truncate = false;
    if (m_extendedCreate) {
        if ((access & kAccessReadWrite) == kAccessReadWrite)
            openFlags = O_RDWR;
        else
            openFlags = (access & kAccessWrite) ? O_WRONLY : O_RDONLY;
        // The other dispositions add no creation flag, so opening or truncating an existing file
        // fails when there is none. O_EXCL makes kCreateNew fail when the name is already taken.
        if (disposition == kOpenAlways || disposition == kCreateAlways)
            openFlags |= O_CREAT;
        else if (disposition == kCreateNew)
            openFlags |= O_CREAT | O_EXCL;
        // Cutting is only noted here and not passed as O_TRUNC, which would empty the file during
        // the open, before the lock is tried. A read-only descriptor is left out because ftruncate
        // needs write access.
        truncate = (disposition == kCreateAlways || disposition == kTruncateExisting) &&
                   (openFlags & O_ACCMODE) != O_RDONLY;
        if (share == 0)
            openFlags |= O_NONBLOCK;
        if (flags & kWriteThrough)
            openFlags |= O_SYNC;
    }
    // The file itself, never what a link in its place points to.
    openFlags |= O_NOFOLLOW;
    // Runs ahead of the open for any call that may create a file, whether or not the file turns
    // out to exist.
    if (openFlags & O_CREAT)
        volumeUpdateStep();
    const bool locked = m_extendedCreate && share == 0;
    // Left unlocked at first, because only a file opened without sharing needs it. It is then held
    // from before the open until the descriptor is noted, so a fork falls either before or after
    // the whole sequence.
    std::unique_lock<std::mutex> noting(lockedFiles().mutex, std::defer_lock);
    if (locked) {
        noting.lock();
        // Makes room before the file is opened. The push_back below then cannot run out of memory,
        // which would leave a locked descriptor that nobody has noted.
        lockedFiles().fds.reserve(lockedFiles().fds.size() + 1);
    }
    m_fd = platform::openWithoutWaiting(m_path, openFlags, false);
    // No sharing: an exclusive lock that a second opener cannot take. A file to be emptied is cut
    // only under that lock, so a refused opener cannot cut the holder's bytes.
    if (m_fd != -1 && ((locked && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) || (truncate && ::ftruncate(m_fd, 0) != 0))) {
        // close can overwrite errno, so the reason for the failed lock or cut is saved and put
        // back for fail to read.
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        errno = error;
    }
    if (locked && m_fd != -1)
        lockedFiles().fds.push_back(m_fd);
    // Released before the logging and before m_refLock is taken. relRef takes the two locks in the
    // order m_refLock, then this mutex, so holding this one while asking for m_refLock could
    // deadlock.
    if (noting.owns_lock())
        noting.unlock();
    if (m_fd == -1) {
        fail(true);
        KQE_LOG_INFO(L"ERROR : RVFSFile::createFile open m_dwErrorCode=0x%08x path=%s\n",
                     static_cast<unsigned>(m_lastError), m_path.c_str());
        return false;
    }
    setFileName(m_path.c_str());
    std::lock_guard<std::mutex> guard(m_refLock);
    m_refCount = 1;
    return true;
}

// Changes no setting and only reports whether the file is open. RMediaFile::create turns a false
// into its own error code.
bool RVFSFile::customizeFileSetting()
{
    return m_fd != -1;
}

// Gives up one reference. The result is true even when other references keep the descriptor open.
bool RVFSFile::closeFile()
{
    relRef();
    return true;
}

bool RVFSFile::doCloseFile()
{
    if (m_fd != -1) {
        LockedFiles& files = lockedFiles();
        const std::lock_guard<std::mutex> noting(files.mutex);
        // The number must leave the list before it is closed, and under the same mutex. Once
        // closed it can be reused by an unrelated file, and a stale entry would make release
        // replace that file in a forked child. Files opened without a lock are simply not found.
        files.fds.erase(std::remove(files.fds.begin(), files.fds.end(), m_fd), files.fds.end());
        ::close(m_fd);
        m_fd = -1;
    }
    return true;
}

// Each call needs one more closeFile before the descriptor is closed.
void RVFSFile::addRef()
{
    std::lock_guard<std::mutex> guard(m_refLock);
    ++m_refCount;
}

void RVFSFile::relRef()
{
    std::lock_guard<std::mutex> guard(m_refLock);
    // The test for a positive count makes surplus closes harmless: from 2 the count drops to 1 and
    // the file stays open, from 1 it drops to 0 and the file closes, and at 0 nothing happens.
    if (m_refCount > 0 && --m_refCount == 0)
        doCloseFile();
}

int RVFSFile::getRefCount()
{
    std::lock_guard<std::mutex> guard(m_refLock);
    return m_refCount;
}

// Allocates nothing and ignores the length; it only tells whether the file is open.
bool RVFSFile::addFileAllocationDummyArea(long long)
{
    return m_fd != -1;
}

// Sends a single area as a list of one entry. The request names the file by m_path, so it does not
// depend on m_fd.
bool RVFSFile::addFileAllocation(const UsbBlockArea& area)
{
    platform::RVFS_SPACE_ENTRY entry{area.m_zoneId, area.m_startBlock, area.m_numBlocks};
    platform::RVFS_SPACE_ENTRIES_BUFFER record{&entry, 1};
    if (platform::fsctl(m_path.c_str(), platform::RVFSCTL_ADD_FILE_ALLOCATION, &record, 0) != -1)
        return true;
    fail(false);
    KQE_LOG_INFO(L"ERROR : RVFSFile::addFileAllocation RVFSCTL_ADD_FILE_ALLOCATION m_dwErrorCode=%08x\n",
                 static_cast<unsigned>(m_lastError));
    return false;
}

bool RVFSFile::replaceFileAllocation(const UsbBlockArea&)
{
    return true;
}

bool RVFSFile::flush()
{
    // A closed file gives false without touching m_lastError.
    return m_fd != -1 && syncFileDescriptor(m_fd);
}

bool RVFSFile::addFileAllocation(int blockOffset, int numberOfBlocks)
{
    // Negative numbers are refused before the casts, since -1 would become block 4294967295.
    // Accepted areas are placed in zone 0.
    if (blockOffset >= 0 && numberOfBlocks >= 0)
        return addFileAllocation(
            UsbBlockArea{0, static_cast<std::uint32_t>(blockOffset), static_cast<std::uint32_t>(numberOfBlocks)});
    errno = EINVAL;
    fail(false);
    KQE_LOG_INFO(L"ERROR : RVFSFile::addFileAllocation RVFSCTL_ADD_FILE_ALLOCATION m_dwErrorCode=%08x\n",
                 static_cast<unsigned>(m_lastError));
    return false;
}

// Asks twice: first with no room, to learn the number of extents, then with a buffer of that size.
// firstFailed tells callers which step failed, and it stays true when the count is above
// kMaxExtents. Errors are left in errno for the caller to record.
bool RVFSFile::readExtents(std::vector<platform::RVFS_SPACE_ENTRY>& entries, bool& firstFailed)
{
    firstFailed = true;
    platform::RVFS_SPACE_ENTRIES_BUFFER record{nullptr, 0};
    if (platform::fsctl(m_path.c_str(), platform::RVFSCTL_GET_FILE_ALLOCATION, &record, 0) == -1)
        return false;
    // The count comes from the file system's answer, so it is limited before it decides how much
    // memory is allocated.
    if (record.TotalSpaceCount > kMaxExtents) {
        errno = EOVERFLOW;
        return false;
    }
    firstFailed = false;
    const std::uint32_t count = record.TotalSpaceCount;
    entries.assign(count, platform::RVFS_SPACE_ENTRY{});
    if (count == 0)
        return true;
    record = platform::RVFS_SPACE_ENTRIES_BUFFER{entries.data(), count};
    if (platform::fsctl(m_path.c_str(), platform::RVFSCTL_GET_FILE_ALLOCATION, &record, 0) == -1)
        return false;
    // A list longer than the first answer has no room here; a shorter one ends at its count.
    if (record.TotalSpaceCount > count) {
        errno = EOVERFLOW;
        return false;
    }
    // The list may have shrunk between the two requests. If 5 extents were announced and 3 arrive,
    // the two unused entries are dropped.
    entries.resize(record.TotalSpaceCount);
    return true;
}

// Gives the first extent without its zone. Both outputs keep their values on failure.
bool RVFSFile::getFileAllocation(int& blockOffset, int& numberOfBlocks)
{
    UsbBlockArea area;
    if (!getFileAllocation(area))
        return false;
    blockOffset = static_cast<int>(area.m_startBlock);
    numberOfBlocks = static_cast<int>(area.m_numBlocks);
    return true;
}

// Reports only the first extent; getFileAllocationAll gives the whole list. A file without extents
// is a failure here, with ENODATA.
bool RVFSFile::getFileAllocation(UsbBlockArea& area)
{
    std::vector<platform::RVFS_SPACE_ENTRY> entries;
    bool firstFailed = false;
    if (m_fd == -1)
        errno = EBADF;
    else if (readExtents(entries, firstFailed) && !entries.empty()) {
        area = UsbBlockArea{entries[0].ZoneId, entries[0].BlockOffset, entries[0].NumberOfBlocks};
        return true;
    } else if (entries.empty() && !firstFailed) {
        // Reached only when the requests worked and gave no extent, so errno holds nothing useful
        // yet. When the second request fails, entries is not empty and its errno is kept.
        errno = ENODATA;
    }
    // The thread's error is set only for an open file whose first request failed. Other failures
    // stay with the object.
    fail(m_fd != -1 && firstFailed);
    KQE_LOG_INFO(L"ERROR : RVFSFile::getFileAllocation RVFSCTL_GET_FILE_ALLOCATION m_dwErrorCode=%08x\n",
                 static_cast<unsigned>(m_lastError));
    return false;
}

// Appends to areas without clearing it, and leaves it untouched on failure. Unlike
// getFileAllocation, it treats a file without extents as a success that adds nothing.
bool RVFSFile::getFileAllocationAll(std::vector<UsbBlockArea>& areas)
{
    std::vector<platform::RVFS_SPACE_ENTRY> entries;
    bool firstFailed = false;
    if (!readExtents(entries, firstFailed)) {
        fail(true);
        if (firstFailed)
            KQE_LOG_INFO(L"ERROR : RVFSFile::getFileAllocation RVFSCTL_GET_FILE_ALLOCATION m_dwErrorCode=%08x\n",
                         static_cast<unsigned>(m_lastError));
        else
            KQE_LOG_INFO(L"ERROR : RVFSFile::getFileAllocationAll RVFSCTL_GET_FILE_ALLOCATION m_dwErrorCode==0x%08X\n",
                         static_cast<unsigned>(m_lastError));
        return false;
    }
    for (const platform::RVFS_SPACE_ENTRY& entry : entries)
        areas.push_back(UsbBlockArea{entry.ZoneId, entry.BlockOffset, entry.NumberOfBlocks});
    return true;
}

// Ties the blocks starting at blockOffsetInFile, counted within the file, to an area counted
// within its zone. Like the other allocation requests, it goes by path.
bool RVFSFile::reallocateFileRange(std::uint32_t blockOffsetInFile, const UsbBlockArea& area)
{
    KQE_LOG_DEBUG(L"RVFSFile::reallocateFileRange RVFSCTL_REALLOCATE_FILE_RANGE BlockOffsetInFile=%u ZoneId=0x%X,"
                  L"BlockOffset=0x%X,NumberOfBlocks=0x%X",
                  blockOffsetInFile, area.m_zoneId, area.m_startBlock, area.m_numBlocks);
    platform::RVFS_REALLOCATE_FILE_RANGE_RECORD record{blockOffsetInFile, area.m_zoneId, area.m_startBlock,
                                                      area.m_numBlocks};
    if (platform::fsctl(m_path.c_str(), platform::RVFSCTL_REALLOCATE_FILE_RANGE, &record, 0) == -1) {
        fail(true);
        KQE_LOG_INFO(L"ERROR RVFSCTL_REALLOCATE_FILE_RANGE [%s] m_dwErrorCode==0x%08X\n", m_fileName.c_str(),
                     static_cast<unsigned>(m_lastError));
        return false;
    }
    return true;
}

bool RVFSFile::writeFile(const std::uint8_t* data, long long& size)
{
    KQE_LOG_DEBUG(L"RVFSFile::writeFile sizeBytes=%lld\n", size);
    // A negative size never reaches write, where the cast would make it enormous. The comma
    // expression sets EINVAL and gives the same -1 as a failed call.
    const ssize_t written = size < 0 ? (errno = EINVAL, -1) : ::write(m_fd, data, static_cast<std::size_t>(size));
    if (written != -1) {
        // A short write reports what went out.
        size = written;
        return true;
    }
    size = 0;
    // A device error counts as a warning: the call returns true with size 0, and the thread's
    // error is not set. Callers must therefore look at size as well as the result.
    if (errno == EIO) {
        fail(false);
        KQE_LOG_INFO(L"WARNING : [%s] ::WriteFile CRC error m_dwErrorCode==0x%08X\n", m_fileName.c_str(),
                     static_cast<unsigned>(m_lastError));
        return true;
    }
    fail(true);
    KQE_LOG_INFO(L"ERROR : [%s] ::WriteFile m_dwErrorCode==0x%08X\n", m_fileName.c_str(),
                 static_cast<unsigned>(m_lastError));
    return false;
}

// At the end of the file this returns true with read set to 0, so the count, not the result, tells
// when to stop.
bool RVFSFile::readFile(void* buffer, long long size, long long& read)
{
    const ssize_t result = size < 0 ? (errno = EINVAL, -1) : ::read(m_fd, buffer, static_cast<std::size_t>(size));
    if (result == -1) {
        read = 0;
        fail(true);
        KQE_LOG_INFO(L"ERROR : RVFSFile::readFile ReadFile m_dwErrorCode=%08x\n", static_cast<unsigned>(m_lastError));
        return false;
    }
    read = result;
    return true;
}

// Drops the count. A true result does not mean that the buffer was filled; use the other overload
// where that matters.
bool RVFSFile::readFile(void* buffer, long long size)
{
    long long read = 0;
    return readFile(buffer, size, read);
}

bool RVFSFile::seek(long long offset)
{
    if (m_fd == -1)
        errno = EBADF;
    else if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) != -1)
        return true;
    fail(true);
    KQE_LOG_INFO(L"ERROR : [%s] ::SetFilePointer() error m_dwErrorCode==0x%08X\n", m_fileName.c_str(),
                 static_cast<unsigned>(m_lastError));
    return false;
}

long long RVFSFile::getFilePointer()
{
    // Moving by 0 from the current position reports the offset without changing it.
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position == -1) {
        fail(true);
        KQE_LOG_INFO(L"ERROR : [%s] getFilePointer() error m_dwErrorCode==0x%08X\n", m_fileName.c_str(),
                     static_cast<unsigned>(m_lastError));
        return -1;
    }
    return position;
}

// Makes the current position the file's length. At position 4096, a file of 10000 bytes is cut to
// 4096, while one of 1000 bytes grows with zeros.
bool RVFSFile::setEndOfFile()
{
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position == -1 || ::ftruncate(m_fd, position) != 0) {
        fail(true);
        KQE_LOG_INFO(L"ERROR : RVFSFile ::SetEndOfFile() ftruncate error m_dwErrorCode==0x%08X\n",
                     static_cast<unsigned>(m_lastError));
        return false;
    }
    if (::lseek(m_fd, position, SEEK_SET) == -1) {
        fail(true);
        KQE_LOG_INFO(L"ERROR : RVFSFile ::SetEndOfFile() lseek error m_dwErrorCode==0x%08X\n",
                     static_cast<unsigned>(m_lastError));
        return false;
    }
    return true;
}

// Here size is the new length, not a distance to go back. The pointer moves first, so after a
// rollback to 4096 the next write starts at byte 4096. If the cut fails, the pointer has already
// moved.
bool RVFSFile::rollbackFilePointer(long long size)
{
    if (m_fd == -1) {
        errno = EBADF;
        return fail(false);
    }
    if (!seek(size)) {
        KQE_LOG_INFO(L"ERROR : RVFSFile::rollbackFilePointer seek m_dwErrorCode=0x%08x\n",
                     static_cast<unsigned>(m_lastError));
        return false;
    }
    KQE_LOG_DEBUG(L"[%s] ::ftruncate()\n", m_fileName.c_str());
    if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0) {
        fail(true);
        KQE_LOG_INFO(L"ERROR : [%s] ::ftruncate() error m_dwErrorCode==0x%08X\n", m_fileName.c_str(),
                     static_cast<unsigned>(m_lastError));
        return false;
    }
    return true;
}

// Creation time is ignored, since utimensat can set only access and modification times. A value of
// 0 leaves that time as it is.
bool RVFSFile::setFileTime(long long /*creation*/, long long access, long long modification)
{
    struct stat status;
    // Only the success of this call matters: it reports a missing file before any time is changed,
    // and status is not read.
    if (::stat(m_path.c_str(), &status) != 0) {
        fail(true);
        KQE_LOG_INFO(L"ERROR : RVFSFile::setFileTime getattrlist m_dwErrorCode==0x%08X\n",
                     static_cast<unsigned>(m_lastError));
        return false;
    }
    const timespec times[2] = {toTimespec(access), toTimespec(modification)};
    if (::utimensat(AT_FDCWD, m_path.c_str(), times, 0) != 0) {
        fail(true);
        KQE_LOG_INFO(L"ERROR : RVFSFile::setFileTime setattrlist m_dwErrorCode==0x%08X\n",
                     static_cast<unsigned>(m_lastError));
        return false;
    }
    return true;
}

// Looks the file up by path, so it works while the file is closed. The overload below asks the
// open descriptor instead and does not set the thread's error.
long long RVFSFile::getFileSize()
{
    struct stat status;
    if (::stat(m_path.c_str(), &status) != 0) {
        fail(true);
        KQE_LOG_INFO(L"ERROR : RVFSFile::getFileSize ::GetFileSizeEx() m_dwErrorCode==0x%08X\n",
                     static_cast<unsigned>(m_lastError));
        return -1;
    }
    return status.st_size;
}

bool RVFSFile::getFileSize(long long& size)
{
    struct stat status;
    if (m_fd == -1)
        errno = EBADF;
    else if (::fstat(m_fd, &status) == 0) {
        size = status.st_size;
        return true;
    }
    fail(false);
    KQE_LOG_INFO(L"ERROR : RVFSFile::getFileSize  m_dwErrorCode=%08x\n", static_cast<unsigned>(m_lastError));
    return false;
}

// The results follow the Windows file types: 1 for a disk file, 2 for a character device, 3 for a
// pipe and 0 for anything else, such as a directory. 0xFFFFFFFF means that the file could not be
// examined.
std::uint32_t RVFSFile::getFileType()
{
    struct stat status;
    if (::fstat(m_fd, &status) != 0) {
        fail(true);
        KQE_LOG_INFO(L"ERROR : [%s] getFileType() fstat error m_dwErrorCode==0x%08X\n", m_fileName.c_str(),
                     static_cast<unsigned>(m_lastError));
        return 0xFFFFFFFF;
    }
    if (S_ISREG(status.st_mode))
        return 1;
    if (S_ISCHR(status.st_mode))
        return 2;
    if (S_ISFIFO(status.st_mode))
        return 3;
    return 0;
}

} // namespace AnnulusFileIO
