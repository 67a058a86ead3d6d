// Tests of MXFPartialReader, mxfutil::readRandomIndex and the partition and random index factories.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/MXFPartialReader.h>
#include <klvmxf/MXFReader.h>
#include <klvmxf/MXFUtil.h>
#include <klvmxf_testing/MXFFixture.h>
#include <util/assertion.h>

#include "MXFReadWriteTestSupport.h"

namespace {

using rwtest::Lines;

// Keys in the dotted form the recorders print. The three differ only in the fourteenth byte: 02,
// 03 and 04.
std::string const HEADER_PARTITION = "06.0E.2B.34.02.05.01.01.0D.01.02.01.01.02.04.00";
std::string const BODY_PARTITION = "06.0E.2B.34.02.05.01.01.0D.01.02.01.01.03.04.00";
std::string const FOOTER_PARTITION = "06.0E.2B.34.02.05.01.01.0D.01.02.01.01.04.04.00";

// The partial reader over `bytes` with recorders on every output.
struct PartialRead {
    // The stream gets its own copy of the bytes, so a temporary string may be passed. The handlers
    // are set in the body, when all the members declared below exist.
    explicit PartialRead(std::string const& bytes) : in(bytes)
    {
        reader.setStream(in);
        reader.setStructureHandler(structure);
        reader.setMetadataHandler(metadata);
        reader.setIndexHandler(index);
        reader.setErrorHandler(errors);
    }

    // The events without the partition pack's values.
    Lines outline() const
    {
        Lines kept;
        // Cuts a startPartition line before " v ", where the pack's values begin. A line without
        // that mark stays whole, because find then gives npos.
        for (std::string const& event : events)
            kept.push_back(event.rfind("startPartition", 0) == 0 ? event.substr(0, event.find(" v ")) : event);
        return kept;
    }

