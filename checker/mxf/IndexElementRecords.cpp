// The essence side of the index check: element keys and compact element positions.
#include "mxf/IndexElementRecords.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <boost/format.hpp>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFErrorCodes.h>
#include <util/assertion.h>

namespace {

// Packs ascending element positions and their key numbers into records that share layouts. add()
// gathers a group, and flush() turns it into a layout of key numbers and gaps plus a record with
// the start position and one gap held outside the layout. Groups that differ only in their start
// and largest gap can so share one layout. Cursors walk the records, and lookupElementKey() uses
// them to answer ascending positions and to report elements it had to skip. finish() has to follow
// the last add(), or the pending group is missing from the records.
template <typename T>
void appendBytes(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

} // namespace

std::uint8_t ElementKeyTable::lookupOrAdd(KLVKey const& key)
{
    // Few keys, and the common ones come first: a linear search beats any map here.
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key)
            return static_cast<std::uint8_t>(i);
    // Reached only when the search found nothing, so a full table still resolves the keys it
    // holds. The bound matters because the number is returned in one byte.
    util::assertion_check(keys_.size() < MAX_KEYS, "supported number of KLV Keys");
    keys_.push_back(key);
    return static_cast<std::uint8_t>(keys_.size() - 1);
}

void ElementRecords::startGroup() { flush(); }

void ElementRecords::add(std::int64_t position, std::uint8_t keyNumber)
{
    // Positions that do not rise are dropped, also across groups, as flush() leaves lastPosition_
    // alone. The unsigned gaps and the binary search over records both rely on strictly ascending
    // positions.
    if (position <= lastPosition_)
        return;
    // A group that is full is stored and the new element opens the next one, so a layout has at
    // most MAX_GROUP elements.
    if (groupPositions_.size() == MAX_GROUP)
        flush();
    groupPositions_.push_back(position);
    groupKeys_.push_back(keyNumber);
    lastPosition_ = position;
    ++elementCount_;
}

void ElementRecords::finish() { flush(); }

void ElementRecords::flush()
{
    std::size_t const count = groupPositions_.size();
    if (count == 0)
        return;
    // At the limit no further group layouts are made. Each element becomes a record of its own,
    // and the one-element layouts used for that add at most one layout per key number.
    if (layouts_.size() >= MAX_LAYOUTS) {
        addSingles();
        return;
    }

    // The largest gap stays in the record when it fits there.
    std::uint32_t freeGap = NO_FREE_GAP;
    std::uint64_t largest = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        auto const gap = static_cast<std::uint64_t>(groupPositions_[i + 1] - groupPositions_[i]);
        // The first gap is taken unconditionally and a tie keeps the earlier one. Positions 0, 10,
        // 110, 120 have the gaps 10, 100, 10, so freeGap becomes 1.
        if (freeGap == NO_FREE_GAP || gap > largest) {
            largest = gap;
            freeGap = static_cast<std::uint32_t>(i);
        }
    }
    // The record holds its gap in 32 bits. A larger one stays in the layout, where gaps have 64
    // bits.
    if (largest >= NO_FREE_GAP)
        freeGap = NO_FREE_GAP;

    // The key spells out the whole layout except the size of the free gap. With the same key
    // numbers, 0, 10, 110, 120 and 500, 510, 900, 910 give the same key; their records keep the
    // gaps 100 and 390.
    layoutKey_.clear();
    appendBytes(layoutKey_, freeGap);
    for (std::size_t i = 0; i < count; ++i) {
        layoutKey_.push_back(static_cast<char>(groupKeys_[i]));
        if (i + 1 < count && i != freeGap)
            appendBytes(layoutKey_, static_cast<std::uint64_t>(groupPositions_[i + 1] - groupPositions_[i]));
    }

    auto found = layoutNumbers_.find(layoutKey_);
    if (found == layoutNumbers_.end()) {
        Layout const layout{static_cast<std::uint32_t>(items_.size()), static_cast<std::uint32_t>(count), freeGap};
        for (std::size_t i = 0; i < count; ++i) {
            // The last element and the free gap store 0. advance() does not use either: it moves
            // to the next record or takes the gap from the record.
            std::uint64_t const gap = i + 1 < count && i != freeGap
                                          ? static_cast<std::uint64_t>(groupPositions_[i + 1] - groupPositions_[i])
                                          : 0;
            items_.push_back({gap, groupKeys_[i]});
        }
        layouts_.push_back(layout);
        found = layoutNumbers_.emplace(layoutKey_, static_cast<std::uint32_t>(layouts_.size() - 1)).first;
    }
    std::uint32_t const recordGap =
        freeGap == NO_FREE_GAP ? 0 : static_cast<std::uint32_t>(groupPositions_[freeGap + 1] - groupPositions_[freeGap]);
    records_.push_back({groupPositions_.front(), found->second, recordGap});
    groupPositions_.clear();
    groupKeys_.clear();
}

