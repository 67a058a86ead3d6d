// Supported ProRes operating points (profile and picture size) and the largest coded picture of each.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>

#include <mxf/constants/FourCC.h>
#include <klvmxf/labels/PictureFormats.h>

// Full-frame sizes that only the ProRes side uses.
constexpr PictureSize PICTURE_SIZE_720X486{720, 486};
constexpr PictureSize PICTURE_SIZE_720X576{720, 576};
constexpr PictureSize PICTURE_SIZE_1280X1080{1280, 1080};

struct ProResOperatingPoint {
    FourCC fourCC;
    std::uint32_t width;
    std::uint32_t height;
};

// Lexicographic: fourCC, then width, then height.
constexpr bool operator<(const ProResOperatingPoint& a, const ProResOperatingPoint& b)
{
    return std::tie(a.fourCC, a.width, a.height) < std::tie(b.fourCC, b.width, b.height);
}

// Rows: picture size, then the largest picture in bytes for "ap4x", "ap4h", "apch", "apcn", "apcs", "apco".
#define VNT_PRORES_MAXIMUM_PICTURE_SIZES(X)                                                  \
    X(PICTURE_SIZE_720X486,    663552,  442368,  294912, 196608, 135168,  57344)            \
    X(PICTURE_SIZE_720X576,    774144,  516096,  344064, 229376, 159744,  69632)            \
    X(PICTURE_SIZE_960X720,    995328,  663552,  442368, 294912, 204800,  90112)            \
    X(PICTURE_SIZE_1280X720,  1161216,  774144,  516096, 344064, 237568, 106496)            \
    X(PICTURE_SIZE_1440X1080, 1990656, 1327104,  884736, 589824, 409600, 180224)            \
    X(PICTURE_SIZE_1280X1080, 1990656, 1327104,  884736, 589824, 409600, 180224)            \
    X(PICTURE_SIZE_1920X1080, 2322432, 1548288, 1032192, 688128, 479232, 212992)

// 42 entries: the six profiles, each with the seven sizes above. No entry: not supported.
static const std::map<ProResOperatingPoint, std::uint64_t> PRORES_MAXIMUM_PICTURE_SIZES = [] {
    std::map<ProResOperatingPoint, std::uint64_t> sizes;
#define VNT_PRORES_ENTRY(fourCC, size, bytes) sizes.emplace(ProResOperatingPoint{fourCC, size.width, size.height}, bytes);
#define VNT_PRORES_SIZE_ROW(size, ap4x, ap4h, apch, apcn, apcs, apco) \
    VNT_PRORES_ENTRY(FOURCC_AP4X, size, ap4x)                           \
    VNT_PRORES_ENTRY(FOURCC_AP4H, size, ap4h)                           \
    VNT_PRORES_ENTRY(FOURCC_APCH, size, apch)                           \
    VNT_PRORES_ENTRY(FOURCC_APCN, size, apcn)                           \
    VNT_PRORES_ENTRY(FOURCC_APCS, size, apcs)                           \
    VNT_PRORES_ENTRY(FOURCC_APCO, size, apco)
    VNT_PRORES_MAXIMUM_PICTURE_SIZES(VNT_PRORES_SIZE_ROW)
#undef VNT_PRORES_SIZE_ROW
#undef VNT_PRORES_ENTRY
    return sizes;
}();
