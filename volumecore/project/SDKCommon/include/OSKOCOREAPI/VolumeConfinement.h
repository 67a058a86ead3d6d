// The rule that keeps every read of a volume's files inside the volume: the file actually opened,
// named as the kernel knows it once every link is resolved, must lie inside the volume's folder.
#pragma once

#include <string>

namespace OSKOCORE {

// Whether the file open on fd lies inside folder: its own path as the kernel knows it (every link
// resolved when it was opened; path resolved again where /proc is missing) begins with the
// resolved folder and a "/". False when the folder cannot be resolved.
bool isOpenFileInsideFolder(int fd, const std::string& path, const std::string& folder);

// The folder a volume's root path names, as the kernel knows it (a link naming it, a relative
// path and ".." resolved), so that the volume is the same volume whatever path names it; the path
// as given when it names no folder, or when it is UTF-8 text and the folder's own path is not (a
// folder above the volume named by other bytes: the path as given still names the volume, and the
// wide form takes it). Only the root is resolved: the paths built below it follow no link of the
// volume.
std::string resolvedVolumeRoot(const std::string& root);
std::wstring resolvedVolumeRoot(const std::wstring& root);

} // namespace OSKOCORE
