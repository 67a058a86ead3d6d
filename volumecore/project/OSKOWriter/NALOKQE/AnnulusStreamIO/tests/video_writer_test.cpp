// The video stream writers over a real annulus write manager: element sizes and layouts per kind,
// the frame checks and their identifiers, annulus boundaries, and the body as the writer thread
// would write it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <AnnulusFileIO/AnnulusWriteManager.h>
#include <AnnulusFileIO/WriterThread.h>
#include <AnnulusStreamIO/D10VideoAnnulusStreamWriter.h>
#include <AnnulusStreamIO/DVVideoAnnulusStreamWriter.h>
#include <AnnulusStreamIO/HDVideoAnnulusStreamWriter.h>
#include <AnnulusStreamIO/Mutex.h>
#include <AnnulusStreamIO/ZorvVideoAnnulusStreamWriter.h>
#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <NALOKQE/PictureManager.h>
#include <NALOKQEAPI/NALODriver2.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>

#include "mpeg_frames.h"

namespace {

using tamo::vantrel::VNTErrorCache;
using Bytes = std::vector<unsigned char>;

// The tests look for this key right after a frame's payload, at offset 250020 in a D10 slot and
// 124760 in a DV slot.
constexpr unsigned char kFillKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01,
                                        0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
// Writes are captured at their file offsets, so body() has to cut this many leading bytes before
// offsets can be counted from the first frame.
constexpr long long kHeader = 65536;

// Reads a KLV length whose first byte is the BER prefix, which is skipped and not checked; the
// next three bytes are big-endian. For 03 D0 90 the result is 196608 + 53248 + 144 = 250000.
unsigned long long ber4(const unsigned char* at)
{
    return (static_cast<unsigned long long>(at[1]) << 16) | (at[2] << 8) | at[3];
}

// The driver's side of a division: it divides the video writer at once.
struct Listener : INotifyPictureDivideAllocation {
    void notifyPictureDivideAllocation(long long frameIndex) override
    {
        // The index is stored first, then the picture manager is told, and only then is the writer
        // divided. Without a writer a 0 is stored, so indexes and results stay the same length.
        indexes.push_back(frameIndex);
        g_pictureManager.notifyPictureDivideAllocation();
        results.push_back(writer ? writer->pictureDivideAllocation(static_cast<unsigned long long>(frameIndex)) : 0);
    }
    // Not owned: the test holds the writer in a unique_ptr, and make() points this at each new
    // one.
    AnnulusStreamWriter* writer = nullptr;
    std::vector<long long> indexes;
    std::vector<KQE_RESULT> results;
};

// Runs a writer over a real write manager and keeps the BODY writes in memory, so a test can check
// both the sizes noted in g_pictureManager and the bytes bound for disk. The error cache, the
// capture hook and g_pictureManager outlive a test, which is why SetUp and TearDown reset them.
class VideoWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VNTErrorCache::clear();
        metadata = std::make_unique<MasterMetadata::NALOKQEMasterMetadataEx>();
        ASSERT_EQ(metadata->setDuration(1000), 0u);
        // Set before the manager is created, so that no write can come ahead of it. The hook
        // captures this, so it must be removed before the fixture goes.
        AnnulusFileIO::setWriteCaptureHook([this](const AnnulusFileIO::CapturedWrite& write) {
            if (write.kind != AnnulusFileIO::CapturedWrite::BODY)
                return;
            // Writes come from the writer thread while the test thread may read files, so both
            // sides take captureLock.
            std::lock_guard<std::mutex> guard(captureLock);
            Bytes& file = files[write.fileName];
            // The buffer only grows, and each block is copied to its own offset. Blocks may
            // therefore arrive in any order, a rewritten block replaces the earlier one, and gaps
            // read as zero.
            if (file.size() < static_cast<size_t>(write.offset + write.size))
                file.resize(static_cast<size_t>(write.offset + write.size));
            std::memcpy(file.data() + write.offset, write.data, static_cast<size_t>(write.size));
        });
        ASSERT_EQ(manager.create(AnnulusWriteParameter{}), 0u);
    }

    void TearDown() override
    {
        // The thread has to stop before the hook is removed and the fixture's members die: files
        // and captureLock are declared after manager, so they are destroyed before it.
        manager.destroyWriter();
        AnnulusFileIO::setWriteCaptureHook({});
        g_pictureManager.clear();
        VNTErrorCache::clear();
    }

    template <class Writer>
    std::unique_ptr<Writer> make(VideoCodecType codec, FpsType fps)
    {
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void.
        EXPECT_EQ(metadata->setType(codec), 0u);
        EXPECT_EQ(metadata->setFps(fps), 0u);
        // Comes after the type and rate are set, since it takes them from the metadata. It also
        // drops the sizes noted by an earlier writer, which the tests that call make() twice rely
        // on.
        g_pictureManager.init(*metadata);
        auto writer = std::make_unique<Writer>(manager, listener);
        // Set before create(), so a division reported from there on reaches the new writer.
        listener.writer = writer.get();
        EXPECT_EQ(writer->create(*metadata, lock), 0u);
        return writer;
    }

    // Stops the writer thread after the last annulus and gives the captured video body.
    Bytes body()
    {
        // Once the thread has stopped, files no longer changes. Call close() on the writer first
        // when the last annulus matters, because nothing can be written afterwards.
        manager.destroyWriter();
        std::lock_guard<std::mutex> guard(captureLock);
        // An unknown name creates an empty entry here, which then gives an empty body.
        const Bytes& file = files["V01.MXF"];
        return file.size() > kHeader ? Bytes(file.begin() + kHeader, file.end()) : Bytes();
    }

    // The second value of each pair is the slot size including the trailing fill; the first leaves
    // that fill out. The expected slots are multiples of 2048: 250020 bytes of D10 key, length and
    // data go up to 251904.
    std::vector<long long> withFill()
    {
        std::vector<long long> out;
        for (const auto& frame : g_pictureManager.videoSizes())
            out.push_back(frame.second);
        return out;
    }

    std::unique_ptr<MasterMetadata::NALOKQEMasterMetadataEx> metadata;
    AnnulusWriteManager manager;
    Listener listener;
    Mutex lock;
    std::mutex captureLock;
    std::map<std::string, Bytes> files;
};

