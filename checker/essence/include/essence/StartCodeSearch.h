// Start-code search over the bytes of one element, read in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)
// Bit k set where byte k of the sixty-four is set in the comparison results a, b, c, d.
inline std::uint64_t startCodeMask(__m128i a, __m128i b, __m128i c, __m128i d)
{
    const auto bits = [](__m128i v) { return std::uint64_t(std::uint32_t(_mm_movemask_epi8(v))); };
    return bits(a) | (bits(b) << 16) | (bits(c) << 32) | (bits(d) << 48);
}
#endif

// The position just after the first 00 00 01 that lies wholly inside [first, last) and is not
// followed by a code byte from passLow to passHigh (a prefix that ends the range has no code byte
// and is never passed), or null when there is none. A prefix ends in a 01 byte, which zero stuffing
// never holds: sixty-four candidate positions are tested for a 01 two bytes on at a time and passed
// at once without one; in a block with one, every prefix of the block is found at once, and a
// passed one costs a test of its code byte. The result is that of a byte-by-byte search.
inline const std::uint8_t* findStartCodePrefixPassing(const std::uint8_t* first, const std::uint8_t* last,
                                                      std::uint8_t passLow, std::uint8_t passHigh)
{
    const auto wanted = [&](const std::uint8_t* code) {
        return code == last || *code < passLow || *code > passHigh;
    };
    // p is the first candidate position of a prefix's first zero.
    const std::uint8_t* p = first;
#if defined(__SSE2__)
    // A block of candidates reads the two bytes after it.
    constexpr std::ptrdiff_t BLOCK = 64;
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    const auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    while (last - p >= BLOCK + 2) {
        const __m128i o0 = _mm_cmpeq_epi8(load(p + 2), one), o1 = _mm_cmpeq_epi8(load(p + 18), one);
        const __m128i o2 = _mm_cmpeq_epi8(load(p + 34), one), o3 = _mm_cmpeq_epi8(load(p + 50), one);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(o0, o1), _mm_or_si128(o2, o3))) != 0) {
            // Zero pairs at each candidate.
            const auto pairs = [&](std::ptrdiff_t at) {
                return _mm_cmpeq_epi8(_mm_or_si128(load(p + at), load(p + at + 1)), zero);
            };
            std::uint64_t ends = startCodeMask(_mm_and_si128(o0, pairs(0)), _mm_and_si128(o1, pairs(16)),
                                               _mm_and_si128(o2, pairs(32)), _mm_and_si128(o3, pairs(48)));
            for (; ends != 0; ends &= ends - 1) {
                const std::uint8_t* const code = p + __builtin_ctzll(ends) + 3;
                if (wanted(code))
                    return code;
            }
        }
        p += BLOCK;
    }
#endif
    for (; last - p >= 3; ++p) {
        if (p[0] == 0 && p[1] == 0 && p[2] == 1 && wanted(p + 3))
            return p + 3;
    }
    return nullptr;
}

// The position just after the first 00 00 01 that lies wholly inside [first, last), or null.
inline const std::uint8_t* findStartCodePrefix(const std::uint8_t* first, const std::uint8_t* last)
{
    return findStartCodePrefixPassing(first, last, 1, 0);
}
