// Large byte blocks kept for the next recording of the process: a block given back is handed out
// again for a request of its size, so the pages an earlier recording touched are not faulted in
// again, and memory is allocated once per process rather than once per clip.
#pragma once

#include <cstddef>
#include <cstdint>

namespace AnnulusFileIO {
namespace BlockPool {

// Smaller blocks are plain allocations. The recording's smallest large buffers (an audio body of
// 448 KiB) are pooled too.
constexpr std::size_t kMinPooled = std::size_t{256} << 10;
// At most this many bytes wait in the pool; a block given back beyond it is freed.
constexpr std::size_t kMaxKept = std::size_t{384} << 20;

// size bytes, contents not set; throws std::bad_alloc.
std::uint8_t* take(std::size_t size);
// A block from take with the same size; null is ignored.
void give(std::uint8_t* block, std::size_t size) noexcept;
// The bytes waiting in the pool.
std::size_t kept();

} // namespace BlockPool
} // namespace AnnulusFileIO
