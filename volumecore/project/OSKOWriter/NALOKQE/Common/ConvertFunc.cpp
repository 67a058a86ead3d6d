// The conversion tables of the writer.
#include "NALOKQE/ConvertFunc.h"

#include <cstddef>

namespace {

// Per-frame-rate constants, indexed by FpsType 1 to 8.
struct FpsRow {
    int annulusFrames;      // two seconds of frames
    Prox_FpsType family;
    // -1 where the rate has no DIF sequence count.
    int difSequences;       // DV DIF sequences per frame
    int frameNum;           // frames per second
    int interFrameNum;      // time-code frames per second
    // The two sizes differ by the factor 1001/1000: 32000 * 1001 / 1000 = 32032.
    std::int64_t alawUnit;  // bytes of an A-law edit unit
};

// The position is the key: fpsRow reads row fps - 1, so rows must stay in the order of the type's
// values.
constexpr FpsRow kFpsRows[] = {
    // annulus family             DIF frames tc   A-law
    {50,  Prox_FpsType::FAMILY_50,   12, 25, 25, 32000}, // 1 50i
    {60,  Prox_FpsType::FAMILY_5994, 10, 30, 30, 32032}, // 2 59.94i
    {48,  Prox_FpsType::FAMILY_2398, -1, 24, 24, 32032}, // 3 23.98p
    {100, Prox_FpsType::FAMILY_50,   -1, 50, 25, 32000}, // 4 50p
    {120, Prox_FpsType::FAMILY_5994, -1, 60, 30, 32032}, // 5 59.94p
    {50,  Prox_FpsType::FAMILY_50,   12, 25, 25, 32000}, // 6 25p
    {60,  Prox_FpsType::FAMILY_5994, 10, 30, 30, 32032}, // 7 29.97p
    {48,  Prox_FpsType::FAMILY_NONE, -1, 30, 30, -1},    // 8 24p
};

const FpsRow* fpsRow(FpsType fps)
{
    // The one range check for the rate table. The converters rely on the null result to choose
    // their fallback value.
    if (fps < 1 || fps > 8)
        return nullptr;
    return &kFpsRows[fps - 1];
}

// Picture geometry: one entry per frame-rate family 0 to 2; height 0 where there is none.
struct Geometry {
    // A height of 0 marks a missing entry, which geometry() turns into null.
    unsigned height;
    unsigned width;
    // Bytes of one uncompressed picture, at either 2 or 1.5 bytes per pixel.
    int yuvSize;
};

constexpr Geometry kNoGeometry = {0, 0, -1};

// Per-codec constants, indexed by VideoCodecType 1 to 28.
struct CodecRow {
    _MetaVideoCodec metaCodec;
    VideoType videoType;
    Geometry geometry[3];  // Prox_FpsType 0, 1, 2
    int mbps;
};

// 720 * 480 * 2 = 691200.
constexpr Geometry kDv525 = {480, 720, 691200};
constexpr Geometry kDv625 = {576, 720, 829440};
constexpr Geometry kD10_525 = {512, 720, 552960};
constexpr Geometry kD10_625 = {608, 720, 656640};
// 1440 * 1080 * 1.5 = 2332800.
constexpr Geometry k1440x1080 = {1080, 1440, 2332800};
constexpr Geometry k1440x540 = {540, 1440, 1166400};
constexpr Geometry k1920x1080 = {1080, 1920, 4147200};
constexpr Geometry k1920x540 = {540, 1920, 2073600};
constexpr Geometry k1280x720x422 = {720, 1280, 1843200};
constexpr Geometry k1280x720 = {720, 1280, 1382400};

// The HD and AVC rows have one picture size whatever the rate family, so the macro repeats it
// three times. DV and D10 change their height with the family and have no third entry.
#define VNT_HD(g) {g, g, g}
constexpr CodecRow kCodecRows[] = {
    {3,  VIDEOTYPE_DV,      {kDv525, kDv625, kNoGeometry},     50},  // 1 DV25DATA_411
    {5,  VIDEOTYPE_DV,      {kDv525, kDv625, kNoGeometry},     50},  // 2 DV25DATA_420
    {6,  VIDEOTYPE_D10,     {kD10_525, kD10_625, kNoGeometry}, 50},  // 3 QDT30
    {7,  VIDEOTYPE_D10,     {kD10_525, kD10_625, kNoGeometry}, 50},  // 4 QDT40
    {8,  VIDEOTYPE_D10,     {kD10_525, kD10_625, kNoGeometry}, 50},  // 5 QDT50
    {9,  VIDEOTYPE_MPEG2HD, VNT_HD(k1440x1080),                25},  // 6 MPEG2HD25CBR_1440_1080_MP@H-14
    {10, VIDEOTYPE_MPEG2HD, VNT_HD(k1440x540),                 25},  // 7 MPEG2HD12.5CBR_1440_540_MP@H-14
    {11, VIDEOTYPE_MPEG2HD, VNT_HD(k1440x1080),                18},  // 8 MPEG2HD17.5_1440_1080_MP@HL
    {12, VIDEOTYPE_MPEG2HD, VNT_HD(k1440x1080),                25},  // 9 MPEG2HD25_1440_1080_MP@HL
    {13, VIDEOTYPE_MPEG2HD, VNT_HD(k1440x1080),                35},  // 10 MPEG2HD35_1440_1080_MP@HL
    {14, VIDEOTYPE_MPEG2HD, VNT_HD(k1440x540),                 18},  // 11 MPEG2HD8.75_1440_540_MP@HL
    {15, VIDEOTYPE_MPEG2HD, VNT_HD(k1440x540),                 25},  // 12 MPEG2HD12.5_1440_540_MP@HL
    {16, VIDEOTYPE_MPEG2HD, VNT_HD(k1440x540),                 35},  // 13 MPEG2HD17.5_1440_540_MP@HL
    {17, VIDEOTYPE_MPEG2HD, VNT_HD(k1920x1080),                35},  // 14 MPEG2HD35_1920_1080_422P@HL
    {18, VIDEOTYPE_MPEG2HD, VNT_HD(k1920x1080),                50},  // 15 MPEG2HD50_1920_1080_422P@HL
    {19, VIDEOTYPE_MPEG2HD, VNT_HD(k1920x540),                 25},  // 16 MPEG2HD25_1920_540_422P@HL
    {20, VIDEOTYPE_MPEG2HD, VNT_HD(k1920x1080),                50},  // 17 MPEG2HD50CBR_1920_1080_422P@HL
    {21, VIDEOTYPE_MPEG2HD, VNT_HD(k1920x540),                 25},  // 18 MPEG2HD25CBR_1920_540_422P@HL
    {22, VIDEOTYPE_MPEG2HD, VNT_HD(k1280x720x422),             50},  // 19 MPEG2HD50_1280_720_422P@HL
    {23, VIDEOTYPE_MPEG2HD, VNT_HD(k1280x720x422),             50},  // 20 MPEG2HD50CBR_1280_720_422P@HL
    {24, VIDEOTYPE_MPEG2HD, VNT_HD(k1280x720),                 35},  // 21 MPEG2HD35_1280_720_MP@HL
    {25, VIDEOTYPE_MPEG2HD, VNT_HD(k1920x1080),                35},  // 22 MPEG2HD35_1920_1080_MP@HL
    {26, VIDEOTYPE_MPEG2HD, VNT_HD(k1280x720),                 25},  // 23 MPEG2HD25_1280_720_MP@HL
    {27, VIDEOTYPE_MPEG2HD, VNT_HD(k1280x720),                 25},  // 24 MPEG2HD25CBR_1280_720_MP@HL
    {28, VIDEOTYPE_AVC,     VNT_HD(k1440x1080),                50},  // 25 AVC50CBG_1440_1080_H10IP@L4
    {29, VIDEOTYPE_AVC,     VNT_HD(k1920x1080),                100}, // 26 AVC100CBG_1920_1080_H422IP@L41
    {33, VIDEOTYPE_AVC,     VNT_HD(k1920x1080),                100}, // 27 AVC100CBG_1920_1080_H422IP@L42
    {68, VIDEOTYPE_AVC,     VNT_HD(k1280x720x422),             100}, // 28 AVC100CBG_1280_720_H422IP@L41
};
#undef VNT_HD
// Catches a row added or lost, but not two rows swapped; the order must still match the codec
// numbers.
static_assert(sizeof(kCodecRows) / sizeof(kCodecRows[0]) == 28, "one row per codec 1 to 28");

const CodecRow* codecRow(VideoCodecType codec)
{
    if (codec < 1 || codec > 28)
        return nullptr;
    return &kCodecRows[codec - 1];
}

// Null for an unknown codec, for a family outside 0 to 2, and for a combination without a picture
// size, such as a DV codec with family 2.
const Geometry* geometry(VideoCodecType codec, Prox_FpsType family)
{
    const CodecRow* row = codecRow(codec);
    if (row == nullptr || family < 0 || family > 2)
        return nullptr;
    const Geometry& g = row->geometry[family];
    return g.height == 0 ? nullptr : &g;
}

// Picture element keys by VideoType.
constexpr unsigned char kDvPictureKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                             0x0E, 0x06, 0x03, 0x01, 0x15, 0x01, 0x40, 0x00};
constexpr unsigned char kD10PictureKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                              0x0D, 0x01, 0x03, 0x01, 0x05, 0x01, 0x01, 0x00};
// MPEG-2 HD and AVC share the key.
constexpr unsigned char kHdPictureKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                             0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00};

