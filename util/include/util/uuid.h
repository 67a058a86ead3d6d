// 16-byte identifier of error codes and categories; compared and ordered bytewise.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

namespace util {

struct uuid {
    std::array<std::uint8_t, 16> bytes{};

    // Fields in text order: a (bytes 0-3), b (4-5), c (6-7) big-endian, then d0..d7.
    static constexpr uuid create(std::uint32_t a, std::uint16_t b, std::uint16_t c,
                                 std::uint8_t d0, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3,
                                 std::uint8_t d4, std::uint8_t d5, std::uint8_t d6, std::uint8_t d7)
    {
        uuid u;
        u.bytes = {std::uint8_t(a >> 24), std::uint8_t(a >> 16), std::uint8_t(a >> 8), std::uint8_t(a),
                   std::uint8_t(b >> 8),  std::uint8_t(b),       std::uint8_t(c >> 8), std::uint8_t(c),
                   d0, d1, d2, d3, d4, d5, d6, d7};
        return u;
    }

    static constexpr uuid create(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                                 std::uint8_t b4, std::uint8_t b5, std::uint8_t b6, std::uint8_t b7,
                                 std::uint8_t b8, std::uint8_t b9, std::uint8_t b10, std::uint8_t b11,
                                 std::uint8_t b12, std::uint8_t b13, std::uint8_t b14, std::uint8_t b15)
    {
        uuid u;
        u.bytes = {b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15};
        return u;
    }

    static uuid create(const std::uint8_t (&b)[16])
    {
        uuid u;
        for (int i = 0; i < 16; ++i)
            u.bytes[i] = b[i];
        return u;
    }

    bool is_nil() const
    {
        for (auto b : bytes)
            if (b != 0)
                return false;
        return true;
    }

    friend bool operator==(const uuid& x, const uuid& y) { return x.bytes == y.bytes; }
    friend bool operator!=(const uuid& x, const uuid& y) { return !(x == y); }
    // std::array compares its unsigned bytes lexicographically: the first differing byte decides.
    friend bool operator<(const uuid& x, const uuid& y) { return x.bytes < y.bytes; }
};

static_assert(sizeof(uuid) == 16, "uuid is exactly 16 bytes");

// Text form: 36 characters, lower-case hexadecimal, groups 8-4-4-4-12.
inline std::string to_string(const uuid& u)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            s += '-';
        s += digits[u.bytes[i] >> 4];
        s += digits[u.bytes[i] & 0x0F];
    }
    return s;
}

inline std::ostream& operator<<(std::ostream& os, const uuid& u) { return os << to_string(u); }

} // namespace util
