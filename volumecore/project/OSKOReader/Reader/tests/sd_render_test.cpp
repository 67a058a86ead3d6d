// Tests of the D-10 and DV edit-unit renderers, the D-10 sound element and the DV-DIF frame
// builder, on synthetic clips and on DV frames that ffmpeg writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFDVKeys.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <RVXML/EnumTypes.h>
#include <Reader/D10EditUnitRenderer.h>
#include <Reader/DIFFrameBuilder.h>
#include <Reader/DVEditUnitRenderer.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/RealtimeFileReader.h>
#include <Reader/SDFileStructureDatabase.h>
#include <util/assertion.h>

#include "render_fakes.h"
#include "sdk_failure.h"

using namespace OSKOCORE;
using namespace OSKOCORE::NS_ClipReader;
using clip_reader_test::sdkFailure;
using Bytes = std::vector<unsigned char>;
namespace RtKind = OSKOCORE::RVXML::NS_RTMETAKIND;

namespace {

// Buffers are filled with this value before a call, so a byte that no longer holds it was written.
// A write of 0xEE itself would go unnoticed, which is why guard areas are 64 bytes wide and not a
// single byte.
constexpr unsigned char UNTOUCHED = 0xEE;
// One edit unit's real-time metadata takes 6144 bytes. The fake clip reports this size and
// SDEssence spaces its blocks by it, so the two must stay the same.
constexpr long long RTMETA_BLOCK = 512 + 5632;
// Length of the picture value alone. The stored element is 20 bytes longer because of its 16-byte
// key and 4-byte length.
constexpr std::uint32_t D10_PICTURE_DATA = 250000;
// rtmetaOf() plants this key in the metadata block, and the ANC test looks for it again in the
// rendered package.
const KLVKey ANC_KEY{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};

// One sound word of a D-10 element, taken apart.
struct AES3Word {
    unsigned channel;
    bool blockStart;
    std::uint32_t sample; // 24 bits
    unsigned validity, user, status;
    bool evenParity;
};

// Reads the four bytes low byte first. Bits 0-2 are the channel, bit 3 the block start, bits 4-27
// the sample, and bits 28, 29 and 30 validity, user and status; bit 31 is left to make the parity
// even.
AES3Word wordAt(const unsigned char* at)
{
    // The top byte is widened before the shift because 0x80 or more shifted by 24 does not fit a
    // signed int.
    const std::uint32_t w = at[0] | at[1] << 8 | at[2] << 16 | std::uint32_t{at[3]} << 24;
    unsigned ones = 0;
    // Parity covers bits 4 to 31, so the channel number and block start flag do not count. A lone
    // sample of 0x800000 has one bit set and therefore needs bit 31 set as well.
    for (int bit = 4; bit < 32; ++bit)
        ones += (w >> bit) & 1;
    // The values are listed in the member order of AES3Word; reordering the struct without this
    // line would silently swap fields.
    return {w & 7, ((w >> 3) & 1) != 0, (w >> 4) & 0xFFFFFF, (w >> 28) & 1, (w >> 29) & 1, (w >> 30) & 1,
            ones % 2 == 0};
}

// The samples per edit unit of 48 kHz audio at 25/1 and 30000/1001.
std::uint32_t samplesOf(bool ntsc, unsigned int e)
{
    // At 30000/1001 a frame lasts 1601.6 samples, so whole counts only come out even over five
    // frames: 1602 + 1601 + 1602 + 1601 + 1602 = 8008.
    static const std::uint32_t fiveFrames[5] = {1602, 1601, 1602, 1601, 1602};
    return ntsc ? fiveFrames[e % 5] : 1920;
}

// Number of samples before edit unit e, summed one unit at a time. At 30000/1001 unit 7 starts at
// 8008 + 1602 + 1601 = 11211; unit 0 starts at 0.
long long sampleOffsetOf(bool ntsc, unsigned int e)
{
    long long offset = 0;
    for (unsigned int i = 0; i < e; ++i)
        offset += samplesOf(ntsc, i);
    return offset;
}

// Eight bytes that differ from one edit unit to the next, so a mixed-up time code shows. The first
// four are the time code and the last four the binary groups, which builtFrame() passes as two
// separate pointers.
Bytes ltcBytes(unsigned int e)
{
    // The frame number is written as two decimal digits with bit 0x40 set on top: edit unit 12
    // gives 0x40 | 0x10 | 0x02 = 0x52. It wraps at 25 whatever the clip's rate.
    const unsigned f = e % 25;
    return {static_cast<unsigned char>(0x40 | (f / 10) << 4 | (f % 10)), 0x12, 0x34, 0x10,
            static_cast<unsigned char>(0xA1 + e), 0xB2, 0xC3, static_cast<unsigned char>(0xD4 - e)};
}

// A D-10 or DV clip as the renderers and the database see it.
class SDClip : public clip_reader_test::FakeClipBase {
public:
    bool dv = false;
    // Selects the audio cadence in SDEssence, while the renderers see editRate. The two must
    // agree, so the make functions set them together.
    bool ntsc = false;
    MXFRational editRate{25, 1};
    std::uint32_t frames = 12;
    std::uint32_t channels = 4;
    std::uint32_t sampleSize = 3;
    // May be shorter than the channel count; channels past its end count as linear PCM.
    std::vector<bool> nonPcm;
    // makeRig() hands this to the renderer at creation, so a test has to set it before building
    // the rig.
    RtKind::RtMetaKindTypeValue kind = RtKind::RTMETAKIND_BASIC;
    // Kept as a member because getKlvMetadata() returns a reference, which must outlive the call.
    Bytes noKlv;

    SDClip() { headerMetadata.assign(1000, 0); }

