// The folder and file operations of the free areas on an emulated volume: where they act, what
// they refuse (paths leaving the area, links out, overlong paths and names), and that a refusal
// touches nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQEAPI/UserDataFileIO.h>
#include <OSKOCOREAPI/Win32Shims.h>

#include "../../AnnulusFileIO/tests/emulated_volume.h"

namespace {

using NALOKQE::UserDataFileIO;

// Each byte becomes one wide character with no decoding, so this holds only for ASCII paths.
std::wstring udtWide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

bool udtExists(const std::string& path)
{
    // lstat looks at the entry itself, so a dangling link counts as existing, and a check for
    // absence also catches a link left behind.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Every name below folder, recursively, links not followed.
std::set<std::string> udtTree(const std::string& folder)
{
    // The set holds names only, not sizes, modes or contents, so a caller who cares about those
    // must check them apart. Each name keeps its newline, which does no harm as long as listings
    // are compared only with each other.
    std::set<std::string> names;
    std::string out;
    // The folder stands in single quotes for the shell, so its path must not hold one itself.
    // Without -L, find lists a link but does not descend into it.
    if (FILE* pipe = ::popen(("find '" + folder + "'").c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, pipe))
            names.insert(line);
        ::pclose(pipe);
    }
    return names;
}

// Gives each test a volume with both areas, KESTO/USERDATA and Dummies, and beside the volume's
// root a folder "outside" that no operation may reach.
class UserDataFoldersTest : public disc_test::EmulatedVolumeTest {
protected:
    void SetUp() override
    {
        EmulatedVolumeTest::SetUp();
        // The volume control keeps state for the whole process, so it is reset before and after
        // each test to keep one volume's state from reaching the next.
        RvfsCtrlVolume::resetProcessState();
        make({});
        ASSERT_EQ(std::system(("mkdir -p '" + m_root + "/KESTO/USERDATA' '" + m_root + "/KESTO/CLPR' '" + m_root +
                               "/KESTO/EDTR' '" + m_root + "/Dummies' '" + m_parent + "/outside'")
                                  .c_str()),
                  0);
        // The index of a volume without clips: the check takes the volume, as the areas' changes ask.
        std::ofstream(m_root + "/KESTO/INDEX.XML")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile xmlns=\"urn:schemas-merid:index:ver.2.00\" "
               "kestoId=\"00112233445566778899AABBCCDDEEFF\">\n<clipTable path=\"/KESTO/CLPR/\"/>\n"
               "<editlistTable path=\"/KESTO/EDTR/\"/>\n</indexFile>\n";
        m_area = m_root + "/KESTO/USERDATA/";
        m_wroot = udtWide(m_root);
    }
    void TearDown() override
    {
        RvfsCtrlVolume::resetProcessState();
        EmulatedVolumeTest::TearDown();
    }

