// Byte-level MXF helpers of the synthesised file: big-endian values, BER lengths, KLV fill items
// and KLV alignment grid planning.
#pragma once

#include <boost/iostreams/stream.hpp>

#include <klvmxf/MXFRational.h>
#include <Volume/VolumeMetadataCache.h>

namespace OSKOCORE {

// Writes the low count bytes of value (count at most 8), most significant first; returns out + count.
unsigned char* SetBigEndianValue(long long value, unsigned long count, unsigned char* out);

namespace MXF {

// The shortest fill item: key and a four-byte length, no value.
constexpr long long MINIMUM_FILLER_SIZE = 20;

// klv points at a KLV item whose BER length starts at klv[16].
// The size of that length field: 1 for a short form, else (klv[16] & 0x7F) + 1.
unsigned long readMXFLSize(const unsigned char* klv);
// Its value: klv[16] below 0x80, else the (klv[16] & 0x7F) bytes from klv[17] big-endian (the
// caller checks that there are at most 8 and that they are present).
unsigned long long readMXFLength(const unsigned char* klv);

// A long-form BER length of exactly count bytes (2 to 9): 0x80 + count - 1, then the low count - 1
// bytes of length big-endian; returns out + count.
unsigned char* setLength(long long length, unsigned long count, unsigned char* out);

// Fill planning with k = kag (1 when kag <= 0): nothing is needed when position >= minimumEnd and
// position is a multiple of k; otherwise the item ends at the smallest multiple of k that is at
// least max(position + 20, minimumEnd).
// addFiller writes that fill item at out (the fill key with byte 7 = version, 0x83, three length
// bytes, zero value) and returns its size, or 0 when none is needed. The value must stay below
// 2^24 bytes (util::assertion_failure "valid filler size").
long long addFiller(long long position, unsigned char* out, unsigned char version, long long kag,
                    long long minimumEnd);
// Where the next item starts once addFiller has run with the same arguments.
long long getFilledSize(long long position, long long kag, long long minimumEnd);
// Whether a fill item can close the gap: to == from, or to >= from + 20.
bool isAchievableFiller(long long from, long long to);

// Divided by the greatest common divisor of |numerator| and |denominator|; signs kept; 0/0 stays.
MXFRational normalizeMXFRational(const MXFRational& rational);

// Fill items that a KLV writer writes through the stream later carry version as their byte 7
// (0 leaves fill keys as the writer is given them).
void updateFillerVersion(boost::iostreams::stream<MemorySink>& stream, unsigned char version);

} // namespace MXF
} // namespace OSKOCORE
