// RAW and Vorn fixture files through the file validator's whole chain: the reader hands the picture
// elements (a 20 MB 4KDR frame too) to the validators, and files with findings run to their end.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/labels/TamoKeys.h>
#include <mxf/constants/ValidatorErrorCodes.h>

#include "EssenceValidatorTestSupport.h"

namespace vornraw_check_file_test {

using essence_testing::Model;
using essence_testing::ModelSpec;
using Bytes = std::vector<unsigned char>;
using Texts = std::vector<std::string>;

// The header metadata a fixture file declares, against which the validators compare the frame
// headers.
struct Picture {
    KLVKey container;
    KLVKey coding;
    std::uint32_t storedWidth;
    std::uint32_t storedHeight;
    std::uint32_t displayWidth;
    std::uint32_t displayHeight;
};

// One picture element per edit unit: the header, zero payload to `length` bytes.
essence_testing::FileRun checkFile(Picture const& p, KLVKey const& elementKey, std::vector<Bytes> const& headers,
                                   std::size_t length)
{
    // Builds a model, gives its picture descriptor the values of p, writes a file with one content
    // package per header and runs the validator over it.
    ModelSpec spec;
    spec.picture.container = p.container;
    spec.trackNumbers = {0x15010100};
    Model model(spec);
    // The model hands out its objects as a flat list, so the picture descriptor is found by its
    // type; the other objects keep what the spec gave them.
    for (auto const& object : model.objects)
        if (auto picture = std::dynamic_pointer_cast<CDCIPictureDescriptor>(object)) {
            picture->setPictureEssenceCoding(p.coding);
            picture->setStoredWidth(p.storedWidth);
            picture->setStoredHeight(p.storedHeight);
            picture->setDisplayWidth(p.displayWidth);
            picture->setDisplayHeight(p.displayHeight);
        }
    std::vector<klvmxf_testing::MXFFixtureContentPackage> packages(headers.size());
    for (std::size_t i = 0; i < headers.size(); ++i) {
        Bytes value = headers[i];
        // Unlike a minimum length, this would also cut a longer header, so length must be at least
        // the header size; the cases here use 1000 bytes or more.
        value.resize(length);
        packages[i].elements.push_back({elementKey, std::move(value)});
    }
    return essence_testing::validateFile(model.file(packages));
}

// The texts of the findings with the given codes.
Texts findings(essence_testing::FileRun const& run, std::vector<util::uuid> const& codes)
{
    // Keeps the order of the reports but drops those with other codes, so findings of the rest of
    // the chain on these small files don't disturb the comparison. Tests print the full list when
    // they fail.
    Texts texts;
    for (auto const& report : run.recorder->reports)
        if (std::find(codes.begin(), codes.end(), report.code) != codes.end())
            texts.push_back(report.text);
    return texts;
}

// Builds a 16-byte header with width and height stored high byte first: 1312 is 0x0520 and becomes
// 0x05, 0x20. The camera text must have at least four characters, because exactly four are copied.
Bytes rawHeader(char const* camera, std::uint16_t width, std::uint16_t height, std::uint8_t byte14 = 0,
                std::uint8_t byte15 = 0)
{
    Bytes h(16, 0);
    std::copy(camera, camera + 4, h.begin());
    h[8] = static_cast<unsigned char>(width >> 8);
    h[9] = static_cast<unsigned char>(width);
    h[10] = static_cast<unsigned char>(height >> 8);
    h[11] = static_cast<unsigned char>(height);
    h[14] = byte14;
    h[15] = byte15;
    return h;
}

// Varies bytes 13 and 14 of a known coding label and leaves the others as they are, so one
// constant serves for the codings of both pictures below.
KLVKey rawCoding(std::uint8_t family, std::uint8_t sizeClass)
{
    KLVKey key = TAMO_RAW_PICTURE_CODING_311;
    key[13] = family;
    key[14] = sizeClass;
    return key;
}

TEST(RAWCheckFile, FrameSizesCameraTypesAndA4KDRFrame)
{
    std::vector<util::uuid> const codes{E_MXFVALIDATOR_RAW_BITSTREAM_ERROR,
                                        E_MXFVALIDATOR_INCONSISTENT_RAW_BITSTREAM_METADATA};
    Picture const tkw{TAMO_RAW_ESSENCE_CONTAINER, rawCoding(4, 2), 1312, 2200, 1312, 2200};
    // The header height of 1100 is half the stored height of 2200. The 4KDR header further down
    // carries its full 2160 instead, and neither is reported as a height mismatch.
    Bytes const tkwa = rawHeader("TKWa", 1312, 1100);
    Bytes const tkwc = rawHeader("TKWc", 1312, 1100);
    struct Case {
        char const* name;
        std::vector<Bytes> headers;
        Texts expected;
    } const cases[] = {
        {"TKWa", {tkwa, tkwa}, {}},
        {"width 1310",
         {rawHeader("TKWa", 1310, 1100), tkwa},
         {"error parsing RAW bitstream for frame 0: assertion failure: valid RAW picture size"}},
        {"TKWa then TKWc", {tkwa, tkwc, tkwa, tkwc}, {"inconsistent camera types in RAW bitstream"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const run = checkFile(tkw, TAMO_RAW_PICTURE_ELEMENT, c.headers, 511976);
        // Completion is checked apart from the findings: a run that broke off early could still
        // show the expected texts.
        EXPECT_TRUE(run.completed) << run.failure << "\n" << run.recorder->all();
        EXPECT_EQ(findings(run, codes), c.expected) << run.recorder->all();
    }

    // A 4KDR frame above 16 MiB arrives whole: its size class is found and its width checked.
    Picture const dr{TAMO_RAW_ESSENCE_CONTAINER, rawCoding(3, 1), 4096, 2160, 4096, 2160};
    // 20381672 bytes exceed 16 MiB, which is 16777216. The width of 4095 is one less than the
    // stored width, so the finding expected below proves that the header was really examined and
    // the element not passed on unread.
    auto const run = checkFile(dr, TAMO_RAW_PICTURE_ELEMENT, {rawHeader("4KDR", 4095, 2160, 0x63, 0x50)}, 20381672);
    EXPECT_TRUE(run.completed) << run.failure;
    EXPECT_EQ(findings(run, codes), Texts{"width inconsistent with header metadata PictureDescriptor.StoredWidth"});
}

// A Vorn frame header of one 16-byte component block.
Bytes vornHeader(char const* magic, std::uint16_t width, std::uint16_t halfHeight)
{
    // 48 fixed bytes and one block of 16. The region lengths stay zero, so the total is 64 and
    // fits in the elements of all cases.
    Bytes h(64, 0);
    std::copy(magic, magic + 4, h.begin());
    // The version is in the upper four bits of this byte.
    h[4] = 0x10; // version 1
    h[8] = static_cast<unsigned char>(width >> 8);
    h[9] = static_cast<unsigned char>(width);
    h[10] = static_cast<unsigned char>(halfHeight >> 8);
    h[11] = static_cast<unsigned char>(halfHeight);
    return h;
}

TEST(VornCheckFile, MagicNumberAndFilesOfEveryCodingRunToTheirEnd)
{
    std::vector<util::uuid> const codes{E_MXFVALIDATOR_VORN_BITSTREAM_ERROR,
                                        E_MXFVALIDATOR_INCONSISTENT_VORN_BITSTREAM_METADATA};
    Bytes const good = vornHeader("TKWv", 3840, 1080);
    // The three cases differ in their length check. The first has the exact length for 0561, so
    // only the magic number is reported. 0554 has no lengths to compare, so 1000 bytes pass. 0654
    // expects 1904104 bytes at width 3840, so the same 1000 bytes are reported, once for three
    // frames.
    struct Case {
        char const* name;
        KLVKey coding;
        std::vector<Bytes> headers;
        std::size_t length;
        Texts expected;
    } const cases[] = {
        {"magic ABC",
         TAMO_VORN_PICTURE_CODING_561,
         {vornHeader("ABC?", 3840, 1080), good},
         3440616,
         {"error parsing Vorn bitstream for frame 0: assertion failure: valid Vorn magic number"}},
        {"0554", TAMO_VORN_PICTURE_CODING_554, {good, good, good}, 1000, {}},
        {"0654",
         TAMO_VORN_PICTURE_CODING_654,
         {good, good, good},
         1000,
         {"frame length inconsistent with header metadata PictureDescriptor.PictureEssenceCoding"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored and display size agree with the good header, 3840 by 2 * 1080, so no size finding
        // can mix with the expected ones.
        Picture const p{TAMO_VORN_ESSENCE_CONTAINER, c.coding, 3840, 2160, 3840, 2160};
        auto const run = checkFile(p, TAMO_VORN_PICTURE_ELEMENT, c.headers, c.length);
        EXPECT_TRUE(run.completed) << run.failure << "\n" << run.recorder->all();
        EXPECT_EQ(findings(run, codes), c.expected) << run.recorder->all();
    }
}

} // namespace vornraw_check_file_test
