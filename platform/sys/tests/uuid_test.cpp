// Random UUIDs: version and variant bits, freshness, and the answer when the kernel gives no bytes.
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include <platform/uuid.h>
#include <platform_testing/deny_getrandom.h>

namespace {

TEST(UuidTest, EachUuidIsFreshWithVersion4AndTheRfc4122Variant)
{
    std::set<platform::UuidBytes> seen;
    for (int i = 0; i < 64; ++i) {
        platform::UuidBytes bytes{};
        ASSERT_TRUE(platform::newRandomUuid(bytes));
        EXPECT_EQ(bytes[6] & 0xF0, 0x40);
        EXPECT_EQ(bytes[8] & 0xC0, 0x80);
        EXPECT_TRUE(seen.insert(bytes).second);
    }
}

TEST(UuidTest, NoRandomBytesGivesFalse)
{
    // Exit code 0: the filter took and the call answered false; 2: it answered true.
    EXPECT_EXIT(
        {
            if (!platform_testing::denyGetrandom())
                std::_Exit(3);
            platform::UuidBytes bytes{};
            std::_Exit(platform::newRandomUuid(bytes) ? 2 : 0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
