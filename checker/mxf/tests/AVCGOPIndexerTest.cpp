// Tests of the AVC GOP indexer: display order from picture order counts, GOP by GOP, and the index
// entries it implies.
#include "mxf/AVCGOPIndexer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <util/assertion.h>

namespace {

using tamo::vantrel::AVCGOPIndexer;

// type: 1 I, 2 P, 3 B, 0 no slice.
AVCGOPIndexer::Picture picture(std::uint8_t type, std::int32_t poc, bool idr = false)
{
    AVCGOPIndexer::Picture p;
    p.info.pictureType = type;
    p.info.picOrderCnt = poc;
    p.info.idr = idr;
    p.info.hasSequenceParameterSet = idr;
    p.info.reference = type != 3;
    return p;
}

struct Entry {
    int temporalOffset;
    int keyFrameOffset;
    int flags;
};

std::vector<Entry> entriesOf(MXFIndexTableSegment const& segment)
{
    std::vector<Entry> result;
    for (MXFIndexEntry const& e : segment.indexEntryArray)
        result.push_back({e.temporalOffset, e.keyFrameOffset, e.flags});
    return result;
}

bool operator==(Entry const& a, Entry const& b)
{
    return a.temporalOffset == b.temporalOffset && a.keyFrameOffset == b.keyFrameOffset && a.flags == b.flags;
}

void PrintTo(Entry const& e, std::ostream* out)
{
    *out << "{" << e.temporalOffset << ", " << e.keyFrameOffset << ", 0x" << std::hex << e.flags << std::dec << "}";
}

TEST(AVCGOPIndexer, DisplayRanksFromPictureOrderCounts)
{
    MXFIndexTableSegment segment;
    AVCGOPIndexer indexer(segment);
    // Decode order I(0) P(6) B(2) B(4): display ranks 0, 3, 1, 2, so the temporal offsets lead each
    // display position to its stored picture.
    indexer.addPicture(picture(1, 0, true));
    indexer.addPicture(picture(2, 6));
    indexer.addPicture(picture(3, 2));
    indexer.addPicture(picture(3, 4));
    EXPECT_TRUE(segment.indexEntryArray.empty()); // the GOP is not over yet
    indexer.addPicture(picture(1, 0, true));      // the next IDR indexes the GOP and stays
    EXPECT_EQ(entriesOf(segment), (std::vector<Entry>{{0, 0, 0xC4}, {1, -1, 0x26}, {1, -2, 0x33}, {-2, -3, 0x33}}));
    EXPECT_EQ(segment.indexDuration, 4);
    ASSERT_EQ(indexer.pictures().size(), 1u);
    EXPECT_EQ(indexer.pictures()[0].info.pictureType, 1);

    // The last GOP at the end of the stream: held back no more.
    indexer.addPicture(picture(2, 2));
    indexer.flushPictures(true);
    EXPECT_EQ(segment.indexEntryArray.size(), 6u);
    EXPECT_EQ(entriesOf(segment)[4], (Entry{0, 0, 0xC4}));
    EXPECT_EQ(entriesOf(segment)[5], (Entry{0, -1, 0x26}));
    EXPECT_TRUE(indexer.pictures().empty());
}

TEST(AVCGOPIndexer, FailedGOPLeavesTheList)
{
    MXFIndexTableSegment segment;
    AVCGOPIndexer indexer(segment);
    indexer.addPicture(picture(1, 0, true));
    indexer.addPicture(picture(0, 2)); // an access unit without slice
    indexer.addPicture(picture(2, 4));
    try {
        indexer.addPicture(picture(1, 0, true));
        FAIL() << "no exception";
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: expected MPEG-2 picture_coding_type");
    }
    EXPECT_EQ(segment.indexEntryArray.size(), 1u); // the I picture before the failure
    ASSERT_EQ(indexer.pictures().size(), 1u);      // only the next GOP's IDR is left
    indexer.addPicture(picture(2, 2));
    indexer.flushPictures(true);
    EXPECT_EQ(segment.indexEntryArray.size(), 3u);
}

TEST(AVCGOPIndexer, PendingPicturesAreBounded)
{
    MXFIndexTableSegment segment;
    AVCGOPIndexer indexer(segment);
    indexer.addPicture(picture(1, 0, true));
    for (std::size_t i = 1; i < AVCGOPIndexer::MAX_PENDING_PICTURES + 10; ++i)
        indexer.addPicture(picture(2, static_cast<std::int32_t>(2 * i)));
    EXPECT_LE(indexer.pictures().size(), 10u);
    EXPECT_EQ(segment.indexEntryArray.size() + indexer.pictures().size(), AVCGOPIndexer::MAX_PENDING_PICTURES + 10);
}

} // namespace
