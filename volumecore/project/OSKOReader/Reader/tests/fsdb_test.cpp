// File structure databases: the worked layouts of HD, D-10, DV and Zorv intra clips, every
// structure of an assembled file read back by klvmxf's splitter at the offsets the database gives,
// the mapping between bytes and edit units, partition pack values, and refused clips.
#include <Reader/FileStructureDatabase.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFIndexParser.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFSplitter.h>
#include <klvmxf/MXFUtil.h>
#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFDVKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/MXFVBIANCKeys.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <RVXML/EnumTypes.h>
#include <RVXML/IndexFileManager.h>
#include <Reader/ClipReader.h>
#include <Reader/HDFileStructureDatabase.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/SDFileStructureDatabase.h>
#include <Reader/ZorvFileStructureDatabase.h>
#include <RVXML/SystemProfParam.h>
#include <Volume/FileStructureManager.h>
#include <Volume/VolumeMetadataCache.h>

#include "recorded_volume.h"
#include "render_fakes.h"
#include "sdk_failure.h"
#include "vnt_volume_run.h"

namespace fsdb_test {

using namespace OSKOCORE;
using namespace OSKOCORE::NS_ClipReader;
using Bytes = std::vector<unsigned char>;
using ByteExtent = OSKOCORE::OSKOExtent::Extent<long long>;
using UnitExtent = OSKOCORE::OSKOExtent::Extent<unsigned int>;

// Builds file structure databases for clips described in memory and compares sizes, offsets and
// edit unit mappings with figures worked out by hand. A FakePreprocessor carries the clip's
// properties into a database's create call; assembleFile then joins the structures the database
// returns into one byte string, and split parses that string with klvmxf, so offsets are checked
// by reading and not just by arithmetic. Clip properties have to be set before create is called,
// which is why tests that change a clip build another database from it. The final test does the
// same with clips recorded onto a volume and also compares the listed file size.
enum class Kind { HD, D10, DV, Zorv, Other };

// A clip as the databases see it.
class FakePreprocessor : public clip_reader_test::FakeClipBase {
public:
    // Selects which of the isHD, isD10, isDV and isZorvIntra answers is true. Other makes them all
    // false, which is how the refusal tests present a clip that no database accepts.
    Kind kind = Kind::HD;
    // The first edit unit of the view, as an absolute number. With first = 30 and frames = 650 the
    // view covers edit units 30 to 679, and a picture table must reach at least 680 entries.
    std::uint32_t first = 0;
    std::uint32_t frames = 0;
    std::uint32_t channels = 4;
    MXFRational editRate{30000, 1001};
    MXFRational sampleRate{48000, 1};
    std::uint32_t sampleSize = 3;
    bool hd422 = false;
    // Goes into byte 7 of the fill item keys, the version byte of the label. The tests set 2 to
    // prove that a database takes the value from the clip and not from the FILL_ITEM constant.
    std::uint8_t fillerVersion = 1;
    // One size for every edit unit, used for the formats whose edit units all have the same
    // length. The HD clips leave it at 0 and describe their pictures in the table filled by
    // setLongGop.
    std::uint32_t pictureDataSize = 0;

    // Header metadata of `size` bytes: one dark KLV item, so that the region parses.
    void setHeaderMetadataSize(std::size_t size)
    {
        // The size must be at least 20, the room for the key and the length field; a smaller one
        // would make the value length below wrap around. Tests that want 0 or 10 bytes assign
        // headerMetadata directly.
        headerMetadata.assign(size, 0);
        const unsigned char key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01,
                                       0x0F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
        std::memcpy(headerMetadata.data(), key, 16);
        const std::size_t value = size - 20;
        // 0x83 is the BER long form: three length bytes follow, high byte first, so the value must
        // stay below 16 MiB. For 20000 bytes the value is 19980, written as 00 4E 0C.
        headerMetadata[16] = 0x83;
        headerMetadata[17] = static_cast<unsigned char>(value >> 16);
        headerMetadata[18] = static_cast<unsigned char>(value >> 8);
        headerMetadata[19] = static_cast<unsigned char>(value);
    }

    // A long-GOP table in coded order: an I picture every `gop` pictures, B B P after it.
    void setLongGop(std::uint32_t count, std::uint32_t gop, std::function<std::uint32_t(std::uint32_t)> size)
    {
        // Replaces the whole table, so a test can call this again on a clip from hdClip to give it
        // another GOP length or picture size.
        pictures.clear();
        for (std::uint32_t e = 0; e < count; ++e) {
            PictureTableElement p;
            const std::uint32_t phase = e % gop;
            p.flags = phase == 0 ? 0x40 : (phase % 3 == 0 ? 0x22 : 0x33);
            p.temporalOffset = static_cast<std::int8_t>(phase == 0 ? 0 : 1);
            p.keyFrameOffset = static_cast<std::int8_t>(-static_cast<int>(phase));
            // The picture is 100 bytes smaller than its allocated space, so a layout that used the
            // wrong one of the two would miss the expected extents. The size function is called
            // twice per picture and must give the same result both times, never less than 100.
            p.pictureSize = size(e) - 100;
            p.allocatedSize = size(e);
            pictures.push_back(p);
        }
    }

