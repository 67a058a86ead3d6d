// MXFIndexEntry: one entry of an index table segment's index entry array.
#pragma once

#include <cstdint>
#include <vector>

#include <klvmxf/MXFRational.h>

// External form, 11 + 4 x S + 8 x P bytes: temporalOffset (1), keyFrameOffset (1), flags (1),
// streamOffset (8), S slice offsets (4 each), P position-table rationals (8 each); S and P are the
// segment's sliceCount and posTableCount.
struct MXFIndexEntry {
    std::int8_t temporalOffset = 0;
    std::int8_t keyFrameOffset = 0;
    std::uint8_t flags = 0;
    // Offset of the edit unit in the essence-container stream.
    std::int64_t streamOffset = 0;
    std::vector<std::uint32_t> sliceOffsets;
    std::vector<MXFRational> posTable;
};

inline bool operator==(MXFIndexEntry const& a, MXFIndexEntry const& b)
{
    return a.temporalOffset == b.temporalOffset && a.keyFrameOffset == b.keyFrameOffset && a.flags == b.flags &&
           a.streamOffset == b.streamOffset && a.sliceOffsets == b.sliceOffsets && a.posTable == b.posTable;
}
inline bool operator!=(MXFIndexEntry const& a, MXFIndexEntry const& b) { return !(a == b); }
