// Index arithmetic of the checker: the partitions of a stream as the reader reports them, their
// order, and the partition that holds a body offset; the index entries that MPEG-2 style GOPs call
// for; the key frame of an edit unit in a VBE index.
#pragma once

#include <cstdint>
#include <vector>

#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFIndexEntry.h>
#include <klvmxf/MXFIndexTableSegment.h>
#include <klvmxf/MXFPartitionIndex.h>

#include "mxf/IndexSegmentStore.h"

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

    // The index validator's segment list (not owned; null until set) and whether it is in order.
    void setSegments(std::vector<CompactIndexSegment> const* segments, bool ordered);
    [[nodiscard]] std::vector<CompactIndexSegment> const* segments() const { return segments_; }
    [[nodiscard]] bool segmentsOrdered() const { return segmentsOrdered_; }

private:
    bool orderChecksEnabled_ = false;
    MXFPartitionIndex const* partitions_ = nullptr;
    bool partitionsOrdered_ = false;
    std::vector<CompactIndexSegment> const* segments_ = nullptr;
    bool segmentsOrdered_ = false;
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

// What the indexer needs of one picture, eight bytes. The flags are 0 or non-zero (reference: bit 0).
struct MPEGPictureInfo {
    std::uint8_t sequenceHeader = 0; // a sequence header precedes the picture (AVC: an SPS)
    std::uint8_t closedGOP = 0;      // closed_gop of the last GOP header (AVC: IDR)
    std::uint8_t brokenLink = 0;     // broken_link of that GOP header
    std::uint8_t reference = 0;      // reference picture (MPEG-2: 0)
    std::uint8_t pictureCodingType = 0; // 1 I, 2 P, 3 B
    std::uint8_t reserved = 0;
    std::uint16_t temporalReference = 0;
};
static_assert(sizeof(MPEGPictureInfo) == 8);

// Scans one MPEG-2 picture element's payload [first, end) up to its first picture header, taking
// note of sequence and GOP headers on the way. Throws util::assertion_failure "valid MPEG-2
// group_of_pictures_header" or "valid MPEG-2 picture_header" for a header cut off by end, and
// "valid MPEG-2 frame buffer" when there is no picture start code.
[[nodiscard]] MPEGPictureInfo parseMPEG2PictureInfo(unsigned char const* first, unsigned char const* end);

// The GOP state of one stream of pictures in stored order, and the index entry that a correct
// index table holds for the latest picture. Positions are stored-order picture numbers from 0;
// every one is -1 before it is known. Constant memory, whatever the number of pictures.
class MPEGIndexer {
public:
    MPEGIndexer() = default;
    virtual ~MPEGIndexer() = default;

    // Advances by one picture. Throws util::assertion_failure "P-frames in order" for a P picture
    // displayed no later than the previous anchor, "expected MPEG-2 picture_coding_type" for a
    // type other than I, P or B; the state is then left as it was at the failed check.
    void addPicture(MPEGPictureInfo const& picture);

    // The entry of the latest picture: TemporalOffset, KeyFrameOffset and Flags; StreamOffset 0,
    // no slice offsets and no position table.
    [[nodiscard]] MXFIndexEntry indexEntry() const;

    [[nodiscard]] std::int64_t pictureCount() const { return pictureCount_; }
    [[nodiscard]] std::int64_t keyFrame() const { return keyFrame_; }
    [[nodiscard]] std::int64_t gopStart() const { return gopStart_; }
    [[nodiscard]] std::int64_t lastAnchor() const { return lastAnchor_; }
    [[nodiscard]] std::int64_t anchorDisplay() const { return anchorDisplay_; }
    [[nodiscard]] std::uint8_t flags() const { return flags_; }

private:
    std::int64_t pictureCount_ = -1;
    std::int64_t keyFrame_ = -1;
    std::int64_t gopStart_ = -1;
    std::int64_t lastAnchor_ = -1;
    std::int64_t anchorDisplay_ = -1;
    std::uint8_t flags_ = 0;
};

// The stored position of the key frame needed to present editUnit, looked up in the VBE segments
// of indexSID (of any IndexSID when it is 0): the entry of editUnit gives the stored position by
// its TemporalOffset, the entry there the key frame by its KeyFrameOffset. Throws
// util::assertion_failure "is VBE essence", "found index entry in index", "found edit unit in
// index", "temporalOffset in range", "keyFrameOffset in range" or "zero or negative keyFrameOffset".
[[nodiscard]] std::int64_t findKeyFrame(std::vector<MXFIndexTableSegment> const& segments, std::uint32_t indexSID,
                                        std::int64_t editUnit);
[[nodiscard]] std::int64_t findKeyFrame(std::vector<CompactIndexSegment> const& segments, std::uint32_t indexSID,
                                        std::int64_t editUnit);

} // namespace tamo::vantrel
