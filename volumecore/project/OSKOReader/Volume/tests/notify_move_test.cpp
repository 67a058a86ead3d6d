// The move notification over small volumes written file by file: a clip, an edit list and a
// component moved in both naming modes, a failed move, and the moves it refuses.
#include <Volume/FileStructureManager.h>

#include <algorithm>
#include <cstring>
#include <set>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOFindData.h>
#include <OSKOCOREAPI/SDKException.h>
#include <VFS/Finder.h>
#include <VFS/VFSPath.h>
#include <Volume/VolumeMetadataCache.h>

#include "view_volume_fixture.h"

namespace notify_move_test {

using namespace OSKOCORE;
using namespace view_volume_fixture;
using rvxml_test::carries;
using rvxml_test::sdkFailure;
using Names = std::vector<std::wstring>;

// Each test writes a small volume to disk, opens a view on it, changes the disk the way the writer
// would and only then calls NotifyMoveFile. The call reports a move already made, so the files
// have to be in their new state before it.
class NotifyMoveTest : public ViewVolumeTest {
protected:
    std::shared_ptr<FileStructureManager> open(_OSKO_NAMING_MODE mode) { return openView(mode); }
    static Names list(FileStructureManager& volume, const std::wstring& pattern)
    {
        return searchNames(volume, pattern);
    }

    // Clips C0001 (alias MyClip, with KLV) and C0002, edit list E0001 (alias Cut), component P0001,
    // and the disc meta every volume of the writer has.
    void writeMoveVolume(const std::string& secondClip = "C0002", const std::string& component = "P0001",
                         const std::string& aliasOfFirst = "MyClip")
    {
        // Only this clip gets KLV, so it shows three nodes under /Clip and the second clip two.
        ClipSpec first{"C0001"};
        first.klv = true;
        writeVolume({first, ClipSpec{secondClip}}, {"E0001"}, {component});
        write("KESTO/DISCMETA.XML", discMetaXml("Label"));
        // The second clip and the component have no alias entry, so C0002 keeps its id as its name
        // even in the arbitrary naming mode.
        write("KESTO/ALIAS.XML", aliasListXml({{"clipId", "C0001", aliasOfFirst}, {"editlistId", "E0001", "Cut"}}));
    }

