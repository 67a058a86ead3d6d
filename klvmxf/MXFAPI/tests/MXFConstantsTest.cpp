// Tests of the MXF error identifiers, structural keys, labels and key masks.
#include <klvmxf/MXFErrorCodes.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/CodingEquationsKeys.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFGCKeys.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFSDTICPKeys.h>
#include <klvmxf/TransferCharacteristicsKeys.h>

#include "MXFTestSupport.h"

namespace {

using mxftest::text;

// The key comes in by value, so the named constants stay as they are and the tests can derive
// variants from them. Octets count from 0, and calls nest to change two: setting octet 13 to 3 and
// then octet 14 to 4 in a header partition key gives the closed complete body partition key.
KLVKey withOctet(KLVKey key, std::size_t index, unsigned char value)
{
    key[index] = value;
    return key;
}

// One entry of the library's code list. The category is repeated in each row so that a code can be
// checked against it, while major and minor are the values expected in octets 2 and 3 of the code.
struct ErrorCodeRow {
    util::uuid category;
    util::uuid code;
    unsigned char major;
    unsigned char minor;
};

// The list macro applies this to each of its entries, and the trailing comma turns the expansion
// into an initializer list. A code added to the list is thus tested without a new row here, though
// the expected total has to follow.
#define KLVMXF_ERROR_CODE_ROW(category, name, major, minor) {category, name, major, minor},
std::vector<ErrorCodeRow> const ERROR_CODE_ROWS = {KLVMXF_MXF_ERROR_CODES(KLVMXF_ERROR_CODE_ROW)};
#undef KLVMXF_ERROR_CODE_ROW

// The expected strings are written out rather than derived from the constants, so a changed octet
// fails. In 4c4c0305 the first two octets match those of EC_MXF, followed by major 03 and minor
// 05. The last two rows belong to neither of the three categories above them.
TEST(MXFErrorCodesTest, CategoriesAndCodesPrintAsRegistered)
{
    struct Row {
        util::uuid id;
        char const* text;
    } const rows[] = {
        {EC_MXF, "4c4c0000-95d8-11e1-bbb2-109add4ac68c"},
        {EC_MXFGC, "4c4d0000-95d8-11e1-bbb2-109add4ac68c"},
        {EC_MXFSDTICP, "4c4e0000-95d8-11e1-bbb2-109add4ac68c"},
        {E_MXF_KEY, "4c4c0001-95d8-11e1-bbb2-109add4ac68c"},
        {E_MXF_ADJACENT_FILL_ITEMS, "4c4c000a-95d8-11e1-bbb2-109add4ac68c"},
        {E_MXF_PARTITION_BODY_OFFSET, "4c4c0109-95d8-11e1-bbb2-109add4ac68c"},
        {E_MXF_MINOR_VERSION, "4c4c0202-95d8-11e1-bbb2-109add4ac68c"},
        {E_MXF_PRIMER_CONSISTENT_TAG, "4c4c0305-95d8-11e1-bbb2-109add4ac68c"},
        {E_MXF_ITEM_VALUE, "4c4c0404-95d8-11e1-bbb2-109add4ac68c"},
        {E_MXFGC_LENGTH, "4c4d0004-95d8-11e1-bbb2-109add4ac68c"},
        {E_MXFSDTICP_BLOCK_COUNT, "4c4e0005-95d8-11e1-bbb2-109add4ac68c"},
        {E_IOS_FAILURE, "4c4a0001-95d8-11e1-bbb2-109add4ac68c"},
        {E_KLV_FILL_ITEM_KEY, "4c4b0004-95d8-11e1-bbb2-109add4ac68c"},
    };
    // EXPECT does not end the test, so one wrong identifier does not hide the others.
    for (Row const& row : rows)
        EXPECT_EQ(util::to_string(row.id), row.text);
}

TEST(MXFErrorCodesTest, EveryCodeBelongsToItsCategoryAndIsUnique)
{
    // 30 structure, 4 generic-container and 5 SDTI-CP codes.
    EXPECT_EQ(ERROR_CODE_ROWS.size(), 39u);
    // Collects the codes across all categories, so two rows with one code fail even if their
    // categories differ.
    std::set<util::uuid> seen;
    for (ErrorCodeRow const& row : ERROR_CODE_ROWS) {
        SCOPED_TRACE(util::to_string(row.code));
        EXPECT_TRUE(isErrorCodeOf(row.code, row.category));
        // For E_MXF_PARTITION_BODY_OFFSET, 4c4c0109, octet 2 holds 01 and octet 3 holds 09.
        EXPECT_EQ(row.code.bytes[2], row.major);
        EXPECT_EQ(row.code.bytes[3], row.minor);
        // insert reports false in second when the code is already present.
        EXPECT_TRUE(seen.insert(row.code).second);
    }
    // Fixed pairs back up the loop, which only asks about a code's own category: a check that
    // accepted everything would pass there but fail on the generic-container code against EC_MXF.
    EXPECT_TRUE(isErrorCodeOf(E_MXF_PARTITION_BODY_OFFSET, EC_MXF));
    EXPECT_FALSE(isErrorCodeOf(E_MXFGC_LENGTH, EC_MXF));
    EXPECT_TRUE(isErrorCodeOf(E_MXFGC_LENGTH, EC_MXFGC));
}

// Keys are compared as text because key equality ignores octet 7. The text includes that octet, so
// a wrong version such as 0D instead of 0E in the BT.2020 transfer label is caught.
TEST(MXFKeysTest, StructuralKeysAndLabels)
{
    struct Row {
        KLVKey key;
        char const* text;
    } const rows[] = {
        {OPEN_INCOMPLETE_HEADER_PARTITION, "06.0E.2B.34.02.05.01.01.0D.01.02.01.01.02.01.00"},
        {CLOSED_COMPLETE_BODY_PARTITION, "06.0E.2B.34.02.05.01.01.0D.01.02.01.01.03.04.00"},
        {INCOMPLETE_FOOTER_PARTITION, "06.0E.2B.34.02.05.01.01.0D.01.02.01.01.04.02.00"},
        {COMPLETE_FOOTER_PARTITION, "06.0E.2B.34.02.05.01.01.0D.01.02.01.01.04.04.00"},
        {PRIMER, "06.0E.2B.34.02.05.01.01.0D.01.02.01.01.05.01.00"},
        {RANDOM_INDEX, "06.0E.2B.34.02.05.01.01.0D.01.02.01.01.11.01.00"},
        {INDEX_TABLE_SEGMENT, "06.0E.2B.34.02.53.01.01.0D.01.02.01.01.10.01.00"},
        {SDTICP_SYSTEM_METADATA, "06.0E.2B.34.02.05.01.01.0D.01.03.01.04.01.01.00"},
        {MULTIPLE_ESSENCE, "06.0E.2B.34.04.01.01.03.0D.01.03.01.02.7F.01.00"},
        {DESCRIPTIVE_METADATA_DATA_DEFINITION, "06.0E.2B.34.04.01.01.01.01.03.02.01.10.00.00.00"},
        {DATA_DATA_DEFINITION, "06.0E.2B.34.04.01.01.01.01.03.02.02.03.00.00.00"},
        {MXF_PRIMED_SETS_ORDER_HINT, "9C.EF.38.E7.D8.04.25.C1.C3.D2.00.02.9C.AD.11.E0"},
        {LINEAR_TRANSFER_CHARACTERISTICS, "06.0E.2B.34.04.01.01.06.04.01.01.01.01.06.00.00"},
        {BT2020_TRANSFER_CHARACTERISTICS, "06.0E.2B.34.04.01.01.0E.04.01.01.01.01.09.00.00"},
        {IEC61966_SRGB_TRANSFER_CHARACTERISTICS, "06.0E.2B.34.04.01.01.0D.04.01.01.01.01.0D.00.00"},
        {SMPTE240M_CODING_EQUATIONS, "06.0E.2B.34.04.01.01.06.04.01.01.01.02.03.00.00"},
        {BT2020_CODING_EQUATIONS, "06.0E.2B.34.04.01.01.0D.04.01.01.01.02.06.00.00"},
    };
    for (Row const& row : rows)
        EXPECT_EQ(text(row.key), row.text);
}

TEST(MXFKeysTest, FamiliesDifferOnlyWhereTheyShould)
{
    // Partition packs differ in bytes 13 (kind) and 14 (status) only.
    KLVKey const partitions[] = {OPEN_INCOMPLETE_HEADER_PARTITION, CLOSED_INCOMPLETE_HEADER_PARTITION,
                                 OPEN_COMPLETE_HEADER_PARTITION,   CLOSED_COMPLETE_HEADER_PARTITION,
                                 OPEN_INCOMPLETE_BODY_PARTITION,   CLOSED_INCOMPLETE_BODY_PARTITION,
                                 OPEN_COMPLETE_BODY_PARTITION,     CLOSED_COMPLETE_BODY_PARTITION,
                                 INCOMPLETE_FOOTER_PARTITION,      COMPLETE_FOOTER_PARTITION};
    // Row i belongs to partitions[i], so both tables must keep the same order. Footers appear only
    // with status 2 and 4, which is why there are ten rows and not twelve.
    unsigned char const kindStatus[][2] = {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 1},
                                           {3, 2}, {3, 3}, {3, 4}, {4, 2}, {4, 4}};
    // The bound is the length of both arrays and has to change with them.
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        KLVKey const key = withOctet(withOctet(CLOSED_COMPLETE_HEADER_PARTITION, 13, kindStatus[i][0]), 14,
                                     kindStatus[i][1]);
        // Comparing text also holds octet 7 equal across the family, which key equality would let
        // pass.
        EXPECT_EQ(text(partitions[i]), text(key));
    }
    // Within these label pairs a single octet separates the two members, so replacing it must
    // yield the other one in full.
    EXPECT_EQ(text(withOctet(OP1A_INTERNAL_STREAMABLE_MULTITRACK, 14, 0x01)), text(OP1A_INTERNAL_STREAMABLE_UNITRACK));
    EXPECT_EQ(text(withOctet(BT709_CODING_EQUATIONS, 13, 0x01)), text(BT601_CODING_EQUATIONS));
    EXPECT_EQ(text(withOctet(BT709_TRANSFER_CHARACTERISTICS, 13, 0x01)), text(BT470_TRANSFER_CHARACTERISTICS));
}

