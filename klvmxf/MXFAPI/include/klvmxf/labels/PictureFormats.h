// Chroma-subsampling pairs and standard picture sizes that validators compare descriptors against.
#pragma once

#include <cstdint>

// HorizontalSubsampling and VerticalSubsampling of a CDCI picture descriptor.
struct ChromaSubsampling {
    std::uint32_t horizontal;
    std::uint32_t vertical;
};

constexpr bool operator==(const ChromaSubsampling& a, const ChromaSubsampling& b)
{
    return a.horizontal == b.horizontal && a.vertical == b.vertical;
}
constexpr bool operator!=(const ChromaSubsampling& a, const ChromaSubsampling& b) { return !(a == b); }

struct PictureSize {
    std::uint32_t width;
    std::uint32_t height;
};

constexpr bool operator==(const PictureSize& a, const PictureSize& b)
{
    return a.width == b.width && a.height == b.height;
}
constexpr bool operator!=(const PictureSize& a, const PictureSize& b) { return !(a == b); }

constexpr ChromaSubsampling SUBSAMPLING_444{1, 1};
constexpr ChromaSubsampling SUBSAMPLING_422{2, 1};
constexpr ChromaSubsampling SUBSAMPLING_420{2, 2};
constexpr ChromaSubsampling SUBSAMPLING_411{4, 1};
constexpr ChromaSubsampling SUBSAMPLING_311{3, 1};
constexpr ChromaSubsampling SUBSAMPLING_UNKNOWN{0, 0}; // the descriptor gives none

// Interlaced sizes carry the height of one field.
constexpr PictureSize PICTURE_SIZE_720X288{720, 288};   // 576-line field
constexpr PictureSize PICTURE_SIZE_720X243{720, 243};   // 486-line field
constexpr PictureSize PICTURE_SIZE_720X240{720, 240};   // 480-line field
constexpr PictureSize PICTURE_SIZE_1440X1080{1440, 1080};
constexpr PictureSize PICTURE_SIZE_1440X540{1440, 540}; // 1440 x 1080 field
constexpr PictureSize PICTURE_SIZE_960X720{960, 720};
constexpr PictureSize PICTURE_SIZE_1280X720{1280, 720};
constexpr PictureSize PICTURE_SIZE_1920X1080{1920, 1080};
constexpr PictureSize PICTURE_SIZE_1920X540{1920, 540}; // 1920 x 1080 field
constexpr PictureSize PICTURE_SIZE_2048X1080{2048, 1080};
constexpr PictureSize PICTURE_SIZE_3840X2160{3840, 2160};
constexpr PictureSize PICTURE_SIZE_4096X2160{4096, 2160};
constexpr PictureSize PICTURE_SIZE_352X240{352, 240};
constexpr PictureSize PICTURE_SIZE_352X288{352, 288};
// Sizes of the maker's compressed-RAW camera codec (Vorn).
constexpr PictureSize PICTURE_SIZE_4096X1716{4096, 1716}; // 4K, 2.39:1
constexpr PictureSize PICTURE_SIZE_4096X3024{4096, 3024}; // 4K, 4:3
constexpr PictureSize PICTURE_SIZE_4096X3432{4096, 3432}; // 4K, 6:5
constexpr PictureSize PICTURE_SIZE_5674X3192{5674, 3192}; // 6K, 16:9
constexpr PictureSize PICTURE_SIZE_6054X3192{6054, 3192}; // 6K, 17:9
constexpr PictureSize PICTURE_SIZE_6054X3272{6054, 3272}; // 6K, 1.85:1
constexpr PictureSize PICTURE_SIZE_6048X2534{6048, 2534}; // 6K, 2.39:1
constexpr PictureSize PICTURE_SIZE_6048X4032{6048, 4032}; // 6K, 3:2
