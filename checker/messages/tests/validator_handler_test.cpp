// Validator handler: summary routing by file kind, detailed lines, cancellation.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mxf/constants/ErrorCodeList.h>

#include "messages/SummaryMessages.h"
#include "messages/SummaryRules.h"
#include "messages/ValidatorHandler.h"
#include "test_support.h"

using namespace tamo::vantrel;
using testing_support::Delivered;
using testing_support::FixedLocator;
using testing_support::LanguageGuard;
using testing_support::RecordingCallback;

namespace {

using OptionalResolution = std::optional<Resolution::Enum>;

// Not in the catalogue, so it prints in hexadecimal. All bytes differ, which makes a swapped byte
// visible in 01020304-0506-0708-090a-0b0c0d0e0f10.
constexpr util::uuid UNNAMED_CODE = util::uuid::create(0x01020304, 0x0506, 0x0708, 9, 10, 11, 12, 13, 14, 15, 16);

// One check: the caller's callback, the wrapper and the resolution class the check run would own.
struct Check {
    // The handler shares the wrapper and the resolution, so both must be declared, and thus built,
    // before it. The handler sees the resolution as const, while a test can still change it
    // through its own pointer.
    explicit Check(OptionalResolution resolutionClass = std::nullopt, int format4K = Q4KFormat::KTA)
        : wrapper(std::make_shared<VantrelCallBack>()),
          resolution(std::make_shared<OptionalResolution>(resolutionClass)),
          handler(wrapper, resolution, CheckSelection{System::System50, Resolution::SDHD}, format4K)
    {
        // The wrapper only points to caller, a member of this object, so a Check must not be
        // copied or moved.
        wrapper->callback = &caller;
        wrapper->setFileName("clip.mxf");
    }

    RecordingCallback caller;
    std::shared_ptr<VantrelCallBack> wrapper;
    std::shared_ptr<OptionalResolution> resolution;
    ValidatorHandler handler;
};

// Builds the expected headline: the level is Refused whatever the level of the finding, and the
// text is in the language set at the time of the call.
Delivered summary(const util::uuid& code, int id)
{
    return {CheckResult::Refused, code, summaryMessageText(id)};
}

} // namespace

TEST(SummaryRulesTest, TableSizes)
{
    EXPECT_EQ(summaryRulesDefault().size(), 5u);
    EXPECT_EQ(summaryRules4K().size(), 87u);
    EXPECT_EQ(summaryRules4KDeck().size(), 8u);
    // In the 4K table no row is summarised regardless of level, so a warning found there gives no
    // headline.
    for (const auto& entry : summaryRules4K())
        EXPECT_FALSE(entry.second.alwaysSummarise) << entry.first;
}

