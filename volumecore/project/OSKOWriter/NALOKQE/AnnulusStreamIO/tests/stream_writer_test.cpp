// The stream writers over a running annulus write manager: what reaches each file (through the
// writer thread's capture hook), annulus divisions, the 64 KiB close, the video body's boundaries
// and the silence and real-time metadata rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <AnnulusFileIO/AnnulusWriteManager.h>
#include <AnnulusFileIO/WriterThread.h>
#include <HdrFtrMod/HdrFtrGlue.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>

#include "AnnulusStreamIO/AnnulusStreamBody.h"
#include "AnnulusStreamIO/AudioAnnulusStreamWriter.h"
#include "AnnulusStreamIO/AudioAnnulusStreamWriterImpl.h"
#include "AnnulusStreamIO/MXFWrapper.h"
#include "AnnulusStreamIO/Mutex.h"
#include "AnnulusStreamIO/RTMetaAnnulusStreamWriter.h"
#include "AnnulusStreamIO/RTMetaAnnulusStreamWriterImpl.h"
#include "NALOKQE/NALOKQEMasterMetadata.h"
#include "NALOKQE/PictureManager.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using MasterMetadata::NALOKQEMasterMetadataEx;
using tamo::vantrel::VNTErrorCache;

// File numbers as the capture hook reports them in fileIndex. Audio channels count from 1 and
// follow the real-time metadata file, so channel 1 is file 2.
constexpr int kRTMetaIndex = 1;
constexpr int kVideoIndex = 10;
int audioIndex(int channel) { return channel + 1; }

const Bytes kFillItemKey = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};

// Reads a four-byte BER length, the 0x83 marker and three big-endian bytes: 83 00 01 0E gives 270.
// A position past the end throws through at() instead of reading beyond the body.
std::uint32_t readBer4(const Bytes& b, std::size_t at)
{
    EXPECT_EQ(0x83, b.at(at));
    return std::uint32_t(b.at(at + 1)) << 16 | std::uint32_t(b.at(at + 2)) << 8 | b.at(at + 3);
}

// The bodies the writer thread would write, assembled per file (header and footer kept apart).
class Capture {
public:
    Capture()
    {
        // The hook is called from the writer thread while the test thread may read the files, so
        // both sides take m_lock. The data is copied at once, and the File keeps its own bytes
        // after the call.
        AnnulusFileIO::setWriteCaptureHook([this](const AnnulusFileIO::CapturedWrite& write) {
            std::lock_guard<std::mutex> guard(m_lock);
            File& file = m_files[write.fileIndex];
            const Bytes bytes(write.data, write.data + write.size);
            if (write.kind == AnnulusFileIO::CapturedWrite::HEADER) {
                file.header = bytes;
            } else if (write.kind == AnnulusFileIO::CapturedWrite::FOOTER) {
                file.footer = bytes;
            } else {
                // The first body write sets where the body begins, which is what body() cuts off
                // in front. That relies on the first annulus being the one with the lowest offset.
                if (file.annuli.empty())
                    file.bodyStart = static_cast<std::size_t>(write.offset);
                file.annuli.push_back(write.size);
                // The file grows to the end of the write but doesn't shrink, so a write at a lower
                // offset leaves later bytes in place. Bytes that no write covered read as zero.
                file.whole.resize(std::max<std::size_t>(file.whole.size(), std::size_t(write.offset + write.size)));
                std::copy(bytes.begin(), bytes.end(), file.whole.begin() + write.offset);
            }
        });
    }
    // The hook captures this object, so it has to be removed before the object goes. Setting a
    // hook replaces the one before, and clearing it leaves no hook at all, not an earlier
    // Capture's.
    ~Capture() { AnnulusFileIO::setWriteCaptureHook({}); }

    struct File {
        Bytes header;
        Bytes footer;
        Bytes whole;  // as written from offset 0: header space, then the body
        std::size_t bodyStart = 0;
        std::vector<long long> annuli;
        Bytes body() const { return Bytes(whole.begin() + std::min(whole.size(), bodyStart), whole.end()); }
    };
    // Returns a copy taken under the lock. It is complete only once the writer has been destroyed;
    // an index that received no write gives an empty File.
    File file(int index)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_files[index];
    }

private:
    std::mutex m_lock;
    std::map<int, File> m_files;
};

class StreamWriterTest : public ::testing::Test {
protected:
    // Runs once per suite, so also for the suite of the derived fixture below.
    static void SetUpTestSuite() { initMetaLib(); }

    void SetUp() override
    {
        // The header and footer state is shared by the whole process, so it is reset before its
        // info is handed to the new metadata; otherwise a test would begin with what the previous
        // one left there.
        resetHdrFtrStateForTest();
        VNTErrorCache::clear();
        metadata->setMehfInfo(__GetMehfInfo());
        clip(FpsType::FPS_50I, 2, 4, 16);
    }
    void TearDown() override
    {
        // The writer has to stop before the picture manager and the shared header and footer state
        // are cleared, as its thread runs beside the test until then.
        manager->destroyWriter();
        g_pictureManager.clear();
        resetHdrFtrStateForTest();
    }

