// Key tables: sizes, published values, the naming rules of the numbered families and key equality.
#include <klvmxf/labels/AS11Keys.h>
#include <klvmxf/labels/ColourPrimariesKeys.h>
#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFALawKeys.h>
#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFDVKeys.h>
#include <klvmxf/labels/MXFGCKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/MXFProResKeys.h>
#include <klvmxf/labels/MXFUncompressedKeys.h>
#include <klvmxf/labels/MXFVBIANCKeys.h>
#include <klvmxf/labels/MXFVC3Keys.h>
#include <klvmxf/labels/TamoIdentifiers.h>
#include <klvmxf/labels/TamoKeys.h>
#include <klvmxf/labels/TextBasedMetadataKeys.h>

#include <klvmxf/CodingEquationsKeys.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/TransferCharacteristicsKeys.h>

#include "KeyText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Checks the label and key tables through their own names. The list macros are expanded into rows
// that pair each constant's spelled name with its value, and the tests then cut a name apart and
// compare the pieces with single octets of the key. Other tests hold table sizes and selected
// values against literals, so a family rule cannot pass on a short or empty table without notice.
// Octets are counted from zero throughout. The dotted text of a key shows octet 7, while key
// comparison is expected to ignore it, so the choice between the two decides whether a check sees
// the version.
struct NamedKey {
    std::string name;
    KLVKey key;
};
using Table = std::vector<NamedKey>;

// Turns one list entry into a NamedKey row: #name gives the identifier as text and the plain name
// gives the constant. The variadic part swallows whatever further arguments an entry has, so lists
// with different numbers of columns can share this macro.
#define VNT_KEY_ROW(name, ...) {#name, name},
// The list argument is itself a macro that applies the macro handed to it to each of its entries.
// The rows therefore keep the order of the list, which the numbering test for ukdppProperties
// depends on.
#define VNT_TABLE(list) Table{list(VNT_KEY_ROW)}

// Concatenates by copying, in argument order and without removing duplicates. A key listed in two
// tables therefore stays in the result twice and can be caught by the distinctness test.
Table join(std::initializer_list<Table> tables)
{
    Table all;
    for (const Table& table : tables)
        all.insert(all.end(), table.begin(), table.end());
    return all;
}

// These namespace-scope tables are built at start-up in the order they are written. everyKey
// copies several of them, so it has to stay below them; placed above, it would read vectors that
// have not been constructed yet. MULTIPLE_ESSENCE is added as a row by hand and counts towards the
// expected size of 22.
const Table namedEssenceContainers = join({
    VNT_TABLE(VNT_MPEG_ESSENCE_CONTAINER_LABELS), VNT_TABLE(VNT_AES3_ESSENCE_CONTAINER_LABELS),
    VNT_TABLE(VNT_ALAW_ESSENCE_CONTAINER_LABELS), VNT_TABLE(VNT_VBI_ANC_ESSENCE_CONTAINER_LABELS),
    VNT_TABLE(VNT_VC3_ESSENCE_CONTAINER_LABELS), VNT_TABLE(VNT_PRORES_ESSENCE_CONTAINER_LABELS),
    Table{{"MULTIPLE_ESSENCE", MULTIPLE_ESSENCE}},
});
// Joins the element keys of seven lists. No naming rule is tested for them, so they are covered by
// their total of 15, by the rows quoted in PublishedValues and by the distinctness test.
const Table elementKeys = join({
    VNT_TABLE(VNT_D10_ELEMENT_KEYS), VNT_TABLE(VNT_UNCOMPRESSED_ELEMENT_KEYS), VNT_TABLE(VNT_MPEG_ELEMENT_KEYS),
    VNT_TABLE(VNT_VC3_ELEMENT_KEYS), VNT_TABLE(VNT_PRORES_ELEMENT_KEYS), VNT_TABLE(VNT_VBI_ANC_ELEMENT_KEYS),
    VNT_TABLE(VNT_DV_ELEMENT_KEYS),
});
const Table d10Labels = VNT_TABLE(VNT_D10_ESSENCE_CONTAINER_LABELS);
const Table dvLabels = VNT_TABLE(VNT_DV_ESSENCE_CONTAINER_LABELS);
const Table uncompressedLabels = VNT_TABLE(VNT_UNCOMPRESSED_ESSENCE_CONTAINER_LABELS);
const Table mpeg2Codings = VNT_TABLE(VNT_MPEG2_CODING_LABELS);
const Table avcCodings = VNT_TABLE(VNT_AVC_CODING_LABELS);
const Table vc3Codings = VNT_TABLE(VNT_VC3_CODING_LABELS);
const Table tamoPictureCodings = VNT_TABLE(VNT_TAMO_PICTURE_CODING_LABELS);
const Table tamoColourLabels = VNT_TABLE(VNT_TAMO_COLOUR_LABELS);
const Table tamoIdentifiers = VNT_TABLE(VNT_TAMO_IDENTIFIERS);
// The order of this list carries meaning: row i must hold number i + 1 in octet 14. A new property
// therefore goes at the end, with the next number.
const Table ukdppProperties = VNT_TABLE(VNT_AS11_UKDPP_FRAMEWORK_PROPERTIES);

// Every key constant of the checker and of the library's tables it relies on.
const Table everyKey = join({
    namedEssenceContainers, elementKeys, d10Labels, dvLabels, uncompressedLabels,
    VNT_TABLE(VNT_SDTI_CP_SYSTEM_KEYS), VNT_TABLE(VNT_GC_SYSTEM_KEYS),
    VNT_TABLE(VNT_D10_CODING_LABELS), VNT_TABLE(VNT_DV_CODING_LABELS), mpeg2Codings,
    VNT_TABLE(VNT_MPEG4_CODING_LABELS), avcCodings, VNT_TABLE(VNT_PRORES_CODING_LABELS), vc3Codings,
    VNT_TABLE(VNT_AES3_CODING_LABELS), VNT_TABLE(VNT_ALAW_CODING_LABELS), VNT_TABLE(VNT_COLOUR_PRIMARIES_LABELS),
    VNT_TABLE(VNT_TAMO_ESSENCE_KEYS), tamoPictureCodings, tamoColourLabels, VNT_TABLE(VNT_TAMO_OTHER_LABELS),
    tamoIdentifiers, VNT_TABLE(VNT_TEXT_BASED_METADATA_KEYS), VNT_TABLE(VNT_AS11_KEYS),
    VNT_TABLE(VNT_AS11_CORE_FRAMEWORK_PROPERTIES), VNT_TABLE(VNT_AS11_SEGMENTATION_FRAMEWORK_PROPERTIES),
    ukdppProperties,
});

