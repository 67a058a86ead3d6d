// The conversion tables: rows, fallbacks and the five-frame audio sequences.
#include <gtest/gtest.h>

#include <cstring>

#include "NALOKQE/ConvertFunc.h"

namespace {

// Pins each rate conversion for the rates 1 to 8 and for numbers outside them, which get fixed
// fallbacks instead of an error: -1, 0, family 3 or 30 frames, depending on the function.
TEST(ConvertFuncTest, FrameRateRows)
{
    struct Row {
        int fps;
        int annulus;
        int metaFps;
        int family;
        int dif;
        int frameNum;
        int interFrameNum;
        long long alaw;
    };
    // For rates 1 to 7 the first column is twice the frame number, as 25 gives 50. Rates 4 and 5
    // halve their 50 and 60 frames to 25 and 30 in the inter-frame column. Rate 8 has its own
    // first two values but otherwise gets the same results as an unknown rate.
    const Row rows[] = {
        {1, 50, 2, 1, 12, 25, 25, 32000},  {2, 60, 3, 0, 10, 30, 30, 32032},
        {3, 48, 4, 2, -1, 24, 24, 32032},  {4, 100, 5, 1, -1, 50, 25, 32000},
        {5, 120, 6, 0, -1, 60, 30, 32032}, {6, 50, 7, 1, 12, 25, 25, 32000},
        {7, 60, 8, 0, 10, 30, 30, 32032},  {8, 48, 9, 3, -1, 30, 30, -1},
        {0, -1, 0, 3, -1, 30, 30, -1},     {9, -1, 0, 3, -1, 30, 30, -1},
        {-3, -1, 0, 3, -1, 30, 30, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fps);
        EXPECT_EQ(ConvertFunc::Cnv_FpsType_1AnnuFrameNum(r.fps), r.annulus);
        EXPECT_EQ(ConvertFunc::Cnv_FpsType_MetaFps(r.fps), r.metaFps);
        EXPECT_EQ(ConvertFunc::Cnv_FpsType_ProxFpsType(r.fps), r.family);
        EXPECT_EQ(ConvertFunc::Cnv_FpsType_DIFSeqNum(r.fps), r.dif);
        EXPECT_EQ(ConvertFunc::Cnv_FpsType_FrameNum(r.fps), r.frameNum);
        EXPECT_EQ(ConvertFunc::Cnv_FpsType_InterFrameNum(r.fps), r.interFrameNum);
        EXPECT_EQ(ConvertFunc::Cnv_FpsType_AlawEditUnitSize(r.fps), r.alaw);
    }
    // The loop runs past both ends of the valid codes: 2 to 9 map back to 1 to 8, and 0, 1 and 10
    // to 12 give 0.
    for (int meta = 0; meta <= 12; ++meta)
        EXPECT_EQ(ConvertFunc::Cnv_MetaFps_FpsType(meta), meta >= 2 && meta <= 9 ? meta - 1 : 0) << meta;
}

// The function gives the running total for a number of frames, not the size of one frame. The
// samples of a single frame are therefore the difference of two totals.
TEST(ConvertFuncTest, AudioSamplesFollowTheFiveFrameSequence)
{
    struct Row {
        int fps;
        unsigned long long frames;
        unsigned long long samples;
    };
    // At 48 kHz a 29.97 frame lasts 1601.6 samples, so the totals are rounded and come out whole
    // at every fifth frame: 1602, 3203, 4805, 6406, 8008. Seven frames are 8008 + 3203 = 11211.
    // Rate 5 does the same with 800.8 samples a frame. Rate 1 needs no sequence, as 3 x 1920 =
    // 5760. Rates 8 and 0 give 0 for any of the lengths tried.
    const Row rows[] = {
        {2, 0, 0},     {2, 1, 1602},   {2, 2, 3203},   {2, 3, 4805},  {2, 4, 6406},
        {2, 5, 8008},  {7, 7, 11211},  {5, 1, 801},    {5, 2, 1602},  {5, 3, 2402},
        {5, 4, 3203},  {5, 5, 4004},   {5, 6, 4805},   {1, 3, 5760},  {6, 1, 1920},
        {3, 2, 4004},  {4, 3, 2880},   {8, 100, 0},    {0, 100, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.fps << " " << r.frames);
        EXPECT_EQ(ConvertFunc::Cnv_FpsType_AudioSampleNum(r.fps, r.frames), r.samples);
    }
}

// Going there and back for all 28 codecs also proves that no two share a library code, since the
// way back could return only one of them.
TEST(ConvertFuncTest, VideoCodecRoundTripsThroughTheLibraryCodes)
{
    for (int codec = 1; codec <= 28; ++codec) {
        SCOPED_TRACE(codec);
        const int meta = ConvertFunc::Cnv_VideoCodecType_MetaVideoCodec(codec);
        EXPECT_NE(meta, 0);
        EXPECT_EQ(ConvertFunc::Cnv_MetaVideoCodec_VideoCodecType(meta), codec);
    }
    // A fixed pair is needed besides the round trip, which two tables wrong in the same way would
    // still pass.
    EXPECT_EQ(ConvertFunc::Cnv_VideoCodecType_MetaVideoCodec(23), 26);
    EXPECT_EQ(ConvertFunc::Cnv_MetaVideoCodec_VideoCodecType(26), 23);
    EXPECT_EQ(ConvertFunc::Cnv_VideoCodecType_MetaVideoCodec(29), 0);
    // No codec maps to these codes; several lie between codes in use, so the way back cannot be a
    // plain range check.
    for (int meta : {0, 1, 2, 4, 30, 31, 32, 34, 67, 69, 1000})
        EXPECT_EQ(ConvertFunc::Cnv_MetaVideoCodec_VideoCodecType(meta), 0) << meta;
}

TEST(ConvertFuncTest, VideoCodecFamiliesAndGeometry)
{
    struct Row {
        int codec;
        int videoType;
        bool hd;
        int family;
        int result;
        unsigned height;
        unsigned width;
        int yuv;
        int mbps;
    };
    // The YUV size is height x width x 2 or x 1.5, depending on the codec: 480 x 720 x 2 = 691200
    // and 512 x 720 x 1.5 = 552960. A codec and family that do not go together give -1 for both
    // result and size. The bit rate ignores the family and falls back to 50 for an unknown codec.
    const Row rows[] = {
        {1, 0, false, 0, 0, 480, 720, 691200, 50},     {2, 0, false, 1, 0, 576, 720, 829440, 50},
        {3, 1, false, 0, 0, 512, 720, 552960, 50},     {5, 1, false, 1, 0, 608, 720, 656640, 50},
        {4, 1, false, 2, -1, 0, 0, -1, 50},            {8, 2, true, 2, 0, 1080, 1440, 2332800, 18},
        {13, 2, true, 0, 0, 540, 1440, 1166400, 35},   {20, 2, true, 1, 0, 720, 1280, 1843200, 50},
        {23, 2, true, 0, 0, 720, 1280, 1382400, 25},   {26, 3, false, 1, 0, 1080, 1920, 4147200, 100},
        {28, 3, false, 2, 0, 720, 1280, 1843200, 100}, {29, -1, false, 0, -1, 0, 0, -1, 50},
        {17, 2, true, 3, -1, 0, 0, -1, 50},            {0, -1, false, 0, -1, 0, 0, -1, 50},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.codec << " family " << r.family);
        EXPECT_EQ(ConvertFunc::Cnv_VideoCodecType_VideoType(r.codec), r.videoType);
        EXPECT_EQ(ConvertFunc::Cnv_VideoCodecType_IsHD(r.codec), r.hd);
        unsigned height = 0;
        unsigned width = 0;
        EXPECT_EQ(ConvertFunc::Cnv_CodecFps_HeightWidth(r.codec, r.family, height, width), r.result);
        EXPECT_EQ(height, r.height);
        EXPECT_EQ(width, r.width);
        EXPECT_EQ(ConvertFunc::Cnv_CodecFps_YUVSize(r.codec, r.family), r.yuv);
        EXPECT_EQ(ConvertFunc::Cnv_VideoCodecType_bps(r.codec), r.mbps);
    }
}

