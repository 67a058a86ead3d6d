// Writer statuses and the translation of writer result codes into volume API error codes.
#include <OSKOCOREAPI/WriterStatus.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include <OSKOWriter/OSKOWriterException.h>

namespace {

// The file name, function name and line are fixed, so a test varies just the result code, the
// repair number and the text. The repair number is a plain int, cast at the end, because the table
// below also needs values that match no repair status, such as 9 and -1.
OSKOWriterException writerException(unsigned code, int repair, const char* text = "bad")
{
    return OSKOWriterException(text, code, L"Writer.cpp", "run", 1,
                               static_cast<OSKOWriterException::OSKOREPAIR_STATUS>(repair));
}

} // namespace

// Checks that the two halves of a writer exception are translated independently: the repair number
// selects the status, the result code selects the error and the message. The six 0x8200001B rows
// vary the repair number and keep error -1300 throughout.
TEST(WriterStatus, WriterExceptionTranslated)
{
    const struct {
        unsigned code;
        int repair;
        // Repair numbers 0 to 3 each have a status of their own; numbers on either side, here 9
        // and -1, become STATUS_UNDEFINED instead of being cast through.
        WriterStatus::STATUS status;
        long error;
        // The message is the text for the error followed by the original code as eight hex digits.
        // Code 0x82000022 translates to error 0, which has no text, so its message starts with the
        // space before the bracket.
        const wchar_t* message;
    } cases[] = {
        {0x8200001B, 0, WriterStatus::STATUS_NOREPAIR,    -1300, L"File read error. (0x8200001B)"},
        {0x8200001B, 1, WriterStatus::STATUS_REPAIR_NEW,  -1300, L"File read error. (0x8200001B)"},
        {0x8200001B, 2, WriterStatus::STATUS_REPAIR_OLD,  -1300, L"File read error. (0x8200001B)"},
        {0x8200001B, 3, WriterStatus::STATUS_REPAIR_FAIL, -1300, L"File read error. (0x8200001B)"},
        {0x8200001B, 9, WriterStatus::STATUS_UNDEFINED,   -1300, L"File read error. (0x8200001B)"},
        {0x8200001B, -1, WriterStatus::STATUS_UNDEFINED,  -1300, L"File read error. (0x8200001B)"},
        {0x87000019, 0, WriterStatus::STATUS_NOREPAIR,    -1,    L"Internal SDK error. (0x87000019)"},
        {0x80000000, 0, WriterStatus::STATUS_NOREPAIR,    -1,    L"Internal SDK error. (0x80000000)"},
        {0,          0, WriterStatus::STATUS_NOREPAIR,    -1,    L"Internal SDK error. (0x00000000)"},
        {0x82000022, 0, WriterStatus::STATUS_NOREPAIR,    0,     L" (0x82000022)"},
        {0x8400000F, 0, WriterStatus::STATUS_NOREPAIR,    -3009, L"Meta file parse error (0x8400000F)"},
    };
    for (const auto& c : cases) {
        // std::hex stays in force for the rest of the trace, so the repair number is printed in
        // hex too and -1 appears as ffffffff.
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " repair " << c.repair);
        const WriterStatus status(writerException(c.code, c.repair));
        EXPECT_EQ(status.m_status, c.status);
        EXPECT_EQ(status.m_errorCode, c.error);
        EXPECT_EQ(status.m_message, c.message);
        EXPECT_EQ(status.m_truncateStatus, OSKO_TRUNCATE_NONE);
    }
}

