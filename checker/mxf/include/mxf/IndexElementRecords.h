// The essence side of the index check: where every element, system metadata pack and disc-proxy
// item of a file starts, and its key, kept compactly enough for files of any duration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include <klvmxf/KLVKey.h>

class ErrorHandler;

// Key numbers in order of first appearance (0, 1, ...); keys that differ only in byte 7 share one
// number and the first key met is kept. At most 256 keys.
class ElementKeyTable {
public:
    static constexpr std::size_t MAX_KEYS = 256;

    // Throws util::assertion_failure "supported number of KLV Keys" for a 257th distinct key.
    [[nodiscard]] std::uint8_t lookupOrAdd(KLVKey const& key);
    [[nodiscard]] KLVKey const& key(std::uint8_t number) const { return keys_[number]; }
    [[nodiscard]] std::size_t size() const { return keys_.size(); }

private:
    std::vector<KLVKey> keys_;
};

// One element as the index check sees it: the file position of its key and its key number.
struct ElementRecord {
    std::int64_t position;
    std::uint8_t keyNumber;
};

// The elements of a file in stream order. Each edit unit costs one record: where its first element
// starts and the number of its layout, the element keys and the distances between them, which edit
// units of the same shape share. The one distance that differs most between edit units (the largest
// one, as a rule the picture) is kept in the record, so a layout covers every edit unit of one shape.
// When too many layouts exist, further elements are kept as one-element records.
class ElementRecords {
public:
    // Where the walk over the elements stands: a record, an element of its layout and that
    // element's position.
    struct Cursor {
        std::size_t record = 0;
        std::uint32_t element = 0;
        std::int64_t position = 0;
    };

    // Starts a new group (edit unit): the elements added next belong together.
    void startGroup();
    // Adds the element whose key starts at `position`. An element that does not start after the last
    // one added is not recorded.
    void add(std::int64_t position, std::uint8_t keyNumber);
    // Ends the group in progress; the records are complete after this.
    void finish();

    [[nodiscard]] bool empty() const { return records_.empty(); }
    [[nodiscard]] std::uint64_t count() const { return elementCount_; }
    // Position of the last element; meaningful only when not empty.
    [[nodiscard]] std::int64_t lastPosition() const { return lastPosition_; }
    [[nodiscard]] std::size_t recordCount() const { return records_.size(); }
    [[nodiscard]] std::size_t layoutCount() const { return layouts_.size(); }

    [[nodiscard]] Cursor begin() const;
    [[nodiscard]] bool atEnd(Cursor const& cursor) const { return cursor.record >= records_.size(); }
    [[nodiscard]] ElementRecord at(Cursor const& cursor) const;
    void advance(Cursor& cursor) const;

    // The key at exactly `position`, moving the cursor past it; the null key when no element after the
    // cursor starts there (the cursor then stays). Elements passed over on the way make the error
    // "%1% element(s) missing from index" once, while missingReported is false and handler is set.
    [[nodiscard]] KLVKey lookupElementKey(Cursor& cursor, ElementKeyTable const& keys, std::int64_t position,
                                          bool& missingReported, ErrorHandler* handler) const;

private:
    struct Layout {
        std::uint32_t first;     // first item in items_
        std::uint32_t count;     // elements
        std::uint32_t freeGap;   // the gap kept in the record; NO_FREE_GAP when none
    };
    struct Item {
        std::uint64_t gap; // distance to the next element's key; unused for the last element and the free gap
        std::uint8_t keyNumber;
    };
    struct Record {
        std::int64_t position;
        std::uint32_t layout;
        std::uint32_t freeGap;
    };

    static constexpr std::uint32_t NO_FREE_GAP = 0xFFFFFFFF;
    static constexpr std::size_t MAX_GROUP = 64;
    static constexpr std::size_t MAX_LAYOUTS = 1u << 16;

    void flush();
    void addSingles();
    [[nodiscard]] std::uint32_t singleLayout(std::uint8_t keyNumber);
    [[nodiscard]] Cursor cursorAt(std::size_t record) const;
    // Elements from `from` up to, not including, `to`.
    [[nodiscard]] std::uint64_t countBetween(Cursor const& from, Cursor const& to) const;

    // Grows in blocks: no copy of the whole list, and no spare half, while a long file is read.
    std::deque<Record> records_;
    std::vector<Layout> layouts_;
    std::vector<Item> items_;
    std::unordered_map<std::string, std::uint32_t> layoutNumbers_;
    // The one-element layout of each key number, for records made after the layouts ran out.
    std::vector<std::uint32_t> singleLayouts_;

    // The group in progress.
    std::vector<std::int64_t> groupPositions_;
    std::vector<std::uint8_t> groupKeys_;
    std::string layoutKey_;

    std::uint64_t elementCount_ = 0;
    std::int64_t lastPosition_ = -1;
};
