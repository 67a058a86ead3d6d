// Stream positioning shared by the random reader and the rewriter.
#pragma once

#include <cstdint>
#include <istream>

namespace mxfrandom {

// Clears only the end-of-file state, so a seek after a read to the end works.
void clearEndOfFile(std::istream& in);
// Seeks the input side to an absolute position; a position beyond the stream's offset type fails
// the stream instead of wrapping.
void seekTo(std::istream& in, std::uint64_t position);

} // namespace mxfrandom