TEST_F(VideoWriterTest, D10FramesFillTheirSlotAndTheLastFillReachesTheGrid)
{
    auto writer = make<D10VideoAnnulusStreamWriter>(VideoCodecType::QDT50, FpsType::FPS_50I);
    Bytes frame(250000, 0x11);
    unsigned long long length = frame.size();
    ASSERT_EQ(writer->pictureElement(frame.data(), length), 0u);
    ASSERT_EQ(writer->pictureElement(frame.data(), length), 0u);
    // Checked before close(), while both slots still have their regular size.
    EXPECT_EQ(withFill(), (std::vector<long long>{251904, 251904}));
    ASSERT_EQ(writer->close(), 0u);
    // Two slots end at 503808, and closing takes the body to the next multiple of 65536, which is
    // 524288. The header is not counted.
    EXPECT_EQ(metadata->fileSize[0], 524288);

    const Bytes b = body();
    ASSERT_EQ(b.size(), 524288u);
    EXPECT_EQ(b[0], 0x06);
    EXPECT_EQ(b[20], 0x11);
    EXPECT_EQ(ber4(b.data() + 16), 250000u);
    EXPECT_EQ(0, std::memcmp(b.data() + 250020, kFillKey, 16));
    // The slot leaves 251904 - 250020 = 1884 bytes, of which the fill item's own key and length
    // take 20.
    EXPECT_EQ(ber4(b.data() + 250020 + 16), 1884u - 20u);
    EXPECT_EQ(ber4(b.data() + 251904 + 16), 250000u);
    // The second frame's fill item now runs to the end of the body.
    EXPECT_EQ(ber4(b.data() + 251904 + 250020 + 16), 524288u - 251904u - 250020u - 20u);
}

