// Error-code identifiers: printed forms, category membership and uniqueness over every code.
#include <mxf/constants/ErrorCodeList.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// One catalogue row with the numbers kept beside the finished identifier, so the tests can compute
// the code again and compare.
struct CodeRow {
    const char* name;
    util::uuid category;
    util::uuid code;
    int major;
    int minor;
};

// The # operator turns the identifier into text, so a failure can name the constant; the same
// argument without # gives its value.
#define VNT_CODE_ROW(category, name, major, minor) {#name, category, name, major, minor},
const std::vector<CodeRow> codes = {VNT_ERROR_CODES(VNT_CODE_ROW)};
#undef VNT_CODE_ROW

// Keeps catalogue order, which a later test compares position by position.
#define VNT_CATEGORY_ROW(category) category,
const std::vector<util::uuid> categories = {VNT_ERROR_CATEGORIES(VNT_CATEGORY_ROW)};
#undef VNT_CATEGORY_ROW

TEST(ErrorCodes, PrintedForms)
{
    // Major 1 and minor 9 become the bytes 01 and 09 after 4c4c.
    EXPECT_EQ(util::to_string(createErrorCode(EC_MXF, 1, 9)), "4c4c0109-95d8-11e1-bbb2-109add4ac68c");
    EXPECT_EQ(createErrorCode(EC_MXF, 1, 9), E_MXF_PARTITION_BODY_OFFSET);
    // The numbers print in hexadecimal: minor 10 appears as 0a, and major 14 in the next check as
    // 0e.
    EXPECT_EQ(util::to_string(E_TAMO_MXF_LENGTH_FORM), "1aa0000a-4acf-11e2-bb4c-0800274531c1");
    EXPECT_EQ(util::to_string(E_MXFVALIDATOR_KAG_EDIT_UNIT), "1aa00e04-4acf-11e2-bb4c-0800274531c1");
    EXPECT_EQ(util::to_string(E_MXFVALIDATOR_INDEX_TAMO_ORIGIN), "1aa00207-4acf-11e2-bb4c-0800274531c1");
    // A code's numbers are replaced, not added to.
    EXPECT_EQ(createErrorCode(E_KLV_KEY, 0, 2), E_KLV_LENGTH_FORM);
}

TEST(ErrorCodes, CategoriesPrintAndCountTheirCodes)
{
    struct Row {
        const char* name;
        util::uuid category;
        const char* printed;
        int codes;
    };
    const Row rows[] = {
        {"EC_IOS", EC_IOS, "4c4a0000-95d8-11e1-bbb2-109add4ac68c", 1},
        {"EC_KLV", EC_KLV, "4c4b0000-95d8-11e1-bbb2-109add4ac68c", 4},
        {"EC_MXF", EC_MXF, "4c4c0000-95d8-11e1-bbb2-109add4ac68c", 30},
        {"EC_MXFGC", EC_MXFGC, "4c4d0000-95d8-11e1-bbb2-109add4ac68c", 4},
        {"EC_MXFSDTICP", EC_MXFSDTICP, "4c4e0000-95d8-11e1-bbb2-109add4ac68c", 5},
        {"EC_MXFMETADATA", EC_MXFMETADATA, "4c4f0000-95d8-11e1-bbb2-109add4ac68c", 10},
        {"EC_TAMO", EC_TAMO, "4c500000-95d8-11e1-bbb2-109add4ac68c", 20},
        {"EC_MXFRVPROXY", EC_MXFRVPROXY, "4c510000-95d8-11e1-bbb2-109add4ac68c", 5},
        {"EC_GROWINGMXFREAD", EC_GROWINGMXFREAD, "4c520000-95d8-11e1-bbb2-109add4ac68c", 2},
        {"EC_MXFIMPORT", EC_MXFIMPORT, "4c530000-95d8-11e1-bbb2-109add4ac68c", 5},
        {"EC_MXFVALIDATOR", EC_MXFVALIDATOR, "1aa00000-4acf-11e2-bb4c-0800274531c1", 55},
        {"EC_XML", EC_XML, "9cba0000-9dd6-11e2-9e99-0800274531c1", 3},
        {"EC_XMLVALIDATOR", EC_XMLVALIDATOR, "fd000000-9de5-11e2-9566-0800274531c1", 31},
        {"EC_BIM", EC_BIM, "c7630000-b276-11e2-9d83-0800274531c1", 1},
        {"EC_BIMVALIDATOR", EC_BIMVALIDATOR, "baa60000-b27b-11e2-9d83-0800274531c1", 3},
        {"EC_FILESYSTEMVALIDATOR", EC_FILESYSTEMVALIDATOR, "95ed0000-1099-11e3-8aef-080027c618e1", 5},
        {"EC_MP4", EC_MP4, "53980000-3a4b-11e3-bf04-082e5f25d7a9", 2},
        {"EC_MOVVALIDATOR", EC_MOVVALIDATOR, "462b0000-fc7f-11e3-b3df-0800274531c1", 9},
        {"EC_XML_UTF8", EC_XML_UTF8, "eda10000-7c1b-11e2-93b3-08002731246c", 1},
        {"EC_MOV", EC_MOV, "6a990000-f6d0-11e3-9648-0800272ec139", 3},
    };
    // Must be fatal: the loop indexes both lists by the same i, and a shorter catalogue would be
    // read past its end.
    ASSERT_EQ(categories.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(categories[i], row.category) << "catalogue order";
        EXPECT_EQ(util::to_string(row.category), row.printed);
        int members = 0;
        // Counts by the category named in the row; whether the code's own bytes agree is checked
        // in the next test.
        for (const CodeRow& code : codes)
            members += code.category == row.category;
        EXPECT_EQ(members, row.codes);
    }
}

