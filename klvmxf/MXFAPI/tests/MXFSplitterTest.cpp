// Tests of isPartitionKey and of the MXF splitter over small hand-built files.
#include <klvmxf/MXFSplitter.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf_testing/NonSeekableStreambuf.h>

#include "MXFStructureTestSupport.h"
#include "MXFTestSupport.h"

namespace {

using namespace structuretest;
using Strings = std::vector<std::string>;

// The version in octet 7 may vary, as 0x7F shows, but 0 is refused. The other rows change one
// octet of a valid key to show which octets are compared. The loop variable is a copy, so changing
// its version leaves the constants alone.
TEST(IsPartitionKeyTest, AcceptsTheTenPartitionKeysInAnyVersion)
{
    for (KLVKey key : {OPEN_INCOMPLETE_HEADER_PARTITION, CLOSED_INCOMPLETE_HEADER_PARTITION,
                       OPEN_COMPLETE_HEADER_PARTITION, CLOSED_COMPLETE_HEADER_PARTITION, OPEN_INCOMPLETE_BODY_PARTITION,
                       CLOSED_INCOMPLETE_BODY_PARTITION, OPEN_COMPLETE_BODY_PARTITION, CLOSED_COMPLETE_BODY_PARTITION,
                       INCOMPLETE_FOOTER_PARTITION, COMPLETE_FOOTER_PARTITION}) {
        SCOPED_TRACE(keyText(key));
        EXPECT_TRUE(isPartitionKey(key));
        key[7] = 0x7F;
        EXPECT_TRUE(isPartitionKey(key));
    }
    struct Row {
        char const* name;
        int octet;
        unsigned char value;
    } const rows[] = {
        {"version 0", 7, 0x00},        {"kind 1", 13, 0x01},  {"kind 5 (primer)", 13, 0x05},
        {"random index", 13, 0x11},    {"status 0", 14, 0x00}, {"status 5", 14, 0x05},
        {"octet 15 set", 15, 0x01},    {"set coding", 5, 0x53}, {"octet 12 differs", 12, 0x02},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // A new copy per row, so that exactly one octet differs from a valid key.
        KLVKey key = CLOSED_COMPLETE_HEADER_PARTITION;
        key[row.octet] = row.value;
        EXPECT_FALSE(isPartitionKey(key));
    }
}

// Header partition: pack (108) and a fill of 20 at 0, header metadata 128 bytes at 128 (a primer
// pack of 28 and a fill of 100), index table 50 bytes at 256 (one item), essence 120 bytes at 306.
// Body partition at 426: pack of 108, essence 100 bytes at 534. Footer at 634, random index pack at
// 742.
struct SmallFile {
    MXFPartitionValue header;
    MXFPartitionValue body;
    MXFPartitionValue footer;
    MXFRandomIndex index;

    SmallFile()
    {
        header.kagSize = 1;
        header.footerPartition = 634;
        // Counts the primer pack and the fill after it, 28 + 100; the fill of 20 directly behind
        // the partition pack belongs to the pack and is not included.
        header.headerByteCount = 128;
        header.indexByteCount = 50;
        header.indexSID = 2;
        header.bodySID = 1;
        header.operationalPattern = OP1A_INTERNAL_STREAMABLE_MULTITRACK;
        // The later values start as copies, so the order matters: what is set on the header above
        // carries over to the body, and from there to the footer, unless it is reset. The essence
        // stream 1 and the footer position 634 are inherited this way.
        body = header;
        body.thisPartition = 426;
        body.headerByteCount = 0;
        body.indexByteCount = 0;
        body.indexSID = 0;
        // The header partition already holds 120 essence bytes, a key and length of 20 and a value
        // of 100, so the body continues the stream at 120.
        body.bodyOffset = 120;
        footer = body;
        footer.thisPartition = 634;
        footer.previousPartition = 426;
        footer.bodySID = 0;
        footer.bodyOffset = 0;
        // One pair of stream and partition position per partition, in file order; the footer has
        // no essence and is listed with 0.
        index.entries = {{1, 0}, {1, 426}, {0, 634}};
    }

