// Classification of volume API paths into file kinds and names.
#include <OSKOCOREAPI/FileNameManage.h>

#include <cwchar>
#include <string>

#include <gtest/gtest.h>

namespace {

// One path with the names expected from it. The path serves twice, as input and as the expected
// m_strOrgName, and alias tells whether free-form clip and edit list names are accepted.
struct NameCase {
    const wchar_t* path;
    bool alias;
    FileNameManage::FileType kind;
    const wchar_t* id;
    // This can differ from id: /EDIT/E0001E01.SMI has the id E0001 but the writer name E0001E01,
    // and a Sub file has an id with an empty writer name.
    const wchar_t* writerName;
    const wchar_t* notify;
};

void expectNames(const FileNameManage& name, const NameCase& c)
{
    EXPECT_EQ(name.m_type, c.kind);
    EXPECT_EQ(name.m_strID, c.id);
    EXPECT_EQ(name.m_strWriterName, c.writerName);
    EXPECT_EQ(name.m_strNotify, c.notify);
    // The original name keeps the caller's case and separators, even where the other names are
    // converted.
    EXPECT_EQ(name.m_strOrgName, c.path);
}

} // namespace

TEST(FileNameManage, ClassifiesTheLayout)
{
    using F = FileNameManage;
    // Without alias a clip id is the folder's letter and four digits, so C001.MXF is refused, and
    // so is C0001.MXF under COMPONENT, where P is expected. With alias the name is free, and M01
    // is split off only where it is a metadata suffix: C0001M01.MXF is a clip called C0001M01,
    // while "My ClipM01.XML" belongs to "My Clip". Names below USERDATA and GENERAL keep their
    // case, get forward slashes and have no notify name.
    const NameCase cases[] = {
        {L"/INDEX.XML",             false, F::TYPE_INDEX,     L"", L"INDEX.XML",    L"/INDEX.XML"},
        {L"\\INDEX.XML",            false, F::TYPE_INDEX,     L"", L"INDEX.XML",    L"/INDEX.XML"},
        {L"/index.xml",             false, F::TYPE_INDEX,     L"", L"INDEX.XML",    L"/INDEX.XML"},
        {L"/MediaPro.xml",          false, F::TYPE_MEDIAPRO,  L"", L"MEDIAPRO.XML", L"/MEDIAPRO.XML"},
        {L"INDEX.XML",              false, F::TYPE_NONE,      L"", L"",             L""},
        {L"",                       false, F::TYPE_NONE,      L"", L"",             L""},
        {L"/Readme.txt",            false, F::TYPE_NONE,      L"", L"README.TXT",   L"/README.TXT"},
        {L"/clip/c0001m01.xml",     false, F::TYPE_CLIP_NRTMETA, L"C0001", L"C0001", L"/Clip/C0001M01.XML"},
        {L"/CLIP/C0001.MXF",        false, F::TYPE_CLIP,      L"C0001", L"C0001",   L"/Clip/C0001.MXF"},
        {L"/Clip/C0002M02.KLV",     false, F::TYPE_CLIP_USERMETA, L"C0002", L"C0002", L"/Clip/C0002M02.KLV"},
        {L"/CLIP/C001.MXF",         false, F::TYPE_NONE,      L"", L"",             L""},
        {L"/CLIP/C0001M01.MXF",     false, F::TYPE_NONE,      L"", L"",             L""},
        {L"/CLIP/C001.MXF",         true,  F::TYPE_CLIP,      L"C001", L"C001",     L"/Clip/C001.MXF"},
        {L"/CLIP/C0001M01.MXF",     true,  F::TYPE_CLIP,      L"C0001M01", L"C0001M01", L"/Clip/C0001M01.MXF"},
        {L"/Clip/My ClipM01.XML",   true,  F::TYPE_CLIP_NRTMETA, L"My Clip", L"My Clip", L"/Clip/My ClipM01.XML"},
        {L"/Clip/My Clip.XML",      true,  F::TYPE_NONE,      L"", L"",             L""},
        {L"/Edit/MyList.SMI",       true,  F::TYPE_EDITLIST,  L"MyList", L"MyList", L"/Edit/MyList.SMI"},
        {L"/Edit/MyListE01.SMI",    true,  F::TYPE_EDITLIST,  L"MyListE01", L"MyListE01", L"/Edit/MyListE01.SMI"},
        {L"/EDIT/E0001E01.SMI",     false, F::TYPE_EDITLIST,  L"E0001", L"E0001E01", L"/Edit/E0001E01.SMI"},
        {L"/edit/e0003m01.xml",     false, F::TYPE_EDITLIST_NRTMETA, L"E0003", L"E0003M01", L"/Edit/E0003M01.XML"},
        {L"/SUB/C0001S01.MXF",      false, F::TYPE_SUB,       L"C0001", L"",        L"/Sub/C0001S01.MXF"},
        {L"/COMPONENT/P0001.MXF",   false, F::TYPE_COMPONENT, L"P0001", L"P0001",   L"/Component/P0001.MXF"},
        {L"/COMPONENT/C0001.MXF",   false, F::TYPE_NONE,      L"", L"",             L""},
        // An alias must name something besides the suffix.
        {L"/Clip/M01.XML",          true,  F::TYPE_NONE,      L"", L"",             L""},
        {L"/Clip/.MXF",             true,  F::TYPE_NONE,      L"", L"",             L""},
        {L"/CLIP/extra/C0001.MXF",  false, F::TYPE_NONE,      L"", L"",             L""},
        {L"/CLIP/C0001.MXF2",       false, F::TYPE_NONE,      L"", L"",             L""},
        {L"/CLIP/C0001",            false, F::TYPE_NONE,      L"", L"",             L""},
        {L"/FOO/C0001.MXF",         false, F::TYPE_NONE,      L"", L"",             L""},
        {L"/USERDATA/a.txt",        false, F::TYPE_USERDATA,  L"a.txt", L"a.txt",   L""},
        {L"/general/x",             false, F::TYPE_GENERAL,   L"x", L"x",           L""},
        {L"/USERDATA/dir\\sub/a.txt", false, F::TYPE_USERDATA, L"dir/sub/a.txt", L"dir/sub/a.txt", L""},
        {L"/USERDATA/My Dir/Été.TXT", false, F::TYPE_USERDATA, L"My Dir/Été.TXT", L"My Dir/Été.TXT", L""},
        {L"/USERDATA/",             false, F::TYPE_NONE,      L"", L"",             L""},
        {L"\\GENERAL\\a\\b.c",      false, F::TYPE_GENERAL,   L"a/b.c", L"a/b.c",   L""},
    };
    for (const NameCase& c : cases) {
        // The path is narrowed one character at a time, just to label a failure; the
        // classification gets the wide text.
        SCOPED_TRACE(testing::Message() << std::string(c.path, c.path + std::wcslen(c.path)) << " alias=" << c.alias);
        expectNames(FileNameManage(c.path, c.alias), c);
    }
}

