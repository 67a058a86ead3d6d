// The recording driver against a scripted edit-unit source.
#include <NALOKQEAPI/NALODriver2.h>
#include <NALOKQEAPI/NALODriver2Impl.h>

#include <HdrFtrMod/HdrFtrGlue.h>
#include <NALOKQE/PictureManager.h>
#include <NALOKQE/RecordingContext.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>

#include <gtest/gtest.h>
#include <metalib_testing/MetaTestEnvironment.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <functional>
#include <new>
#include <string>
#include <vector>

// Exercises the recording driver at two levels. Some tests run whole write() passes against a
// source that replays scripted answers and buffers; others build the implementation directly,
// plant its private state through an access struct and call single stages such as the truncation
// or UMID settlement. The picture manager, truncation status and error cache are shared across the
// process, so the fixture resets the last two in SetUp and clears the first in TearDown.
// Table-driven tests call SetUp again between cases, and a driver has to be gone before that
// because the metadata arena is made anew.
struct NALODriver2ImplTestAccess {
    static MasterMetadata::NALOKQEMasterMetadataEx& metadata(NALODriver2Impl& d) { return *d.m_masterMetadata; }
    // Taking the array by reference to exactly eight bytes makes the compiler refuse any other
    // length. The first four are frames, seconds, minutes and hours in BCD: 0x24, 0x09, 0x00, 0x00
    // is 00:00:09:24.
    static void setPreviousEnd(NALODriver2Impl& d, const unsigned char (&ltc)[8])
    {
        std::memcpy(d.m_prevEndTimecode, ltc, 8);
    }
    static void setFramesWritten(NALODriver2Impl& d, long long frames) { d.m_framesWritten = frames; }
    static void setFramesQueued(NALODriver2Impl& d, unsigned long long frames) { d.m_framesQueued = frames; }
    static void setVideoType(NALODriver2Impl& d, VideoType type) { d.m_videoType = type; }
    // Completion's metadata stage on the clip's volume: the folder, the files, the move to the id.
    static void storeClip(NALODriver2Impl& d)
    {
        // The steps build on each other: the id goes into the target id and the metadata first,
        // the folder is made next, and only when the files are in it is it moved to its id.
        d.m_targetId = d.m_clip->getTargetId();
        // Copies at most five characters. An id such as C0001 uses all five, so this call itself
        // writes no terminator after it.
        std::wcsncpy(d.m_masterMetadata->clipId, d.m_targetId.c_str(), 5);
        d.createClipFolder();
        d.writeMetadataFiles();
        d.moveClipFolder();
    }
};

namespace {

using Access = NALODriver2ImplTestAccess;
using MasterMetadata::NALOKQEMasterMetadataEx;

// An element that owns its bytes, all of one value. Sound elements take the default zero; the
// sizing test fills with 0x11 so that kept bytes can be told from padding.
class Bytes : public NALOSourceBuffer {
public:
    explicit Bytes(std::size_t size, unsigned char value = 0) : m_bytes(size, value) {}
    const void* get() const override { return m_bytes.data(); }
    std::uint64_t size() const override { return m_bytes.size(); }

private:
    std::vector<unsigned char> m_bytes;
};

// Answers nextEditUnit from a script; every unit carries the same elements.
class ScriptedSource : public NALOSource2 {
public:
    // Answers for nextEditUnit in order: 1 gives an edit unit, 2 says there is none now and ends
    // the pass, and a value such as 7 stands for a result that the driver does not know.
    std::deque<int> script;
    NALOKQEMasterMetadataEx metadata;
    // Sizes are in bytes, not samples, and entry 0 belongs to channel 1. Tests change single
    // entries after describe() to give one channel a different length.
    std::vector<std::size_t> soundSizes; // per channel
    std::size_t pictureSize = 4096;
    // Hook for injecting failures: whatever it throws comes out of getIsPHI in the middle of a
    // write pass. Null for no hook.
    std::function<void()> onPass;

    int nextEditUnit() override
    {
        // A script that has run out keeps answering 2, so a pass ends instead of waiting for more
        // units.
        if (script.empty())
            return 2;
        const int r = script.front();
        script.pop_front();
        return r;
    }
    const NALOKQEMasterMetadataEx& getMasterMetadata() override { return metadata; }
    void initialize() override {}
    const unsigned char* getLtc() override { return m_ltc; }
    const UMID* getUmid() override { return &m_umid; }
    NALOSourceBufferPtr getCameraMetaBimForm() override { return nullptr; }
    NALOSourceBufferPtr getANCElement() override { return nullptr; }
    std::uint32_t getDataSize() override { return 0; }
    void setUmid(const UMID& umid) override { m_umid = umid; }
    void setCameraMetaBimForm(const unsigned char*, unsigned) override {}
    void setANCElement(const unsigned char*, unsigned) override {}
    NALOSourceBufferPtr getSoundElement(unsigned channel) override
    {
        // Channels count from 1. Channel 0 wraps to a huge index, so at() throws for it just as it
        // does for a channel above the described number.
        return std::make_shared<Bytes>(soundSizes.at(channel - 1));
    }
    NALOSourceBufferPtr getD10PictureElement() override { return picture(); }
    NALOSourceBufferPtr getMPEGHDPictureElement() override { return picture(); }
    NALOSourceBufferPtr getDVCompoundElement() override { return picture(); }
    const std::vector<std::vector<unsigned char>>& getKLVMetadata() override { return m_klv; }
    bool getIsPHI() override
    {
        if (onPass)
            onPass();
        return false;
    }
    std::vector<NALOSourceBufferPtr> getProxyData() override { return {}; }

private:
    NALOSourceBufferPtr picture()
    {
        // An access unit delimiter in front: valid for the AVC-Intra writer.
        auto bytes = std::make_shared<std::vector<unsigned char>>(pictureSize, 0);
        static const unsigned char aud[] = {0, 0, 0, 1, 9, 0x10};
        // The min keeps the copy inside the buffer when a test sets pictureSize below the six
        // bytes of the delimiter.
        std::memcpy(bytes->data(), aud, std::min(sizeof aud, bytes->size()));
        // Shares ownership of the bytes, so the pointer from get() stays valid for as long as the
        // driver keeps the element, whatever happens to the source.
        class Owned : public NALOSourceBuffer {
        public:
            explicit Owned(std::shared_ptr<std::vector<unsigned char>> b) : m_b(std::move(b)) {}
            const void* get() const override { return m_b->data(); }
            std::uint64_t size() const override { return m_b->size(); }

        private:
            std::shared_ptr<std::vector<unsigned char>> m_b;
        };
        return std::make_shared<Owned>(bytes);
    }

