// The checksum arithmetic written independently of the validator, for tests: payloads per edit unit in, 32 hex digits out.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace essence_test {

using Bytes = std::vector<unsigned char>;
using U128 = unsigned __int128;

// Each payload in little-endian 16-byte words (a short last word zero-padded at the top), each
// edit unit's sum rotated left by n mod 16 bytes for the n-th edit unit counted from 0.
inline U128 referenceChecksum(const std::vector<std::vector<Bytes>>& editUnits)
{
    U128 total = 0;
    for (std::size_t n = 0; n < editUnits.size(); ++n) {
        U128 sum = 0;
        for (const Bytes& payload : editUnits[n])
            for (std::size_t offset = 0; offset < payload.size(); offset += 16) {
                U128 word = 0;
                for (std::size_t i = std::min<std::size_t>(16, payload.size() - offset); i-- > 0;)
                    word = (word << 8) | payload[offset + i];
                sum += word;
            }
        const unsigned bits = 8 * (n % 16);
        total += bits == 0 ? sum : (sum << bits) | (sum >> (128 - bits));
    }
    return total;
}

// Most significant digit first, as a checksum file writes it.
inline std::string hexDigits(U128 value)
{
    std::string text(32, '0');
    for (int i = 31; i >= 0; --i, value >>= 4)
        text[i] = "0123456789abcdef"[static_cast<unsigned>(value & 15)];
    return text;
}

} // namespace essence_test
