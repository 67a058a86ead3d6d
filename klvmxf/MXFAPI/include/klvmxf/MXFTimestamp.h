// MXFTimestamp: a date and time of the header metadata model.
#pragma once

#include <cstdint>

struct MXFTimestamp {
    // Signed: the year before 1 is -1.
    std::int16_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    // Milliseconds divided by 4.
    std::uint8_t quarterMilliseconds = 0;
};
