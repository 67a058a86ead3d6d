// Metadata file backends and the carrying over of an old file's dates.
#include <NRTFileIO/NRTMetaFile.h>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <NALOKQE/RvfsCtrlVolume.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/xstring.h>

// The empty wide literal in front of __FILE__ joins with it into one wide string. This has to be a
// macro, since __FUNCTION__ and __LINE__ must name the place that logs.
#define NRTFILE_LOG(...) \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_DEBUG, 0, L"" __FILE__, __FUNCTION__, __LINE__, __VA_ARGS__)

namespace {

constexpr KQE_RESULT kCreateFailed = 0x84000016;
constexpr KQE_RESULT kAllocationFailed = 0x8400001C;
constexpr KQE_RESULT kSizeFailed = 0x8400001A;
constexpr KQE_RESULT kWriteFailed = 0x84000015;
constexpr KQE_RESULT kReadFailed = 0x8400001B;
constexpr KQE_RESULT kOldDatesUnreadable = 0x84000018;
constexpr KQE_RESULT kNewDatesUnset = 0x84000019;

// UTF-8 form of a wide path; false when it has none.
bool narrowPath(const std::wstring& path, std::string& out)
{
    // A conversion that throws is turned into a plain false, so callers handle a bad path like a
    // failed system call.
    try {
        out = xercesc_x::w2c(path.c_str());
    } catch (...) {
        return false;
    }
    // An empty result counts as failure, which keeps an empty path from reaching the system calls
    // below.
    return !out.empty();
}

} // namespace

NRTMetaFile::~NRTMetaFile() = default;

// Picks the backend from the path alone. Nothing is opened here: the caller still has to call
// createFile or openFile on the result.
std::shared_ptr<NRTMetaFile> NRTMetaFile::factory(const std::wstring& path)
{
    if (RvfsCtrlVolume::isRMediaOf(path))
        return std::make_shared<NRTMetaFileImpl<AnnulusFileIO::RMediaFile>>(path);
    return std::make_shared<NRTMetaFileImpl<AnnulusFileIO::RVFSFile>>();
}

KQE_RESULT NRTMetaFile::changeDateOfNewFileToOldFile(const std::wstring& oldPath, const std::wstring& newPath)
{
    std::string oldNarrow;
    std::string newNarrow;
    struct statx times {};
    // The conversion must run first, as it fills the string that statx reads. statx may succeed
    // without supplying every requested field, so the mask is checked too; a missing creation time
    // is accepted, a missing access or modification time is not.
    if (!narrowPath(oldPath, oldNarrow) ||
        ::statx(AT_FDCWD, oldNarrow.c_str(), 0, STATX_ATIME | STATX_MTIME | STATX_BTIME, &times) != 0 ||
        (times.stx_mask & (STATX_ATIME | STATX_MTIME)) != (STATX_ATIME | STATX_MTIME)) {
        NRTFILE_LOG(L"getattrlist() returns error:%d!\n", errno);
        return kOldDatesUnreadable;
    }
    // The creation time (stx_btime) cannot be set on this platform; access and modification can.
    const struct timespec carried[2] = {
        {static_cast<time_t>(times.stx_atime.tv_sec), static_cast<long>(times.stx_atime.tv_nsec)},
        {static_cast<time_t>(times.stx_mtime.tv_sec), static_cast<long>(times.stx_mtime.tv_nsec)},
    };
    // utimensat expects the access time first and the modification time second, the order in which
    // carried is built.
    if (!narrowPath(newPath, newNarrow) || ::utimensat(AT_FDCWD, newNarrow.c_str(), carried, 0) != 0) {
        NRTFILE_LOG(L"setattrlist() returns error:%d!\n", errno);
        return kNewDatesUnset;
    }
    return 0;
}

NRTMetaFileImpl<AnnulusFileIO::RVFSFile>::NRTMetaFileImpl() : m_file(AnnulusFileIO::RVFSFile::FS_TYPE_NRT) {}

