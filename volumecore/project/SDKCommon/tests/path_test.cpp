// Names of both volume layouts and the path helpers.
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/SDKException.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace OSKOCORE::PATH;

// Compares path strings built by the library with literal expected ones, mostly through tables of
// rows walked by a loop. The string helpers and the name recognisers come first, then the paths of
// the real layout under a volume root, the tails it refuses, and the virtual layout, which takes
// an id and a delimiter but no root. These need no files. The last test is the exception: it
// creates a file in a temporary folder and asks for its existence and size. The tests share no
// state, so they can run in any order.
TEST(Path, Helpers)
{
    // One input followed by the result of four helpers. The dot is looked for in the whole string,
    // not just in the last part: "A.B/CLIP" gives the extension ".B/CLIP" and the stem "A".
    // Trailing delimiters are dropped however many there are, so "///" becomes empty.
    struct Row {
        std::wstring path, extension, withoutExtension, last, untrailed;
    } const rows[] = {
        {L"A.B/CLIP", L".B/CLIP", L"A", L"CLIP", L"A.B/CLIP"},
        {L"CLIP/", L"", L"CLIP", L"CLIP", L"CLIP"},
        {L"x.mxf", L".mxf", L"x", L"x.mxf", L"x.mxf"},
        {L"a/b/", L"", L"a/b", L"b", L"a/b"},
        {L"abc", L"", L"abc", L"abc", L"abc"},
        {L"/", L"", L"", L"", L""},
        {L"///", L"", L"", L"", L""},
        {L"", L"", L"", L"", L""},
    };
    for (const Row& row : rows) {
        // Copying wide characters one by one into a narrow string works because the rows are plain
        // ASCII.
        SCOPED_TRACE(std::string(row.path.begin(), row.path.end()));
        EXPECT_EQ(getExtension(row.path), row.extension);
        EXPECT_EQ(removeExtension(row.path), row.withoutExtension);
        EXPECT_EQ(removePath(row.path), row.last);
        EXPECT_EQ(removeTrailingPathDelimiter(row.path), row.untrailed);
        // Paths that already use '/' must come back unchanged from both functions, including the
        // trailing delimiters that the other helpers cut.
        EXPECT_EQ(forceSystemPathDelimiter(row.path), row.path);
        EXPECT_EQ(forceDefaultPathDelimiter(row.path), row.path);
    }
}

TEST(Path, Recognition)
{
    // A canonical id is C, E or P in upper case followed by exactly four digits.
    for (const wchar_t* id : {L"C0001", L"E0100", L"P9999"})
        EXPECT_TRUE(isCanonical(id)) << id;
    // Number 0000, a lower-case letter, three or five digits, another letter, a non-digit and the
    // empty string each make an id arbitrary.
    for (const wchar_t* id : {L"C0000", L"c0001", L"C001", L"C00012", L"X0001", L"C00A1", L""})
        EXPECT_TRUE(isArbitrary(id)) << id;
    EXPECT_EQ(getIDFromCanonicalPath(L"/Clip/C0001.MXF"), L"C0001");
    // A file name that is not canonical yields an empty id instead of an error.
    EXPECT_EQ(getIDFromCanonicalPath(L"/Clip/MyClip.MXF"), L"");
    EXPECT_EQ(getIDFromCanonicalPath(L"/Clip/C01"), L"");
    // Extensions are matched without regard to case, and the last one decides: "x.mxf.xml" is not
    // MXF.
    EXPECT_TRUE(isMXFExtension(L"x.mxf"));
    EXPECT_TRUE(isXMLExtension(L"a.Xml"));
    EXPECT_TRUE(isSMILExtension(L"E0001E01.SMI"));
    EXPECT_TRUE(isKLVExtension(L"C0001M02.klv"));
    EXPECT_FALSE(isMXFExtension(L"x.mxf.xml"));
    // General is matched in any case but as a whole name, so "Generals" fails. Clip and ALIAS.XML
    // below are case-sensitive.
    EXPECT_TRUE(isGeneralDirectory(L"general"));
    EXPECT_TRUE(isGeneralDirectory(L"GENERAL"));
    EXPECT_TRUE(isUserdataDirectory(L"userdata"));
    EXPECT_FALSE(isGeneralDirectory(L"Generals"));
    EXPECT_TRUE(isClipDirectory(L"Clip"));
    EXPECT_FALSE(isClipDirectory(L"clip"));
    EXPECT_TRUE(isEditDirectory(L"Edit"));
    EXPECT_TRUE(isComponentDirectory(L"Component"));
    EXPECT_TRUE(isSubDirectory(L"Sub"));
    EXPECT_TRUE(isAliasListFile(L"ALIAS.XML"));
    EXPECT_FALSE(isAliasListFile(L"alias.xml"));
    EXPECT_TRUE(isMediaProfileFile(L"MEDIAPRO.XML"));
    EXPECT_TRUE(isSystemProfileFile(L"SYSPRO.XML"));
    // These three look at the first letter alone, so "Cx" passes here although it is not
    // canonical. An empty id has no first letter and fails.
    EXPECT_TRUE(isClipId(L"Cx"));
    EXPECT_TRUE(isEditlistId(L"E"));
    EXPECT_TRUE(isComponentId(L"P1"));
    EXPECT_FALSE(isClipId(L""));
}

