// Codings of local tags and item lengths inside KLV sets and packs (SMPTE 336).
#pragma once

#include <cstdint>
#include <utility>

class KLVKey;

namespace klvutil {

enum TagType : std::int32_t {
    ONE_OCTET_TAG = 0,
    TWO_OCTET_TAG = 1,
    FOUR_OCTET_TAG = 2,
};

enum LengthType : std::int32_t {
    BER_LENGTH = 0,
    ONE_OCTET_LENGTH = 1,
    TWO_OCTET_LENGTH = 2,
    FOUR_OCTET_LENGTH = 3,
};

// 1, 2 or 4; any other value fails the assertion "valid tag type".
[[nodiscard]] unsigned getTagOctets(TagType type);
// 1, 2 or 4 for the fixed-size length types; BER_LENGTH and other values fail "valid length type".
[[nodiscard]] unsigned getFixedLengthOctets(LengthType type);

} // namespace klvutil

// Tag and length coding of a local set, chosen by octet 5 of its key (0x03 + 8k, k mod 4 != 1).
// The key must match SET_OR_PACK_MASK (assertion "valid local set key"); any other octet 5 throws
// klvutil::parse_error (E_KLV_KEY, "invalid local set type - 0x..").
[[nodiscard]] std::pair<klvutil::TagType, klvutil::LengthType> getKLVLocalItemType(KLVKey const& key);