    // The view starts at first and getGopPrecharge reports 0, so the edit units ahead of first do
    // not belong to the clip and no extra ones are counted into it.
    std::uint32_t getGopPrechargeBegin(bool) const override { return first; }
    std::uint32_t getNumberOfFrames(bool) const override { return frames; }
    std::uint32_t getGopPrecharge(bool) const override { return 0; }
    std::uint32_t getEffectiveDuration(bool) const override { return frames; }
    MXFRational getEditRate() const override { return editRate; }
    std::uint32_t getNumberOfAudioChannels() const override { return channels; }
    MXFRational getAspectRatio() const override { return {16, 9}; }
    std::uint32_t getRtmetaEditUnitSize() const override { return 0; }
    bool isNonLPCM(unsigned int) const override { return false; }
    std::uint32_t getAudioSampleSize(unsigned int) const override { return sampleSize; }
    MXFRational getAudioSampleRate(unsigned int) const override { return sampleRate; }
    bool isD10() const override { return kind == Kind::D10; }
    bool isDV() const override { return kind == Kind::DV; }
    bool isZorvIntra() const override { return kind == Kind::Zorv; }
    bool isSD() const override { return kind == Kind::D10 || kind == Kind::DV; }
    bool isHD() const override { return kind == Kind::HD; }
    bool isHD422() const override { return hd422; }
    std::uint32_t getPictureDataSize(unsigned int) const override { return pictureDataSize; }
    std::uint32_t getMaxGop() const override { return 15; }
    std::uint32_t getBPictureCount() const override { return 2; }
    // The edit unit argument is ignored: the bytes are the same wherever the view starts, so a
    // change of first leaves the header metadata size alone.
    const std::vector<unsigned char>& getKlvMetadata(unsigned int) const override { return headerMetadata; }
    MXFUID getIndexInstanceUID(unsigned long k) const override
    {
        // The segment number is in the last byte, which makes the identifiers differ between
        // segments. A parsed segment can thus be traced to the number it was built for.
        MXFUID uid;
        uid.bytes.fill(0xA5);
        uid.bytes[15] = static_cast<unsigned char>(k);
        return uid;
    }
    std::uint8_t getFillerVersion() const override { return fillerVersion; }
};

// The worked HD clip: 30000/1001, 700 frames, an I picture every 15, four 24-bit channels, 20000
// bytes of header metadata.
std::shared_ptr<FakePreprocessor> hdClip()
{
    // Allocated picture sizes cycle through 2048, 4096 and 6144 bytes. Neighbouring edit units
    // therefore differ in length, and an offset computed from one constant size would fail the
    // checks.
    auto mp = std::make_shared<FakePreprocessor>();
    mp->frames = 700;
    mp->setHeaderMetadataSize(20000);
    mp->setLongGop(700, 15, [](std::uint32_t e) { return 2048u * (1 + e % 3); });
    return mp;
}

// A clip of constant edit unit size at 25 frames a second. The 9000 bytes of header metadata lie
// off the 512-byte grid on purpose, so that a fill item is needed.
std::shared_ptr<FakePreprocessor> d10Clip()
{
    auto mp = std::make_shared<FakePreprocessor>();
    mp->kind = Kind::D10;
    mp->codec.setData(RVXML::NS_VIDEOCODEC::VIDEOCODEC_QDT50);
    mp->editRate = {25, 1};
    mp->channels = 4;
    mp->frames = 100;
    mp->pictureDataSize = 250000;
    mp->setHeaderMetadataSize(9000);
    return mp;
}

// Takes the default sample rate of 48000, which does not divide evenly by 30000/1001: an edit unit
// holds 1601.6 samples on average, and the sound element has to be sized for 1602.
std::shared_ptr<FakePreprocessor> dvClip()
{
    auto mp = std::make_shared<FakePreprocessor>();
    mp->kind = Kind::DV;
    mp->codec.setData(RVXML::NS_VIDEOCODEC::VIDEOCODEC_DV25_411);
    mp->editRate = {30000, 1001};
    mp->channels = 4;
    mp->sampleSize = 2;
    mp->frames = 30;
    mp->setHeaderMetadataSize(7000);
    return mp;
}

// Eight channels, ANC data of 5632 bytes, pictures of 568832 bytes.
std::shared_ptr<FakePreprocessor> zorvClip()
{
    // The 20 edit units have equal length, so this clip sets pictureDataSize and no picture table.
    // Fill version 2 differs from the default of 1 and shows up in the header metadata fill key.
    auto mp = std::make_shared<FakePreprocessor>();
    mp->kind = Kind::Zorv;
    mp->codec.setData(RVXML::NS_VIDEOCODEC::VIDEOCODEC_NONE);
    mp->editRate = {50, 1};
    mp->channels = 8;
    mp->sampleSize = 2;
    mp->ancSize = 5632;
    mp->frames = 20;
    mp->pictureDataSize = 568832;
    mp->fillerVersion = 2;
    mp->setHeaderMetadataSize(3000);
    return mp;
}

// Reads count bytes with the most significant first, as lengths and offsets are stored in KLV
// data. Access through at() makes a structure that is too short throw instead of reading past its
// end. The callers pass 3 for a BER length after 0x83 and 4 for the trailing length of a random
// index pack.
long long bigEndianAt(const Bytes& bytes, std::size_t at, int count)
{
    long long value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes.at(at + i);
    return value;
}

// The pack's key and value.
std::pair<KLVKey, MXFPartitionValue> decodePack(const Bytes& pack)
{
    // The length is read at a fixed place, bytes 17 to 19, which is right only for the four-byte
    // form that starts with 0x83. The value then runs from byte 20 for that length, so the fill
    // item behind the pack is left out of the decoding.
    EXPECT_EQ(0x83, pack.at(16));
    const auto length = static_cast<std::size_t>(bigEndianAt(pack, 17, 3));
    MXFPartitionValue value;
    mxfutil::internalize(Bytes(pack.begin() + 20, pack.begin() + 20 + length), value);
    return {KLVKey(pack.data()), value};
}

// Collects the segments in the order in which the parser meets them, which is file order. The
// tests rely on it when they match segment k of the list with body partition k.
class SegmentRecorder : public MXFIndexHandler {
public:
    void startIndex() override {}
    void endIndex() override {}
    void handle(const MXFIndexTableSegment& segment) override { segments.push_back(segment); }
    std::vector<MXFIndexTableSegment> segments;
};

// Parses one structure on its own, without the partitions around it. The fill item that follows
// the segment goes through the same reader, so more than one KLV item may be read while exactly
// one segment is expected.
MXFIndexTableSegment decodeSegment(const Bytes& bytes)
{
    SegmentRecorder recorder;
    MXFIndexParser parser(recorder);
    GenericKLVReader reader(parser);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    reader.parse(in, 0);
    EXPECT_EQ(1u, recorder.segments.size());
    // A missing segment has already failed the expectation above; the empty default avoids calling
    // front() on an empty vector, so the test can go on and report it.
    return recorder.segments.empty() ? MXFIndexTableSegment() : recorder.segments.front();
}

// Keeps what the splitter reports about the file's structure. Partition n of the file is at index
// n of keys and values, with the header at 0 and the footer last. The stream positions passed by
// the splitter are dropped, since the packs carry their own offset in thisPartition.
class PartitionRecorder : public MXFStructureHandler {
public:
    void runIn(unsigned long long) override {}
    void startStream() override {}
    void endStream(bool) override {}
    void startPartition(const KLVKey& key, const MXFPartitionValue& value, unsigned long long) override
    {
        keys.push_back(key);
        values.push_back(value);
    }
    void endPartition(const KLVKey&) override {}
    void randomIndex(const MXFRandomIndex& index) override { indexes.push_back(index); }
    std::vector<KLVKey> keys;
    std::vector<MXFPartitionValue> values;
    std::vector<MXFRandomIndex> indexes;
};

// An essence element standing for a whole edit unit.
void appendEditUnit(std::string& file, long long size)
{
    // The content is zeros, because only the length matters for the offsets of the structures that
    // follow. The size must be at least 20 to hold key and length, and the value must fit three
    // length bytes.
    const unsigned char key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                   0x0D, 0x01, 0x03, 0x01, 0x05, 0x01, 0x01, 0x00};
    file.append(reinterpret_cast<const char*>(key), 16);
    const long long value = size - 20;
    const char length[4] = {char(0x83), char(value >> 16), char(value >> 8), char(value)};
    file.append(length, 4);
    file.append(static_cast<std::size_t>(value), '\0');
}

void appendBytes(std::string& file, const Bytes& bytes)
{
    file.append(bytes.begin(), bytes.end());
}

// The whole file: the database's structures where it places them, each edit unit one element.
std::string assembleFile(const FileStructureDatabase& db, bool fullFooterIndex)
{
    // Everything is appended in file order, and the running size is compared with the offset the
    // database gives at each partition. A wrong offset is thus reported where it first occurs,
    // before the parser sees the file.
    std::string file;
    const auto bodies = static_cast<unsigned int>(db.getNumberOfBodyPartitions());
    appendBytes(file, *db.getPartitionPack(0));
    appendBytes(file, db.getHeaderMetadata());
    // Without body partitions the one index table segment follows the header metadata and counts
    // as part of the header extent. For the D-10 clip that is 512 + 10752 + 512 = 11776 bytes.
    if (bodies == 0)
        appendBytes(file, db.getIndexTableSegment(0));
    EXPECT_EQ(static_cast<long long>(file.size()), db.getHeaderExtent().length);
    for (unsigned int k = 0; k < bodies; ++k) {
        EXPECT_EQ(static_cast<long long>(file.size()), db.getBodyPartitionExtent(k).start);
        appendBytes(file, *db.getPartitionPack(k + 1));
        // A body partition carries the segment of the one before it, and the first carries none.
        // With three body partitions, segment 0 sits in the second, segment 1 in the third, and
        // segment 2 is left for the footer.
        if (k > 0)
            appendBytes(file, db.getIndexTableSegment(k - 1));
        EXPECT_EQ(db.getNonEssenceDataSize(k), file.size() - db.getBodyPartitionExtent(k).start);
        // Database partition numbers count the header as 0, while body partition functions count
        // from 0 without it, hence k + 1 here and k above.
        const UnitExtent units = db.getEditUnitExtentFromPartition(k + 1);
        for (unsigned int e = units.start; e < units.start + units.length; ++e)
            appendEditUnit(file, db.getExtentFromEditUnit(e).length);
    }
    if (bodies == 0) {
        // Where there are no body partitions the essence belongs to partition 0, the header
        // partition.
        const UnitExtent units = db.getEditUnitExtentFromPartition(0);
        for (unsigned int e = units.start; e < units.start + units.length; ++e)
            appendEditUnit(file, db.getExtentFromEditUnit(e).length);
    }
    EXPECT_EQ(static_cast<long long>(file.size()), db.getFooterExtent().start);
    appendBytes(file, *db.getPartitionPack(bodies + 1));
    for (unsigned int k = 0; k < bodies; ++k) {
        // The last segment always goes to the footer, as no later body partition can carry it.
        // With the full index the earlier ones are repeated here, so three body partitions give 2
        // + 3 = 5 segments in the file. Without body partitions the loop adds nothing.
        if (fullFooterIndex || k + 1 == bodies)
            appendBytes(file, db.getIndexTableSegment(k));
    }
    // Empty for the SD databases, whose files end right after the 512-byte footer pack.
    appendBytes(file, db.getRandomIndexPack());
    EXPECT_EQ(static_cast<long long>(file.size()), db.getFileSize());
    return file;
}

