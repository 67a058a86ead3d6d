// The first-error cache: a record per recording and one for the rest of the process.
#include "OSKOWriter/VNTErrorCache.h"

#include <atomic>
#include <mutex>

#include <NALOKQE/RecordingContext.h>
#include <platform/forkguard.h>

#include "OSKOWriter/OSKOErrorIds.h"

namespace tamo {
namespace vantrel {
namespace {

// The records' lock, held only to read or write one record.
class VNTErrorCacheImpl {
public:
    void setLastError(const util::uuid& id)
    {
        FirstErrorSlot& slot = current();
        std::lock_guard<platform::ForkKeptMutex> guard(lock_);
        if (!slot.specific.load(std::memory_order_relaxed))
            store(slot, id);
    }

    util::uuid getLastError(bool reset)
    {
        FirstErrorSlot& slot = current();
        std::lock_guard<platform::ForkKeptMutex> guard(lock_);
        const util::uuid last = slot.specific.load(std::memory_order_relaxed) ? slot.id : E_OSKO_UNCATEGORISED_ERROR;
        if (reset)
            store(slot, E_OSKO_UNCATEGORISED_ERROR);
        return last;
    }

    void clear()
    {
        FirstErrorSlot& slot = current();
        std::lock_guard<platform::ForkKeptMutex> guard(lock_);
        store(slot, E_OSKO_UNCATEGORISED_ERROR);
    }

    // Read without the lock; the flag mirrors the identifier so that the read is not a data race.
    bool isSpecific() { return current().specific.load(std::memory_order_acquire); }

private:
    FirstErrorSlot& current()
    {
        RecordingContext* const recording = Util::boundRecording();
        return recording ? recording->firstError : process_;
    }

    static void store(FirstErrorSlot& slot, const util::uuid& id)
    {
        slot.id = id;
        slot.specific.store(id != E_OSKO_UNCATEGORISED_ERROR, std::memory_order_release);
    }

    FirstErrorSlot process_;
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
