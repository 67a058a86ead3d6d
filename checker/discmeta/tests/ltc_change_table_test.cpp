/*
 * Rebuilds the timecode of each frame of a clip from a sparse table of changes and checks what
 * happens when the table or the rate is unusable. A test builds a table with tc() and table() and
 * passes it with the clip's rate to init(); nextFrame() or setFrame() then selects a frame and
 * currentTimecode() reads it. The first nextFrame() after init() selects frame 0, and the call
 * returns false once the "end" entry has been passed. A handler has to be set before init(), which
 * can already report. Milder defects give a report and missing timecodes, fatal ones a report and
 * then FatalError.
 */
#include <discmeta/LTCChangeTableCalculator.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mxf/constants/ValidatorErrorCodes.h>
#include <util/assertion.h>

#include "RecordingErrorHandler.h"

namespace {

using merid::NonRealTimeMeta;

// Packs a timecode as two decimal digits a byte, frames first and hours last, so tc(0, 59, 59, 0)
// is 00 59 59 00 in hexadecimal. Flags go into the frames byte, whose two top bits are free
// because its tens digit is at most 2.
NonRealTimeMeta::Bytes tc(unsigned h, unsigned m, unsigned s, unsigned f, std::uint8_t framesFlags = 0)
{
    // 29 becomes 0x29; with the drop-frame flag 0x40 it is 0x69.
    const auto bcd = [](unsigned v) { return std::uint8_t((v / 10) << 4 | (v % 10)); };
    return {std::uint8_t(bcd(f) | framesFlags), bcd(s), bcd(m), bcd(h)};
}

struct Entry {
    std::uint32_t frame;
    NonRealTimeMeta::Bytes value;
    ChangeStatus status;
};

// The defaults are neutral: no half step and one sub-frame leave the tick of tcFps undivided.
NonRealTimeMeta::LtcChangeTable table(std::uint8_t tcFps, const std::vector<Entry>& entries, bool halfStep = false,
                                      std::uint32_t subFrames = 1)
{
    NonRealTimeMeta::LtcChangeTable result;
    result.tcFps = tcFps;
    result.halfStep = halfStep;
    result.subFrames = subFrames;
    for (const Entry& e : entries)
        result.entries.push_back({NonRealTimeMeta::LtcChange{e.frame, e.value, e.status, boost::none}, {}});
    return result;
}

// Texts of frames 0..last as the calculator produces them, formatted at the clip's rate.
std::vector<std::string> run(LTCChangeTableCalculator& calculator, const MXFRational& rate, int last)
{
    std::vector<std::string> texts;
    for (int frame = 0; frame <= last; ++frame) {
        // Advancing comes before reading, because the calculator starts ahead of frame 0. EXPECT
        // is used since ASSERT cannot return from a function with a result.
        EXPECT_TRUE(calculator.nextFrame()) << frame;
        const auto value = calculator.currentTimecode();
        // The placeholder keeps the index in the list equal to the frame number when a timecode is
        // missing.
        texts.push_back(value ? formatLtcTimecode(*value, rate) : "none");
    }
    return texts;
}

TEST(LtcChangeTable, RebuildsTimecodesOfRuns)
{
    struct Case {
        const char* name;
        MXFRational rate;
        NonRealTimeMeta::LtcChangeTable table;
        // A selection of the frames; the run itself is computed up to the last entry.
        std::vector<std::pair<int, std::string>> expected;   // frame, text
    };
    // At 59.94 frames a second and tcFps 30, two clip frames share a tick. Frame 3 is therefore
    // tick 1 in both such rows, and with halfStep its field mark turns the separator from "." to
    // ":". In the drop-frame row the numbers 00 and 01 are left out at the start of a minute, so
    // 00:00:59;29 is followed by 00:01:00;02.
    const Case cases[] = {
        {"30 fps across the hour: 01:00:00:00 at the run's 30th frame",
         {30, 1},
         table(30, {{0, tc(0, 59, 59, 0), ChangeStatus::Increment}, {40, tc(1, 0, 0, 10), ChangeStatus::End}}),
         {{0, "00:59:59:00"}, {29, "00:59:59:29"}, {30, "01:00:00:00"}, {39, "01:00:00:09"}, {40, "01:00:00:10"}}},
        {"59.94 with halfStep: the field mark alternates",
         {60000, 1001},
         table(30, {{0, tc(10, 0, 0, 0), ChangeStatus::Increment}, {10, tc(10, 0, 0, 5), ChangeStatus::End}}, true),
         {{0, "10:00:00.00"}, {1, "10:00:00:00"}, {2, "10:00:00.01"}, {3, "10:00:00:01"}, {9, "10:00:00:04"}}},
        {"59.94 without halfStep: two frames a tick",
         {60000, 1001},
         table(30, {{0, tc(10, 0, 0, 0), ChangeStatus::Increment}, {10, tc(10, 0, 0, 5), ChangeStatus::End}}),
         {{1, "10:00:00.00"}, {2, "10:00:00.01"}, {3, "10:00:00.01"}, {9, "10:00:00.04"}}},
        {"increment across midnight counts forward",
         {25, 1},
         table(25, {{0, tc(23, 59, 59, 23), ChangeStatus::Increment}, {4, tc(0, 0, 0, 2), ChangeStatus::End}}),
         {{1, "23:59:59:24"}, {2, "00:00:00:00"}, {3, "00:00:00:01"}}},
        {"decrease and still",
         {25, 1},
         table(25, {{0, tc(1, 0, 0, 5), ChangeStatus::Decrease},
                    {3, tc(1, 0, 0, 2), ChangeStatus::Still},
                    {6, tc(1, 0, 0, 2), ChangeStatus::End}}),
         {{1, "01:00:00:04"}, {2, "01:00:00:03"}, {4, "01:00:00:02"}, {5, "01:00:00:02"}}},
        {"drop frame keeps its flag",
         {30000, 1001},
         table(30, {{0, tc(0, 0, 59, 29, 0x40), ChangeStatus::Increment}, {2, tc(0, 1, 0, 3, 0x40), ChangeStatus::End}}),
         {{1, "00:01:00;02"}}},
    };
    for (const Case& c : cases) {
        LTCChangeTableCalculator calculator;
        RecordingErrorHandler handler;
        calculator.setErrorHandler(&handler);
        calculator.init(c.table, c.rate);
        // The "end" entry carries the last frame, which still has a timecode of its own.
        const int last = int(c.table.entries.back().value.frameCount);
        const auto texts = run(calculator, c.rate, last);
        for (const auto& [frame, text] : c.expected)
            EXPECT_EQ(texts.at(std::size_t(frame)), text) << c.name << " frame " << frame;
        EXPECT_FALSE(calculator.nextFrame()) << c.name;
        // The refused step must not move the position beyond the last frame.
        EXPECT_EQ(calculator.currentFrame(), last) << c.name;
        EXPECT_TRUE(handler.reports.empty()) << c.name << handler.texts();
    }
}

TEST(LtcChangeTable, HalfStepSetsTheFieldMarkBit)
{
    LTCChangeTableCalculator calculator;
    calculator.init(table(30, {{0, tc(10, 0, 0, 0), ChangeStatus::Increment}, {4, tc(10, 0, 0, 2), ChangeStatus::End}},
                          true),
                    {60000, 1001});
    // halfStep doubles the single sub-frame to a factor of 2, and 60 frames a second divided by 30
    // * 2 leave one frame for each step.
    EXPECT_EQ(calculator.subFrameFactor(), 2);
    EXPECT_EQ(calculator.framesPerTick(), 1u);
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_TRUE(calculator.nextFrame());
        const auto value = calculator.currentTimecode();
        ASSERT_TRUE(value);
        // The second byte holds the seconds, at most 0x59, so its top bit is free for the field
        // mark. It is set on odd frames.
        EXPECT_EQ((*value)[1] & 0x80, frame % 2 ? 0x80 : 0) << frame;
    }
}

