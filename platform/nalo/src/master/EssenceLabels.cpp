// The essence container and picture coding tables behind the master metadata's essence format and coding facts.
#include "EssenceLabels.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFALawKeys.h>
#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFDVKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/MXFProResKeys.h>
#include <klvmxf/labels/MXFUncompressedKeys.h>
#include <klvmxf/labels/MXFVC3Keys.h>
#include <klvmxf/labels/TamoKeys.h>

namespace nalo::master {
namespace {

// Octets 0 to count - 1 of the label, never the version octet 7.
constexpr KLVKeyMask prefix(KLVKey const& label, std::size_t count)
{
    KLVKeyMask::Octets mask{};
    for (std::size_t i = 0; i < count; ++i)
        mask[i] = i == 7 ? 0x00 : 0xFF;
    return KLVKeyMask(label, mask);
}

constexpr KLVKeyMask exactly(KLVKey const& label) { return prefix(label, KLVKey::SIZE); }

template <std::size_t N>
bool isOneOf(unsigned char octet, unsigned char const (&values)[N])
{
    return std::find(std::begin(values), std::end(values), octet) != std::end(values);
}

// D-10 (SMPTE ST 386): byte 14 the rate and line system, byte 15 with or without extensions (7F:
// either). A registry version of 0 is no label.
bool isD10Container(KLVKey const& label)
{
    static constexpr unsigned char WRAPPINGS[] = {0x01, 0x02, 0x7F};
    return label[7] != 0 && label[14] >= 0x01 && label[14] <= 0x06 && isOneOf(label[15], WRAPPINGS);
}

// DV-DIF (SMPTE ST 383): byte 14 the source variant, byte 15 frame or clip wrapped.
bool isDVContainer(KLVKey const& label)
{
    static constexpr unsigned char VARIANTS[] = {0x01, 0x02, 0x03, 0x04, 0x3F, 0x40, 0x41,
                                                 0x50, 0x51, 0x60, 0x61, 0x62, 0x63, 0x7F};
    static constexpr unsigned char WRAPPINGS[] = {0x01, 0x02};
    return label[7] != 0 && isOneOf(label[14], VARIANTS) && isOneOf(label[15], WRAPPINGS);
}

// MPEG elementary or packetised streams of sound (ST 381): byte 14 is the stream ID less 0x80, so
// 0x40 to 0x5F for the MPEG audio streams; byte 15 the wrapping.
bool isMPEGSoundContainer(KLVKey const& label)
{
    return label[7] != 0 && (label[13] == 0x04 || label[13] == 0x07) && label[14] >= 0x40 && label[14] <= 0x5F;
}

enum class Effect {
    WHOLE,   // the label decides the format alone
    PICTURE, // sets the picture kind
    SOUND,   // sets the sound kind
};

struct ContainerRule {
    KLVKeyMask family;
    bool (*accepts)(KLVKey const&); // the octets the family leaves open; null when it fixes all
    Effect effect;
    std::uint32_t value;
};

constexpr KLVKeyMask D10_FAMILY = prefix(D10_50MBPS_625_50_NO_EXTENSIONS, 14);
constexpr KLVKeyMask DV_FAMILY = prefix(DV_IEC_25MBPS_525_60_FRAME, 14);
constexpr KLVKeyMask MPEG_STREAM_FAMILY = prefix(MPEG_ES_FRAME_WRAP, 13);
constexpr KLVKeyMask CODED_SOUND_FAMILY = prefix(ALAW_COMPRESSION, 13);

constexpr ContainerRule CONTAINER_RULES[] = {
    {D10_FAMILY,                                  isD10Container, Effect::WHOLE,   NALOEssenceFormat::D10},
    {DV_FAMILY,                                   isDVContainer,  Effect::WHOLE,   NALOEssenceFormat::DV},
    {exactly(MPEG_ES_FRAME_WRAP),                 nullptr,        Effect::WHOLE,   NALOEssenceFormat::MPEG},
    {exactly(MPEG_ES_CUSTOM_WRAP_CLOSED_GOP),     nullptr,        Effect::WHOLE,   NALOEssenceFormat::PROXY},
    {exactly(TAMO_RAW_ESSENCE_CONTAINER),         nullptr,        Effect::WHOLE,   NALOEssenceFormat::RAW},
    {TAMO_VORN_ESSENCE_CONTAINER_MASK,            nullptr,        Effect::WHOLE,   NALOEssenceFormat::VORN},
    {exactly(AVC_NAL_FRAME_WRAP),                 nullptr,        Effect::PICTURE, NALOEssenceFormat::PICTURE_AVC},
    {exactly(AVC_BYTE_FRAME_WRAP),                nullptr,        Effect::PICTURE, NALOEssenceFormat::PICTURE_AVC},
    {exactly(VC3_FRAME_WRAP),                     nullptr,        Effect::PICTURE, NALOEssenceFormat::PICTURE_VC3},
    {UNCOMPRESSED_PICTURE_MASK,                   nullptr,        Effect::PICTURE, NALOEssenceFormat::PICTURE_UNCOMPRESSED},
    {exactly(PRORES_FRAME_WRAP),                  nullptr,        Effect::PICTURE, NALOEssenceFormat::PICTURE_PRORES},
    {exactly(AES3_FRAME_WRAP),                    nullptr,        Effect::SOUND,   NALOEssenceFormat::SOUND_AES3},
    {exactly(WAVE_FRAME_WRAP),                    nullptr,        Effect::SOUND,   NALOEssenceFormat::SOUND_WAVE},
    {exactly(ALAW_FRAME_WRAP),                    nullptr,        Effect::SOUND,   NALOEssenceFormat::SOUND_ALAW},
    {MPEG_STREAM_FAMILY,                          isMPEGSoundContainer, Effect::SOUND, NALOEssenceFormat::SOUND_CODED},
};

ContainerRule const* findRule(KLVKey const& label)
{
    for (ContainerRule const& rule : CONTAINER_RULES)
        if (rule.family == label && (rule.accepts == nullptr || rule.accepts(label)))
            return &rule;
    return nullptr;
}

constexpr KLVKey HALF_VERTICAL_RESOLUTION_CODINGS[] = {
    TAMO_MPEG2_MP_HL_LONG_GOP,
    TAMO_MPEG2_422P_HL_LONG_GOP,
    TAMO_MPEG2_MP_H14_LONG_GOP,
};

constexpr KLVKey STUDIO_PROFILE_CODINGS[] = {
    MPEG4_SIMPLE_STUDIO_PROFILE_L1, MPEG4_SIMPLE_STUDIO_PROFILE_L2, MPEG4_SIMPLE_STUDIO_PROFILE_L3,
    MPEG4_SIMPLE_STUDIO_PROFILE_L4, MPEG4_SIMPLE_STUDIO_PROFILE_L5, MPEG4_SIMPLE_STUDIO_PROFILE_L6,
};

template <typename Table>
bool contains(Table const& table, KLVKey const& coding)
{
    return std::find(std::begin(table), std::end(table), coding) != std::end(table);
}

} // namespace

NALOEssenceFormat::Enum classifyEssenceContainers(std::vector<KLVKey> const& labels)
{
    std::optional<NALOEssenceFormat::Enum> whole;
    std::uint32_t picture = 0;
    std::uint32_t sound = 0;
    bool coded = false;
    for (KLVKey const& label : labels) {
        ContainerRule const* rule = findRule(label);
        if (rule == nullptr)
            continue;
        switch (rule->effect) {
        case Effect::WHOLE:
            if (!whole)
                whole = static_cast<NALOEssenceFormat::Enum>(rule->value);
            break;
        case Effect::PICTURE: picture = rule->value; break;
        case Effect::SOUND:
            sound = rule->value;
            coded = coded || sound == NALOEssenceFormat::SOUND_CODED;
            break;
        }
    }
    // Coded sound anywhere in the file is its sound kind, whatever a whole format would imply.
    if (coded)
        sound = NALOEssenceFormat::SOUND_CODED;
    if (whole)
        return coded ? withCodedSound(*whole) : *whole;
    if (picture == 0 && sound == 0)
        return NALOEssenceFormat::NONE;
    return NALOEssenceFormat::make(picture != 0 ? picture : NALOEssenceFormat::PICTURE_NONE,
                                   sound != 0 ? sound : NALOEssenceFormat::SOUND_NONE);
}

NALOEssenceFormat::Enum withCodedSound(NALOEssenceFormat::Enum format)
{
    return NALOEssenceFormat::make(NALOEssenceFormat::pictureKind(format), NALOEssenceFormat::SOUND_CODED);
}

bool isCodedSoundCompression(KLVKey const& coding)
{
    // Compressed sound codings 04.02.02.02.03.xx: 03.01 is companded (A-law), 03.02 the registered
    // codecs (AC-3, the MPEG layers, DTS, Dolby E), 03.03 AAC.
    return CODED_SOUND_FAMILY == coding && (coding[13] == 0x02 || coding[13] == 0x03);
}

std::optional<std::uint32_t> dvBitRate(std::vector<KLVKey> const& labels)
{
    for (KLVKey const& label : labels) {
        if (DV_FAMILY != label || !isDVContainer(label))
            continue;
        // Byte 14: IEC 61834 variants and DV-based 25 Mbit/s (4x), 50 Mbit/s (5x), 100 Mbit/s (6x).
        unsigned char const variant = label[14];
        if (variant <= 0x41)
            return 25000000;
        if (variant <= 0x51)
            return 50000000;
        if (variant <= 0x63)
            return 100000000;
        return std::nullopt; // undefined variant
    }
    return std::nullopt;
}

std::optional<std::uint16_t> codingProfileAndLevel(KLVKey const& coding)
{
    // RAW: bytes 13 to 15 are the hexadecimal digits of the value, most significant first.
    if (TAMO_RAW_PICTURE_CODING_3_MASK == coding || TAMO_RAW_PICTURE_CODING_4_MASK == coding)
        return static_cast<std::uint16_t>((coding[13] & 0x0F) << 8 | (coding[14] & 0x0F) << 4 | (coding[15] & 0x0F));
    // Compressed RAW: bitstream type XYZ stored as Y, X, Z.
    if (TAMO_VORN_PICTURE_CODING_5_MASK == coding || TAMO_VORN_PICTURE_CODING_6_MASK == coding)
        return static_cast<std::uint16_t>((coding[14] & 0x0F) << 8 | (coding[13] & 0x0F) << 4 | (coding[15] & 0x0F));
    if (PRORES_COMPRESSION_MASK == coding)
        return coding[14];
    // VC-3: byte 13 is the compression ID less 1234.
    if (VC3_COMPRESSION_MASK == coding)
        return static_cast<std::uint16_t>(1234 + coding[13]);
    return std::nullopt;
}

bool isIntraOnlyAVCCoding(KLVKey const& coding) { return AVC_INTRA_MASK == coding; }

bool isHalfVerticalResolutionCoding(KLVKey const& coding) { return contains(HALF_VERTICAL_RESOLUTION_CODINGS, coding); }

bool isStudioProfileCoding(KLVKey const& coding) { return contains(STUDIO_PROFILE_CODINGS, coding); }

} // namespace nalo::master