TEST(Path, RealLayout)
{
    // The paths are built while the table is initialised, so an exception from one builder ends
    // the test before any row is compared. The audio index counts from 0 and the file number is
    // index + 1 in two digits: 0 gives A01, 98 gives A99 and 99 gives A00. For metadata the first
    // letter of the id picks the folder, C for CLPR and E for EDTR. The general and user data
    // builders cut the leading folder name from the tail and put their own in its place, so
    // "/GENERAL/..x" becomes "Dummies/..x"; "..x" is an ordinary name, not a step upwards.
    struct Row {
        std::wstring built, expected;
    } const rows[] = {
        {RLAKestoPath(L""), L"/KESTO"},
        {RLAKestoPath(L"/Volumes/V"), L"/Volumes/V/KESTO"},
        {RLAKestoPath(L"/Volumes/V/"), L"/Volumes/V/KESTO"},
        {RLAUserPath(L"/Volumes/V/"), L"/Volumes/V//UserData"},
        {RLAUserRealPath(L"/v"), L"/v/KESTO/UserData"},
        {RLAGeneralPath(false, L""), L"/General"},
        {RLAGeneralPath(true, L"/v/"), L"/v/Dummies"},
        {RLAIndexPath(L"/v"), L"/v/KESTO/INDEX.XML"},
        {RLAIndexBupPath(L"/v"), L"/v/KESTO/INDEX.BUP"},
        {RLAAliasListPath(L"/v"), L"/v/KESTO/ALIAS.XML"},
        {RLADiscinfoPath(L"/v"), L"/v/KESTO/DISCINFO.XML"},
        {RLADiscMetaPath(L"/v"), L"/v/KESTO/DISCMETA.XML"},
        {RLAVideoPath(L"/v", L"C0001"), L"/v/KESTO/CLPR/C0001/C0001V01.MXF"},
        {RLAAudioPath(L"/v", L"C0001", 0), L"/v/KESTO/CLPR/C0001/C0001A01.MXF"},
        {RLAAudioPath(L"/v", L"C0001", 98), L"/v/KESTO/CLPR/C0001/C0001A99.MXF"},
        {RLAAudioPath(L"/v", L"C0001", 99), L"/v/KESTO/CLPR/C0001/C0001A00.MXF"},
        {RLASubStreamPath(L"/v", L"C0001"), L"/v/KESTO/CLPR/C0001/C0001S01.MXF"},
        {RLAPictPtrPath(L"/v", L"C0001"), L"/v/KESTO/CLPR/C0001/C0001I01.PPN"},
        {RLANRTMetaPath(L"/v", L"C0001"), L"/v/KESTO/CLPR/C0001/C0001M01.XML"},
        {RLANRTMetaPath(L"/v", L"E0001"), L"/v/KESTO/EDTR/E0001/E0001M01.XML"},
        {RLAKlvMetaPath(L"/v", L"E0001"), L"/v/KESTO/EDTR/E0001/E0001M02.KLV"},
        {RLARTMetaPath(L"/v", L"C0002"), L"/v/KESTO/CLPR/C0002/C0002R01.BIM"},
        {RLAEditlistPath(L"/v", L"E0001"), L"/v/KESTO/EDTR/E0001/E0001E01.SMI"},
        {RLAComponentPath(L"/v", L"P0001"), L"/v/KESTO/CMPTR/P0001/P0001A01.MXF"},
        {RLAFullPath(L"", L"a"), L"/a"},
        {RLAFullPath(L"", L"/a"), L"/a"},
        {RLAFullPath(L"/v/", L"/a"), L"/v/a"},
        {RLAFullPath(L"/v", L"a"), L"/v/a"},
        {RLAFullPath(L"/v", L""), L"/v"},
        {RLAGeneralFilePath(false, L"/v", L"/General/x/y.txt"), L"/v/General/x/y.txt"},
        {RLAGeneralFilePath(false, L"/v", L""), L"/v/General/"},
        {RLAGeneralFilePath(true, L"/v", L"/GENERAL/..x"), L"/v/Dummies/..x"},
        {RLAUserdataPath(L"/v", L"/UserData/a/b"), L"/v/KESTO/UserData/a/b"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.built, row.expected);
}

TEST(Path, TailsOutsideTheVolumeAreRefused)
{
    // Builders are stored as functions so that they run inside the try block below, not while the
    // table is initialised. A "." or ".." part is refused wherever it stands, even in
    // "/General/a/..", which would still resolve inside the folder. The NUL row passes the length
    // 12 explicitly, because a string built from the bare literal would end before the NUL.
    struct Row {
        const char* name;
        std::function<std::wstring()> build;
    } const rows[] = {
        {"general dot-dot", [] { return RLAGeneralFilePath(false, L"/v", L"/General/../x"); }},
        {"general inner dot-dot", [] { return RLAGeneralFilePath(false, L"/v", L"/General/a/../../x"); }},
        {"general dot", [] { return RLAGeneralFilePath(false, L"/v", L"/General/./x"); }},
        {"general trailing dot-dot", [] { return RLAGeneralFilePath(false, L"/v", L"/General/a/.."); }},
        {"general NUL", [] { return RLAGeneralFilePath(false, L"/v", std::wstring(L"/General/a\0b", 12)); }},
        {"general short", [] { return RLAGeneralFilePath(false, L"/v", L"/General"); }},
        {"userdata dot-dot", [] { return RLAUserdataPath(L"/v", L"/UserData/../../etc"); }},
        {"userdata short", [] { return RLAUserdataPath(L"/v", L"/User"); }},
        {"full dot-dot", [] { return RLAFullPath(L"/v", L"../x"); }},
        {"full absolute dot-dot", [] { return RLAFullPath(L"/v", L"/.."); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.build();
            // Reached when the builder returned normally. The failure is not fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << "no throw";
        } catch (const OSKOCORE::SDKException& e) {
            EXPECT_EQ(e.error(), OSKO_ERROR_INVALID_PARAMETER);
        }
    }
}

TEST(Path, VirtualLayout)
{
    // A canonical edit list id gets the suffix E01, while an arbitrary name such as MyList gets
    // just the extension.
    EXPECT_EQ(VLAEditlistPath(L"E0001", L'/'), L"/Edit/E0001E01.SMI");
    EXPECT_EQ(VLAEditlistPath(L"MyList", L'/'), L"/Edit/MyList.SMI");
    // The delimiter passed in is used throughout the path, at the front as well as between the
    // parts.
    EXPECT_EQ(VLAClipPath(L"C0001", L'\\'), L"\\Clip\\C0001.MXF");
    EXPECT_EQ(VLAClipNRTMetaPath(L"C0001", L'/'), L"/Clip/C0001M01.XML");
    EXPECT_EQ(VLAClipKlvMetaPath(L"C0001", L'/'), L"/Clip/C0001M02.KLV");
    EXPECT_EQ(VLASubStreamPath(L"C0001", L'/'), L"/Sub/C0001S01.MXF");
    EXPECT_EQ(VLAEditlistNRTMetaPath(L"E0001", L'/'), L"/Edit/E0001M01.XML");
    // Without suffix or extension this is the common beginning of the edit list's file names, as
    // in E0001M01.XML above.
    EXPECT_EQ(VLAEditlistRelatives(L"E0001", L'/'), L"/Edit/E0001");
    EXPECT_EQ(VLAComponentPath(L"P0001", L'/'), L"/Component/P0001.MXF");
    EXPECT_EQ(VLAGeneralDirPath(L'/'), L"/General");
}

TEST(Path, FileExists)
{
    // mkdtemp() replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/oskocore_path_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    // The bytes C3 A9 are the UTF-8 form of the character U+00E9 in the wide name below. The file
    // is found only if the wide path is converted to UTF-8.
    const std::string name = std::string(dir) + "/caf\xc3\xa9.bin";
    // The temporary stream is closed at the end of the statement, so the five bytes are in the
    // file before its size is read.
    std::ofstream(name) << "12345";
    const std::wstring wide = std::wstring(dir, dir + std::strlen(dir)) + L"/caf\u00e9.bin";
    // Starts at a value no file size can have, so a call that leaves it unset is noticed.
    std::int64_t size = -1;
    EXPECT_TRUE(RLAFileExists(wide, size));
    EXPECT_EQ(size, 5);
    EXPECT_TRUE(RLAFileExists(wide));
    EXPECT_FALSE(RLAFileExists(L""));
    std::remove(name.c_str());
    EXPECT_FALSE(RLAFileExists(wide));
    // rmdir() takes an empty folder only, so the file has to be removed before this.
    rmdir(dir);
}
