// Label families of picture essence containers whose last two octets are tested by range.
#pragma once

#include <klvmxf/KLVKey.h>

// Octets 0-6 and 8-13 equal (octet 7, the registry version, is never compared).
[[nodiscard]] bool equalUpToOctet13(KLVKey const& a, KLVKey const& b);

// D-10 (SMPTE 386M) 0d.01.03.01.02.01.xx.yy: octet 7 not zero, xx 01 to 06, yy 01, 02 or 7F.
[[nodiscard]] bool isD10EssenceContainer(KLVKey const& label);

// DV-DIF (SMPTE 383M) 0d.01.03.01.02.02.xx.yy: octet 7 not zero, xx one of the source variants of
// the standard, yy 01 (frame) or 02 (clip).
[[nodiscard]] bool isDVEssenceContainer(KLVKey const& label);
