// Removal of the temporary folders that a killed folder creation leaves in the free areas.
#include "NALOKQE/FolderTemporaries.h"

#include <cstring>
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

// Takes fd (an open folder) and closes it.
void sweepFolder(int fd, int depth, long& budget)
{
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (--budget < 0)
            break;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
            folders.push_back(entry->d_name);
    }
    for (const std::string& name : folders) {
        if (isFolderTemporary(name.c_str())) {
            // Only an empty one: a creation renames its folder before anything goes into it.
            volumeUpdateStep();
            // Logged by the name it was made for: the prefix is no text.
            if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0)
                KQE_LOG_INFO(L"temporary folder of %hs removed", name.c_str() + sizeof kFolderTemporaryPrefix - 1);
        } else if (depth < kMaxDepth && budget > 0) {
            const int sub = openFolderAt(fd, name.c_str());
            if (sub >= 0)
                sweepFolder(sub, depth + 1, budget);
        }
    }
    ::closedir(dir);
}

} // namespace

void removeFolderTemporaries(const std::string& root)
{
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (rootFd < 0)
        return;
    long budget = kMaxEntries;
    const int kesto = openFolderAt(rootFd, "KESTO");
    if (kesto >= 0) {
        const int userData = openFolderAt(kesto, "USERDATA");
        if (userData >= 0)
            sweepFolder(userData, 0, budget);
        ::close(kesto);
    }
    const int general = openFolderAt(rootFd, "Dummies");
    if (general >= 0)
        sweepFolder(general, 0, budget);
    ::close(rootFd);
}

} // namespace NALOKQE
