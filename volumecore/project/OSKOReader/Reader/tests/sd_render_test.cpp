// Tests of the D-10 and DV edit-unit renderers, the D-10 sound element and the DV-DIF frame
// builder, on synthetic clips and on DV frames that ffmpeg writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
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

#include "sdk_failure.h"

using namespace OSKOCORE;
using namespace OSKOCORE::NS_ClipReader;
using clip_reader_test::sdkFailure;
using Bytes = std::vector<unsigned char>;
namespace RtKind = OSKOCORE::RVXML::NS_RTMETAKIND;

namespace {

constexpr unsigned char UNTOUCHED = 0xEE;
constexpr long long RTMETA_BLOCK = 512;
constexpr std::uint32_t D10_PICTURE_DATA = 250000;

// One sound word of a D-10 element, taken apart.
struct AES3Word {
    unsigned channel;
    bool blockStart;
    std::uint32_t sample; // 24 bits
    unsigned validity, user, status;
    bool evenParity;
};

AES3Word wordAt(const unsigned char* at)
{
    const std::uint32_t w = at[0] | at[1] << 8 | at[2] << 16 | std::uint32_t{at[3]} << 24;
    unsigned ones = 0;
    for (int bit = 4; bit < 32; ++bit)
        ones += (w >> bit) & 1;
    return {w & 7, ((w >> 3) & 1) != 0, (w >> 4) & 0xFFFFFF, (w >> 28) & 1, (w >> 29) & 1, (w >> 30) & 1,
            ones % 2 == 0};
}

// The samples per edit unit of 48 kHz audio at 25/1 and 30000/1001.
std::uint32_t samplesOf(bool ntsc, unsigned int e)
{
    static const std::uint32_t fiveFrames[5] = {1602, 1601, 1602, 1601, 1602};
    return ntsc ? fiveFrames[e % 5] : 1920;
}

long long sampleOffsetOf(bool ntsc, unsigned int e)
{
    long long offset = 0;
    for (unsigned int i = 0; i < e; ++i)
        offset += samplesOf(ntsc, i);
    return offset;
}

Bytes ltcBytes(unsigned int e)
{
    const unsigned f = e % 25;
    return {static_cast<unsigned char>(0x40 | (f / 10) << 4 | (f % 10)), 0x12, 0x34, 0x10, 0xA1, 0xB2, 0xC3, 0xD4};
}

// A D-10 or DV clip as the renderers and the database see it.
class SDClip : public MetadataPreprocessor {
public:
    bool dv = false;
    bool ntsc = false;
    MXFRational editRate{25, 1};
    std::uint32_t frames = 12;
    std::uint32_t channels = 4;
    std::uint32_t sampleSize = 3;
    std::vector<bool> nonPcm;
    RtKind::RtMetaKindTypeValue kind = RtKind::RTMETAKIND_BASIC;
    Bytes headerMetadata = Bytes(1000, 0);
    std::vector<PictureTableElement> pictures;
    Bytes noKlv;
    RVXML::VideoCodecType codec;
    RVXML::AudioCodecType audioCodec;