// A free-form name that could leave its folder, or name the folder itself, is no file of the volume.
TEST(FileNameManage, RefusesFreeFormNamesOutsideTheirFolder)
{
    // The cases cover dot components, empty components, a separator at the end and an embedded
    // null, with both kinds of separator. The last path needs its length of 13, ten for the folder
    // part and three for a, null and b, because a plain literal would end at the null.
    const std::wstring paths[] = {
        L"/USERDATA/../x",     L"/GENERAL/a/../../b", L"/USERDATA/a\\..\\..\\b", L"/USERDATA/..",
        L"/USERDATA/.",        L"/GENERAL/./a",       L"/USERDATA/a/.",          L"/USERDATA//x",
        L"/USERDATA/a//b",     L"/USERDATA/a/",       L"/GENERAL/a\\",           L"/USERDATA/\\x",
        std::wstring(L"/USERDATA/a\0b", 13),
    };
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(testing::Message() << std::string(path.begin(), path.end()));
        // Alias is on, so the freer naming rules must not let these paths through either.
        const FileNameManage name(path, true);
        EXPECT_EQ(name.m_type, FileNameManage::TYPE_NONE);
        // The kind alone is not enough: with empty names, nothing is left that could be handed on
        // as a path.
        EXPECT_EQ(name.m_strWriterName, L"");
        EXPECT_EQ(name.m_strID, L"");
    }
    // Dots inside a component are ordinary names.
    EXPECT_EQ(FileNameManage(L"/USERDATA/..a/b..", false).m_strWriterName, L"..a/b..");
}

