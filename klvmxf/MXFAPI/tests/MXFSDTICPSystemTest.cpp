// SDTI-CP system item: the 57-octet pack value, the coder's keys and the parser's content-package rules.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/MXFSDTICPSystemCoder.h>
#include <klvmxf/MXFSDTICPSystemParser.h>

#include "MXFSDTICPTestSupport.h"
#include "MXFTestSupport.h"

namespace {

using mxftest::assertionText;
using mxftest::bytes;
using mxftest::failed;
using mxftest::text;
using Items = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

// Octet 14 selects the kind of metadata set and octet 15 carries the block count, so
// metadataKey(2, 44) is the key of a package metadata set that announces 44 items. Kinds 2 to 5
// stand for package, picture, sound and data here; the tests use other kinds to probe the limits
// of the parser's key checks.
KLVKey metadataKey(unsigned char kind, unsigned char blockCount)
{
    return KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, kind, blockCount);
}

// Octet 5 is 0x63 here and 0x43 in metadataKey, so this key differs from metadataKey(6, 0)
// although octets 14 and 15 agree. The last octet is 0 even for a set of one item: the control key
// carries no block count.
KLVKey const CONTROL_KEY{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x63, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x06, 0x00};

// Tags run from 0x80 to 0xBF and then start again, and the single value octet is the index modulo
// 256. Item 0 is {0x80, 00}, item 65 is {0x81, 41} and item 299 is {0xAB, 2B}. The first tag,
// 0x80, is the 128 seen in the control element lines.
Items items(std::size_t count)
{
    Items out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({static_cast<unsigned int>(0x80 + i % 64), {static_cast<unsigned char>(i)}});
    return out;
}

// The two octets of each 16-bit field differ, so a wrong byte order shows. The label counts up
// from 0x10 to 0x1F and the stamps have distinct first and last octets, so a field shifted by one
// octet changes the expected value.
MXFSDTICPSystemMetadata sample()
{
    MXFSDTICPSystemMetadata m;
    // 0x5C leaves the lowest bit clear, the one that announces control data; the round trip test
    // sets it before it sends a control element through the parser.
    m.systemMetadataBitmap = 0x5C;
    m.contentPackageRate = 0x04;
    m.contentPackageType = 0x00;
    m.channelHandle = 0x0102;
    m.continuityCount = 0x0304;
    for (unsigned char i = 0; i < 16; ++i)
        m.smpteUniversalLabel[i] = static_cast<unsigned char>(0x10 + i);
    m.creationDateTimeStamp[0] = 0x81;
    m.creationDateTimeStamp[16] = 0x7E;
    m.userDateTimeStamp[0] = 0x82;
    m.userDateTimeStamp[16] = 0x7F;
    return m;
}

// Gives the 57 octets of a record: 3 single octets, two 16-bit fields, a label of 16 and two
// stamps of 17, that is 3 + 4 + 16 + 34. Tests also compare whole records through it.
std::vector<unsigned char> packValue(MXFSDTICPSystemMetadata const& m)
{
    std::vector<unsigned char> value;
    MXFSDTICPSystemCoder::externalize(value, m);
    return value;
}

TEST(MXFSDTICPSystemMetadataTest, PackValueSwapsTheTwoSixteenBitFieldsAndDecodesBack)
{
    // The stale octet must be gone afterwards, which pins down that externalize replaces the
    // content of the vector and does not append to it.
    std::vector<unsigned char> value = {0xEE};
    MXFSDTICPSystemCoder::externalize(value, sample());
    EXPECT_EQ(value, bytes("5C 04 00 0102 0304 101112131415161718191A1B1C1D1E1F"
                           "81 000000000000000000000000000000 7E"
                           "82 000000000000000000000000000000 7F"));

    MXFSDTICPSystemMetadata decoded;
    MXFSDTICPSystemParser::internalize(value, decoded);
    EXPECT_EQ(decoded.channelHandle, 0x0102);
    EXPECT_EQ(decoded.continuityCount, 0x0304);
    EXPECT_EQ(decoded.systemMetadataBitmap, 0x5C);
    EXPECT_EQ(decoded.smpteUniversalLabel, sample().smpteUniversalLabel);
    EXPECT_EQ(decoded.userDateTimeStamp, sample().userDateTimeStamp);
    // Encoding the decoded record again covers the fields that have no expectation of their own,
    // such as the rate, the type and the creation stamp.
    EXPECT_EQ(packValue(decoded), value);
}

