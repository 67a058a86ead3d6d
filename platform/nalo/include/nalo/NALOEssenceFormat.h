// NALOEssenceFormat: the picture and sound kinds of a file as one code (low byte picture, next byte sound).
#pragma once

#include <cstdint>

namespace NALOEssenceFormat {

// A code is (sound kind << 8) | picture kind; 0xFF in either byte means none of that kind, so NONE
// says that nothing was recognised. The carrier is 32 bits wide and takes any code, named or not
// (ProRes with AES3 sound is 0x0208). A format of AVC pictures is told by its low byte: files with
// sound give 0x0206, not 6.
enum Enum : std::uint32_t {
    D10 = 0x0101,   // D-10 pictures with D-10 sound
    DV = 0x0202,    // DV-DIF
    MPEG = 0x0203,  // MPEG-2 long GOP, or MPEG-4 studio profile
    PROXY = 0x0304, // the disc-proxy sub-stream with A-law sound
    RAW = 0x0205,   // the maker's RAW
    AVC_AES3 = 0x0206,
    VC3_AES3 = 0x0207,
    UNCOMPRESSED_AES3 = 0x0209,
    VORN = 0x020A, // the maker's compressed RAW
    VC3_WAVE = 0x0407,
    UNCOMPRESSED_WAVE = 0x0409,
    NONE = 0xFFFF,
};

// Picture kinds (low byte).
constexpr std::uint32_t PICTURE_D10 = 0x01;
constexpr std::uint32_t PICTURE_DV = 0x02;
constexpr std::uint32_t PICTURE_MPEG = 0x03;
constexpr std::uint32_t PICTURE_PROXY = 0x04;
constexpr std::uint32_t PICTURE_RAW = 0x05;
constexpr std::uint32_t PICTURE_AVC = 0x06;
constexpr std::uint32_t PICTURE_VC3 = 0x07;
constexpr std::uint32_t PICTURE_PRORES = 0x08;
constexpr std::uint32_t PICTURE_UNCOMPRESSED = 0x09;
constexpr std::uint32_t PICTURE_VORN = 0x0A;
constexpr std::uint32_t PICTURE_NONE = 0xFF;

// Sound kinds (second byte).
constexpr std::uint32_t SOUND_D10 = 0x01;
constexpr std::uint32_t SOUND_AES3 = 0x02;
constexpr std::uint32_t SOUND_ALAW = 0x03;
constexpr std::uint32_t SOUND_WAVE = 0x04;
constexpr std::uint32_t SOUND_AAC = 0x05;
constexpr std::uint32_t SOUND_CODED = 0x06; // coded, not linear PCM: MPEG audio, AC-3 and the like
constexpr std::uint32_t SOUND_NONE = 0xFF;

constexpr Enum make(std::uint32_t picture, std::uint32_t sound)
{
    return static_cast<Enum>(((sound & 0xFF) << 8) | (picture & 0xFF));
}
constexpr std::uint32_t pictureKind(Enum format) { return format & 0xFF; }
constexpr std::uint32_t soundKind(Enum format) { return (format >> 8) & 0xFF; }

} // namespace NALOEssenceFormat
