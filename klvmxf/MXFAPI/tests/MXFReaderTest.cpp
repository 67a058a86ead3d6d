// Tests of MXFReader over fixture files: the chain it builds, run-in, KLV filter, failures, hostile bytes.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <klvmxf/DullKLVFilter.h>
#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/MXFPartialReader.h>
#include <klvmxf/MXFReader.h>
#include <klvmxf_testing/MXFFixture.h>

#include "MXFReadWriteTestSupport.h"

namespace {

using rwtest::Lines;

rwtest::DecodedRead readBytes(std::string const& bytes)
{
    std::istringstream in(bytes);
    return rwtest::readDecoded(in);
}

// The events that show the file's shape: partitions, header metadata, segments, edit units.
Lines outline(Lines const& events)
{
    Lines kept;
    for (std::string const& event : events) {
        for (char const* start : {"runIn", "startStream", "endStream", "startPartition", "endPartition", "randomIndex",
                                  "primer", "set", "segment", "startEditUnit"})
            if (event.rfind(start, 0) == 0) {
                // Cuts before the second space: "segment rate 25 1" becomes "segment rate". In an
                // event without spaces the inner find gives npos, npos + 1 wraps to 0, the outer
                // find gives npos too, and substr keeps the whole text, as for "startEditUnit".
                kept.push_back(event.substr(0, event.find(' ', event.find(' ') + 1)));
                break;
            }
    }
    return kept;
}

// The three pack keys as keyText prints them. They differ only in octet 13, counted from 0: 02, 03
// and 04.
std::string const HEADER = "06.0E.2B.34.02.05.01.01.0D.01.02.01.01.02.04.00";
std::string const BODY = "06.0E.2B.34.02.05.01.01.0D.01.02.01.01.03.04.00";
std::string const FOOTER = "06.0E.2B.34.02.05.01.01.0D.01.02.01.01.04.04.00";

TEST(MXFReaderTest, FixtureFileGivesEveryLevelWithoutReports)
{
    rwtest::DecodedRead const read = readBytes(klvmxf_testing::buildMXFFixture(rwtest::threePartitions()));
    EXPECT_EQ(read.failure, "");
    EXPECT_EQ(read.reports, Lines{});
    // outline() leaves only the first entry of the random index. The two "segment rate" lines are
    // the header's and the footer's; in the header, metadata and index come before the edit units.
    Lines const expected{"startStream",
                         "startPartition " + HEADER,
                         "primer 123",
                         "set 06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.2F.00",
                         "segment rate",
                         "startEditUnit",
                         "startEditUnit",
                         "endPartition " + HEADER,
                         "startPartition " + BODY,
                         "startEditUnit",
                         "startEditUnit",
                         "endPartition " + BODY,
                         "startPartition " + FOOTER,
                         "segment rate",
                         "endPartition " + FOOTER,
                         "randomIndex 1@0",
                         "endStream 0"};
    EXPECT_EQ(outline(read.events), expected);
}

TEST(MXFReaderTest, RunInIsReportedWhenPresentAndRefusedWhenNotAllowed)
{
    klvmxf_testing::MXFFixture fixture = rwtest::threePartitions();
    std::string const plain = klvmxf_testing::buildMXFFixture(fixture);
    fixture.runIn = "run-in";
    std::string const withRunIn = klvmxf_testing::buildMXFFixture(fixture);
    // The run-in is simply put in front, so the values inside the partition packs are the same in
    // both files and one list of structure events serves for both.
    ASSERT_EQ(withRunIn, "run-in" + plain);

    // The structure handler's share of the fixture's events.
    Lines structure;
    // The case loop below sets only a structure handler, so the events of the other levels are
    // taken out of the full read.
    for (std::string const& event : outline(readBytes(plain).events)) {
        if (event != "startEditUnit" && event.rfind("primer", 0) != 0 && event.rfind("set", 0) != 0
            && event.rfind("segment", 0) != 0)
            structure.push_back(event);
    }
    Lines withRunInEvent{"runIn 6"};
    withRunInEvent.insert(withRunInEvent.end(), structure.begin(), structure.end());

    struct Case {
        char const* name;
        std::string const& bytes;
        bool allowed;
        Lines events;
        std::string failure;
    };
    // In the refused case the run-in is read as the start of a key: 72.75.6E.2D.69.6E is "run-in"
    // in ASCII, and 06.0E.2B.34 are the first octets of the file's real first key. The stream's
    // end still reaches the handler, marked as stopped.
    Case const cases[] = {
        {"no run-in", plain, true, structure, ""},
        {"run-in", withRunIn, true, withRunInEvent, ""},
        {"no run-in, none allowed", plain, false, structure, ""},
        {"run-in, none allowed", withRunIn, false, {"startStream", "endStream 1"},
         "invalid SMPTE key - 72.75.6E.2D.69.6E.06.0E.2B.34"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.bytes);
        Lines events;
        rwtest::StructureRecorder recorder(events);
        MXFReader reader;
        reader.setStructureHandler(recorder);
        reader.setRunInAllowed(c.allowed);
        std::string failure;
        try {
            reader.parse(in);
        } catch (std::exception const& e) {
            failure = e.what();
        }
        EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure);
        EXPECT_EQ(outline(events), c.events);
    }
}

// Counts the top-level items that pass it.
class CountingFilter : public DullKLVFilter {
public:
    int items = 0;