TEST(MXFSDTICPSystemMetadataTest, ValuesOfAnyOtherLengthFailTheirCheck)
{
    struct Row {
        std::size_t size;
        char const* condition;
    };
    // The channel handle takes octets 3 and 4, the continuity count 5 and 6, the label 7 to 22,
    // the creation stamp 23 to 39 and the user stamp 40 to 56. Size 22 therefore leaves the label
    // with 15 of its 16 octets. From 58 on the fields can be read, and the check of the total
    // length is what fails.
    Row const rows[] = {
        {0, "successful get()"},  // bitmap
        {4, "successful get()"},  // inside the channel handle
        {6, "successful get()"},  // inside the continuity count
        {22, "successful read()"}, // inside the label
        {56, "successful read()"}, // one octet short of the user stamp
        {58, "valid external length"},
        {1000, "valid external length"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.size);
        std::vector<unsigned char> value = packValue(sample());
        // Cuts the valid value or extends it with zeros, so that the length alone makes the row
        // fail.
        value.resize(row.size, 0x00);
        MXFSDTICPSystemMetadata m;
        EXPECT_EQ(assertionText([&] { MXFSDTICPSystemParser::internalize(value, m); }), failed(row.condition));
    }
}

// Records the system items the coder hands on; wantsSystem answers `wanted`.
class RecordingGCSystem : public MXFGCSystemHandler {
public:
    bool wanted = true;
    // Filled for refused keys too, so questions can be counted apart from deliveries.
    std::vector<std::string> asked;
    // Shared by sets and packs in order of arrival, so it shows the order of the whole package,
    // while sets and packs are each indexed on their own.
    std::vector<KLVKey> keys;
    std::vector<Items> sets;
    std::vector<std::vector<unsigned char>> packs;

    bool wantsSystem(KLVKey const& key) override
    {
        asked.push_back(text(key));
        return wanted;
    }
    void systemLocalSet(KLVKey const& key, Items const& items) override
    {
        keys.push_back(key);
        sets.push_back(items);
    }
    void systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value) override
    {
        keys.push_back(key);
        packs.push_back(value);
    }
    void systemVariableLengthPack(KLVKey const&, std::vector<std::vector<unsigned char>> const&) override
    {
        ADD_FAILURE() << "no variable-length packs in an SDTI-CP system item";
    }
};

TEST(MXFSDTICPSystemCoderTest, KeysCarryTheSetKindAndTheBlockCountModulo256)
{
    RecordingGCSystem next;
    MXFSDTICPSystemCoder coder(next);
    coder.systemMetadata(sample());
    // 300 does not fit the one octet of the block count, so the key gets 300 - 256 = 44, while the
    // set is still handed on with its 300 items.
    coder.packageMetadata(items(300));
    coder.pictureMetadata(items(1));
    coder.soundMetadata(items(2));
    coder.dataMetadata(items(0));
    // The coder wraps tag and value into a set of one item under the control key, which makes it
    // the fifth entry of sets.
    coder.controlElement(0x81, bytes("0102"));

    std::vector<KLVKey> const expected = {MXFSDTICPSystemParser::CP_SYSTEM_METADATA, metadataKey(2, 44), metadataKey(3, 1),
                                          metadataKey(4, 2), metadataKey(5, 0), CONTROL_KEY};
    ASSERT_EQ(next.keys, expected);
    // Octet 7 is checked by itself for the pack key as well, whose expected value comes from the
    // parser's constant and is not spelled out here.
    for (KLVKey const& key : next.keys)
        EXPECT_EQ(key[7], 0x01) << text(key);
    ASSERT_EQ(next.packs.size(), 1u);
    EXPECT_EQ(next.packs[0], packValue(sample()));
    ASSERT_EQ(next.sets.size(), 5u);
    EXPECT_EQ(next.sets[0], items(300));
    EXPECT_EQ(next.sets[4], (Items{{0x81, bytes("0102")}}));

    // A refusal must hold back the delivery of packs, metadata sets and control elements alike.
    // Three calls lead to exactly three questions and no key delivered.
    RecordingGCSystem declining;
    declining.wanted = false;
    MXFSDTICPSystemCoder quiet(declining);
    quiet.systemMetadata(sample());
    quiet.packageMetadata(items(1));
    quiet.controlElement(0x81, {});
    EXPECT_EQ(declining.asked.size(), 3u);
    EXPECT_TRUE(declining.keys.empty());
}

