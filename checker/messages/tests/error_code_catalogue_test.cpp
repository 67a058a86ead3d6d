// Error-code names and the printing of codes.
#include <iomanip>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include <mxf/constants/ErrorCodeList.h>

#include "messages/ApiErrorCodes.h"
#include "messages/ErrorCodeCatalogue.h"
#include "test_support.h"

using namespace tamo::vantrel;
using testing_support::LanguageGuard;

namespace {

// Checks that the catalogue gives each listed error code its name, and that a code prints as fixed
// hexadecimal text. The list macros are expanded twice, here into a table of codes with their
// spelled names and later into checks that the categories have no name, so a code added to the
// list is tested without a new row. Codes without a name go through the same text function, which
// falls back to the hexadecimal form, or to a translated phrase for the nil code.
#define VNT_NAMED_CODE(category, code, major, minor) std::pair<util::uuid, std::string_view>{code, #code},
const std::pair<util::uuid, std::string_view> NAMED_CODES[] = {VNT_ERROR_CODES(VNT_NAMED_CODE)};
#undef VNT_NAMED_CODE

std::string hex(const util::uuid& code)
{
    std::ostringstream out;
    writeUuidHex(out, code);
    return out.str();
}

} // namespace

TEST(ErrorCodeCatalogueTest, NameMapHoldsTheNamedCodesOnly)
{
    const auto& names = errorCodeNames();
    // The count catches an extra entry, which the loop below cannot see because it only asks for
    // the listed codes.
    EXPECT_EQ(names.size(), 199u);
    for (const auto& [code, name] : NAMED_CODES) {
        // ASSERT ends the test on a missing code, so the at() below cannot throw.
        ASSERT_EQ(names.count(code), 1u) << name;
        // Only the beginning is compared, because some names end in a blank that the macro's
        // spelling cannot contain; the next test pins down which ones.
        EXPECT_EQ(names.at(code).substr(0, name.size()), name);
    }

#define VNT_EXPECT_UNNAMED(category) EXPECT_EQ(names.count(category), 0u) << #category;
    VNT_ERROR_CATEGORIES(VNT_EXPECT_UNNAMED)
#undef VNT_EXPECT_UNNAMED
    for (const util::uuid& code : {EC_API, E_API_CHECK_CANCELLED, E_API_HEADER_PARTITION_SIZE,
                                   E_API_FILENAME_FIRST_CHARACTER, E_API_UNSUPPORTED_VIDEO_FORMAT, util::uuid()})
        EXPECT_EQ(names.count(code), 0u) << code;
}

TEST(ErrorCodeCatalogueTest, SixNamesCarryATrailingBlank)
{
    const std::set<std::string> blankEnded = {
        "E_XMLVALIDATOR_NRT_DEPRECATED ",    "E_XMLVALIDATOR_NRT_UNDOCUMENTED ",
        "E_XMLVALIDATOR_DISCMETA_MISSING ",  "E_XMLVALIDATOR_DISCMETA_INCONSISTENT ",
        "E_XMLVALIDATOR_CUEUPINFO_MISSING ", "E_XMLVALIDATOR_CUEUPINFO_INCONSISTENT ",
    };
    std::set<std::string> found;
    for (const auto& entry : errorCodeNames())
        if (entry.second.back() == ' ')
            found.insert(entry.second);
    EXPECT_EQ(found, blankEnded);
    // 29 letters and underscores plus the kept blank make 30.
    EXPECT_EQ(errorCodeText(E_XMLVALIDATOR_NRT_DEPRECATED).size(), 30u);
    EXPECT_EQ(errorCodeText(E_TAMO_MXF_LENGTH_FORM), "E_TAMO_MXF_LENGTH_FORM");
}

TEST(ErrorCodeCatalogueTest, CodeValues)
{
    // The major number fills the third byte and the minor the fourth: a7d70000 with 7 and 1 gives
    // a7d70701.
    const struct {
        util::uuid code;
        const char* text;
    } rows[] = {
        {EC_API, "a7d70000-83e6-11e5-a800-00237d535bd8"},
        {createErrorCode(EC_API, 7, 1), "a7d70701-83e6-11e5-a800-00237d535bd8"},
        {E_API_CHECK_CANCELLED, "a7d70701-83e6-11e5-a800-00237d535bd8"},
        {createErrorCode(EC_API, 0, 4), "a7d70004-83e6-11e5-a800-00237d535bd8"},
        {E_API_UNSUPPORTED_VIDEO_FORMAT, "a7d70901-83e6-11e5-a800-00237d535bd8"},
        {E_XML_INVALID_UTF8, "eda10001-7c1b-11e2-93b3-08002731246c"},
        {E_BIM_INVALID_VALUE, "c7630001-b276-11e2-9d83-0800274531c1"},
        {E_XML_PARSER, "9cba0001-9dd6-11e2-9e99-0800274531c1"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(hex(row.code), row.text);
}

TEST(ErrorCodeCatalogueTest, HexFormIgnoresAndRestoresTheStreamFormatting)
{
    std::ostringstream out;
    // Each setting would show if it were obeyed: capital digits, a 0x prefix, or four asterisks in
    // front of the 36 characters.
    out << std::uppercase << std::showbase << std::setfill('*') << std::setw(40);
    writeUuidHex(out, EC_API);
    EXPECT_EQ(out.str(), "a7d70000-83e6-11e5-a800-00237d535bd8");
    EXPECT_EQ(out.fill(), '*');
    EXPECT_TRUE(out.flags() & std::ios_base::uppercase);
    out.str("");
    // A leftover hexadecimal base or width would change this plain 255.
    out << 255;
    EXPECT_EQ(out.str(), "255");
}

TEST(ErrorCodeCatalogueTest, TextOfUnnamedCodes)
{
    EXPECT_EQ(errorCodeText(E_API_CHECK_CANCELLED), "a7d70701-83e6-11e5-a800-00237d535bd8");
    {
        LanguageGuard english(Language::English);
        EXPECT_EQ(errorCodeText(util::uuid()), "Unknown Error");
    }
    LanguageGuard japanese(Language::Japanese);
    EXPECT_EQ(errorCodeText(util::uuid()), "不明なエラー");
}