// Returning false lets callers write "call || fail(code)". A later success does not clear the
// code, which closeFile relies on; a later failure replaces it.
bool NRTMetaFileBase::fail(KQE_RESULT code)
{
    m_lastError = code;
    return false;
}

bool NRTMetaFileImpl<AnnulusFileIO::RVFSFile>::createFile(const std::wstring& path)
{
    // A new file: a left-over file of the same name is gone, its tail with it.
    return m_file.createFile(path.c_str()) || fail(kCreateFailed);
}

bool NRTMetaFileImpl<AnnulusFileIO::RVFSFile>::openFile(const std::wstring& path)
{
    // Shares its code with createFile, so the last error alone does not tell a failed open from a
    // failed create.
    return m_file.openFile(path.c_str()) || fail(kCreateFailed);
}

bool NRTMetaFileImpl<AnnulusFileIO::RVFSFile>::addFileAllocation(int startBlock, int blockCount)
{
    return m_file.addFileAllocation(startBlock, blockCount) || fail(kAllocationFailed);
}

bool NRTMetaFileImpl<AnnulusFileIO::RVFSFile>::getFileSize(long long& size)
{
    return m_file.getFileSize(size) || fail(kSizeFailed);
}

bool NRTMetaFileImpl<AnnulusFileIO::RVFSFile>::writeFile(const unsigned char* data, long long& count)
{
    return m_file.writeFile(data, count) || fail(kWriteFailed);
}

bool NRTMetaFileImpl<AnnulusFileIO::RVFSFile>::readFile(void* data, long long count)
{
    return m_file.readFile(data, count) || fail(kReadFailed);
}

// The flush is skipped once an earlier call has failed, but the file is closed either way. The
// recorded error also decides the result: after a failed write, closing returns false even if the
// caller ignored that write.
bool NRTMetaFileImpl<AnnulusFileIO::RVFSFile>::closeFile()
{
    // On disc before any name refers to it: a replacement's renames follow.
    if (m_lastError == 0 && !m_file.flush())
        fail(kWriteFailed);
    m_file.doCloseFile();
    return m_lastError == 0;
}

NRTMetaFileImpl<AnnulusFileIO::RMediaFile>::NRTMetaFileImpl(const std::wstring& kestoPath) : m_file(kestoPath) {}

bool NRTMetaFileImpl<AnnulusFileIO::RMediaFile>::createFile(const std::wstring& path)
{
    // The members of this backend hand back the file's own result without going through fail(), so
    // the caller has to check each one.
    return m_file.createFile(path.c_str(), -1);
}

bool NRTMetaFileImpl<AnnulusFileIO::RMediaFile>::openFile(const std::wstring& path)
{
    return m_file.openFile(path.c_str());
}

bool NRTMetaFileImpl<AnnulusFileIO::RMediaFile>::addFileAllocation(int, int)
{
    // Reporting success lets a caller request an allocation without knowing which backend it
    // holds.
    return true; // the medium places its data itself
}

bool NRTMetaFileImpl<AnnulusFileIO::RMediaFile>::getFileSize(long long& size)
{
    // std::int64_t and long long can be distinct types of the same width, and a reference to one
    // does not bind to the other; hence the local. On failure size stays unchanged.
    std::int64_t value = 0;
    if (!m_file.getFileSize(value))
        return false;
    size = value;
    return true;
}

bool NRTMetaFileImpl<AnnulusFileIO::RMediaFile>::writeFile(const unsigned char* data, long long& count)
{
    std::int64_t taken = count;
    const bool wrote = m_file.writeFile(data, taken);
    // Copied back even when the write failed, so count means something only together with the
    // result.
    count = taken;
    return wrote;
}

bool NRTMetaFileImpl<AnnulusFileIO::RMediaFile>::readFile(void* data, long long count)
{
    return m_file.readFile(data, count);
}

bool NRTMetaFileImpl<AnnulusFileIO::RMediaFile>::closeFile()
{
    // Unlike the other backend, no flush is requested here and earlier failures do not affect the
    // result.
    return m_file.closeFile();
}
