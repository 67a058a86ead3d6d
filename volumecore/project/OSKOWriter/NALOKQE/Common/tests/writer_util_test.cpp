// The writer utilities: the recording's time snapshot and the short-UMID helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "NALOKQE/WriterUtil.h"

namespace {

bool sameTime(const MXFTimestamp& a, const MXFTimestamp& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.quarterMilliseconds == b.quarterMilliseconds;
}

TEST(WriterUtilTest, TimeSnapshotHoldsUntilReset)
{
    Util::TimeNow::clear();
    const MXFTimestamp first = Util::TimeNow::get();
    EXPECT_GE(first.year, 2020);
    EXPECT_EQ(first.quarterMilliseconds, 0);
    EXPECT_TRUE(sameTime(Util::TimeNow::get(), first));
    Util::TimeNow::reset();
    EXPECT_GE(Util::TimeNow::get().year, first.year);
    Util::TimeNow::clear();
}

TEST(WriterUtilTest, FileVersionIsEmptyOnThisPlatform)
{
    EXPECT_EQ(Util::getFileVersionString(), "");
}

TEST(WriterUtilTest, ShortUmidIsBytesTenToThirtyOne)
{
    unsigned char umid32[32];
    for (int i = 0; i < 32; ++i)
        umid32[i] = static_cast<unsigned char>(i);
    unsigned char umid22[22];
    Util::cpyUmid22_32(umid22, umid32);
    EXPECT_EQ(umid22[0], 10);
    EXPECT_EQ(umid22[21], 31);
    EXPECT_EQ(Util::getUmid22from32(umid32), umid32 + 10);
    EXPECT_TRUE(Util::equalUmid22_32(umid22, umid32));

    // The first ten bytes are not compared; the others are.
    std::memset(umid32, 0xEE, 10);
    EXPECT_TRUE(Util::equalUmid22_32(umid22, umid32));
    umid32[31] ^= 1;
    EXPECT_FALSE(Util::equalUmid22_32(umid22, umid32));

    char text[32] = {};
    std::memcpy(text + 10, umid22, 22);
    EXPECT_TRUE(Util::equalUmid22_32(umid22, text));

    unsigned char copy[32] = {};
    Util::cpyUmid32_32(copy, umid32);
    EXPECT_EQ(std::memcmp(copy, umid32, 32), 0);
}

} // namespace
