// The writer's time snapshot, short-UMID helpers and version text.
#include "NALOKQE/WriterUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>

#include "CommonLog.h"
#include "UtcTime.h"

namespace Util {

std::unique_ptr<MXFTimestamp> TimeNow::m_p;

namespace {

constexpr std::size_t kShortUmidOffset = 10;
constexpr std::size_t kShortUmidSize = 22;

OSKOWriter::OSKOCacheReader* g_cacheReader = nullptr;

// The UTF-8 form of a wide path; false for a path that has none (a lone surrogate) or holds a NUL.
bool utilNarrowPath(const std::wstring& path, std::string& out)
{
    if (path.find(L'\0') != std::wstring::npos)
        return false;
    try {
        out = xercesc_x::w2c(path.c_str());
    } catch (...) {
        return false;
    }
    return true;
}

// One entry of a folder, links not followed.
struct FolderEntry {
    std::string name;
    bool folder;
    bool link;
};

// Every entry of the open folder fd but "." and ".." (fd stays open); false when it cannot be read.
bool utilListEntriesAt(int fd, std::vector<FolderEntry>& entries)
{
    const int listing = ::dup(fd);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (dir == nullptr) {
        if (listing >= 0)
            ::close(listing);
        return false;
    }
    ::rewinddir(dir);
    bool read = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            read = errno == 0;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone meanwhile
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
        }
        entries.push_back({name, type == DT_DIR, type == DT_LNK});
    }
    return ::closedir(dir) == 0 && read;
}

// Every entry of the folder at path but "." and ".."; false when it cannot be read.
bool utilListEntries(const std::string& path, std::vector<FolderEntry>& entries)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool listed = utilListEntriesAt(fd, entries);
    ::close(fd);
    return listed;
}

// Whether the name begins with an item id (C, E or P and four digits, after any temporary prefix)
// other than own.
bool utilNamesAnotherItem(const std::string& name, const std::string& own)
{
    const std::size_t start = name.find_first_not_of("~$");
    if (start == std::string::npos || name.size() < start + 5 || std::strchr("CEP", name[start]) == nullptr)
        return false;
    for (std::size_t i = start + 1; i < start + 5; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return name.compare(start, 5, own) != 0;
}

// Removes the entry name of the open folder fd (at path, for the log): a file or whatever stands in
// its place (a link is removed, never followed).
bool utilRemoveEntryAt(int fd, const std::string& path, const std::string& name)
{
    const std::string shown = path + "/" + name;
    KQE_LOG_DEBUG(L"::DeleteFileW(%hs) begin... \n", shown.c_str());
    volumeUpdateStep();
    if (::unlinkat(fd, name.c_str(), 0) != 0) {
        KQE_LOG_INFO(L"::DeleteFileW(%hs) error GetLastError()=0x%08X\n", shown.c_str(),
                     static_cast<unsigned>(GetLastError()));
        return false;
    }
    KQE_LOG_DEBUG(L"::DeleteFileW(%hs) success\n", shown.c_str());
    return true;
}

} // namespace

bool deleteFile(const std::wstring& path)
{
    KQE_LOG_DEBUG(L"::DeleteFileW(%ls) begin... \n", path.c_str());
    if (!DeleteFileW(path.c_str())) {
        KQE_LOG_INFO(L"::DeleteFileW(%ls) error GetLastError()=0x%08X\n", path.c_str(),
                     static_cast<unsigned>(GetLastError()));
        return false;
    }
    KQE_LOG_DEBUG(L"::DeleteFileW(%ls) success\n", path.c_str());
    return true;
}

bool renameFile(const std::wstring& from, const std::wstring& to)
{
    KQE_LOG_DEBUG(L"::MoveFileW(%ls, %ls) begin... \n", from.c_str(), to.c_str());
    if (!MoveFileW(from.c_str(), to.c_str())) {
        KQE_LOG_INFO(L"::MoveFileW(%ls, %ls) error GetLastError()=0x%08X\n", from.c_str(), to.c_str(),
                     static_cast<unsigned>(GetLastError()));
        return false;
    }
    KQE_LOG_DEBUG(L"::MoveFileW(%ls, %ls) success\n", from.c_str(), to.c_str());
    return true;
}