    // Changes the metadata in place, so writers already created on it see the new values; some
    // tests use this on purpose. It has to run before start(), which initialises the picture
    // manager from the same metadata.
    void clip(FpsType fps, unsigned channels, unsigned discChannels, unsigned bits, long long begin = 0,
        long long duration = 1000)
    {
        metadata->setFps(fps);
        metadata->setType(VideoCodecType::MPEG2HD50_1920_1080_422P_HL);
        metadata->setChNum(channels);
        metadata->setDiscChNum(discChannels);
        metadata->setQuantizationBits(bits);
        metadata->setVideoClipBegin(begin);
        metadata->setDuration(duration);
    }
    // A fresh clip for a further recording within one test.
    void restart()
    {
        // Stops the old recording before its metadata is replaced. The capture is not renewed, so
        // its files would still hold the earlier recording's bytes. clip() and start() have to
        // follow, in that order.
        manager->destroyWriter();
        g_pictureManager.clear();
        resetHdrFtrStateForTest();
        metadata = std::make_unique<NALOKQEMasterMetadataEx>();
        metadata->setMehfInfo(__GetMehfInfo());
        manager = std::make_unique<AnnulusWriteManager>();
    }
    void start()
    {
        // The picture manager takes the clip's parameters before the write manager starts. A
        // failed ASSERT returns from this helper alone, not from the test that called it.
        g_pictureManager.init(*metadata);
        ASSERT_EQ(0u, manager->create(AnnulusWriteParameter{}));
    }

    // Outlives the writer thread: TearDown stops it first.
    Capture capture;
    std::unique_ptr<NALOKQEMasterMetadataEx> metadata = std::make_unique<NALOKQEMasterMetadataEx>();
    std::unique_ptr<AnnulusWriteManager> manager = std::make_unique<AnnulusWriteManager>();
    Mutex lock;
};

TEST_F(StreamWriterTest, AudioDivisionsFallOnTheFirst64KiBBoundaryAtOrAfterTheFrame)
{
    // 50 frames of 1920 two-byte samples end at 192000, which rounds up to 3 * 65536 = 196608. At
    // 29.97 frames a second a frame has 1601.6 samples on average, so the offset comes from the
    // total: 60 frames are 96096 samples of three bytes, 288288. Offset 0 is already a boundary
    // and stays 0.
    struct Row {
        FpsType fps;
        unsigned bits;
        unsigned long long frame;
        unsigned long long begin;
        unsigned long long divide;
    } const rows[] = {
        {FpsType::FPS_2997P, 24, 60, 288288, 327680},
        {FpsType::FPS_50I, 16, 50, 192000, 196608},
        {FpsType::FPS_50I, 16, 0, 0, 0},
    };
    for (const Row& row : rows) {
        clip(row.fps, 2, 2, row.bits);
        AudioAnnulusStreamWriter writer(*manager, 1);
        // Offsets depend on the metadata alone: create() is enough, and the write manager has not
        // been started.
        ASSERT_EQ(0u, writer.create(*metadata, lock));
        EXPECT_EQ(row.begin, writer.impl().getBodyOffsetOfEditUnitBegin(row.frame));
        EXPECT_EQ(row.divide, writer.impl().getDivideBodyOffset(row.frame));
    }
}

TEST_F(StreamWriterTest, RealTimeMetadataDivisionsFollowItsBlocks)
{
    clip(FpsType::FPS_5994I, 2, 2, 16);
    RTMetaAnnulusStreamWriter writer(*manager);
    ASSERT_EQ(0u, writer.create(*metadata, lock));
    // 120 * 6144 = 737280 rounds up to 12 * 65536 = 786432, and 128 * 6144 is exactly that value,
    // so both frames give the same division.
    EXPECT_EQ(786432u, writer.impl().getDivideBodyOffset(120));
    EXPECT_EQ(786432u, writer.impl().getDivideBodyOffset(128));
    EXPECT_EQ(6144u * 3, writer.impl().getBodyOffsetOfEditUnitBegin(3));

    // At 59.94p a frame's block is half as long, 3072 bytes, so two frames take the room of one
    // 6144-byte block.
    clip(FpsType::FPS_5994P, 2, 2, 16);
    RTMetaAnnulusStreamWriter half(*manager);
    ASSERT_EQ(0u, half.create(*metadata, lock));
    EXPECT_EQ(3072u * 3, half.impl().getBodyOffsetOfEditUnitBegin(3));
}

TEST_F(StreamWriterTest, MissingChannelsAreSilenceOfTheFrameAndOnlyThat)
{
    // The clip set up by the fixture has two recorded channels and four on the disc: channel 1 has
    // sound of its own, channel 3 is filled with silence.
    start();
    AudioAnnulusStreamWriter carried(*manager, 1);
    AudioAnnulusStreamWriter missing(*manager, 3);
    ASSERT_EQ(0u, carried.create(*metadata, lock));
    ASSERT_EQ(0u, missing.create(*metadata, lock));

    EXPECT_EQ(0u, missing.soundElement(nullptr, 3840));
    EXPECT_EQ(3840u, missing.impl().bodyOffset());
    // Silence is as long as the silence buffer at most; a carried channel has no silence.
    EXPECT_EQ(KQE_ASW_PARAM, missing.soundElement(nullptr, AudioAnnulusStreamWriterImpl::kSilenceSize + 1));
    EXPECT_EQ(KQE_ASW_PARAM, missing.soundElement(nullptr, 0));
    // The silence buffer's full length is still accepted, so the limit is inclusive. This is the
    // second accepted call, which the element count at the end confirms.
    EXPECT_EQ(0u, missing.soundElement(nullptr, AudioAnnulusStreamWriterImpl::kSilenceSize));

    clip(FpsType::FPS_50I, 4, 4, 16);
    EXPECT_EQ(KQE_ASW_PARAM, carried.soundElement(nullptr, 3840));
    // The data pointer of an empty vector may be null or not, and the zero length is refused
    // either way.
    const Bytes empty;
    EXPECT_EQ(KQE_ASW_PARAM, carried.soundElement(empty.data(), 0));
    // Refused calls don't count as elements: channel 1 had none accepted, channel 3 had two.
    EXPECT_EQ(0u, carried.impl().elementCount());
    EXPECT_EQ(2u, missing.impl().elementCount());
}

