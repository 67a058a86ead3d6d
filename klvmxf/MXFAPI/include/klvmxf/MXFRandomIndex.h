// MXFRandomIndex: the random index pack, listing where each partition starts.
#pragma once

#include <cstdint>
#include <vector>

// External form, 12 x N + 4 bytes: per entry bodySID (4) and byteOffset (8), then the overall
// length of the whole pack (key, length field and value), which is computed when the pack is coded
// and checked when it is read, never stored here.
struct MXFRandomIndex {
    struct Entry {
        std::uint32_t bodySID = 0;
        // The partition's offset as written in the pack.
        std::uint64_t byteOffset = 0;
    };

    // In file order.
    std::vector<Entry> entries;
};

inline bool operator==(MXFRandomIndex::Entry const& a, MXFRandomIndex::Entry const& b)
{
    return a.bodySID == b.bodySID && a.byteOffset == b.byteOffset;
}
inline bool operator!=(MXFRandomIndex::Entry const& a, MXFRandomIndex::Entry const& b) { return !(a == b); }
inline bool operator==(MXFRandomIndex const& a, MXFRandomIndex const& b) { return a.entries == b.entries; }
inline bool operator!=(MXFRandomIndex const& a, MXFRandomIndex const& b) { return !(a == b); }