// Two upper-case hex digits, matching the spelling in the constants' names; dotted() text is lower
// case, so the two forms must not be mixed in one comparison. The mask limits the value to two
// digits, which with the terminator fill the three chars exactly. For example 0x2a gives "2A".
std::string hex2(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// A text shorter than the prefix gives false and does not throw, because compare() clamps the
// length to what is there and position 0 is valid even for an empty string.
bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Pins the number of rows per table. The family tests below loop over the rows they are given, so
// an entry dropped from a list would go unnoticed there; it shows up here. Adding or removing a
// list entry means changing the matching number.
TEST(KeyTables, Sizes)
{
    struct Row {
        // Used only as the failure message, to tell which table has the wrong size.
        const char* table;
        std::size_t size;
        std::size_t expected;
    };
    const Row rows[] = {
        {"named essence containers", namedEssenceContainers.size(), 22},
        {"D-10 essence containers", d10Labels.size(), 12},
        // Fourteen DV variants, each frame and clip wrapped.
        {"DV essence containers", dvLabels.size(), 28},
        {"uncompressed essence containers", uncompressedLabels.size(), 105},
        {"element keys", elementKeys.size(), 15},
        {"D-10 codings", VNT_TABLE(VNT_D10_CODING_LABELS).size(), 6},
        {"DV codings", VNT_TABLE(VNT_DV_CODING_LABELS).size(), 14},
        {"MPEG-2 codings", mpeg2Codings.size(), 20},
        {"MPEG-4 Visual codings", VNT_TABLE(VNT_MPEG4_CODING_LABELS).size(), 14},
        {"AVC codings", avcCodings.size(), 31},
        {"ProRes codings", VNT_TABLE(VNT_PRORES_CODING_LABELS).size(), 6},
        {"VC-3 codings", vc3Codings.size(), 15},
        {"colour primaries", VNT_TABLE(VNT_COLOUR_PRIMARIES_LABELS).size(), 8},
        {"maker's picture codings", tamoPictureCodings.size(), 18},
        {"maker's colour labels", tamoColourLabels.size(), 21},
        {"maker's identifiers", tamoIdentifiers.size(), 21},
        {"text-based metadata keys", VNT_TABLE(VNT_TEXT_BASED_METADATA_KEYS).size(), 14},
        {"AS-11 keys", VNT_TABLE(VNT_AS11_KEYS).size(), 11},
        {"AS-11 core properties", VNT_TABLE(VNT_AS11_CORE_FRAMEWORK_PROPERTIES).size(), 10},
        {"AS-11 segmentation properties", VNT_TABLE(VNT_AS11_SEGMENTATION_FRAMEWORK_PROPERTIES).size(), 2},
        {"AS-11 UK DPP properties", ukdppProperties.size(), 37},
    };
    // EXPECT rather than ASSERT, so that one run reports every table whose size is off.
    for (const Row& row : rows)
        EXPECT_EQ(row.size, row.expected) << row.table;
}

// The trailing comma belongs to the macro, which is why the rows below are written without
// separators. It is undefined again after the second published table.
#define VNT_ROW(name, text) {#name, name, text},
// One constant with its expected value written out by hand. The text must have the form dotted()
// produces: sixteen lower-case hex octets joined by dots, 47 characters in all.
struct PublishedRow {
    const char* name;
    KLVKey key;
    const char* text;
};

// Compares literal values, independent of the naming rules. The family tests derive what they
// expect from the names, so a name and a key that were wrong in the same way would agree there;
// the literals here do not depend on the name.
TEST(KeyTables, PublishedValues)
{
    // A selection, not the full tables. Several rows are ends of a numbered range, such as
    // VC3_COMPRESSION_1235 and 1260, or the last AS-11 UK DPP property with 25 in octet 14, which
    // is 37 in decimal and equals that table's size.
    const PublishedRow rows[] = {
        VNT_ROW(D10_50MBPS_625_50_NO_EXTENSIONS,                "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.01.01.01")
        VNT_ROW(MPEG2_MP_ML_LONG_GOP,                           "06.0e.2b.34.04.01.01.03.04.01.02.02.01.01.11.00")
        VNT_ROW(MPEG2_422P_ML_LONG_GOP,                         "06.0e.2b.34.04.01.01.03.04.01.02.02.01.02.03.00")
        VNT_ROW(MPEG2_MP_H14_LONG_GOP,                          "06.0e.2b.34.04.01.01.08.04.01.02.02.01.05.03.00")
        VNT_ROW(VC3_COMPRESSION_1235,                           "06.0e.2b.34.04.01.01.0a.04.01.02.02.71.01.00.00")
        VNT_ROW(VC3_COMPRESSION_1260,                           "06.0e.2b.34.04.01.01.0a.04.01.02.02.71.1a.00.00")
        VNT_ROW(TAMO_MPEG2_MP_HL_LONG_GOP,                      "06.0e.2b.34.04.01.01.03.0e.06.41.02.01.03.03.01")
        VNT_ROW(TAMO_MPEG2_422P_HL_LONG_GOP,                    "06.0e.2b.34.04.01.01.03.0e.06.41.02.01.04.03.01")
        VNT_ROW(TAMO_MPEG2_MP_H14_LONG_GOP,                     "06.0e.2b.34.04.01.01.03.0e.06.41.02.01.05.03.01")
        VNT_ROW(TAMO_LABEL_020140010900,                        "06.0e.2b.34.04.01.01.01.0e.06.02.01.40.01.09.00")
        VNT_ROW(TAMO_LABEL_060202010000,                        "06.0e.2b.34.04.01.01.01.0e.06.06.02.02.01.00.00")
        VNT_ROW(TAMO_KEY_204F_FFFF,                             "96.69.08.00.46.78.03.1c.20.4f.ff.ff.f0.c0.11.81")
        VNT_ROW(TAMO_KEY_2051_0000,                             "96.69.08.00.46.78.03.1c.20.51.00.00.f0.c0.11.81")
        VNT_ROW(TEXT_BASED_DM_NON_REALTIME_METADATA_V2_0,       "8a.39.08.00.46.78.03.1c.78.6d.4d.20.82.80.11.de")
        VNT_ROW(TAMO_KEY_8510_57EA,                             "85.10.08.00.46.78.03.1c.57.ea.e0.3d.33.f9.11.e0")
        VNT_ROW(TAMO_KEY_8510_F1A5,                             "85.10.08.00.46.78.03.1c.f1.a5.ba.cd.33.f9.11.e0")
        VNT_ROW(TAMO_KEY_851D_E81F,                             "85.1d.08.00.46.78.03.1c.e8.1f.06.f5.a8.84.11.e2")
        VNT_ROW(DV_IEC_25MBPS_525_60_FRAME,                     "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02.01.01")
        VNT_ROW(DV_BASED_UNDEFINED_CLIP,                        "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02.7f.02")
        VNT_ROW(MPEG4_SIMPLE_STUDIO_PROFILE_L1,                 "06.0e.2b.34.04.01.01.03.04.01.02.02.01.20.10.01")
        VNT_ROW(MPEG4_SIMPLE_STUDIO_PROFILE_L6,                 "06.0e.2b.34.04.01.01.0b.04.01.02.02.01.20.10.06")
        VNT_ROW(AVC_HIGH_422_INTRA_CLASS100_1080_59_94I,        "06.0e.2b.34.04.01.01.0a.04.01.02.02.01.32.31.01")
        VNT_ROW(AVC_HIGH_422_INTRA_CLASS200_720_50P,            "06.0e.2b.34.04.01.01.0d.04.01.02.02.01.32.32.09")
        VNT_ROW(TAMO_COLOUR_PRIMARIES_0103,                     "06.0e.2b.34.04.01.01.06.0e.06.04.01.01.03.01.03")
        VNT_ROW(TAMO_COLOUR_PRIMARIES_7F00,                     "06.0e.2b.34.04.01.01.06.0e.06.04.01.01.03.7f.00")
        VNT_ROW(VC3_COMPRESSION_1244,                           "06.0e.2b.34.04.01.01.0a.04.01.02.02.71.0a.00.00")
        VNT_ROW(TAMO_RAW_PICTURE_CODING_421,                    "06.0e.2b.34.04.01.01.06.0e.06.04.01.02.04.02.01")
        VNT_ROW(MPEG_ES_FRAME_WRAP,                             "06.0e.2b.34.04.01.01.02.0d.01.03.01.02.04.60.01")
        VNT_ROW(AES3_FRAME_WRAP,                                "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.06.03.00")
        VNT_ROW(WAVE_CUSTOM_WRAP,                               "06.0e.2b.34.04.01.01.05.0d.01.03.01.02.06.08.00")
        VNT_ROW(ALAW_CUSTOM_WRAP,                               "06.0e.2b.34.04.01.01.03.0d.01.03.01.02.0a.03.00")
        VNT_ROW(ANC_PACKET_FRAME_WRAP,                          "06.0e.2b.34.04.01.01.09.0d.01.03.01.02.0e.00.00")
        VNT_ROW(PRORES_FRAME_WRAP,                              "06.0e.2b.34.04.01.01.0d.0d.01.03.01.02.1c.01.00")
        VNT_ROW(D10_PICTURE_ELEMENT,                            "06.0e.2b.34.01.02.01.01.0d.01.03.01.05.01.01.00")
        VNT_ROW(D10_SOUND_ELEMENT,                              "06.0e.2b.34.01.02.01.01.0d.01.03.01.06.01.10.00")
        VNT_ROW(PRORES_FRAME_WRAP_ELEMENT,                      "06.0e.2b.34.01.02.01.01.0d.01.03.01.15.c1.17.00")
        VNT_ROW(ANC_PACKET_FRAME_WRAP_ELEMENT,                  "06.0e.2b.34.01.02.01.01.0d.01.03.01.17.01.02.01")
        VNT_ROW(DV_COMPOUND_FRAME_WRAP_ELEMENT,                 "06.0e.2b.34.01.02.01.01.0d.01.03.01.18.01.01.00")
        VNT_ROW(UNCOMPRESSED_LINE_WRAP_ELEMENT,                 "06.0e.2b.34.01.02.01.01.0d.01.03.01.15.01.04.00")
        VNT_ROW(SYSTEM_METADATA,                                "06.0e.2b.34.02.05.01.01.0d.01.03.01.04.01.01.00")
        VNT_ROW(GC_SYSTEM_SCHEME_1_ELEMENT,                     "06.0e.2b.34.02.53.01.01.0d.01.03.01.14.02.01.00")
        VNT_ROW(UNCOMPRESSED_1080_2A,                           "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.05.02.2a")
        VNT_ROW(DV_BASED_COMPRESSION_100MBPS_720_50,            "06.0e.2b.34.04.01.01.01.04.01.02.02.02.02.08.00")
        VNT_ROW(D10_COMPRESSION_30MBPS_525_60,                  "06.0e.2b.34.04.01.01.01.04.01.02.02.01.02.01.06")
        VNT_ROW(AVC_CODING,                                     "06.0e.2b.34.04.01.01.0a.04.01.02.02.01.30.00.00")
        VNT_ROW(AVC_HIGH_444_PREDICTIVE_PROFILE,                "06.0e.2b.34.04.01.01.0d.04.01.02.02.01.31.70.01")
        VNT_ROW(AVC_CAVLC_444_INTRA,                            "06.0e.2b.34.04.01.01.0d.04.01.02.02.01.32.50.01")
        VNT_ROW(PRORES_4444_XQ,                                 "06.0e.2b.34.04.01.01.0d.04.01.02.02.03.06.06.00")
        VNT_ROW(AES3_NO_COMPRESSION,                            "06.0e.2b.34.04.01.01.0a.04.02.02.01.01.00.00.00")
        VNT_ROW(ALAW_COMPRESSION,                               "06.0e.2b.34.04.01.01.03.04.02.02.02.03.01.01.00")
        VNT_ROW(SMPTE170M_COLOUR_PRIMARIES,                     "06.0e.2b.34.04.01.01.06.04.01.01.01.03.01.00.00")
        VNT_ROW(BT470_COLOUR_PRIMARIES,                         "06.0e.2b.34.04.01.01.06.04.01.01.01.03.02.00.00")
        VNT_ROW(P3D65_COLOUR_PRIMARIES,                         "06.0e.2b.34.04.01.01.0d.04.01.01.01.03.06.00.00")
        VNT_ROW(COLOUR_PRIMARIES_08,                            "06.0e.2b.34.04.01.01.0d.04.01.01.01.03.08.00.00")
        VNT_ROW(TAMO_RAW_ESSENCE_CONTAINER,                     "06.0e.2b.34.04.01.01.06.0e.06.0d.03.02.01.01.00")
        VNT_ROW(TAMO_VORN_ESSENCE_CONTAINER,                    "06.0e.2b.34.04.01.01.06.0e.06.0d.03.02.02.01.00")
        VNT_ROW(TAMO_RAW_PICTURE_ELEMENT,                       "06.0e.2b.34.01.02.01.06.0e.06.7f.03.15.01.7f.00")
        VNT_ROW(TAMO_VORN_PICTURE_ELEMENT,                      "06.0e.2b.34.01.02.01.06.0e.06.0d.03.19.01.45.00")
        VNT_ROW(TAMO_VORN_PICTURE_CODING_561,                   "06.0e.2b.34.04.01.01.06.0e.06.04.01.02.06.05.01")
        VNT_ROW(TAMO_TRANSFER_CHARACTERISTICS_0409,             "06.0e.2b.34.04.01.01.06.0e.06.04.01.01.01.04.09")
        VNT_ROW(TAMO_CODING_EQUATIONS_017F,                     "06.0e.2b.34.04.01.01.06.0e.06.04.01.01.02.01.7f")
        VNT_ROW(TAMO_UDAM_SET_2050_0007,                        "96.69.08.00.46.78.03.1c.20.50.00.07.f0.c0.11.81")
        VNT_ROW(TEXT_BASED_DM_SCHEME,                           "06.0e.2b.34.04.01.01.0c.0d.01.04.01.04.01.01.00")
        VNT_ROW(TEXT_BASED_DM_FRAMEWORK,                        "06.0e.2b.34.02.53.01.01.0d.01.04.01.04.01.01.00")
        VNT_ROW(UTF8_TEXT_BASED_SET,                            "06.0e.2b.34.02.53.01.01.0d.01.04.01.04.02.02.00")
        VNT_ROW(TEXT_BASED_OBJECT__RFC5646_TEXT_LANGUAGE_CODE,  "06.0e.2b.34.01.01.01.0d.03.01.01.02.02.14.00.00")
        VNT_ROW(UTF16_TEXT_BASED_SET__UTF16_TEXT_DATA,          "06.0e.2b.34.01.01.01.0d.03.01.02.20.03.02.00.00")
        VNT_ROW(AS11_UKDPP_DM_SCHEME,                           "06.0e.2b.34.04.01.01.01.0d.0c.01.01.01.00.00.00")
        VNT_ROW(AS11_UKDPP_FRAMEWORK,                           "06.0e.2b.34.02.53.01.01.0d.0c.01.01.01.01.00.00")
        VNT_ROW(DM_FRAMEWORK_0701_0101,                         "06.0e.2b.34.02.53.01.01.0d.01.07.01.01.01.01.00")
        VNT_ROW(PREFACE__SPECIFICATION_IDENTIFIERS,             "06.0e.2b.34.01.01.01.01.0d.01.08.01.01.01.00.00")
        VNT_ROW(BLOCKS_FF_1_WIP,                                "06.0e.2b.34.04.01.01.01.0d.01.08.01.03.02.00.00")
        VNT_ROW(BLOCKS_TEXT_BASED_PAYLOAD_SCHEME,               "06.0e.2b.34.04.01.01.01.0d.01.08.01.04.01.00.00")
        VNT_ROW(AS11_CORE_FRAMEWORK__SHIM_VERSION,              "06.0e.2b.34.01.01.01.01.0d.01.07.01.0b.01.01.0a")
        VNT_ROW(AS11_SEGMENTATION_FRAMEWORK__PART_TOTAL,        "06.0e.2b.34.01.01.01.01.0d.01.07.01.0b.02.01.02")
        VNT_ROW(AS11_UKDPP_FRAMEWORK__CONTACT_TELEPHONE_NUMBER, "06.0e.2b.34.01.01.01.01.0d.0c.01.01.01.01.25.00")
    };
    // The comparison is made on text because comparing two KLVKey values would let a wrong octet 7
    // pass.
    for (const PublishedRow& row : rows)
        EXPECT_EQ(dotted(row.key), row.text) << row.name;
}

// The MXF library defines these; the checker compares against them as published, version octet included.
TEST(KeyTables, LibraryKeysAsPublished)
{
    // These constants are named one by one and not taken from a list macro, so a newly used
    // library key is covered only once a row is added here.
    const PublishedRow rows[] = {
        VNT_ROW(OPEN_INCOMPLETE_HEADER_PARTITION,       "06.0e.2b.34.02.05.01.01.0d.01.02.01.01.02.01.00")
        VNT_ROW(CLOSED_INCOMPLETE_HEADER_PARTITION,     "06.0e.2b.34.02.05.01.01.0d.01.02.01.01.02.02.00")
        VNT_ROW(OPEN_COMPLETE_HEADER_PARTITION,         "06.0e.2b.34.02.05.01.01.0d.01.02.01.01.02.03.00")
        VNT_ROW(CLOSED_COMPLETE_HEADER_PARTITION,       "06.0e.2b.34.02.05.01.01.0d.01.02.01.01.02.04.00")
        VNT_ROW(OPEN_INCOMPLETE_BODY_PARTITION,         "06.0e.2b.34.02.05.01.01.0d.01.02.01.01.03.01.00")
        VNT_ROW(CLOSED_INCOMPLETE_BODY_PARTITION,       "06.0e.2b.34.02.05.01.01.0d.01.02.01.01.03.02.00")
        VNT_ROW(OPEN_COMPLETE_BODY_PARTITION,           "06.0e.2b.34.02.05.01.01.0d.01.02.01.01.03.03.00")
        VNT_ROW(CLOSED_COMPLETE_BODY_PARTITION,         "06.0e.2b.34.02.05.01.01.0d.01.02.01.01.03.04.00")
        VNT_ROW(INCOMPLETE_FOOTER_PARTITION,            "06.0e.2b.34.02.05.01.01.0d.01.02.01.01.04.02.00")
        VNT_ROW(COMPLETE_FOOTER_PARTITION,              "06.0e.2b.34.02.05.01.01.0d.01.02.01.01.04.04.00")
        VNT_ROW(PRIMER,                                 "06.0e.2b.34.02.05.01.01.0d.01.02.01.01.05.01.00")
        VNT_ROW(RANDOM_INDEX,                           "06.0e.2b.34.02.05.01.01.0d.01.02.01.01.11.01.00")
        VNT_ROW(INDEX_TABLE_SEGMENT,                    "06.0e.2b.34.02.53.01.01.0d.01.02.01.01.10.01.00")
        VNT_ROW(FILL_ITEM,                              "06.0e.2b.34.01.01.01.01.03.01.02.10.01.00.00.00")
        VNT_ROW(OP1A_INTERNAL_STREAMABLE_MULTITRACK,    "06.0e.2b.34.04.01.01.01.0d.01.02.01.01.01.09.00")
        VNT_ROW(OP1A_INTERNAL_STREAMABLE_UNITRACK,      "06.0e.2b.34.04.01.01.01.0d.01.02.01.01.01.01.00")
        VNT_ROW(TIMECODE12M_DATA_DEFINITION,            "06.0e.2b.34.04.01.01.01.01.03.02.01.01.00.00.00")
        VNT_ROW(DESCRIPTIVE_METADATA_DATA_DEFINITION,   "06.0e.2b.34.04.01.01.01.01.03.02.01.10.00.00.00")
        VNT_ROW(PICTURE_DATA_DEFINITION,                "06.0e.2b.34.04.01.01.01.01.03.02.02.01.00.00.00")
        VNT_ROW(SOUND_DATA_DEFINITION,                  "06.0e.2b.34.04.01.01.01.01.03.02.02.02.00.00.00")
        VNT_ROW(DATA_DATA_DEFINITION,                   "06.0e.2b.34.04.01.01.01.01.03.02.02.03.00.00.00")
        VNT_ROW(MULTIPLE_ESSENCE,                       "06.0e.2b.34.04.01.01.03.0d.01.03.01.02.7f.01.00")
        VNT_ROW(BT470_TRANSFER_CHARACTERISTICS,         "06.0e.2b.34.04.01.01.01.04.01.01.01.01.01.00.00")
        VNT_ROW(BT709_TRANSFER_CHARACTERISTICS,         "06.0e.2b.34.04.01.01.01.04.01.01.01.01.02.00.00")
        VNT_ROW(SMPTE240M_TRANSFER_CHARACTERISTICS,     "06.0e.2b.34.04.01.01.01.04.01.01.01.01.03.00.00")
        VNT_ROW(LINEAR_TRANSFER_CHARACTERISTICS,        "06.0e.2b.34.04.01.01.06.04.01.01.01.01.06.00.00")
        VNT_ROW(DCDM_TRANSFER_CHARACTERISTICS,          "06.0e.2b.34.04.01.01.08.04.01.01.01.01.07.00.00")
        VNT_ROW(XVYCC_TRANSFER_CHARACTERISTICS,         "06.0e.2b.34.04.01.01.0d.04.01.01.01.01.08.00.00")
        VNT_ROW(BT2020_TRANSFER_CHARACTERISTICS,        "06.0e.2b.34.04.01.01.0e.04.01.01.01.01.09.00.00")
        VNT_ROW(PQ_TRANSFER_CHARACTERISTICS,            "06.0e.2b.34.04.01.01.0d.04.01.01.01.01.0a.00.00")
        VNT_ROW(HLG_TRANSFER_CHARACTERISTICS,           "06.0e.2b.34.04.01.01.0d.04.01.01.01.01.0b.00.00")
        VNT_ROW(IEC61966_SRGB_TRANSFER_CHARACTERISTICS, "06.0e.2b.34.04.01.01.0d.04.01.01.01.01.0d.00.00")
        VNT_ROW(BT601_CODING_EQUATIONS,                 "06.0e.2b.34.04.01.01.01.04.01.01.01.02.01.00.00")
        VNT_ROW(BT709_CODING_EQUATIONS,                 "06.0e.2b.34.04.01.01.01.04.01.01.01.02.02.00.00")
        VNT_ROW(SMPTE240M_CODING_EQUATIONS,             "06.0e.2b.34.04.01.01.06.04.01.01.01.02.03.00.00")
        VNT_ROW(YCGCO_CODING_EQUATIONS,                 "06.0e.2b.34.04.01.01.0d.04.01.01.01.02.04.00.00")
        VNT_ROW(GBR_CODING_EQUATIONS,                   "06.0e.2b.34.04.01.01.0d.04.01.01.01.02.05.00.00")
        VNT_ROW(BT2020_CODING_EQUATIONS,                "06.0e.2b.34.04.01.01.0d.04.01.01.01.02.06.00.00")
        VNT_ROW(MXF_PRIMED_SET_PROPERTIES_ORDER_HINT,   "9c.ef.38.e7.d8.04.25.c1.c3.d2.00.01.9c.ad.11.e0")
        VNT_ROW(MXF_PRIMED_SETS_ORDER_HINT,             "9c.ef.38.e7.d8.04.25.c1.c3.d2.00.02.9c.ad.11.e0")
    };
    for (const PublishedRow& row : rows)
        EXPECT_EQ(dotted(row.key), row.text) << row.name;
}
#undef VNT_ROW

// The first n octets, dotted.
std::string head(const KLVKey& key, std::size_t n) { return dotted(key).substr(0, n * 3 - 1); }

// Linear search that returns the first row with this name. A missing name throws with the name as
// its message, which GoogleTest reports as a failure of the running test. The result refers into
// the table, so pass a table that outlives it and not a temporary made by VNT_TABLE.
const NamedKey& find(const Table& table, const std::string& name)
{
    for (const NamedKey& row : table)
        if (row.name == name)
            return row;
    throw std::out_of_range(name);
}

// The two D-10 tables are walked row by row and their names are parsed. For DV the names are built
// from the variant map and looked up, so a missing frame or clip label fails as well.
TEST(KeyTables, D10AndDVFollowTheirNames)
{
    // Rate and system in octet 14; octet 15 is 01 without and 02 with extensions.
    const std::map<std::string, unsigned> d10Variants = {{"50MBPS_625_50", 1}, {"50MBPS_525_60", 2},
                                                         {"40MBPS_625_50", 3}, {"40MBPS_525_60", 4},
                                                         {"30MBPS_625_50", 5}, {"30MBPS_525_60", 6}};
    // Six variants, each with and without extensions, make the 12 rows required by Sizes. As the
    // first fourteen octets are fixed and all keys must be distinct, no combination can be missing
    // while those tests pass.
    for (const NamedKey& row : d10Labels) {
        SCOPED_TRACE(row.name);
        // Skips "D10_" and takes the 13 characters of rate and system.
        // D10_50MBPS_625_50_NO_EXTENSIONS gives "50MBPS_625_50", so octet 14 must be 1 and octet
        // 15 must be 1 as well.
        const std::string variant = row.name.substr(4, 13);
        // ASSERT leaves the whole test here, before at() could throw for an unknown variant. The
        // coding labels and the DV labels further down are then not checked in that run.
        ASSERT_EQ(d10Variants.count(variant), 1u);
        // head() of 14 octets is 14 * 3 - 1 = 41 characters, covering octets 0 to 13. Since it is
        // text, the version in octet 7 is checked too.
        EXPECT_EQ(head(row.key, 14), "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.01");
        EXPECT_EQ(row.key[14], d10Variants.at(variant));
        // Looks for "_NO_EXTENSIONS" with its leading underscore; every other name is taken as the
        // variant with extensions.
        EXPECT_EQ(row.key[15], row.name.find("_NO_EXTENSIONS") != std::string::npos ? 1 : 2);
    }
    // The coding labels use the same variant numbers as the containers, but in octet 15 instead of
    // octet 14.
    for (const NamedKey& row : VNT_TABLE(VNT_D10_CODING_LABELS)) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(head(row.key, 15), "06.0e.2b.34.04.01.01.01.04.01.02.02.01.02.01");
        // "D10_COMPRESSION_" is 16 characters long, so D10_COMPRESSION_30MBPS_525_60 leaves
        // "30MBPS_525_60" and octet 15 must be 6. There is no ASSERT before it: an unknown variant
        // makes at() throw and ends the test.
        EXPECT_EQ(row.key[15], d10Variants.at(row.name.substr(16)));
    }

    // The source variant in octet 14; octet 15 is 01 frame and 02 clip wrapped.
    const std::map<std::string, unsigned> dvVariants = {
        {"DV_IEC_25MBPS_525_60", 0x01},           {"DV_IEC_25MBPS_625_50", 0x02},
        {"DV_IEC_25MBPS_525_60_SMPTE322M", 0x03}, {"DV_IEC_25MBPS_625_50_SMPTE322M", 0x04},
        {"DV_IEC_UNDEFINED", 0x3f},               {"DV_BASED_25MBPS_525_60", 0x40},
        {"DV_BASED_25MBPS_625_50", 0x41},         {"DV_BASED_50MBPS_525_60", 0x50},
        {"DV_BASED_50MBPS_625_50", 0x51},         {"DV_BASED_100MBPS_1080_60", 0x60},
        {"DV_BASED_100MBPS_1080_50", 0x61},       {"DV_BASED_100MBPS_720_60", 0x62},
        {"DV_BASED_100MBPS_720_50", 0x63},        {"DV_BASED_UNDEFINED", 0x7f}};
    // Fourteen stems with two wrappings each give 28 lookups, the size expected of dvLabels. A
    // label added to the table needs its stem here too, since rows that no stem names are not
    // visited by this loop.
    for (const auto& [stem, variant] : dvVariants) {
        SCOPED_TRACE(stem);
        // The suffix is appended to the full stem and find() compares whole names, so
        // DV_IEC_25MBPS_525_60 does not pick up the SMPTE322M variant that begins with the same
        // text.
        const KLVKey frame = find(dvLabels, stem + "_FRAME").key;
        const KLVKey clip = find(dvLabels, stem + "_CLIP").key;
        EXPECT_EQ(head(frame, 14), "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02");
        EXPECT_EQ(head(clip, 14), "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02");
        EXPECT_EQ(frame[14], variant);
        EXPECT_EQ(clip[14], variant);
        EXPECT_EQ(frame[15], 1);
        EXPECT_EQ(clip[15], 2);
    }
}

