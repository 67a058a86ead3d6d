// The picture manager driven directly: picture kinds in display order, the end handshake, the
// annulus truncation with its buffers, and the duration and audio truncation steps.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <NALOKQE/ConvertFunc.h>
#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <NALOKQE/PictureManager.h>

#include "../../AnnulusStreamIO/tests/mpeg_frames.h"

namespace {

using mpeg_frames::frame;

constexpr unsigned char kFillKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01,
                                        0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};

class PictureManagerTest : public ::testing::Test {
protected:
    void SetUp() override { metadata = std::make_unique<MasterMetadata::NALOKQEMasterMetadataEx>(); }
    void TearDown() override { g_pictureManager.clear(); }

    void start(FpsType fps, unsigned channels, unsigned bits)
    {
        ASSERT_EQ(metadata->setFps(fps), 0u);
        ASSERT_EQ(metadata->setDiscChNum(channels), 0u);
        ASSERT_EQ(metadata->setQuantizationBits(bits), 0u);
        g_pictureManager.init(*metadata);
    }

    // Display-order kinds; a GOP opens at the start and at each '|', its first picture's temporal
    // reference 0.
    void pictures(const std::string& display)
    {
        int position = 0;
        int base = 0;
        bool opens = true;
        for (char kind : display) {
            if (kind == '|') {
                opens = true;
                base = position;
                continue;
            }
            const auto bytes = frame(kind, opens, false, position - base);
            opens = false;
            ASSERT_TRUE(g_pictureManager.setPicture(bytes.data(), bytes.size())) << position;
            ++position;
        }
    }

    std::string table()
    {
        std::string out;
        for (const auto& p : g_pictureManager.pictures())
            out += p.kind == 0 ? 'I' : p.kind == 2 ? 'P' : 'B';
        return out;
    }

    // Every frame: video of `video` bytes (its last 1000 the filler), 512 bytes of real-time
    // metadata, `audio` bytes per channel.
    void frames(int count, long long video, long long audio, unsigned channels)
    {
        for (int i = 0; i < count; ++i) {
            g_pictureManager.setFrameVideo(video, video - 1000);
            g_pictureManager.setFrameRTMeta(512);
            for (unsigned ch = 0; ch < channels; ++ch)
                g_pictureManager.setFrameAudio(ch, audio);
        }
    }

    void divide(long long video, long long rtMeta, long long audio, unsigned channels)
    {
        g_pictureManager.notifyPictureDivideAllocationVideo(video);
        g_pictureManager.notifyPictureDivideAllocationRTMeta(rtMeta);
        for (unsigned ch = 0; ch < channels; ++ch)
            g_pictureManager.notifyPictureDivideAllocationAudio(audio, ch);
        g_pictureManager.notifyPictureDivideAllocation();
    }

    PictureManager::TruncateBuffer buffers()
    {
        PictureManager::TruncateBuffer b;
        auto give = [this](PictureManager::TruncateBuffer::Entry& e) {
            storage.emplace_back(1 << 20, 0x5A);
            e.data = storage.back().data();
            e.capacity = 1 << 20;
        };
        give(b.rtMeta);
        give(b.video);
        for (auto& a : b.audio)
            give(a);
        give(b.proxy);
        return b;
    }

    std::unique_ptr<MasterMetadata::NALOKQEMasterMetadataEx> metadata;
    std::vector<std::vector<unsigned char>> storage;
};

