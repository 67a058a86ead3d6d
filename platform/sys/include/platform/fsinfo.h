// File-system facts of a path: the emulated disc volume it lies in, its file-system type name and
// its mount point.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// An emulated disc volume is a folder holding this marker folder; the marker holds the volume's
// settings file (key=value lines).
constexpr const char* kDiscMarkerFolder = ".rvudf";
constexpr const char* kDiscSettingsFile = "volume.conf";
// The file in the marker folder that the emulated driver locks for each request on the volume.
constexpr const char* kDiscLockFile = "lock";
// The type name of an emulated volume whose settings name none.
constexpr const char* kDiscDefaultTypeName = "RVUDF";

// Where `path` lies on an emulated disc volume: the volume's root, resolved as the system resolves
// it (a link naming the root, or a folder on the way to it, followed; a relative path taken from
// the working folder), and the path itself as that root followed by its parts below the root as
// given (a link among them is not followed). The root is the nearest folder at or above `path`
// that holds the marker folder (a real folder, not a link). None when there is none.
struct DiscLocation {
    std::string root;
    std::string path;
};
[[nodiscard]] std::optional<DiscLocation> discVolumeLocation(const std::string& path);

// The root of discVolumeLocation; empty when there is none.
[[nodiscard]] std::string discVolumeRoot(const std::string& path);

// What keeps the emulated driver from locking the volume at `root` (its own root): a lock file that
// is no regular file (a folder, a link, a FIFO), named with what stands there and the way out;
// empty otherwise.
[[nodiscard]] std::string discLockFileProblem(const std::string& root);

// The lines of a key=value file in order: blank lines and lines starting with '#' are skipped,
// spaces around key and value trimmed. None when the file cannot be read, is larger than
// `maxBytes`, or has a line without '=' or with an empty key.
[[nodiscard]] std::optional<std::vector<std::pair<std::string, std::string>>>
readKeyValueFile(const std::string& path, std::size_t maxBytes);

// The file-system type name of `path`: inside an emulated volume its settings' `fstype` (default
// kDiscDefaultTypeName), elsewhere the mount table's type of the mount holding the path. None
// when the path does not exist or the name cannot be read.
[[nodiscard]] std::optional<std::string> fileSystemTypeName(const std::string& path);

// The mount point of `path`: inside an emulated volume its root, elsewhere the mount table's mount
// point of the mount holding the path (as the table writes it, not upper-cased). None when the
// path does not exist or the table cannot be read.
[[nodiscard]] std::optional<std::string> mountPoint(const std::string& path);

} // namespace platform