// The two recorders that one parse fills. The caller owns them, and split only holds references to
// them while it reads.
struct Split {
    PartitionRecorder structure;
    SegmentRecorder index;
};

// The file through klvmxf's validating splitter and index parser.
void split(const std::string& file, Split& out)
{
    // Header metadata and essence go to handlers whose content the tests do not look at. Index
    // table segments take another route, from the splitter through the index parser into
    // out.index.
    DullKLVHandler metadata;
    DullKLVHandler essence;
    MXFIndexParser indexParser(out.index);
    MXFSplitter splitter(out.structure, metadata, indexParser, essence, true);
    GenericKLVReader reader(splitter);
    std::istringstream in(file);
    reader.parse(in, 0);
}

void expectSDKException(const std::function<void()>& call, long code, const std::string& text)
{
    // sdkFailure runs the call and returns the error code with the message. The text only has to
    // occur somewhere in the message, so callers pass the part that identifies the reason and
    // leave the rest open.
    const std::pair<long, std::string> failure = clip_reader_test::sdkFailure(call);
    EXPECT_EQ(code, failure.first) << failure.second;
    EXPECT_NE(std::string::npos, failure.second.find(text)) << failure.second;
}

// Checks the figures first and then the parsed file. An edit unit here is 512 + 4 * 5120 = 20992
// bytes plus its picture; that the header extent is also 20992 bytes, 512 for the pack and 20480
// for the metadata, is a coincidence of this clip.
TEST(HDFileStructureDatabase, WorkedLayoutAndItsStructuresParse)
{
    const auto mp = hdClip();
    const auto db = HDFileStructureDatabase::create(mp);
    // 1602 samples of 3 bytes are 4806 bytes; key and length make 4826, and the next multiple of
    // 512 that leaves room for a fill item is 5120.
    EXPECT_EQ(5120u, db->getAudioElementSize());
    ASSERT_EQ(3u, db->getNumberOfBodyPartitions());
    EXPECT_EQ(5u, db->getNumberOfPartitions());
    const unsigned int firsts[] = {0, 300, 600};
    const unsigned int counts[] = {300, 300, 100};
    for (unsigned int k = 0; k < 3; ++k) {
        EXPECT_EQ(firsts[k], db->getBodyPartitionInformation(k).firstEditUnit);
        EXPECT_EQ(counts[k], db->getBodyPartitionInformation(k).editUnitCount);
    }
    EXPECT_EQ(0, db->getHeaderExtent().start);
    EXPECT_EQ(20992, db->getHeaderExtent().length);
    EXPECT_EQ(20480u, db->getHeaderMetadata().size());
    // The fill item after the header metadata: 480 bytes.
    EXPECT_EQ(0, std::memcmp(db->getHeaderMetadata().data() + 20000, FILL_ITEM.data(), 16));
    // The 480 bytes of fill are 16 of key, 4 of length and 460 of value. The length field starts
    // at 20016 with 0x83, so its three digits are read from 20017.
    EXPECT_EQ(460, bigEndianAt(db->getHeaderMetadata(), 20017, 3));
    EXPECT_EQ(20992, db->getBodyPartitionExtent(0).start);
    // The first body partition has only its 512-byte pack ahead of the essence. From the second on
    // a 5120-byte index segment follows the pack, which gives the 5632 checked for edit unit 300.
    EXPECT_EQ(20992 + 512, db->getExtentFromEditUnit(0).start);
    for (unsigned int e : {0u, 1u, 2u, 699u})
        EXPECT_EQ(20992 + mp->pictures[e].allocatedSize, db->getExtentFromEditUnit(e).length);
    EXPECT_EQ(db->getBodyPartitionExtent(1).start + 5632, db->getExtentFromEditUnit(300).start);
    // 512 bytes of pack, one segment of 5120 and a random index pack of 84 bytes.
    EXPECT_EQ(5716, db->getFooterExtent().length);
    ASSERT_EQ(84u, db->getRandomIndexPack().size());
    EXPECT_EQ(0x83, db->getRandomIndexPack()[16]);
    // Five partitions at 12 bytes each plus the 4-byte overall length make 64. That overall length
    // counts key and length field too, so the last four bytes hold 64 + 20 = 84.
    EXPECT_EQ(64, bigEndianAt(db->getRandomIndexPack(), 17, 3));
    EXPECT_EQ(84, bigEndianAt(db->getRandomIndexPack(), 80, 4));
    for (unsigned int k = 0; k < 3; ++k)
        EXPECT_EQ(5120u, db->getIndexTableSegment(k).size());

    Split parsed;
    split(assembleFile(*db, false), parsed);
    ASSERT_EQ(5u, parsed.structure.values.size());
    const long long starts[] = {0, db->getBodyPartitionExtent(0).start, db->getBodyPartitionExtent(1).start,
                                db->getBodyPartitionExtent(2).start, db->getFooterExtent().start};
    for (unsigned int p = 0; p < 5; ++p) {
        EXPECT_EQ(static_cast<std::uint64_t>(starts[p]), parsed.structure.values[p].thisPartition) << p;
        EXPECT_EQ(3, parsed.structure.values[p].minorVersion);
        EXPECT_EQ(static_cast<std::uint64_t>(db->getFooterExtent().start), parsed.structure.values[p].footerPartition);
    }
    EXPECT_EQ((std::vector<KLVKey>{MPEG_ES_FRAME_WRAP, AES3_FRAME_WRAP, MULTIPLE_ESSENCE}),
              parsed.structure.values[0].essenceContainers);
    // The first body partition has no index segment, so its index stream number is 0; the next one
    // carries segment 0 and names index stream 1.
    EXPECT_EQ(0u, parsed.structure.values[1].indexSID);
    EXPECT_EQ(1u, parsed.structure.values[2].indexSID);
    ASSERT_EQ(1u, parsed.structure.indexes.size());
    ASSERT_EQ(5u, parsed.structure.indexes[0].entries.size());
    for (unsigned int p = 0; p < 5; ++p)
        EXPECT_EQ(static_cast<std::uint64_t>(starts[p]), parsed.structure.indexes[0].entries[p].byteOffset);

    // Segments 0 and 1 in body partitions 2 and 3, segment 2 in the footer; the stream offsets run on.
    ASSERT_EQ(3u, parsed.index.segments.size());
    long long streamOffset = 0;
    for (unsigned int k = 0; k < 3; ++k) {
        const MXFIndexTableSegment& s = parsed.index.segments[k];
        EXPECT_EQ(mp->getIndexInstanceUID(k), s.instanceUID);
        EXPECT_EQ(firsts[k], s.indexStartPosition);
        EXPECT_EQ(counts[k], s.indexDuration);
        ASSERT_EQ(counts[k], s.indexEntryArray.size());
        ASSERT_EQ(6u, s.deltaEntryArray.size());
        EXPECT_EQ(-1, s.deltaEntryArray[1].posTableIndex);
        // The sound elements are counted from the slice that begins after the picture, whose size
        // varies. The fourth channel therefore lies 3 * 5120 bytes into that slice, whatever the
        // picture takes.
        EXPECT_EQ(3u * 5120, s.deltaEntryArray[5].elementDelta);
        EXPECT_EQ(streamOffset, s.indexEntryArray[0].streamOffset);
        EXPECT_EQ(static_cast<std::uint64_t>(streamOffset), parsed.structure.values[k + 1].bodyOffset);
        // Adds up the edit unit sizes from the parsed entries. The slice offset covers the 512
        // bytes ahead of the picture and the picture itself, so 512 is taken off once to avoid
        // counting it twice.
        for (const MXFIndexEntry& entry : s.indexEntryArray)
            streamOffset += 512 + 4 * 5120 + (entry.sliceOffsets.at(0) - 512);
        EXPECT_EQ(0x40, s.indexEntryArray[0].flags);
    }
    // Stream offsets count essence alone. What the body extent holds beyond it are three partition
    // packs and the two index segments of the second and third partitions.
    EXPECT_EQ(db->getBodyExtent().length - 3 * 512 - 2 * 5120, streamOffset);

    // With the full footer index the footer holds all three segments.
    mp->hd422 = true;
    const auto full = HDFileStructureDatabase::create(mp);
    // Two more segments than in the short footer: 512 + 3 * 5120 + 84 = 15956.
    EXPECT_EQ(15956, full->getFooterExtent().length);
    Split parsedFull;
    split(assembleFile(*full, true), parsedFull);
    EXPECT_EQ(5u, parsedFull.index.segments.size());
}

