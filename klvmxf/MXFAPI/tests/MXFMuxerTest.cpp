// Tests of the writing chain (KLVStreamFilter, MXFMuxer, MXFWriter) and of MXFPartitionFilter.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/KLVCoder.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/KLVStreamFilter.h>
#include <klvmxf/MXFMuxer.h>
#include <klvmxf/MXFPartitionFilter.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFWriter.h>
#include <klvmxf_testing/MXFFixture.h>
#include <util/assertion.h>

#include "MXFReadWriteTestSupport.h"

namespace {

using rwtest::Lines;

// Hands out a reference to its own member, so a test moves the stream position by assigning to
// position, without setting the locator again.
struct HandLocator : Locator {
    std::streampos position{0};
    std::streampos const& streampos() const override { return position; }
};

TEST(MXFMuxerTest, StreamFilterPassesItemsButNotStreamBoundaries)
{
    Lines events;
    // With the third argument true the end event carries a hash of the value's bytes; the
    // recorders made without it print only the position.
    rwtest::KLVRecorder out(events, "out", true);
    KLVStreamFilter filter(out);
    HandLocator locator;
    filter.setLocator(locator);
    filter.startStream(true);
    unsigned char const bytes[] = {1, 2, 3};
    EXPECT_TRUE(filter.startIndividualItem(rwtest::PICTURE_ELEMENT, 3));
    filter.value(bytes, 3);
    filter.endIndividualItem(rwtest::PICTURE_ELEMENT);
    filter.endStream(false);
    // The two item events are all that arrives: neither startStream nor endStream gets through.
    // The locator stood at 0, yet the recorder shows -2, so the filter's locator was not handed on
    // either.
    EXPECT_EQ(events, (Lines{"out individual " + rwtest::keyText(rwtest::PICTURE_ELEMENT) + " 3 @ -2",
                             "out end " + rwtest::hex(rwtest::hashOf(bytes, 3)) + " @ -2"}));
}

// One partition by hand: the pack aligned to the KAG, a header metadata item padded to the
// partition's headerByteCount, an essence item; then the random index pack. The output is one
// stream whose positions the muxer's monitor counts.
TEST(MXFMuxerTest, MergesStructureAndSubStreamsIntoOneStream)
{
    Lines events;
    rwtest::KLVRecorder out(events, "out");
    MXFMuxer muxer(out);
    EXPECT_EQ(&muxer.getKLVHandler(), &out);
    MXFPartitionValue value = klvmxf_testing::fixturePartitionValue(256, 1, 0);
    // The metadata item takes 16 + 4 + 10 = 30 bytes, so a fill item has to make up the other 226:
    // 20 for its key and length and 206 of value.
    value.headerByteCount = 256;

    muxer.getStructureHandler().startStream();
    muxer.getStructureHandler().startPartition(CLOSED_COMPLETE_HEADER_PARTITION, value, 0);
    KLVHandler& metadata = muxer.getMetadataHandler();
    unsigned char const data[10] = {};
    metadata.startStream(true);
    // Form 0x83 gives four-byte lengths, so each key and length take 20 bytes; all the expected
    // positions rest on that. Each sub-stream is told the form after its own start, and the coder
    // is given the same one.
    metadata.changeBERLengthForm(0x83);
    KLVCoder::codeIndividualItem(metadata, rwtest::SOUND_ELEMENT, data, 10, 0x83);
    metadata.endStream(false);
    KLVHandler& essence = muxer.getEssenceHandler();
    essence.startStream(true);
    essence.changeBERLengthForm(0x83);
    KLVCoder::codeIndividualItem(essence, rwtest::PICTURE_ELEMENT, data, 5, 0x83);
    essence.endStream(false);
    muxer.getStructureHandler().endPartition(CLOSED_COMPLETE_HEADER_PARTITION);
    // The argument is empty, yet the pack is expected with 16 bytes: one 12-byte entry and the
    // 4-byte overall length. The entry is the one the muxer noted for the partition started above.
    muxer.getStructureHandler().randomIndex({});
    muxer.getStructureHandler().endStream(false);

    std::string const fill = "out individual " + rwtest::keyText(FILL_ITEM);
    // Positions are those of the value, after key and length. The pack ends at 20 + 88 = 108, its
    // fill value starts at 128 and runs to the KAG boundary 256. The metadata starts there and is
    // filled to 256 + 256 = 512. The essence item ends at 537 and gets no fill, so the random
    // index value starts at 537 + 20 = 557.
    Lines const expected{
        "out startStream 1 @ 0",
        "out pack " + rwtest::keyText(CLOSED_COMPLETE_HEADER_PARTITION) + " 88 @ 20",
        "out end @ 108",
        fill + " 128 @ 128",
        "out end @ 256",
        "out individual " + rwtest::keyText(rwtest::SOUND_ELEMENT) + " 10 @ 276",
        "out end @ 286",
        fill + " 206 @ 306",
        "out end @ 512",
        "out individual " + rwtest::keyText(rwtest::PICTURE_ELEMENT) + " 5 @ 532",
        "out end @ 537",
        "out pack " + rwtest::keyText(RANDOM_INDEX) + " 16 @ 557",
        "out end @ 573",
        "out endStream 0 @ 573",
    };
    EXPECT_EQ(events, expected);
}

TEST(MXFMuxerTest, WriterOutputCanBeSentElsewhereAndBack)
{
    klvmxf_testing::MXFFixture const fixture = rwtest::threePartitions();
    std::string const expected = klvmxf_testing::buildMXFFixture(fixture);
    Lines events;
    rwtest::KLVRecorder elsewhere(events, "elsewhere");
    {
        std::ostringstream bytes;
        MXFWriter writer(bytes);
        writer.setKLVHandler(elsewhere);
        EXPECT_EQ(&writer.getKLVHandler(), &elsewhere);
        klvmxf_testing::writeMXFFixture(writer, fixture);
        // Nothing reaches the writer's own stream while its output is redirected, but the last
        // position equals the full file size, so positions are still counted.
        EXPECT_EQ(bytes.str(), "");
        // back() on an empty vector is undefined, so an empty record has to end the test here.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "elsewhere endStream 0 @ " + std::to_string(expected.size()));
    }
    {
        std::ostringstream bytes;
        MXFWriter writer(bytes);
        writer.setKLVHandler(elsewhere);
        // After the reset the writer must produce the same bytes as one that was never redirected,
        // which shows that the detour leaves no trace in its output.
        writer.resetKLVHandler();
        EXPECT_NE(&writer.getKLVHandler(), &elsewhere);
        klvmxf_testing::writeMXFFixture(writer, fixture);
        EXPECT_TRUE(bytes.str() == expected);
    }
}

TEST(MXFMuxerTest, WriterPadsHeaderMetadataAndIndexToTheirCountsOnly)
{
    klvmxf_testing::MXFFixture fixture = rwtest::threePartitions();
    klvmxf_testing::MXFFixturePartition& header = fixture.partitions[0];
    // With measuring off, the counts set in each case reach the writer as they stand instead of
    // being replaced by measured ones.
    header.measure = false;
    // The measured counts are 2560 and 256: room to spare is filled, too little fails.
    struct Case {
        std::uint64_t headerByteCount;
        std::uint64_t indexByteCount;
        char const* failure;
    };
    // In the third row the header metadata needs 2560 bytes but is allowed 2304, and in the fourth
    // the index gets no room at all. Both must fail instead of writing a partition whose counts do
    // not match its contents.
    Case const cases[] = {
        {2560, 256, ""},
        {2560 + 512, 256 + 256, ""},
        {2304, 256, "assertion failure: achievable padded length"},
        {2560, 0, "assertion failure: achievable padded length"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.headerByteCount);
        header.value.headerByteCount = c.headerByteCount;
        header.value.indexByteCount = c.indexByteCount;
        std::string failure;
        std::string bytes;
        try {
            bytes = klvmxf_testing::buildMXFFixture(fixture);
        } catch (util::assertion_failure const& e) {
            failure = e.what();
        }
        EXPECT_EQ(failure, c.failure);
        // When building throws, the assignment never happens and bytes stays empty, so there is
        // nothing to read back.
        if (!failure.empty())
            continue;
        std::istringstream in(bytes);
        rwtest::DecodedRead const read = rwtest::readDecoded(in);
        EXPECT_EQ(read.failure, "");
        // The later partitions move by the extra bytes.
        std::uint64_t const extra = c.headerByteCount - 2560 + c.indexByteCount - 256;
        // For the second row extra is 512 + 256 = 768, which moves the body from 3840 to 4608 and
        // the footer from 4864 to 5632. Rows with too small a count never get here, so the
        // unsigned subtraction gives no wrapped result.
        std::string const index =
            "randomIndex 1@0 1@" + std::to_string(3840 + extra) + " 0@" + std::to_string(4864 + extra);
        EXPECT_NE(std::find(read.events.begin(), read.events.end(), index), read.events.end());
    }
}

// The partition filter between a KLV reader that starts at `start` and a recorder.
struct FilteredRead {
    Lines events;
    std::streampos endPosition;
    bool atEndPartition = false;
};

// A stopAt of -1 sets no position to stop at, so only a partition pack or the end of the data ends
// the pass. With stopped true the flag is up before the reader starts.
FilteredRead readFiltered(std::string const& bytes, std::streamoff start, std::streamoff stopAt, bool stopped = false)
{
    FilteredRead result;
    rwtest::KLVRecorder out(result.events, "out");
    bool stop = stopped;
    // Filter and reader get the same flag: the filter raises it at the first item it refuses, and
    // the reader is to stop on it. It is declared before the filter, so it outlives it.
    MXFPartitionFilter filter(out, std::streampos(stopAt), stop);
    std::istringstream in(bytes);
    in.seekg(start);
    // The stream has already been moved to start; passing the same value here makes the reported
    // positions file offsets rather than distances from start.
    GenericKLVReader(filter).parse(in, std::streampos(start), std::streampos(-1), stop);
    result.endPosition = filter.getEndPosition();
    result.atEndPartition = filter.atEndPartition();
    return result;
}

// The top-level items that passed, as "<kind> <start position>".
Lines items(Lines const& events)
{
    Lines kept;
    for (std::string const& event : events) {
        // The prefix "out end" matches the end of an item and endStream alike, so what is left are
        // the lines that start an item.
        if (event.rfind("out end", 0) == 0 || event.rfind("out startStream", 0) == 0)
            continue;
        // An event reads "out pack <key> 2222 @ 276". The key text has no spaces, so splitting at
        // white space gives six fields, and kind and position make "pack 276".
        std::istringstream fields(event);
        std::string name, kind, key, length, at, position;
        fields >> name >> kind >> key >> length >> at >> position;
        kept.push_back(kind + ' ' + position);
    }
    return kept;
}

TEST(MXFMuxerTest, PartitionFilterStopsAtItsPositionOrTheNextPartitionPack)
{
    std::string const bytes = klvmxf_testing::buildMXFFixture(rwtest::threePartitions());
    std::string const fill = "individual ";
    struct Case {
        char const* name;
        std::streamoff start;
        std::streamoff stopAt;
        Lines items;
        std::streamoff endPosition;
        bool atEndPartition;
    };
    // The stop is tested where an item starts. With 2816 the last fill item passes because it
    // starts earlier, and the next key, exactly at 2816, is refused. With 300 the primer has
    // started at 256 and runs to 2498, so 2498 is the end position. A pack at the very start lets
    // no item through and leaves the end position at 0.
    Case const cases[] = {
        // Header metadata (primer, Preface and their fill items), the index segment and its fill,
        // two content packages of system pack, package set, picture and sound, the essence's fill.
        {"to the next partition", 256, -1,
         {"pack 276", "individual 2518", "local 2580", "individual 2626", "local 2836", "individual 2975", "pack 3092",
          "local 3169", "individual 3195", "individual 3315", "pack 3355", "local 3432", "individual 3458",
          "individual 3579", "individual 3619"},
         3840, true},
        {"to the end of the header metadata", 256, 2816,
         {"pack 276", "individual 2518", "local 2580", "individual 2626"}, 2816, false},
        // The primer is being passed when the position is crossed: it passes whole.
        {"from inside an item", 256, 300, {"pack 276"}, 2498, false},
        {"at a partition pack", 0, -1, {}, 0, true},
        // Footer index segment, its fill and the random index pack: no partition follows.
        {"to the end of the file", 4864 + 256, -1, {"local 5140", "individual 5301", "pack 5396"},
         static_cast<std::streamoff>(bytes.size()), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FilteredRead const read = readFiltered(bytes, c.start, c.stopAt);
        EXPECT_EQ(items(read.events), c.items);
        EXPECT_EQ(std::streamoff(read.endPosition), c.endPosition);
        EXPECT_EQ(read.atEndPartition, c.atEndPartition);
        // Even a read that passes no item must open and close the stream, so an empty record is an
        // error here; the check also guards front() and back().
        ASSERT_FALSE(read.events.empty());
        EXPECT_EQ(read.events.front(), "out startStream 1 @ " + std::to_string(c.start));
        EXPECT_EQ(read.events.back().rfind("out endStream", 0), 0u);
    }

    // A flag that is already up lets nothing through.
    FilteredRead const stopped = readFiltered(bytes, 256, -1, true);
    EXPECT_EQ(stopped.events, Lines{});
}

TEST(MXFMuxerTest, PartitionFilterNeedsALocatorAndExactLengths)
{
    Lines events;
    rwtest::KLVRecorder out(events, "out");
    bool stop = false;
    MXFPartitionFilter filter(out, std::streampos(-1), stop);
    // A locator has to be set before the stream starts, because the filter compares positions with
    // its stop.
    EXPECT_THROW(filter.startStream(true), util::assertion_failure);
    HandLocator locator;
    filter.setLocator(locator);
    // The locator is in place by now, so this refusal comes from the false argument alone.
    EXPECT_THROW(filter.startStream(false), util::assertion_failure);
}

TEST(MXFMuxerTest, PartitionFilterPassesASetWholeWhenItsItemsCrossTheStop)
{
    Lines events;
    rwtest::KLVRecorder out(events, "out");
    bool stop = false;
    MXFPartitionFilter filter(out, std::streampos(10), stop);
    HandLocator locator;
    filter.setLocator(locator);
    filter.startStream(true);
    KLVKey const set = rwtest::PICTURE_ELEMENT;
    // Starts at position 0, before the stop at 10, so the set is let in and with it everything up
    // to its end.
    filter.startUniversalSet(set, 40);
    // Position 20 is past the stop, but the item lies inside the set that is being passed, so it
    // must not raise the flag.
    locator.position = 20;
    filter.startIndividualItem(rwtest::SOUND_ELEMENT, 0);
    locator.position = 40;
    filter.endIndividualItem(rwtest::SOUND_ELEMENT);
    filter.endUniversalSet(set);
    EXPECT_FALSE(stop);
    // The first item outside the set after the stop: it is refused, the flag goes up, and position
    // 40 becomes the end position.
    EXPECT_FALSE(filter.startIndividualItem(rwtest::SOUND_ELEMENT, 0));
    EXPECT_TRUE(stop);
    // The end of the refused item must be swallowed too. The two "out end @ 40" lines expected
    // below belong to the inner item and the set; a third would have no start.
    filter.endIndividualItem(rwtest::SOUND_ELEMENT);
    filter.endStream(true);
    EXPECT_EQ(std::streamoff(filter.getEndPosition()), 40);
    EXPECT_FALSE(filter.atEndPartition());
    EXPECT_EQ(events, (Lines{"out startStream 1 @ 0", "out universal " + rwtest::keyText(set) + " 40 @ 0",
                             "out individual " + rwtest::keyText(rwtest::SOUND_ELEMENT) + " 0 @ 20", "out end @ 40",
                             "out end @ 40", "out endStream 1 @ 40"}));
}

} // namespace