// The limit is inclusive: 208541 bytes pass and 208542 do not. A codec and rate pair without a
// limit refuses even a single byte.
TEST_F(VideoWriterTest, D10LimitsByCodecAndRate)
{
    struct Case {
        const char* name;
        VideoCodecType codec;
        FpsType fps;
        unsigned long long length;
        KQE_RESULT result;
    };
    const Case cases[] = {
        {"QDT50 59.94i at its limit", VideoCodecType::QDT50, FpsType::FPS_5994I, 208541, 0},
        {"QDT50 59.94i over", VideoCodecType::QDT50, FpsType::FPS_5994I, 208542, 0x85000012},
        {"QDT30 at 50p has no limit", VideoCodecType::QDT30, FpsType::FPS_50P, 1, 0x85000012},
        {"empty", VideoCodecType::QDT40, FpsType::FPS_25P, 0, 0x85000012},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VNTErrorCache::clear();
        auto writer = make<D10VideoAnnulusStreamWriter>(c.codec, c.fps);
        // The extra byte keeps data() non-null for the empty case, so that refusal comes from the
        // length alone.
        Bytes frame(c.length + 1, 0x22);
        unsigned long long length = c.length;
        EXPECT_EQ(writer->pictureElement(frame.data(), length), c.result);
        // An empty frame is refused without an identifier, so the cache still gives the value it
        // has after clear(), just as on success.
        EXPECT_EQ(VNTErrorCache::getLastError(false), c.result != 0 && c.length != 0
                                                          ? E_OSKO_D10VIDEOANNULUSSTREAMWRITERIMPL_PARAM
                                                          : E_OSKO_UNCATEGORISED_ERROR);
        writer.reset();
    }
}

TEST_F(VideoWriterTest, BoundaryEveryTwoSecondsGivesTheFrameHoldingTheDivision)
{
    auto writer = make<D10VideoAnnulusStreamWriter>(VideoCodecType::QDT50, FpsType::FPS_50I);
    Bytes frame(250000, 0x33);
    // Frame 49 starts at 49 * 251904 = 12343296, so only the fiftieth call crosses the division.
    for (int i = 0; i < 50; ++i) {
        unsigned long long length = frame.size();
        ASSERT_EQ(writer->pictureElement(frame.data(), length), 0u) << i;
    }
    // 50 slots of 251904 bytes end at 12595200; the division at 12582912 lies inside frame 49.
    ASSERT_EQ(listener.indexes, (std::vector<long long>{49}));
    EXPECT_EQ(listener.results, (std::vector<KQE_RESULT>{0}));
    EXPECT_EQ(g_pictureManager.annulusPositions(0)[0], 12582912);
    ASSERT_EQ(writer->close(), 0u);
    // 12595200 goes up to the next multiple of 65536, as in the two-frame test.
    EXPECT_EQ(g_pictureManager.annulusPositions(1)[0], 12648448) << "the final division at the body's end";
    EXPECT_EQ(body().size(), 12648448u);
}

TEST_F(VideoWriterTest, ZorvFramesHaveTheirPrescribedSizeAndDelimiter)
{
    auto writer = make<ZorvVideoAnnulusStreamWriter>(26, FpsType::FPS_2997P);
    Bytes frame(472576, 0x44);
    const unsigned char aud[6] = {0x00, 0x00, 0x00, 0x01, 0x09, 0x10};
    std::memcpy(frame.data(), aud, sizeof aud);
    unsigned long long length = frame.size();
    ASSERT_EQ(writer->pictureElement(frame.data(), length), 0u);
    EXPECT_EQ(withFill(), (std::vector<long long>{473088}));

    // One byte short is already refused: the size must match exactly and is no upper limit.
    length = frame.size() - 1;
    EXPECT_EQ(writer->pictureElement(frame.data(), length), 0x85000012u);
    EXPECT_EQ(VNTErrorCache::getLastError(true),
              E_OSKO_ZorvVIDEOANNULUSSTREAMWRITERIMPL_PARAM_INVALID_PICTURE_SIZE);

    // The same delimiter behind a three-byte start code; only the four-byte form is accepted.
    const unsigned char shortCode[5] = {0x00, 0x00, 0x01, 0x09, 0x10};
    std::memcpy(frame.data(), shortCode, sizeof shortCode);
    length = frame.size();
    EXPECT_EQ(writer->pictureElement(frame.data(), length), 0x85000012u);
    EXPECT_EQ(VNTErrorCache::getLastError(true), E_OSKO_ZorvVIDEOANNULUSSTREAMWRITERIMPL_PARAM_INVALID_AUD);
    EXPECT_EQ(withFill().size(), 1u) << "refused frames are not written";

    // No prescribed size for the 720p codec at 23.98p; a 5-byte frame has no delimiter.
    writer.reset();
    writer = make<ZorvVideoAnnulusStreamWriter>(28, FpsType::FPS_2398P);
    Bytes any(100000, 0x55);
    std::memcpy(any.data(), aud, sizeof aud);
    length = any.size();
    EXPECT_EQ(writer->pictureElement(any.data(), length), 0u);
    // The first five bytes still match the delimiter, so it is the length that causes the refusal.
    length = 5;
    EXPECT_EQ(writer->pictureElement(any.data(), length), 0x85000012u);
}

