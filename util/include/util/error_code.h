// Builders of error-code identifiers: a category has bytes 2-3 zero; a code of it carries
// its major number in byte 2 and its minor number in byte 3.
#pragma once

#include <util/uuid.h>

constexpr util::uuid createErrorCategory(unsigned short number, unsigned short timeMid, unsigned short timeHigh,
                                         unsigned char b8, unsigned char b9, unsigned char b10, unsigned char b11,
                                         unsigned char b12, unsigned char b13, unsigned char b14, unsigned char b15)
{
    return util::uuid::create(std::uint32_t(number) << 16, timeMid, timeHigh, b8, b9, b10, b11, b12, b13, b14, b15);
}

constexpr util::uuid createErrorCode(const util::uuid& category, unsigned char major, unsigned char minor)
{
    util::uuid code = category;
    code.bytes[2] = major;
    code.bytes[3] = minor;
    return code;
}

// A code belongs to the category whose bytes 0-1 and 4-15 it shares.
constexpr bool isErrorCodeOf(const util::uuid& code, const util::uuid& category)
{
    for (int i = 0; i < 16; ++i)
        if (i != 2 && i != 3 && code.bytes[i] != category.bytes[i])
            return false;
    return true;
}
