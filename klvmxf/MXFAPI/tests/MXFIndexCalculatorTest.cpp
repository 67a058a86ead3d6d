// Tests of MXFIndexCalculator: partition and segment searches, order rules, stream offsets.
#include <klvmxf/MXFIndexCalculator.h>

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <klvmxf/MXFPartitionKeys.h>
#include <util/assertion.h>

namespace {

using Entry = MXFPartitionIndex::Entry;
using Segments = MXFIndexCalculator::Segments;

Entry partition(KLVKey const& key, std::uint32_t bodySID, std::uint64_t bodyOffset, std::uint64_t byteOffset)
{
    Entry entry;
    entry.key = key;
    entry.byteOffset = byteOffset;
    // The pack's own offset repeats byteOffset, because the structure handler gets no other
    // position with startPartition() and must take it from the value.
    entry.value.thisPartition = byteOffset;
    entry.value.bodySID = bodySID;
    entry.value.bodyOffset = bodyOffset;
    return entry;
}

MXFIndexTableSegment segment(std::uint32_t bodySID, std::int64_t start, std::int64_t duration, std::uint32_t size)
{
    MXFIndexTableSegment s;
    s.bodySID = bodySID;
    s.indexStartPosition = start;
    s.indexDuration = duration;
    s.editUnitByteCount = size;
    return s;
}

// A variable-size segment whose entry i has stream offset 100 * (start + i).
MXFIndexTableSegment variableSegment(std::uint32_t bodySID, std::int64_t start, std::int64_t duration, int entries)
{
    // A byte count of 0 marks the sizes as variable, so offsets come from the entries added below;
    // fewer entries than the duration make an index with a gap at its end.
    MXFIndexTableSegment s = segment(bodySID, start, duration, 0);
    for (int i = 0; i < entries; ++i) {
        MXFIndexEntry entry;
        entry.streamOffset = 100 * (start + i);
        s.indexEntryArray.push_back(entry);
    }
    return s;
}

// The assertion text a call fails with, or "" when it does not fail.
template <typename Call>
std::string failure(Call&& call)
{
    try {
        // Another exception type is not caught here and fails the test by itself, so an empty
        // result means that the call returned.
        call();
    } catch (util::assertion_failure const& e) {
        return e.what();
    }
    return "";
}

// Body SID 1 is split over two partitions: stream offsets 0 to 999 belong to the one at byte 100,
// and from 1000 on they belong to the one at 2000. Header and footer have SID 0, so a search for
// SID 1 passes them over.
MXFPartitionIndex fourPartitions()
{
    MXFPartitionIndex index;
    index.runIn = 0;
    index.entries = {partition(CLOSED_COMPLETE_HEADER_PARTITION, 0, 0, 0),
                     partition(CLOSED_COMPLETE_BODY_PARTITION, 1, 0, 100),
                     partition(CLOSED_COMPLETE_BODY_PARTITION, 1, 1000, 2000),
                     partition(COMPLETE_FOOTER_PARTITION, 0, 0, 4000)};
    return index;
}

TEST(MXFIndexCalculator, FindsPartitionOfStreamOffsetSortedOrNot)
{
    MXFPartitionIndex sorted = fourPartitions();
    MXFPartitionIndex unsorted = sorted;
    // A body partition after the footer breaks the order; the queries scan instead.
    unsorted.entries.push_back(partition(CLOSED_COMPLETE_BODY_PARTITION, 2, 0, 5000));
    Segments none;
    for (MXFPartitionIndex const* index : {&sorted, &unsorted}) {
        MXFIndexCalculator calculator(*index, none, true);
        EXPECT_EQ(calculator.arePartitionsSorted(), index == &sorted);
        // 1500 is above the body offset 1000, so the second body partition holds it; 999 below is
        // the last offset of the first.
        EXPECT_EQ(calculator.findPartition(1, 1500).byteOffset, 2000u);
        EXPECT_EQ(calculator.findPartition(1, 999).byteOffset, 100u);
        EXPECT_EQ(calculator.findPartition(1, 0).byteOffset, 100u);
        EXPECT_EQ(failure([&] { (void)calculator.findPartition(3, 0); }),
                  "assertion failure: found partition for streamOffset");
    }
    EXPECT_EQ(MXFIndexCalculator(unsorted, none, true).findPartition(2, 7).byteOffset, 5000u);
    EXPECT_EQ(failure([&] { (void)MXFIndexCalculator(sorted, none, true).findPartition(2, 0); }),
              "assertion failure: found partition for streamOffset");
    EXPECT_FALSE(MXFIndexCalculator(sorted, none, false).arePartitionsSorted());
}

TEST(MXFIndexCalculator, FindsPartitionOfFileOffset)
{
    MXFPartitionIndex index = fourPartitions();
    index.runIn = 10;
    Segments none;
    MXFIndexCalculator calculator(index, none, true);
    // File offsets include the run-in: 2010 - 10 is 2000, exactly where the third partition
    // starts. The search takes the last partition that starts before the offset, so the start
    // itself still yields the one at 100, and 2011 the one at 2000.
    EXPECT_EQ(calculator.findPartition(std::uint64_t{2010}).byteOffset, 100u); // a partition's own start
    EXPECT_EQ(calculator.findPartition(std::uint64_t{2011}).byteOffset, 2000u);
    EXPECT_EQ(calculator.findPartition(std::uint64_t{99999}).byteOffset, 4000u);
    EXPECT_EQ(failure([&] { (void)calculator.findPartition(std::uint64_t{10}); }),
              "assertion failure: found partition for fileOffset");
}

TEST(MXFIndexCalculator, UnsetDataAndInvalidKeysFail)
{
    MXFIndexCalculator calculator(true);
    // Each query checks for its own data, so the two failures name different missing parts.
    EXPECT_EQ(failure([&] { (void)calculator.findPartition(1, 0); }), "assertion failure: partitions set");
    EXPECT_EQ(failure([&] { (void)calculator.getStreamOffset(1, 0); }), "assertion failure: index segments set");
    MXFPartitionIndex index = fourPartitions();
    index.entries[2].key = KLVKey();
    EXPECT_EQ(failure([&] { calculator.setPartitions(index); }), "assertion failure: valid partition key");
}

TEST(MXFIndexCalculator, StreamOffsets)
{
    MXFPartitionIndex index = fourPartitions();
    struct Case {
        char const* name;
        Segments segments;
        std::int64_t position;
        std::int64_t expected; // -1: fails
        char const* failure;
    };
    // Unit 0 has a segment of its own because of its size, 5000; the others take 4000. Position 10
    // gives 5000 + 9 * 4000 = 41000.
    Segments const firstOwn = {segment(1, 0, 1, 5000), segment(1, 1, 99, 4000)};
    // Two halves followed by a complete index of the same 200 units. An entry holds 100 times its
    // position, so position 150 must give 15000 whichever copy answers.
    Segments const repeated = {variableSegment(1, 0, 100, 100), variableSegment(1, 100, 100, 100),
                               variableSegment(1, 0, 200, 200)};
    // Times 300 bytes this exceeds the signed 64-bit range; the calculator has to fail and not
    // return a wrapped offset.
    std::int64_t const huge = std::numeric_limits<std::int64_t>::max() / 2;
    // A constant size goes on past the segment's duration: 1000 * 300 = 300000 with duration 5.
    // Duration 1 is the exception and covers only its one unit, because such a segment may hold a
    // first unit of another size.
    Case const cases[] = {
        {"first edit unit of its own", firstOwn, 0, 0, ""},
        {"after the first edit unit", firstOwn, 10, 9 * 4000 + 5000, ""},
        {"constant size unbounded by duration", {segment(1, 0, 5, 300)}, 1000, 300000, ""},
        {"constant size at 3", {segment(1, 3, 5, 300)}, 4, -1, "valid CBE index start position"},
        {"first segment too long", {segment(1, 0, 2, 5000), segment(1, 1, 99, 4000)}, 5, -1,
         "valid CBE index segment"},
        {"single edit unit segment", {segment(1, 0, 1, 300)}, 1, -1, "found edit unit in index"},
        {"variable size", {variableSegment(1, 0, 10, 10)}, 4, 400, ""},
        {"variable size end", {variableSegment(1, 0, 10, 10)}, 10, -1, "found edit unit in index"},
        {"entries missing", {variableSegment(1, 0, 10, 5)}, 7, -1, "found edit unit in index"},
        {"negative position", {segment(1, 0, 5, 300)}, -1, -1, "found edit unit in index"},
        {"overflowing product", {segment(1, 0, 5, 300)}, huge, -1, "found edit unit in index"},
        {"other body SID", {segment(2, 0, 5, 300)}, 1, -1, "found edit unit in index"},
        {"repeated index, later half", repeated, 150, 15000, ""},
        {"repeated index, first half", repeated, 50, 5000, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MXFIndexCalculator calculator(index, c.segments, true);
        if (c.expected >= 0)
            EXPECT_EQ(calculator.getStreamOffset(1, c.position), c.expected);
        else
            EXPECT_EQ(failure([&] { (void)calculator.getStreamOffset(1, c.position); }),
                      std::string("assertion failure: ") + c.failure);
    }
}

TEST(MXFIndexCalculator, SegmentOrder)
{
    // The ends are 100, 200 and 200, which do not fall, so the list counts as sorted although the
    // last segment starts at 0 again.
    Segments repeated = {segment(1, 0, 100, 0), segment(1, 100, 100, 0), segment(1, 0, 200, 0)};
    EXPECT_TRUE(MXFIndexCalculator::isSorted(repeated));
    // Here the ends fall from 200 to 150.
    Segments shorter = {segment(1, 100, 100, 0), segment(1, 0, 150, 0)};
    EXPECT_FALSE(MXFIndexCalculator::isSorted(shorter));
    Segments sids = {segment(2, 0, 1, 0), segment(1, 0, 1, 0)};
    EXPECT_FALSE(MXFIndexCalculator::isSorted(sids));
    // Ends beyond the signed range compare without overflow.
    std::int64_t const max = std::numeric_limits<std::int64_t>::max();
    // The true ends are twice max and then max, so they fall. In wrapped 64-bit arithmetic the
    // first would be -2 and the list would look sorted.
    Segments hostile = {segment(1, max, max, 0), segment(1, 0, max, 0)};
    EXPECT_FALSE(MXFIndexCalculator::isSorted(hostile));
}

TEST(MXFIndexCalculator, InitializingHandlersSetTheCalculator)
{
    MXFPartitionIndex index;
    Segments segments;
    MXFIndexCalculator calculator(true);
    MXFIndexCalculator::InitializingStructureHandler structure(index, &calculator);
    MXFIndexCalculator::InitializingIndexHandler indexHandler(segments, &calculator);

    structure.runIn(12);
    structure.startStream();
    MXFPartitionIndex const four = fourPartitions();
    for (Entry const& entry : four.entries) {
        structure.startPartition(entry.key, entry.value, 100);
        structure.endPartition(entry.key);
    }
    // The handler collects in index and passes the list on at endStream(), so the calculator does
    // not see a partial list.
    EXPECT_FALSE(calculator.hasPartitions());
    structure.endStream(false);
    ASSERT_TRUE(calculator.hasPartitions());
    EXPECT_TRUE(calculator.arePartitionsSorted());
    EXPECT_EQ(index.runIn, 12);
    ASSERT_EQ(index.entries.size(), 4u);
    EXPECT_EQ(index.entries[2].byteOffset, 2000u);
    EXPECT_EQ(index.entries[2].packLength, 100u);

    // A second stream without run-in starts afresh.
    structure.startStream();
    structure.endStream(false);
    // No runIn() came before this stream, so the 12 must not linger; the entries of the first
    // stream go as well.
    EXPECT_EQ(index.runIn, 0);
    EXPECT_TRUE(index.entries.empty());

    indexHandler.startIndex();
    indexHandler.handle(segment(1, 0, 1, 10));
    indexHandler.endIndex();
    indexHandler.startIndex();
    indexHandler.handle(segment(1, 0, 10, 20));
    indexHandler.endIndex();
    // The second index replaces the first, so position 3 gives 3 * 20 = 60. With the old segment
    // kept in front, the result would be 10 + 2 * 20 = 50.
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(calculator.getStreamOffset(1, 3), 60);
}

} // namespace
