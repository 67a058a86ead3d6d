// Tests of the do-nothing structure handler and the start-stream stopper.
#include <klvmxf/MXFHandlers.h>

#include <functional>

#include <gtest/gtest.h>

#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/StartStreamStopper.h>

namespace {

TEST(DullMXFStructureHandlerTest, AcceptsEveryEvent)
{
    DullMXFStructureHandler handler;
    MXFStructureHandler& structure = handler;
    structure.runIn(0);
    structure.startStream();
    structure.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, MXFPartitionValue(), 136);
    structure.endPartition(CLOSED_COMPLETE_HEADER_PARTITION);
    structure.randomIndex(MXFRandomIndex());
    structure.endStream(false);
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
