// Tests of the timecode base of an edit rate.
#include "mxf/RoundedTimecodeBase.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include <util/assertion.h>

namespace {

TEST(RoundedTimecodeBase, BaseAndMultiplierOfEachRate)
{
    struct Row {
        MXFRational rate;
        unsigned short base;
        unsigned char multiplier;
    };
    // The rate is rounded, then split into base times multiplier: 48000/1001 is about 47.95,
    // rounds to 48 and gives 24 times 2.
    Row const rows[] = {
        {{24000, 1001}, 24, 1}, {{24, 1}, 24, 1},   {{25, 1}, 25, 1},   {{30000, 1001}, 30, 1},
        {{30, 1}, 30, 1},       {{48000, 1001}, 24, 2}, {{48, 1}, 24, 2}, {{50, 1}, 25, 2},
        {{60000, 1001}, 30, 2}, {{60, 1}, 30, 2},   {{100, 1}, 25, 4},  {{120000, 1001}, 30, 4},
        {{120, 1}, 30, 4},
        {{150, 1}, 30, 5},      // 30 is tried before 25
        {{72, 1}, 24, 3},       {{75, 1}, 25, 3},
        {{0, 1}, 30, 0},        // every base divides 0
        {{29970, 1000}, 30, 1}, {{2997, 100}, 30, 1},
        {{65536 + 30, 1}, 30, 1}, // only the low 16 bits of the rounded rate count
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(std::to_string(row.rate.numerator) + "/" + std::to_string(row.rate.denominator));
        // No row expects 99, so a multiplier that was not written would be noticed.
        unsigned char multiplier = 99;
        EXPECT_EQ(roundedTimecodeBase(row.rate, multiplier), row.base);
        EXPECT_EQ(multiplier, row.multiplier);
    }
}

TEST(RoundedTimecodeBase, RatesWithoutBaseThrowAndLeaveTheMultiplier)
{
    // None of these is a multiple of 24, 25 or 30. The largest 32-bit value leaves 65535 in its
    // low 16 bits, which is no multiple either.
    MXFRational const rates[] = {{23, 1}, {29, 1}, {47, 1}, {15, 1},
                                 {std::numeric_limits<std::int32_t>::max(), 1}}; // no overflow either
    for (MXFRational const& rate : rates) {
        SCOPED_TRACE(rate.numerator);
        unsigned char multiplier = 7;
        try {
            (void)roundedTimecodeBase(rate, multiplier);
            // Records the failure without leaving the loop, so the other rates are still tried.
            ADD_FAILURE() << "no exception";
        } catch (util::assertion_failure const& failure) {
            // The text is compared letter for letter, so it must match the function's message
            // exactly.
            EXPECT_STREQ(failure.what(), "assertion failure: valid roundedTiemcodeBase");
        }
        EXPECT_EQ(multiplier, 7);
    }
}

TEST(RoundedTimecodeBase, ZeroDenominatorThrows)
{
    unsigned char multiplier = 7;
    // With 0/0 the denominator must be checked before any division takes place.
    try {
        (void)roundedTimecodeBase(MXFRational{0, 0}, multiplier);
        ADD_FAILURE() << "no exception";
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: non-zero edit rate denominator");
    }
}

} // namespace