    std::uint32_t getGopPrechargeBegin(bool) const override { return 0; }
    std::uint32_t getNumberOfFrames(bool) const override { return frames; }
    std::uint32_t getGopPrecharge(bool) const override { return 0; }
    std::uint32_t getEffectiveDuration(bool) const override { return 0; }
    MXFRational getEditRate() const override { return editRate; }
    std::uint32_t getNumberOfAudioChannels() const override { return channels; }
    MXFRational getAspectRatio() const override { return {4, 3}; }
    std::uint32_t getRtmetaEditUnitSize() const override { return RTMETA_BLOCK; }
    bool isNonLPCM(unsigned int ch) const override { return ch < nonPcm.size() && nonPcm[ch]; }
    std::uint32_t getAudioSampleSize(unsigned int) const override { return sampleSize; }
    MXFRational getAudioSampleRate(unsigned int) const override { return {48000, 1}; }
    bool isD10() const override { return !dv; }
    bool isDV() const override { return dv; }
    bool isZorvIntra() const override { return false; }
    bool isSD() const override { return true; }
    bool isHD() const override { return false; }
    bool isHD422() const override { return false; }
    std::uint32_t getPictureDataSize(unsigned int) const override { return dv ? 0 : D10_PICTURE_DATA; }
    std::uint32_t getMaxGop() const override { return 1; }
    std::uint32_t getBPictureCount() const override { return 0; }
    const std::vector<unsigned char>& getKlvMetadata(unsigned int) const override { return noKlv; }
    MXFUID getIndexInstanceUID(unsigned long) const override { return MXFUID(); }
    std::uint8_t getFillerVersion() const override { return 1; }
};

std::shared_ptr<SDClip> makeD10Clip(bool ntsc)
{
    auto clip = std::make_shared<SDClip>();
    clip->ntsc = ntsc;
    clip->editRate = ntsc ? MXFRational{30000, 1001} : MXFRational{25, 1};
    clip->codec.setData(RVXML::NS_VIDEOCODEC::VIDEOCODEC_QDT50);
    return clip;
}

// Starts from the D-10 clip to get the matching rate and cadence, then replaces the codec. The dv
// flag also decides which renderer makeRig() creates.
std::shared_ptr<SDClip> makeDVClip(bool ntsc)
{
    auto clip = makeD10Clip(ntsc);
    clip->dv = true;
    clip->codec.setData(ntsc ? RVXML::NS_VIDEOCODEC::VIDEOCODEC_DV25_411 : RVXML::NS_VIDEOCODEC::VIDEOCODEC_DV25_420);
    return clip;
}

// The clip's separate files: a real-time metadata block, a stored picture element and the audio
// samples of every edit unit, laid end to end.
class SDEssence : public RealtimeFileReader {
public:
    explicit SDEssence(std::shared_ptr<SDClip> clip) : m_clip(std::move(clip)) {}

    // Stored picture elements by edit unit; made from the edit unit number when absent.
    std::map<unsigned int, Bytes> storedPictures;
    // Size of a made-up DV element, key and length included. It is that of 625/50, so the test
    // that also runs 525/60 supplies its own stored pictures. Tests also use it to cut an element
    // one byte short.
    long long dvStoredSize = 20 + spms::difStoredValueSize(spms::DV_625_50);

    // Builds a zeroed block with the time code at byte 12 and an ANC item at byte 96: a 16-byte
    // key, a 4-byte length and eight value bytes. The value byte is 0x30 + e, so edit unit 2
    // carries 0x32.
    Bytes rtmetaOf(unsigned int e) const
    {
        Bytes block(RTMETA_BLOCK, 0);
        const Bytes ltc = ltcBytes(e);
        std::copy(ltc.begin(), ltc.end(), block.begin() + 12);
        // The ANC data item: one 8-byte packet.
        std::memcpy(block.data() + 96, ANC_KEY.data(), 16);
        // 0x83 announces three length bytes. The upper two stay zero from the fill, so setting the
        // last one gives a length of 8.
        block[96 + 16] = 0x83;
        block[96 + 19] = 8;
        std::memset(block.data() + 96 + 20, static_cast<int>(0x30 + e), 8);
        return block;
    }

    // Returns a planted element unchanged, whatever its size, or else makes one whose length field
    // matches its value. This lets a test feed truncated or oversized pictures through the same
    // path.
    Bytes videoOf(unsigned int e) const
    {
        const auto found = storedPictures.find(e);
        if (found != storedPictures.end())
            return found->second;
        Bytes element(static_cast<std::size_t>(videoSize()), 0);
        // The length counts the value only. For D-10 it is 250000, or 0x03D090, stored high byte
        // first as 03 D0 90.
        const std::uint32_t length = static_cast<std::uint32_t>(element.size() - 20);
        element[16] = 0x83;
        element[17] = static_cast<unsigned char>(length >> 16);
        element[18] = static_cast<unsigned char>(length >> 8);
        element[19] = static_cast<unsigned char>(length);
        // At the same position neighbouring edit units differ by 3, so copying the wrong unit's
        // picture cannot match.
        for (std::size_t i = 20; i < element.size(); ++i)
            element[i] = static_cast<unsigned char>(e * 3 + i);
        return element;
    }

    // The pattern depends on channel, edit unit and position, so swapped channels or shifted
    // samples show up. Channels count from 0, and a unit of 1920 three-byte samples gives 5760
    // bytes.
    Bytes audioOf(unsigned int e, unsigned int channel) const
    {
        Bytes bytes(samplesOf(m_clip->ntsc, e) * m_clip->sampleSize);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(channel * 31 + e + i * 7);
        return bytes;
    }

    // Gathers the essence of count edit units beginning at start. Planted pictures have to be in
    // storedPictures before this is called.
    EditUnitExtentBufferBundle bundle(unsigned int start, unsigned int count) const
    {
        return clip_reader_test::essenceBundle(*this, m_clip->channels, start, count);
    }

    void setOperationMode(OperationMode) override {}
    std::shared_ptr<BundleList> getOptimulEditUnits(const std::vector<UnitExtent>&) override { return nullptr; }
    ByteExtent getRtmetaExtent(unsigned int e) const override { return {e * RTMETA_BLOCK, RTMETA_BLOCK}; }
    ByteExtent getAudioExtent(unsigned int e, unsigned int) const override
    {
        // Extents are in bytes within the channel's own file. At 30000/1001 with 3-byte samples,
        // edit unit 1 starts at 1602 * 3 = 4806 and is 1601 * 3 = 4803 bytes long.
        return {sampleOffsetOf(m_clip->ntsc, e) * m_clip->sampleSize,
                static_cast<long long>(samplesOf(m_clip->ntsc, e)) * m_clip->sampleSize};
    }
    ByteExtent getVideoExtent(unsigned int e) const override
    {
        // Planted pictures may differ in size, so the start is the sum of the actual sizes before
        // it and not a multiple of one fixed size.
        long long start = 0;
        for (unsigned int i = 0; i < e; ++i)
            start += static_cast<long long>(videoOf(i).size());
        return {start, static_cast<long long>(videoOf(e).size())};
    }
    ByteExtent getRtmetaExtent(const UnitExtent&) const override { return {}; }
    ByteExtent getAudioExtent(const UnitExtent&, unsigned int) const override { return {}; }
    ByteExtent getVideoExtent(const UnitExtent&) const override { return {}; }
    // Position in the five-frame cadence, counted from 1, or 0 at 25/1 where all units have equal
    // sample counts. The D-10 tests find this number in the first byte of the sound value.
    unsigned int getAudioSequence(unsigned int e) const override { return m_clip->ntsc ? e % 5 + 1 : 0; }
    unsigned int getNumberOfAudioSamples(unsigned int e) const override { return samplesOf(m_clip->ntsc, e); }
    long long getSampleOffset(unsigned int e) const override { return sampleOffsetOf(m_clip->ntsc, e); }

private:
    long long videoSize() const { return m_clip->dv ? dvStoredSize : 20 + D10_PICTURE_DATA; }

