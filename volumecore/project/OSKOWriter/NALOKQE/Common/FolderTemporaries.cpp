// The temporaries that a killed folder creation or put leaves in the free areas.
#include "NALOKQE/FolderTemporaries.h"

#include <cstring>
#include <functional>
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

} // namespace

void removeFolderTemporaries(const std::string& root)
{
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
    walkFreeAreas(root, [&found](int at, const std::string& name, const std::string& path, bool folder) {
        struct stat info {};
        if (!folder && name.size() > sizeof kPutTemporaryPrefix - 1 &&
            name.compare(0, sizeof kPutTemporaryPrefix - 1, kPutTemporaryPrefix) == 0 &&
            ::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            found.push_back(path);
        return folder;
    });
    return found;
}

} // namespace NALOKQE
