// Start-code search over the bytes of one element, read in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The position just after the first 00 00 01 that lies wholly inside [first, last), or null when
// there is none. A prefix ends in a 01 byte, which compressed data seldom holds and zero stuffing
// never: sixty-four candidate positions are tested for a 01 two bytes on at a time and passed at
// once without one; a run with one is searched sixteen candidates at a time. The result is that
// of a byte-by-byte search.
inline const std::uint8_t* findStartCodePrefix(const std::uint8_t* first, const std::uint8_t* last)
{
    if (last - first < 3)
        return nullptr;
    // p is the candidate position of the first zero.
    const std::uint8_t* p = first;
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi8(1);
    // A block of candidates reads the two bytes after it.
    constexpr std::ptrdiff_t BLOCK = 16;
    constexpr std::ptrdiff_t RUN = 4 * BLOCK;
    while (last - p >= BLOCK + 2) {
        if (last - p >= RUN + 2) {
            const auto ones = [&](std::ptrdiff_t at) {
                return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 2)), one);
            };
            const __m128i any =
                _mm_or_si128(_mm_or_si128(ones(0), ones(BLOCK)), _mm_or_si128(ones(2 * BLOCK), ones(3 * BLOCK)));
            if (_mm_movemask_epi8(any) == 0) {
                p += RUN;
                continue;
            }
        }
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
        const __m128i ends = _mm_cmpeq_epi8(c, one);
        if (_mm_movemask_epi8(ends) != 0) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            const __m128i pairs = _mm_cmpeq_epi8(_mm_or_si128(a, b), _mm_setzero_si128());
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(pairs, ends)));
            if (mask != 0)
                return p + __builtin_ctz(mask) + 3;
        }
        p += BLOCK;
    }
#endif
    for (; last - p >= 3; ++p) {
        if (p[0] == 0 && p[1] == 0 && p[2] == 1)
            return p + 3;
    }
    return nullptr;
}
