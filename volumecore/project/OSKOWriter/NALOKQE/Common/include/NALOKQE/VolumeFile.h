// Bounded reading of a volume's management files (index, alias list, disc meta, edit lists, clip
// metadata): only a regular file below one size limit is read, so a FIFO, a device or a huge file is
// refused before anything is allocated or a read can block.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace VolumeFile {

// The largest management file read from a volume, far above any real one (a few MiB at most).
constexpr std::size_t kMaxSize = 64u * 1024u * 1024u;

// True when path names a regular file (symbolic links followed) smaller than kMaxSize.
bool isReadable(const std::string& path);

// Reads path whole into bytes (an empty file gives an empty vector). False, with bytes emptied, when
// the path is not a regular file, is kMaxSize bytes or larger, or cannot be opened or read.
bool read(const std::string& path, std::vector<unsigned char>& bytes);

} // namespace VolumeFile