    std::uint32_t getGopPrechargeBegin(bool) const override { return 0; }
    std::uint32_t getNumberOfFrames(bool) const override { return frames; }
    std::uint32_t getGopPrecharge(bool) const override { return 0; }
    std::uint32_t getEffectiveDuration(bool) const override { return 0; }
    MXFRational getEditRate() const override { return editRate; }
    std::uint32_t getNumberOfAudioChannels() const override { return channels; }
    UMID getMpUmid() const override { return UMID(); }
    std::uint64_t getHeaderMetadataSize() const override { return headerMetadata.size(); }
    const std::vector<unsigned char>& getHeaderMetadata() const override { return headerMetadata; }
    std::uint32_t getReferenceAnnulusLength() const override { return 0; }
    MXFRational getAspectRatio() const override { return {4, 3}; }
    std::wstring getRtmetaFileName() const override { return L""; }
    std::int64_t getRtMetadataHeaderSize() const override { return 0; }
    std::uint32_t getRtmetaEditUnitSize() const override { return RTMETA_BLOCK; }
    UMID getAudioUmid(unsigned int) const override { return UMID(); }
    std::wstring getAudioFileName(unsigned int) const override { return L""; }
    std::int64_t getAudioHeaderSize(unsigned int) const override { return 0; }
    const RVXML::AudioCodecType& getAudioCodec(unsigned int) const override { return audioCodec; }
    bool isNonLPCM(unsigned int ch) const override { return ch < nonPcm.size() && nonPcm[ch]; }
    std::uint32_t getAudioSampleSize(unsigned int) const override { return sampleSize; }
    MXFRational getAudioSampleRate(unsigned int) const override { return {48000, 1}; }
    std::uint32_t getAudioTrackDestination(unsigned int ch) const override { return ch + 1; }
    UMID getVideoUmid() const override { return UMID(); }
    std::wstring getVideoFileName() const override { return L""; }
    std::int64_t getVideoHeaderSize() const override { return 0; }
    const RVXML::VideoCodecType& getVideoCodec() const override { return codec; }
    bool isD10() const override { return !dv; }
    bool isDV() const override { return dv; }
    bool isZorvIntra() const override { return false; }
    bool isSD() const override { return true; }
    bool isHD() const override { return false; }
    bool isHD422() const override { return false; }
    bool isHD420_720P() const override { return false; }
    std::uint64_t getPictureEditUnitSize() const override { return 0; }
    std::uint32_t getPictureDataSize(unsigned int) const override { return dv ? 0 : D10_PICTURE_DATA; }
    std::uint32_t getMaxGop() const override { return 1; }
    std::uint32_t getBPictureCount() const override { return 0; }
    const PictureTableElement& getPictureTable(unsigned int index) const override { return pictures.at(index); }
    const std::vector<PictureTableElement>& getPictureTableArray() const override { return pictures; }
    const std::vector<unsigned char>& getKlvMetadata(unsigned int) const override { return noKlv; }
    std::int64_t getS436MDataSize() const override { return 0; }
    MXFUID getIndexInstanceUID(unsigned long) const override { return MXFUID(); }
    std::uint8_t getFillerVersion() const override { return 1; }
    bool isProgressive() const override { return false; }
};

std::shared_ptr<SDClip> makeD10Clip(bool ntsc)
{
    auto clip = std::make_shared<SDClip>();
    clip->ntsc = ntsc;
    clip->editRate = ntsc ? MXFRational{30000, 1001} : MXFRational{25, 1};
    clip->codec.setData(RVXML::NS_VIDEOCODEC::VIDEOCODEC_QDT50);
    return clip;
}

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
    long long dvStoredSize = 20 + spms::difStoredValueSize(spms::DV_625_50);

    Bytes rtmetaOf(unsigned int e) const
    {
        Bytes block(RTMETA_BLOCK, 0);
        const Bytes ltc = ltcBytes(e);
        std::copy(ltc.begin(), ltc.end(), block.begin() + 12);
        return block;
    }

    Bytes videoOf(unsigned int e) const
    {
        const auto found = storedPictures.find(e);
        if (found != storedPictures.end())
            return found->second;
        Bytes element(static_cast<std::size_t>(videoSize()), 0);
        const std::uint32_t length = static_cast<std::uint32_t>(element.size() - 20);
        element[16] = 0x83;
        element[17] = static_cast<unsigned char>(length >> 16);
        element[18] = static_cast<unsigned char>(length >> 8);
        element[19] = static_cast<unsigned char>(length);
        for (std::size_t i = 20; i < element.size(); ++i)
            element[i] = static_cast<unsigned char>(e * 3 + i);
        return element;
    }

    Bytes audioOf(unsigned int e, unsigned int channel) const
    {
        Bytes bytes(samplesOf(m_clip->ntsc, e) * m_clip->sampleSize);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(channel * 31 + e + i * 7);
        return bytes;
    }

    EditUnitExtentBufferBundle bundle(unsigned int start, unsigned int count) const
    {
        EditUnitExtentBufferBundle b;
        b.editUnits = {start, count};
        std::vector<Bytes> rt, video;
        std::vector<std::vector<Bytes>> audio(m_clip->channels);
        for (unsigned int e = start; e < start + count; ++e) {
            rt.push_back(rtmetaOf(e));
            video.push_back(videoOf(e));
            for (unsigned int c = 0; c < m_clip->channels; ++c)
                audio[c].push_back(audioOf(e, c));
        }
        b.rtmeta = joined(rt);
        b.video = joined(video);
        for (const auto& channel : audio)
            b.audio.push_back(joined(channel));
        return b;
    }

