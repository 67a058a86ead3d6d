// Util::path2volume: the mount point of a path on a disc volume.
#pragma once

#include <string>

namespace Util {

// The folder holding an emulated volume's marker when the path lies in one; otherwise the text
// before the third "/" (the whole path when it has fewer). Writes a debug line.
std::string path2volume(const char* path);

} // namespace Util