TEST(KeyTables, UncompressedLabelsFollowTheirNames)
{
    // The class in octet 14; octet 15 ends the name and carries a wrapping (1-3) in its low two bits.
    const std::map<std::string, unsigned> classes = {{"SD", 0x01}, {"1080", 0x02}, {"720", 0x03}, {"UNDEFINED", 0x7f}};
    // Counts the rows per value of octet 14. The loop alone would accept any spread of labels over
    // the classes.
    std::map<unsigned, int> perClass;
    for (const NamedKey& row : uncompressedLabels) {
        SCOPED_TRACE(row.name);
        // The last underscore separates the octet from the class. For UNCOMPRESSED_1080_2A it is
        // at index 17, so the class is the 4 characters from index 13, "1080", and the rest is
        // "2A".
        const std::size_t last = row.name.rfind('_');
        const std::string pictureClass = row.name.substr(13, last - 13);
        ASSERT_EQ(classes.count(pictureClass), 1u);
        EXPECT_EQ(head(row.key, 14), "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.05");
        EXPECT_EQ(row.key[14], classes.at(pictureClass));
        // The name spells octet 15 in upper-case hex, hence hex2() and not dotted().
        EXPECT_EQ(hex2(row.key[15]), row.name.substr(last + 1));
        // Low bits of zero would mean no wrapping. For 2A, 0x2a & 3 is 2, which is within the
        // range 1 to 3.
        EXPECT_NE(row.key[15] & 3, 0);
        ++perClass[row.key[14]];
    }
    // The four counts add up to 30 + 48 + 24 + 3 = 105, the total expected in Sizes; both places
    // change together. Comparing whole maps also fails on a class that is not listed.
    EXPECT_EQ(perClass, (std::map<unsigned, int>{{0x01, 30}, {0x02, 48}, {0x03, 24}, {0x7f, 3}}));
}