// Starting from 7 and 9 tells outputs left alone from outputs set to zero, which the zero starts
// of the test above cannot do. Callers must look at the result before using either value.
TEST(ConvertFuncTest, FailedGeometryLeavesTheOutputsUntouched)
{
    unsigned height = 7;
    unsigned width = 9;
    EXPECT_EQ(ConvertFunc::Cnv_CodecFps_HeightWidth(3, 2, height, width), -1);
    EXPECT_EQ(height, 7u);
    EXPECT_EQ(width, 9u);
}

TEST(ConvertFuncTest, PictureKeysByFamily)
{
    const unsigned char hd[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                  0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00};
    const unsigned char dv[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                  0x0E, 0x06, 0x03, 0x01, 0x15, 0x01, 0x40, 0x00};
    const unsigned char d10[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                   0x0D, 0x01, 0x03, 0x01, 0x05, 0x01, 0x01, 0x00};
    EXPECT_EQ(std::memcmp(ConvertFunc::Cnv_VideoCodecType_PictureKey(15), hd, 16), 0);
    // This compares addresses, not bytes: both codecs must answer with the very same array.
    EXPECT_EQ(ConvertFunc::Cnv_VideoCodecType_PictureKey(15), ConvertFunc::Cnv_VideoCodecType_PictureKey(26));
    EXPECT_EQ(std::memcmp(ConvertFunc::Cnv_VideoCodecType_PictureKey(2), dv, 16), 0);
    EXPECT_EQ(std::memcmp(ConvertFunc::Cnv_VideoCodecType_PictureKey(4), d10, 16), 0);
    // An unknown codec gives null, so a caller has to check before reading the 16 bytes.
    EXPECT_EQ(ConvertFunc::Cnv_VideoCodecType_PictureKey(29), nullptr);
}

