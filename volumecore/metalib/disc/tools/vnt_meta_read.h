// vnt_meta's reading of its input files: as the libraries read a volume's management files, only a
// regular file below their size limit, opened without blocking, so that a FIFO, a device or a huge
// file is refused before anything is read.
#pragma once

#include <climits>
#include <string>
#include <vector>

#include <NALOKQE/VolumeFile.h>

// The file at path whole into text; false (text emptied) for what the volume's reader refuses.
inline bool vntMetaReadFile(const std::string &path, std::vector<char> *text) {
  std::vector<unsigned char> bytes;
  static_assert(VolumeFile::kMaxSize <= INT_MAX, "the libraries take 32-bit sizes");
  if (!VolumeFile::read(path, bytes)) {
    text->clear();
    return false;
  }
  text->assign(bytes.begin(), bytes.end());
  return true;
}
