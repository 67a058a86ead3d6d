// Start-code search over the bytes of one element, read in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The position just after the first 00 00 01 that lies wholly inside [first, last), or null when
// there is none. Sixteen candidate positions are tested at a time: a block without a zero byte
// cannot hold the first zero of a prefix and is passed at once; in compressed data that is nearly
// every block. The result is that of a byte-by-byte search.
inline const std::uint8_t* findStartCodePrefix(const std::uint8_t* first, const std::uint8_t* last)
{
    if (last - first < 3)
        return nullptr;
    // p is the candidate position of the first zero.
    const std::uint8_t* p = first;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    // A block of candidates reads the two bytes after it.
    constexpr std::ptrdiff_t BLOCK = 16;
    while (last - p >= BLOCK + 2) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i zeros = _mm_cmpeq_epi8(a, zero);
        if (_mm_movemask_epi8(zeros) != 0) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
            const __m128i match = _mm_and_si128(_mm_and_si128(zeros, _mm_cmpeq_epi8(b, zero)), _mm_cmpeq_epi8(c, one));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(match));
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
