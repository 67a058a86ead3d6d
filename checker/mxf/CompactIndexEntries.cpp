// CompactIndexEntries: index entries in blocks of fixed fields and shared arrays.
#include "mxf/CompactIndexEntries.h"

// Stores index entries as one row of scalar fields per entry, plus two shared arrays that hold the
// slice offsets and position tables end to end. While the entries have the same counts as the
// first, an entry's range in those arrays follows from its number times the count. The first entry
// that differs makes push_back() write explicit start offsets for the entries so far, and later
// entries extend them. entry() and entries() build full entries back from these parts, while the
// comparison works on the parts directly. The reservation here is sized by the first entry alone.
CompactIndexEntries::CompactIndexEntries(std::vector<MXFIndexEntry> const& entries)
{
    if (!entries.empty()) {
        slices_.reserve(entries.size() * entries.front().sliceOffsets.size());
        pos_.reserve(entries.size() * entries.front().posTable.size());
    }
    for (MXFIndexEntry const& entry : entries)
        push_back(entry);
}

void CompactIndexEntries::push_back(MXFIndexEntry const& entry)
{
    if (fixed_.empty()) {
        slicesEach_ = entry.sliceOffsets.size();
        posEach_ = entry.posTable.size();
    }
    bool const regular = sliceStarts_.empty() && entry.sliceOffsets.size() == slicesEach_ &&
                         entry.posTable.size() == posEach_;
    if (!regular && sliceStarts_.empty()) {
        // The bound is inclusive because the starts number one more than the entries. Three
        // regular entries of two slices give 0, 2, 4, 6, and 6 is where the irregular entry
        // begins.
        for (std::size_t i = 0; i <= fixed_.size(); ++i) {
            sliceStarts_.push_back(i * slicesEach_);
            posStarts_.push_back(i * posEach_);
        }
    }
    fixed_.push_back({entry.streamOffset, entry.temporalOffset, entry.keyFrameOffset, entry.flags});
    slices_.insert(slices_.end(), entry.sliceOffsets.begin(), entry.sliceOffsets.end());
    pos_.insert(pos_.end(), entry.posTable.begin(), entry.posTable.end());
    // Once starts exist, even an entry with the usual counts appends its end, which is the next
    // entry's start.
    if (!sliceStarts_.empty()) {
        sliceStarts_.push_back(slices_.size());
        posStarts_.push_back(pos_.size());
    }
}

// The number must be below size(); it is not checked here.
MXFIndexEntry CompactIndexEntries::entry(std::size_t i) const
{
    CompactIndexEntry const& fixed = fixed_[i];
    MXFIndexEntry entry;
    entry.temporalOffset = fixed.temporalOffset;
    entry.keyFrameOffset = fixed.keyFrameOffset;
    entry.flags = fixed.flags;
    entry.streamOffset = fixed.streamOffset;
    entry.sliceOffsets.assign(slices_.begin() + static_cast<std::ptrdiff_t>(sliceStart(i)),
                              slices_.begin() + static_cast<std::ptrdiff_t>(sliceStart(i + 1)));
    entry.posTable.assign(pos_.begin() + static_cast<std::ptrdiff_t>(posStart(i)),
                          pos_.begin() + static_cast<std::ptrdiff_t>(posStart(i + 1)));
    return entry;
}

std::vector<MXFIndexEntry> CompactIndexEntries::entries() const
{
    std::vector<MXFIndexEntry> all;
    all.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        all.push_back(entry(i));
    return all;
}

bool CompactIndexEntries::operator==(std::vector<MXFIndexEntry> const& entries) const
{
    if (entries.size() != size())
        return false;
    for (std::size_t i = 0; i < size(); ++i) {
        MXFIndexEntry const& other = entries[i];
        CompactIndexEntry const& fixed = fixed_[i];
        // The counts are compared before the loops below, which then stay inside this entry's
        // ranges.
        if (fixed.temporalOffset != other.temporalOffset || fixed.keyFrameOffset != other.keyFrameOffset ||
            fixed.flags != other.flags || fixed.streamOffset != other.streamOffset ||
            other.sliceOffsets.size() != sliceCount(i) || other.posTable.size() != posStart(i + 1) - posStart(i))
            return false;
        for (std::size_t k = 0; k < other.sliceOffsets.size(); ++k)
            if (other.sliceOffsets[k] != sliceOffset(i, k))
                return false;
        for (std::size_t k = 0; k < other.posTable.size(); ++k)
            if (!(other.posTable[k] == pos_[posStart(i) + k]))
                return false;
    }
    return true;
}
