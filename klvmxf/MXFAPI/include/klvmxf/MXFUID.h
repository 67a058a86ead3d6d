// MXFUID: the 16-byte instance and generation UIDs of MXF sets.
#pragma once

#include <array>
#include <cstddef>

// External form: the 16 bytes as stored. Unlike KLVKey, every byte takes part in comparisons.
struct MXFUID {
    static constexpr std::size_t SIZE = 16;

    std::array<unsigned char, SIZE> bytes{};
};

inline bool operator==(MXFUID const& a, MXFUID const& b) { return a.bytes == b.bytes; }
inline bool operator!=(MXFUID const& a, MXFUID const& b) { return a.bytes != b.bytes; }
inline bool operator<(MXFUID const& a, MXFUID const& b) { return a.bytes < b.bytes; }