namespace {

// deleteFolder on the folder's bytes (a name that is no UTF-8 text included).
bool utilDeleteFolder(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // Everything goes through a handle of the folder itself, opened without following a link: the
    // folder listed is the folder whose entries are removed, whatever its path names meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        KQE_LOG_INFO(L"::RemoveDirectoryW(%hs) error GetLastError()=0x%08X\n", path.c_str(),
                     static_cast<unsigned>(GetLastError()));
        return false;
    }
    std::vector<FolderEntry> entries;
    const bool listed = utilListEntriesAt(fd, entries);
    bool removed = listed;
    for (std::size_t i = 0; removed && i < entries.size(); ++i)
        if (!entries[i].folder)
            removed = utilRemoveEntryAt(fd, path, entries[i].name);
    ::close(fd);
    if (!removed)
        return false;
    KQE_LOG_DEBUG(L"::RemoveDirectoryW(%hs) begin... \n", path.c_str());
    // rmdir never follows a link standing in the folder's place.
    volumeUpdateStep();
    if (::rmdir(path.c_str()) != 0) {
        KQE_LOG_INFO(L"::RemoveDirectoryW(%hs) error GetLastError()=0x%08X\n", path.c_str(),
                     static_cast<unsigned>(GetLastError()));
        return false;
    }
    KQE_LOG_DEBUG(L"::RemoveDirectoryW(%hs) success\n", path.c_str());
    return true;
}

} // namespace

bool deleteFolder(const std::wstring& folder)
{
    std::string path;
    return utilNarrowPath(folder, path) && utilDeleteFolder(path);
}

bool holdsSubFolder(const std::wstring& folder)
{
    std::string path;
    std::vector<FolderEntry> entries;
    if (!utilNarrowPath(folder, path) || !utilListEntries(path, entries))
        return true;
    for (const FolderEntry& entry : entries)
        if (entry.folder)
            return true;
    return false;
}

bool xmlCanHold(const std::wstring& text)
{
    for (const wchar_t c : text) {
        const std::uint32_t u = static_cast<std::uint32_t>(c);
        if (!(u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD) ||
              (u >= 0x10000 && u <= 0x10FFFF)))
            return false;
    }
    return true;
}

bool isText(const std::string& bytes)
{
    return OSKOCORE::isText(bytes);
}

std::wstring shownName(const std::string& name)
{
    return OSKOCORE::shownName(name);
}

bool bytesOfShownName(const std::wstring& shown, std::string& bytes)
{
    return OSKOCORE::bytesOfShownName(shown, bytes);
}

std::wstring shownText(const std::wstring& name)
{
    std::string bytes;
    return utilNarrowPath(name, bytes) && !OSKOCORE::isPlainText(bytes) ? shownName(bytes) : name;
}

namespace {

// What keeps a deletion from the folder at path, below it (an entry named after another item, or a
// folder inside one of its sub-folders): stray for a folder whose name is no item id (nothing in
// it may be named after an item), else an item's folder (named by its id after any temporary
// prefix; only its sub-folders are looked into). Empty when nothing does; false when a folder
// cannot be read.
bool utilFolderObstacle(std::string path, bool stray, std::string& obstacle)
{
    std::vector<FolderEntry> entries;
    if (!utilListEntries(path, entries))
        return false;
    // In name order: the same obstacle is named each time.
    const auto byName = [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; };
    std::sort(entries.begin(), entries.end(), byName);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    const std::string own = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string id = stray ? std::string() : own.size() >= 5 ? own.substr(own.size() - 5) : own;
    for (const FolderEntry& entry : entries) {
        if (stray && utilNamesAnotherItem(entry.name, id)) {
            obstacle = entry.name;
            return true;
        }
        if (!entry.folder)
            continue;
        std::vector<FolderEntry> inside;
        if (!utilListEntries(path + "/" + entry.name, inside))
            return false;
        std::sort(inside.begin(), inside.end(), byName);
        for (const FolderEntry& held : inside) {
            if (held.folder || utilNamesAnotherItem(held.name, id)) {
                obstacle = entry.name + "/" + held.name;
                return true;
            }
        }
    }
    obstacle.clear();
    return true;
}

bool utilFolderRemovable(const std::string& path, bool stray)
{
    std::string obstacle;
    return utilFolderObstacle(path, stray, obstacle) && obstacle.empty();
}

// deleteItemFolder on the folder's bytes.
bool utilDeleteItemFolder(const std::string& path)
{
    std::vector<FolderEntry> entries;
    if (!utilListEntries(path, entries))
        return false;
    bool subFolders = false;
    for (const FolderEntry& entry : entries)
        subFolders = subFolders || entry.folder;
    if (subFolders) {
        if (!utilFolderRemovable(path, false))
            return false;
        // By its bytes: a name that is no UTF-8 text goes as any other.
        const std::string base = !path.empty() && path.back() == '/' ? path : path + "/";
        for (const FolderEntry& entry : entries) {
            if (entry.folder && !utilDeleteFolder(base + entry.name))
                return false;
        }
    }
    return utilDeleteFolder(path);
}

} // namespace