// Covers three families with one loop each, and they share no state. An ASSERT or an exception in
// the MPEG-2 loop also skips the AVC and VC-3 checks of that run.
TEST(KeyTables, CodingFamiliesFollowTheirNames)
{
    // MPEG-2: profile and level in octet 13, picture structure in octet 14, version 08 only for High-1440.
    const std::map<std::string, unsigned> profiles = {{"MP_ML", 1}, {"422P_ML", 2}, {"MP_HL", 3}, {"422P_HL", 4}, {"MP_H14", 5}};
    const std::map<std::string, unsigned> structures = {{"I_FRAME", 2}, {"LONG_GOP", 3}, {"NO_I_FRAMES", 4}};
    for (const NamedKey& row : mpeg2Codings) {
        SCOPED_TRACE(row.name);
        // Stops before octet 7, because the version differs between the MPEG-2 profiles and is
        // checked separately below.
        EXPECT_EQ(head(row.key, 7), "06.0e.2b.34.04.01.01");
        // Characters 24 to 40 are octets 8 to 13. The text "0" plus the decimal value of octet 13
        // equals its hex form only for 0 to 9, so a larger value fails here.
        EXPECT_EQ(dotted(row.key).substr(24, 17), "04.01.02.02.01.0" + std::to_string(row.key[13]));
        // Names of this form carry raw octets and no profile or structure, so they are checked
        // directly and leave the loop before the parsing below. The prefix has 19 characters; what
        // follows must be the hex of octet 15, after 05 in octet 13 and 20 in octet 14.
        if (startsWith(row.name, "MPEG2_CODING_010520")) {
            EXPECT_EQ(row.key[7], 0x08);
            EXPECT_EQ(hex2(row.key[13]) + hex2(row.key[14]) + hex2(row.key[15]), "0520" + row.name.substr(19));
            continue;
        }
        // The profile starts at index 6, after "MPEG2_", and itself contains one underscore, so
        // the second underscore from there ends it. In MPEG2_MP_ML_LONG_GOP that is index 11,
        // giving "MP_ML" and "LONG_GOP".
        const std::size_t split = row.name.find('_', row.name.find('_', 6) + 1);
        const std::string profile = row.name.substr(6, split - 6);
        ASSERT_EQ(profiles.count(profile), 1u);
        EXPECT_EQ(row.key[7], profile == "MP_H14" ? 0x08 : 0x03);
        EXPECT_EQ(row.key[13], profiles.at(profile));
        // MP_ML numbers its picture structures 0x0e higher than the other profiles: LONG_GOP is 3
        // there, but 0x03 + 0x0e = 0x11 for MPEG2_MP_ML_LONG_GOP, as in the published row. A
        // structure name outside the map makes at() throw.
        EXPECT_EQ(row.key[14], structures.at(row.name.substr(split + 1)) + (profile == "MP_ML" ? 0x0e : 0));
        EXPECT_EQ(row.key[15], 0);
    }

    // AVC intra classes: the class in octet 14, the format in octet 15.
    const std::map<std::string, unsigned> intraClasses = {{"AVC_HIGH_10_INTRA_CLASS50_", 0x21},
                                                          {"AVC_HIGH_422_INTRA_CLASS100_", 0x31},
                                                          {"AVC_HIGH_422_INTRA_CLASS200_", 0x32}};
    // The stems above end in an underscore, so the remainder of a name is exactly one of these
    // keys. AVC_HIGH_422_INTRA_CLASS200_720_50P leaves "720_50P" and must have 9 in octet 15.
    const std::map<std::string, unsigned> formats = {{"1080_59_94I", 1}, {"1080_50I", 2}, {"1080_29_97P", 3},
                                                     {"1080_25P", 4},    {"720_59_94P", 8}, {"720_50P", 9}};
    int classCodings = 0;
    for (const NamedKey& row : avcCodings) {
        for (const auto& [stem, intraClass] : intraClasses) {
            // Rows that match no stem are other AVC codings, which this rule does not cover. No
            // stem is a prefix of another, so a row is counted at most once.
            if (!startsWith(row.name, stem))
                continue;
            SCOPED_TRACE(row.name);
            ++classCodings;
            // The expected version depends on the class: 0d for class 200 and 0a for classes 50
            // and 100. The text comparison makes that difference count.
            EXPECT_EQ(head(row.key, 14), std::string("06.0e.2b.34.04.01.01.") + (intraClass == 0x32 ? "0d" : "0a") +
                                             ".04.01.02.02.01.32");
            EXPECT_EQ(row.key[14], intraClass);
            EXPECT_EQ(row.key[15], formats.at(row.name.substr(stem.size())));
        }
    }
    // Three classes times six formats. Without this total, a renamed family would match no stem
    // and the loop would pass without checking anything.
    EXPECT_EQ(classCodings, 18);

    // VC-3: octet 13 is the compression ID less 1234.
    for (const NamedKey& row : vc3Codings) {
        SCOPED_TRACE(row.name);
        // The key's own octet 13, at characters 39 and 40, is spliced into the expected text, so
        // this line fixes the other fifteen octets and leaves octet 13 to the next check.
        EXPECT_EQ(dotted(row.key), "06.0e.2b.34.04.01.01.0a.04.01.02.02.71." + dotted(row.key).substr(39, 2) + ".00.00");
        // "VC3_COMPRESSION_" has 16 characters, and the decimal ID follows. For 1260 the result is
        // 26, which is the 1a in the published value.
        EXPECT_EQ(std::stoi(row.name.substr(16)) - 1234, row.key[13]);
    }
}

