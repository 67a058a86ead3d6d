// Tests of the structure validator: its report table over variations of one good file, and its
// calling-order conditions.
#include <klvmxf/MXFStructureValidator.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/MXFFormatKeys.h>

#include "MXFStructureTestSupport.h"
#include "MXFTestSupport.h"

namespace {

using namespace structuretest;
using Strings = std::vector<std::string>;

// One partition as the tests feed it to the validator. The offset is where the pack really starts,
// counted without the run-in, and is kept apart from value.thisPartition so that a row can make a
// pack contradict its own position.
struct Partition {
    KLVKey key;
    MXFPartitionValue value;
    std::uint64_t offset;
    // Length of the whole pack, key and length field included. The layout of goodFile relies on
    // this default: 128 + 256 + 616 = 1000 is where the body partition starts, and 1000 + 128 +
    // 872 = 2000 is where the footer starts.
    std::uint64_t packLength = 128;
};
using Partitions = std::vector<Partition>;

// Header at 0 with 256 bytes of header metadata and 616 bytes of essence of body stream 1, body
// partition at 1000 with the next 872 bytes of it, footer at 2000 with 256 bytes of index table.
Partitions goodFile()
{
    MXFPartitionValue header;
    header.kagSize = 256;
    header.footerPartition = 2000;
    header.headerByteCount = 256;
    header.bodySID = 1;
    header.operationalPattern = OP1A_INTERNAL_STREAMABLE_MULTITRACK;
    // The later values start as copies, so version, kagSize, footerPartition and operational
    // pattern agree throughout the file. previousPartition stays 0 here, which is right because
    // the partition before this one starts at 0.
    MXFPartitionValue body = header;
    body.thisPartition = 1000;
    body.headerByteCount = 0;
    // The essence of stream 1 that the header partition already holds: 1000 - 128 - 256 = 616.
    body.bodyOffset = 616;
    MXFPartitionValue footer = body;
    footer.thisPartition = 2000;
    footer.previousPartition = 1000;
    // These four fields must agree in pairs: index bytes go with a non-zero indexSID, and bodySID
    // 0 goes with bodyOffset 0. The SID rows of the report table break one pair at a time.
    footer.indexByteCount = 256;
    footer.indexSID = 2;
    footer.bodySID = 0;
    footer.bodyOffset = 0;
    return {{CLOSED_COMPLETE_HEADER_PARTITION, header, 0},
            {CLOSED_COMPLETE_BODY_PARTITION, body, 1000},
            {COMPLETE_FOOTER_PARTITION, footer, 2000}};
}

// A validator wired to recorders on both sides. The member order matters: next is declared before
// validator because validator is constructed from it.
struct Validation {
    HandLocator locator;
    StructureRecorder next;
    MXFStructureValidator validator{next};
    RecordingErrorHandler errors;

    // Without the locator the validator still receives every event but cannot tell positions;
    // run() moves the locator either way.
    explicit Validation(bool withLocator = true)
    {
        validator.setErrorHandler(errors);
        if (withLocator)
            validator.setLocator(locator);
    }

