// Operations on names through the volume API on a recorded volume: moving and deleting clips with
// the listings and MEDIAPRO.XML, hostile names, moves onto open files, the label, attributes, and
// user-data directories; the volume named through a link or by a relative path.
#include <sstream>
#include <string>

#include "../../../../platform/rvudf/tests/sound_blocks.h"
#include "volume_api_fixture.h"

namespace {

using namespace volume_api_test;

class VolumeOpsTest : public VolumeApiTest {};

bool opsHolds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(VolumeOpsTest, MoveAndDeleteChangeListingsAndMediapro)
{
    ASSERT_EQ(list(L"/Clip/*.MXF"), (std::set<std::wstring>{L"C0001.MXF", L"C0002.MXF"}));
    // A locked clip is not deleted.
    ASSERT_TRUE(api().setFileAttributes(0, L"/Clip/C0001.MXF", 0x01)) << why();
    EXPECT_FALSE(api().deleteFile(0, L"/Clip/C0001.MXF"));
    ASSERT_TRUE(api().setFileAttributes(0, L"/Clip/C0001.MXF", 0x80)) << why();
    ASSERT_TRUE(api().setFileAttributes(0, L"/Clip/C0002.MXF", 0x80)) << why();
    EXPECT_TRUE(api().moveFile(0, L"/Clip/C0002.MXF", L"/Clip/Moved.MXF")) << why();
    EXPECT_EQ(list(L"/Clip/*.MXF"), (std::set<std::wstring>{L"C0001.MXF", L"Moved.MXF"}));
    std::string mediapro = readAll(L"/MEDIAPRO.XML");
    EXPECT_TRUE(opsHolds(mediapro, "Moved")) << mediapro;

    EXPECT_TRUE(api().deleteFile(0, L"/Clip/C0001.MXF")) << why();
    EXPECT_EQ(list(L"/Clip/*.MXF"), (std::set<std::wstring>{L"Moved.MXF"}));
    mediapro = readAll(L"/MEDIAPRO.XML");
    EXPECT_FALSE(opsHolds(mediapro, "C0001")) << mediapro;
    EXPECT_TRUE(opsHolds(mediapro, "Moved"));
}

TEST_F(VolumeOpsTest, DeleteTakesOverSharingReadersOnly)
{
    ASSERT_TRUE(api().setFileAttributes(0, L"/Clip/C0001.MXF", 0x80)) << why();
    const OSKO_HANDLE strict = open(L"/Clip/C0001M01.XML", kRead, 1, kOpenExisting);
    ASSERT_NE(strict, -1) << why();
    EXPECT_FALSE(api().deleteFile(0, L"/Clip/C0001.MXF"));
    EXPECT_EQ(VolumeHandle::getLastError(), -8);
    EXPECT_TRUE(close(strict));

    const OSKO_HANDLE sharing = open(L"/Clip/C0001M01.XML", kRead, 7, kOpenExisting);
    ASSERT_NE(sharing, -1) << why();
    EXPECT_TRUE(api().deleteFile(0, L"/Clip/C0001.MXF")) << why();
    std::int64_t size = 0;
    EXPECT_FALSE(api().getFileSize(sharing, &size));
    EXPECT_EQ(VolumeHandle::getLastError(), -3011);
    EXPECT_TRUE(close(sharing));
}

TEST_F(VolumeOpsTest, HostileNamesFailWithoutTouchingAnything)
{
    const OSKO_HANDLE keep = open(L"/USERDATA/keep.txt", kWrite, 0, kOpenAlways);
    ASSERT_NE(keep, -1) << why();
    ASSERT_TRUE(close(keep));
    const std::set<std::string> before = tree(s_folder->path());
    for (const wchar_t* path : {L"/USERDATA/../x", L"/GENERAL/a/../../b", L"/USERDATA/a\\..\\..\\b"}) {
        SCOPED_TRACE(std::string(path, path + std::wcslen(path)));
        EXPECT_EQ(open(path, kWrite, 0, kOpenAlways), -1);
        EXPECT_EQ(VolumeHandle::getLastError(), -9);
        EXPECT_FALSE(api().deleteFile(0, path));
        EXPECT_EQ(VolumeHandle::getLastError(), -9);
        EXPECT_FALSE(api().moveFile(0, path, L"/USERDATA/y"));
        EXPECT_EQ(VolumeHandle::getLastError(), -9);
        EXPECT_FALSE(api().moveFile(0, L"/USERDATA/keep.txt", path));
        EXPECT_EQ(VolumeHandle::getLastError(), -9);
    }
    EXPECT_EQ(tree(s_folder->path()), before);
}

TEST_F(VolumeOpsTest, MovesRefusedByKindOrOpenTarget)
{
    const struct {
        const wchar_t* from;
        const wchar_t* to;
        long error;
    } cases[] = {
        {L"/Clip/C0001.MXF", L"/Component/P0001.MXF", -3005},
        {L"/INDEX.XML", L"/ALIAS.XML", -3005},
        {L"/Nowhere/a", L"/Clip/C0009.MXF", -9},
        {L"/Clip/C0001.MXF", L"/Nowhere/a", -9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from, c.from + std::wcslen(c.from)));
        EXPECT_FALSE(api().moveFile(0, c.from, c.to));
        EXPECT_EQ(VolumeHandle::getLastError(), c.error);
    }
    // A move onto the name of a clip whose file is open is refused before the writer is asked.
    const OSKO_HANDLE target = open(L"/Clip/C0002M01.XML", kRead, 7, kOpenExisting);
    ASSERT_NE(target, -1) << why();
    EXPECT_FALSE(api().moveFile(0, L"/Clip/C0001.MXF", L"/Clip/C0002.MXF"));
    EXPECT_EQ(VolumeHandle::getLastError(), -3010);
    EXPECT_TRUE(close(target));
    EXPECT_EQ(list(L"/Clip/*.MXF"), (std::set<std::wstring>{L"C0001.MXF", L"C0002.MXF"}));
}