TEST(HDFileStructureDatabase, BoundariesMoveBackToIPictures)
{
    struct Case {
        const char* name;
        std::uint32_t first, frames, gop;
        MXFRational rate;
        std::vector<std::uint32_t> partitionFirsts;
    };
    const Case cases[] = {
        {"one partition when the clip fits", 0, 300, 15, {30000, 1001}, {0}},
        {"a boundary on a B picture moves back", 0, 700, 14, {30000, 1001}, {0, 294, 588}},
        {"a view that starts at its precharge", 15, 500, 15, {25, 1}, {15, 255, 495}},
        {"50 frames a second", 0, 1000, 12, {50, 1}, {0, 480, 960}},
        {"60000/1001", 0, 1300, 15, {60000, 1001}, {0, 600, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mp = hdClip();
        mp->first = c.first;
        mp->frames = c.frames;
        mp->editRate = c.rate;
        mp->channels = 1;
        // The table is indexed by absolute edit unit number, so it has to cover the pictures ahead
        // of the view as well as its frames.
        mp->setLongGop(c.first + c.frames, c.gop, [](std::uint32_t) { return 4096u; });
        const auto db = HDFileStructureDatabase::create(mp);
        ASSERT_EQ(c.partitionFirsts.size(), db->getNumberOfBodyPartitions());
        for (unsigned int k = 0; k < c.partitionFirsts.size(); ++k) {
            const BodyPartitionInformation& partition = db->getBodyPartitionInformation(k);
            EXPECT_EQ(c.partitionFirsts[k], partition.firstEditUnit);
            EXPECT_EQ(0, mp->pictures[partition.firstEditUnit].flags & 3);
        }
        Split parsed;
        split(assembleFile(*db, false), parsed);
        // The two partitions beyond the body ones are the header and the footer.
        EXPECT_EQ(c.partitionFirsts.size() + 2, parsed.structure.values.size());
        if (c.partitionFirsts.size() == 1) {
            // The only body partition carries no index; the footer carries its segment.
            EXPECT_EQ(0u, parsed.structure.values[1].indexSID);
            EXPECT_EQ(0u, parsed.structure.values[1].indexByteCount);
            EXPECT_EQ(1u, parsed.index.segments.size());
        }
    }
    // No I picture between the start and the nominal boundary.
    auto mp = hdClip();
    mp->setLongGop(700, 400, [](std::uint32_t) { return 4096u; });
    expectSDKException([&] { HDFileStructureDatabase::create(mp); }, OSKO_ERROR_INTERNAL,
                       "boundary not found for partition #1 (precharge begin = 0)");
}

// The view is edit units 30 to 679, in body partitions that begin at 30, 330 and 630. Starting
// above 0 separates absolute edit unit numbers from positions counted within the view.
TEST(HDFileStructureDatabase, BytesAndEditUnitsMapBothWays)
{
    auto mp = hdClip();
    mp->first = 30;
    mp->frames = 650;
    const auto db = HDFileStructureDatabase::create(mp);
    const unsigned int end = 30 + 650;
    const long long footer = db->getFooterExtent().start;
    const unsigned int bodies = static_cast<unsigned int>(db->getNumberOfBodyPartitions());
    for (unsigned int e = 30; e < end; ++e) {
        const ByteExtent x = db->getExtentFromEditUnit(e);
        // The first and the last byte of each extent must lead back to the same edit unit, which
        // shows that neighbouring extents neither overlap nor leave a gap inside a partition.
        ASSERT_EQ(e, db->getEditUnitFromByteOffset(x.start));
        ASSERT_EQ(e, db->getEditUnitFromByteOffset(x.start + x.length - 1));
        ASSERT_EQ(db->getPartitionFromEditUnit(e), db->getPartitionFromByteOffset(x.start));
    }
    for (unsigned int k = 0; k < bodies; ++k) {
        const ByteExtent partition = db->getBodyPartitionExtent(k);
        const unsigned int firstUnit = db->getEditUnitExtentFromPartition(k + 1).start;
        // The pack and the index segment belong to the partition's first edit unit.
        EXPECT_EQ(firstUnit, db->getEditUnitFromByteOffset(partition.start));
        EXPECT_EQ(firstUnit, db->getEditUnitFromByteOffset(partition.start + db->getNonEssenceDataSize(k) - 1));
    }
    EXPECT_EQ(0u, db->getPartitionFromByteOffset(db->getHeaderExtent().length - 1));
    EXPECT_EQ(bodies + 1, db->getPartitionFromByteOffset(footer));
    // Offsets outside the body still give an edit unit: the first of the view for the header, and
    // one past the last for the footer. The matching extents have length 0, at the start of the
    // body or of the footer, so callers can use them as empty ranges.
    EXPECT_EQ(end, db->getEditUnitFromByteOffset(footer));
    EXPECT_EQ(30u, db->getEditUnitFromByteOffset(0));
    EXPECT_EQ(footer, db->getExtentFromEditUnit(end).start);
    EXPECT_EQ(0, db->getExtentFromEditUnit(end).length);
    EXPECT_EQ(db->getBodyExtent().start, db->getExtentFromEditUnit(29).start);
    EXPECT_EQ(0, db->getExtentFromEditUnit(29).length);
    EXPECT_EQ(0u, db->getPartitionFromEditUnit(29));
    EXPECT_EQ(bodies + 1, db->getPartitionFromEditUnit(end));

    struct RangeCase {
        const char* name;
        ByteExtent bytes;
        UnitExtent units;
    };
    // Both lie in the first body partition, so no pack or index segment comes between them.
    const ByteExtent u40 = db->getExtentFromEditUnit(40);
    const ByteExtent u45 = db->getExtentFromEditUnit(45);
    // An edit unit counts as soon as one byte of it is touched. The range from u40.start + 1 with
    // length u45.start - u40.start ends on the first byte of edit unit 45, so it covers 40 to 45,
    // six units. Header and footer bytes add none.
    const RangeCase ranges[] = {
        {"inside the header", {100, 200}, {30, 0}},
        {"header into the body", {100, db->getHeaderExtent().length + 600}, {30, 1}},
        {"two edit units", {u40.start + 1, u45.start - u40.start}, {40, 6}},
        {"empty", {u40.start, 0}, {40, 0}},
        {"body into the footer", {u45.start, footer - u45.start + 10}, {45, end - 45}},
        {"in the footer", {footer + 1, 10}, {end, 0}},
    };
    for (const RangeCase& c : ranges) {
        SCOPED_TRACE(c.name);
        const UnitExtent units = db->getEditUnitExtentFromExtent(c.bytes);
        EXPECT_EQ(c.units.start, units.start);
        EXPECT_EQ(c.units.length, units.length);
    }
    // Start 20 and length 21 name edit units 20 to 40. The part before the view is cut off, which
    // leaves 30 to 40 and an extent that ends where edit unit 41 starts.
    const ByteExtent run = db->getExtentFromEditUnitExtent({20, 21});
    EXPECT_EQ(db->getExtentFromEditUnit(30).start, run.start);
    EXPECT_EQ(db->getExtentFromEditUnit(41).start - run.start, run.length);
    EXPECT_EQ(0, db->getExtentFromEditUnitExtent({end, 5}).length);
}

// Besides the labels this covers the optional arguments of getPartitionPack: an empty label list
// means the clip's own labels, and a given list replaces them.
TEST(HDFileStructureDatabase, PartitionPackVersionsLabelsAndFillVersion)
{
    auto mp = hdClip();
    mp->fillerVersion = 2;
    mp->ancSize = 512;
    const auto db = HDFileStructureDatabase::create(mp);
    struct Case {
        const char* name;
        Bytes versionBytes;
        int minor;
    };
    // The minor version changes only for the two-byte form, where the second byte, 2, is taken.
    // The three-byte case shows that a longer list falls back to 3 instead of being read in part.
    const Case cases[] = {{"none", {}, 3}, {"one byte", {1}, 3}, {"two bytes", {1, 2}, 2}, {"three bytes", {1, 2, 4}, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pack = db->getPartitionPack(0, {}, c.versionBytes);
        ASSERT_EQ(512u, pack->size());
        EXPECT_EQ(c.minor, decodePack(*pack).second.minorVersion);
    }
    const auto pack = decodePack(*db->getPartitionPack(0));
    EXPECT_EQ(CLOSED_COMPLETE_HEADER_PARTITION, pack.first);
    EXPECT_EQ((std::vector<KLVKey>{MPEG_ES_FRAME_WRAP, AES3_FRAME_WRAP, ANC_PACKET_FRAME_WRAP, MULTIPLE_ESSENCE}),
              pack.second.essenceContainers);
    EXPECT_EQ(db->getHeaderMetadata().size(), pack.second.headerByteCount);
    const std::vector<KLVKey> own{AES3_FRAME_WRAP};
    // Number 4 is the footer: the header is 0 and the three body partitions are 1 to 3.
    EXPECT_EQ(own, decodePack(*db->getPartitionPack(4, own)).second.essenceContainers);
    EXPECT_EQ(COMPLETE_FOOTER_PARTITION, decodePack(*db->getPartitionPack(4, own)).first);
    // Fill items carry the clip's fill version: after the pack, the header metadata and each segment.
    const auto packBytes = db->getPartitionPack(1);
    // The fill item starts right behind the pack, at 20 bytes of key and length plus the value
    // length. The version is byte 7 of its key.
    const std::size_t packLength = 20 + static_cast<std::size_t>(bigEndianAt(*packBytes, 17, 3));
    EXPECT_EQ(2, (*packBytes)[packLength + 7]);
    EXPECT_EQ(2, db->getHeaderMetadata()[20000 + 7]);
    const Bytes& segment = db->getIndexTableSegment(0);
    const std::size_t segmentLength = 20 + static_cast<std::size_t>(bigEndianAt(segment, 17, 3));
    // Only the first 7 bytes are compared, because the next one is the version and differs between
    // clips.
    EXPECT_EQ(0, std::memcmp(segment.data() + segmentLength, FILL_ITEM.data(), 7));
    EXPECT_EQ(2, segment[segmentLength + 7]);

    // A clip of a volume in compatibility mode 2.3: MXF 1.2 and the plain fill key in the packs.
    mp->osko23Mode = true;
    const auto compatible = HDFileStructureDatabase::create(mp)->getPartitionPack(1);
    EXPECT_EQ(2, decodePack(*compatible).second.minorVersion);
    // packLength was measured on the other database's pack and still fits, since both packs carry
    // the same labels and so have the same length.
    EXPECT_EQ(1, (*compatible)[packLength + 7]);
}

// Each case is refused for one reason with its own message, and the error code separates a bad
// picture table from a layout that cannot be built.
TEST(HDFileStructureDatabase, RefusedClips)
{
    auto shortTable = hdClip();
    // The table has 700 pictures, but a view of 700 frames from edit unit 10 needs 710.
    shortTable->first = 10;
    expectSDKException([&] { HDFileStructureDatabase::create(shortTable); }, OSKO_ERROR_PICTUREPOINTER,
                       "picture table shorter than the edit units");
    auto empty = hdClip();
    empty->frames = 0;
    expectSDKException([&] { HDFileStructureDatabase::create(empty); }, OSKO_ERROR_PICTUREPOINTER, "no edit units");
    // Pictures of 8 MiB: a partition's offsets would pass 32 bits.
    auto huge = hdClip();
    // The higher rate matters: 600 edit units of 8 MiB are about 5.03 billion bytes and pass 32
    // bits, while the 300 of a partition at 30000/1001 would be about 2.52 billion and fit.
    huge->editRate = {60000, 1001};
    huge->setLongGop(700, 15, [](std::uint32_t) { return 8u << 20; });
    expectSDKException([&] { HDFileStructureDatabase::create(huge); }, OSKO_ERROR_DATA, "body partition size = ");
    // A partition of more edit units than its fixed index table segment holds.
    auto longGop = hdClip();
    longGop->setLongGop(700, 700, [](std::uint32_t) { return 4096u; });
    // The nominal boundary at 300 moves back to 260 while the one at 600 stays, so the partition
    // between them has 340 edit units instead of 300. Without these two pictures the clip would
    // already be refused for having no boundary.
    longGop->pictures[260].flags = 0x40;
    longGop->pictures[600].flags = 0x40;
    expectSDKException([&] { HDFileStructureDatabase::create(longGop); }, OSKO_ERROR_INTERNAL,
                       "index table segment of ");
    // More labels than a pack holds.
    const auto db = HDFileStructureDatabase::create(hdClip());
    expectSDKException([&] { db->getPartitionPack(0, std::vector<KLVKey>(25, AES3_FRAME_WRAP)); },
                       OSKO_ERROR_INTERNAL, "essence container labels = 25");
    // 24 labels are the limit of a 512-byte pack: 20 bytes of key and length, 88 of fixed fields
    // and 384 of labels make 492, which leaves exactly the smallest fill item of 20 bytes. One
    // label more would leave 4.
    EXPECT_EQ(512u, db->getPartitionPack(0, std::vector<KLVKey>(24, AES3_FRAME_WRAP))->size());
}

// Both formats have edit units of constant size, so the file is a header partition that holds the
// essence and a footer, and the index gives one edit unit size in place of an entry for each unit.
TEST(SDFileStructureDatabase, WorkedD10AndDVLayouts)
{
    const auto d10 = SDFileStructureDatabase::create(d10Clip());
    EXPECT_EQ(250368u, d10->getPictureSize());
    EXPECT_EQ(61952u, d10->getAudioElementSize());
    // 512 + 250368 + 61952. The clip has four channels, yet the sound counts once, because a D-10
    // edit unit has a single sound element for all of them.
    EXPECT_EQ(312832u, d10->getEditUnitSize());
    EXPECT_EQ(10752u, d10->getHeaderMetadata().size());
    EXPECT_EQ(512u, d10->getIndexTableSegment(0).size());
    EXPECT_EQ(11776, d10->getHeaderExtent().length);
    EXPECT_EQ(11776, d10->getBodyExtent().start);
    EXPECT_EQ(100LL * 312832, d10->getBodyExtent().length);
    EXPECT_EQ(512, d10->getFooterExtent().length);
    EXPECT_EQ(0, d10->getFileSize() % 2048);
    EXPECT_TRUE(d10->getRandomIndexPack().empty());
    EXPECT_EQ(0u, d10->getNumberOfBodyPartitions());

    auto dvPreprocessor = dvClip();
    const auto dv = SDFileStructureDatabase::create(dvPreprocessor);
    EXPECT_EQ(120320u, dv->getPictureSize());
    EXPECT_EQ(3584u, dv->getAudioElementSize());
    // 512 + 120320 + 4 * 3584: here each channel has an element of its own.
    EXPECT_EQ(135168u, dv->getEditUnitSize());
    EXPECT_EQ(0, dv->getFileSize() % 2048);

    for (const auto& db : {d10, dv}) {
        Split parsed;
        split(assembleFile(*db, false), parsed);
        ASSERT_EQ(2u, parsed.structure.values.size());
        const MXFPartitionValue& header = parsed.structure.values[0];
        const MXFPartitionValue& footer = parsed.structure.values[1];
        EXPECT_EQ(2, header.minorVersion);
        EXPECT_EQ(db->getHeaderMetadata().size(), header.headerByteCount);
        EXPECT_EQ(db->getIndexTableSegment(0).size(), header.indexByteCount);
        EXPECT_EQ(1u, header.indexSID);
        EXPECT_EQ(2u, header.bodySID);
        EXPECT_EQ(static_cast<std::uint64_t>(db->getFooterExtent().start), footer.thisPartition);
        // The footer carries neither metadata nor index nor essence, so the sum of these four
        // unsigned fields is 0 only if each of them is.
        EXPECT_EQ(0u, footer.headerByteCount + footer.indexByteCount + footer.indexSID + footer.bodySID);
        ASSERT_EQ(1u, parsed.index.segments.size());
        const MXFIndexTableSegment& segment = parsed.index.segments[0];
        EXPECT_EQ(db->getEditUnitSize(), segment.editUnitByteCount);
        // Empty arrays and a duration of 0 go together with a set editUnitByteCount: the position
        // of an edit unit follows by multiplication.
        EXPECT_TRUE(segment.indexEntryArray.empty());
        EXPECT_EQ(0, segment.indexDuration);
    }
    // D-10: one sound element; DV: one per channel.
    const MXFIndexTableSegment d10Segment = decodeSegment(d10->getIndexTableSegment(0));
    ASSERT_EQ(3u, d10Segment.deltaEntryArray.size());
    EXPECT_EQ(512u + 250368, d10Segment.deltaEntryArray[2].elementDelta);
    const MXFIndexTableSegment dvSegment = decodeSegment(dv->getIndexTableSegment(0));
    ASSERT_EQ(6u, dvSegment.deltaEntryArray.size());
    EXPECT_EQ(512u + 120320 + 3 * 3584, dvSegment.deltaEntryArray[5].elementDelta);
}

// Header metadata is first filled to 512 bytes and then grown until the whole file is a multiple
// of 2048. With 100 frames, 9000 bytes become 9216, but that file would end 512 bytes past the
// grid, so another 1536 are added and give 10752.
TEST(SDFileStructureDatabase, HeaderGrowsToTheFileGrid)
{
    // (header metadata, frames) -> filled header metadata: the file ends on 2048 bytes.
    struct Case {
        std::size_t header;
        std::uint32_t frames;
        std::size_t filled;
    };
    // 9216 grows although it needs no fill for its own sake, and 8600 stops at 8704 because the
    // file then already ends on the grid. 101 frames shift the end by one more edit unit, 1536
    // bytes modulo 2048, and so lead to another header size.
    const Case cases[] = {{9000, 100, 10752}, {9216, 100, 10752}, {8600, 100, 8704}, {8000, 101, 9216}, {10, 1, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.header) + " bytes, " + std::to_string(c.frames) + " frames");
        auto mp = d10Clip();
        mp->frames = c.frames;
        if (c.header >= 20)
            mp->setHeaderMetadataSize(c.header);
        else
            mp->headerMetadata.assign(c.header, 0);
        const auto db = SDFileStructureDatabase::create(mp);
        EXPECT_EQ(c.filled, db->getHeaderMetadata().size());
        EXPECT_EQ(0, db->getFileSize() % 2048);
        EXPECT_EQ(db->getFooterExtent().start + 512, db->getFileSize());
    }
}

// The picture label follows from codec and edit rate together, so the same codec appears with both
// rates. For D-10 the sound has no label, and MULTIPLE_ESSENCE appears only when ANC data is
// present.
TEST(SDFileStructureDatabase, EssenceContainerLabels)
{
    using VC = RVXML::NS_VIDEOCODEC::VideoCodecTypeValue;
    struct Case {
        Kind kind;
        VC codec;
        MXFRational rate;
        std::int64_t anc;
        std::vector<KLVKey> labels;
    };
    const Case cases[] = {
        {Kind::DV, RVXML::NS_VIDEOCODEC::VIDEOCODEC_DV25_411, {25, 1}, 0,
         {DV_IEC_UNDEFINED_FRAME, AES3_FRAME_WRAP, MULTIPLE_ESSENCE}},
        {Kind::DV, RVXML::NS_VIDEOCODEC::VIDEOCODEC_DV25_411, {30000, 1001}, 0,
         {DV_IEC_25MBPS_525_60_FRAME, AES3_FRAME_WRAP, MULTIPLE_ESSENCE}},
        {Kind::DV, RVXML::NS_VIDEOCODEC::VIDEOCODEC_DV25_420, {25, 1}, 0,
         {DV_IEC_25MBPS_625_50_FRAME, AES3_FRAME_WRAP, MULTIPLE_ESSENCE}},
        {Kind::DV, RVXML::NS_VIDEOCODEC::VIDEOCODEC_DV25_420, {30000, 1001}, 512,
         {DV_BASED_25MBPS_525_60_FRAME, AES3_FRAME_WRAP, ANC_PACKET_FRAME_WRAP, MULTIPLE_ESSENCE}},
        {Kind::D10, RVXML::NS_VIDEOCODEC::VIDEOCODEC_QDT30, {25, 1}, 0, {D10_30MBPS_625_50_NO_EXTENSIONS}},
        {Kind::D10, RVXML::NS_VIDEOCODEC::VIDEOCODEC_QDT40, {30000, 1001}, 0, {D10_40MBPS_525_60_NO_EXTENSIONS}},
        {Kind::D10, RVXML::NS_VIDEOCODEC::VIDEOCODEC_QDT50, {25, 1}, 1024,
         {D10_50MBPS_625_50_NO_EXTENSIONS, ANC_PACKET_FRAME_WRAP, MULTIPLE_ESSENCE}},
    };
    // Chosen to differ from each expected list, so that it is visible whether the caller's labels
    // or the clip's own were used.
    const std::vector<KLVKey> callers{AES3_FRAME_WRAP, DV_BASED_25MBPS_625_50_FRAME};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.codec));
        auto mp = c.kind == Kind::DV ? dvClip() : d10Clip();
        mp->codec.setData(c.codec);
        mp->editRate = c.rate;
        mp->ancSize = c.anc;
        const auto db = SDFileStructureDatabase::create(mp);
        EXPECT_EQ(c.labels, decodePack(*db->getPartitionPack(0)).second.essenceContainers);
        // Caller's labels count for DV only.
        EXPECT_EQ(c.kind == Kind::DV ? callers : c.labels,
                  decodePack(*db->getPartitionPack(1, callers)).second.essenceContainers);
    }
    // Still answers true to isD10, so it passes the check of the format and is refused only when a
    // label is looked up for its codec. With kind Other the format check itself refuses it, and
    // the factory reports its own error.
    auto other = d10Clip();
    other->codec.setData(RVXML::NS_VIDEOCODEC::VIDEOCODEC_MPEG2HD25CBR_1440_1080);
    expectSDKException([&] { SDFileStructureDatabase::create(other); }, OSKO_ERROR_INTERNAL,
                       "unexpected video codec value (6)");
    other->kind = Kind::Other;
    expectSDKException([&] { SDFileStructureDatabase::create(other); }, OSKO_ERROR_INTERNAL, "video codec = 6");
    expectSDKException([&] { createFileStructureDatabase(other); }, OSKO_ERROR_INTERNAL, "unknown video codec type");
}

