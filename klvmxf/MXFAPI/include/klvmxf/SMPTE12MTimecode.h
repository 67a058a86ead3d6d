// SMPTE12MTimecode: a time code in the packed binary-coded-decimal form of SMPTE 12M.
#pragma once

#include <cstdint>

// From the least significant byte: frames, seconds, minutes, hours; each byte holds the tens digit
// above the units digit, and its remaining high bits are flags.
struct SMPTE12MTimecode {
    // Leaves the time digits and clears the flags.
    static constexpr std::uint32_t TIME_DIGITS_MASK = 0x3F7F7F3F;

    std::uint32_t value = 0;
};
