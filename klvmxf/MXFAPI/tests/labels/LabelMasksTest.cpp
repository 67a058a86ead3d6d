// Label masks: every pattern and mask as published, and what the masks match.
#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFALawKeys.h>
#include <klvmxf/labels/MXFGCKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/MXFProResKeys.h>
#include <klvmxf/labels/MXFUncompressedKeys.h>
#include <klvmxf/labels/MXFVC3Keys.h>
#include <klvmxf/labels/TamoIdentifiers.h>
#include <klvmxf/labels/TamoKeys.h>
#include <klvmxf/labels/TextBasedMetadataKeys.h>

#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/TransferCharacteristicsKeys.h>

#include "KeyText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Checks the KLVKeyMask constants of the label headers in three table-driven tests that share no
// state. The first turns the stored octets of each listed constant into dotted text and compares
// them with literals, so it pins the data itself. The second parses literal keys and compares them
// through a mask, near misses included. The third takes named key constants instead of text, then
// runs the sound masks against one another. The checks are non-fatal expectations, so one failing
// row is reported and the loop goes on to the next.
TEST(LabelMasks, PatternsAndMasksAsPublished)
{
    // An aggregate filled by position, so the field order has to agree with what VNT_ROW writes.
    // Swapping pattern and compared would still compile, as both are plain text pointers, and
    // would show up only as failing rows.
    struct Row {
        const char* name;
        KLVKeyMask mask;
        // Covers all 16 octets, also those the mask skips. GENERIC_STREAM_TEXT_BASED_SET_MASK, for
        // example, is expected to hold 53 in octet 5 although that octet is not compared, so a
        // change to a skipped octet still fails this test.
        const char* pattern;
        // One pair per octet, counted from 0: ff where a key has to agree with the pattern, 00
        // where any value will do. Octet i starts at character 3 * i, so octet 7 is the pair at
        // character 21.
        const char* compared;
    };
// Writes the constant's name once and uses it twice, as text and as the mask itself, so a label in
// a failure cannot drift from the constant tested. The comma that ends the row is part of the
// macro, which is why the rows below have none between them.
#define VNT_ROW(name, pattern, compared) {#name, name, pattern, compared},
    // Nearly all rows follow one rule: octet 7 and each octet that is 00 in the pattern are
    // skipped, and the rest are compared. WAVE_FRAME_WRAP_ELEMENT has 00 in octets 13 and 15, so
    // its second text has 00 at 7, 13 and 15. Rows that depart from this rule need their compared
    // octets read with care, as the pattern does not give them away.
    const Row rows[] = {
        VNT_ROW(GC_ESSENCE_MASK,                               "06.0e.2b.34.01.02.01.00.0d.01.03.01.00.00.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.00.00.00.00")
        VNT_ROW(GC_SYSTEM_MASK,                                "06.0e.2b.34.02.00.01.00.0d.01.03.01.00.00.00.00",
                                                               "ff.ff.ff.ff.ff.00.ff.00.ff.ff.ff.ff.00.00.00.00")
        VNT_ROW(WAVE_FRAME_WRAP_ELEMENT,                       "06.0e.2b.34.01.02.01.01.0d.01.03.01.16.00.01.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.00.ff.00")
        VNT_ROW(WAVE_CLIP_WRAP_ELEMENT,                        "06.0e.2b.34.01.02.01.01.0d.01.03.01.16.00.02.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.00.ff.00")
        VNT_ROW(AES3_FRAME_WRAP_ELEMENT,                       "06.0e.2b.34.01.02.01.01.0d.01.03.01.16.00.03.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.00.ff.00")
        VNT_ROW(AES3_CLIP_WRAP_ELEMENT,                        "06.0e.2b.34.01.02.01.01.0d.01.03.01.16.00.04.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.00.ff.00")
        VNT_ROW(ALAW_FRAME_WRAP_ELEMENT,                       "06.0e.2b.34.01.02.01.01.0d.01.03.01.16.00.08.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.00.ff.00")
        VNT_ROW(ALAW_CLIP_WRAP_ELEMENT,                        "06.0e.2b.34.01.02.01.01.0d.01.03.01.16.00.09.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.00.ff.00")
        VNT_ROW(ALAW_CUSTOM_WRAP_ELEMENT,                      "06.0e.2b.34.01.02.01.01.0d.01.03.01.16.00.0a.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.00.ff.00")
        VNT_ROW(WAVE_CUSTOM_WRAP_ELEMENT,                      "06.0e.2b.34.01.02.01.01.0d.01.03.01.16.00.0b.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.00.ff.00")
        VNT_ROW(AES3_CUSTOM_WRAP_ELEMENT,                      "06.0e.2b.34.01.02.01.01.0d.01.03.01.16.00.0c.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.00.ff.00")
        VNT_ROW(UNCOMPRESSED_PICTURE_MASK,                     "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.05.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.00.00")
        VNT_ROW(UNCOMPRESSED_SD_MASK,                          "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.05.01.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.ff.00")
        VNT_ROW(UNCOMPRESSED_1080_MASK,                        "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.05.02.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.ff.00")
        VNT_ROW(UNCOMPRESSED_720_MASK,                         "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.05.03.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.ff.00")
        VNT_ROW(UNCOMPRESSED_UNDEFINED_MASK,                   "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.05.7f.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.ff.00")
        VNT_ROW(TAMO_VORN_ESSENCE_CONTAINER_MASK,              "06.0e.2b.34.04.01.01.06.0e.06.0d.03.02.02.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.00.00")
        VNT_ROW(MPEG2_MP_ML_MASK,                              "06.0e.2b.34.04.01.01.00.04.01.02.02.01.01.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.00.00")
        VNT_ROW(MPEG2_422P_ML_MASK,                            "06.0e.2b.34.04.01.01.00.04.01.02.02.01.02.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.00.00")
        VNT_ROW(MPEG2_MP_HL_MASK,                              "06.0e.2b.34.04.01.01.00.04.01.02.02.01.03.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.00.00")
        VNT_ROW(MPEG2_422P_HL_MASK,                            "06.0e.2b.34.04.01.01.00.04.01.02.02.01.04.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.00.00")
        VNT_ROW(MPEG2_MP_H14_MASK,                             "06.0e.2b.34.04.01.01.00.04.01.02.02.01.05.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.00.00")
        VNT_ROW(MPEG2_CODING_010520_MASK,                      "06.0e.2b.34.04.01.01.00.04.01.02.02.01.05.20.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.ff.00")
        VNT_ROW(AVC_PROFILE_MASK,                              "06.0e.2b.34.04.01.01.0a.04.01.02.02.01.31.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.00.00")
        VNT_ROW(AVC_INTRA_MASK,                                "06.0e.2b.34.04.01.01.0a.04.01.02.02.01.32.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.00.00")
        VNT_ROW(AVC_HIGH_10_INTRA_CLASS50_MASK,                "06.0e.2b.34.04.01.01.0a.04.01.02.02.01.32.21.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.ff.00")
        VNT_ROW(AVC_HIGH_422_INTRA_CLASS100_MASK,              "06.0e.2b.34.04.01.01.0a.04.01.02.02.01.32.31.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.ff.00")
        VNT_ROW(AVC_HIGH_422_INTRA_CLASS200_MASK,              "06.0e.2b.34.04.01.01.0d.04.01.02.02.01.32.32.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.ff.00")
        VNT_ROW(PRORES_COMPRESSION_MASK,                       "06.0e.2b.34.04.01.01.0d.04.01.02.02.03.06.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.00.00")
        VNT_ROW(VC3_COMPRESSION_MASK,                          "06.0e.2b.34.04.01.01.00.04.01.02.02.71.00.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.00.00.00")
        VNT_ROW(TAMO_RAW_PICTURE_CODING_3_MASK,                "06.0e.2b.34.04.01.01.06.0e.06.04.01.02.03.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.00.00")
        VNT_ROW(TAMO_RAW_PICTURE_CODING_4_MASK,                "06.0e.2b.34.04.01.01.06.0e.06.04.01.02.04.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.00.00")
        VNT_ROW(TAMO_VORN_PICTURE_CODING_5_MASK,               "06.0e.2b.34.04.01.01.06.0e.06.04.01.02.05.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.00.00")
        VNT_ROW(TAMO_VORN_PICTURE_CODING_6_MASK,               "06.0e.2b.34.04.01.01.06.0e.06.04.01.02.06.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.00.00")
        VNT_ROW(MANUFACTURER_DEFINED_TRANSFER_CHARACTERISTICS, "06.0e.2b.34.04.01.01.00.0e.00.00.00.00.00.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.00.00.00.00.00.00.00")
        VNT_ROW(TAMO_TRANSFER_CHARACTERISTICS_MASK,            "06.0e.2b.34.04.01.01.06.0e.06.04.01.01.01.00.00",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.00.00")
        VNT_ROW(GENERIC_STREAM_TEXT_BASED_SET_MASK,            "06.0e.2b.34.02.53.01.01.0d.01.04.01.04.02.01.00",
                                                               "ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.ff.ff.ff.ff")
        VNT_ROW(UTF8_TEXT_BASED_SET_MASK,                      "06.0e.2b.34.02.53.01.01.0d.01.04.01.04.02.02.00",
                                                               "ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.ff.ff.ff.ff")
        VNT_ROW(UTF16_TEXT_BASED_SET_MASK,                     "06.0e.2b.34.02.53.01.01.0d.01.04.01.04.02.03.00",
                                                               "ff.ff.ff.ff.ff.00.ff.ff.ff.ff.ff.ff.ff.ff.ff.ff")
        VNT_ROW(TEXT_BASED_DM_NON_REALTIME_METADATA,           "8a.39.08.00.46.78.03.1c.78.6d.4d.00.82.80.11.de",
                                                               "ff.ff.ff.ff.ff.ff.ff.ff.ff.ff.ff.00.ff.ff.ff.ff")
        VNT_ROW(TAMO_UDAM_SET_2050_MASK,                       "96.69.08.00.46.78.03.1c.20.50.00.00.f0.c0.11.81",
                                                               "ff.ff.ff.ff.ff.ff.ff.ff.ff.ff.00.00.ff.ff.ff.ff")
        VNT_ROW(TAMO_KEY_204F_MASK,                            "96.69.08.00.46.78.03.1c.20.4f.00.00.f0.c0.11.81",
                                                               "ff.ff.ff.ff.ff.ff.ff.ff.ff.ff.00.00.ff.ff.ff.ff")
        VNT_ROW(TAMO_KEY_2051_MASK,                            "96.69.08.00.46.78.03.1c.20.51.00.00.f0.c0.11.81",
                                                               "ff.ff.ff.ff.ff.ff.ff.ff.ff.ff.00.00.ff.ff.ff.ff")
        VNT_ROW(TAMO_KEY_9CEF_C3D1_MASK,                       "9c.ef.38.e7.d8.04.25.c1.c3.d1.00.00.9c.ad.11.e0",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.00.00.ff.ff.ff.ff")
        VNT_ROW(NON_CODED_PROPERTY,                            "9c.ef.38.e7.d8.04.25.c1.c3.d2.00.00.9c.ad.11.e0",
                                                               "ff.ff.ff.ff.ff.ff.ff.00.ff.ff.00.00.ff.ff.ff.ff")
    };
#undef VNT_ROW
    // Collects the row names to catch a constant that was listed twice, for instance after copying
    // a row and changing only its texts.
    std::set<std::string> names;
    // Counts the rows whose compared octets are not the ones a mask built from the pattern alone
    // would have.
    int explicitForm = 0;
    for (const Row& row : rows) {
        // The expectations below are the same source lines for every row, so without this trace a
        // failure would not say which constant it belongs to.
        SCOPED_TRACE(row.name);
        // insert() reports false in second when the name is already there, so a duplicate fails at
        // its own row and not just in the total after the loop.
        EXPECT_TRUE(names.insert(row.name).second);
        // The comparison is by characters, and dotted() writes two lower-case digits per octet. A
        // new row therefore has to spell ten as 0a, as neither A nor 0A would compare equal.
        EXPECT_EQ(dotted(row.mask.pattern()), row.pattern);
        // Goes through data() to the pointer overload of dotted(), which reads KLVKey::SIZE octets
        // from there. The mask is checked apart from the pattern because a wrong compared octet
        // leaves the pattern text unchanged.
        EXPECT_EQ(dotted(row.mask.mask().data()), row.compared);
        // Builds a second mask from the pattern alone and compares the compared octets it derives
        // with those the constant carries. The result is a bool, so a row adds 1 when they differ
        // and 0 when they agree.
        explicitForm += KLVKeyMask(row.mask.pattern()).mask() != row.mask.mask();
    }
    // Has to be raised along with each row added to the table. A row that is dropped by accident
    // makes the set smaller and fails here, where the loop alone would simply check less.
    EXPECT_EQ(names.size(), 45u);
    // The seven rows that break the table's usual rule are the three text-based sets,
    // TEXT_BASED_DM_NON_REALTIME_METADATA and the three masks beginning 96.69. The sets skip octet
    // 5 though it holds 53, and compare octet 15 though it is 00. The other four compare octet 3
    // though it is 00, and octet 7 as well. If such a constant lost its own compared octets and
    // fell back to the derived ones, this count would drop.
    EXPECT_EQ(explicitForm, 7);
}

// Tests the comparison itself, where the previous test looks at stored octets. Each row parses a
// key from text and states whether the mask accepts it, so the expected answers do not depend on
// any key constant of the library.
TEST(LabelMasks, WhatTheyMatch)
{
    struct Row {
        const char* key;
        // Used for the failure message alone. It is typed by hand next to the mask and nothing
        // compares the two, so both have to be changed together.
        const char* maskName;
        KLVKeyMask mask;
        // The expected answer. Rows with false matter as much as the others: a mask that skipped
        // too many octets would still pass every row with true.
        bool matches;
    };
    // Several keys appear twice, once with a mask that takes them and once with a close relative
    // that does not. The first key has 03 in octet 14, which AES3_FRAME_WRAP_ELEMENT asks for,
    // while AES3_CLIP_WRAP_ELEMENT asks for 04. Its 04 in octet 13 and 02 in octet 15 differ from
    // the 00 of both patterns, but neither mask compares them.
    const Row rows[] = {
        // Sound elements: any element count and number, but the wrapping is compared.
        {"06.0e.2b.34.01.02.01.01.0d.01.03.01.16.04.03.02", "AES3_FRAME_WRAP_ELEMENT", AES3_FRAME_WRAP_ELEMENT, true},
        {"06.0e.2b.34.01.02.01.01.0d.01.03.01.16.04.03.02", "AES3_CLIP_WRAP_ELEMENT", AES3_CLIP_WRAP_ELEMENT, false},
        {"06.0e.2b.34.01.02.01.01.0d.01.03.01.16.10.01.0f", "WAVE_FRAME_WRAP_ELEMENT", WAVE_FRAME_WRAP_ELEMENT, true},
        {"06.0e.2b.34.01.02.01.01.0d.01.03.01.15.01.01.01", "WAVE_FRAME_WRAP_ELEMENT", WAVE_FRAME_WRAP_ELEMENT, false},
        {"06.0e.2b.34.01.02.01.01.0d.01.03.01.16.02.0a.01", "ALAW_CUSTOM_WRAP_ELEMENT", ALAW_CUSTOM_WRAP_ELEMENT, true},
        // Generic-container items: essence by item class, system items by any set or pack coding.
        {"06.0e.2b.34.01.02.01.0d.0d.01.03.01.ab.cd.ef.12", "GC_ESSENCE_MASK", GC_ESSENCE_MASK, true},
        {"06.0e.2b.34.01.02.01.00.0d.01.03.01.00.00.00.00", "GC_ESSENCE_MASK", GC_ESSENCE_MASK, true},
        {"06.0e.2b.34.02.43.01.01.0d.01.03.01.04.01.02.01", "GC_ESSENCE_MASK", GC_ESSENCE_MASK, false},
        {"06.0e.2b.34.02.43.01.01.0d.01.03.01.04.01.02.01", "GC_SYSTEM_MASK", GC_SYSTEM_MASK, true},
        {"06.0e.2b.34.02.53.01.01.0d.01.03.01.14.02.01.00", "GC_SYSTEM_MASK", GC_SYSTEM_MASK, true},
        // Uncompressed pictures: every class, then one class per mask.
        {"06.0e.2b.34.04.01.01.01.0d.01.03.01.02.05.03.27", "UNCOMPRESSED_PICTURE_MASK", UNCOMPRESSED_PICTURE_MASK, true},
        {"06.0e.2b.34.04.01.01.01.0d.01.03.01.02.05.03.27", "UNCOMPRESSED_720_MASK", UNCOMPRESSED_720_MASK, true},
        {"06.0e.2b.34.04.01.01.01.0d.01.03.01.02.05.03.27", "UNCOMPRESSED_1080_MASK", UNCOMPRESSED_1080_MASK, false},
        {"06.0e.2b.34.04.01.01.01.0d.01.03.01.02.05.7f.03", "UNCOMPRESSED_UNDEFINED_MASK", UNCOMPRESSED_UNDEFINED_MASK, true},
        {"06.0e.2b.34.04.01.01.01.0d.01.03.01.02.04.60.01", "UNCOMPRESSED_PICTURE_MASK", UNCOMPRESSED_PICTURE_MASK, false},
        // Text-based payload scheme of non-real-time metadata: any version in octet 11, octet 7 compared.
        {"8a.39.08.00.46.78.03.1c.78.6d.4d.00.82.80.11.de", "TEXT_BASED_DM_NON_REALTIME_METADATA", TEXT_BASED_DM_NON_REALTIME_METADATA, true},
        {"8a.39.08.00.46.78.03.1c.78.6d.4d.20.82.80.11.de", "TEXT_BASED_DM_NON_REALTIME_METADATA", TEXT_BASED_DM_NON_REALTIME_METADATA, true},
        {"8a.39.08.01.46.78.03.1c.78.6d.4d.20.82.80.11.de", "TEXT_BASED_DM_NON_REALTIME_METADATA", TEXT_BASED_DM_NON_REALTIME_METADATA, false},
        {"8a.39.08.00.46.78.03.00.78.6d.4d.20.82.80.11.de", "TEXT_BASED_DM_NON_REALTIME_METADATA", TEXT_BASED_DM_NON_REALTIME_METADATA, false},
        {"8a.39.08.00.46.78.03.1d.78.6d.4d.00.82.80.11.de", "TEXT_BASED_DM_NON_REALTIME_METADATA", TEXT_BASED_DM_NON_REALTIME_METADATA, false},
        // The maker's identifier families: the member in octets 10 and 11 is free, the family is not.
        {"96.69.08.00.46.78.03.1c.20.50.00.03.f0.c0.11.81", "TAMO_UDAM_SET_2050_MASK", TAMO_UDAM_SET_2050_MASK, true},
        {"96.69.08.00.46.78.03.1c.20.4f.00.03.f0.c0.11.81", "TAMO_UDAM_SET_2050_MASK", TAMO_UDAM_SET_2050_MASK, false},
        {"96.69.08.00.46.78.03.1c.20.4f.ff.ff.f0.c0.11.81", "TAMO_KEY_204F_MASK", TAMO_KEY_204F_MASK, true},
        {"96.69.08.00.46.78.03.1c.20.51.00.00.f0.c0.11.81", "TAMO_KEY_2051_MASK", TAMO_KEY_2051_MASK, true},
        {"9c.ef.38.e7.d8.04.25.c1.c3.d1.12.34.9c.ad.11.e0", "TAMO_KEY_9CEF_C3D1_MASK", TAMO_KEY_9CEF_C3D1_MASK, true},
        {"9c.ef.38.e7.d8.04.25.c1.c3.d2.12.34.9c.ad.11.e0", "TAMO_KEY_9CEF_C3D1_MASK", TAMO_KEY_9CEF_C3D1_MASK, false},
        // Text-based sets: any set coding in octet 5, but octet 7 must be 01.
        {"06.0e.2b.34.02.13.01.01.0d.01.04.01.04.02.02.00", "UTF8_TEXT_BASED_SET_MASK", UTF8_TEXT_BASED_SET_MASK, true},
        {"06.0e.2b.34.02.53.01.0d.0d.01.04.01.04.02.02.00", "UTF8_TEXT_BASED_SET_MASK", UTF8_TEXT_BASED_SET_MASK, false},
        {"06.0e.2b.34.02.53.01.01.0d.01.04.01.04.02.03.00", "UTF8_TEXT_BASED_SET_MASK", UTF8_TEXT_BASED_SET_MASK, false},
        {"06.0e.2b.34.02.53.01.01.0d.01.04.01.04.02.03.00", "UTF16_TEXT_BASED_SET_MASK", UTF16_TEXT_BASED_SET_MASK, true},
        {"06.0e.2b.34.02.33.01.01.0d.01.04.01.04.02.01.00", "GENERIC_STREAM_TEXT_BASED_SET_MASK", GENERIC_STREAM_TEXT_BASED_SET_MASK, true},
        // Coding families.
        {"06.0e.2b.34.04.01.01.0a.04.01.02.02.01.32.31.09", "AVC_HIGH_422_INTRA_CLASS100_MASK", AVC_HIGH_422_INTRA_CLASS100_MASK, true},
        {"06.0e.2b.34.04.01.01.0a.04.01.02.02.01.32.21.01", "AVC_HIGH_422_INTRA_CLASS100_MASK", AVC_HIGH_422_INTRA_CLASS100_MASK, false},
        {"06.0e.2b.34.04.01.01.0a.04.01.02.02.01.32.21.01", "AVC_INTRA_MASK", AVC_INTRA_MASK, true},
        {"06.0e.2b.34.04.01.01.0d.04.01.02.02.01.31.40.01", "AVC_PROFILE_MASK", AVC_PROFILE_MASK, true},
        {"06.0e.2b.34.04.01.01.08.04.01.02.02.01.05.20.23", "MPEG2_CODING_010520_MASK", MPEG2_CODING_010520_MASK, true},
        {"06.0e.2b.34.04.01.01.08.04.01.02.02.01.05.20.23", "MPEG2_MP_H14_MASK", MPEG2_MP_H14_MASK, true},
        {"06.0e.2b.34.04.01.01.08.04.01.02.02.01.05.03.00", "MPEG2_CODING_010520_MASK", MPEG2_CODING_010520_MASK, false},
        {"06.0e.2b.34.04.01.01.0a.04.01.02.02.71.1a.00.00", "VC3_COMPRESSION_MASK", VC3_COMPRESSION_MASK, true},
        {"06.0e.2b.34.04.01.01.0d.04.01.02.02.03.06.06.00", "PRORES_COMPRESSION_MASK", PRORES_COMPRESSION_MASK, true},
        {"06.0e.2b.34.04.01.01.06.0e.06.04.01.02.04.03.01", "TAMO_RAW_PICTURE_CODING_4_MASK", TAMO_RAW_PICTURE_CODING_4_MASK, true},
        {"06.0e.2b.34.04.01.01.06.0e.06.04.01.02.04.03.01", "TAMO_RAW_PICTURE_CODING_3_MASK", TAMO_RAW_PICTURE_CODING_3_MASK, false},
        {"06.0e.2b.34.04.01.01.06.0e.06.04.01.02.06.07.01", "TAMO_VORN_PICTURE_CODING_6_MASK", TAMO_VORN_PICTURE_CODING_6_MASK, true},
        {"06.0e.2b.34.04.01.01.06.0e.06.0d.03.02.02.7f.00", "TAMO_VORN_ESSENCE_CONTAINER_MASK", TAMO_VORN_ESSENCE_CONTAINER_MASK, true},
        {"06.0e.2b.34.04.01.01.06.0e.06.0d.03.02.01.01.00", "TAMO_VORN_ESSENCE_CONTAINER_MASK", TAMO_VORN_ESSENCE_CONTAINER_MASK, false},
        // Transfer characteristics: the maker's own, and any privately registered one.
        {"06.0e.2b.34.04.01.01.06.0e.06.04.01.01.01.05.08", "TAMO_TRANSFER_CHARACTERISTICS_MASK", TAMO_TRANSFER_CHARACTERISTICS_MASK, true},
        {"06.0e.2b.34.04.01.01.06.0e.06.04.01.01.02.01.7f", "TAMO_TRANSFER_CHARACTERISTICS_MASK", TAMO_TRANSFER_CHARACTERISTICS_MASK, false},
        {"06.0e.2b.34.04.01.01.0d.0e.15.00.01.02.03.04.05", "MANUFACTURER_DEFINED_TRANSFER_CHARACTERISTICS", MANUFACTURER_DEFINED_TRANSFER_CHARACTERISTICS, true},
        {"06.0e.2b.34.04.01.01.01.04.01.01.01.01.02.00.00", "MANUFACTURER_DEFINED_TRANSFER_CHARACTERISTICS", MANUFACTURER_DEFINED_TRANSFER_CHARACTERISTICS, false},
        // The library's order hints belong to the non-coded property family.
        {"9c.ef.38.e7.d8.04.25.c1.c3.d2.00.02.9c.ad.11.e0", "NON_CODED_PROPERTY", NON_CODED_PROPERTY, true},
    };
    for (const Row& row : rows) {
        // Names both the key and the mask, since the same key or the same mask occurs in more than
        // one row and one of them would not identify the row.
        SCOPED_TRACE(std::string(row.key) + " against " + row.maskName);
        // The mask stands on the left and applies its compared octets to the key. For the key with
        // 0d in octet 7 and ab.cd.ef.12 at the end, GC_ESSENCE_MASK skips just the octets that
        // differ, so the result is true. The key with 02 in octet 4 fails, as that octet is
        // compared and the pattern has 01. keyFromText() reads pairs at fixed positions, so a key
        // text needs all 16 pairs with one character between them.
        EXPECT_EQ(row.mask == keyFromText(row.key), row.matches);
    }
}

// Ties the masks to the key constants of the library, so that a mask and its members cannot drift
// apart unnoticed. The second half tests the opposite, that masks differing in a single octet keep
// their elements separate.
TEST(LabelMasks, FamiliesCoverTheirMembers)
{
    // A member of each family matches the family's mask.
    struct Row {
        const char* maskName;
        KLVKeyMask mask;
        // A named constant of the library and not a parsed text, so a change to the constant's
        // octets is tested here too.
        KLVKey member;
    };
    // The pairing goes by octets and not by the numbers in the names: TAMO_VORN_PICTURE_CODING_654
    // is expected under TAMO_VORN_PICTURE_CODING_5_MASK. A member may also be paired with a wider
    // family, as TAMO_TRANSFER_CHARACTERISTICS_0508 is with
    // MANUFACTURER_DEFINED_TRANSFER_CHARACTERISTICS, which compares octet 8 but none after it.
    const Row rows[] = {
        {"UNCOMPRESSED_SD_MASK", UNCOMPRESSED_SD_MASK, UNCOMPRESSED_SD_27},
        {"UNCOMPRESSED_1080_MASK", UNCOMPRESSED_1080_MASK, UNCOMPRESSED_1080_63},
        {"MPEG2_MP_ML_MASK", MPEG2_MP_ML_MASK, MPEG2_MP_ML_LONG_GOP},
        {"MPEG2_422P_HL_MASK", MPEG2_422P_HL_MASK, MPEG2_422P_HL_LONG_GOP},
        {"AVC_HIGH_10_INTRA_CLASS50_MASK", AVC_HIGH_10_INTRA_CLASS50_MASK, AVC_HIGH_10_INTRA_CLASS50_720_50P},
        {"AVC_HIGH_422_INTRA_CLASS200_MASK", AVC_HIGH_422_INTRA_CLASS200_MASK, AVC_HIGH_422_INTRA_CLASS200_1080_59_94I},
        {"PRORES_COMPRESSION_MASK", PRORES_COMPRESSION_MASK, PRORES_422_PROXY},
        {"VC3_COMPRESSION_MASK", VC3_COMPRESSION_MASK, VC3_COMPRESSION_1235},
        {"TAMO_RAW_PICTURE_CODING_3_MASK", TAMO_RAW_PICTURE_CODING_3_MASK, TAMO_RAW_PICTURE_CODING_342},
        {"TAMO_VORN_PICTURE_CODING_5_MASK", TAMO_VORN_PICTURE_CODING_5_MASK, TAMO_VORN_PICTURE_CODING_654},
        {"TAMO_VORN_ESSENCE_CONTAINER_MASK", TAMO_VORN_ESSENCE_CONTAINER_MASK, TAMO_VORN_ESSENCE_CONTAINER},
        {"TAMO_TRANSFER_CHARACTERISTICS_MASK", TAMO_TRANSFER_CHARACTERISTICS_MASK, TAMO_TRANSFER_CHARACTERISTICS_0409},
        {"MANUFACTURER_DEFINED_TRANSFER_CHARACTERISTICS", MANUFACTURER_DEFINED_TRANSFER_CHARACTERISTICS, TAMO_TRANSFER_CHARACTERISTICS_0508},
        {"TAMO_UDAM_SET_2050_MASK", TAMO_UDAM_SET_2050_MASK, TAMO_UDAM_SET_2050_0007},
        {"TAMO_KEY_204F_MASK", TAMO_KEY_204F_MASK, TAMO_KEY_204F_FFFF},
        {"TEXT_BASED_DM_NON_REALTIME_METADATA", TEXT_BASED_DM_NON_REALTIME_METADATA, TEXT_BASED_DM_NON_REALTIME_METADATA_V2_0},
        {"UTF8_TEXT_BASED_SET_MASK", UTF8_TEXT_BASED_SET_MASK, UTF8_TEXT_BASED_SET},
        {"NON_CODED_PROPERTY", NON_CODED_PROPERTY, MXF_PRIMED_SET_PROPERTIES_ORDER_HINT},
    };
    for (const Row& row : rows)
        EXPECT_TRUE(row.mask == row.member) << row.maskName;

    // A sound element of each wrapping matches its own mask only.
    const KLVKeyMask sound[] = {WAVE_FRAME_WRAP_ELEMENT, WAVE_CLIP_WRAP_ELEMENT, AES3_FRAME_WRAP_ELEMENT,
                                AES3_CLIP_WRAP_ELEMENT, ALAW_FRAME_WRAP_ELEMENT, ALAW_CLIP_WRAP_ELEMENT,
                                ALAW_CUSTOM_WRAP_ELEMENT, WAVE_CUSTOM_WRAP_ELEMENT, AES3_CUSTOM_WRAP_ELEMENT};
    // Tries each of the nine elements against each of the nine masks, 81 comparisons of which the
    // nine with i equal to j must match. The patterns differ in octet 14 alone, with 01 to 04 and
    // 08 to 0c, so that octet decides every result.
    for (std::size_t i = 0; i < std::size(sound); ++i) {
        // Starts from the mask's own pattern, which supplies the octets that are compared. The two
        // assignments below change the local key and leave the mask in the array as it was.
        KLVKey element = sound[i].pattern();
        // Octets 13 and 15 are 00 in the patterns and skipped by the masks. Giving them other
        // values shows that they are really ignored; with the bare pattern, a mask that compared
        // them would pass as well. For AES3_FRAME_WRAP_ELEMENT the key now ends in 16.08.03.03.
        element[13] = 8; // element count
        element[15] = 3; // element number
        for (std::size_t j = 0; j < std::size(sound); ++j)
            EXPECT_EQ(sound[j] == element, i == j) << i << " against " << j;
        // The general essence mask has to take all nine, as it compares octets 0 to 6 and 8 to 11,
        // which the sound patterns have in common, and skips octets 12 to 15, where the wrapping
        // is told apart.
        EXPECT_TRUE(GC_ESSENCE_MASK == element);
    }
}

} // namespace
