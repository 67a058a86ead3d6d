// Tests of the enumerated-attribute rules of the non-real-time metadata.
#include <discmeta/EnumeratedAttributeRule.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <mxf/constants/ValidatorErrorCodes.h>
#include <util/assertion.h>

#include "RecordingErrorHandler.h"

namespace {

// Stands in for the check's port reading: "MXF" is port 6.
std::int32_t parsePort(const std::string& text)
{
    // A false condition throws util::assertion_failure. That is the failure which the rule turns
    // into a report, as the "SDI" row below shows.
    util::assertion_check(text == "MXF", "valid VideoPort");
    return 6;
}

// One call of a rule with its outcome. An empty report also selects the branch of the loop that
// expects silence.
struct Case {
    EnumeratedAttributeRule rule;
    std::string text;
    std::int32_t value;
    std::string report;   // empty when the text is recognised
};

TEST(EnumeratedAttributeRule, ValuesAndReports)
{
    // Words are matched exactly, so another case, a trailing blank and an empty text are all
    // refused with value 0. Each rule has its own words: "all" is 3 for the eye but is refused as
    // an angle.
    const Case cases[] = {
        {videoCodecRule, "AVC_1920_1080_HP@L4", 77, ""},
        {videoCodecRule, "none", 209, ""},
        {videoCodecRule, "avc_1920_1080_hp@l4", 0, "ctx - unrecognised videoCodec: 'avc_1920_1080_hp@l4'"},
        {audioCodecRule, "AAC-LC", 5, ""},
        {audioCodecRule, "LPCM16 ", 0, "ctx - unrecognised audioCodec: 'LPCM16 '"},
        {videoRecPortAngleRule, "center", 2, ""},
        {videoRecPortAngleRule, "all", 0, "ctx - unrecognised angle: 'all'"},
        {stereoscopicEyeRule, "all", 3, ""},
        {stereoscopicEyeRule, "LEFT", 0, "ctx - unrecognised eye: 'LEFT'"},
        {recordingModeTypeRule, "speedRamp", 4, ""},
        {recordingModeTypeRule, "", 0, "ctx - unrecognised type: ''"},
        {videoPortTypeRule(parsePort), "MXF", 6, ""},
        {videoPortTypeRule(parsePort), "SDI", 0, "ctx - unrecognised videoPortType: 'SDI'"},
        {audioPortTypeRule(parsePort), "X", 0, "ctx - unrecognised audioPortType: 'X'"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.rule.attributeName + " '" + row.text + "'");
        RecordingErrorHandler handler;
        EXPECT_EQ(applyEnumeratedAttributeRule(row.rule, "ctx", row.text, &handler), row.value);
        // A recognised text must leave the handler untouched, so the checks of a report below are
        // skipped.
        if (row.report.empty()) {
            EXPECT_TRUE(handler.reports.empty()) << handler.texts();
            continue;
        }
        // ASSERT, because the lines below index the first report and must not run on an empty
        // list.
        ASSERT_EQ(handler.reports.size(), 1u);
        EXPECT_EQ(handler.reports[0].level, 2);
        EXPECT_EQ(handler.reports[0].code, E_XMLVALIDATOR_NRT_INVALID);
        EXPECT_EQ(handler.reports[0].text, row.report);
        // A null handler is accepted: the refused text still gives 0, just without a report.
        EXPECT_EQ(applyEnumeratedAttributeRule(row.rule, "ctx", row.text, nullptr), 0);
    }
}

TEST(EnumeratedAttributeRule, RethrowAndOtherFailures)
{
    // Works on a copy, so that setting rethrow does not change the shared videoCodecRule for other
    // tests.
    EnumeratedAttributeRule rethrowing = videoCodecRule;
    rethrowing.rethrow = true;
    RecordingErrorHandler handler;
    // With rethrow set the report is still made first, and then the exception reaches the caller.
    // The context argument becomes the start of the report's text.
    EXPECT_THROW(applyEnumeratedAttributeRule(rethrowing, "VideoFrame", "x", &handler), util::assertion_failure);
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_EQ(handler.reports[0].text, "VideoFrame - unrecognised videoCodec: 'x'");

    // Only a refused text is reported; any other failure of the reading passes unreported.
    const EnumeratedAttributeRule failing = videoPortTypeRule([](const std::string&) -> std::int32_t {
        throw std::runtime_error("other");
    });
    EXPECT_THROW(applyEnumeratedAttributeRule(failing, "VideoRecPort port", "MXF", &handler), std::runtime_error);
    // The same handler is used for both calls, so a count that is still 1 means the second failure
    // added nothing.
    EXPECT_EQ(handler.reports.size(), 1u);
}

} // namespace
