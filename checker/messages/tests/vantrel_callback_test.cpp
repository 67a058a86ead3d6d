// Callback wrapper: de-duplication, worst level, cancellation.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/ApiErrorCodes.h"
#include "messages/VantrelCallBack.h"
#include "test_support.h"

using namespace tamo::vantrel;
using testing_support::Delivered;
using testing_support::RecordingCallback;

namespace {

using Cancel = VantrelCallBack::CancelCheckException;

// The two codes differ only in their last argument, so a test that swaps one for the other shows
// whether the code takes part in telling repeats apart.
constexpr util::uuid CODE_A = createErrorCode(EC_API, 0, 1);
constexpr util::uuid CODE_B = createErrorCode(EC_API, 0, 2);

// Gives each test a wrapper already attached to a recording caller. The wrapper is handed the
// caller's address, so the caller is declared first: members are destroyed in reverse order, and
// the wrapper goes before the object it points to.
class VantrelCallBackTest : public ::testing::Test {
protected:
    VantrelCallBackTest()
    {
        wrapper.callback = &caller;
        wrapper.setFileName("/media/clip.mxf");
    }

    RecordingCallback caller;
    VantrelCallBack wrapper;
};

} // namespace

// Runs each row's reports through a new wrapper and compares what reached the caller and the worst
// level left behind. A repeat is a report whose level and text both match an earlier one; the code
// is not compared, so the first code is the one delivered.
TEST_F(VantrelCallBackTest, RepeatsAndWorstLevel)
{
    struct Report {
        CheckResult::Enum level;
        util::uuid code;
        const char* text;
    };
    // Delivered levels are written as numbers: Aborted is 0, Refused 1, Warning 3 and OK 4. Lower
    // is worse, so the worst level is the minimum seen, starting from OK. In the last row 0
    // arrives first and the later 3 leaves it at 0.
    const struct {
        const char* name;
        std::vector<Report> reports;
        std::vector<Delivered> delivered;
        int worstLevel;
    } rows[] = {
        {"same text and level, another code: first code wins",
         {{CheckResult::Refused, CODE_A, "x"}, {CheckResult::Refused, CODE_B, "x"}},
         {{1, CODE_A, "x"}},
         1},
        {"same text at another level is new",
         {{CheckResult::Refused, CODE_A, "x"}, {CheckResult::Warning, CODE_A, "x"}},
         {{1, CODE_A, "x"}, {3, CODE_A, "x"}},
         1},
        {"another text at the same level is new",
         {{CheckResult::Warning, CODE_A, "x"}, {CheckResult::Warning, CODE_A, "y"}},
         {{3, CODE_A, "x"}, {3, CODE_A, "y"}},
         3},
        {"OK leaves the worst level at OK", {{CheckResult::OK, CODE_A, "fine"}}, {{4, CODE_A, "fine"}}, 4},
        {"a better level never raises it",
         {{CheckResult::Aborted, CODE_A, "x"}, {CheckResult::Warning, CODE_A, "y"}},
         {{0, CODE_A, "x"}, {3, CODE_A, "y"}},
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both objects are made anew for each row because remembered reports and the worst level
        // build up over a wrapper's lifetime and would spill into the next row.
        RecordingCallback fresh;
        VantrelCallBack wrapped;
        wrapped.callback = &fresh;
        for (const Report& report : row.reports)
            wrapped.checkMessage(report.level, report.code, report.text);
        EXPECT_EQ(fresh.messages, row.delivered);
        EXPECT_EQ(wrapped.worstLevel, row.worstLevel);
    }
}

TEST_F(VantrelCallBackTest, DroppedRepeatStillLowersTheWorstLevel)
{
    // The first delivery fails in the caller: its key is kept, the worst level is not lowered.
    caller.throwOnMessage = true;
    EXPECT_THROW(wrapper.checkMessage(CheckResult::Refused, CODE_A, "x"), std::runtime_error);
    EXPECT_EQ(wrapper.worstLevel, CheckResult::OK);

    caller.throwOnMessage = false;
    wrapper.checkMessage(CheckResult::Refused, CODE_A, "x");
    // Nothing is recorded: the first attempt threw in the caller, and the second matches the kept
    // key of level 1 and "x", so it is not delivered. The worst level still drops from 4 to 1.
    EXPECT_TRUE(caller.messages.empty());
    EXPECT_EQ(wrapper.worstLevel, CheckResult::Refused);

    // The no-throw form swallows the caller's exception.
    caller.throwOnMessage = true;
    // The text "y" at Warning is a new key, so this report does reach the throwing caller. Warning
    // is 3, which could not replace the 1 already held.
    wrapper.checkMessageNoThrow(CheckResult::Warning, CODE_A, "y");
    EXPECT_EQ(wrapper.worstLevel, CheckResult::Refused);
}

TEST_F(VantrelCallBackTest, FileNameGoesWithEveryCall)
{
    wrapper.checkMessage(CheckResult::Warning, CODE_A, "x");
    wrapper.detailedLogMessage("line");
    wrapper.checkProgress(5, 10);
    // One entry for each of the three calls above, whichever kind of callback it went to.
    EXPECT_EQ(caller.files, std::vector<std::string>(3, "/media/clip.mxf"));
    EXPECT_EQ(caller.lines, std::vector<std::string>{"line"});
    // The outer parentheses keep the commas inside the template arguments and braces from being
    // read as separators of macro arguments.
    EXPECT_EQ(caller.progressCalls, (std::vector<std::pair<long long, long long>>{{5, 10}}));
}

TEST_F(VantrelCallBackTest, AfterAStopOnlyCheckCancelledGoesThroughOnce)
{
    caller.messageAnswer = false;
    // A false answer differs from an exception in the caller: the message counts as delivered and
    // lowers the worst level before CancelCheckException is thrown.
    EXPECT_THROW(wrapper.checkMessage(CheckResult::Refused, CODE_A, "x"), Cancel);
    EXPECT_TRUE(wrapper.cancelled);
    EXPECT_EQ(wrapper.worstLevel, CheckResult::Refused);

    // Anything else: nothing delivered, worst level unchanged, still throws.
    EXPECT_THROW(wrapper.checkMessage(CheckResult::Aborted, CODE_B, "y"), Cancel);
    // Had this Aborted report counted, the worst level would now be 0 instead of 1.
    wrapper.checkMessageNoThrow(CheckResult::Aborted, CODE_B, "z");
    EXPECT_EQ(wrapper.worstLevel, CheckResult::Refused);

    // This code passes although the wrapper is cancelled, and it takes the worst level from 1 to
    // 0. The identical second call adds no delivery, so the caller ends with two messages in all.
    wrapper.checkMessageNoThrow(CheckResult::Aborted, E_API_CHECK_CANCELLED, "Check Cancelled");
    wrapper.checkMessageNoThrow(CheckResult::Aborted, E_API_CHECK_CANCELLED, "Check Cancelled");
    const std::vector<Delivered> expected = {{1, CODE_A, "x"}, {0, E_API_CHECK_CANCELLED, "Check Cancelled"}};
    EXPECT_EQ(caller.messages, expected);
    EXPECT_EQ(wrapper.worstLevel, CheckResult::Aborted);

    // A line is still handed over before the throw.
    EXPECT_THROW(wrapper.detailedLogMessage("late"), Cancel);
    EXPECT_EQ(caller.lines, std::vector<std::string>{"late"});

    // The next check starts uncancelled; what was reported stays.
    wrapper.setFileName("/media/next.mxf");
    EXPECT_FALSE(wrapper.cancelled);
    caller.messageAnswer = true;
    wrapper.checkMessage(CheckResult::Refused, CODE_A, "x");
    // Setting a file name clears only the cancelled flag. Refused with "x" was already reported
    // for the previous file, so it is dropped here and the count stays at 2, while the worst level
    // stays at 0.
    EXPECT_EQ(caller.messages.size(), 2u);
    EXPECT_EQ(wrapper.worstLevel, CheckResult::Aborted);
}

// Each row makes one callback answer false, then makes one call on the wrapper. The cancelled flag
// must be set in every case; the throws column tells whether CancelCheckException also leaves the
// call, which it does not for the NoThrow and NoCancel forms.
TEST_F(VantrelCallBackTest, AFalseAnswerFromAnyCallbackCancels)
{
    const struct {
        const char* name;
        std::function<void(RecordingCallback&)> refuse;
        std::function<void(VantrelCallBack&)> call;
        bool throws;
    } rows[] = {
        {"checkProgress", [](RecordingCallback& c) { c.progressAnswer = false; },
         [](VantrelCallBack& w) { w.checkProgress(1, 2); }, true},
        {"detailedLogMessage", [](RecordingCallback& c) { c.lineAnswer = false; },
         [](VantrelCallBack& w) { w.detailedLogMessage("l"); }, true},
        {"detailedLogMessageNoThrow", [](RecordingCallback& c) { c.lineAnswer = false; },
         [](VantrelCallBack& w) { w.detailedLogMessageNoThrow("l"); }, false},
        {"checkMessageNoThrow", [](RecordingCallback& c) { c.messageAnswer = false; },
         [](VantrelCallBack& w) { w.checkMessageNoThrow(CheckResult::Warning, CODE_A, "m"); }, false},
        {"detailedLogMessageNoCancel", [](RecordingCallback& c) { c.lineAnswer = false; },
         [](VantrelCallBack& w) { w.detailedLogMessageNoCancel("l"); }, false},
        {"checkProgressNoCancel", [](RecordingCallback& c) { c.progressAnswer = false; },
         [](VantrelCallBack& w) { w.checkProgressNoCancel(1, 2); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingCallback fresh;
        VantrelCallBack wrapped;
        wrapped.callback = &fresh;
        row.refuse(fresh);
        if (row.throws)
            EXPECT_THROW(row.call(wrapped), Cancel);
        else
            EXPECT_NO_THROW(row.call(wrapped));
        EXPECT_TRUE(wrapped.cancelled);
    }
}

TEST_F(VantrelCallBackTest, NoThrowLineSwallowsTheCallersException)
{
    caller.throwOnLine = true;
    EXPECT_NO_THROW(wrapper.detailedLogMessageNoThrow("l"));
    // An exception from the caller is not an answer, so swallowing it leaves the check running,
    // unlike a false return.
    EXPECT_FALSE(wrapper.cancelled);
    EXPECT_THROW(wrapper.detailedLogMessage("l"), std::runtime_error);
    // The variant without CancelCheckException lets the caller's exception pass too.
    EXPECT_THROW(wrapper.detailedLogMessageNoCancel("l"), std::runtime_error);
}

// Uses no fixture, so the wrapper's callback is never set. Reports are still remembered and still
// lower the worst level, and with nobody to answer false the check cannot be cancelled by these
// calls.
TEST(VantrelCallBackNoCallerTest, RecordsWithoutDeliveringOrCancelling)
{
    VantrelCallBack wrapper;
    wrapper.setFileName("f.mxf");
    EXPECT_NO_THROW(wrapper.checkMessage(CheckResult::Refused, CODE_A, "x"));
    EXPECT_NO_THROW(wrapper.detailedLogMessage("l"));
    EXPECT_NO_THROW(wrapper.checkProgress(1, 2));
    EXPECT_EQ(wrapper.worstLevel, CheckResult::Refused);
    // The key is the numeric level, 1 for Refused, together with the text.
    EXPECT_EQ(wrapper.reportedMessages.count({1, "x"}), 1u);
    EXPECT_FALSE(wrapper.cancelled);
}
