// Tests of the SMPTE 12M timecode calculator: counts, drop frame over whole days, packed form.
#include <nalo/TimecodeCalculator.h>

#include <gtest/gtest.h>

#include <util/assertion.h>

#include <ostream>

// Found by argument-dependent lookup, so beside the type in the global namespace.
static std::ostream& operator<<(std::ostream& out, TimecodeFields const& f)
{
    // The casts print each field as a number; a field of a character type would otherwise come out
    // as a character, and a zero would be invisible in a failure message.
    return out << unsigned(f.hours) << ':' << unsigned(f.minutes) << ':' << unsigned(f.seconds) << ':'
               << unsigned(f.frames) << '.' << unsigned(f.subFrame);
}

namespace {

// Strict order, the most significant field first: the first field that differs decides. Equal
// times are not before each other, so the day test below also catches a time that repeats.
bool before(TimecodeFields const& a, TimecodeFields const& b)
{
    if (a.hours != b.hours)
        return a.hours < b.hours;
    if (a.minutes != b.minutes)
        return a.minutes < b.minutes;
    if (a.seconds != b.seconds)
        return a.seconds < b.seconds;
    if (a.frames != b.frames)
        return a.frames < b.frames;
    return a.subFrame < b.subFrame;
}

// For combinations the factory must accept. EXPECT_TRUE records a refusal but does not leave the
// function, so a null pointer still reaches the caller; the table tests assert the pointer before
// they use it.
std::unique_ptr<TimecodeCalculator> make(unsigned char fps, bool drop, unsigned char factor)
{
    auto calculator = createSubFrameTimecodeCalculator(fps, drop, factor);
    EXPECT_TRUE(calculator);
    return calculator;
}

} // namespace

// A count is the frame number at the nominal rate, less the numbers dropped so far, times the
// factor, plus the sub-frame. For 01:00:00;00 at 30 drop: 60 x 1800 = 108000, less 2 for each of
// the 54 minutes that are not a tenth one, gives 107892.
TEST(TimecodeCalculator, CountsOfKnownTimes)
{
    struct Row {
        unsigned char fps;
        bool drop;
        unsigned char factor;
        TimecodeFields fields;
        std::uint32_t count;
    };
    const Row rows[] = {
        {25, false, 1, {10, 0, 0, 0, 0}, 900000},     // first material part of a delivery file
        {25, false, 1, {9, 59, 59, 24, 0}, 899999},
        {25, false, 2, {10, 0, 0, 0, 1}, 1800001},    // 50 frames a second: second field
        {24, false, 1, {0, 0, 1, 0, 0}, 24},
        {50, false, 1, {10, 0, 0, 49, 0}, 1800049},
        {30, true, 1, {0, 0, 59, 29, 0}, 1799},
        {30, true, 1, {0, 1, 0, 2, 0}, 1800},         // 00:01:00;00 and ;01 do not exist
        {30, true, 1, {0, 10, 0, 0, 0}, 17982},       // every tenth minute keeps them
        {30, true, 1, {0, 10, 0, 1, 0}, 17983},
        {30, true, 1, {1, 0, 0, 0, 0}, 107892},
        {30, true, 1, {23, 59, 59, 29, 0}, 2589407},
        {30, true, 2, {0, 1, 0, 2, 1}, 3601},
        {60, true, 1, {0, 0, 59, 59, 0}, 3599},
        {60, true, 1, {0, 1, 0, 4, 0}, 3600},         // four numbers dropped at 60
        {60, true, 1, {0, 10, 0, 0, 0}, 35964},
        {60, true, 1, {23, 59, 59, 59, 0}, 5178815},
        {30, false, 4, {0, 0, 1, 0, 3}, 123},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(testing::Message() << unsigned(row.fps) << (row.drop ? " drop " : " ") << row.fields);
        auto calculator = make(row.fps, row.drop, row.factor);
        // An ASSERT ends the whole test, not just this row, so the rows after a refused one are
        // not tried.
        ASSERT_TRUE(calculator);
        // Both directions are held against the table's number; a round trip alone would miss an
        // error that count and fields share.
        EXPECT_EQ(calculator->count(row.fields), row.count);
        EXPECT_EQ(calculator->fields(row.count), row.fields);
    }
}