    std::istringstream in;
    // Declared before the recorders because they are built on it and write into it. A copy of this
    // struct would have recorders that still write into the original's events.
    Lines events;
    rwtest::StructureRecorder structure{events};
    rwtest::KLVRecorder metadata{events, "metadata"};
    rwtest::IndexRecorder index{events};
    rwtest::RecordingErrorHandler errors;
    // Declared last, so it is destroyed first, while the stream and the handlers it was given
    // still exist.
    MXFPartialReader reader;
};

// Built once and shared by the tests, which work on copies. The offsets below and the positions in
// the expected events depend on its layout, so a change to threePartitions means adjusting them
// all.
std::string const FIXTURE = klvmxf_testing::buildMXFFixture(rwtest::threePartitions());
// Offsets of the body and footer partition packs in the fixture.
constexpr long long BODY_OFFSET = 3840;
constexpr long long FOOTER_OFFSET = 4864;

// The fixture without essence and without the body partition: the footer follows the header,
// its index segment right after its pack (KAG 1: no fill).
std::string headerAndFooter()
{
    klvmxf_testing::MXFFixture fixture = rwtest::threePartitions();
    // Removing the body moves the footer to index 1, which is the partition the KAG size is set on
    // below.
    fixture.partitions.erase(fixture.partitions.begin() + 1);
    fixture.partitions[0].essence.clear();
    fixture.partitions[1].value.kagSize = 1;
    return klvmxf_testing::buildMXFFixture(fixture);
}

TEST(MXFPartialReaderTest, ReadsOnePartitionWithoutEssenceOrAnythingOfTheNext)
{
    std::string const fill = "metadata individual 06.0E.2B.34.01.01.01.01.03.01.02.10.01.00.00.00 ";
    // The primer's 2222 bytes are 8 for count and item length plus 123 entries of 18. It ends at
    // 2498, and the fill value, 20 bytes further on at 2518, runs to 2560. The metadata ends at
    // 2816 = 256 + 2560, and the index segment follows as a decoded event, not as an item of the
    // metadata handler.
    Lines const headerEvents{
        "startStream",
        "startPartition " + HEADER_PARTITION,
        "metadata startStream 1 @ 256",
        "metadata pack 06.0E.2B.34.02.05.01.01.0D.01.02.01.01.05.01.00 2222 @ 276",
        "metadata end @ 2498",
        fill + "42 @ 2518",
        "metadata end @ 2560",
        "metadata local 06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.2F.00 26 @ 2580",
        "metadata end @ 2606",
        fill + "190 @ 2626",
        "metadata end @ 2816",
        "metadata endStream 0 @ 2816",
        "startIndex",
        "segment rate 25 1 start 0 duration 2 eubc 0 sid 2 1 deltas 0 entries 0/0/128/0 0/0/128/256",
        "endIndex",
        "endPartition " + HEADER_PARTITION,
    };
    // The footer has no header metadata, so not even a metadata startStream is expected. It is
    // kept without the outer startStream so that the case can put that in front.
    Lines const footerEvents{
        "startPartition " + FOOTER_PARTITION,
        "startIndex",
        "segment rate 25 1 start 0 duration 4 eubc 0 sid 2 1 deltas 0 entries 0/0/128/0 0/0/128/256 0/0/128/512 "
        "0/0/128/768",
        "endIndex",
        "endPartition " + FOOTER_PARTITION,
    };
    auto join = [](Lines a, Lines const& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::string const shortFile = headerAndFooter();
    struct Case {
        char const* name;
        std::string const& bytes;
        long long offset;
        Lines events;
    };
    // Each case ends with endStream 1, since the read stops at something that lies beyond the
    // wanted partition. Reading the random index pack up to the end of the file gives endStream 0
    // instead.
    Case const cases[] = {
        {"header, stopped by essence", FIXTURE, 0, join(headerEvents, {"endStream 1"})},
        {"body, stopped by essence", FIXTURE, BODY_OFFSET,
         {"startStream", "startPartition " + BODY_PARTITION, "endPartition " + BODY_PARTITION, "endStream 1"}},
        {"footer, stopped by the random index pack", FIXTURE, FOOTER_OFFSET,
         join(join({"startStream"}, footerEvents), {"endStream 1"})},
        // The footer's index segment, read before the reader can stop, reaches no handler, and
        // nor does the footer's end.
        {"header, stopped by the footer", shortFile, 0, join(headerEvents, {"endStream 1"})},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PartialRead read(c.bytes);
        EXPECT_TRUE(read.reader.readPartition(c.offset));
        EXPECT_EQ(read.outline(), c.events);
        EXPECT_EQ(read.errors.reports, Lines{});
        // Looking for the partition's end may run into the end of the data; the stream must still
        // come back without error flags.
        EXPECT_TRUE(read.in.good());
    }
}

TEST(MXFPartialReaderTest, ReadPartitionIsFalseWhereNoPartitionStarts)
{
    PartialRead read(FIXTURE);
    // One byte into the key, at the primer, before the start, exactly at the end and far beyond
    // it. The last needs the LL suffix, because shifting a 32-bit int by 40 is undefined. The same
    // reader is used throughout, so a state left over from one failure would upset the next
    // offset.
    for (long long offset : {1LL, 256LL, -5LL, static_cast<long long>(FIXTURE.size()), 1LL << 40}) {
        SCOPED_TRACE(offset);
        EXPECT_FALSE(read.reader.readPartition(offset));
        EXPECT_TRUE(read.in.good());
    }
    // The stream stays usable: the next read works.
    EXPECT_TRUE(read.reader.readPartition(0));
}

TEST(MXFPartialReaderTest, ReadRunInAlwaysReportsTheLengthAndLeavesTheStreamAtTheKey)
{
    for (std::string const& runIn : {std::string(), std::string("run-in")}) {
        SCOPED_TRACE(runIn);
        PartialRead read(runIn + FIXTURE);
        // Moves the stream away from the start, so the test passes only if readRunIn goes back to
        // the beginning itself.
        read.in.seekg(100);
        EXPECT_EQ(read.reader.readRunIn(), runIn.size());
        EXPECT_EQ(read.events, Lines{"runIn " + std::to_string(runIn.size())});
        char key[16];
        read.in.read(key, sizeof key);
        EXPECT_EQ(std::string(key, sizeof key), FIXTURE.substr(0, 16));
        // Offsets count from the start of the stream, run-in included: with the 6 bytes of
        // "run-in" the header partition is at 6, not 0.
        EXPECT_TRUE(read.reader.readPartition(static_cast<long long>(runIn.size())));
    }
    PartialRead none("no partition here");
    // The failure arrives twice, as a fatal report to the error handler and as an exception to the
    // caller.
    EXPECT_THROW(none.reader.readRunIn(), std::runtime_error);
    EXPECT_EQ(none.errors.reports, Lines{"fatal E_MXF_RUN_IN invalid run-in"});
}

TEST(MXFPartialReaderTest, ReadRIPGivesTheRandomIndexPackOrFalse)
{
    {
        PartialRead read(FIXTURE);
        EXPECT_TRUE(read.reader.readRIP());
        // The last four bytes hold the pack's overall length, 16 + 4 + 3 * 12 + 4 = 60. Going back
        // 60 from the file size of 5436 leads to the key at 5376.
        EXPECT_EQ(read.events, (Lines{"startStream", "randomIndex 1@0 1@3840 0@4864", "endStream 0"}));
    }
    // A length that points before the start, a stream too short for a length, a file whose end
    // is no random index pack, a length that points at a partition pack, a pack without entries:
    // false, no event, and the stream is usable again.
    std::string tooLong = FIXTURE;
    // Makes the length 0x7FFFFFFF, far more than the file holds. The literal has no zero byte; one
    // would end it early, which is why the tails below are appended from vectors.
    tooLong.replace(tooLong.size() - 4, 4, "\x7F\xFF\xFF\xFF");
    klvmxf_testing::MXFFixture withoutRIP = rwtest::threePartitions();
    withoutRIP.randomIndex = false;
    std::string const noRIP = klvmxf_testing::buildMXFFixture(withoutRIP);
    auto append = [](std::string bytes, std::vector<unsigned char> const& tail) {
        return bytes.append(tail.begin(), tail.end());
    };
    // Once the four length bytes are appended the file is noRIP.size() + 4 long, so this length
    // leads back exactly to FOOTER_OFFSET: a valid key, but of the wrong kind.
    std::string const toFooter
        = append(noRIP, klvmxf_testing::bigEndian(static_cast<std::uint32_t>(noRIP.size() + 4 - FOOTER_OFFSET)));
    // Key, BER length 4, then the overall length 16 + 4 + 4 alone.
    std::string const empty = append(noRIP, {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01,
                                             0x01, 0x11, 0x01, 0x00, 0x83, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x18});
    // The three shortest inputs have fewer than the four bytes a length takes. Cutting one byte
    // off the fixture shifts the last four bytes: the end of the offset 0x1300 and three zero
    // octets now read as length 0.
    std::string const cases[] = {tooLong, "", "\x01", "\x01\x02\x03", FIXTURE.substr(0, FIXTURE.size() - 1),
                                 noRIP, toFooter, empty};
    for (std::string const& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        PartialRead read(bytes);
        EXPECT_FALSE(read.reader.readRIP());
        EXPECT_EQ(read.events, Lines{});
        EXPECT_TRUE(read.in.good());
        read.in.seekg(0);
        // tellg gives -1 on a failed stream, so this also shows that the seek worked.
        EXPECT_EQ(read.in.tellg(), std::streampos(0));
        EXPECT_EQ(read.errors.reports, Lines{});
    }
}

TEST(MXFPartialReaderTest, ReadsNeedTheirHandlers)
{
    MXFPartialReader reader;
    // No stream is set yet, and each of the three reads has to refuse that on its own.
    EXPECT_THROW(reader.readRunIn(), util::assertion_failure);
    EXPECT_THROW(reader.readPartition(0), util::assertion_failure);
    EXPECT_THROW(reader.readRIP(), util::assertion_failure);
    std::istringstream in(FIXTURE);
    reader.setStream(in);
    try {
        // The stream is there now, so the missing structure handler is what is left to complain
        // about; the message is compared to tell the two failures apart.
        reader.readRIP();
        ADD_FAILURE() << "no structure handler accepted";
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: has structure handler");
    }
    // Without any handler a partition is still read through.
    EXPECT_TRUE(reader.readPartition(0));
    // Takes the reader back to having no stream, so the read that has just worked must fail again.
    reader.resetStream();
    EXPECT_THROW(reader.readPartition(0), util::assertion_failure);
}

TEST(MXFPartialReaderTest, FactoriesDecodePackValues)
{
    MXFPartitionValue value = klvmxf_testing::fixturePartitionValue(512, 1, 2);
    value.headerByteCount = 1024;
    value.essenceContainers = {KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x02, 0x0D, 0x01, 0x03, 0x01, 0x02,
                                      0x04, 0x60, 0x01)};
    std::vector<unsigned char> bytes;
    mxfutil::externalize(bytes, value, true);
    EXPECT_EQ(createMXFPartitionValue(bytes), value);
    // The value must be used up exactly: one byte left over is refused, not ignored.
    bytes.push_back(0);
    EXPECT_THROW((void)createMXFPartitionValue(bytes), util::assertion_failure);

    // 28 bytes: two entries and an overall length that must be 16 + 4 + 28 in form 0x83.
    for (std::uint32_t overall : {47u, 48u, 49u}) {
        SCOPED_TRACE(overall);
        // Each entry is a 4-byte number and an 8-byte offset, here 1 at 0 and 1 at 0x1000. That
        // makes 24 bytes, and the overall length appended below brings the value to 28.
        std::vector<unsigned char> rip = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x10, 0};
        std::vector<unsigned char> const length = klvmxf_testing::bigEndian(overall);
        rip.insert(rip.end(), length.begin(), length.end());
        if (overall != 48) {
            EXPECT_THROW((void)createMXFRandomIndex(rip, 0x83), util::assertion_failure);
            // With form 0 the overall length is not checked, so the same bytes that failed with
            // 0x83 still give both entries.
            EXPECT_EQ(createMXFRandomIndex(rip, 0).entries.size(), 2u);
            continue;
        }
        MXFRandomIndex const index = createMXFRandomIndex(rip, 0x83);
        ASSERT_EQ(index.entries.size(), 2u);
        EXPECT_EQ(index.entries[0], (MXFRandomIndex::Entry{1, 0}));
        EXPECT_EQ(index.entries[1], (MXFRandomIndex::Entry{1, 0x1000}));
    }
}

} // namespace