    unsigned char m_ltc[8] = {};
    UMID m_umid{0, std::vector<unsigned char>(32, 0)};
    std::vector<std::vector<unsigned char>> m_klv;
};

// Starts from an all-zero parameter block and sets mode 1 throughout. The UMID test overrides
// umidMode with 2 afterwards, so a change of the default here does not reach it.
_Clip_Param clipParam(bool recordZorv)
{
    _Clip_Param param{};
    param.namingMode = 1;
    for (auto& mode : param.audioMode)
        mode = 1;
    param.tcMode = 1;
    param.RecordZorv = recordZorv;
    param.umidMode = 1;
    return param;
}

class DriverTest : public metalib_testing::MetaArenaTest {
protected:
    // Also called by the tests themselves between cases, so it must stay repeatable. It leaves
    // m_volumes alone, which lets a volume made once serve all later cases, and it does not clear
    // the picture manager; tests that depend on its content call init themselves.
    void SetUp() override
    {
        MetaArenaTest::SetUp();
        tamo::vantrel::VNTErrorCache::clear();
        recordingTruncate() = 0;
        m_source = std::make_shared<ScriptedSource>();
        // Both path strings are empty here. Tests that store a clip or look one up replace this
        // target with one on an emulated volume.
        m_clip = std::make_shared<NALOClipTarget>(L"", L"", 1, 0, 2);
    }
    void TearDown() override
    {
        g_pictureManager.clear();
        for (const std::string& root : m_volumes)
            std::system(("rm -rf '" + root + "'").c_str());
        m_volumes.clear();
    }

    // A clip of the codec at the rate with 24-bit channels of one frame of samples each.
    void describe(std::int32_t codec, std::int32_t fps, unsigned channels, long long duration, bool recordZorv = true)
    {
        NALOKQEMasterMetadataEx& mm = m_source->metadata;
        mm.setClipParam(clipParam(recordZorv));
        mm.setType(codec);
        mm.setFps(fps);
        mm.setQuantizationBits(24);
        mm.setChNum(channels);
        mm.setAudioSamplingRate(MXFRational{48000, 1});
        mm.setVideoClipBegin(0);
        mm.setDuration(duration);
        // At 48 kHz a 29.97 Hz frame lasts 1,601.6 samples, so 1,601 is one of its valid whole
        // counts; 1,920 is 48,000 / 25, one frame at 25p or 50i.
        const unsigned samples = fps == FpsType::FPS_2997P || fps == FpsType::FPS_5994I ? 1601 : 1920;
        // Three bytes per 24-bit sample: 1,601 samples are 4,803 bytes and 1,920 are 5,760.
        m_source->soundSizes.assign(channels, samples * 3);
    }

    // Ten pictures into annulus 0 of the picture manager, which then cuts the annulus: waitEnd
    // answers 2 (an annulus truncation) with eight whole frames kept.
    static void truncateFirstAnnulus(NALOKQEMasterMetadataEx& mm)
    {
        // The ASSERT macros below leave only this helper, not the test, so callers have to check
        // HasFatalFailure() afterwards. The metadata must be filled in before the call because
        // init takes it.
        g_pictureManager.init(mm);
        // Video decides where the cut falls: ten frames of 8,192 bytes need 81,920, while the
        // 65,536 allotted below hold exactly eight. The real-time metadata, 10 x 6,144 = 61,440
        // bytes, would fit whole.
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(g_pictureManager.setPicture(nullptr, 0));
            g_pictureManager.setFrameVideo(8192, 8000);
            g_pictureManager.setFrameRTMeta(6144);
        }
        g_pictureManager.notifyPictureDivideAllocation();
        g_pictureManager.notifyPictureDivideAllocationVideo(65536);
        g_pictureManager.notifyPictureDivideAllocationRTMeta(65536);
        std::vector<unsigned char> video(65536), rtMeta(65536);
        // The buffers are raw pointers into the two vectors above, which therefore have to outlive
        // the truncation call.
        PictureManager::TruncateBuffer buffers;
        buffers.video = {video.data(), 65536, 65536};
        buffers.rtMeta = {rtMeta.data(), 65536, 65536};
        ASSERT_TRUE(g_pictureManager.annlusTruncate(0, buffers));
        ASSERT_EQ(2, g_pictureManager.waitEnd());
    }

