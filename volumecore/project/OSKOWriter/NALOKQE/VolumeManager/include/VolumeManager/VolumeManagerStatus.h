// Result of a volume operation: the result code and the outcome of a repair that ran.
#pragma once

#include <cstdint>

#include <NALOKQE/KQEResult.h>

// 0 no repair ran, 1 an interrupted update was completed, 2 it was rolled back, 3 the repair failed.
typedef std::int32_t KQEREPAIR_STATUS;

namespace NALOKQE {

struct VolumeManagerStatus {
    KQE_RESULT result = 0;
    KQEREPAIR_STATUS repairStatus = 0;

    VolumeManagerStatus() = default;
    VolumeManagerStatus(KQE_RESULT r, KQEREPAIR_STATUS s) : result(r), repairStatus(s) {}
};
static_assert(sizeof(VolumeManagerStatus) == 8, "the status travels as one 64-bit value");

} // namespace NALOKQE