TEST_F(StreamWriterTest, AudioAndRealTimeMetadataFilesEndOn64KiBWithTheirSizesRecorded)
{
    // One recorded channel of two on the disc, with the clip beginning after two frames. So the
    // second writer gets silence, and the first two frames lie outside the clip.
    clip(FpsType::FPS_50I, 1, 2, 16, 2, 100);
    start();
    AudioAnnulusStreamWriter first(*manager, 1);
    AudioAnnulusStreamWriter second(*manager, 2);
    RTMetaAnnulusStreamWriter rtMeta(*manager);
    for (AnnulusStreamWriter* writer : std::initializer_list<AnnulusStreamWriter*>{&first, &second, &rtMeta})
        ASSERT_EQ(0u, writer->create(*metadata, lock));

    const unsigned long long frames = 60;  // one annulus of 50 frames, then ten more
    for (unsigned long long frame = 0; frame < frames; ++frame) {
        SMPTE12MTimecode tc;
        // The frame number within a second of 25, in BCD: frame 38 gives 13, coded as 0x13.
        tc.value = std::uint32_t(frame % 25 / 10 << 4 | frame % 25 % 10);
        // The source's basic UMID: its material number is kept, its instance number made anew.
        UMID umid;
        // Sixteen bytes of label, length and instance number, then a 16-byte material number of
        // 0x60 to 0x6F: 32 bytes, without the source part that an extended UMID adds.
        umid.bytes = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x13, 0x13, 0x00, 0x00, 0x00};
        for (std::uint8_t b = 0x60; b < 0x70; ++b)
            umid.bytes.push_back(b);
        ClosedCaption caption;
        std::vector<std::vector<std::uint8_t>> packets;
        ASSERT_EQ(0u, rtMeta.realTimeMetadata(tc, umid, caption, nullptr));
        ASSERT_EQ(0u, rtMeta.KLVPacketMetadata(packets));
        // Samples are filled with the frame number plus one, so a frame's place in the file can be
        // read from its bytes and no recorded frame looks like silence.
        const Bytes samples(3840, std::uint8_t(frame + 1));
        ASSERT_EQ(0u, first.soundElement(samples.data(), samples.size()));
        ASSERT_EQ(0u, second.soundElement(nullptr, samples.size()));
        // The division for frame 50 lies beyond the bytes received so far: 196608 against 192000
        // for audio, 327680 against 307200 for real-time metadata. The first annulus therefore
        // takes its last bytes from the frames that follow.
        if (frame + 1 == 50) {
            for (AnnulusStreamWriter* writer : std::initializer_list<AnnulusStreamWriter*>{&first, &second, &rtMeta})
                ASSERT_EQ(0u, writer->pictureDivideAllocation(50));
        }
    }
    for (AnnulusStreamWriter* writer : std::initializer_list<AnnulusStreamWriter*>{&first, &second, &rtMeta})
        ASSERT_EQ(0u, writer->close());
    ASSERT_EQ(0u, first.Footer());
    ASSERT_EQ(0u, second.Footer());
    ASSERT_EQ(0u, rtMeta.Footer());
    // Ends the writer thread, so that what it still holds is written before the captured files are
    // read.
    manager->destroyWriter();

    // Audio: the samples, one fill item to 64 KiB; the first annulus ends at frame 50's boundary.
    const unsigned long long samples = frames * 3840;
    // 60 * 3840 = 230400 bytes round up to 262144. After the first annulus of 196608 bytes, 65536
    // remain for the second.
    const unsigned long long audioBody = (samples + 65535) / 65536 * 65536;
    // The recorded size is that of the body alone, without the header and footer.
    EXPECT_EQ(static_cast<long long>(audioBody), metadata->fileSize[NALOKQEMasterMetadataEx::FILE_AUDIO1]);
    EXPECT_EQ(static_cast<long long>(audioBody), metadata->fileSize[NALOKQEMasterMetadataEx::FILE_AUDIO1 + 1]);
    const Capture::File audio = capture.file(audioIndex(1));
    const Bytes body = audio.body();
    ASSERT_EQ(audioBody, body.size());
    EXPECT_EQ((std::vector<long long>{196608, static_cast<long long>(audioBody - 196608)}), audio.annuli);
    EXPECT_EQ(Bytes(3840, 1), Bytes(body.begin(), body.begin() + 3840));
    EXPECT_EQ(Bytes(3840, 60), Bytes(body.begin() + 59 * 3840, body.begin() + samples));
    EXPECT_EQ(kFillItemKey, Bytes(body.begin() + samples, body.begin() + samples + 16));
    // The fill length counts from behind its own 20 bytes: 262144 - 230400 - 20 = 31724.
    EXPECT_EQ(audioBody - samples - 20, readBer4(body, samples + 16));
    EXPECT_EQ(65536u, audio.footer.size());
    const Bytes silence = capture.file(audioIndex(2)).body();
    ASSERT_EQ(audioBody, silence.size());
    EXPECT_EQ(Bytes(samples, 0), Bytes(silence.begin(), silence.begin() + samples)) << "the missing channel is silence";

    // Real-time metadata: a block per frame with its time code's stored bytes at 12 and the body UMID at
    // 24 (that the clip reader puts into the system items), zeros elsewhere and to 64 KiB, no footer.
    const Capture::File rt = capture.file(kRTMetaIndex);
    const Bytes blocks = rt.body();
    // 60 * 6144 = 368640 bytes are five full 64 KiB units and a part of a sixth, so the body ends
    // at 393216.
    EXPECT_EQ(frames * 6144 / 65536 * 65536 + 65536, blocks.size());
    EXPECT_EQ(static_cast<long long>(blocks.size()), metadata->fileSize[NALOKQEMasterMetadataEx::FILE_RTMETA]);
    // The writer turns the 32-byte source UMID into one 64-byte body UMID. The source doesn't
    // change during this recording, so the UMID held at the end has to match the one stored in the
    // first block as well.
    const Bytes& bodyUmid = rtMeta.impl().bodyUmid().bytes;
    ASSERT_EQ(64u, bodyUmid.size());
    ASSERT_EQ((Bytes{0x06, 0x0A, 0x2B, 0x34}), Bytes(bodyUmid.begin(), bodyUmid.begin() + 4));
    for (unsigned long long frame = 0; frame < frames; ++frame) {
        const auto block = blocks.begin() + static_cast<std::ptrdiff_t>(frame * 6144);
        Bytes expected(6144, 0);
        expected[12] = static_cast<std::uint8_t>(frame % 25 / 10 << 4 | frame % 25 % 10);
        std::copy(bodyUmid.begin(), bodyUmid.end(), expected.begin() + 24);
        ASSERT_EQ(expected, Bytes(block, block + 6144)) << frame;
    }
    // Unlike audio, the rest up to the 64 KiB boundary is plain zeros, without a fill item's key
    // or length.
    EXPECT_TRUE(std::all_of(blocks.begin() + static_cast<std::ptrdiff_t>(frames * 6144), blocks.end(),
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(rt.footer.empty());
    ASSERT_FALSE(rt.annuli.empty());
    EXPECT_EQ(327680, rt.annuli[0]) << "frame 50 at 6144 bytes a block: 307200 rounded up";
    EXPECT_EQ(frames, rtMeta.impl().elementCount());
    // 60 frames received less the two before the clip's begin leave 58 records, although the
    // element count above covers all 60.
    EXPECT_EQ(58u, rtMeta.impl().frameRecords()) << "frames 3 to 60 lie inside the clip";

    // Frames after the clip's end: none of 60 with begin 2 and duration 100.
    EXPECT_EQ(60 - 2 - 100, metadata->getVideoClipEnd());
}

// Places frames of klv bytes of 0xAB and a fill item of fill bytes.
KQE_RESULT placeFrame(VideoAnnulusBody& body, unsigned long long klv, unsigned long long fill)
{
    // The callback writes straight into the body's memory and its result becomes that of the
    // placement, so a fill of 1 to 19 bytes would fail there. A fill of 0 writes no fill item.
    return body.placeElement(klv, fill, [klv, fill](std::uint8_t* out) {
        std::memset(out, 0xAB, klv);
        return MXFWrapper::setFiller(fill, out + klv);
    });
}

TEST_F(StreamWriterTest, VideoBoundariesAnnounceTheFrameHoldingOrFollowingTheDivision)
{
    // Video divisions round down to a 64 KiB boundary already written, where audio and real-time
    // metadata round up: four frames of 20480 make 81920 bytes and divide at 65536. Frame indexes
    // count from 0, so frame 3 covers 61440 to 81920.
    struct Row {
        unsigned long long frameSize;
        int framesPerAnnulus;
        unsigned long long division;
        long long frameIndex;
    } const rows[] = {
        {12288, 16, 196608, 16},  // the division is the end of the last frame: the element count
        {20480, 4, 65536, 3},     // inside frame 3
        {16384, 5, 65536, 4},     // at the end of frame 3: the next frame
    };
    start();
    for (const Row& row : rows) {
        VideoAnnulusBody body(manager->createVideoFileWriter());
        ASSERT_EQ(0u, body.createFile());
        body.setFramesPerAnnulus(row.framesPerAnnulus);
        // Starts at a value no frame has, so the check after the loop shows that the boundary call
        // filled it in.
        long long frameIndex = -1;
        for (int frame = 0; frame < row.framesPerAnnulus; ++frame) {
            ASSERT_EQ(0u, placeFrame(body, row.frameSize - 100, 100));
            // A boundary is reported with the last frame of an annulus, not with the frames before
            // it.
            EXPECT_EQ(frame + 1 == row.framesPerAnnulus, body.annulusBoundary(frameIndex)) << frame;
        }
        EXPECT_EQ(row.division, body.divisionOffset());
        EXPECT_EQ(row.frameIndex, frameIndex) << row.frameSize;
    }
}

TEST_F(StreamWriterTest, VideoCloseLengthensTheLastFillItemUpTo64KiB)
{
    struct Row {
        unsigned long long klv;
        unsigned long long fill;
        int frames;
        int framesPerAnnulus;
        unsigned long long body;
    } const rows[] = {
        {20480 - 100, 100, 4, 4, 131072},  // the last frame closed an annulus: its tail was carried on
        {20480 - 100, 100, 3, 4, 65536},
        {65526 - 100, 100, 1, 50, 131072},  // 10 bytes short of the boundary: 65546 bytes of pad
        {16384 - 20, 20, 4, 50, 65536},     // already on the boundary: no pad
    };
    for (const Row& row : rows) {
        // Each row has a capture of its own, which takes the hook from the fixture's, so bytes of
        // one row can't mix with those of another. It is declared before the manager and so
        // outlives the writer thread.
        Capture capture;
        auto recording = std::make_unique<AnnulusWriteManager>();
        g_pictureManager.init(*metadata);
        ASSERT_EQ(0u, recording->create(AnnulusWriteParameter{}));
        VideoAnnulusBody body(recording->createVideoFileWriter());
        ASSERT_EQ(0u, body.createFile());
        body.setFramesPerAnnulus(row.framesPerAnnulus);
        for (int frame = 0; frame < row.frames; ++frame) {
            ASSERT_EQ(0u, placeFrame(body, row.klv, row.fill));
            long long frameIndex = 0;
            // As soon as a boundary is reported the body is divided there, before the next frame
            // is placed. In the first row 81920 bytes are divided at 65536, and the remaining
            // 16384 go into the next annulus.
            if (body.annulusBoundary(frameIndex)) {
                ASSERT_EQ(0u, body.divideAtDivisionOffset(lock, false));
            }
        }
        unsigned long long length = 0;
        ASSERT_EQ(0u, body.closeVideo(length));
        // Destroyed before the capture is read, so the writer thread has delivered the closing
        // bytes.
        recording->destroyWriter();
        EXPECT_EQ(row.body, length);

        const Bytes written = capture.file(kVideoIndex).body();
        ASSERT_EQ(row.body, written.size()) << row.klv;
        // The end of the frames as they were placed. The last fill item begins row.fill bytes
        // before it, and closing changes that item's length instead of adding a second one.
        const unsigned long long end = (row.klv + row.fill) * row.frames;
        const std::size_t fill = end - row.fill;
        EXPECT_EQ(kFillItemKey, Bytes(written.begin() + fill, written.begin() + fill + 16));
        // In the second row the frames end at 61440 and the last fill item begins at 61340, so its
        // length grows from 80 to 65536 - 61340 - 20 = 4176. In the last row it stays 0.
        EXPECT_EQ(row.body - fill - 20, readBer4(written, fill + 16)) << "the last fill item reaches the boundary";
        EXPECT_TRUE(std::all_of(written.begin() + end, written.end(), [](std::uint8_t b) { return b == 0; }));
    }
}

TEST_F(StreamWriterTest, VideoCloseWithoutAFillItemCoversThePadWithOne)
{
    start();
    VideoAnnulusBody body(manager->createVideoFileWriter());
    ASSERT_EQ(0u, body.createFile());
    // A frame placed without a fill item leaves nothing to lengthen, so closing has to add an item
    // behind the 2048 bytes.
    ASSERT_EQ(0u, placeFrame(body, 2048, 0));
    unsigned long long length = 0;
    ASSERT_EQ(0u, body.closeVideo(length));
    manager->destroyWriter();
    EXPECT_EQ(65536u, length);
    const Bytes written = capture.file(kVideoIndex).body();
    ASSERT_EQ(65536u, written.size());
    EXPECT_EQ(kFillItemKey, Bytes(written.begin() + 2048, written.begin() + 2048 + 16));
    // The new item starts right after the frame, and its length is 65536 - 2048 - 20 = 63468.
    EXPECT_EQ(65536u - 2048 - 20, readBer4(written, 2048 + 16));
}

TEST_F(StreamWriterTest, RepeatedVideoDivisionDividesAgain)
{
    start();
    VideoAnnulusBody body(manager->createVideoFileWriter());
    ASSERT_EQ(0u, body.createFile());
    body.setFramesPerAnnulus(1);
    long long frameIndex = 0;
    ASSERT_EQ(0u, placeFrame(body, 65536 - 100, 100));
    ASSERT_TRUE(body.annulusBoundary(frameIndex));
    ASSERT_EQ(0u, body.divideAtDivisionOffset(lock, false));
    // The second frame adds just 4096 bytes: 69632 rounds down to 65536 again, the division
    // already made. A small frame can therefore close an annulus without reaching a new 64 KiB
    // unit.
    ASSERT_EQ(0u, placeFrame(body, 4096 - 100, 100));
    ASSERT_TRUE(body.annulusBoundary(frameIndex));
    EXPECT_EQ(65536u, body.divisionOffset());
    EXPECT_TRUE(body.isRepeat(body.divisionOffset()));
    // The repeated offset is no error: with the repeat flag set, the call succeeds. The frame
    // announced is 1, which begins at that offset.
    EXPECT_EQ(0u, body.divideAtDivisionOffset(lock, true));
    EXPECT_EQ(1, frameIndex);
}

// A real-time metadata writer fed frame by frame, with an annulus division every two seconds.
class RTMetaTest : public StreamWriterTest {
protected:
    // Feeds the frames in the order the writer needs: real-time metadata, then packets, then a
    // division when an annulus is full, and close() at the end. The change tables are left to the
    // caller. A failed ASSERT ends this helper, not the calling test.
    void record(RTMetaAnnulusStreamWriter& writer, unsigned long long frames, int framesPerAnnulus,
        std::vector<std::vector<std::uint8_t>> packets = {})
    {
        for (unsigned long long frame = 0; frame < frames; ++frame) {
            SMPTE12MTimecode tc;
            tc.value = bcd(frame);
            UMID umid;
            ClosedCaption caption;
            ASSERT_EQ(0u, writer.realTimeMetadata(tc, umid, caption, nullptr)) << frame;
            ASSERT_EQ(0u, writer.KLVPacketMetadata(packets)) << frame;
            if ((frame + 1) % framesPerAnnulus == 0) {
                // The argument is the number of frames received, which is the index of the first
                // frame of the next annulus.
                ASSERT_EQ(0u, writer.pictureDivideAllocation(frame + 1));
            }
        }
        ASSERT_EQ(0u, writer.close());
    }
    // Frames, seconds at 25 frames a second, in BCD.
    static std::uint32_t bcd(unsigned long long frame)
    {
        // Frame 59 is 9 frames and 2 seconds, giving 0x0209. Seconds wrap at 60 without carrying
        // into minutes, so a longer recording would jump back to zero.
        const unsigned f = unsigned(frame % 25), sec = unsigned(frame / 25 % 60);
        return (f / 10) << 4 | f % 10 | ((sec / 10) << 4 | sec % 10) << 8;
    }
};

TEST_F(RTMetaTest, KlvPacketsAreOnePerFrameAndFitTheirArea)
{
    clip(FpsType::FPS_25P, 2, 2, 16, 0, 50);
    start();
    RTMetaAnnulusStreamWriter writer(*manager);
    ASSERT_EQ(0u, writer.create(*metadata, lock));
    SMPTE12MTimecode tc;
    UMID umid;
    ClosedCaption caption;
    ASSERT_EQ(0u, writer.realTimeMetadata(tc, umid, caption, nullptr));

    Bytes packet = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x03, 0x01, 0x02, 0x0A, 0x02, 0x00, 0x00, 0x00, 0x01, 0x41};
    // Two packets with content are refused, though the packet is short enough by itself. An error
    // identifier is read with true after a refusal, so that the next check sees a new one.
    std::vector<std::vector<std::uint8_t>> two = {packet, packet};
    EXPECT_EQ(KQE_ASW_IRREGULAR_VALUE, writer.KLVPacketMetadata(two));
    EXPECT_EQ(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_IRR_VALUE_KLV, VNTErrorCache::getLastError(true));
    // One byte over the 252-byte packet area.
    std::vector<std::vector<std::uint8_t>> tooLong = {Bytes(253, 1)};
    EXPECT_EQ(KQE_ASW_IRREGULAR_VALUE, writer.KLVPacketMetadata(tooLong));
    EXPECT_EQ(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_IRR_VALUE_KLV, VNTErrorCache::getLastError(true));
    EXPECT_EQ(0u, writer.impl().elementCount()) << "a refused frame is not counted";

    // An empty packet is no packet: the frame goes through.
    std::vector<std::vector<std::uint8_t>> oneAndEmpty = {Bytes(), packet};
    // The same frame is offered again after two refusals, without a second call of
    // realTimeMetadata. The frame is counted when its packets are accepted, so a refusal leaves
    // the count as it was.
    EXPECT_EQ(0u, writer.KLVPacketMetadata(oneAndEmpty));
    EXPECT_EQ(1u, writer.impl().elementCount());
}