    void setOperationMode(OperationMode) override {}
    std::shared_ptr<BundleList> getOptimulEditUnits(const std::vector<UnitExtent>&) override { return nullptr; }
    ByteExtent getRtmetaExtent(unsigned int e) const override { return {e * RTMETA_BLOCK, RTMETA_BLOCK}; }
    ByteExtent getAudioExtent(unsigned int e, unsigned int) const override
    {
        return {sampleOffsetOf(m_clip->ntsc, e) * m_clip->sampleSize,
                static_cast<long long>(samplesOf(m_clip->ntsc, e)) * m_clip->sampleSize};
    }
    ByteExtent getVideoExtent(unsigned int e) const override
    {
        long long start = 0;
        for (unsigned int i = 0; i < e; ++i)
            start += static_cast<long long>(videoOf(i).size());
        return {start, static_cast<long long>(videoOf(e).size())};
    }
    ByteExtent getRtmetaExtent(const UnitExtent&) const override { return {}; }
    ByteExtent getAudioExtent(const UnitExtent&, unsigned int) const override { return {}; }
    ByteExtent getVideoExtent(const UnitExtent&) const override { return {}; }
    unsigned int getAudioSequence(unsigned int e) const override { return m_clip->ntsc ? e % 5 + 1 : 0; }
    unsigned int getNumberOfAudioSamples(unsigned int e) const override { return samplesOf(m_clip->ntsc, e); }
    long long getSampleOffset(unsigned int e) const override { return sampleOffsetOf(m_clip->ntsc, e); }

private:
    long long videoSize() const { return m_clip->dv ? dvStoredSize : 20 + D10_PICTURE_DATA; }

    static EssenceBytes joined(const std::vector<Bytes>& parts)
    {
        std::size_t size = 0;
        for (const Bytes& part : parts)
            size += part.size();
        EssenceBytes out(size);
        std::size_t at = 0;
        for (const Bytes& part : parts)
            for (unsigned char byte : part)
                out[at++] = byte;
        return out;
    }

    std::shared_ptr<SDClip> m_clip;
};

struct SDRig {
    std::shared_ptr<SDClip> clip;
    std::shared_ptr<FileStructureDatabase> database;
    std::shared_ptr<SDEssence> essence;
    std::shared_ptr<EditUnitRenderer> renderer;

    // The edit unit rendered with guard bytes on both sides, which must stay untouched.
    Bytes render(unsigned int e, const EditUnitExtentBufferBundle& bundle) const
    {
        const long long size = renderer->getSize(e);
        Bytes out(static_cast<std::size_t>(size) + 128, UNTOUCHED);
        EXPECT_EQ(renderer->render(e, bundle, out.data() + 64), size);
        for (std::size_t i = 0; i < 64; ++i) {
            EXPECT_EQ(out[i], UNTOUCHED);
            EXPECT_EQ(out[out.size() - 1 - i], UNTOUCHED);
        }
        return Bytes(out.begin() + 64, out.end() - 64);
    }
};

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

long long lengthAt(const Bytes& bytes, long long at)
{
    return bytes[at + 17] << 16 | bytes[at + 18] << 8 | bytes[at + 19];
}

bool keyAt(const Bytes& bytes, long long at, const KLVKey& key)
{
    return std::memcmp(bytes.data() + at, key.data(), KLVKey::SIZE) == 0;
}

} // namespace

// D-10 sound element

TEST(D10AudioRenderer, ChannelStatusCrcMarksLinearPcmAndNonAudioChannels)
{
    const auto renderer = D10AudioRenderer::create(8, 3, {false, true, false, false, false, false, false, true});
    for (unsigned channel = 0; channel < 8; ++channel) {
        const bool notPcm = channel == 1 || channel == 7;
        const auto& block = renderer->getChannelStatus(channel);
        EXPECT_EQ(block[0], notPcm ? 0x87 : 0x85) << channel;
        EXPECT_EQ(block[1], 0x08);
        EXPECT_EQ(block[22], 0xE0);
        EXPECT_EQ(block[23], notPcm ? 0xA7 : 0xD2) << channel;
    }
}

