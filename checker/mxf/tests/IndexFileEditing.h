// Test support: an independent KLV listing of a file's bytes and in-place edits of its index table
// segments, for checks of files that ffmpeg writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace index_file_editing {

// Walks the raw bytes of an MXF file as a flat run of KLV items and overwrites chosen index table
// fields in place. listKLV finds the items, forEachSegmentItem picks the index table segments out
// of them and walks their local items, and the setters at the end pass it lambdas that write the
// new value. Everything works on byte positions in one string, so an edit must leave the string's
// size and the length fields as they are.
struct KLVItem {
    std::uint64_t keyPosition;
    std::string key; // 16 bytes
    std::uint64_t valuePosition;
    std::uint64_t length;
};

// Every KLV item from the first byte on; stops at the first length that does not fit the file.
inline std::vector<KLVItem> listKLV(std::string const& bytes)
{
    std::vector<KLVItem> items;
    std::uint64_t position = 0;
    // 17 bytes are the least an item can take: the key and one length byte.
    while (position + 17 <= bytes.size()) {
        KLVItem item{position, bytes.substr(position, 16), 0, 0};
        std::uint64_t cursor = position + 16;
        auto const first = static_cast<unsigned char>(bytes[cursor++]);
        if (first < 0x80) {
            item.length = first;
        } else {
            // Long form of the length: the low seven bits give the number of length bytes that
            // follow, so 83 00 01 2C means 300. More than eight would not fit the 64-bit length.
            unsigned const octets = first & 0x7F;
            if (octets > 8 || cursor + octets > bytes.size())
                break;
            for (unsigned i = 0; i < octets; ++i)
                item.length = (item.length << 8) | static_cast<unsigned char>(bytes[cursor++]);
        }
        item.valuePosition = cursor;
        // Compared by subtraction, since cursor + length could wrap around for a huge length. An
        // item that fails here is not listed at all.
        if (item.length > bytes.size() - cursor)
            break;
        items.push_back(item);
        position = cursor + item.length;
    }
    return items;
}

// Compared without byte 7, the version byte.
inline bool keyIs(std::string const& key, std::vector<unsigned char> const& pattern, std::size_t compared = 16)
{
    // Both key and pattern must hold at least `compared` bytes; a shorter pattern needs the count
    // passed along.
    for (std::size_t i = 0; i < compared; ++i)
        if (i != 7 && static_cast<unsigned char>(key[i]) != pattern[i])
            return false;
    return true;
}

inline bool isIndexSegment(std::string const& key)
{
    return keyIs(key, {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00});
}

// Generic-container essence elements and SDTI-CP system metadata packs.
inline bool isRecordedElement(std::string const& key)
{
    // Only the first 12 bytes are compared, so item type, element count, element type and element
    // number may be anything.
    bool const essence = keyIs(key, {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01}, 12);
    bool const systemPack =
        keyIs(key, {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00});
    return essence || systemPack;
}

// Calls edit(bytes, value position, value length) for each item with the local tag in every index
// table segment of the file.
inline void forEachSegmentItem(std::string& bytes, std::uint16_t tag,
                               std::function<void(std::string&, std::uint64_t, std::uint64_t)> const& edit)
{
    // The positions are taken once, before the first edit, and stay valid only while edits keep
    // the size of the string.
    for (KLVItem const& item : listKLV(bytes)) {
        if (!isIndexSegment(item.key))
            continue;
        std::uint64_t cursor = item.valuePosition;
        std::uint64_t const end = item.valuePosition + item.length;
        while (cursor + 4 <= end) {
            // Each local item is a 2-byte tag, a 2-byte length and the value, both numbers
            // big-endian.
            auto const itemTag = static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[cursor]) << 8) |
                                                            static_cast<unsigned char>(bytes[cursor + 1]));
            std::uint64_t const length = (static_cast<unsigned char>(bytes[cursor + 2]) << 8) |
                                         static_cast<unsigned char>(bytes[cursor + 3]);
            if (itemTag == tag)
                edit(bytes, cursor + 4, length);
            cursor += 4 + length;
        }
    }
}

inline std::uint64_t readBigEndian(std::string const& bytes, std::uint64_t position, unsigned octets)
{
    std::uint64_t value = 0;
    for (unsigned i = 0; i < octets; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[position + i]);
    return value;
}

inline void writeBigEndian(std::string& bytes, std::uint64_t position, unsigned octets, std::uint64_t value)
{
    for (unsigned i = 0; i < octets; ++i)
        bytes[position + i] = static_cast<char>(value >> (8 * (octets - 1 - i)));
}

// Edits entry `entry` of every segment's index entry array: edit(bytes, the entry's first byte).
inline void editIndexEntry(std::string& bytes, std::uint64_t entry,
                           std::function<void(std::string&, std::uint64_t)> const& edit)
{
    forEachSegmentItem(bytes, 0x3F0A, [&](std::string& file, std::uint64_t value, std::uint64_t length) {
        // The array opens with two 4-byte numbers, the entry count and the size of one entry; a
        // shorter value has no entries to edit.
        if (length < 8)
            return;
        std::uint64_t const count = readBigEndian(file, value, 4);
        std::uint64_t const size = readBigEndian(file, value + 4, 4);
        // Entries are counted from 0 within each segment. With 11-byte entries, entry 1 starts at
        // 8 + 11 = 19 and needs a length of at least 30. Segments without that entry stay
        // unchanged.
        if (entry < count && 8 + (entry + 1) * size <= length)
            edit(file, value + 8 + entry * size);
    });
}

inline void addToStreamOffset(std::string& bytes, std::uint64_t entry, std::int64_t amount)
{
    editIndexEntry(bytes, entry, [amount](std::string& file, std::uint64_t position) {
        // The stream offset follows three single bytes: temporal offset, key frame offset and
        // flags. A negative amount works through unsigned wraparound: adding -1 as 2^64 - 1 lowers
        // the offset by one.
        writeBigEndian(file, position + 3, 8, readBigEndian(file, position + 3, 8) + static_cast<std::uint64_t>(amount));
    });
}

inline void setTemporalOffset(std::string& bytes, std::uint64_t entry, std::int8_t offset)
{
    editIndexEntry(bytes, entry,
                   [offset](std::string& file, std::uint64_t position) { file[position] = static_cast<char>(offset); });
}

inline void setIndexDuration(std::string& bytes, std::int64_t duration)
{
    forEachSegmentItem(bytes, 0x3F0D, [duration](std::string& file, std::uint64_t value, std::uint64_t length) {
        // Every segment gets the same duration; an item that is not eight bytes long is left
        // alone.
        if (length == 8)
            writeBigEndian(file, value, 8, static_cast<std::uint64_t>(duration));
    });
}

} // namespace index_file_editing