TEST_F(RTMetaTest, CaptionsAndCameraMetadataAreChecked)
{
    clip(FpsType::FPS_5994P, 2, 2, 16, 0, 50);
    start();
    RTMetaAnnulusStreamWriter writer(*manager);
    ASSERT_EQ(0u, writer.create(*metadata, lock));
    SMPTE12MTimecode tc;
    UMID umid;
    // One byte more than the writer accepts: 2453 is refused, and 2452 passes below.
    const Bytes text(2453, 0);
    ClosedCaption caption{text.data(), text.size()};
    EXPECT_EQ(KQE_ASW_IRREGULAR_VALUE, writer.realTimeMetadata(tc, umid, caption, nullptr));
    EXPECT_EQ(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_IRR_VALUE_RTM, VNTErrorCache::getLastError(true));
    caption.length = 2452;
    EXPECT_EQ(0u, writer.realTimeMetadata(tc, umid, caption, nullptr));

    // The metadata is changed after create() and the writer follows it at the next frame. With
    // this type set, a frame without camera data is refused.
    RTMetaType camera;
    camera.value = DravikRTMetaType::CAMERA_META;
    metadata->setRTMetaType(camera);
    caption.length = 0;
    EXPECT_EQ(KQE_ASW_PARAM, writer.realTimeMetadata(tc, umid, caption, nullptr));
    EXPECT_EQ(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_PARAM_RTM, VNTErrorCache::getLastError(true));
    // Both refusals leave the body offset alone. The one accepted frame took a block of 3072
    // bytes, the half-size block of this rate.
    EXPECT_EQ(3072u, writer.impl().bodyOffset()) << "only the accepted frame occupies a block";
}

