// The process's pool of large recording buffers.
#include <AnnulusFileIO/BlockPool.h>

#include <map>
#include <mutex>

#include <sanitizer/asan_interface.h>

namespace AnnulusFileIO {
namespace BlockPool {

namespace {

struct Pool {
    std::mutex mutex;
    std::multimap<std::size_t, std::uint8_t*> blocks;
    std::size_t kept = 0;
};

// Never destroyed: buffers of objects with static storage may come back during exit.
Pool& pool()
{
    static Pool* const instance = new Pool;
    return *instance;
}

} // namespace

std::uint8_t* take(std::size_t size)
{
    if (size >= kMinPooled) {
        Pool& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        const auto found = p.blocks.find(size);
        if (found != p.blocks.end()) {
            std::uint8_t* const block = found->second;
            p.blocks.erase(found);
            p.kept -= size;
            ASAN_UNPOISON_MEMORY_REGION(block, size);
            return block;
        }
    }
    return new std::uint8_t[size];
}

void give(std::uint8_t* block, std::size_t size) noexcept
{
    if (block == nullptr)
        return;
    if (size >= kMinPooled) {
        Pool& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.kept + size <= kMaxKept) {
            try {
                p.blocks.emplace(size, block);
                p.kept += size;
                // A block waiting in the pool is as freed to the address sanitizer.
                ASAN_POISON_MEMORY_REGION(block, size);
                return;
            } catch (...) {
            }
        }
    }
    delete[] block;
}

std::size_t kept()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.kept;
}

} // namespace BlockPool
} // namespace AnnulusFileIO