// Every count of a day turns into a time and back, and the times rise one step at a time; the
// count after the last of the day is midnight again.
TEST(TimecodeCalculator, DropFrameDaysRoundTrip)
{
    struct Row {
        unsigned char fps;
        bool halfStep;
        // At 30 nominal frames a day has 2592000 numbers; 108 dropped in each of 24 hours leave
        // 2589408. At 60 both figures double, and a half step doubles the counts without changing
        // which numbers are dropped.
        std::uint32_t countsPerDay;
    };
    const Row rows[] = {
        {30, false, 2589408},
        {60, false, 5178816},
        {30, true, 2 * 2589408},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(testing::Message() << unsigned(row.fps) << (row.halfStep ? " half step" : ""));
        auto calculator = createTimecodeCalculator(row.fps, true, row.halfStep);
        ASSERT_TRUE(calculator);
        ASSERT_EQ(calculator->countsPerDay(), row.countsPerDay);

        TimecodeFields previous = calculator->fields(0);
        ASSERT_EQ(previous, TimecodeFields{});
        // Stops the loop after five failures, since a systematic error would otherwise report
        // millions of counts.
        std::uint32_t failures = 0;
        for (std::uint32_t count = 1; count < row.countsPerDay && failures < 5; ++count) {
            const TimecodeFields f = calculator->fields(count);
            // The round trip shows that the time belongs to this count, the comparison that it
            // lies after the time before it. The loop starts at 1 because previous already holds
            // the time of count 0.
            if (calculator->count(f) != count || !before(previous, f)) {
                ADD_FAILURE() << "count " << count << " gives " << f << " after " << previous;
                ++failures;
            }
            previous = f;
        }
        EXPECT_EQ(previous, calculator->fields(row.countsPerDay - 1));
        EXPECT_EQ(previous.hours, 23);
        EXPECT_EQ(calculator->fields(row.countsPerDay), TimecodeFields{});
    }
}

