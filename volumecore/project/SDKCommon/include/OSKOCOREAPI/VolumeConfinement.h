// The rule that keeps every read of a volume's files inside the volume: the file actually opened,
// named as the kernel knows it once every link is resolved, must lie inside the volume's folder.
#pragma once

#include <string>

namespace OSKOCORE {

// Whether the file open on fd lies inside folder: its own path as the kernel knows it (every link
// resolved when it was opened; path resolved again where /proc is missing) begins with the
// resolved folder and a "/". False when the folder cannot be resolved.
bool isOpenFileInsideFolder(int fd, const std::string& path, const std::string& folder);

} // namespace OSKOCORE