// Checks three groups of labels and identifiers whose names end in the digits stored in the key.
// Each group stores them in different octets, and for the Vorn codings also in a different order.
TEST(KeyTables, MakerLabelsFollowTheirNames)
{
    // RAW codings hold the three digits of the profile-and-level value; Vorn codings hold Y, X, Z of type XYZ.
    int raw = 0;
    int vorn = 0;
    for (const NamedKey& row : tamoPictureCodings) {
        SCOPED_TRACE(row.name);
        const std::string digits = row.name.substr(row.name.size() - 3);
        // Parses one digit when called, read as hex. Because it is a lambda, names that end in
        // letters, such as those ending in LONG_GOP, can go through to the last branch without
        // std::stoul throwing on them.
        const auto digit = [&](std::size_t i) { return std::stoul(digits.substr(i, 1), nullptr, 16); };
        if (startsWith(row.name, "TAMO_RAW_PICTURE_CODING_")) {
            ++raw;
            EXPECT_EQ(head(row.key, 13), "06.0e.2b.34.04.01.01.06.0e.06.04.01.02");
            // Digits and octets run in the same order here: TAMO_RAW_PICTURE_CODING_421 ends in
            // 04.02.01.
            EXPECT_EQ(row.key[13], digit(0));
            EXPECT_EQ(row.key[14], digit(1));
            EXPECT_EQ(row.key[15], digit(2));
        } else if (startsWith(row.name, "TAMO_VORN_PICTURE_CODING_")) {
            ++vorn;
            EXPECT_EQ(head(row.key, 13), "06.0e.2b.34.04.01.01.06.0e.06.04.01.02");
            // The first two digits are swapped in the key: TAMO_VORN_PICTURE_CODING_561 ends in
            // 06.05.01.
            EXPECT_EQ(row.key[13], digit(1));
            EXPECT_EQ(row.key[14], digit(0));
            EXPECT_EQ(row.key[15], digit(2));
        } else {
            // The remaining picture codings are checked only up to octet 11, where their prefix
            // differs from the RAW and Vorn ones, including version 03 instead of 06.
            EXPECT_EQ(head(row.key, 12), "06.0e.2b.34.04.01.01.03.0e.06.41.02");
        }
    }
    // With 18 rows expected in the table, 10 and 5 leave three for the last branch. The counts
    // keep a misspelled prefix from sending rows there.
    EXPECT_EQ(raw, 10);
    EXPECT_EQ(vorn, 5);

    // Colour labels end in octets 14 and 15; octet 12 tells the kind.
    const std::map<std::string, unsigned> kinds = {{"TAMO_COLOUR_PRIMARIES_", 3},
                                                   {"TAMO_TRANSFER_CHARACTERISTICS_", 1},
                                                   {"TAMO_CODING_EQUATIONS_", 2}};
    for (const NamedKey& row : tamoColourLabels) {
        SCOPED_TRACE(row.name);
        // Removes the four hex digits at the end and keeps the underscore before them, so the stem
        // has to equal a key of the map. TAMO_COLOUR_PRIMARIES_0103 gives kind 3, then 01 and 03
        // in octets 14 and 15.
        const std::string stem = row.name.substr(0, row.name.size() - 4);
        ASSERT_EQ(kinds.count(stem), 1u);
        EXPECT_EQ(head(row.key, 12), "06.0e.2b.34.04.01.01.06.0e.06.04.01");
        // Octet 12 is 01 for all three kinds; the number that tells them apart is compared with
        // octet 13.
        EXPECT_EQ(row.key[12], 1u);
        EXPECT_EQ(row.key[13], kinds.at(stem));
        EXPECT_EQ(hex2(row.key[14]) + hex2(row.key[15]), row.name.substr(row.name.size() - 4));
    }

    // Identifiers of families 2050, 204F and 2051 carry the member in octets 10 and 11.
    for (const NamedKey& row : tamoIdentifiers) {
        // Keeps only the families whose number is stored in octets 8 and 9. Identifiers such as
        // TAMO_KEY_8510_57EA are laid out differently, with 85.10 in the first two octets, and are
        // skipped.
        if (!startsWith(row.name, "TAMO_UDAM_SET_") && !startsWith(row.name, "TAMO_KEY_20"))
            continue;
        SCOPED_TRACE(row.name);
        // The last nine characters are family, underscore and member: TAMO_UDAM_SET_2050_0007 ends
        // in "2050_0007", so octets 8 to 11 must be 20, 50, 00 and 07.
        const std::string family = row.name.substr(row.name.size() - 9, 4);
        EXPECT_EQ(head(row.key, 8), "96.69.08.00.46.78.03.1c");
        EXPECT_EQ(hex2(row.key[8]) + hex2(row.key[9]), family);
        // Character 36 is where octet 12 starts; with no length given, substr() runs to the end
        // and covers the last four octets.
        EXPECT_EQ(dotted(row.key).substr(36), "f0.c0.11.81");
        EXPECT_EQ(hex2(row.key[10]) + hex2(row.key[11]), row.name.substr(row.name.size() - 4));
    }
}

