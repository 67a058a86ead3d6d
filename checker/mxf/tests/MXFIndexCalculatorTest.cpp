// Tests of the partition arithmetic: recording, the order scan and findPartition.
#include "mxf/MXFIndexCalculator.h"

#include <string>

#include <gtest/gtest.h>

#include <klvmxf/MXFPartitionKeys.h>
#include <util/assertion.h>

namespace {

using tamo::vantrel::MXFIndexCalculator;
using tamo::vantrel::partitionsSortedUntil;

MXFPartitionValue partitionValue(std::uint32_t bodySID, std::uint64_t bodyOffset, std::uint64_t thisPartition)
{
    MXFPartitionValue value;
    value.bodySID = bodySID;
    value.bodyOffset = bodyOffset;
    value.thisPartition = thisPartition;
    return value;
}

struct Partition {
    KLVKey key;
    std::uint32_t bodySID;
    std::uint64_t bodyOffset;
};

// Feeds the partitions through the handler as a reader would and links the calculator.
class PartitionFixture : public ::testing::Test {
protected:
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
    MXFIndexCalculator::InitializingStructureHandler handler{&index, &calculator};
};

std::vector<Partition> const ORDERED{
    {CLOSED_COMPLETE_HEADER_PARTITION, 0, 0},
    {CLOSED_COMPLETE_BODY_PARTITION, 1, 0},
    {CLOSED_COMPLETE_BODY_PARTITION, 1, 1000},
    {COMPLETE_FOOTER_PARTITION, 0, 0},
};

TEST_F(PartitionFixture, RecordsPartitionsAndRunIn)
{
    handler.runIn(64);
    read(ORDERED);
    EXPECT_EQ(index.runIn, 64);
    ASSERT_EQ(index.entries.size(), 4u);
    EXPECT_EQ(index.entries[2].byteOffset, 2000u);
    EXPECT_EQ(index.entries[2].packLength, 120u);
    EXPECT_EQ(index.entries[2].value.bodyOffset, 1000u);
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
    EXPECT_EQ(partitionsSortedUntil(index.entries.begin(), index.entries.end()), index.entries.begin() + 3);
    EXPECT_FALSE(calculator.partitionsOrdered());
    EXPECT_EQ(&calculator.findPartition(1, 1500), &index.entries[3]);
    EXPECT_EQ(&calculator.findPartition(1, 10), &index.entries[1]);
}

TEST_F(PartitionFixture, OrderScanTable)
{
    struct Row {
        char const* name;
        std::vector<Partition> partitions;
        std::ptrdiff_t breaksAt; // -1: in order
    };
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
        EXPECT_EQ(until - index.entries.begin(),
                  row.breaksAt < 0 ? std::ptrdiff_t(index.entries.size()) : row.breaksAt);
        EXPECT_EQ(calculator.partitionsOrdered(), row.breaksAt < 0);
    }
}

TEST_F(PartitionFixture, InvalidKeysFailWhenExamined)
{
    auto withOctet = [](std::size_t octet, unsigned char value) {
        KLVKey key = CLOSED_COMPLETE_BODY_PARTITION;
        key[octet] = value;
        return key;
    };
    KLVKey const keys[] = {withOctet(14, 0x00), withOctet(14, 0x05), withOctet(7, 0x00), withOctet(13, 0x05)};
    for (KLVKey const& key : keys) {
        SCOPED_TRACE(::testing::PrintToString(key));
        try {
            read({ORDERED[0], {key, 1, 0}});
            ADD_FAILURE() << "no exception";
        } catch (util::assertion_failure const& failure) {
            EXPECT_STREQ(failure.what(), "assertion failure: valid partition key");
        }
    }
}

TEST_F(PartitionFixture, WithoutOrderChecksEveryRecordIsExamined)
{
    read(ORDERED, false);
    EXPECT_FALSE(calculator.partitionsOrdered());
    EXPECT_EQ(&calculator.findPartition(1, 1500), &index.entries[2]);
}

TEST(MXFIndexCalculator, FindPartitionBeforeStreamEndFails)
{
    MXFIndexCalculator calculator;
    try {
        (void)calculator.findPartition(1, 0);
        ADD_FAILURE() << "no exception";
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: partitions set");
    }
}

} // namespace
