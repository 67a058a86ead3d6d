// Tests of the compact index entries and the store of distinct index segments.
#include "mxf/IndexSegmentStore.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Checks that the compact form of index entries loses nothing against the plain vector of
// MXFIndexEntry, and that the segment store keeps equal segments once. The entries are built by
// one helper whose slice offsets and PosTable default to empty. The first two tests convert
// vectors to CompactIndexEntries and compare both ways, for equality and for difference; the last
// one runs a store through add, at and take in that order.
MXFIndexEntry entryOf(std::int8_t temporal, std::int8_t keyFrame, std::uint8_t flags, std::int64_t offset,
                      std::vector<std::uint32_t> slices = {}, std::vector<MXFRational> pos = {})
{
    MXFIndexEntry entry;
    entry.temporalOffset = temporal;
    entry.keyFrameOffset = keyFrame;
    entry.flags = flags;
    entry.streamOffset = offset;
    entry.sliceOffsets = std::move(slices);
    entry.posTable = std::move(pos);
    return entry;
}

} // namespace

TEST(CompactIndexEntries, KeepEveryFieldWhateverTheSliceAndPosTableCounts)
{
    struct Row {
        std::string name;
        std::vector<MXFIndexEntry> entries;
    };
    // The rows cover an empty array, equal counts in all entries, and counts that differ from
    // entry to entry, where the place of an entry's slices can't be computed from one common
    // count. Extreme values such as -128, a stream offset of -1 and a slice offset above 2^31
    // would show a field that is too narrow or has the wrong sign.
    std::vector<Row> const rows = {
        {"none", {}},
        {"no slices", {entryOf(0, 0, 0xC0, 0), entryOf(1, -1, 0x22, 1 << 20), entryOf(-128, -128, 0xFF, -1)}},
        {"one slice each", {entryOf(0, 0, 0x80, 0, {7}), entryOf(2, -1, 0x33, 500, {4000000000u})}},
        {"slices and PosTable", {entryOf(0, 0, 0x80, 0, {1, 2}, {{1, 2}}), entryOf(1, 0, 0, 9, {3, 4}, {{3, 4}})}},
        {"counts that change", {entryOf(0, 0, 0x80, 0, {1}), entryOf(1, 0, 0, 9), entryOf(2, 0, 0, 18, {5, 6}, {{1, 3}}),
                                entryOf(3, 0, 0, 27, {8})}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        CompactIndexEntries const compact(row.entries);
        // Fatal on a mismatch, because the loop below indexes both sides by the same number.
        ASSERT_EQ(compact.size(), row.entries.size());
        EXPECT_EQ(compact.entries(), row.entries);
        EXPECT_TRUE(compact == row.entries);
        for (std::size_t i = 0; i < row.entries.size(); ++i) {
            EXPECT_EQ(compact[i].streamOffset, row.entries[i].streamOffset);
            ASSERT_EQ(compact.sliceCount(i), row.entries[i].sliceOffsets.size());
            for (std::size_t k = 0; k < compact.sliceCount(i); ++k)
                EXPECT_EQ(compact.sliceOffset(i, k), row.entries[i].sliceOffsets[k]);
        }
    }
}

TEST(CompactIndexEntries, DifferInEveryFieldOfTheExternalForm)
{
    std::vector<MXFIndexEntry> const base = {entryOf(0, 0, 0x80, 0, {1}, {{1, 2}}), entryOf(1, -1, 0x22, 100, {2}, {{1, 2}})};
    // Each change touches one thing in the second entry or the number of entries, so a comparison
    // that skips that field fails exactly its own row. The last two rows give a shorter and a
    // longer list whose common part is equal.
    std::vector<std::function<void(std::vector<MXFIndexEntry>&)>> const changes = {
        [](auto& e) { e[1].temporalOffset = 2; },     [](auto& e) { e[1].keyFrameOffset = 0; },
        [](auto& e) { e[1].flags = 0x23; },           [](auto& e) { e[1].streamOffset = 101; },
        [](auto& e) { e[1].sliceOffsets[0] = 3; },    [](auto& e) { e[1].sliceOffsets.push_back(3); },
        [](auto& e) { e[1].posTable[0] = {1, 3}; },   [](auto& e) { e[1].posTable.clear(); },
        [](auto& e) { e.pop_back(); },                [](auto& e) { e.push_back(e.back()); },
    };
    CompactIndexEntries const compact(base);
    for (std::size_t n = 0; n < changes.size(); ++n) {
        SCOPED_TRACE(n);
        std::vector<MXFIndexEntry> other = base;
        changes[n](other);
        EXPECT_FALSE(compact == other);
    }
    // Equal rationals compare equal, as in the external form.
    std::vector<MXFIndexEntry> equal = base;
    equal[0].posTable[0] = {2, 4};
    EXPECT_TRUE(compact == equal);
}

TEST(IndexSegmentStore, KeepsEachDistinctSegmentOnceAndAnewAfterItWasTaken)
{
    MXFIndexTableSegment base;
    base.indexEditRate = {25, 1};
    base.indexDuration = 2;
    base.indexSID = 1;
    base.bodySID = 1;
    base.indexEntryArray = {entryOf(0, 0, 0x80, 0), entryOf(0, -1, 0, 4096)};
    // Differs from base only in instance UID, start position and the single index location flag.
    // The store must not count these as a difference.
    MXFIndexTableSegment repeated = base;
    repeated.instanceUID.bytes[0] = 1;
    repeated.startPosition = std::streampos(8192);
    repeated.singleIndexLocation = true;
    MXFIndexTableSegment other = base;
    // A stream offset that differs by one byte is enough for a distinct segment.
    other.indexEntryArray[1].streamOffset = 4097;

    IndexSegmentStore store;
    IndexSegmentStore::Added const first = store.add(base);
    EXPECT_TRUE(first.added);
    IndexSegmentStore::Added const again = store.add(repeated);
    EXPECT_FALSE(again.added);
    EXPECT_EQ(again.number, first.number);
    IndexSegmentStore::Added const second = store.add(other);
    EXPECT_TRUE(second.added);
    EXPECT_NE(second.number, first.number);
    ASSERT_EQ(store.size(), 2u);
    EXPECT_TRUE(store.at(first.number).indexEntryArray == base.indexEntryArray);

    // Taking hands the segment out and ends its part in the search for equal ones, so the same
    // content is added anew. It gets number 2, after the two given before, and not the number of
    // the taken one.
    CompactIndexSegment const taken = store.take(first.number);
    EXPECT_EQ(taken.indexDuration, 2);
    EXPECT_TRUE(taken.indexEntryArray == base.indexEntryArray);
    IndexSegmentStore::Added const anew = store.add(base);
    EXPECT_TRUE(anew.added);
    EXPECT_EQ(anew.number, 2u);
}