// Edit units 12 to 41 lie one after another from the start of the body, so unit n begins at body +
// (n - 12) * e. Header bytes count as unit 12 and footer bytes as 42, one past the last.
TEST(SDFileStructureDatabase, BytesMapToEditUnits)
{
    auto mp = dvClip();
    mp->first = 12;
    const auto db = SDFileStructureDatabase::create(mp);
    const long long body = db->getBodyExtent().start;
    const long long footer = db->getFooterExtent().start;
    const long long e = db->getEditUnitSize();
    EXPECT_EQ(12u, db->getEditUnitFromByteOffset(0));
    EXPECT_EQ(12u, db->getEditUnitFromByteOffset(body - 1));
    EXPECT_EQ(13u, db->getEditUnitFromByteOffset(body + e));
    EXPECT_EQ(42u, db->getEditUnitFromByteOffset(footer));
    EXPECT_EQ(1u, db->getPartitionFromByteOffset(footer));
    EXPECT_EQ(0u, db->getPartitionFromByteOffset(footer - 1));
    const UnitExtent inHeader = db->getEditUnitExtentFromExtent({600, 1000});
    EXPECT_EQ(12u, inHeader.start);
    EXPECT_EQ(0u, inHeader.length);
    // Ten bytes of header, the whole of edit unit 12 and ten bytes of 13, which makes two units.
    const UnitExtent crossing = db->getEditUnitExtentFromExtent({body - 10, e + 20});
    EXPECT_EQ(12u, crossing.start);
    EXPECT_EQ(2u, crossing.length);
    EXPECT_EQ(body + 3 * e, db->getExtentFromEditUnit(15).start);
    EXPECT_EQ(footer, db->getExtentFromEditUnit(42).start);
    EXPECT_EQ(0, db->getExtentFromEditUnit(11).length);
    // The request is wider than the view on both sides and is cut to it, so the result is exactly
    // the essence.
    const ByteExtent all = db->getExtentFromEditUnitExtent({0, 100});
    EXPECT_EQ(body, all.start);
    EXPECT_EQ(footer - body, all.length);
}