TEST(ValidatorHandlerTest, SummaryRouting)
{
    // No headline has the id -1, so it can mark rows that expect none.
    constexpr int NONE = -1;
    const OptionalResolution k4(Resolution::UHD4K), hd(Resolution::SDHD), unknown;
    // The resolution class picks the table. UHD4K with KTB asks the deck table first and then the
    // 4K table; UHD4K with any other family value asks the 4K table alone; SDHD and an unknown
    // class use the default table. A row found gives a headline if it is marked always or the
    // level is 2 or 3. So E_KLV_KEY at level 2 with KTB is missed in the deck table, found in the
    // 4K table and gives id 2, but at level 4 it gives none.
    const struct {
        const char* name;
        OptionalResolution resolution;
        int format4K;
        util::uuid code;
        int level;
        int summaryId;
    } rows[] = {
        {"4K deck: key-frame-offset warning", k4, Q4KFormat::KTB, E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_KEY_FRAME_OFFSET, 1, 25},
        {"4K deck: entry-flags warning", k4, Q4KFormat::KTB, E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_FLAGS, 1, NONE},
        {"4K deck: entry-flags error", k4, Q4KFormat::KTB, E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_FLAGS, 2, 25},
        {"4K deck: falls through to the 4K table", k4, Q4KFormat::KTB, E_KLV_KEY, 2, 2},
        {"4K deck: length form always", k4, Q4KFormat::KTB, E_TAMO_MXF_LENGTH_FORM, 1, 2},
        {"HD: length form always (default table)", hd, Q4KFormat::KTA, E_TAMO_MXF_LENGTH_FORM, 1, 2},
        {"4K server: index structure warning", k4, Q4KFormat::KTA, E_MXFVALIDATOR_INVALID_INDEX_STRUCTURE, 1, NONE},
        {"4K server: index structure error", k4, Q4KFormat::KTA, E_MXFVALIDATOR_INVALID_INDEX_STRUCTURE, 2, NONE},
        {"4K server: RIP error", k4, Q4KFormat::KTA, E_MXF_RIP, 2, 12},
        {"4K server: RIP warning", k4, Q4KFormat::KTA, E_MXF_RIP, 1, NONE},
        {"4K, other family value: server tables", k4, 5, E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_KEY_FRAME_OFFSET, 2, NONE},
        {"4K: fatal error summarised", k4, Q4KFormat::KTA, E_XML_PARSER, 3, 26},
        {"HD: KLV key error", hd, Q4KFormat::KTB, E_KLV_KEY, 2, NONE},
        {"HD: GC key warning", hd, Q4KFormat::KTA, E_MXFVALIDATOR_INCORRECT_GC_KEY, 1, 11},
        {"HD: NAL structure error", hd, Q4KFormat::KTA, E_MXFVALIDATOR_AVC_BITSTREAM_NAL_STRUCTURE, 2, 19},
        {"HD: NAL structure warning", hd, Q4KFormat::KTA, E_MXFVALIDATOR_AVC_BITSTREAM_NAL_STRUCTURE, 1, NONE},
        {"HD: deck rows do not apply", hd, Q4KFormat::KTB, E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_KEY_FRAME_OFFSET, 2, NONE},
        {"unknown class: default table", unknown, Q4KFormat::KTB, E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_KEY_FRAME_OFFSET, 1, NONE},
        {"unknown class: GC key", unknown, Q4KFormat::KTB, E_MXFVALIDATOR_INCORRECT_GC_KEY, 2, 11},
        {"information has no row", k4, Q4KFormat::KTB, util::uuid(), 0, NONE},
        {"a level above fatal is not serious", k4, Q4KFormat::KTA, E_KLV_KEY, 4, NONE},
        {"a level above fatal, row always", hd, Q4KFormat::KTA, E_MXFVALIDATOR_INCORRECT_GC_KEY, 4, 11},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh wrapper for each row, since it drops repeated headlines and keeps the worst
        // level.
        Check check(row.resolution, row.format4K);
        // Calling report directly allows level 4, and level 3 without the exception that
        // fatalError throws.
        check.handler.report(row.code, row.level, "text");
        std::vector<Delivered> expected;
        if (row.summaryId != NONE)
            expected.push_back(summary(row.code, row.summaryId));
        EXPECT_EQ(check.caller.messages, expected);
        // The detailed line goes out with or without a headline.
        EXPECT_EQ(check.caller.lines.size(), 1u);
        // Only a headline worsens the result; a finding that gives just a detailed line leaves it
        // at OK.
        EXPECT_EQ(check.wrapper->worstLevel, row.summaryId == NONE ? CheckResult::OK : CheckResult::Refused);
    }
}

TEST(ValidatorHandlerTest, NonFourKKeyErrorGivesTheDetailedLineOnly)
{
    Check check(Resolution::SDHD);
    const FixedLocator position(4096);
    // Calls through the base interface, to show that warning still arrives at the validator
    // handler's report.
    ErrorHandler& handler = check.handler;
    handler.setLocator(position);
    handler.warning(E_KLV_KEY, "text");
    EXPECT_TRUE(check.caller.messages.empty());
    // No language guard is set here: the level word stays the same in either language.
    EXPECT_EQ(check.caller.lines, std::vector<std::string>{"WARN: E_KLV_KEY  @ 4096, text"});
}

