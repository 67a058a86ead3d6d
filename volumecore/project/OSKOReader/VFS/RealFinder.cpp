// Reading real files and folders below the volume root into find data, without following links.
#include <VFS/Finder.h>

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/ReadOnlyMode.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <VFS/FindData.h>

namespace OSKOCORE {
namespace VFS {

namespace {

constexpr std::size_t kRealFinderMaxName = 63; // the record's name field less its terminator

// Xerces-C's transcoders throw their own exception for text they cannot convert (malformed UTF-8 in
// a file name, a wide character beyond Unicode in a pattern); either names nothing we can report.
bool realFinderToWide(const char* utf8, std::wstring& wide)
{
    try {
        wide = xercesc_x::c2w(utf8);
        return true;
    } catch (...) {
        return false;
    }
}

// A name read from a folder as the view lists it: its text, or for a name that is no UTF-8 text,
// its bytes shown as the tools show them (b\xE4d.txt).
std::wstring realFinderName(const char* name)
{
    std::wstring wide;
    return isText(name) && realFinderToWide(name, wide) ? wide : shownName(name);
}

bool realFinderToUtf8(const std::wstring& wide, std::string& utf8)
{
    try {
        utf8 = xercesc_x::w2c(wide.c_str());
        return true;
    } catch (...) {
        return false;
    }
}

void time2ts(const statx_timestamp& t, _OSKO_TIMESTAMP& ts)
{
    const time_t seconds = static_cast<time_t>(t.tv_sec);
    struct tm parts {};
    if (!::gmtime_r(&seconds, &parts))
        return;
    ts.TimeZone = 0;
    ts.Year = static_cast<short>(parts.tm_year + 1900);
    ts.Month = static_cast<short>(parts.tm_mon + 1);
    ts.Day = static_cast<short>(parts.tm_mday);
    ts.Hour = static_cast<short>(parts.tm_hour);
    ts.Minute = static_cast<short>(parts.tm_min);
    ts.Second = static_cast<short>(parts.tm_sec);
}

// The path's own status: a link is described, never followed.
bool realFinderStatus(const std::string& path, struct statx& status)
{
    return ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) == 0;
}

// Fills fd with the status of the path and its last name; VFSNotFound when the status cannot be read.
void findDataForPath(const std::string& path, _OSKO_FIND_DATA* fd)
{
    if (!fd)
        return;
    std::memset(fd, 0, sizeof(*fd));
    struct statx status {};
    if (!realFinderStatus(path, status))
        throw VFSNotFound();
    const std::size_t slash = path.rfind('/');
    const std::wstring name = realFinderName(slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1);
    name.copy(fd->FileName, std::min(name.size(), kRealFinderMaxName));
    fd->FileSize = status.stx_size;
    time2ts(status.stx_mtime, fd->LastWriteTime);
    time2ts(status.stx_atime, fd->LastAccessTime);
    // File systems without a birth time give the modification time instead.
    time2ts((status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_mtime, fd->CreationTime);
    if (S_ISDIR(status.stx_mode))
        fd->FileAttributes |= OSKO_FILE_ATTRIBUTE_DIRECTORY;
    // The writer's lock rule, so that a clip the writer may change is not shown locked.
    if (isReadOnlyMode(status.stx_mode))
        fd->FileAttributes |= OSKO_FILE_ATTRIBUTE_READONLY;
}

void removeTrailingDelimiter(std::wstring& path)
{
    if (!path.empty() && path.back() == L'/')
        path.pop_back();
}

} // namespace

bool isDir(const std::wstring& path)
{
    std::string utf8;
    struct stat status {};
    return realFinderToUtf8(path, utf8) && ::lstat(utf8.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

VFSFinderIF::~VFSFinderIF() = default;

RealFinder::RealFinder() : m_dir(nullptr) {}

RealFinder::~RealFinder()
{
    if (m_dir)
        ::closedir(m_dir);
}

std::shared_ptr<RealFinder> RealFinder::findFirst(_OSKO_FIND_DATA* fd, std::shared_ptr<VFSNode> node,
                                                  const std::vector<std::wstring>& criteria, unsigned start)
{
    assertionCheck(__FILE__, __LINE__, start <= criteria.size(), OSKO_ERROR_INTERNAL, "criteria_.size()");
    assertionCheck(__FILE__, __LINE__, node != nullptr, OSKO_ERROR_INTERNAL, "no node");

    auto finder = std::make_shared<RealFinder>();
    std::size_t end = criteria.size();
    // A last name with wildcards lists the folder before it through the tree's matcher.
    if (start < end && hasWildcard(criteria[end - 1])) {
        finder->m_filter = criteria[end - 1];
        --end;
    }

    std::wstring root = node->getOskoRootPath();
    removeTrailingDelimiter(root);
    std::wstring below = node->getRealPath();
    removeTrailingDelimiter(below);
    for (std::size_t i = start; i < end; ++i)
        below += L"/" + criteria[i];
    // The path builder refuses "." and ".." names, so the path stays below the folder.
    const std::wstring checked = PATH::RLAFullPath(L"/", below);

    std::string path;
    std::string rest;
    if (!realFinderToUtf8(root, path) || !realFinderToUtf8(checked, rest))
        throw VFSNotFound();

    // Walk down name by name with the names' own status, so that no link below the root is followed.
    struct statx status {};
    bool isFolder = true;
    std::size_t from = 0;
    while (from < rest.size()) {
        const std::size_t slash = rest.find('/', from);
        const std::size_t stop = slash == std::string::npos ? rest.size() : slash;
        if (stop > from) {
            if (!isFolder)
                throw VFSNotFound();
            path += "/" + rest.substr(from, stop - from);
            if (!realFinderStatus(path, status))
                throw VFSNotFound();
            isFolder = S_ISDIR(status.stx_mode);
        }
        from = stop + 1;
    }
    if (path.empty())
        path = "/";

    if (!isFolder) {
        if (!finder->m_filter.empty())
            throw VFSNotFound();
        findDataForPath(path, fd);
        return finder;
    }

    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        throw VFSNotFound();
    finder->m_dir = ::fdopendir(descriptor);
    if (!finder->m_dir) {
        ::close(descriptor);
        throw VFSNotFound();
    }
    finder->m_path = path;
    if (!finder->m_filter.empty()) {
        finder->find(fd);
        return finder;
    }
    // The folder itself is the result; its first entry is consumed, so a continuation lists the rest.
    if (!::readdir(finder->m_dir))
        throw VFSNotFound();
    findDataForPath(path, fd);
    return finder;
}

void RealFinder::find(_OSKO_FIND_DATA* fd)
{
    assertionCheck(__FILE__, __LINE__, m_dir != nullptr, OSKO_ERROR_INTERNAL, "_dir is null");
    for (;;) {
        const struct dirent* entry = ::readdir(m_dir);
        if (!entry)
            throw VFSNotFound();
        const std::wstring name = realFinderName(entry->d_name);
        if (!m_filter.empty() && !matchCriterion(m_filter, name, true))
            continue;
        try {
            findDataForPath(m_path + "/" + entry->d_name, fd);
            return;
        } catch (const VFSNotFound&) {
            // Gone since the folder was read: the next entry follows.
        }
    }
}

} // namespace VFS
} // namespace OSKOCORE