    std::shared_ptr<SDClip> m_clip;
};

// One clip with the database, essence and renderer built on it. The clip is shared, so changing it
// after makeRig() also changes what those objects see.
struct SDRig {
    std::shared_ptr<SDClip> clip;
    std::shared_ptr<FileStructureDatabase> database;
    std::shared_ptr<SDEssence> essence;
    std::shared_ptr<EditUnitRenderer> renderer;

    // The edit unit rendered with guard bytes on both sides, which must stay untouched.
    Bytes render(unsigned int e, const EditUnitExtentBufferBundle& bundle) const
    {
        // The renderer's own size decides the allocation, so the guards catch a render() that
        // writes more than getSize() promised or starts too early.
        const long long size = renderer->getSize(e);
        Bytes out(static_cast<std::size_t>(size) + 128, UNTOUCHED);
        // The returned count must equal the announced size, and the renderer gets a pointer past
        // the 64 leading guard bytes.
        EXPECT_EQ(renderer->render(e, bundle, out.data() + 64), size);
        for (std::size_t i = 0; i < 64; ++i) {
            EXPECT_EQ(out[i], UNTOUCHED);
            EXPECT_EQ(out[out.size() - 1 - i], UNTOUCHED);
        }
        return Bytes(out.begin() + 64, out.end() - 64);
    }
};

// The order matters: the renderer's creation needs the database and the essence, and all three are
// made from the same clip. Set rate, codec, kind and ANC size on the clip first.
SDRig makeRig(const std::shared_ptr<SDClip>& clip)
{
    SDRig rig;
    rig.clip = clip;
    rig.database = SDFileStructureDatabase::create(clip);
    rig.essence = std::make_shared<SDEssence>(clip);
    if (clip->dv)
        rig.renderer = DVEditUnitRenderer::create(clip, rig.database, rig.essence, clip->kind);
    else
        rig.renderer = D10EditUnitRenderer::create(clip, rig.database, rig.essence, clip->kind);
    return rig;
}

// Reads the three length bytes at offsets 17 to 19 without checking the 0x83 at offset 16. The
// result leaves out the 20 bytes of key and length.
long long lengthAt(const Bytes& bytes, long long at)
{
    return bytes[at + 17] << 16 | bytes[at + 18] << 8 | bytes[at + 19];
}

// Compares the whole key. There is no bounds check, so the caller must make sure a full key lies
// inside the buffer at this position.
bool keyAt(const Bytes& bytes, long long at, const KLVKey& key)
{
    return std::memcmp(bytes.data() + at, key.data(), KLVKey::SIZE) == 0;
}

} // namespace

// D-10 sound element

TEST(D10AudioRenderer, ChannelStatusCrcMarksLinearPcmAndNonAudioChannels)
{
    // A true flag marks a channel as not linear PCM; here channels 1 and 7. The rest share one
    // expected block, which shows that the flags are applied per channel.
    const auto renderer = D10AudioRenderer::create(8, 3, {false, true, false, false, false, false, false, true});
    for (unsigned channel = 0; channel < 8; ++channel) {
        const bool notPcm = channel == 1 || channel == 7;
        const auto& block = renderer->getChannelStatus(channel);
        EXPECT_EQ(block[0], notPcm ? 0x87 : 0x85) << channel;
        EXPECT_EQ(block[1], 0x08);
        EXPECT_EQ(block[22], 0xE0);
        // The last byte is a check value over the bytes before it, so the single bit that differs
        // in byte 0 (0x85 against 0x87) has to change it too.
        EXPECT_EQ(block[23], notPcm ? 0xA7 : 0xD2) << channel;
    }
}

// The value is 4 header bytes plus 32 bytes per sample, and the element is filled up to a multiple
// of 512. For 1920 samples that is 4 + 61440 = 61444, with key and length 61464, rounded up to 121
// * 512 = 61952.
TEST(D10AudioRenderer, ElementSizesFollowTheSamplesOfTheEditUnit)
{
    struct Case {
        std::uint32_t samples;
        long long value, whole;
    };
    // 1601 and 1602 samples end in the same whole size, so the cadence does not change the size of
    // the sound element.
    for (const Case& c : {Case{1920, 61444, 61952}, Case{1602, 51268, 51712}, Case{1601, 51236, 51712}}) {
        // One channel is supplied, yet the expected sizes are those of eight, because each sample
        // always takes eight 4-byte words.
        const auto renderer = D10AudioRenderer::create(1, 2, std::vector<bool>(8, false));
        const Bytes samples(c.samples * 2, 0x11);
        Bytes out(static_cast<std::size_t>(c.whole) + 64, UNTOUCHED);
        EXPECT_EQ(D10AudioRenderer::getElementSize(c.samples), c.whole);
        EXPECT_EQ(renderer->renderEditUnit({samples.data()}, out.data(), c.samples, 0, 0), c.whole) << c.samples;
        EXPECT_TRUE(keyAt(out, 0, D10_SOUND_ELEMENT));
        EXPECT_EQ(lengthAt(out, 0), c.value);
        EXPECT_EQ(out[20 + c.value + 16], 0x83) << "fill item follows the value";
        // The first byte past the filled element must survive, so the fill does not run over.
        EXPECT_EQ(out[static_cast<std::size_t>(c.whole)], UNTOUCHED);
    }
}