// Octet 7 is in none of the sets, so no mask here depends on the version. GC_SYSTEM_MASK also
// leaves out octet 5, and NON_CODED_PROPERTY leaves out 10 and 11.
TEST(MXFKeyMasksTest, MasksCompareExactlyTheirListedBytes)
{
    struct Row {
        char const* name;
        KLVKeyMask mask;
        std::set<std::size_t> compared;
    } const rows[] = {
        {"GC_SYSTEM_MASK", GC_SYSTEM_MASK, {0, 1, 2, 3, 4, 6, 8, 9, 10, 11}},
        {"GC_ESSENCE_MASK", GC_ESSENCE_MASK, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11}},
        {"OPERATIONAL_PATTERN_MASK", OPERATIONAL_PATTERN_MASK, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11}},
        {"SDTICP_METADATA_MASK", SDTICP_METADATA_MASK, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13}},
        {"SDTICP_CONTROL_MASK", SDTICP_CONTROL_MASK, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13}},
        {"MANUFACTURER_DEFINED_TRANSFER_CHARACTERISTICS", MANUFACTURER_DEFINED_TRANSFER_CHARACTERISTICS,
         {0, 1, 2, 3, 4, 5, 6, 8}},
        {"NON_CODED_PROPERTY", NON_CODED_PROPERTY, {0, 1, 2, 3, 4, 5, 6, 8, 9, 12, 13, 14, 15}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // Visiting all octets tests both directions: a listed octet must have mask 0xFF, and one
        // that is not listed must have 0x00. A mask that compares too much fails just as one that
        // compares too little.
        for (std::size_t i = 0; i < KLVKey::SIZE; ++i)
            EXPECT_EQ(row.mask.mask()[i], row.compared.count(i) ? 0xFF : 0x00) << "byte " << i;
    }
    // The patterns hold zero at the octets that are skipped, such as 7, 14 and 15 of the control
    // mask, so a pattern is not itself a complete key.
    EXPECT_EQ(text(SDTICP_CONTROL_MASK.pattern()), "06.0E.2B.34.02.63.01.00.0D.01.03.01.04.01.00.00");
    EXPECT_EQ(text(NON_CODED_PROPERTY.pattern()), "9C.EF.38.E7.D8.04.25.C1.C3.D2.00.00.9C.AD.11.E0");
}

