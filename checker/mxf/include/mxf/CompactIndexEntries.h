// CompactIndexEntries: index entries kept in 12 bytes each, with the slice offsets and PosTable
// rationals of every entry in shared arrays, for indexes of any duration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include <klvmxf/MXFIndexEntry.h>

// The fields of an index entry but its slice offsets and PosTable: 12 bytes, the offset aligned to 4
// (read by value only).
#pragma pack(push, 4)
struct CompactIndexEntry {
    std::int64_t streamOffset = 0;
    std::int8_t temporalOffset = 0;
    std::int8_t keyFrameOffset = 0;
    std::uint8_t flags = 0;
};
#pragma pack(pop)
static_assert(sizeof(CompactIndexEntry) == 12, "an index entry kept per edit unit");

// The fixed fields grow in blocks (no copy of the whole list, no spare half). While every entry has the
// slice and PosTable counts of the first one the arrays hold those counts per entry; an entry with
// other counts adds a start per entry.
class CompactIndexEntries {
public:
    CompactIndexEntries() = default;
    explicit CompactIndexEntries(std::vector<MXFIndexEntry> const& entries);

    void push_back(MXFIndexEntry const& entry);

    [[nodiscard]] std::size_t size() const { return fixed_.size(); }
    [[nodiscard]] bool empty() const { return fixed_.empty(); }
    [[nodiscard]] CompactIndexEntry const& operator[](std::size_t i) const { return fixed_[i]; }
    [[nodiscard]] CompactIndexEntry const& front() const { return fixed_.front(); }
    [[nodiscard]] std::size_t sliceCount(std::size_t i) const { return sliceStart(i + 1) - sliceStart(i); }
    [[nodiscard]] std::uint32_t sliceOffset(std::size_t i, std::size_t slice) const
    {
        return slices_[sliceStart(i) + slice];
    }
    // Entry i in its full form.
    [[nodiscard]] MXFIndexEntry entry(std::size_t i) const;
    [[nodiscard]] std::vector<MXFIndexEntry> entries() const;

    [[nodiscard]] bool operator==(std::vector<MXFIndexEntry> const& entries) const;

private:
    [[nodiscard]] std::size_t sliceStart(std::size_t i) const
    {
        return sliceStarts_.empty() ? i * slicesEach_ : sliceStarts_[i];
    }
    [[nodiscard]] std::size_t posStart(std::size_t i) const
    {
        return posStarts_.empty() ? i * posEach_ : posStarts_[i];
    }

    std::deque<CompactIndexEntry> fixed_;
    // Empty vectors allocate nothing: a segment without slices costs only the block list above.
    std::vector<std::uint32_t> slices_;
    std::vector<MXFRational> pos_;
    std::size_t slicesEach_ = 0;
    std::size_t posEach_ = 0;
    // Empty while every entry has the counts above; otherwise size() + 1 starts each.
    std::vector<std::size_t> sliceStarts_;
    std::vector<std::size_t> posStarts_;
};
