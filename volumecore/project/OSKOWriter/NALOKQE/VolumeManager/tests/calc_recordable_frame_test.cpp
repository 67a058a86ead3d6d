/*
 * Checks the recordable-frame arithmetic against hand-computed sizes, then the path building of
 * the volume manager. A small helper builds the codec descriptions, which go either through
 * setUpParameter, after which the per-part getters are read, or straight into
 * getCalculateDiscParameter, which needs no earlier set-up call. Sizes are whole 2048-byte sectors
 * from integer division, so the expected formulas must truncate at the same points.
 */
#include <VolumeManager/CalcRecordableFrame.h>
#include <VolumeManager/VolumeManagerImpl.h>

#include <gtest/gtest.h>

namespace {

// Bits and channels share one type, as do video and fps, so swapped arguments would compile
// unnoticed.
CalcRecordableFrame::CodecSpecificInfo codec(std::int32_t video, std::int32_t fps, long long bits, long long channels)
{
    CalcRecordableFrame::CodecSpecificInfo info;
    info.video = video;
    info.fps = fps;
    info.quantizationBits = bits;
    info.channels = channels;
    return info;
}

TEST(CalcRecordableFrame, LimitTableByRate)
{
    struct Row {
        std::int32_t fps;
        long long volume;
        long long clip;
    };
    // The limits equal 12 hours per volume and 6 per clip at the nominal rate: 30 x 43200 =
    // 1296000 and 30 x 21600 = 648000 for 29.97p.
    const Row rows[] = {{FpsType::FPS_2997P, 1296000, 648000}, {FpsType::FPS_25P, 1080000, 540000},
                        {FpsType::FPS_5994P, 2592000, 1296000}, {FpsType::FPS_24P, 1036800, 518400}};
    for (const Row& row : rows) {
        const auto max = CalcRecordableFrame::getMaxRecordableFrame(L"", row.fps);
        // Stops the test before an empty result is dereferenced below.
        ASSERT_TRUE(max) << row.fps;
        EXPECT_EQ(row.volume, max->volume) << row.fps;
        EXPECT_EQ(row.clip, max->clip) << row.fps;
    }
    EXPECT_FALSE(CalcRecordableFrame::getMaxRecordableFrame(L"", FpsType::NONE));
    EXPECT_FALSE(CalcRecordableFrame::getMaxRecordableFrame(L"", 9));
    EXPECT_FALSE(CalcRecordableFrame::getFpaFromFps(0));
    EXPECT_FALSE(CalcRecordableFrame::getFpaFromFps(9));
    EXPECT_EQ(120, CalcRecordableFrame::getFpaFromFps(FpsType::FPS_5994P).value());
}

TEST(CalcRecordableFrame, AnnulusPartsInSectors)
{
    CalcRecordableFrame calc;
    // Starts at a value other than the expected 0, so the check below proves that the call writes
    // it.
    int status = 1;
    auto info = codec(VideoCodecType::MPEG2HD50CBR_1920_1080_422P_HL, FpsType::FPS_25P, 24, 4);
    ASSERT_EQ(0u, calc.setUpParameter(&info, status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(150, calc.get1RTMetaSize());  // 6144 x 50 / 2048
    EXPECT_EQ(562, calc.get1AudioSize());   // 4 x 24 x 12000 / 2048
    // The sum is divided once, at the end: 12603350 / 2048 gives 6153.
    EXPECT_EQ((50 * 2067 + 12500000) / 2048, calc.get1VideoSize());
    EXPECT_EQ(150 + 562 + calc.get1VideoSize() + 32, calc.getNonRubAlignedAnnulusSize());
    // 256 sectors more than the non-aligned size: 7153 against 6897.
    EXPECT_EQ(150 + 562 + calc.get1VideoSize() + 288, calc.get1AnnulusSize());

    CalcRecordableFrame hd;
    info = codec(VideoCodecType::MPEG2HD35_1440_1080_MP_HL, FpsType::FPS_2997P, 16, 4);
    ASSERT_EQ(0u, hd.setUpParameter(&info, status));
    EXPECT_EQ(4333, hd.get1VideoSize());

    CalcRecordableFrame d10;
    info = codec(VideoCodecType::QDT50, FpsType::FPS_50I, 24, 4);
    ASSERT_EQ(0u, d10.setUpParameter(&info, status));
    // Here one frame is converted first, 251904 / 2048 = 123 sectors, and then multiplied by 50,
    // giving 6150.
    EXPECT_EQ(251904 / 2048 * 50, d10.get1VideoSize());

    CalcRecordableFrame none;
    // A null codec still returns 0; only the status, -1, tells that nothing was set up.
    EXPECT_EQ(0u, none.setUpParameter(nullptr, status));
    EXPECT_EQ(-1, status);
}

TEST(CalcRecordableFrame, DiscParameterAndItsErrors)
{
    CalcRecordableFrame calc(L"");
    auto info = codec(VideoCodecType::AVC100CBG_1920_1080_H422IP_L41, FpsType::FPS_50I, 24, 8);
    CalcRecordableFrame::CalculateDiscParameter disc;
    ASSERT_EQ(0u, calc.getCalculateDiscParameter(&info, 0, true, disc));
    // 150 + 1125 + 13900 + 32 = 15207 sectors, so the margin of 15 annuli is 228105.
    const long long annulus = 6144 * 50 / 2048 + 8 * 24 * 12000 / 2048 + 569344 / 2048 * 50 + 32;
    EXPECT_EQ(annulus, disc.nonAlignedAnnulusSize);
    EXPECT_EQ(15, disc.marginAnnulusCount);
    EXPECT_EQ(annulus * 15, disc.marginSize);
    EXPECT_EQ(0, calc.getWroteFrame()); // an empty volume

    // No row of the picture table for the codec at that rate, and an unknown rate.
    const CalcRecordableFrame::CodecSpecificInfo bad[] = {
        codec(VideoCodecType::MPEG2HD35_1920_1080_422P_HL, FpsType::FPS_50I, 24, 8),
        codec(VideoCodecType::QDT50, FpsType::FPS_25P, 24, 4),
        codec(VideoCodecType::MPEG2HD50CBR_1920_1080_422P_HL, 9, 24, 8),
    };
    for (const auto& b : bad) {
        // A new calculator for each row keeps one refusal from affecting the next.
        CalcRecordableFrame c;
        EXPECT_EQ(KQE_CRF_PARAM_ERROR, c.getCalculateDiscParameter(&b, 0, false, disc)) << b.video << " " << b.fps;
    }
}

TEST(VolumeManagerImpl, PathsOfTheVolume)
{
    VolumeManagerImpl volume(L"/vol");
    EXPECT_EQ(L"/vol", volume.volumePath());
    // Folder paths end in a separator, unlike the volume path, so names can be appended directly.
    EXPECT_EQ(L"/vol/KESTO/", volume.kestoPath());
    EXPECT_EQ(L"/vol/KESTO/CLPR/", volume.clipPath());
    EXPECT_EQ(L"/vol/KESTO/EDTR/", volume.editlistPath());
    EXPECT_EQ(L"/vol/KESTO/CMPTR/", volume.componentPath());
    EXPECT_EQ(0, volume.repairStatus());
    EXPECT_EQ(0u, volume.updateDiscInfo(nullptr, nullptr, L"", L"", nullptr));
}

} // namespace