    // Everything the tree shows of the materials.
    Names materialNodes(FileStructureManager& volume) const
    {
        Names all;
        for (const wchar_t* pattern : {L"/Clip/*", L"/Sub/*", L"/Edit/*", L"/Component/*", L"/KESTO/CLPR/*",
                                       L"/KESTO/EDTR/*", L"/KESTO/CLPR/*/*"}) {
            // The pattern goes in front of the name because one name can occur in two directories:
            // C0001M01.XML is both in /Clip and in /KESTO/CLPR/C0001, and losing one of them must
            // show in a comparison.
            for (const std::wstring& name : list(volume, pattern))
                all.push_back(std::wstring(pattern) + L" " + name);
        }
        return all;
    }
};

TEST_F(NotifyMoveTest, CanonicalClipMoveCarriesItsCacheAndMirrorToTheNewId)
{
    writeMoveVolume();
    const auto volume = open(OSKO_NAMING_MODE_CANONICAL);
    // Held across the move so that the entry found under C0007 can be compared with this very
    // object.
    const auto nrt = volume->getVMC()->getNrtMetaCache(L"C0002");
    ASSERT_NE(nrt, nullptr);

    // A search begun before the move goes on after the name it gave last.
    _OSKO_FIND_DATA fd;
    std::memset(&fd, 0, sizeof fd);
    const auto search = volume->FindFirstFile(L"/Clip/*", &fd);
    ASSERT_EQ(std::wstring(fd.FileName), L"C0001.MXF");

    // The writer moves C0002 to C0007.
    run("rm -rf '" + m_root + "/KESTO/CLPR/C0002'");
    // The whole set is written again, C0001 with its KLV included, so that the clip id is the one
    // difference from the volume first written.
    ClipSpec first{"C0001"};
    first.klv = true;
    writeVolume({first, ClipSpec{"C0007"}}, {"E0001"}, {"P0001"});
    // The first argument is the result of the move, and 0 means it succeeded. Only the main file
    // is named; the metadata, the /Sub file and the /KESTO/CLPR directory are expected to follow
    // it.
    volume->NotifyMoveFile(0, L"/Clip/C0002.MXF", L"/Clip/C0007.MXF");

    EXPECT_EQ(list(*volume, L"/Clip/*"),
              (Names{L"C0001.MXF", L"C0001M01.XML", L"C0001M02.KLV", L"C0007.MXF", L"C0007M01.XML"}));
    EXPECT_EQ(list(*volume, L"/Sub/*"), (Names{L"C0001S01.MXF", L"C0007S01.MXF"}));
    EXPECT_EQ(list(*volume, L"/KESTO/CLPR/*"), (Names{L"C0001", L"C0007"}));
    EXPECT_EQ(list(*volume, L"/KESTO/CLPR/C0007/*"), (Names{L"C0007I01.PPN", L"C0007M01.XML"}));
    // Equal handles mean that the cached object itself went over to the new id; an entry read
    // afresh from disk would fail here even with the same content.
    EXPECT_EQ(volume->getVMC()->getNrtMetaCache(L"C0007"), nrt);
    EXPECT_FALSE(volume->getVMC()->testNrtMeta(L"C0002"));
    // An edit list keeps its nodes whatever clip moved.
    EXPECT_EQ(list(*volume, L"/Edit/*"), (Names{L"E0001E01.SMI", L"E0001M01.XML"}));

    // Find reports the end of the search by throwing VFSNotFound, which is the way out of this
    // loop. The set catches a name given twice, since insert then returns false.
    std::set<std::wstring> rest;
    for (;;) {
        try {
            search->Find(&fd);
        } catch (const VFS::VFSNotFound&) {
            break;
        }
        EXPECT_TRUE(rest.insert(fd.FileName).second) << "twice: " << fd.FileName;
    }
    // Of the five names now in /Clip, C0001.MXF was given before the move and must not come again.
    // The other four remain: C0007 appears although the search began without it, and C0002 is
    // gone.
    EXPECT_EQ(rest, (std::set<std::wstring>{L"C0001M01.XML", L"C0001M02.KLV", L"C0007.MXF", L"C0007M01.XML"}));
    volume->FindClose(search);
}

TEST_F(NotifyMoveTest, AliasRenameKeepsTheIdAndGivesEveryNodeTheNewName)
{
    writeMoveVolume();
    const auto volume = open(OSKO_NAMING_MODE_ARBITRARY);
    const auto nrt = volume->getVMC()->getNrtMetaCache(L"C0001");

    // The file is replaced whole, so the unchanged edit list entry has to be repeated. No clip
    // file is renamed on disk, because in this mode the visible name comes from the alias.
    write("KESTO/ALIAS.XML", aliasListXml({{"clipId", "C0001", "Take9"}, {"editlistId", "E0001", "Cut"}}));
    volume->NotifyMoveFile(0, L"/Clip/MyClip.MXF", L"/Clip/Take9.MXF");

    EXPECT_EQ(list(*volume, L"/Clip/*"),
              (Names{L"C0002.MXF", L"C0002M01.XML", L"Take9.MXF", L"Take9M01.XML", L"Take9M02.KLV"}));
    EXPECT_EQ(list(*volume, L"/Sub/*"), (Names{L"C0002S01.MXF", L"Take9S01.MXF"}));
    // Below /KESTO the names are built from the id, so the new alias must not reach them.
    EXPECT_EQ(list(*volume, L"/KESTO/CLPR/C0001/*"), (Names{L"C0001I01.PPN", L"C0001M01.XML", L"C0001M02.KLV"}));
    EXPECT_EQ(volume->getVMC()->getNrtMetaCache(L"C0001"), nrt);
}

TEST_F(NotifyMoveTest, EditListAndComponentMovesRegisterTheDestination)
{
    writeMoveVolume();
    {
        const auto volume = open(OSKO_NAMING_MODE_ARBITRARY);
        write("KESTO/ALIAS.XML", aliasListXml({{"clipId", "C0001", "MyClip"}, {"editlistId", "E0001", "Final"}}));
        volume->NotifyMoveFile(0, L"/Edit/Cut.SMI", L"/Edit/Final.SMI");
        // With an alias the main file is the bare name, Final.SMI, while by id it carries the
        // suffix, E0001E01.SMI.
        EXPECT_EQ(list(*volume, L"/Edit/*"), (Names{L"Final.SMI", L"FinalM01.XML"}));
        EXPECT_EQ(list(*volume, L"/KESTO/EDTR/E0001/*"), (Names{L"E0001E01.SMI", L"E0001M01.XML"}));
    }
    const auto volume = open(OSKO_NAMING_MODE_CANONICAL);
    run("rm -rf '" + m_root + "/KESTO/CMPTR/P0001'");
    // This also puts the alias Cut back, which does not matter below: the canonical mode names the
    // edit list by its id.
    writeMoveVolume("C0002", "P0004");
    volume->NotifyMoveFile(0, L"/Component/P0001.MXF", L"/Component/P0004.MXF");
    EXPECT_EQ(list(*volume, L"/Component/*"), (Names{L"P0004.MXF"}));
    EXPECT_EQ(list(*volume, L"/Edit/*"), (Names{L"E0001E01.SMI", L"E0001M01.XML"}));
}

TEST_F(NotifyMoveTest, FailedMoveMarksTheSourceWhateverTheDestination)
{
    writeMoveVolume();
    const auto volume = open(OSKO_NAMING_MODE_CANONICAL);
    // With a result of 0 this clip and edit list pair would be refused as unmatched. A nonzero
    // result is accepted without looking at the pair and makes the source unreadable.
    volume->NotifyMoveFile(1, L"/Clip/C0001.MXF", L"/Edit/anything.SMI");
    const auto opened = sdkFailure([&] {
        volume->CreateFile(L"/Clip/C0001.MXF", 0x80000000u, 1, nullptr, 3, 0, nullptr);
    });
    EXPECT_EQ(opened.code, OSKO_ERROR_ACCESS_DENIED) << opened.text;
    // The failure holds for the whole volume: a move of another clip is now refused as well,
    // although listing still works.
    const auto next = sdkFailure([&] { volume->NotifyMoveFile(0, L"/Clip/C0002.MXF", L"/Clip/C0003.MXF"); });
    EXPECT_EQ(next.code, OSKO_ERROR_ACCESS_DENIED);
    EXPECT_TRUE(carries(next, "volume is corrupt")) << next.text;
    EXPECT_EQ(list(*volume, L"/Clip/C0002*"), (Names{L"C0002.MXF", L"C0002M01.XML"}));
}

// The first three fields are the arguments of NotifyMoveFile, the last two the error code and a
// part of the message expected from it.
struct RefusedMove {
    long result;
    const wchar_t* from;
    const wchar_t* to;
    long code;
    std::string text;
};

TEST_F(NotifyMoveTest, RefusedMovesChangeNoMaterialNode)
{
    // The rows go from the form of the paths to their meaning: pairs of different kinds, paths
    // outside the material directories or not in plain form, well-formed sources the volume does
    // not have, and destinations whose stem is no clip id. Take.MXF fails only for want of an id,
    // E0004.MXF because its id is of an edit list.
    const std::vector<RefusedMove> cases = {
        {0, L"/Clip/C0001.MXF", L"/Edit/E0009E01.SMI", OSKO_ERROR_INVALID_PARAMETER,
         "unmatched filename pair, src = \"/Clip/C0001.MXF\", dst = \"/Edit/E0009E01.SMI\""},
        {0, L"/INDEX.XML", L"/INDEX.BAK", OSKO_ERROR_INVALID_PARAMETER,
         "unexpected filename \"/INDEX.XML\" (result status == OSKO_ERROR_NONE)"},
        {5, L"/General/notes.txt", L"/General/b.txt", OSKO_ERROR_INVALID_PARAMETER,
         "unexpected filename \"/General/notes.txt\" (result status != OSKO_ERROR_NONE)"},
        {0, L"/Clip/../../C0001.MXF", L"/Clip/C0004.MXF", OSKO_ERROR_INVALID_PARAMETER,
         "unexpected filename \"/Clip/../../C0001.MXF\" (result status == OSKO_ERROR_NONE)"},
        {0, L"/Clip/C0001.MXF", L"/Clip//C0004.MXF", OSKO_ERROR_INVALID_PARAMETER,
         "unexpected filename \"/Clip//C0004.MXF\" (result status == OSKO_ERROR_NONE)"},
        {0, L"/Clip/C0042.MXF", L"/Clip/C0043.MXF", OSKO_ERROR_INTERNAL, "unable to get Clip ID for \"C0042.MXF\""},
        {0, L"/Edit/E0042E01.SMI", L"/Edit/E0043E01.SMI", OSKO_ERROR_INTERNAL,
         "unable to get EditList ID for \"E0042E01.SMI\""},
        {0, L"/Component/P0042.MXF", L"/Component/P0043.MXF", OSKO_ERROR_INTERNAL,
         "unable to get Component ID for \"P0042.MXF\""},
        {0, L"/Clip/C0001.MXF", L"/Clip/Take.MXF", OSKO_ERROR_INTERNAL, "no canonical ID for \"Take.MXF\""},
        {0, L"/Clip/C0001.MXF", L"/Clip/E0004.MXF", OSKO_ERROR_INTERNAL, "no canonical ID for \"E0004.MXF\""},
    };
    writeMoveVolume();
    for (const RefusedMove& c : cases) {
        // A new volume for each row keeps the state left by one refusal from deciding the next;
        // the disk is never changed, so it is written once.
        const auto volume = open(OSKO_NAMING_MODE_CANONICAL);
        const Names before = materialNodes(*volume);
        const auto failure = sdkFailure([&] { volume->NotifyMoveFile(c.result, c.from, c.to); });
        EXPECT_EQ(failure.code, c.code) << c.text;
        EXPECT_TRUE(carries(failure, c.text)) << failure.text;
        EXPECT_EQ(materialNodes(*volume), before) << c.text;
    }
}

TEST_F(NotifyMoveTest, ComponentMoveOnAViewWithoutComponentsTouchesNothing)
{
    writeVolume({ClipSpec{"C0001"}});
    write("KESTO/DISCMETA.XML", discMetaXml("Label"));
    const auto volume = open(OSKO_NAMING_MODE_CANONICAL);
    // Without components even a nonzero result is refused as an unexpected name, so it must not
    // mark the volume the way a failed clip move does.
    for (long result : {0L, 3L}) {
        const auto failure =
            sdkFailure([&] { volume->NotifyMoveFile(result, L"/Component/P0001.MXF", L"/Component/P0002.MXF"); });
        EXPECT_EQ(failure.code, OSKO_ERROR_INVALID_PARAMETER);
        // The text is compared only up to the status, because what follows is == for 0 and != for
        // 3.
        EXPECT_TRUE(failure.text.find("(unexpected filename \"/Component/P0001.MXF\" (result status ") !=
                    std::string::npos)
            << failure.text;
    }
    // Still whole: a later move goes through.
    run("rm -rf '" + m_root + "/KESTO/CLPR/C0001'");
    writeVolume({ClipSpec{"C0002"}});
    volume->NotifyMoveFile(0, L"/Clip/C0001.MXF", L"/Clip/C0002.MXF");
    EXPECT_EQ(list(*volume, L"/Clip/*"), (Names{L"C0002.MXF", L"C0002M01.XML"}));
}

} // namespace notify_move_test
