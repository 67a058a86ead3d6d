// Four-character codes as QuickTime and ProRes write them: the first character in the top byte.
#pragma once

#include <cstdint>
#include <string_view>

#include <util/assertion.h>

using FourCC = std::uint32_t;

// Throws util::assertion_failure ("valid FourCC") unless the text has exactly four characters.
constexpr FourCC toFourCC(std::string_view text)
{
    if (text.size() != 4)
        util::assertion_check(false, "valid FourCC");
    return FourCC(static_cast<unsigned char>(text[0])) << 24 | FourCC(static_cast<unsigned char>(text[1])) << 16 |
           FourCC(static_cast<unsigned char>(text[2])) << 8 | FourCC(static_cast<unsigned char>(text[3]));
}

constexpr FourCC FOURCC_APCH = toFourCC("apch"); // ProRes 422 HQ
constexpr FourCC FOURCC_APCN = toFourCC("apcn"); // ProRes 422
constexpr FourCC FOURCC_APCS = toFourCC("apcs"); // ProRes 422 LT
constexpr FourCC FOURCC_APCO = toFourCC("apco"); // ProRes 422 Proxy
constexpr FourCC FOURCC_AP4H = toFourCC("ap4h"); // ProRes 4444
constexpr FourCC FOURCC_AP4X = toFourCC("ap4x"); // ProRes 4444 XQ
constexpr FourCC FOURCC_IN24 = toFourCC("in24"); // 24-bit integer PCM sound sample description
