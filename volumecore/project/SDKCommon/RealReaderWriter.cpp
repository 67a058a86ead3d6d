// Reader-writers of real files, with reserve-read on the disc file system.
#include <OSKOCOREAPI/RealReaderWriter.h>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOLastErrorManager.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <platform/fsinfo.h>

#define OSKO_WIDEN2(x) L##x
// The second step is needed so that __FILE__ is expanded before L is pasted on. Used directly,
// OSKO_WIDEN2 would produce the unknown name L__FILE__.
#define OSKO_WIDEN(x) OSKO_WIDEN2(x)
// A macro and not a function, so that __FUNCTION__ and __LINE__ name the place that logs.
#define RR_DEBUG(...) \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_DEBUG, 0, OSKO_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)
#define RR_INFO(...) \
    OSKOLogger::WriteLog(1, OSKOLogger::LOG_LEVEL_INFO, 0, OSKO_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)

namespace OSKOCORE {

namespace {

// Extent lengths are given in blocks of this size, while the read offsets are in bytes. A wrong
// value would shift the extent boundaries that Read follows.
constexpr std::int64_t kBlockBytes = 2048;

void checkHandleValue(const char* file, unsigned long line, int value, long code, const std::string& message)
{
    // Negative means no open file, which is also the state Close leaves behind. No system call has
    // failed here, so the last error is left alone.
    if (value < 0)
        throw SDKException(file, line, code, message);
}

[[noreturn]] void throwIo(const char* file, unsigned long line, const char* message)
{
    // errno is saved first, because building the message or the exception may allocate and change
    // it. Call this directly after the failed system call.
    OSKOReaderLastError::OSKOLastErrorManager::set(errno);
    throw SDKException(file, line, OSKO_ERROR_IO, std::string(message));
}

std::int64_t extentBytes(const RVFS_SPACE_ENTRY& entry)
{
    // Widened before multiplying so that the product is formed in 64 bits: 2097152 blocks are
    // already 4294967296 bytes, too many for 32 bits.
    return static_cast<std::int64_t>(entry.NumberOfBlocks) * kBlockBytes;
}

} // namespace

// RealReaderWriter

std::shared_ptr<RealReaderWriter> RealReaderWriter::create(std::shared_ptr<FileStructureManager> parent,
                                                           const std::wstring& path, std::uint32_t access,
                                                           std::uint32_t, void*, std::uint32_t, std::uint32_t, void*)
{
    // The other arguments are accepted for the signature alone, and access has no influence
    // either: files are opened for reading only.
    return createReader(std::move(parent), path, access);
}

std::shared_ptr<RealReaderWriter> RealReaderWriter::createReader(std::shared_ptr<FileStructureManager> parent,
                                                                 const std::wstring& path, std::uint32_t)
{
    auto reader = std::make_shared<RealReaderWriter>(parent);
    // If open throws, the shared pointer destroys the reader, and its destructor finds a negative
    // descriptor and closes nothing.
    reader->open(xercesc_x::w2c(path.c_str()));
    return reader;
}

RealReaderWriter::RealReaderWriter(std::weak_ptr<FileStructureManager> parent)
    : GenericReaderWriter(std::move(parent))
{
}

RealReaderWriter::~RealReaderWriter()
{
    // A close error is ignored, because a destructor must not throw. Call Close to learn about it.
    if (m_fd >= 0)
        ::close(m_fd);
}

void RealReaderWriter::open(const std::string& utf8Path)
{
    // The :: picks the system call over this method. O_CLOEXEC keeps the descriptor from leaking
    // into programs started by exec.
    m_fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (m_fd < 0)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_IO, std::string("open() failed"));
}

void RealReaderWriter::Close()
{
    checkHandleValue(__FILE__, __LINE__, m_fd, OSKO_ERROR_INTERNAL, "invalid handle value");
    // The member is cleared before closing, so even a failed close is not repeated by the
    // destructor, which could hit a descriptor number already reused elsewhere. A second Close
    // throws OSKO_ERROR_INTERNAL.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        throwIo(__FILE__, __LINE__, "CloseHandle error");
}

std::int64_t RealReaderWriter::GetFileSize()
{
    checkHandleValue(__FILE__, __LINE__, m_fd, OSKO_ERROR_INTERNAL, "invalid handle value");
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        throwIo(__FILE__, __LINE__, "fstat() failed");
    return st.st_size;
}