// Most rows change one octet of a key that matches. A change to a skipped octet must keep the
// match and a change to a compared octet must break it, which pins the masks' behaviour and not
// just their stored bytes.
TEST(MXFKeyMasksTest, MatchesAndMisses)
{
    KLVKey const systemItem(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x14, 0x02, 0x01, 0x00);
    KLVKey const picture(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00);
    // Octet 12 is 0x10 here, but the operational pattern mask compares nothing after octet 11, so
    // it accepts this label as well as OP1a.
    KLVKey const opAtom(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x02, 0x0D, 0x01, 0x02, 0x01, 0x10, 0x00, 0x00, 0x00);
    // Octet 8, here 0x0E, is the last one the manufacturer mask compares; the seven octets after
    // it are free.
    KLVKey const privateGamma(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x01, 0x05, 0x08);
    struct Row {
        char const* name;
        KLVKeyMask mask;
        KLVKey key;
        bool matches;
    } const rows[] = {
        {"system item 0x53", GC_SYSTEM_MASK, systemItem, true},
        {"system item 0x43", GC_SYSTEM_MASK, withOctet(systemItem, 5, 0x43), true},
        {"system item 0x63", GC_SYSTEM_MASK, withOctet(systemItem, 5, 0x63), true},
        {"system item, other version", GC_SYSTEM_MASK, withOctet(systemItem, 7, 0x0D), true},
        {"essence key is no system item", GC_SYSTEM_MASK, picture, false},
        {"essence element", GC_ESSENCE_MASK, picture, true},
        {"essence element, byte 5 not 02", GC_ESSENCE_MASK, withOctet(picture, 5, 0x01), false},
        {"essence element, byte 11 changed", GC_ESSENCE_MASK, withOctet(picture, 11, 0x02), false},
        {"system item is no essence", GC_ESSENCE_MASK, systemItem, false},
        {"OP1a", OPERATIONAL_PATTERN_MASK, OP1A_INTERNAL_STREAMABLE_UNITRACK, true},
        {"OP-Atom, version 2", OPERATIONAL_PATTERN_MASK, opAtom, true},
        {"OP1a, version 0x0D", OPERATIONAL_PATTERN_MASK, withOctet(OP1A_INTERNAL_STREAMABLE_MULTITRACK, 7, 0x0D), true},
        {"data definition", OPERATIONAL_PATTERN_MASK, PICTURE_DATA_DEFINITION, false},
        {"properties hint", NON_CODED_PROPERTY, MXF_PRIMED_SET_PROPERTIES_ORDER_HINT, true},
        {"sets hint", NON_CODED_PROPERTY, MXF_PRIMED_SETS_ORDER_HINT, true},
        {"hint, byte 7 changed", NON_CODED_PROPERTY, withOctet(MXF_PRIMED_SETS_ORDER_HINT, 7, 0x00), true},
        {"hint, byte 10 changed", NON_CODED_PROPERTY, withOctet(MXF_PRIMED_SETS_ORDER_HINT, 10, 0x7F), true},
        {"hint, byte 12 changed", NON_CODED_PROPERTY, withOctet(MXF_PRIMED_SETS_ORDER_HINT, 12, 0x00), false},
        {"SMPTE label", NON_CODED_PROPERTY, PRIMER, false},
        {"private gamma", MANUFACTURER_DEFINED_TRANSFER_CHARACTERISTICS, privateGamma, true},
        {"registered gamma", MANUFACTURER_DEFINED_TRANSFER_CHARACTERISTICS, BT709_TRANSFER_CHARACTERISTICS, false},
        {"package metadata", SDTICP_METADATA_MASK, withOctet(withOctet(SDTICP_METADATA_MASK.pattern(), 7, 1), 14, 2), true},
        {"control data is no metadata", SDTICP_METADATA_MASK, withOctet(SDTICP_CONTROL_MASK.pattern(), 14, 6), false},
        {"control data", SDTICP_CONTROL_MASK, withOctet(SDTICP_CONTROL_MASK.pattern(), 14, 6), true},
    };
    // The trace names the row, since a failed comparison of two bools would print only true and
    // false.
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.mask == row.key, row.matches);
    }
}

// The item type follows the run 0D.01.03.01 of a generic-container key: 0x16 in the sound key,
// 0x04 in the SDTI-CP system metadata key.
TEST(MXFKeysTest, ItemTypeOctetOfGenericContainerKeys)
{
    KLVKey const sound(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, 0x08, 0x03, 0x01);
    EXPECT_EQ(sound[GC_ITEM_TYPE_OCTET], GC_SOUND_ITEM);
    EXPECT_EQ(SDTICP_SYSTEM_METADATA[GC_ITEM_TYPE_OCTET], GC_CP_SYSTEM_ITEM);
}

} // namespace
