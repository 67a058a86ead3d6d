// The disc file-system driver emulated over ordinary folders. A volume is a folder R holding
// R/.rvudf/volume.conf (its medium, zones and injected failures, key=value) and R/.rvudf/state
// (each file's record: its path below R, size, identity and extents; the volume it was written
// for; marks, counters, request log), which every request rewrites atomically under a lock. A
// file keeps its record when it is renamed inside R and when R is copied, moved or restored whole;
// a file without one (put there by other means, or under a missing state file) takes the blocks
// of its size from the first free areas when the driver first meets it, at the walk of the
// volume before a request on blocks, and keeps them (a file written past its blocks takes the
// missing ones there); a query never places a file twice.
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
// that injected failures refer to. A zone whose size is not given holds the files R holds (each
// takes its blocks here), with 256 MiB of free room after them where they reach past the
// default. False with a message on a bad setting, a zone given too small for them, or a write
// failure. Where R holds files and no settings it can read (made over a folder copied without
// its marker, or settings lost), made says what the volume holds then: its zones, what the files
// take and what is free.
bool makeVolume(const std::string& root, const std::vector<std::string>& settings, std::string& error,
                std::string* made = nullptr);

// The blocks the regular files below root take (a marker folder's excepted), as a volume made over
// them places them; nullopt when the folder cannot be walked whole.
std::optional<std::uint64_t> blocksOfFiles(const std::string& root);

// The settings makeVolume starts from, as key=value lines in the order volume.conf keeps them.
std::string defaultSettings();

// Why the driver refuses the settings of the volume holding root, which read as key=value lines:
// the first key or value it cannot take. Empty when it takes them, when they do not read as such
// lines, or when root lies on no volume.
std::string settingsRefused(const std::string& root);

// The state of the volume at R as key=value lines: dirty, isolated, fsversion, privileged,
// rotation, free_blocks, files, defects, reserve_files, reserve_folders.
bool showVolume(const std::string& root, std::string& text, std::string& error);

// The extents the volume records for the regular file at path, after the records are brought up
// to the volume's files as before a request on blocks (a file met for the first time is placed):
// none when the file has no blocks (no free ones were left). False with a message when the path
// is no file of a volume or the volume cannot be read.
bool fileExtents(const std::string& path, std::optional<std::vector<platform::RVFS_SPACE_ENTRY>>& extents,
                 std::string& error);

// Checks the volume holding root as the next request on blocks finds it, changing nothing: every
// regular file outside the marker has a record with the blocks of its size, no block is held
// twice or outside its zone, and in each zone the free blocks the bitmap answers and the held ones
// make up the zone. Unsound with the first problem found; unreadable with a message when root is
// no volume or its settings or state cannot be read.
enum class VolumeCheck { Sound, Unsound, Unreadable };
VolumeCheck checkVolume(const std::string& root, std::string& problem);

// The request name used by fail= settings and the request log; empty for an unknown code.
std::string requestName(std::uint32_t request);

} // namespace rvudf
