// File-name rules: splitting the path, the extension rule, and the normal and strict rule sets.
#include <gtest/gtest.h>

#include "messages/ApiErrorCodes.h"
#include "rules/FileNameRules.h"
#include "rules_test_support.h"

using namespace tamo::vantrel;
using namespace rules_testing;

namespace {

// These texts are compared in full, so a change of wording in the rules must be repeated here.
// Both rule sets share the length text, while forbidden characters have one text for each set.
const char TOO_LONG[] = "Filename too long";
const char NORMAL_CHARACTERS[] = "Filename can not contain control codes or any of \" * / : < > ? \\ | <DEL>";
const char FIRST_CHARACTER[] = "Filename can't start with $,-,. or ~";
const char STRICT_CHARACTERS[] = "Filename can only contains ASCII characters and can not contain control codes or any "
                                 "of <Space> \" % ' * , ) / : ; < > ? \\ |";

} // namespace

TEST(FileNameRules, SplitsNameStemAndExtension)
{
    // The last slash or backslash ends the directory and the last dot starts the extension:
    // "/x/A.B.MXF" gives the stem "A.B". A dot in a directory does not count, so "clips.d/C0001"
    // has no extension. A trailing separator stays in the name, as in "dir/", but a lone "/" gives
    // three empty parts.
    const struct {
        const char* path;
        const char* name;
        const char* stem;
        const char* extension;
    } rows[] = {
        {"/Volumes/CARD/Clip/C0001.mxf", "C0001.mxf", "C0001", "mxf"},
        {"D:\\clips\\C0001.MXF", "C0001.MXF", "C0001", "MXF"},
        {"clips.d/C0001", "C0001", "C0001", ""},
        {"/x/A.B.MXF", "A.B.MXF", "A.B", "MXF"},
        {"/x/.MXF", ".MXF", "", "MXF"},
        {"/x/dir/", "dir/", "dir/", ""},
        {"/", "", "", ""},
        {"C0001.MXF", "C0001.MXF", "C0001", "MXF"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const FileNameParts parts = splitFileName(row.path);
        EXPECT_EQ(parts.name, row.name);
        EXPECT_EQ(parts.stem, row.stem);
        EXPECT_EQ(parts.extension, row.extension);
    }
}

TEST(FileNameRules, BothRuleSets)
{
    // Stems around the limits: 56 characters pass and 57 fail under the normal rules, 55 pass and
    // 56 fail under the strict ones. Inner dots count, since stem56 followed by ".M.MXF" has a
    // stem of 58.
    const std::string stem56(56, 'A');
    const std::string stem57(57, 'A');
    const std::string stem55(55, 'A');
    // A default-constructed uuid is what checkFileName returns for an accepted name; those rows
    // also expect no line.
    const util::uuid pass;
    // Some rows break several rules to fix their order. An overlong stem with a control code and
    // ".bak" reports the extension, and one with "?" and ".MXF" reports the length, so extension
    // comes first, then length, then characters. "/a/.MXF" passes even the strict rules: its stem
    // is empty, so the leading dot is not taken as a first character.
    const struct {
        std::string path;
        bool strict;
        util::uuid code;
        const char* line; // nullptr: no line
    } rows[] = {
        {"/Volumes/CARD/Clip/C0001.mxf", false, pass, nullptr},
        {"/Volumes/CARD/Clip/C0001.mxf", true, pass, nullptr},
        {"/a/C0001.mXf", false, pass, nullptr},
        {"/a/C0001.MX", false, E_API_FILENAME_EXTENSION, "Filename extension MX is not allowed. Must be \".MXF\""},
        {"/a/C0001.mxff", false, E_API_FILENAME_EXTENSION, "Filename extension mxff is not allowed. Must be \".MXF\""},
        {"C0001.MXF.bak", false, E_API_FILENAME_EXTENSION, "Filename extension bak is not allowed. Must be \".MXF\""},
        {"clips.d/C0001", true, E_API_FILENAME_EXTENSION, "Filename extension  is not allowed. Must be \".MXF\""},
        {"/a/" + stem57 + "\x01" + ".bak", false, E_API_FILENAME_EXTENSION,
         "Filename extension bak is not allowed. Must be \".MXF\""},
        {"D:\\clips\\C0001.MXF", false, pass, nullptr},
        {"/a/" + stem56 + ".MXF", false, pass, nullptr},
        {"/a/" + stem57 + ".MXF", false, E_API_FILENAME_LENGTH, TOO_LONG},
        {"/a/" + stem57 + "?.MXF", false, E_API_FILENAME_LENGTH, TOO_LONG},
        {"/a/" + stem55 + ".MXF", true, pass, nullptr},
        {"/a/" + stem56 + ".M.MXF", true, E_API_FILENAME_LENGTH, TOO_LONG},
        {"/a/" + stem56 + ".MXF", true, E_API_FILENAME_LENGTH, TOO_LONG},
        {"/a/C 0%1,\xc3\xa9.MXF", false, pass, nullptr},
        {"/a/C 01.MXF", true, E_API_FILENAME_CHARACTERS, STRICT_CHARACTERS},
        {"/a/C%01.MXF", true, E_API_FILENAME_CHARACTERS, STRICT_CHARACTERS},
        {"/a/C,01.MXF", true, E_API_FILENAME_CHARACTERS, STRICT_CHARACTERS},
        {"/a/C\xc3\xa9.MXF", true, E_API_FILENAME_CHARACTERS, STRICT_CHARACTERS},
        {"/a/C(01).MXF", true, pass, nullptr},
        {"/a/C\x7f.MXF", false, E_API_FILENAME_CHARACTERS, NORMAL_CHARACTERS},
        {"/a/C\x1f.MXF", false, E_API_FILENAME_CHARACTERS, NORMAL_CHARACTERS},
        {"/a/C|1.MXF", false, E_API_FILENAME_CHARACTERS, NORMAL_CHARACTERS},
        {"/a/C:1.MXF", false, E_API_FILENAME_CHARACTERS, NORMAL_CHARACTERS},
        {"/a/-C01.MXF", false, pass, nullptr},
        {"/a/-C01.MXF", true, E_API_FILENAME_FIRST_CHARACTER, FIRST_CHARACTER},
        {"/a/$C01.MXF", true, E_API_FILENAME_FIRST_CHARACTER, FIRST_CHARACTER},
        {"/a/~C01.MXF", true, E_API_FILENAME_FIRST_CHARACTER, FIRST_CHARACTER},
        {"/a/..MXF", true, E_API_FILENAME_FIRST_CHARACTER, FIRST_CHARACTER},
        {"/a/.MXF", false, pass, nullptr},
        {"/a/.MXF", true, pass, nullptr},
        {"/a/A.B.MXF", false, pass, nullptr},
        {"/a/A.B.MXF", true, pass, nullptr},
        // Not UTF-8: a lone continuation byte, a truncated sequence, an overlong form, a surrogate.
        {"/a/C\x80.MXF", true, E_API_FILENAME_CHARACTERS, STRICT_CHARACTERS},
        {"/a/C\xe3\x81.MXF", true, E_API_FILENAME_CHARACTERS, STRICT_CHARACTERS},
        {"/a/C\xc0\xaf.MXF", true, E_API_FILENAME_CHARACTERS, STRICT_CHARACTERS},
        {"/a/C\xed\xa0\x80.MXF", true, E_API_FILENAME_CHARACTERS, STRICT_CHARACTERS},
        {"/a/C\xe3\x81.MXF", false, pass, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path + (row.strict ? " strict" : " normal"));
        Reporting reporting;
        // The code comes back as the return value and only the explaining line goes through the
        // callback. The finding that carries the code is added by the caller, as the checkFormat
        // tests show.
        EXPECT_EQ(checkFileName(reporting.callback, row.path, row.strict), row.code);
        // A refused name gives exactly one line even when it breaks several rules, because the
        // first failing rule ends the check.
        if (row.line)
            EXPECT_EQ(reporting.log.events, std::vector<std::string>{detail(row.line)});
        else
            EXPECT_TRUE(reporting.log.events.empty());
    }
}

TEST(FileNameRules, StopRequestLeavesAsCancellation)
{
    Reporting reporting;
    // The bad extension produces the one line needed to trigger the stop. checkFileName must let
    // the exception pass; returning a code would make a cancelled check look like a refused name.
    reporting.log.answersUntilStop = 1;
    EXPECT_THROW((void)checkFileName(reporting.callback, "C0001.bak", false), VantrelCallBack::CancelCheckException);
}
