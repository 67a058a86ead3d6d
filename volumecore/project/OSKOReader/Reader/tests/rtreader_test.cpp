// Real-time file reader: offset calculators and annuli, file access, the disc access buffer and
// block caches, the read access optimiser's plans, and runs of edit units read from synthetic
// essence files and from a clip the writer recorded.
#include <Reader/RealtimeFileReader.h>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <RVXML/EnumTypes.h>
#include <RVXML/IndexFileManager.h>
#include <Reader/AnnulusLayout.h>
#include <Reader/DiscAccessBuffer.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/ReadAccessOptimiser.h>
#include <Volume/VolumeMetadataCache.h>

#include "recorded_volume.h"
#include "sdk_failure.h"

// Extents compared and printed in expectations.
namespace OSKOCORE {
namespace OSKOExtent {

// The comparison and printing operators live in the extents' own namespace because gtest finds
// them by argument-dependent lookup; declared in the test namespace they would not be seen from
// inside EXPECT_EQ.
bool operator==(const Extent<unsigned int>& a, const Extent<unsigned int>& b)
{
    return a.start == b.start && a.length == b.length;
}

bool operator==(const Extent<long long>& a, const Extent<long long>& b)
{
    return a.start == b.start && a.length == b.length;
}

// gtest uses this to print a failed comparison, and SCOPED_TRACE streams runs through it too. It
// must stay visible before the first assertion on an extent.
std::ostream& operator<<(std::ostream& out, const Extent<unsigned int>& x)
{
    return out << "{" << x.start << ", " << x.length << "}";
}

std::ostream& operator<<(std::ostream& out, const Extent<long long>& x)
{
    return out << "{" << x.start << ", " << x.length << "}";
}

} // namespace OSKOExtent
} // namespace OSKOCORE