// The class depends on codec and rate together: rate 8 gives 1 with codec 3 but 0 with codecs 17
// and 26.
TEST(ConvertFuncTest, VideoResolutionClasses)
{
    struct Row {
        int codec;
        int fps;
        int resolution;
    };
    const Row rows[] = {
        {1, 2, 1},  {3, 8, 1},  {17, 1, 3}, {18, 7, 3}, {20, 4, 2},
        {26, 1, 3}, {28, 5, 2}, {17, 8, 0}, {26, 8, 0}, {29, 1, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ConvertFunc::Cnv_VideoResolution(r.codec, r.fps), r.resolution) << r.codec << " " << r.fps;
}

TEST(ConvertFuncTest, SmallEnumerationConversions)
{
    EXPECT_EQ(ConvertFunc::Cnv_FPSTYPE_ProxEditUnitSize(0), 64000);
    EXPECT_EQ(ConvertFunc::Cnv_FPSTYPE_ProxEditUnitSize(1), 96000);
    EXPECT_EQ(ConvertFunc::Cnv_FPSTYPE_ProxEditUnitSize(2), 96000);
    EXPECT_EQ(ConvertFunc::Cnv_FPSTYPE_ProxEditUnitSize(3), 0);
    // Running from -1 to 6 passes both ends of each range. Valid values shift by one, up towards
    // the library and down on the way back, and the rest become 0.
    for (int v = -1; v <= 6; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(ConvertFunc::Cnv_AspectRatioType_MetaAspectRatio(v), v >= 1 && v <= 3 ? v + 1 : 0);
        EXPECT_EQ(ConvertFunc::Cnv_AudioCodecType_MetaAudioCodec(v), v >= 1 && v <= 4 ? v + 1 : 0);
        EXPECT_EQ(ConvertFunc::Cnv_MetaAudioCodec_AudioCodecType(v), v >= 2 && v <= 5 ? v - 1 : 0);
    }
    // Here the fallback is 2, not 0: the values 2 and 15 go up by one, while 0 and 16 both end at
    // 2.
    EXPECT_EQ(ConvertFunc::Cnv_DravikRTMetaType_MetaRMetaKind(0), 2);
    EXPECT_EQ(ConvertFunc::Cnv_DravikRTMetaType_MetaRMetaKind(1), 2);
    EXPECT_EQ(ConvertFunc::Cnv_DravikRTMetaType_MetaRMetaKind(2), 3);
    EXPECT_EQ(ConvertFunc::Cnv_DravikRTMetaType_MetaRMetaKind(15), 16);
    EXPECT_EQ(ConvertFunc::Cnv_DravikRTMetaType_MetaRMetaKind(16), 2);
}

} // namespace
