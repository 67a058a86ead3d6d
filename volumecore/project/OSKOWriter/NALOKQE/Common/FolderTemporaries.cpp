// The temporaries that a killed folder creation or put leaves in the free areas.
#include "NALOKQE/FolderTemporaries.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OSKOCOREAPI/Win32Shims.h>

#include "CommonLog.h"

namespace NALOKQE {

namespace {

constexpr int kMaxDepth = 64;
constexpr long kMaxEntries = 100000;

// The folder name inside the folder at, never through a link; -1 when it is none.
int openFolderAt(int at, const char* name)
{
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

bool isFolderTemporary(const char* name)
{
    return std::strncmp(name, kFolderTemporaryPrefix, sizeof kFolderTemporaryPrefix - 1) == 0;
}

bool isPutBlank(const char* name)
{
    return std::strncmp(name, kPutBlankPrefix, sizeof kPutBlankPrefix - 1) == 0;
}

// What tells a file from another made later at its path: its inode number and, where the file
// system keeps one, its birth time (an inode number is given again once its file is gone). The
// device is not part of it, as it changes when the volume is mounted again: the file must be on
// the device of the folder it was found in. Of the file name in the folder at (never through a
// link), or of the open file at where name is empty; empty when it cannot be looked at.
std::string identityAt(int at, const char* name)
{
    struct statx info {};
    const int flags = (*name == '\0' ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW) | AT_STATX_SYNC_AS_STAT;
    if (::statx(at, name, flags, STATX_INO | STATX_BTIME, &info) != 0)
        return std::string();
    std::string identity = std::to_string(info.stx_ino);
    if ((info.stx_mask & STATX_BTIME) != 0)
        identity += " " + std::to_string(info.stx_btime.tv_sec) + "." + std::to_string(info.stx_btime.tv_nsec);
    return identity;
}

// A line of the record: the temporary's path and, for a put's, the identity of the file made.
struct RecordLine {
    std::string path;
    std::string identity;
};

// A put's line is its temporary's path (a kPutTemporaryPrefix name), a tab and an identity (digits,
// spaces and a point); any other line is a path alone, which may hold a tab of its own.
RecordLine parseLine(const std::string& line)
{
    const std::size_t tab = line.rfind('\t');
    if (tab == std::string::npos || tab + 1 == line.size() ||
        line.find_first_not_of("0123456789 .", tab + 1) != std::string::npos)
        return {line, std::string()};
    const std::size_t slash = line.rfind('/', tab);
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    if (line.compare(name, std::strlen(kPutTemporaryPrefix), kPutTemporaryPrefix) != 0)
        return {line, std::string()};
    return {line.substr(0, tab), line.substr(tab + 1)};
}

// What a walk of the free areas does with an entry: its folder (open), its name, its path below
// the root, whether it is a folder (never through a link); true to walk into a folder.
using AreaVisitor = std::function<bool(int at, const std::string& name, const std::string& path, bool folder)>;

// Takes fd (an open folder, at path below the root) and closes it: each entry handed to visit, the
// folders it asks for walked in their turn, within the bounds.
void walkFolder(int fd, const std::string& path, int depth, long& budget, const AreaVisitor& visit)
{
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::pair<std::string, bool>> entries;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (--budget < 0)
            break;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            entries.emplace_back(entry->d_name, S_ISDIR(info.st_mode));
    }
    for (const auto& [name, folder] : entries) {
        if (!visit(fd, name, path + name, folder) || !folder || depth >= kMaxDepth || budget <= 0)
            continue;
        const int sub = openFolderAt(fd, name.c_str());
        if (sub >= 0)
            walkFolder(sub, path + name + "/", depth + 1, budget, visit);
    }
    ::closedir(dir);
}

// Walks the free areas of the volume at root (KESTO/USERDATA, then Dummies).
void walkFreeAreas(const std::string& root, const AreaVisitor& visit)
{
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (rootFd < 0)
        return;
    long budget = kMaxEntries;
    const int kesto = openFolderAt(rootFd, "KESTO");
    if (kesto >= 0) {
        const int userData = openFolderAt(kesto, "USERDATA");
        if (userData >= 0)
            walkFolder(userData, "KESTO/USERDATA/", 0, budget, visit);
        ::close(kesto);
    }
    const int general = openFolderAt(rootFd, "Dummies");
    if (general >= 0)
        walkFolder(general, "Dummies/", 0, budget, visit);
    ::close(rootFd);
}

// The lines of the put record (none where it does not stand or cannot be read): paths below the
// root. A record is a few lines; one past the bound is no put's.
std::vector<std::string> readTemporaryRecord(const std::string& root)
{
    constexpr std::size_t kMaxRecord = 1 << 20;
    std::vector<std::string> lines;
    const int fd = ::open((root + "/" + kTemporaryRecord).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return lines;
    struct stat info {};
    std::string text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) < kMaxRecord) {
        text.resize(static_cast<std::size_t>(info.st_size));
        const ssize_t got = ::read(fd, &text[0], text.size());
        text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    }
    ::close(fd);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (end > at)
            lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The kinds of temporaries: a folder creation's (kFolderTemporaryPrefix and a name, an empty
// folder once the repair removes it), a put's blank (kPutBlankPrefix and a name, a regular file),
// a put's (kPutTemporaryPrefix and a name, the regular file whose identity the record gives).
enum class Temporary { Folder, Blank, Put };

// Whether path (below the root) is a temporary of a free area ("KESTO/USERDATA/" or "Dummies/",
// folders, then a name; no "." or ".." step) of the kind, reached through folders only (no link
// followed) and on the root's device; a put's only where it is the file of that identity.
bool standsAsTemporary(const std::string& root, const std::string& path, Temporary kind,
                       const std::string& identity = std::string())
{
    std::string rest;
    for (const char* area : {"KESTO/USERDATA/", "Dummies/"}) {
        if (path.compare(0, std::strlen(area), area) == 0)
            rest = path.substr(std::strlen(area));
    }
    const std::size_t slash = rest.rfind('/');
    const std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    const std::string prefix = kind == Temporary::Folder ? kFolderTemporaryPrefix
                               : kind == Temporary::Blank ? kPutBlankPrefix
                                                          : kPutTemporaryPrefix;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        (kind == Temporary::Put && identity.empty()))
        return false;
    int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    bool stands = at >= 0;
    struct stat rootInfo {};
    if (stands && ::fstat(at, &rootInfo) != 0)
        stands = false;
    for (std::size_t from = 0; stands;) {
        const std::size_t end = path.find('/', from);
        const std::string step = path.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (step.empty() || step == "." || step == "..") {
            stands = false;
            break;
        }
        if (end == std::string::npos) {
            struct stat info {};
            stands = ::fstatat(at, step.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                     (kind == Temporary::Folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode)) &&
                     info.st_dev == rootInfo.st_dev &&
                     (kind != Temporary::Put || identityAt(at, step.c_str()) == identity);
            break;
        }
        const int next = openFolderAt(at, step.c_str());
        ::close(at);
        at = next;
        stands = at >= 0;
        from = end + 1;
    }
    if (at >= 0)
        ::close(at);
    return stands;
}

// Whether the line names a temporary that stands: a put's with its identity (a put's line without
// one names nothing: a put gives every line of its temporary one), a folder creation's or a put's
// blank by its path alone, their names being no user's.
bool lineStands(const std::string& root, const std::string& line)
{
    const RecordLine parsed = parseLine(line);
    if (!parsed.identity.empty())
        return standsAsTemporary(root, parsed.path, Temporary::Put, parsed.identity);
    return standsAsTemporary(root, parsed.path, Temporary::Folder) ||
           standsAsTemporary(root, parsed.path, Temporary::Blank);
}

// The lines of the record whose temporaries stand.
std::vector<std::string> standingTemporaries(const std::string& root)
{
    std::vector<std::string> lines;
    for (const std::string& line : readTemporaryRecord(root)) {
        if (lineStands(root, line))
            lines.push_back(line);
    }
    return lines;
}

void addLine(std::vector<std::string>& lines, const std::string& line)
{
    if (std::find(lines.begin(), lines.end(), line) == lines.end())
        lines.push_back(line);
}

// The KESTO folder of root synced (what was renamed or removed in it is on disc).
bool syncKesto(const std::string& root)
{
    const int fd = ::open((root + "/KESTO").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = syncFileDescriptor(fd);
    return ::close(fd) == 0 && synced;
}

// The record made to hold lines, each a step: its new copy written whole and synced, then renamed
// over it; with no line, the record and any new copy removed.
bool writeTemporaryRecord(const std::string& root, const std::vector<std::string>& lines)
{
    const std::string record = root + "/" + kTemporaryRecord;
    const std::string copy = root + "/" + kTemporaryRecordNew;
    struct stat info {};
    if (lines.empty()) {
        for (const std::string& path : {copy, record}) {
            if (::lstat(path.c_str(), &info) != 0)
                continue;
            if (!volumeUpdateStep() || ::unlink(path.c_str()) != 0)
                return false;
        }
        return syncKesto(root);
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    if (::lstat(copy.c_str(), &info) == 0 && (!volumeUpdateStep() || ::unlink(copy.c_str()) != 0))
        return false;
    if (!volumeUpdateStep())
        return false;
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool written = true;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    written = written && syncFileDescriptor(fd);
    if (::close(fd) != 0 || !written) {
        ::unlink(copy.c_str());
        return false;
    }
    if (!volumeUpdateStep() || ::rename(copy.c_str(), record.c_str()) != 0)
        return false;
    return syncKesto(root);
}

} // namespace

void removeFolderTemporaries(const std::string& root)
{
    // Those the record names first, wherever they are; then what the walk finds.
    for (const std::string& line : readTemporaryRecord(root)) {
        const std::string& path = parseLine(line).path;
        const bool folder = standsAsTemporary(root, path, Temporary::Folder);
        if (!folder && !standsAsTemporary(root, path, Temporary::Blank))
            continue;
        const std::string full = root + "/" + path;
        struct stat info {};
        // Only an empty one, as below.
        if (!folder && (::lstat(full.c_str(), &info) != 0 || info.st_size != 0))
            continue;
        volumeUpdateStep();
        if ((folder ? ::rmdir(full.c_str()) : ::unlink(full.c_str())) == 0)
            KQE_LOG_INFO(L"a temporary the record names removed");
    }
    walkFreeAreas(root, [](int at, const std::string& name, const std::string&, bool folder) {
        if (!folder && isPutBlank(name.c_str())) {
            // Only an empty one: a put renames its blank before it writes into it.
            struct stat info {};
            if (::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
                info.st_size != 0)
                return false;
            volumeUpdateStep();
            if (::unlinkat(at, name.c_str(), 0) == 0)
                KQE_LOG_INFO(L"blank of a put of %hs removed", name.c_str() + sizeof kPutBlankPrefix - 1);
            return false;
        }
        if (!folder || !isFolderTemporary(name.c_str()))
            return folder;
        // Only an empty one: a creation renames its folder before anything goes into it.
        volumeUpdateStep();
        // Logged by the name it was made for: the prefix is no text.
        if (::unlinkat(at, name.c_str(), AT_REMOVEDIR) == 0)
            KQE_LOG_INFO(L"temporary folder of %hs removed", name.c_str() + sizeof kFolderTemporaryPrefix - 1);
        return false;
    });
}

std::vector<std::string> putTemporaries(const std::string& root)
{
    std::vector<std::string> found;
    for (const std::string& line : readTemporaryRecord(root)) {
        const RecordLine parsed = parseLine(line);
        if (standsAsTemporary(root, parsed.path, Temporary::Put, parsed.identity) &&
            std::find(found.begin(), found.end(), parsed.path) == found.end())
            found.push_back(parsed.path);
    }
    return found;
}

bool temporaryRecordStands(const std::string& root)
{
    struct stat info {};
    return ::lstat((root + "/" + kTemporaryRecord).c_str(), &info) == 0 ||
           ::lstat((root + "/" + kTemporaryRecordNew).c_str(), &info) == 0;
}

bool recordTemporary(const std::string& root, const std::string& path)
{
    std::vector<std::string> lines = standingTemporaries(root);
    addLine(lines, path);
    return writeTemporaryRecord(root, lines);
}

bool makePutTemporary(const std::string& root, const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    if (path.compare(name, std::strlen(kPutTemporaryPrefix), kPutTemporaryPrefix) != 0 ||
        path.size() <= name + std::strlen(kPutTemporaryPrefix)) {
        errno = EINVAL;
        return false;
    }
    const std::string blank = path.substr(0, name) + kPutBlankPrefix + path.substr(name + std::strlen(kPutTemporaryPrefix));
    const std::string blankFull = root + "/" + blank;
    const std::string full = root + "/" + path;
    // A blank a killed put left is taken again; nothing else stands under its name.
    struct stat info {};
    if (::lstat(blankFull.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode) || info.st_size != 0) {
            errno = EEXIST;
            return false;
        }
        if (!volumeUpdateStep() || ::unlink(blankFull.c_str()) != 0)
            return false;
    }
    std::vector<std::string> lines = standingTemporaries(root);
    addLine(lines, blank);
    if (!writeTemporaryRecord(root, lines) || !volumeUpdateStep())
        return false;
    const int fd = ::open(blankFull.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const std::string identity = identityAt(fd, "");
    ::close(fd);
    const auto fail = [&blankFull] {
        const int error = errno;
        ::unlink(blankFull.c_str());
        errno = error;
        return false;
    };
    if (identity.empty())
        return fail();
    // Its identity as the file stands: the blank's, which the rename keeps.
    addLine(lines, path + "\t" + identity);
    if (!writeTemporaryRecord(root, lines) || !volumeUpdateStep())
        return fail();
    return renameWithoutReplacing(blankFull, full) || fail();
}

bool renameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: rename only onto a missing name.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool settleTemporaryRecord(const std::string& root)
{
    if (!temporaryRecordStands(root))
        return true;
    const std::vector<std::string> lines = standingTemporaries(root);
    struct stat info {};
    const bool copyStands = ::lstat((root + "/" + kTemporaryRecordNew).c_str(), &info) == 0;
    return (!copyStands && !lines.empty() && readTemporaryRecord(root) == lines) || writeTemporaryRecord(root, lines);
}

} // namespace NALOKQE