    // An emulated volume with an empty index; removed by TearDown.
    std::string makeVolume()
    {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the six X
        // characters in place.
        char folder[] = "/tmp/driver_volume_XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            ADD_FAILURE() << "mkdtemp";
            return std::string();
        }
        const std::string root = folder;
        // Registered before anything is put into the folder, so TearDown removes it even if a
        // later step fails.
        m_volumes.push_back(root);
        EXPECT_EQ(0, std::system(("mkdir -p '" + root + "/.rvudf' '" + root + "/KESTO/CLPR' '" + root +
                                  "/KESTO/EDTR'").c_str()));
        std::ofstream(root + "/.rvudf/volume.conf") << "zone0_blocks=16384\n";
        const std::string index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile "
                                  "xmlns=\"urn:schemas-merid:index:ver.2.00\" "
                                  "kestoId=\"0123456789ABCDEF0123456789ABCDEF\">"
                                  "<clipTable path=\"/Clip/\"></clipTable><editlistTable path=\"/Edit/\">"
                                  "</editlistTable></indexFile>\n";
        // Each stream is a temporary that closes at the end of its statement, so the index is on
        // disk before the path is returned. The backup starts with the same content.
        std::ofstream(root + "/KESTO/INDEX.XML") << index;
        std::ofstream(root + "/KESTO/INDEX.BUP") << index;
        return root;
    }

    // A 25p MPEG-2 HD clip of 100 frames without audio on a new emulated volume: the volume's path,
    // empty when it could not be made.
    std::wstring describeVolumeClip()
    {
        const std::string root = makeVolume();
        if (root.empty())
            return std::wstring();
        // Widening character by character is enough because the temporary path is plain ASCII.
        const std::wstring volume(root.begin(), root.end());
        describe(VideoCodecType::MPEG2HD50CBR_1920_1080_422P_HL, FpsType::FPS_25P, 0, 100);
        m_clip = std::make_shared<NALOClipTarget>(volume, L"", 1, 0, 2);
        EXPECT_EQ(0u, m_clip->good());
        return volume;
    }

    // The driver's master metadata as the set-up leaves it for the clip of describeVolumeClip.
    NALOKQEMasterMetadataEx& setUpVolumeClip(NALODriver2Impl& driver)
    {
        // A driver built directly has not run the set-up of its first write pass, so the video
        // type and metadata that this pass would leave are planted by hand.
        Access::setVideoType(driver, VIDEOTYPE_MPEG2HD);
        NALOKQEMasterMetadataEx& mm = Access::metadata(driver);
        // mm is a reference, so this copies the source's metadata over the driver's own object.
        // Values that a test wants to differ must be set after this call, as the UMID test does
        // with its package UID.
        mm = m_source->metadata;
        mm.setDiscChNum(0);
        return mm;
    }

    // The exception of one write pass.
    NALODriver2Exception failure(NALODriver2& driver)
    {
        // Only the driver's exception type is caught. Anything else escapes and fails the test,
        // which is how the tests prove that other exceptions are converted on the way out.
        try {
            driver.write();
        } catch (const NALODriver2Exception& e) {
            return e;
        }
        // When nothing is thrown, the default exception with result 0x89000000 and an empty text
        // is returned, so the caller's comparisons fail as well instead of passing by chance.
        ADD_FAILURE() << "write passed";
        return NALODriver2Exception();
    }

    std::shared_ptr<ScriptedSource> m_source;
    std::shared_ptr<NALOClipTarget> m_clip;
    std::vector<std::string> m_volumes;
};

// Each row breaks one rule, and the refusal comes from the first write(), not from creating the
// driver. Both the text and the result code are checked, because two different causes share
// 0x89000004.
TEST_F(DriverTest, SetUpRulesRefuseTheClip)
{
    struct Case {
        std::int32_t codec;
        std::int32_t fps;
        unsigned channels;
        long long duration;
        bool recordZorv;
        const char* text;
        KQE_RESULT result;
    };
    // In order: 101 frames is odd at 59.94p; 49 frames is too short for this codec at 25p;
    // recordZorv off is refused for it at 50i; so are 16 channels for the MPEG-2 codec; and codec
    // NONE is unknown.
    const Case cases[] = {
        {VideoCodecType::MPEG2HD50CBR_1280_720_422P_HL, FpsType::FPS_5994P, 8, 101, true,
         "FPS is 50P or 60P. But duration is odd number. : result=0x8900000a", 0x8900000A},
        {VideoCodecType::AVC100CBG_1920_1080_H422IP_L41, FpsType::FPS_25P, 8, 49, true,
         "Duration too short : result=0x8900000f", 0x8900000F},
        {VideoCodecType::AVC100CBG_1920_1080_H422IP_L41, FpsType::FPS_50I, 8, 0, false,
         "format can not intermingle : result=0x89000004", 0x89000004},
        {VideoCodecType::MPEG2HD50CBR_1920_1080_422P_HL, FpsType::FPS_50I, 16, 0, true,
         "format can not intermingle : result=0x89000004", 0x89000004},
        {VideoCodecType::NONE, FpsType::FPS_50I, 8, 0, true, "unknown MasterMetadata::video::type : result=0x89000005",
         0x89000005},
    };
    for (const Case& c : cases) {
        // Clears the error cache and renews source and clip, so a row cannot pass on what the
        // previous one left. The previous driver has already been destroyed at the end of its
        // iteration.
        SetUp();
        describe(c.codec, c.fps, c.channels, c.duration, c.recordZorv);
        auto driver = createNALODriver2(m_source, m_clip);
        const NALODriver2Exception e = failure(*driver);
        EXPECT_STREQ(c.text, e.what());
        EXPECT_EQ(c.result, e.m_result);
        EXPECT_EQ(0, e.m_repairStatus);
        EXPECT_EQ(0, driver->checkRepair());
    }
    // The first specific identifier of the 59.94p case.
    SetUp();
    describe(VideoCodecType::MPEG2HD50CBR_1280_720_422P_HL, FpsType::FPS_5994P, 8, 101);
    // The driver is a temporary and is gone after this statement; the identifier read next has to
    // have stayed in the error cache.
    failure(*createNALODriver2(m_source, m_clip));
    EXPECT_EQ(E_OSKO_NALODRIVER2IMPL_ODD_DURATION_50P_60P, tamo::vantrel::VNTErrorCache::getLastError(true));
}

