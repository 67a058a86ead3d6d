// What a caller plans to record, for the recordable-time question of the volume manager.
#pragma once

#include <cstdint>
#include <string>

namespace K1UTILITY {

// One planned recording: its frame-rate text (as in the metadata files, e.g. "25p") and its codec text.
struct UtilityTimeCalculateInfo {
    std::wstring frameRate;
    std::wstring videoCodec;
};

// The operating points a recordable time may be asked for.
enum CalcBaseVideoFormat : std::int32_t {
    CALC_BASE_VIDEO_FORMAT_0 = 0,
    CALC_BASE_VIDEO_FORMAT_1 = 1,
    CALC_BASE_VIDEO_FORMAT_2 = 2,
    CALC_BASE_VIDEO_FORMAT_3 = 3,
    CALC_BASE_VIDEO_FORMAT_4 = 4,
};

} // namespace K1UTILITY
