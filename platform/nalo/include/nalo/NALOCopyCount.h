// NALOCopyCount: bytes copied in user space on their way from a file to the reader's consumers.
#pragma once

#include <cstdint>

namespace nalo {

// Counted only in a build with VNT_COUNT_COPIES (a benchmark's); always 0 otherwise.
void countCopied(std::uint64_t bytes);
std::uint64_t copiedBytes();

} // namespace nalo

#ifdef VNT_COUNT_COPIES
#define NALO_COUNT_COPIED(bytes) ::nalo::countCopied(static_cast<std::uint64_t>(bytes))
#else
#define NALO_COUNT_COPIED(bytes) static_cast<void>(0)
#endif