// A DV frame of N DIF sequences whose every byte names its block: block number, then sequence.
Bytes difFrame(int sequences)
{
    // Each sequence has 150 blocks of 80 bytes, which makes 12000.
    Bytes frame(static_cast<size_t>(sequences) * 12000);
    for (int s = 0; s < sequences; ++s) {
        for (int block = 0; block < 150; ++block) {
            unsigned char* at = frame.data() + s * 12000 + block * 80;
            std::memset(at, block, 80);
            // Written after the memset, which would overwrite it. The first three bytes are the
            // block header that the writer drops, so this is the first of the 77 bytes it keeps.
            at[3] = static_cast<unsigned char>(s);
        }
    }
    return frame;
}

TEST_F(VideoWriterTest, DVFramesKeepVideoAndVauxBlocksOnly)
{
    auto writer = make<DVVideoAnnulusStreamWriter>(1, FpsType::FPS_50I);
    Bytes frame = difFrame(12);
    unsigned long long length = frame.size();
    ASSERT_EQ(writer->compoundElement(frame.data(), length), 0u);
    EXPECT_EQ(withFill(), (std::vector<long long>{129024}));
    EXPECT_EQ(g_pictureManager.videoSizes()[0].first, 129024 - 1304);
    ASSERT_EQ(writer->close(), 0u);

    const Bytes b = body();
    ASSERT_GE(b.size(), 129024u);
    // 12 sequences * 135 video blocks * 77 bytes = 124740.
    EXPECT_EQ(ber4(b.data() + 16), 124740u);
    // The video data: block 7 of sequence 0 first (its first data byte carries the sequence).
    EXPECT_EQ(b[20], 0);
    EXPECT_EQ(b[21], 7);
    EXPECT_EQ(b[20 + 77], 0) << "block 8";
    EXPECT_EQ(b[20 + 77 + 1], 8);
    // Blocks 7 to 21 are the first 15 video blocks, so the sixteenth place shows whether block 22
    // was left out.
    EXPECT_EQ(b[20 + 15 * 77 + 1], 23) << "the audio block 22 is skipped";
    EXPECT_EQ(b[20 + 135 * 77], 1) << "sequence 1 follows";
    // The video item ends at 20 + 124740 = 124760, and 168 bytes of fill take it to 124928, a
    // multiple of 2048, where the VAUX item starts.
    const size_t item = 124760 + 168;
    EXPECT_EQ(0, std::memcmp(b.data() + 124760, kFillKey, 16));
    // 12 sequences * 3 VAUX blocks * 77 bytes = 2772.
    EXPECT_EQ(ber4(b.data() + item + 16), 2772u);
    EXPECT_EQ(b[item + 20 + 1], 3) << "VAUX block 3";
    EXPECT_EQ(b[item + 20 + 2 * 77 + 1], 5);

    writer.reset();
    manager.destroyWriter();
    // Only the noted size is checked from here on, so this part needs no running writer thread.
    writer = make<DVVideoAnnulusStreamWriter>(2, FpsType::FPS_5994I);
    frame = difFrame(10);
    length = frame.size();
    ASSERT_EQ(writer->compoundElement(frame.data(), length), 0u);
    EXPECT_EQ(withFill(), (std::vector<long long>{108544}));
}

