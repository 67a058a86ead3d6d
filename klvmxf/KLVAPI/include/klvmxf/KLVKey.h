// KLV keys (SMPTE 336 universal labels) and key masks; comparisons ignore octet 7, the registry version.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>

// A 16-octet key in file order. Equality and ordering skip octet 7, so keys that differ only in
// their registry version are the same key and share one entry of an ordered map.
class KLVKey {
public:
    static constexpr std::size_t SIZE = 16;

    constexpr KLVKey() = default;
    constexpr KLVKey(unsigned char o0, unsigned char o1, unsigned char o2, unsigned char o3,
                     unsigned char o4, unsigned char o5, unsigned char o6, unsigned char o7,
                     unsigned char o8, unsigned char o9, unsigned char o10, unsigned char o11,
                     unsigned char o12, unsigned char o13, unsigned char o14, unsigned char o15)
        : octets_{o0, o1, o2, o3, o4, o5, o6, o7, o8, o9, o10, o11, o12, o13, o14, o15}
    {
    }
    // Copies 16 octets from the given address.
    explicit KLVKey(unsigned char const* octets);

    constexpr unsigned char& operator[](std::size_t i) { return octets_[i]; }
    constexpr unsigned char const& operator[](std::size_t i) const { return octets_[i]; }
    constexpr unsigned char* data() { return octets_.data(); }
    constexpr unsigned char const* data() const { return octets_.data(); }

private:
    std::array<unsigned char, SIZE> octets_{};
};

// Octets 0-6 and 8-15.
constexpr bool operator==(KLVKey const& a, KLVKey const& b)
{
    for (std::size_t i = 0; i < KLVKey::SIZE; ++i)
        if (i != 7 && a[i] != b[i])
            return false;
    return true;
}

constexpr bool operator!=(KLVKey const& a, KLVKey const& b) { return !(a == b); }

// Octets 0-6, then 8-15, as unsigned bytes; the first difference decides.
constexpr bool operator<(KLVKey const& a, KLVKey const& b)
{
    for (std::size_t i = 0; i < KLVKey::SIZE; ++i) {
        if (i == 7 || a[i] == b[i])
            continue;
        return a[i] < b[i];
    }
    return false;
}

// Text form: 16 upper-case hexadecimal pairs joined by full stops, e.g. 06.0E.2B.34.01...;
// a width set before it pads it and is used up, as for any item; the stream's flags and fill
// character are left as they were.
std::ostream& operator<<(std::ostream& out, KLVKey const& key);

// A family of keys: a key matches when (key XOR pattern) AND mask is zero at all 16 octets.
class KLVKeyMask {
public:
    using Octets = std::array<unsigned char, KLVKey::SIZE>;

    // Compares the label's non-zero octets, never octet 7.
    constexpr explicit KLVKeyMask(KLVKey const& label) : pattern_(label)
    {
        for (std::size_t i = 0; i < KLVKey::SIZE; ++i)
            mask_[i] = (i != 7 && label[i] != 0) ? 0xFF : 0x00;
    }
    // An explicit mask may compare octet 7 or ignore non-zero octets of the pattern.
    constexpr KLVKeyMask(KLVKey const& pattern, Octets const& mask) : pattern_(pattern), mask_(mask) {}

    constexpr KLVKey const& pattern() const { return pattern_; }
    constexpr Octets const& mask() const { return mask_; }

private:
    KLVKey pattern_;
    Octets mask_{};
};

constexpr bool operator==(KLVKeyMask const& mask, KLVKey const& key)
{
    for (std::size_t i = 0; i < KLVKey::SIZE; ++i)
        if (((key[i] ^ mask.pattern()[i]) & mask.mask()[i]) != 0)
            return false;
    return true;
}

constexpr bool operator==(KLVKey const& key, KLVKeyMask const& mask) { return mask == key; }
constexpr bool operator!=(KLVKeyMask const& mask, KLVKey const& key) { return !(mask == key); }
constexpr bool operator!=(KLVKey const& key, KLVKeyMask const& mask) { return !(mask == key); }

// Groups (sets and packs): octet 4 = 0x02.
constexpr KLVKeyMask SET_OR_PACK_MASK{KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)};
// Wrappers: octet 4 = 0x03.
constexpr KLVKeyMask WRAPPER_MASK{KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)};