TEST_F(PictureManagerTest, KindsGoToTheirDisplayPositions)
{
    start(FpsType::FPS_50I, 0, 16);
    // Coded I0 P3 B1 B2.
    const std::pair<char, int> coded[] = {{'I', 0}, {'P', 3}, {'B', 1}, {'B', 2}};
    for (const auto& [kind, tr] : coded) {
        const auto bytes = frame(kind, kind == 'I', false, tr);
        ASSERT_TRUE(g_pictureManager.setPicture(bytes.data(), bytes.size()));
    }
    EXPECT_EQ(table(), "IBBP");
    EXPECT_TRUE(g_pictureManager.getPicture(3));
    EXPECT_FALSE(g_pictureManager.getPicture(1));
    EXPECT_FALSE(g_pictureManager.getPicture(4)) << "beyond the table";

    // Frames without data (DV, D-10, Zorv) count as I pictures; a broken frame is refused.
    ASSERT_TRUE(g_pictureManager.setPicture(nullptr, 0));
    const unsigned char broken[] = {0x00, 0x00, 0x01, 0x00, 0x00};
    EXPECT_FALSE(g_pictureManager.setPicture(broken, sizeof broken));
    EXPECT_EQ(table(), "IBBPI");
    EXPECT_EQ(g_pictureManager.pictureCount(), 5);
}

TEST_F(PictureManagerTest, EndHandshake)
{
    start(FpsType::FPS_50I, 0, 16);
    divide(65536, 65536, 65536, 0);
    g_pictureManager.notifyClose();
    g_pictureManager.notifyAnnlusEnd(0);  // not the closing annulus
    std::thread writer([] { g_pictureManager.notifyAnnlusEnd(1); });
    EXPECT_EQ(g_pictureManager.waitEnd(), 0);
    writer.join();
    EXPECT_TRUE(g_pictureManager.isAnnlusEnd());

    // The closing annulus is never cut: annlusTruncate only ends the wait.
    auto b = buffers();
    EXPECT_TRUE(g_pictureManager.annlusTruncate(1, b));
    EXPECT_EQ(g_pictureManager.waitEnd(), 0);

    // An error wins over a truncation; clear leaves no waiter blocked.
    g_pictureManager.notifyAnnlusError();
    EXPECT_EQ(g_pictureManager.waitEnd(), 1);
    g_pictureManager.clear();
    EXPECT_EQ(g_pictureManager.waitEnd(), 1);
}

TEST_F(PictureManagerTest, AnnulusTruncationCutsAfterTheLastIOrPPicture)
{
    start(FpsType::FPS_50I, 1, 16);
    pictures("IBBPBBPBB");
    frames(9, 10000, 3838, 1);  // each audio frame two bytes short of 1920 samples
    divide(65536, 65536, 65536, 1);
    auto b = buffers();
    const unsigned char lastSample[2] = {0xAB, 0xCD};
    std::memcpy(b.audio[0].data + 4 * 3838 - 2, lastSample, 2);

    ASSERT_TRUE(g_pictureManager.annlusTruncate(0, b));
    EXPECT_EQ(g_pictureManager.waitEnd(), 2);

    // Frames 0 to 5 lie whole in the annulus; 5 and 4 are B, so the clip ends after the P at 3.
    long long end = 0;
    long long overrun = -1;
    ASSERT_TRUE(g_pictureManager.getTruncate(end, overrun));
    EXPECT_EQ(end, 4);
    EXPECT_EQ(overrun, 0);

    PictureManager::BodyLength lengths;
    long long videoBody = 0;
    ASSERT_TRUE(g_pictureManager.getBodyLength(lengths, videoBody));
    EXPECT_EQ(videoBody, 3 * 10000 + 9000) << "the last frame without its filler";
    EXPECT_EQ(lengths.video, 65536);
    EXPECT_EQ(b.video.size, 65536);
    EXPECT_EQ(0, std::memcmp(b.video.data + videoBody, kFillKey, 16));
    EXPECT_EQ(lengths.rtMeta, 65536);
    EXPECT_EQ(b.rtMeta.data[4 * 512], 0);

    // 4 frames of 1920 16-bit samples: the two missing bytes per frame repeat the last sample.
    EXPECT_EQ(lengths.audio[0], 65536);
    for (int at = 4 * 3838; at < 4 * 3840; at += 2)
        EXPECT_EQ(0, std::memcmp(b.audio[0].data + at, lastSample, 2)) << at;
    EXPECT_EQ(0, std::memcmp(b.audio[0].data + 4 * 3840, kFillKey, 16));

    EXPECT_EQ(lengths.annulusEnd, 524288);
    const unsigned char proxyCount[4] = {0, 0, 0, 4};
    EXPECT_EQ(0, std::memcmp(b.proxy.data + 24, proxyCount, 4));
}