TEST_F(VolumeOpsTest, UserDataFileReadOpenIsMovedByMoveFileButNotByMoveFileEx)
{
    const OSKO_HANDLE writer = open(L"/USERDATA/a.txt", kWrite, 0, kOpenAlways);
    ASSERT_NE(writer, -1) << why();
    std::uint32_t written = 0;
    EXPECT_TRUE(api().writeFile(writer, "abc", 3, &written));
    EXPECT_TRUE(close(writer));
    const OSKO_HANDLE reader = open(L"/USERDATA/a.txt", kRead, 7, kOpenExisting);
    ASSERT_NE(reader, -1) << why();
    EXPECT_FALSE(api().moveFileEx(0, L"/USERDATA/a.txt", L"/USERDATA/b.txt", 0));
    EXPECT_EQ(VolumeHandle::getLastError(), -3010);
    EXPECT_TRUE(api().moveFile(0, L"/USERDATA/a.txt", L"/USERDATA/b.txt")) << why();
    // The open entry moved with the file: the new name is now the one being read.
    EXPECT_EQ(open(L"/USERDATA/b.txt", kWrite, 0, kOpenExisting), -1);
    EXPECT_EQ(VolumeHandle::getLastError(), -3010);
    EXPECT_TRUE(close(reader));
    const std::set<std::wstring> names = list(L"/USERDATA/*");
    EXPECT_EQ(names.count(L"a.txt"), 0u);
    EXPECT_EQ(names.count(L"b.txt"), 1u);
}

TEST_F(VolumeOpsTest, VolumeLabelTakesTheGivenLength)
{
    wchar_t label[] = L"NEWLABEL";
    EXPECT_TRUE(api().setVolumeLabel(0, label, 4)) << why();
    wchar_t buffer[32] = {};
    std::uint32_t required = 0;
    EXPECT_TRUE(api().getVolumeLabel(0, buffer, 32, &required));
    EXPECT_EQ(std::wstring(buffer), L"NEWL");
    EXPECT_FALSE(api().setVolumeLabel(0, nullptr, 3));
    EXPECT_EQ(VolumeHandle::getLastError(), -5);
    // While a clip is recorded the label is refused; a user-data write does not refuse it.
    const OSKO_HANDLE user = open(L"/USERDATA/u.txt", kWrite, 0, kOpenAlways);
    ASSERT_NE(user, -1) << why();
    EXPECT_TRUE(api().setVolumeLabel(0, label, 8));
    EXPECT_TRUE(close(user));
    const OSKO_HANDLE clip = open(L"/Clip/C0100.MXF", kWrite, 0, 1);
    ASSERT_NE(clip, -1) << why();
    EXPECT_FALSE(api().setVolumeLabel(0, label, 8));
    EXPECT_EQ(VolumeHandle::getLastError(), -8);
}

TEST_F(VolumeOpsTest, AttributesLockClipsAndPassUserDataToTheWriter)
{
    std::uint32_t attributes = 0;
    EXPECT_TRUE(api().setFileAttributes(0, L"/Clip/C0001.MXF", 0x80)) << why();
    EXPECT_TRUE(api().getFileAttributes(0, L"/Clip/C0001.MXF", &attributes));
    EXPECT_EQ(attributes & 0x1, 0u);
    EXPECT_TRUE(api().setFileAttributes(0, L"/Clip/C0001.MXF", 0x1)) << why();
    EXPECT_TRUE(api().getFileAttributes(0, L"/Clip/C0001.MXF", &attributes));
    EXPECT_EQ(attributes & 0x1, 0x1u);
    // Neither bit: nothing happens.
    EXPECT_TRUE(api().setFileAttributes(0, L"/Clip/C0001.MXF", 0));
    EXPECT_TRUE(api().getFileAttributes(0, L"/Clip/C0001.MXF", &attributes));
    EXPECT_EQ(attributes & 0x1, 0x1u);
    // The locked clip's NRT metadata cannot be written.
    EXPECT_EQ(open(L"/Clip/C0001M01.XML", kWrite, 0, kOpenExisting), -1);
    EXPECT_EQ(VolumeHandle::getLastError(), -8);
    EXPECT_FALSE(api().setFileAttributes(0, L"/INDEX.XML", 0x1));
    EXPECT_EQ(VolumeHandle::getLastError(), -3005);
}

