// The process's pool of large recording buffers.
#include <AnnulusFileIO/BlockPool.h>

#include <cstdlib>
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
    bool exiting = false;
};

Pool& pool();

// At exit the blocks waiting are freed and later ones are not kept (the sanitizer build's leak
// check would otherwise read every kept byte). A child forked while another thread held the pool
// leaves its blocks as they are.
void freeAtExit()
{
    Pool& p = pool();
    std::unique_lock<std::mutex> lock(p.mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    p.exiting = true;
    for (const auto& [size, block] : p.blocks) {
        ASAN_UNPOISON_MEMORY_REGION(block, size);
        delete[] block;
    }
    p.blocks.clear();
    p.kept = 0;
}

// Never destroyed: buffers of objects with static storage may come back during exit.
Pool& pool()
{
    static Pool* const instance = [] {
        Pool* const made = new Pool;
        std::atexit(freeAtExit);
        return made;
    }();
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
        if (!p.exiting && p.kept + size <= kMaxKept) {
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