    // Gives the first 426 bytes of the file. The argument of fill is its whole size, while that of
    // element is the size of its value, to which 20 bytes of key and length are added: element(30)
    // is the 50 bytes of the index table. Index and essence are built by the same helper, so the
    // splitter has to tell them apart by the byte counts of the partition.
    std::string headerPartition() const
    {
        return partitionPack(CLOSED_COMPLETE_HEADER_PARTITION, header) + fill(20) + klv(PRIMER, std::string(8, 0))
            + fill(100) + element(30) + element(100);
    }
    std::string bytes() const
    {
        return headerPartition() + partitionPack(CLOSED_COMPLETE_BODY_PARTITION, body) + element(80)
            + partitionPack(COMPLETE_FOOTER_PARTITION, footer) + randomIndexPack(index);
    }
};

// One splitter with recorders on all sides; parse() keeps the text of what it throws.
struct Split {
    StructureRecorder structure;
    DelegateRecorder metadata;
    DelegateRecorder index;
    DelegateRecorder essence;
    RecordingErrorHandler errors;
    // Declared after the recorders because it is constructed with references to them, and members
    // are built in the order of their declaration.
    MXFSplitter splitter;
    // Stays empty as long as nothing is thrown. A further parse does not clear it.
    std::string thrown;

    // Validation is on by default, so tests that expect reports of the splitter alone pass false.
    explicit Split(bool validate = true) : splitter(structure, metadata, index, essence, validate)
    {
        splitter.setErrorHandler(errors);
    }

    // Feeds the bytes through a reader into the splitter, from a string stream or, with pipe,
    // through a buffer that cannot seek. A run-in is skipped here and announced to the splitter
    // first, because runIn is refused once the stream has started. Recorders are not cleared, so
    // events of repeated calls add up.
    void parse(std::string const& bytes, bool pipe = false, unsigned long long runIn = 0)
    {
        std::istringstream file(bytes);
        klvmxf_testing::NonSeekableStreambuf pipeBuffer(*file.rdbuf(), 7);
        std::istream pipeStream(&pipeBuffer);
        std::istream& in = pipe ? pipeStream : file;
        GenericKLVReader reader(splitter);
        reader.setErrorHandler(errors);
        try {
            if (runIn != 0) {
                in.ignore(std::streamsize(runIn));
                splitter.runIn(runIn);
            }
            // Starts counting behind the run-in, so recorded positions stay offsets in the whole
            // file.
            reader.parse(in, std::streampos(std::streamoff(runIn)));
        } catch (std::exception const& failure) {
            // Kept as text and not passed on, so that a test can go on to check what the handlers
            // saw before the failure.
            thrown = failure.what();
        }
    }

