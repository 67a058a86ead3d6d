// The virtual tree of an opened volume: the names each folder lists in both naming modes, the real
// path behind each kind of node, the KESTO mirror, and the optional parts a volume may lack.
#include <Volume/FileStructureManager.h>

#include <algorithm>
#include <cstring>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOFindData.h>
#include <OSKOCOREAPI/SDKException.h>
#include <VFS/Finder.h>
#include <VFS/VFSPath.h>

#include "view_volume_fixture.h"

namespace tree_test {

using namespace OSKOCORE;
using namespace view_volume_fixture;
using Names = std::vector<std::wstring>;

class TreeTest : public ViewVolumeTest {
protected:
    std::shared_ptr<FileStructureManager> open(_OSKO_NAMING_MODE mode, bool dummies = false)
    {
        return openView(mode, dummies);
    }

    static Names list(FileStructureManager& volume, const std::wstring& pattern)
    {
        // The names come back sorted by character code, so the expected lists below must be in
        // that order too: capitals precede small letters, which puts SYSPRO.XML before Sub.
        return searchNames(volume, pattern);
    }

    // The real path behind a virtual one, relative to the volume root; "none" when no node has it.
    std::wstring real(FileStructureManager& volume, const std::wstring& path) const
    {
        std::wstring out;
        // Only an SDKException counts as a missing node; any other exception leaves the helper and
        // fails the test.
        try {
            volume.GetRLAPath(path, out);
        } catch (const SDKException&) {
            return L"none";
        }
        // Cuts the root off when the path starts with it, so a clip folder reads /KESTO/CLPR/C0001
        // whatever the temporary folder is called. A path outside the root is returned whole,
        // which makes a wrong location show up in the failure message.
        return out.substr(0, root().size()) == root() ? out.substr(root().size()) : out;
    }

