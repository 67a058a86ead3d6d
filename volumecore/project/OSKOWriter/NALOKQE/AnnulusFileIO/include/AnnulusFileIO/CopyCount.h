// Bytes copied in user space on their way through the ingest. Builds configured with
// VNT_COUNT_COPIES (the benchmark's) count them and print the total to standard error when the
// process exits; other builds count nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace AnnulusFileIO {

void countCopy(std::size_t bytes);
// The bytes counted so far (0 unless counting).
std::uint64_t copiedBytes();

} // namespace AnnulusFileIO
