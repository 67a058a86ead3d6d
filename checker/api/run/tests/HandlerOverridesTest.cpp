// The checker object's handler overrides: system item, sound element, header partition, CBE picture and index rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <klvmxf/MXFSDTICPSystemMetadata.h>
#include <klvmxf/labels/StandardEditRates.h>

#include "rules/CheckRunConstants.h"
#include "run_test_support.h"

using namespace tamo::vantrel;
using namespace run_testing;

namespace {

using Lines = std::vector<std::string>;

// Sets the two fields that the system item rules look at and leaves the rest as constructed. The
// label is copied octet by octet because the pack keeps it in its own array, not as a KLVKey.
MXFSDTICPSystemMetadata systemItem(std::uint8_t rate, const KLVKey& label)
{
    MXFSDTICPSystemMetadata item;
    item.contentPackageRate = rate;
    std::copy(label.data(), label.data() + KLVKey::SIZE, item.smpteUniversalLabel.begin());
    return item;
}

// The bytes are passed as text, two digits with a leading zero, so the tests also pin how the
// message formats them.
std::string rateLine(const char* actual, const char* expected)
{
    return std::string("Invalid Content Package Rate - Actual ") + actual + ", Expected " + expected;
}

std::string labelLine(const char* actual, const char* expected)
{
    return std::string("Invalid System essence container - Actual ") + actual + ", Expected " + expected;
}

// The labels as the messages print them: upper-case hexadecimal octets separated by dots. The 625
// and 525 forms differ in octet 14 alone, 01 against 02, counting from zero.
constexpr char D10_50_625_TEXT[] = "06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.01.01";
constexpr char D10_50_525_TEXT[] = "06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.02.01";
constexpr char MULTIPLE_ESSENCE_TEXT[] = "06.0E.2B.34.04.01.01.03.0D.01.03.01.02.7F.01.00";

// Takes the key by value, so the constant passed in stays unchanged and the altered copy is
// returned. Octets count from zero and must lie below KLVKey::SIZE.
constexpr KLVKey withOctet(KLVKey key, std::size_t octet, unsigned char value)
{
    key[octet] = value;
    return key;
}

// Element keys: content-package sound (item type 0x06), generic sound (0x16) with another version
// byte, picture, and a sound item type under a key that is not an essence element (byte 5 differs).
constexpr KLVKey CP_SOUND = D10_SOUND_ELEMENT;
// Both changes matter: octet 12 selects the second sound item type, and the altered octet 7 shows
// that the version byte plays no part in recognising an element.
constexpr KLVKey GC_SOUND = withOctet(withOctet(D10_SOUND_ELEMENT, 12, 0x16), 7, 0x0d);
constexpr KLVKey CP_PICTURE = D10_PICTURE_ELEMENT;
// Octet 12 still says sound, so a rule that looked at the item type alone would wrongly measure
// this key.
constexpr KLVKey NOT_ESSENCE = withOctet(D10_SOUND_ELEMENT, 5, 0x03);

} // namespace

