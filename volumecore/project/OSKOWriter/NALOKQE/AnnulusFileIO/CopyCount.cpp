// The ingest's copy counter.
#include <AnnulusFileIO/CopyCount.h>

#include <atomic>
#include <cstdio>

namespace AnnulusFileIO {

#ifdef VNT_COUNT_COPIES

namespace {

// Adds up the copied bytes in one atomic counter for the process and prints a sum other than 0 at
// exit; without VNT_COUNT_COPIES, counting does nothing.
struct CopyCounter {
    std::atomic<std::uint64_t> bytes{0};
    ~CopyCounter()
    {
        if (bytes.load() != 0)
            std::fprintf(stderr, "ingest copies: %llu bytes\n", static_cast<unsigned long long>(bytes.load()));
    }
};

CopyCounter g_copyCounter;

} // namespace

void countCopy(std::size_t bytes)
{
    // Relaxed order suffices, as no other data depends on the sum.
    g_copyCounter.bytes.fetch_add(bytes, std::memory_order_relaxed);
}

std::uint64_t copiedBytes()
{
    return g_copyCounter.bytes.load();
}

#else

void countCopy(std::size_t) {}

std::uint64_t copiedBytes()
{
    return 0;
}

#endif

} // namespace AnnulusFileIO
