// Virtual tree nodes: the class each type makes, ordering and name maps in both naming modes,
// conflicts, lookups, renames, erasing, corrupt flags and path resolution.
#include <VFS/VFSNode.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOFindData.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Volume/FileStructureManager.h>

#include "vfs_test_volume.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

namespace {

using namespace OSKOCORE::VFS;
using OSKOCORE::SDKException;

// A node has one name per naming mode and a directory orders and looks up its children by either,
// so most tests check the same children under both constants.
constexpr _OSKO_NAMING_MODE kCanonical = OSKO_NAMING_MODE_CANONICAL;
constexpr _OSKO_NAMING_MODE kArbitrary = OSKO_NAMING_MODE_ARBITRARY;

// Runs call and checks that it throws SDKException with that code and "(message)" in its text.
void expectNodeError(const std::function<void()>& call, long code, const std::string& message)
{
    try {
        call();
        // The failure is recorded without a throw, so it does not reach the handler below. An
        // exception that is not an SDKException is not caught here and leaves the helper.
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const SDKException& e) {
        EXPECT_EQ(e.error(), code) << e.what();
        // The brackets and the "@" pin the message at both ends, so it has to be given whole:
        // "naming mode = 3" would not match a text that says "naming mode = 30".
        EXPECT_NE(std::string(e.what()).find(" (" + message + ") @"), std::string::npos) << e.what();
    }
}

// Keeps the order in which the directory hands out its children and sorts nothing itself, so a
// comparison with the result checks the order as well as the names.
std::vector<std::wstring> entryNames(const std::shared_ptr<VFSNode>& directory, _OSKO_NAMING_MODE mode)
{
    std::vector<std::wstring> names;
    for (const auto& child : directory->getSortedEntries(mode))
        names.push_back(child->getName(mode));
    return names;
}

// Gives each test a fresh volume on disk, a root node made over it and one Clip directory below
// that root. Tests may rename, erase or drop these nodes, since SetUp builds them again for the
// next test.
class VfsNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The files have to exist before nodes are inserted for them: inserting clip metadata
        // whose file is missing fails with an I/O error. C0001S01.MXF is left out although a node
        // is made for it later, because that type puts off its find data.
        m_volume.file("KESTO/INDEX.XML");
        m_volume.file("KESTO/DISCMETA.XML");
        m_volume.file("KESTO/ALIAS.XML");
        m_volume.file("KESTO/CLPR/C0001/C0001M01.XML");
        m_volume.file("KESTO/CLPR/C0001/C0001M02.KLV");
        m_volume.file("KESTO/EDTR/E0001/E0001E01.SMI");
        m_volume.file("KESTO/EDTR/E0001/E0001M01.XML");
        m_volume.file("KESTO/CMPTR/P0001/P0001A01.MXF");
        m_volume.folder("General");
        // The null first argument means that this tree has no FileStructureManager, so getFSM
        // gives null on its nodes. A test that needs one makes its own root.
        m_root = VFSDirectory::createRoot(nullptr, m_volume.root(), L"/KESTO", VFS_FILE_TYPE_ROOT);
        m_clip = m_root->insert(L"Clip", L"/KESTO/CLPR", VFS_FILE_TYPE_CLIP_DIRECTORY);
    }

    // Clip files need no real file until they are listed.
    std::shared_ptr<VFSNode> addClip(const std::wstring& id, const std::wstring& alias)
    {
        // Only the file names get the extension, not the real path: addClip(L"C0001", L"Zed")
        // files one node as C0001.MXF in canonical mode and Zed.MXF in arbitrary mode, with the
        // real path /KESTO/CLPR/C0001.
        return m_clip->insert(id + L".MXF", alias + L".MXF", L"/KESTO/CLPR/" + id, VFS_FILE_TYPE_CLIP);
    }

    vfs_test::TempVolume m_volume;
    std::shared_ptr<VFSDirectory> m_root;
    std::shared_ptr<VFSNode> m_clip;
};