namespace rtreader_test {

namespace fs = std::filesystem;
using namespace OSKOCORE;
using namespace OSKOCORE::NS_ClipReader;
using clip_reader_test::sdkFailure;
using Failure = std::pair<long, std::string>;

using Units = std::vector<UnitExtent>;

// The standard fixes the output of mt19937, so a seed gives the same bytes on each run. Files get
// different seeds so that bytes taken from the wrong file, or from the wrong offset, show up as a
// mismatch.
std::vector<unsigned char> patternBytes(std::size_t size, unsigned seed)
{
    std::vector<unsigned char> bytes(size);
    std::mt19937 random(seed);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

// Replaces what the file held, so a test can also call it to put a shorter file in place of a
// longer one. The stream closes on return, which flushes the bytes before a reader opens the path.
void writeBytes(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads the expected bytes through a plain stream, apart from the reader under test. The extent
// must lie inside the file: a short read fails the expectation, yet the result keeps its full
// length with zeros at the end.
std::vector<unsigned char> bytesAt(const fs::path& path, const ByteExtent& x)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(x.length));
    std::ifstream in(path, std::ios::binary);
    in.seekg(x.start);
    in.read(reinterpret_cast<char*>(bytes.data()), x.length);
    EXPECT_EQ(x.length, in.gcount()) << path;
    return bytes;
}

// EssenceBytes is a type of its own, so its content is copied into a plain vector that EXPECT_EQ
// can compare and print.
std::vector<unsigned char> asVector(const EssenceBytes& bytes)
{
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// A clip's layout as the reader asks for it, over files the test writes.
class FakeClip : public MetadataPreprocessor {
public:
    // Tests set these fields directly and then pass the clip to a create function. The defaults
    // describe an SD clip at 25 frames per second with two channels of 3-byte samples.
    std::uint32_t frames = 0;
    // Handed out as the GOP precharge. It is the edit unit at which the first annulus ends, so a
    // value of 7 makes annulus 0 hold edit units 0 to 6.
    std::uint32_t clipBegin = 0;
    std::uint32_t annulusLength = 50;
    MXFRational editRate{25, 1};
    std::uint32_t channels = 2;
    std::uint32_t sampleSize = 3;
    // Header sizes are signed, so a test can set -1 and check that the reader refuses it.
    std::int64_t audioHeader = 0;
    std::int64_t rtmetaHeader = 0;
    std::uint32_t rtmetaSize = 0;
    std::int64_t videoHeader = 0;
    std::uint64_t pictureSize = 0;
    // isHD and isHD422 answer from hd, isSD and isD10 from sd. With both false the clip is neither
    // kind, which the reader refuses; an HD clip in these tests therefore sets hd and clears sd.
    bool hd = false;
    bool sd = true;
    // One entry per picture, in edit unit order. HD clips take their picture positions from here,
    // while constant-size clips use videoHeader and pictureSize.
    std::vector<PictureTableElement> table;
    fs::path folder;

    std::uint32_t getGopPrechargeBegin(bool) const override { return 0; }
    std::uint32_t getNumberOfFrames(bool) const override { return frames; }
    std::uint32_t getGopPrecharge(bool) const override { return clipBegin; }
    std::uint32_t getEffectiveDuration(bool) const override { return frames; }
    MXFRational getEditRate() const override { return editRate; }
    std::uint32_t getNumberOfAudioChannels() const override { return channels; }
    UMID getMpUmid() const override { return UMID(); }
    std::uint64_t getHeaderMetadataSize() const override { return 0; }
    const std::vector<unsigned char>& getHeaderMetadata() const override { return m_empty; }
    std::uint32_t getReferenceAnnulusLength() const override { return annulusLength; }
    MXFRational getAspectRatio() const override { return MXFRational{16, 9}; }
    std::wstring getRtmetaFileName() const override { return (folder / "R01.BIM").wstring(); }
    std::int64_t getRtMetadataHeaderSize() const override { return rtmetaHeader; }
    std::uint32_t getRtmetaEditUnitSize() const override { return rtmetaSize; }
    UMID getAudioUmid(unsigned int) const override { return UMID(); }
    std::wstring getAudioFileName(unsigned int ch) const override { return audioPath(ch).wstring(); }
    std::int64_t getAudioHeaderSize(unsigned int) const override { return audioHeader; }
    const RVXML::AudioCodecType& getAudioCodec(unsigned int) const override { return m_audioCodec; }
    bool isNonLPCM(unsigned int) const override { return false; }
    std::uint32_t getAudioSampleSize(unsigned int) const override { return sampleSize; }
    MXFRational getAudioSampleRate(unsigned int) const override { return MXFRational{48000, 1}; }
    std::uint32_t getAudioTrackDestination(unsigned int ch) const override { return ch; }
    UMID getVideoUmid() const override { return UMID(); }
    std::wstring getVideoFileName() const override { return (folder / "V01.MXF").wstring(); }
    std::int64_t getVideoHeaderSize() const override { return videoHeader; }
    const RVXML::VideoCodecType& getVideoCodec() const override { return m_videoCodec; }
    bool isD10() const override { return sd; }
    bool isDV() const override { return false; }
    bool isZorvIntra() const override { return false; }
    bool isSD() const override { return sd; }
    bool isHD() const override { return hd; }
    bool isHD422() const override { return hd; }
    bool isHD420_720P() const override { return false; }
    std::uint64_t getPictureEditUnitSize() const override { return pictureSize; }
    std::uint32_t getPictureDataSize(unsigned int) const override { return 0; }
    std::uint32_t getMaxGop() const override { return 1; }
    std::uint32_t getBPictureCount() const override { return 0; }
    // Checked access: an index past the table throws std::out_of_range instead of reading beyond
    // it.
    const PictureTableElement& getPictureTable(unsigned int index) const override { return table.at(index); }
    const std::vector<PictureTableElement>& getPictureTableArray() const override { return table; }
    const std::vector<unsigned char>& getKlvMetadata(unsigned int) const override { return m_empty; }
    std::int64_t getS436MDataSize() const override { return 0; }
    MXFUID getIndexInstanceUID(unsigned long) const override { return MXFUID(); }
    std::uint8_t getFillerVersion() const override { return 1; }
    bool isProgressive() const override { return false; }
    bool isOsko23ModeTarget() const override { return false; }

    // Channels count from zero but file names from one: channel 0 gives A01.MXF. The tests use the
    // same function for their expected bytes, so both sides look at the same file.
    fs::path audioPath(unsigned int ch) const { return folder / ("A0" + std::to_string(ch + 1) + ".MXF"); }

private:
    // The getters return references, so the empty vector and the two codec values must be members
    // that live as long as the clip.
    std::vector<unsigned char> m_empty;
    RVXML::AudioCodecType m_audioCodec;
    RVXML::VideoCodecType m_videoCodec;
};

// Edit unit k is block k: annuli in blocks equal annuli in edit units.
std::shared_ptr<AnnuliData> blockAnnuli(unsigned int duration, unsigned int clipBegin, unsigned int length)
{
    // The header is 0 and the edit unit size is one block, so rounding to block boundaries never
    // changes a result. The three numbers passed in can be read as blocks or as edit units.
    return AnnuliData::createVideoAnnuliData(
        duration, clipBegin, length, RTMetaOffsetCalculator::create(BLOCK_SIZE, 0));
}

// Collects the annuli in number order so that a test can compare a whole layout at once, gaps and
// overlaps included.
Units annuliOf(const AnnuliData& annuli)
{
    Units result;
    for (unsigned int n = 0; n < annuli.getNumberOfAnnuli(); ++n)
        result.push_back(annuli.getAnnulusBlocks(n));
    return result;
}

// Offset calculators.

TEST(OffsetCalculator, BlockAndByteConversions)
{
    // Edit unit k covers 1000 bytes from 300 + 1000k, and a block is 65536 bytes, so edit units
    // and blocks hardly ever start together.
    const auto rtmeta = RTMetaOffsetCalculator::create(1000, 300);
    // Bytes 65535 and 65536 are the last of block 0 and the first of block 1, so two bytes touch
    // two blocks.
    EXPECT_EQ((UnitExtent{0, 2}), rtmeta->getBlockExtentFromExtent(ByteExtent{65535, 2}));
    // Bytes 1 to 131072 miss the first byte of block 0 and take one byte of block 2, which leaves
    // block 1 as the single whole one. In the next line the extent ends after byte 65536, so no
    // block is whole and the length is 0.
    EXPECT_EQ((UnitExtent{1, 1}), rtmeta->getContainedBlockExtentFromExtent(ByteExtent{1, 131072}));
    EXPECT_EQ((UnitExtent{1, 0}), rtmeta->getContainedBlockExtentFromExtent(ByteExtent{1, 65536}));
    EXPECT_EQ((ByteExtent{131072, 196608}), rtmeta->getExtentFromBlockExtent(UnitExtent{2, 3}));
    EXPECT_EQ((ByteExtent{5300, 3000}), rtmeta->getExtentFromEditUnitExtent(UnitExtent{5, 3}));
    // Edit unit 64 is bytes 64300 to 65299, inside block 0. Edit unit 65 is 65300 to 66299 and
    // crosses byte 65536, and 66 starts at 66300, inside block 1.
    EXPECT_EQ((UnitExtent{0, 1}), rtmeta->getBlockExtentFromEditUnit(64));
    EXPECT_EQ((UnitExtent{0, 2}), rtmeta->getBlockExtentFromEditUnit(65));
    EXPECT_EQ((UnitExtent{1, 1}), rtmeta->getBlockExtentFromEditUnit(66));

    struct Case {
        const char* name;
        ByteExtent bytes;
        UnitExtent units;
    };
    // Only edit units wholly inside the bytes count. Bytes 301 to 3299 miss the first byte of edit
    // unit 0 and end where edit unit 3 starts, giving {1, 2}. When none fits, the length is 0 and
    // the start is the first edit unit that begins at or after the bytes.
    const Case cases[] = {
        {"header and two whole edit units", {0, 2300}, {0, 2}},
        {"starts inside edit unit 0", {301, 2999}, {1, 2}},
        {"part of one edit unit", {1300, 999}, {1, 0}},
        {"shorter than an edit unit", {1300, 10}, {1, 0}},
        {"inside the header", {0, 200}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.units, rtmeta->getEditUnitExtentFromExtent(c.bytes));
    }
}

TEST(OffsetCalculator, ConstantSizeVideoIsCutAtTheEssenceEnd)
{
    FakeClip clip;
    // Ten pictures of 10 bytes after a 100-byte header put the essence at bytes 100 to 199.
    clip.frames = 10;
    clip.videoHeader = 100;
    clip.pictureSize = 10;
    // The clip is a local variable, so the shared pointer gets a deleter that does nothing. The
    // clip has to outlive the calculator.
    const auto video = SDVideoOffsetCalculator::create(std::shared_ptr<MetadataPreprocessor>(&clip, [](auto*) {}));
    EXPECT_EQ((ByteExtent{120, 30}), video->getExtentFromEditUnitExtent(UnitExtent{2, 3}));
    // Edit units 8 to 12 are asked for but the clip ends after 9, so the extent is cut from 50 to
    // 20 bytes. Starting at 12, past the end, gives an empty extent placed at the essence end,
    // byte 200.
    EXPECT_EQ((ByteExtent{180, 20}), video->getExtentFromEditUnitExtent(UnitExtent{8, 5}));
    EXPECT_EQ((ByteExtent{200, 0}), video->getExtentFromEditUnitExtent(UnitExtent{12, 1}));
    struct Case {
        ByteExtent bytes;
        UnitExtent units;
    };
    // Bytes 105 to 124 hold edit unit 1 whole, as unit 2 ends at 130. Bytes 105 to 118 stop one
    // byte short of the end of unit 1. Bytes 191 to 199 begin after unit 9 has started, so the
    // start moves on to 10, the end of the clip.
    const Case cases[] = {
        {{190, 10}, {9, 1}}, {{100, 20}, {0, 2}}, {{105, 20}, {1, 1}}, {{105, 14}, {1, 0}}, {{100, 100}, {0, 10}},
        {{191, 9}, {10, 0}}, {{0, 50}, {0, 0}},   {{100, 95}, {0, 9}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.units, video->getEditUnitExtentFromExtent(c.bytes)) << c.bytes;
}

TEST(OffsetCalculator, HDVideoFollowsThePictureTable)
{
    FakeClip clip;
    clip.hd = true;
    clip.sd = false;
    // Pictures of unequal size, laid end to end from byte 1000, start at 1000, 5096, 7144 and
    // 15336, and the last one ends at 17384.
    const std::uint32_t sizes[] = {4096, 2048, 8192, 2048};
    std::uint64_t offset = 1000;
    for (const std::uint32_t size : sizes) {
        PictureTableElement entry;
        entry.streamOffset = offset;
        entry.allocatedSize = size;
        clip.table.push_back(entry);
        offset += size;
    }
    clip.frames = 4;
    const auto video = HDVideoOffsetCalculator::create(std::shared_ptr<MetadataPreprocessor>(&clip, [](auto*) {}));
    EXPECT_EQ((ByteExtent{5096, 10240}), video->getExtentFromEditUnitExtent(UnitExtent{1, 2}));
    // Nine edit units from 2 are cut to the two that exist: 8192 + 2048 = 10240 bytes.
    EXPECT_EQ((ByteExtent{7144, 10240}), video->getExtentFromEditUnitExtent(UnitExtent{2, 9}));
    EXPECT_EQ((ByteExtent{17384, 0}), video->getExtentFromEditUnitExtent(UnitExtent{4, 1}));
    EXPECT_EQ((UnitExtent{1, 2}), video->getEditUnitExtentFromExtent(ByteExtent{5096, 10240}));
    // Bytes 5000 to 14999 hold picture 1 whole, but picture 2 ends at 15336. The next line stops
    // at 5000, before the end of picture 0 at 5096, so no picture is whole.
    EXPECT_EQ((UnitExtent{1, 1}), video->getEditUnitExtentFromExtent(ByteExtent{5000, 10000}));
    EXPECT_EQ((UnitExtent{0, 0}), video->getEditUnitExtentFromExtent(ByteExtent{1000, 4000}));
    EXPECT_EQ((UnitExtent{3, 1}), video->getEditUnitExtentFromExtent(ByteExtent{15336, 99999}));

    clip.frames = 5; // more frames than pictures
    // The frame count is checked against the picture table when the calculator is created, so a
    // mismatch shows before any offset is asked for.
    EXPECT_EQ(OSKO_ERROR_PICTUREPOINTER,
              sdkFailure([&] { HDVideoOffsetCalculator::create(std::shared_ptr<MetadataPreprocessor>(&clip, [](auto*) {})); })
                  .first);
}

TEST(AudioOffsetCalculator, CadencesAndByteRanges)
{
    // The rate 60000/2002 reduces to 30000/1001, which gives 1601.6 samples per edit unit. The
    // counts run 1602, 1601, 1602, 1601, 1602 and come to exactly 8008 after five edit units.
    const auto ntsc = AudioOffsetCalculator::create(MXFRational{60000, 2002}, MXFRational{48000, 1}, 3, 100);
    EXPECT_EQ(8008, ntsc->getSampleOffset(5));
    EXPECT_EQ(3203, ntsc->getSampleOffset(2));
    // The sequence number is the place in the cycle of five, counted from 1: edit units 0 and 5
    // both give 1, and edit unit 4 gives 5.
    EXPECT_EQ(1u, ntsc->getAudioSequence(0));
    EXPECT_EQ(1u, ntsc->getAudioSequence(5));
    EXPECT_EQ(5u, ntsc->getAudioSequence(4));
    EXPECT_EQ(1601u, ntsc->getNumberOfAudioSamples(1));
    // Sample 8008 starts edit unit 5, which has 1602 samples, so the sample at 8008 + 1602 is the
    // first of edit unit 6.
    EXPECT_EQ(6u, ntsc->getEditUnitFromSampleOffset(8008 + 1602));
    EXPECT_EQ((ByteExtent{100 + 1602 * 3, (1601 + 1602) * 3}), ntsc->getExtentFromEditUnitExtent(UnitExtent{1, 2}));
    EXPECT_EQ((UnitExtent{1, 2}), ntsc->getEditUnitExtentFromExtent(ByteExtent{100 + 1602 * 3, (1601 + 1602) * 3}));
    // The extent starts one sample into edit unit 0 and ends one sample into edit unit 1, so
    // neither is whole and the length is 0.
    EXPECT_EQ((UnitExtent{1, 0}), ntsc->getEditUnitExtentFromExtent(ByteExtent{100 + 3, 1602 * 3}));

    const auto p60 = AudioOffsetCalculator::create(MXFRational{60000, 1001}, MXFRational{48000, 1}, 2, 0);
    // Three edit units of 800.8 samples are 2402.4, taken as 2402. Edit unit 7 is the third of its
    // cycle of five and has 800 samples, where its neighbours have 801.
    EXPECT_EQ(2402, p60->getSampleOffset(3));
    EXPECT_EQ(800u, p60->getNumberOfAudioSamples(7));

    // 48000 / 25 is exactly 1920 samples, so there is no cadence and the sequence number is 0 for
    // each edit unit. At 24000/1001 the count is also whole: 48000 * 1001 / 24000 = 2002.
    const auto pal = AudioOffsetCalculator::create(MXFRational{25, 1}, MXFRational{48000, 1}, 4, 0);
    for (const unsigned int e : {0u, 1u, 7u})
        EXPECT_EQ(0u, pal->getAudioSequence(e));
    EXPECT_EQ((ByteExtent{1920 * 4 * 5, 1920 * 4}), pal->getExtentFromEditUnit(5));
    EXPECT_EQ(2002u, AudioOffsetCalculator::create(MXFRational{24000, 1001}, MXFRational{48000, 1}, 3, 0)
                         ->getNumberOfAudioSamples(0));

    struct Refused {
        MXFRational edit;
        MXFRational audio;
        unsigned int bytes;
        const char* message;
    };
    // Rates are reduced before they are judged and reported, so 30000/1000 is refused as 30/1.
    // Being near an accepted rate is not enough: 30/1 fails although 30000/1001 works.
    const Refused refused[] = {
        {{24, 1}, {48000, 1}, 3, "edit rate = 24/1"},
        {{50, 2}, {48000, 1}, 3, "edit rate = 25/1"}, // reduced first: accepted as 25/1
        {{30, 1}, {48000, 1}, 3, "edit rate = 30/1"},
        {{30000, 1000}, {48000, 1}, 3, "edit rate = 30/1"},
        {{25, 1}, {48000, 1001}, 3, "audio rate = 48000/1001"},
        {{25, 1}, {44100, 1}, 3, "audio rate = 44100/1"},
        {{25, 1}, {48000, 1}, 0, "bytes per audio sample = 0"},
    };
    for (const Refused& r : refused) {
        const Failure failure = sdkFailure([&] { AudioOffsetCalculator::create(r.edit, r.audio, r.bytes, 0); });
        // The 50/2 entry is the one accepted case in the table. Its message text marks it here,
        // and a failure code of 0 means that nothing was thrown.
        if (std::string(r.message) == "edit rate = 25/1") {
            EXPECT_EQ(0, failure.first);
        } else {
            EXPECT_EQ((Failure{OSKO_ERROR_INTERNAL, r.message}), failure);
        }
    }
}

// Annuli.

TEST(AnnuliData, AnnuliCloseWhereTheirEditUnitsEnd)
{
    // The first annulus ends at the clip begin, 3. Annuli of 120 follow and the last takes what is
    // left: 3 + 120 + 120 + 57 = 300. With a clip begin of 0, as in the next line, no empty
    // annulus is put in front.
    EXPECT_EQ((Units{{0, 3}, {3, 120}, {123, 120}, {243, 57}}), annuliOf(*blockAnnuli(300, 3, 120)));
    EXPECT_EQ((Units{{0, 120}, {120, 120}, {240, 60}}), annuliOf(*blockAnnuli(300, 0, 120)));
    // When the clip begins at its very end, everything before it is one annulus, even though 300
    // is longer than the reference length of 120.
    EXPECT_EQ((Units{{0, 300}}), annuliOf(*blockAnnuli(300, 300, 120)));

    // Half-block edit units: video ends round down, real-time metadata and audio ends round up.
    const auto half = RTMetaOffsetCalculator::create(BLOCK_SIZE / 2, 0);
    // Edit unit 3 starts 1.5 blocks in. Rounded down, the first annulus gets 1 block; rounded up,
    // as for real-time metadata and audio, it gets 2. Five half-block units need 3 blocks in total
    // either way.
    EXPECT_EQ((Units{{0, 1}, {1, 2}}), annuliOf(*AnnuliData::createVideoAnnuliData(5, 3, 120, half)));
    EXPECT_EQ((Units{{0, 2}, {2, 1}}), annuliOf(*AnnuliData::createRTMetaAudioAnnuliData(5, 3, 120, half, false, 0, 0)));
    // With constant-size pictures whose next annulus starts inside a block, the closing edit unit is one earlier.
    EXPECT_EQ((Units{{0, 1}, {1, 2}}),
              annuliOf(*AnnuliData::createRTMetaAudioAnnuliData(5, 3, 120, half, true, 100, 1000)));

    const auto annuli = blockAnnuli(300, 3, 120);
    EXPECT_EQ(0u, annuli->getAnnulusNumberFromBlock(2));
    EXPECT_EQ(1u, annuli->getAnnulusNumberFromBlock(3));
    EXPECT_EQ(3u, annuli->getAnnulusNumberFromBlock(299));
    // A block past the last annulus gives the number of annuli, here 4. Callers must treat that as
    // "none", because getAnnulusBlocks refuses it.
    EXPECT_EQ(4u, annuli->getAnnulusNumberFromBlock(300));
    EXPECT_EQ((Failure{OSKO_ERROR_INTERNAL, "annulus number = 4/4"}), sdkFailure([&] { annuli->getAnnulusBlocks(4); }));

    // An empty clip has no annuli at all, so each block gives number 0, which is also the count.
    const auto none = blockAnnuli(0, 0, 120);
    EXPECT_EQ(0u, none->getNumberOfAnnuli());
    EXPECT_EQ(0u, none->getAnnulusNumberFromBlock(7));
    EXPECT_EQ((Failure{OSKO_ERROR_INTERNAL, "annulus number = 0/0"}), sdkFailure([&] { none->getAnnulusBlocks(0); }));
}

TEST(AnnuliData, RefusedLayouts)
{
    EXPECT_EQ((Failure{OSKO_ERROR_INTERNAL, "clipBegin > duration"}), sdkFailure([] { blockAnnuli(0, 1, 120); }));
    EXPECT_EQ((Failure{OSKO_ERROR_INTERNAL, "invalid reference annulus length"}),
              sdkFailure([] { blockAnnuli(0, 0, 0); }));
    // Picture offsets that go backwards would wrap an annulus's block count.
    FakeClip clip;
    clip.hd = true;
    clip.sd = false;
    // The second picture starts at block 20 and the third at block 2. With a clip begin of 1 and a
    // length of 1, annulus 1 starts at block 20 and would end before it.
    for (const std::uint64_t offset : {10 * BLOCK_SIZE, 20 * BLOCK_SIZE, 2 * BLOCK_SIZE}) {
        PictureTableElement entry;
        entry.streamOffset = offset;
        entry.allocatedSize = 2048;
        clip.table.push_back(entry);
    }
    clip.frames = 3;
    // Creating the calculator accepts these offsets; the refusal comes when the annuli are laid
    // out over them.
    const auto video = HDVideoOffsetCalculator::create(std::shared_ptr<MetadataPreprocessor>(&clip, [](auto*) {}));
    EXPECT_EQ((Failure{OSKO_ERROR_DATA, "annulus ends before it starts"}),
              sdkFailure([&] { AnnuliData::createVideoAnnuliData(3, 1, 1, video); }));
}

// File access and the disc access buffer.

class EssenceFiles : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so tests that use the same file names do
    // not share files.
    klvmxf_testing::TemporaryFolder m_folder;

    // Fills the file with the pattern of its seed and returns the path. Sizes are given in bytes;
    // the tests pass whole blocks.
    fs::path file(const std::string& name, std::size_t size, unsigned seed)
    {
        const fs::path path = m_folder.path() / name;
        writeBytes(path, patternBytes(size, seed));
        return path;
    }
};

TEST_F(EssenceFiles, PassReadsBlocksAndForgetsThem)
{
    const fs::path rtmeta = file("R01.BIM", 2 * BLOCK_SIZE, 1);
    const fs::path audio0 = file("A01.MXF", 2 * BLOCK_SIZE, 2);
    const fs::path audio1 = file("A02.MXF", 2 * BLOCK_SIZE, 3);
    const fs::path video = file("V01.MXF", 12 * BLOCK_SIZE, 4);
    const auto buffer = DiscAccessBuffer::create(rtmeta.wstring(), {audio0.wstring(), audio1.wstring()}, video.wstring());
    // An entry is type, channel, then blocks as start and length, so the video entry covers blocks
    // 2 to 10. The last entry has length 0 and must read nothing.
    auto list = std::make_shared<AccessList>(AccessList{
        {RT_DATA_VIDEO, 0, {2, 9}}, {RT_DATA_AUDIO, 1, {1, 1}}, {RT_DATA_RTMETA, 0, {0, 0}}});
    buffer->executeRead(list);
    for (unsigned int block = 2; block < 11; ++block) {
        // The arguments here are type, block, channel, the other way round from an access list
        // entry. Swapping the two numbers still compiles.
        const BlockBuffer got = buffer->getBuffer(RT_DATA_VIDEO, block, 0);
        ASSERT_TRUE(got) << block;
        EXPECT_EQ(bytesAt(video, {block * BLOCK_SIZE, BLOCK_SIZE}), std::vector<unsigned char>(got->begin(), got->end()));
    }
    const BlockBuffer second = buffer->getBuffer(RT_DATA_AUDIO, 1, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(bytesAt(audio1, {BLOCK_SIZE, BLOCK_SIZE}), std::vector<unsigned char>(second->begin(), second->end()));
    // Block 11 exists in the 12-block file but was not asked for. The next line asks for block 1
    // of channel 0, when channel 1 was read: channels are kept apart.
    EXPECT_FALSE(buffer->getBuffer(RT_DATA_VIDEO, 11, 0));
    EXPECT_FALSE(buffer->getBuffer(RT_DATA_AUDIO, 1, 0));
    EXPECT_FALSE(buffer->getBuffer(RT_DATA_RTMETA, 0, 0));
    // Drops the buffer's own references. The block held in second is shared, so its array lives on
    // until that pointer goes too.
    buffer->clearData();
    EXPECT_FALSE(buffer->getBuffer(RT_DATA_VIDEO, 2, 0));
    EXPECT_EQ(BLOCK_SIZE, static_cast<long long>(second->size())); // a block held elsewhere stays alive

    EXPECT_EQ((Failure{OSKO_ERROR_INTERNAL, "data type = 5"}),
              sdkFailure([&] {
                  buffer->executeRead(std::make_shared<AccessList>(
                      AccessList{{static_cast<RtDataType>(5), 0, {0, 1}}}));
              }));
    EXPECT_EQ((Failure{OSKO_ERROR_INTERNAL, "unknown data type: 5"}),
              sdkFailure([&] { buffer->getBuffer(static_cast<RtDataType>(5), 0, 0); }));
    // A block past the end of the file, or reaching past it, is a read error.
    for (const UnitExtent blocks : {UnitExtent{1, 2}, UnitExtent{5, 1}}) {
        EXPECT_EQ((Failure{OSKO_ERROR_READ, "read data error"}),
                  sdkFailure([&] {
                      buffer->executeRead(std::make_shared<AccessList>(AccessList{{RT_DATA_RTMETA, 0, blocks}}));
                  }));
    }
}

TEST_F(EssenceFiles, BlocksWithAPlaceAreReadStraightIntoIt)
{
    const fs::path rtmeta = file("R01.BIM", 2 * BLOCK_SIZE, 1);
    const fs::path audio = file("A01.MXF", 2 * BLOCK_SIZE, 2);
    const fs::path video = file("V01.MXF", 12 * BLOCK_SIZE, 4);
    const auto buffer = DiscAccessBuffer::create(rtmeta.wstring(), {audio.wstring()}, video.wstring());
    // Blocks 3 to 6 of the video have a place; the read of 2 to 10 puts them there and the others
    // into arrays. The place of the audio file is not read at all.
    std::vector<unsigned char> place(4 * BLOCK_SIZE, 0);
    std::vector<unsigned char> audioPlace(BLOCK_SIZE, 0);
    // The buffer gets a raw pointer, so the memory must hold all four blocks and stay alive until
    // the read is done or the places are cleared.
    buffer->setDirectPlace(RT_DATA_VIDEO, 0, {3, 4}, place.data());
    buffer->setDirectPlace(RT_DATA_AUDIO, 0, {1, 1}, audioPlace.data());
    // One video extent runs into the place and out again: block 2 goes to an array, 3 to 6 to the
    // place, and 7 to 10 to arrays.
    buffer->executeRead(std::make_shared<AccessList>(AccessList{{RT_DATA_VIDEO, 0, {2, 9}}, {RT_DATA_AUDIO, 0, {0, 1}}}));
    EXPECT_EQ(bytesAt(video, {3 * BLOCK_SIZE, 4 * BLOCK_SIZE}), place);
    EXPECT_EQ(std::vector<unsigned char>(BLOCK_SIZE, 0), audioPlace);
    for (unsigned int block = 2; block < 11; ++block) {
        const bool placed = block >= 3 && block < 7;
        // A block ends up either in its place or in an array, never both. A caller that finds no
        // buffer must ask isDelivered before it takes the block for missing.
        EXPECT_EQ(placed, buffer->isDelivered(RT_DATA_VIDEO, block, 0)) << block;
        const BlockBuffer got = buffer->getBuffer(RT_DATA_VIDEO, block, 0);
        EXPECT_EQ(!placed, static_cast<bool>(got)) << block;
        if (got) {
            EXPECT_EQ(bytesAt(video, {block * BLOCK_SIZE, BLOCK_SIZE}), std::vector<unsigned char>(got->begin(), got->end()));
        }
    }
    // A place alone does not count as delivery: audio block 1 has one, but the pass read block 0.
    EXPECT_FALSE(buffer->isDelivered(RT_DATA_AUDIO, 1, 0));
    EXPECT_TRUE(buffer->getBuffer(RT_DATA_AUDIO, 0, 0));
    // clearData forgets the places: a later pass reads every block into arrays.
    buffer->clearData();
    EXPECT_FALSE(buffer->isDelivered(RT_DATA_VIDEO, 3, 0));
    buffer->executeRead(std::make_shared<AccessList>(AccessList{{RT_DATA_VIDEO, 0, {3, 1}}}));
    EXPECT_TRUE(buffer->getBuffer(RT_DATA_VIDEO, 3, 0));
    EXPECT_EQ((Failure{OSKO_ERROR_INTERNAL, "unknown data type: 5"}),
              sdkFailure([&] { buffer->setDirectPlace(static_cast<RtDataType>(5), 0, {0, 1}, place.data()); }));
}

TEST_F(EssenceFiles, OpenFailuresNameThePath)
{
    const fs::path present = file("R01.BIM", BLOCK_SIZE, 1);
    const fs::path missing = m_folder.path() / "A01.MXF";
    // Linux lists the open descriptors of the process in this folder. The iterator holds one
    // itself, but in both counts, so it cancels out.
    const auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto descriptorsBefore = openDescriptors();
    // The real-time metadata file opens and then the audio file fails, so this also takes the path
    // where an exception must release what is already open.
    EXPECT_EQ((Failure{OSKO_ERROR_OPEN, "file open error \"" + missing.string() + "\""}),
              sdkFailure([&] { DiscAccessBuffer::create(present.wstring(), {missing.wstring()}, present.wstring()); }));
    EXPECT_EQ(descriptorsBefore, openDescriptors()); // the file opened first is closed again
    const int descriptor = FileAccess::faOpenRead(present.wstring());
    EXPECT_GE(descriptor, 0);
    std::vector<unsigned char> bytes(10);
    // The offset counts from the start of the file, and the new position is returned. The read
    // that follows starts there.
    EXPECT_EQ(100, FileAccess::faSeek(descriptor, 100));
    EXPECT_EQ(10, FileAccess::faRead(descriptor, 10, bytes.data()));
    EXPECT_EQ(bytesAt(present, {100, 10}), bytes);
    EXPECT_EQ(0, FileAccess::faClose(descriptor));
    // Closing or seeking on a closed descriptor fails. Nothing may open a file between the two
    // closes, because the platform could give the same number out again.
    EXPECT_EQ((Failure{OSKO_ERROR_CLOSE, "close failed"}), sdkFailure([&] { FileAccess::faClose(descriptor); }));
    EXPECT_EQ((Failure{OSKO_ERROR_SEEK, "lseek failed"}), sdkFailure([&] { FileAccess::faSeek(descriptor, 0); }));
}

// Whether the platform holds every page of the file (a read that may not wait for the disc gives
// it all); false also where such reads do not exist.
bool wholeFileCached(const fs::path& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(fs::file_size(path)));
    iovec piece{bytes.data(), bytes.size()};
    // With RWF_NOWAIT the call gives back what is already in the page cache and stops rather than
    // wait for the disc. A full count therefore means that the whole file was cached, and an
    // error, -1, counts as not cached.
    const ssize_t n = ::preadv2(descriptor, &piece, 1, 0, RWF_NOWAIT);
    ::close(descriptor);
    return n == static_cast<ssize_t>(bytes.size());
}

TEST_F(EssenceFiles, NoCacheReadsGiveTheFileBytesAndKeepCachedPages)
{
    const fs::path path = file("V01.MXF", 3 * BLOCK_SIZE, 5);
    // Room for three pieces of 10, 65536 and 7 bytes. Read from offset 100, they cross from block
    // 0 into block 1.
    std::vector<unsigned char> bytes(10 + BLOCK_SIZE + 7);
    const std::vector<unsigned char> expected = bytesAt(path, {100, static_cast<long long>(bytes.size())});
    // The cached case comes first, while the pages from writing and reading the file are likely
    // still held; the second pass asks for them to be dropped.
    for (const bool cached : {true, false}) {
        SCOPED_TRACE(cached ? "cached" : "not cached");
        if (!cached) {
            // The pages are synced first because POSIX_FADV_DONTNEED leaves dirty pages in the
            // cache.
            const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ::fdatasync(descriptor);
            ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
            ::close(descriptor);
        }
        // Measured rather than assumed, since dropping pages is advice that the platform may not
        // follow. The later check depends on this value.
        const bool before = wholeFileCached(path);
        const int descriptor = FileAccess::faOpenRtRead(path.wstring());
        // Pieces of several sizes, at an offset inside the first block.
        std::fill(bytes.begin(), bytes.end(), 0);
        // The pieces lie next to each other in one array, so the result can be compared as a
        // single run of bytes.
        const iovec pieces[] = {{bytes.data(), 10}, {bytes.data() + 10, BLOCK_SIZE}, {bytes.data() + 10 + BLOCK_SIZE, 7}};
        EXPECT_EQ(100, FileAccess::faSeek(descriptor, 100));
        EXPECT_EQ(static_cast<long long>(bytes.size()), FileAccess::faReadNoCache(descriptor, pieces, 3));
        EXPECT_EQ(expected, bytes);
        // Reaching past the end of the file, and no pieces at all, are read errors.
        FileAccess::faSeek(descriptor, 2 * BLOCK_SIZE + 5);
        // Reading starts 5 bytes into the last block, where 65531 bytes are left for a piece of
        // 65536. A partial read is an error and not a short count.
        std::vector<unsigned char> block(BLOCK_SIZE);
        const iovec past{block.data(), block.size()};
        EXPECT_EQ((Failure{OSKO_ERROR_READ, "read data error"}),
                  sdkFailure([&] { FileAccess::faReadNoCache(descriptor, &past, 1); }));
        EXPECT_EQ((Failure{OSKO_ERROR_READ, "read data error"}),
                  sdkFailure([&] { FileAccess::faReadNoCache(descriptor, &past, 0); }));
        FileAccess::faClose(descriptor);
        // Pages the platform held stay held. (Whether pages read from the disc are gone depends on
        // the platform's own read-ahead, so that is not asserted.)
        if (before) {
            EXPECT_TRUE(wholeFileCached(path));
        }
    }
}

// Block caches.

BlockBuffer newBlock()
{
    // The cache and optimiser tests ask whether a block is present, not what it holds, so the
    // content does not matter. The pointer must not be null, which addBlock refuses.
    return std::make_shared<BlockArray>(BLOCK_SIZE);
}

TEST(SeparateFileCache, GenerationsAgeAndHitsRenew)
{
    // A block stays for ten generation changes after it was added or last fetched, and the next
    // change drops it.
    const auto cache = SeparateFileCache::create(10);
    cache->incrementGeneration(); // an empty current generation is reused
    cache->addBlock(5, newBlock());
    cache->addBlock(6, newBlock());
    for (unsigned int generation = 1; generation <= 10; ++generation) {
        // Each generation gets a block, since a change from an empty generation does not count.
        // Blocks 101 to 110 thus belong to generations 1 to 10.
        cache->incrementGeneration();
        cache->addBlock(100 + generation, newBlock());
        if (generation == 4) {
            EXPECT_TRUE(cache->getBuffer(6)); // moves to generation 4
        }
    }
    cache->addBlock(200, newBlock());
    EXPECT_TRUE(cache->isHit(5)); // generation 0, ten changes later
    EXPECT_TRUE(cache->isHit(101));
    // Generation 11 begins and generation 0 is dropped. Block 5 goes although isHit was just
    // called on it: isHit does not renew a block, getBuffer does, which is why block 6 is still
    // here.
    cache->incrementGeneration();
    EXPECT_FALSE(cache->isHit(5));
    EXPECT_TRUE(cache->isHit(6));
    EXPECT_TRUE(cache->isHit(101));
    // Without a block in generation 11 the next change would reuse it, and block 101 from
    // generation 1 would stay.
    cache->addBlock(201, newBlock());
    cache->incrementGeneration();
    EXPECT_FALSE(cache->isHit(101));
    EXPECT_TRUE(cache->isHit(6));

    // The extent covers blocks 6 to 105. Block 101 has aged out, and 106 to 110 are cached but lie
    // outside.
    EXPECT_EQ((std::vector<unsigned int>{6, 102, 103, 104, 105}), *cache->getHitBlockList(UnitExtent{6, 100}));
    EXPECT_EQ(102u, cache->findFirstHitBlock(UnitExtent{7, 100}));
    EXPECT_EQ(106u, cache->findLastHitBlock(UnitExtent{7, 100}));
    // NO_BLOCK is the answer for an empty extent, for an extent without cached blocks, as blocks 0
    // to 5 next, and for an empty cache.
    EXPECT_EQ(SeparateFileCache::NO_BLOCK, cache->findFirstHitBlock(UnitExtent{7, 0}));
    EXPECT_EQ(SeparateFileCache::NO_BLOCK, cache->findLastHitBlock(UnitExtent{0, 6}));
    cache->removeBlockExtent(UnitExtent{100, 200});
    // Blocks 102 to 110, 200 and 201 were all inside the removed extent. The length used here is
    // the largest that fits in 32 bits from start 0.
    EXPECT_EQ((std::vector<unsigned int>{6}), *cache->getHitBlockList(UnitExtent{0, 0xFFFFFFFF}));
    EXPECT_FALSE(cache->getBuffer(7));

    const auto empty = SeparateFileCache::create(1);
    EXPECT_EQ(SeparateFileCache::NO_BLOCK, empty->findFirstHitBlock(UnitExtent{0, 10}));
    EXPECT_EQ(SeparateFileCache::NO_BLOCK, empty->findLastHitBlock(UnitExtent{0, 10}));
    EXPECT_EQ((Failure{OSKO_ERROR_INTERNAL, "null buffer"}), sdkFailure([&] { empty->addBlock(1, BlockBuffer()); }));
}

// The read access optimiser, over layouts where edit unit k is block k.

struct Plan {
    // One layout serves real-time metadata, audio and video alike, so the expected blocks can be
    // worked out from a single list of annuli.
    std::shared_ptr<AnnuliData> annuli;
    std::shared_ptr<SeparateFileCache> rtmetaCache = SeparateFileCache::create(12);
    std::shared_ptr<SeparateFileCache> audioCache = SeparateFileCache::create(10);
    std::shared_ptr<SeparateFileCache> videoCache = SeparateFileCache::create(10);
    // Declared last because members are initialised in this order: the constructor passes the
    // annuli and the three caches to create, so they must exist first.
    std::shared_ptr<ReadAccessOptimizer> optimizer;

    Plan(std::shared_ptr<AnnuliData> layout, unsigned int channels, std::uint32_t mode, double speed)
        : annuli(std::move(layout))
        , optimizer(ReadAccessOptimizer::create(channels, annuli, annuli, annuli, rtmetaCache, audioCache, videoCache))
    {
        optimizer->setOperationMode(OperationMode{mode, speed});
    }

    // Asks for video alone and gives the other two kinds empty requests. Entries are taken
    // whatever their type, so a stray read of metadata or audio would show up as an extra extent.
    Units videoReads(const UnitExtent& request) const
    {
        Units reads;
        const std::shared_ptr<AccessList> list = optimizer->getOptimizedAccessList({0, 0}, {0, 0}, request);
        for (const BlockExtentWithChannel& entry : *list)
            reads.push_back(entry.blocks);
        return reads;
    }
};

TEST(ReadAccessOptimizer, VideoReadsInContiguousPlay)
{
    struct Case {
        const char* name;
        std::shared_ptr<AnnuliData> annuli;
        double speed;
        // Blocks put in the video cache before the request is made.
        std::vector<unsigned int> cached;
        UnitExtent request;
        Units reads;
    };
    // Contiguous play stretches a read in the direction of travel. The request 100 to 103 with
    // block 111 cached reads 100 to 110 and closes the gap; with 112 cached the gap is too wide
    // and the read is 8 blocks, 100 to 107. Backward, 100 to 102 with 92 cached reads 93 to 102.
    // Reads are cut at annulus boundaries.
    const Case cases[] = {
        {"forward: up to a cached block 7 on", blockAnnuli(300, 0, 100), 1.0, {111}, {100, 4}, {{100, 11}}},
        {"forward: a cached block 8 on, then 8 blocks", blockAnnuli(300, 0, 100), 1.0, {112}, {100, 4}, {{100, 8}}},
        {"forward: to an annulus end 4 on", blockAnnuli(300, 108, 100), 1.0, {}, {100, 4}, {{100, 8}}},
        {"forward: cut at the annulus end", blockAnnuli(300, 0, 100), 1.0, {}, {95, 10}, {{95, 5}, {100, 5}}},
        {"backward: to an annulus start 2 back", blockAnnuli(300, 98, 100), -1.0, {}, {100, 3}, {{98, 5}}},
        {"backward: 8 blocks", blockAnnuli(300, 0, 300), -1.0, {}, {100, 3}, {{95, 8}}},
        {"backward: from a cached block 7 back", blockAnnuli(300, 0, 300), -1.0, {92}, {100, 3}, {{93, 10}}},
        {"cached blocks left out", blockAnnuli(300, 0, 100), 1.0, {20, 21, 22, 23, 24, 25, 26, 27}, {20, 8}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new plan for each case, so blocks cached for one case cannot shorten the reads of the
        // next.
        Plan plan(c.annuli, 1, MODE_CONTIGUOUS, c.speed);
        for (const unsigned int block : c.cached)
            plan.videoCache->addBlock(block, newBlock());
        EXPECT_EQ(c.reads, plan.videoReads(c.request));
    }
    // In the other modes a request is read as it stands, without stretching, but still cut where
    // an annulus ends: blocks 98 to 100 become {98, 2} and {100, 1}.
    for (const std::uint32_t mode : {MODE_RANDOM, MODE_METADATA, 0u}) {
        Plan plan(blockAnnuli(300, 0, 100), 1, mode, 0.0);
        EXPECT_EQ((Units{{100, 3}}), plan.videoReads({100, 3}));
        EXPECT_EQ((Units{{98, 2}, {100, 1}}), plan.videoReads({98, 3}));
    }
}

TEST(ReadAccessOptimizer, AccessListInDiscOrder)
{
    Plan plan(blockAnnuli(300, 0, 100), 2, MODE_RANDOM, 0.0);
    plan.rtmetaCache->addBlock(150, newBlock());
    // The requests are given in the order real-time metadata, audio, video. The cached metadata
    // block 150 splits annulus 1 into 100 to 149 and 151 to 199.
    const std::shared_ptr<AccessList> list = plan.optimizer->getOptimizedAccessList({110, 2}, {120, 1}, {100, 5});
    struct Entry {
        RtDataType type;
        unsigned int channel;
        UnitExtent blocks;
    };
    // Video enters annulus 1 at its start: whole annulus 1 of real-time metadata and audio, less the cache.
    const std::vector<Entry> expected = {
        {RT_DATA_RTMETA, 0, {100, 50}}, {RT_DATA_RTMETA, 0, {151, 49}}, {RT_DATA_AUDIO, 0, {100, 100}},
        {RT_DATA_AUDIO, 1, {100, 100}}, {RT_DATA_VIDEO, 0, {100, 5}},
    };
    // A fatal assertion, because the loop below indexes both lists up to this size.
    ASSERT_EQ(expected.size(), list->size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(expected[k].type, (*list)[k].type);
        EXPECT_EQ(expected[k].channel, (*list)[k].channel);
        EXPECT_EQ(expected[k].blocks, (*list)[k].blocks);
    }
    // The renderable extent counts cached blocks together with those about to be read, so block
    // 150 leaves no hole in it. Video stays at the five blocks requested.
    EXPECT_EQ((UnitExtent{100, 100}), plan.optimizer->getRenderableRtmetaBlockExtent());
    EXPECT_EQ((UnitExtent{100, 100}), plan.optimizer->getRenderableAudioBlockExtent());
    EXPECT_EQ((UnitExtent{100, 5}), plan.optimizer->getRenderableVideoBlockExtent());

    // Audio alone brings in no real-time metadata; video inside an annulus adds nothing.
    Plan alone(blockAnnuli(300, 0, 100), 1, MODE_RANDOM, 0.0);
    // Audio block 210 grows to the whole of annulus 2, blocks 200 to 299. Video blocks 230 and 231
    // start inside that annulus and stay as they are.
    const std::shared_ptr<AccessList> audioOnly = alone.optimizer->getOptimizedAccessList({0, 0}, {210, 1}, {230, 2});
    ASSERT_EQ(2u, audioOnly->size());
    EXPECT_EQ(RT_DATA_AUDIO, (*audioOnly)[0].type);
    EXPECT_EQ((UnitExtent{200, 100}), (*audioOnly)[0].blocks);
    EXPECT_EQ((UnitExtent{230, 2}), (*audioOnly)[1].blocks);

    // Nothing to read: the renderable extents are the cached runs around the requests.
    Plan cached(blockAnnuli(300, 0, 100), 1, MODE_RANDOM, 0.0);
    for (const unsigned int block : {8u, 9u, 10u, 11u})
        cached.videoCache->addBlock(block, newBlock());
    // Even an empty request has a position: from block 10 the cached run reaches back to 8 and on
    // to 11, giving {8, 4}.
    EXPECT_TRUE(cached.optimizer->getOptimizedAccessList({0, 0}, {0, 0}, {10, 0})->empty());
    EXPECT_EQ((UnitExtent{8, 4}), cached.optimizer->getRenderableVideoBlockExtent());
    EXPECT_TRUE(cached.optimizer->getOptimizedAccessList({0, 0}, {0, 0}, {9, 2})->empty());
    EXPECT_EQ((UnitExtent{8, 4}), cached.optimizer->getRenderableVideoBlockExtent());
}

TEST(ReadAccessOptimizer, Passes)
{
    Plan plan(blockAnnuli(300, 0, 100), 1, MODE_RANDOM, 0.0);
    const auto list = [](Units units) { return std::make_shared<Units>(std::move(units)); };
    // {12, 2} lies inside {10, 5} and is dropped, while {15, 3} merely touches it and stays
    // separate. An overlap, as in the next line, is merged: 10 to 14 and 12 to 17 become {10, 8}.
    EXPECT_EQ((Units{{10, 5}, {15, 3}}), *plan.optimizer->optRemoveDuplication(list({{10, 5}, {12, 2}, {15, 3}})));
    EXPECT_EQ((Units{{10, 8}}), *plan.optimizer->optRemoveDuplication(list({{10, 5}, {12, 6}})));
    // The result is sorted by start, and touching extents are still not joined. An extent of
    // length 0 passes through unchanged.
    EXPECT_EQ((Units{{0, 4}, {4, 4}}), *plan.optimizer->optRemoveDuplication(list({{4, 4}, {0, 4}})));
    EXPECT_EQ((Units{{3, 0}}), *plan.optimizer->optRemoveDuplication(list({{3, 0}})));
    // Block 5 needs annulus 0, blocks 50 to 109 need annuli 0 and 1, and so do 99 and 100. Each
    // annulus is listed once.
    EXPECT_EQ((Units{{0, 100}, {100, 100}}), *plan.optimizer->optAnnulusExpansion(list({{5, 1}, {50, 60}, {99, 2}}), *plan.annuli));
    // Blocks 90 to 204 are cut at 100 and at 200, and the empty extent {7, 0} disappears.
    EXPECT_EQ((Units{{90, 10}, {100, 100}, {200, 5}}),
              *plan.optimizer->divideByAnnulusBoundary(list({{90, 115}, {7, 0}}), *plan.annuli));
    plan.videoCache->addBlock(12, newBlock());
    plan.videoCache->addBlock(13, newBlock());
    plan.videoCache->addBlock(17, newBlock());
    // Of blocks 10 to 17, the cached 12, 13 and 17 are taken out, leaving 10 to 11 and 14 to 16.
    EXPECT_EQ((Units{{10, 2}, {14, 3}}), *plan.optimizer->optRemoveCacheHit(list({{10, 8}}), *plan.videoCache));
}

// Runs of edit units from synthetic files: a D-10-like clip of constant sizes, two audio channels.

class SyntheticClip : public EssenceFiles {
protected:
    std::shared_ptr<FakeClip> m_clip = std::make_shared<FakeClip>();

    void SetUp() override
    {
        FakeClip& clip = *m_clip;
        clip.folder = m_folder.path();
        // With a clip begin of 7 and a length of 50, the 100 edit units form three annuli: 0 to 6,
        // 7 to 56 and 57 to 99.
        clip.frames = 100;
        clip.clipBegin = 7;
        clip.annulusLength = 50;
        clip.rtmetaHeader = 4096;
        clip.rtmetaSize = 1024;
        clip.audioHeader = 2048;
        clip.videoHeader = 32768;
        // A picture of 20480 bytes is less than a third of a block, and the header is half a
        // block, so neighbouring edit units often share a block.
        clip.pictureSize = 20480;
        // Whole blocks, as the writer leaves its files.
        const auto blocksFor = [](long long bytes) { return static_cast<std::size_t>((bytes + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE); };
        // The sizes round up to 2 blocks of metadata, 9 for each audio channel and 32 of video:
        // 32768 + 2048000 bytes is 31.75 blocks.
        file("R01.BIM", blocksFor(4096 + 1024 * 100), 11);
        file("A01.MXF", blocksFor(2048 + 1920 * 3 * 100), 12);
        file("A02.MXF", blocksFor(2048 + 1920 * 3 * 100), 13);
        file("V01.MXF", blocksFor(32768 + 20480 * 100), 14);
    }

    // Compares the bundle with the files at the extents the reader itself reports. This checks the
    // delivered bytes, not the extents, which need assertions of their own.
    void expectBundle(const RealtimeFileReader& reader, const EditUnitExtentBufferBundle& bundle, const UnitExtent& run)
    {
        EXPECT_EQ(run, bundle.editUnits);
        EXPECT_EQ(bytesAt(m_folder.path() / "R01.BIM", reader.getRtmetaExtent(run)), asVector(bundle.rtmeta));
        EXPECT_EQ(bytesAt(m_folder.path() / "V01.MXF", reader.getVideoExtent(run)), asVector(bundle.video));
        // Fatal, because the loop below indexes both channels.
        ASSERT_EQ(2u, bundle.audio.size());
        for (unsigned int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(bytesAt(m_clip->audioPath(ch), reader.getAudioExtent(run, ch)), asVector(bundle.audio[ch])) << ch;
    }
};

TEST_F(SyntheticClip, RunsGiveExactlyTheirBytesInEveryMode)
{
    // One reader serves all the steps, so each step starts with the caches that the steps before
    // it left behind.
    const auto reader = RealtimeFileReader_impl::create(m_clip);
    EXPECT_EQ(reader->getAudioExtent(5, 0), reader->getAudioExtent(5, 1));
    EXPECT_EQ((ByteExtent{32768 + 20480 * 3, 20480 * 2}), reader->getVideoExtent(UnitExtent{3, 2}));
    struct Step {
        std::uint32_t mode;
        double speed;
        Units runs;
    };
    // The runs touch the usual trouble spots: the edit units before the clip begin, a run that
    // starts on an annulus, one that crosses none but is long, jumps out of order, backward play,
    // and two runs in one call that overlap at edit unit 99.
    const Step steps[] = {
        {MODE_CONTIGUOUS, 1.0, {{0, 3}, {3, 4}}},
        {MODE_CONTIGUOUS, 1.0, {{7, 5}}},
        {MODE_CONTIGUOUS, 1.0, {{12, 40}, {52, 1}}},
        {MODE_RANDOM, 0.0, {{90, 10}, {40, 2}}},
        {MODE_CONTIGUOUS, -1.0, {{38, 2}, {36, 2}}},
        {MODE_METADATA, 0.0, {{99, 1}, {0, 100}}},
    };
    for (const Step& step : steps) {
        reader->setOperationMode(OperationMode{step.mode, step.speed});
        const std::shared_ptr<BundleList> bundles = reader->getOptimulEditUnits(step.runs);
        // The result has one bundle per run, in the order the runs were given.
        ASSERT_EQ(step.runs.size(), bundles->size());
        for (std::size_t k = 0; k < step.runs.size(); ++k) {
            SCOPED_TRACE(step.runs[k]);
            expectBundle(*reader, *(*bundles)[k], step.runs[k]);
        }
    }
    EXPECT_TRUE(reader->getOptimulEditUnits({})->empty());
}

// Blocks a run shares with its neighbours are kept and served from memory; blocks the run used up
// are not: bytes changed on disc after a run show only where a block is read again.
TEST_F(SyntheticClip, SharedBlocksComeFromTheCache)
{
    const fs::path video = m_folder.path() / "V01.MXF";
    // An image of the file before any change, used to recognise bytes that were served from
    // memory.
    const std::vector<unsigned char> before = bytesAt(video, {0, static_cast<long long>(fs::file_size(video))});
    const auto overwrite = [&](unsigned int block) {
        // Opened for both reading and writing so that the file is changed in place; an output-only
        // stream would empty it first.
        std::fstream file(video, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(block * BLOCK_SIZE);
        const std::vector<char> zeros(BLOCK_SIZE, 0);
        file.write(zeros.data(), BLOCK_SIZE);
    };
    // Cuts the video bytes of a run out of a file image, so the same run can be expected from the
    // old or the new content.
    const auto videoOf = [](const RealtimeFileReader& reader, const UnitExtent& run, const std::vector<unsigned char>& file) {
        const ByteExtent x = reader.getVideoExtent(run);
        return std::vector<unsigned char>(file.begin() + x.start, file.begin() + x.start + x.length);
    };
    const auto reader = RealtimeFileReader_impl::create(m_clip);
    reader->setOperationMode(OperationMode{MODE_RANDOM, 0.0});
    // Edit units 0 to 9 cover video bytes 32768 to 237568: blocks 1 and 2 wholly, 0 and 3 in part.
    reader->getOptimulEditUnits({{0, 10}});
    overwrite(1);
    overwrite(3);
    const std::vector<unsigned char> after = bytesAt(video, {0, static_cast<long long>(fs::file_size(video))});
    // Edit unit 1 lies in blocks 0 (kept) and 1 (used up, read again); 10 and 11 in blocks 3 (kept) and 4.
    EXPECT_EQ(videoOf(*reader, {1, 1}, after), asVector(reader->getOptimulEditUnits({{1, 1}})->front()->video));
    // Edit units 10 and 11 are bytes 237568 to 278527. Block 3 is now zeros on disc, so finding
    // the old bytes shows that it came from the cache.
    EXPECT_EQ(videoOf(*reader, {10, 2}, before), asVector(reader->getOptimulEditUnits({{10, 2}})->front()->video));
}

TEST_F(SyntheticClip, RefusedClipsAndShortFiles)
{
    struct Case {
        const char* name;
        // Alters one property of a copy of the clip; the rest stays valid, so the failure can be
        // traced to that property.
        std::function<void(FakeClip&)> change;
        Failure failure;
    };
    // Several failures come from the parts the reader is built of: 24/1 gives the same error as
    // the audio offset calculator does on its own. 2147483648 is one more than a signed 32-bit
    // integer holds, and 65537 is one byte more than a block.
    const Case cases[] = {
        {"no audio channel", [](FakeClip& c) { c.channels = 0; }, {OSKO_ERROR_DATA, "number of audio channels = 0"}},
        {"24/1", [](FakeClip& c) { c.editRate = MXFRational{24, 1}; }, {OSKO_ERROR_INTERNAL, "edit rate = 24/1"}},
        {"neither HD nor SD", [](FakeClip& c) { c.sd = false; }, {OSKO_ERROR_INTERNAL, "unexpected video codec type"}},
        {"no real-time metadata size", [](FakeClip& c) { c.rtmetaSize = 0; },
         {OSKO_ERROR_DATA, "real-time metadata edit unit size = 0"}},
        {"negative audio header", [](FakeClip& c) { c.audioHeader = -1; }, {OSKO_ERROR_DATA, "audio header size = -1"}},
        {"picture of 2 GiB", [](FakeClip& c) { c.pictureSize = 1ULL << 31; },
         {OSKO_ERROR_DATA, "picture edit unit size = 2147483648"}},
        {"video header of 2 GiB", [](FakeClip& c) { c.videoHeader = 1LL << 31; },
         {OSKO_ERROR_DATA, "video header size = 2147483648"}},
        {"samples of 64 KiB + 1", [](FakeClip& c) { c.sampleSize = 65537; },
         {OSKO_ERROR_INTERNAL, "bytes per audio sample = 65537"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clip = std::make_shared<FakeClip>(*m_clip);
        c.change(*clip);
        EXPECT_EQ(c.failure, sdkFailure([&] { RealtimeFileReader_impl::create(clip); }));
    }

    // An audio file cut short fails the run that reaches past its end; the reader then closes cleanly.
    writeBytes(m_clip->audioPath(1), patternBytes(BLOCK_SIZE * 5, 5)); // annuli 0 and 1 of 3
    // Creating the reader succeeds with the short audio file; the shortage matters when a run
    // needs the bytes that are gone.
    auto reader = RealtimeFileReader_impl::create(m_clip);
    EXPECT_EQ(0, sdkFailure([&] { reader->getOptimulEditUnits({{0, 5}}); }).first);
    // Audio for edit unit 60 starts at byte 2048 + 60 * 5760 = 347648, past the 327680 bytes that
    // are left in the second channel's file.
    EXPECT_EQ((Failure{OSKO_ERROR_READ, "read data error"}), sdkFailure([&] { reader->getOptimulEditUnits({{60, 5}}); }));
    reader.reset();

    // Picture offsets beyond what blocks can number are refused before anything is read.
    auto huge = std::make_shared<FakeClip>(*m_clip);
    // As an HD clip, it takes its picture positions from the table, where a single entry can be
    // placed far out.
    huge->hd = true;
    huge->sd = false;
    huge->frames = 1;
    // The clip begin must not exceed the duration, now 1, or the annuli would be refused before
    // the offset is looked at.
    huge->clipBegin = 0;
    PictureTableElement far;
    // 2^50 bytes divided by 65536 is block 2^34, which does not fit in the 32-bit block numbers.
    far.streamOffset = 1ULL << 50;
    far.allocatedSize = 2048;
    huge->table = {far};
    // Creation still succeeds here; the extent is refused when the run is requested.
    reader = RealtimeFileReader_impl::create(huge);
    EXPECT_EQ((Failure{OSKO_ERROR_DATA, "essence extent of edit units 0+1"}),
              sdkFailure([&] { reader->getOptimulEditUnits({{0, 1}}); }));
}

// Clips the writer recorded onto an emulated volume.

std::shared_ptr<MetadataPreprocessor> openRecordedClip(const fs::path& root)
{
    const auto cache = VolumeMetadataCache::create(root.wstring());
    cache->addMaterial(L"C0001");
    const auto indexFile = std::make_shared<RVXML::IndexFileManager>();
    // The index is parsed from the volume cache before the preprocessor is created, which takes
    // both.
    indexFile->parse(*cache->getIndexCache()->getStream());
    return MetadataPreprocessor_impl::create(cache, indexFile, root.wstring(), L"C0001", 0, false, true);
}

TEST(EssenceByteAllocator, ArraysLetGoServeTheNextRunsTheyFit)
{
    EssenceBytes first(300000);
    // Writing the last byte checks that the array is as long as asked for, not just that the
    // pointer is valid.
    first[first.size() - 1] = 7; // the whole array is usable
    // Kept as an address to compare with. Once the array is let go it must not be read through
    // this pointer.
    const unsigned char* const bytes = &first[0];
    // A std::vector would keep its storage on resize(0); here the array is handed back and a later
    // run can get it.
    first.resize(0); // let go

    // Much smaller: not the large array, which stays for a run its size.
    EssenceBytes small(100000);
    EXPECT_NE(bytes, &small[0]);
    // 290000 bytes fit closely into the 300000 let go, so the same address comes back. The request
    // for 100000 before it was left to an array of its own.
    EssenceBytes fits(290000);
    EXPECT_EQ(bytes, &fits[0]);
    EssenceBytes larger(300000 * 2); // fits none let go: an array of its own
    EXPECT_NE(bytes, &larger[0]);
    larger[larger.size() - 1] = 1;

    // Copies and resizes keep the bytes.
    fits[0] = 3;
    const EssenceBytes copy(fits);
    EXPECT_EQ(3, copy[0]);
    EXPECT_EQ(fits.size(), copy.size());
}

TEST(RecordedClip, RunsMatchTheEssenceFiles)
{
    // Both recordings go through the same checks: one is reported as HD, the other as intra, so
    // two kinds of picture layout are covered.
    for (const bool avcIntra : {false, true}) {
        SCOPED_TRACE(avcIntra ? "AVC-Intra 100" : "MPEG-2 HD 4:2:2");
        klvmxf_testing::TemporaryFolder folder;
        const fs::path root = folder.path() / "vol";
        const std::string log = clip_reader_test::recordClipVolume(folder, clip_reader_test::recordingSource(avcIntra));
        const fs::path clipFolder = root / "KESTO" / "CLPR" / "C0001";
        // Stops here and prints the recorder's log if there is no clip, since nothing below could
        // work without one.
        ASSERT_TRUE(fs::exists(clipFolder / "C0001V01.MXF")) << log;

        const std::shared_ptr<MetadataPreprocessor> mp = openRecordedClip(root);
        EXPECT_EQ(!avcIntra, mp->isHD());
        EXPECT_EQ(avcIntra, mp->isZorvIntra());
        const unsigned int frames = mp->getNumberOfFrames(true);
        // Enough frames that the runs of three below make at least seven requests in a row.
        ASSERT_GT(frames, 20u);
        auto reader = RealtimeFileReader_impl::create(mp);

        // The writer's files are whole blocks, and its video edit units follow each other.
        for (const fs::directory_entry& entry : fs::directory_iterator(clipFolder)) {
            if (entry.path().extension() == ".MXF" || entry.path().extension() == ".BIM") {
                EXPECT_EQ(0u, fs::file_size(entry.path()) % BLOCK_SIZE) << entry.path();
            }
        }
        // Each video edit unit must start where the one before it ends. A run of several edit
        // units is read as one extent, so a gap would put foreign bytes into it.
        for (unsigned int e = 1; e < frames; ++e)
            EXPECT_EQ(reader->getVideoExtent(e - 1).start + reader->getVideoExtent(e - 1).length,
                      reader->getVideoExtent(e).start) << e;

        // Captures the reader variable by reference, so it must not be called after the reader has
        // been reset.
        const auto check = [&](const UnitExtent& run, const EditUnitExtentBufferBundle& bundle) {
            SCOPED_TRACE(run);
            EXPECT_EQ(bytesAt(fs::path(mp->getVideoFileName()), reader->getVideoExtent(run)), asVector(bundle.video));
            EXPECT_EQ(bytesAt(fs::path(mp->getRtmetaFileName()), reader->getRtmetaExtent(run)), asVector(bundle.rtmeta));
            ASSERT_EQ(mp->getNumberOfAudioChannels(), bundle.audio.size());
            for (unsigned int ch = 0; ch < bundle.audio.size(); ++ch)
                EXPECT_EQ(bytesAt(fs::path(mp->getAudioFileName(ch)), reader->getAudioExtent(run, ch)),
                          asVector(bundle.audio[ch])) << ch;
        };
        reader->setOperationMode(OperationMode{MODE_CONTIGUOUS, 1.0});
        for (unsigned int e = 0; e < frames; e += 3) {
            // The last run is shortened when the frame count is not a multiple of 3, so it does
            // not reach past the clip.
            const UnitExtent run{e, std::min(3u, frames - e)};
            check(run, *reader->getOptimulEditUnits({run})->front());
        }
        reader->setOperationMode(OperationMode{MODE_RANDOM, 0.0});
        std::mt19937 random(7);
        for (int k = 0; k < 12; ++k) {
            const unsigned int first = random() % frames;
            // The first edit unit is below the frame count, so the divisor is at least 1 and the
            // length lies between 1 and what remains. The fixed seed repeats the same runs.
            const UnitExtent run{first, 1 + static_cast<unsigned int>(random() % (frames - first))};
            check(run, *reader->getOptimulEditUnits({run})->front());
        }
        const UnitExtent whole{0, frames};
        check(whole, *reader->getOptimulEditUnits({whole})->front());
        // The reader goes before its file is cut, and a new one is made afterwards, so no block
        // cached earlier can hide the missing data.
        reader.reset();

        // An audio file cut short: the whole clip's run fails with a read error.
        fs::resize_file(fs::path(mp->getAudioFileName(0)), BLOCK_SIZE);
        reader = RealtimeFileReader_impl::create(mp);
        EXPECT_EQ((Failure{OSKO_ERROR_READ, "read data error"}), sdkFailure([&] { reader->getOptimulEditUnits({whole}); }));
    }
}

} // namespace rtreader_test
