/*
 * Checks the per-frame UMIDs that BodyUMIDChangeTableCalculator derives from separate tables of
 * basic, when, where and who changes. Small helpers build tables and coded values; a test passes
 * the tables to `init`, moves with `setFrame` or `nextFrame`, and compares what `currentUmid`
 * returns. A RecordingErrorHandler, set before `init` so that it also catches what `init` reports,
 * collects the findings. Input that yields no UMID is expected to give an empty result with a
 * report in some cases and an assertion in others, and the tests keep these apart.
 */
#include <discmeta/BodyUMIDChangeTableCalculator.h>

#include <iomanip>
#include <sstream>
#include <tuple>
#include <string>

#include <gtest/gtest.h>

#include <mxf/constants/ValidatorErrorCodes.h>
#include <util/assertion.h>

#include "RecordingErrorHandler.h"

namespace {

using merid::NonRealTimeMeta;
using Bytes = NonRealTimeMeta::Bytes;
using Table = BodyUMIDChangeTableCalculator::Table;

// Builds a table in the given order without sorting, which lets a test pass entries out of order.
// Locations stay at their defaults and the optional last field stays unset.
Table entries(std::initializer_list<std::tuple<std::uint32_t, Bytes, ChangeStatus>> list)
{
    Table table;
    for (const auto& [frame, value, status] : list)
        table.push_back({NonRealTimeMeta::BodyUmidChange{frame, value, status, boost::none}, {}});
    return table;
}

Bytes basicUmid()
{
    // Bytes 12 to 15 stay zero and bytes 16 to 31 hold their own index, so a shifted or partly
    // copied UMID compares unequal.
    Bytes b(32, 0);
    const std::uint8_t label[] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x13};
    std::copy(std::begin(label), std::end(label), b.begin());
    for (int i = 16; i < 32; ++i)
        b[i] = std::uint8_t(i);
    return b;
}

// Units in a day at n/d per second, rounded up. For 30000/1001 that is 2592000000 / 1001 =
// 2589410.6, so 2589411, and the last unit of a day is 2589410.
std::int64_t perDay(std::int64_t n, std::int64_t d) { return (n * 86400 + d - 1) / d; }

// A when value: units and rate code in bytes 0-3, the MJD in BCD in bytes 4-6, the MJD flag.
Bytes when(std::uint32_t units, unsigned code, unsigned mjd)
{
    // The unit count sits above the six bits of the rate code, and the word is stored lowest byte
    // first. 105 units with code 7 make 6727, or 0x1A47, stored as 47 1A 00 00.
    const std::uint32_t word = units << 6 | code;
    Bytes b{std::uint8_t(word), std::uint8_t(word >> 8), std::uint8_t(word >> 16), std::uint8_t(word >> 24)};
    // Two decimal digits a byte, the lowest pair first: 59999 becomes 99 99 05 and 60000 becomes
    // 00 00 06.
    for (int i = 0; i < 3; ++i) {
        const unsigned pair = mjd % 100;
        b.push_back(std::uint8_t((pair / 10) << 4 | (pair % 10)));
        mjd /= 100;
    }
    b.push_back(0x80);
    return b;
}

// The when part follows the 32 basic bytes, so this needs an extended UMID.
Bytes whenPartOf(const UMID& umid) { return Bytes(umid.bytes.begin() + 32, umid.bytes.begin() + 40); }

// Expects a UMID at the frame. The check is the non-fatal kind because the fatal one can't be used
// in a function that returns a value.
UMID umidAt(BodyUMIDChangeTableCalculator& calculator, int frame)
{
    calculator.setFrame(frame);
    const auto umid = calculator.currentUmid();
    EXPECT_TRUE(umid) << frame;
    return umid ? *umid : UMID{};
}

