// Naming rules of clips, components and edit lists, alias names, id allocation and the alias side
// of the content tables.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "NALOKQE/AliasName.h"
#include "NALOKQE/ClipTableInfo.h"
#include "NALOKQE/ComponentTableInfo.h"
#include "NALOKQE/EditListTableInfo.h"

namespace {

// Tests the names and ids of clips, components and edit lists. The name checks are tables of rows,
// each with a verdict for naming mode 1, which wants the standard form such as C0001, and for mode
// 2, which also takes aliases of up to 56 bytes of UTF-8. The id and lookup tests push entries
// straight into the data returned by getIndexData or getAliasData and then query the same table,
// so the order of the pushes decides what each later check sees. No index or alias file is
// written.
struct NameCase {
    std::wstring name;
    bool mode1;
    bool mode2;
};

TEST(NamingRulesTest, ClipNamesByNamingMode)
{
    // The longest alias in one-byte characters. The limit counts UTF-8 bytes: 53 letters and a
    // three-byte character make 56 and pass, 54 and the same character make 57 and fail.
    const std::wstring a56(56, L'a');
    // The row built with an explicit length of 7 keeps a zero character inside the name; a check
    // that stopped there would see a valid C0001. The value 0x110000 lies just above the last
    // Unicode code point, and 0xD800 is a lone surrogate, so neither has a valid UTF-8 form.
    const NameCase cases[] = {
        {L"C0001", true, true},
        {L"C9999", true, true},
        {L"C0000", false, false},  // the standard form, never an alias
        {L"c0001", false, true},   // an alias name
        {L"P0001", false, true},
        {L"Interview 3", false, true},
        {L"../C0001", false, false},
        {L"C0001/x", false, false},
        {L"..\\C0001", false, false},
        {std::wstring(L"C0001\0x", 7), false, false},
        {L"", false, false},
        {a56, false, true},
        {a56 + L"a", false, false},
        {std::wstring(53, L'a') + L"\u3042", false, true},  // 56 bytes
        {std::wstring(54, L'a') + L"\u3042", false, false}, // a three-byte character ending at byte 57
        {L"\U0001F600", false, true},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), false, false},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), false, false},
        {L"a\x1F", false, false},
        {L"a\x7F", false, false},
        {L"a:b", false, false},
        {L"a*b", false, false},
        {L"a?b", false, false},
        {L"a\"b", false, false},
        {L"a<b>", false, false},
        {L"a|b", false, false},
    };
    for (const NameCase& c : cases) {
        // PrintToString escapes control characters, so the failing row stays readable in the test
        // output.
        SCOPED_TRACE(testing::PrintToString(c.name));
        EXPECT_EQ(ClipTableInfo::checkContentsName(c.name, 1), c.mode1);
        EXPECT_EQ(ClipTableInfo::checkContentsName(c.name, 2), c.mode2);
    }
    // Components follow the same rule with P as the leading letter, so a clip id is no component
    // id.
    EXPECT_TRUE(ComponentTableInfo::checkContentsName(L"P0001", 1));
    EXPECT_FALSE(ComponentTableInfo::checkContentsName(L"C0001", 1));
}

TEST(NamingRulesTest, AliasBytesAreStrictUtf8)
{
    // C0 AF, E0 80 AF and F0 80 80 AF each spell the slash 0x2F in more bytes than it needs;
    // accepting one would carry a path separator past the test for '/'. The last rows end or break
    // off in the middle of a character, where the check must not read on as if it were whole.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"\xC3\xA9t\xC3\xA9", true},
        {"\xE3\x81\x82", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},  // an overlong "/"
        {"\xC1\xBF", false},
        {"\xE0\x80\xAF", false},
        {"\xF0\x80\x80\xAF", false},
        {"\xED\xA0\x80", false},  // a surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},
        {"\x80", false},
        {"a\xC3", false},  // short at the end
        {"\xE3\x81", false},
        {"\xE3\x81z", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alstCheckAliasName(c.text, 56), c.valid) << c.text;
    EXPECT_FALSE(alstCheckAliasName(nullptr, 56));
    EXPECT_FALSE(alstCheckAliasName("a", 0));
    // The limit is inclusive: three bytes pass with a limit of 3 and four do not, while a limit of
    // 0 leaves no name that fits.
    EXPECT_TRUE(alstCheckAliasName("abc", 3));
    EXPECT_FALSE(alstCheckAliasName("abcd", 3));
    // Returns the length of the character in bytes, here 3.
    EXPECT_EQ(alstIsValidUtf8Char("\xE3\x81\x82"), 3);
    // The sign convention differs from the checks above: -1 marks a forbidden character and 0 an
    // allowed one.
    EXPECT_EQ(alstFnameIsSystemIllegal('/'), -1);
    EXPECT_EQ(alstFnameIsSystemIllegal('a'), 0);
}