bool itemSubFoldersRemovable(const std::wstring& folder)
{
    std::string path;
    return utilNarrowPath(folder, path) && utilFolderRemovable(path, false);
}

bool strayFolderRemovable(const std::wstring& folder)
{
    std::string path;
    return utilNarrowPath(folder, path) && utilFolderRemovable(path, true);
}

std::wstring folderDeletionObstacle(const std::string& path, bool stray)
{
    std::string obstacle;
    return utilFolderObstacle(path, stray, obstacle) ? shownName(obstacle) : std::wstring();
}

bool deleteItemFolder(const std::wstring& folder)
{
    std::string path;
    return utilNarrowPath(folder, path) && utilDeleteItemFolder(path);
}

bool deleteItemFolder(const std::string& path)
{
    return utilDeleteItemFolder(path);
}

bool strayFolderRemovable(const std::string& path)
{
    return utilFolderRemovable(path, true);
}

std::string folderNamedNotText(const std::wstring& contentsPath, const std::wstring& shown)
{
    std::string path;
    std::string name;
    if (!utilNarrowPath(contentsPath, path) || !bytesOfShownName(shown, name) || shownName(name) != shown)
        return std::string();
    // Only a name that is no text or holds a control character: any other is taken as it stands.
    if (OSKOCORE::isPlainText(name))
        return std::string();
    path += name;
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? path : std::string();
}

std::wstring kestoFolderNotReal(const std::wstring& kestoPath)
{
    std::string kesto;
    if (!utilNarrowPath(kestoPath, kesto))
        return L"KESTO cannot be read";
    while (kesto.size() > 1 && kesto.back() == '/')
        kesto.pop_back();
    // A folder that is missing is no link; one that exists must be a folder itself.
    const auto notReal = [](const std::string& path, const std::wstring& shown, bool& exists) -> std::wstring {
        struct stat info {};
        exists = ::lstat(path.c_str(), &info) == 0;
        if (!exists)
            return errno == ENOENT ? std::wstring() : shown + L" cannot be read";
        return S_ISDIR(info.st_mode)   ? std::wstring()
               : S_ISLNK(info.st_mode) ? shown + L" is a link, not a folder"
               : S_ISREG(info.st_mode) ? shown + L" is a file, not a folder"
                                       : shown + L" is no folder";
    };
    bool exists = false;
    std::wstring found = notReal(kesto, L"KESTO", exists);
    if (!found.empty() || !exists)
        return found;
    for (const char* name : {"CLPR", "EDTR", "CMPTR", "USERDATA"}) {
        const std::string folder = kesto + "/" + name;
        const std::wstring shown = L"KESTO/" + shownName(name);
        found = notReal(folder, shown, exists);
        if (!found.empty())
            return found;
        if (!exists || std::strcmp(name, "USERDATA") == 0)
            continue;
        // Every update and the repair go into the item folders by name.
        std::vector<FolderEntry> entries;
        if (!utilListEntries(folder, entries))
            return shown + L" cannot be read";
        for (const FolderEntry& entry : entries)
            if (entry.link)
                return shown + L"/" + shownName(entry.name) + L" is a link, not a folder";
    }
    return std::wstring();
}

bool kestoFoldersAreReal(const std::wstring& kestoPath) { return kestoFolderNotReal(kestoPath).empty(); }