// Findings of a run: reported once per calculator, the frame's timecode then missing.
TEST(LtcChangeTable, RunFindings)
{
    struct Case {
        std::vector<Entry> entries;
        MXFRational rate;
        std::uint8_t tcFps;
        int level;
        const char* text;
    };
    // In four frames at 25 fps the timecode must move by four ticks. Eight ticks divide evenly but
    // are twice the step, which is level 2; five leave a remainder, which is level 1. An irregular
    // status is a known value that is not supported, hence level 1, whereas None and 42 count as
    // invalid.
    const Case cases[] = {
        {{{0, tc(1, 0, 0, 0), ChangeStatus::Still}, {4, tc(1, 0, 0, 4), ChangeStatus::End}}, {25, 1}, 25, 2,
         "invalid timecode change"},
        {{{0, tc(1, 0, 0, 0), ChangeStatus::Increment}, {4, tc(1, 0, 0, 8), ChangeStatus::End}}, {25, 1}, 25, 2,
         "invalid timecode change"},
        {{{0, tc(1, 0, 0, 0), ChangeStatus::Increment}, {4, tc(1, 0, 0, 5), ChangeStatus::End}}, {25, 1}, 25, 1,
         "timecode change is not a whole number of ticks"},
        {{{0, tc(1, 0, 0, 0), ChangeStatus::None}, {4, tc(1, 0, 0, 4), ChangeStatus::End}}, {25, 1}, 25, 2,
         "invalid LTCChangeTable.status"},
        {{{0, tc(1, 0, 0, 0), ChangeStatus(42)}, {4, tc(1, 0, 0, 4), ChangeStatus::End}}, {25, 1}, 25, 2,
         "invalid LTCChangeTable.status"},
        {{{0, tc(1, 0, 0, 0), ChangeStatus::Irregular}, {4, tc(1, 0, 0, 4), ChangeStatus::End}}, {25, 1}, 25, 1,
         "unsupported LTCChangeTable.status"},
        // Three clip frames a tick, and a run of two frames: no whole tick to divide by.
        {{{0, tc(1, 0, 0, 0), ChangeStatus::Increment}, {2, tc(1, 0, 0, 1), ChangeStatus::End}}, {72, 1}, 24, 1,
         "timecode change is not a whole number of ticks"},
    };
    for (const Case& c : cases) {
        LTCChangeTableCalculator calculator;
        RecordingErrorHandler handler;
        calculator.setErrorHandler(&handler);
        calculator.init(table(c.tcFps, c.entries), c.rate);
        ASSERT_TRUE(calculator.nextFrame());
        EXPECT_TRUE(calculator.currentTimecode()) << c.text;   // the entry's own frame
        // Frames strictly inside the run need the faulty change and stay without a timecode.
        // Stepping still succeeds, so one bad run does not end the walk.
        for (int frame = 1; frame < int(c.entries.back().frame); ++frame) {
            ASSERT_TRUE(calculator.nextFrame());
            EXPECT_FALSE(calculator.currentTimecode()) << c.text;
        }
        // Three inner frames run into the same defect in the longer cases, yet one report is
        // expected.
        ASSERT_EQ(handler.reports.size(), 1u) << c.text << handler.texts();
        EXPECT_EQ(handler.reports[0].text, c.text);
        EXPECT_EQ(handler.reports[0].level, c.level) << c.text;
        EXPECT_EQ(handler.reports[0].code, E_XMLVALIDATOR_NRT_INVALID_LTC_CHANGE);
    }
}