TEST(D10AudioRenderer, SampleWordsCarryValueStatusBlockStartAndParity)
{
    // Two channels of 2-byte samples: 0x8000, 0x7FFF, then a ramp; the status position starts at
    // 190, so the block starts at the third sample.
    const std::uint32_t samples = 6;
    // Samples are stored low byte first: 00 80 is 0x8000. In the 24-bit field they sit in the
    // upper 16 bits, which turns 0x8000 into 0x800000.
    Bytes ch0 = {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00};
    Bytes ch1(samples * 2, 0xFF);
    const auto renderer = D10AudioRenderer::create(2, 2, {false, true, false, false, false, false, false, false});
    Bytes data(4 + 32 * samples, UNTOUCHED);
    // The last two arguments are the cadence number 3 and the status position 190, two samples
    // before the 192-sample status block wraps.
    renderer->multiplexD10Audio({ch0.data(), ch1.data()}, data.data(), samples, 3, 190);
    // The four header bytes are 0x80 plus the cadence number, the sample count with its low byte
    // first, and 0xFF, which stays the same although only two of the eight channels have samples.
    EXPECT_EQ(data[0], 0x83);
    EXPECT_EQ(data[1], samples);
    EXPECT_EQ(data[2], 0);
    EXPECT_EQ(data[3], 0xFF);
    const std::uint32_t expected0[samples] = {0x800000, 0x7FFF00, 0x000100, 0x000200, 0x000300, 0x000400};
    for (std::uint32_t s = 0; s < samples; ++s) {
        // For s = 0 to 5 this gives 190, 191, 0, 1, 2, 3, so the block start flag is expected at s
        // = 2 in all eight channels.
        const unsigned k = (190 + s) % 192;
        for (unsigned j = 0; j < 8; ++j) {
            const AES3Word w = wordAt(data.data() + 4 + 32 * s + 4 * j);
            EXPECT_EQ(w.channel, j);
            EXPECT_EQ(w.blockStart, k == 0) << s;
            // Channels 2 to 7 have no input and must come out as zero samples while still carrying
            // their channel number, status and parity.
            EXPECT_EQ(w.sample, j == 0 ? expected0[s] : j == 1 ? 0xFFFF00u : 0u) << s << "/" << j;
            EXPECT_EQ(w.sample & 0xFF, 0u) << "bits 4-11 of 16-bit samples stay zero";
            EXPECT_EQ(w.validity + w.user, 0u);
            // Status bits are taken from the lowest bit of each byte up. Position 190 is bit 6 of
            // byte 23: set in 0xD2 for channel 0 and clear in 0xA7 for the non-PCM channel 1.
            EXPECT_EQ(w.status, (renderer->getChannelStatus(j)[k / 8] >> (k % 8)) & 1u) << s << "/" << j;
            EXPECT_TRUE(w.evenParity) << s << "/" << j;
        }
    }
}

TEST(D10AudioRenderer, ThreeByteSamplesFillTwentyFourBits)
{
    // Low byte first again: 56 34 12 reads as 0x123456. The second sample's word for channel 0
    // lies 32 bytes after the first, at 4 + 32 = 36.
    const Bytes ch0 = {0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF};
    const auto renderer = D10AudioRenderer::create(1, 3, std::vector<bool>(8, false));
    Bytes data(4 + 64);
    renderer->multiplexD10Audio({ch0.data()}, data.data(), 2, 0, 0);
    EXPECT_EQ(wordAt(data.data() + 4).sample, 0x123456u);
    EXPECT_EQ(wordAt(data.data() + 36).sample, 0xFFFFFFu);
}

TEST(D10AudioRenderer, RefusesSampleSizesOtherThanTwoAndThree)
{
    // The size has to be refused at creation, before any samples are touched, and the message must
    // name the refused value.
    for (std::uint32_t size : {0u, 1u, 4u}) {
        EXPECT_EQ(sdkFailure([&] { D10AudioRenderer::create(2, size, std::vector<bool>(8, false)); }),
                  std::make_pair(OSKO_ERROR_INTERNAL, "audio sample size = " + std::to_string(size)));
    }
}

// D-10 content packages

TEST(D10EditUnitRenderer, ContentPackageHoldsSystemItemPictureAndEightChannelSound)
{
    for (bool ntsc : {false, true}) {
        SCOPED_TRACE(ntsc ? "30000/1001" : "25/1");
        const auto clip = makeD10Clip(ntsc);
        // Fewer channels than the eight sound words, so the silent filling can be checked next to
        // real samples.
        clip->channels = 2;
        const SDRig rig = makeRig(clip);
        // Seven edit units pass the end of the five-frame cadence, so units 5 and 6 test that it
        // starts over at 1 and 2.
        const auto bundle = rig.essence->bundle(0, 7);
        for (unsigned int e = 0; e < 7; ++e) {
            const Bytes package = rig.render(e, bundle);
            EXPECT_EQ(package[0], 0x06);
            // The system item fills the first 512 bytes, so the picture element begins on the next
            // 512-byte boundary.
            const long long picture = 512;
            EXPECT_TRUE(keyAt(package, picture, D10_PICTURE_ELEMENT));
            EXPECT_EQ(lengthAt(package, picture), D10_PICTURE_DATA);
            const Bytes stored = rig.essence->videoOf(e);
            // Compares the values only, stepping over the 20 bytes of key and length on both
            // sides.
            EXPECT_TRUE(std::equal(stored.begin() + 20, stored.end(), package.begin() + picture + 20));
            // The database's picture size is the whole slot, key, length and fill included, so
            // adding it leads straight to the sound element.
            const long long sound = picture + static_cast<long long>(rig.database->getPictureSize());
            ASSERT_TRUE(keyAt(package, sound, D10_SOUND_ELEMENT)) << e;
            const std::uint32_t samples = samplesOf(ntsc, e);
            EXPECT_EQ(lengthAt(package, sound), 4 + 32 * samples);
            EXPECT_EQ(static_cast<long long>(package.size()) - sound, ntsc ? 51712 : 61952);
            EXPECT_EQ(package[sound + 20], 0x80 | (ntsc ? e % 5 + 1 : 0)) << e;
            // The first sample of channel 1 and silence in channel 2.
            const Bytes audio = rig.essence->audioOf(e, 1);
            const std::uint32_t first = audio[0] | audio[1] << 8 | audio[2] << 16;
            // Skips 20 bytes of key and length and 4 bytes of sound header; 4 more reach the word
            // of channel 1 and 8 more that of channel 2, which the clip does not have.
            EXPECT_EQ(wordAt(package.data() + sound + 24 + 4).sample, first);
            EXPECT_EQ(wordAt(package.data() + sound + 24 + 8).sample, 0u);
            // The status block runs on across edit units.
            const long long offset = sampleOffsetOf(ntsc, e);
            // Samples to go until the running count reaches a multiple of 192. At 30000/1001 unit
            // 1 starts at 1602, which leaves 66, so the block starts at sample 126. The outer
            // remainder turns 192 into 0 when a unit starts exactly on a block, as all units do at
            // 25/1.
            const long long firstStart = (192 - offset % 192) % 192;
            EXPECT_TRUE(wordAt(package.data() + sound + 24 + 32 * firstStart).blockStart) << e;
        }
    }
}