TEST_F(RTMetaTest, OddClipBeginOrDurationAtHalfRateIsRefused)
{
    // At this rate two frames share a time code, so a clip can't begin in the middle of a pair. An
    // odd begin is refused at create().
    clip(FpsType::FPS_50P, 2, 2, 16, 1, 100);
    start();
    RTMetaAnnulusStreamWriter oddBegin(*manager);
    EXPECT_EQ(KQE_ASW_DURATION, oddBegin.create(*metadata, lock));
    EXPECT_EQ(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_DURATION_ASI_CREATE, VNTErrorCache::getLastError(true));

    clip(FpsType::FPS_50P, 2, 2, 16, 0, 999);
    RTMetaAnnulusStreamWriter oddDuration(*manager);
    // An odd duration passes create() and is refused when the change tables are built, so a caller
    // must be ready for a duration error at either point.
    ASSERT_EQ(0u, oddDuration.create(*metadata, lock));
    EXPECT_EQ(KQE_ASW_DURATION, oddDuration.createChangeTable());
    EXPECT_EQ(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_DURATION_ASI_LTC, VNTErrorCache::getLastError(true));
}

TEST_F(RTMetaTest, HalfRateKeepsEveryOtherFrameRecordAndTheLast)
{
    clip(FpsType::FPS_5994P, 2, 2, 16, 0, 1000);
    start();
    RTMetaAnnulusStreamWriter writer(*manager);
    ASSERT_EQ(0u, writer.create(*metadata, lock));
    // Annuli of 120 frames, two seconds at this rate.
    record(writer, 1000, 120);
    EXPECT_EQ(1000u, writer.impl().frameRecords());
    ASSERT_EQ(0u, writer.createChangeTable());
    // Building the tables thins the stored records themselves, from 1000 to 500, so the record
    // count before the call can't be read afterwards.
    EXPECT_EQ(500u, writer.impl().frameRecords());
    ASSERT_FALSE(metadata->ltcChangeTable.empty());
    EXPECT_EQ(3, metadata->ltcChangeTable.back().status);
    // The 0x80 bit sits on top of the BCD seconds. The last frame here is 999, the second of its
    // pair; in the half-rate case further down, entry 119 has the bit while 38 and 40 don't.
    EXPECT_EQ(0x80, metadata->ltcChangeTable.back().value[1] & 0x80) << "59.94p marks the second byte";
}

