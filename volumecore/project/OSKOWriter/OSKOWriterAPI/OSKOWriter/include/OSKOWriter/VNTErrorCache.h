// The first-error cache: carries a writer error identifier from detection to the exception.
#pragma once

#include <atomic>

#include <util/uuid.h>

namespace tamo {
namespace vantrel {

// One record of a first error. A recording holds its own (in its RecordingContext); whatever runs
// with no recording bound shares the process's.
struct FirstErrorSlot {
    util::uuid id{};
    // Whether id holds a specific identifier; without one the record reads as the reset value.
    std::atomic<bool> specific{false};
};

// The record of the recording bound on the calling thread, else the process's. Its reset value is
// E_OSKO_UNCATEGORISED_ERROR.
class VNTErrorCache {
public:
    // Stores id only while the cache holds the reset value: the first specific identifier wins.
    static void setLastError(const util::uuid& id);
    // The stored identifier; reset puts the reset value back.
    static util::uuid getLastError(bool reset);
    static void clear();
    // True while a specific identifier is stored.
    static bool isSpecific();
};

} // namespace vantrel
} // namespace tamo