// The when part runs on per frame and carries whole days into the BCD date, both ways.
TEST(BodyUmidChangeTable, WhenRunsCarryDays)
{
    // Rate code 7 goes with this edit rate: the cases below expect no report at all, so not the
    // rate mismatch either.
    const std::int64_t day = perDay(30000, 1001);
    struct Case {
        const char* name;
        Table when;
        int frame;
        Bytes expected;
    };
    // The two Increment cases go up one unit a frame with no later entry. The other two take their
    // step from the distance to the next entry: 1 on MJD 60000 down to the last unit but one of
    // 59999 in three frames is one unit a frame, so frame 2 is the day's last unit; 10 to 18 in
    // four frames is two a frame, so frame 3 gives 16.
    const Case cases[] = {
        {"increment at the edit rate: MJD 059999 to 060000",
         entries({{0, when(std::uint32_t(day - 1), 7, 59999), ChangeStatus::Increment}}), 1, when(0, 7, 60000)},
        {"increment within the day", entries({{0, when(100, 7, 59999), ChangeStatus::Increment}}), 5,
         when(105, 7, 59999)},
        {"decrease back past midnight",
         entries({{0, when(1, 7, 60000), ChangeStatus::Decrease},
                  {3, when(std::uint32_t(day - 2), 7, 59999), ChangeStatus::Still}}),
         2, when(std::uint32_t(day - 1), 7, 59999)},
        {"increase by two units a frame",
         entries({{0, when(10, 7, 60000), ChangeStatus::Increase}, {4, when(18, 7, 60000), ChangeStatus::Still}}), 3,
         when(16, 7, 60000)},
    };
    for (const Case& c : cases) {
        BodyUMIDChangeTableCalculator calculator({30000, 1001});
        RecordingErrorHandler handler;
        calculator.setErrorHandler(&handler);
        calculator.init(entries({{0, basicUmid(), ChangeStatus::Start}}), c.when, {}, {});
        const UMID umid = umidAt(calculator, c.frame);
        EXPECT_EQ(umid.kind, 1u) << c.name;
        // The when run must leave the basic part as it was.
        EXPECT_EQ(Bytes(umid.bytes.begin(), umid.bytes.begin() + 32), basicUmid()) << c.name;
        EXPECT_EQ(whenPartOf(umid), c.expected) << c.name;
        EXPECT_TRUE(handler.reports.empty()) << c.name << handler.texts();
    }
}

TEST(BodyUmidChangeTable, UnitRateUnlikeTheEditRate)
{
    BodyUMIDChangeTableCalculator calculator({60000, 1001});
    RecordingErrorHandler handler;
    calculator.setErrorHandler(&handler);
    // Code 7 doesn't fit this edit rate, so a step can't be taken as one unit a frame and has to
    // come from neighbouring entries. The first two runs cover 5 units in 10 frames and the third
    // 7 in 10, none of them whole.
    calculator.init(entries({{0, basicUmid(), ChangeStatus::Start}}),
                    entries({{0, when(1000, 7, 60000), ChangeStatus::Increment},
                             {10, when(1005, 7, 60000), ChangeStatus::Increment},
                             {20, when(1010, 7, 60000), ChangeStatus::Increment},
                             {30, when(1017, 7, 60000), ChangeStatus::Still}}),
                    {}, {});
    EXPECT_TRUE(calculator.rateMismatch());
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_EQ(handler.reports[0].text, "body UMID unit rate doesn't match edit rate");
    EXPECT_EQ(handler.reports[0].code, E_XMLVALIDATOR_UNSUPPORTED);

    // Five units over ten frames: no whole step.
    calculator.setFrame(3);
    EXPECT_FALSE(calculator.currentUmid());
    calculator.setFrame(4);
    EXPECT_FALSE(calculator.currentUmid());
    // Two reads failed but only one report was added to the mismatch, so the step finding isn't
    // repeated for each frame.
    ASSERT_EQ(handler.reports.size(), 2u);
    EXPECT_EQ(handler.reports[1].text, "UMID increment steps is not whole number");

    // 1010 to 1017 is not whole either; from a run that divides, units a frame.
    calculator.init(entries({{0, basicUmid(), ChangeStatus::Start}}),
                    entries({{0, when(1000, 7, 60000), ChangeStatus::Increment},
                             {10, when(1010, 7, 60000), ChangeStatus::Still}}),
                    {}, {});
    // 10 units in 10 frames is one a frame, so frame 4 gives 1004.
    const UMID calculated = umidAt(calculator, 4);
    EXPECT_EQ(whenPartOf(calculated), when(1004, 7, 60000));

    // Under the mismatch a when count one unit away still matches; two do not, nor another material.
    UMID essence = calculated;
    // Replaces only the when part, so the copy differs from the calculated UMID in nothing but the
    // unit count.
    const auto setWhen = [&](std::uint32_t units) {
        const Bytes w = when(units, 7, 60000);
        std::copy(w.begin(), w.end(), essence.bytes.begin() + 32);
    };
    setWhen(1005);
    EXPECT_TRUE(calculator.matches(calculated, essence));
    setWhen(1006);
    EXPECT_FALSE(calculator.matches(calculated, essence));
    setWhen(1005);
    // Flips one bit of the basic part. The unit count is back within the tolerance, so the refusal
    // must come from this byte.
    essence.bytes[20] ^= 1;
    EXPECT_FALSE(calculator.matches(calculated, essence));
    EXPECT_FALSE(calculator.matches(calculated, UMID{0, basicUmid()}));

    // At the matching rate there is no tolerance. The second flip of byte 20 restores the basic
    // part, which leaves the one unit between 1005 and 1004 as the only difference. `matches`
    // works here without an `init`.
    BodyUMIDChangeTableCalculator sameRate({30000, 1001});
    setWhen(1005);
    essence.bytes[20] ^= 1;
    EXPECT_FALSE(sameRate.matches(calculated, essence));
    EXPECT_TRUE(sameRate.matches(calculated, calculated));
}

