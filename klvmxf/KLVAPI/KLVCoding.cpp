// Codings of local tags and item lengths inside KLV sets and packs.
#include <klvmxf/KLVCoding.h>

#include <klvmxf/KLVErrorCodes.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/KLVParseError.h>
#include <util/assertion.h>

namespace klvutil {

unsigned getTagOctets(TagType type)
{
    switch (type) {
    case ONE_OCTET_TAG: return 1;
    case TWO_OCTET_TAG: return 2;
    case FOUR_OCTET_TAG: return 4;
    }
    util::assertion_check(false, "valid tag type");
    return 0;
}

unsigned getFixedLengthOctets(LengthType type)
{
    switch (type) {
    case ONE_OCTET_LENGTH: return 1;
    case TWO_OCTET_LENGTH: return 2;
    case FOUR_OCTET_LENGTH: return 4;
    case BER_LENGTH: break;
    }
    util::assertion_check(false, "valid length type");
    return 0;
}

} // namespace klvutil

std::pair<klvutil::TagType, klvutil::LengthType> getKLVLocalItemType(KLVKey const& key)
{
    util::assertion_check(SET_OR_PACK_MASK == key, "valid local set key");
    // Octet 5 = 0x03 + 8k: the low two bits of k give the tag coding (1: ASN.1 object identifier
    // tags, not supported), the high two bits the length coding.
    unsigned char const octet = key[5];
    bool const valid = octet >= 0x03 && octet <= 0x7B && (octet - 0x03) % 8 == 0 && ((octet - 0x03) / 8) % 4 != 1;
    parse_check(valid, E_KLV_KEY, "invalid local set type", octet);
    unsigned const k = (octet - 0x03) / 8;
    static constexpr klvutil::TagType tagTypes[4] = {klvutil::ONE_OCTET_TAG, klvutil::ONE_OCTET_TAG,
                                                     klvutil::TWO_OCTET_TAG, klvutil::FOUR_OCTET_TAG};
    return {tagTypes[k % 4], static_cast<klvutil::LengthType>(k / 4)};
}