    // Puts the level number in front of the text; 3 is the level of a fatal error.
    Strings reportTexts() const
    {
        Strings texts;
        for (Report const& report : errors.reports)
            texts.push_back(std::to_string(report.level) + " " + report.text);
        return texts;
    }
};

TEST(MXFSplitterTest, SplitsPartitionsIntoStructureEventsAndSubStreams)
{
    SmallFile const file;
    Split split;
    split.parse(file.bytes());
    EXPECT_EQ(split.thrown, "");
    EXPECT_EQ(split.reportTexts(), Strings{});

    // The number is the length of the pack together with the fill behind it: 108 + 20 = 128 for
    // the header, and 108 for the other two, which have no fill.
    Strings const structure = {"startStream",        "startPartition header 128", "endPartition header",
                               "startPartition body 108", "endPartition body",      "startPartition footer 108",
                               "endPartition footer", "randomIndex 3",             "endStream"};
    EXPECT_EQ(split.structure.events, structure);
    ASSERT_EQ(split.structure.values.size(), 3u);
    EXPECT_EQ(split.structure.values[0], file.header);
    EXPECT_EQ(split.structure.values[1], file.body);
    EXPECT_EQ(split.structure.values[2], file.footer);
    ASSERT_EQ(split.structure.indexes.size(), 1u);
    EXPECT_EQ(split.structure.indexes[0], file.index);

    // Each region is a stream of its own, from the first byte of its first key to its end.
    EXPECT_EQ(split.metadata.events, (Strings{"startStream @128", "pack 01.05 8 @148", "fill 80 @176", "endStream @256"}));
    // The region starts at 256 and the value of its item 20 bytes later, behind the key and the
    // length, at 276.
    EXPECT_EQ(split.index.events, (Strings{"startStream @256", "item 30 @276", "endStream @306"}));
    // The essence of each partition is a stream of its own: 306 to 426 in the header partition and
    // 534 to 634 in the body partition.
    EXPECT_EQ(split.essence.events, (Strings{"startStream @306", "item 100 @326", "endStream @426",
                                             "startStream @534", "item 80 @554", "endStream @634"}));
    // Essence gives 100 + 80 = 180. The sum shows that no value byte of a region is lost or
    // delivered twice.
    EXPECT_EQ(split.metadata.valueBytes + split.index.valueBytes + split.essence.valueBytes, 8u + 80 + 30 + 180);
}

TEST(MXFSplitterTest, PipeAndRepeatedParsesGiveTheSameEvents)
{
    SmallFile const file;
    Split split;
    split.parse(file.bytes());
    Strings const structure = split.structure.events;
    Strings const essence = split.essence.events;
    // The recorders add to what they hold, so the first run is removed before the same splitter
    // parses again.
    split.structure.events.clear();
    split.essence.events.clear();
    split.parse(file.bytes(), true);
    EXPECT_EQ(split.thrown, "");
    EXPECT_EQ(split.structure.events, structure);
    // A pipe is located before the length field: only the stream boundaries are comparable.
    ASSERT_EQ(split.essence.events.size(), essence.size());
    // Guards the fixed indexes used below.
    ASSERT_GE(essence.size(), 6u);
    // Events 0 and 3 are the starts and 2 and 5 the ends of the two essence streams; 1 and 4 are
    // the items, whose positions differ in a pipe.
    for (std::size_t i : {0, 2, 3, 5})
        EXPECT_EQ(split.essence.events[i], essence[i]);
    EXPECT_EQ(split.reportTexts(), Strings{});
}

// Files that stop short or break the layout; the lines expected of the structure handler, the
// delegates and the reports, and what is thrown.
TEST(MXFSplitterTest, RegionsAndFaultsOfTheLayout)
{
    SmallFile const good;
    MXFPartitionValue bare; // both byte counts 0
    bare.footerPartition = 1;
    std::string const fatal = "3 ";
    // The structure lines may be just the last ones of the expected events, which lets a row leave
    // out the opening "startStream". The other columns are compared in full. Events of the index
    // delegate have no column.
    struct Row {
        char const* name;
        // Called when the row is run; the lambdas refer to good and bare by reference, which stay
        // unchanged.
        std::function<std::string()> bytes;
        Strings structure;
        Strings metadata;
        Strings essence;
        Strings reports;
        std::string thrown;
    } const rows[] = {
        {"byte counts 0: the first item is essence",
         [&] { return partitionPack(CLOSED_COMPLETE_HEADER_PARTITION, bare) + element(10); },
         {"startStream", "startPartition header 108", "endPartition header", "endStream"},
         {},
         {"startStream @108", "item 10 @128", "endStream @138"},
         {},
         ""},
        {"a fill of another version after the pack counts in the pack length",
         [&] {
             KLVKey fill2 = FILL_ITEM;
             // Octet 7 changes the version of the fill key. The fill must still be taken as part
             // of the pack, giving 108 + 40 = 148.
             fill2[7] = 0x02;
             return partitionPack(CLOSED_COMPLETE_HEADER_PARTITION, bare) + fill(40, fill2) + element(10);
         },
         {"startPartition header 148", "endPartition header", "endStream"},
         {},
         {"startStream @148", "item 10 @168", "endStream @178"},
         {},
         ""},
        {"adjacent fills: the second goes to the region",
         [&] {
             MXFPartitionValue value = bare;
             // The first fill belongs to the pack, so the region starts at 128. The second one, of
             // 30 bytes, fills it exactly up to 158 and is reported as adjacent.
             value.headerByteCount = 30;
             return partitionPack(CLOSED_COMPLETE_HEADER_PARTITION, value) + fill(20) + fill(30);
         },
         {"startPartition header 128", "endPartition header", "endStream"},
         {"startStream @128", "fill 10 @148", "endStream @158"},
         {},
         {"2 adjacent fill items should be concatenated"},
         ""},
        {"a partition pack inside the header metadata belongs to it",
         [&] {
             MXFPartitionValue value = bare;
             // 108 is the size of the second partition pack, so it lies fully inside the header
             // metadata. It goes to the metadata delegate as an ordinary pack and does not start a
             // new partition.
             value.headerByteCount = 108;
             return partitionPack(CLOSED_COMPLETE_HEADER_PARTITION, value) + partitionPack(OPEN_COMPLETE_BODY_PARTITION, bare);
         },
         {"startPartition header 108", "endPartition header", "endStream"},
         {"startStream @108", "pack 01.03 88 @128", "endStream @216"},
         {},
         {},
         ""},
        {"an item past headerByteCount",
         [&] {
             MXFPartitionValue value = bare;
             // The element takes 20 + 10 = 30 bytes, 5 more than announced. It is still delivered
             // as a whole, up to 138, before the region, due to end at 133, is found to be wrong
             // and the stream is stopped.
             value.headerByteCount = 25;
             return partitionPack(CLOSED_COMPLETE_HEADER_PARTITION, value) + element(10);
         },
         {"startPartition header 108", "endPartition header", "endStream stopped"},
         {"startStream @108", "item 10 @128", "endStream stopped @138"},
         {},
         {fatal + "incorrect headerByteCount"},
         "incorrect headerByteCount"},
        {"an item past indexByteCount",
         [&] {
             MXFPartitionValue value = bare;
             // The same overrun by 5 bytes, now in the index region, so the metadata and essence
             // delegates see nothing.
             value.indexByteCount = 25;
             value.indexSID = 1;
             return partitionPack(CLOSED_COMPLETE_HEADER_PARTITION, value) + element(10);
         },
         {"startPartition header 108", "endPartition header", "endStream stopped"},
         {},
         {},
         {fatal + "incorrect indexByteCount"},
         "incorrect indexByteCount"},
        {"the stream ends after the pack, inside the header metadata",
         [&] { return good.headerPartition().substr(0, PACK_SIZE); },
         {"startPartition header 108", "endPartition header", "endStream stopped"},
         {},
         {},
         {fatal + "incorrect headerByteCount"},
         "incorrect headerByteCount"},
        {"a random index pack without entries",
         [&] {
             // The value decodes to no entries, which is reported without ending the parsing:
             // nothing is thrown and the stream closes normally.
             return partitionPack(CLOSED_COMPLETE_HEADER_PARTITION, bare) + randomIndexPack(MXFRandomIndex());
         },
         {"startPartition header 108", "endPartition header", "endStream"},
         {},
         {},
         {"2 invalid random index value - assertion failure: has entries"},
         ""},
        {"a stream that starts with a fill item",
         [&] { return fill(20) + partitionPack(CLOSED_COMPLETE_HEADER_PARTITION, bare); },
         {"startStream", "endStream stopped"},
         {},
         {},
         {fatal + "unexpected individual item - 06.0E.2B.34.01.01.01.01.03.01.02.10.01.00.00.00"},
         "unexpected individual item - 06.0E.2B.34.01.01.01.01.03.01.02.10.01.00.00.00"},
        {"a stream that starts with another pack",
         [&] { return klv(PRIMER, "12345678"); },
         {"startStream", "endStream stopped"},
         {},
         {},
         {fatal + "unexpected fixed length pack - " + keyText(PRIMER)},
         "unexpected fixed length pack - " + keyText(PRIMER)},
        {"an item after the random index pack",
         [&] { return randomIndexPack(good.index) + element(1); },
         {"startStream", "randomIndex 3", "endStream stopped"},
         {},
         {},
         {fatal + "unexpected individual item - " + keyText(ESSENCE_ELEMENT)},
         "unexpected individual item - " + keyText(ESSENCE_ELEMENT)},
        {"a partition pack that does not decode",
         [&] { return klv(OPEN_COMPLETE_HEADER_PARTITION, std::string(80, 0)); },
         {"startStream", "endStream stopped"},
         {},
         {},
         {fatal + "invalid partition value - assertion failure: successful get()"},
         "invalid partition value - assertion failure: successful get()"},
        {"a random index pack at the start",
         [&] { return randomIndexPack(good.index); },
         {"startStream", "randomIndex 3", "endStream"},
         {},
         {},
         {},
         ""},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // Without the validator, the reports come from the splitter and the reader alone.
        Split split(false);
        split.parse(row.bytes());
        EXPECT_EQ(split.thrown, row.thrown);
        Strings const& events = split.structure.events;
        // The structure lines are the tail of what the handler saw.
        ASSERT_GE(events.size(), row.structure.size());
        // Compares the tail of the recorded events; the size check above keeps the iterator from
        // moving before the first one.
        EXPECT_EQ(Strings(events.end() - std::ptrdiff_t(row.structure.size()), events.end()), row.structure);
        EXPECT_EQ(split.metadata.events, row.metadata);
        EXPECT_EQ(split.essence.events, row.essence);
        Strings reports = split.reportTexts();
        // Fatal errors of the splitter are its own; the reader adds none for them.
        EXPECT_EQ(reports, row.reports);
        for (Report const& report : split.errors.reports) {
            // rfind with position 0 tests for a prefix. The fatal errors beginning with
            // "incorrect" are those about a byte count, and they must carry the partition
            // structure code.
            if (report.level == 3 && report.text.rfind("incorrect", 0) == 0) {
                EXPECT_EQ(report.code, E_MXF_PARTITION_STRUCTURE);
            }
        }
    }
}

// Every input is built to cause one report, whose identifier is compared; the texts are covered by
// the layout test.
TEST(MXFSplitterTest, ReportsCarryTheirIdentifiers)
{
    struct Row {
        char const* name;
        std::string bytes;
        util::uuid code;
    };
    MXFPartitionValue bare;
    bare.footerPartition = 1;
    Row const rows[] = {
        {"structure", partitionPack(CLOSED_COMPLETE_HEADER_PARTITION, [&] {
             MXFPartitionValue value = bare;
             // One byte is less than the 21 of the element that follows, so the region is overrun.
             value.headerByteCount = 1;
             return value;
         }()) + element(1), E_MXF_PARTITION_STRUCTURE},
        {"key", element(1), E_MXF_KEY},
        {"value", klv(OPEN_COMPLETE_HEADER_PARTITION, "x"), E_MXF_PARTITION_VALUE},
        {"random index", partitionPack(CLOSED_COMPLETE_HEADER_PARTITION, bare) + klv(RANDOM_INDEX, "xyz"),
         E_MXF_RIP_VALUE},
        {"fill", partitionPack(CLOSED_COMPLETE_HEADER_PARTITION, bare) + fill(20) + fill(20), E_MXF_ADJACENT_FILL_ITEMS},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Split split(false);
        split.parse(row.bytes);
        // Stops this row before the element access below if there is no report; it also fails on a
        // second one.
        ASSERT_EQ(split.errors.reports.size(), 1u);
        EXPECT_EQ(split.errors.reports[0].code, row.code);
    }
}

// Plays the part of the reader by hand. The splitter holds a decoded partition back after its
// pack, since a fill may still follow and count in its length. If the stream is stopped at that
// point, the partition is dropped without being announced.
TEST(MXFSplitterTest, StoppedAfterAPackSendsNoPartition)
{
    StructureRecorder structure;
    DelegateRecorder metadata;
    MXFSplitter splitter(structure, metadata, metadata, metadata, false);
    HandLocator locator;
    MXFPartitionValue value;
    // These 512 bytes never arrive, yet a stopped stream must not report them as an incorrect byte
    // count.
    value.headerByteCount = 512;
    std::vector<unsigned char> bytes;
    mxfutil::externalize(bytes, value, true);

    // The locator has to be set before startStream, which fails its condition without one.
    splitter.setLocator(locator);
    splitter.startStream(true);
    ASSERT_TRUE(splitter.startFixedLengthPack(CLOSED_COMPLETE_HEADER_PARTITION, bytes.size()));
    // The locator is moved by hand as a reader would do it: the value begins at 20, behind a key
    // of 16 and a length of 4, and ends 88 bytes later at 108.
    locator.position = 20;
    unsigned long long offset = 0;
    unsigned long long size = bytes.size();
    unsigned char* buffer = nullptr;
    // The splitter wants the value but leaves the buffer pointer null, so the bytes are delivered
    // through value().
    EXPECT_TRUE(splitter.wantsValue(bytes.size(), offset, size, buffer));
    EXPECT_EQ(buffer, nullptr);
    locator.position = 108;
    splitter.value(bytes.data(), bytes.size());
    splitter.endFixedLengthPack(CLOSED_COMPLETE_HEADER_PARTITION);
    splitter.endStream(true);
    EXPECT_EQ(structure.events, (Strings{"startStream", "endStream stopped"}));

    // The splitter is ready for the next stream.
    splitter.setLocator(locator);
    splitter.startStream(true);
    // An empty stream ended normally closes without "stopped" and shows that nothing of the
    // abandoned partition was kept.
    splitter.endStream(false);
    EXPECT_EQ(structure.events.back(), "endStream");
}

// The calls build on each other: a failed condition leaves the splitter as it was, so the same
// object can go on. First the locator is missing, then accurate lengths are refused; after the one
// valid start, a second start and a late run-in fail, followed by calls that do not match an open
// set, item or pack.
TEST(MXFSplitterTest, MisusedProtocolFailsItsConditions)
{
    StructureRecorder structure;
    DullKLVHandler dull;
    HandLocator locator;
    using mxftest::assertionText;
    using mxftest::failed;
    {
        MXFSplitter splitter(structure, dull, dull, dull, false);
        EXPECT_EQ(assertionText([&] { splitter.startStream(true); }), failed("has locator"));
        splitter.setLocator(locator);
        EXPECT_EQ(assertionText([&] { splitter.startStream(false); }), failed("has accurate lengths"));
        // The one valid start; the conditions below are checked while this stream is open with
        // nothing begun in it.
        splitter.startStream(true);
        EXPECT_EQ(assertionText([&] { splitter.startStream(true); }), failed("before start"));
        EXPECT_EQ(assertionText([&] { splitter.runIn(4); }), failed("before start"));
        EXPECT_EQ(assertionText([&] { splitter.endLocalSet(PRIMER); }), failed("expected local set"));
        EXPECT_EQ(assertionText([&] { splitter.startLocalItem(1, 1); }), failed("expected local item"));
        EXPECT_EQ(assertionText([&] { splitter.endFixedLengthPack(PRIMER); }), failed("expected fixed length pack"));
        unsigned long long offset = 0;
        unsigned long long size = 0;
        unsigned char* buffer = nullptr;
        EXPECT_EQ(assertionText([&] { splitter.wantsValue(1, offset, size, buffer); }), failed("expected value"));
        splitter.endStream(true);
    }
}

// The validator is wired in front of the structure handler with the splitter's locator and error
// handler, and is left out without validation.
TEST(MXFSplitterTest, ValidatesOnRequest)
{
    SmallFile file;
    // The body partition really lies at 426 and continues the essence at 120. Splitting does not
    // depend on these two fields, so the file still parses to its end and just the validator
    // objects.
    file.body.thisPartition = 400;
    file.body.bodyOffset = 0;
    for (bool validate : {true, false}) {
        SCOPED_TRACE(validate);
        Split split(validate);
        split.parse(file.bytes());
        EXPECT_EQ(split.thrown, "");
        Strings const expected = validate ? Strings{"1 incorrect thisPartition", "2 incorrect bodyOffset"} : Strings{};
        EXPECT_EQ(split.reportTexts(), expected);
    }

    // A run-in before a generalized operational pattern, told by the caller.
    Split split;
    // The prefix is 8 characters long and has to agree with the 8 passed as run-in. The body
    // partition now lies at 434 in the file while its value still says 426, and no position is
    // reported: the validator allows for the run-in. One warning comes from each of the three
    // partitions.
    split.parse("run-in.." + SmallFile().bytes(), false, 8);
    EXPECT_EQ(split.thrown, "");
    EXPECT_EQ(split.structure.events.front(), "runIn 8");
    EXPECT_EQ(split.reportTexts(), Strings(3, "2 generalized operational pattern with run-in"));
}

// Hostile input ends in a report or an exception, never in a crash, a hang or a huge allocation,
// and every handler is closed.
TEST(MXFSplitterTest, HostileInputEndsCleanly)
{
    SmallFile const good;
    std::string const bytes = good.bytes();
    // Cuts the file after every possible number of bytes, from nothing to the complete file, and
    // reads each piece both from a seekable stream and from a pipe.
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
        SCOPED_TRACE(size);
        for (bool pipe : {false, true}) {
            Split split;
            split.parse(bytes.substr(0, size), pipe);
            // Needed before back() is called, which requires at least one event.
            ASSERT_FALSE(split.structure.events.empty());
            EXPECT_EQ(split.structure.events.back().rfind("endStream", 0), 0u);
            for (DelegateRecorder const* delegate : {&split.metadata, &split.index, &split.essence}) {
                std::size_t starts = 0;
                std::size_t ends = 0;
                for (std::string const& event : delegate->events) {
                    // The comparison adds 1 for a match and 0 otherwise. Equal totals mean that a
                    // delegate stream that was opened was also closed, even when the parse failed.
                    starts += event.rfind("startStream", 0) == 0;
                    ends += event.rfind("endStream", 0) == 0;
                }
                EXPECT_EQ(starts, ends);
            }
            bool const complete = size == bytes.size();
            // A cut passes without an exception where an item ends and no announced bytes are
            // outstanding: after the index table at 306, after the essence at 426 and 634, and
            // after the packs at 534 and 742. A cut at 128 is not among them, since the header
            // metadata is still owed. An empty input is expected to throw.
            EXPECT_EQ(split.thrown.empty(), complete || size == 306 || size == 426 || size == 534 || size == 634 || size == 742) << split.thrown;
        }
    }

