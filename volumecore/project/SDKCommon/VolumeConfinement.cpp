// The rule that keeps every read of a volume's files inside the volume.
#include <OSKOCOREAPI/VolumeConfinement.h>

#include <climits>
#include <cstdlib>

#include <unistd.h>

namespace OSKOCORE {

namespace {

// The fully resolved path, "" when it cannot be resolved.
std::string confinementResolvedPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return std::string();
    return resolved;
}

} // namespace

bool isOpenFileInsideFolder(int fd, const std::string& path, const std::string& folder)
{
    const std::string root = confinementResolvedPath(folder);
    if (root.empty())
        return false;
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof(target) - 1);
    const std::string opened =
        n > 0 ? std::string(target, static_cast<std::size_t>(n)) : confinementResolvedPath(path);
    const std::string prefix = root == "/" ? root : root + "/";
    return opened.size() > prefix.size() && opened.compare(0, prefix.size(), prefix) == 0;
}

} // namespace OSKOCORE