    // The mixed volume with every optional folder and file, spelled as the writer spells them.
    void writeFullVolume()
    {
        // The mixed volume already brings ALIAS.XML and the component; the three writes below add
        // what the root listing needs for DISCMETA.XML, UserData and General.
        writeMixedVolume();
        write("KESTO/DISCMETA.XML", discMetaXml("Label"));
        write("KESTO/USERDATA/user.bin", "user");
        write("General/notes.txt", "notes");
    }
};

// Opens the same files once per naming mode and compares whole folder listings, so an additional
// node fails the test just as a missing one does. The gaps are deliberate: C0002 has no M01.XML,
// C0003 has no proxy in Sub, and only C0001 has a KLV file.
TEST_F(TreeTest, FoldersListTheMaterialsByTheNamesOfTheMode)
{
    writeFullVolume();
    struct Row {
        _OSKO_NAMING_MODE mode;
        Names root, clip, sub, edit, component;
    };
    const Names rootNames = {L"Clip",  L"Component", L"DISCMETA.XML", L"Edit",       L"General",
                             L"INDEX.XML", L"MEDIAPRO.XML", L"SYSPRO.XML", L"Sub", L"UserData"};
    Names rootWithAlias = rootNames;
    // Placed at the front because ALIAS.XML sorts before Clip; appended at the end it would break
    // the comparison with the sorted listing.
    rootWithAlias.insert(rootWithAlias.begin(), L"ALIAS.XML");
    // In mode 2 the alias replaces the id in every name of the material, suffixes included:
    // C0001M02.KLV becomes MyClipM02.KLV. The aliased names then sort behind C0003. P0001 has no
    // alias and keeps its name in both modes.
    const Row rows[] = {
        {1, rootNames,
         {L"C0001.MXF", L"C0001M01.XML", L"C0001M02.KLV", L"C0002.MXF", L"C0003.MXF", L"C0003M01.XML"},
         {L"C0001S01.MXF", L"C0002S01.MXF"},
         {L"E0001E01.SMI", L"E0001M01.XML"},
         {L"P0001.MXF"}},
        {2, rootWithAlias,
         {L"C0002.MXF", L"C0003.MXF", L"C0003M01.XML", L"MyClip.MXF", L"MyClipM01.XML", L"MyClipM02.KLV"},
         {L"C0002S01.MXF", L"MyClipS01.MXF"},
         {L"Cut.SMI", L"CutM01.XML"},
         {L"P0001.MXF"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        const auto volume = open(row.mode);
        EXPECT_EQ(list(*volume, L"/*"), row.root);
        EXPECT_EQ(list(*volume, L"/Clip/*"), row.clip);
        EXPECT_EQ(list(*volume, L"/Sub/*"), row.sub);
        EXPECT_EQ(list(*volume, L"/Edit/*"), row.edit);
        EXPECT_EQ(list(*volume, L"/Component/*"), row.component);
    }
}

// Each row gives the path in mode 1, the path in mode 2 and the one real path both must lead to.
TEST_F(TreeTest, EveryKindOfNodeNamesItsRealFile)
{
    writeFullVolume();
    struct Row {
        std::wstring canonical, arbitrary, real;
    };
    // Several nodes do not lead to a file of their own name. A clip's MXF and its I01.PPN lead to
    // the clip folder, a component's MXF leads to its A01.MXF, and MEDIAPRO.XML, SYSPRO.XML and
    // DISCINFO.XML lead to INDEX.XML. Clip and Sub share the folder CLPR.
    const Row rows[] = {
        {L"/Clip/C0001.MXF", L"/Clip/MyClip.MXF", L"/KESTO/CLPR/C0001"},
        {L"/Clip/C0001M01.XML", L"/Clip/MyClipM01.XML", L"/KESTO/CLPR/C0001/C0001M01.XML"},
        {L"/Clip/C0001M02.KLV", L"/Clip/MyClipM02.KLV", L"/KESTO/CLPR/C0001/C0001M02.KLV"},
        {L"/Sub/C0001S01.MXF", L"/Sub/MyClipS01.MXF", L"/KESTO/CLPR/C0001/C0001S01.MXF"},
        {L"/Edit/E0001E01.SMI", L"/Edit/Cut.SMI", L"/KESTO/EDTR/E0001/E0001E01.SMI"},
        {L"/Edit/E0001M01.XML", L"/Edit/CutM01.XML", L"/KESTO/EDTR/E0001/E0001M01.XML"},
        {L"/Component/P0001.MXF", L"/Component/P0001.MXF", L"/KESTO/CMPTR/P0001/P0001A01.MXF"},
        {L"/Clip", L"/Clip", L"/KESTO/CLPR"},
        {L"/Sub", L"/Sub", L"/KESTO/CLPR"},
        {L"/Edit", L"/Edit", L"/KESTO/EDTR"},
        {L"/Component", L"/Component", L"/KESTO/CMPTR"},
        {L"/UserData", L"/UserData", L"/KESTO/USERDATA"},
        {L"/INDEX.XML", L"/INDEX.XML", L"/KESTO/INDEX.XML"},
        {L"/DISCMETA.XML", L"/DISCMETA.XML", L"/KESTO/DISCMETA.XML"},
        {L"/MEDIAPRO.XML", L"/MEDIAPRO.XML", L"/KESTO/INDEX.XML"},
        {L"/SYSPRO.XML", L"/SYSPRO.XML", L"/KESTO/INDEX.XML"},
        {L"/ALIAS.XML", L"/ALIAS.XML", L"/KESTO/ALIAS.XML"},
        // The mirror carries canonical names in both modes.
        {L"/KESTO/CLPR/C0001/C0001I01.PPN", L"/KESTO/CLPR/C0001/C0001I01.PPN", L"/KESTO/CLPR/C0001"},
        {L"/KESTO/CLPR/C0001/C0001M01.XML", L"/KESTO/CLPR/C0001/C0001M01.XML", L"/KESTO/CLPR/C0001/C0001M01.XML"},
        {L"/KESTO/CLPR/C0001/C0001M02.KLV", L"/KESTO/CLPR/C0001/C0001M02.KLV", L"/KESTO/CLPR/C0001/C0001M02.KLV"},
        {L"/KESTO/EDTR/E0001/E0001E01.SMI", L"/KESTO/EDTR/E0001/E0001E01.SMI", L"/KESTO/EDTR/E0001/E0001E01.SMI"},
        {L"/KESTO/EDTR/E0001/E0001M01.XML", L"/KESTO/EDTR/E0001/E0001M01.XML", L"/KESTO/EDTR/E0001/E0001M01.XML"},
        {L"/KESTO/INDEX.XML", L"/KESTO/INDEX.XML", L"/KESTO/INDEX.XML"},
        {L"/KESTO/DISCMETA.XML", L"/KESTO/DISCMETA.XML", L"/KESTO/DISCMETA.XML"},
        {L"/KESTO/DISCINFO.XML", L"/KESTO/DISCINFO.XML", L"/KESTO/INDEX.XML"},
        {L"/KESTO/ALIAS.XML", L"/KESTO/ALIAS.XML", L"/KESTO/ALIAS.XML"},
    };
    // Both views are open over the same folder at the same time, so the loop can check a row in
    // both modes without reopening.
    const auto canonical = open(1);
    const auto arbitrary = open(2);
    for (const Row& row : rows) {
        // The two ALIAS.XML rows hold for mode 2 only; mode 1 is checked for them after the loop.
        if (row.canonical.find(L"ALIAS") == std::wstring::npos) {
            EXPECT_EQ(real(*canonical, row.canonical), row.real) << row.canonical;
        }
        EXPECT_EQ(real(*arbitrary, row.arbitrary), row.real) << row.arbitrary;
    }
    // Naming mode 1 shows no ALIAS.XML, also when the volume has one.
    EXPECT_EQ(real(*canonical, L"/ALIAS.XML"), L"none");
    // The copy in the mirror is hidden as well, not only the one at the root.
    EXPECT_EQ(real(*canonical, L"/KESTO/ALIAS.XML"), L"none");
    // Components listed in the index but without CMPTR folder get no node.
    run("rm -rf '" + m_root + "/KESTO/CMPTR'");
    // The volume is opened again after the folder is gone, because the two views above were built
    // while CMPTR still existed. INDEX.XML still lists P0001 at this point.
    EXPECT_TRUE(list(*open(2), L"/Component/*").empty());
    EXPECT_EQ(real(*open(2), L"/Component"), L"none");
}

// Each clip lacks a different part, so one volume shows that a gap in one clip does not affect the
// other: Sub holds only the proxy of C0002, and Clip holds only the M01.XML of C0001.
TEST_F(TreeTest, OptionalPartsMissingLeaveTheirNodesOut)
{
    ClipSpec withoutProxy{"C0001"};
    withoutProxy.subStream = false;
    ClipSpec withoutNrt{"C0002"};
    withoutNrt.nrt = false;
    writeVolume({withoutProxy, withoutNrt});
    struct Row {
        _OSKO_NAMING_MODE mode;
        Names root;
        std::wstring alias;
    };
    // DISCMETA.XML, General, UserData and Component are absent here because writeVolume alone
    // writes none of them without components. Edit stays although no edit list is given.
    const Row rows[] = {
        {1, {L"Clip", L"Edit", L"INDEX.XML", L"MEDIAPRO.XML", L"SYSPRO.XML", L"Sub"}, L"none"},
        // Without ALIAS.XML the view shows the one it generates.
        {2, {L"ALIAS.XML", L"Clip", L"Edit", L"INDEX.XML", L"MEDIAPRO.XML", L"SYSPRO.XML", L"Sub"},
         L"/KESTO/INDEX.XML"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        const auto volume = open(row.mode);
        EXPECT_EQ(list(*volume, L"/*"), row.root);
        EXPECT_EQ(real(*volume, L"/ALIAS.XML"), row.alias);
        EXPECT_EQ(list(*volume, L"/Clip/*"), (Names{L"C0001.MXF", L"C0001M01.XML", L"C0002.MXF"}));
        EXPECT_EQ(list(*volume, L"/Sub/*"), Names{L"C0002S01.MXF"});
        // The I01.PPN node does not depend on the optional M01.XML, which this clip lacks.
        EXPECT_EQ(real(*volume, L"/KESTO/CLPR/C0002/C0002I01.PPN"), L"/KESTO/CLPR/C0002");
        EXPECT_EQ(real(*volume, L"/KESTO/DISCMETA.XML"), L"none");
    }
}

TEST_F(TreeTest, AnUnreadableAliasListIsShownAsItsFileAndNamesNothing)
{
    writeVolume({ClipSpec{"C0001"}});
    // The text stops inside the opening tag, so it cannot be parsed as XML. The opening must still
    // succeed, and in mode 2 the clip falls back to its id as its name.
    write("KESTO/ALIAS.XML", "<aliasList");
    const auto volume = open(2);
    EXPECT_EQ(real(*volume, L"/ALIAS.XML"), L"/KESTO/ALIAS.XML");
    EXPECT_EQ(list(*volume, L"/Clip/*.MXF"), Names{L"C0001.MXF"});
}

// The virtual folder is called General in each case; the flag decides whether General or Dummies
// on disk stands behind it. The last two rows have only the folder that the flag does not choose,
// so the node must be missing and not fall back to the other one.
TEST_F(TreeTest, GeneralIsTheFolderTheFlagNames)
{
    writeVolume({ClipSpec{"C0001"}});
    struct Row {
        std::string folder;
        bool dummies;
        std::wstring real;
    };
    const Row rows[] = {
        {"General", false, L"/General"},
        {"Dummies", true, L"/Dummies"},
        {"General", true, L"none"},
        {"Dummies", false, L"none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder);
        // Removes the folder of the previous row, so that exactly one of the two exists when the
        // volume is opened.
        run("rm -rf '" + m_root + "/General' '" + m_root + "/Dummies'");
        write(row.folder + "/notes.txt", "notes");
        const auto volume = open(1, row.dummies);
        EXPECT_EQ(real(*volume, L"/General"), row.real);
        // A missing folder is expected to list nothing, since searchNames turns a search without a
        // match into an empty list.
        EXPECT_EQ(list(*volume, L"/General/*.txt"), row.real == L"none" ? Names{} : Names{L"notes.txt"});
    }
}

// Moving the file, not copying it, makes the backup the only index. The virtual names stay the
// same and only the real path behind them changes, also for ALIAS.XML, which is generated because
// this volume has none.
TEST_F(TreeTest, WithoutIndexXmlTheBackupStandsInItsPlace)
{
    writeVolume({ClipSpec{"C0001"}});
    run("mv '" + m_root + "/KESTO/INDEX.XML' '" + m_root + "/KESTO/INDEX.BUP'");
    const auto volume = open(2);
    EXPECT_EQ(list(*volume, L"/Clip/*.MXF"), Names{L"C0001.MXF"});
    for (const wchar_t* path : {L"/INDEX.XML", L"/MEDIAPRO.XML", L"/SYSPRO.XML", L"/ALIAS.XML", L"/KESTO/INDEX.XML",
                                L"/KESTO/DISCINFO.XML"}) {
        EXPECT_EQ(real(*volume, path), L"/KESTO/INDEX.BUP") << path;
    }
}

TEST_F(TreeTest, MissingRequiredFileFailsTheOpening)
{
    ClipSpec clip{"C0001"};
    // The volume is written complete first, since writeVolume creates the very file that is
    // removed next.
    writeVolume({clip}, {"E0001"});
    run("rm '" + m_root + "/KESTO/EDTR/E0001/E0001E01.SMI'");
    // INDEX.XML still lists the edit list, so its missing SMI file makes the opening fail with an
    // error. This differs from the optional parts above, whose nodes are just left out.
    EXPECT_EQ(rvxml_test::sdkFailure([&] { open(1); }).code, OSKO_ERROR_IO);
}

} // namespace tree_test
