// Small MPEG-2 video frames for the picture analysis tests: a sequence header and GOP header where
// a GOP opens, one picture header and a few slice bytes.
#pragma once

#include <initializer_list>
#include <vector>

namespace mpeg_frames {

using Bytes = std::vector<unsigned char>;

inline void append(Bytes& out, std::initializer_list<unsigned char> bytes) { out.insert(out.end(), bytes); }

// A GOP header (ISO/IEC 13818-2 6.2.2.6) with time code 0 and the closed flag.
inline void gopHeader(Bytes& out, bool closed)
{
    append(out, {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, static_cast<unsigned char>(closed ? 0x40 : 0x00)});
}

// A picture header with its temporal reference and coding type (1 I, 2 P, 3 B), then slice bytes.
inline void pictureHeader(Bytes& out, int temporalReference, int codingType)
{
    append(out, {0x00, 0x00, 0x01, 0x00, static_cast<unsigned char>(temporalReference >> 2),
                 static_cast<unsigned char>(((temporalReference & 3) << 6) | (codingType << 3)), 0xFF, 0xF8});
    append(out, {0x00, 0x00, 0x01, 0x01, 0x12, 0x34, 0x56, 0x78});
}

// 'I', 'P', 'B', or a digit for a raw picture coding type.
inline int codingType(char c) { return c == 'I' ? 1 : c == 'P' ? 2 : c == 'B' ? 3 : c - '0'; }

// One coded frame; the first of a GOP carries a 1920 x 1080 sequence header, an extension (which
// the scan skips) and the GOP header.
inline Bytes frame(char type, bool gop = false, bool closed = false, int temporalReference = 0)
{
    Bytes out;
    if (gop) {
        append(out, {0x00, 0x00, 0x01, 0xB3, 0x78, 0x04, 0x38, 0x33, 0xFF, 0xFF, 0xE0, 0x18});
        append(out, {0x00, 0x00, 0x01, 0xB5, 0x14, 0x82, 0x00, 0x01, 0x00, 0x00});
        gopHeader(out, closed);
    }
    pictureHeader(out, temporalReference, codingType(type));
    return out;
}

} // namespace mpeg_frames