TEST(LtcChangeTable, TcFpsNotDividingTheFormatRate)
{
    LTCChangeTableCalculator calculator;
    RecordingErrorHandler handler;
    calculator.setErrorHandler(&handler);
    // 50 frames a second are no whole multiple of 30. init() reports this without throwing and
    // goes on with one frame a tick.
    calculator.init(table(30, {{0, tc(1, 0, 0, 0), ChangeStatus::End}}), {50, 1});
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_EQ(handler.reports[0].text, "LtcChangeTable.tcFps is not a multiple of formatFps");
    EXPECT_EQ(handler.reports[0].level, 2);
    EXPECT_EQ(calculator.framesPerTick(), 1u);
}

// An empty table and a table that ends without "end": a fatal error, then FatalError; a handler
// that throws on a fatal error (as the checker's does) ends the call itself.
TEST(LtcChangeTable, FatalDefectsAreFatalErrorsThenThrow)
{
    const auto emptyTable = [](LTCChangeTableCalculator& calculator) { calculator.init(table(25, {}), {25, 1}); };
    // The table covers frames 0 to 2, so three steps succeed. The fourth needs a further entry,
    // and as the last one is no "end" this is a defect instead of the normal finish.
    const auto pastTheLastEntry = [](LTCChangeTableCalculator& calculator) {
        calculator.init(table(25, {{0, tc(1, 0, 0, 0), ChangeStatus::Increment}, {2, tc(1, 0, 0, 2), ChangeStatus::Increment}}),
                        {25, 1});
        EXPECT_TRUE(calculator.nextFrame());
        EXPECT_TRUE(calculator.nextFrame());
        EXPECT_TRUE(calculator.nextFrame());
        calculator.nextFrame();
    };
    struct Case {
        std::function<void(LTCChangeTableCalculator&)> run;
        const char* text;
    };
    // Each defect runs twice with a new calculator: first with a handler that returns, so the
    // calculator has to throw by itself, then with one that throws.
    for (const Case& c : {Case{emptyTable, "no ltc change table entries"}, Case{pastTheLastEntry, "no next change"}}) {
        {
            LTCChangeTableCalculator calculator;
            RecordingErrorHandler handler;
            calculator.setErrorHandler(&handler);
            EXPECT_THROW(c.run(calculator), LTCChangeTableCalculator::FatalError) << c.text;
            ASSERT_EQ(handler.reports.size(), 1u) << handler.texts();
            EXPECT_EQ(handler.reports[0].text, c.text);
            EXPECT_EQ(handler.reports[0].level, 3) << c.text;
            EXPECT_EQ(handler.reports[0].code, E_XMLVALIDATOR_NRT_INVALID_LTC_CHANGE) << c.text;
        }
        {
            LTCChangeTableCalculator calculator;
            ThrowingErrorHandler handler(3);
            calculator.setErrorHandler(&handler);
            // FatalError is caught ahead of the wider std::runtime_error, so that it cannot be
            // mistaken for the handler's own exception.
            try {
                c.run(calculator);
                ADD_FAILURE() << c.text;
            } catch (const LTCChangeTableCalculator::FatalError&) {
                ADD_FAILURE() << c.text << ": FatalError after the handler's own exception";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), std::string("stopped at: ") + c.text);
            }
        }
    }
    {
        // A value that is no timecode.
        LTCChangeTableCalculator calculator;
        // The low digit of 0x0A is 10 and no decimal digit. init() already refuses it, before a
        // frame is asked for.
        EXPECT_THROW(calculator.init(table(25, {{0, {0x0A, 0, 0, 0}, ChangeStatus::End}}), {25, 1}),
                     LTCChangeTableCalculator::FatalError);
    }
}

