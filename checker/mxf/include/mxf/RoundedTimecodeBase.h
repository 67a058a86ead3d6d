// Timecode base of an edit rate: the SMPTE 12M counting rate (30, 25 or 24) and its multiplier.
#pragma once

#include <cstdint>

#include <klvmxf/MXFRational.h>

// The edit rate rounded up to whole frames, (numerator + denominator - 1) / denominator with the
// quotient truncated toward zero, as its low 16 bits: 24 for 24000/1001, 60 for 60000/1001.
// The denominator must not be 0 (not checked here).
[[nodiscard]] std::uint16_t roundedEditRate(MXFRational const& editRate);

// The first of 30, 25 and 24 that divides the rounded edit rate, with multiplier := rounded rate /
// base (low 8 bits); 150/1 gives 30 x 5, 72/1 gives 24 x 3, 0/1 gives 30 x 0.
// Throws util::assertion_failure "non-zero edit rate denominator" for a zero denominator and
// "valid roundedTiemcodeBase" when no base divides the rounded rate; multiplier is then untouched.
[[nodiscard]] unsigned short roundedTimecodeBase(MXFRational const& editRate, unsigned char& multiplier);
