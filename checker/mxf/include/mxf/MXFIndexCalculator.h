// Partition arithmetic of the checker: the partitions of a stream as the reader reports them, their
// order, and the partition that holds a body offset.
#pragma once

#include <cstdint>
#include <vector>

#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFPartitionIndex.h>

namespace tamo::vantrel {

using MXFPartitionEntries = std::vector<MXFPartitionIndex::Entry>;

// The first record of [first, last) that breaks the stream order of partitions: a record after a
// footer, or one whose BodySID, or BodyOffset under the same BodySID, is smaller than its
// predecessor's (a footer may follow anything). last when none breaks it, also for zero or one
// record. Throws util::assertion_failure "valid partition key" for an invalid key met on the way.
[[nodiscard]] MXFPartitionEntries::const_iterator partitionsSortedUntil(MXFPartitionEntries::const_iterator first,
                                                                        MXFPartitionEntries::const_iterator last);

class MXFIndexCalculator {
public:
    class InitializingStructureHandler;

    MXFIndexCalculator() = default;
    virtual ~MXFIndexCalculator() = default;

    // Off at construction; with it off the partitions never count as ordered and findPartition
    // examines every record.
    void setOrderChecksEnabled(bool enabled) { orderChecksEnabled_ = enabled; }
    [[nodiscard]] bool orderChecksEnabled() const { return orderChecksEnabled_; }

    // The partitions of the stream (not owned; null until a handler's endStream sets them), and
    // whether they appear in order.
    void setPartitions(MXFPartitionIndex const* partitions, bool ordered);
    [[nodiscard]] MXFPartitionIndex const* partitions() const { return partitions_; }
    [[nodiscard]] bool partitionsOrdered() const { return partitionsOrdered_; }

    // The last partition of the body stream whose BodyOffset is at most bodyOffset. Ordered
    // partitions are binary-searched, others examined from the last to the first. Throws
    // util::assertion_failure "partitions set" before the partitions are known, "valid partition
    // key" for an invalid key probed, and "found partition for streamOffset" when none fits.
    [[nodiscard]] MXFPartitionIndex::Entry const& findPartition(std::uint32_t bodySID, std::uint64_t bodyOffset) const;

private:
    bool orderChecksEnabled_ = false;
    MXFPartitionIndex const* partitions_ = nullptr;
    bool partitionsOrdered_ = false;
};

// Fills a partition index from the reader's structure events: the run-in length (0 when the stream
// has none), then one record per partition pack in stream order. At endStream it hands the index
// to the linked calculator, with the result of the order scan when order checks are enabled there.
// A record's byteOffset is the pack's ThisPartition, its packLength the reader's.
class MXFIndexCalculator::InitializingStructureHandler : public MXFStructureHandler {
public:
    // Neither is owned; index must outlive the handler, calculator may be null.
    InitializingStructureHandler(MXFPartitionIndex* index, MXFIndexCalculator* calculator);

    void runIn(unsigned long long length) override;
    void startStream() override;
    void endStream(bool stopped) override;
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override;
    void endPartition(KLVKey const& key) override;
    void randomIndex(MXFRandomIndex const& index) override;

private:
    MXFPartitionIndex* index_;
    MXFIndexCalculator* calculator_;
    bool runInSeen_ = false;
};

} // namespace tamo::vantrel