TEST(D10EditUnitRenderer, AncDataElementFollowsTheSoundForTheKindsThatCarryIt)
{
    struct Case {
        RtKind::RtMetaKindTypeValue kind;
        std::int64_t ancSize;
        bool withAnc;
    };
    for (const Case& c : {Case{RtKind::RTMETAKIND_BASIC, 0, false}, Case{RtKind::RTMETAKIND_ANC512, 512, true},
                          Case{RtKind::RTMETAKIND_ANC1024, 1024, true}}) {
        SCOPED_TRACE(c.ancSize);
        const auto clip = makeD10Clip(false);
        clip->kind = c.kind;
        // The clip's ANC size and kind have to match and be in place before the rig is built.
        clip->ancSize = c.ancSize;
        const SDRig rig = makeRig(clip);
        const Bytes package = rig.render(2, rig.essence->bundle(0, 3));
        const long long sound = 512 + static_cast<long long>(rig.database->getPictureSize());
        EXPECT_TRUE(keyAt(package, sound, D10_SOUND_ELEMENT));
        // The ANC slot adds its full 512 or 1024 bytes to the package even though the item in it
        // holds 8 bytes; the basic kind adds nothing.
        EXPECT_EQ(static_cast<long long>(package.size()), sound + 61952 + c.ancSize);
        if (c.withAnc) {
            const long long anc = sound + 61952;
            EXPECT_TRUE(keyAt(package, anc, ANC_KEY));
            EXPECT_EQ(lengthAt(package, anc), 8);
            EXPECT_EQ(Bytes(package.begin() + anc + 20, package.begin() + anc + 28), Bytes(8, 0x32));
        }
    }
}

TEST(D10EditUnitRenderer, CreationRefusesOtherRatesAndCodecs)
{
    struct Case {
        MXFRational rate;
        RVXML::NS_VIDEOCODEC::VideoCodecTypeValue codec;
        std::string message;
    };
    const Case cases[] = {
        {{24, 1}, RVXML::NS_VIDEOCODEC::VIDEOCODEC_QDT50, "edit rate = 24/1"},
        {{30, 1}, RVXML::NS_VIDEOCODEC::VIDEOCODEC_QDT50, "edit rate = 30/1"},
        {{50, 1}, RVXML::NS_VIDEOCODEC::VIDEOCODEC_QDT30, "edit rate = 50/1"},
        {{25, 1}, static_cast<RVXML::NS_VIDEOCODEC::VideoCodecTypeValue>(6), "video codec = 6"},
    };
    for (const Case& c : cases) {
        auto clip = makeD10Clip(false);
        // The rig is built while the clip is still valid, because makeRig() creates a renderer
        // itself. The clip is changed afterwards, so the second creation is the one that fails.
        const SDRig rig = makeRig(clip);
        clip->editRate = c.rate;
        clip->codec.setData(c.codec);
        EXPECT_EQ(sdkFailure([&] { D10EditUnitRenderer::create(clip, rig.database, rig.essence, clip->kind); }),
                  std::make_pair(OSKO_ERROR_INTERNAL, c.message));
    }
}

// The clip has 12 edit units, so 12 is the first number out of range. Edit unit 1 exists in the
// clip but not in the bundle, which covers units 2 to 4, and render() has to tell the two cases
// apart.
TEST(D10EditUnitRenderer, RefusesEditUnitsOutsideTheClipOrTheBundle)
{
    const SDRig rig = makeRig(makeD10Clip(false));
    const auto bundle = rig.essence->bundle(2, 3);
    Bytes out(static_cast<std::size_t>(rig.renderer->getSize(0)), UNTOUCHED);
    EXPECT_EQ(sdkFailure([&] { rig.renderer->getSize(12); }),
              std::make_pair(OSKO_ERROR_INTERNAL, std::string("edit unit number = 12/12")));
    EXPECT_EQ(sdkFailure([&] { rig.renderer->render(1, bundle, out.data()); }),
              std::make_pair(OSKO_ERROR_INTERNAL, std::string("edit unit = 1/(2,3)")));
    // The whole buffer is compared, so the range check must come before the first write.
    EXPECT_EQ(out, Bytes(out.size(), UNTOUCHED));
}

TEST(D10EditUnitRenderer, ShortAudioOrOversizedPictureFailWithinTheOutput)
{
    {
        const SDRig rig = makeRig(makeD10Clip(false));
        auto bundle = rig.essence->bundle(0, 2);
        // Takes the last byte from one channel, which belongs to edit unit 1. Unit 0 still has all
        // its samples and must render normally.
        bundle.audio[3].resize(bundle.audio[3].size() - 1, true);
        EXPECT_EQ(rig.renderer->render(0, bundle, Bytes(rig.renderer->getSize(0)).data()),
                  rig.renderer->getSize(0));
        Bytes out(static_cast<std::size_t>(rig.renderer->getSize(1)) + 64, UNTOUCHED);
        EXPECT_EQ(sdkFailure([&] { rig.renderer->render(1, bundle, out.data()); }).first, OSKO_ERROR_DATA);
        // A failed render may leave a partly written package, but it must not reach the bytes
        // behind it.
        EXPECT_EQ(Bytes(out.end() - 64, out.end()), Bytes(64, UNTOUCHED));
    }
    {
        const SDRig rig = makeRig(makeD10Clip(false));
        // The element is consistent in itself, its length field matching its 254096 value bytes,
        // but it is 4096 bytes larger than the picture size the clip reports.
        Bytes big(20 + D10_PICTURE_DATA + 4096, 0x22);
        big[16] = 0x83;
        const std::uint32_t length = D10_PICTURE_DATA + 4096;
        big[17] = static_cast<unsigned char>(length >> 16);
        big[18] = static_cast<unsigned char>(length >> 8);
        big[19] = static_cast<unsigned char>(length);
        rig.essence->storedPictures[0] = big;
        Bytes out(static_cast<std::size_t>(rig.renderer->getSize(0)) + 64, UNTOUCHED);
        // The output was sized for the regular picture, so copying the large one unchecked would
        // run on into what follows.
        EXPECT_EQ(sdkFailure([&] { rig.renderer->render(0, rig.essence->bundle(0, 1), out.data()); }).first,
                  OSKO_ERROR_DATA);
        EXPECT_EQ(Bytes(out.end() - 64, out.end()), Bytes(64, UNTOUCHED));
    }
}

// DV-DIF frame builder