bool createFolder(const std::wstring& folder)
{
    KQE_LOG_DEBUG(L"CreateDirectory(%ls) \n", folder.c_str());
    std::string path;
    if (!utilNarrowPath(folder, path)) {
        KQE_LOG_INFO(L"CreateDirectory(%ls) ERROR errno = %d\n", folder.c_str(), EINVAL);
        return false;
    }
    // The shim gives the new folder every permission bit without touching the process's mask.
    if (CreateDirectoryA(path.c_str(), nullptr))
        return true;
    const int error = errno;
    KQE_LOG_INFO(L"CreateDirectory(%ls) ERROR errno = %d\n", folder.c_str(), error);
    // A folder already there is taken again; a link or a file under its name is not.
    struct stat info {};
    return error == EEXIST && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFileExist(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool nameTaken(const std::wstring& path)
{
    std::string narrow;
    try {
        narrow = xercesc_x::w2c(path.c_str());
    } catch (...) {
        return true;
    }
    struct stat status {};
    return ::lstat(narrow.c_str(), &status) == 0 || errno != ENOENT;
}

bool itemIdTaken(const std::wstring& folder, const std::wstring& id)
{
    return nameTaken(folder + id) || nameTaken(folder + L"~" + id) || nameTaken(folder + L"$" + id);
}

bool FolderList::getFileList(std::vector<std::wstring>& names, const std::wstring& /*pattern*/) const
{
    return list(names, false);
}

bool FolderList::getSubFolderList(std::vector<std::wstring>& names, const std::wstring& /*pattern*/) const
{
    return list(names, true);
}

bool FolderList::list(std::vector<std::wstring>& names, bool folders) const
{
    std::string path;
    if (!utilNarrowPath(m_folder, path))
        return false;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        return false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // A symbolic link counts as what it is, not as what it points to.
        struct stat info {};
        if (::lstat((path + "/" + name).c_str(), &info) != 0)
            continue;
        if (folders ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
            continue;
        try {
            names.push_back(xercesc_x::c2w(name.c_str()));
        } catch (...) {
            // A name that is not UTF-8 is no name of this system.
        }
    }
    return ::closedir(dir) == 0;
}

void setOSKOCacheReader(OSKOWriter::OSKOCacheReader* reader)
{
    g_cacheReader = reader;
}

OSKOWriter::OSKOCacheReader* getOSKOCacheReader()
{
    return g_cacheReader;
}

MXFTimestamp TimeNow::get()
{
    if (!m_p)
        m_p = std::make_unique<MXFTimestamp>(NALOKQE::utcTimestampNow());
    return *m_p;
}

void TimeNow::reset()
{
    m_p = std::make_unique<MXFTimestamp>(NALOKQE::utcTimestampNow());
}

void TimeNow::clear()
{
    m_p.reset();
}

std::string getFileVersionString()
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSize("AnnulusFileIO", &handle);
    if (size == 0)
        return std::string();
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfo(L"AnnulusFileIO", handle, size, block.data()))
        return std::string();
    void* value = nullptr;
    unsigned int length = 0;
    // The fixed file information: the four-part version in its words 2 and 3.
    constexpr unsigned int kFixedInfoSize = 52;
    if (!VerQueryValueA(block.data(), "\\", &value, &length) || value == nullptr || length < kFixedInfoSize)
        return std::string();
    std::uint32_t words[4];
    std::memcpy(words, static_cast<const unsigned char*>(value) + 8, sizeof words);
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", words[0] >> 16, words[0] & 0xFFFFu, words[1] >> 16,
                  words[1] & 0xFFFFu);
    return text;
}

const unsigned char* getUmid22from32(const unsigned char (&umid)[32])
{
    return umid + kShortUmidOffset;
}

const unsigned char* getUmid22from32(const char (&umid)[32])
{
    return reinterpret_cast<const unsigned char*>(umid) + kShortUmidOffset;
}

const unsigned char* getUmid22from32p(const unsigned char* umid)
{
    return umid + kShortUmidOffset;
}

std::uint64_t reverseBytes64(std::uint64_t value)
{
    std::uint64_t reversed = 0;
    for (int i = 0; i < 8; ++i)
        reversed |= ((value >> (8 * i)) & 0xFFu) << (8 * (7 - i));
    return reversed;
}

bool equalUmid22_32(const unsigned char (&umid22)[22], const unsigned char (&umid32)[32])
{
    return equalUmid22_32p(umid22, umid32);
}

bool equalUmid22_32(const unsigned char (&umid22)[22], const char (&umid32)[32])
{
    return equalUmid22_32p(umid22, reinterpret_cast<const unsigned char*>(umid32));
}

bool equalUmid22_32p(const unsigned char (&umid22)[22], const unsigned char* umid32)
{
    return std::memcmp(umid22, umid32 + kShortUmidOffset, kShortUmidSize) == 0;
}

void cpyUmid22_32(unsigned char (&out)[22], const unsigned char (&in)[32])
{
    cpyUmid22_32p(out, in);
}

void cpyUmid22_32p(unsigned char (&out)[22], const unsigned char* in)
{
    std::memcpy(out, in + kShortUmidOffset, kShortUmidSize);
}

void cpyUmid22_22(unsigned char (&out)[22], const unsigned char (&in)[22])
{
    std::memcpy(out, in, kShortUmidSize);
}

void cpyUmid22_22p(unsigned char (&out)[22], const unsigned char* in)
{
    std::memcpy(out, in, kShortUmidSize);
}

void cpyUmid32_32(unsigned char (&out)[32], const unsigned char (&in)[32])
{
    std::memcpy(out, in, 32);
}

void cpyUmid32_32p(unsigned char (&out)[32], const unsigned char* in)
{
    std::memcpy(out, in, 32);
}

void cpyUmid32p_32(unsigned char* out, const unsigned char (&in)[32])
{
    std::memcpy(out, in, 32);
}

} // namespace Util