// Ties the position in the list to the number in the key, so a gap, a repeated number or a swapped
// pair fails at the first row that is out of step.
TEST(KeyTables, UKDPPPropertiesAreNumberedWithoutGaps)
{
    for (std::size_t i = 0; i < ukdppProperties.size(); ++i) {
        SCOPED_TRACE(ukdppProperties[i].name);
        // Octet 14, at characters 42 and 43, is copied from the key itself, so this comparison
        // covers everything except the number.
        EXPECT_EQ(dotted(ukdppProperties[i].key),
                  "06.0e.2b.34.01.01.01.01.0d.0c.01.01.01.01." + dotted(ukdppProperties[i].key).substr(42, 2) + ".00");
        // The index starts at 0 and the numbering at 1: row 36, the last of 37, must hold 37,
        // which is 0x25.
        EXPECT_EQ(ukdppProperties[i].key[14], i + 1);
    }
}

// Code that maps a key to one meaning relies on no two constants being equal. everyKey is a joined
// copy, so listing the same table in it twice would fail here as well.
TEST(KeyTables, EveryKeyIsDistinct)
{
    // Ordered by key: octet 7 takes no part, so two keys that differ only there would collide.
    std::map<KLVKey, std::string> seen;
    for (const NamedKey& row : everyKey) {
        // When an equal key is already present, emplace() inserts nothing and returns the earlier
        // entry, so the message can name both constants.
        const auto [at, inserted] = seen.emplace(row.key, row.name);
        EXPECT_TRUE(inserted) << row.name << " equals " << at->second;
    }
    // Tries the inequality operator directly, as the map uses only the ordering. The two keys
    // share version 06 and differ in octet 13 alone, 01 against 02.
    EXPECT_NE(SMPTE170M_COLOUR_PRIMARIES, BT470_COLOUR_PRIMARIES);
}