// Status and basic-UMID findings, and the frames they leave without a UMID.
TEST(BodyUmidChangeTable, Findings)
{
    // Twelve bytes, the size of a where part; in this test the value is used in the where column
    // only.
    const Bytes who(12, 0x77);
    struct Case {
        const char* name;
        Table basic, whenTable, where;
        bool warning;
        const char* text;
    };
    // In each table the status Over is reported as a warning with the unsupported code. The other
    // cases are errors with the invalid change code.
    const Case cases[] = {
        {"where start without a basic UMID", entries({{0, basicUmid(), ChangeStatus::None}}), {},
         entries({{0, who, ChangeStatus::Start}}), false, "not basic UMID"},
        {"basic over", entries({{0, basicUmid(), ChangeStatus::Over}}), {}, {}, true,
         "unsupported BodyUmidBasicChange.status"},
        {"basic increment", entries({{0, basicUmid(), ChangeStatus::Increment}}), {}, {}, false,
         "invalid BodyUmidBasicChange.status"},
        {"when start inside a run", entries({{0, basicUmid(), ChangeStatus::Start}}),
         entries({{0, when(1, 7, 60000), ChangeStatus::Start}}), {}, false, "unsupported BodyUmidWhenChange.status"},
        {"when over inside a run", entries({{0, basicUmid(), ChangeStatus::Start}}),
         entries({{0, when(1, 7, 60000), ChangeStatus::Over}}), {}, true, "unsupported BodyUmidWhenChange.status"},
        {"where over", entries({{0, basicUmid(), ChangeStatus::Start}}), {}, entries({{0, who, ChangeStatus::Over}}),
         true, "unsupported BodyUmidWhereChange.status"},
        {"where still", entries({{0, basicUmid(), ChangeStatus::Start}}), {}, entries({{0, who, ChangeStatus::Still}}),
         false, "invalid BodyUmidWhereChange.status"},
    };
    for (const Case& c : cases) {
        BodyUMIDChangeTableCalculator calculator({30000, 1001});
        RecordingErrorHandler handler;
        calculator.setErrorHandler(&handler);
        calculator.init(c.basic, c.whenTable, c.where, {});
        // The first call reaches frame 0 and the second frame 1, so the read happens inside the
        // run and not on its first entry.
        calculator.nextFrame();
        calculator.nextFrame();
        // Read twice on purpose: the report count below shows whether the second read reports
        // again.
        EXPECT_FALSE(calculator.currentUmid()) << c.name;
        EXPECT_FALSE(calculator.currentUmid()) << c.name;
        ASSERT_FALSE(handler.reports.empty()) << c.name;
        EXPECT_EQ(handler.reports[0].text, c.text) << c.name;
        EXPECT_EQ(handler.reports[0].level, c.warning ? 1 : 2) << c.name;
        EXPECT_EQ(handler.reports[0].code,
                  c.warning ? E_XMLVALIDATOR_UNSUPPORTED : E_XMLVALIDATOR_NRT_INVALID_BODYUMID_CHANGE)
            << c.name;
        // Status findings once per calculator, "not basic UMID" every time.
        EXPECT_EQ(handler.reports.size(), std::string(c.text) == "not basic UMID" ? 2u : 1u) << c.name;
    }
}