TEST(ZorvFileStructureDatabase, WorkedLayoutAndItsStructuresParse)
{
    const auto mp = zorvClip();
    const auto db = ZorvFileStructureDatabase::create(mp);
    EXPECT_EQ(569344u, db->getPictureSize());
    EXPECT_EQ(2048u, db->getAudioElementSize());
    // 512 + 569344 + 8 * 2048 + 5632, the last term being the ANC data.
    EXPECT_EQ(591872u, db->getEditUnitSize());
    const MXFIndexTableSegment segment = decodeSegment(db->getIndexTableSegment(0));
    // One entry each for the leading 512-byte item, the picture, the eight channels and the ANC
    // data. The ANC entry comes last, so its delta is the sum of everything ahead of it.
    ASSERT_EQ(11u, segment.deltaEntryArray.size());
    EXPECT_EQ(512u + 569344 + 8 * 2048, segment.deltaEntryArray[10].elementDelta);
    EXPECT_EQ(mp->getIndexInstanceUID(0), segment.instanceUID);
    EXPECT_EQ(0, db->getIndexTableSegment(0).size() % 512);
    const Bytes& rip = db->getRandomIndexPack();
    // Two partitions of 12 bytes and the 4-byte overall length make the value of 28 bytes, 0x1C.
    // With 20 bytes for key and length the pack has 48, and the file ends 512 + 48 = 560 bytes
    // after the footer's start.
    ASSERT_EQ(48u, rip.size());
    EXPECT_EQ((Bytes{0x83, 0x00, 0x00, 0x1C}), Bytes(rip.begin() + 16, rip.begin() + 20));
    EXPECT_EQ(48, bigEndianAt(rip, 44, 4));
    EXPECT_EQ(db->getFooterExtent().start + 560, db->getFileSize());
    EXPECT_EQ(2, db->getHeaderMetadata()[3000 + 7]);

    Split parsed;
    split(assembleFile(*db, false), parsed);
    ASSERT_EQ(2u, parsed.structure.values.size());
    EXPECT_EQ((std::vector<KLVKey>{AVC_BYTE_FRAME_WRAP, AES3_FRAME_WRAP, ANC_PACKET_FRAME_WRAP, MULTIPLE_ESSENCE}),
              parsed.structure.values[0].essenceContainers);
    EXPECT_EQ(static_cast<std::uint64_t>(db->getFooterExtent().start), parsed.structure.values[1].thisPartition);
    // The partition before the footer is the header at offset 0, as the essence has no partitions
    // of its own.
    EXPECT_EQ(0u, parsed.structure.values[1].previousPartition);
    ASSERT_EQ(1u, parsed.structure.indexes.size());
    ASSERT_EQ(2u, parsed.structure.indexes[0].entries.size());
    EXPECT_EQ(2u, parsed.structure.indexes[0].entries[0].bodySID);
    EXPECT_EQ(static_cast<std::uint64_t>(db->getFooterExtent().start),
              parsed.structure.indexes[0].entries[1].byteOffset);
    // The file has partitions 0 and 1 only; a higher number also yields the footer pack.
    EXPECT_EQ(COMPLETE_FOOTER_PARTITION, decodePack(*db->getPartitionPack(7)).first);
    EXPECT_EQ(2, decodePack(*db->getPartitionPack(0, {}, {1, 2})).second.minorVersion);

    // Without ANC data: two labels and MULTIPLE_ESSENCE, C + 2 delta entries.
    mp->ancSize = 0;
    const auto plain = ZorvFileStructureDatabase::create(mp);
    EXPECT_EQ((std::vector<KLVKey>{AVC_BYTE_FRAME_WRAP, AES3_FRAME_WRAP, MULTIPLE_ESSENCE}),
              decodePack(*plain->getPartitionPack(0)).second.essenceContainers);
    EXPECT_EQ(10u, decodeSegment(plain->getIndexTableSegment(0)).deltaEntryArray.size());

    // A partial view from edit unit 100.
    mp->first = 100;
    const auto view = ZorvFileStructureDatabase::create(mp);
    EXPECT_EQ(view->getBodyExtent().start, view->getExtentFromEditUnit(100).start);
    EXPECT_EQ(view->getBodyExtent().start, view->getExtentFromEditUnit(99).start);
    EXPECT_EQ(0, view->getExtentFromEditUnit(99).length);
    EXPECT_EQ(119u, view->getEditUnitFromByteOffset(view->getFooterExtent().start - 1));
    EXPECT_EQ(120u, view->getEditUnitFromByteOffset(view->getFooterExtent().start));
    // Edit units 0 to 49 lie wholly ahead of a view that starts at 100, so nothing is left of the
    // range.
    EXPECT_EQ(0, view->getExtentFromEditUnitExtent({0, 50}).length);

    auto notZorv = zorvClip();
    notZorv->kind = Kind::Other;
    notZorv->codec.setData(RVXML::NS_VIDEOCODEC::VIDEOCODEC_QDT50);
    expectSDKException([&] { ZorvFileStructureDatabase::create(notZorv); }, OSKO_ERROR_INTERNAL, "video codec = 5");
}