namespace {

struct DVSystem {
    spms::DVLINESYSTEM lineSystem;
    int sequences;
    // Each sequence covers one and a half tracks, so 10 sequences make 15 and 12 make 18.
    long long tracksPerFrame;
    unsigned char headerByte3;
};

const DVSystem DV_SYSTEMS[] = {{spms::DV_525_60, 10, 15, 0x3F}, {spms::DV_625_50, 12, 18, 0xBF}};

// A stored picture element whose every payload byte tells where it comes from.
Bytes syntheticStoredElement(spms::DVLINESYSTEM lineSystem)
{
    Bytes element(20 + static_cast<std::size_t>(spms::difStoredValueSize(lineSystem)));
    // The second term grows by one with each 77-byte payload, so the pattern follows the payload
    // as well as the byte position.
    for (std::size_t i = 20; i < element.size(); ++i)
        element[i] = static_cast<unsigned char>((i - 20) * 13 + (i - 20) / 77);
    return element;
}

Bytes builtFrame(const DVSystem& system, std::int64_t frameNumber, const Bytes& stored, const Bytes& timecode)
{
    spms::BareFullDVFrame builder(system.lineSystem, spms::DV_25MBPS);
    Bytes frame(static_cast<std::size_t>(system.sequences) * spms::DIF_SEQUENCE_SIZE + 64, UNTOUCHED);
    // The builder is told of 64 bytes less than the buffer holds, so the guard lies beyond the
    // size it may use.
    OutputBufferImpl output(frame.data(), static_cast<std::int32_t>(frame.size() - 64));
    // The stored element is passed from its key on; the builder itself has to step over the 20
    // bytes before the payloads.
    builder.build(frameNumber, timecode.data(), timecode.data() + 4, stored.data(), &output);
    EXPECT_EQ(Bytes(frame.end() - 64, frame.end()), Bytes(64, UNTOUCHED));
    frame.resize(frame.size() - 64);
    return frame;
}

// Section type and block number of each of the 150 block positions of a sequence.
std::vector<std::pair<int, int>> blockPlan()
{
    // A sequence opens with one header, two subcode and three VAUX blocks, followed by nine groups
    // of one audio and 15 video blocks. That makes 9 audio and 135 video blocks, and 135 * 77 =
    // 10395 is the video payload of a sequence.
    std::vector<std::pair<int, int>> plan = {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {2, 2}};
    int audio = 0, video = 0;
    for (int p = 6; p < 150; ++p)
        plan.emplace_back((p - 6) % 16 == 0 ? std::make_pair(3, audio++) : std::make_pair(4, video++));
    return plan;
}

// The absolute track number spread over the sync block IDs of a subcode block.
long long trackOfSyncBlock(const unsigned char* syncBlock, int k)
{
    // Three consecutive sync blocks carry bits 0-6, 7-14 and 15-22 of the track number. For track
    // 300 the first part is 0x2C, with 5 in the low nibble and 4 in the upper three bits of the
    // high one; the second part has high = 2 and low = 0.
    const long long low = syncBlock[0] & 0x0F, high = syncBlock[1] >> 4;
    switch (k % 3) {
    case 0:
        return (high >> 1) | low << 3;
    case 1:
        return high << 7 | low << 11;
    default:
        return high << 15 | low << 19;
    }
}

} // namespace

TEST(DIFFrameBuilder, BlocksCarryTheirIdsPayloadsAndGeneratedSections)
{
    const Bytes timecode = ltcBytes(7);
    const auto plan = blockPlan();
    for (const DVSystem& system : DV_SYSTEMS) {
        SCOPED_TRACE(system.sequences);
        const Bytes stored = syntheticStoredElement(system.lineSystem);
        const Bytes frame = builtFrame(system, 0, stored, timecode);
        const unsigned char* value = stored.data() + 20;
        const unsigned char* vaux = value + spms::difStoredVauxOffset(system.lineSystem);
        for (int q = 0; q < system.sequences; ++q) {
            for (int p = 0; p < 150; ++p) {
                const unsigned char* block = frame.data() + q * 12000 + p * 80;
                const int type = plan[p].first, number = plan[p].second;
                // The section type takes the top three bits and the lower five are set, so a VAUX
                // block starts with 0x5F and a video block with 0x9F. The ID checks are ASSERTs
                // because one misplaced block would make all later comparisons fail too.
                ASSERT_EQ(block[0], type * 32 + 0x1F) << q << "/" << p;
                ASSERT_EQ(block[1], q * 16 + 7) << q << "/" << p;
                ASSERT_EQ(block[2], number) << q << "/" << p;
                if (type == 0) {
                    const Bytes header = {system.headerByte3, 0x08, 0x78, 0x78, 0x78};
                    EXPECT_EQ(Bytes(block + 3, block + 8), header);
                    EXPECT_EQ(Bytes(block + 8, block + 80), Bytes(72, 0xFF));
                } else if (type == 2) {
                    // VAUX payloads lie together after all video payloads, three per sequence, so
                    // sequence 2 block 1 is payload 7.
                    EXPECT_EQ(0, std::memcmp(block + 3, vaux + (3 * q + number) * 77, 77)) << q << "/" << number;
                } else if (type == 3) {
                    // The DIF audio blocks hold no recorded sound: five 0xFF bytes and then zeros.
                    EXPECT_EQ(Bytes(block + 3, block + 8), Bytes(5, 0xFF));
                    EXPECT_EQ(Bytes(block + 8, block + 80), Bytes(72, 0x00));
                } else if (type == 4) {
                    ASSERT_EQ(0, std::memcmp(block + 3, value + q * 10395 + number * 77, 77)) << q << "/" << number;
                }
            }
        }
    }
}

TEST(DIFFrameBuilder, SubcodeCarriesTrackNumbersFlagsAndPacks)
{
    const Bytes timecode = ltcBytes(9); // with the drop-frame flag in its frames byte
    for (const DVSystem& system : DV_SYSTEMS) {
        const Bytes stored = syntheticStoredElement(system.lineSystem);
        // Frame 70000 pushes the track number past a million, so the middle and upper parts of the
        // number are non-zero too; frames 0 and 1 only reach the lowest part.
        for (std::int64_t f : {0, 1, 70000}) {
            SCOPED_TRACE(std::to_string(system.sequences) + " frame " + std::to_string(f));
            const Bytes frame = builtFrame(system, f, stored, timecode);
            for (int q = 0; q < system.sequences; ++q) {
                const bool fr = q < system.sequences / 2;
                // Counts one and a half tracks per sequence, rounded up: sequences 0, 1, 2, 3
                // start at tracks 0, 2, 3, 5. In 625/50, frame 1 sequence 3 has track 18 + 5 = 23.
                const long long track = f * system.tracksPerFrame + q + (q + 1) / 2;
                for (int k = 0; k < 12; ++k) {
                    // The twelve sync blocks are split over block positions 1 and 2, six in each.
                    // They follow the 3-byte ID and are 8 bytes long.
                    const unsigned char* sync = frame.data() + q * 12000 + (1 + k / 6) * 80 + 3 + (k % 6) * 8;
                    EXPECT_EQ(sync[0] >> 7, fr ? 1 : 0);
                    EXPECT_EQ(sync[0] & 0x70, (k == 0 || k == 6 || k == 11) ? 0x00 : 0x70) << k;
                    EXPECT_EQ(sync[1] & 0x0F, k);
                    EXPECT_EQ(sync[2], 0xFF);
                    const long long part = trackOfSyncBlock(sync, k);
                    const long long mask = k % 3 == 0 ? 0x7F : k % 3 == 1 ? 0x7F80 : 0x7F8000;
                    EXPECT_EQ(part, track & mask) << q << "/" << k;
                    // In the first half of the frame the packs repeat as time code, binary groups,
                    // time code. In the second half every third sync block has the time code and
                    // the others stay 0xFF.
                    Bytes pack(5, 0xFF);
                    if (k % 3 == 0 || (fr && k % 3 == 2))
                        pack = {0x13, timecode[0], timecode[1], timecode[2], timecode[3]};
                    else if (fr)
                        pack = {0x14, timecode[4], timecode[5], timecode[6], timecode[7]};
                    EXPECT_EQ(Bytes(sync + 3, sync + 8), pack) << q << "/" << k;
                }
                // Six sync blocks end at byte 3 + 6 * 8 = 51 of the subcode block, which leaves 29
                // bytes of filling.
                EXPECT_EQ(Bytes(frame.data() + q * 12000 + 80 + 51, frame.data() + q * 12000 + 160),
                          Bytes(29, 0xFF));
            }
        }
    }
}

