// Invariant checks and the identifier type.
#include <util/assertion.h>
#include <util/bad_usage.h>
#include <util/null_deleter.h>
#include <util/uuid.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

TEST(Assertion, ThrowsWithConditionText)
{
    EXPECT_NO_THROW(util::assertion_check(true, "valid iterator"));
    try {
        util::assertion_check(false, "valid iterator");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("assertion failure: valid iterator", e.what());
    }
    EXPECT_THROW(util::assertion_check(false, "x"), util::assertion_failure);
}

TEST(Uuid, FieldFormEqualsByteFormAndPrintsLowerCase)
{
    const auto fields = util::uuid::create(0xa7d70000u, 0x83e6, 0x11e5, 0xa8, 0x00, 0x00, 0x23, 0x7d, 0x53, 0x5b, 0xd8);
    const auto bytes = util::uuid::create(0xa7, 0xd7, 0x00, 0x00, 0x83, 0xe6, 0x11, 0xe5, 0xa8, 0x00, 0x00, 0x23,
                                          0x7d, 0x53, 0x5b, 0xd8);
    EXPECT_EQ(fields, bytes);
    EXPECT_EQ("a7d70000-83e6-11e5-a800-00237d535bd8", util::to_string(fields));
    EXPECT_TRUE(util::uuid().is_nil());
    EXPECT_FALSE(fields.is_nil());
}

TEST(Uuid, OrderingIsBytewiseUnsigned)
{
    util::uuid low, high;
    high.bytes[15] = 0x01;
    util::uuid top;
    top.bytes[0] = 0x80; // would sort first if bytes were compared as signed
    EXPECT_TRUE(low < high);
    EXPECT_TRUE(high < top);
    EXPECT_FALSE(top < low);
    std::map<util::uuid, int> m{{top, 3}, {low, 1}, {high, 2}};
    int expected = 1;
    for (const auto& kv : m)
        EXPECT_EQ(expected++, kv.second);
}

TEST(Misc, BadUsageAndNullDeleter)
{
    const util::cmd::bad_usage e("cannot open input");
    EXPECT_STREQ("cannot open input", e.what());
    int owned = 5;
    {
        std::shared_ptr<int> alias(&owned, util::null_deleter());
        *alias = 6;
    }
    EXPECT_EQ(6, owned); // still alive, not deleted
}

#include <util/error_code.h>

TEST(ErrorCode, CategoryAndCodeLayout)
{
    constexpr util::uuid EC_MXF = createErrorCategory(0x4c4c, 0x95d8, 0x11e1, 0xbb, 0xb2, 0x10, 0x9a, 0xdd, 0x4a, 0xc6, 0x8c);
    constexpr util::uuid code = createErrorCode(EC_MXF, 1, 9);
    EXPECT_EQ("4c4c0000-95d8-11e1-bbb2-109add4ac68c", util::to_string(EC_MXF));
    EXPECT_EQ("4c4c0109-95d8-11e1-bbb2-109add4ac68c", util::to_string(code));
    EXPECT_EQ(createErrorCode(code, 0, 2), createErrorCode(EC_MXF, 0, 2)); // numbers are replaced
    EXPECT_TRUE(isErrorCodeOf(code, EC_MXF));
    util::uuid other = code;
    other.bytes[15] ^= 1;
    EXPECT_FALSE(isErrorCodeOf(other, EC_MXF));
}