TEST_F(RTMetaTest, ChangeTablesOfAClipReachTheMasterMetadata)
{
    clip(FpsType::FPS_25P, 2, 2, 16, 0, 60);
    start();
    RTMetaAnnulusStreamWriter writer(*manager);
    ASSERT_EQ(0u, writer.create(*metadata, lock));
    record(writer, 60, 50);
    ASSERT_EQ(0u, writer.createChangeTable());

    // A continuous time code: one start and one end entry, the end at the last frame.
    ASSERT_GE(metadata->ltcChangeTable.size(), 2u);
    const ClipNRTMeta::LtcChangeTable& first = metadata->ltcChangeTable.front();
    const ClipNRTMeta::LtcChangeTable& last = metadata->ltcChangeTable.back();
    EXPECT_EQ(0u, first.frameCount);
    EXPECT_EQ(Bytes(4, 0), Bytes(first.value, first.value + 4));
    EXPECT_EQ(59u, last.frameCount);
    EXPECT_EQ(3, last.status);
    EXPECT_EQ((Bytes{0x09, 0x02, 0x00, 0x00}), Bytes(last.value, last.value + 4)) << "frames, seconds, minutes, hours";
    EXPECT_FALSE(metadata->bodyUmid.bodyUmidBasicChangeTable.empty());
    // A row appears although no packet was handed over: the table is not empty for a clip without
    // packets.
    EXPECT_FALSE(metadata->klvPacketTable.empty());
}

