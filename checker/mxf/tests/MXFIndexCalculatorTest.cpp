// Tests of the index arithmetic: partition recording, the order scan and findPartition; the MPEG-2
// picture header scan, the GOP indexer and the key frame lookup.
#include "mxf/MXFIndexCalculator.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <nalo/NALOReaderImpl.h>
#include <util/assertion.h>

namespace {

using tamo::vantrel::findKeyFrame;
using tamo::vantrel::MPEGIndexer;
using tamo::vantrel::MPEGPictureInfo;
using tamo::vantrel::MXFIndexCalculator;
using tamo::vantrel::parseMPEG2PictureInfo;
using tamo::vantrel::partitionsSortedUntil;

// Passes when the function throws util::assertion_failure whose text is exactly "assertion
// failure: " plus the condition. A normal return is recorded as a failure, and an exception of
// another type leaves this helper and ends the calling test. Comparing the whole text tells apart
// checks that would otherwise look alike, such as a cut GOP header and a cut picture header.
template <typename Function>
void expectAssertion(Function&& function, std::string const& condition)
{
    try {
        function();
        ADD_FAILURE() << "no exception, expected " << condition;
    } catch (util::assertion_failure const& failure) {
        EXPECT_EQ(std::string(failure.what()), "assertion failure: " + condition);
    }
}

// Sets the three fields these tests look at; the rest keep what the declaration of
// MXFPartitionValue gives them.
MXFPartitionValue partitionValue(std::uint32_t bodySID, std::uint64_t bodyOffset, std::uint64_t thisPartition)
{
    MXFPartitionValue value;
    value.bodySID = bodySID;
    value.bodyOffset = bodyOffset;
    value.thisPartition = thisPartition;
    return value;
}

// Holds what a test chooses about a partition. Its byte position in the file is not part of it:
// read() assigns that from the place in the list.
struct Partition {
    KLVKey key;
    std::uint32_t bodySID;
    std::uint64_t bodyOffset;
};

// Feeds the partitions through the handler as a reader would and links the calculator.
class PartitionFixture : public ::testing::Test {
protected:
    // May be called several times on one fixture, as the handler starts afresh with each stream.
    // Partitions are placed 1000 bytes apart with a pack length of 120, so the entry at place i
    // has byte offset 1000 * i. The order checks are switched before the stream starts, so that
    // the setting holds for the whole stream.
    void read(std::vector<Partition> const& partitions, bool orderChecks = true)
    {
        calculator.setOrderChecksEnabled(orderChecks);
        handler.startStream();
        std::uint64_t offset = 0;
        for (Partition const& partition : partitions) {
            handler.startPartition(partition.key, partitionValue(partition.bodySID, partition.bodyOffset, offset), 120);
            offset += 1000;
        }
        handler.endStream(false);
    }

    // The member counterpart of expectAssertion() for a lookup in the partitions read last.
    void expectFailure(std::uint32_t bodySID, std::uint64_t bodyOffset, std::string const& condition)
    {
        try {
            (void)calculator.findPartition(bodySID, bodyOffset);
            ADD_FAILURE() << "no exception";
        } catch (util::assertion_failure const& failure) {
            EXPECT_EQ(std::string(failure.what()), "assertion failure: " + condition);
        }
    }

