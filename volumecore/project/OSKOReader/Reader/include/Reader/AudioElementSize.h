// The bytes one edit unit of a synthesised clip file reserves for its sound, fill item included,
// whatever number of samples falls into that edit unit.
#pragma once

#include <cstdint>

#include <klvmxf/MXFRational.h>

namespace OSKOCORE {
namespace NS_ClipReader {

// One channel's AES3 sound element: key, 4-byte length and the samples of the longest edit unit
// (one sample more at every fractional edit rate), then room for a fill item up to a multiple of
// 512 unless the element already ends there. sampleSize is 2 or 3 bytes.
std::uint32_t aes3AudioElementSize(MXFRational editRate, MXFRational sampleRate, std::uint32_t sampleSize);

// The one 8-channel D-10 sound element: key, length, element header and 32 bytes a sample for the
// samples rounded up, always with room for a fill item, rounded up to a multiple of 512.
std::uint32_t d10AudioElementSize(MXFRational editRate, MXFRational sampleRate);

} // namespace NS_ClipReader
} // namespace OSKOCORE
