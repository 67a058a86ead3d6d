// Ingest handler: writer-failure summaries, the one-report rule, log draining and the logger guard.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <OSKOWriter/OSKOErrorIds.h>
#include <util/error_code.h>

#include "pipeline/OSKOHandler.h"
#include "pipeline_test_support.h"

using namespace tamo::vantrel;
using namespace pipeline_testing;

namespace {

class OSKOHandlerTest : public ::testing::Test, protected HandlerFixture {
protected:
    EnglishLanguage english;
};

} // namespace

TEST_F(OSKOHandlerTest, SummaryFollowsCategoryAndClass)
{
    const util::uuid foreign = createErrorCategory(0x1234, 0x83c8, 0x11e5, 0x88, 0xe9, 0, 0x23, 0x7d, 0x53, 0x5b, 0xd8);
    const struct {
        util::uuid id;
        const char* text;
    } rows[] = {
        {createErrorCode(EC_OSKO, 7, 0x00), "Syntax error MXF File Footer"},
        {createErrorCode(EC_OSKO, 7, 0xfb), "Syntax error MXF File Footer"},
        {createErrorCode(EC_OSKO, 1, 2), "Evaluation aborted due to an unexpected problem"},
        {createErrorCode(EC_OSKO, 6, 2), "Error in Real-time Metadata track"},
        {createErrorCode(EC_OSKO, 24, 1), "Illegal item value in MXF Header Metadata"},
        {createErrorCode(EC_OSKO, 29, 2), "Illegal Timecode"},
        {createErrorCode(EC_OSKO, 25, 1), "Problem not specified"},
        {createErrorCode(EC_OSKO, 0, 1), "Problem not specified"},
        {createErrorCode(EC_OSKO_Dravik, 3, 4), "Syntax error MXF File Body"},
        {createErrorCode(EC_OSKO_Dravik, 5, 2), "Syntax error MXF File Footer"},
        {createErrorCode(EC_OSKO_Dravik, 6, 1), "Problem not specified"},
        {createErrorCode(foreign, 7, 1), "Problem not specified"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(util::to_string(row.id));
        EXPECT_EQ(writerSummaryText(writerFailure(row.id)), row.text);
    }
}

TEST_F(OSKOHandlerTest, OnlyTheFirstFailureIsReportedAfterQueuedLines)
{
    handler->onWriterLog("writer line 1");
    handler->onWriterLog("writer line 2");
    const OSKOWriterException first =
        writerFailure(E_OSKO_DATASPLITTER_NO_FOOTER, "no footer", OSKOWriterException::OSKO_REPAIR_NEW);
    handler->onWriterException(first, false);
    handler->onWriterException(writerFailure(E_OSKO_NALO_READ, "second"), true);

    ASSERT_EQ(caller.messages.size(), 1u);
    EXPECT_EQ(caller.messages[0].level, CheckResult::Refused);
    EXPECT_EQ(caller.messages[0].code, E_OSKO_DATASPLITTER_NO_FOOTER);
    EXPECT_EQ(caller.messages[0].text, "Unsuitable MXF File Structure");
    const std::vector<std::string> lines = {
        "writer line 1",
        "writer line 2",
        "ERROR: b9e50802-83c8-11e5-88e9-00237d535bd8 OSKO_REPAIR_NEW : no footer",
    };
    EXPECT_EQ(caller.lines, lines);
    ASSERT_TRUE(handler->lastWriterError.has_value());
    EXPECT_STREQ(handler->lastWriterError->what(), "second");
}

TEST_F(OSKOHandlerTest, FailureAfterStopIsStoredNotReported)
{
    wrapper->cancelled = true;
    handler->onWriterException(writerFailure(E_OSKO_NALO_READ), true);
    EXPECT_TRUE(handler->lastWriterError.has_value());
    EXPECT_TRUE(caller.messages.empty());
    EXPECT_TRUE(caller.lines.empty());
}

TEST_F(OSKOHandlerTest, StopDuringFlushKeepsTheRestQueued)
{
    for (int i = 1; i <= 5; ++i)
        handler->onWriterLog("line " + std::to_string(i));
    caller.stopAtAnswer = 2; // the second line
    EXPECT_THROW(handler->flushLog(false), VantrelCallBack::CancelCheckException);
    EXPECT_EQ(caller.lines.size(), 2u);
    EXPECT_EQ(handler->writerLog.size(), 3u);

    // The no-throw drain forwards the rest even after the stop.
    handler->flushLog(true);
    EXPECT_EQ(caller.lines.back(), "line 5");
    EXPECT_EQ(handler->writerLog.size(), 0u);
}

TEST_F(OSKOHandlerTest, RepairStatusTexts)
{
    const struct {
        int status;
        const char* text;
    } rows[] = {
        {0, "OSKO_NOREPAIR"}, {1, "OSKO_REPAIR_NEW"}, {2, "OSKO_REPAIR_OLD"},
        {3, "OSKO_REPAIR_FAIL"}, {7, "unknown status"}, {-1, "unknown status"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        EXPECT_EQ(repairStatusText(row.status), row.text);
    }
    messageLanguage = 1;
    EXPECT_EQ(repairStatusText(7), translateMessage(CATEGORY_DETAILED_MSG, "unknown status"));
}

// The writer's logger is process-wide and outlives the check: its callback must not reach a
// handler that is gone or whose queue was closed.
TEST_F(OSKOHandlerTest, LoggerCallbackOutlivesTheHandler)
{
    const std::function<void(std::string)> log = makeWriterLogCallback(handler);
    log("while checking");
    EXPECT_EQ(handler->writerLog.size(), 1u);

    handler->writerLog.close();
    EXPECT_NO_THROW(log("queue closed"));

    std::weak_ptr<OSKOHandler> gone = handler;
    handler.reset();
    ASSERT_TRUE(gone.expired());
    std::thread writerThread([&log] { log("after the check"); });
    writerThread.join();
}
