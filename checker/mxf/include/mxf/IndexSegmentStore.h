// IndexSegmentStore: the distinct index table segments of one read, each kept once for every reader
// of the index (the check's rules and the index validator).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

#include <klvmxf/MXFIndexTableSegment.h>

#include "mxf/CompactIndexEntries.h"

// A kept segment: the fields the index check reads, with the entries in compact form.
struct CompactIndexSegment {
    CompactIndexSegment() = default;
    explicit CompactIndexSegment(MXFIndexTableSegment const& segment);

    MXFRational indexEditRate;
    std::int64_t indexStartPosition = 0;
    std::int64_t indexDuration = 0;
    std::uint32_t editUnitByteCount = 0;
    std::uint32_t indexSID = 0;
    std::uint32_t bodySID = 0;
    std::uint8_t sliceCount = 0;
    std::uint8_t posTableCount = 0;
    std::vector<MXFDeltaEntry> deltaEntryArray;
    CompactIndexEntries indexEntryArray;
};

// Segments equal in every field but InstanceUID, the optional flags and the stream positions are one
// segment: the first one added is kept. A segment is found by a fingerprint of the compared fields, so
// a file of many segments costs one comparison per segment added, not one per segment kept.
class IndexSegmentStore {
public:
    struct Added {
        std::size_t number; // the segment's number, in order of first appearance
        bool added;         // false: an equal segment was kept already
    };

    [[nodiscard]] Added add(MXFIndexTableSegment const& segment);
    [[nodiscard]] std::size_t size() const { return segments_.size(); }
    [[nodiscard]] CompactIndexSegment const& at(std::size_t number) const { return segments_[number]; }
    // Moves a segment out to a reader that keeps it after the read. Its number stays taken; a segment
    // added later that is equal to it is kept anew.
    [[nodiscard]] CompactIndexSegment take(std::size_t number);

private:
    // Grows in blocks: a segment is never moved while the file is read.
    std::deque<CompactIndexSegment> segments_;
    std::deque<bool> taken_;
    std::unordered_multimap<std::uint64_t, std::size_t> byFingerprint_;
};

// Whether two segments are one segment in the sense of IndexSegmentStore.
[[nodiscard]] bool sameIndexSegment(CompactIndexSegment const& a, MXFIndexTableSegment const& b);