// Samples in the first n frames of a five-frame sequence at the 1001 rates.
constexpr std::uint64_t kNtscInterlaced[5] = {0, 1602, 3203, 4805, 6406};
// Running totals rounded to whole samples. Five frames hold 4004, so one holds 800.8, and the
// totals 800.8, 1601.6, 2402.4 and 3203.2 become 801, 1602, 2402 and 3203. The interlaced table
// does the same with 8008 / 5 = 1601.6.
constexpr std::uint64_t kNtscProgressive[5] = {0, 801, 1602, 2402, 3203};

} // namespace

int ConvertFunc::Cnv_FpsType_1AnnuFrameNum(FpsType fps)
{
    const FpsRow* row = fpsRow(fps);
    return row ? row->annulusFrames : -1;
}

_MetaFps ConvertFunc::Cnv_FpsType_MetaFps(FpsType fps)
{
    // The metadata codes sit one above the type, 1 to 8 becoming 2 to 9, which leaves 0 for an
    // unknown rate.
    return fpsRow(fps) ? fps + 1 : 0;
}

FpsType ConvertFunc::Cnv_MetaFps_FpsType(_MetaFps fps)
{
    // The inverse shift. An unknown code gives 0, which fpsRow refuses in turn.
    return fps >= 2 && fps <= 9 ? fps - 1 : 0;
}

