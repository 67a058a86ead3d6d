// IndexSegmentStore: distinct index table segments found by fingerprint.
#include "mxf/IndexSegmentStore.h"

#include <utility>

namespace {

// FNV-1a over the fields sameIndexSegment compares, but the rationals (equal rationals may be written
// differently).
class SegmentFingerprint {
public:
    // Takes the value byte by byte from the low end using shifts, so the result does not depend on
    // the byte order of the machine. The width of the type counts too, as sizeof value bytes go
    // in.
    template <typename T>
    void add(T value)
    {
        for (std::size_t i = 0; i < sizeof value; ++i) {
            hash_ ^= static_cast<std::uint64_t>(static_cast<std::uint64_t>(value) >> (8 * i) & 0xff);
            hash_ *= 0x100000001b3ull;
        }
    }
    [[nodiscard]] std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

std::uint64_t segmentFingerprint(MXFIndexTableSegment const& s)
{
    SegmentFingerprint f;
    f.add(s.indexStartPosition);
    f.add(s.indexDuration);
    f.add(s.editUnitByteCount);
    f.add(s.indexSID);
    f.add(s.bodySID);
    f.add(s.sliceCount);
    f.add(s.posTableCount);
    // Hashing the length before the elements separates lists that would otherwise run together
    // into the same bytes.
    f.add(s.deltaEntryArray.size());
    for (MXFDeltaEntry const& d : s.deltaEntryArray) {
        f.add(d.posTableIndex);
        f.add(d.slice);
        f.add(d.elementDelta);
    }
    f.add(s.indexEntryArray.size());
    for (MXFIndexEntry const& e : s.indexEntryArray) {
        f.add(e.temporalOffset);
        f.add(e.keyFrameOffset);
        f.add(e.flags);
        f.add(e.streamOffset);
        f.add(e.sliceOffsets.size());
        for (std::uint32_t offset : e.sliceOffsets)
            f.add(offset);
        // Of a position table only the length goes in. Segments that differ just in the table's
        // values share a fingerprint and are told apart by sameIndexSegment().
        f.add(e.posTable.size());
    }
    return f.value();
}

} // namespace

CompactIndexSegment::CompactIndexSegment(MXFIndexTableSegment const& segment)
    : indexEditRate(segment.indexEditRate),
      indexStartPosition(segment.indexStartPosition),
      indexDuration(segment.indexDuration),
      editUnitByteCount(segment.editUnitByteCount),
      indexSID(segment.indexSID),
      bodySID(segment.bodySID),
      sliceCount(segment.sliceCount),
      posTableCount(segment.posTableCount),
      deltaEntryArray(segment.deltaEntryArray),
      indexEntryArray(segment.indexEntryArray)
{
}

// The scalars go first: they tell most segments apart.
bool sameIndexSegment(CompactIndexSegment const& a, MXFIndexTableSegment const& b)
{
    return a.indexStartPosition == b.indexStartPosition && a.indexDuration == b.indexDuration &&
           a.indexEditRate == b.indexEditRate && a.editUnitByteCount == b.editUnitByteCount &&
           a.indexSID == b.indexSID && a.bodySID == b.bodySID && a.sliceCount == b.sliceCount &&
           a.posTableCount == b.posTableCount && a.deltaEntryArray == b.deltaEntryArray &&
           a.indexEntryArray == b.indexEntryArray;
}

// Returns the number of an equal stored segment, or stores a copy and returns its new number; the
// flag tells whether it was new. Numbers are places in segments_.
IndexSegmentStore::Added IndexSegmentStore::add(MXFIndexTableSegment const& segment)
{
    std::uint64_t const fingerprint = segmentFingerprint(segment);
    auto const candidates = byFingerprint_.equal_range(fingerprint);
    // Different segments may share a fingerprint, so each candidate is compared in full. Taken
    // ones are passed over because their content has been moved out; an equal segment arriving
    // later is stored anew.
    for (auto it = candidates.first; it != candidates.second; ++it)
        if (!taken_[it->second] && sameIndexSegment(segments_[it->second], segment))
            return {it->second, false};
    segments_.emplace_back(segment);
    taken_.push_back(false);
    byFingerprint_.emplace(fingerprint, segments_.size() - 1);
    return {segments_.size() - 1, true};
}

// Moves the segment out but keeps its slot, so the other numbers stay valid. A number should be
// taken once, and the flag keeps add() from comparing against the emptied slot.
CompactIndexSegment IndexSegmentStore::take(std::size_t number)
{
    taken_[number] = true;
    return std::move(segments_[number]);
}