std::uint32_t RealReaderWriter::GetFileType()
{
    struct stat st {};
    // Unlike the other methods this one does not throw: a closed handle makes fstat fail and gives
    // 0xFFFFFFFF. Folders, sockets and block devices end up as 0.
    if (::fstat(m_fd, &st) != 0)
        return 0xFFFFFFFF;
    if (S_ISREG(st.st_mode))
        return 1;
    if (S_ISCHR(st.st_mode))
        return 2;
    if (S_ISFIFO(st.st_mode))
        return 3;
    return 0;
}

void RealReaderWriter::Read(void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead)
{
    checkHandleValue(__FILE__, __LINE__, m_fd, OSKO_ERROR_INTERNAL, "invalid handle value");
    assertionCheck(__FILE__, __LINE__, buffer != nullptr, OSKO_ERROR_INVALID_PARAMETER, "buffer");
    ssize_t n;
    // A signal may interrupt the call before any data arrives, so that case is tried again. A
    // short count is passed on as it is, and zero means end of file, so callers must look at
    // bytesRead.
    do
        n = ::read(m_fd, buffer, bytesToRead);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        throwIo(__FILE__, __LINE__, "read() error");
    if (bytesRead)
        *bytesRead = static_cast<std::uint32_t>(n);
}

void RealReaderWriter::Seek(std::int64_t offset, std::int64_t* newPosition, OSKO_Whence origin)
{
    checkHandleValue(__FILE__, __LINE__, m_fd, OSKO_ERROR_INTERNAL, "invalid handle value");
    // The cast turns negative values into large ones, so one comparison covers both ends. The
    // accepted values 0, 1 and 2 go straight to lseek and must therefore keep the order of
    // SEEK_SET, SEEK_CUR and SEEK_END.
    assertionCheck(__FILE__, __LINE__, static_cast<unsigned int>(origin) < 3, OSKO_ERROR_INVALID_PARAMETER,
                   "invalid OSKO_Whence value");
    const off_t position = ::lseek(m_fd, static_cast<off_t>(offset), static_cast<int>(origin));
    if (position < 0)
        throwIo(__FILE__, __LINE__, "lseek");
    if (newPosition)
        *newPosition = position;
}

void RealReaderWriter::Write(const void* data, std::uint32_t, std::uint32_t*)
{
    checkHandleValue(__FILE__, __LINE__, m_fd, OSKO_ERROR_INTERNAL, "invalid handle value");
    assertionCheck(__FILE__, __LINE__, data != nullptr, OSKO_ERROR_INVALID_PARAMETER, "buffer");
}

// RealReaderWriterRR

std::shared_ptr<RealReaderWriter> RealReaderWriterRR::createReader(std::shared_ptr<FileStructureManager> parent,
                                                                   bool reserveRead, const std::wstring& path,
                                                                   std::uint32_t access)
{
    if (!reserveRead) {
        RR_DEBUG(L"create RealReaderWriter Instance\n");
        return RealReaderWriter::createReader(std::move(parent), path, access);
    }
    RR_DEBUG(L"create RealReaderWriterRR Instance\n");
    auto reader = std::make_shared<RealReaderWriterRR>(parent);
    // Both paths must be set before the allocation is queried and before any reservation: the
    // query goes to the file by m_path, the reservations go to the volume by m_root.
    reader->m_path = xercesc_x::w2c(path.c_str());
    reader->m_root = path2volume(reader->m_path);
    RR_DEBUG(L"path2volume volume_name=%hs -> root=%hs\n", reader->m_path.c_str(), reader->m_root.c_str());
    reader->open(reader->m_path);
    // Failure is not fatal. Without an extent list the reader is still returned and works as a
    // plain one.
    if (reader->doGetFileAllocation()) {
        // Read-ahead of the operating system off: the reservations say what comes next.
        const int error = ::posix_fadvise(reader->m_fd, 0, 0, POSIX_FADV_RANDOM);
        // posix_fadvise returns its error number directly and does not set errno.
        if (error == 0)
            reader->isSequentialRead = true;
        else
            RR_INFO(L"Do fcntl(F_RDAHEAD) Error[errcd = %d]", error);
    }
    return reader;
}

RealReaderWriterRR::RealReaderWriterRR(std::weak_ptr<FileStructureManager> parent)
    : RealReaderWriter(std::move(parent))
{
}

RealReaderWriterRR::~RealReaderWriterRR()
{
    // Runs before the base class closes the file. Without it RRLockManager would keep pointing at
    // a destroyed reader and refuse the lock to the others.
    resetRRFlag();
}