Prox_FpsType ConvertFunc::Cnv_FpsType_ProxFpsType(FpsType fps)
{
    const FpsRow* row = fpsRow(fps);
    return row ? row->family : Prox_FpsType(Prox_FpsType::FAMILY_NONE);
}

int ConvertFunc::Cnv_FpsType_DIFSeqNum(FpsType fps)
{
    const FpsRow* row = fpsRow(fps);
    // -1 stands both for an unknown rate and for a known one without DIF sequences, so the caller
    // cannot tell them apart.
    return row ? row->difSequences : -1;
}

int ConvertFunc::Cnv_FpsType_FrameNum(FpsType fps)
{
    const FpsRow* row = fpsRow(fps);
    // An unknown rate gives 30, not an error value, so a caller who needs to notice it must check
    // the rate beforehand.
    return row ? row->frameNum : 30;
}

int ConvertFunc::Cnv_FpsType_InterFrameNum(FpsType fps)
{
    const FpsRow* row = fpsRow(fps);
    // At 50p and 59.94p this is half the frame number, 25 against 50 and 30 against 60, because
    // one time-code frame covers two pictures.
    return row ? row->interFrameNum : 30;
}

std::int64_t ConvertFunc::Cnv_FpsType_AlawEditUnitSize(FpsType fps)
{
    const FpsRow* row = fpsRow(fps);
    return row ? row->alawUnit : -1;
}

// Returns the total samples in the first `frames` frames, not the samples of one frame. The
// samples of frame n are the difference between the totals for n + 1 and n.
std::uint64_t ConvertFunc::Cnv_FpsType_AudioSampleNum(FpsType fps, const unsigned long long& frames)
{
    switch (fps) {
    case FpsType::FPS_50I:
    case FpsType::FPS_25P:
        // 25 frames * 1920 = 48000 samples, one second at 48 kHz.
        return frames * 1920;
    case FpsType::FPS_5994I:
    case FpsType::FPS_2997P:
        // Full groups of five are exact, so rounding never builds up over a long recording. Seven
        // frames give 1 * 8008 + 3203 = 11211.
        return frames / 5 * 8008 + kNtscInterlaced[frames % 5];
    case FpsType::FPS_2398P:
        // A frame at this rate holds a whole number of samples, so no rounding table is needed.
        return frames * 2002;
    case FpsType::FPS_50P:
        return frames * 960;
    case FpsType::FPS_5994P:
        // Twelve frames give 2 * 4004 + 1602 = 9610.
        return frames / 5 * 4004 + kNtscProgressive[frames % 5];
    default:
        return 0;
    }
}

_MetaVideoCodec ConvertFunc::Cnv_VideoCodecType_MetaVideoCodec(VideoCodecType codec)
{
    const CodecRow* row = codecRow(codec);
    return row ? row->metaCodec : 0;
}

VideoCodecType ConvertFunc::Cnv_MetaVideoCodec_VideoCodecType(_MetaVideoCodec codec)
{
    // Searched, not computed, because the metadata codes have gaps: code 33 is found at index 26
    // and gives codec 27. A code not in the table gives 0, which codecRow refuses.
    for (std::size_t i = 0; i < sizeof(kCodecRows) / sizeof(kCodecRows[0]); ++i) {
        if (kCodecRows[i].metaCodec == codec)
            return static_cast<std::int32_t>(i + 1);
    }
    return 0;
}