TEST(FileNameManage, RootFileOfAKind)
{
    // Made from a kind alone, the object must carry the same names as one made from the path
    // /SYSPRO.XML.
    const FileNameManage syspro(FileNameManage::TYPE_SYSPRO, false);
    expectNames(syspro, {L"/SYSPRO.XML", false, FileNameManage::TYPE_SYSPRO, L"", L"SYSPRO.XML", L"/SYSPRO.XML"});
    // A clip kind does not determine a single file in the root, so the result falls back to
    // TYPE_NONE with every name empty.
    const FileNameManage clip(FileNameManage::TYPE_CLIP, false);
    expectNames(clip, {L"", false, FileNameManage::TYPE_NONE, L"", L"", L""});
    // A value outside the enumeration must end as TYPE_NONE too and not be stored as it is.
    const FileNameManage none(static_cast<FileNameManage::FileType>(99), false);
    EXPECT_EQ(none.m_type, FileNameManage::TYPE_NONE);
}

TEST(FileNameManage, UpperCaseOnlyInTheCharacterRangeOfToupper)
{
    // The lower-case Greek letter and the character above 0xFFFF come back unchanged, while a, b
    // and z are raised. The second one needs a wchar_t wider than 16 bits.
    EXPECT_EQ(FileNameManage::toUpper(L"abz09_\x3b1\x10000"), L"ABZ09_\x3b1\x10000");
    // The backslash stays here, although the ids of free-form names have theirs turned into
    // slashes.
    EXPECT_EQ(FileNameManage::replace(L"/a\\b"), L"/a\\b");
    EXPECT_TRUE(FileNameManage::isDirectorySeparator(L'/'));
    EXPECT_TRUE(FileNameManage::isDirectorySeparator(L'\\'));
    EXPECT_FALSE(FileNameManage::isDirectorySeparator(L':'));
}

TEST(FileNameManage, DirectoryRenameReachesTheNamesBelowIt)
{
    // Only dir1 as the whole first component below the folder is replaced. So dir10 stays, as does
    // x/dir1, where it is not in front, and so does the path that is dir1 itself, with nothing
    // below it.
    const struct {
        const wchar_t* path;
        const wchar_t* id;
        const wchar_t* orgName;
    } cases[] = {
        {L"/USERDATA/dir1/a.txt",      L"dir2/a.txt",     L"/USERDATA/dir2/a.txt"},
        {L"/USERDATA/dir1\\a.txt",     L"dir2/a.txt",     L"/USERDATA/dir2\\a.txt"},
        {L"/general/dir1/sub/b",       L"dir2/sub/b",     L"/general/dir2/sub/b"},
        {L"/USERDATA/dir10/a.txt",     L"dir10/a.txt",    L"/USERDATA/dir10/a.txt"},
        {L"/USERDATA/dir1",            L"dir1",           L"/USERDATA/dir1"},
        {L"/USERDATA/x/dir1/a",        L"x/dir1/a",       L"/USERDATA/x/dir1/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.path, c.path + std::wcslen(c.path)));
        FileNameManage name(c.path, false);
        // The call changes the object in place, so all of its names have to be brought into line
        // together.
        name.replaceDirPath(L"dir1", L"dir2");
        EXPECT_EQ(name.m_strID, c.id);
        EXPECT_EQ(name.m_strWriterName, c.id);
        // In the original name only the directory part changes. The folder's spelling and the
        // separator behind the directory stay, as in /USERDATA/dir2\a.txt.
        EXPECT_EQ(name.m_strOrgName, c.orgName);
        EXPECT_EQ(name.m_strNotify, L"");
    }

    FileNameManage nested(L"/USERDATA/a/b/c.txt", false);
    nested.replaceDirPath(L"a/b", L"longer name");
    EXPECT_EQ(nested.m_strID, L"longer name/c.txt");
    EXPECT_EQ(nested.m_strOrgName, L"/USERDATA/longer name/c.txt");
    // A rename does not classify the path again into something else; the object stays a USERDATA
    // file.
    EXPECT_EQ(nested.m_type, FileNameManage::TYPE_USERDATA);
}