TEST(ValidatorHandlerTest, DetailedLines)
{
    // Needed for the nil code, whose text "Unknown Error" is translated.
    LanguageGuard english(Language::English);
    Check check;
    // -1 is the stream library's value for a failed position, and the line then leaves the
    // position out.
    const FixedLocator at4096(4096), unknownPosition(-1);
    // A line is the level word, the code's name with two blanks, the position if known, and the
    // text. Information leaves out the code. A name that itself ends in a blank is therefore
    // followed by three, and a level outside 0 to 3 gives an empty line.
    const struct {
        const char* name;
        const Locator* locator;
        util::uuid code;
        int level;
        const char* expected;
    } rows[] = {
        {"warning at a position", &at4096, E_KLV_KEY, 1, "WARN: E_KLV_KEY  @ 4096, text"},
        {"warning without a locator", nullptr, E_KLV_KEY, 1, "WARN: E_KLV_KEY  text"},
        {"locator without a position", &unknownPosition, E_KLV_KEY, 1, "WARN: E_KLV_KEY  text"},
        {"information at a position", &at4096, util::uuid(), 0, "INFO: @ 4096, text"},
        {"information without a position", nullptr, util::uuid(), 0, "INFO: text"},
        {"error with an unnamed code", nullptr, UNNAMED_CODE, 2, "ERROR: 01020304-0506-0708-090a-0b0c0d0e0f10  text"},
        {"error with the nil code", nullptr, util::uuid(), 2, "ERROR: Unknown Error  text"},
        {"fatal error", &at4096, E_XML_PARSER, 3, "FATAL: E_XML_PARSER  @ 4096, text"},
        {"blank-ended name", nullptr, E_XMLVALIDATOR_NRT_DEPRECATED, 1, "WARN: E_XMLVALIDATOR_NRT_DEPRECATED   text"},
        {"unknown level", &at4096, E_KLV_KEY, 4, ""},
        {"negative level", &at4096, E_KLV_KEY, -1, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new handler for each row, so that no locator is left over from the row before.
        ValidatorHandler handler(check.wrapper, check.resolution, {}, 0);
        if (row.locator != nullptr)
            handler.setLocator(*row.locator);
        // Only formats and delivers nothing, which is why the report after the loop leaves exactly
        // one line.
        EXPECT_EQ(formatDetailedLine(handler, row.code, row.level, "text"), row.expected);
    }
    // An empty line is still passed on.
    check.handler.report(E_KLV_KEY, 4, "text");
    EXPECT_EQ(check.caller.lines, std::vector<std::string>{""});
}

TEST(ValidatorHandlerTest, ResolutionClassIsReadAtEachReport)
{
    // The class is still unknown, so the first warning goes to the default table, which has no row
    // for this code. Once the shared value changes, the same handler finds the deck row with id
    // 25.
    Check check(std::nullopt, Q4KFormat::KTB);
    check.handler.warning(E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_KEY_FRAME_OFFSET, "before");
    EXPECT_TRUE(check.caller.messages.empty());
    *check.resolution = Resolution::UHD4K;
    check.handler.warning(E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_KEY_FRAME_OFFSET, "after");
    EXPECT_EQ(check.caller.messages,
              std::vector<Delivered>{summary(E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_KEY_FRAME_OFFSET, 25)});
}

TEST(ValidatorHandlerTest, OneSummaryForTwoCodesWithTheSameHeadline)
{
    Check check(Resolution::UHD4K);
    // Both codes lead to headline 6. The wrapper compares level and text but not the code, so the
    // second is dropped and the first code stays, while each finding keeps its own detailed line.
    check.handler.error(E_MXF_KEY, "a");
    check.handler.error(E_TAMO_OPERATIONAL_PATTERN, "b");
    EXPECT_EQ(check.caller.messages, std::vector<Delivered>{summary(E_MXF_KEY, 6)});
    EXPECT_EQ(check.caller.lines.size(), 2u);
}

TEST(ValidatorHandlerTest, FatalErrorIsReportedThenThrows)
{
    Check check(Resolution::UHD4K);
    const FixedLocator position(12);
    check.handler.setLocator(position);
    // The headline and the line checked below were both delivered before the exception left the
    // handler.
    EXPECT_THROW(check.handler.fatalError(E_XML_PARSER, "bad"), ErrorLogger::FatalErrorException);
    EXPECT_EQ(check.caller.messages, std::vector<Delivered>{summary(E_XML_PARSER, 26)});
    EXPECT_EQ(check.caller.lines, std::vector<std::string>{"FATAL: E_XML_PARSER  @ 12, bad"});
}

TEST(ValidatorHandlerTest, Cancellation)
{
    // A stop answered to the summary: the detailed line of that finding is not sent.
    Check check(Resolution::SDHD);
    check.caller.messageAnswer = false;
    // The headline is sent before the detailed line, so the exception thrown on the false answer
    // skips the line.
    EXPECT_THROW(check.handler.error(E_MXFVALIDATOR_INCORRECT_GC_KEY, "a"), VantrelCallBack::CancelCheckException);
    EXPECT_TRUE(check.caller.lines.empty());

    // Afterwards nothing at all, and no exception.
    EXPECT_NO_THROW(check.handler.error(E_MXFVALIDATOR_AVC_BITSTREAM_NAL_STRUCTURE, "b"));
    // Information would normally produce a line. The wrapper throws on any call after a stop, so
    // the handler has to return before it calls the wrapper.
    EXPECT_NO_THROW(check.handler.info("c"));
    // The one message is the one answered with false; it was recorded before the answer was given.
    EXPECT_EQ(check.caller.messages.size(), 1u);
    EXPECT_TRUE(check.caller.lines.empty());
}

TEST(ValidatorHandlerTest, StopAnsweredToTheLineThrows)
{
    Check check(Resolution::SDHD);
    check.caller.lineAnswer = false;
    // This code has no headline for SDHD, so the detailed line is the first callback that can ask
    // for a stop.
    EXPECT_THROW(check.handler.warning(E_KLV_KEY, "a"), VantrelCallBack::CancelCheckException);
    EXPECT_EQ(check.caller.lines.size(), 1u);
}
