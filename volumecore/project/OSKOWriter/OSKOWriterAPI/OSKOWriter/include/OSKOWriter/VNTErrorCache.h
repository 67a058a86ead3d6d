// Process-wide first-error cache: carries a writer error identifier from detection to the exception.
#pragma once

#include <util/uuid.h>

namespace tamo {
namespace vantrel {

// One record for the whole process, shared by every writer and thread; two recordings at once
// would share it. Its reset value is E_OSKO_UNCATEGORISED_ERROR.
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
