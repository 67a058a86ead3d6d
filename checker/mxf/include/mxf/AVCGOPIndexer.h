// AVCGOPIndexer: the index entries that a correct VBE index holds for AVC pictures, derived GOP by
// GOP from the parsed access units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <essence/AVCParser.h>
#include <klvmxf/MXFIndexTableSegment.h>

#include "mxf/CompactIndexEntries.h"

#include "mxf/MXFIndexCalculator.h"

namespace tamo::vantrel {

// Pictures are collected in decode order until the I picture that opens the next GOP; then their
// display order (by picture order count) gives each one its temporal reference within the GOP and
// the MPEG-2 style GOP arithmetic gives its entry.
class AVCGOPIndexer {
public:
    struct Picture {
        AVCAccessUnitInfo info;
        // Position in display order among the pictures indexed with it; written by flushPictures.
        std::size_t displayRank = 0;
        std::int64_t streamOffset = 0;
        std::vector<std::uint32_t> sliceOffsets;
    };

    // Beyond this many pictures waiting for the next GOP the list is indexed as it stands, so a
    // stream without a further GOP start cannot grow it without bound.
    static constexpr std::size_t MAX_PENDING_PICTURES = 1u << 16;

    // Entries are appended to segment's IndexEntryArray, which must outlive the indexer.
    explicit AVCGOPIndexer(MXFIndexTableSegment& segment) : segment_(&segment) {}
    // Entries are appended to entries, which must outlive the indexer.
    explicit AVCGOPIndexer(CompactIndexEntries& entries) : entries_(&entries) {}

    // Appends one access unit's picture; an I picture with picture order count 0 first indexes the
    // pictures before it. Throws util::assertion_failure from the GOP arithmetic (for an access unit
    // without slice: "expected MPEG-2 picture_coding_type").
    void addPicture(Picture picture);

    // Indexes the collected pictures: all of them, or all but a last one with picture order count 0,
    // which stays as the first of the next GOP. When the GOP arithmetic fails the pictures taken
    // leave the list all the same, those from the failed one on without entry, and the failure is
    // rethrown.
    void flushPictures(bool all);

    [[nodiscard]] std::vector<Picture> const& pictures() const { return pictures_; }

private:
    std::vector<Picture> pictures_;
    MPEGIndexer indexer_;
    // One of the two is set.
    MXFIndexTableSegment* segment_ = nullptr;
    CompactIndexEntries* entries_ = nullptr;
};

} // namespace tamo::vantrel