// Divisors from the document and the file are tested before use: an exception, never SIGFPE.
TEST(LtcChangeTable, DegenerateDivisorsThrow)
{
    struct Case {
        const char* name;
        std::uint8_t tcFps;
        bool halfStep;
        std::uint32_t subFrames;
        MXFRational rate;
    };
    // The sub-frame limit applies to the product: 128 with halfStep is 256, the same as the row
    // above it. In the last row 201 * 255 * 86400 is 4428432000 counts a day, more than the
    // 4294967295 that 32 bits hold.
    const Case cases[] = {
        {"tcFps 0", 0, false, 1, {25, 1}},
        {"subFrames 256", 25, false, 256, {25, 1}},
        {"subFrames 128 with halfStep", 25, true, 128, {25, 1}},
        {"subFrames 0", 25, false, 0, {25, 1}},
        {"zero rate denominator", 25, false, 1, {25, 0}},
        {"format frame rate 0", 25, true, 1, {1, 1}},
        {"no timecode base", 7, false, 1, {7, 1}},
        // 201 fps x 255 sub-frames: a day of counts does not fit 32 bits.
        {"a day of counts beyond 32 bits", 25, false, 255, {51255, 1}},
    };
    for (const Case& c : cases) {
        LTCChangeTableCalculator calculator;
        const auto t = table(c.tcFps, {{0, tc(1, 0, 0, 0), ChangeStatus::Increment}, {9, tc(1, 0, 0, 9), ChangeStatus::End}},
                             c.halfStep, c.subFrames);
        // No handler is set, so the exception must not depend on one. Any kind of
        // std::runtime_error is accepted, because the checks need not share one type.
        EXPECT_THROW(calculator.init(t, c.rate), std::runtime_error) << c.name;
    }
}