TEST(NamingRulesTest, IdTypesNumbersAndNewReservedIds)
{
    // Type 0 is an id from C5000 up, type 1 one below that, and type 2 a name that is no id. C0000
    // falls under type 2 although it has the right shape, since numbering starts at 1.
    EXPECT_EQ(ClipTableInfo::getContentsIdType(L"C5000"), 0);
    EXPECT_EQ(ClipTableInfo::getContentsIdType(L"C4999"), 1);
    EXPECT_EQ(ClipTableInfo::getContentsIdType(L"Interview 3"), 2);
    EXPECT_EQ(ClipTableInfo::getContentsIdType(L"C0000"), 2);
    EXPECT_EQ(ClipTableInfo::contentsName2Number(L"C0042"), 42);
    // A name of the wrong length is answered with -1 and not with an exception.
    EXPECT_EQ(ClipTableInfo::contentsName2Number(L"C042"), -1);
    // Four characters that are no decimal number are a conversion error; the id checks look at
    // the form first and never meet it.
    for (const wchar_t* name : {L"C00x2", L"Cabcd"}) {
        EXPECT_THROW(ClipTableInfo::contentsName2Number(name), std::invalid_argument);
        EXPECT_EQ(ClipTableInfo::getContentsIdType(name), 2);
        EXPECT_FALSE(ClipTableInfo::checkContentsId(name));
    }
    EXPECT_EQ(ComponentTableInfo::number2contentsName(7), L"P0007");

    ClipTableInfo table(L"");
    Index::IndexData* data = table.getIndexData();
    ASSERT_NE(data, nullptr);
    // The reserved ids begin at C5000, so this is the first one handed out while the index is
    // empty.
    EXPECT_EQ(table.getNewContentsIdArbitrary(), std::wstring(L"C5000"));
    const auto addClip = [&](int number) {
        Index::Clip clip{};
        std::wcscpy(clip.clipId, ClipTableInfo::number2contentsName(number).c_str());
        data->clipTable.clip.push_back(clip);
    };
    // With C9999 taken there is no higher number to give, so the search has to return to the start
    // of the reserved range, where C5000 is taken as well.
    addClip(1);
    addClip(5000);
    addClip(9999);
    EXPECT_EQ(table.getNewContentsIdArbitrary(), std::wstring(L"C5001"));  // wrapped from 9999
    addClip(5001);
    addClip(5002);
    // Both bounds belong to the range. 5000 to 5002 are all in use, which gives an empty string;
    // raising the upper bound by one yields C5003.
    EXPECT_EQ(table.findNewContentsId(&data->clipTable.clip, 5000, 5002), L"");
    EXPECT_EQ(table.findNewContentsId(&data->clipTable.clip, 5000, 5003), L"C5003");
    std::vector<std::wstring> ids;
    ASSERT_TRUE(table.getContentsIdList(ids));
    EXPECT_EQ(ids.size(), 5u);
    // The list keeps the order of the index, so C0001, pushed first, comes first.
    EXPECT_EQ(ids.front(), L"C0001");
    // An index entry whose id is no number holds none: the search passes over it.
    Index::Clip damaged{};
    std::wcscpy(damaged.clipId, L"C5x03");
    data->clipTable.clip.push_back(damaged);
    EXPECT_EQ(table.findNewContentsId(&data->clipTable.clip, 5000, 5003), L"C5003");
    // Removes the damaged entry again, so that the checks below run on well-formed ids only.
    data->clipTable.clip.pop_back();

    Index::Referer referer{};
    std::wcscpy(referer.id, L"E0002");
    // The front entry is C0001, the clip whose references are asked for below.
    data->clipTable.clip.front().referer.push_back(referer);
    std::vector<std::wstring> editlists;
    EXPECT_EQ(table.getEditlistIdRefContents(L"C0001", editlists), 0);
    EXPECT_EQ(editlists, std::vector<std::wstring>{L"E0002"});
    // C0002 is not in the index, and 2 reports that; 0 above meant that the clip was found.
    EXPECT_EQ(table.getEditlistIdRefContents(L"C0002", editlists), 2);
}