TEST(MXFSDTICPSystemCoderTest, ParserReadsBackWhatTheCoderWrites)
{
    sdticptest::RecordingSystemHandler received;
    sdticptest::RecordingErrorHandler reports;
    MXFSDTICPSystemParser parser(received);
    parser.setErrorHandler(reports);
    // The parser is itself a generic-container system handler.
    MXFSDTICPSystemCoder coder(parser);

    MXFSDTICPSystemMetadata withControl = sample();
    // Without this bit the parser would report the control element below as unexpected.
    withControl.systemMetadataBitmap |= MXFSDTICPSystemMetadata::CONTROL_DATA_PRESENT;
    // The second package shows that the parser starts afresh at a pack: the same kinds come again
    // and are not reported as extra.
    for (int package = 0; package < 2; ++package) {
        coder.systemMetadata(withControl);
        coder.packageMetadata(items(3));
        coder.pictureMetadata(items(1));
        coder.soundMetadata(items(8));
        coder.dataMetadata(items(2));
        coder.controlElement(0x90, bytes("AA"));
    }
    // GoogleTest evaluates the streamed text only when the expectation fails, and then the vector
    // has a first element, so front() is not called on an empty one.
    EXPECT_TRUE(reports.reports.empty()) << reports.reports.front();
    // The continuity count 0x0304 is 3 * 256 + 4 = 772 and the control tag 0x90 is 144.
    std::vector<std::string> const onePackage = {"systemMetadata 772", "packageMetadata 3", "pictureMetadata 1",
                                                 "soundMetadata 8", "dataMetadata 2", "controlElement 144"};
    std::vector<std::string> twice = onePackage;
    twice.insert(twice.end(), onePackage.begin(), onePackage.end());
    EXPECT_EQ(received.events, twice);
    ASSERT_EQ(received.records.size(), 2u);
    EXPECT_EQ(packValue(received.records[0]), packValue(withControl));
    // Index 2 is the sound set of the first package, after package and picture; the pack itself
    // adds nothing to sets.
    EXPECT_EQ(received.sets[2], items(8));
}

// Feeds of the parser: a System Metadata Pack with the bitmap and a continuity count, a metadata
// set of a kind with a block count and an item count, a control data set of some items.
void pack(MXFSDTICPSystemParser& p, unsigned char bitmap, unsigned short continuity = 0)
{
    MXFSDTICPSystemMetadata m;
    m.systemMetadataBitmap = bitmap;
    // The count comes back as the number in the "systemMetadata" line, which tells the packages of
    // a feed apart.
    m.continuityCount = continuity;
    p.systemFixedLengthPack(MXFSDTICPSystemParser::CP_SYSTEM_METADATA, packValue(m));
}

// Block count and item count are separate arguments so that a row can make them disagree. The set
// goes straight to systemLocalSet without asking wantsSystem, so faults seen here are reported by
// the set call itself.
void set(MXFSDTICPSystemParser& p, unsigned char kind, unsigned char blockCount, std::size_t count)
{
    p.systemLocalSet(metadataKey(kind, blockCount), items(count));
}

void control(MXFSDTICPSystemParser& p, std::size_t count) { p.systemLocalSet(CONTROL_KEY, items(count)); }

// Starts from a well-formed value, so a size other than 57 is its one fault.
void rawPack(MXFSDTICPSystemParser& p, std::size_t size)
{
    std::vector<unsigned char> value = packValue(MXFSDTICPSystemMetadata{});
    value.resize(size);
    p.systemFixedLengthPack(MXFSDTICPSystemParser::CP_SYSTEM_METADATA, value);
}