std::string RealReaderWriterRR::path2volume(const std::string& path)
{
    // Inside an emulated disc volume the folder holding its marker is the root, at any depth.
    std::string volume = platform::discVolumeRoot(path);
    if (!volume.empty())
        return volume;
    // Otherwise the volume is taken to be the first two components, found by the third slash: in
    // "/mnt/disc/KESTO/INDEX.XML" the slashes are at 0, 4 and 9, which gives "/mnt/disc". A path
    // with fewer than three slashes is returned whole.
    std::size_t position = std::string::npos;
    for (int i = 0; i < 3; ++i) {
        position = path.find('/', position == std::string::npos ? 0 : position + 1);
        if (position == std::string::npos)
            return path;
    }
    return path.substr(0, position);
}

bool RealReaderWriterRR::doGetFileAllocation()
{
    // Two calls are made: the first, without a buffer, asks for the number of extents, and the
    // second fills a buffer of that size.
    platform::RVFS_SPACE_ENTRIES_BUFFER record{nullptr, 0};
    if (platform::fsctl(m_path.c_str(), platform::RVFSCTL_GET_FILE_ALLOCATION, &record, 0) == -1) {
        RR_INFO(L"Do GetFileAllocation(pre) Error[errcd = %d]", errno);
        return false;
    }
    // A count beyond kMaxExtents is no extent list this reader can hold.
    if (record.TotalSpaceCount == 0 || record.TotalSpaceCount > kMaxExtents) {
        RR_INFO(L"Do GetFileAllocation(pre) Error[tSpaceEntriesBuffer.TotalSpaceCount = %d]",
                static_cast<int>(record.TotalSpaceCount));
        return false;
    }
    const std::uint32_t asked = record.TotalSpaceCount;
    RR_DEBUG(L"GetFileAllocation Size of required arrangement = [%d]", static_cast<int>(asked));
    std::vector<RVFS_SPACE_ENTRY> entries(asked);
    // The vector must outlive the second call, since the record merely points into it.
    record.SpaceEntries = entries.data();
    if (platform::fsctl(m_path.c_str(), platform::RVFSCTL_GET_FILE_ALLOCATION, &record, 0) == -1) {
        RR_INFO(L"Do GetFileAllocation Error[errcd = %d]", errno);
        return false;
    }
    // The file may have changed between the calls, so the new count is limited to what the buffer
    // can hold.
    const std::uint32_t count = std::min(record.TotalSpaceCount, asked);
    RR_DEBUG(L"Do GetFileAllocation Success[count = %d]", static_cast<int>(record.TotalSpaceCount));
    for (std::uint32_t i = 0; i < count; ++i) {
        RR_DEBUG(L"GetFileAllocation result[%d : ZoneId=%d, BlockOffset=%d, NumberOfBlocks=%d", static_cast<int>(i),
                 static_cast<int>(entries[i].ZoneId), static_cast<int>(entries[i].BlockOffset),
                 static_cast<int>(entries[i].NumberOfBlocks));
        m_extents.push_back(entries[i]);
    }
    // Index of the next extent to take in hand; the extents before it are already counted in
    // OffsetOfExecRR.
    m_current = 0;
    return true;
}

void RealReaderWriterRR::resetSequenceCheck()
{
    // Without extents there is no sequence to follow: such a reader reads plainly.
    isSequentialRead = !m_extents.empty();
    // seekOffset is the position in the file, OffsetOfRead the end of the sequential reads, and
    // OffsetOfExecRR the end of the extents taken in hand. They must restart together with
    // m_current, or Read would see a jump or miscount the extents.
    seekOffset = 0;
    OffsetOfExecRR = 0;
    OffsetOfRead = 0;
    m_current = 0;
    resetRRFlag();
}

void RealReaderWriterRR::resetRRFlag()
{
    // Only the holder may go on, because releaseLock does not check who calls. The reservation is
    // cancelled while the lock is still held; in the other order the cancelling request could hit
    // one that the next holder has just made.
    if (m_reserved) {
        RR_DEBUG(L"[hFile = %d] releaseLock", m_fd);
        doReserveReadClose();
        RRLockManager::instance().releaseLock();
    }
    m_reserved = false;
}