TEST(DIFFrameBuilder, NullPointersAreAssertionFailures)
{
    spms::BareFullDVFrame builder(spms::DV_625_50, spms::DV_25MBPS);
    Bytes frame(144000);
    OutputBufferImpl output(frame.data(), 144000);
    const Bytes timecode(8, 0);
    const Bytes stored = syntheticStoredElement(spms::DV_625_50);
    // Each call passes a single null pointer with the other arguments valid, so the exception can
    // only come from that one check.
    EXPECT_THROW(builder.build(0, nullptr, timecode.data(), stored.data(), &output), util::assertion_failure);
    EXPECT_THROW(builder.build(0, timecode.data(), timecode.data(), nullptr, &output), util::assertion_failure);
    EXPECT_THROW(builder.build(0, timecode.data(), timecode.data(), stored.data(), nullptr), util::assertion_failure);
    const unsigned char binaryGroup[4] = {0, 0, 0, 0};
    spms::CDIFSequence sequence(spms::DV_625_50, spms::DV_CHANNEL_0, binaryGroup, 0);
    EXPECT_THROW(sequence.getDIFVideoSection(frame.data(), nullptr, 0), util::assertion_failure);
    EXPECT_THROW(sequence.getDIFHeaderSection(nullptr), util::assertion_failure);
}

// DV content packages

namespace {

// ffmpeg's DV frames of a 25 Mbit/s clip: 625/50 4:2:0 or 525/60 4:1:1.
std::vector<Bytes> ffmpegDVFrames(const klvmxf_testing::TemporaryFolder& folder, bool ntsc, int frames)
{
    // The pixel format decides the DV flavour, 4:1:1 for 525/60 and 4:2:0 for 625/50. The file
    // stays in the folder as source.dv, which the caller decodes again later, so the folder must
    // outlive that use.
    const std::string arguments = std::string("-f lavfi -i testsrc=size=") +
                                  (ntsc ? "720x480:rate=30000/1001" : "720x576:rate=25") + " -frames:v " +
                                  std::to_string(frames) + " -pix_fmt " + (ntsc ? "yuv411p" : "yuv420p") +
                                  " -c:v dvvideo -an -f dv";
    const std::string bytes = klvmxf_testing::readFile(klvmxf_testing::writeFfmpegFile(folder, "source.dv", arguments));
    const std::size_t frameSize = ntsc ? 120000 : 144000;
    std::vector<Bytes> out;
    // A cut-off last frame is dropped, so the caller has to check the number of frames it gets.
    for (std::size_t at = 0; at + frameSize <= bytes.size(); at += frameSize)
        out.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + frameSize));
    return out;
}

// The stored picture element the recorder keeps of a DV frame: video payloads sequence by
// sequence, then the VAUX payloads.
Bytes storedElementOf(const Bytes& frame, spms::DVLINESYSTEM lineSystem)
{
    // Works opposite to the frame builder: it keeps the video and VAUX payloads without their
    // 3-byte IDs and drops header, subcode and audio blocks, which the renderer has to generate
    // again.
    Bytes element(20 + static_cast<std::size_t>(spms::difStoredValueSize(lineSystem)), 0);
    std::memcpy(element.data(), DV_COMPOUND_FRAME_WRAP_ELEMENT.data(), 16);
    const std::size_t length = element.size() - 20;
    element[16] = 0x83;
    element[17] = static_cast<unsigned char>(length >> 16);
    element[18] = static_cast<unsigned char>(length >> 8);
    element[19] = static_cast<unsigned char>(length);
    unsigned char* value = element.data() + 20;
    const auto plan = blockPlan();
    for (int q = 0; q < spms::difSequencesPerFrame(lineSystem); ++q) {
        for (int p = 0; p < 150; ++p) {
            const unsigned char* block = frame.data() + q * 12000 + p * 80;
            if (plan[p].first == 4)
                std::memcpy(value + q * 10395 + plan[p].second * 77, block + 3, 77);
            else if (plan[p].first == 2)
                std::memcpy(value + spms::difStoredVauxOffset(lineSystem) + (3 * q + plan[p].second) * 77, block + 3,
                            77);
        }
    }
    return element;
}

