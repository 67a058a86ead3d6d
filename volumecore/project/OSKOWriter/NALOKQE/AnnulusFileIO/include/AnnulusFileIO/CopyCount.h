// Bytes the ingest copies in user space, counted only in builds with VNT_COUNT_COPIES (the
// benchmark's): the process prints the total to standard error when it exits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace AnnulusFileIO {

#ifdef VNT_COUNT_COPIES
void countCopy(std::size_t bytes);
std::uint64_t copiedBytes();
#else
inline void countCopy(std::size_t) {}
inline std::uint64_t copiedBytes() { return 0; }
#endif

} // namespace AnnulusFileIO