void RealReaderWriterRR::Read(void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead)
{
    checkHandleValue(__FILE__, __LINE__, m_fd, OSKO_ERROR_INTERNAL, "invalid handle value");
    assertionCheck(__FILE__, __LINE__, buffer != nullptr, OSKO_ERROR_INVALID_PARAMETER, "buffer");
    // Reading from the start begins a new sequence. This is also how a reader that fell back to
    // plain reads becomes sequential again.
    if (seekOffset == 0) {
        RR_DEBUG(L"[hFile = %d] seekOffset reset => call resetSequenceCheck", m_fd);
        resetSequenceCheck();
    }
    // After 4096 bytes in sequence, a Seek to 10000 leaves OffsetOfRead at 4096, so the next Read
    // is plain and gives up the reservation. The cleared flag keeps later reads plain until one
    // starts at offset 0. seekOffset is not advanced on this path, which is harmless while the
    // flag is off.
    if (seekOffset != OffsetOfRead || !isSequentialRead) {
        RR_DEBUG(L"[hFile = %d] Omit Sequential Read (isSequentialRead = %hs, seekOffset = %lld, OffsetOfRead = %lld, "
                 L"bytesToRead_ = %ld)",
                 m_fd, isSequentialRead ? "true" : "false", static_cast<long long>(seekOffset),
                 static_cast<long long>(OffsetOfRead), static_cast<long>(bytesToRead));
        isSequentialRead = false;
        resetRRFlag();
        RealReaderWriter::Read(buffer, bytesToRead, bytesRead);
        return;
    }
    RR_DEBUG(L"[hFile = %d] Continue Sequential Read (seekOffset = %lld, OffsetOfRead = %lld, bytesToRead_ = %ld)", m_fd,
             static_cast<long long>(seekOffset), static_cast<long long>(seekOffset), static_cast<long>(bytesToRead));
    // Cleared because the loop adds up the bytes of several partial reads.
    if (bytesRead)
        *bytesRead = 0;
    std::int64_t remaining = bytesToRead;
    RR_DEBUG(L"[hFile = %d] Sequential Read start(remainingReadSize = %lld)", m_fd, static_cast<long long>(remaining));
    bool stop = false;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // Take extents of 2 and 8 blocks and a request for 10000 bytes at offset 0. The first pass
    // just counts the first extent, up to 4096. The second reads 4096 bytes and takes the next
    // extent, up to 20480. The third reads the remaining 5904 bytes, the smaller of 16384 and
    // 5904.
    while (remaining > 0) {
        RR_DEBUG(L"[hFile = %d] OffsetOfExecRR = %lld, OffsetOfRead = %lld, remainingReadSize = %lld", m_fd,
                 static_cast<long long>(OffsetOfExecRR), static_cast<long long>(OffsetOfRead),
                 static_cast<long long>(remaining));
        // Past the last extent the rest is read plainly, so that a list shorter than the file
        // never looks like its end.
        const bool pastExtents = stop;
        if (OffsetOfExecRR > OffsetOfRead || pastExtents) {
            const std::int64_t chunk = pastExtents ? remaining : std::min(OffsetOfExecRR - OffsetOfRead, remaining);
            std::uint32_t got = 0;
            // What has been read so far, bytesToRead - remaining, is the place in the buffer for
            // the next piece.
            RealReaderWriter::Read(bytes + (bytesToRead - remaining), static_cast<std::uint32_t>(chunk), &got);
            RR_DEBUG(L"[hFile = %d] do ReadFile result=%ld", m_fd, static_cast<long>(got));
            seekOffset += got;
            OffsetOfRead += got;
            if (bytesRead)
                *bytesRead += got;
            remaining -= got;
            // A short piece is taken as the end of the file. The call returns normally and
            // bytesRead tells how much arrived.
            if (got < chunk) {
                RR_DEBUG(L"[hFile = %d] do ReadFile over EOF[requestReadSize = %ld, resultReadSize = %ld]", m_fd,
                         static_cast<long>(chunk), static_cast<long>(got));
                return;
            }
            if (pastExtents)
                return;
        }
        // Also in the pass that fills the request: a read ending on an extent boundary takes
        // the next extents in hand before it returns.
        if (OffsetOfExecRR <= OffsetOfRead)
            doReserveReadRange(stop);
    }
}

void RealReaderWriterRR::Seek(std::int64_t offset, std::int64_t* newPosition, OSKO_Whence origin)
{
    std::int64_t position = 0;
    // The base class gets a local variable, so the position is known even if the caller passes
    // null. The reservation is left alone: seeking away and back before the next Read does not
    // break the sequence.
    RealReaderWriter::Seek(offset, &position, origin);
    seekOffset = position;
    if (newPosition)
        *newPosition = position;
}

void RealReaderWriterRR::Write(const void* data, std::uint32_t bytesToWrite, std::uint32_t* bytesWritten)
{
    // Ends the sequence; the reservation itself is given up by the next Read.
    isSequentialRead = false;
    RealReaderWriter::Write(data, bytesToWrite, bytesWritten);
}