void ElementRecords::addSingles()
{
    for (std::size_t i = 0; i < groupPositions_.size(); ++i)
        records_.push_back({groupPositions_[i], singleLayout(groupKeys_[i]), 0});
    groupPositions_.clear();
    groupKeys_.clear();
}

std::uint32_t ElementRecords::singleLayout(std::uint8_t keyNumber)
{
    if (singleLayouts_.empty())
        singleLayouts_.assign(ElementKeyTable::MAX_KEYS, NO_FREE_GAP);
    // NO_FREE_GAP also marks a key number that has no one-element layout yet.
    if (singleLayouts_[keyNumber] == NO_FREE_GAP) {
        layouts_.push_back({static_cast<std::uint32_t>(items_.size()), 1, NO_FREE_GAP});
        items_.push_back({0, keyNumber});
        singleLayouts_[keyNumber] = static_cast<std::uint32_t>(layouts_.size() - 1);
    }
    return singleLayouts_[keyNumber];
}

ElementRecords::Cursor ElementRecords::cursorAt(std::size_t record) const
{
    Cursor cursor;
    cursor.record = record;
    if (record < records_.size())
        cursor.position = records_[record].position;
    return cursor;
}

ElementRecords::Cursor ElementRecords::begin() const { return cursorAt(0); }

ElementRecord ElementRecords::at(Cursor const& cursor) const
{
    Layout const& layout = layouts_[records_[cursor.record].layout];
    return {cursor.position, items_[layout.first + cursor.element].keyNumber};
}

void ElementRecords::advance(Cursor& cursor) const
{
    Record const& record = records_[cursor.record];
    Layout const& layout = layouts_[record.layout];
    if (cursor.element + 1 >= layout.count) {
        cursor = cursorAt(cursor.record + 1);
        return;
    }
    std::uint64_t const gap = cursor.element == layout.freeGap ? record.freeGap : items_[layout.first + cursor.element].gap;
    cursor.position += static_cast<std::int64_t>(gap);
    ++cursor.element;
}

// Counts the elements from the first cursor up to, but not including, the second, which must not
// lie before it. From element 1 of a three-element record to element 2 of the next record gives 2
// + 2 = 4.
std::uint64_t ElementRecords::countBetween(Cursor const& from, Cursor const& to) const
{
    if (from.record == to.record)
        return to.element - from.element;
    std::uint64_t count = layouts_[records_[from.record].layout].count - from.element;
    for (std::size_t r = from.record + 1; r < to.record; ++r)
        count += layouts_[records_[r].layout].count;
    return count + to.element;
}

// Returns the key of the element at the position and moves the cursor past it. Without such an
// element it returns a default key and leaves the cursor in place, so a later, higher position can
// still match. Positions must be asked for in ascending order, as the search goes forward only.
KLVKey ElementRecords::lookupElementKey(Cursor& cursor, ElementKeyTable const& keys, std::int64_t position,
                                        bool& missingReported, ErrorHandler* handler) const
{
    if (atEnd(cursor))
        return KLVKey();
    if (cursor.position == position) {
        KLVKey const key = keys.key(at(cursor).keyNumber);
        advance(cursor);
        return key;
    }

    // Positions ascend: look in the rest of the cursor's record, then in the last record that starts
    // at or before the position.
    Cursor found = cursor;
    advance(found);
    while (!atEnd(found) && found.record == cursor.record && found.position < position)
        advance(found);
    if (atEnd(found) || found.position > position)
        return KLVKey();
    if (found.position != position) {
        auto const first = records_.begin() + static_cast<std::ptrdiff_t>(cursor.record) + 1;
        // This finds the first record starting after the position, so the one before it is the
        // only record that can contain the position.
        auto const after = std::upper_bound(first, records_.end(), position,
                                            [](std::int64_t p, Record const& r) { return p < r.position; });
        if (after == first)
            return KLVKey();
        found = cursorAt(static_cast<std::size_t>(after - records_.begin()) - 1);
        while (!atEnd(found) && found.position < position)
            advance(found);
        if (atEnd(found) || found.position != position)
            return KLVKey();
    }

    if (!missingReported && handler != nullptr) {
        // The cursor's own element counts as skipped: with elements at 10, 20 and 30, a cursor at
        // 10 and a request for 30 give 2. The caller's flag limits this to one report, and it
        // stays unset while there is no handler.
        std::uint64_t const skipped = countBetween(cursor, found);
        handler->error(E_MXF_INDEX_CONSISTENT, (boost::format("%1% element(s) missing from index") % skipped).str());
        missingReported = true;
    }
    KLVKey const key = keys.key(at(found).keyNumber);
    cursor = found;
    advance(cursor);
    return key;
}