    // Counts, then forwards to the base and returns its answer, so counting does not change what
    // is read. The two overrides below work the same way for the other kinds of item.
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override
    {
        ++items;
        return DullKLVFilter::startFixedLengthPack(key, length);
    }
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override
    {
        ++items;
        return DullKLVFilter::startLocalSet(key, length, tagType, lengthType);
    }
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override
    {
        ++items;
        return DullKLVFilter::startIndividualItem(key, length);
    }
};

TEST(MXFReaderTest, KLVFilterSeesEveryItemBeforeTheSplitter)
{
    std::string const bytes = klvmxf_testing::buildMXFFixture(rwtest::threePartitions());
    std::istringstream in(bytes);
    Lines events;
    rwtest::StructureRecorder structure(events);
    CountingFilter filter;
    MXFReader reader;
    reader.setStructureHandler(structure);
    reader.setKLVFilter(filter);
    reader.parse(in);
    EXPECT_EQ(events.back(), "endStream 0");
    // The same count from the KLV reader alone.
    CountingFilter direct;
    DullKLVHandler nothing;
    direct.setKLVHandler(nothing);
    std::istringstream again(bytes);
    GenericKLVReader(direct).parse(again, 0);
    EXPECT_EQ(filter.items, direct.items);
    // Guards against two counts that agree only because both are near zero. Four packages of four
    // items make 16, and three partition packs, two index segments and the random index pack bring
    // that to 22 before the header metadata.
    EXPECT_GT(filter.items, 20);
}

TEST(MXFReaderTest, StructureFaultsAreReportedAndReachTheCaller)
{
    // Not const, because one octet is patched below. Index 59 is the last and lowest octet of an
    // eight-octet big-endian count; that count is a multiple of the KAG of 256, so the octet was
    // 00 and 01 adds exactly one.
    std::string bytes = klvmxf_testing::buildMXFFixture(rwtest::threePartitions());
    // headerByteCount of the header pack (value offset 32 after the 20-byte key and length) one
    // byte too large: the region ends inside the next item.
    bytes[20 + 32 + 7] = '\x01';
    rwtest::DecodedRead const read = readBytes(bytes);
    EXPECT_EQ(read.failure, "incorrect headerByteCount");
    ASSERT_FALSE(read.reports.empty());
    EXPECT_EQ(read.reports.back(), "fatal E_MXF_PARTITION_STRUCTURE incorrect headerByteCount");
    EXPECT_EQ(read.events.back(), "endStream 1");
}

// Every kind of read over damaged bytes: each ends in a result, a report or an exception of the
// reader's own (the sanitizers catch anything else). A parse failure other than a broken contract
// has been reported first.
void readAllWays(std::string const& bytes)
{
    rwtest::DecodedRead const read = readBytes(bytes);
    if (!read.failure.empty() && read.failure.rfind("assertion failure", 0) != 0) {
        EXPECT_FALSE(read.reports.empty()) << read.failure;
    }

    std::istringstream in(bytes);
    Lines events;
    rwtest::StructureRecorder structure(events);
    // Accepts every value, so the damaged metadata is also read as raw KLV, next to the decoding
    // path that readBytes takes.
    rwtest::KLVRecorder metadata(events, "metadata", true);
    rwtest::IndexRecorder index(events);
    rwtest::RecordingErrorHandler errors;
    MXFPartialReader partial;
    partial.setStream(in);
    partial.setStructureHandler(structure);
    partial.setMetadataHandler(metadata);
    partial.setIndexHandler(index);
    partial.setErrorHandler(errors);
    // 0, 3840 and 4864 are multiples of the fixture's KAG of 256, while 7 falls inside the first
    // key. The answers are dropped since damaged bytes may give either, but nothing is caught
    // here, so an exception that leaves the partial reader fails the test.
    for (long long offset : {0LL, 3840LL, 4864LL, 7LL})
        partial.readPartition(offset);
    partial.readRIP();
    // After all these reads, even over empty or cut-off input, no end-of-file or failure flag may
    // be left on the caller's stream.
    EXPECT_TRUE(in.good());
}

TEST(MXFReaderTest, HostileBytesEndInResultsReportsOrExceptions)
{
    std::string const bytes = klvmxf_testing::buildMXFFixture(rwtest::threePartitions());
    // Visits each of the first 400 offsets, then every thirteenth to limit the run time: 399, 400,
    // 413. As 13 shares no factor with 256, the steps do not keep hitting the same places of the
    // KAG grid.
    for (std::size_t at = 0; at < bytes.size(); at += at < 400 ? 1 : 13) {
        SCOPED_TRACE(at);
        readAllWays(bytes.substr(0, at));
        // As a BER length, 7F is the largest short form and FF announces a long form of 127
        // octets. Where the file already holds the octet, the undamaged file is read.
        for (char octet : {'\x00', '\x7F', '\xFF'}) {
            std::string changed = bytes;
            changed[at] = octet;
            readAllWays(changed);
        }
        // Eight octets of all ones: the largest length, count or offset a field can claim.
        std::string huge = bytes;
        // Near the end fewer than eight octets are left to replace, so the string grows: three
        // octets before the end it becomes five longer. The substr below cuts it back to the
        // original size.
        huge.replace(at, 8, std::string(8, '\xFF'));
        readAllWays(huge.substr(0, bytes.size()));
    }
}

} // namespace