TEST_F(PictureManagerTest, AnnulusTruncationRefusals)
{
    start(FpsType::FPS_50I, 0, 16);
    // The last three frames of the annulus (3, 4, 5) are B pictures.
    pictures("IPBB|BBI");
    frames(7, 10000, 0, 0);
    divide(65536, 65536, 0, 0);
    auto b = buffers();
    EXPECT_FALSE(g_pictureManager.annlusTruncate(0, b));
    EXPECT_FALSE(g_pictureManager.annlusTruncate(5, b)) << "beyond the annuli";

    // Buffers too small for the cut annulus.
    g_pictureManager.init(*metadata);
    pictures("IPPP");
    frames(4, 10000, 0, 0);
    divide(65536, 65536, 0, 0);
    b = buffers();
    b.video.capacity = 1000;
    EXPECT_FALSE(g_pictureManager.annlusTruncate(0, b));
    long long end = 0;
    long long overrun = 0;
    EXPECT_FALSE(g_pictureManager.getTruncate(end, overrun));
}

TEST_F(PictureManagerTest, FramePairsKeepTwoFramesOfOverrun)
{
    start(FpsType::FPS_5994P, 1, 16);
    pictures("IBBPBBPBB");
    frames(9, 10000, 3204, 1);
    divide(85000, 65536, 65536, 1);
    auto b = buffers();
    ASSERT_TRUE(g_pictureManager.annlusTruncate(0, b));
    // Frames 0 to 7 fit; the P at 6 is even, the B before it is no anchor: 6 frames and two more.
    long long end = 0;
    long long overrun = 0;
    ASSERT_TRUE(g_pictureManager.getTruncate(end, overrun));
    EXPECT_EQ(overrun, 2);
    EXPECT_EQ(end, 8);
    const long long expected =
        static_cast<long long>(ConvertFunc::Cnv_FpsType_AudioSampleNum(FpsType::FPS_5994P, 8)) * 2;
    PictureManager::BodyLength lengths;
    long long videoBody = 0;
    ASSERT_TRUE(g_pictureManager.getBodyLength(lengths, videoBody));
    EXPECT_EQ(videoBody, 7 * 10000 + 9000);
    EXPECT_EQ(0, std::memcmp(b.audio[0].data + expected, kFillKey, 16));
}

TEST_F(PictureManagerTest, ProxyCountOfTheLastAnnulusIsCountedInPairs)
{
    start(FpsType::FPS_50P, 0, 16);
    for (int i = 0; i < 232; ++i)
        ASSERT_TRUE(g_pictureManager.setPicture(nullptr, 0));
    frames(232, 1000, 0, 0);
    divide(230500, 232 * 512, 0, 0);
    auto b = buffers();
    ASSERT_TRUE(g_pictureManager.annlusTruncate(0, b));
    const unsigned char proxyCount[4] = {0, 0, 0, 15};  // 115 pairs, 50 pairs an annulus
    EXPECT_EQ(0, std::memcmp(b.proxy.data + 24, proxyCount, 4));
}