    struct Row {
        char const* name;
        std::string bytes;
        std::string thrown;
    };
    MXFPartitionValue huge = good.header;
    // Added to the region's start at 108, this count would wrap around in 64 bits to 107, in front
    // of the start, so a plain sum could not serve as the end of the region.
    huge.headerByteCount = ~0ull;
    MXFPartitionValue large = good.header;
    large.indexByteCount = 1ull << 62;
    // A partition pack announcing 2^50 value bytes in a file of a few hundred.
    std::string const hugePack = std::string(reinterpret_cast<char const*>(CLOSED_COMPLETE_HEADER_PARTITION.data()), 16)
        + std::string("\x87\x04\x00\x00\x00\x00\x00\x00", 8) + std::string(300, '\0');
    // The length field of the last row is in BER long form: 0x87 announces seven octets, and 0x04
    // followed by six zero octets is 4 * 2^48 = 2^50. For that row "thrown" stands for whatever
    // message appears, not for a text to compare.
    Row const rows[] = {
        {"headerByteCount 2^64-1", partitionPack(CLOSED_COMPLETE_HEADER_PARTITION, huge) + element(4000),
         "incorrect headerByteCount"},
        {"indexByteCount 2^62", good.headerPartition().substr(0, 306).replace(20, 88, [&] {
             // These 88 bytes replace the pack value behind its key and length, from 20 to 108.
             // The header metadata stays intact, so parsing reaches the index region, where 50 of
             // the announced 2^62 bytes exist.
             std::vector<unsigned char> value;
             mxfutil::externalize(value, large, true);
             return std::string(value.begin(), value.end());
         }()), "incorrect indexByteCount"},
        {"pack of 2^50 bytes", hugePack, "thrown"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Split split;
        split.parse(row.bytes);
        if (row.thrown == "thrown")
            EXPECT_NE(split.thrown, "");
        else
            EXPECT_EQ(split.thrown, row.thrown);
        // The structure handler is closed as stopped in these rows, even though the parse ended in
        // an exception.
        EXPECT_EQ(split.structure.events.back(), "endStream stopped");
    }
}

} // namespace
