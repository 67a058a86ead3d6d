// The ingest's copy counter of VNT_COUNT_COPIES builds.
#include <AnnulusFileIO/CopyCount.h>

#ifdef VNT_COUNT_COPIES

#include <atomic>
#include <cstdio>

namespace AnnulusFileIO {

namespace {

struct CopyCounter {
    std::atomic<std::uint64_t> bytes{0};
    ~CopyCounter()
    {
        std::fprintf(stderr, "ingest copies: %llu bytes\n", static_cast<unsigned long long>(bytes.load()));
    }
};

CopyCounter g_copyCounter;

} // namespace

void countCopy(std::size_t bytes)
{
    g_copyCounter.bytes.fetch_add(bytes, std::memory_order_relaxed);
}

std::uint64_t copiedBytes()
{
    return g_copyCounter.bytes.load();
}

} // namespace AnnulusFileIO

#endif
