// The thirteen standard edit rates, as exact fractions.
#pragma once

#include <klvmxf/MXFRational.h>

// Compared with MXFRational equality, so 60000/2002 equals EDIT_RATE_30000_1001.
constexpr MXFRational EDIT_RATE_24000_1001{24000, 1001};
constexpr MXFRational EDIT_RATE_24_1{24, 1};
constexpr MXFRational EDIT_RATE_25_1{25, 1};
constexpr MXFRational EDIT_RATE_30000_1001{30000, 1001};
constexpr MXFRational EDIT_RATE_30_1{30, 1};
constexpr MXFRational EDIT_RATE_48000_1001{48000, 1001};
constexpr MXFRational EDIT_RATE_48_1{48, 1};
constexpr MXFRational EDIT_RATE_50_1{50, 1};
constexpr MXFRational EDIT_RATE_60000_1001{60000, 1001};
constexpr MXFRational EDIT_RATE_60_1{60, 1};
constexpr MXFRational EDIT_RATE_100_1{100, 1};
constexpr MXFRational EDIT_RATE_120000_1001{120000, 1001};
constexpr MXFRational EDIT_RATE_120_1{120, 1};