    // Ends in a slash, so tests append a name directly. It is the area chosen by a final argument
    // of false; true chooses Dummies.
    std::string m_area;
    std::wstring m_wroot;
};

TEST_F(UserDataFoldersTest, FoldersGoToTheirAreaAndTheCreationMaskStays)
{
    // umask can only be read by setting it, so the old mask is kept here and put back below. That
    // second call returns the mask then in force: anything but 027 means a create changed it for
    // the process.
    const mode_t mask = ::umask(027);
    EXPECT_EQ(NALOKQE::CreateUserDataDirectory(m_wroot, L"A", nullptr, false), 0u);
    EXPECT_EQ(NALOKQE::CreateUserDataDirectory(m_wroot, L"B", nullptr, true), 0u);
    EXPECT_EQ(NALOKQE::CreateUserDataDirectory(m_wroot, L"B/C", nullptr, true), 0u);
    EXPECT_EQ(::umask(mask), 027u);
    EXPECT_TRUE(udtExists(m_area + "A"));
    EXPECT_TRUE(udtExists(m_root + "/Dummies/B/C"));
    // Each folder must also be missing from the other area, or a call that ignored its last
    // argument and wrote to both would pass.
    EXPECT_FALSE(udtExists(m_root + "/Dummies/A"));
    EXPECT_FALSE(udtExists(m_area + "B"));

    // A folder that already exists is refused, not taken as success.
    EXPECT_EQ(NALOKQE::CreateUserDataDirectory(m_wroot, L"A", nullptr, false), 0x8a000001u);
    EXPECT_EQ(NALOKQE::RemoveUserDataDirectory(m_wroot, L"B/C", true), 0u);
    EXPECT_FALSE(udtExists(m_root + "/Dummies/B/C"));
    EXPECT_EQ(NALOKQE::RemoveUserDataDirectory(m_wroot, L"B/C", true), 0x8a000002u);

    // A leading "/" names the area's top.
    EXPECT_EQ(NALOKQE::CreateUserDataDirectory(m_wroot, L"/D", nullptr, true), 0u);
    EXPECT_EQ(NALOKQE::MoveUserDataFile(m_wroot, L"/D", L"//E", true), 0u);
    EXPECT_TRUE(udtExists(m_root + "/Dummies/E"));
    EXPECT_EQ(NALOKQE::RemoveUserDataDirectory(m_wroot, L"/E", true), 0u);
    EXPECT_FALSE(udtExists(m_root + "/Dummies/E"));
    // The bare slash names the area's top itself, which is there already, so creating it fails
    // like any duplicate.
    EXPECT_EQ(NALOKQE::CreateUserDataDirectory(m_wroot, L"/", nullptr, true), 0x8a000001u);
}

TEST_F(UserDataFoldersTest, FilesAndFoldersMoveAndFilesAreDeletedAndLocked)
{
    file("KESTO/USERDATA/A/f", 10);
    EXPECT_EQ(NALOKQE::MoveUserDataFile(m_wroot, L"A/f", L"A/g", false), 0u);
    EXPECT_TRUE(udtExists(m_area + "A/g"));
    // A folder moves through the driver.
    EXPECT_EQ(NALOKQE::MoveUserDataFile(m_wroot, L"A", L"B", false), 0u);
    EXPECT_TRUE(udtExists(m_area + "B/g"));
    EXPECT_FALSE(udtExists(m_area + "A"));
    // A was renamed to B above, so this move has no source.
    EXPECT_EQ(NALOKQE::MoveUserDataFile(m_wroot, L"A", L"C", false), 0x8a000003u);

    EXPECT_EQ(NALOKQE::SetUserDataFileAttributes(m_wroot, L"B/g", FILE_ATTRIBUTE_READONLY, false), 0u);
    EXPECT_EQ(GetFileAttributesW(udtWide(m_area + "B/g").c_str()) & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(NALOKQE::SetUserDataFileAttributes(m_wroot, L"B/none", 0, false), 0x8a000005u);

    // The platform has no extended move.
    EXPECT_EQ(NALOKQE::MoveUserDataFileEx(m_wroot, L"B/g", L"B/h", 1, false), 0x8a000003u);
    EXPECT_TRUE(udtExists(m_area + "B/g"));

    // The file is still read-only from the step above, and its deletion is expected to succeed all
    // the same.
    EXPECT_EQ(NALOKQE::DeleteUserDataFile(m_wroot, L"B/g", false), 0u);
    EXPECT_FALSE(udtExists(m_area + "B/g"));
    EXPECT_EQ(NALOKQE::DeleteUserDataFile(m_wroot, L"B/g", false), 0x8a000004u);
}

// The codes tell which operation refused, not why: create ends in 1, remove in 2, move in 3,
// delete in 4 and attributes in 5, whatever is wrong with the path.
TEST_F(UserDataFoldersTest, PathsLeavingTheAreaAreRefusedAndTouchNothing)
{
    const std::string outside = m_parent + "/outside";
    file("../outside/victim", 4);
    ASSERT_EQ(::symlink(outside.c_str(), (m_area + "L").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/missing").c_str(), (m_area + "D").c_str()), 0);
    // Seen from USERDATA, the three steps up pass KESTO and the volume's root and end in m_parent,
    // so U/x would lie beside the volume.
    ASSERT_EQ(::symlink("../../..", (m_area + "U").c_str()), 0);
    file("KESTO/USERDATA/K/kept", 4);
    // Taken after the links and files are laid out, so any later difference comes from the calls
    // under test.
    const std::set<std::string> before = udtTree(m_parent);
    struct stat victim {};
    ASSERT_EQ(::stat((outside + "/victim").c_str(), &victim), 0);

    const std::wstring absolute = udtWide(outside + "/x");
    // Some of these, such as "./x" and "K/..", would stay inside the area and are still refused
    // for their form. The explicit length 5 keeps the embedded null; without it the string would
    // end at "K/x", an ordinary path.
    const std::wstring cases[] = {L"../x",  L"../../../outside/x", L"/../x", L"A/../../x", L".",   L"./x", L"",
                                  L"K/..", std::wstring(L"K/x\0y", 5),    L"L/x",     L"L",    L"D",  L"U/x",
                                  L"L/victim"};
    for (const std::wstring& path : cases) {
        const std::string shown(path.begin(), path.end());
        SCOPED_TRACE(shown);
        EXPECT_EQ(UserDataFileIO::makeFullPath(m_wroot, path, false), L"");
        EXPECT_EQ(NALOKQE::CreateUserDataDirectory(m_wroot, path, nullptr, false), 0x8a000001u);
        EXPECT_EQ(NALOKQE::RemoveUserDataDirectory(m_wroot, path, false), 0x8a000002u);
        // K/kept and K/moved are sound paths, so in both moves only the path under test can be the
        // cause of the refusal.
        EXPECT_EQ(NALOKQE::MoveUserDataFile(m_wroot, path, L"K/moved", false), 0x8a000003u);
        EXPECT_EQ(NALOKQE::MoveUserDataFile(m_wroot, L"K/kept", path, false), 0x8a000003u);
        EXPECT_EQ(NALOKQE::DeleteUserDataFile(m_wroot, path, false), 0x8a000004u);
        EXPECT_EQ(NALOKQE::SetUserDataFileAttributes(m_wroot, path, FILE_ATTRIBUTE_READONLY, false), 0x8a000005u);
        std::shared_ptr<UserDataFileIO> created;
        // Disposition 4 opens or creates, so a missing file alone would be no reason to fail.
        EXPECT_EQ(UserDataFileIO::createFile(m_wroot, path, 0xC0000000, 0, nullptr, 4, 0, nullptr, created, false),
                  0x8b000003u);
        EXPECT_EQ(created, nullptr);
    }
    // A path with a leading "/" is taken from the area's top, never from the host's.
    EXPECT_EQ(UserDataFileIO::makeFullPath(m_wroot, absolute, false), udtWide(m_area) + absolute.substr(1));
    EXPECT_EQ(udtTree(m_parent), before);
    struct stat after {};
    ASSERT_EQ(::stat((outside + "/victim").c_str(), &after), 0);
    // A read-only change made through L/victim would alter only the mode, which the comparison of
    // names cannot show.
    EXPECT_EQ(after.st_mode, victim.st_mode);
    // An area that is itself a link out is no area.
    ASSERT_EQ(std::system(("rm -rf '" + m_root + "/Dummies' && ln -s '" + outside + "' '" + m_root + "/Dummies'").c_str()),
              0);
    // The name x is harmless here; the refusal must come from the area's own folder. This step
    // replaces Dummies, so it has to follow the tree comparison.
    EXPECT_EQ(NALOKQE::CreateUserDataDirectory(m_wroot, L"x", nullptr, true), 0x8a000001u);
    EXPECT_FALSE(udtExists(outside + "/x"));
}

// A user-data file is opened as itself: a link in its place, even one to a file of the area, is
// never opened or written through, whatever the disposition.
TEST_F(UserDataFoldersTest, ALinkInPlaceOfAFileIsNeverWrittenThrough)
{
    const std::string target = file("KESTO/USERDATA/target.txt", 4);
    ASSERT_EQ(::symlink("target.txt", (m_area + "a.txt").c_str()), 0);
    // Create always, open existing, open always, truncate existing.
    for (const std::uint32_t disposition : {2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(disposition);
        std::shared_ptr<UserDataFileIO> created;
        EXPECT_EQ(UserDataFileIO::createFile(m_wroot, L"a.txt", 0xC0000000, 0, nullptr, disposition, 0, nullptr,
                                             created, false),
                  0x8b000003u);
        EXPECT_EQ(created, nullptr);
        struct stat info {};
        ASSERT_EQ(::lstat(target.c_str(), &info), 0);
        // Create always and truncate existing would have emptied the target through the link, so
        // the size of 4 shows it was not reached.
        EXPECT_EQ(info.st_size, 4);
    }
}

TEST_F(UserDataFoldersTest, OverlongPathsAndNamesEndInCodes)
{
    // Ends as 10000 one-letter levels, 19999 characters in all: every name is short and only the
    // whole is too long.
    std::wstring deep = L"a";
    for (int level = 1; level < 10000; ++level)
        deep += L"/a";
    EXPECT_EQ(NALOKQE::CreateUserDataDirectory(m_wroot, deep, nullptr, false), 0x8a000001u);
    EXPECT_EQ(NALOKQE::DeleteUserDataFile(m_wroot, deep, false), 0x8a000004u);

    // A folder's new name takes at most 64 bytes, its parent at most 1024: nothing is cut.
    ASSERT_EQ(NALOKQE::CreateUserDataDirectory(m_wroot, L"A", nullptr, false), 0u);
    EXPECT_EQ(NALOKQE::MoveUserDataFile(m_wroot, L"A", std::wstring(65, L'n'), false), 0x8a000003u);
    EXPECT_TRUE(udtExists(m_area + "A"));
    // A name of 65 cut to the limit would have appeared as 64 letters.
    EXPECT_FALSE(udtExists(m_area + std::string(64, 'n')));
    std::wstring longParent;
    // Each round adds 101 characters, so the loop stops after eleven at 1111, past the parent's
    // limit of 1024, while the new name B stays well within its own.
    while (longParent.size() < 1030)
        longParent += std::wstring(100, L'p') + L"/";
    EXPECT_EQ(NALOKQE::MoveUserDataFile(m_wroot, L"A", longParent + L"B", false), 0x8a000003u);
    EXPECT_TRUE(udtExists(m_area + "A"));
    // Exactly 64 is still accepted, which fixes the limit between 64 and 65.
    EXPECT_EQ(NALOKQE::MoveUserDataFile(m_wroot, L"A", std::wstring(64, L'n'), false), 0u);
    EXPECT_TRUE(udtExists(m_area + std::string(64, 'n')));
}

} // namespace