    MXFPartitionIndex index;
    MXFIndexCalculator calculator;
    // Declared after the index and the calculator because it holds their addresses: members are
    // built in order of declaration and destroyed in reverse, so both targets outlive it.
    MXFIndexCalculator::InitializingStructureHandler handler{&index, &calculator};
};

// With read() these lie at bytes 0, 1000, 2000 and 3000. Body SID 1 is split in two: the first
// body partition holds its stream from offset 0, the second from offset 1000. The footer's body
// SID 0 after a 1 is no disorder, so a smaller body SID counts against the order between body
// partitions but not at the footer.
std::vector<Partition> const ORDERED{
    {CLOSED_COMPLETE_HEADER_PARTITION, 0, 0},
    {CLOSED_COMPLETE_BODY_PARTITION, 1, 0},
    {CLOSED_COMPLETE_BODY_PARTITION, 1, 1000},
    {COMPLETE_FOOTER_PARTITION, 0, 0},
};

TEST_F(PartitionFixture, RecordsPartitionsAndRunIn)
{
    // Announced before read() calls startStream(), so starting the first stream has to keep the
    // value, while the second stream below must not inherit it.
    handler.runIn(64);
    read(ORDERED);
    EXPECT_EQ(index.runIn, 64);
    ASSERT_EQ(index.entries.size(), 4u);
    // The third partition is at place 2, hence 2 * 1000. This byte offset in the file is a
    // different number from the body offset of 1000 checked below, which counts within the essence
    // stream.
    EXPECT_EQ(index.entries[2].byteOffset, 2000u);
    EXPECT_EQ(index.entries[2].packLength, 120u);
    EXPECT_EQ(index.entries[2].value.bodyOffset, 1000u);
    // The calculator refers to the handler's own index object. That is why the tests can compare
    // the address of a found partition with the address of an entry.
    EXPECT_EQ(calculator.partitions(), &index);

    // A second stream starts afresh, without a run-in.
    read({ORDERED[0]});
    EXPECT_EQ(index.runIn, 0);
    EXPECT_EQ(index.entries.size(), 1u);
}

TEST_F(PartitionFixture, FindsPartitionsInOrderedStream)
{
    read(ORDERED);
    EXPECT_TRUE(calculator.partitionsOrdered());
    // The partition sought is the one of the body SID with the largest body offset not above the
    // stream offset. For 1500 that is the one starting at 1000, for 500 the one starting at 0, and
    // 1000 itself already belongs to the later partition.
    EXPECT_EQ(&calculator.findPartition(1, 1500), &index.entries[2]);
    EXPECT_EQ(&calculator.findPartition(1, 500), &index.entries[1]);
    EXPECT_EQ(&calculator.findPartition(1, 1000), &index.entries[2]);
    expectFailure(2, 0, "found partition for streamOffset");
}

TEST_F(PartitionFixture, BodyAfterFooterBreaksOrderAndIsSearchedBackwards)
{
    std::vector<Partition> const partitions{
        {CLOSED_COMPLETE_HEADER_PARTITION, 0, 0},
        {CLOSED_COMPLETE_BODY_PARTITION, 1, 0},
        {COMPLETE_FOOTER_PARTITION, 0, 0},
        {CLOSED_COMPLETE_BODY_PARTITION, 1, 1000},
    };
    read(partitions);
    // The scan returns the first entry that is out of order, here the body partition at place 3
    // behind the footer, and not the footer before it.
    EXPECT_EQ(partitionsSortedUntil(index.entries.begin(), index.entries.end()), index.entries.begin() + 3);
    EXPECT_FALSE(calculator.partitionsOrdered());
    EXPECT_EQ(&calculator.findPartition(1, 1500), &index.entries[3]);
    // Offset 10 lies below the last partition's body offset of 1000, so the search has to go on
    // past that partition and the footer to reach the one starting at 0.
    EXPECT_EQ(&calculator.findPartition(1, 10), &index.entries[1]);
}

TEST_F(PartitionFixture, OrderScanTable)
{
    // A row gives the place of the first entry that breaks the order, counted from 0.
    struct Row {
        char const* name;
        std::vector<Partition> partitions;
        std::ptrdiff_t breaksAt; // -1: in order
    };
    // Equal neighbours count as ordered, as the two identical footers show. An empty list and a
    // single partition have no pair to compare and are in order too. In both disordered rows the
    // second entry is the culprit, hence 1.
    Row const rows[] = {
        {"empty", {}, -1},
        {"one", {{CLOSED_COMPLETE_HEADER_PARTITION, 0, 0}}, -1},
        {"ordered", ORDERED, -1},
        {"smaller body SID", {{CLOSED_COMPLETE_BODY_PARTITION, 2, 0}, {CLOSED_COMPLETE_BODY_PARTITION, 1, 0}}, 1},
        {"smaller offset", {{CLOSED_COMPLETE_BODY_PARTITION, 1, 9}, {CLOSED_COMPLETE_BODY_PARTITION, 1, 8}}, 1},
        {"footer after footer", {{COMPLETE_FOOTER_PARTITION, 0, 0}, {COMPLETE_FOOTER_PARTITION, 0, 0}}, -1},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        read(row.partitions);
        auto const until = partitionsSortedUntil(index.entries.begin(), index.entries.end());
        // In order means that the scan ran to the end, so -1 is turned into the number of entries;
        // for the empty row that is 0.
        EXPECT_EQ(until - index.entries.begin(),
                  row.breaksAt < 0 ? std::ptrdiff_t(index.entries.size()) : row.breaksAt);
        EXPECT_EQ(calculator.partitionsOrdered(), row.breaksAt < 0);
    }
}

TEST_F(PartitionFixture, InvalidKeysFailWhenExamined)
{
    // Changes one octet of a valid body partition key, counted from 0, so a failure can come from
    // that octet alone.
    auto withOctet = [](std::size_t octet, unsigned char value) {
        KLVKey key = CLOSED_COMPLETE_BODY_PARTITION;
        key[octet] = value;
        return key;
    };
    KLVKey const keys[] = {withOctet(14, 0x00), withOctet(14, 0x05), withOctet(7, 0x00), withOctet(13, 0x05)};
    for (KLVKey const& key : keys) {
        SCOPED_TRACE(::testing::PrintToString(key));
        try {
            // The valid header in front makes the bad key the second of two partitions. The
            // exception leaves read() before the fixture has finished its stream, and the next
            // round depends on startStream() to begin anew.
            read({ORDERED[0], {key, 1, 0}});
            ADD_FAILURE() << "no exception";
        } catch (util::assertion_failure const& failure) {
            EXPECT_STREQ(failure.what(), "assertion failure: valid partition key");
        }
    }
}

TEST_F(PartitionFixture, WithoutOrderChecksEveryRecordIsExamined)
{
    // The same partitions as in the ordered test. With the checks off the calculator must not
    // claim an order it has not verified, yet the lookup has to return the same entry.
    read(ORDERED, false);
    EXPECT_FALSE(calculator.partitionsOrdered());
    EXPECT_EQ(&calculator.findPartition(1, 1500), &index.entries[2]);
}

TEST(MXFIndexCalculator, FindPartitionBeforeStreamEndFails)
{
    // No handler feeds this calculator, so it has no partitions to search. The lookup must fail by
    // assertion rather than use a missing index.
    MXFIndexCalculator calculator;
    try {
        (void)calculator.findPartition(1, 0);
        ADD_FAILURE() << "no exception";
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: partitions set");
    }
}

using Bytes = std::vector<unsigned char>;

// A frame-wrapped MPEG-2 picture element: optional sequence header, optional GOP header, the
// picture header and a little slice data.
Bytes mpeg2Element(unsigned temporalReference, unsigned codingType, bool sequenceHeader = false,
                   std::optional<bool> closedGOP = std::nullopt, bool brokenLink = false)
{
    Bytes bytes;
    // The sequence header (0xB3) is followed by an extension (0xB5). The scan has to pass over
    // start codes that are neither a GOP header nor a picture header to reach the picture.
    if (sequenceHeader)
        bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0xB3, 0x78, 0x04, 0x38, 0x35, 0xFF, 0xFF, 0xE0, 0x18,
                                   0x00, 0x00, 0x01, 0xB5, 0x81, 0x82, 0x00, 0x01, 0x00, 0x00});
    // Without a value no GOP header is written and brokenLink has no effect. A value of false
    // still writes the header, with the closed bit clear, which is how an open GOP is made.
    if (closedGOP) {
        unsigned char const flags = static_cast<unsigned char>((*closedGOP ? 0x40 : 0) | (brokenLink ? 0x20 : 0));
        bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, flags});
    }
    // The temporal reference has 10 bits: the upper eight fill one byte and the lower two are the
    // top bits of the next, followed by three bits of coding type. For reference 5 and type 2 the
    // bytes are 0x01 and 0x57: 5 >> 2 is 1, and (1 << 6) | (2 << 3) | 7 is 0x57.
    bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0x00, static_cast<unsigned char>(temporalReference >> 2),
                               static_cast<unsigned char>(((temporalReference & 3) << 6) | (codingType << 3) | 0x07),
                               0xFF, 0xF8, 0x00, 0x00, 0x01, 0x01, 0x12, 0x34});
    return bytes;
}

