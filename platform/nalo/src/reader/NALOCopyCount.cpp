// NALOCopyCount: one counter for the whole process.
#include <nalo/NALOCopyCount.h>

#include <atomic>

namespace nalo {

namespace {

std::atomic<std::uint64_t> copied{0};

} // namespace

void countCopied(std::uint64_t bytes)
{
    copied.fetch_add(bytes, std::memory_order_relaxed);
}

std::uint64_t copiedBytes()
{
    return copied.load(std::memory_order_relaxed);
}

} // namespace nalo