VideoType ConvertFunc::Cnv_VideoCodecType_VideoType(VideoCodecType codec)
{
    const CodecRow* row = codecRow(codec);
    return row ? row->videoType : VIDEOTYPE_NONE;
}

bool ConvertFunc::Cnv_VideoCodecType_IsHD(VideoCodecType codec)
{
    // True for the MPEG-2 HD codecs only; AVC answers false although it shares their picture key.
    return Cnv_VideoCodecType_VideoType(codec) == VIDEOTYPE_MPEG2HD;
}

const unsigned char* ConvertFunc::Cnv_VideoCodecType_PictureKey(VideoCodecType codec)
{
    // The result points to a constant 16-byte table that must not be freed. Its length is not
    // passed along, and an unknown codec gives null.
    switch (Cnv_VideoCodecType_VideoType(codec)) {
    case VIDEOTYPE_DV:
        return kDvPictureKey;
    case VIDEOTYPE_D10:
        return kD10PictureKey;
    case VIDEOTYPE_MPEG2HD:
    case VIDEOTYPE_AVC:
        return kHdPictureKey;
    default:
        return nullptr;
    }
}

int ConvertFunc::Cnv_CodecFps_HeightWidth(VideoCodecType codec, Prox_FpsType family, unsigned& height,
                                          unsigned& width)
{
    const Geometry* g = geometry(codec, family);
    // On -1 neither output is written, so the caller must test the result or set both values
    // beforehand.
    if (g == nullptr)
        return -1;
    height = g->height;
    width = g->width;
    return 0;
}

int ConvertFunc::Cnv_CodecFps_YUVSize(VideoCodecType codec, Prox_FpsType family)
{
    const Geometry* g = geometry(codec, family);
    return g ? g->yuvSize : -1;
}

int ConvertFunc::Cnv_VideoCodecType_bps(VideoCodecType codec)
{
    const CodecRow* row = codecRow(codec);
    // An unknown codec reports 50, the same as many real ones, so this result cannot serve to
    // validate a codec.
    return row ? row->mbps : 50;
}

int ConvertFunc::Cnv_VideoResolution(VideoCodecType codec, FpsType fps)
{
    // Results are 0 for none, 1 for DV and D10, 2 for 720 lines and 3 for 540 or 1080.
    const VideoType type = Cnv_VideoCodecType_VideoType(codec);
    // Settled by type alone, so the frame rate plays no part for these codecs.
    if (type == VIDEOTYPE_DV || type == VIDEOTYPE_D10)
        return 1;
    if (type == VIDEOTYPE_NONE)
        return 0;
    unsigned height = 0;
    unsigned width = 0;
    if (Cnv_CodecFps_HeightWidth(codec, Cnv_FpsType_ProxFpsType(fps), height, width) != 0)
        return 0;
    // Codec 7 with 540 lines and codec 6 with 1080 both give 3, while codec 19 with 720 gives 2.
    if (height == 540 || height == 1080)
        return 3;
    return height == 720 ? 2 : 0;
}

int ConvertFunc::Cnv_FPSTYPE_ProxEditUnitSize(Prox_FpsType family)
{
    switch (family) {
    case Prox_FpsType::FAMILY_5994:
        return 64000;
    case Prox_FpsType::FAMILY_50:
    case Prox_FpsType::FAMILY_2398:
        return 96000;
    default:
        // Zero means there is no unit size, so test for it before dividing by the result.
        return 0;
    }
}

_MetaAspectRatio ConvertFunc::Cnv_AspectRatioType_MetaAspectRatio(AspectRatioType ratio)
{
    // Ratios 1 to 3 become 2 to 4; anything else becomes 0.
    return ratio >= 1 && ratio <= 3 ? ratio + 1 : 0;
}

_MetaAudioCodec ConvertFunc::Cnv_AudioCodecType_MetaAudioCodec(AudioCodecType codec)
{
    return codec >= 1 && codec <= 4 ? codec + 1 : 0;
}

AudioCodecType ConvertFunc::Cnv_MetaAudioCodec_AudioCodecType(_MetaAudioCodec codec)
{
    // Undoes the shift above: codes 2 to 5 return to 1 to 4, and others give 0.
    return codec >= 2 && codec <= 5 ? codec - 1 : 0;
}

_MetaRMetaKind ConvertFunc::Cnv_DravikRTMetaType_MetaRMetaKind(DravikRTMetaType kind)
{
    // Kinds 2 to 15 become 3 to 16. Everything else, kind 1 included, becomes 2, so this
    // conversion has no error value and a result of 2 cannot be traced back to one kind.
    return kind >= 2 && kind <= 15 ? kind + 1 : 2;
}