// Two rounding rules with their edge cases, for pictures on the 512-byte and 2048-byte grids and
// for the header metadata.
TEST(FileStructureDatabase, SlotsAndHeaderFill)
{
    // Picture slots always hold key, length and a fill item.
    struct Slot {
        std::uint32_t data;
        long long grid;
        std::uint32_t slot;
    };
    // The 20 bytes of key and length are added before rounding up. So 153600, itself a multiple of
    // 512, needs the next slot of 154112, while 153580 reaches 153600 exactly. On the larger grid
    // 567296 and 569324 show the same two cases.
    const Slot slots[] = {
        {150000, 512, 150528}, {200000, 512, 200192}, {250000, 512, 250368}, {125125, 512, 125440},
        {166833, 512, 166912}, {208541, 512, 208896}, {144000, 512, 144384}, {120000, 512, 120320},
        {153600, 512, 154112}, {153580, 512, 153600}, {568832, 2048, 569344}, {567296, 2048, 569344},
        {569324, 2048, 569344},
    };
    for (const Slot& s : slots) {
        SCOPED_TRACE(s.data);
        auto mp = s.grid == 512 ? d10Clip() : zorvClip();
        mp->pictureDataSize = s.data;
        const std::uint32_t slot = s.grid == 512 ? SDFileStructureDatabase::create(mp)->getPictureSize()
                                                 : ZorvFileStructureDatabase::create(mp)->getPictureSize();
        EXPECT_EQ(s.slot, slot);
    }
    // Header metadata fill: none on the grid, else at least 20 bytes.
    struct Fill {
        std::size_t size;
        std::size_t filled;
    };
    // A fill item cannot be shorter than 20 bytes. From 1004 the gap to 1024 is exactly 20 and is
    // used; from 1005 it is 19, so the fill extends to 1536. Empty metadata stays empty.
    const Fill fills[] = {{1024, 1024}, {1010, 1536}, {1004, 1024}, {1005, 1536}, {0, 0}};
    for (const Fill& f : fills) {
        SCOPED_TRACE(f.size);
        auto mp = zorvClip();
        if (f.size >= 20)
            mp->setHeaderMetadataSize(f.size);
        else
            mp->headerMetadata.assign(f.size, 0);
        const auto db = ZorvFileStructureDatabase::create(mp);
        EXPECT_EQ(f.filled, db->getHeaderMetadata().size());
        if (f.filled > f.size) {
            EXPECT_EQ(0, std::memcmp(db->getHeaderMetadata().data() + f.size, FILL_ITEM.data(), 7));
        }
    }
}

// Clips recorded onto an emulated volume by the writer's tools.

namespace fs = std::filesystem;

// The command's output, its errors included.
std::string shellOutput(const std::string& command)
{
    return vnt_run::vntRun(command + " 2>&1");
}

std::string inQuotes(const fs::path& path)
{
    return vnt_run::vntQuote(path.string());
}