bool RealReaderWriterRR::doReserveReadRange(bool& stop)
{
    stop = false;
    // The first extent is counted but not reserved, so reading within it needs no lock.
    if (m_current == 0 && !m_extents.empty()) {
        const RVFS_SPACE_ENTRY& first = m_extents[0];
        OffsetOfExecRR += extentBytes(first);
        RR_DEBUG(L"[hFile = %d] Skip RR RVFS_SPACE_ENTRY[0] = [ZoneId=%d, BlockOffset=%d, NumberOfBlocks=%d", m_fd,
                 static_cast<int>(first.ZoneId), static_cast<int>(first.BlockOffset),
                 static_cast<int>(first.NumberOfBlocks));
        ++m_current;
        return true;
    }
    // The lock is asked for on reaching the second extent. If another reader holds it, this one
    // carries on through its extents without reservations.
    if (m_current == 1) {
        RR_DEBUG(L"[hFile = %d]hit second block. do tryLock", m_fd);
        m_reserved = RRLockManager::instance().tryLock(this);
    }
    std::vector<RVFS_SPACE_ENTRY> batch;
    // At most eight extents go into one request. OffsetOfExecRR advances before it is known
    // whether the reservation succeeds, because Read uses it as its limit; if it stayed behind on
    // a failure, the loop in Read would make no progress.
    while (m_current < m_extents.size() && batch.size() < 8) {
        const RVFS_SPACE_ENTRY& entry = m_extents[m_current];
        OffsetOfExecRR += extentBytes(entry);
        RR_DEBUG(L"[hFile = %d] prepare RVFS_SPACE_ENTRY[%d] = [ZoneId=%d, BlockOffset=%d, NumberOfBlocks=%d", m_fd,
                 static_cast<int>(batch.size()), static_cast<int>(entry.ZoneId), static_cast<int>(entry.BlockOffset),
                 static_cast<int>(entry.NumberOfBlocks));
        batch.push_back(entry);
        ++m_current;
    }
    // This is the one case that sets stop and sends Read past the extents. The other false results
    // merely mean that nothing was reserved, and Read ignores them.
    if (batch.empty()) {
        stop = true;
        RR_DEBUG(L"[hFile = %d] Omit ReserveReadRange (no Remain Block)", m_fd);
        return false;
    }
    if (!m_reserved) {
        RR_DEBUG(L"[hFile = %d] Omit ReserveReadRange (RR tryLock failed)", m_fd);
        return false;
    }
    platform::RVFS_SPACE_ENTRIES_BUFFER record{batch.data(), static_cast<std::uint32_t>(batch.size())};
    if (platform::fsctl(m_root.c_str(), platform::RVFS_RESERVE_READ_RANGE, &record, 0) == -1) {
        RR_DEBUG(L"[hFile = %d] Do ReserveReadRange (%d Blocks) Error[errcd = %d]", m_fd, static_cast<int>(batch.size()),
                 errno);
        return false;
    }
    RR_DEBUG(L"[hFile = %d] Do ReserveReadRange (%d Blocks)", m_fd, static_cast<int>(batch.size()));
    return true;
}

bool RealReaderWriterRR::doReserveReadClose()
{
    // A request with zero entries ends the reservation. The dummy entry gives the record a valid
    // pointer all the same.
    RVFS_SPACE_ENTRY zeroed{0, 0, 0};
    platform::RVFS_SPACE_ENTRIES_BUFFER record{&zeroed, 0};
    if (platform::fsctl(m_root.c_str(), platform::RVFS_RESERVE_READ_RANGE, &record, 0) == -1) {
        RR_DEBUG(L"[hFile = %d] doReserveReadClose Error[errcd = %d]", m_fd, errno);
        return false;
    }
    RR_DEBUG(L"[hFile = %d] doReserveReadClose", m_fd);
    return true;
}

// RRLockManager

RRLockManager* RRLockManager::m_self = nullptr;

// Initialising a local static is thread-safe in C++, so readers arriving at the same time share
// one manager and one lock.
RRLockManager& RRLockManager::instance()
{
    // Made on first use and never freed, as the reservation may be released at process exit.
    static RRLockManager* const self = m_self = new RRLockManager();
    return *self;
}

bool RRLockManager::tryLock(RealReaderWriterRR* reader)
{
    RealReaderWriterRR* expected = nullptr;
    // Does not wait. If the lock is free, reader becomes the owner. If not, the exchange writes
    // the current owner into expected, so a reader that already holds the lock gets true again and
    // another gets false.
    return m_owner.compare_exchange_strong(expected, reader) || expected == reader;
}

void RRLockManager::releaseLock()
{
    // Clears the owner whoever it is, so call it only while holding the lock; resetRRFlag ensures
    // this through m_reserved.
    m_owner = nullptr;
}

} // namespace OSKOCORE