TEST(BodyUmidChangeTable, BasicAndExtendedResults)
{
    BodyUMIDChangeTableCalculator calculator({25, 1});
    const Bytes where(12, 0x11);
    // The basic run starts at frame 2 and the where run at frame 3, so the four `nextFrame` calls
    // pass through no entry yet, basic only, and extended.
    calculator.init(entries({{2, basicUmid(), ChangeStatus::Start}}), {}, entries({{3, where, ChangeStatus::Start}}),
                    {});
    calculator.nextFrame();
    const auto before = calculator.currentUmid();   // before the first basic entry
    ASSERT_TRUE(before);
    // Before the first entry there is a UMID of 32 zero bytes, unlike the empty tables below,
    // which give none.
    EXPECT_EQ(before->kind, 0u);
    EXPECT_EQ(before->bytes, Bytes(32, 0));
    calculator.nextFrame();
    calculator.nextFrame();
    EXPECT_EQ(calculator.currentUmid()->bytes, basicUmid());
    calculator.nextFrame();
    const auto extended = calculator.currentUmid();
    ASSERT_TRUE(extended);
    EXPECT_EQ(extended->kind, 1u);
    ASSERT_EQ(extended->bytes.size(), 64u);
    // The where part takes bytes 40 to 51, right behind the when part.
    EXPECT_EQ(Bytes(extended->bytes.begin() + 40, extended->bytes.begin() + 52), where);

    BodyUMIDChangeTableCalculator empty({25, 1});
    empty.init({}, {}, {}, {});
    empty.nextFrame();
    EXPECT_FALSE(empty.currentUmid());
    BodyUMIDChangeTableCalculator fresh({25, 1});
    // Reading before `init` is a caller's error and asserts, where empty tables after `init`
    // merely give no UMID.
    EXPECT_THROW(fresh.currentUmid(), util::assertion_failure);
    EXPECT_THROW(fresh.setFrame(-2), util::assertion_failure);
}

// Basic, where and who values are taken as they are: one without a value (or of another size)
// fails the size check instead of standing for zero bytes.
TEST(BodyUmidChangeTable, ValuesOfAnotherSizeFailTheSizeCheck)
{
    // Valid neighbours for the where and who cases, so that the part under test is the one that
    // fails.
    const Table basic = entries({{0, basicUmid(), ChangeStatus::Start}});
    const Table where = entries({{0, Bytes(12, 0x11), ChangeStatus::Start}});
    struct Case {
        const char* name;
        Table basic, where, who;
    };
    // A basic value of 64 bytes is refused too, although that is the size of a whole extended
    // UMID.
    const Case cases[] = {
        {"basic without a value", entries({{0, {}, ChangeStatus::Start}}), {}, {}},
        {"basic of 31 bytes", entries({{0, Bytes(31, 1), ChangeStatus::Start}}), {}, {}},
        {"basic of 64 bytes", entries({{0, Bytes(64, 1), ChangeStatus::Start}}), {}, {}},
        {"where without a value", basic, entries({{0, {}, ChangeStatus::Start}}), {}},
        {"who without a value", basic, where, entries({{0, {}, ChangeStatus::Start}})},
        {"who of 13 bytes", basic, where, entries({{0, Bytes(13, 2), ChangeStatus::Start}})},
    };
    for (const Case& c : cases) {
        BodyUMIDChangeTableCalculator calculator({25, 1});
        calculator.init(c.basic, {}, c.where, c.who);
        calculator.nextFrame();
        // Caught by hand because the message is compared as well: another assertion must not pass
        // for the size check.
        try {
            calculator.currentUmid();
            ADD_FAILURE() << c.name << ": no assertion";
        } catch (const util::assertion_failure& e) {
            EXPECT_STREQ(e.what(), "assertion failure: valid size") << c.name;
        }
    }
}