// A sound element with a wrong sample count fails the pass and leaves a specific identifier in the
// error cache, while any valid count for the rate is accepted, even when channels of one unit
// differ.
TEST_F(DriverTest, AudioOfAUnitMustHaveTheRatesSampleCount)
{
    describe(VideoCodecType::AVC100CBG_1920_1080_H422IP_L41, FpsType::FPS_2997P, 8, 0);
    // Index 2 is channel 3. It gets 1,599 samples, one below the lowest valid count at 29.97p,
    // while the other seven keep 1,601.
    m_source->soundSizes[2] = 1599 * 3;
    m_source->script = {1};
    auto driver = createNALODriver2(m_source, m_clip);
    const NALODriver2Exception e = failure(*driver);
    EXPECT_STREQ("PictureManager::notifyInvalidAudio() error : result=0x85000004", e.what());
    EXPECT_EQ(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_INVALID_AUDIO, tamo::vantrel::VNTErrorCache::getLastError(true));

    // 1,601 and 1,602 samples are whole units at 29.97p; the pass ends when the source has no unit.
    driver.reset(); // before the metadata arena is made anew
    SetUp();
    describe(VideoCodecType::AVC100CBG_1920_1080_H422IP_L41, FpsType::FPS_2997P, 8, 0);
    m_source->soundSizes[0] = 1602 * 3;
    // The leading 2 ends the first pass right after set-up, with no picture queued. The second
    // pass takes the two units and stops at the last 2, hence the picture count of 2.
    m_source->script = {2, 1, 1, 2};
    driver = createNALODriver2(m_source, m_clip);
    EXPECT_NO_THROW(driver->write()); // set-up only
    EXPECT_EQ(0, g_pictureManager.pictureCount());
    EXPECT_NO_THROW(driver->write());
    EXPECT_EQ(2, g_pictureManager.pictureCount());
    EXPECT_FALSE(tamo::vantrel::VNTErrorCache::isSpecific());
}

// One driver goes through a standard exception, a thrown int and an unknown source answer in turn.
// Each must come out as the driver's own exception with its own code, and the driver must still
// accept the next write().
TEST_F(DriverTest, FailuresOfAnyKindLeaveAsDriverExceptions)
{
    describe(VideoCodecType::AVC100CBG_1920_1080_H422IP_L41, FpsType::FPS_50I, 8, 0);
    auto driver = createNALODriver2(m_source, m_clip);

    m_source->onPass = [] { throw std::bad_alloc(); };
    NALODriver2Exception e = failure(*driver);
    EXPECT_EQ(0x8900000Du, e.m_result);
    // Position 0 means that the text begins with this prefix; what follows is left open. The
    // library's own wording for bad_alloc varies, so it is taken from a live object.
    EXPECT_EQ(0, std::string(e.what()).find(std::string("NALODriver2Impl::write() exception:") + std::bad_alloc().what()))
        << e.what();

    // An int does not derive from std::exception, so it can only be caught by a catch-all; the
    // function and line must be filled in on that path too.
    m_source->onPass = [] { throw 7; };
    e = failure(*driver);
    EXPECT_STREQ("unknown exception : result=0x8900000e", e.what());
    EXPECT_NE(nullptr, e.m_function);
    EXPECT_NE(0, e.m_line);

    m_source->onPass = nullptr;
    m_source->script = {7};
    e = failure(*driver);
    EXPECT_STREQ("unknown result : NALOSource2::nextEditUnit()  : result=0x89000008", e.what());
    EXPECT_EQ(0, driver->checkRepair());

    // A set-up that failed is made anew by the next pass, not on top of the old writers.
    describe(VideoCodecType::AVC100CBG_1920_1080_H422IP_L41, FpsType::FPS_25P, 8, 49);
    auto again = createNALODriver2(m_source, m_clip);
    // The second pass has to give the same refusal as the first. A driver that took the failed
    // set-up as done would go on to the source and report something else.
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_STREQ("Duration too short : result=0x8900000f", failure(*again).what());

    const NALODriver2Exception empty;
    EXPECT_STREQ("", empty.what());
    EXPECT_EQ(0x89000000u, empty.m_result);
    EXPECT_EQ(nullptr, empty.m_file);
}