// States the comparison rule the other tests build on: equality, inequality and ordering all leave
// out octet 7. It is also why the published values are compared as text.
TEST(KeyTables, EqualityIgnoresTheVersionOctet)
{
    // Takes the key by value and returns the changed copy, so the constants themselves stay as
    // they are.
    const auto withOctet7 = [](KLVKey key, unsigned char version) {
        key[7] = version;
        return key;
    };
    // The text has 01 in octet 7, whereas the constant has 03 by the MPEG-2 naming rule; the other
    // fifteen octets match.
    EXPECT_EQ(keyFromText("06.0e.2b.34.04.01.01.01.04.01.02.02.01.04.03.00"), MPEG2_422P_HL_LONG_GOP);
    EXPECT_EQ(withOctet7(MPEG_ES_FRAME_WRAP, 0x01), MPEG_ES_FRAME_WRAP);
    EXPECT_EQ(withOctet7(TEXT_BASED_DM_SCHEME, 0x01), TEXT_BASED_DM_SCHEME);
    // The rule holds for keys that do not start with 06.0e.2b.34 too. Octet 7 of this one is 1c in
    // the published value and 00 here, and the two still have to be equal.
    EXPECT_EQ(keyFromText("8a.39.08.00.46.78.03.00.78.6d.4d.20.82.80.11.de"), TEXT_BASED_DM_NON_REALTIME_METADATA_V2_0);
    // The counterpart to the checks above: ignoring the version must not make two different labels
    // equal.
    EXPECT_NE(withOctet7(MPEG_ES_FRAME_WRAP, 0x01), MPEG_ES_CUSTOM_WRAP_CLOSED_GOP);

    std::map<KLVKey, int> positions{{SYSTEM_METADATA, 1}, {GC_SYSTEM_SCHEME_1_ELEMENT, 2}};
    // A map lookup uses the ordering and not operator==, so the ordering has to ignore octet 7 as
    // well. If it did not, version 0d would miss the entry stored with version 01.
    const auto found = positions.find(withOctet7(SYSTEM_METADATA, 0x0d));
    // ASSERT, because the next line dereferences the iterator, which must not happen when it is
    // end().
    ASSERT_NE(found, positions.end());
    EXPECT_EQ(found->second, 1);
    // The fill item is defined with version 01 and must also be recognised with version 02.
    EXPECT_EQ(keyFromText("06.0e.2b.34.01.01.01.02.03.01.02.10.01.00.00.00"), FILL_ITEM);
    // Zero is no special case: a version octet of 00 still compares equal.
    EXPECT_EQ(withOctet7(CLOSED_COMPLETE_HEADER_PARTITION, 0x00), CLOSED_COMPLETE_HEADER_PARTITION);
}

} // namespace