TEST_F(PictureManagerTest, DurationAndAudioTruncationSteps)
{
    start(FpsType::FPS_50I, 0, 16);
    pictures("IPP");
    long long drop = -1;
    ASSERT_TRUE(g_pictureManager.notifyDurOver(drop));
    EXPECT_EQ(drop, 1) << "the unit over the limit is not recorded";
    EXPECT_TRUE(g_pictureManager.isDurTruncateEnd());
    long long end = 0;
    long long overrun = -1;
    ASSERT_TRUE(g_pictureManager.getTruncate(end, overrun));
    EXPECT_EQ(end, 2);
    EXPECT_EQ(overrun, 0);
    EXPECT_FALSE(g_pictureManager.notifyDurAdd(drop)) << "nothing is waiting";

    g_pictureManager.init(*metadata);
    pictures("IPB");
    ASSERT_TRUE(g_pictureManager.notifyInvalidAudio(drop));
    EXPECT_EQ(g_pictureManager.durStatus(), PictureManager::AUDIO_TRUNCATE_END);
    ASSERT_TRUE(g_pictureManager.getTruncate(end, overrun));
    EXPECT_EQ(end, 3);
    EXPECT_EQ(overrun, 1);

    g_pictureManager.init(*metadata);
    EXPECT_FALSE(g_pictureManager.notifyDurOver(drop)) << "no frame before";
    EXPECT_FALSE(g_pictureManager.notifyInvalidAudio(drop));
}

// Each frame's video sizes come back as the pair they were given in, in frame order.
TEST_F(PictureManagerTest, VideoSizesComeBackAsGivenPerFrame)
{
    start(FpsType::FPS_50I, 0, 16);
    const std::vector<std::pair<long long, long long>> sizes = {
        {129024 - 1304, 129024}, {5, 7}, {0, 0}, {(1LL << 40) - 1, 1LL << 40}, {300000, 300512}, {1, 2}};
    for (const auto& [without, with] : sizes)
        g_pictureManager.setFrameVideo(with, without);
    EXPECT_EQ(g_pictureManager.videoSizes(), sizes);
    g_pictureManager.clear();
    EXPECT_TRUE(g_pictureManager.videoSizes().empty());
}

// The compact per-frame sizes give back every size in order, whatever the step between them.
TEST(FrameSizes, EverySizeComesBackInOrder)
{
    const std::vector<long long> sizes = {5784, 5787, 5784, 0, 28598272, 1, LLONG_MAX, LLONG_MIN, -3, 5784};
    FrameSizes kept;
    EXPECT_TRUE(kept.empty());
    for (long long size : sizes)
        kept.push_back(size);
    EXPECT_EQ(kept.size(), sizes.size());
    EXPECT_EQ(std::vector<long long>(kept.begin(), kept.end()), sizes);
    kept.clear();
    EXPECT_TRUE(kept.empty());
    EXPECT_TRUE(kept.begin() == kept.end());
}

// The coded per-frame records give back every word, whether it steps evenly, jumps, wraps or stays.
TEST(FrameWords, EveryRecordComesBackAtItsIndex)
{
    std::vector<FrameWords<3>::Record> records;
    for (std::uint64_t i = 0; i < 300; ++i) {
        const std::uint64_t jump = i % 97 == 5 ? 0x123456789ULL : 0;
        records.push_back({i, 0x10000000ULL * i + jump, i < 150 ? 7 : ~std::uint64_t{0} - i * i});
    }
    records.push_back({0, 0, 0});
    records.push_back({~std::uint64_t{0}, std::uint64_t{1} << 63, 1});
    FrameWords<3> kept;
    EXPECT_TRUE(kept.empty());
    for (const auto& record : records)
        kept.push_back(record);
    ASSERT_EQ(kept.size(), records.size());
    FrameWords<3>::Reader reader(kept);
    for (std::size_t i = 0; i < records.size(); ++i)
        ASSERT_EQ(reader.at(i), records[i]) << i;
    // Backwards, forwards with gaps, past the end.
    EXPECT_EQ(reader.at(3), records[3]);
    EXPECT_EQ(reader.at(301), records[301]);
    EXPECT_EQ(reader.at(0), records[0]);
    EXPECT_THROW(reader.at(records.size()), std::out_of_range);
    kept.clear();
    EXPECT_TRUE(kept.empty());
    EXPECT_THROW(FrameWords<3>::Reader(kept).at(0), std::out_of_range);
}

} // namespace