TEST(D10AudioRenderer, ElementSizesFollowTheSamplesOfTheEditUnit)
{
    struct Case {
        std::uint32_t samples;
        long long value, whole;
    };
    for (const Case& c : {Case{1920, 61444, 61952}, Case{1602, 51268, 51712}, Case{1601, 51236, 51712}}) {
        const auto renderer = D10AudioRenderer::create(1, 2, std::vector<bool>(8, false));
        const Bytes samples(c.samples * 2, 0x11);
        Bytes out(static_cast<std::size_t>(c.whole) + 64, UNTOUCHED);
        EXPECT_EQ(D10AudioRenderer::getElementSize(c.samples), c.whole);
        EXPECT_EQ(renderer->renderEditUnit({samples.data()}, out.data(), c.samples, 0, 0), c.whole) << c.samples;
        EXPECT_TRUE(keyAt(out, 0, D10_SOUND_ELEMENT));
        EXPECT_EQ(lengthAt(out, 0), c.value);
        EXPECT_EQ(out[20 + c.value + 16], 0x83) << "fill item follows the value";
        EXPECT_EQ(out[static_cast<std::size_t>(c.whole)], UNTOUCHED);
    }
}

TEST(D10AudioRenderer, SampleWordsCarryValueStatusBlockStartAndParity)
{
    // Two channels of 2-byte samples: 0x8000, 0x7FFF, then a ramp; the status position starts at
    // 190, so the block starts at the third sample.
    const std::uint32_t samples = 6;
    Bytes ch0 = {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00};
    Bytes ch1(samples * 2, 0xFF);
    const auto renderer = D10AudioRenderer::create(2, 2, {false, true, false, false, false, false, false, false});
    Bytes data(4 + 32 * samples, UNTOUCHED);
    renderer->multiplexD10Audio({ch0.data(), ch1.data()}, data.data(), samples, 3, 190);
    EXPECT_EQ(data[0], 0x83);
    EXPECT_EQ(data[1], samples);
    EXPECT_EQ(data[2], 0);
    EXPECT_EQ(data[3], 0xFF);
    const std::uint32_t expected0[samples] = {0x800000, 0x7FFF00, 0x000100, 0x000200, 0x000300, 0x000400};
    for (std::uint32_t s = 0; s < samples; ++s) {
        const unsigned k = (190 + s) % 192;
        for (unsigned j = 0; j < 8; ++j) {
            const AES3Word w = wordAt(data.data() + 4 + 32 * s + 4 * j);
            EXPECT_EQ(w.channel, j);
            EXPECT_EQ(w.blockStart, k == 0) << s;
            EXPECT_EQ(w.sample, j == 0 ? expected0[s] : j == 1 ? 0xFFFF00u : 0u) << s << "/" << j;
            EXPECT_EQ(w.sample & 0xFF, 0u) << "bits 4-11 of 16-bit samples stay zero";
            EXPECT_EQ(w.validity + w.user, 0u);
            EXPECT_EQ(w.status, (renderer->getChannelStatus(j)[k / 8] >> (k % 8)) & 1u) << s << "/" << j;
            EXPECT_TRUE(w.evenParity) << s << "/" << j;
        }
    }
}

TEST(D10AudioRenderer, ThreeByteSamplesFillTwentyFourBits)
{
    const Bytes ch0 = {0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF};
    const auto renderer = D10AudioRenderer::create(1, 3, std::vector<bool>(8, false));
    Bytes data(4 + 64);
    renderer->multiplexD10Audio({ch0.data()}, data.data(), 2, 0, 0);
    EXPECT_EQ(wordAt(data.data() + 4).sample, 0x123456u);
    EXPECT_EQ(wordAt(data.data() + 36).sample, 0xFFFFFFu);
}