// Returns the rest of the line after the first "name=", or an empty string when the tool did not
// print it. If no newline follows, the count passed to substr is larger than the remaining text,
// and substr stops at its end.
std::string toolLine(const std::string& output, const std::string& name)
{
    const std::size_t at = output.find(name + "=");
    if (at == std::string::npos)
        return "";
    const std::size_t begin = at + name.size() + 1;
    return output.substr(begin, output.find('\n', begin) - begin);
}

// Runs the same checks on real recordings, where the figures are not known beforehand. The
// database's own size is therefore the reference for the static function, the volume listing and
// the layout tool, which must all agree with it.
TEST(RecordedClipLayout, LaidOutReadBackAndListedAtItsSize)
{
    for (const bool avcIntra : {false, true}) {
        SCOPED_TRACE(avcIntra ? "AVC-Intra 100" : "MPEG-2 HD 4:2:2");
        klvmxf_testing::TemporaryFolder folder;
        const fs::path root = folder.path() / "vol";
        const std::string log =
            clip_reader_test::recordClipVolume(folder, clip_reader_test::recordingSource(avcIntra));
        ASSERT_TRUE(fs::exists(root / "KESTO" / "CLPR" / "C0001" / "C0001V01.MXF")) << log;

        const std::shared_ptr<VolumeMetadataCache> cache = VolumeMetadataCache::create(root.wstring());
        // The clip's material is loaded into the cache before the preprocessor and the size
        // function use it. Calling this again later re-reads it, which the end of the test depends
        // on.
        cache->addMaterial(L"C0001");
        const auto index = std::make_shared<RVXML::IndexFileManager>();
        index->parse(*cache->getIndexCache()->getStream());
        const std::shared_ptr<MetadataPreprocessor> mp =
            MetadataPreprocessor_impl::create(cache, index, root.wstring(), L"C0001", 0, false, true);
        const std::shared_ptr<FileStructureDatabase> db = createFileStructureDatabase(mp);
        EXPECT_EQ(avcIntra, mp->isZorvIntra());
        EXPECT_EQ(!avcIntra, mp->isHD());
        EXPECT_EQ(8u, mp->getNumberOfAudioChannels());
        // Has no rounds for the AVC-Intra clip, whose essence lies in the header partition.
        for (unsigned int k = 0; k < db->getNumberOfBodyPartitions(); ++k)
            EXPECT_EQ(0, mp->getPictureTable(db->getEditUnitExtentFromPartition(k + 1).start).flags & 3) << k;

        Split parsed;
        // An HD 4:2:2 clip has all its index segments in the footer, so the assembly has to follow
        // the same flag as the database.
        split(assembleFile(*db, mp->isHD422()), parsed);
        const std::size_t partitions = db->getNumberOfPartitions();
        ASSERT_EQ(partitions, parsed.structure.values.size());
        EXPECT_EQ(static_cast<std::uint64_t>(db->getFooterExtent().start),
                  parsed.structure.values.back().thisPartition);
        ASSERT_EQ(1u, parsed.structure.indexes.size());
        EXPECT_EQ(static_cast<std::uint64_t>(db->getFooterExtent().start),
                  parsed.structure.indexes[0].entries.back().byteOffset);
        EXPECT_FALSE(parsed.index.segments.empty());

        // A listing gives the size an open lays out; the tool prints both and the two partitions.
        const long long size = db->getFileSize();
        EXPECT_EQ(size, ClipReader::GetFileSize_static(cache, index, root.wstring(), L"C0001", 0, false));
        _SystemProf_Param params{};
        params.namingMode = 1;
        const auto volume = FileStructureManager::create(nullptr, root.wstring(), &params);
        _OSKO_FIND_DATA listed{};
        volume->FindFirstFile(L"/Clip/*.MXF", &listed);
        EXPECT_EQ(static_cast<std::uint64_t>(size), listed.FileSize);
        volume->Close();
        const fs::path out = folder.path() / "out";
        fs::create_directories(out);
        const std::string printed = shellOutput(std::string(VNT_CLIPLAYOUT_TOOL) + " " + inQuotes(root) +
                                                " C0001 --out " + inQuotes(out));
        EXPECT_EQ(std::to_string(size), toolLine(printed, "size")) << printed;
        EXPECT_EQ(std::to_string(size), toolLine(printed, "static")) << printed;
        EXPECT_EQ("0 " + std::to_string(db->getHeaderExtent().length), toolLine(printed, "header")) << printed;
        const std::string header = klvmxf_testing::readFile(out / "header.bin");
        const std::string footer = klvmxf_testing::readFile(out / "footer.bin");
        EXPECT_EQ(db->getHeaderExtent().length, static_cast<long long>(header.size()));
        EXPECT_EQ(db->getFooterExtent().length, static_cast<long long>(footer.size()));
        // The written header starts with its 512-byte pack, and the metadata size stated there
        // must match the one worked out in this process.
        EXPECT_EQ(db->getHeaderMetadata().size(),
                  decodePack(Bytes(header.begin(), header.begin() + 512)).second.headerByteCount);
        EXPECT_EQ(COMPLETE_FOOTER_PARTITION, decodePack(Bytes(footer.begin(), footer.begin() + 512)).first);

        // A partial view starts on its GOP's first picture; a clip that is not there is an error.
        const std::string partial = shellOutput(std::string(VNT_CLIPLAYOUT_TOOL) + " " + inQuotes(root) +
                                                " C0001 --partial 13 20");
        EXPECT_EQ(std::string::npos, partial.find("error: ")) << partial;
        // The leading 0 lets stoll return 0 instead of throwing when the tool printed no size
        // line.
        EXPECT_LT(std::stoll("0" + toolLine(partial, "size")), size) << partial;
        const std::string missing = shellOutput(std::string(VNT_CLIPLAYOUT_TOOL) + " " + inQuotes(root) + " C0002");
        EXPECT_NE(std::string::npos, missing.find("error:  (no clip element) @")) << missing;
        // The size function reports an unknown clip as 0, where the tool prints an error.
        EXPECT_EQ(0, ClipReader::GetFileSize_static(cache, index, root.wstring(), L"C0002", 0, false));

        // The cache keeps the listed size: a second listing reads no file of the clip until its
        // material is re-read, and a size that cannot be worked out is not kept.
        const fs::path video = root / "KESTO" / "CLPR" / "C0001" / "C0001V01.MXF";
        // With the video file moved away the size cannot be worked out afresh, so a correct answer
        // can only come from the cache. Re-reading the material discards it and the result is 0.
        // Once the file is back the size is right without another addMaterial, which shows that
        // the 0 was not stored.
        fs::rename(video, folder.path() / "V01.MXF");
        EXPECT_EQ(size, ClipReader::GetFileSize_static(cache, index, root.wstring(), L"C0001", 0, false));
        cache->addMaterial(L"C0001");
        EXPECT_EQ(0, ClipReader::GetFileSize_static(cache, index, root.wstring(), L"C0001", 0, false));
        fs::rename(folder.path() / "V01.MXF", video);
        EXPECT_EQ(size, ClipReader::GetFileSize_static(cache, index, root.wstring(), L"C0001", 0, false));

        if (avcIntra) {
            // A video file cut short of the clip's frames: listed at its size, refused when read.
            fs::copy_file(video, folder.path() / "whole.MXF");
            fs::resize_file(video, fs::file_size(video) / 2);
            // Drops the size kept from the whole file. The same number afterwards has been worked
            // out anew, without regard to the shortened video file.
            cache->addMaterial(L"C0001");
            EXPECT_EQ(size, ClipReader::GetFileSize_static(cache, index, root.wstring(), L"C0001", 0, false));
            // create returns the interface pointer, and the cast gives access to the check on the
            // implementation. Creating it succeeds on the short file; only the explicit comparison
            // with the files throws.
            const auto cut = std::static_pointer_cast<MetadataPreprocessor_impl>(
                MetadataPreprocessor_impl::create(cache, index, root.wstring(), L"C0001", 0, false, true));
            expectSDKException([&] { cut->checkClipAgainstFiles(); }, OSKO_ERROR_DATA, "beyond video file");
            // Puts the complete video file back in place of the shortened one.
            fs::remove(video);
            fs::rename(folder.path() / "whole.MXF", video);
        }
    }
}

} // namespace fsdb_test

