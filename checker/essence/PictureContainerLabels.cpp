// Range tests of the D-10 and DV-DIF essence container label families.
#include "essence/PictureContainerLabels.h"

#include <algorithm>
#include <array>

#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFDVKeys.h>

namespace {

constexpr std::array<unsigned char, 14> DV_VARIANTS{
    0x01, 0x02, 0x03, 0x04, 0x3F, 0x40, 0x41, 0x50, 0x51, 0x60, 0x61, 0x62, 0x63, 0x7F};

} // namespace

// Octet 7, the registry version of the label, is skipped, so labels that differ only there still
// match. Octets 14 and 15 are left to the callers, which hold them against their own ranges.
bool equalUpToOctet13(KLVKey const& a, KLVKey const& b)
{
    for (std::size_t i = 0; i < 14; ++i)
        if (i != 7 && a[i] != b[i])
            return false;
    return true;
}

bool isD10EssenceContainer(KLVKey const& label)
{
    // The zero test on octet 7 is needed here because the comparison above passes over that octet.
    return equalUpToOctet13(label, D10_50MBPS_625_50_NO_EXTENSIONS) && label[7] != 0 && label[14] >= 0x01 &&
           label[14] <= 0x06 && (label[15] == 0x01 || label[15] == 0x02 || label[15] == 0x7F);
}

bool isDVEssenceContainer(KLVKey const& label)
{
    return equalUpToOctet13(label, DV_IEC_25MBPS_525_60_FRAME) && label[7] != 0 &&
           std::find(DV_VARIANTS.begin(), DV_VARIANTS.end(), label[14]) != DV_VARIANTS.end() &&
           (label[15] == 0x01 || label[15] == 0x02);
}
