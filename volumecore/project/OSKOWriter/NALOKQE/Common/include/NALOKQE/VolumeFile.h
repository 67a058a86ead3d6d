// Bounded reading of a volume's management files (index, alias list, disc meta, edit lists, clip
// metadata): only a regular file below one size limit that lies inside its volume is read, so a
// FIFO, a device, a huge file or a link out of the volume is refused before anything is allocated
// or a read can block. The volume is the folder that holds the path's last KESTO folder (a path
// without one is kept to its own folder); the file opened, every link resolved, must lie inside it
// (OSKOCORE::isOpenFileInsideFolder, the rule of the read-only view). And the one way the writers
// and the repair make a file on a volume: a new file that follows no link.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace VolumeFile {

// The largest management file read from a volume, far above any real one (a few MiB at most).
constexpr std::size_t kMaxSize = 64u * 1024u * 1024u;

// True when path names a regular file smaller than kMaxSize inside its volume (links followed).
bool isReadable(const std::string& path);

// Reads path whole into bytes (an empty file gives an empty vector). False, with bytes emptied, when
// the path is not a regular file, is kMaxSize bytes or larger, lies outside its volume, or cannot be
// opened or read.
bool read(const std::string& path, std::vector<unsigned char>& bytes);

// Writes size bytes at data to fd whole and syncs it. False when a write or the sync fails.
bool writeAndSync(int fd, const void* data, std::size_t size);

// Makes path free for a new file: whatever stands under the name and is no folder (a file an
// earlier step left, a link, a FIFO, a socket, a device) is removed without being followed, as one
// step of the volume update (volumeUpdateStep); nothing there is no step. A folder is left and
// refused (EISDIR). False with errno on failure.
bool clearForNewFile(const std::string& path);

// Creates path as a new regular file, made by this call and opened with flags (O_WRONLY or O_RDWR,
// O_SYNC ...) and mode: clearForNewFile, then one step and an exclusive creation that follows no
// link and never waits. The descriptor, or -1 with errno.
int createNew(const std::string& path, int flags, mode_t mode);

} // namespace VolumeFile
