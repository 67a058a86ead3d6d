// The KLV fill item key and the per-stream fill-item key mode that picks its version octet.
#pragma once

#include <ios>

#include <klvmxf/KLVKey.h>

// Octet 7 (0x01 here) is the version that the fill-item key mode may replace; key equality ignores
// it, so every version counts as the fill item key.
constexpr KLVKey FILL_ITEM{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01,
                           0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};

// The mode lives in the stream's extensible word array, so every writer and reader of one stream
// agrees on it. 0 (a stream never set): fill keys are written as given and versions 1 and 2 are
// accepted on reading; v != 0: written fill keys carry version v, and readers expect exactly v.
void setKLVFillItemKeyMode(std::ios_base& stream, unsigned char mode);
[[nodiscard]] unsigned char getKLVFillItemKeyMode(std::ios_base& stream);
