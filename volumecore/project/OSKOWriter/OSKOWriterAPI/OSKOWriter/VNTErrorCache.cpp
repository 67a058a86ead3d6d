// The first-error cache: one locked identifier for the process.
#include "OSKOWriter/VNTErrorCache.h"

#include <atomic>
#include <mutex>

#include <platform/forkguard.h>

#include "OSKOWriter/OSKOErrorIds.h"

namespace tamo {
namespace vantrel {
namespace {

class VNTErrorCacheImpl {
public:
    void setLastError(const util::uuid& id)
    {
        std::lock_guard<platform::ForkKeptMutex> guard(lock_);
        if (lastError_ == E_OSKO_UNCATEGORISED_ERROR)
            store(id);
    }

    util::uuid getLastError(bool reset)
    {
        std::lock_guard<platform::ForkKeptMutex> guard(lock_);
        const util::uuid last = lastError_;
        if (reset)
            store(E_OSKO_UNCATEGORISED_ERROR);
        return last;
    }

    void clear()
    {
        std::lock_guard<platform::ForkKeptMutex> guard(lock_);
        store(E_OSKO_UNCATEGORISED_ERROR);
    }

    // Read without the lock; the flag mirrors the identifier so that the read is not a data race.
    bool isSpecific() const { return specific_.load(std::memory_order_acquire); }

private:
    void store(const util::uuid& id)
    {
        lastError_ = id;
        specific_.store(id != E_OSKO_UNCATEGORISED_ERROR, std::memory_order_release);
    }

    util::uuid lastError_ = E_OSKO_UNCATEGORISED_ERROR;
    std::atomic<bool> specific_{false};
    // A fork takes it, so that a child's errors find it free.
    platform::ForkKeptMutex lock_{platform::ForkRank::ProcessTables};
};

// Made on first use, so it is ready whenever another module initialiser records an error; never
// destroyed (its lock stays registered with the fork handlers until exit).
VNTErrorCacheImpl& cache()
{
    static VNTErrorCacheImpl* const instance = new VNTErrorCacheImpl;
    return *instance;
}

} // namespace

void VNTErrorCache::setLastError(const util::uuid& id) { cache().setLastError(id); }
util::uuid VNTErrorCache::getLastError(bool reset) { return cache().getLastError(reset); }
void VNTErrorCache::clear() { cache().clear(); }
bool VNTErrorCache::isSpecific() { return cache().isSpecific(); }

} // namespace vantrel
} // namespace tamo