// A fault is reported but does not end the parsing: sets with a wrong block count, extra sets and
// unannounced control data still reach the handler. The same report is sent once per parser, while
// reports that share a code but differ in text, as for the block counts of several kinds, are all
// sent.
TEST(MXFSDTICPSystemParserTest, ContentPackageFaultsAreReportedOnceAndParsingGoesOn)
{
    struct Row {
        char const* name;
        // Runs against a parser created for this row, so a row starts without a package and
        // without earlier reports.
        std::function<void(MXFSDTICPSystemParser&)> feed;
        std::vector<std::string> events;
        std::vector<std::string> reports;
    };
    std::string const unknownKind = text(metadataKey(7, 1));
    // Some rows fix less obvious rules. An undecodable pack still opens a package, so the set
    // after it is not reported as lacking system metadata. Missing control data is noticed when
    // the next pack arrives. A control set of 0 items counts as control data that came, so
    // "missing" is not added; one of 2 items hands on its first item, tag 128, and drops the
    // second. An unknown kind is reported and not handed on.
    Row const rows[] = {
        {"well-formed packages",
         [](auto& p) { pack(p, 0x00, 1); set(p, 2, 1, 1); set(p, 3, 2, 2); pack(p, 0x01, 2); set(p, 4, 0, 0); set(p, 5, 1, 1); control(p, 1); pack(p, 0x00, 3); },
         {"systemMetadata 1", "packageMetadata 1", "pictureMetadata 2", "systemMetadata 2", "soundMetadata 0", "dataMetadata 1",
          "controlElement 128", "systemMetadata 3"},
         {}},
        {"56-octet pack, then its sets",
         [](auto& p) { rawPack(p, 56); set(p, 2, 1, 1); },
         {"packageMetadata 1"},
         {"error E_MXFSDTICP_SYSTEM_METADATA: invalid SDTI-CP system metadata value - assertion failure: successful read()"}},
        {"58-octet pack",
         [](auto& p) { rawPack(p, 58); },
         {},
         {"error E_MXFSDTICP_SYSTEM_METADATA: invalid SDTI-CP system metadata value - assertion failure: valid external length"}},
        {"set before any pack",
         [](auto& p) { set(p, 3, 1, 1); set(p, 4, 1, 1); pack(p, 0x00); },
         {"pictureMetadata 1", "soundMetadata 1", "systemMetadata 0"},
         {"error E_MXFSDTICP_SYSTEM_METADATA: missing SDTI-CP system metadata"}},
        {"wrong block count in every package",
         [](auto& p) { for (int i = 0; i < 3; ++i) { pack(p, 0x00); set(p, 2, 2, 3); } },
         {"systemMetadata 0", "packageMetadata 3", "systemMetadata 0", "packageMetadata 3", "systemMetadata 0", "packageMetadata 3"},
         {"warning E_MXFSDTICP_BLOCK_COUNT: incorrect SDTI-CP package metadata block count"}},
        {"each kind of block count",
         [](auto& p) { pack(p, 0x00); set(p, 3, 0, 1); set(p, 4, 9, 1); set(p, 5, 255, 256); },
         {"systemMetadata 0", "pictureMetadata 1", "soundMetadata 1", "dataMetadata 256"},
         {"warning E_MXFSDTICP_BLOCK_COUNT: incorrect SDTI-CP picture metadata block count",
          "warning E_MXFSDTICP_BLOCK_COUNT: incorrect SDTI-CP sound metadata block count",
          "warning E_MXFSDTICP_BLOCK_COUNT: incorrect SDTI-CP data metadata block count"}},
        {"a kind twice in a package, again in the next",
         [](auto& p) { pack(p, 0x00); set(p, 5, 1, 1); set(p, 5, 1, 1); pack(p, 0x00); set(p, 5, 1, 1); set(p, 2, 1, 1); set(p, 2, 1, 1); },
         {"systemMetadata 0", "dataMetadata 1", "dataMetadata 1", "systemMetadata 0", "dataMetadata 1", "packageMetadata 1",
          "packageMetadata 1"},
         {"error E_MXFSDTICP_ESSENCE_METADATA: unexpected extra SDTI-CP data metadata",
          "error E_MXFSDTICP_ESSENCE_METADATA: unexpected extra SDTI-CP package metadata"}},
        {"announced control data missing",
         [](auto& p) { pack(p, 0x01, 1); set(p, 2, 1, 1); pack(p, 0x00, 2); },
         {"systemMetadata 1", "packageMetadata 1", "systemMetadata 2"},
         {"error E_MXFSDTICP_CONTROL_DATA: missing SDTI-CP control data"}},
        {"control data not announced",
         [](auto& p) { pack(p, 0x00); control(p, 1); },
         {"systemMetadata 0", "controlElement 128"},
         {"error E_MXFSDTICP_CONTROL_DATA: unexpected SDTI-CP control data"}},
        {"control data sets of 0 and 2 items",
         [](auto& p) { pack(p, 0x01); control(p, 0); pack(p, 0x01); control(p, 2); },
         {"systemMetadata 0", "systemMetadata 0", "controlElement 128"},
         {"error E_MXFSDTICP_CONTROL_DATA: incorrect SDTI-CP control data block count"}},
        {"metadata set of an unknown kind",
         [](auto& p) { pack(p, 0x00); set(p, 7, 1, 1); set(p, 7, 1, 1); },
         {"systemMetadata 0"},
         {"error E_MXFSDTICP_KEY: invalid SDTI-CP system element - " + unknownKind}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        sdticptest::RecordingSystemHandler received;
        sdticptest::RecordingErrorHandler reports;
        MXFSDTICPSystemParser parser(received);
        parser.setErrorHandler(reports);
        row.feed(parser);
        EXPECT_EQ(received.events, row.events);
        EXPECT_EQ(reports.reports, row.reports);
    }
}

TEST(MXFSDTICPSystemParserTest, WantsOnlySDTICPKeys)
{
    KLVKey const gcSystemPack{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x14, 0x02, 0x01, 0x00};
    // The version octet must not decide whether a key is accepted, so the pack key is also tried
    // with another value there.
    KLVKey packOtherVersion = MXFSDTICPSystemParser::CP_SYSTEM_METADATA;
    packOtherVersion[7] = 0x7F;
    sdticptest::RecordingSystemHandler received;
    sdticptest::RecordingErrorHandler reports;
    MXFSDTICPSystemParser parser(received);
    parser.setErrorHandler(reports);

    EXPECT_TRUE(parser.wantsSystem(packOtherVersion));
    EXPECT_TRUE(parser.wantsSystem(metadataKey(2, 1)));
    // An unknown kind is still wanted here; it is refused later, in systemLocalSet, where the
    // report can name its key.
    EXPECT_TRUE(parser.wantsSystem(metadataKey(0x7F, 0)));
    EXPECT_TRUE(parser.wantsSystem(CONTROL_KEY));
    EXPECT_FALSE(parser.wantsSystem(gcSystemPack));
    // Asked twice on purpose: both answers are no, but the report below appears once.
    EXPECT_FALSE(parser.wantsSystem(gcSystemPack));
    EXPECT_EQ(reports.reports,
              std::vector<std::string>{"error E_MXFSDTICP_KEY: invalid SDTI-CP system element - " + text(gcSystemPack)});

    // The block count in octet 15 plays no part in telling the kinds apart, hence the arbitrary 9
    // and 0.
    EXPECT_TRUE(parser.isPackage(metadataKey(2, 9)));
    EXPECT_TRUE(parser.isPicture(metadataKey(3, 0)));
    EXPECT_TRUE(parser.isSound(metadataKey(4, 0)));
    EXPECT_TRUE(parser.isData(metadataKey(5, 0)));
    EXPECT_TRUE(parser.isControl(CONTROL_KEY));
    EXPECT_FALSE(parser.isPackage(metadataKey(3, 0)));
    EXPECT_FALSE(parser.isControl(metadataKey(6, 0)));

    // A foreign key passed in directly is misuse by the caller, not a fault of the stream, so it
    // fails an assertion and is not sent to the error handler.
    EXPECT_EQ(assertionText([&] { parser.systemFixedLengthPack(gcSystemPack, packValue(sample())); }),
              failed("valid SDTI-CP fixed length pack"));
    EXPECT_EQ(assertionText([&] { parser.systemVariableLengthPack(gcSystemPack, {}); }),
              failed("valid SDTI-CP variable length pack"));
}

TEST(MXFSDTICPSystemParserTest, WithoutAnErrorHandlerFaultsAreOnlySkipped)
{
    sdticptest::RecordingSystemHandler received;
    MXFSDTICPSystemParser parser(received);
    set(parser, 2, 5, 1);
    rawPack(parser, 3);
    control(parser, 2);
    // The set with the wrong block count and the first of the two control items come through; the
    // 3-octet pack leaves no event.
    EXPECT_EQ(received.events, (std::vector<std::string>{"packageMetadata 1", "controlElement 128"}));

    // Nothing was recorded while no handler was set, so the first report is sent now.
    sdticptest::RecordingErrorHandler reports;
    parser.setErrorHandler(reports);
    set(parser, 2, 5, 1);
    // One of the two is the block count of 5 for a single item, a fault the parser had already met
    // in silence in the first call.
    EXPECT_EQ(reports.reports.size(), 2u);
}

} // namespace