TEST(ErrorCodes, EveryCodeIsItsRowAndBelongsToItsCategoryOnly)
{
    // The sum of the twenty counts above and also of the five group sizes below, so an added row
    // means changing all three places.
    ASSERT_EQ(codes.size(), 199u);
    std::set<util::uuid> seen;
    std::set<std::string> names;
    for (const CodeRow& row : codes) {
        SCOPED_TRACE(row.name);
        // Codes defined by the KLV and MXF library are checked against the same rows.
        EXPECT_EQ(row.code, createErrorCode(row.category, row.major, row.minor));
        // A row 0, 0 would give back the category value itself, because those two bytes are zero
        // there.
        EXPECT_GE(row.minor, 1);
        // insert reports false in second when the value is already in the set, which catches two
        // rows with the same category and numbers.
        EXPECT_TRUE(seen.insert(row.code).second) << "duplicate identifier";
        EXPECT_TRUE(names.insert(row.name).second) << "duplicate name";
        // Tests each code against all categories, not just its own, so a match that ignored too
        // many bytes would show up here.
        for (const util::uuid& category : categories)
            EXPECT_EQ(isErrorCodeOf(row.code, category), category == row.category);
        EXPECT_EQ(seen.count(row.category), 0u) << "a category is not a code";
    }
    // These are the bytes that receive the major and minor numbers.
    for (const util::uuid& category : categories) {
        EXPECT_EQ(category.bytes[2], 0);
        EXPECT_EQ(category.bytes[3], 0);
    }
}

TEST(ErrorCodes, CodesOutsideTheirFamilyWord)
{
    EXPECT_TRUE(isErrorCodeOf(E_TAMO_MXF_LENGTH_FORM, EC_MXFVALIDATOR));
    EXPECT_FALSE(isErrorCodeOf(E_TAMO_MXF_LENGTH_FORM, EC_TAMO));
    EXPECT_FALSE(isErrorCodeOf(E_XML_INVALID_UTF8, EC_XML));
    EXPECT_FALSE(isErrorCodeOf(E_IOS_FAILURE, EC_KLV));
    // Guards the gap in the numbering: 14, 3 stays unused, and closing it by renumbering
    // E_MXFVALIDATOR_KAG_EDIT_UNIT would change that code's identifier.
    for (const CodeRow& row : codes)
        EXPECT_FALSE(row.category == EC_MXFVALIDATOR && row.major == 14 && row.minor == 3) << row.name;
}

TEST(ErrorCodes, GroupSizes)
{
    struct Group {
        const char* name;
        int rows;
        int expected;
    };
// Each row expands to +1, so a list written after a 0 becomes a sum such as 0 +1 +1, giving the
// row count without building a table.
#define VNT_ONE(category, name, major, minor) +1
    const Group groups[] = {
        {"KLV", 0 VNT_KLV_ERROR_CODES(VNT_ONE), 5},
        {"MXF", 0 VNT_MXF_ERROR_CODES(VNT_ONE), 39},
        {"maker profile", 0 VNT_TAMO_ERROR_CODES(VNT_ONE), 20},
        {"validator", 0 VNT_VALIDATOR_ERROR_CODES(VNT_ONE), 109},
        {"catalogue only", 0 VNT_CATALOGUE_ERROR_CODES(VNT_ONE) VNT_MOV_ERROR_CODES(VNT_ONE), 26},
    };
#undef VNT_ONE
    // The five groups add up to the 199 codes of the whole catalogue, so a row moved from one list
    // to another is noticed here even though the total stays the same.
    for (const Group& group : groups)
        EXPECT_EQ(group.rows, group.expected) << group.name;
}

} // namespace
