// MXFIndexCoder: item lists, byte forms, segment placement, fresh instance UIDs and calling order.
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/MXFIndexCoder.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <platform_testing/deny_getrandom.h>

#include "MXFIndexTestSupport.h"

namespace {

using indextest::Bytes;

// Order is kept, so comparing with a list of tags also checks the order in which items are
// written.
std::vector<unsigned int> tagsOf(MXFIndexCoder::Items const& items)
{
    std::vector<unsigned int> tags;
    for (auto const& item : items)
        tags.push_back(item.first);
    return tags;
}

// (offset, key) of each top-level KLV item.
std::vector<std::pair<std::size_t, KLVKey>> topLevelItems(Bytes const& bytes)
{
    std::vector<std::pair<std::size_t, KLVKey>> items;
    // Key and first length byte take 17 bytes; a shorter rest ends the walk.
    for (std::size_t at = 0; at + 17 <= bytes.size();) {
        KLVKey const key(&bytes[at]);
        std::size_t length = bytes[at + 16];
        std::size_t field = 1;
        // Long form: the low seven bits count the length bytes that follow, most significant
        // first. With 0x83 field becomes 4, and the value starts 20 bytes after the start of the
        // key.
        if (length & 0x80) {
            field += length & 0x7F;
            length = 0;
            for (std::size_t i = 1; i < field; ++i)
                length = length << 8 | bytes[at + 16 + i];
        }
        items.emplace_back(at, key);
        at += 16 + field + length;
    }
    return items;
}

TEST(MXFIndexCoderTest, SegmentsCodeToTheirByteLiterals)
{
    EXPECT_EQ(indextest::codeSegments({indextest::cbeSegment()}), indextest::CBE_BYTES);
    EXPECT_EQ(indextest::codeSegments({indextest::vbeSegment()}), indextest::VBE_BYTES);
}

TEST(MXFIndexCoderTest, AlwaysIncludeWritesTheDecoderRequiredItemsEvenWhenZero)
{
    MXFIndexTableSegment segment;
    segment.instanceUID = indextest::instanceUID();
    MXFIndexCoder::Items items;
    MXFIndexCoder::externalize(items, segment, true);
    EXPECT_EQ(tagsOf(items), (std::vector<unsigned int>{0x3C0A, 0x3F0B, 0x3F0C, 0x3F0D, 0x3F05, 0x3F06, 0x3F07,
                                                         0x3F08, 0x3F0A}));
    // The list is reused: the expected tags hold no leftovers, so externalize() must start from an
    // empty list. Without the flag 3F05, 3F06, 3F08 and 3F0A drop out.
    MXFIndexCoder::externalize(items, segment, false);
    EXPECT_EQ(tagsOf(items), (std::vector<unsigned int>{0x3C0A, 0x3F0B, 0x3F0C, 0x3F0D, 0x3F07}));

    segment.posTableCount = 2;
    segment.singleIndexLocation = true;
    // false is written like true, as the value 00: an optional item goes out whenever it is set.
    segment.singleEssenceLocation = false;
    MXFIndexCoder::externalize(items, segment, false);
    EXPECT_EQ(tagsOf(items), (std::vector<unsigned int>{0x3C0A, 0x3F0B, 0x3F0C, 0x3F0D, 0x3F07, 0x3F0E, 0x3F11,
                                                         0x3F12}));
    EXPECT_EQ(items[6].second, Bytes{0x01});
    EXPECT_EQ(items[7].second, Bytes{0x00});
}

TEST(MXFIndexCoderTest, EntriesThatDoNotMatchTheFirstEntrysSizeAreRefused)
{
    struct Row {
        char const* name;
        std::vector<MXFIndexEntry> entries;
    };
    // The fifth field holds the slice offsets and the sixth the positions; the first entry sets
    // the size for the whole array.
    MXFIndexEntry const oneSlice{0, 0, 0, 0, {1}, {}};
    MXFIndexEntry const twoSlices{0, 0, 0, 0, {1, 2}, {}};
    MXFIndexEntry const onePosition{0, 0, 0, 0, {1}, {{1, 2}}};
    // 256 slice offsets wrap to a slice count of 0 and an item length of 11.
    MXFIndexEntry const manySlices{0, 0, 0, 0, std::vector<std::uint32_t>(256, 7), {}};
    Row const rows[] = {
        {"second entry has two slices", {oneSlice, twoSlices}},
        {"second entry has a position", {oneSlice, onePosition}},
        {"first entry has 256 slices", {manySlices}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        MXFIndexTableSegment segment = indextest::vbeSegment();
        segment.indexEntryArray = row.entries;
        MXFIndexCoder::Items items;
        EXPECT_EQ(mxftest::assertionText([&] { MXFIndexCoder::externalize(items, segment, true); }),
                  mxftest::failed("valid entry externalize()"));
    }
}

TEST(MXFIndexCoderTest, SegmentsStartOnTheAlignmentGridAndTheLastHasNoFill)
{
    // The CBE segment takes 117 bytes; a fill item costs 20 bytes before its value.
    struct Row {
        // 0 means no grid: segments follow one another, 117 bytes apart.
        unsigned int alignment;
        std::vector<std::size_t> segmentOffsets;
        std::vector<std::size_t> fillOffsets;
        std::size_t size;
    };
    Row const rows[] = {
        {512, {0, 512, 1024}, {117, 629}, 1024 + 117},
        {0, {0, 117, 234}, {}, 351},
        // 17 bytes past the grid line leave no room for the fill's key and length before the next
        // line, so the fill reaches the line after it.
        {100, {0, 200, 400}, {117, 317}, 517},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.alignment);
        MXFIndexTableSegment const segment = indextest::cbeSegment();
        // With 512 the first fill starts at 117 and takes 395 bytes with its key and length, up to
        // the next segment at 512. With 100 it runs from 117 to 200, 83 bytes, 20 of them key and
        // length.
        Bytes const bytes = indextest::codeSegments({segment, segment, segment}, row.alignment);
        std::vector<std::size_t> segments;
        std::vector<std::size_t> fills;
        // Whatever is not an index segment counts as fill, so a stray item would show up as a
        // wrong fill offset.
        for (auto const& [offset, key] : topLevelItems(bytes))
            (key == INDEX_TABLE_SEGMENT ? segments : fills).push_back(offset);
        EXPECT_EQ(segments, row.segmentOffsets);
        EXPECT_EQ(fills, row.fillOffsets);
        EXPECT_EQ(bytes.size(), row.size);
    }
}

TEST(MXFIndexCoderTest, AnAllZeroInstanceUIDIsReplacedByAFreshRandomUIDEachTime)
{
    MXFIndexTableSegment segment = indextest::cbeSegment();
    segment.instanceUID = MXFUID{};
    Bytes const first = indextest::codeSegments({segment});
    // Same input: only a UID drawn per call can make the two outputs differ.
    Bytes const second = indextest::codeSegments({segment});
    // Also guards the fixed offsets below, which read up to byte 40.
    ASSERT_EQ(first.size(), indextest::CBE_BYTES.size());
    // The UID's value starts after the key, the length field and the item's tag and length.
    Bytes const firstUID(first.begin() + 24, first.begin() + 40);
    Bytes const secondUID(second.begin() + 24, second.begin() + 40);
    EXPECT_NE(firstUID, Bytes(16, 0));
    EXPECT_NE(firstUID, secondUID);
    // The high half of byte 6 is the version field of a UUID; 4 marks a random one.
    EXPECT_EQ(firstUID[6] & 0xF0, 0x40);
    EXPECT_EQ(segment.instanceUID, MXFUID{});
    // Everything else is as with a given UID.
    Bytes rest = first;
    // With the literal's UID put over the random one, a comparison of all bytes checks the rest in
    // one step.
    std::copy(indextest::CBE_BYTES.begin() + 24, indextest::CBE_BYTES.begin() + 40, rest.begin() + 24);
    EXPECT_EQ(rest, indextest::CBE_BYTES);
}

TEST(MXFIndexCoderTest, NoRandomBytesForAFreshUIDIsAnAssertion)
{
    // The death test runs its block in a child process, so denying the random source does not
    // reach the other tests. Exit code 3 tells that the denial could not be set up, apart from a
    // wrong assertion text, which fails the match on stderr.
    EXPECT_EXIT(
        {
            if (!platform_testing::denyGetrandom())
                std::_Exit(3);
            MXFIndexTableSegment segment = indextest::cbeSegment();
            segment.instanceUID = MXFUID{};
            MXFIndexCoder::Items items;
            std::fputs(mxftest::assertionText([&] { MXFIndexCoder::externalize(items, segment, true); }).c_str(),
                       stderr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^assertion failure: CFUUIDCreate\\(\\) succeeded$");
}

TEST(MXFIndexCoderTest, CallingOrderIsChecked)
{
    std::ostringstream out;
    GenericKLVWriter writer(out);
    MXFIndexCoder coder(writer);
    // handle() is accepted only between startIndex() and endIndex(). A refused call leaves the
    // coder usable, as the sequence below goes on with the same object.
    EXPECT_EQ(mxftest::assertionText([&] { coder.handle(indextest::cbeSegment()); }),
              mxftest::failed("before index table segment"));
    coder.startIndex();
    EXPECT_EQ(mxftest::assertionText([&] { coder.startIndex(); }), mxftest::failed("before start"));
    coder.handle(indextest::cbeSegment());
    coder.endIndex();
    EXPECT_EQ(mxftest::assertionText([&] { coder.handle(indextest::cbeSegment()); }),
              mxftest::failed("before index table segment"));
    // The next index area (of the next partition) is a grid of its own: no fill between the areas.
    coder.startIndex();
    coder.handle(indextest::cbeSegment());
    coder.endIndex();
    // Exactly two segments back to back: this also shows that the three refused calls wrote
    // nothing.
    EXPECT_EQ(out.str(), std::string(indextest::CBE_BYTES.begin(), indextest::CBE_BYTES.end()) +
                             std::string(indextest::CBE_BYTES.begin(), indextest::CBE_BYTES.end()));
}

} // namespace