TEST_F(RTMetaTest, OneFrameClipSkipsThePairsAndGetsTheRecordingStart)
{
    clip(FpsType::FPS_25P, 2, 2, 16, 0, 1);
    start();
    RTMetaAnnulusStreamWriter writer(*manager);
    ASSERT_EQ(0u, writer.create(*metadata, lock));
    record(writer, 1, 50);
    // The tables come from comparing neighbouring records, and a single frame has no neighbour, so
    // its end entry has to be made without a pair.
    ASSERT_EQ(0u, writer.createChangeTable());
    ASSERT_FALSE(metadata->ltcChangeTable.empty());
    EXPECT_EQ(3, metadata->ltcChangeTable.back().status);
    ASSERT_EQ(1u, metadata->klvPacketTable.size());
    const ClipNRTMeta::KlvPacketTable& start = metadata->klvPacketTable[0];
    // The first byte is the length of the text, nine characters, and the text follows without a
    // terminator.
    EXPECT_EQ(9, start.lengthValue[0]);
    EXPECT_EQ("_RecStart", std::string(reinterpret_cast<const char*>(start.lengthValue + 1), 9));
}

// Change-table rows as "frame status value": "...." stands for a basic UMID's bytes 14 and 15, a
// random part of its instance number.
template <class Row>
std::vector<std::string> rows(const std::vector<Row>& table, bool basic = false)
{
    std::vector<std::string> out;
    for (const Row& row : table) {
        std::string text = std::to_string(row.frameCount) + " " + std::to_string(row.status) + " ";
        // The width follows the row type: 4 bytes for a time code, 32 for a basic UMID, 12 for the
        // where and who parts.
        for (std::size_t i = 0; i < sizeof row.value; ++i) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", row.value[i]);
            // Only a basic UMID table has its two random bytes masked; the others are compared in
            // full.
            text += basic && (i == 14 || i == 15) ? ".." : digits;
        }
        out.push_back(text);
    }
    return out;
}

