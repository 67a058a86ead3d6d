// MXFIndexCalculator: edit units to stream offsets, and stream or file offsets to partitions.
#pragma once

#include <cstdint>
#include <vector>

#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFIndexTableSegment.h>
#include <klvmxf/MXFPartitionIndex.h>

// Works over a partition index and index table segments that its user owns, given at
// construction or filled by a parse through the two initializing handlers. With checkSorted the
// order of both is checked whenever they are set, and sorted data is binary-searched; otherwise
// the queries scan. Every failure is a util::assertion_failure ("partitions set", "index segments
// set", "valid partition key", "found partition for streamOffset", "found partition for
// fileOffset", "found edit unit in index", "valid CBE index segment", "valid CBE index start
// position") and changes nothing. The data must outlive the calculator and stay unchanged while
// it is asked.
class MXFIndexCalculator {
public:
    using Segments = std::vector<MXFIndexTableSegment>;

    class InitializingStructureHandler;
    class InitializingIndexHandler;

    // Neither partitions nor segments set yet.
    explicit MXFIndexCalculator(bool checkSorted);
    MXFIndexCalculator(MXFPartitionIndex const& partitions, Segments const& segments, bool checkSorted);
    virtual ~MXFIndexCalculator() = default;

    // The partition holding that offset of the body stream: the last entry of that bodySID whose
    // bodyOffset is not above it.
    [[nodiscard]] MXFPartitionIndex::Entry const& findPartition(std::uint32_t bodySID, std::uint64_t streamOffset) const;
    // The last partition whose file offset (runIn + byteOffset) is below the offset.
    [[nodiscard]] MXFPartitionIndex::Entry const& findPartition(std::uint64_t fileOffset) const;
    // The segment that indexes that edit unit of the body stream. A variable-size segment covers
    // only the edit units whose index entries it holds.
    [[nodiscard]] MXFIndexTableSegment const& findIndexTableSegment(std::uint32_t bodySID, std::int64_t position) const;
    // Offset of the edit unit in the body stream.
    [[nodiscard]] std::int64_t getStreamOffset(std::uint32_t bodySID, std::int64_t position) const;

    // Sets the data and recomputes its order flag (false unless checkSorted).
    void setPartitions(MXFPartitionIndex const& partitions);
    void setSegments(Segments const& segments);
    // Turns the order checks on or off and recomputes both flags for the data set.
    void setCheckSorted(bool checkSorted);

    [[nodiscard]] bool getCheckSorted() const { return checkSorted_; }
    [[nodiscard]] bool hasPartitions() const { return partitions_ != nullptr; }
    [[nodiscard]] bool hasSegments() const { return segments_ != nullptr; }
    [[nodiscard]] bool arePartitionsSorted() const { return partitionsSorted_; }
    [[nodiscard]] bool areSegmentsSorted() const { return segmentsSorted_; }

    // The order rules. Partitions: a footer may follow anything; otherwise nothing follows a
    // footer and (bodySID, bodyOffset) does not decrease. Every key compared must be a partition
    // key ("valid partition key"). Segments: bodySID does not decrease, and a segment of the same
    // bodySID does not both start and end before its predecessor.
    [[nodiscard]] static bool isSorted(std::vector<MXFPartitionIndex::Entry> const& entries);
    [[nodiscard]] static bool isSorted(Segments const& segments);
    // The file offset of a body stream offset in the partition that holds it:
    // runIn + byteOffset + packLength + headerByteCount + indexByteCount + streamOffset - bodyOffset.
    [[nodiscard]] static std::uint64_t getFileOffset(MXFPartitionIndex const& partitions,
                                                     MXFPartitionIndex::Entry const& entry, std::uint64_t streamOffset);
    // The file offset of the partition's first essence byte.
    [[nodiscard]] static std::uint64_t getEssenceFileOffset(MXFPartitionIndex const& partitions,
                                                            MXFPartitionIndex::Entry const& entry);

private:
    MXFPartitionIndex const& partitions() const;
    Segments const& segments() const;

    bool checkSorted_;
    MXFPartitionIndex const* partitions_ = nullptr;
    bool partitionsSorted_ = false;
    Segments const* segments_ = nullptr;
    bool segmentsSorted_ = false;
};

// Fills a partition index from structure events: runIn (0 when none comes before startStream),
// one entry per startPartition (byteOffset = the pack's thisPartition). At endStream the attached
// calculator, when there is one, is given the index.
class MXFIndexCalculator::InitializingStructureHandler : public MXFStructureHandler {
public:
    // Neither is owned; the calculator may be null.
    InitializingStructureHandler(MXFPartitionIndex& partitions, MXFIndexCalculator* calculator);

    void runIn(unsigned long long length) override;
    void startStream() override;
    void endStream(bool stopped) override;
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override;
    void endPartition(KLVKey const&) override {}
    void randomIndex(MXFRandomIndex const&) override {}

private:
    MXFPartitionIndex& partitions_;
    bool runInSeen_ = false;
    MXFIndexCalculator* calculator_;
};

// Collects index table segments: startIndex clears them, handle appends, endIndex gives them to
// the attached calculator, when there is one.
class MXFIndexCalculator::InitializingIndexHandler : public MXFIndexHandler {
public:
    // Neither is owned; the calculator may be null.
    InitializingIndexHandler(Segments& segments, MXFIndexCalculator* calculator);

    void startIndex() override;
    void endIndex() override;
    void handle(MXFIndexTableSegment const& segment) override;

private:
    Segments& segments_;
    MXFIndexCalculator* calculator_;
};