MPEGPictureInfo parse(Bytes const& bytes) { return parseMPEG2PictureInfo(bytes.data(), bytes.data() + bytes.size()); }

TEST(MPEG2PictureInfo, ReadsHeadersUpToTheFirstPicture)
{
    struct Row {
        char const* name;
        Bytes element;
        MPEGPictureInfo expected; // sequence header, closed GOP, broken link, reference, type, -, TR
    };
    // The second picture differs from the first in type and temporal reference and brings a
    // sequence header and a closed GOP. A scan that ran on past the first picture would show up in
    // four fields at once.
    Bytes twoPictures = mpeg2Element(5, 2);
    Bytes const second = mpeg2Element(7, 3, true, true);
    twoPictures.insert(twoPictures.end(), second.begin(), second.end());
    // In the row with extra zero bytes, 0x01 0x50 gives temporal reference (1 << 2) | 1 = 5 and
    // type 2. In the last row the next start code begins right behind the flags byte, so a scan
    // that skipped further after a GOP header would lose the picture.
    Row const rows[] = {
        {"closed I with sequence header", mpeg2Element(2, 1, true, true), {1, 1, 0, 0, 1, 0, 2}},
        {"open I, broken link", mpeg2Element(0, 1, false, false, true), {0, 0, 1, 0, 1, 0, 0}},
        {"bare B, largest temporal reference", mpeg2Element(1023, 3), {0, 0, 0, 0, 3, 0, 1023}},
        {"first picture only", twoPictures, {0, 0, 0, 0, 2, 0, 5}},
        {"code after extra zero bytes", Bytes{0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x50}, {0, 0, 0, 0, 2, 0, 5}},
        {"GOP header ending at the flags byte", Bytes{0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40, 0x00, 0x00,
                                                      0x01, 0x00, 0x00, 0x08},
         {0, 1, 0, 0, 1, 0, 0}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        MPEGPictureInfo const info = parse(row.element);
        EXPECT_EQ(info.sequenceHeader, row.expected.sequenceHeader);
        EXPECT_EQ(info.closedGOP, row.expected.closedGOP);
        EXPECT_EQ(info.brokenLink, row.expected.brokenLink);
        // Checked against a constant and not the row: the MPEG-2 parser leaves the reference flag
        // at 0 for these elements.
        EXPECT_EQ(info.reference, 0);
        EXPECT_EQ(info.pictureCodingType, row.expected.pictureCodingType);
        EXPECT_EQ(info.temporalReference, row.expected.temporalReference);
    }
}

TEST(MPEG2PictureInfo, MalformedElementsFailWithinTheirBytes)
{
    struct Row {
        char const* name;
        Bytes element;
        char const* condition;
    };
    // Two kinds of failure are kept apart. An element without a picture start code fails as a
    // frame buffer, even if a sequence header in it is cut short. A GOP or picture header that
    // begins but lacks a byte that has to be read fails under the name of that header.
    Row const rows[] = {
        {"empty", {}, "valid MPEG-2 frame buffer"},
        {"no start code", Bytes(4096, 0xA5), "valid MPEG-2 frame buffer"},
        {"sequence header only", {0x00, 0x00, 0x01, 0xB3, 0x78, 0x04}, "valid MPEG-2 frame buffer"},
        {"start code prefix at the end", {0x12, 0x00, 0x00, 0x01}, "valid MPEG-2 frame buffer"},
        {"slice only", {0x00, 0x00, 0x01, 0x01, 0x00, 0x00}, "valid MPEG-2 frame buffer"},
        {"GOP header cut before its flags", {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00},
         "valid MPEG-2 group_of_pictures_header"},
        {"picture header cut after its first byte", {0x00, 0x00, 0x01, 0x00, 0x00}, "valid MPEG-2 picture_header"},
        {"picture start code at the end", {0x00, 0x00, 0x01, 0x00}, "valid MPEG-2 picture_header"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // A copy of exactly the element's size, so that a read past its end shows under ASan.
        auto const copy = std::make_unique<unsigned char[]>(row.element.size() + 1);
        std::copy(row.element.begin(), row.element.end(), copy.get());
        expectAssertion([&] { (void)parseMPEG2PictureInfo(copy.get(), copy.get() + row.element.size()); },
                        row.condition);
    }
    // A null range has to fail just as an empty element does, without the pointer being read.
    expectAssertion([] { (void)parseMPEG2PictureInfo(nullptr, nullptr); }, "valid MPEG-2 frame buffer");
}

// The three fields of an index entry that depend on the GOP structure, held in wider types so that
// tables can be written plainly. vbeSegment() narrows them to the stored 8-bit types, so offsets
// have to stay within -128 to 127.
struct Entry {
    int temporalOffset;
    int keyFrameOffset;
    unsigned flags;
};

// Compares the entry for the picture added last, so it has to be called between two calls of
// addPicture(). Stream offset, slice offsets and pos table depend on the file layout, which the
// indexer does not see; they stay zero and empty.
void expectEntry(MPEGIndexer const& indexer, Entry const& expected)
{
    MXFIndexEntry const entry = indexer.indexEntry();
    EXPECT_EQ(entry.temporalOffset, expected.temporalOffset);
    EXPECT_EQ(entry.keyFrameOffset, expected.keyFrameOffset);
    EXPECT_EQ(entry.flags, expected.flags);
    EXPECT_EQ(entry.streamOffset, 0);
    EXPECT_TRUE(entry.sliceOffsets.empty());
    EXPECT_TRUE(entry.posTable.empty());
}

// I(2) B(0) B(1) P(5) B(3) B(4), each GOP with a sequence header; temporal references in brackets.
std::vector<Bytes> gop(bool closed)
{
    // The list is in stored order, while the temporal reference is the place in display order
    // within the GOP. Stored picture 0 is thus displayed third, after the two B pictures stored
    // behind it.
    return {mpeg2Element(2, 1, true, closed), mpeg2Element(0, 3), mpeg2Element(1, 3),
            mpeg2Element(5, 2),               mpeg2Element(3, 3), mpeg2Element(4, 3)};
}

// The entries of a closed GOP followed by an open one: the open GOP's leading B pictures reach
// back to the previous GOP's I picture.
std::vector<Entry> const CLOSED_THEN_OPEN{
    {1, 0, 0xC0}, {1, -1, 0x13}, {-2, -2, 0x13}, {1, -3, 0x22}, {1, -4, 0x33}, {-2, -5, 0x33},
    {1, 0, 0x40}, {1, -7, 0x33}, {-2, -8, 0x33}, {1, -3, 0x22}, {1, -4, 0x33}, {-2, -5, 0x33},
};

TEST(MPEGIndexer, ClosedThenOpenGOP)
{
    std::vector<Bytes> elements = gop(true);
    std::vector<Bytes> const open = gop(false);
    elements.insert(elements.end(), open.begin(), open.end());

    MPEGIndexer indexer;
    // The count is the index of the last picture added, so it starts at -1 and is 0 after the
    // first picture.
    EXPECT_EQ(indexer.pictureCount(), -1);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(i);
        indexer.addPicture(parse(elements[i]));
        EXPECT_EQ(indexer.pictureCount(), std::int64_t(i));
        expectEntry(indexer, CLOSED_THEN_OPEN[i]);
    }
    // The second GOP starts at stored picture 6. Its P picture, stored at 9, is the last anchor;
    // with temporal reference 5 it is displayed at 6 + 5 = 11.
    EXPECT_EQ(indexer.gopStart(), 6);
    EXPECT_EQ(indexer.keyFrame(), 6);
    EXPECT_EQ(indexer.lastAnchor(), 9);
    EXPECT_EQ(indexer.anchorDisplay(), 11);
}

TEST(MPEGIndexer, OpenFirstGOPAndReferenceFlag)
{
    MPEGIndexer indexer;
    indexer.addPicture(parse(mpeg2Element(2, 1, true, false)));
    expectEntry(indexer, {1, 0, 0x40});
    // No key frame is known before the first I picture of an open GOP.
    indexer.addPicture(parse(mpeg2Element(0, 3)));
    // The B picture is stored at 1 and the offset is -2, as if the missing key frame sat at -1.
    // Bit 3 (0x08) is what sets 0x3B apart from the 0x33 of a leading B picture whose key frame is
    // known.
    expectEntry(indexer, {1, -2, 0x3B});

    // Built by hand because the MPEG-2 parser does not set the reference flag. The P picture is
    // stored at 2 with its key frame at 0, and the flag adds 0x04 to the usual 0x22.
    MPEGPictureInfo reference;
    reference.reference = 1;
    reference.pictureCodingType = 2;
    reference.temporalReference = 5;
    indexer.addPicture(reference);
    expectEntry(indexer, {1, -2, 0x26});
}

TEST(MPEGIndexer, BrokenSequencesFail)
{
    MPEGIndexer indexer;
    indexer.addPicture(parse(mpeg2Element(3, 1, false, true)));
    // A P picture displayed before the I picture's display position.
    expectAssertion([&] { indexer.addPicture(parse(mpeg2Element(2, 2))); }, "P-frames in order");
    EXPECT_EQ(indexer.pictureCount(), 1);
    EXPECT_EQ(indexer.lastAnchor(), 1);
    EXPECT_EQ(indexer.anchorDisplay(), 3);

    // Values next to and beyond the valid coding types 1 to 3. Parsing and adding both run inside
    // the lambda, so the test does not fix which of the two raises the assertion.
    for (unsigned type : {0u, 4u, 7u}) {
        SCOPED_TRACE(type);
        expectAssertion([&] { indexer.addPicture(parse(mpeg2Element(0, type))); },
                        "expected MPEG-2 picture_coding_type");
    }
    // A P picture before any I picture cannot be displayed before nothing, but may not sit at -1.
    MPEGIndexer fresh;
    expectAssertion([&] { fresh.addPicture(parse(mpeg2Element(0, 2))); }, "P-frames in order");
}

// Random elements and absurd temporal references: each picture either adds an entry or fails an
// assertion; nothing else happens, whatever the bytes.
TEST(MPEGIndexer, HostileElementsGiveAssertionsOnly)
{
    // A fixed seed repeats the same run for one build. C++ leaves the order of the random() calls
    // inside one argument list open, so exact counts may differ between compilers; the checks
    // below ask just for more than zero of each outcome.
    std::mt19937 random(21);
    // One indexer takes all 3000 elements, so a picture that fails has to leave it in a state from
    // which the next one can be handled.
    MPEGIndexer indexer;
    int entries = 0;
    int failures = 0;
    for (int i = 0; i < 3000; ++i) {
        Bytes element;
        switch (i % 3) {
        case 0: // random bytes with a start code prefix sprinkled in
            // Lengths from 0 to 63, so the empty element is covered too.
            element.resize(random() % 64);
            for (unsigned char& byte : element)
                byte = random() % 4 == 0 ? 0x00 : static_cast<unsigned char>(random() % 4 == 0 ? 0x01 : random());
            break;
        case 1: // a well formed header with any type and temporal reference
            element = mpeg2Element(random() % 1024, random() % 8, random() % 2, random() % 2 == 0);
            break;
        default: // the same, cut anywhere
            element = mpeg2Element(random() % 1024, random() % 8, random() % 2, random() % 2 == 0);
            // The element holds at least the 14 bytes of the picture part, so the remainder is
            // never taken by zero. The new length is below the old one; a cut that falls in the
            // slice data still leaves a readable picture header.
            element.resize(random() % element.size());
            break;
        }
        auto const copy = std::make_unique<unsigned char[]>(element.size() + 1);
        std::copy(element.begin(), element.end(), copy.get());
        try {
            indexer.addPicture(parseMPEG2PictureInfo(copy.get(), copy.get() + element.size()));
            (void)indexer.indexEntry();
            // Reached when parsing, adding and reading the entry have all succeeded. An exception
            // of another type is not caught here and fails the test.
            ++entries;
        } catch (util::assertion_failure const&) {
            ++failures;
        }
    }
    EXPECT_GT(entries, 0);
    EXPECT_GT(failures, 0);

    // The largest AVC-side temporal reference moves the display position far ahead; the entries
    // stay well defined.
    MPEGIndexer avcLike;
    // Filled in directly, as the 10 bits of an MPEG-2 header end at 1023. The closed GOP comes
    // without a sequence header, and the flags stay 0x00, in contrast to the 0xC0 of a closed GOP
    // that has one.
    MPEGPictureInfo picture;
    picture.pictureCodingType = 1;
    picture.closedGOP = 1;
    picture.temporalReference = std::numeric_limits<std::uint16_t>::max();
    avcLike.addPicture(picture);
    EXPECT_EQ(avcLike.anchorDisplay(), 65535);
    expectEntry(avcLike, {1, 0, 0x00});
}

// A VBE segment holding the given entries from start.
MXFIndexTableSegment vbeSegment(std::int64_t start, std::vector<Entry> const& entries, std::uint32_t indexSID = 1)
{
    // The duration always matches the number of entries; tests that need a contradiction change
    // the returned segment afterwards.
    MXFIndexTableSegment segment;
    segment.indexSID = indexSID;
    segment.bodySID = 1;
    segment.indexStartPosition = start;
    segment.indexDuration = std::int64_t(entries.size());
    for (Entry const& entry : entries) {
        MXFIndexEntry indexEntry;
        indexEntry.temporalOffset = static_cast<std::int8_t>(entry.temporalOffset);
        indexEntry.keyFrameOffset = static_cast<std::int8_t>(entry.keyFrameOffset);
        indexEntry.flags = static_cast<std::uint8_t>(entry.flags);
        segment.indexEntryArray.push_back(indexEntry);
    }
    return segment;
}

TEST(FindKeyFrame, FollowsTemporalThenKeyFrameOffsetsAcrossSegments)
{
    // The twelve entries are split between the GOPs, so a lookup for edit unit 6 starts in the
    // second segment and has to end at a key frame described in the first.
    std::vector<Entry> const first(CLOSED_THEN_OPEN.begin(), CLOSED_THEN_OPEN.begin() + 6);
    std::vector<Entry> const second(CLOSED_THEN_OPEN.begin() + 6, CLOSED_THEN_OPEN.end());
    // Placed first and covering all edit units used here, so a lookup for IndexSID 1 that ignored
    // the SID would run into this CBE segment and fail.
    MXFIndexTableSegment cbe;
    cbe.indexSID = 2;
    cbe.editUnitByteCount = 1000;
    cbe.indexDuration = 100;
    std::vector<MXFIndexTableSegment> const segments{cbe, vbeSegment(0, first), vbeSegment(6, second)};

    // The open GOP's first two pictures in display order need the closed GOP's I picture.
    std::int64_t const expected[] = {0, 0, 0, 0, 0, 0, 0, 0, 6, 6, 6, 6};
    // Edit units count in display order. For 7 the temporal offset 1 leads to stored picture 8,
    // whose key frame offset -8 leads to 0. For 8 the offset -2 leads to stored picture 6, itself
    // a key frame.
    for (std::int64_t editUnit = 0; editUnit < 12; ++editUnit) {
        SCOPED_TRACE(editUnit);
        EXPECT_EQ(findKeyFrame(segments, 1, editUnit), expected[editUnit]);
    }
    // Any IndexSID meets the CBE segment first.
    expectAssertion([&] { (void)findKeyFrame(segments, 0, 3); }, "is VBE essence");
}

TEST(FindKeyFrame, BrokenIndexesFail)
{
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
    // Takes the segment by value, so it changes a copy and leaves the number of entries as it was.
    auto withDuration = [](MXFIndexTableSegment segment, std::int64_t duration) {
        segment.indexDuration = duration;
        return segment;
    };
    struct Row {
        char const* name;
        std::vector<MXFIndexTableSegment> segments;
        std::int64_t editUnit;
        char const* condition;
    };
    // The rows with extreme values guard the arithmetic on signed 64-bit numbers. From the lowest
    // start, a duration of 2^63 - 1 ends at -1, so the largest edit unit is outside, though
    // subtracting the start from it would overflow. Likewise MAX + 1 and MIN - 1 must be caught
    // before they are computed. At 127 and -128 with bit 3 set, the offset cannot be taken at its
    // word.
    Row const rows[] = {
        {"no segment", {}, 0, "found edit unit in index"},
        {"before the segment", {vbeSegment(10, {{0, 0, 0}})}, 9, "found edit unit in index"},
        {"after the segment", {vbeSegment(10, {{0, 0, 0}})}, 11, "found edit unit in index"},
        {"other IndexSID", {vbeSegment(0, {{0, 0, 0}}, 2)}, 0, "found edit unit in index"},
        {"temporal offset leaves the index", {vbeSegment(0, {{1, 0, 0}})}, 0, "found edit unit in index"},
        {"duration beyond the entries", {withDuration(vbeSegment(0, {{0, 0, 0}}), MAX)}, 5,
         "found index entry in index"},
        {"duration 2^63 - 1 from the lowest start", {withDuration(vbeSegment(MIN, {{0, 0, 0}}), MAX)}, MAX,
         "found edit unit in index"},
        {"temporal offset at its limit", {vbeSegment(0, {{127, 0, 0x08}})}, 0, "temporalOffset in range"},
        {"key frame offset at its limit", {vbeSegment(0, {{0, -128, 0x08}})}, 0, "keyFrameOffset in range"},
        {"positive key frame offset", {vbeSegment(0, {{0, 1, 0}})}, 0, "zero or negative keyFrameOffset"},
        {"temporal offset past the largest edit unit", {vbeSegment(MAX, {{1, 0, 0}})}, MAX,
         "found edit unit in index"},
        {"key frame before the smallest edit unit", {vbeSegment(MIN, {{0, -1, 0}})}, MIN, "keyFrameOffset in range"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        expectAssertion([&] { (void)findKeyFrame(row.segments, 1, row.editUnit); }, row.condition);
    }
    // Without bit 3 the limits are ordinary offsets.
    EXPECT_EQ(findKeyFrame({vbeSegment(0, {{0, -128, 0}})}, 1, 0), -128);
}

// Collects the index segments and the picture elements' entries derived on the way.
class IndexCollector : public MXFIndexHandler, public MXFGCEssenceHandler {
public:
    void startIndex() override {}
    void endIndex() override {}
    // Keeps a copy, so the segments remain usable after the reader has moved on and the test can
    // compare them at the end.
    void handle(MXFIndexTableSegment const& segment) override { segments.push_back(segment); }

    // Picture items only (item type 0x15).
    bool wantsEssence(KLVKey const& key, unsigned long long, unsigned char*&) override { return key[12] == 0x15; }
    // The entry is fetched straight after its picture is added, because the indexer describes just
    // the latest one. derived[i] is therefore the entry for stored picture i.
    void pictureElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        indexer.addPicture(parseMPEG2PictureInfo(data, data + length));
        derived.push_back(indexer.indexEntry());
    }
    void soundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void dataElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void compoundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void changeBERLengthForm(unsigned char) override {}

    std::vector<MXFIndexTableSegment> segments;
    MPEGIndexer indexer;
    std::vector<MXFIndexEntry> derived;
};

// ffmpeg's own VBE index of an open-GOP MPEG-2 file (-g 12 -bf 2) holds the entries that the indexer
// derives from the pictures.
TEST(MPEGIndexer, AgreesWithTheIndexFfmpegWrites)
{
    klvmxf_testing::TemporaryFolder const folder;
    auto const path = klvmxf_testing::writeFfmpegFile(
        folder, "mpeg2.mxf", "-f lavfi -i testsrc=size=720x576:rate=25 -t 2 -c:v mpeg2video -g 12 -bf 2 -b:v 8M -f mxf");
    auto collector = std::make_shared<IndexCollector>();
    auto reader = createNALOReader(std::make_shared<std::ifstream>(path, std::ios::binary), NALOValidationMode::DEFAULT);
    // Both handler pointers share ownership with the one collector, so segments and pictures end
    // up in the same object and it lives as long as either pointer does.
    reader->setIndexHandler(std::shared_ptr<MXFIndexHandler>(collector, collector.get()));
    reader->setGCEssenceHandler(std::shared_ptr<MXFGCEssenceHandler>(collector, collector.get()));
    reader->read();

    // Two seconds at 25 frames per second. An assertion rather than an expectation, since the
    // comparison below is pointless with another number of pictures.
    ASSERT_EQ(collector->derived.size(), 50u);
    // Each edit unit's stored entry, from whichever segment holds it.
    std::vector<MXFIndexEntry const*> stored(collector->derived.size(), nullptr);
    // Entries may be spread over several segments and are put in place by start position plus
    // index. An entry beyond the pictures read is left out, and where segments overlap the later
    // one wins.
    for (MXFIndexTableSegment const& segment : collector->segments)
        for (std::size_t i = 0; i < segment.indexEntryArray.size(); ++i)
            if (std::size_t const unit = std::size_t(segment.indexStartPosition) + i; unit < stored.size())
                stored[unit] = &segment.indexEntryArray[i];
    for (std::size_t unit = 0; unit < stored.size(); ++unit) {
        SCOPED_TRACE(unit);
        ASSERT_NE(stored[unit], nullptr);
        EXPECT_EQ(collector->derived[unit].temporalOffset, stored[unit]->temporalOffset);
        EXPECT_EQ(collector->derived[unit].keyFrameOffset, stored[unit]->keyFrameOffset);
        EXPECT_EQ(collector->derived[unit].flags, stored[unit]->flags);
    }
    // GOPs start at stored pictures 0 and 10; the B pictures displayed before the second I picture
    // need the first.
    EXPECT_EQ(findKeyFrame(collector->segments, 0, 11), 0);
    EXPECT_EQ(findKeyFrame(collector->segments, 0, 13), 10);
}

} // namespace