// Checks adjustAudioSize, which brings an element to a valid sample count for the rate, and then
// the NewAudioBuffer constructors, which lengthen or cut by a number of bytes.
TEST_F(DriverTest, AudioSizing)
{
    struct Case {
        std::int32_t fps;
        std::size_t samples;
        bool changed;
        std::size_t resultSamples;
    };
    // Counts are clamped to the rate's valid range: 1,600 to 1,602 at 29.97p, so 1,599 grows to
    // 1,600 and 1,603 shrinks to 1,602, and 800 to 801 at 59.94p. At 23.98p a frame is 48,000 x
    // 1,001 / 24,000 = 2,002 samples. The 24p row expects a new buffer although the count stays
    // 2,000.
    const Case cases[] = {
        {FpsType::FPS_2997P, 1601, false, 1601}, {FpsType::FPS_2997P, 1599, true, 1600},
        {FpsType::FPS_2997P, 1603, true, 1602},  {FpsType::FPS_5994P, 802, true, 801},
        {FpsType::FPS_5994P, 799, true, 800},    {FpsType::FPS_5994P, 800, false, 800},
        {FpsType::FPS_25P, 1920, false, 1920},   {FpsType::FPS_50P, 961, true, 960},
        {FpsType::FPS_2398P, 2000, true, 2002},  {FpsType::FPS_24P, 2000, true, 2000},
    };
    for (const Case& c : cases) {
        NALOSourceBufferPtr buffer = std::make_shared<Bytes>(c.samples * 2, 0x11);
        // Kept only to compare addresses. It must not be dereferenced after the call, since a
        // replaced buffer may already be freed.
        const NALOSourceBuffer* before = buffer.get();
        EXPECT_EQ(c.changed, NALODriver2Impl::adjustAudioSize(c.fps, 2, buffer)) << c.fps << " " << c.samples;
        ASSERT_TRUE(buffer);
        EXPECT_EQ(c.resultSamples * 2, buffer->size()) << c.fps << " " << c.samples;
        EXPECT_EQ(!c.changed, buffer.get() == before);
        const auto* bytes = static_cast<const unsigned char*>(buffer->get());
        // Bytes up to here must be the original 0x11 and the rest the padding value 0xD5. For
        // 1,599 samples raised to 1,600 that is 3,198 kept bytes and 2 padded ones; when the
        // element is cut, no padding is expected.
        const std::size_t kept = std::min(c.samples, c.resultSamples) * 2;
        for (std::size_t i = 0; i < buffer->size(); ++i)
            ASSERT_EQ(i < kept ? 0x11 : 0xD5, bytes[i]) << c.fps << " at " << i;
    }
    // A missing element becomes a padded one.
    NALOSourceBufferPtr none;
    EXPECT_TRUE(NALODriver2Impl::adjustAudioSize(FpsType::FPS_25P, 3, none));
    EXPECT_EQ(1920u * 3, none->size());

    // The end-of-clip builders: repeat the last sample, or cut.
    const unsigned char samples[] = {1, 2, 3, 4, 5, 6};
    // A view that does not own its six bytes; the array above has to outlive it.
    class Fixed : public NALOSourceBuffer {
    public:
        explicit Fixed(const unsigned char* b) : m_b(b) {}
        const void* get() const override { return m_b; }
        std::uint64_t size() const override { return 6; }

    private:
        const unsigned char* m_b;
    } source(samples);
    // Adds 5 bytes to the 6 by repeating the last two-byte sample, 5 6. As 5 is not a multiple of
    // 2, the final repeat stops halfway and the result ends in 5, with 11 bytes in all.
    const NALODriver2Impl::NewAudioBuffer longer(source, 5, 2u);
    const std::vector<unsigned char> expectLonger = {1, 2, 3, 4, 5, 6, 5, 6, 5, 6, 5};
    EXPECT_EQ(expectLonger, std::vector<unsigned char>(static_cast<const unsigned char*>(longer.get()),
                                                       static_cast<const unsigned char*>(longer.get()) + longer.size()));
    // Here the number is what is taken off the end, not the new size: 6 - 4 leaves 2 bytes.
    const NALODriver2Impl::NewAudioBuffer shorter(source, std::uint64_t{4});
    EXPECT_EQ(2u, shorter.size());
    // Cutting more than there is gives an empty buffer; an unsigned 6 - 100 must not wrap to a
    // huge size.
    const NALODriver2Impl::NewAudioBuffer nothing(source, std::uint64_t{100});
    EXPECT_EQ(0u, nothing.size());
}

