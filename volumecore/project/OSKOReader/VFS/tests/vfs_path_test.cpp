// Virtual paths: splitting, the kind of a path, search names and their matcher, real folders
// found under another spelling.
#include <VFS/VFSPath.h>

#include "vfs_test_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace OSKOCORE::VFS;

// The rows fix the rules a change to the classifier must keep. Folder names are case-sensitive
// while the extension is not: /Clip/C0001.mxf gives 12, /clip/C0001.MXF gives 0. A leading
// delimiter may be left out and a backslash counts as one, yet a lone backslash gives 0 where a
// lone slash gives 1. Zero is the answer for a path without a kind.
TEST(VfsPath, ClassifiesVirtualAndRealPaths)
{
    struct Row {
        const wchar_t* path;
        int type;
    };
    // Below KESTO the folder and the first letter of the id must agree: a C0001 file has a kind
    // under CLPR but not under EDTR, and E0001 the other way round.
    const Row rows[] = {
        {L"/", 1},
        {L"\\", 0},
        {L"", 0},
        {L"/Clip", 2},
        {L"Clip/", 2},
        {L"/Edit", 3},
        {L"/Sub", 4},
        {L"/General", 5},
        {L"/General/", 5},
        {L"/INDEX.XML", 6},
        {L"DISCMETA.XML", 7},
        {L"/ALIAS.XML", 8},
        {L"/MEDIAPRO.XML", 10},
        {L"/SYSPRO.XML", 0},
        {L"/Clip/C0001.MXF", 12},
        {L"/Clip/C0001.mxf", 12},
        {L"\\Clip\\C0001.MXF", 12},
        {L"/clip/C0001.MXF", 0},
        {L"/Clip/C0001M01.XML", 13},
        {L"/Clip/C0001M02.KLV", 20},
        {L"/Clip/C0001.BIM", 0},
        {L"/Clip/a/b.MXF", 0},
        {L"/Edit/E0001E01.SMI", 14},
        {L"/Edit/E0001M01.XML", 15},
        {L"/Edit/E0001.MXF", 0},
        {L"/Sub/C0001S01.MXF", 16},
        {L"/Sub/C0001S01.XML", 0},
        {L"/Component", 21},
        {L"/Component/P0001.MXF", 22},
        {L"/General/x/y.txt", 17},
        {L"/General//x", 17},
        {L"/UserData", 0},
        {L"/UserData/x.txt", 0},
        {L"KESTO", 24},
        {L"KESTO/CLPR", 0},
        {L"KESTO/CLPR/C0001/C0001M01.XML", 23},
        {L"/KESTO/CLPR/C0001/C0001M02.KLV", 23},
        {L"KESTO/CLPR/C0001/C0001V01.MXF", 0},
        {L"KESTO/CLPR/E0001/E0001M01.XML", 0},
        {L"KESTO/EDTR/E0001/E0001E01.SMI", 23},
        {L"KESTO/EDTR/C0001/C0001M01.XML", 0},
        {L"KESTO/INDEX.XML", 23},
        {L"KESTO/DISCINFO.XML", 23},
        {L"KESTO/DISCMETA.XML", 23},
        {L"KESTO/ALIAS.XML", 8},
        {L"KESTO/MEDIAPRO.XML", 0},
        // "." and ".." names never classify, so no kind leads out of its folder.
        {L"/General/../../etc/passwd", 0},
        {L"/General/./notes.txt", 0},
        {L"/General/..", 0},
        {L"/General/notes/../../KESTO/INDEX.XML", 0},
        {L"/Clip/../INDEX.XML", 0},
        {L"/..", 0},
        {L"/General/..notes.txt", 17},
    };
    for (const auto& row : rows) {
        // The message narrows the path character by character, which is enough for the plain ASCII
        // paths in the table.
        EXPECT_EQ(classifyFileType(row.path), row.type) << std::string(row.path, row.path + wcslen(row.path));
    }
}