TEST(D10AudioRenderer, RefusesSampleSizesOtherThanTwoAndThree)
{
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
        clip->channels = 2;
        const SDRig rig = makeRig(clip);
        const auto bundle = rig.essence->bundle(0, 7);
        for (unsigned int e = 0; e < 7; ++e) {
            const Bytes package = rig.render(e, bundle);
            EXPECT_EQ(package[0], 0x06);
            const long long picture = 512;
            EXPECT_TRUE(keyAt(package, picture, D10_PICTURE_ELEMENT));
            EXPECT_EQ(lengthAt(package, picture), D10_PICTURE_DATA);
            const Bytes stored = rig.essence->videoOf(e);
            EXPECT_TRUE(std::equal(stored.begin() + 20, stored.end(), package.begin() + picture + 20));
            const long long sound = picture + static_cast<long long>(rig.database->getPictureSize());
            ASSERT_TRUE(keyAt(package, sound, D10_SOUND_ELEMENT)) << e;
            const std::uint32_t samples = samplesOf(ntsc, e);
            EXPECT_EQ(lengthAt(package, sound), 4 + 32 * samples);
            EXPECT_EQ(static_cast<long long>(package.size()) - sound, ntsc ? 51712 : 61952);
            EXPECT_EQ(package[sound + 20], 0x80 | (ntsc ? e % 5 + 1 : 0)) << e;
            // The first sample of channel 1 and silence in channel 2.
            const Bytes audio = rig.essence->audioOf(e, 1);
            const std::uint32_t first = audio[0] | audio[1] << 8 | audio[2] << 16;
            EXPECT_EQ(wordAt(package.data() + sound + 24 + 4).sample, first);
            EXPECT_EQ(wordAt(package.data() + sound + 24 + 8).sample, 0u);
            // The status block runs on across edit units.
            const long long offset = sampleOffsetOf(ntsc, e);
            const long long firstStart = (192 - offset % 192) % 192;
            EXPECT_TRUE(wordAt(package.data() + sound + 24 + 32 * firstStart).blockStart) << e;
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
        const SDRig rig = makeRig(clip);
        clip->editRate = c.rate;
        clip->codec.setData(c.codec);
        EXPECT_EQ(sdkFailure([&] { D10EditUnitRenderer::create(clip, rig.database, rig.essence, clip->kind); }),
                  std::make_pair(OSKO_ERROR_INTERNAL, c.message));
    }
}

TEST(D10EditUnitRenderer, RefusesEditUnitsOutsideTheClipOrTheBundle)
{
    const SDRig rig = makeRig(makeD10Clip(false));
    const auto bundle = rig.essence->bundle(2, 3);
    Bytes out(static_cast<std::size_t>(rig.renderer->getSize(0)), UNTOUCHED);
    EXPECT_EQ(sdkFailure([&] { rig.renderer->getSize(12); }),
              std::make_pair(OSKO_ERROR_INTERNAL, std::string("edit unit number = 12/12")));
    EXPECT_EQ(sdkFailure([&] { rig.renderer->render(1, bundle, out.data()); }),
              std::make_pair(OSKO_ERROR_INTERNAL, std::string("edit unit = 1/(2,3)")));
    EXPECT_EQ(out, Bytes(out.size(), UNTOUCHED));
}

TEST(D10EditUnitRenderer, ShortAudioOrOversizedPictureFailWithinTheOutput)
{
    {
        const SDRig rig = makeRig(makeD10Clip(false));
        auto bundle = rig.essence->bundle(0, 2);
        bundle.audio[3].resize(bundle.audio[3].size() - 1, true);
        EXPECT_EQ(rig.renderer->render(0, bundle, Bytes(rig.renderer->getSize(0)).data()),
                  rig.renderer->getSize(0));
        Bytes out(static_cast<std::size_t>(rig.renderer->getSize(1)) + 64, UNTOUCHED);
        EXPECT_EQ(sdkFailure([&] { rig.renderer->render(1, bundle, out.data()); }).first, OSKO_ERROR_DATA);
        EXPECT_EQ(Bytes(out.end() - 64, out.end()), Bytes(64, UNTOUCHED));
    }
    {
        const SDRig rig = makeRig(makeD10Clip(false));
        Bytes big(20 + D10_PICTURE_DATA + 4096, 0x22);
        big[16] = 0x83;
        const std::uint32_t length = D10_PICTURE_DATA + 4096;
        big[17] = static_cast<unsigned char>(length >> 16);
        big[18] = static_cast<unsigned char>(length >> 8);
        big[19] = static_cast<unsigned char>(length);
        rig.essence->storedPictures[0] = big;
        Bytes out(static_cast<std::size_t>(rig.renderer->getSize(0)) + 64, UNTOUCHED);
        EXPECT_EQ(sdkFailure([&] { rig.renderer->render(0, rig.essence->bundle(0, 1), out.data()); }).first,
                  OSKO_ERROR_DATA);
        EXPECT_EQ(Bytes(out.end() - 64, out.end()), Bytes(64, UNTOUCHED));
    }
}