// What ffmpeg prints decoding the file: its errors and the checksums of the decoded pictures.
std::string ffmpegDecoded(const std::string& file)
{
    std::string output;
    // Errors are merged into the same stream as the checksums, so one string holds both and any
    // complaint changes the result.
    FILE* pipe = popen(("ffmpeg -v error -threads 1 -i '" + file + "' -f framemd5 - 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return "ffmpeg did not start";
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    // Closing also reports the exit status, so a run that fails without printing anything still
    // leaves a trace.
    if (pclose(pipe) != 0)
        output += "ffmpeg failed";
    return output;
}

} // namespace

TEST(DVEditUnitRenderer, RebuiltFramesEqualFfmpegsVideoAndVauxBlocksAndDecode)
{
    for (bool ntsc : {false, true}) {
        SCOPED_TRACE(ntsc ? "525/60" : "625/50");
        klvmxf_testing::TemporaryFolder folder;
        const std::vector<Bytes> source = ffmpegDVFrames(folder, ntsc, 3);
        // Must be an ASSERT, since the loops below index three source frames.
        ASSERT_EQ(source.size(), 3u);
        const auto lineSystem = ntsc ? spms::DV_525_60 : spms::DV_625_50;
        const auto clip = makeDVClip(ntsc);
        clip->frames = 3;
        clip->sampleSize = 2;
        const SDRig rig = makeRig(clip);
        for (unsigned int e = 0; e < 3; ++e)
            rig.essence->storedPictures[e] = storedElementOf(source[e], lineSystem);
        const auto bundle = rig.essence->bundle(0, 3);
        const long long frameSize = ntsc ? 120000 : 144000;
        const auto plan = blockPlan();
        std::string rebuilt;
        for (unsigned int e = 0; e < 3; ++e) {
            const Bytes package = rig.render(e, bundle);
            ASSERT_TRUE(keyAt(package, 512, DV_COMPOUND_FRAME_WRAP_ELEMENT));
            EXPECT_EQ(package[512 + 16], 0x83);
            EXPECT_EQ(lengthAt(package, 512), frameSize);
            const unsigned char* frame = package.data() + 532;
            const unsigned char* original = source[e].data();
            for (int q = 0; q < (ntsc ? 10 : 12); ++q) {
                for (int p = 0; p < 150; ++p) {
                    // Header, subcode and audio blocks are built anew and may differ from
                    // ffmpeg's, so they are left out here.
                    if (plan[p].first != 2 && plan[p].first != 4)
                        continue;
                    const unsigned char* mine = frame + q * 12000 + p * 80;
                    const unsigned char* theirs = original + q * 12000 + p * 80;
                    // From the first ID byte only the section type is compared, as its lower bits
                    // may differ. The 79 bytes after it cover sequence number, block number and
                    // payload.
                    EXPECT_EQ(mine[0] >> 5, theirs[0] >> 5);
                    ASSERT_EQ(0, std::memcmp(mine + 1, theirs + 1, 79)) << e << "/" << q << "/" << p;
                }
            }
            // The fill item after the frame closes the picture slot.
            const long long fill = 532 + frameSize;
            // The fill item's 20 bytes and its value must end exactly where the picture slot does,
            // leaving no gap before the sound.
            EXPECT_EQ(512 + static_cast<long long>(rig.database->getPictureSize()), fill + 20 + lengthAt(package, fill));
            rebuilt.append(reinterpret_cast<const char*>(frame), static_cast<std::size_t>(frameSize));
        }
        const std::string path = (folder.path() / "rebuilt.dv").string();
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(rebuilt.data(), 1, rebuilt.size(), file);
        std::fclose(file);
        // ffmpeg's decoder is lenient: the decoded pictures must equal those of its own file.
        const std::string decoded = ffmpegDecoded(path);
        // Two runs failing alike would also compare equal, so the next two checks demand that no
        // error was printed and that a picture of the right size was decoded.
        EXPECT_EQ(decoded, ffmpegDecoded((folder.path() / "source.dv").string()));
        EXPECT_EQ(decoded.find("rror"), std::string::npos) << decoded;
        EXPECT_NE(decoded.find(ntsc ? "720x480" : "720x576"), std::string::npos) << decoded;
    }
}

TEST(DVEditUnitRenderer, SoundElementsFollowThePictureSlotPerChannel)
{
    const auto clip = makeDVClip(false);
    clip->frames = 2;
    const SDRig rig = makeRig(clip);
    const Bytes package = rig.render(1, rig.essence->bundle(0, 2));
    long long at = 512 + static_cast<long long>(rig.database->getPictureSize());
    for (unsigned c = 0; c < 4; ++c) {
        // The byte 4 is the number of sound elements and the last byte the channel's number, so
        // each channel has a key of its own.
        const KLVKey key{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, 4, 0x03,
                         static_cast<unsigned char>(c)};
        ASSERT_TRUE(keyAt(package, at, key)) << c;
        const Bytes audio = rig.essence->audioOf(1, c);
        EXPECT_EQ(lengthAt(package, at), static_cast<long long>(audio.size()));
        EXPECT_TRUE(std::equal(audio.begin(), audio.end(), package.begin() + at + 20)) << c;
        // Each element is rounded up to 512 bytes with room kept for the 20 bytes of a fill item.
        // 5760 audio bytes need 5800 in all and take 12 * 512 = 6144.
        at += (20 + static_cast<long long>(audio.size()) + 20 + 511) / 512 * 512;
    }
    EXPECT_EQ(at, static_cast<long long>(package.size()));
}

TEST(DVEditUnitRenderer, StoredElementWithoutItsPayloadsFailsBeforeWriting)
{
    const auto clip = makeDVClip(false);
    clip->frames = 2;
    const SDRig rig = makeRig(clip);
    // An empty element, one with room for nothing but key and length, and one a single byte short
    // of the needed size.
    for (long long size : {0LL, 20LL, rig.essence->dvStoredSize - 1}) {
        rig.essence->storedPictures[1] = Bytes(static_cast<std::size_t>(size), 0x44);
        const auto bundle = rig.essence->bundle(0, 2);
        Bytes out(static_cast<std::size_t>(rig.renderer->getSize(1)) + 64, UNTOUCHED);
        EXPECT_EQ(sdkFailure([&] { rig.renderer->render(1, bundle, out.data()); }).first, OSKO_ERROR_DATA) << size;
        // The system item in the first 512 bytes may already have been written; from the picture
        // element on nothing may be.
        EXPECT_EQ(Bytes(out.begin() + 512, out.end()), Bytes(out.size() - 512, UNTOUCHED)) << size;
    }
}

TEST(DVEditUnitRenderer, EditUnitsRenderedOnTwoThreadsKeepTheirOwnTimeCodes)
{
    const auto clip = makeDVClip(false);
    clip->frames = 2;
    const SDRig rig = makeRig(clip);
    const auto bundle = rig.essence->bundle(0, 2);
    // The expected packages are rendered one after the other first, so they cannot be affected by
    // the threads running at once.
    const Bytes expected[2] = {rig.render(0, bundle), rig.render(1, bundle)};
    // A plain array gives each thread its own element to write. A std::vector<bool> would pack
    // both flags into shared storage and make the writes race.
    bool same[2] = {true, true};
    auto renderRepeatedly = [&](unsigned int e) {
        // Each thread has its own output buffer and shares just the renderer and the bundle, so a
        // difference points to state kept in those.
        Bytes out(expected[e].size());
        for (int i = 0; i < 20; ++i) {
            rig.renderer->render(e, bundle, out.data());
            // Once false it stays false, so a single bad package among the 20 is not hidden by
            // later good ones.
            same[e] = same[e] && out == expected[e];
        }
    };
    std::thread first(renderRepeatedly, 0u);
    std::thread second(renderRepeatedly, 1u);
    // Both threads must be joined before the flags are read and before the buffers they refer to
    // go out of scope.
    first.join();
    second.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}
