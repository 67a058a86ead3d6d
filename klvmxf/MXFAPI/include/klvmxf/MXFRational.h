// MXFRational: edit rates, sample rates and aspect ratios as two signed 32-bit numbers.
#pragma once

#include <cstdint>

// External form: 8 bytes, numerator then denominator, big-endian two's complement.
struct MXFRational {
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;
};

// Equal as fractions: 60000/2002 equals 30000/1001. Any two values with zero denominators are
// equal, and never equal to one with a non-zero denominator. The products are 64-bit, so they
// cannot overflow.
constexpr bool operator==(MXFRational const& a, MXFRational const& b)
{
    if ((a.denominator == 0) != (b.denominator == 0))
        return false;
    if (a.denominator == 0)
        return true;
    return std::int64_t(a.numerator) * b.denominator == std::int64_t(b.numerator) * a.denominator;
}

constexpr bool operator!=(MXFRational const& a, MXFRational const& b) { return !(a == b); }
