// The process's pool of large recording buffers.
#include <AnnulusFileIO/BlockPool.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <new>

#include <platform/forkguard.h>

namespace AnnulusFileIO {
namespace BlockPool {

namespace {

// Its lock is one a fork takes, so that a child's recordings find it free.
struct Pool {
    platform::ForkKeptMutex mutex{platform::ForkRank::ProcessTables};
    std::multimap<std::size_t, std::uint8_t*> blocks;
    std::size_t kept = 0;
    bool exiting = false;
};

Pool& pool();

// A large block is a mapping of its own between two inaccessible pages, its end against the second:
// a run past its end faults at once, in every build (where its size is a multiple of 16; and one
// before its start where its size is a whole number of pages), and so does a use of a block while it waits in the pool. (As a heap block, a sanitizer build would mark its whole shadow when it is mapped and
// again when it is freed, and fault its pages in anew for each recording.)
std::size_t pageSize()
{
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t spanOf(std::size_t size)
{
    const std::size_t page = pageSize();
    return (size + page - 1) / page * page;
}

// Where a block starts in its span: its end against the second page, its start aligned as a heap
// block's is.
std::size_t offsetOf(std::size_t size) { return (spanOf(size) - size) / 16 * 16; }

std::uint8_t* spanStart(std::uint8_t* block, std::size_t size) { return block - offsetOf(size); }

std::uint8_t* mapBlock(std::size_t size)
{
    const std::size_t page = pageSize();
    const std::size_t span = spanOf(size);
    void* const mapped = ::mmap(nullptr, span + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    std::uint8_t* const first = static_cast<std::uint8_t*>(mapped) + page;
    if (::mprotect(first, span, PROT_READ | PROT_WRITE) != 0) {
        ::munmap(mapped, span + 2 * page);
        throw std::bad_alloc();
    }
    return first + offsetOf(size);
}

void unmapBlock(std::uint8_t* block, std::size_t size)
{
    ::munmap(spanStart(block, size) - pageSize(), spanOf(size) + 2 * pageSize());
}

bool setAccess(std::uint8_t* block, std::size_t size, int protection)
{
    return ::mprotect(spanStart(block, size), spanOf(size), protection) == 0;
}

// At exit the blocks waiting are unmapped and later ones are not kept; while another thread holds
// the pool, its blocks are left as they are.
void freeAtExit()
{
    Pool& p = pool();
    std::unique_lock<platform::ForkKeptMutex> lock(p.mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    p.exiting = true;
    for (const auto& [size, block] : p.blocks)
        unmapBlock(block, size);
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
        std::lock_guard<platform::ForkKeptMutex> lock(p.mutex);
        const auto found = p.blocks.find(size);
        if (found != p.blocks.end()) {
            std::uint8_t* const block = found->second;
            if (setAccess(block, size, PROT_READ | PROT_WRITE)) {
                p.blocks.erase(found);
                p.kept -= size;
                return block;
            }
        }
        return mapBlock(size);
    }
    return new std::uint8_t[size];
}

void give(std::uint8_t* block, std::size_t size) noexcept
{
    if (block == nullptr)
        return;
    if (size >= kMinPooled) {
        Pool& p = pool();
        std::lock_guard<platform::ForkKeptMutex> lock(p.mutex);
        if (!p.exiting && p.kept + size <= kMaxKept && setAccess(block, size, PROT_NONE)) {
            try {
                p.blocks.emplace(size, block);
                p.kept += size;
                return;
            } catch (...) {
            }
        }
        unmapBlock(block, size);
        return;
    }
    delete[] block;
}

std::size_t kept()
{
    Pool& p = pool();
    std::lock_guard<platform::ForkKeptMutex> lock(p.mutex);
    return p.kept;
}

} // namespace BlockPool
} // namespace AnnulusFileIO
