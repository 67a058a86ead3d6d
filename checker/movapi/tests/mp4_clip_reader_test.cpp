// readMp4Clip over files that ffmpeg writes at test time: what the master metadata takes from each
// box and atom, and hostile variants of those files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <klvmxf_testing/Ffmpeg.h>
#include <nalo/NALOMasterMetadata.h>

#include <movapi/Mp4ClipReader.h>
#include <movapi/RealtimeMetadataSampleParser.h>

#include "mp4_clip_test_support.h"

using namespace klvmxf_testing;
using namespace mp4clip_testing;

TEST(Mp4ClipReader, InterlacedProResMovWithPcmAndDropFrameTimecode)
{
    TemporaryFolder folder;
    const std::string file = readFile(writeFfmpegFile(
        folder, "prores.mov",
        "-f lavfi -i testsrc=size=64x48:rate=30000/1001 -f lavfi -i sine=sample_rate=48000 -t 0.2 "
        "-c:v prores_ks -profile:v 3 -vf setfield=tff -flags +ildct -field_order tt -c:a pcm_s24le "
        "-timecode \"10:00:00;00\""));
    const auto clip = readClip(file);
    const NALOMasterMetadata& m = *clip->masterMetadata;
    EXPECT_EQ(std::uint32_t(m.getEssenceFormat()), 0x0208u);
    EXPECT_EQ(m.getProfileAndLevel(), 4);
    EXPECT_FALSE(m.isProgressive());
    EXPECT_EQ(m.getDisplaySize().width, 64u);
    EXPECT_EQ(m.getDisplaySize().height, 24u);
    EXPECT_EQ(m.getQuantizationBits(), 24u);
    EXPECT_TRUE(m.isDropFrame());
    EXPECT_EQ(m.getEditRate().numerator, 30000);
    EXPECT_EQ(m.getEditRate().denominator, 1001);
    EXPECT_EQ(m.getChannelCount(), 1u);
    EXPECT_EQ(m.getAudioSamplingRate(0).numerator, 48000);
    EXPECT_FALSE(m.hasANCData());
    EXPECT_EQ(m.getDuration(), 6);
    EXPECT_EQ(clip->frames.size(), 6u);
}

TEST(Mp4ClipReader, AvcMp4WithAac)
{
    TemporaryFolder folder;
    const std::string file = readFile(writeFfmpegFile(
        folder, "aac.mp4",
        "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=sample_rate=44100 -t 1 -c:v libx264 "
        "-c:a aac -ac 2"));
    const auto clip = readClip(file);
    const NALOMasterMetadata& m = *clip->masterMetadata;
    EXPECT_EQ((std::uint32_t(m.getEssenceFormat()) >> 8) & 0xFF, 5u);
    EXPECT_EQ(std::uint32_t(m.getEssenceFormat()) & 0xFF, 0xFFu);
    EXPECT_EQ(m.getChannelCount(), 2u);
    for (unsigned channel = 0; channel < 2; ++channel) {
        EXPECT_EQ(m.getAudioSamplingRate(channel).numerator, 44100);
        EXPECT_EQ(m.getAudioSamplingRate(channel).denominator, 1024);
    }
    EXPECT_TRUE(m.isProgressive());
    EXPECT_EQ(m.getEditRate().numerator, 12800);
    EXPECT_EQ(m.getEditRate().denominator, 512);
    EXPECT_EQ(m.getDuration(), 25);
    EXPECT_EQ(m.getDisplaySize().width, 64u);
    EXPECT_EQ(m.getAspectRatio().numerator, 4);
    EXPECT_EQ(m.getAspectRatio().denominator, 3);
    // No metadata track: the frames are padded empty up to the duration.
    ASSERT_EQ(clip->frames.size(), 25u);
    EXPECT_FALSE(clip->frames[24].timecode);
}

TEST(Mp4ClipReader, FragmentedMp4IsPaddedToItsWholeDuration)
{
    // The movie box lists the first group of pictures only; the fragments hold the rest.
    TemporaryFolder folder;
    const std::string file = readFile(writeFfmpegFile(
        folder, "fragmented.mp4",
        "-f lavfi -i testsrc=size=64x48:rate=25 -t 1 -c:v libx264 -g 5 -movflags frag_keyframe"));
    const auto clip = readClip(file);
    EXPECT_EQ(clip->masterMetadata->getDuration(), 25);
    EXPECT_EQ(clip->frames.size(), 25u);
}
