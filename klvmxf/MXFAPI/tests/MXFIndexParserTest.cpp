// MXFIndexParser: decoding, reports on faulty and hostile segments, consistency checks, and the
// index segment of an ffmpeg file.
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/KLVCoder.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFIndexParser.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf_testing/Ffmpeg.h>

#include "MXFIndexTestSupport.h"

namespace {

using indextest::Bytes;
using Items = MXFIndexCoder::Items;
using Reports = std::vector<std::pair<util::uuid, std::string>>;

Reports reportsOf(indextest::RecordingErrorHandler const& handler)
{
    Reports reports;
    // Codes and texts are parallel lists; pairing them lets one comparison check code, text and
    // order together.
    for (std::size_t i = 0; i < handler.texts.size(); ++i)
        reports.emplace_back(handler.codes[i], handler.texts[i]);
    return reports;
}

// A local set under `key` holding the items as given, in their order.
Bytes localSet(Items const& items, KLVKey const& key = INDEX_TABLE_SEGMENT)
{
    std::ostringstream out;
    GenericKLVWriter writer(out);
    writer.startStream(true);
    // The stream is opened and the length form chosen before the set is coded; the same form,
    // 0x83, is passed on for the set itself.
    writer.changeBERLengthForm(0x83);
    KLVCoder::codeLocalSet(writer, key, items, 0x83);
    writer.endStream(false);
    std::string const text = out.str();
    return Bytes(text.begin(), text.end());
}

Items itemsOf(MXFIndexTableSegment const& segment)
{
    Items items;
    MXFIndexCoder::externalize(items, segment, true);
    return items;
}

// Item edits: replace the value under a tag (or add the item), drop it, or add a second one.
std::function<void(Items&)> set(unsigned int tag, std::string const& hex)
{
    // Captures by value, because the edit runs after set() has returned and its arguments are
    // gone. A tag that is not in the list is appended, which is how 3F10 gets in.
    return [=](Items& items) {
        auto found = std::find_if(items.begin(), items.end(), [&](auto const& item) { return item.first == tag; });
        if (found == items.end())
            items.emplace_back(tag, mxftest::bytes(hex));
        else
            found->second = mxftest::bytes(hex);
    };
}

std::function<void(Items&)> drop(unsigned int tag)
{
    return [=](Items& items) {
        items.erase(std::remove_if(items.begin(), items.end(), [&](auto const& item) { return item.first == tag; }),
                    items.end());
    };
}

std::function<void(Items&)> repeat(unsigned int tag, std::string const& hex)
{
    // Appended without a search, so the original item comes first and the parser meets the added
    // one as the repetition.
    return [=](Items& items) { items.emplace_back(tag, mxftest::bytes(hex)); };
}

// Three VBE entries of one slice offset, in 15 bytes each.
std::string const VBE_ENTRIES = "00 00 C0 00000000 00000000 00000100"
                                "01 FF 22 00000000 00002000 00000180"
                                "FF FE 13 00000000 00003500 00000200";
// Two extra bytes behind each entry make 17, which is the 0x11 that the test puts into the array
// header. The parser has to step by the declared size, not by the 15 bytes it decodes.
std::string const VBE_ENTRIES_PADDED = "00 00 C0 00000000 00000000 00000100 AAAA"
                                       "01 FF 22 00000000 00002000 00000180 BBBB"
                                       "FF FE 13 00000000 00003500 00000200 CCCC";

TEST(MXFIndexParserTest, ByteLiteralsDecodeToTheirSegments)
{
    // The literals and segments are the same pairs that the coder test uses, so coder and parser
    // are held to one byte form.
    for (auto const& [name, bytes, segment] :
         {std::tuple{"CBE", indextest::CBE_BYTES, indextest::cbeSegment()},
          std::tuple{"VBE", indextest::VBE_BYTES, indextest::vbeSegment()}}) {
        SCOPED_TRACE(name);
        indextest::ParseResult result;
        indextest::parseSegments(bytes, result);
        EXPECT_EQ(result.reports.texts, std::vector<std::string>{});
        EXPECT_EQ(result.collector.events, (std::vector<std::string>{"startIndex", "segment", "endIndex"}));
        ASSERT_EQ(result.collector.segments.size(), 1u);
        indextest::expectSameSegment(result.collector.segments[0], segment);
    }
}

TEST(MXFIndexParserTest, FaultsAreReportedAndTheSegmentIsStillDelivered)
{
    struct Row {
        char const* name;
        // A function and not a segment, so that input and expectation are both made afresh for a
        // row.
        MXFIndexTableSegment (*base)();
        std::function<void(Items&)> edit;
        // The complete list in order. A fault in a single item starts with E, a contradiction
        // between items with W.
        Reports reports;
        std::function<void(MXFIndexTableSegment&)> expected;
    };
    auto const same = [](MXFIndexTableSegment&) {};
    // A broken entry array is dropped as a whole; entries read before the fault are not kept.
    auto const noEntries = [](MXFIndexTableSegment& s) { s.indexEntryArray.clear(); };
    std::string const invalidLength = " value - assertion failure: valid external length";
    std::string const failedGet = " value - assertion failure: successful get()";
    // Follows on a dropped entry array: a VBE segment has an edit unit byte count of 0, and
    // without entries nothing is left to give the sizes. The same text appears for the opposite, a
    // byte count together with entries.
    std::string const entriesInconsistent = "W inconsistent editUnitByteCount and indexEntryArray";
    // An entry array opens with a count and an entry size. One slice offset makes an entry of 11 +
    // 4 = 15 bytes: size 0x11 leaves 2 to skip and is accepted without a report, while 0x0E is one
    // short and refused. The delta row with size 8 declares 2 * 8 = 16 bytes and has 14, so both
    // six-byte items are there but the last tail is not.
    Row const rows[] = {
        {"edit rate missing", indextest::vbeSegment, drop(0x3F0B),
         {{E_MXF_ITEM_REQUIRED, "E missing indexEditRate"}},
         [](MXFIndexTableSegment& s) { s.indexEditRate = {0, 0}; }},
        {"body SID missing", indextest::cbeSegment, drop(0x3F07), {{E_MXF_ITEM_REQUIRED, "E missing bodySID"}},
         [](MXFIndexTableSegment& s) { s.bodySID = 0; }},
        {"tag outside the index tags", indextest::vbeSegment, set(0x3F10, "01"),
         {{E_MXF_ITEM_TAG, "E unsupported tag in index segment - 3F.10"}}, same},
        {"edit rate repeated", indextest::vbeSegment, repeat(0x3F0B, "00000019 00000001"),
         {{E_MXF_ITEM_UNIQUE, "E unexpected repeated property - 3F.0B"}}, same},
        {"start position of 4 bytes", indextest::vbeSegment, set(0x3F0C, "00000064"),
         {{E_MXF_ITEM_VALUE, "E invalid indexStartPosition value - assertion failure: successful get()"}}, same},
        {"boolean of 2 bytes", indextest::vbeSegment, set(0x3F13, "0001"),
         {{E_MXF_ITEM_VALUE, "E invalid forwardIndexDirection" + invalidLength}},
         [](MXFIndexTableSegment& s) { s.forwardIndexDirection.reset(); }},
        {"present booleans", indextest::cbeSegment, [](Items& items) {
             set(0x3F11, "01")(items);
             set(0x3F12, "00")(items);
         },
         {}, [](MXFIndexTableSegment& s) {
             // Both optionals are given, one with false, so a decoder that mistook false for
             // absent would be noticed.
             s.singleIndexLocation = true;
             s.singleEssenceLocation = false;
         }},
        {"index entries longer than their fields", indextest::vbeSegment,
         set(0x3F0A, "00000003 00000011" + VBE_ENTRIES_PADDED), {}, same},
        {"index entries shorter than their fields", indextest::vbeSegment,
         set(0x3F0A, "00000003 0000000E" + VBE_ENTRIES.substr(0, 3 * 14 * 2)),
         {{E_MXF_ITEM_VALUE, "E invalid indexEntryArray" + invalidLength}, {E_MXF_INDEX_CONSISTENT, entriesInconsistent}},
         noEntries},
        {"index entry count beyond the bytes", indextest::vbeSegment, set(0x3F0A, "FFFFFFFF 0000000F" + VBE_ENTRIES),
         {{E_MXF_ITEM_VALUE, "E invalid indexEntryArray" + failedGet}, {E_MXF_INDEX_CONSISTENT, entriesInconsistent}},
         noEntries},
        // 2 x 0x80000000 is 0 in 32 bits, as many bytes as follow the header.
        {"index entry size that wraps in 32 bits", indextest::vbeSegment, set(0x3F0A, "00000002 80000000"),
         {{E_MXF_ITEM_VALUE, "E invalid indexEntryArray" + failedGet}, {E_MXF_INDEX_CONSISTENT, entriesInconsistent}},
         noEntries},
        {"index entries cut short", indextest::vbeSegment, set(0x3F0A, "00000003 0000000F" + VBE_ENTRIES.substr(0, 80)),
         {{E_MXF_ITEM_VALUE, "E invalid indexEntryArray" + failedGet}, {E_MXF_INDEX_CONSISTENT, entriesInconsistent}},
         noEntries},
        {"delta entry count beyond the bytes", indextest::vbeSegment,
         set(0x3F09, "7FFFFFFF 00000006 000000000000 000100000000"),
         {{E_MXF_ITEM_VALUE, "E invalid deltaEntryArray" + failedGet}},
         [](MXFIndexTableSegment& s) { s.deltaEntryArray.clear(); }},
        // The tail of the last item (item length 8) runs past the value.
        {"delta entries cut in their last tail", indextest::vbeSegment,
         set(0x3F09, "00000002 00000008 000000000000 0000 000100000000"),
         {{E_MXF_ITEM_VALUE, "E invalid deltaEntryArray value - assertion failure: successful seekg()"}},
         [](MXFIndexTableSegment& s) { s.deltaEntryArray.clear(); }},
        {"delta batch without its header", indextest::vbeSegment, set(0x3F09, "000000"),
         {{E_MXF_ITEM_VALUE, "E invalid deltaEntryArray" + failedGet}},
         [](MXFIndexTableSegment& s) { s.deltaEntryArray.clear(); }},
        // Without a slice count the entries are read with none, the offsets skipped as surplus.
        {"slice count missing", indextest::vbeSegment, drop(0x3F08), {},
         [](MXFIndexTableSegment& s) {
             // Each entry is still 15 bytes long but is now read as 11, with its last 4 skipped.
             // The item is not a required one, so nothing is reported.
             s.sliceCount = 0;
             for (MXFIndexEntry& entry : s.indexEntryArray)
                 entry.sliceOffsets.clear();
         }},
        {"duration differs from the entries", indextest::vbeSegment, set(0x3F0D, "00000000 0000000A"),
         {{E_MXF_INDEX_CONSISTENT, "W inconsistent indexDuration and indexEntryArray"}},
         [](MXFIndexTableSegment& s) { s.indexDuration = 10; }},
        {"CBE with a start position", indextest::cbeSegment, set(0x3F0C, "00000000 00000064"),
         {{E_MXF_INDEX_CONSISTENT, "W inconsistent editUnitByteCount and indexStartPosition"}},
         [](MXFIndexTableSegment& s) { s.indexStartPosition = 100; }},
        {"neither CBE nor entries", indextest::cbeSegment, [](Items& items) {
             set(0x3F05, "00000000")(items);
             set(0x3F0D, "00000000 00000000")(items);
         },
         {{E_MXF_INDEX_CONSISTENT, "W inconsistent indexDuration and editUnitByteCount"},
          {E_MXF_INDEX_CONSISTENT, entriesInconsistent}},
         [](MXFIndexTableSegment& s) {
             // With 0 in both fields two checks fail, first the one on duration and byte count,
             // then the one that wants either a byte count or entries.
             s.editUnitByteCount = 0;
             s.indexDuration = 0;
         }},
        {"CBE with entries", indextest::vbeSegment, set(0x3F05, "00001000"),
         {{E_MXF_INDEX_CONSISTENT, entriesInconsistent}},
         [](MXFIndexTableSegment& s) { s.editUnitByteCount = 4096; }},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row goes the whole way: segment to items, edit, items to bytes, bytes through the
        // parser.
        Items items = itemsOf(row.base());
        row.edit(items);
        indextest::ParseResult result;
        indextest::parseSegments(localSet(items), result);
        EXPECT_EQ(reportsOf(result.reports), row.reports);
        // One segment in each row: a fault costs the item it is in and not the segment.
        ASSERT_EQ(result.collector.segments.size(), 1u);
        MXFIndexTableSegment expected = row.base();
        row.expected(expected);
        indextest::expectSameSegment(result.collector.segments[0], expected);
    }
}

TEST(MXFIndexParserTest, OtherSetsAreSkippedAndPositionsAreThoseOfTheSet)
{
    // A Preface-keyed set with an index tag in front of the segment.
    KLVKey const preface{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                         0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x2F, 0x00};
    // 3F07 is a real index tag, here with the value 9. Decoding by tag without looking at the
    // set's key would deliver a second segment or a wrong body SID.
    Bytes const other = localSet({{0x3F07, {0, 0, 0, 9}}}, preface);
    // Version byte 7 of the segment key is not compared.
    Bytes segment = indextest::CBE_BYTES;
    segment[7] = 0x02;
    indextest::ParseResult result;
    indextest::parseSegments(indextest::operator+(other, segment), result);
    EXPECT_EQ(result.reports.texts, std::vector<std::string>{});
    ASSERT_EQ(result.collector.segments.size(), 1u);
    MXFIndexTableSegment const& parsed = result.collector.segments[0];
    indextest::expectSameSegment(parsed, indextest::cbeSegment());
    EXPECT_NE(std::streamoff(parsed.startPosition), -1);
    // Only a lower bound: the start must not lie in the skipped set. The end is checked exactly,
    // one byte behind the last of the segment.
    EXPECT_GE(std::streamoff(parsed.startPosition), std::streamoff(other.size()));
    EXPECT_EQ(std::streamoff(parsed.endPosition), std::streamoff(other.size() + segment.size()));
}

TEST(MXFIndexParserTest, PrimerHoldsExactlyTheIndexTags)
{
    auto const& primer = MXFIndexParser::primer();
    // The size and the two gaps below pin the table down; the absence of 3F10 is why the row with
    // that tag expects a report of an unsupported tag.
    EXPECT_EQ(primer.size(), 14u);
    EXPECT_EQ(primer.count(0x3F0F), 0u);
    EXPECT_EQ(primer.count(0x3F10), 0u);
    EXPECT_EQ(primer.at(0x3F0B), INDEX_TABLE_SEGMENT__INDEX_EDIT_RATE);
    EXPECT_EQ(primer.at(0x3C0A), INTERCHANGE_OBJECT__INSTANCE_UID);
}

TEST(MXFIndexParserTest, OneByteItemsDecodeThroughTheTestableForm)
{
    indextest::RecordingErrorHandler reports;
    MXFIndexParser::Items items{{INDEX_TABLE_SEGMENT__SLICE_COUNT, {0x07}}};
    std::uint8_t value = 0;
    EXPECT_TRUE(MXFIndexParser::testableInternalizeProperty(INDEX_TABLE_SEGMENT__SLICE_COUNT, false, items, value,
                                                            &reports, "sliceCount"));
    EXPECT_EQ(value, 7);
    // With true a missing item is an error: the result is false, a report is made and value keeps
    // the 7 from before.
    EXPECT_FALSE(MXFIndexParser::testableInternalizeProperty(INDEX_TABLE_SEGMENT__POSITION_TABLE_COUNT, true, items,
                                                             value, &reports, "posTableCount"));
    EXPECT_EQ(value, 7);
    items[INDEX_TABLE_SEGMENT__SLICE_COUNT] = {0x01, 0x02};
    // The result is true for an item that is present, even with a length of two bytes; the fault
    // would go to the error handler. That is null here, so only one text is expected below.
    EXPECT_TRUE(MXFIndexParser::testableInternalizeProperty(INDEX_TABLE_SEGMENT__SLICE_COUNT, false, items, value,
                                                            nullptr, "sliceCount"));
    EXPECT_EQ(reports.texts, std::vector<std::string>{"E missing posTableCount"});
}

TEST(MXFIndexParserTest, EntriesMustMatchTheSegmentsCounts)
{
    MXFIndexTableSegment segment = indextest::vbeSegment();
    // An entry must have as many slice offsets as the segment's count says. The surplus one goes
    // into the middle of the array, so a check of the first entry alone would miss it.
    segment.indexEntryArray[1].sliceOffsets.push_back(1);
    EXPECT_EQ(mxftest::assertionText([&] { MXFIndexParser::validate(segment, nullptr); }),
              mxftest::failed("valid sliceOffsets"));
    // A fresh segment, because the extra slice offset could otherwise fail first and hide the
    // check on positions.
    segment = indextest::vbeSegment();
    segment.indexEntryArray[2].posTable.push_back({1, 2});
    EXPECT_EQ(mxftest::assertionText([&] { MXFIndexParser::validate(segment, nullptr); }),
              mxftest::failed("valid posTables"));
}

TEST(MXFIndexParserTest, StartStreamNeedsAnIdleParser)
{
    indextest::SegmentCollector collector;
    MXFIndexParser parser(collector);
    parser.startStream(true);
    // The second start is refused while the first stream is open. It sends no event either, as the
    // list at the end holds just two pairs.
    EXPECT_EQ(mxftest::assertionText([&] { parser.startStream(true); }), mxftest::failed("before start"));
    parser.endStream(true);
    parser.startStream(true);
    // endIndex comes for both values of the argument, so the receiver of the index gets its events
    // in pairs.
    parser.endStream(false);
    EXPECT_EQ(collector.events, (std::vector<std::string>{"startIndex", "endIndex", "startIndex", "endIndex"}));
}

TEST(MXFIndexParserTest, FfmpegOp1aIndexSegmentDecodesAndRecodesToItsBytes)
{
    klvmxf_testing::TemporaryFolder folder;
    auto const path = klvmxf_testing::writeFfmpegOp1a(folder);
    // Binary mode, since any translation of line ends would change the bytes and shift the
    // positions compared below.
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in);
    indextest::ParseResult result;
    indextest::parseSegments(in, result);
    EXPECT_EQ(result.reports.texts, std::vector<std::string>{});