TEST(NamingRulesTest, AliasLookupsOfClipsAndEditLists)
{
    ClipTableInfo clips(L"");
    Alias::AliasData* aliases = clips.getAliasData();
    ASSERT_NE(aliases, nullptr);
    Alias::ClipAlias clip{};
    std::wcscpy(clip.clipId, L"C5000");
    std::wcscpy(clip.value, L"Interview");
    aliases->clipTable.alias.push_back(clip);
    std::wstring found;
    // The first member of the result stays true even when nothing matches, so only the second
    // tells whether the alias exists.
    EXPECT_EQ(clips.isExistArbitraryName(L"Interview", &found), TableInfoBase::Result(true, true));
    EXPECT_EQ(found, L"C5000");
    // Alias lookup respects case, and a caller that does not need the id may pass null.
    EXPECT_EQ(clips.isExistArbitraryName(L"interview", nullptr), TableInfoBase::Result(true, false));
    // The reverse lookup: it goes from the id to the alias, and found receives the alias this
    // time.
    EXPECT_EQ(clips.isExistArbitraryNameContentsID(L"C5000", &found), TableInfoBase::Result(true, true));
    EXPECT_EQ(found, L"Interview");

    EditListTableInfo editlists(L"");
    Alias::EditlistAlias editlist{};
    std::wcscpy(editlist.EditlistId, L"E0099");
    std::wcscpy(editlist.value, L"Cut");
    editlists.getAliasData()->editlistTable.alias.push_back(editlist);
    EXPECT_EQ(editlists.isExistArbitraryName(L"Cut", &found), TableInfoBase::Result(true, true));
    EXPECT_EQ(found, L"E0099");
    EXPECT_EQ(editlists.isExistArbitraryNameEditListID(L"E0099", &found), TableInfoBase::Result(true, true));
    EXPECT_EQ(found, L"Cut");
    EXPECT_EQ(editlists.isExistArbitraryNameEditListID(L"E0001", nullptr), TableInfoBase::Result(true, false));
}

TEST(NamingRulesTest, NewEditListIdsGrowTowardsEachOther)
{
    EditListTableInfo table(L"");
    Index::IndexData* data = table.getIndexData();
    ASSERT_NE(data, nullptr);
    // -1 asks the table to choose a free number; any other value used here names the number
    // wanted.
    EXPECT_EQ(table.getNewEditListIdCanonical(-1), EditListTableInfo::IdResult(true, L"E0001"));
    for (int number : {1, 2}) {
        Index::Editlist entry{};
        std::wcscpy(entry.editlistId, EditListTableInfo::NameChecker::number2editListName(number).c_str());
        data->editlistTable.editlist.push_back(entry);
    }
    EXPECT_EQ(table.getNewEditListIdCanonical(-1), EditListTableInfo::IdResult(true, L"E0003"));
    // This search starts from the top, E0099, while the canonical one starts from E0001, so the
    // two kinds meet only when the range is nearly full.
    EXPECT_EQ(table.getNewEditListIdArbitrary(-1), EditListTableInfo::IdResult(true, L"E0099"));
    // A requested number is turned into an id without a look at the index: E0001 comes back
    // although the table already holds it. The caller has to check for that itself.
    EXPECT_EQ(table.getNewEditListIdCanonical(1), EditListTableInfo::IdResult(true, L"E0001"));
    EXPECT_EQ(table.getEditListNum(), std::make_pair(true, std::size_t{2}));
    EXPECT_EQ(table.isExistEditListID(L"E0002"), TableInfoBase::Result(true, true));
    EXPECT_EQ(table.isExistEditListID(L"e0002"), TableInfoBase::Result(true, false));
    // Together with 1 and 2 this takes all the ids from E0001 to E0099, so both searches must fail
    // below.
    for (int number = 3; number <= 99; ++number) {
        Index::Editlist entry{};
        std::wcscpy(entry.editlistId, EditListTableInfo::NameChecker::number2editListName(number).c_str());
        data->editlistTable.editlist.push_back(entry);
    }
    EXPECT_FALSE(table.getNewEditListIdCanonical(-1).first);
    EXPECT_FALSE(table.getNewEditListIdArbitrary(-1).first);
    // Even a full table answers a requested number, as no search takes place.
    EXPECT_EQ(table.getNewEditListIdArbitrary(42), EditListTableInfo::IdResult(true, L"E0042"));
}