TEST(HandlerOverrides, ContentPackageRate)
{
    struct Row {
        const char* name;
        MXFRational editRate;
        std::uint8_t rate;
        Lines expected;
    };
    // The right bytes have the lowest bit set for the 1001 rates and clear for whole ones: 0x03,
    // 0x0D and 0x19 against 0x04 and 0x16. Rates are compared by value, so 120000/2002 counts as
    // 60000/1001. A rate with no code expects 00, which covers 7/1, 0/0 and a negative rate; -25/1
    // must not be taken for 25.
    const Row rows[] = {
        {"25p wrong", {25, 1}, 0x05, {rateLine("05", "04")}},
        {"23.976 right", {24000, 1001}, 0x03, {}},
        {"59.94 as 60000/1001", {60000, 1001}, 0x0D, {}},
        {"59.94 as 120000/2002", {120000, 2002}, 0x0D, {}},
        {"119.88 right", {120000, 1001}, 0x19, {}},
        {"100 wrong", {100, 1}, 0x18, {rateLine("18", "16")}},
        {"rate outside the table", {7, 1}, 0x00, {}},
        {"rate outside the table, non-zero byte", {7, 1}, 0x04, {rateLine("04", "00")}},
        {"no rate", {0, 0}, 0x00, {}},
        {"negative rate", {-25, 1}, 0x04, {rateLine("04", "00")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CheckerFixture f(Resolution::SDHD, row.editRate);
        // The multiple-essence label satisfies the other system item rule, so any line must come
        // from the rate.
        f.checker.systemMetadata(systemItem(row.rate, MULTIPLE_ESSENCE));
        // The mark lives in the statistics object, not in the checker itself, and has to be set
        // exactly when a finding was sent.
        EXPECT_EQ(f.checker.statistics->rateRuleReported, !row.expected.empty());
        if (row.expected.empty())
            EXPECT_TRUE(f.caller.lines.empty());
        else
            expectOneFinding(f.caller, CheckResult::Refused, E_OSKO_Dravik_INVALID_CONTENT_PACKAGE_RATE,
                             "Error in Real-time Metadata track", row.expected[0]);
    }
}

TEST(HandlerOverrides, ContentPackageRateReportsTheFirstBreakingItemOnce)
{
    CheckerFixture f(Resolution::SDHD, {25, 1});
    // A correct item must not use up the single report. The next one, 0x05, is the first to break
    // the rule and is named; 0x0A is wrong too but comes after the mark.
    f.checker.systemMetadata(systemItem(0x04, MULTIPLE_ESSENCE));
    f.checker.systemMetadata(systemItem(0x05, MULTIPLE_ESSENCE));
    f.checker.systemMetadata(systemItem(0x0A, MULTIPLE_ESSENCE));
    EXPECT_EQ(f.caller.lines, Lines{rateLine("05", "04")});

    // The format description clears the mark before the validation read; a set mark is respected.
    CheckerFixture g(Resolution::SDHD, {25, 1});
    // Setting the mark beforehand makes the checker treat the rule as already reported, so even a
    // wrong byte stays silent.
    g.checker.statistics->rateRuleReported = true;
    g.checker.systemMetadata(systemItem(0x05, MULTIPLE_ESSENCE));
    EXPECT_TRUE(g.caller.lines.empty());
}

TEST(HandlerOverrides, SystemEssenceContainer)
{
    struct Row {
        const char* name;
        NALOEssenceFormat::Enum format;
        std::uint32_t bitRate;
        MXFRational editRate;
        std::uint8_t rate;
        KLVKey label;
        Lines expected;
    };
    // For D-10 the expected label depends on bit rate and edit rate: 25/1 asks for the 625 form
    // and 30000/1001 for the 525 form. The version octet is ignored. A bit rate without a label of
    // its own, such as 45 Mbit/s, turns the check off, and other formats expect the
    // multiple-essence label. Each rate byte matches its edit rate, so the rate rule adds nothing.
    const Row rows[] = {
        {"D-10 50 at 25/1, version byte 2",
         NALOEssenceFormat::D10,
         50000000,
         {25, 1},
         0x04,
         withOctet(D10_50MBPS_625_50_NO_EXTENSIONS, 7, 0x02),
         {}},
        {"D-10 50 at 25/1 with the 525 label",
         NALOEssenceFormat::D10,
         50000000,
         {25, 1},
         0x04,
         D10_50MBPS_525_60_NO_EXTENSIONS,
         {labelLine(D10_50_525_TEXT, D10_50_625_TEXT)}},
        {"D-10 50 at 29.97 with the 625 label",
         NALOEssenceFormat::D10,
         50000000,
         {30000, 1001},
         0x07,
         D10_50MBPS_625_50_NO_EXTENSIONS,
         {labelLine(D10_50_625_TEXT, D10_50_525_TEXT)}},
        {"D-10 40 at 29.97",
         NALOEssenceFormat::D10,
         40000000,
         {30000, 1001},
         0x07,
         D10_40MBPS_525_60_NO_EXTENSIONS,
         {}},
        {"D-10 30 at 25/1", NALOEssenceFormat::D10, 30000000, {25, 1}, 0x04, D10_30MBPS_625_50_NO_EXTENSIONS, {}},
        {"D-10 at 45 Mbit/s: no expected label", NALOEssenceFormat::D10, 45000000, {25, 1}, 0x04, MULTIPLE_ESSENCE, {}},
        {"MPEG with a D-10 label",
         NALOEssenceFormat::MPEG,
         50000000,
         {25, 1},
         0x04,
         D10_50MBPS_625_50_NO_EXTENSIONS,
         {labelLine(D10_50_625_TEXT, MULTIPLE_ESSENCE_TEXT)}},
        {"AVC, multiple essence", NALOEssenceFormat::AVC_AES3, 0, {60000, 1001}, 0x0D, MULTIPLE_ESSENCE, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CheckerFixture f(Resolution::SDHD, row.editRate);
        // Format and bit rate are set before the system item arrives, because the checker works
        // out the expected label from them when it handles the item.
        f.metadata->setEssenceFormat(row.format);
        f.metadata->setBitRate(row.bitRate);
        f.checker.systemMetadata(systemItem(row.rate, row.label));
        // Passing rows leave here, before the second item is sent: its 30 Mbit/s 525 label would
        // break the rule for a row such as AVC.
        if (row.expected.empty()) {
            EXPECT_TRUE(f.caller.lines.empty());
            EXPECT_FALSE(f.checker.statistics->formatRuleReported);
            continue;
        }
        // Only the first breaking item is reported.
        f.checker.systemMetadata(systemItem(row.rate, D10_30MBPS_525_60_NO_EXTENSIONS));
        EXPECT_TRUE(f.checker.statistics->formatRuleReported);
        // The text has to show the label of the first item. If the second were reported instead,
        // it would name the 30 Mbit/s label.
        expectOneFinding(f.caller, CheckResult::Refused, E_OSKO_Dravik_INVALID_SYSTEM_ESSENCE_CONTAINER,
                         "Syntax error MXF File Body", row.expected[0]);
    }
}

TEST(HandlerOverrides, SystemItemRulesNeedTheHeaderSummary)
{
    CheckerFixture f(Resolution::SDHD, {25, 1});
    // Both rules derive their expected value from this summary. Without it there is nothing to
    // compare with, so even 0x05 at 25/1, wrong in the tests above, passes in silence.
    f.checker.statistics->masterMetadata.reset();
    f.checker.systemMetadata(systemItem(0x05, D10_50MBPS_625_50_NO_EXTENSIONS));
    EXPECT_TRUE(f.caller.lines.empty());
}

TEST(HandlerOverrides, AudioElementSize)
{
    struct Row {
        const char* name;
        Resolution::Enum resolution;
        KLVKey key;
        unsigned long long length;
        bool reported;
    };
    // The 6144-byte limit holds for sound elements in 4K alone. Both sound item types are
    // measured, while pictures, HD files and keys that are no essence elements may be of any
    // length.
    const Row rows[] = {
        {"4K content-package sound one over", Resolution::UHD4K, CP_SOUND, 6145, true},
        {"4K generic sound one over", Resolution::UHD4K, GC_SOUND, 6145, true},
        {"4K sound at the limit", Resolution::UHD4K, CP_SOUND, 6144, false},
        {"HD large sound", Resolution::SDHD, CP_SOUND, 1000000, false},
        {"4K large picture", Resolution::UHD4K, CP_PICTURE, 1000000, false},
        {"4K sound item type outside the essence keys", Resolution::UHD4K, NOT_ESSENCE, 1000000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CheckerFixture f(row.resolution);
        unsigned char* buffer = nullptr;
        // The handler judges the element by its announced length and then declines its bytes. The
        // false result and the untouched buffer must hold whether or not a finding was sent.
        EXPECT_FALSE(f.checker.wantsEssence(row.key, row.length, buffer));
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(f.checker.audioElementSizeReported, row.reported);
        if (!row.reported) {
            EXPECT_TRUE(f.caller.lines.empty());
            continue;
        }
        expectOneFinding(f.caller, CheckResult::Refused, E_API_ESSENCE_ELEMENT_SIZE,
                         "Elementary Stream data size disparity",
                         "Invalid Audio element size - Actual 6145 bytes, Expected maximum 6144 bytes");

        // A later, larger element is not reported again.
        EXPECT_FALSE(f.checker.wantsEssence(row.key, 9000, buffer));
        EXPECT_EQ(f.caller.lines.size(), 1u);
    }
}

TEST(HandlerOverrides, AudioElementSizeNeedsAKnownResolution)
{
    CheckerFixture f(Resolution::UHD4K);
    // The limit depends on the resolution, so with none known no length is too large, not even
    // 100000.
    f.checker.statistics->resolution.reset();
    unsigned char* buffer = nullptr;
    EXPECT_FALSE(f.checker.wantsEssence(CP_SOUND, 100000, buffer));
    EXPECT_TRUE(f.caller.lines.empty());
}

TEST(HandlerOverrides, HeaderPartitionSize)
{
    // Used to build a header byte count close to the top of the 64-bit range.
    constexpr unsigned long long MAX64 = std::numeric_limits<unsigned long long>::max();
    struct Row {
        const char* name;
        Resolution::Enum resolution;
        Q4KFormat::Format4K format;
        std::uint64_t thisPartition;
        unsigned long long packSize;
        std::uint64_t headerBytes;
        std::uint64_t indexBytes;
        const char* actual; // nullptr: no finding
    };
    // Pack, header and index bytes are added: 120 + 32505000 + 737 = 32505857, one over the limit
    // of 32505856. The rule needs 4K, the KTB format and a partition at offset 0; each silent row
    // above the limit breaks one of these. In the last row the plain sum would wrap to 19 and
    // pass, so it is held at the largest 64-bit value.
    const Row rows[] = {
        {"4K deck one over", Resolution::UHD4K, Q4KFormat::KTB, 0, 120, 32505000, 737, "32505857"},
        {"4K deck at the limit", Resolution::UHD4K, Q4KFormat::KTB, 0, 120, 32505000, 736, nullptr},
        {"4K server", Resolution::UHD4K, Q4KFormat::KTA, 0, 120, 40000000, 0, nullptr},
        {"HD deck", Resolution::SDHD, Q4KFormat::KTB, 0, 120, 40000000, 0, nullptr},
        {"4K deck body partition", Resolution::UHD4K, Q4KFormat::KTB, 50000000, 120, 40000000, 0, nullptr},
        // A sum past 2^64 must not wrap to a small total.
        {"4K deck counts that overflow", Resolution::UHD4K, Q4KFormat::KTB, 0, 120, MAX64 - 100, 0,
         "18446744073709551615"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CheckerFixture f(row.resolution);
        // The format has to be set before the partition starts, since the rule is decided inside
        // startPartition.
        f.setFormat4K(row.format);
        MXFPartitionValue value;
        value.thisPartition = row.thisPartition;
        value.headerByteCount = row.headerBytes;
        value.indexByteCount = row.indexBytes;
        f.checker.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, value, row.packSize);
        if (row.actual == nullptr) {
            EXPECT_TRUE(f.caller.lines.empty());
            continue;
        }
        expectOneFinding(f.caller, CheckResult::Refused, E_API_HEADER_PARTITION_SIZE, "Syntax error MXF File Body",
                         std::string("Invalid Header partition size - Actual ") + row.actual
                             + " bytes, Expected maximum 32505856 bytes");
    }
}

// Unlike the rules that report once, this one keeps no mark: every header pack over the limit
// sends its own line. The partition offset keeps its default, which the rule takes as the start of
// the file.
TEST(HandlerOverrides, HeaderPartitionSizeTestsEveryHeaderPack)
{
    CheckerFixture f(Resolution::UHD4K);
    f.setFormat4K(Q4KFormat::KTB);
    MXFPartitionValue value;
    value.headerByteCount = 40000000;
    f.checker.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, value, 100);
    value.headerByteCount = 50000000;
    f.checker.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, value, 100);
    EXPECT_EQ(f.caller.lines.size(), 2u);
}

TEST(HandlerOverrides, VariablePictureInACBEFile)
{
    struct Row {
        const char* name;
        Resolution::Enum resolution;
        bool cbe;
        bool varies;
        bool alreadyReported;
        bool reported;
    };
    // A finding needs four things together: 4K, a constant byte count in the index, a picture that
    // varied, and no element finding sent earlier. Each silent row takes away one of them.
    const Row rows[] = {
        {"4K CBE, picture varies", Resolution::UHD4K, true, true, false, true},
        {"4K VBE", Resolution::UHD4K, false, true, false, false},
        {"4K CBE, constant picture", Resolution::UHD4K, true, false, false, false},
        {"4K CBE, an element finding already sent", Resolution::UHD4K, true, true, true, false},
        {"HD CBE, picture varies", Resolution::SDHD, true, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CheckerFixture f(row.resolution);
        // These flags are normally left behind by the index segments and the edit unit checks.
        // They are set directly here to test the decision at the end of the stream by itself.
        f.checker.constantByteCountIndex = row.cbe;
        f.checker.pictureSizeVaries = row.varies;
        f.checker.essenceElementReported = row.alreadyReported;
        f.checker.endStream(false);
        // A second end, with the other argument value, must add no line: the first one has set the
        // mark if it reported.
        f.checker.endStream(true);
        EXPECT_EQ(f.caller.lines, row.reported ? Lines{"Picture item size is variable in a CBE file"} : Lines{});
        // The mark is shared with the element size rules, so a finding from either side silences
        // the other.
        EXPECT_EQ(f.checker.essenceElementReported, row.reported || row.alreadyReported);
    }
}

TEST(HandlerOverrides, IndexSegmentsAreStoredOnce)
{
    // Starting values chosen so that each row can change one field and get a different value. The
    // counts agree with the arrays: one slice offset and one position table entry in every index
    // entry.
    MXFIndexTableSegment base;
    base.indexEditRate = {25, 1};
    base.indexStartPosition = 0;
    base.indexDuration = 250;
    base.indexSID = 2;
    base.bodySID = 1;
    base.sliceCount = 1;
    base.posTableCount = 1;
    base.deltaEntryArray = {{0, 0, 0}, {-1, 1, 4096}};
    base.indexEntryArray = {{0, 0, 0x80, 0, {1000}, {{1, 2}}}, {1, -1, 0x22, 50000, {1200}, {{0, 1}}}};

    // The change is a plain function pointer, so the lambdas in the rows must not capture
    // anything.
    struct Row {
        const char* name;
        void (*change)(MXFIndexTableSegment&);
        bool stored;
    };
    // Two segments are the same when their index content agrees. InstanceUID, the optional flags
    // and the position in the file do not count. Fractions compare by value, so 25/1 equals 50/2
    // and 1/2 equals 2/4, but a zero denominator differs from 25/1. A field added to the
    // comparison needs its own row here.
    const Row rows[] = {
        {"another InstanceUID, optionals and positions",
         [](MXFIndexTableSegment& s) {
             s.instanceUID.bytes.fill(0x5A);
             s.singleIndexLocation = true;
             s.singleEssenceLocation = false;
             s.forwardIndexDirection = true;
             s.startPosition = std::streampos(4096);
         },
         false},
        {"edit rate as an equal fraction", [](MXFIndexTableSegment& s) { s.indexEditRate = {50, 2}; }, false},
        {"PosTable as an equal fraction", [](MXFIndexTableSegment& s) { s.indexEntryArray[0].posTable[0] = {2, 4}; },
         false},
        {"IndexStartPosition", [](MXFIndexTableSegment& s) { s.indexStartPosition = 250; }, true},
        {"IndexDuration", [](MXFIndexTableSegment& s) { s.indexDuration = 251; }, true},
        {"edit rate", [](MXFIndexTableSegment& s) { s.indexEditRate = {50, 1}; }, true},
        {"edit rate with a zero denominator", [](MXFIndexTableSegment& s) { s.indexEditRate = {25, 0}; }, true},
        {"EditUnitByteCount", [](MXFIndexTableSegment& s) { s.editUnitByteCount = 1; }, true},
        {"IndexSID", [](MXFIndexTableSegment& s) { s.indexSID = 3; }, true},
        {"BodySID", [](MXFIndexTableSegment& s) { s.bodySID = 3; }, true},
        {"SliceCount", [](MXFIndexTableSegment& s) { s.sliceCount = 2; }, true},
        {"PosTableCount", [](MXFIndexTableSegment& s) { s.posTableCount = 2; }, true},
        {"one delta entry fewer", [](MXFIndexTableSegment& s) { s.deltaEntryArray.pop_back(); }, true},
        {"delta PosTableIndex", [](MXFIndexTableSegment& s) { s.deltaEntryArray[1].posTableIndex = 0; }, true},
        {"delta Slice", [](MXFIndexTableSegment& s) { s.deltaEntryArray[1].slice = 0; }, true},
        {"delta ElementDelta", [](MXFIndexTableSegment& s) { s.deltaEntryArray[1].elementDelta = 4097; }, true},
        {"one index entry more", [](MXFIndexTableSegment& s) { s.indexEntryArray.push_back({}); }, true},
        {"TemporalOffset", [](MXFIndexTableSegment& s) { s.indexEntryArray[1].temporalOffset = 0; }, true},
        {"KeyFrameOffset", [](MXFIndexTableSegment& s) { s.indexEntryArray[1].keyFrameOffset = 0; }, true},
        {"Flags", [](MXFIndexTableSegment& s) { s.indexEntryArray[1].flags = 0xA0; }, true},
        {"StreamOffset", [](MXFIndexTableSegment& s) { s.indexEntryArray[1].streamOffset = 50001; }, true},
        {"slice offset", [](MXFIndexTableSegment& s) { s.indexEntryArray[1].sliceOffsets[0] = 1201; }, true},
        {"PosTable", [](MXFIndexTableSegment& s) { s.indexEntryArray[1].posTable[0] = {1, 1}; }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CheckerFixture f(Resolution::UHD4K);
        MXFIndexTableSegment other = base;
        row.change(other);
        f.checker.handle(base);
        f.checker.handle(other);
        // Sending the base again after the other segment shows that a new segment is compared with
        // all stored ones: the last one stored may differ, yet the base must not be added twice.
        f.checker.handle(base);
        // The count has to be right before the checks below index the first segment.
        ASSERT_EQ(f.checker.indexSegments.size(), row.stored ? 2u : 1u);
        // The first of equal segments is the one kept.
        EXPECT_EQ(f.checker.indexSegments[0].startPosition, base.startPosition);
        // In the first row the later copy has this flag set to true, so an empty value proves that
        // the copy did not overwrite the stored segment.
        EXPECT_FALSE(f.checker.indexSegments[0].singleIndexLocation.has_value());
        EXPECT_TRUE(f.caller.lines.empty());
    }
}

TEST(HandlerOverrides, TheLastIndexSegmentDecidesConstantByteCount)
{
    CheckerFixture f(Resolution::UHD4K);
    MXFIndexTableSegment cbe;
    // A non-zero edit unit byte count is what marks the index as constant. The second segment
    // leaves the field at its default and so stands for a variable one.
    cbe.editUnitByteCount = 1048576;
    MXFIndexTableSegment vbe;
    vbe.indexStartPosition = 100;

    f.checker.handle(cbe);
    EXPECT_TRUE(f.checker.constantByteCountIndex);
    // The flag follows the latest segment and is not latched: a variable segment after a constant
    // one clears it again.
    f.checker.handle(vbe);
    EXPECT_FALSE(f.checker.constantByteCountIndex);
    // A repeated segment is not stored again but still sets the flag.
    f.checker.handle(cbe);
    EXPECT_TRUE(f.checker.constantByteCountIndex);
    // Three calls but two stored segments. The flag must therefore be set before or apart from the
    // duplicate test, or the repeated segment would leave it false.
    EXPECT_EQ(f.checker.indexSegments.size(), 2u);
}

TEST(HandlerOverrides, CancellationLeavesAsCancelCheckException)
{
    // Each row triggers one rule and names the answer at which the caller stops, so both places
    // where a finding can be interrupted are covered.
    struct Row {
        const char* name;
        int stopAtAnswer; // 1: the summary, 2: the detail line
        void (*event)(CheckerFixture&);
        bool audioMarkSet;
    };
    // Each event breaks exactly one rule. The label row sends 0x04, right for 25/1, so its second
    // answer belongs to the label's detail line. The sound row alone expects the audio mark, which
    // is set before the summary goes out and therefore survives the exception.
    const Row rows[] = {
        {"rate rule, at the summary", 1,
         [](CheckerFixture& f) { f.checker.systemMetadata(systemItem(0x05, MULTIPLE_ESSENCE)); }, false},
        {"label rule, at the detail", 2,
         [](CheckerFixture& f) { f.checker.systemMetadata(systemItem(0x04, D10_50MBPS_625_50_NO_EXTENSIONS)); }, false},
        {"sound element, at the summary", 1,
         [](CheckerFixture& f) {
             unsigned char* buffer = nullptr;
             static_cast<void>(f.checker.wantsEssence(CP_SOUND, 7000, buffer));
         },
         true},
        {"header partition, at the detail", 2,
         [](CheckerFixture& f) {
             MXFPartitionValue value;
             // With the 100-byte pack this gives 40000100, over the 32505856 allowed, so the
             // partition rule speaks.
             value.headerByteCount = 40000000;
             f.checker.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, value, 100);
         },
         false},
        {"CBE picture, at the summary", 1,
         [](CheckerFixture& f) {
             f.checker.constantByteCountIndex = true;
             f.checker.pictureSizeVaries = true;
             f.checker.endStream(false);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One fixture serves all rows: 4K for the sound, partition and picture rules, 25/1 for the
        // rate byte, and the KTB format below for the partition size.
        CheckerFixture f(Resolution::UHD4K, {25, 1});
        f.setFormat4K(Q4KFormat::KTB);
        f.caller.stopAtAnswer = row.stopAtAnswer;
        // The exception has to pass through the handler to its caller; a handler that swallowed it
        // would let the check run on after the user had stopped it.
        EXPECT_THROW(row.event(f), VantrelCallBack::CancelCheckException);
        // The callback wrapper keeps the request as state too, so it can still be seen after the
        // exception has been caught.
        EXPECT_TRUE(f.checker.callBack->cancelled);
        // The summary goes first: a stop there sends no detail line.
        EXPECT_EQ(f.caller.lines.size(), row.stopAtAnswer == 1 ? 0u : 1u);
        EXPECT_EQ(f.checker.audioElementSizeReported, row.audioMarkSet);
    }
}
