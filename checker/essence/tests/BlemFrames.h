// Test support: Blem frames built from the fields of their start codes.
#pragma once

#include <cstdint>
#include <vector>

#include "BitWriter.h"

namespace essence_test {

struct Layer {
    bool progressive = true;
    bool rgb = false;
    unsigned chroma = 2;
    unsigned depth = 10;
    unsigned width = 1920;
    unsigned height = 1080;
    unsigned aspect = 1;
    unsigned frameRateCode = 3;
    unsigned firstHalf = 1; // 13107200 bit/s: 65536 bytes a frame at 25 fps
    unsigned latterHalf = 0;
    unsigned typeIndication = 0x0E;
};

// Visual object sequence, visual object, video object layer: the start of a field.
inline void fieldHeaders(BitWriter& w, Layer const& l, std::uint8_t profileAndLevel = 0xE2)
{
    w.code(0xB0).put(profileAndLevel, 8);
    w.code(0xB5).put(0x01, 8);
    w.code(0x00).put(0x00000120, 32).put(1, 1).put(l.typeIndication, 8).put(0, 4).put(0, 2).put(0, 4);
    w.put(l.progressive, 1).put(l.rgb, 1).put(l.chroma, 2).put(l.depth, 4).put(1, 1);
    w.put(l.width, 14).put(1, 1).put(l.height, 14).put(1, 1).put(l.aspect, 4);
    if (l.aspect == 15)
        w.put(0xFFFF, 16);
    w.put(l.frameRateCode, 4).put(l.firstHalf, 15).put(1, 1).put(l.latterHalf, 15).put(1, 1);
}

// A slice whose macroblock_number has `bits` bits, then a few zero bytes of data.
inline void slice(BitWriter& w, unsigned number, unsigned bits)
{
    w.code(0xB7).put(number, bits).put(0, 32);
}

// A whole frame: one field (progressive) or two, each with the given slices, zero-filled to `size`
// (each field to half of it).
inline std::vector<std::uint8_t> blemFrame(Layer const& l = {}, std::vector<unsigned> const& slices = {0, 1, 2},
                                           std::size_t size = 65536, std::uint8_t profileAndLevel = 0xE2)
{
    unsigned const bits = l.progressive ? 13 : 12;
    BitWriter w;
    int const fields = l.progressive ? 1 : 2;
    for (int f = 0; f < fields; ++f) {
        fieldHeaders(w, l, profileAndLevel);
        for (unsigned n : slices)
            slice(w, n, bits);
        w.bytes.resize(size / std::size_t(fields) * std::size_t(f + 1));
    }
    return w.bytes;
}

} // namespace essence_test