// The flag bits of the sub-frame index follow the timecode base of tcFps, which must be 24, 25 or
// 30 itself: the first value read fails otherwise, also where the clip needs no sub-frames.
TEST(LtcChangeTable, TcFpsMustBeATimecodeBase)
{
    struct Case {
        std::uint8_t tcFps;
        MXFRational rate;
        bool accepted;
    };
    // In the refused rows the rate matches tcFps, so the ratio between them is in order and the
    // base alone is at fault.
    const Case cases[] = {
        {24, {24, 1}, true}, {25, {25, 1}, true}, {30, {30, 1}, true},
        {50, {50, 1}, false}, {60, {60000, 1001}, false}, {48, {48, 1}, false}, {7, {7, 1}, false},
    };
    for (const Case& c : cases) {
        LTCChangeTableCalculator calculator;
        const auto t = table(c.tcFps, {{0, tc(1, 0, 0, 0), ChangeStatus::Increment}, {9, tc(1, 0, 0, 9), ChangeStatus::End}});
        if (c.accepted) {
            // The conversion makes the message show a number; std::uint8_t would be printed as a
            // character.
            EXPECT_NO_THROW(calculator.init(t, c.rate)) << unsigned(c.tcFps);
            continue;
        }
        try {
            calculator.init(t, c.rate);
            ADD_FAILURE() << unsigned(c.tcFps) << " accepted";
        } catch (const LTCChangeTableCalculator::FatalError& e) {
            // The exact text proves that the check of the base refused the table and not another
            // check on the way.
            EXPECT_STREQ(e.what(), "assertion failure: valid rounded timecode base") << unsigned(c.tcFps);
        } catch (const std::exception& e) {
            ADD_FAILURE() << unsigned(c.tcFps) << ": " << e.what();
        }
    }
}

// Five flag bits carry the sub-frame index: a factor above 32 is loaded, the entries' own frames
// keep their values, and a frame inside a run fails "valid sub frames".
TEST(LtcChangeTable, SubFrameFactorAbove32FailsOnlyInsideARun)
{
    // 32 is the largest factor whose indexes, 0 to 31, fit five bits; 33 is the first beyond it.
    for (const std::uint32_t subFrames : {32u, 33u, 40u}) {
        SCOPED_TRACE(subFrames);
        LTCChangeTableCalculator calculator;
        // The rate grows with the factor, from 800 for 32 sub-frames to 1000 for 40, so that each
        // clip frame is one sub-frame.
        const MXFRational rate{std::int32_t(25 * subFrames), 1};
        calculator.init(table(25, {{0, tc(1, 0, 0, 0), ChangeStatus::Still}, {3, tc(1, 0, 0, 0), ChangeStatus::End}},
                              false, subFrames),
                        rate);
        EXPECT_EQ(calculator.subFrameFactor(), subFrames);
        ASSERT_TRUE(calculator.nextFrame());
        // An absent timecode becomes a default value here and fails the comparison, instead of an
        // empty optional being read.
        EXPECT_EQ(calculator.currentTimecode().value_or(LtcValue{}), ltcValueOf(tc(1, 0, 0, 0)));
        ASSERT_TRUE(calculator.nextFrame());
        if (subFrames <= 32) {
            const auto value = calculator.currentTimecode();
            ASSERT_TRUE(value);
            EXPECT_EQ(*value, ltcValueOf(tc(1, 0, 0, 0)));
        } else {
            try {
                (void)calculator.currentTimecode();
                ADD_FAILURE() << "a frame inside the run";
            } catch (const util::assertion_failure& e) {
                EXPECT_STREQ(e.what(), "assertion failure: valid sub frames");
            }
        }
        // Jumps to the "end" entry. After the exception the calculator can still be used, and an
        // entry's own frame needs no sub-frame index.
        calculator.setFrame(3);
        EXPECT_EQ(calculator.currentTimecode().value_or(LtcValue{}), ltcValueOf(tc(1, 0, 0, 0)));
    }
}