    // The partitions in order with the locator after each pack, a random index pack listing them
    // after the first `ripAfter` of them (none when absent), and the end of the stream.
    void run(Partitions const& partitions, std::optional<std::size_t> ripAfter, std::uint64_t runIn = 0,
             bool stopped = false, std::function<void(MXFRandomIndex&)> const& changeRip = nullptr)
    {
        // A run-in of 0 is not announced at all, so the recorder sees no runIn event for such a
        // stream.
        if (runIn != 0)
            validator.runIn(runIn);
        // startStream checks that the locator stands right behind the announced run-in and fails
        // its "correct runIn" condition otherwise, so the position has to be set first.
        locator.position = std::streamoff(runIn);
        validator.startStream();
        MXFRandomIndex rip;
        // The loop makes one pass more than there are partitions, so that a random index pack can
        // also follow the last one.
        for (std::size_t i = 0; i <= partitions.size(); ++i) {
            // At this point rip lists exactly the partitions already sent. With 2 in the good file
            // it holds header and body, and the footer that follows is then out of order.
            if (ripAfter && *ripAfter == i) {
                // The change is made after the list is filled and before the validator sees it, so
                // a row can falsify or drop single entries.
                if (changeRip)
                    changeRip(rip);
                validator.randomIndex(rip);
            }
            if (i == partitions.size())
                break;
            Partition const& partition = partitions[i];
            // startPartition is called with the locator behind the pack, not at its start. For the
            // body partition after a run-in of 8 that is 8 + 1000 + 128 = 1136.
            locator.position = std::streamoff(runIn + partition.offset + partition.packLength);
            validator.startPartition(partition.key, partition.value, partition.packLength);
            validator.endPartition(partition.key);
            // Offsets in the index leave out the run-in, as thisPartition does. The good file
            // yields {1, 0}, {1, 1000} and {0, 2000}.
            rip.entries.push_back({partition.value.bodySID, partition.offset});
        }
        validator.endStream(stopped);
    }
};

// Each row changes a fresh good file and states the complete list of reports, so a surplus report
// fails the row just as a missing one does.
TEST(MXFStructureValidatorTest, ReportTable)
{
    using Change = std::function<void(Partitions&)>;
    // The inner lambda captures by value because major and minor no longer exist when it runs.
    // Only the header partition is changed, so a bad version is reported once and not three times.
    auto const version = [](unsigned major, unsigned minor) {
        return [=](Partitions& p) {
            p[0].value.majorVersion = std::uint16_t(major);
            p[0].value.minorVersion = std::uint16_t(minor);
        };
    };
    std::string const implemented = " (implemented 1.2-1.3)";
    std::string const runIn = "2 E_MXF_RUN_IN generalized operational pattern with run-in";
    std::string const noRip = "2 E_MXF_RIP missing random index or non-zero footerPartition in the header partition pack";
    struct Row {
        char const* name;
        Change change;
        Strings reports;
        // Three matches the partitions of the good file. A row that adds a partition must give 4,
        // or the added one would come after the random index; std::nullopt sends no random index.
        std::optional<std::size_t> ripAfter = 3;
        std::uint64_t runIn = 0;
        bool stopped = false;
        std::function<void(MXFRandomIndex&)> changeRip = nullptr;
    };
    Row const rows[] = {
        {"good file", [](Partitions&) {}, {}},
        // Run-in
        {"run-in before OP1a", [](Partitions&) {}, {runIn, runIn, runIn}, 3, 8},
        {"run-in before a specialized pattern",
         [](Partitions& p) {
             // All three packs have to change, since the pattern is checked per pack: the row
             // above gets its run-in report three times, once for each partition.
             for (Partition& partition : p)
                 partition.value.operationalPattern[12] = 0x10;
         },
         {}, 3, 8},
        // Versions
        {"version 1.3", version(1, 3), {}},
        {"version 1.4", version(1, 4), {"1 E_MXF_MINOR_VERSION later version - 1.4" + implemented}},
        {"version 1.1", version(1, 1), {"2 E_MXF_MINOR_VERSION earlier version - 1.1" + implemented}},
        {"version 1.0", version(1, 0), {"2 E_MXF_MINOR_VERSION earlier version - 1.0" + implemented}},
        {"version 2.0", version(2, 0), {"2 E_MXF_COMPATIBLE_VERSION incompatible version - 2.0" + implemented}},
        {"version 1.300", version(1, 300), {"2 E_MXF_COMPATIBLE_VERSION invalid version - 1.300" + implemented}},
        {"version 256.2", version(256, 2), {"2 E_MXF_COMPATIBLE_VERSION invalid version - 256.2" + implemented}},
        // KAG
        {"headerByteCount off the KAG", [](Partitions& p) { p[2].value.headerByteCount = 100; },
         {"1 E_MXF_HEADER_BYTE_COUNT_KAG headerByteCount is not a multiple of kagSize"}},
        {"indexByteCount off the KAG", [](Partitions& p) { p[2].value.indexByteCount = 100; },
         {"1 E_MXF_INDEX_BYTE_COUNT_KAG indexByteCount is not a multiple of kagSize"}},
        {"KAG 0",
         [](Partitions& p) {
             // A kagSize of 0 turns the multiple check off, so an indexByteCount of 100 passes
             // here although it is reported with kagSize 256.
             p[2].value.kagSize = 0;
             p[2].value.indexByteCount = 100;
         },
         {}},
        // SIDs
        {"indexSID without an index", [](Partitions& p) { p[0].value.indexSID = 3; },
         {"1 E_MXF_PARTITION_INDEX_SID inconsistent indexSID and indexByteCount"}},
        {"an index without indexSID", [](Partitions& p) { p[2].value.indexSID = 0; },
         {"1 E_MXF_PARTITION_INDEX_SID inconsistent indexSID and indexByteCount"}},
        {"bodyOffset without bodySID", [](Partitions& p) { p[2].value.bodyOffset = 5; },
         {"1 E_MXF_PARTITION_BODY_SID inconsistent bodySID and bodyOffset"}},
        {"bodySID in the footer", [](Partitions& p) { p[2].value.bodySID = 3; },
         {"1 E_MXF_PARTITION_BODY_SID non-zero bodySID in footer"}},
        // Offsets
        {"thisPartition", [](Partitions& p) { p[0].value.thisPartition = 5; },
         {"1 E_MXF_PARTITION_THIS_OFFSET incorrect thisPartition"}},
        {"previousPartition", [](Partitions& p) { p[1].value.previousPartition = 7; },
         {"1 E_MXF_PARTITION_PREVIOUS_OFFSET incorrect previousPartition"}},
        {"footerPartition of the footer", [](Partitions& p) { p[2].value.footerPartition = 1999; },
         {"1 E_MXF_PARTITION_FOOTER_OFFSET incorrect footerPartition"}},
        {"footerPartition changes",
         [](Partitions& p) { p[0].value.footerPartition = 1500; },
         {"1 E_MXF_PARTITION_FOOTER_OFFSET inconsistent footerPartition"}},
        {"footerPartition named elsewhere",
         [](Partitions& p) {
             // Header and body agree on 1500, so nothing is inconsistent until the footer turns up
             // at 2000. In the row above only the header says 1500, and the mismatch is already
             // reported at the body partition.
             p[0].value.footerPartition = 1500;
             p[1].value.footerPartition = 1500;
         },
         {"1 E_MXF_PARTITION_FOOTER_OFFSET incorrect previous footerPartition"}},
        {"bodyOffset of the body partition", [](Partitions& p) { p[1].value.bodyOffset = 600; },
         {"2 E_MXF_PARTITION_BODY_OFFSET incorrect bodyOffset"}},
        {"bodyOffset of the header partition", [](Partitions& p) { p[0].value.bodyOffset = 10; },
         {"2 E_MXF_PARTITION_BODY_OFFSET incorrect bodyOffset"}},
        {"essence of another body stream between",
         [](Partitions& p) {
             // Body stream 2 in the middle: stream 1 continues at 616 in the last body partition.
             Partition second = p[1];
             // The copy stays at 1000 and becomes the first partition of stream 2, hence
             // bodyOffset 0. Offsets are counted per stream, so its essence must not add to the
             // 616 bytes of stream 1.
             second.value.bodySID = 2;
             second.value.bodyOffset = 0;
             p.insert(p.begin() + 1, second);
             // The old body partition is now p[2]. It moves to 1500 but keeps bodyOffset 616, and
             // the links of both partitions behind the new one are adjusted so that only the
             // stream counting is tested.
             p[2].offset = 1500;
             p[2].value.thisPartition = 1500;
             p[2].value.previousPartition = 1000;
             p[3].value.previousPartition = 1500;
         },
         {}, 4},
        // Random index
        {"random index entry", [](Partitions&) {}, {"1 E_MXF_RIP_VALUE incorrect random index value"}, 3, 0, false,
         [](MXFRandomIndex& rip) { rip.entries[1].byteOffset = 999; }},
        {"random index too short", [](Partitions&) {}, {"1 E_MXF_RIP_VALUE incorrect random index value"}, 3, 0,
         false, [](MXFRandomIndex& rip) { rip.entries.pop_back(); }},
        {"no random index, footer named", [](Partitions&) {}, {}, std::nullopt},
        {"missing footer",
         [](Partitions& p) {
             // With the footer gone the other packs must name none. Since neither a random index
             // nor a footerPartition in the header tells where the partitions are, the end of the
             // stream is reported.
             p.pop_back();
             p[0].value.footerPartition = 0;
             p[1].value.footerPartition = 0;
         },
         {noRip}, std::nullopt},
        {"missing footer, stopped",
         [](Partitions& p) {
             p.pop_back();
             // The body pack still names 2000. That gives no report after a 0 in the header, so 0
             // is not held against a later value, and a stopped stream is not blamed for its
             // missing end.
             p[0].value.footerPartition = 0;
         },
         {}, std::nullopt, 0, true},
        // Order
        {"body partition first", [](Partitions& p) { p[0].key = OPEN_COMPLETE_BODY_PARTITION; },
         {"2 E_MXF_PARTITION_KIND missing header partition"}},
        {"second header partition", [](Partitions& p) { p[1].key = OPEN_INCOMPLETE_HEADER_PARTITION; },
         {"2 E_MXF_PARTITION_KIND unexpected header partition"}},
        {"partition after the footer",
         [](Partitions& p) {
             // The added partition is correct in itself: its offsets match its place, and its
             // bodyOffset of 616 + 872 = 1488 continues stream 1. That leaves its place after the
             // footer as the only thing to report.
             Partition last = p[1];
             last.offset = 2500;
             last.value.thisPartition = 2500;
             last.value.previousPartition = 2000;
             last.value.bodyOffset = 616 + 872;
             p.push_back(last);
         },
         {"2 E_MXF_PARTITION_KIND unexpected partition"}, 4},
        {"partition after the random index", [](Partitions&) {}, {"2 E_MXF_RIP unexpected partition"}, 2},
        {"random index before any partition", [](Partitions& p) { p.clear(); },
         {"2 E_MXF_RIP unexpected random index"}, 0},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Partitions partitions = goodFile();
        row.change(partitions);
        // A new validator and new recorders per row keep reports and partition history of one row
        // out of the next.
        Validation validation;
        validation.run(partitions, row.ripAfter, row.runIn, row.stopped, row.changeRip);
        EXPECT_EQ(validation.errors.lines(), row.reports);
    }
}

TEST(MXFStructureValidatorTest, WithoutLocatorOnlyOffsetsGoUnchecked)
{
    Partitions partitions = goodFile();
    // The offset faults set here, thisPartition and bodyOffset, and the emptied random index below
    // must go unreported. The version and the KAG fault need no position, so they must still
    // appear.
    partitions[0].value.thisPartition = 5;
    partitions[1].value.bodyOffset = 1;
    partitions[0].value.minorVersion = 4;
    partitions[2].value.headerByteCount = 100;
    Validation validation(false);
    validation.run(partitions, 3, 0, false, [](MXFRandomIndex& rip) { rip.entries.clear(); });
    EXPECT_EQ(validation.errors.lines(),
              (Strings{"1 E_MXF_MINOR_VERSION later version - 1.4 (implemented 1.2-1.3)",
                       "1 E_MXF_HEADER_BYTE_COUNT_KAG headerByteCount is not a multiple of kagSize"}));
}

// Events are forwarded unchanged, and a new stream starts from nothing.
TEST(MXFStructureValidatorTest, ForwardsEveryEventAndResetsPerStream)
{
    Validation validation;
    Partitions const partitions = goodFile();
    // The run-in of 8 before OP1a makes this first run report three errors; the second run has no
    // run-in.
    validation.run(partitions, 3, 8);
    // The locator is forgotten at endStream.
    validation.validator.setLocator(validation.locator);
    validation.run(partitions, 3);
    // The three reports are those of the first run. The second run adds none, which shows that
    // neither the run-in nor the earlier partitions are carried over.
    EXPECT_EQ(validation.errors.lines(), Strings(3, "2 E_MXF_RUN_IN generalized operational pattern with run-in"));
    Strings const once = {"startStream",          "startPartition header 128", "endPartition header",
                          "startPartition body 128", "endPartition body",      "startPartition footer 128",
                          "endPartition footer",  "randomIndex 3",             "endStream"};
    Strings expected = {"runIn 8"};
    expected.insert(expected.end(), once.begin(), once.end());
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(validation.next.events, expected);
    // Two runs of three partitions. Index 3 is the header of the second run, so index 4 is its
    // body partition.
    ASSERT_EQ(validation.next.values.size(), 6u);
    EXPECT_EQ(validation.next.values[4], partitions[1].value);
}

TEST(MXFStructureValidatorTest, CallingOrderConditions)
{
    using mxftest::assertionText;
    using mxftest::failed;
    MXFPartitionValue const value = goodFile()[0].value;
    Validation validation;
    MXFStructureValidator& v = validation.validator;
    auto const header = CLOSED_COMPLETE_HEADER_PARTITION;
    auto const footer = COMPLETE_FOOTER_PARTITION;

    // Nothing but a started stream accepts partitions or a random index, so both calls fail on the
    // idle validator.
    EXPECT_EQ(assertionText([&] { v.startPartition(header, value, 128); }), failed("before partition"));
    EXPECT_EQ(assertionText([&] { v.randomIndex(MXFRandomIndex()); }), failed("before random index"));
    validation.locator.position = 5;
    // The locator stands at 5 but no run-in was announced, so the positions disagree.
    EXPECT_EQ(assertionText([&] { v.startStream(); }), failed("correct runIn"));
    // endStream clears the failed start. It also drops the locator, which is why the locator is
    // set again before the run-in is announced, this time with the matching 5.
    v.endStream(true);
    v.setLocator(validation.locator);
    v.runIn(5);
    EXPECT_EQ(assertionText([&] { v.runIn(5); }), failed("before run-in"));
    v.startStream();
    EXPECT_EQ(assertionText([&] { v.startStream(); }), failed("before start"));
    EXPECT_EQ(assertionText([&] { v.endPartition(header); }), failed("in partition"));
    EXPECT_EQ(assertionText([&] { v.startPartition(PRIMER, value, 128); }), failed("is partition"));
    // Behind the pack of the header partition: run-in 5 + pack length 128.
    validation.locator.position = 133;
    v.startPartition(header, value, 128);
    // The count is taken while the header partition is open, to show below that calls which fail a
    // condition are not passed on to the next handler.
    std::size_t const forwarded = validation.next.events.size();
    EXPECT_EQ(assertionText([&] { v.startPartition(header, value, 128); }), failed("before partition"));
    EXPECT_EQ(assertionText([&] { v.randomIndex(MXFRandomIndex()); }), failed("before random index"));
    EXPECT_EQ(assertionText([&] { v.endPartition(footer); }), failed("is header or body partition"));
    EXPECT_EQ(validation.next.events.size(), forwarded);
    // This succeeds only because the three failed calls before it left the header partition open.
    v.endPartition(header);
    // The header's value is reused and the locator is not moved, so the pack does not fit a
    // footer. Such faults in the data go to the error handler, not to an assertion, and this test
    // does not look at them.
    v.startPartition(footer, value, 128);
    EXPECT_EQ(assertionText([&] { v.endPartition(PRIMER); }), failed("valid partition key"));
    EXPECT_EQ(assertionText([&] { v.endPartition(CLOSED_COMPLETE_BODY_PARTITION); }), failed("is footer partition"));
    v.endPartition(footer);
    // endStream is accepted in any state and leaves the validator idle.
    v.endStream(true);
    validation.locator.position = 0;
    // Starting again without a run-in works only from the idle state; an assertion thrown here
    // would fail the test.
    v.startStream();
    v.endStream(true);
}

} // namespace