TEST(TimecodeCalculator, RefusesTimesThatDoNotExist)
{
    struct Row {
        unsigned char fps;
        bool drop;
        unsigned char factor;
        TimecodeFields fields;
    };
    // The first three rows are dropped numbers, in minutes that are no multiple of ten. Most of
    // the others put one field just past its range; a sub-frame must stay below the factor, so
    // factor 1 admits only 0 and factor 2 refuses 2.
    const Row rows[] = {
        {30, true, 1, {0, 1, 0, 0, 0}},
        {30, true, 1, {0, 1, 0, 1, 0}},
        {60, true, 1, {12, 59, 0, 3, 0}},
        {25, false, 1, {24, 0, 0, 0, 0}},
        {25, false, 1, {0, 60, 0, 0, 0}},
        {25, false, 1, {0, 0, 60, 0, 0}},
        {25, false, 1, {0, 0, 0, 25, 0}},
        {25, false, 1, {0, 0, 0, 0, 1}},
        {30, false, 2, {0, 0, 0, 0, 2}},
        {25, false, 1, {255, 255, 255, 255, 255}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(testing::Message() << unsigned(row.fps) << (row.drop ? " drop " : " ") << row.fields);
        auto calculator = make(row.fps, row.drop, row.factor);
        ASSERT_TRUE(calculator);
        // Caught by hand rather than with EXPECT_THROW so that the message can be compared too: it
        // shows that the check of the fields refused the time and not some other assertion.
        try {
            (void)calculator->count(row.fields);
            ADD_FAILURE() << "accepted";
        } catch (util::assertion_failure const& e) {
            EXPECT_STREQ(e.what(), "assertion failure: valid timecode fields");
        }
    }
}

TEST(TimecodeCalculator, FactoriesRefuseWhatTheyCannotCount)
{
    struct Row {
        unsigned char fps;
        bool drop;
        unsigned char factor;
        // Whether the factory returns a calculator; it answers a refusal with a null pointer, not
        // an exception. Drop frame is made for 30 and 60 only, and a zero rate or factor is
        // refused.
        bool made;
    };
    const Row rows[] = {
        {0, false, 1, false},  {25, true, 1, false}, {50, true, 1, false}, {24, true, 1, false},
        {29, true, 1, false},  {30, true, 1, true},  {60, true, 1, true},  {25, false, 0, false},
        {25, false, 32, true}, {255, false, 32, true}, {25, false, 33, true},
        // The largest counts of a day: 194 x 255 x 86,400 fits 32 bits, 195 x 255 x 86,400 does not.
        {194, false, 255, true}, {195, false, 255, false},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(testing::Message() << unsigned(row.fps) << (row.drop ? " drop x" : " x") << unsigned(row.factor));
        auto calculator = createSubFrameTimecodeCalculator(row.fps, row.drop, row.factor);
        EXPECT_EQ(bool(calculator), row.made);
        // A refused row has no calculator to ask, so the properties are read only from one that
        // was made.
        if (calculator) {
            EXPECT_EQ(calculator->fps(), row.fps);
            EXPECT_EQ(calculator->dropFrame(), row.drop);
            EXPECT_EQ(calculator->subFrameFactor(), row.factor);
        }
    }
    auto halfStep = createTimecodeCalculator(50, false, true);
    ASSERT_TRUE(halfStep);
    EXPECT_EQ(halfStep->subFrameFactor(), 2u);
    EXPECT_FALSE(createTimecodeCalculator(25, true, false));

    // The largest calculator still counts a whole day in 32 bits.
    EXPECT_EQ(createSubFrameTimecodeCalculator(255, false, 32)->countsPerDay(), 255u * 32 * 86400);
}

TEST(TimecodeCalculator, PackedFormCarriesDigitsFlagsAndSubFrames)
{
    struct Row {
        unsigned char fps;
        bool drop;
        unsigned char factor;
        TimecodeFields fields;
        std::uint32_t packed;
    };
    // Each byte holds two decimal digits, hours in the highest byte and frames in the lowest, with
    // flags in the spare upper bits. In the fourth row, frame 28 is 0x28 and the drop-frame flag
    // 0x40 makes it 0x68. Sub-frame 31 sets all five sub-frame flags: hours bits 7 and 6, and bit
    // 7 of minutes, seconds and frames.
    const Row rows[] = {
        {25, false, 1, {10, 0, 0, 0, 0}, 0x10000000},
        {25, false, 2, {10, 0, 0, 0, 1}, 0x90000000},   // field mark of 25-frame code: hours bit 7
        {30, false, 2, {10, 0, 0, 0, 1}, 0x10008000},   // of 30-frame code: seconds bit 7
        {30, true, 1, {1, 23, 45, 28, 0}, 0x01234568},  // drop-frame flag: frames bit 6
        {24, false, 32, {23, 59, 59, 23, 31}, 0xE3D9D9A3},
        {50, false, 32, {0, 0, 0, 0, 31}, 0xC0808080},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(testing::Message() << unsigned(row.fps) << " x" << unsigned(row.factor) << ' ' << row.fields);
        auto calculator = make(row.fps, row.drop, row.factor);
        ASSERT_TRUE(calculator);
        const SMPTE12MTimecode packed = calculator->timecode(calculator->count(row.fields));
        EXPECT_EQ(packed.value, row.packed) << std::hex << packed.value;
        // Reading back must mask the flags out of the digits: the 0x68 above has to give frame 28
        // again, not 68.
        EXPECT_EQ(calculator->split(packed), row.fields);
    }

    // Bits the factor does not use are not read back as sub-frames; the colour-frame flag stays out.
    auto single = make(25, false, 1);
    EXPECT_EQ(single->split(SMPTE12MTimecode{0x90000080}), (TimecodeFields{10, 0, 0, 0, 0}));

    // Frame 40 is valid at 50 frames a second, so count accepts it and the packing has to refuse.
    // The tens of frames have two bits, which end at 39; a 4 there would land on the drop-frame
    // flag.
    auto fifty = make(50, false, 1);
    try {
        (void)fifty->timecode(fifty->count({0, 0, 0, 40, 0}));
        ADD_FAILURE() << "packed frame 40";
    } catch (util::assertion_failure const& e) {
        EXPECT_STREQ(e.what(), "assertion failure: frames fit the packed form");
    }

    // Five flag bits hold sub-frames 0 to 31 only.
    auto sixtyFour = make(25, false, 64);
    EXPECT_EQ(sixtyFour->timecode(sixtyFour->count({0, 0, 0, 0, 31})).value, 0xC0808080u);
    // With factor 64, sub-frame 32 is a valid time and has a count; only the packed form has no
    // room for it.
    try {
        (void)sixtyFour->timecode(sixtyFour->count({0, 0, 0, 0, 32}));
        ADD_FAILURE() << "packed sub-frame 32";
    } catch (util::assertion_failure const& e) {
        EXPECT_STREQ(e.what(), "assertion failure: sub-frame fits the packed form");
    }
}

TEST(TimecodeCalculator, CountsPastMidnightComeBackIntoTheDay)
{
    auto calculator = make(30, true, 1);
    const std::uint32_t day = calculator->countsPerDay();
    EXPECT_EQ(calculator->normalize(day + 1800), 1800u);
    // The largest 32-bit value spans 1658 whole days and 1728831 counts more, so taking off a
    // single day would not be enough.
    EXPECT_EQ(calculator->normalize(0xFFFFFFFF), 0xFFFFFFFFu % day);
    EXPECT_EQ(calculator->fields(day + 1800), (TimecodeFields{0, 1, 0, 2, 0}));

    // 59.94 frames against 29.97 timecode: the frame between two counts keeps the first count.
    EXPECT_EQ(calculator->adjust(1800, 1, 2), 1800u);
    // The result is brought back into the day here as well: three counts past midnight give 3.
    EXPECT_EQ(calculator->adjust(day + 3, 0, 1), 3u);
    // The second argument must be below the third, so 2 of 2 is refused, and so is 0 of 0 in the
    // next check.
    EXPECT_THROW((void)calculator->adjust(1800, 2, 2), util::assertion_failure);
    EXPECT_THROW((void)calculator->adjust(1800, 0, 0), util::assertion_failure);
}