// Hostile when values: unknown rate codes, dates that are no BCD, days far out of range, entries
// out of order. Assertions only, never a crash or an endless carry.
TEST(BodyUmidChangeTable, HostileWhenValuesThrow)
{
    Bytes noBcd = when(5, 7, 60000);
    // The middle byte of the date; neither of its digits, A and B, is a decimal one.
    noBcd[5] = 0xAB;
    Bytes noMjd = when(5, 7, 60000);
    // Clears the flag byte and leaves units and date valid.
    noMjd[7] = 0;
    // In order: a rate code other than 7, a date that isn't BCD, a missing MJD flag, and the
    // largest date six digits can hold, from which no day can be carried.
    const Table cases[] = {
        entries({{0, when(5, 5, 60000), ChangeStatus::Increment}}),
        entries({{0, noBcd, ChangeStatus::Increment}}),
        entries({{0, noMjd, ChangeStatus::Increment}}),
        entries({{0, when(5, 7, 999999), ChangeStatus::Increment}}),
    };
    for (const Table& whenTable : cases) {
        BodyUMIDChangeTableCalculator calculator({30000, 1001});
        // All three calls are inside, so it doesn't matter which of them asserts.
        EXPECT_THROW(
            {
                calculator.init(entries({{0, basicUmid(), ChangeStatus::Start}}), whenTable, {}, {});
                calculator.setFrame(0xFFFFFFF0);
                calculator.currentUmid();
            },
            util::assertion_failure);
    }
    // Out of order: the next entry lies before this one.
    BodyUMIDChangeTableCalculator calculator({60000, 1001});
    calculator.init(entries({{0, basicUmid(), ChangeStatus::Start}}),
                    entries({{0, when(5, 7, 60000), ChangeStatus::Increment},
                             {5, when(9, 7, 60000), ChangeStatus::Increment},
                             {3, when(9, 7, 60000), ChangeStatus::Still}}),
                    {}, {});
    // Seven calls lead to frame 6, past all the entries. From the entry at 5 to the one at 3 the
    // run length would be -2.
    for (int frame = 0; frame <= 6; ++frame)
        calculator.nextFrame();
    EXPECT_THROW(calculator.currentUmid(), util::assertion_failure);
}

TEST(BodyUmidChangeTable, UmidText)
{
    std::ostringstream out;
    // Sets an unusual fill character so that the end of the test can tell whether the formatter
    // put the stream's state back.
    out << std::dec << std::setfill('*');
    formatUmidText(out, UMID{0, basicUmid()});
    const std::string text = out.str();
    // `rfind` with position 0 tests for a prefix.
    EXPECT_EQ(text.rfind("06.0A.2B.34.01.01.01.05.01.01.0D.13.00", 0), 0u) << text;
    // Two hex digits for each of 32 bytes and 31 dots between them, 95 characters.
    EXPECT_EQ(text.size(), 32u * 3 - 1);
    out.str("");
    // Emptying the text leaves the format settings alone, so a zero fill left behind by the
    // formatter would show here as 007.
    out << std::setw(3) << 7;
    EXPECT_EQ(out.str(), "**7");
}

} // namespace
