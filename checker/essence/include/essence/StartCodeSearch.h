// Start-code search over the bytes of one element, read in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The position just after the first 00 00 01 that lies wholly inside [first, last), or null when
// there is none. memchr skips from one candidate 01 byte to the next instead of shifting every byte
// through a window; the result is the same.
inline const std::uint8_t* findStartCodePrefix(const std::uint8_t* first, const std::uint8_t* last)
{
    if (last - first < 3)
        return nullptr;
    // The 01 of a match has two bytes of the range before it.
    const std::uint8_t* p = first + 2;
    while (p < last) {
        p = static_cast<const std::uint8_t*>(std::memchr(p, 0x01, std::size_t(last - p)));
        if (p == nullptr)
            return nullptr;
        if (p[-1] == 0 && p[-2] == 0)
            return p + 1;
        // Neither this 01 nor the byte after it can be one of the two zeros of the next prefix.
        p += 3;
    }
    return nullptr;
}
