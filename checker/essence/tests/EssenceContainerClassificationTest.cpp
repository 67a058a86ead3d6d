// Tests of the essence-container code of a header metadata.
#include "essence/EssenceContainerClassification.h"

#include <vector>

#include <gtest/gtest.h>

#include <nalo/StructuralMetadata.h>

#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/MXFProResKeys.h>

namespace {

// Each row puts its labels into a fresh Preface and compares the 16-bit code that
// classifyEssenceContainers derives from them. The other tests cover metadata without a Preface
// and the recognition of Simple Studio Profile coding keys. 0xFFFF is the answer when nothing is
// recognised.
TEST(EssenceContainerClassification, CodesTable)
{
    KLVKey d10Byte15 = D10_50MBPS_625_50_NO_EXTENSIONS;
    // Changing one byte of a known D-10 label must be enough to lose it: both altered copies
    // expect 0xFFFF, while the unaltered label gives 0x0101.
    d10Byte15[15] = 0x03;
    KLVKey d10Version0 = D10_50MBPS_625_50_NO_EXTENSIONS;
    d10Version0[7] = 0x00;
    struct Row {
        char const* name;
        std::vector<KLVKey> labels;
        std::uint16_t code;
    };
    // Label order does not matter for AVC with AES3, 0x0206 both ways. A D-10 label replaces both
    // bytes of the code, so nothing of an earlier AVC label remains in 0x0101.
    Row const rows[] = {
        {"AVC then AES3", {AVC_NAL_FRAME_WRAP, AES3_FRAME_WRAP}, 0x0206},
        {"AES3 then AVC", {AES3_FRAME_WRAP, AVC_BYTE_FRAME_WRAP}, 0x0206},
        {"D-10 after AVC wins whole", {AVC_NAL_FRAME_WRAP, D10_50MBPS_625_50_NO_EXTENSIONS}, 0x0101},
        {"MPEG frame-wrapped", {MPEG_ES_FRAME_WRAP, AES3_FRAME_WRAP}, 0x0203},
        {"D-10 with byte 15 = 3", {d10Byte15}, 0xFFFF},
        {"D-10 with byte 7 = 0", {d10Version0}, 0xFFFF},
        {"BWF replaces AES3", {AES3_FRAME_WRAP, WAVE_FRAME_WRAP}, 0x0400},
        {"ProRes with BWF", {PRORES_FRAME_WRAP, WAVE_FRAME_WRAP}, 0x0400},
        {"nothing", {}, 0xFFFF},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        auto preface = std::make_shared<Preface>();
        preface->setEssenceContainers(row.labels);
        EXPECT_EQ(classifyEssenceContainers({preface}), row.code);
    }
}

TEST(EssenceContainerClassification, WithoutPrefaceNothingIsRecognised)
{
    EXPECT_EQ(classifyEssenceContainers({}), 0xFFFF);
    // A metadata set of another type must not be taken for a Preface.
    EXPECT_EQ(classifyEssenceContainers({std::make_shared<Identification>()}), 0xFFFF);
}

TEST(EssenceContainerClassification, SimpleStudioProfileCodings)
{
    // This key and the accepted one below differ only in byte 7 (03, 0B) and byte 15 (07, 01).
    EXPECT_FALSE(isSimpleStudioProfileCoding(KLVKey{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03, 0x04, 0x01, 0x02,
                                                    0x02, 0x01, 0x20, 0x10, 0x07}));
    EXPECT_TRUE(isSimpleStudioProfileCoding(KLVKey{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0B, 0x04, 0x01, 0x02,
                                                   0x02, 0x01, 0x20, 0x10, 0x01}));
}

} // namespace