TEST(LtcChangeTable, FramesOutsideTheRunFailTheFrameAssertion)
{
    LTCChangeTableCalculator calculator;
    calculator.init(table(25, {{5, tc(1, 0, 0, 0), ChangeStatus::Increment}, {9, tc(1, 0, 0, 4), ChangeStatus::End}}),
                    {25, 1});
    // Stepping starts at frame 0 although the first entry is at frame 5. The step succeeds;
    // reading a timecode there is what fails.
    ASSERT_TRUE(calculator.nextFrame());
    EXPECT_THROW(calculator.currentTimecode(), util::assertion_failure);
    calculator.setFrame(7);
    // Frame 7 lies two ticks after the entry at frame 5, so 01:00:00:00 becomes 01:00:00:02.
    EXPECT_EQ(formatLtcTimecode(*calculator.currentTimecode(), {25, 1}), "01:00:00:02");
    // Beyond the "end" entry at frame 9 the jump itself is refused, not just the reading.
    EXPECT_THROW(calculator.setFrame(10), util::assertion_failure);
}

TEST(LtcChangeTable, ManyEntriesAndHugeGaps)
{
    // 10^5 consecutive one-frame runs.
    std::vector<Entry> entries;
    for (std::uint32_t i = 0; i < 100000; ++i) {
        const std::uint32_t count = 90000 + i;   // one hour at 25 fps, and on
        // Splits the count by 90000 frames an hour, 1500 a minute and 25 a second. The last one,
        // 189999, is 02:06:39:24, so the table stays clear of midnight. Just the last entry is an
        // "end", which the walk below needs to finish without a fatal error.
        entries.push_back({i, tc(count / 90000, count / 1500 % 60, count / 25 % 60, count % 25),
                           i + 1 == 100000 ? ChangeStatus::End : ChangeStatus::Increment});
    }
    LTCChangeTableCalculator calculator;
    RecordingErrorHandler handler;
    calculator.setErrorHandler(&handler);
    calculator.init(table(25, entries), {25, 1});
    std::uint32_t frames = 0;
    // Asks for a timecode at each step, so every entry is used and the count shows that no frame
    // is skipped or repeated.
    while (calculator.nextFrame()) {
        ASSERT_TRUE(calculator.currentTimecode());
        ++frames;
    }
    EXPECT_EQ(frames, 100000u);
    EXPECT_TRUE(handler.reports.empty()) << handler.texts();

    // A run of 2^32-1 frames: any frame inside it is computed directly.
    calculator.init(table(25, {{0, tc(1, 0, 0, 0), ChangeStatus::Still}, {0xFFFFFFFFu, tc(1, 0, 0, 0), ChangeStatus::End}}),
                    {25, 1});
    // The same calculator is loaded again after it has finished, so init() must reset its
    // position. The frame lies 15 before the "end"; stepping there would take billions of calls.
    calculator.setFrame(0xFFFFFFF0);
    EXPECT_EQ(formatLtcTimecode(*calculator.currentTimecode(), {25, 1}), "01:00:00:00");
}

TEST(LtcChangeTable, TimecodeText)
{
    struct Case {
        unsigned h, m, s, f, sub;
        bool drop;
        unsigned multiplier;
        const char* text;
    };
    // Without sub-frames ":" is plain and ";" is drop-frame. With a multiplier of 2 the first half
    // uses "." or "," and the second ":" or ";", while the frame number stays the same. A
    // multiplier of 4 adds the sub-frame as two further digits, so index 3 gives .03.
    const Case cases[] = {
        {10, 0, 0, 0, 0, false, 1, "10:00:00:00"}, {10, 0, 0, 2, 0, true, 1, "10:00:00;02"},
        {10, 0, 0, 12, 0, false, 2, "10:00:00.12"}, {10, 0, 0, 12, 1, false, 2, "10:00:00:12"},
        {10, 0, 0, 12, 0, true, 2, "10:00:00,12"}, {10, 0, 0, 12, 1, true, 2, "10:00:00;12"},
        {1, 2, 3, 4, 3, false, 4, "01:02:03:04.03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatTimecodeFields(c.h, c.m, c.s, c.f, c.sub, c.drop, c.multiplier), c.text);
    // A frames digit of 15 is refused when formatting too. Called directly, the assertion arrives
    // as it is and not as the calculator's FatalError.
    EXPECT_THROW(formatLtcTimecode(ltcValueOf({0x0F, 0, 0, 0}), {25, 1}), util::assertion_failure);
}

} // namespace
