// The disc file-system driver emulated over ordinary folders. A volume is a folder R holding
// R/.rvudf/volume.conf (its medium, zones and injected failures, key=value) and R/.rvudf/state
// (each file's record: its path below R, size, identity and extents; marks, counters, request
// log), which every request rewrites atomically under a lock. A file keeps its record when it is
// renamed inside R and when R is copied, moved or restored whole; a query never allocates.
// Requests on paths outside a volume answer -1 with errno ENOTTY.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <platform/fsctl.h>

namespace rvudf {

// The driver: the fsctl call shape; -1 with errno on failure. EIO for an unreadable or corrupt
// settings or state file, EINVAL for a record the volume cannot take.
int fsctl(const char* path, std::uint32_t request, void* record, unsigned int options);

// Installs fsctl as the process's disc driver (platform::setFsctlDriver).
void install();

// Makes R a volume (R itself is created when missing) with the given key=value settings over the
// defaults; on a volume, rewrites its settings and keeps its state, restarting the request counts
// that injected failures refer to. False with a message on a bad setting or a write failure.
bool makeVolume(const std::string& root, const std::vector<std::string>& settings, std::string& error);

// The settings makeVolume starts from, as key=value lines in the order volume.conf keeps them.
std::string defaultSettings();

// The state of the volume at R as key=value lines: dirty, isolated, fsversion, privileged,
// rotation, free_blocks, files, defects, reserve_files, reserve_folders.
bool showVolume(const std::string& root, std::string& text, std::string& error);

// The extents the volume records for the regular file at path, without changing the volume:
// none when the file has no record. False with a message when the path is no file of a volume or
// the volume cannot be read.
bool fileExtents(const std::string& path, std::optional<std::vector<platform::RVFS_SPACE_ENTRY>>& extents,
                 std::string& error);

// The request name used by fail= settings and the request log; empty for an unknown code.
std::string requestName(std::uint32_t request);

} // namespace rvudf