TEST(NamingRulesTest, EditListFileNames)
{
    // The constructor argument selects the kind of file: false for the edit list itself, whose
    // standard names end in E01, and true for its metadata file, whose names end in M01.
    const EditListTableInfo::NameChecker smil(false);
    const EditListTableInfo::NameChecker meta(true);
    // The digit in a column name is the naming mode. Plain E0001 fails in mode 1 for want of the
    // suffix but passes for the edit list in mode 2. M01 alone leaves no name in front of the
    // suffix, so the metadata check refuses it, while the edit list check takes it as an alias.
    // E0000 and E0100 lie outside the ids 1 to 99 and pass nowhere.
    const struct {
        const wchar_t* name;
        bool smil1, smil2, meta1, meta2;
    } cases[] = {
        {L"E0001E01", true, true, false, false},
        {L"E0001M01", false, true, true, false},  // the metadata file wants no E or e id
        {L"E0001", false, true, false, false},
        {L"e0005", false, true, false, false},
        {L"E0100", false, false, false, false},
        {L"E0000", false, false, false, false},
        {L"CutM01", false, true, false, true},
        {L"Cut", false, true, false, false},
        {L"../E0001", false, false, false, false},
        {L"a/bM01", false, false, false, false},
        {L"M01", false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        EXPECT_EQ(smil.checkEditListName(c.name, 1), c.smil1);
        EXPECT_EQ(meta.checkEditListName(c.name, 1), c.meta1);
        EXPECT_EQ(meta.checkEditListName(c.name, 2), c.meta2);
        EXPECT_EQ(smil.checkEditListName(c.name, 2), c.smil2);
    }
    EXPECT_TRUE(EditListTableInfo::NameChecker::checkSubStandardFormEditlistId(L"e0005", true));
    // The lower-case form is mapped to the canonical id with a capital E; the metadata checker
    // also cuts off the M01.
    EXPECT_EQ(smil.getEditlistIDfromSubStandardEditListName(L"e0005"), L"E0005");
    EXPECT_EQ(meta.getEditlistIDfromSubStandardEditListName(L"e0005M01"), L"E0005");
    // For an alias, only the suffix is removed and the rest is kept as it was typed.
    EXPECT_EQ(meta.getdArbitraryName(L"CutM01"), L"Cut");
    EXPECT_EQ(meta.getStandardEditListNamefromEditlistID(L"E0003"), L"E0003M01");
    // Only the four digits after the E count, so the suffix does not disturb the number; E04 is
    // too short and gives -1.
    EXPECT_EQ(EditListTableInfo::NameChecker::editListName2Number(L"E0042E01"), 42);
    EXPECT_EQ(EditListTableInfo::NameChecker::editListName2Number(L"E04"), -1);
    EXPECT_TRUE(meta.getEditListNameType(L"E0002M01"));
    std::wstring id;
    // The second argument receives the id without its suffix when the name is in standard form.
    EXPECT_TRUE(smil.checkStandardEditListName(L"E0007E01", &id, true));
    EXPECT_EQ(id, L"E0007");
}

} // namespace

namespace {

TEST(NamingRulesTest, UserMetadataEntryOfAClip)
{
    ClipTableInfo table(L"");
    Index::Clip clip{};
    std::wcscpy(clip.clipId, L"C0001");
    Index::Meta nrt{};
    nrt.type.value = DravikMetadataType::NRT_META;
    clip.meta.push_back(nrt);
    table.getIndexData()->clipTable.clip.push_back(clip);
    // The clip exists but has only an NRT_META entry, so the lookup must compare the type and not
    // just find some metadata.
    EXPECT_EQ(table.isExistUserMeta(L"C0001", DravikMetadataType::KLV_META), TableInfoBase::Result(true, false));
    Index::Meta klv{};
    klv.type.value = DravikMetadataType::KLV_META;
    // The table holds its own copy of the clip, so the new entry has to go into the stored one;
    // changing the local clip would have no effect.
    table.getIndexData()->clipTable.clip.front().meta.push_back(klv);
    EXPECT_EQ(table.isExistUserMeta(L"C0001", DravikMetadataType::KLV_META), TableInfoBase::Result(true, true));
    // A clip that is not in the index gives the same answer as a clip without the entry, so the
    // result cannot tell the two apart.
    EXPECT_EQ(table.isExistUserMeta(L"C0002", DravikMetadataType::KLV_META), TableInfoBase::Result(true, false));
}

} // namespace