TEST_F(DriverTest, RealTimeMetadataTypeFromTheDataItemLength)
{
    // The rows fit one type step per started 512 bytes, plus one, and at least 2: 513 bytes start
    // a second block and give 3, 2,560 / 512 + 1 = 6 and 5,632 / 512 + 1 = 12. One byte more gives
    // 0, and the last row shows that a length with the top bit of 32 set does so too.
    const std::pair<unsigned long long, std::int32_t> cases[] = {{0, 2},    {512, 2},   {513, 3},  {2560, 6},
                                                                 {5632, 12}, {5633, 0}, {1u << 31, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, NALODriver2Impl::getRtMetaTypeFromClosedCaptionLength(c.first)) << c.first;
}

// The first clip starts at frame 0, and a later one starts on the frame after the previous clip's
// end. Drop-frame comes back through the reference argument, which each call sets anew.
TEST_F(DriverTest, RegeneratedStartFrame)
{
    NALODriver2Impl driver(m_source, m_clip);
    bool dropFrame = false;
    // A first clip at 59.94i with drop-frame mode 1.
    EXPECT_EQ(0, driver.getRgenStartFrame(FpsType::FPS_5994I, 1, dropFrame));
    EXPECT_TRUE(dropFrame);

    // After a clip that ended at 00:00:09:24.
    const unsigned char end[8] = {0x24, 0x09, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78};
    Access::setPreviousEnd(driver, end);
    // 00:00:09:24 at 25p is frame 9 x 25 + 24 = 249, so the next clip starts at 250. At 50p each
    // time code covers two frames, which makes the same point 500.
    EXPECT_EQ(250, driver.getRgenStartFrame(FpsType::FPS_25P, 0, dropFrame));
    EXPECT_FALSE(dropFrame);
    EXPECT_EQ(500, driver.getRgenStartFrame(FpsType::FPS_50P, 0, dropFrame));

    EXPECT_THROW(driver.getRgenStartFrame(FpsType::FPS_24P, 0, dropFrame), NALODriver2Exception);
    EXPECT_EQ(E_OSKO_NALODRIVER2IMPL_TIMECODECONVERTER_UNKNOWN_FPSTYPE,
              tamo::vantrel::VNTErrorCache::getLastError(true));
    // A separate converter that was not set up: using it must throw instead of calculating with no
    // rate.
    NALODriver2Impl::TimeCodeConverter converter;
    try {
        (void)converter.frame2time(1);
        ADD_FAILURE();
    } catch (const NALODriver2Exception& e) {
        EXPECT_STREQ("TimeCodeConverter is not setup : result=0x89000012", e.what());
    }
}

// Follows one short clip through all its phases. With begin 2 and duration 4, frames 1 and 2 are
// pre-roll, 3 to 6 are the clip, and 7 and 8 are overrun.
TEST_F(DriverTest, RegeneratedTimeCodesAt50p)
{
    NALODriver2Impl driver(m_source, m_clip);
    NALOKQEMasterMetadataEx& mm = Access::metadata(driver);
    mm.setFps(FpsType::FPS_50P);
    mm.setVideoClipBegin(2);
    mm.setDuration(4);
    const unsigned char previous[8] = {0x24, 0x09, 0x00, 0x00, 0, 0, 0, 0};
    Access::setPreviousEnd(driver, previous);
    bool dropFrame = false;
    // Frame 500 at 50p is 00:00:10:00, the time code expected on the first frame inside the clip.
    ASSERT_EQ(500, driver.getRgenStartFrame(FpsType::FPS_50P, 0, dropFrame));

    // The last four bytes are recognisable on purpose: inside the clip they must come through from
    // the incoming time code, while the pre-roll repeats the previous clip's end with its zeros.
    const unsigned char incoming[8] = {0x00, 0x00, 0x00, 0x00, 0xA1, 0xA2, 0xA3, 0xA4};
    std::vector<std::vector<unsigned char>> out;
    for (long long frame = 1; frame <= 8; ++frame) {
        // The count includes the frame being stamped, so the loop starts at 1, not 0.
        Access::setFramesWritten(driver, frame);
        unsigned char tc[8];
        driver.calcRegenTimeCode(incoming, tc);
        out.emplace_back(tc, tc + 8);
    }
    const std::vector<unsigned char> preRoll(previous, previous + 8);
    EXPECT_EQ(preRoll, out[0]);
    EXPECT_EQ(preRoll, out[1]);
    // 00:00:10:00 twice, the second with the field flag, then 00:00:10:01 twice.
    const std::vector<std::vector<unsigned char>> inClip = {
        {0x00, 0x10, 0x00, 0x00, 0xA1, 0xA2, 0xA3, 0xA4},
        {0x00, 0x10, 0x00, 0x80, 0xA1, 0xA2, 0xA3, 0xA4},
        {0x01, 0x10, 0x00, 0x00, 0xA1, 0xA2, 0xA3, 0xA4},
        {0x01, 0x10, 0x00, 0x80, 0xA1, 0xA2, 0xA3, 0xA4},
    };
    // Skips the two pre-roll entries: out[2] is the first frame of the clip.
    for (std::size_t i = 0; i < inClip.size(); ++i)
        EXPECT_EQ(inClip[i], out[2 + i]) << i;
    // Overrun frames repeat the clip's last time code.
    EXPECT_EQ(inClip.back(), out[6]);
    EXPECT_EQ(inClip.back(), out[7]);
}

// Truncation never happens on the recording path (waitEnd gives 0 or 1); the settlement of an annulus
// truncation is driven here through the picture manager's own truncation of annulus 0.
TEST_F(DriverTest, AnnulusTruncationSettlesDurationAndBodyLengths)
{
    struct Case {
        long long declared;
        long long duration;
        long long clipEnd;
    };
    // Eight whole frames fit annulus 0; a declared duration below that moves the excess to the overrun.
    const Case cases[] = {{100, 8, 0}, {5, 5, 3}};
    // With 100 declared, the duration falls to the eight frames kept and nothing is left over.
    // With 5 declared it stays 5, and the other 8 - 5 = 3 frames become the clip end.
    for (const Case& c : cases) {
        SetUp();
        NALODriver2Impl driver(m_source, m_clip);
        Access::setVideoType(driver, VIDEOTYPE_MPEG2HD);
        NALOKQEMasterMetadataEx& mm = Access::metadata(driver);
        mm.setFps(FpsType::FPS_25P);
        mm.setVideoClipBegin(0);
        mm.setDuration(c.declared);
        // The third offset lies exactly on the limit: seven frames of 8,192 bytes plus the last
        // one's 8,000 give 65,344, counted from the 65,536-byte header. It must be dropped along
        // with 200,000, which leaves the first two.
        for (std::uint64_t offset : {0ULL, 65536ULL, 65536ULL + 65344ULL, 200000ULL}) {
            PicturePointer::FrameParameter p;
            p.offset = offset;
            mm.picturePointerData.pictures.push_back(p);
        }

        truncateFirstAnnulus(mm);
        if (HasFatalFailure())
            return;

        driver.settleTruncation(2);
        driver.takeBodyLengths(2);
        EXPECT_EQ(OSKO_TRUNCATE_ANNULUS, recordingTruncate().load());
        EXPECT_EQ(c.duration, mm.getDuration());
        EXPECT_EQ(c.clipEnd, mm.getVideoClipEnd());
        EXPECT_EQ(65536, mm.fileSize[NALOKQEMasterMetadataEx::FILE_VIDEO]);
        EXPECT_EQ(65536, mm.fileSize[NALOKQEMasterMetadataEx::FILE_RTMETA]);
        // Picture pointers at or past the header and the video body without its filler are gone.
        ASSERT_EQ(2u, mm.picturePointerData.pictures.size());
        EXPECT_EQ(65536u, mm.picturePointerData.pictures[1].offset);
    }

    // A normal end or an annulus write error changes nothing.
    for (int r : {0, 1}) {
        SetUp();
        NALODriver2Impl driver(m_source, m_clip);
        NALOKQEMasterMetadataEx& mm = Access::metadata(driver);
        mm.setFps(FpsType::FPS_25P);
        mm.setDuration(100);
        // SetUp does not clear the picture manager, which still holds the truncated annulus of the
        // cases above, so it is initialised again before the untruncated results are settled.
        g_pictureManager.init(mm);
        driver.settleTruncation(r);
        driver.takeBodyLengths(r);
        EXPECT_EQ(0, recordingTruncate().load());
        EXPECT_EQ(100, mm.getDuration());
        EXPECT_EQ(0, mm.fileSize[NALOKQEMasterMetadataEx::FILE_VIDEO]);
    }
}

// A duration truncation (the picture manager cut the clip at the duration limit) and an audio
// truncation (at an invalid audio size) shorten the clip as an annulus truncation does, report
// their own status, and take no body lengths.
TEST_F(DriverTest, DurationAndAudioTruncationsSettleTheirOwnStatus)
{
    struct Case {
        int r;
        long long declared;
        long long duration;
        long long clipEnd;
        OSKO_TRUNCATE_STATUS status;
    };
    // Ten I pictures: the duration cut keeps nine, the audio cut ten.
    const Case cases[] = {
        {3, 100, 9, 0, OSKO_TRUNCATE_DURATION},
        {4, 100, 10, 0, OSKO_TRUNCATE_AUDIO},
        {4, 6, 6, 4, OSKO_TRUNCATE_AUDIO},
    };
    // The declared duration decides the split again: ten kept frames against 6 declared leave 10 -
    // 6 = 4 for the clip end, while 100 declared shrinks to the 9 or 10 frames kept.
    for (const Case& c : cases) {
        SetUp();
        NALODriver2Impl driver(m_source, m_clip);
        NALOKQEMasterMetadataEx& mm = Access::metadata(driver);
        mm.setFps(FpsType::FPS_25P);
        mm.setVideoClipBegin(0);
        mm.setDuration(c.declared);
        g_pictureManager.init(mm);
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(g_pictureManager.setPicture(nullptr, 0));
        long long drop = 0;
        // Makes the cut that belongs to the result code, 3 for duration and 4 for audio, because
        // settlement reads the frames kept from the picture manager. The number returned in drop
        // is not checked here.
        ASSERT_TRUE(c.r == 3 ? g_pictureManager.notifyDurOver(drop) : g_pictureManager.notifyInvalidAudio(drop));
        ASSERT_TRUE(g_pictureManager.isDurTruncateEnd());

        driver.settleTruncation(c.r);
        driver.takeBodyLengths(c.r);
        EXPECT_EQ(c.status, recordingTruncate().load()) << c.r;
        EXPECT_TRUE(mm.truncated);
        EXPECT_EQ(c.duration, mm.getDuration()) << c.r;
        EXPECT_EQ(c.clipEnd, mm.getVideoClipEnd()) << c.r;
        EXPECT_EQ(0, mm.fileSize[NALOKQEMasterMetadataEx::FILE_VIDEO]);
        EXPECT_EQ(0, mm.annulusEnd);
    }
}

// The frames after the clip's end (frames queued less begin and duration) must be even at 50p and
// 59.94p, whose frames pair up.
TEST_F(DriverTest, OddOverrunFailsAt50pAnd5994p)
{
    struct Case {
        std::int32_t fps;
        unsigned long long queued;
        long long begin;
        bool fails;
    };
    // With duration 100, the first two rows leave 103 - 0 - 100 = 3 and 104 - 1 - 100 = 3 frames
    // and fail; the next two leave 2 and pass. The 25p and 59.94i rows leave an odd 1 and 3 and
    // still pass, as frames do not pair up there.
    const Case cases[] = {
        {FpsType::FPS_50P, 103, 0, true},   {FpsType::FPS_5994P, 104, 1, true},
        {FpsType::FPS_50P, 102, 0, false},  {FpsType::FPS_5994P, 104, 2, false},
        {FpsType::FPS_25P, 101, 0, false},  {FpsType::FPS_5994I, 103, 0, false},
    };
    for (const Case& c : cases) {
        SetUp();
        NALODriver2Impl driver(m_source, m_clip);
        NALOKQEMasterMetadataEx& mm = Access::metadata(driver);
        mm.setFps(c.fps);
        mm.setVideoClipBegin(c.begin);
        mm.setDuration(100);
        Access::setFramesQueued(driver, c.queued);
        if (!c.fails) {
            EXPECT_NO_THROW(driver.checkOverrun()) << c.fps << " " << c.queued;
            continue;
        }
        try {
            driver.checkOverrun();
            ADD_FAILURE() << c.fps << " " << c.queued;
        } catch (const NALODriver2Exception& e) {
            EXPECT_STREQ("Overrun must be even for 50p and 60p : result=0x86000101", e.what());
            EXPECT_EQ(0x86000101u, e.m_result);
        }
        EXPECT_EQ(E_OSKO_Dravik_INVALID_OVERRUN_50P_60P, tamo::vantrel::VNTErrorCache::getLastError(true));
    }
}

// UMID mode 2: a clip that ended normally must bring a material package UID new to the volume; a
// truncated one switches to UMID mode 1 with the second UMID of the header; after an annulus write
// error nothing is checked.
TEST_F(DriverTest, UmidModeTwoSettlesTheMaterialPackageUid)
{
    const std::wstring volume = describeVolumeClip();
    ASSERT_FALSE(volume.empty());
    std::vector<unsigned char> stored(32, 0x11), second(32, 0x22), fresh(32, 0x33);
    stored[0] = second[0] = fresh[0] = 0x06;
    {
        // Stores a clip with the first UID so that the volume already knows it. The block destroys
        // this driver before the loop calls SetUp.
        NALODriver2Impl driver(m_source, m_clip);
        setUpVolumeClip(driver).setMaterialPackageUID(stored.data());
        Access::storeClip(driver);
    }

    _MehfInfo* info = __GetMehfInfo();
    // The pointer leads to header information outside the fixture, so SetUp does not reset it and
    // one copy serves all the cases.
    std::memcpy(info->new_umid, second.data(), 32);
    struct Case {
        int r;
        const std::vector<unsigned char>* umid;
        const char* failure; // null: passes
        int umidMode;
        const std::vector<unsigned char>* result;
    };
    // Result 0 rejects the stored UID and accepts the new one. Result 1 passes even with the
    // stored UID, which shows that the check is skipped. Results 2 to 4 replace it with the second
    // UMID and switch the mode to 1.
    const Case cases[] = {
        {0, &stored, "UMID is already exist. : result=0x89000009", 2, &stored},
        {0, &fresh, nullptr, 2, &fresh},
        {1, &stored, nullptr, 2, &stored},
        {2, &stored, nullptr, 1, &second},
        {3, &stored, nullptr, 1, &second},
        {4, &stored, nullptr, 1, &second},
    };
    for (const Case& c : cases) {
        SetUp();
        // SetUp has just made a target with no volume; without this one the check would not see
        // the stored clip.
        m_clip = std::make_shared<NALOClipTarget>(volume, L"", 1, 0, 2);
        NALODriver2Impl driver(m_source, m_clip);
        NALOKQEMasterMetadataEx& mm = Access::metadata(driver);
        _Clip_Param param = clipParam(true);
        param.umidMode = 2;
        mm.setClipParam(param);
        mm.setMaterialPackageUID(c.umid->data());
        try {
            // A missing exception is caught by the null comparison after the call, and an
            // unexpected one by the text comparison in the handler, where a null expectation
            // cannot match.
            driver.settleUmid(c.r);
            EXPECT_EQ(nullptr, c.failure) << c.r;
        } catch (const NALODriver2Exception& e) {
            EXPECT_STREQ(c.failure, e.what()) << c.r;
            EXPECT_EQ(0x89000009u, e.m_result);
        }
        EXPECT_EQ(c.umidMode, mm.getUmidMode()) << c.r;
        EXPECT_EQ(*c.result, std::vector<unsigned char>(mm.getMaterialPackageUID(), mm.getMaterialPackageUID() + 32))
            << c.r;
    }
}

// On a volume the truncation reaches the clip's stored metadata: the master metadata is marked
// truncated, keeps the annulus end value, and M01.XML and INDEX.XML carry the shortened duration.
TEST_F(DriverTest, AnnulusTruncationReachesTheStoredMetadata)
{
    const std::wstring volume = describeVolumeClip();
    ASSERT_FALSE(volume.empty());
    const std::string root(volume.begin(), volume.end());
    {
        NALODriver2Impl driver(m_source, m_clip);
        NALOKQEMasterMetadataEx& mm = setUpVolumeClip(driver);

        truncateFirstAnnulus(mm);
        if (HasFatalFailure())
            return;
        // The body lengths are read from the picture manager before the settlement, to give an
        // independent value for the annulus end that the metadata must keep.
        PictureManager::BodyLength lengths;
        long long videoBody = 0;
        ASSERT_TRUE(g_pictureManager.getBodyLength(lengths, videoBody));

        driver.settleTruncation(2);
        driver.takeBodyLengths(2);
        EXPECT_TRUE(mm.truncated);
        EXPECT_EQ(lengths.annulusEnd, mm.annulusEnd);
        EXPECT_EQ(8, mm.getDuration());
        // Has to follow both settlement calls, since the files are written from the master
        // metadata as it stands: the duration is 8 by now, no longer 100.
        Access::storeClip(driver);
    }
    // A file that cannot be opened reads as an empty string, so the searches below fail and no
    // separate check for its existence is needed.
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string nrtMeta = read(root + "/KESTO/CLPR/C0001/C0001M01.XML");
    EXPECT_NE(std::string::npos, nrtMeta.find("<Duration value=\"8\"/>")) << nrtMeta;
    const std::string stored = read(root + "/KESTO/INDEX.XML");
    EXPECT_NE(std::string::npos, stored.find("clipId=\"C0001\"")) << stored;
    EXPECT_NE(std::string::npos, stored.find("dur=\"8\"")) << stored;
}

} // namespace