TEST_F(VideoWriterTest, DVFramesOfTheWrongLengthOrRateAreRefusedWithoutReadingPastThem)
{
    struct Case {
        const char* name;
        FpsType fps;
        size_t length;
    };
    // 120000 bytes are ten whole sequences, so in the last case only the rate can be the reason
    // for refusal.
    const Case cases[] = {
        {"one sequence short at 50i", FpsType::FPS_50I, 11 * 12000 + 11999},
        {"one byte", FpsType::FPS_50I, 1},
        {"over 144000", FpsType::FPS_50I, 144001},
        {"23.98p", FpsType::FPS_2398P, 120000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto writer = make<DVVideoAnnulusStreamWriter>(1, c.fps);
        // Allocated at exactly the given length, so a memory checker can catch a read beyond it.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[c.length]());
        unsigned long long length = c.length;
        EXPECT_EQ(writer->compoundElement(exact.get(), length), 0x85000003u);
        EXPECT_TRUE(g_pictureManager.videoSizes().empty());
        writer.reset();
    }
}

TEST_F(VideoWriterTest, HDFrameChecks)
{
    using mpeg_frames::frame;
    ASSERT_EQ(metadata->setVideoClipBegin(3), 0u);
    auto writer = make<HDVideoAnnulusStreamWriter>(14, FpsType::FPS_50I);  // 35 Mbit/s

    Bytes big = frame('I', true);
    // Zero padding brings a valid picture exactly to the accepted maximum; one more byte is
    // refused.
    big.resize(1222656, 0);
    unsigned long long length = big.size();
    EXPECT_EQ(writer->pictureElement(big.data(), length), 0u);
    big.push_back(0);
    length = big.size();
    EXPECT_EQ(writer->pictureElement(big.data(), length), 0x85000012u);
    EXPECT_EQ(VNTErrorCache::getLastError(true), E_OSKO_HDVIDEOANNULUSSTREAMWRITERIMPL_PARAM);

    // With sequence-end deletion the caller's frame loses its end code.
    writer.reset();
    writer = make<HDVideoAnnulusStreamWriter>(14, FpsType::FPS_50I);
    writer->setDeleteSequenceEnd(true);
    Bytes ending = frame('I', true);
    mpeg_frames::append(ending, {0x00, 0x00, 0x01, 0xB7});
    length = ending.size();
    ASSERT_EQ(writer->pictureElement(ending.data(), length), 0u);
    // The end code is overwritten with zeros in the caller's own buffer, whose length stays the
    // same.
    EXPECT_EQ(Bytes(ending.end() - 4, ending.end()), Bytes(4, 0));
    EXPECT_EQ(withFill(), (std::vector<long long>{2048}));

    // A broken picture stays refused with the parser's identifier, not the writer's.
    Bytes broken = {0x00, 0x00, 0x01, 0x00, 0x00};
    length = broken.size();
    EXPECT_EQ(writer->pictureElement(broken.data(), length), 0x85000004u);
    EXPECT_EQ(VNTErrorCache::getLastError(true), E_OSKO_PARSEMPEG_ABNORMAL_STARTCODE);

    // The setter reports a failure, yet the next frame is refused because of the duration: the
    // writer looks at the shared metadata after create() too.
    ASSERT_EQ(metadata->setDuration(-5), 0x88000014u);
    Bytes next = frame('P');
    length = next.size();
    EXPECT_EQ(writer->pictureElement(next.data(), length), 0x85000014u);
    EXPECT_EQ(VNTErrorCache::getLastError(true), E_OSKO_HDVIDEOANNULUSSTREAMWRITERIMPL_DURATION_ASI);
}

TEST_F(VideoWriterTest, HDBoundariesCountFromTheClipBegin)
{
    using mpeg_frames::frame;
    ASSERT_EQ(metadata->setVideoClipBegin(3), 0u);
    auto writer = make<HDVideoAnnulusStreamWriter>(15, FpsType::FPS_50I);
    Util::Event pointerEvent(true, false);
    writer->setEventInstance(pointerEvent);
    const std::string coded = "IBBPBBPBBPBB";
    // 53 frames are the 3 of the lead-in plus one full run of 50. The pattern is in coded order
    // and repeats every 12 frames, with the flag set on each I.
    for (int i = 0; i < 53; ++i) {
        Bytes bytes = frame(coded[i % 12], i % 12 == 0);
        unsigned long long length = bytes.size();
        ASSERT_EQ(writer->pictureElement(bytes.data(), length), 0u) << i;
    }
    // The lead-in of 3 frames ends with a division; then every 50 frames of the clip.
    EXPECT_EQ(listener.indexes, (std::vector<long long>{3, 53}));
    EXPECT_TRUE(pointerEvent.lock(0)) << "the B count before the first I is known";
    EXPECT_EQ(metadata->getBNumBeforeI(), 2);
    ASSERT_EQ(writer->Flush(), 0u);
    // Counted after Flush(), by which time the pointers of all 53 pictures must be in the
    // metadata.
    EXPECT_EQ(metadata->picturePointerData.pictures.size(), 53u);
    ASSERT_EQ(writer->close(), 0u);
}

} // namespace
