// Format families, picture values, four-character codes and ProRes operating points.
#include <mxf/constants/EssenceFormatFamily.h>
#include <mxf/constants/FourCC.h>
#include <klvmxf/labels/PictureFormats.h>
#include <mxf/constants/ProResOperatingPoints.h>
#include <mxf/constants/SchemaFileNames.h>
#include <klvmxf/labels/StandardEditRates.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EssenceFormatFamily, LookupByExactName)
{
    struct Row {
        const char* text;
        bool found;
        int value;
    };
    // The lower-case spellings and the shortened "AS11" must fail: the lookup neither folds case
    // nor accepts a prefix.
    const Row rows[] = {
        {"None", true, 0},          {"Zorv-KQ", true, 1},  {"RAW-OVK", true, 6},      {"TLMemory", true, 7},
        {"AS11-AVC", true, 10},     {"AS11-X1", true, 12}, {"Uncompressed", true, 13}, {"zorv-kq", false, 0},
        {"uncompressed", false, 0}, {"", false, 0},        {"AS11", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const auto found = ESSENCE_FORMAT_FAMILY_BY_NAME.find(row.text);
        // Fatal on purpose, since the next step reads through the iterator and an end iterator
        // must not be dereferenced.
        ASSERT_EQ(found != ESSENCE_FORMAT_FAMILY_BY_NAME.end(), row.found);
        if (row.found) {
            EXPECT_EQ(found->second, row.value);
        }
    }
    // A map drops an entry whose key is already there, so two families with the same name text
    // would make this count fall below 14.
    EXPECT_EQ(ESSENCE_FORMAT_FAMILY_BY_NAME.size(), 14u);
    EXPECT_EQ(ESSENCE_FORMAT_FAMILY_AS11_X1, 12);
    EXPECT_EQ(ESSENCE_FORMAT_FAMILY_DNXHD_NAME, "DNxHD");
    static_assert(sizeof(EssenceFormatFamily) == 4, "a 32-bit family");
}

TEST(FourCC, FromText)
{
    // The bytes are the ASCII codes in reading order: a is 61, p is 70, c is 63 and h is 68.
    EXPECT_EQ(toFourCC("apch"), 0x61706368u);
    EXPECT_EQ(toFourCC(std::string("in24")), 0x696E3234u);
    EXPECT_EQ(FOURCC_AP4X, 0x61703478u);
    EXPECT_EQ(FOURCC_APCO, 0x6170636Fu);
    // Characters are taken as unsigned bytes.
    EXPECT_EQ(toFourCC(std::string("\xff\x80\x01\x00", 4)), 0xFF800100u);
    // Lengths on either side of four are rejected, not padded or cut.
    for (const char* text : {"abc", "apch5", ""}) {
        SCOPED_TRACE(text);
        // Written as try and catch because the message is checked as well as the exception type.
        // FAIL leaves the whole test, so the texts after a missing exception are not tried.
        try {
            (void)toFourCC(text);
            FAIL() << "no exception";
        } catch (const util::assertion_failure& failure) {
            EXPECT_STREQ(failure.what(), "assertion failure: valid FourCC");
        }
    }
}

TEST(PictureFormats, SubsamplingPairs)
{
    // Comparing each entry with every other shows that no two constants share a pair of factors;
    // equality is expected only where i equals j.
    const ChromaSubsampling all[] = {SUBSAMPLING_444, SUBSAMPLING_422, SUBSAMPLING_420, SUBSAMPLING_411,
                                     SUBSAMPLING_311, SUBSAMPLING_UNKNOWN};
    EXPECT_EQ(SUBSAMPLING_UNKNOWN, (ChromaSubsampling{0, 0}));
    EXPECT_EQ(SUBSAMPLING_422, (ChromaSubsampling{2, 1}));
    for (std::size_t i = 0; i < std::size(all); ++i)
        for (std::size_t j = 0; j < std::size(all); ++j)
            EXPECT_EQ(all[i] == all[j], i == j) << i << ", " << j;
    EXPECT_EQ(PICTURE_SIZE_1440X540, (PictureSize{1440, 540}));
    EXPECT_NE(PICTURE_SIZE_6054X3192, PICTURE_SIZE_6054X3272);
}

TEST(StandardEditRates, ExactFractions)
{
    EXPECT_EQ(EDIT_RATE_30000_1001.numerator, 30000);
    EXPECT_EQ(EDIT_RATE_30000_1001.denominator, 1001);
    // Rationals compare by value, not by their stored parts: 30000 x 2002 and 60000 x 1001 are
    // both 60060000.
    EXPECT_EQ(EDIT_RATE_30000_1001, (MXFRational{60000, 2002}));
    // The rounded rate is a different value: 30000 x 100 is 3000000, while 2997 x 1001 is 2999997.
    EXPECT_NE(EDIT_RATE_30000_1001, (MXFRational{2997, 100}));
    const MXFRational all[] = {EDIT_RATE_24000_1001, EDIT_RATE_24_1,      EDIT_RATE_25_1,         EDIT_RATE_30000_1001,
                               EDIT_RATE_30_1,       EDIT_RATE_48000_1001, EDIT_RATE_48_1,        EDIT_RATE_50_1,
                               EDIT_RATE_60000_1001, EDIT_RATE_60_1,      EDIT_RATE_100_1,        EDIT_RATE_120000_1001,
                               EDIT_RATE_120_1};
    // Covers all 169 pairs of the thirteen rates, so near neighbours such as 30000/1001 and 30/1
    // must stay distinct.
    for (std::size_t i = 0; i < std::size(all); ++i)
        for (std::size_t j = 0; j < std::size(all); ++j)
            EXPECT_EQ(all[i] == all[j], i == j) << i << ", " << j;
    EXPECT_EQ(EDIT_RATE_120000_1001, (MXFRational{120000, 1001}));
}

TEST(SchemaFileNames, RegistryKeys)
{
    EXPECT_EQ(NRT_SCHEMA_FILE_NAME, "NonRealTimeMetaV220.xsd");
    EXPECT_EQ(DPP_PROGRAMMES_SCHEMA_FILE_NAME, "DM_Programmes.xsd");
    // The header holds every registry key once; the two MXF-side names are those same constants.
    EXPECT_EQ(&NRT_SCHEMA_FILE_NAME, &SchemaFileNames::NonRealTimeMetaV220);
    EXPECT_EQ(&DPP_PROGRAMMES_SCHEMA_FILE_NAME, &SchemaFileNames::DM_Programmes);
    // The first and last constants of the namespace.
    EXPECT_EQ(SchemaFileNames::cameraMetaLib, "cameraMetaLib.xsd");
    EXPECT_EQ(SchemaFileNames::DM_Programmes_DomainSpecific, "DM_Programmes_DomainSpecific.xsd");
}

TEST(ProResOperatingPoints, MaximumPictureSizes)
{
    struct Row {
        const char* fourCC;
        std::uint32_t width;
        std::uint32_t height;
        bool supported;
        std::uint64_t bytes;
    };
    // The unsupported rows include a half-height picture, sizes above 1920x1080, width and height
    // swapped, and codes that are not one of the six profiles.
    const Row rows[] = {
        {"apch", 1920, 1080, true, 1032192}, {"apco", 720, 486, true, 57344},
        {"ap4x", 1280, 1080, true, 1990656}, {"ap4x", 1440, 1080, true, 1990656},
        {"ap4h", 720, 576, true, 516096},    {"apcs", 960, 720, true, 204800},
        {"apcn", 1280, 720, true, 344064},   {"ap4x", 1920, 1080, true, 2322432},
        {"apch", 1920, 540, false, 0},       {"apch", 3840, 2160, false, 0},
        {"apch", 4096, 2160, false, 0},      {"apch", 1080, 1920, false, 0},
        {"avc1", 1920, 1080, false, 0},      {"in24", 720, 486, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.fourCC) + " " + std::to_string(row.width) + "x" + std::to_string(row.height));
        // The key has to match in all three parts. There is no rounding to a nearby size, so
        // 1920x540 finds nothing although 1920x1080 is present.
        const auto found = PRORES_MAXIMUM_PICTURE_SIZES.find({toFourCC(row.fourCC), row.width, row.height});
        ASSERT_EQ(found != PRORES_MAXIMUM_PICTURE_SIZES.end(), row.supported);
        if (row.supported) {
            EXPECT_EQ(found->second, row.bytes);
        }
    }
    // Six profiles times seven sizes; a size listed twice would be dropped by emplace and lower
    // the count.
    EXPECT_EQ(PRORES_MAXIMUM_PICTURE_SIZES.size(), 42u);
    // Every profile has every size, and the limit grows with the profile's rate at each size.
    const FourCC byRate[] = {FOURCC_APCO, FOURCC_APCS, FOURCC_APCN, FOURCC_APCH, FOURCC_AP4H, FOURCC_AP4X};
    for (const PictureSize size : {PICTURE_SIZE_720X486, PICTURE_SIZE_720X576, PICTURE_SIZE_960X720,
                                   PICTURE_SIZE_1280X720, PICTURE_SIZE_1280X1080, PICTURE_SIZE_1440X1080,
                                   PICTURE_SIZE_1920X1080}) {
        // Starts again at zero for each size, because limits are compared between profiles and not
        // between sizes: 1280x1080 and 1440x1080 have equal limits.
        std::uint64_t previous = 0;
        for (const FourCC fourCC : byRate) {
            const auto found = PRORES_MAXIMUM_PICTURE_SIZES.find({fourCC, size.width, size.height});
            ASSERT_NE(found, PRORES_MAXIMUM_PICTURE_SIZES.end()) << size.width << "x" << size.height;
            // Strictly greater, so two profiles may not share a limit at one size. For 720x486 the
            // chain is 57344, 135168, 196608, 294912, 442368, 663552; swapping two columns in the
            // size table would break it.
            EXPECT_GT(found->second, previous);
            previous = found->second;
        }
    }
}

} // namespace