// Both ends of runs and their neighbours, across the writer layers.
TEST(WriterStatus, ResultCodeTable)
{
    // The neighbours show where a run stops: 0x8200002D still gives -1400, while 0x8200002E falls
    // back to -1. A code outside the writer layers, such as 0x00000001, gets the same -1.
    const struct {
        unsigned code;
        long error;
    } cases[] = {
        {0x81000001, -1},    {0x81000006, -1300}, {0x81000007, -1},    {0x82000001, -1},
        {0x8200000B, -3101}, {0x8200000C, -3101}, {0x8200002D, -1400}, {0x8200002E, -1},
        {0x83000001, -1301}, {0x8300000C, -1400}, {0x84000003, -3009}, {0x8400000A, -3009},
        {0x8400001C, -3101}, {0x85000003, -2015}, {0x85000014, -2015}, {0x85000020, -1},
        {0x86000003, -9},    {0x86000016, -3202}, {0x87000018, -1400}, {0x8700001A, -3009},
        {0x8700002B, -3003}, {0x8700002C, -1},    {0x88000013, -3012}, {0x8800001C, -4},
        {0x8900000E, -2},    {0x89000016, -2015}, {0x8A000006, -3101}, {0x8B000006, -8},
        {0x8C000003, -1300}, {0x8D000001, -1},    {0x8E000001, -1100}, {0x8F000010, -2015},
        {0x91000009, -2},    {0x9100000E, -2011}, {0x91000013, -1},    {0x92000005, -3008},
        {0x94000001, -5},    {0x9400000A, -2015}, {0x9400000B, -1},    {0x00000001, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_EQ(WriterStatus::translateResultCode(c.code), c.error);
        // The constructor taking a result code must agree with the static translation and keep the
        // status it is handed. STATUS_REPAIR_FAIL is used because no other constructor in these
        // tests yields it by default.
        const WriterStatus status(c.code, WriterStatus::STATUS_REPAIR_FAIL);
        EXPECT_EQ(status.m_status, WriterStatus::STATUS_REPAIR_FAIL);
        EXPECT_EQ(status.m_errorCode, c.error);
    }
}

TEST(WriterStatus, OtherConstructors)
{
    const WriterStatus undefined;
    EXPECT_EQ(undefined.m_status, WriterStatus::STATUS_UNDEFINED);
    EXPECT_EQ(undefined.m_errorCode, -1);
    EXPECT_EQ(undefined.m_message, L"");

    // A successful status can still report a truncation: the error stays 0 and the message empty,
    // and the truncation reason travels in its own field.
    const WriterStatus truncated(WriterStatus::STATUS_OK, OSKO_TRUNCATE_DURATION);
    EXPECT_EQ(truncated.m_status, WriterStatus::STATUS_OK);
    EXPECT_EQ(truncated.m_errorCode, 0);
    EXPECT_EQ(truncated.m_message, L"");
    EXPECT_EQ(truncated.m_truncateStatus, OSKO_TRUNCATE_DURATION);

    // With no result code to quote, the message is the bare text for -1, without the bracketed
    // suffix that exceptions add.
    const WriterStatus unsupported(WriterStatus::STATUS_NOT_IMPLEMENTED, OSKO_TRUNCATE_NONE);
    EXPECT_EQ(unsupported.m_errorCode, -1);
    EXPECT_EQ(unsupported.m_message, L"Internal SDK error.");

    // The L suffix passes a long, which is taken as a finished volume API error and stored
    // untranslated, unlike an unsigned writer result code.
    const WriterStatus exists(-3008L);
    EXPECT_EQ(exists.m_status, WriterStatus::STATUS_NOREPAIR);
    EXPECT_EQ(exists.m_errorCode, -3008);
    EXPECT_EQ(exists.m_message, L"File is already existed");
    EXPECT_EQ(WriterStatus(12345L).m_message, L"not defined error");

    // A standard exception that is not a writer exception becomes -3. Its own text "x" does not
    // reach the message; the log text tested below is what carries it.
    const WriterStatus general{std::runtime_error("x")};
    EXPECT_EQ(general.m_status, WriterStatus::STATUS_NOREPAIR);
    EXPECT_EQ(general.m_errorCode, -3);
    EXPECT_EQ(general.m_message, L"General error.");
}

TEST(WriterStatus, ExceptionLogTexts)
{
    EXPECT_EQ(WriterStatus::getExceptionLogMessage(writerException(0x8200001B, 2, "cannot read")),
              L"OSKOWriterException : errcode=0x8200001B OSKOREPAIR_STATUS=2 what=\"cannot read\"");
    // The percent sign must come out unchanged, so the exception's text may not be used as a
    // format string.
    EXPECT_EQ(WriterStatus::getCppExceptionLogMessage(std::logic_error("50% done")),
              L"std::exception : what=\"50% done\"");
    EXPECT_EQ(WriterStatus::getUnknownExceptionLogMessage(), L"unknown exception");
    // The code is padded to eight upper-case digits: 0xABCDEF becomes 0x00ABCDEF.
    EXPECT_EQ(WriterStatus::makeErrorMessage(-3010, 0xABCDEF), L"file sharing violation (0x00ABCDEF)");
}
