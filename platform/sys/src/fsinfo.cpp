// File-system facts of a path: emulated disc volumes first, then the mount table.
#include <platform/fsinfo.h>

#include <platform/boundedfile.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string trimmed(const std::string& text)
{
    // A carriage return counts as a blank, so files with CRLF line ends read the same.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Empty and "." parts fall away, so "/a//./b/" gives a and b; ".." is kept for absoluteParts to
// resolve.
std::vector<std::string> splitParts(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        // After the last part this is size + 1, which ends the loop.
        start = end + 1;
    }
    return parts;
}

// realpath fails when a part of the path is missing, so a result names something that existed at
// the call.
std::optional<std::string> resolvedPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return std::nullopt;
    return std::string(resolved);
}

// The absolute form of `path` without empty or "." parts; a ".." part is taken as the system
// takes it, from the folder that the parts before it name (links among them followed). None when
// that folder cannot be resolved.
std::optional<std::vector<std::string>> absoluteParts(const std::string& path)
{
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr)
            return std::nullopt;
        full = std::string(cwd) + "/" + full;
    }
    std::vector<std::string> parts;
    for (const std::string& part : splitParts(full)) {
        if (part != "..") {
            parts.push_back(part);
            continue;
        }
        // Dropping the last part would be wrong after a link: with /a/link leading to /x/y,
        // "/a/link/../f" is /x/f, not /a/f. The resolved folder replaces all parts so far, and at
        // the root ".." stays at the root.
        std::string above = "/";
        for (const std::string& name : parts)
            above += name + "/";
        const auto resolved = resolvedPath(above + "..");
        if (!resolved)
            return std::nullopt;
        parts = splitParts(*resolved);
    }
    return parts;
}

// The first `count` parts as an absolute path; count must not exceed the number of parts.
std::string joinParts(const std::vector<std::string>& parts, std::size_t count)
{
    if (count == 0)
        return "/";
    std::string joined;
    for (std::size_t i = 0; i < count; ++i)
        joined += "/" + parts[i];
    return joined;
}

bool holdsMarker(const std::string& folder)
{
    struct stat st {};
    const std::string marker = (folder == "/" ? std::string() : folder) + "/" + kDiscMarkerFolder;
    // lstat keeps a link named like the marker from passing for one, while links in `folder`
    // itself are still followed.
    return ::lstat(marker.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Octal escapes of the mount table (\040 for a space).
std::string unescapedMountField(const std::string& field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is kept as it stands. For "/a\040b" the
        // digits 040 give 32, a space, and the loop goes on at b.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                text += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

struct MountEntry {
    std::string point;
    std::string type;
};

// The mount holding `path` (the longest mount point above its resolved form).
std::optional<MountEntry> mountOf(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return std::nullopt;
    const std::string full = resolved;
    std::ifstream table("/proc/self/mountinfo");
    if (!table)
        return std::nullopt;
    std::optional<MountEntry> best;
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        // Word 4 is the mount point; a varying number of optional fields comes later, so the type
        // is found as the word after the lone "-".
        std::size_t dash = 0;
        while (dash < words.size() && words[dash] != "-")
            ++dash;
        if (words.size() < 5 || dash + 1 >= words.size())
            continue;
        const std::string point = unescapedMountField(words[4]);
        // A plain prefix is not enough: /mnt/a must not hold /mnt/ab, so the character after the
        // prefix has to be a slash. "/" is tested apart, since it already ends in one.
        const bool above = point == "/" || full == point ||
                           (full.compare(0, point.size(), point) == 0 && full.size() > point.size() &&
                            full[point.size()] == '/');
        // Later entries of the same point lie over the earlier ones.
        if (above && (!best || point.size() >= best->point.size()))
            best = MountEntry{point, unescapedMountField(words[dash + 1])};
    }
    return best;
}

} // namespace

std::optional<DiscLocation> discVolumeLocation(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    const auto parts = absoluteParts(path);
    if (!parts)
        return std::nullopt;
    // count runs from all parts down to 0, the root folder, so the nearest marker wins. For
    // /m/disc/a/b with the marker in /m/disc the hit is at count 2.
    for (std::size_t count = parts->size() + 1; count-- > 0;) {
        if (!holdsMarker(joinParts(*parts, count)))
            continue;
        const auto root = resolvedPath(joinParts(*parts, count));
        if (!root)
            return std::nullopt;
        // If /m/disc is a link to /v, the example gives root /v and path /v/a/b. The parts below
        // are not looked up, so they need not exist.
        std::string below = *root == "/" ? std::string() : *root;
        for (std::size_t i = count; i < parts->size(); ++i)
            below += "/" + (*parts)[i];
        return DiscLocation{*root, below.empty() ? std::string("/") : below};
    }
    return std::nullopt;
}

std::string discVolumeRoot(const std::string& path)
{
    const auto location = discVolumeLocation(path);
    return location ? location->root : std::string();
}

std::string discLockFileProblem(const std::string& root)
{
    const std::string marker = (root == "/" ? std::string() : root) + "/" + kDiscMarkerFolder;
    const std::string lock = marker + "/" + kDiscLockFile;
    struct stat info {};
    // lstat fails for a lock file not made yet, which is no problem; a link is reported even if it
    // leads to a regular file.
    if (::lstat(lock.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    const char* kind = S_ISDIR(info.st_mode)    ? "a folder"
                       : S_ISLNK(info.st_mode)  ? "a link"
                       : S_ISFIFO(info.st_mode) ? "a FIFO"
                                                : "no file";
    return lock + " is " + kind + ", not the driver's lock file: move it out of " + marker +
           " by hand (the driver makes the file again)";
}

std::optional<std::vector<std::pair<std::string, std::string>>> readKeyValueFile(const std::string& path,
                                                                                 std::size_t maxBytes)
{
    const auto text = readBoundedFile(path, maxBytes);
    if (!text)
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream stream(*text);
    std::string line;
    while (std::getline(stream, line)) {
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#')
            continue;
        // The first '=' divides the line, so "a=b=c" gives key a and value b=c; a value may be
        // empty.
        const auto equals = content.find('=');
        if (equals == std::string::npos)
            return std::nullopt;
        std::string key = trimmed(content.substr(0, equals));
        if (key.empty())
            return std::nullopt;
        // Repeated keys are all kept; which one counts is left to the caller.
        lines.emplace_back(std::move(key), trimmed(content.substr(equals + 1)));
    }
    return lines;
}

std::optional<std::string> fileSystemTypeName(const std::string& path)
{
    // Asked first because discVolumeRoot can also answer for a path that does not exist.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    const std::string root = discVolumeRoot(path);
    if (!root.empty()) {
        // Settings that are missing, malformed or over 65536 bytes give no name at all; the
        // default stands only for a readable file without an fstype line.
        const auto settings = readKeyValueFile(root + "/" + kDiscMarkerFolder + "/" + kDiscSettingsFile, 1 << 16);
        if (!settings)
            return std::nullopt;
        std::string name = kDiscDefaultTypeName;
        // The last fstype line wins, even with an empty value.
        for (const auto& [key, value] : *settings)
            if (key == "fstype")
                name = value;
        return name;
    }
    const auto mount = mountOf(path);
    if (!mount)
        return std::nullopt;
    return mount->type;
}

std::optional<std::string> mountPoint(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // Asked before the mount table, which knows nothing of emulated volumes and would name the
    // mount around the volume.
    const std::string root = discVolumeRoot(path);
    if (!root.empty())
        return root;
    const auto mount = mountOf(path);
    if (!mount)
        return std::nullopt;
    return mount->point;
}

} // namespace platform
