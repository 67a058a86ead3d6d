// The temporaries that a killed folder creation or put leaves in the free areas.
#include "NALOKQE/FolderTemporaries.h"

#include <algorithm>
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

// Whether path (below the root) is a temporary of a free area ("KESTO/USERDATA/" or "Dummies/",
// folders, then a name; no "." or ".." step) reached through folders only (no link followed): with
// folder, a folder creation's (kFolderTemporaryPrefix and a name, a folder), else a put's
// (kPutTemporaryPrefix and a name, a regular file).
bool standsAsTemporary(const std::string& root, const std::string& path, bool folder)
{
    std::string rest;
    for (const char* area : {"KESTO/USERDATA/", "Dummies/"}) {
        if (path.compare(0, std::strlen(area), area) == 0)
            rest = path.substr(std::strlen(area));
    }
    const std::size_t slash = rest.rfind('/');
    const std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    const std::string prefix = folder ? kFolderTemporaryPrefix : kPutTemporaryPrefix;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    bool stands = at >= 0;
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
                     (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode));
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

// The lines of the record whose temporaries stand.
std::vector<std::string> standingTemporaries(const std::string& root)
{
    std::vector<std::string> lines;
    for (const std::string& line : readTemporaryRecord(root)) {
        if (standsAsTemporary(root, line, false) || standsAsTemporary(root, line, true))
            lines.push_back(line);
    }
    return lines;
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
    for (const std::string& path : readTemporaryRecord(root)) {
        if (!standsAsTemporary(root, path, true))
            continue;
        // Only an empty one, as below.
        volumeUpdateStep();
        if (::rmdir((root + "/" + path).c_str()) == 0)
            KQE_LOG_INFO(L"a temporary folder the record names removed");
    }
    walkFreeAreas(root, [](int at, const std::string& name, const std::string&, bool folder) {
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
    for (const std::string& path : readTemporaryRecord(root)) {
        if (standsAsTemporary(root, path, false))
            found.push_back(path);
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
    if (std::find(lines.begin(), lines.end(), path) == lines.end())
        lines.push_back(path);
    return writeTemporaryRecord(root, lines);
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