TEST_F(VolumeOpsTest, DirectoriesOnlyBelowUserDataAndGeneral)
{
    EXPECT_TRUE(api().createDirectory(0, L"/USERDATA/dir", nullptr)) << why();
    EXPECT_EQ(list(L"/USERDATA/*").count(L"dir"), 1u);
    EXPECT_TRUE(api().removeDirectory(0, L"/USERDATA/dir"));
    EXPECT_EQ(list(L"/USERDATA/*").count(L"dir"), 0u);
    EXPECT_FALSE(api().createDirectory(0, L"/Clip/dir", nullptr));
    EXPECT_EQ(VolumeHandle::getLastError(), -3005);
    EXPECT_FALSE(api().createDirectory(1, L"/USERDATA/dir", nullptr));
    EXPECT_EQ(VolumeHandle::getLastError(), -4);
}

// The recorded volume named through a link to its root and by a relative path whose ".." the
// system takes from that link: the free time is the same, a label, a rename and a recording
// through either answer and lay the volume out as the same steps through its own path do (no
// file's blocks dropped or moved), and the volume API opens it.
TEST_F(VolumeOpsTest, ALinkOrARelativePathNamesTheSameVolume)
{
    ASSERT_TRUE(api().closeVolume(0));
    const fs::path same = m_root.string() + "_same";
    fs::remove_all(same);
    fs::copy(s_master, same, fs::copy_options::recursive);
    const fs::path link = m_root.string() + "_link";
    fs::remove(link);
    fs::create_symlink(m_root, link);
    const fs::path relative = rvudf_testing::fromWorkingFolder((link / ".." / m_root.filename()).string());
    const auto volume = [](const std::string& args) { return shell(std::string(VNT_VOLUME) + " " + args); };
    const std::string layout = rvudf_testing::recordLayout(m_root);
    ASSERT_EQ(rvudf_testing::recordLayout(same), layout);
    const std::string recordable = volume("recordable " + quoted(m_root));
    EXPECT_NE(recordable.find("result=0x00000000 repair=0 frames="), std::string::npos) << recordable;
    EXPECT_EQ(volume("recordable " + quoted(link)), recordable);
    EXPECT_EQ(volume("recordable " + quoted(relative)), recordable);

    // Each step on the volume through a name, and on its copy through the copy's own path.
    const fs::path names[] = {link, relative};
    for (int step = 0; step < 2; ++step) {
        const std::string clip = "C0003"; // each step's rename gives it an alias id, so C0003 is free again
        for (const fs::path& named : {same, names[step]}) {
            SCOPED_TRACE(named.string());
            EXPECT_EQ(volume("label " + quoted(named) + " Foo" + std::to_string(step)), "result=0x00000000 repair=0\n");
            const std::string recorded =
                shell(std::string(VNT_RECORD_TOOL) + " --writer --volume " + quoted(named) + " " + quoted(s_stream));
            EXPECT_NE(recorded.find("result=0x00000000 repair=0 truncate=0 clip=" + clip + "\n"), std::string::npos)
                << recorded;
            EXPECT_EQ(volume("rename-clip " + quoted(named) + " " + clip + " Take" + std::to_string(step)),
                      "result=0x00000000 repair=0\n");
            EXPECT_EQ(shell(std::string(RVUDFCTL) + " check " + quoted(named)), "");
        }
        EXPECT_EQ(rvudf_testing::recordLayout(m_root), rvudf_testing::recordLayout(same));
    }
    // The recorded clips kept their blocks.
    std::istringstream before(layout);
    for (std::string line; std::getline(before, line);) {
        if (line.find("/C0001/") != std::string::npos || line.find("/C0002/") != std::string::npos) {
            EXPECT_NE(rvudf_testing::recordLayout(m_root).find(line + "\n"), std::string::npos) << line;
        }
    }

    ASSERT_EQ(api().createVolume(link.wstring().c_str(), &m_param), 0) << why();
    EXPECT_EQ(list(L"/Clip/*.MXF").size(), 4u);
}

TEST(VolumeMoveKinds, MovabilityByKind)
{
    const struct {
        const wchar_t* path;
        int move;
        int moveEx;
    } cases[] = {
        {L"/Clip/C0001.MXF", 0, 1},   {L"/Component/P0001.MXF", 0, 1}, {L"/Edit/E0001E01.SMI", 0, 1},
        {L"/USERDATA/a", 0, 0},       {L"/GENERAL/a", 0, 0},            {L"/Nowhere/a", 2, 2},
        {L"/INDEX.XML", 1, 1},        {L"/Clip/C0001M01.XML", 1, 1},
    };
    for (const auto& c : cases) {
        const FileNameManage name(c.path, false);
        SCOPED_TRACE(name.m_type);
        EXPECT_EQ(VolumeHandle::checkFileMoveKind(name), c.move);
        EXPECT_EQ(VolumeHandle::checkFileMoveExKind(name), c.moveEx);
    }
}

} // namespace