// A time-code jump and a source UMID taking over: the change tables the pairs of frame records give,
// at full rate and at half rate (where every other record and the last are kept).
TEST_F(RTMetaTest, TimeCodeJumpAndUmidChangeGiveTheirChangeTables)
{
    UMID source;
    source.kind = 1;
    source.bytes = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x22, 0x33, 0x00, 0x00, 0x00};
    // Bytes 16 to 63 count up from 0xA0, so each part can be recognised in a table: the material
    // number is A0 to AF, the when part B0 to B7, where B8 to C3 and who C4 to CF.
    for (std::uint8_t i = 0; i < 48; ++i)
        source.bytes.push_back(static_cast<std::uint8_t>(0xA0 + i));
    // The row expected while the UMID has no source part: frame 0, status 2 and twelve zero bytes.
    const std::string none = "0 2 " + std::string(24, '0');
    // The recording's own UMID: its material number's clock (bytes 16-19) differs from run to run.
    const std::string basicNone = "0 2 " + std::string(24, '0') + "3300....clockxxx" + std::string(24, '0');
    // The clock's eight hex digits begin at character 36, after the "0 2 " prefix, 24 zeros and
    // "3300....". They are masked only when those 36 characters match, so a wrong first row still
    // shows as a difference.
    const auto ownClock = [&basicNone](std::vector<std::string> table) {
        if (!table.empty() && table[0].compare(0, 36, basicNone, 0, 36) == 0)
            table[0].replace(36, 8, "clockxxx");
        return table;
    };
    // The material number A0 to AF comes through from the source, while byte 11 goes from 22 to 23
    // and byte 13 from 00 to 02 with the new instance number.
    const std::string sourceBasic = "060a2b340101010501010d233302....a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";

    struct Case {
        FpsType fps;
        unsigned long long frames, jumpAt, umidAt;
        unsigned perSecond; // time-code frames a second; a half-rate frame pair shares one
        std::vector<std::string> ltc, basic, where, who;
    };
    // At 25p, frame 49 counts 49 + 250 = 299, which is 11 seconds and 24 frames: 24110000. At
    // 59.94p, frame 119 counts 59 + 300 = 359, or 11 seconds and 29 frames, with 0x80 added to the
    // seconds: 29910000. Full rate marks the jump with one row at 19, half rate with rows at 38
    // and 40.
    const Case cases[] = {
        {FpsType::FPS_25P, 50, 20, 25, 25, {"0 1 00000000", "19 6 19000000", "49 3 24110000"},
            {basicNone, "25 3 " + sourceBasic}, {none, "25 2 b8b9babbbcbdbebfc0c1c2c3"},
            {none, "25 2 c4c5c6c7c8c9cacbcccdcecf"}},
        {FpsType::FPS_5994P, 120, 40, 60, 30,
            {"0 1 00000000", "38 4 19000000", "40 1 20100000", "119 3 29910000"},
            {basicNone, "60 2 " + sourceBasic, "62 2 " + sourceBasic, "64 3 " + sourceBasic},
            {none, "60 2 b8b9babbbcbdbebfc0c1c2c3"}, {none, "60 2 c4c5c6c7c8c9cacbcccdcecf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fps));
        // Has to come before clip(), which writes into the metadata object that restart()
        // replaces.
        restart();
        clip(c.fps, 2, 2, 16, 0, static_cast<long long>(c.frames));
        start();
        RTMetaAnnulusStreamWriter writer(*manager);
        ASSERT_EQ(0u, writer.create(*metadata, lock));
        const bool half = c.fps == FpsType::FPS_5994P;
        std::vector<std::vector<std::uint8_t>> packets;
        for (unsigned long long frame = 0; frame < c.frames; ++frame) {
            // Ten seconds skipped from the jump on.
            const unsigned long long count = (half ? frame / 2 : frame) + (frame < c.jumpAt ? 0 : 10 * c.perSecond);
            const unsigned f = unsigned(count % c.perSecond), sec = unsigned(count / c.perSecond % 60);
            SMPTE12MTimecode tc;
            tc.value = (f / 10) << 4 | f % 10 | ((sec / 10) << 4 | sec % 10) << 8;
            // A default UMID stands for a source without one, so the recording's own is used until
            // umidAt. The writer takes a mutable reference, hence a fresh copy for each frame.
            UMID umid = frame < c.umidAt ? UMID() : source;
            ClosedCaption caption;
            ASSERT_EQ(0u, writer.realTimeMetadata(tc, umid, caption, nullptr)) << frame;
            ASSERT_EQ(0u, writer.KLVPacketMetadata(packets)) << frame;
        }
        ASSERT_EQ(0u, writer.close());
        ASSERT_EQ(0u, writer.createChangeTable());

        EXPECT_EQ(c.ltc, rows(metadata->ltcChangeTable));
        const MasterMetadata::BodyUmidMetadata& body = metadata->bodyUmid;
        EXPECT_EQ(c.basic, ownClock(rows(body.bodyUmidBasicChangeTable, true)));
        EXPECT_TRUE(body.bodyUmidWhenChangeTable.empty()) << "a frame without a when part drops the table";
        EXPECT_EQ(c.where, rows(body.bodyUmidWhereChangeTable));
        EXPECT_EQ(c.who, rows(body.bodyUmidWhoChangeTable));
        // No packets were handed over, yet the table has one row, which closes the clip.
        ASSERT_EQ(1u, metadata->klvPacketTable.size());
        EXPECT_EQ(3, metadata->klvPacketTable[0].status);
    }
}

TEST_F(RTMetaTest, MoreFrameRecordsThanReceivedAreOutOfRange)
{
    // The clip promises ten frames and five are received. The table length follows the duration,
    // so building runs past the stored records and ends in an exception rather than a result code;
    // a caller that checks only the result would miss it.
    clip(FpsType::FPS_25P, 2, 2, 16, 0, 10);
    start();
    RTMetaAnnulusStreamWriter writer(*manager);
    ASSERT_EQ(0u, writer.create(*metadata, lock));
    record(writer, 5, 50);
    EXPECT_THROW(writer.createChangeTable(), std::out_of_range);
}

} // namespace