    // One second at 25 fps of MPEG-2 and PCM: one VBE segment in the footer partition, whose
    // entries carry one slice offset (to the sound element) and whose deltas name three elements.
    ASSERT_EQ(result.collector.segments.size(), 1u);
    MXFIndexTableSegment const& segment = result.collector.segments[0];
    EXPECT_EQ(segment.indexEditRate.numerator, 25);
    EXPECT_EQ(segment.indexEditRate.denominator, 1);
    EXPECT_EQ(segment.indexStartPosition, 0);
    EXPECT_EQ(segment.indexDuration, 25);
    EXPECT_EQ(segment.editUnitByteCount, 0u);
    EXPECT_EQ(segment.indexSID, 2u);
    EXPECT_EQ(segment.bodySID, 1u);
    EXPECT_EQ(segment.sliceCount, 1);
    EXPECT_EQ(segment.posTableCount, 0);
    EXPECT_EQ(segment.deltaEntryArray.size(), 3u);
    ASSERT_EQ(segment.indexEntryArray.size(), 25u);
    // Also needed for the recoding below: an all-zero UID would be replaced by a random one and
    // the bytes would differ.
    EXPECT_NE(segment.instanceUID, MXFUID{});
    MXFIndexEntry const& first = segment.indexEntryArray.front();
    EXPECT_EQ(first.streamOffset, 0);
    EXPECT_EQ(first.keyFrameOffset, 0);
    EXPECT_NE(first.flags & 0x80, 0); // random access
    // Starts at 1 because each offset is compared with the one before it; a unit without bytes
    // would repeat the offset and fail.
    for (std::size_t i = 1; i < segment.indexEntryArray.size(); ++i) {
        SCOPED_TRACE(i);
        MXFIndexEntry const& entry = segment.indexEntryArray[i];
        EXPECT_GT(entry.streamOffset, segment.indexEntryArray[i - 1].streamOffset);
        ASSERT_EQ(entry.sliceOffsets.size(), 1u);
        EXPECT_GT(entry.sliceOffsets[0], 0u);
    }

    // Coded again, the segment is byte for byte the file's set, which ends where the parser's
    // end position says.
    Bytes const recoded = indextest::codeSegments({segment});
    std::string const read = klvmxf_testing::readFile(path);
    Bytes const bytes(read.begin(), read.end());
    // One past the last byte of the set, so the set's start is this minus the coded size.
    std::streamoff const end = segment.endPosition;
    ASSERT_GE(end, std::streamoff(recoded.size()));
    ASSERT_LE(end, std::streamoff(bytes.size()));
    // Equality holds only if the coder also arrives at the file's item order and length form.
    EXPECT_EQ(Bytes(bytes.begin() + (end - std::streamoff(recoded.size())), bytes.begin() + end), recoded);
}

} // namespace
