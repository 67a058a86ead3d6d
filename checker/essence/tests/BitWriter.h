// Test support: writes start codes and bit fields most significant bit first.
#pragma once

#include <cstdint>
#include <vector>

namespace essence_test {

class BitWriter {
public:
    BitWriter& put(std::uint32_t value, unsigned n)
    {
        for (unsigned i = n; i-- > 0;) {
            if (used_ == 0)
                bytes.push_back(0);
            bytes.back() |= std::uint8_t(((value >> i) & 1) << (7 - used_));
            used_ = (used_ + 1) % 8;
        }
        return *this;
    }
    // 00 00 01 and the code byte, from the next whole byte.
    BitWriter& code(std::uint8_t value)
    {
        used_ = 0;
        bytes.insert(bytes.end(), {0, 0, 1, value});
        return *this;
    }
    std::vector<std::uint8_t> bytes;

private:
    unsigned used_ = 0;
};

} // namespace essence_test
