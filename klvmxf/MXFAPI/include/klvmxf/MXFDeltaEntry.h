// MXFDeltaEntry: one entry of an index table segment's delta entry array.
#pragma once

#include <cstdint>

// External form, 6 bytes: posTableIndex (1), slice (1), elementDelta (4, big-endian).
struct MXFDeltaEntry {
    std::int8_t posTableIndex = 0;
    std::uint8_t slice = 0;
    std::uint32_t elementDelta = 0;
};

inline bool operator==(MXFDeltaEntry const& a, MXFDeltaEntry const& b)
{
    return a.posTableIndex == b.posTableIndex && a.slice == b.slice && a.elementDelta == b.elementDelta;
}
inline bool operator!=(MXFDeltaEntry const& a, MXFDeltaEntry const& b) { return !(a == b); }
