// The rule that keeps every read of a volume's files inside the volume.
#include <OSKOCOREAPI/VolumeConfinement.h>

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include <OSKOCOREAPI/xstring.h>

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

std::string resolvedVolumeRoot(const std::string& root)
{
    const std::string resolved = confinementResolvedPath(root);
    struct stat status {};
    if (resolved.empty() || ::stat(resolved.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return root;
    // A root given as text stays text: the folders above the volume may have names that are not.
    if (isText(root) && !isText(resolved))
        return root;
    return resolved;
}

std::wstring resolvedVolumeRoot(const std::wstring& root)
{
    try {
        const std::string narrow = xercesc_x::w2c(root.c_str());
        const std::string resolved = resolvedVolumeRoot(narrow);
        return resolved == narrow ? root : xercesc_x::c2w(resolved.c_str());
    } catch (...) {
        return root; // no UTF-8 form: no path of the volume either
    }
}

} // namespace OSKOCORE
