// Tests of the do-nothing structure handler and the start-stream stopper.
#include <klvmxf/MXFHandlers.h>

#include <functional>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/MXFPartialReader.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf_testing/MXFFixture.h>
#include <klvmxf/StartStreamStopper.h>

namespace {

// A handler that wants one event derives from the dull one: the random index pack of a written
// file reaches it through a read that also delivers the stream events the dull base takes.
TEST(DullMXFStructureHandlerTest, ADerivedHandlerGetsItsOneEventAndTheRestAreTaken)
{
    class RandomIndexOnly : public DullMXFStructureHandler {
    public:
        void randomIndex(MXFRandomIndex const& index) override { packs.push_back(index.entries.size()); }
        std::vector<std::size_t> packs;
    };
    klvmxf_testing::MXFFixture fixture;
    klvmxf_testing::MXFFixturePartition header;
    header.key = CLOSED_COMPLETE_HEADER_PARTITION;
    header.value = klvmxf_testing::fixturePartitionValue(1, 0, 0);
    klvmxf_testing::MXFFixturePartition footer = header;
    footer.key = COMPLETE_FOOTER_PARTITION;
    fixture.partitions = {header, footer};
    std::istringstream in(klvmxf_testing::buildMXFFixture(fixture));

    RandomIndexOnly handler;
    EXPECT_TRUE(mxfutil::readRandomIndex(in, handler));
    EXPECT_EQ(handler.packs, std::vector<std::size_t>{2});
    // Every operation of the dull base is there to be called and does nothing.
    MXFStructureHandler& structure = handler;
    structure.runIn(0);
    structure.startStream();
    structure.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, MXFPartitionValue(), 136);
    structure.endPartition(CLOSED_COMPLETE_HEADER_PARTITION);
    structure.endStream(false);
    EXPECT_EQ(handler.packs.size(), 1u);
}

TEST(StartStreamStopperTest, OnlyStartStreamRaisesTheFlag)
{
    bool stop = false;
    mxfutil::StartStreamStopper stopper(stop);
    KLVHandler& handler = stopper;
    unsigned long long offset = 0;
    unsigned long long size = 4;
    unsigned char* buffer = nullptr;
    unsigned char const bytes[4] = {};
    std::function<void()> const others[] = {
        [&] { handler.changeBERLengthForm(0x83); },
        [&] { EXPECT_FALSE(handler.startIndividualItem(PRIMER, 4)); },
        [&] { handler.endIndividualItem(PRIMER); },
        [&] { EXPECT_FALSE(handler.startFixedLengthPack(PRIMER, 4)); },
        [&] { handler.endFixedLengthPack(PRIMER); },
        [&] { EXPECT_FALSE(handler.startLocalSet(INDEX_TABLE_SEGMENT, 4, klvutil::TWO_OCTET_TAG, klvutil::TWO_OCTET_LENGTH)); },
        [&] { EXPECT_FALSE(handler.wantsValue(4, offset, size, buffer)); },
        [&] { handler.value(bytes, 4); },
        [&] { handler.endStream(false); },
    };
    for (auto const& event : others)
        event();
    EXPECT_FALSE(stop);
    handler.startStream(false);
    EXPECT_TRUE(stop);
    handler.endStream(true);
    EXPECT_TRUE(stop);
}

} // namespace
