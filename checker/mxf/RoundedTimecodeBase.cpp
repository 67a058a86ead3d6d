// Timecode base of an edit rate.
#include "mxf/RoundedTimecodeBase.h"

#include <array>

#include <util/assertion.h>

std::uint16_t roundedEditRate(MXFRational const& editRate)
{
    // 64-bit sum: a hostile numerator near INT32_MAX cannot overflow it.
    std::int64_t const rounded =
        (std::int64_t(editRate.numerator) + editRate.denominator - 1) / std::int64_t(editRate.denominator);
    return static_cast<std::uint16_t>(rounded);
}

unsigned short roundedTimecodeBase(MXFRational const& editRate, unsigned char& multiplier)
{
    util::assertion_check(editRate.denominator != 0, "non-zero edit rate denominator");
    std::uint16_t const rounded = roundedEditRate(editRate);
    // Tried in this order: 150/1 is counted in 30s, 120/1 in 30s rather than 24s.
    constexpr std::array<std::uint16_t, 3> bases{30, 25, 24};
    for (std::uint16_t const base : bases) {
        if (rounded % base == 0) {
            multiplier = static_cast<unsigned char>(rounded / base);
            return base;
        }
    }
    util::assertion_check(false, "valid roundedTiemcodeBase");
    return 0;
}