TEST_F(VfsNodeTest, InsertMakesTheClassOfEachType)
{
    _SystemProf_Param params{};
    params.namingMode = kCanonical;
    // The manager is made with an empty weak pointer in place of a volume manager. The loop below
    // checks that every node hands back this same instance.
    const auto fsm = std::make_shared<OSKOCORE::FileStructureManager>(
        std::weak_ptr<OSKOCORE::VolumeManager>(), m_volume.root(), &params);
    // A separate root is needed: the fixture's root has no manager and already holds a child named
    // Clip, so the first row would be refused there as a name conflict.
    const auto root = VFSDirectory::createRoot(fsm, m_volume.root(), L"/KESTO", VFS_FILE_TYPE_ROOT);

    struct Row {
        int type;
        const wchar_t* name;
        const wchar_t* realPath;
        // type_info cannot be copied into a table, so the class is kept as a type_index, which can
        // be copied and compared.
        std::type_index nodeClass;
        bool directory;
        bool isVirtual;
    };
    // All rows go into one root and stay there, so each name must be unique, while real paths may
    // repeat: types 2 and 4 both point to /KESTO/CLPR, as Clip and Sub. The numbers 0, 1, 17 and
    // 19 are missing because insert refuses them, as the next test shows.
    const Row rows[] = {
        {2, L"Clip", L"/KESTO/CLPR", typeid(VFSDirectory), true, true},
        {3, L"Edit", L"/KESTO/EDTR", typeid(VFSDirectory), true, true},
        {4, L"Sub", L"/KESTO/CLPR", typeid(VFSDirectory), true, true},
        {5, L"General", L"/General", typeid(VFSRealDirectory), true, false},
        {6, L"INDEX.XML", L"/KESTO/INDEX.XML", typeid(VFSRealFile), false, false},
        {7, L"DISCMETA.XML", L"/KESTO/DISCMETA.XML", typeid(VFSRealFile), false, false},
        {8, L"ALIAS.XML", L"/KESTO/ALIAS.XML", typeid(VFSRealFile), false, false},
        {9, L"ALIAS2.XML", L"/KESTO/INDEX.XML", typeid(VFSAliasListFile), false, true},
        {10, L"MEDIAPRO.XML", L"/KESTO/INDEX.XML", typeid(VFSMediaProfileFile), false, true},
        {11, L"SYSPRO.XML", L"/KESTO/INDEX.XML", typeid(VFSSystemProfileFile), false, true},
        {12, L"C0001.MXF", L"/KESTO/CLPR/C0001", typeid(VFSClipFile), false, true},
        {13, L"C0001M01.XML", L"/KESTO/CLPR/C0001/C0001M01.XML", typeid(VFSRealFileAttributePlus), false, false},
        {14, L"E0001E01.SMI", L"/KESTO/EDTR/E0001/E0001E01.SMI", typeid(VFSRealFile), false, false},
        {15, L"E0001M01.XML", L"/KESTO/EDTR/E0001/E0001M01.XML", typeid(VFSRealFile), false, false},
        {16, L"C0001S01.MXF", L"/KESTO/CLPR/C0001/C0001S01.MXF", typeid(VFSRealFile), false, false},
        {18, L"UserData", L"/General", typeid(VFSRealDirectory), true, false},
        {20, L"C0001M02.KLV", L"/KESTO/CLPR/C0001/C0001M02.KLV", typeid(VFSRealFileAttributePlus), false, false},
        {21, L"Component", L"/KESTO/CMPTR", typeid(VFSDirectory), true, true},
        {22, L"P0001.MXF", L"/KESTO/CMPTR/P0001/P0001A01.MXF", typeid(VFSRealFileAttributePlus), false, false},
        {23, L"DISCINFO.XML", L"/KESTO/INDEX.XML", typeid(VFSRealFile), false, false},
        {24, L"KESTO", L"/KESTO", typeid(VFSDirectory), true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        const auto node = root->insert(row.name, row.realPath, static_cast<VFSFileType>(row.type));
        // Stops the test on a null node, since the lines after it dereference the pointer.
        ASSERT_TRUE(node);
        // Compares the exact dynamic class, so an object of a class derived from the expected one
        // would not pass.
        EXPECT_EQ(std::type_index(typeid(*node)), row.nodeClass);
        EXPECT_EQ(node->getFileType(), row.type);
        EXPECT_EQ(node->isDirectory(), row.directory);
        EXPECT_EQ(node->isFile(), !row.directory);
        EXPECT_EQ(node->isVirtual(), row.isVirtual);
        EXPECT_EQ(node->isReal(), !row.isVirtual);
        EXPECT_FALSE(node->isRoot());
        EXPECT_FALSE(node->isCorrupt());
        EXPECT_EQ(node->getRealPath(), row.realPath);
        EXPECT_EQ(node->getParent(), root);
        EXPECT_EQ(node->getFSM(), fsm);
        EXPECT_EQ(node->getOskoRootPath(), m_volume.root());
        // Clip and Sub MXF files compute their find data when first listed.
        EXPECT_EQ(node->getFindData() == nullptr, row.type == 12 || row.type == 16);
        // The insert with a single name files it in both modes. This looks it up in arbitrary
        // mode, and the lookup of INDEX.XML after the loop uses canonical mode.
        EXPECT_EQ(root->find(row.name, kArbitrary, false), node);
    }
    const auto real = std::dynamic_pointer_cast<VFSRealFile>(root->find(L"INDEX.XML", kCanonical, false));
    ASSERT_TRUE(real);
    EXPECT_EQ(real->getRealPath(), L"/KESTO/INDEX.XML");
}

TEST_F(VfsNodeTest, InsertRefusalsLeaveTheDirectoryUnchanged)
{
    // Takes one name in each mode, C0001.MXF and Zed.MXF, for the conflict rows to run into.
    addClip(L"C0001", L"Zed");
    const auto before = entryNames(m_clip, kCanonical);
    const auto counter = m_clip->getNodeNameUpdate();

    struct Row {
        const wchar_t* canonical;
        const wchar_t* arbitrary;
        const wchar_t* realPath;
        int type;
        long code;
        const char* message;
    };
    // The first row clashes in the canonical name alone and the second in the arbitrary name
    // alone, so each check is seen separately. The name X is free, so the rows that use it can
    // fail only for their type.
    const Row rows[] = {
        {L"C0001.MXF", L"Other.MXF", L"/KESTO/CLPR/C0001", 12, OSKO_ERROR_INVALID_PARAMETER,
         "canonical file name conflict"},
        {L"C0002.MXF", L"Zed.MXF", L"/KESTO/CLPR/C0002", 12, OSKO_ERROR_INVALID_PARAMETER,
         "arbitrary file name conflict"},
        {L"X", L"X", L"/KESTO", 0, OSKO_ERROR_INTERNAL, "unknown node type"},
        {L"X", L"X", L"/KESTO", 1, OSKO_ERROR_INTERNAL, "unexpected node type: root"},
        {L"X", L"X", L"/KESTO", 17, OSKO_ERROR_INTERNAL, "undefined node type"},
        {L"X", L"X", L"/KESTO", 19, OSKO_ERROR_INTERNAL, "undefined node type"},
        {L"X", L"X", L"/KESTO", 25, OSKO_ERROR_INTERNAL, "undefined node type"},
        {L"X", L"X", L"/KESTO", -1, OSKO_ERROR_INTERNAL, "undefined node type"},
        // The real file behind the node is missing: its find data cannot be made.
        {L"C0009M01.XML", L"C0009M01.XML", L"/KESTO/CLPR/C0009/C0009M01.XML", 13, OSKO_ERROR_IO,
         "failed to find \"" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        // expectNodeError does not fit here, because it wants the whole bracketed message and the
        // last row gives just its beginning, up to the opening quote.
        try {
            m_clip->insert(row.canonical, row.arbitrary, row.realPath, static_cast<VFSFileType>(row.type));
            ADD_FAILURE() << "inserted";
        } catch (const SDKException& e) {
            EXPECT_EQ(e.error(), row.code);
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
        }
        // A refused insert must leave no trace in either mode. A node filed under its canonical
        // name before the arbitrary name was found taken would show up in this list.
        EXPECT_EQ(entryNames(m_clip, kCanonical), before);
        EXPECT_EQ(entryNames(m_clip, kArbitrary), std::vector<std::wstring>{L"Zed.MXF"});
        EXPECT_EQ(m_clip->getNodeNameUpdate(), counter);
    }
}

TEST_F(VfsNodeTest, ChildrenAreOrderedByCodeUnitsInEachMode)
{
    // A new directory starts its counter at 1, and each successful insert adds one, so the four
    // clips below bring it to 5.
    EXPECT_EQ(m_clip->getNodeNameUpdate(), 1u);
    const auto c3 = addClip(L"C0003", L"apple");
    const auto c1 = addClip(L"C0001", L"Zed");
    const auto c2 = addClip(L"C0002", L"Bob");
    const auto c10 = addClip(L"C0010", L"Bobby");
    EXPECT_EQ(m_clip->getNodeNameUpdate(), 5u);

    // The clips went in as 3, 1, 2, 10, so this order comes from sorting. In the arbitrary list,
    // Bob.MXF and Bobby.MXF first differ at the fourth character, where '.' (0x2E) is less than
    // 'b' (0x62).
    EXPECT_EQ(entryNames(m_clip, kCanonical),
              (std::vector<std::wstring>{L"C0001.MXF", L"C0002.MXF", L"C0003.MXF", L"C0010.MXF"}));
    // Upper case sorts before lower case; on a common prefix the shorter name comes first.
    EXPECT_EQ(entryNames(m_clip, kArbitrary),
              (std::vector<std::wstring>{L"Bob.MXF", L"Bobby.MXF", L"Zed.MXF", L"apple.MXF"}));

    EXPECT_EQ(c1->getName(kCanonical), L"C0001.MXF");
    EXPECT_EQ(c1->getName(kArbitrary), L"Zed.MXF");
    EXPECT_EQ(m_clip->find(L"C0003.MXF", kCanonical, false), c3);
    EXPECT_EQ(m_clip->find(L"apple.MXF", kArbitrary, false), c3);
    // The names of one mode are not found in the other.
    EXPECT_THROW(m_clip->find(L"apple.MXF", kCanonical, true), VFSNotFound);
    EXPECT_THROW(m_clip->find(L"C0003.MXF", kArbitrary, true), VFSNotFound);

    // insertNode files an existing node without a check or a counter change.
    const auto dir = std::static_pointer_cast<VFSDirectory>(m_clip);
    // Passing the parent to create does not file the node there. It is listed only after
    // insertNode, which enters it under both of its names.
    const auto extra = VFSClipFile::create(m_clip, L"C0000.MXF", L"Aaa.MXF", L"/KESTO/CLPR/C0000",
                                           VFS_FILE_TYPE_CLIP);
    dir->insertNode(extra);
    EXPECT_EQ(m_clip->getNodeNameUpdate(), 5u);
    EXPECT_EQ(m_clip->getSortedEntries(kCanonical).front(), extra);
    EXPECT_EQ(m_clip->getSortedEntries(kArbitrary).front(), extra);
    EXPECT_EQ(m_clip->find(L"Aaa.MXF", kArbitrary, false), extra);
    EXPECT_EQ(c2->getParent(), m_clip);
    EXPECT_EQ(c10->getRoot(), m_root);
    // Raises the counter by one, from 5 to 6. Code that files nodes with insertNode has to call
    // this itself if the change is to show in the counter.
    dir->renewNodeNameUpdate();
    EXPECT_EQ(m_clip->getNodeNameUpdate(), 6u);
}

TEST_F(VfsNodeTest, FindExactlyIgnoringCaseAndByWildcard)
{
    const auto c1 = addClip(L"C0001", L"Zed");
    const auto c2 = addClip(L"C0002", L"Bob");
    // This third child makes the pattern Zed* ambiguous: it matches Zed.MXF and ZedM01.XML. The
    // clip is expected because '.' sorts before 'M'.
    m_clip->insert(L"C0001M01.XML", L"ZedM01.XML", L"/KESTO/CLPR/C0001/C0001M01.XML",
                   VFS_FILE_TYPE_CLIP_NRT_META);

    struct Row {
        const wchar_t* name;
        _OSKO_NAMING_MODE mode;
        bool ignoreCase;
        std::shared_ptr<VFSNode> found; // empty: VFSNotFound
    };
    // With several matches, the first in the order of the given mode wins, so *.MXF finds
    // C0001.MXF in canonical mode but Bob.MXF, another node, in arbitrary mode. C000?.MXF fits
    // both clips and gives the first.
    const Row rows[] = {
        {L"C0001.MXF", kCanonical, false, c1},
        {L"c0001.mxf", kCanonical, false, nullptr},
        {L"c0001.mxf", kCanonical, true, c1},
        {L"*.MXF", kCanonical, false, c1}, // first in canonical order
        {L"*.MXF", kArbitrary, false, c2}, // Bob.MXF sorts first
        {L"*.mxf", kArbitrary, false, nullptr},
        {L"*.mxf", kArbitrary, true, c2},
        {L"C000?.MXF", kCanonical, false, c1},
        {L"C0002?MXF", kCanonical, true, nullptr}, // '?' never matches '.'
        {L"Zed*", kArbitrary, false, c1},
        {L"C9999.MXF", kCanonical, true, nullptr},
    };
    for (const auto& row : rows) {
        // Narrows the name one character at a time for the trace text, which works because the
        // names in the table are plain ASCII.
        SCOPED_TRACE(std::string(row.name, row.name + wcslen(row.name)));
        if (row.found) {
            EXPECT_EQ(m_clip->find(row.name, row.mode, row.ignoreCase), row.found);
        } else {
            EXPECT_THROW(m_clip->find(row.name, row.mode, row.ignoreCase), VFSNotFound);
        }
    }
    // An empty name counts as a wrong call rather than a failed search, so it raises an internal
    // error and not VFSNotFound.
    expectNodeError([&] { m_clip->find(L"", kCanonical, true); }, OSKO_ERROR_INTERNAL, "empty name");
}

TEST_F(VfsNodeTest, NamingModesOtherThanOneOrTwoAreRefused)
{
    const auto clip = addClip(L"C0001", L"Zed");
    for (const _OSKO_NAMING_MODE mode : {0, 3, -1}) {
        const std::string message = "naming mode = " + std::to_string(mode);
        expectNodeError([&] { clip->getName(mode); }, OSKO_ERROR_INTERNAL, message);
        expectNodeError([&] { m_clip->find(L"C0001.MXF", mode, false); }, OSKO_ERROR_INTERNAL, message);
        expectNodeError([&] { m_clip->getSortedEntries(mode); }, OSKO_ERROR_INTERNAL, message);
        expectNodeError([&] { m_clip->erase(L"C0001.MXF", mode, false); }, OSKO_ERROR_INTERNAL, message);
    }
    // The clip is still listed after three refused erase calls, although its name was right: the
    // mode is rejected before anything is removed.
    EXPECT_EQ(m_clip->getSortedEntries(kCanonical).size(), 1u);
}

TEST_F(VfsNodeTest, DirectoryOperationsOnAFileAreUnexpected)
{
    const auto file = addClip(L"C0001", L"Zed");
    // The directory calls are part of the common VFSNode interface, so they compile for a file
    // node and are refused at run time. Both forms of insert are covered. Each lambda has its own
    // type, hence the std::function elements.
    const std::function<void()> calls[] = {
        [&] { file->find(L"x", kCanonical, false); },
        [&] { file->erase(L"x", kCanonical, false); },
        [&] { file->getSortedEntries(kCanonical); },
        [&] { file->insert(L"x", L"y", L"/KESTO", VFS_FILE_TYPE_CLIP_DIRECTORY); },
        [&] { file->insert(L"x", L"/KESTO", VFS_FILE_TYPE_CLIP_DIRECTORY); },
        [&] { file->getNodeNameUpdate(); },
        [&] { file->receiveNodeNameUpdate(); },
    };
    for (const auto& call : calls)
        expectNodeError(call, OSKO_ERROR_INTERNAL, "unexpected operation");
}

TEST_F(VfsNodeTest, RenameReordersTheParent)
{
    const auto c1 = addClip(L"C0001", L"Alpha");
    const auto c2 = addClip(L"C0002", L"Beta");
    const auto counter = m_clip->getNodeNameUpdate();

    // Changes the arbitrary name alone. The parent must file the child anew, which moves it from
    // first place (Alpha before Beta) to last (Gamma after Beta), and must count one change. The
    // canonical order stays as it was.
    c1->setArbitraryName(L"Gamma.MXF");
    EXPECT_EQ(m_clip->getNodeNameUpdate(), counter + 1);
    EXPECT_EQ(entryNames(m_clip, kArbitrary), (std::vector<std::wstring>{L"Beta.MXF", L"Gamma.MXF"}));
    EXPECT_EQ(entryNames(m_clip, kCanonical), (std::vector<std::wstring>{L"C0001.MXF", L"C0002.MXF"}));
    EXPECT_EQ(m_clip->find(L"Gamma.MXF", kArbitrary, false), c1);
    EXPECT_THROW(m_clip->find(L"Alpha.MXF", kArbitrary, true), VFSNotFound);
    EXPECT_EQ(m_clip->find(L"C0001.MXF", kCanonical, false), c1);
    // The old name is free again.
    EXPECT_NO_THROW(addClip(L"C0003", L"Alpha"));

    // The root's arbitrary name is empty, and the refused rename leaves it so.
    expectNodeError([&] { m_root->setArbitraryName(L"x"); }, OSKO_ERROR_UNSUPPORTED_OPERATION,
                    "root cannot be renamed");
    EXPECT_EQ(m_root->getArbitraryName(), L"");
    EXPECT_EQ(c2->getArbitraryName(), L"Beta.MXF");
}

TEST_F(VfsNodeTest, EraseRemovesTheNodeFromBothModes)
{
    const auto c1 = addClip(L"C0001", L"Zed");
    const auto c2 = addClip(L"C0002", L"Bob");
    const auto counter = m_clip->getNodeNameUpdate();

    // The name is matched without regard to case in one mode, yet the node has to leave the lists
    // of both modes, with a single counter step.
    m_clip->erase(L"zed.mxf", kArbitrary, true);
    EXPECT_EQ(m_clip->getNodeNameUpdate(), counter + 1);
    EXPECT_EQ(entryNames(m_clip, kCanonical), std::vector<std::wstring>{L"C0002.MXF"});
    EXPECT_EQ(entryNames(m_clip, kArbitrary), std::vector<std::wstring>{L"Bob.MXF"});
    EXPECT_THROW(m_clip->find(L"C0001.MXF", kCanonical, true), VFSNotFound);
    // Both names are free again; the removed node lives on while held.
    EXPECT_NO_THROW(addClip(L"C0001", L"Zed"));
    EXPECT_EQ(c1->getCanonicalName(), L"C0001.MXF");

    EXPECT_THROW(m_clip->erase(L"C0009.MXF", kCanonical, true), VFSNotFound);
    // The two steps are the first erase and the insert that took the names again. The erase that
    // found nothing adds none.
    EXPECT_EQ(m_clip->getNodeNameUpdate(), counter + 2);

    // A rename may leave two children with one name; erasing one keeps the name taken by the other.
    c2->setArbitraryName(L"Zed.MXF");
    // At this point the new C0001.MXF and c2 are both called Zed.MXF in arbitrary mode. The erase
    // must pick out its own node among those with that name, or c2 would be lost from the
    // arbitrary lookup and the name would wrongly count as free.
    m_clip->erase(L"C0001.MXF", kCanonical, false);
    EXPECT_EQ(m_clip->find(L"Zed.MXF", kArbitrary, false), c2);
    expectNodeError([&] { addClip(L"C0005", L"Zed"); }, OSKO_ERROR_INVALID_PARAMETER,
                    "arbitrary file name conflict");
}

TEST_F(VfsNodeTest, CorruptNodeMakesTheRootCorrupt)
{
    const auto clip = addClip(L"C0001", L"Zed");
    const auto other = addClip(L"C0002", L"Bob");
    EXPECT_FALSE(m_root->isCorrupt());
    // An undamaged root has no find data. It appears once a node below is marked corrupt.
    EXPECT_EQ(m_root->getFindData(), nullptr);

    // The mark is set on the clip and on the root, but not on the Clip directory between them, nor
    // on the sibling.
    clip->setCorrupt();
    EXPECT_TRUE(clip->isCorrupt());
    EXPECT_TRUE(m_root->isCorrupt());
    EXPECT_FALSE(m_clip->isCorrupt());
    EXPECT_FALSE(other->isCorrupt());
    const auto rootData = m_root->getFindData();
    // The root's find data has an empty name, no attributes and size 0, but a creation time that
    // is filled in. Its value is not fixed, so the check is just for a year other than zero.
    ASSERT_NE(rootData, nullptr);
    EXPECT_EQ(rootData->FileName[0], L'\0');
    EXPECT_EQ(rootData->FileAttributes, 0u);
    EXPECT_EQ(rootData->FileSize, 0u);
    EXPECT_NE(rootData->CreationTime.Year, 0);
}

TEST_F(VfsNodeTest, NodesOutlivingTheirRootAnswerEmpty)
{
    const auto clip = addClip(L"C0001", L"Zed");
    // The root is its own parent, so a walk upwards has to end at isRoot. Waiting for a null
    // parent would loop for ever.
    EXPECT_EQ(m_root->getParent(), m_root);
    EXPECT_EQ(m_root->getRoot(), m_root);
    EXPECT_TRUE(m_root->isRoot());
    EXPECT_EQ(clip->getRoot(), m_root);
    EXPECT_EQ(clip->getOskoRootPath(), m_volume.root());
    EXPECT_EQ(clip->getFSM(), nullptr); // the root was made without a volume

    // Both pointers have to go, since m_clip alone would keep the clip's directory alive. The null
    // parent that follows shows that a child does not own its parent: whoever uses a node must
    // hold the tree as well.
    m_root.reset();
    m_clip.reset();
    EXPECT_EQ(clip->getParent(), nullptr);
    EXPECT_EQ(clip->getRoot(), nullptr);
    EXPECT_EQ(clip->getOskoRootPath(), L"");
    EXPECT_EQ(clip->getFSM(), nullptr);
    // Nothing to notify and nothing to mark: both pass quietly.
    EXPECT_NO_THROW(clip->setArbitraryName(L"New.MXF"));
    EXPECT_NO_THROW(clip->setCorrupt());
    EXPECT_TRUE(clip->isCorrupt());
}

// A rename stores the name and then re-sorts the parent, while a lookup locks the parent and then
// reads its children's names: run together they neither wait for each other nor disorder a list.
TEST_F(VfsNodeTest, RenamesAndLookupsRunTogether)
{
    const auto c1 = addClip(L"C0001", L"Alpha");
    const auto c2 = addClip(L"C0002", L"Beta");
    std::thread renamer([&] {
        for (int i = 0; i < 2000; ++i) {
            // The names alternate, starting with Gamma at i = 0. The last pass, i = 1999, is odd
            // and sets Alpha, so the final order is known however the threads interleave.
            c1->setArbitraryName(i % 2 == 0 ? L"Gamma.MXF" : L"Alpha.MXF");
            c1->setCorrupt();
        }
    });
    // A second rename in the same folder changes a name while the first one re-sorts.
    std::thread other([&] {
        for (int i = 0; i < 2000; ++i)
            c2->setArbitraryName(i % 2 == 0 ? L"Aaa.MXF" : L"Beta.MXF");
    });
    std::size_t found = 0;
    for (int i = 0; i < 2000; ++i) {
        // Each name the two threads assign ends in .MXF, so the pattern has a match at any moment.
        // The path lookup below uses the canonical name, which no rename touches, so it must give
        // c1 on every pass.
        found += m_clip->find(L"*.MXF", kArbitrary, true) != nullptr;
        found += findVFSNode(m_root, std::wstring(L"/Clip/C0001.MXF"), kCanonical) == c1;
    }
    // Both threads must end before the final names are compared and before the locals they
    // captured by reference go out of scope.
    renamer.join();
    other.join();
    // Two lookups in each of 2000 passes make 4000, so a single miss would show.
    EXPECT_EQ(found, 4000u);
    EXPECT_EQ(entryNames(m_clip, kArbitrary), (std::vector<std::wstring>{L"Alpha.MXF", L"Beta.MXF"}));
}

TEST_F(VfsNodeTest, ResolvesPathsFromAStartNode)
{
    const auto clip = addClip(L"C0001", L"MyClip");
    const auto index = m_root->insert(L"INDEX.XML", L"/KESTO/INDEX.XML", VFS_FILE_TYPE_INDEX);

    struct Row {
        std::vector<std::wstring> names;
        _OSKO_NAMING_MODE mode;
        std::shared_ptr<VFSNode> found;
    };
    // An empty list gives the start node itself. A name that is not found gives null here, where
    // find on a directory would throw VFSNotFound. MyClip.MXF is an arbitrary name, so it is not
    // found in canonical mode.
    const Row rows[] = {
        {{}, kCanonical, m_root},
        {{L"Clip"}, kCanonical, m_clip},
        {{L"Clip", L"C0001.MXF"}, kCanonical, clip},
        {{L"Clip", L"c0001.mxf"}, kCanonical, clip}, // second, case-blind try
        {{L"clip", L"myclip.mxf"}, kArbitrary, clip},
        {{L"Clip", L"MyClip.MXF"}, kCanonical, nullptr},
        {{L"Clip", L"C9999.MXF"}, kCanonical, nullptr},
        {{L"Nothing", L"C0001.MXF"}, kCanonical, nullptr},
        {{L"INDEX.XML"}, kArbitrary, index},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.names.size());
        EXPECT_EQ(findVFSNode(m_root, row.names, row.mode), row.found);
    }
    // Not every failure becomes null. INDEX.XML is found, but looking up x below a file is an
    // unexpected operation, and that error reaches the caller, as does the one for an empty name
    // within the list.
    expectNodeError([&] { findVFSNode(m_root, std::vector<std::wstring>{L"INDEX.XML", L"x"}, kCanonical); },
                    OSKO_ERROR_INTERNAL, "unexpected operation");
    expectNodeError([&] { findVFSNode(m_root, std::vector<std::wstring>{L"Clip", L"", L"x"}, kCanonical); },
                    OSKO_ERROR_INTERNAL, "empty name");

    // In the string form, a lone separator of either kind stands for the start node, not for the
    // root of the tree: from m_clip it gives m_clip.
    EXPECT_EQ(findVFSNode(m_root, std::wstring(L"/"), kCanonical), m_root);
    EXPECT_EQ(findVFSNode(m_clip, std::wstring(L"\\"), kCanonical), m_clip);
    // Unlike an empty list of names, an empty path string gives null and not the start node.
    EXPECT_EQ(findVFSNode(m_root, std::wstring(L""), kCanonical), nullptr);
    EXPECT_EQ(findVFSNode(m_root, std::wstring(L"/Clip/C0001.MXF"), kCanonical), clip);
    EXPECT_EQ(findVFSNode(m_root, std::wstring(L"\\Clip\\MyClip.MXF"), kArbitrary), clip);
    EXPECT_EQ(findVFSNode(nullptr, std::vector<std::wstring>{L"Clip"}, kCanonical), nullptr);
}

} // namespace