// One leading and one trailing delimiter are dropped, but an empty name between two delimiters is
// kept. So "Clip//x" gives three names with an empty one in the middle, and "//" leaves a single
// empty name.
TEST(VfsPath, TokenizesPaths)
{
    struct Row {
        const wchar_t* path;
        std::vector<std::wstring> names;
    };
    const Row rows[] = {
        {L"/Clip/C0001.MXF", {L"Clip", L"C0001.MXF"}},
        {L"Clip/", {L"Clip"}},
        {L"/", {}},
        {L"", {}},
        {L"Clip//x", {L"Clip", L"", L"x"}},
        {L"//", {L""}},
        {L"\\General\\a/b", {L"General", L"a", L"b"}},
        {L"x", {L"x"}},
    };
    for (const auto& row : rows) {
        // The result is dereferenced without a check, so an empty path must also give a list,
        // though one without names.
        EXPECT_EQ(*tokenizePath(row.path), row.names) << std::string(row.path, row.path + wcslen(row.path));
    }
}

TEST(VfsPath, CharacterChecks)
{
    for (wchar_t c : std::wstring(L"\"*:<>?|\x7f\t\x01")) {
        EXPECT_TRUE(isProhibitedCharacter(c)) << int(c);
    }
    // Character 0 can only be tested here, because the wide literal above would end at it when
    // turned into a string.
    for (wchar_t c = 0; c < 32; ++c) {
        EXPECT_TRUE(isProhibitedCharacter(c)) << int(c);
    }
    // Delimiters are not prohibited characters; refusing them is a separate choice in
    // validateCharacters. 0x80 is the first value past the prohibited 0x7f, and the last escape is
    // the single character 0xE4, since a hex escape takes every hex digit that follows.
    for (wchar_t c : std::wstring(L" /\\.aZ\x80\x00e4")) {
        EXPECT_FALSE(isProhibitedCharacter(c)) << int(c);
    }
    EXPECT_TRUE(isPathDelimiter(L'/'));
    EXPECT_TRUE(isPathDelimiter(L'\\'));
    EXPECT_FALSE(isPathDelimiter(L':'));

    struct Row {
        std::wstring name;
        bool delimitersProhibited;
        bool valid;
    };
    // The flag affects delimiters only: "a/b" passes without it and fails with it, while a tab or
    // an asterisk fails even when delimiters are let through. An empty name is valid.
    const Row rows[] = {
        {L"", true, true},          {L"a/b", false, true}, {L"a/b", true, false},  {L"a\\b", true, false},
        {L"a\tb", false, false},    {L"a*b", false, false}, {L"a\x7f", false, false}, {L"C0001.MXF", true, true},
        {L"\x00e4\x00f6.txt", true, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(validateCharacters(row.name, row.delimitersProhibited), row.valid) << row.name.size();
    }
}

// An asterisk becomes ".*" and a question mark "[^\.]", so the latter takes one character other
// than a dot. The other special characters are escaped to stand for themselves, and only the two
// wildcards set the flag.
TEST(VfsPath, TranslatesSearchNamesToRegularExpressions)
{
    struct Row {
        std::wstring name;
        std::wstring text;
        bool wildcard;
    };
    const Row rows[] = {
        {L"*.MXF", L".*\\.MXF", true},
        {L"C0001.MXF", L"C0001\\.MXF", false},
        {L"a(1)", L"a\\(1\\)", false},
        {L"C000?", L"C000[^\\.]", true},
        {L"$()+-[]^{|}", L"\\$\\(\\)\\+\\-\\[\\]\\^\\{\\|\\}", false},
        {L"", L"", false},
    };
    for (const auto& row : rows) {
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails the check.
        bool wildcard = !row.wildcard;
        EXPECT_EQ(criterion2RegEx(row.name, wildcard), row.text);
        EXPECT_EQ(wildcard, row.wildcard);
        EXPECT_EQ(criterion2RegEx(row.name), row.text);
        EXPECT_EQ(hasWildcard(row.name), row.wildcard);
    }
}

// The matcher stands in for the regular expression: every row is also checked against the
// translated text matched as a whole by the ECMAScript engine.
TEST(VfsPath, MatcherAgreesWithTheRegularExpression)
{
    struct Row {
        std::wstring criterion;
        std::wstring name;
        bool ignoreCase;
        bool matches;
    };
    // "C0001?MXF" misses C0001.MXF because a question mark refuses the dot. "a*b" against "abab"
    // needs the star to grow past the first b, since the whole name has to match. The last row has
    // no b at the end, and trying every way of sharing 5000 letters among five stars would not
    // finish in useful time.
    const Row rows[] = {
        {L"*.MXF", L"C0001.MXF", false, true},
        {L"*.MXF", L"C0001.mxf", false, false},
        {L"*.MXF", L"C0001.mxf", true, true},
        {L"*.TXT", L"notes.txt", true, true},
        {L"C000?.MXF", L"C0001.MXF", false, true},
        {L"C0001?MXF", L"C0001.MXF", false, false},
        {L"?", L"", false, false},
        {L"?", L".", false, false},
        {L"*", L"", false, true},
        {L"*", L"a.b.c", false, true},
        {L"**", L"x", false, true},
        {L"a*b*c", L"aXbYc", false, true},
        {L"a*b*c", L"aXbY", false, false},
        {L"a*b", L"abab", false, true},
        {L"*a", L"bbbba", false, true},
        {L"*a", L"bbbab", false, false},
        {L"a.b", L"aXb", false, false},
        {L"a(1)", L"a(1)", false, true},
        {L"[ab]", L"a", false, false},
        {L"[ab]", L"[ab]", false, true},
        {L"a+", L"aa", false, false},
        {L"C0001.MXF", L"C0001.MXF", false, true},
        {L"C0001.MXF", L"C0001.MXF.bak", false, false},
        {L"C0001.MXF", L"xC0001.MXF", false, false},
        {L"x*", L"X", true, true},
        {L"x*", L"X", false, false},
        {L"*.*", L"General", false, false},
        {L"*a*a*a*a*b", std::wstring(5000, L'a'), false, false},
    };
    for (const auto& row : rows) {
        // Names the criterion in the failure output of both checks below.
        SCOPED_TRACE(std::string(row.criterion.begin(), row.criterion.end()));
        EXPECT_EQ(matchCriterion(row.criterion, row.name, row.ignoreCase), row.matches)
            << std::string(row.name.begin(), row.name.begin() + std::min<std::size_t>(row.name.size(), 40));
        if (row.name.size() > 100)
            continue; // the engine recurses per character
        auto flags = std::regex_constants::ECMAScript;
        if (row.ignoreCase)
            flags |= std::regex_constants::icase;
        // regex_match must consume the whole name, which is why C0001.MXF.bak and xC0001.MXF fail
        // in both engines.
        EXPECT_EQ(std::regex_match(row.name, std::wregex(criterion2RegEx(row.criterion), flags)), row.matches);
    }
    // Kept out of the table because an empty expression does match an empty text, so the two would
    // disagree here.
    EXPECT_FALSE(matchCriterion(L"", L"", false)); // callers refuse an empty criterion
}

// The answer is the path relative to the volume, in the spelling found on disc, or empty when
// there is no such folder.
TEST(VfsPath, FindsRealFoldersSpelledOtherwise)
{
    vfs_test::TempVolume volume;
    volume.folder("General");
    volume.folder("KESTO/USERDATA");
    volume.file("KESTO/CMPTR", "not a folder");
    // The target is a real folder inside the volume, so the row for it fails only because the
    // entry is a link.
    volume.link(volume.path().string() + "/General", "Linked");
    // Spelled in lower case while the row asks for Dummies, so the link can only be met by the
    // search that ignores case. KESTO must exist by now, as creating a link makes no parent
    // folders.
    volume.link(volume.path().string() + "/General", "KESTO/dummies");

    struct Row {
        const wchar_t* realPath;
        const wchar_t* found;
    };
    const Row rows[] = {
        {L"/General", L"/General"},
        {L"/general", L"/General"},
        {L"/KESTO/UserData", L"/KESTO/USERDATA"},
        {L"/kesto/UserData", L""},             // only the last name is looked for
        {L"/Dummies", L""},                    // missing
        {L"/KESTO/CMPTR", L""},                // a file
        {L"/Linked", L""},                     // a link is never taken for a folder
        {L"/KESTO/Dummies", L""},              // nor when found ignoring case
        {L"/General/../KESTO/USERDATA", L""},  // no "." or ".." names
        {L"/KESTO/./USERDATA", L""},
        {L"", L""},
        {L"/", L""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(findRealFolder(volume.root(), row.realPath), row.found)
            << std::string(row.realPath, row.realPath + wcslen(row.realPath));
    }
}

} // namespace
