// Error identifiers of the KLV layer: stream failures (EC_IOS) and KLV coding errors (EC_KLV).
#pragma once

#include <util/error_code.h>

// Each including module gets its own copy; identifiers are compared by value.
constexpr util::uuid EC_IOS = createErrorCategory(0x4c4a, 0x95d8, 0x11e1, 0xbb, 0xb2, 0x10, 0x9a, 0xdd, 0x4a, 0xc6, 0x8c);
constexpr util::uuid EC_KLV = createErrorCategory(0x4c4b, 0x95d8, 0x11e1, 0xbb, 0xb2, 0x10, 0x9a, 0xdd, 0x4a, 0xc6, 0x8c);

// A read, seek or skip failed, or the stream was not good before parsing.
constexpr util::uuid E_IOS_FAILURE = createErrorCode(EC_IOS, 0, 1);
// A key that is not a supported SMPTE KLV coding.
constexpr util::uuid E_KLV_KEY = createErrorCode(EC_KLV, 0, 1);
// A BER length field that is neither short form nor long form with 1 to 8 octets.
constexpr util::uuid E_KLV_LENGTH_FORM = createErrorCode(EC_KLV, 0, 2);
// The contents of a set or pack do not add up to its length.
constexpr util::uuid E_KLV_LENGTH = createErrorCode(EC_KLV, 0, 3);
// Warning: a fill item key with an unexpected version octet.
constexpr util::uuid E_KLV_FILL_ITEM_KEY = createErrorCode(EC_KLV, 0, 4);
