// The writer's enumerations: 32-bit values held in small records, as the clip records and the XML
// bindings store them. Each converts to and from its integer implicitly.
#pragma once

#include <cstdint>

// The common form of the records: the 32-bit value, converting to and from an integer.
struct Enum32 {
    std::int32_t value = 0;

    constexpr Enum32() = default;
    constexpr Enum32(std::int32_t v) : value(v) {}
    constexpr operator std::int32_t() const { return value; }
};

// Frame rate of a clip; 0 and any value outside 1 to 8 mean that no valid rate is set.
struct FpsType : Enum32 {
    using Enum32::Enum32;
    enum : std::int32_t {
        NONE = 0,
        FPS_50I = 1,
        FPS_5994I = 2,
        FPS_2398P = 3,
        FPS_50P = 4,
        FPS_5994P = 5,
        FPS_25P = 6,
        FPS_2997P = 7,
        FPS_24P = 8,
    };
};

// Frame-rate family used for picture geometry.
struct Prox_FpsType : Enum32 {
    using Enum32::Enum32;
    enum : std::int32_t {
        FAMILY_5994 = 0, // 525-line systems
        FAMILY_50 = 1,   // 625-line systems
        FAMILY_2398 = 2,
        FAMILY_NONE = 3,
    };
    constexpr Prox_FpsType() : Enum32(FAMILY_NONE) {}
};

// Coding family of a video codec: 0 DV, 1 D-10, 2 MPEG-2 HD, 3 AVC, -1 not a listed codec.
typedef int VideoType;
constexpr VideoType VIDEOTYPE_DV = 0;
constexpr VideoType VIDEOTYPE_D10 = 1;
constexpr VideoType VIDEOTYPE_MPEG2HD = 2;
constexpr VideoType VIDEOTYPE_AVC = 3;
constexpr VideoType VIDEOTYPE_NONE = -1;

// Video codec of a clip, 1 to 29 (see ConvertFunc for the table); 0 none.
struct VideoCodecType : Enum32 {
    using Enum32::Enum32;
    enum : std::int32_t {
        NONE = 0,
        DV25DATA_411 = 1,
        DV25DATA_420 = 2,
        QDT30 = 3,
        QDT40 = 4,
        QDT50 = 5,
        MPEG2HD25CBR_1440_1080_MP_H14 = 6,
        MPEG2HD12_5CBR_1440_540_MP_H14 = 7,
        MPEG2HD17_5_1440_1080_MP_HL = 8,
        MPEG2HD25_1440_1080_MP_HL = 9,
        MPEG2HD35_1440_1080_MP_HL = 10,
        MPEG2HD8_75_1440_540_MP_HL = 11,
        MPEG2HD12_5_1440_540_MP_HL = 12,
        MPEG2HD17_5_1440_540_MP_HL = 13,
        MPEG2HD35_1920_1080_422P_HL = 14,
        MPEG2HD50_1920_1080_422P_HL = 15,
        MPEG2HD25_1920_540_422P_HL = 16,
        MPEG2HD50CBR_1920_1080_422P_HL = 17,
        MPEG2HD25CBR_1920_540_422P_HL = 18,
        MPEG2HD50_1280_720_422P_HL = 19,
        MPEG2HD50CBR_1280_720_422P_HL = 20,
        MPEG2HD35_1280_720_MP_HL = 21,
        MPEG2HD35_1920_1080_MP_HL = 22,
        MPEG2HD25_1280_720_MP_HL = 23, // no XML text
        MPEG2HD25CBR_1280_720_MP_HL = 24,
        AVC50CBG_1440_1080_H10IP_L4 = 25,
        AVC100CBG_1920_1080_H422IP_L41 = 26,
        AVC100CBG_1920_1080_H422IP_L42 = 27,
        AVC100CBG_1280_720_H422IP_L41 = 28,
        CODEC_NONE = 29, // the XML text "none"
    };
};

// Audio coding of a clip; 0 none.
struct AudioCodecType : Enum32 {
    using Enum32::Enum32;
    enum : std::int32_t {
        NONE = 0,
        LPCM16 = 1,
        LPCM24 = 2,
        NonLPCM16 = 3,
        NonLPCM24 = 4,
    };
};

// Picture aspect ratio of a clip or edit list; 0 none.
struct AspectRatioType : Enum32 {
    using Enum32::Enum32;
    enum : std::int32_t {
        NONE = 0,
        RATIO_4_3 = 1,
        RATIO_16_9 = 2,
        MIXED = 3,
    };
};

// Kind of the real-time metadata file of a clip: 1 "basic", 2 to 12 "s436m_anc512" to
// "s436m_anc5632", 13 "cameraMeta", 14 "cameraMeta+s436m_anc2560", 15 "cameraMeta+s436m_anc5632".
struct DravikRTMetaType : Enum32 {
    using Enum32::Enum32;
    enum : std::int32_t {
        NONE = 0,
        BASIC = 1,
        S436M_ANC512 = 2,
        S436M_ANC5632 = 12,
        CAMERA_META = 13,
        CAMERA_META_S436M_ANC2560 = 14,
        CAMERA_META_S436M_ANC5632 = 15,
    };
};

// Kind of a metadata file of a clip: 1 M01.XML, 2 I01.PPN, 3 M02.KLV, 0 a kind named by text.
struct DravikMetadataType : Enum32 {
    using Enum32::Enum32;
    enum : std::int32_t {
        CUSTOM = 0,
        NRT_META = 1,
        PICTURE_POINTER = 2,
        KLV_META = 3,
    };
};

// A metadata-file entry: its kind and the text of a kind without a code.
struct MetadataType {
    DravikMetadataType value;
    wchar_t custom[32] = {};
};

// The real-time metadata kind (values as DravikRTMetaType) and the text of a kind without a code.
struct RTMetaType {
    DravikRTMetaType value = DravikRTMetaType::BASIC;
    wchar_t custom[86] = {};
};
static_assert(sizeof(FpsType) == 4 && sizeof(VideoCodecType) == 4 && sizeof(AudioCodecType) == 4 &&
                  sizeof(AspectRatioType) == 4 && sizeof(DravikRTMetaType) == 4 && sizeof(DravikMetadataType) == 4,
              "the enumerations are 32-bit values");
static_assert(sizeof(RTMetaType) == 4 + 344, "the real-time metadata kind carries a 344-byte text area");
