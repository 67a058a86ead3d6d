// Damaged volumes: a recorded volume with one damage per row (a folder that is a link out of the
// volume, a FIFO in place of a management or settings file, a clip file replaced by something that
// is no file) goes through the check, the repair, the read-only view and an update. Whatever a row
// does, nothing outside the volume changes, nothing blocks (a block ends the test by its alarm),
// the index keeps its copies, and the volume ends refused or settled, never pending.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <OSKOWriter/VolumeFunctions.h>
#include <NALOKQE/VolumeChecker.h>
#include <VolumeManager/VolumeManager.h>

#include "../../../../../../platform/rvudf/tests/sound_blocks.h"
#include "../../../../OSKOReader/API/tests/reader_api_test_support.h"
#include "vnt_volume_in_process.h"
#include "volume_master.h"

namespace {

namespace fs = std::filesystem;
namespace support = reader_api_test;

constexpr unsigned kAlarmSeconds = 300;

// A step that blocks ends the test run here instead of hanging it.
extern "C" void damagedBlocked(int)
{
    static const char text[] = "\nblocked: a step of the damaged-volume test did not return\n";
    (void)!::write(2, text, sizeof text - 1);
    ::_exit(3);
}

// Path below root -> size and hash of its bytes ("dir" for a folder, "link" and its target for a
// link, "other" for another kind); the emulator's own folder is left out.
std::map<std::string, std::string> damagedSnapshot(const fs::path& root)
{
    std::map<std::string, std::string> out;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(root, error)))
        return out;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string relative = it->path().lexically_relative(root).string();
        const fs::file_status status = it->symlink_status(error);
        if (relative == ".rvudf") {
            it.disable_recursion_pending();
            continue;
        }
        if (fs::is_symlink(status))
            out[relative] = "link " + fs::read_symlink(it->path(), error).string();
        else if (fs::is_directory(status))
            out[relative] = "dir";
        else if (fs::is_regular_file(status))
            out[relative] = support::e2eDigest(it->path());
        else
            out[relative] = "other";
    }
    return out;
}

// The damages a row makes, each on the path given (below the copy of the volume).
using Damage = std::function<void(const fs::path& path, const fs::path& outside)>;

// The folder moved out of the volume, a link to it left in its place.
void linkOut(const fs::path& path, const fs::path& outside)
{
    const fs::path moved = outside / path.filename();
    fs::rename(path, moved);
    fs::create_symlink(moved, path);
}

// A folder made outside the volume, a link to it at path (where the volume has none).
void newLinkOut(const fs::path& path, const fs::path& outside)
{
    const fs::path made = outside / path.filename();
    fs::create_directories(made);
    support::e2eWrite(made / "kept.txt", "kept");
    fs::create_symlink(made, path);
}

void fifo(const fs::path& path, const fs::path&)
{
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

void folder(const fs::path& path, const fs::path&)
{
    fs::remove(path);
    fs::create_directories(path / "inner");
}

void socketFile(const fs::path& path, const fs::path&)
{
    fs::remove(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

void deviceLink(const fs::path& path, const fs::path&)
{
    fs::remove(path);
    fs::create_symlink("/dev/zero", path);
}

void linkLoop(const fs::path& path, const fs::path&)
{
    fs::remove(path);
    fs::create_symlink(path.filename(), path);
}

// The file moved out of the volume, a link to it left in its place.
void fileLinkOut(const fs::path& path, const fs::path& outside)
{
    const fs::path moved = outside / path.filename();
    fs::copy_file(path, moved);
    fs::remove(path);
    fs::create_symlink(moved, path);
}

// A file made outside the volume, a link to it at path.
void newFileLinkOut(const fs::path& path, const fs::path& outside)
{
    const fs::path made = outside / ("target of " + path.filename().string());
    support::e2eWrite(made, "a file outside the volume");
    fs::create_symlink(made, path);
}

struct Row {
    const char* name;
    const char* damaged;  // the path damaged, below the volume
    Damage damage;
    const char* update;   // vnt_volume COMMAND and its arguments after the volume
    const char* checked;  // the check's result before any repair
    const char* updated;  // the update's result
    const char* settled;  // the check's result after the update and a repair
    bool unchanged;       // the update changes nothing in the volume
    const char* clip;     // the clip whose files the damage may cost ("C0002" in mode 1), or null
    const char* repaired = nullptr; // check --repair's answer when it is not the check's
};

const char* const kOk = "0x00000000";
const char* const kPending = "0x87000004";  // what the repair settles
const char* const kItemFile = "0x87000005"; // an item's file that is no file: left with the item
const char* const kRefused = "0x87000006";  // a folder the check cannot list
const char* const kFolderStep = "0x87000009";

// The check's line on a user's folder (a path below the root) in the folder of a sound item, which
// it leaves until it is moved out by hand.
// "PATH is a folder, not one of clip C0002's files (the clip is sound)" and how it is settled.
std::string userFolderLine(const std::string& path, bool empty = false)
{
    const std::string contents = path.substr(6, 4);
    const std::string kind = contents == "CLPR" ? "clip" : contents == "EDTR" ? "edit list" : "component";
    const std::size_t id = path.find('/', 6) + 1;
    const std::string what = path + " is a folder, not one of " + kind + " " + path.substr(id, path.find('/', id) - id) +
                             "'s files (the " + kind + " is sound): ";
    if (empty)
        return what + "it is empty, and the repair removes it";
    return what + "move it out of the " + kind + "'s folder by hand; the repair leaves it, and a deletion or rename of "
                  "the " + kind + " is refused until then";
}
const char* const kNoDriver = "0x88000010"; // the disc driver does not answer for the volume

// Each row makes one damage. The master volume: C5000 (alias "Take One", in the edit list
// E0001) and C0002, each of two seconds.
const std::vector<Row>& damagedRows()
{
    static const std::vector<Row> rows = {
        // Folders that lead out of the volume: refused by the check and by every update.
        {"ClprLinkOutDeleteClip", "KESTO/CLPR", linkOut, "delete-clip C0002", kRefused, kRefused, kRefused, true, nullptr},
        {"ClprLinkOutLockClip", "KESTO/CLPR", linkOut, "lock-clip C0002 on", kRefused, kRefused, kRefused, true, nullptr},
        {"ClprLinkOutRecording", "KESTO/CLPR", linkOut, "", kRefused, nullptr, kRefused, true, nullptr},
        {"EdtrLinkOutDeleteEdl", "KESTO/EDTR", linkOut, "delete-edl E0001", kRefused, kRefused, kRefused, true, nullptr},
        {"EdtrLinkOutRewriteEdl", "KESTO/EDTR", linkOut, "rewrite-edl E0001 @edl", kRefused, kRefused, kRefused, true, nullptr},
        {"EdtrLinkOutDeleteClipWithEdl", "KESTO/EDTR", linkOut, "delete-clip 'Take One'", kRefused, kRefused, kRefused, true, nullptr},
        {"CmptrLinkOutLabel", "KESTO/CMPTR", newLinkOut, "label Outside", kRefused, kRefused, kRefused, true, nullptr},
        {"CmptrLinkOutComponent", "KESTO/CMPTR", newLinkOut, "component P0001 @sound", kRefused, nullptr, kRefused, true, nullptr},
        {"UserdataLinkOutMkdir", "KESTO/USERDATA", linkOut, "userdata mkdir /dir2", kRefused, nullptr, kRefused, true, nullptr},
        {"KestoLinkOutLabel", "KESTO", linkOut, "label Outside", kRefused, kRefused, kRefused, true, nullptr},
        {"ClipFolderLinkOutDeleteClip", "KESTO/CLPR/C0002", linkOut, "delete-clip C0002", kRefused, kRefused, kRefused, true, nullptr},
        {"ClipFolderLinkOutRename", "KESTO/CLPR/C0002", linkOut, "rename-clip C0002 C0003", kRefused, kRefused, kRefused, true, nullptr},
        {"EdlFolderLinkOutDeleteClip", "KESTO/EDTR/E0001", linkOut, "delete-clip 'Take One'", kRefused, kRefused, kRefused, true, nullptr},
        // FIFOs in place of the management and settings files: nothing waits on them.
        {"AliasFifoRename", "KESTO/ALIAS.XML", fifo, "rename-clip C0002 'Take Two'", kPending, kOk, kOk, false, nullptr, kOk},
        // A disc driver that cannot read its settings takes no update: refused before anything
        // changes (a deletion would stop half way, and no repair could open the volume after it).
        {"SettingsFifoLabel", ".rvudf/volume.conf", fifo, "label Settings", kNoDriver, kNoDriver, kNoDriver, true, nullptr},
        {"SettingsFifoRecording", ".rvudf/volume.conf", fifo, "", kNoDriver, nullptr, kNoDriver, true, nullptr},
        {"SettingsFifoDeleteClip", ".rvudf/volume.conf", fifo, "delete-clip C0002", kNoDriver, kNoDriver, kNoDriver, true, nullptr},
        {"SettingsFifoLockClip", ".rvudf/volume.conf", fifo, "lock-clip C0002 on", kNoDriver, kNoDriver, kNoDriver, true, nullptr},
        // A clip file replaced: deleting the clip removes what stands there without following it.
        {"ClipFileFifoDelete", "KESTO/CLPR/C0002/C0002A02.MXF", fifo, "delete-clip C0002", kItemFile, kOk, kOk, false, "C0002"},
        {"ClipFileSocketDelete", "KESTO/CLPR/C0002/C0002A02.MXF", socketFile, "delete-clip C0002", kItemFile, kOk, kOk, false, "C0002"},
        {"ClipFileDeviceLinkDelete", "KESTO/CLPR/C0002/C0002A02.MXF", deviceLink, "delete-clip C0002", kItemFile, kOk, kOk, false, "C0002"},
        {"ClipFileLinkLoopDelete", "KESTO/CLPR/C0002/C0002A02.MXF", linkLoop, "delete-clip C0002", kItemFile, kOk, kOk, false, "C0002"},
        {"ClipFileLinkOutDelete", "KESTO/CLPR/C0002/C0002V01.MXF", fileLinkOut, "delete-clip C0002", kItemFile, kOk, kOk, false, "C0002"},
        {"ClipInfoFifoDelete", "KESTO/CLPR/C0002/C0002M01.XML", fifo, "delete-clip C0002", kItemFile, kOk, kOk, false, "C0002"},
        // A folder in place of a file is refused before anything changes.
        {"ClipFileFolderDelete", "KESTO/CLPR/C0002/C0002A02.MXF", folder, "delete-clip C0002", kItemFile, kFolderStep, kItemFile, true, "C0002"},
        {"EdlFileFolderDeleteClip", "KESTO/EDTR/E0001/E0001M01.XML", folder, "delete-clip 'Take One'", kItemFile, kFolderStep, kItemFile, true, nullptr},
        {"EdlFileFolderDeleteEdl", "KESTO/EDTR/E0001/E0001M01.XML", folder, "delete-edl E0001", kItemFile, kFolderStep, kItemFile, true, nullptr},
    };
    return rows;
}

class DamagedVolumeTest : public ::testing::TestWithParam<std::size_t> {
protected:
    // Recorded once: two clips, C0001 renamed to an alias (its id becomes C5000) and listed in an
    // edit list; or copied from the run's master (volume_master.h).
    static void SetUpTestSuite()
    {
        // Every suite of this file takes the same master.
        if (s_folder)
            return;
        startProcess();
        if (!volume_master::take(volume_master::shared(), s_folder->path(), kMasterParts))
            makeMaster();
    }
    // The master goes with the process (the next suite takes it).
    static void TearDownTestSuite() {}

    static void startProcess()
    {
        // The tools started here run many times: their leaks are checked by their own tests.
        const char* options = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", ((options ? std::string(options) + ":" : std::string()) + "detect_leaks=0").c_str(), 1);
        // The libraries as vnt_volume starts them: its commands run in this process.
        EXPECT_TRUE(vntVolumeStartLibraries());
        ::signal(SIGALRM, damagedBlocked);
        s_folder = std::make_unique<klvmxf_testing::TemporaryFolder>();
        s_master = s_folder->path() / "master";
        s_stream = s_folder->path() / "hd.rewrap.mxf";
    }
    // The master and what the rows take beside it (the stream recorded, the edit list, a component
    // stream and C0002's M01.XML).
    static constexpr std::array<const char*, 5> kMasterParts{"master", "hd.rewrap.mxf", "edl.smi", "sound.mxf",
                                                             "nrt.xml"};
    static void makeMaster()
    {
        support::e2eMakeVolume(s_master, RVUDFCTL, VNT_VOLUME);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(support::e2eWriteHdStream(*s_folder, VNT_REWRAP_TOOL), s_stream);
        for (int clip = 0; clip < 2; ++clip) {
            support::e2eRecord(s_master, VNT_RECORD_TOOL, s_stream);
            if (HasFatalFailure())
                return;
        }
        ASSERT_EQ(tool(s_master, "rename-clip C0001 'Take One'"), "result=0x00000000 repair=0\n");
        support::e2eWrite(s_folder->path() / "edl.smi", editList());
        fs::copy_file(s_master / "KESTO/CLPR/C5000/C5000A01.MXF", s_folder->path() / "sound.mxf");
        fs::copy_file(s_master / "KESTO/CLPR/C0002/C0002M01.XML", s_folder->path() / "nrt.xml");
        ASSERT_EQ(tool(s_master, "rewrite-edl '' @edl --mode 1"), "result=0x00000000 repair=0 edl=E0001\n");
        ASSERT_TRUE(fs::is_directory(s_master / "KESTO/EDTR/E0001"));
        ASSERT_TRUE(fs::is_regular_file(s_master / "KESTO/ALIAS.BUP"));
        ASSERT_EQ(checkLine(s_master, false), kOk);
    }

    // vnt_volume COMMAND R ARGS (@edl, @sound and @nrt name the edit list, a component stream and
    // C0002's M01.XML beside the volumes) run in this process (vnt_volume_in_process.h), its last
    // line; a command that waits ends the run by the alarm.
    static std::string tool(const fs::path& root, const std::string& commandAndArgs)
    {
        return lastLine(toolOutput(root, commandAndArgs));
    }
    // The same, its whole output (standard error, then standard output).
    static std::string toolOutput(const fs::path& root, const std::string& commandAndArgs)
    {
        std::vector<std::string> words = vnt_in_process::shellWords(commandAndArgs);
        words.insert(words.begin() + std::min<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(words.size())),
                     root.string());
        for (std::string& word : words)
            for (const auto& input : {std::make_pair("@edl", "edl.smi"), std::make_pair("@sound", "sound.mxf"),
                                      std::make_pair("@nrt", "nrt.xml")})
                if (word == input.first)
                    word = (s_folder->path() / input.second).string();
        return vnt_in_process::vntVolume(words, kAlarmSeconds).both();
    }
    static std::string record(const fs::path& root)
    {
        return lastLine(support::shellOutput("timeout 300 " + std::string(VNT_RECORD_TOOL) + " --writer --volume " +
                                             support::e2eQuoted(root) + " " + support::e2eQuoted(s_stream)));
    }
    static std::string lastLine(const std::string& out)
    {
        const std::size_t last = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
        return last == std::string::npos || out.size() < 2 ? out : out.substr(last + 1);
    }
    // The check's result (and with repair, that of check --repair) in this process, as hex.
    static std::string checkLine(const fs::path& root, bool repair)
    {
        std::uint32_t result = 0;
        ::alarm(kAlarmSeconds);
        try {
            OSKOWriter::CheckVolume(root.wstring(), false, &result);
            if (repair && (result == 0 || result == 0x87000004)) {
                const NALOKQE::VolumeManagerStatus status = NALOKQE::RepairVolume(root.wstring(), false);
                result = result == 0 ? result : status.result;
            }
        } catch (const OSKOWriterException& e) {
            result = e.resultCode();
        }
        ::alarm(0);
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
        return text;
    }
    // The view opens the volume in naming mode 1 and reads the head of each clip it lists: the
    // clips it could not read ("" when it did not open).
    static std::string viewUnreadable(const fs::path& root, bool& opened)
    {
        ::alarm(kAlarmSeconds);
        const OSKO_HANDLE volume = support::e2eOpen(root, 1);
        opened = volume != -1;
        std::string unreadable;
        if (opened) {
            // The names the listing gives, however it ends.
            std::vector<std::wstring> names;
            _OSKO_FIND_DATA found{};
            const OSKO_HANDLE search = OSKO_FindFirstFile(volume, L"/Clip/*.MXF", &found);
            if (search != -1) {
                do
                    names.push_back(found.FileName);
                while (names.size() < 100 && OSKO_FindNextFile(search, &found));
                OSKO_FindClose(search);
            }
            for (const std::wstring& name : names) {
                const std::wstring path = L"/Clip/" + name;
                const OSKO_HANDLE file =
                    OSKO_CreateFile(volume, path.c_str(), 0x80000000u, 1, nullptr, 3, 0, nullptr);
                std::vector<char> head(65536);
                std::uint32_t got = 0;
                if (file == -1 ||
                    !OSKO_ReadFile(file, head.data(), static_cast<std::uint32_t>(head.size()), &got) || got == 0)
                    unreadable += support::e2eNarrow(name) + " ";
                if (file != -1)
                    OSKO_CloseHandle(file);
            }
            OSKO_CloseVolume(volume);
        }
        ::alarm(0);
        return unreadable;
    }
    // Six frames of C5000.
    static std::string editList()
    {
        const std::string index = support::e2eRead(s_master / "KESTO/INDEX.XML");
        std::smatch umid;
        if (!std::regex_search(index, umid, std::regex("<clip [^>]*clipId=\"C5000\"[^>]*umid=\"([0-9A-F]+)\"")) &&
            !std::regex_search(index, umid, std::regex("<clip [^>]*umid=\"([0-9A-F]+)\"[^>]*clipId=\"C5000\""))) {
            ADD_FAILURE() << "no C5000 in " << index;
            return {};
        }
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil umid=\"060A2B340101010501010D4313" +
               std::string(38, 'A') +
               "\" xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\">\n<body>\n<par>\n"
               "<ref src=\"urn:smpte:umid:060A2B34010101050101" + umid[1].str() +
               "\" clipBegin=\"smpte-25=00:00:00:00\" clipEnd=\"smpte-25=00:00:00:06\" "
               "begin=\"smpte-25=00:00:00:00\"/>\n</par>\n</body>\n</smil>\n";
    }

    // A fresh copy of the master, and beside it the folder outside the volume with a sentinel.
    static fs::path freshVolume(fs::path& outside)
    {
        const fs::path root = support::e2eCopyVolume(s_master, *s_folder, "volume");
        outside = s_folder->path() / "outside";
        fs::remove_all(outside);
        fs::create_directories(outside / "sentinel");
        support::e2eWrite(outside / "sentinel" / "C0002C01.SMI", "a file outside the volume");
        return root;
    }
    // The index keeps both its copies, and the clip no row damages is whole (inside: the volume's
    // snapshot before).
    static void expectIndexAndUndamagedClip(const fs::path& root, const fs::path& kesto,
                                            const std::map<std::string, std::string>& inside)
    {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kesto / "INDEX.XML")));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kesto / "INDEX.BUP")));
        const auto now = damagedSnapshot(root);
        for (const auto& entry : inside)
            if (entry.first.rfind("KESTO/CLPR/C5000", 0) == 0) {
                EXPECT_EQ(now.count(entry.first) ? now.at(entry.first) : "missing", entry.second) << entry.first;
            }
    }

    static std::unique_ptr<klvmxf_testing::TemporaryFolder> s_folder;
    static fs::path s_master;
    static fs::path s_stream;
};

std::unique_ptr<klvmxf_testing::TemporaryFolder> DamagedVolumeTest::s_folder;
fs::path DamagedVolumeTest::s_master;
fs::path DamagedVolumeTest::s_stream;

TEST_P(DamagedVolumeTest, IsRefusedOrSettledAndNothingOutsideChanges)
{
    const Row& row = damagedRows().at(GetParam());
    fs::path outside;
    const fs::path root = freshVolume(outside);
    row.damage(root / row.damaged, outside);
    if (HasFatalFailure())
        return;
    const auto outsideBefore = damagedSnapshot(outside);
    const auto inside = damagedSnapshot(root);

    EXPECT_EQ(checkLine(root, false), row.checked) << "check";
    const std::string repaired = checkLine(root, true);
    EXPECT_EQ(repaired, row.repaired ? row.repaired : row.checked) << "check --repair";
    // The view reads every clip but the damaged one; it may refuse the volume only when its KESTO or
    // clip folder is what is damaged (a damaged edit-list folder costs the edit lists only).
    bool opened = false;
    const std::string unreadable = viewUnreadable(root, opened);
    const std::string damaged = row.damaged;
    if (damaged != "KESTO" && damaged != "KESTO/CLPR") {
        EXPECT_TRUE(opened) << "the view does not open the volume";
    }
    if (opened) {
        EXPECT_EQ(unreadable.find("C5000"), std::string::npos) << unreadable;
        if (row.clip == nullptr) {
            EXPECT_EQ(unreadable, "");
        }
    }

    const std::string updated = *row.update ? tool(root, row.update) : record(root);
    if (row.updated != nullptr) {
        EXPECT_EQ(updated.substr(0, 17), std::string("result=") + row.updated) << updated;
    } else {
        EXPECT_EQ(updated.find("result=0x00000000"), std::string::npos) << updated;
        EXPECT_NE(updated.find("result=0x"), std::string::npos) << "no answer (blocked?): " << updated;
    }
    if (row.unchanged) {
        EXPECT_EQ(damagedSnapshot(root), inside) << "the refused update changed the volume";
    }
    EXPECT_EQ(checkLine(root, true), row.settled) << "check --repair after the update";
    EXPECT_EQ(checkLine(root, false), row.settled) << "check after the update";
    rvudf_testing::expectSoundBlocks(root.string());

    EXPECT_EQ(damagedSnapshot(outside), outsideBefore) << "changed outside the volume";
    expectIndexAndUndamagedClip(root, fs::is_symlink(root / "KESTO") ? outside / "KESTO" : root / "KESTO", inside);
}

// Makes the master of a run for the shards that follow (the CTest fixture of tools.cmake); without
// VNT_VOLUME_MASTER there is nothing to do.
class DamagedVolumeMaster : public DamagedVolumeTest {
protected:
    static void SetUpTestSuite() {}
};

TEST_F(DamagedVolumeMaster, IsMadeForTheRun)
{
    const fs::path shared = volume_master::shared();
    if (shared.empty())
        GTEST_SKIP() << "VNT_VOLUME_MASTER is not set";
    // Made anew, never copied from the master of an earlier run.
    startProcess();
    makeMaster();
    ASSERT_FALSE(HasFatalFailure());
    volume_master::publish(s_folder->path(), shared, kMasterParts);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedVolumeTest, ::testing::Range<std::size_t>(0, damagedRows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(damagedRows()[info.param].name);
                         });

// The names of the files an update writes, in KESTO and in an item's folder, under their new copy
// ("~") and set-aside ("$") names, each taken by a link out of the volume, a FIFO or a folder,
// then met by an update that writes that name and by the repair. Nothing is written through the
// entry or waits on it; the check reports it; the repair removes a link or FIFO without following
// it, and leaves a folder, which keeps the volume refused (in KESTO) or its item (in an item's
// folder) as reported.
struct NameRow {
    std::string name;
    std::string damaged; // below the volume
    Damage damage;
    std::string said;    // the start of the check's line on it
    std::string update;  // vnt_volume COMMAND and its arguments after the volume
    const char* checked; // the check's result before anything else
    const char* updated; // the update's result, which leaves the volume as it was; null: any
    const char* settled; // check --repair's, then the check's, result after the update
};

const std::vector<NameRow>& nameRows()
{
    static const std::vector<NameRow> rows = [] {
        const struct {
            const char* shown;
            const char* folder;
            const char* file;
            const char* update;
        } files[] = {
            {"IndexXml", "KESTO/", "INDEX.XML", "rename-clip C0002 C0003"},
            {"IndexBup", "KESTO/", "INDEX.BUP", "rename-clip C0002 C0003"},
            {"AliasXml", "KESTO/", "ALIAS.XML", "rename-clip C0002 'Take Two'"},
            {"AliasBup", "KESTO/", "ALIAS.BUP", "rename-clip C0002 'Take Two'"},
            {"DiscMeta", "KESTO/", "DISCMETA.XML", "label New"},
            {"ClipInfo", "KESTO/CLPR/C0002/", "C0002C01.SMI", "rename-clip C0002 C0003"},
            {"ClipMeta", "KESTO/CLPR/C0002/", "C0002M01.XML", "rewrite-nrt C0002 @nrt"},
            {"EdlFile", "KESTO/EDTR/E0001/", "E0001E01.SMI", "rewrite-edl E0001 @edl"},
            {"EdlMeta", "KESTO/EDTR/E0001/", "E0001M01.XML", "rewrite-edl E0001 @edl"},
        };
        const struct {
            const char* shown;
            Damage damage;
            const char* said;
            bool folder;
        } kinds[] = {{"LinkOut", newFileLinkOut, " is a link, not a file: the repair removes it", false},
                     {"Fifo", fifo, " is a FIFO, not a file: the repair removes it", false},
                     {"Folder", folder, " is a folder, not a file: the repair leaves it", true}};
        std::vector<NameRow> made;
        for (const auto& file : files) {
            const bool kesto = std::strcmp(file.folder, "KESTO/") == 0;
            for (const char* prefix : {"~", "$"}) {
                for (const auto& kind : kinds) {
                    NameRow row;
                    row.name = std::string(*prefix == '~' ? "New" : "SetAside") + file.shown + kind.shown;
                    row.damaged = std::string(file.folder) + prefix + file.file;
                    row.damage = kind.damage;
                    row.said = row.damaged + kind.said;
                    row.update = file.update;
                    if (!kind.folder) {
                        // Pending: every update refuses until the repair has removed it.
                        row.checked = kPending;
                        row.updated = kPending;
                        row.settled = kOk;
                    } else if (kesto) {
                        // No update could be settled after it: none starts.
                        row.checked = kRefused;
                        row.updated = kRefused;
                        row.settled = kRefused;
                    } else {
                        // Beside the files of its sound item, no part of it: left to be moved out of
                        // the volume by hand; an update of the item fails without writing into it, or
                        // takes it along with the item.
                        row.said = userFolderLine(row.damaged);
                        row.checked = kItemFile;
                        row.updated = nullptr;
                        row.settled = kItemFile;
                    }
                    made.push_back(row);
                }
            }
        }
        return made;
    }();
    return rows;
}

class DamagedNameTest : public DamagedVolumeTest {
};

TEST_P(DamagedNameTest, NothingIsWrittenThroughItNorWaitsOnIt)
{
    const NameRow& row = nameRows().at(GetParam());
    fs::path outside;
    const fs::path root = freshVolume(outside);
    const fs::path damaged = root / row.damaged;
    row.damage(damaged, outside);
    if (HasFatalFailure())
        return;
    const auto outsideBefore = damagedSnapshot(outside);
    const auto inside = damagedSnapshot(root);

    EXPECT_EQ(checkLine(root, false), row.checked) << "check";
    const std::vector<std::wstring> said = VolumeChecker(root.wstring()).entriesNotFiles();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(support::e2eNarrow(said[0]).substr(0, row.said.size()), row.said);
    const std::string updated = tool(root, row.update);
    EXPECT_NE(updated.find("result=0x"), std::string::npos) << "no answer (blocked?): " << updated;
    if (row.updated != nullptr) {
        EXPECT_EQ(updated.substr(0, 17), std::string("result=") + row.updated) << updated;
        EXPECT_EQ(damagedSnapshot(root), inside) << "the refused update changed the volume";
    }
    EXPECT_EQ(checkLine(root, true), row.settled) << "check --repair after the update";
    EXPECT_EQ(checkLine(root, false), row.settled) << "check after the update";
    rvudf_testing::expectSoundBlocks(root.string());

    EXPECT_EQ(damagedSnapshot(outside), outsideBefore) << "changed outside the volume";
    std::error_code error;
    if (row.settled == kOk) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(damaged, error))) << "not removed";
    } else {
        // Left as it was, in its item's folder wherever the update took that.
        const std::string inner = damaged.filename().string() + "/inner";
        const auto now = damagedSnapshot(root);
        EXPECT_TRUE(std::any_of(now.begin(), now.end(), [&inner](const auto& entry) {
            return entry.second == "dir" && entry.first.size() >= inner.size() &&
                   entry.first.compare(entry.first.size() - inner.size(), inner.size(), inner) == 0;
        })) << "the folder was not left as it was";
    }
    expectIndexAndUndamagedClip(root, root / "KESTO", inside);
}

INSTANTIATE_TEST_SUITE_P(Names, DamagedNameTest, ::testing::Range<std::size_t>(0, nameRows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) { return nameRows()[info.param].name; });


// A damage that leaves an item or a name no update makes, met by the check: its line names the
// command that removes it (the volume's path in it), or what to move out of the volume by hand
// where no command can act safely; an update that could not finish on it is refused before
// anything changes, the command named leaves it, and then the check passes and every update and a
// recording go through.
struct WayOutRow {
    const char* name;
    std::function<void(const fs::path& root)> damage;
    std::string said;          // the check's line on it, "R" standing for the volume's path
    const char* wayOut;        // vnt_volume COMMAND and its arguments after the volume
    const char* refused;       // an update refused before the way out (null: none)
    const char* gone;          // a text that ALIAS.XML no longer holds after the way out (null: none)
    const char* setup = nullptr; // a vnt_volume command run before the damage
    const char* checked = kItemFile; // the check's result on it; a refused update answers it
                                        // (0x87000009 where the check answers 0x87000005)
    const char* answer = "result=0x00000000 repair=0\n"; // the way out's line
    // What the check's line says to move out of the volume by hand, done before the way out.
    std::function<void(const fs::path& root, const fs::path& outside)> byHand = nullptr;
    const char* kept = nullptr; // a folder below the root whose files the way out leaves as they are
};

void wayOutFolder(const fs::path& path, std::initializer_list<const char*> files)
{
    fs::create_directories(path);
    for (const char* file : files)
        support::e2eWrite(path / file, "a file");
}

// An interrupted creation of C0002 beside the listed C0002: another recording's files (C5000's,
// named for C0002) under the new-temporary name.
void wayOutCreation(const fs::path& root)
{
    const fs::path clpr = root / "KESTO/CLPR";
    fs::create_directory(clpr / "~C0002");
    for (const auto& entry : fs::directory_iterator(clpr / "C5000"))
        fs::copy_file(entry.path(), clpr / "~C0002" / ("C0002" + entry.path().filename().string().substr(5)));
}

// A copy of the item folder below KESTO at a temporary name beside it (of one file only where
// given), which no update leaves; changed, one of its files differs from the item's.
std::function<void(const fs::path&)> wayOutLeftover(const char* item, const char* copy, const char* onlyFile = nullptr,
                                                    bool changed = false)
{
    return [=](const fs::path& root) {
        const fs::path kesto = root / "KESTO";
        fs::create_directory(kesto / copy);
        for (const auto& entry : fs::directory_iterator(kesto / item))
            if (onlyFile == nullptr || entry.path().filename() == onlyFile)
                fs::copy_file(entry.path(), kesto / copy / entry.path().filename());
        if (changed)
            support::e2eWrite(fs::directory_iterator(kesto / copy)->path(), "changed");
    };
}

// A user's folder "extra" holding notes.txt in the folder of a sound item (below the root): the
// check leaves it until it is moved out of the volume by hand, and refused (the item's deletion or
// rename) changes nothing; moved out, the check passes.
WayOutRow userFolderRow(const char* name, const char* item, const char* refused, const char* setup = nullptr)
{
    const std::string below = item;
    return {name, [below](const fs::path& root) { wayOutFolder(root / below / "extra", {"notes.txt"}); },
            userFolderLine(below + "/extra"),
            "check --repair", refused, nullptr, setup, kItemFile, "result=0x00000000 repair=0\n",
            [below](const fs::path& root, const fs::path& outside) {
                fs::rename(root / below / "extra", outside / "extra");
            },
            item};
}

// A link (to the volume's own INDEX.XML), a dangling link or a FIFO made at the path below the root.
std::function<void(const fs::path&)> oddEntry(const char* path, const std::string& kind)
{
    return [=](const fs::path& root) {
        if (kind == "a FIFO")
            ASSERT_EQ(::mkfifo((root / path).c_str(), 0644), 0);
        else
            fs::create_symlink(kind == "a link" ? root / "KESTO/INDEX.XML" : root / "nowhere", root / path);
    };
}

// The check's line on such an entry beside a sound item's files, which the repair removes.
std::string oddEntryLine(const std::string& path, const std::string& kind)
{
    return path + " is " + kind + ", not a file: no file of its item, which is sound: the repair removes it, not "
           "following it";
}

// The check's line on such a copy that the repair removes, "R" standing for the volume's path.
std::string wayOutLeftoverLine(const std::string& folder, const std::string& item, const std::string& copy)
{
    return "an update of R is pending: an interrupted update left KESTO/" + folder + copy +
           " under temporary names; KESTO/" + folder + item + " holds the item the index lists, whole, and KESTO/" +
           folder + copy + " only copies of its files: the repair removes KESTO/" + folder + copy + ", leaving " +
           item + " as it is (vnt_volume check R --repair settles it)";
}

// Replaces every from by to in the alias list and its backup.
void wayOutAliasIds(const fs::path& root, const std::string& from, const std::string& to)
{
    for (const char* name : {"KESTO/ALIAS.XML", "KESTO/ALIAS.BUP"}) {
        std::string text = support::e2eRead(root / name);
        ASSERT_NE(text.find(from), std::string::npos) << text;
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        support::e2eWrite(root / name, text);
    }
}

const std::vector<WayOutRow>& wayOutRows()
{
    const auto noFile = [](const char* path, Damage kind) {
        return [path, kind](const fs::path& root) { kind(root / path, root); };
    };
    const auto emptyFolder = [](const char* path) {
        return [path](const fs::path& root) {
            fs::remove(root / path);
            fs::create_directory(root / path);
        };
    };
    static const std::vector<WayOutRow> rows = {
        {"EdlFolderGone", [](const fs::path& r) { fs::remove_all(r / "KESTO/EDTR/E0001"); },
         "edit list E0001: listed in the index, no folder KESTO/EDTR/E0001 (a folder moved out of the volume goes "
         "back as KESTO/EDTR/E0001; else vnt_volume delete-edl R E0001 --mode 1 removes the entry)",
         "delete-edl E0001 --mode 1", nullptr, nullptr},
        {"EdlFolderUnlistedEmpty", [](const fs::path& r) { wayOutFolder(r / "KESTO/EDTR/E0007", {}); },
         "edit list folder KESTO/EDTR/E0007: not listed in the index (vnt_volume delete-edl R E0007 --mode 1 "
         "removes the folder)",
         "delete-edl E0007 --mode 1", nullptr, nullptr},
        {"EdlFolderUnlistedWithFiles",
         [](const fs::path& r) { wayOutFolder(r / "KESTO/EDTR/E0007", {"E0007E01.SMI", "E0007M01.XML"}); },
         "edit list folder KESTO/EDTR/E0007: not listed in the index (vnt_volume delete-edl R E0007 --mode 1 "
         "removes the folder)",
         "delete-edl E0007", nullptr, nullptr},
        {"EdlMetaEmptyFolder", emptyFolder("KESTO/EDTR/E0001/E0001M01.XML"),
         "KESTO/EDTR/E0001/E0001M01.XML is a folder, not a file: the repair leaves it with its item (vnt_volume "
         "delete-edl R E0001 --mode 1 removes the edit list)",
         "delete-edl E0001 --mode 1", nullptr, nullptr},
        {"EdlFileFifo", noFile("KESTO/EDTR/E0001/E0001E01.SMI", fifo),
         "KESTO/EDTR/E0001/E0001E01.SMI is a FIFO, not a file: the repair leaves it with its item (vnt_volume "
         "delete-edl R E0001 --mode 1 removes the edit list)",
         "delete-edl E0001 --mode 1", nullptr, nullptr},
        {"EdlFileLink", noFile("KESTO/EDTR/E0001/E0001M01.XML", deviceLink),
         "KESTO/EDTR/E0001/E0001M01.XML is a link, not a file: the repair leaves it with its item (vnt_volume "
         "delete-edl R E0001 --mode 1 removes the edit list)",
         "delete-edl E0001 --mode 1", nullptr, nullptr},
        // An update that replaces an item's file refuses a folder in its place up front.
        {"EdlFileFolderRewriteEdl", emptyFolder("KESTO/EDTR/E0001/E0001E01.SMI"),
         "KESTO/EDTR/E0001/E0001E01.SMI is a folder, not a file: the repair leaves it with its item (vnt_volume "
         "delete-edl R E0001 --mode 1 removes the edit list)",
         "delete-edl E0001 --mode 1", "rewrite-edl E0001 @edl", nullptr},
        {"ClipMetaFolderRewriteNrt", emptyFolder("KESTO/CLPR/C0002/C0002M01.XML"),
         "KESTO/CLPR/C0002/C0002M01.XML is a folder, not a file: the repair leaves it with its item (vnt_volume "
         "delete-clip R C0002 --mode 1 removes the clip)",
         "delete-clip C0002 --mode 1", "rewrite-nrt C0002 @nrt", nullptr},
        // A folder beside the files of a sound clip is no part of it: removed when empty, else
        // moved out of the volume by hand; the clip stays.
        {"ClipUserMetaEmptyFolderBesideASoundClip",
         [](const fs::path& r) { wayOutFolder(r / "KESTO/CLPR/C0002/C0002M02.KLV", {}); },
         userFolderLine("KESTO/CLPR/C0002/C0002M02.KLV", true),
         "check --repair", nullptr, nullptr, nullptr, kPending, "result=0x00000000 repair=2\n", nullptr,
         "KESTO/CLPR/C0002"},
        {"EmptyFolderAtANewCopysNameInASoundClip",
         [](const fs::path& r) { wayOutFolder(r / "KESTO/CLPR/C0002/~C0002M01.XML", {}); },
         userFolderLine("KESTO/CLPR/C0002/~C0002M01.XML", true),
         "check --repair", nullptr, nullptr, nullptr, kPending, "result=0x00000000 repair=2\n", nullptr,
         "KESTO/CLPR/C0002"},
        {"EmptyFolderInASoundClip", [](const fs::path& r) { wayOutFolder(r / "KESTO/CLPR/C5000/junk", {}); },
         userFolderLine("KESTO/CLPR/C5000/junk", true),
         "check --repair", nullptr, nullptr, nullptr, kPending, "result=0x00000000 repair=2\n", nullptr,
         "KESTO/CLPR/C5000"},
        {"FolderWithAFileInASoundClip", [](const fs::path& r) { wayOutFolder(r / "KESTO/CLPR/C0002/junk", {"notes"}); },
         userFolderLine("KESTO/CLPR/C0002/junk"),
         "check --repair", nullptr, nullptr, nullptr, kItemFile, "result=0x00000000 repair=0\n",
         [](const fs::path& r, const fs::path& outside) { fs::rename(r / "KESTO/CLPR/C0002/junk", outside / "junk"); },
         "KESTO/CLPR/C0002"},
        // A user's folder holding a file beside a sound item's files is no part of the item: its
        // deletion and rename (by id or by alias) refuse it with the check's line, changing nothing.
        userFolderRow("UserFolderInASoundClipDelete", "KESTO/CLPR/C0002", "delete-clip C0002"),
        userFolderRow("UserFolderInASoundClipRename", "KESTO/CLPR/C0002", "rename-clip C0002 C0100"),
        userFolderRow("UserFolderInASoundClipDeleteByAlias", "KESTO/CLPR/C5000", "delete-clip 'Take One'"),
        userFolderRow("UserFolderInASoundEdlDelete", "KESTO/EDTR/E0001", "delete-edl E0001"),
        userFolderRow("UserFolderInASoundEdlRename", "KESTO/EDTR/E0001", "rename-edl E0001 E0002"),
        // A file named after the edit list that is none of its own is the user's too.
        {"FileNamedAfterASoundEdl",
         [](const fs::path& root) { support::e2eWrite(root / "KESTO/EDTR/E0001/E0001 notes.txt", "a user's notes"); },
         "KESTO/EDTR/E0001/E0001 notes.txt is not one of edit list E0001's files (the edit list is sound): move it out "
         "of the edit list's folder by hand; the repair leaves it, and a deletion or rename of the edit list is "
         "refused until then",
         "check --repair", "rename-edl E0001 E0002", nullptr, nullptr, kItemFile, "result=0x00000000 repair=0\n",
         [](const fs::path& root, const fs::path& outside) {
             fs::rename(root / "KESTO/EDTR/E0001/E0001 notes.txt", outside / "notes.txt");
         },
         "KESTO/EDTR/E0001"},
        // So is a "~" file that is no update's copy of one of its own files, beside the file it copies.
        {"TildeNoteBesideItsNoteInASoundEdl",
         [](const fs::path& root) {
             support::e2eWrite(root / "KESTO/EDTR/E0001/notes.txt", "a user's notes");
             support::e2eWrite(root / "KESTO/EDTR/E0001/~notes.txt", "a user's older notes");
         },
         "KESTO/EDTR/E0001/~notes.txt is not one of edit list E0001's files (the edit list is sound): move it out of "
         "the edit list's folder by hand; the repair leaves it, and a deletion or rename of the edit list is refused "
         "until then",
         "check --repair", "rename-edl E0001 E0002", nullptr, nullptr, kItemFile, "result=0x00000000 repair=0\n",
         [](const fs::path& root, const fs::path& outside) {
             for (const char* note : {"notes.txt", "~notes.txt"})
                 fs::rename(root / "KESTO/EDTR/E0001" / note, outside / note);
         },
         "KESTO/EDTR/E0001"},
        userFolderRow("UserFolderInASoundComponentDelete", "KESTO/CMPTR/P0001", "delete-component P0001",
                      "component P0001 @sound"),
        // What stands in a sound item's folder in place of none of its files is no part of it: a
        // link or FIFO is removed by the repair, a folder as in a clip's; the item stays.
        {"LinkInASoundClip", oddEntry("KESTO/CLPR/C0002/junk", "a link"),
         oddEntryLine("KESTO/CLPR/C0002/junk", "a link"), "check --repair", nullptr, nullptr, nullptr, kPending,
         "result=0x00000000 repair=2\n", nullptr, "KESTO/CLPR/C0002"},
        {"DanglingLinkInASoundClip", oddEntry("KESTO/CLPR/C5000/junk", "a dangling link"),
         oddEntryLine("KESTO/CLPR/C5000/junk", "a link"), "check --repair", nullptr, nullptr, nullptr, kPending,
         "result=0x00000000 repair=2\n", nullptr, "KESTO/CLPR/C5000"},
        {"FifoInASoundClip", oddEntry("KESTO/CLPR/C0002/junk", "a FIFO"),
         oddEntryLine("KESTO/CLPR/C0002/junk", "a FIFO"), "check --repair", nullptr, nullptr, nullptr, kPending,
         "result=0x00000000 repair=2\n", nullptr, "KESTO/CLPR/C0002"},
        {"LinkInASoundEdl", oddEntry("KESTO/EDTR/E0001/junk", "a link"),
         oddEntryLine("KESTO/EDTR/E0001/junk", "a link"), "check --repair", nullptr, nullptr, nullptr, kPending,
         "result=0x00000000 repair=2\n", nullptr, "KESTO/EDTR/E0001"},
        {"FifoInASoundEdl", oddEntry("KESTO/EDTR/E0001/junk", "a FIFO"),
         oddEntryLine("KESTO/EDTR/E0001/junk", "a FIFO"), "check --repair", nullptr, nullptr, nullptr, kPending,
         "result=0x00000000 repair=2\n", nullptr, "KESTO/EDTR/E0001"},
        {"EmptyFolderInASoundEdl", [](const fs::path& r) { wayOutFolder(r / "KESTO/EDTR/E0001/junk", {}); },
         userFolderLine("KESTO/EDTR/E0001/junk", true),
         "check --repair", nullptr, nullptr, nullptr, kPending, "result=0x00000000 repair=2\n", nullptr,
         "KESTO/EDTR/E0001"},
        {"EmptyFolderInASoundComponent", [](const fs::path& r) { wayOutFolder(r / "KESTO/CMPTR/P0001/junk", {}); },
         userFolderLine("KESTO/CMPTR/P0001/junk", true),
         "check --repair", nullptr, nullptr, "component P0001 @sound", kPending, "result=0x00000000 repair=2\n",
         nullptr, "KESTO/CMPTR/P0001"},
        {"FolderWithAFileInASoundComponent",
         [](const fs::path& r) { wayOutFolder(r / "KESTO/CMPTR/P0001/junk", {"notes"}); },
         userFolderLine("KESTO/CMPTR/P0001/junk"),
         "check --repair", nullptr, nullptr, "component P0001 @sound", kItemFile, "result=0x00000000 repair=0\n",
         [](const fs::path& r, const fs::path& outside) { fs::rename(r / "KESTO/CMPTR/P0001/junk", outside / "junk"); },
         "KESTO/CMPTR/P0001"},
        {"LinkInASoundComponent", oddEntry("KESTO/CMPTR/P0001/junk", "a link"),
         oddEntryLine("KESTO/CMPTR/P0001/junk", "a link"), "check --repair", nullptr, nullptr, "component P0001 @sound",
         kPending, "result=0x00000000 repair=2\n", nullptr, "KESTO/CMPTR/P0001"},
        {"FifoInASoundComponent", oddEntry("KESTO/CMPTR/P0001/junk", "a FIFO"),
         oddEntryLine("KESTO/CMPTR/P0001/junk", "a FIFO"), "check --repair", nullptr, nullptr, "component P0001 @sound",
         kPending, "result=0x00000000 repair=2\n", nullptr, "KESTO/CMPTR/P0001"},
        {"ComponentFileFolder", emptyFolder("KESTO/CMPTR/P0001/P0001C01.SMI"),
         "KESTO/CMPTR/P0001/P0001C01.SMI is a folder, not a file: the repair leaves it with its item (vnt_volume "
         "delete-component R P0001 --mode 1 removes the component)",
         "delete-component P0001 --mode 1", nullptr, nullptr, "component P0001 @sound"},
        // A name that is no UTF-8 text is shown escaped and met as any other: an empty folder beside
        // the files of a sound clip is removed.
        {"ClipFolderNameNotUtf8", [](const fs::path& r) { wayOutFolder(r / "KESTO/CLPR/C0002" / "sub\xFFx", {}); },
         userFolderLine("KESTO/CLPR/C0002/sub\\xFFx", true),
         "check --repair", nullptr, nullptr, nullptr, kPending, "result=0x00000000 repair=2\n", nullptr,
         "KESTO/CLPR/C0002"},
        // A backslash is text: a folder so named where clips are is one the index does not list.
        {"ClipFolderWithABackslash", [](const fs::path& r) { wayOutFolder(r / "KESTO/CLPR/a\\b", {"notes.txt"}); },
         "clip folder KESTO/CLPR/a\\b: not listed in the index (vnt_volume delete-clip R 'a\\b' --mode 1 removes the "
         "folder)",
         "delete-clip 'a\\b' --mode 1", nullptr, nullptr},
        // Folders whose names are no item ids go by their names.
        {"StrayClipFolder", [](const fs::path& r) { wayOutFolder(r / "KESTO/CLPR/X", {"notes.txt"}); },
         "clip folder KESTO/CLPR/X: not listed in the index (vnt_volume delete-clip R X --mode 1 removes the folder)",
         "delete-clip X --mode 1", nullptr, nullptr},
        {"LowerCaseClipFolder", [](const fs::path& r) { wayOutFolder(r / "KESTO/CLPR/c0001", {}); },
         "clip folder KESTO/CLPR/c0001: not listed in the index (vnt_volume delete-clip R c0001 --mode 1 removes the "
         "folder)",
         "delete-clip c0001 --mode 1", nullptr, nullptr},
        {"StrayEdlFolderWithSpace", [](const fs::path& r) { wayOutFolder(r / "KESTO/EDTR/old lists", {"a.smi"}); },
         "edit list folder KESTO/EDTR/old lists: not listed in the index (vnt_volume delete-edl R 'old lists' --mode 1 "
         "removes the folder)",
         "delete-edl 'old lists' --mode 1", nullptr, nullptr},
        // An unlisted clip folder goes with the alias that names its id; an alias of no item is
        // reported and removed by its name.
        {"UnlistedClipFolderWithAlias",
         [](const fs::path& r) {
             wayOutAliasIds(r, "C5000", "C0009");
             wayOutFolder(r / "KESTO/CLPR/C0009", {"C0009V01.MXF"});
         },
         "clip folder KESTO/CLPR/C0009: not listed in the index (vnt_volume delete-clip R C0009 --mode 1 removes the "
         "folder)",
         "delete-clip C0009 --mode 1", nullptr, "Take One"},
        {"AliasOfNoItem", [](const fs::path& r) { wayOutAliasIds(r, "C5000", "C0009"); },
         "clip alias Take One: names C0009, neither listed in the index nor a folder on the volume (vnt_volume "
         "delete-clip R 'Take One' removes the alias)",
         "delete-clip 'Take One'", nullptr, "Take One"},
        // A file where a listed clip's folder belongs goes with the clip's entry.
        {"ClipFolderAFile",
         [](const fs::path& r) {
             fs::remove_all(r / "KESTO/CLPR/C0002");
             support::e2eWrite(r / "KESTO/CLPR/C0002", "a file");
         },
         "clip C0002: listed in the index, no folder KESTO/CLPR/C0002 (vnt_volume delete-clip R C0002 --mode 1 "
         "removes the entry)",
         "delete-clip C0002 --mode 1", nullptr, nullptr},
        // A folder whose name is no UTF-8 text keeps the check from reading the volume: every writer
        // refuses it with the check's line, and the deletion takes it by the name the check shows or
        // by its bytes.
        {"ClipFolderNamedNoTextByItsShownName", [](const fs::path& r) { wayOutFolder(r / "KESTO/CLPR" / "C\xFF" "01", {}); },
         "KESTO/CLPR/C\\xFF01 is a folder whose name is no UTF-8 text: the volume is refused until it is removed or "
         "renamed (vnt_volume delete-clip R 'C\\xFF01' --mode 1 removes it)",
         "delete-clip 'C\\xFF01' --mode 1", "label Other", nullptr, nullptr, kRefused},
        {"EdlFolderNamedNoTextByItsBytes", [](const fs::path& r) { wayOutFolder(r / "KESTO/EDTR" / "E\xFF" "01", {"a"}); },
         "KESTO/EDTR/E\\xFF01 is a folder whose name is no UTF-8 text: the volume is refused until it is removed or "
         "renamed (vnt_volume delete-edl R 'E\\xFF01' --mode 1 removes it)",
         "delete-edl 'E\xFF" "01' --mode 1", "delete-clip C0002 --mode 1", nullptr, nullptr, kRefused},
        // An interrupted creation of C0002 beside the C0002 the index lists, whole (what a second
        // recording of the same id leaves): the repair drops the creation and keeps the clip's files.
        {"CreationBesideTheListedClip", [](const fs::path& r) { wayOutCreation(r); },
         "an update of R is pending: an interrupted update left KESTO/CLPR/~C0002 under temporary names; "
         "KESTO/CLPR/C0002 holds the item the index lists, whole: the repair removes the interrupted creation's "
         "KESTO/CLPR/~C0002, leaving C0002 as it is (vnt_volume check R --repair settles it)",
         "check --repair", "delete-clip C0002 --mode 1", nullptr, nullptr, kPending, "result=0x00000000 repair=2\n",
         nullptr, "KESTO/CLPR/C0002"},
        // Beside a C0002 that is not the listed clip whole nothing is dropped: what to move away by
        // hand, after which the repair finishes the creation.
        {"CreationBesideAnIncompleteClip",
         [](const fs::path& r) {
             wayOutCreation(r);
             fs::remove(r / "KESTO/CLPR/C0002/C0002A02.MXF");
         },
         "an update of R is pending: an interrupted update left KESTO/CLPR/~C0002 under temporary names; "
         "KESTO/CLPR/C0002 does not hold the item the index lists whole: the repair leaves the creation "
         "KESTO/CLPR/~C0002 until KESTO/CLPR/C0002 is moved out of the volume by hand (it then finishes the "
         "creation) (once that is moved away, vnt_volume check R --repair settles it)",
         "check --repair", "label Other", nullptr, nullptr, kPending, "result=0x00000000 repair=1\n",
         [](const fs::path& r, const fs::path& outside) { fs::rename(r / "KESTO/CLPR/C0002", outside / "C0002"); }},
        // A listed clip's folder renamed by hand: the move back is named, no deletion; the deletion of
        // the entry refuses it.
        {"LowerCaseFolderHoldingAListedClip",
         [](const fs::path& r) { fs::rename(r / "KESTO/CLPR/C0002", r / "KESTO/CLPR/c0002"); },
         "clip C0002: listed in the index, no folder KESTO/CLPR/C0002; KESTO/CLPR/c0002 holds its files: move "
         "KESTO/CLPR/c0002 back to KESTO/CLPR/C0002 by hand (mv 'R/KESTO/CLPR/c0002' 'R/KESTO/CLPR/C0002')",
         "check --repair", "delete-clip C0002 --mode 1", nullptr, nullptr, kItemFile, "result=0x00000000 repair=0\n",
         [](const fs::path& r, const fs::path&) { fs::rename(r / "KESTO/CLPR/c0002", r / "KESTO/CLPR/C0002"); },
         "KESTO/CLPR/C0002"},
        // Copies of an item under the temporary names of its deletion, rename, replacement or
        // user-metadata update beside the listed item standing whole: the repair removes them, the
        // item's files untouched; a copy that is more than that is moved out of the volume by hand.
        {"DeletionCopyBesideTheListedClip", wayOutLeftover("CLPR/C0002", "CLPR/$C0002"),
         wayOutLeftoverLine("CLPR/", "C0002", "$C0002"), "check --repair", "delete-clip C0002 --mode 1", nullptr,
         nullptr, kPending, "result=0x00000000 repair=2\n", nullptr, "KESTO/CLPR/C0002"},
        {"ReplacementCopyBesideTheListedClip", wayOutLeftover("CLPR/C0002", "CLPR/$~C0002"),
         wayOutLeftoverLine("CLPR/", "C0002", "$~C0002"), "check --repair", "label Other", nullptr, nullptr, kPending,
         "result=0x00000000 repair=2\n", nullptr, "KESTO/CLPR/C0002"},
        {"RenameCopyBesideTheAliasedClip", wayOutLeftover("CLPR/C5000", "CLPR/$C5000"),
         wayOutLeftoverLine("CLPR/", "C5000", "$C5000"), "check --repair", "delete-clip 'Take One'", nullptr, nullptr,
         kPending, "result=0x00000000 repair=2\n", nullptr, "KESTO/CLPR/C5000"},
        {"UserMetaCreationCopyBesideTheListedClip", wayOutLeftover("CLPR/C5000", "CLPR/~1C5000"),
         wayOutLeftoverLine("CLPR/", "C5000", "~1C5000"), "check --repair", "delete-clip C0002 --mode 1", nullptr,
         nullptr, kPending, "result=0x00000000 repair=2\n", nullptr, "KESTO/CLPR/C5000"},
        {"UserMetaDeletionCopyBesideTheListedClip", wayOutLeftover("CLPR/C0002", "CLPR/$1C0002"),
         wayOutLeftoverLine("CLPR/", "C0002", "$1C0002"), "check --repair", nullptr, nullptr, nullptr, kPending,
         "result=0x00000000 repair=2\n", nullptr, "KESTO/CLPR/C0002"},
        {"DeletionCopyBesideTheListedEdl", wayOutLeftover("EDTR/E0001", "EDTR/$E0001"),
         wayOutLeftoverLine("EDTR/", "E0001", "$E0001"), "check --repair", "delete-edl E0001 --mode 1", nullptr,
         nullptr, kPending, "result=0x00000000 repair=2\n", nullptr, "KESTO/EDTR/E0001"},
        {"ReplacementCopyBesideTheListedEdl", wayOutLeftover("EDTR/E0001", "EDTR/$~E0001"),
         wayOutLeftoverLine("EDTR/", "E0001", "$~E0001"), "check --repair", nullptr, nullptr, nullptr, kPending,
         "result=0x00000000 repair=2\n", nullptr, "KESTO/EDTR/E0001"},
        {"ReplacementCopyOfOneFileBesideTheListedEdl", wayOutLeftover("EDTR/E0001", "EDTR/$~E0001", "E0001E01.SMI"),
         wayOutLeftoverLine("EDTR/", "E0001", "$~E0001"), "check --repair", nullptr, nullptr, nullptr, kPending,
         "result=0x00000000 repair=2\n", nullptr, "KESTO/EDTR/E0001"},
        // Where INDEX.XML lacks the item INDEX.BUP lists, the repair writes INDEX.XML from INDEX.BUP first:
        // the copy beside the item is judged by the index so mended.
        {"DeletionCopyBesideAClipOnlyTheBackupLists",
         [](const fs::path& r) {
             wayOutLeftover("CLPR/C0002", "CLPR/$C0002")(r);
             std::string index = support::e2eRead(r / "KESTO/INDEX.XML");
             const std::size_t start = index.rfind("<clip ", index.find("clipId=\"C0002\""));
             const std::size_t end = index.find("</clip>", start);
             ASSERT_NE(end, std::string::npos) << index;
             index.erase(start, end + 7 - start);
             support::e2eWrite(r / "KESTO/INDEX.XML", index);
         },
         std::regex_replace(wayOutLeftoverLine("CLPR/", "C0002", "$C0002"), std::regex(" \\(vnt_volume"),
                            "; KESTO/INDEX.BUP lists clip C0002, whose folder stands, while KESTO/INDEX.XML does not "
                            "(vnt_volume"),
         "check --repair", "delete-clip C0002 --mode 1", nullptr, nullptr, kPending, "result=0x00000000 repair=2\n",
         nullptr, "KESTO/CLPR/C0002"},
        {"ChangedDeletionCopyBesideTheListedClip", wayOutLeftover("CLPR/C0002", "CLPR/$C0002", nullptr, true),
         "an update of R is pending: an interrupted update left KESTO/CLPR/$C0002 under temporary names; "
         "KESTO/CLPR/$C0002 stands beside KESTO/CLPR/C0002 and is not only copies of the files of the item the index "
         "lists whole there: the repair leaves it until it is moved out of the volume by hand (once that is moved "
         "away, vnt_volume check R --repair settles it)",
         "check --repair", "delete-clip C0002 --mode 1", nullptr, nullptr, kPending, "result=0x00000000 repair=0\n",
         [](const fs::path& r, const fs::path& outside) { fs::rename(r / "KESTO/CLPR/$C0002", outside / "$C0002"); },
         "KESTO/CLPR/C0002"},
        // A file of the index or alias pair that is missing is named and written back.
        {"IndexBackupMissing", [](const fs::path& r) { fs::remove(r / "KESTO/INDEX.BUP"); },
         "KESTO/INDEX.BUP is missing while KESTO/INDEX.XML loads: the repair writes it from KESTO/INDEX.XML "
         "(vnt_volume check R --repair)",
         "check --repair", nullptr, nullptr, nullptr, kOk, "result=0x00000000 repair=2\n"},
        {"AliasBackupMissing", [](const fs::path& r) { fs::remove(r / "KESTO/ALIAS.BUP"); },
         "KESTO/ALIAS.BUP is missing while KESTO/ALIAS.XML loads: the repair writes it from KESTO/ALIAS.XML "
         "(vnt_volume check R --repair)",
         "check --repair", nullptr, nullptr, nullptr, kOk, "result=0x00000000 repair=2\n"},
        // A copy of the index under a name no update makes is left and named: moved away by hand.
        {"IndexCopyUnderAStrayName",
         [](const fs::path& r) { fs::copy_file(r / "KESTO/INDEX.XML", r / "KESTO/$~INDEX.XML"); },
         "KESTO/$~INDEX.XML is under a name no update makes: no update or repair reads or removes it; move it out of "
         "the volume by hand",
         "check --repair", nullptr, nullptr, nullptr, kOk, "result=0x00000000 repair=0\n",
         [](const fs::path& r, const fs::path& outside) {
             fs::rename(r / "KESTO/$~INDEX.XML", outside / "$~INDEX.XML");
         }},
        {"ClipFileFolderHoldingAnotherClipsFile",
         [](const fs::path& r) {
             const fs::path inPlace = r / "KESTO/CLPR/C0002/C0002A01.MXF";
             fs::remove(inPlace);
             fs::create_directory(inPlace);
             fs::copy_file(r / "KESTO/CLPR/C5000/C5000A02.MXF", inPlace / "C5000A02.MXF");
         },
         "KESTO/CLPR/C0002/C0002A01.MXF is a folder, not a file: the repair leaves it with its item (no command "
         "removes it: KESTO/CLPR/C0002/C0002A01.MXF/C5000A02.MXF is named after another item, which a deletion "
         "would take along; move KESTO/CLPR/C0002/C0002A01.MXF out of the volume by hand)",
         "delete-clip C0002 --mode 1", "delete-clip C0002 --mode 1", nullptr, nullptr, kItemFile,
         "result=0x00000000 repair=0\n",
         [](const fs::path& r, const fs::path& outside) {
             fs::rename(r / "KESTO/CLPR/C0002/C0002A01.MXF", outside / "C0002A01.MXF");
         }},
    };
    return rows;
}

class WayOutTest : public DamagedVolumeTest {
};

TEST_P(WayOutTest, TheCheckNamesTheCommandThatLeavesTheStateAndEveryUpdateGoesOnAfterIt)
{
    const WayOutRow& row = wayOutRows().at(GetParam());
    fs::path outside;
    const fs::path root = freshVolume(outside);
    if (row.setup != nullptr) {
        ASSERT_EQ(tool(root, row.setup).substr(0, 17), "result=0x00000000") << row.setup;
    }
    row.damage(root);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(checkLine(root, false), row.checked) << "check";
    // The path as a command hands it over, quoted; elsewhere as it stands.
    std::string said = row.said;
    for (std::size_t at = said.find(" R "); at != std::string::npos; at = said.find(" R ", at + 1)) {
        const std::size_t word = said.rfind(' ', at - 1);
        const bool command = word != std::string::npos && word >= 10 && said.compare(word - 10, 10, "vnt_volume") == 0;
        said.replace(at + 1, 1, command ? "'" + root.string() + "'" : root.string());
    }
    // A path below it in a command ('R/KESTO/...').
    for (std::size_t at = said.find("'R/"); at != std::string::npos; at = said.find("'R/", at + 1))
        said.replace(at + 1, 1, root.string());
    const std::string out = toolOutput(root, "check");
    EXPECT_NE(out.find("vnt_volume: " + said + "\n"), std::string::npos) << out;
    if (row.refused != nullptr) {
        // Refused with what stands where and the way out.
        const auto before = damagedSnapshot(root);
        const std::string refusal = toolOutput(root, row.refused);
        EXPECT_NE(refusal.find("vnt_volume: " + said + "\n"), std::string::npos) << refusal;
        const std::string refusedWith = std::string(row.checked) == kItemFile ? kFolderStep : row.checked;
        EXPECT_EQ(lastLine(refusal).substr(0, 17), "result=" + refusedWith);
        // A deletion or rename says what was refused and why, beside the code's name.
        const std::string update = row.refused;
        if (refusedWith == kFolderStep && (update.rfind("delete-", 0) == 0 || update.rfind("rename-", 0) == 0)) {
            EXPECT_NE(lastLine(refusal).find(" is refused: a folder it would "), std::string::npos) << refusal;
        }
        EXPECT_EQ(damagedSnapshot(root), before) << "the refused update changed the volume";
        EXPECT_EQ(checkLine(root, false), row.checked) << "check after the refused update";
    }
    if (row.byHand)
        row.byHand(root, outside);
    // The item's files (a folder, link or FIFO among them may go).
    const auto keptFiles = [&root](const char* folder) {
        std::map<std::string, std::string> files = damagedSnapshot(root / folder);
        for (auto it = files.begin(); it != files.end();)
            it = it->second == "dir" || it->second == "other" || it->second.rfind("link ", 0) == 0 ? files.erase(it)
                                                                                                 : std::next(it);
        return files;
    };
    std::map<std::string, std::string> kept;
    if (row.kept != nullptr)
        kept = keptFiles(row.kept);
    EXPECT_EQ(tool(root, row.wayOut), row.answer) << row.wayOut;
    EXPECT_EQ(checkLine(root, false), kOk) << "check after the way out";
    for (const char* pair : {"KESTO/INDEX", "KESTO/ALIAS"}) {
        EXPECT_EQ(support::e2eRead(root / (std::string(pair) + ".BUP")), support::e2eRead(root / (std::string(pair) + ".XML")))
            << pair << " after the way out";
    }
    if (row.kept != nullptr) {
        EXPECT_EQ(keptFiles(row.kept), kept) << row.kept << " changed by the way out";
    }
    if (row.gone != nullptr) {
        EXPECT_EQ(support::e2eRead(root / "KESTO/ALIAS.XML").find(row.gone), std::string::npos);
    }
    EXPECT_NE(record(root).find("result=0x00000000"), std::string::npos) << "recording";
    // A clip to rename: C0002, or the recording's where the way out took C0002.
    std::string rename = "rename-clip C0002 C0100";
    for (const char* id : {"C0003", "C0001"})
        if (!fs::is_directory(root / "KESTO/CLPR/C0002") && fs::exists(root / "KESTO/CLPR" / id))
            rename = std::string("rename-clip ") + id + " C0100";
    for (const std::string& step : {std::string("label Fine"), rename, std::string("rewrite-edl '' @edl --mode 1")})
        EXPECT_EQ(tool(root, step).substr(0, 17), "result=0x00000000") << step;
    EXPECT_EQ(checkLine(root, false), kOk) << "check after the updates";
}

INSTANTIATE_TEST_SUITE_P(WayOuts, WayOutTest, ::testing::Range<std::size_t>(0, wayOutRows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) { return wayOutRows()[info.param].name; });

// The same damaged copies repaired by the library's CheckVolume(V, true) and by vnt_volume check
// --repair: each takes one repair, and both leave the same volume, which checks clean.
class OneRepairTest : public DamagedVolumeTest {
};

TEST_F(OneRepairTest, TheLibrarysCheckWithRepairRepairsAsTheToolDoes)
{
    const struct {
        const char* name;
        std::function<void(const fs::path& root)> damage;
    } rows[] = {
        {"an INDEX.BUP listing other ids",
         [](const fs::path& r) {
             const std::string before = support::e2eRead(r / "KESTO/INDEX.XML");
             ASSERT_EQ(tool(r, "rename-clip C0002 C0100"), "result=0x00000000 repair=0\n");
             support::e2eWrite(r / "KESTO/INDEX.BUP", before);
         }},
        {"an empty DISCMETA.XML beside a pending update",
         [](const fs::path& r) {
             support::e2eWrite(r / "KESTO/DISCMETA.XML", "");
             fs::copy_file(r / "KESTO/INDEX.XML", r / "KESTO/~INDEX.XML");
         }},
        {"an empty DISCMETA.XML", [](const fs::path& r) { support::e2eWrite(r / "KESTO/DISCMETA.XML", ""); }},
        {"no DISCMETA.XML", [](const fs::path& r) { fs::remove(r / "KESTO/DISCMETA.XML"); }},
        {"an ALIAS.XML cut short",
         [](const fs::path& r) { fs::resize_file(r / "KESTO/ALIAS.XML", 100); }},
    };
    // What the volume holds, DISCMETA.XML (dated when written) only as whether it loads.
    const auto held = [](const fs::path& root) {
        std::map<std::string, std::string> files = damagedSnapshot(root);
        const VolumeChecker checker(root.wstring());
        files["KESTO/DISCMETA.XML"] =
            checker.discMetaMissing() ? "missing" : checker.checkDiscMeta() == VolumeChecker::CHECK_OK ? "loads" : "not";
        return files;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::path outside;
        const fs::path library = freshVolume(outside);
        row.damage(library);
        if (HasFatalFailure())
            return;
        const fs::path tooled = support::e2eCopyVolume(library, *s_folder, "tooled");
        std::uint32_t result = 0;
        ::alarm(kAlarmSeconds);
        try {
            OSKOWriter::CheckVolume(library.wstring(), true, &result);
        } catch (const OSKOWriterException& e) {
            ADD_FAILURE() << "CheckVolume raised " << e.what();
        }
        ::alarm(0);
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(tool(tooled, "check --repair").substr(0, 17), "result=0x00000000");
        EXPECT_EQ(held(library), held(tooled));
        EXPECT_EQ(held(library).at("KESTO/DISCMETA.XML"), "loads");
        for (const fs::path& root : {library, tooled}) {
            EXPECT_EQ(support::e2eRead(root / "KESTO/INDEX.BUP"), support::e2eRead(root / "KESTO/INDEX.XML"));
            EXPECT_EQ(tool(root, "check --repair"), "result=0x00000000 repair=0\n") << "a second repair";
        }
        fs::remove_all(tooled);
    }
}

// A repair whose only work is a missing DISCMETA.XML, its write failing at each of its steps (the
// new copy's open, its sync, the rename over the name) with ENOSPC or EIO: a failed repair, raised,
// the volume as it was and no copy left; past the last step the repair writes the file.
TEST_F(OneRepairTest, AMissingDiscMetaNotWrittenIsAFailedRepair)
{
    for (const int error : {ENOSPC, EIO}) {
        bool written = false;
        for (long step = 1; step <= 16 && !written; ++step) {
            SCOPED_TRACE(std::string(error == EIO ? "EIO" : "ENOSPC") + " at step " + std::to_string(step));
            fs::path outside;
            const fs::path root = freshVolume(outside);
            fs::remove(root / "KESTO/DISCMETA.XML");
            const auto before = damagedSnapshot(root);
            std::uint32_t result = 0;
            ::alarm(kAlarmSeconds);
            failVolumeUpdateStep(step, error);
            try {
                OSKOWriter::CheckVolume(root.wstring(), true, &result);
            } catch (const OSKOWriterException& e) {
                result = e.resultCode();
            }
            failVolumeUpdateStep(0, 0);
            ::alarm(0);
            written = fs::exists(root / "KESTO/DISCMETA.XML");
            if (written) {
                EXPECT_EQ(result, 0u);
                EXPECT_EQ(checkLine(root, false), kOk);
            } else {
                EXPECT_EQ(result, 0x87000007u);
                EXPECT_EQ(damagedSnapshot(root), before);
            }
        }
        EXPECT_TRUE(written);
    }
}

// A file of a listed item that stands but that the view cannot read: a clip's video file cut short,
// the M01.XML of a clip that is not the last garbled, the last clip's Duration that is no number, an
// edit list's E01.SMI or M01.XML grown with zeros past what the view reads whole. The check names it
// (result=0x87000005) with its ways out, the first keeping the item, and the repair leaves it; done
// as the line says, FILE the sound copy, the check passes and the view lists and reads every item.
class ItemReadsTest : public DamagedVolumeTest {
protected:
    // The names the view lists in its folder (L"/Edit/"), and those of them it cannot read.
    static std::set<std::string> viewListed(const fs::path& root, const std::wstring& folder, std::string& unreadable)
    {
        std::set<std::string> names;
        ::alarm(kAlarmSeconds);
        const OSKO_HANDLE volume = support::e2eOpen(root, 1);
        if (volume != -1) {
            _OSKO_FIND_DATA found{};
            const OSKO_HANDLE search = OSKO_FindFirstFile(volume, (folder + L"*").c_str(), &found);
            std::vector<std::wstring> listed;
            if (search != -1) {
                do
                    listed.push_back(found.FileName);
                while (listed.size() < 100 && OSKO_FindNextFile(search, &found));
                OSKO_FindClose(search);
            }
            for (const std::wstring& name : listed) {
                names.insert(support::e2eNarrow(name));
                const OSKO_HANDLE file =
                    OSKO_CreateFile(volume, (folder + name).c_str(), 0x80000000u, 1, nullptr, 3, 0, nullptr);
                std::vector<char> head(4096);
                std::uint32_t got = 0;
                if (file == -1 || !OSKO_ReadFile(file, head.data(), static_cast<std::uint32_t>(head.size()), &got) ||
                    got == 0)
                    unreadable += support::e2eNarrow(name) + " ";
                if (file != -1)
                    OSKO_CloseHandle(file);
            }
            OSKO_CloseVolume(volume);
        } else {
            unreadable = "the volume";
        }
        ::alarm(0);
        return names;
    }
    // The clips the index lists, in its order.
    static std::vector<std::string> listedClips(const fs::path& root)
    {
        const std::string index = support::e2eRead(root / "KESTO/INDEX.XML");
        std::vector<std::string> ids;
        const std::regex clip("<clip [^>]*clipId=\"(C[0-9]{4})\"");
        for (auto it = std::sregex_iterator(index.begin(), index.end(), clip); it != std::sregex_iterator(); ++it)
            ids.push_back((*it)[1].str());
        return ids;
    }
};

TEST_F(ItemReadsTest, AFileTheViewCannotReadIsNamedWithItsWayBack)
{
    const std::vector<std::string> clips = listedClips(s_master);
    ASSERT_GE(clips.size(), 2u);
    const std::string first = clips.front();
    const std::string last = clips.back();
    const struct {
        const char* name;
        std::string file;  // below the root
        std::function<void(const fs::path& path)> damage;
        std::string says;  // what the check's line says of it
        std::string way;   // the way out the line names first, up to FILE (or the whole line's advice)
    } rows[] = {
        {"a video file cut short", "KESTO/CLPR/" + first + "/" + first + "V01.MXF",
         [](const fs::path& path) { fs::resize_file(path, fs::file_size(path) / 2); },
         "V01.MXF: " /* the size follows */, "the whole file put back in its place from a copy keeps the clip"},
        {"the M01.XML of a clip that is not the last garbled", "KESTO/CLPR/" + first + "/" + first + "M01.XML",
         [](const fs::path& path) { support::e2eWrite(path, "<?xml version=\"1.0\"?><NonRealTimeMeta"); },
         first + "M01.XML: does not load", "vnt_volume rewrite-nrt"},
        {"the last clip's Duration that is no number", "KESTO/CLPR/" + last + "/" + last + "M01.XML",
         [](const fs::path& path) {
             const std::string text = support::e2eRead(path);
             const std::string changed = std::regex_replace(text, std::regex("<Duration value=\"[0-9]+\""),
                                                            "<Duration value=\"x12\"");
             ASSERT_NE(changed, text);
             support::e2eWrite(path, changed);
         },
         last + "M01.XML: does not load", "vnt_volume rewrite-nrt"},
        {"an edit list's E01.SMI grown with zeros", "KESTO/EDTR/E0001/E0001E01.SMI",
         [](const fs::path& path) { fs::resize_file(path, std::uintmax_t{65} << 20); },
         "E0001E01.SMI: 68157440 bytes, 64 MiB or more, which the view does not read: edit list E0001 does not read",
         "vnt_volume rewrite-edl"},
        {"an edit list's M01.XML grown with zeros", "KESTO/EDTR/E0001/E0001M01.XML",
         [](const fs::path& path) { fs::resize_file(path, std::uintmax_t{65} << 20); },
         "E0001M01.XML: 68157440 bytes, 64 MiB or more, which the view does not read: edit list E0001 does not read",
         "vnt_volume rewrite-edl"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::path outside;
        const fs::path root = freshVolume(outside);
        const fs::path path = root / row.file;
        const fs::path sound = s_folder->path() / "sound-copy";
        fs::copy_file(row.file.find("E01.SMI") != std::string::npos || row.file.find("EDTR") != std::string::npos
                          ? s_folder->path() / "edl.smi"
                          : path,
                      sound, fs::copy_options::overwrite_existing);
        row.damage(path);
        if (HasFatalFailure())
            return;
        const std::uintmax_t damagedSize = fs::file_size(path);
        const std::string damagedBytes = damagedSize < (1u << 20) ? support::e2eRead(path) : std::string();
        const std::string says = toolOutput(root, "check");
        EXPECT_NE(says.find("result=0x87000005"), std::string::npos) << says;
        const std::size_t at = says.find(row.says);
        ASSERT_NE(at, std::string::npos) << says;
        const std::string line = says.substr(at, says.find('\n', at) - at);
        EXPECT_NE(line.find(row.way), std::string::npos) << line;
        EXPECT_EQ(tool(root, "check --repair"), "result=0x87000005 (Disc Corrupted) repair=0\n");
        EXPECT_EQ(fs::file_size(path), damagedSize) << "the repair changed the file";
        if (!damagedBytes.empty()) {
            EXPECT_EQ(support::e2eRead(path), damagedBytes) << "the repair changed the file";
        }
        // The way out, as the line gives it.
        if (row.way.rfind("vnt_volume ", 0) == 0) {
            const std::size_t from = line.find(row.way);
            const std::string command = line.substr(from, line.find(" FILE", from) - from);
            const std::string out = lastLine(support::shellOutput(std::string(VNT_VOLUME) + command.substr(10) + " " +
                                                                  support::e2eQuoted(sound) + " 2>/dev/null"));
            EXPECT_EQ(out.substr(0, 17), "result=0x00000000") << command << ": " << out;
        } else {
            fs::copy_file(s_master / row.file, path, fs::copy_options::overwrite_existing);
        }
        EXPECT_EQ(checkLine(root, false), kOk) << "check after the way out";
        bool opened = false;
        EXPECT_EQ(viewUnreadable(root, opened), "");
        EXPECT_TRUE(opened);
        std::string unreadable;
        EXPECT_EQ(viewListed(root, L"/Edit/", unreadable), (std::set<std::string>{"E0001E01.SMI", "E0001M01.XML"}));
        EXPECT_EQ(unreadable, "");
    }
}

// A folder under a leftover's name ("$", "$~", "~1", "$1" and the id) beside the item's own folder,
// holding a user's file, a file of the item's name with other bytes, a copy of the item with one
// byte changed, or links to the item's files. The check names what the repair does with it, and the
// repair does that: it removes the links, the item's files untouched; it leaves anything else as it
// is, and the item too, settling the rest, with no lasting mark: once the folder is moved out of the
// volume, the check passes.
struct LeftoverRow {
    std::string item;     // below KESTO: "CLPR/C0002"
    std::string name;     // the leftover's name beside it
    std::string holding;  // "notes", "other bytes", "changed copy", "links"
};

std::vector<LeftoverRow> leftoverRows()
{
    std::vector<LeftoverRow> rows;
    for (const char* item : {"CLPR/C0002", "EDTR/E0001"})
        for (const char* mark : {"$", "$~", "~1", "$1"})
            for (const char* holding : {"notes", "other bytes", "changed copy", "links"})
                rows.push_back({item, std::string(mark) + (item + 5), holding});
    return rows;
}

class LeftoverTest : public DamagedVolumeTest {
};

TEST_P(LeftoverTest, TheRepairDoesWhatTheCheckNames)
{
    const LeftoverRow row = leftoverRows().at(GetParam());
    SCOPED_TRACE(row.item + " " + row.name + " " + row.holding);
    fs::path outside;
    const fs::path root = freshVolume(outside);
    const fs::path kesto = root / "KESTO";
    const fs::path item = kesto / row.item;
    const fs::path left = item.parent_path() / row.name;
    fs::create_directory(left);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(item))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    if (row.holding == "notes") {
        support::e2eWrite(left / "notes.txt", "a user's notes");
    } else if (row.holding == "other bytes") {
        support::e2eWrite(left / files.front().filename(), "other bytes");
    } else {
        for (const fs::path& file : files) {
            if (row.holding == "links")
                fs::create_symlink(file, left / file.filename());
            else
                fs::copy_file(file, left / file.filename());
        }
        if (row.holding == "changed copy") {
            std::string bytes = support::e2eRead(left / files.back().filename());
            bytes[bytes.size() / 2] ^= 0x01;
            support::e2eWrite(left / files.back().filename(), bytes);
        }
    }
    const bool drops = row.holding == "links";
    const std::string below = "KESTO/" + row.item.substr(0, 5) + row.name;
    const std::string said = toolOutput(root, "check");
    EXPECT_NE(said.find(drops ? "the repair removes " + below : below + " stands beside"), std::string::npos) << said;
    EXPECT_EQ(said.find(drops ? "the repair leaves" : "the repair removes"), std::string::npos) << said;
    const auto itemBefore = damagedSnapshot(item);
    const auto leftBefore = damagedSnapshot(left);
    if (drops) {
        EXPECT_EQ(tool(root, "check --repair"), "result=0x00000000 repair=2\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(left)));
    } else {
        const std::string repaired = toolOutput(root, "check --repair");
        EXPECT_EQ(lastLine(repaired), "result=0x87000004 (Disc Corrupted) repair=0\n") << repaired;
        EXPECT_NE(repaired.find(below + " stands beside"), std::string::npos) << repaired;
        EXPECT_EQ(damagedSnapshot(left), leftBefore);
        EXPECT_EQ(checkLine(root, false), kPending);
        fs::rename(left, outside / "moved");
    }
    EXPECT_EQ(damagedSnapshot(item), itemBefore);
    EXPECT_EQ(checkLine(root, false), kOk);
    EXPECT_EQ(tool(root, "label Fine").substr(0, 17), "result=0x00000000");
}

INSTANTIATE_TEST_SUITE_P(Leftovers, LeftoverTest, ::testing::Range<std::size_t>(0, leftoverRows().size()));

// A folder under a leftover's or a creation's name ("$", "$~", "~1", "$1", "~" and the id) whose id
// no item has (no copy of the index lists it, no folder stands under it), holding a copy of another
// item, a user's file, the id's own files with a user's file, only the id's own files, or nothing.
// Only a deletion's or a creation's that holds nothing but what that update leaves is the repair's:
// the deletion is finished, the creation rolled back, the folder gone. Anything else is left as it
// is, and the check's line says to move it out of the volume by hand, after which the check passes.
// The check names what the repair does, and no repair fails where nothing did.
struct NoItemRow {
    std::string kind;    // "CLPR", "EDTR" or "CMPTR"
    std::string mark;    // "$", "$~", "~1", "$1" or "~"
    std::string holding; // "another item", "notes", "own files and notes", "own files", "empty"
};

std::vector<NoItemRow> noItemRows()
{
    std::vector<NoItemRow> rows;
    for (const char* kind : {"CLPR", "EDTR", "CMPTR"})
        for (const std::string mark : {"$", "$~", "~1", "$1", "~"})
            for (const std::string holding : {"another item", "notes", "own files and notes", "own files", "empty"})
                if (holding != "own files and notes" || mark == "$" || mark == "~")
                    rows.push_back({kind, mark, holding});
    return rows;
}

class NoItemLeftoverTest : public DamagedVolumeTest {
protected:
    // The master with the component P0001 beside its clips, made once.
    static fs::path componentMaster()
    {
        static fs::path master;
        if (master.empty()) {
            const fs::path made = support::e2eCopyVolume(s_master, *s_folder, "component-master");
            EXPECT_EQ(tool(made, "component P0001 @sound").substr(0, 17), "result=0x00000000");
            master = made;
        }
        return master;
    }
};

TEST_P(NoItemLeftoverTest, IsFinishedOnlyWhereItHoldsWhatItsUpdateLeavesElseLeftByHand)
{
    const NoItemRow row = noItemRows().at(GetParam());
    SCOPED_TRACE(row.kind + " " + row.mark + " " + row.holding);
    fs::path outside;
    fs::path root = freshVolume(outside);
    if (row.kind == "CMPTR")
        root = support::e2eCopyVolume(componentMaster(), *s_folder, "volume");
    const std::string other = row.kind == "CLPR" ? "C0002" : row.kind == "EDTR" ? "E0001" : "P0001";
    const std::string id = other.substr(0, 1) + "0009";
    const fs::path folder = root / "KESTO" / row.kind;
    const fs::path left = folder / (row.mark + id);
    fs::create_directory(left);
    for (const auto& entry : fs::directory_iterator(folder / other)) {
        const std::string name = entry.path().filename().string();
        if (row.holding == "another item")
            fs::copy_file(entry.path(), left / name);
        else if (row.holding.rfind("own files", 0) == 0)
            fs::copy_file(entry.path(), left / (id + name.substr(5)));
    }
    if (row.holding.find("notes") != std::string::npos)
        support::e2eWrite(left / "notes.txt", "a user's notes");
    const bool finished = (row.mark == "$" || row.mark == "~") && (row.holding == "own files" || row.holding == "empty");
    const std::string below = "KESTO/" + row.kind + "/" + row.mark + id;
    const std::string noun = row.kind == "CLPR" ? "clip" : row.kind == "EDTR" ? "edit list" : "component";
    // What the line says the folder is.
    const std::string what =
        row.mark == "~"   ? (row.kind == "EDTR" ? "an " : "a ") + noun + " " + id + " whose " +
                                (row.kind == "CLPR" ? "recording" : "creation") + " was interrupted"
        : row.mark == "$" ? "a folder left by an interrupted deletion or rename of " + noun + " " + id
                          : "a folder under a temporary name of " + noun + " " + id;

    EXPECT_EQ(checkLine(root, false), kPending);
    const std::string said = toolOutput(root, "check");
    if (finished) {
        EXPECT_NE(said.find(below + " is " + what + ": "), std::string::npos) << said;
        EXPECT_NE(said.find(row.mark == "~" ? "the repair rolls it back (" + below + " is removed)"
                                            : "the repair finishes it (" + below + " is removed"),
                  std::string::npos) << said;
        EXPECT_EQ(said.find("by hand"), std::string::npos) << said;
    } else {
        EXPECT_NE(said.find(below + " is " + what + ": no copy of the index lists " + id + " and no folder KESTO/" +
                            row.kind + "/" + id + " holds it; "),
                  std::string::npos) << said;
        EXPECT_NE(said.find(": the repair leaves it until it is moved out of the volume by hand (once that is moved "
                            "away, vnt_volume check '" + root.string() + "' --repair settles it)"),
                  std::string::npos) << said;
    }
    const auto otherBefore = damagedSnapshot(folder / other);
    const auto leftBefore = damagedSnapshot(left);
    if (finished) {
        EXPECT_EQ(tool(root, "check --repair"), std::string("result=0x00000000 repair=") + (row.mark == "~" ? "2" : "1") + "\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(left)));
    } else {
        const std::string repaired = toolOutput(root, "check --repair");
        EXPECT_EQ(lastLine(repaired), "result=0x87000004 (Disc Corrupted) repair=0\n") << repaired;
        EXPECT_NE(repaired.find(below + " is "), std::string::npos) << repaired;
        EXPECT_EQ(damagedSnapshot(left), leftBefore) << "the folder left by hand was changed";
        EXPECT_EQ(tool(root, "label Refused").substr(0, 17), std::string("result=") + kPending);
        fs::rename(left, outside / "moved");
    }
    EXPECT_EQ(damagedSnapshot(folder / other), otherBefore);
    EXPECT_EQ(checkLine(root, false), kOk);
    EXPECT_EQ(tool(root, "label Fine").substr(0, 17), "result=0x00000000");
}

INSTANTIATE_TEST_SUITE_P(NoItem, NoItemLeftoverTest, ::testing::Range<std::size_t>(0, noItemRows().size()));

// One value of an item's element in one file of the index ("INDEX.XML", "editlist", "E0001",
// "dur", "9").
struct IndexValueChange {
    const char* file;
    const char* element;
    const char* id;
    const char* attribute;
    const char* value;
};

void setIndexValue(const fs::path& kesto, const IndexValueChange& change)
{
    const fs::path file = kesto / change.file;
    std::string text = support::e2eRead(file);
    const std::size_t id = text.find(std::string(change.element) + "Id=\"" + change.id + "\"");
    const std::size_t element = text.rfind(std::string("<") + change.element + " ", id);
    const std::size_t name = text.find(std::string(" ") + change.attribute + "=\"", element);
    ASSERT_LT(name, text.find('>', element)) << change.element << " " << change.attribute;
    const std::size_t start = name + std::strlen(change.attribute) + 3;
    text.replace(start, text.find('"', start) - start, change.value);
    support::e2eWrite(file, text);
}

struct IndexValueRow {
    const char* name;
    std::vector<IndexValueChange> changes;
    const char* said;   // what check says of the values
    bool pending;       // INDEX.XML gives a value the items' files contradict
    bool byHand;        // a value no file attests: settled by a copy of INDEX.BUP over INDEX.XML
};

const std::vector<IndexValueRow>& indexValueRows()
{
    static const std::vector<IndexValueRow> rows = {
        {"each file wrong in another clip",
         {{"INDEX.XML", "clip", "C5000", "dur", "90"}, {"INDEX.BUP", "clip", "C0002", "ch", "4"}},
         "KESTO/INDEX.XML and KESTO/INDEX.BUP give clip C0002 ch=\"8\" and ch=\"4\", clip C5000 dur=\"90\" and "
         "dur=\"50\"; the files of the items attest KESTO/INDEX.XML's clip C0002 ch, KESTO/INDEX.BUP's clip C5000 "
         "dur: the repair writes both files whole, each value from the file they attest",
         true, false},
        {"an edit list's duration", {{"INDEX.XML", "editlist", "E0001", "dur", "9"}},
         "KESTO/INDEX.XML and KESTO/INDEX.BUP give edit list E0001 dur=\"9\" and dur=\"6\"; the files of the item "
         "attest those of KESTO/INDEX.BUP: the repair writes KESTO/INDEX.XML from KESTO/INDEX.BUP",
         true, false},
        {"an edit list's rate", {{"INDEX.BUP", "editlist", "E0001", "fps", "59.94i"}},
         "KESTO/INDEX.BUP and KESTO/INDEX.XML give edit list E0001 fps=\"59.94i\" and fps=\"50i\"; the files of the "
         "item attest those of KESTO/INDEX.XML: the repair writes KESTO/INDEX.BUP from KESTO/INDEX.XML",
         false, false},
        {"a component's duration", {{"INDEX.XML", "component", "P0001", "dur", "60"}},
         "give component P0001 dur=\"60\" and dur=\"50\"; the files of the item attest those of KESTO/INDEX.BUP",
         true, false},
        {"a component's rate", {{"INDEX.XML", "component", "P0001", "fps", "59.94i"}},
         "give component P0001 fps=\"59.94i\" and fps=\"25p\"; the files of the item attest those of KESTO/INDEX.BUP",
         true, false},
        {"an edit list's and a component's, each in another file",
         {{"INDEX.XML", "editlist", "E0001", "dur", "9"}, {"INDEX.BUP", "component", "P0001", "dur", "60"}},
         "the files of the items attest KESTO/INDEX.XML's component P0001 dur, KESTO/INDEX.BUP's edit list E0001 "
         "dur: the repair writes both files whole",
         true, false},
        {"a value no file attests beside some they do",
         {{"INDEX.XML", "clip", "C5000", "aspectRatio", "4:3"},
          {"INDEX.XML", "editlist", "E0001", "dur", "9"},
          {"INDEX.BUP", "clip", "C0002", "ch", "4"}},
         "KESTO/INDEX.XML and KESTO/INDEX.BUP give clip C5000 aspectRatio=\"4:3\" and aspectRatio=\"16:9\"; the "
         "files of the item "
         "attest neither: no update is made until the file that gives the right value is copied over the other by "
         "hand, once the repair has given each file the values of the other that the files of the items attest",
         true, true},
    };
    return rows;
}

class IndexValueTest : public NoItemLeftoverTest {};

// Where the two files of the index give items values differently, each value is taken from the
// file the item's own files attest (a clip's M01.XML, an edit list's M01.XML and SMIL, a
// component's SMIL) and both files are written whole from that; a value no file attests is named,
// keeps every update off the volume, and is settled by a copy by hand. Followed through, every
// item reads and no item's file changes.
TEST_P(IndexValueTest, EachValueComesFromTheFileItsItemAttests)
{
    const IndexValueRow& row = indexValueRows().at(GetParam());
    SCOPED_TRACE(row.name);
    const fs::path root = support::e2eCopyVolume(componentMaster(), *s_folder, "volume");
    const fs::path kesto = root / "KESTO";
    const std::string sound[] = {support::e2eRead(kesto / "INDEX.XML"), support::e2eRead(kesto / "INDEX.BUP")};
    for (const IndexValueChange& change : row.changes) {
        setIndexValue(kesto, change);
        if (HasFatalFailure())
            return;
    }
    std::map<std::string, std::map<std::string, std::string>> items;
    for (const char* kind : {"CLPR", "EDTR", "CMPTR"})
        items[kind] = damagedSnapshot(kesto / kind);

    EXPECT_EQ(checkLine(root, false), row.pending ? kPending : kOk);
    const std::string said = toolOutput(root, "check");
    EXPECT_NE(said.find(row.said), std::string::npos) << said;
    if (row.pending) {
        const auto before = damagedSnapshot(kesto);
        EXPECT_EQ(tool(root, "label Refused").substr(0, 17), std::string("result=") + kPending);
        EXPECT_EQ(damagedSnapshot(kesto), before) << "changed by a refused update";
    }
    const std::string repaired = toolOutput(root, "check --repair");
    EXPECT_EQ(lastLine(repaired), row.byHand ? "result=0x87000004 (Disc Corrupted) repair=2\n"
                                             : "result=0x00000000 repair=2\n")
        << repaired;
    if (row.byHand) {
        EXPECT_NE(repaired.find("aspectRatio=\"4:3\" and aspectRatio=\"16:9\"; the files of the item attest neither"),
                  std::string::npos)
            << repaired;
        // What the files attest is in both; the value they attest in neither as each gave it: the
        // copy of the one that gives the right value over the other loses nothing.
        for (const char* name : {"INDEX.XML", "INDEX.BUP"}) {
            const std::string text = support::e2eRead(kesto / name);
            EXPECT_NE(text.find("dur=\"6\" editlistId=\"E0001\""), std::string::npos) << name;
            EXPECT_NE(text.find("ch=\"8\" clipId=\"C0002\""), std::string::npos) << name;
        }
        EXPECT_EQ(tool(root, "label Refused").substr(0, 17), std::string("result=") + kPending);
        fs::copy_file(kesto / "INDEX.BUP", kesto / "INDEX.XML", fs::copy_options::overwrite_existing);
    }
    EXPECT_EQ(support::e2eRead(kesto / "INDEX.XML"), sound[0]);
    EXPECT_EQ(support::e2eRead(kesto / "INDEX.BUP"), sound[1]);
    EXPECT_EQ(checkLine(root, false), kOk);
    EXPECT_EQ(toolOutput(root, "check"), "result=0x00000000 repair=0\n");
    for (const auto& kind : items)
        EXPECT_EQ(damagedSnapshot(kesto / kind.first), kind.second) << kind.first;
    bool opened = false;
    EXPECT_EQ(viewUnreadable(root, opened), "");
    EXPECT_TRUE(opened);
    EXPECT_EQ(tool(root, "label Fine"), "result=0x00000000 repair=0\n");
}

INSTANTIATE_TEST_SUITE_P(Values, IndexValueTest, ::testing::Range<std::size_t>(0, indexValueRows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = indexValueRows()[info.param].name;
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// C0002's M01.XML does not load, beside each state of the index's duration of the clip: the way out
// check names (the clip's own M01.XML rewritten) goes through wherever one file of the index gives
// the duration it attests, and settles the index with it; where neither does, or the M01.XML given
// is refused, it is refused with the reason and nothing changes.
TEST_F(DamagedVolumeTest, RewriteOfAClipsMetadataGoesThroughBesideADurationItAttests)
{
    const struct {
        const char* name;
        std::vector<IndexValueChange> changes;
        const char* checked;
        const char* rewritten;
        const char* duration = nullptr; // the Duration of the M01.XML given in place of the clip's own
    } rows[] = {
        {"INDEX.XML wrong, and the M01.XML given with it",
         {{"INDEX.XML", "clip", "C0002", "dur", "90"}},
         kPending,
         "result=0x8400000C (Meta file parse error: ",
         "90"},
        {"INDEX.XML wrong", {{"INDEX.XML", "clip", "C0002", "dur", "90"}}, kPending, "result=0x00000000 repair=0\n"},
        {"INDEX.BUP wrong", {{"INDEX.BUP", "clip", "C0002", "dur", "90"}}, kPending, "result=0x00000000 repair=0\n"},
        {"no difference", {}, kItemFile, "result=0x00000000 repair=0\n"},
        {"both wrong",
         {{"INDEX.XML", "clip", "C0002", "dur", "90"}, {"INDEX.BUP", "clip", "C0002", "dur", "90"}},
         kItemFile,
         "result=0x88000007 (Meta file parse error: the M01.XML given names another duration (its Duration) than "
         "KESTO/INDEX.XML gives clip C0002; the volume is unchanged) repair=0\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::path outside;
        const fs::path root = freshVolume(outside);
        const fs::path kesto = root / "KESTO";
        support::e2eWrite(kesto / "CLPR/C0002/C0002M01.XML", "<?xml version=\"1.0\"?><NonRealTimeMeta");
        for (const IndexValueChange& change : row.changes)
            setIndexValue(kesto, change);
        EXPECT_EQ(checkLine(root, false), row.checked);
        const std::string said = toolOutput(root, "check");
        EXPECT_NE(said.find("vnt_volume rewrite-nrt"), std::string::npos) << said;
        const auto before = damagedSnapshot(root);
        std::string given = "@nrt";
        if (row.duration != nullptr) {
            given = (outside / "given.xml").string();
            const std::string nrt = support::e2eRead(s_folder->path() / "nrt.xml");
            const std::string changed = std::regex_replace(nrt, std::regex("<Duration value=\"[0-9]+\""),
                                                           std::string("<Duration value=\"") + row.duration + "\"");
            ASSERT_NE(changed, nrt);
            support::e2eWrite(given, changed);
        }
        // The reason names the file given (a path of this run).
        const std::string rewritten = tool(root, "rewrite-nrt C0002 " + given);
        EXPECT_EQ(row.duration != nullptr ? rewritten.substr(0, std::strlen(row.rewritten)) : rewritten, row.rewritten);
        if (row.rewritten[9] != '0') {
            EXPECT_EQ(damagedSnapshot(root), before) << "changed by a refused rewrite";
            continue;
        }
        EXPECT_EQ(checkLine(root, false), kOk);
        for (const char* name : {"INDEX.XML", "INDEX.BUP"})
            EXPECT_EQ(support::e2eRead(kesto / name), support::e2eRead(s_master / "KESTO" / name)) << name;
        bool opened = false;
        EXPECT_EQ(viewUnreadable(root, opened), "");
        EXPECT_TRUE(opened);
    }
}

// A name is judged by its bytes, not by how a line shows it: a link, a FIFO or a folder whose name
// holds a backslash or bytes that are no UTF-8 text, beside the files of a sound clip or edit list,
// is met as under a plain name. The repair removes a link, a FIFO and an empty folder, the item as
// it is; a folder holding a file is named to be moved out of the volume by hand (no deletion of the
// item is named), after which the check passes.
struct OddNameRow {
    std::string item; // below the root
    std::string name; // its bytes
    std::string kind; // "a link", "a FIFO", "an empty folder", "a folder holding a file"
};

std::vector<OddNameRow> oddNameRows()
{
    std::vector<OddNameRow> rows;
    for (const char* item : {"KESTO/CLPR/C0002", "KESTO/EDTR/E0001"})
        for (const char* name : {"x\\y", "x\xFFy"})
            for (const char* kind : {"a link", "a FIFO", "an empty folder", "a folder holding a file"})
                rows.push_back({item, name, kind});
    return rows;
}

class OddNameTest : public DamagedVolumeTest {
};

TEST_P(OddNameTest, IsMetAsUnderAPlainName)
{
    const OddNameRow row = oddNameRows().at(GetParam());
    const std::string shown = row.name == "x\\y" ? "x\\\\y" : "x\\xFFy";
    SCOPED_TRACE(row.item + " " + shown + " " + row.kind);
    fs::path outside;
    const fs::path root = freshVolume(outside);
    const fs::path entry = root / row.item / row.name;
    if (row.kind == "a link")
        fs::create_symlink(root / "KESTO/INDEX.XML", entry);
    else if (row.kind == "a FIFO")
        ASSERT_EQ(::mkfifo(entry.c_str(), 0644), 0);
    else
        fs::create_directory(entry);
    if (row.kind == "a folder holding a file")
        support::e2eWrite(entry / "notes.txt", "a user's notes");
    const bool removed = row.kind != "a folder holding a file";
    const auto itemBefore = damagedSnapshot(root / row.item);
    const bool folderKind = row.kind != "a link" && row.kind != "a FIFO";
    const std::string line = row.item + "/" + shown + " is " + (folderKind ? "a folder" : row.kind) + ", not a file: ";

    EXPECT_EQ(checkLine(root, false), removed ? kPending : kItemFile);
    const std::string said = toolOutput(root, "check");
    const std::string expected =
        row.kind == "an empty folder" ? userFolderLine(row.item + "/" + shown, true)
        : removed ? line + "no file of its item, which is sound: the repair removes it, not following it"
                  : userFolderLine(row.item + "/" + shown);
    EXPECT_NE(said.find(expected), std::string::npos) << said;
    EXPECT_EQ(said.find("delete-"), std::string::npos) << said;
    EXPECT_EQ(said.find("no UTF-8 text"), std::string::npos) << said;
    if (removed) {
        EXPECT_EQ(tool(root, "check --repair"), "result=0x00000000 repair=2\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(entry)));
    } else {
        EXPECT_EQ(lastLine(toolOutput(root, "check --repair")).substr(0, 17), std::string("result=") + kItemFile);
        EXPECT_TRUE(fs::is_regular_file(entry / "notes.txt"));
        fs::rename(entry, outside / "moved");
    }
    // The item's files as they were; the entry alone is gone.
    auto itemKept = itemBefore;
    for (auto it = itemKept.begin(); it != itemKept.end();)
        it = it->first.rfind(row.name, 0) == 0 ? itemKept.erase(it) : std::next(it);
    EXPECT_EQ(damagedSnapshot(root / row.item), itemKept);
    EXPECT_EQ(checkLine(root, false), kOk);
}

INSTANTIATE_TEST_SUITE_P(OddNames, OddNameTest, ::testing::Range<std::size_t>(0, oddNameRows().size()));

// A clip's folder and that of the edit list that uses it both gone: the check names the edit list's
// deletion first (the clip's refuses while the edit list's entry stands), and in that order both
// go through.
TEST_F(DamagedVolumeTest, TheCheckNamesTheWaysOutInAnOrderThatGoesThrough)
{
    fs::path outside;
    const fs::path root = freshVolume(outside);
    fs::remove_all(root / "KESTO/CLPR/C5000");
    fs::remove_all(root / "KESTO/EDTR/E0001");
    const std::string out = toolOutput(root, "check");
    const std::size_t edl = out.find("vnt_volume: edit list E0001: listed in the index, no folder KESTO/EDTR/E0001 "
                                     "(a folder moved out of the volume goes back as KESTO/EDTR/E0001; else vnt_volume "
                                     "delete-edl '" + root.string() + "' E0001 --mode 1 removes the entry)\n");
    const std::size_t clip = out.find("vnt_volume: clip C5000: listed in the index, no folder KESTO/CLPR/C5000 "
                                      "(a folder moved out of the volume goes back as KESTO/CLPR/C5000; else vnt_volume "
                                      "delete-clip '" + root.string() + "' C5000 --mode 1 removes the entry and the "
                                      "edit list E0001 that uses it)\n");
    ASSERT_NE(clip, std::string::npos) << out;
    EXPECT_LT(edl, clip) << out;
    EXPECT_EQ(tool(root, "delete-edl E0001 --mode 1"), "result=0x00000000 repair=0\n");
    EXPECT_EQ(tool(root, "delete-clip C5000 --mode 1"), "result=0x00000000 repair=0\n");
    EXPECT_EQ(checkLine(root, false), kOk);
}

// A clip's file that a copy back did not bring: the check names putting it back from a copy before
// the clip's deletion, which says that it takes the edit list that uses the clip along, and so does
// the deletion's line.
TEST_F(DamagedVolumeTest, AClipsMissingFileIsPutBackFirstAndItsDeletionNamesWhatGoesWithIt)
{
    fs::path outside;
    const fs::path root = freshVolume(outside);
    fs::remove(root / "KESTO/CLPR/C5000/C5000V01.MXF");
    const std::string out = toolOutput(root, "check");
    EXPECT_NE(out.find("vnt_volume: KESTO/CLPR/C5000/C5000V01.MXF: listed in the index for clip C5000, missing (the "
                       "file put back in its place from a copy keeps the clip; else vnt_volume delete-clip '" +
                       root.string() + "' C5000 --mode 1 removes the clip and the edit list E0001 that uses it)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(tool(root, "delete-clip C5000 --mode 1"), "result=0x00000000 repair=0 edl=E0001 deleted with it\n");
    EXPECT_FALSE(fs::exists(root / "KESTO/EDTR/E0001"));
    EXPECT_EQ(checkLine(root, false), kOk);
}

// What macOS or Windows adds beside the files of the items in a folder it opens is named in one line
// with the one command that moves it all out beside the volume, kept; a deletion or rename of such
// an item is refused until then, and goes through after.
TEST_F(DamagedVolumeTest, WhatAnOperatingSystemAddsIsNamedOnceAndMovedOutBesideTheVolume)
{
    fs::path outside;
    const fs::path root = freshVolume(outside);
    const fs::path beside = root.string() + ".system-files";
    fs::remove_all(beside);
    const std::vector<std::string> added = {"KESTO/CLPR/C5000/._C5000V01.MXF", "KESTO/CLPR/C5000/.DS_Store",
                                            "KESTO/CLPR/C0002/Thumbs.db", "KESTO/CLPR/C0002/C0002V01.MXF:Zone.Identifier",
                                            "KESTO/EDTR/E0001/desktop.ini"};
    for (const std::string& file : added)
        support::e2eWrite(root / file, file);
    const std::string out = toolOutput(root, "check");
    EXPECT_NE(out.find("vnt_volume: 5 files that macOS or Windows adds beside others in a folder it opens (._NAME, "
                       ".DS_Store, Thumbs.db, desktop.ini, NAME:Zone.Identifier) stand in 3 items' folders ("),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" (vnt_volume check '" + root.string() + "' --repair moves them to '" + beside.string() +
                       "')\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find(" is not one of "), std::string::npos) << out;
    const std::string refused = toolOutput(root, "rename-clip C0002 C0100");
    EXPECT_EQ(lastLine(refused).substr(0, 17), std::string("result=") + kFolderStep) << refused;
    EXPECT_NE(refused.find("vnt_volume: 5 files that macOS or Windows adds"), std::string::npos) << refused;

    EXPECT_EQ(tool(root, "check --repair"), "result=0x00000000 repair=2\n");
    for (const std::string& file : added) {
        EXPECT_FALSE(fs::exists(root / file)) << file;
        EXPECT_EQ(support::e2eRead(beside / file), file);
    }
    EXPECT_EQ(checkLine(root, false), kOk);
    EXPECT_EQ(tool(root, "rename-clip C0002 C0100"), "result=0x00000000 repair=0\n");
    EXPECT_EQ(support::shellOutput(std::string(RVUDFCTL) + " check " + support::e2eQuoted(root) + "; echo exit=$?"),
              "exit=0\n");
}

// Every state in which the read-only view does not read an item: a file of a clip, edit list or
// component removed, renamed in case, moved elsewhere on the volume, cut short, emptied,
// overwritten or grown past what the view reads whole; a component's folder removed or renamed; a
// clip's value that both files of the index give alike and the clip's own files contradict. The
// check answers nonzero, naming the item and the way out that keeps the most (the view's own reason
// where every other step passes); followed as the line gives it, check answers 0, the view reads
// every item the index lists, and no byte of any other item is lost (nor of the item where the way
// out keeps it).
struct ViewReadsRow {
    const char* name;
    bool component;                                 // P0001 recorded from @sound first
    std::string file;                               // the file damaged, below the root
    std::function<void(const fs::path& path)> damage;
    const char* way;                                // what the line names first: "mv", "rewrite-edl",
                                                    // "put back", "repair" (check --repair), or the
                                                    // deletion "delete-..."
    const char* item;                               // the item the way out rewrites or removes, below
                                                    // the root (its files may change); "" none
    const char* checked = kItemFile;                // what check answers on the damaged volume
};

void viewRemove(const fs::path& path) { fs::remove_all(path); }
void viewToLowerSuffix(const fs::path& path)
{
    std::string name = path.filename().string();
    for (std::size_t i = name.rfind('.'); i < name.size(); ++i)
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    fs::rename(path, path.parent_path() / name);
}
void viewIntoComponents(const fs::path& path)
{
    fs::rename(path, path.parent_path().parent_path().parent_path() / "CMPTR" / path.filename());
}
void viewHalve(const fs::path& path) { fs::resize_file(path, fs::file_size(path) / 2); }
void viewEmpty(const fs::path& path) { fs::resize_file(path, 0); }
// Grown to the size from which the view reads no file whole (64 MiB), its end zeros.
void viewGrowPastLimit(const fs::path& path) { fs::resize_file(path, std::uintmax_t{64} << 20); }
void viewOverwriteHead(const fs::path& path)
{
    std::string bytes = support::e2eRead(path);
    ASSERT_GE(bytes.size(), 64u);
    bytes.replace(0, 64, std::string(64, '7'));
    support::e2eWrite(path, bytes);
}
void viewEmptyFolder(const fs::path& path)
{
    for (const auto& entry : fs::directory_iterator(path))
        fs::remove(entry.path());
}
void viewRenameTo(const fs::path& path, const char* name) { fs::rename(path, path.parent_path() / name); }
void viewRenameComponent(const fs::path& path) { viewRenameTo(path, "P0002"); }
void viewRenameComponentInCase(const fs::path& path) { viewRenameTo(path, "p0001"); }
void viewIntoClip(const fs::path& path)
{
    fs::rename(path, path.parent_path().parent_path() / "C5000" / path.filename());
}
// Both files of the index (path names INDEX.XML) given C0002's attribute a value of its own, the
// same in both.
void viewIndexValueAlike(const fs::path& path, const std::string& attribute, const std::string& from,
                         const std::string& to)
{
    for (const fs::path& file : {path, path.parent_path() / "INDEX.BUP"}) {
        const std::string index = support::e2eRead(file);
        const std::size_t id = index.find("clipId=\"C0002\"");
        ASSERT_NE(id, std::string::npos);
        const std::size_t clip = index.rfind("<clip ", id);
        const std::size_t end = index.find("</clip>", clip);
        const std::size_t at = index.find(" " + attribute + "=\"" + from, clip);
        ASSERT_LT(at, end) << attribute;
        const std::size_t close = index.find('"', at + attribute.size() + 3);
        support::e2eWrite(file, index.substr(0, at) + " " + attribute + "=\"" + to + index.substr(close));
    }
}
void viewDurationAlike(const fs::path& path) { viewIndexValueAlike(path, "dur", "", "101"); }
void viewDurationFarAlike(const fs::path& path) { viewIndexValueAlike(path, "dur", "", "150"); }
void viewChannelsAlike(const fs::path& path) { viewIndexValueAlike(path, "ch", "", "4"); }
void viewAudioFileAlike(const fs::path& path) { viewIndexValueAlike(path, "file", "C0002A01.MXF", "C0002A09.MXF"); }

const std::vector<ViewReadsRow>& viewReadsRows()
{
    static const std::vector<ViewReadsRow> rows = {
        {"EditListSmilRemoved", false, "KESTO/EDTR/E0001/E0001E01.SMI", viewRemove, "rewrite-edl", "KESTO/EDTR/E0001"},
        {"EditListSmilRenamedInCase", false, "KESTO/EDTR/E0001/E0001E01.SMI", viewToLowerSuffix, "mv", ""},
        {"EditListSmilMovedIntoComponents", true, "KESTO/EDTR/E0001/E0001E01.SMI", viewIntoComponents, "mv", ""},
        {"EditListSmilGrownPastTheViewsLimit", false, "KESTO/EDTR/E0001/E0001E01.SMI", viewGrowPastLimit, "rewrite-edl",
         "KESTO/EDTR/E0001"},
        {"EditListMetaRemoved", false, "KESTO/EDTR/E0001/E0001M01.XML", viewRemove, "rewrite-edl", "KESTO/EDTR/E0001"},
        {"ComponentAudioRemoved", true, "KESTO/CMPTR/P0001/P0001A01.MXF", viewRemove, "delete-component",
         "KESTO/CMPTR/P0001"},
        {"ComponentAudioRenamedInCase", true, "KESTO/CMPTR/P0001/P0001A01.MXF", viewToLowerSuffix, "mv", ""},
        {"ComponentAudioCutShort", true, "KESTO/CMPTR/P0001/P0001A01.MXF", viewHalve, "put back", ""},
        {"ComponentInfoRemoved", true, "KESTO/CMPTR/P0001/P0001C01.SMI", viewRemove, "put back", ""},
        {"ClipFolderEmptied", false, "KESTO/CLPR/C0002", viewEmptyFolder, "delete-clip", "KESTO/CLPR/C0002"},
        {"ClipPicturePointersCut", false, "KESTO/CLPR/C0002/C0002I01.PPN", viewHalve, "put back", ""},
        {"ClipPicturePointersEmptied", false, "KESTO/CLPR/C0002/C0002I01.PPN", viewEmpty, "put back", ""},
        {"ClipPicturePointersOverwritten", false, "KESTO/CLPR/C0002/C0002I01.PPN", viewOverwriteHead, "put back", ""},
        {"ClipAudioMovedIntoAnotherClip", false, "KESTO/CLPR/C0002/C0002A01.MXF", viewIntoClip, "mv", ""},
        {"ComponentFolderRemoved", true, "KESTO/CMPTR/P0001", viewRemove, "delete-component", "KESTO/CMPTR/P0001"},
        {"ComponentFolderRenamedToAnotherId", true, "KESTO/CMPTR/P0001", viewRenameComponent, "mv", ""},
        {"ComponentFolderRenamedInCase", true, "KESTO/CMPTR/P0001", viewRenameComponentInCase, "mv", ""},
        {"DurationWrongAlikeInBothCopies", false, "KESTO/INDEX.XML", viewDurationAlike, "repair", "", kPending},
        {"DurationFarWrongAlikeInBothCopies", false, "KESTO/INDEX.XML", viewDurationFarAlike, "repair", "", kPending},
        {"ChannelsWrongAlikeInBothCopies", false, "KESTO/INDEX.XML", viewChannelsAlike, "repair", "", kPending},
        {"AudioFileNameWrongAlikeInBothCopies", false, "KESTO/INDEX.XML", viewAudioFileAlike, "repair", "", kPending},
    };
    return rows;
}

class ViewReadsTest : public DamagedVolumeTest {
protected:
    // The ids the index lists of one kind ("clipId"), in its order.
    static std::vector<std::string> listed(const fs::path& root, const char* attribute)
    {
        const std::string index = support::e2eRead(root / "KESTO/INDEX.XML");
        std::vector<std::string> ids;
        const std::regex id(std::string(" ") + attribute + "=\"([^\"]+)\"");
        for (auto it = std::sregex_iterator(index.begin(), index.end(), id); it != std::sregex_iterator(); ++it)
            ids.push_back((*it)[1].str());
        return ids;
    }
    // What a host meets reading each item the index lists through the view in naming mode 1 (its
    // first and last 64 KiB): "" where the view opens the volume and every item reads, else those
    // that do not.
    static std::string itemsNotReading(const fs::path& root)
    {
        ::alarm(kAlarmSeconds);
        const OSKO_HANDLE volume = support::e2eOpen(root, 1);
        if (volume == -1) {
            ::alarm(0);
            return "the volume";
        }
        std::vector<std::string> paths;
        for (const std::string& id : listed(root, "clipId"))
            paths.push_back("/Clip/" + id + ".MXF");
        for (const std::string& id : listed(root, "editlistId")) {
            paths.push_back("/Edit/" + id + "E01.SMI");
            paths.push_back("/Edit/" + id + "M01.XML");
        }
        for (const std::string& id : listed(root, "componentId"))
            paths.push_back("/Component/" + id + ".MXF");
        std::string unreadable;
        for (const std::string& path : paths) {
            const std::wstring wide(path.begin(), path.end());
            const OSKO_HANDLE file = OSKO_CreateFile(volume, wide.c_str(), 0x80000000u, 1, nullptr, 3, 0, nullptr);
            std::int64_t size = 0;
            bool read = file != -1 && OSKO_GetFileSize(file, &size) && size > 0;
            std::vector<char> bytes(65536);
            for (const std::int64_t at : {std::int64_t{0}, std::max<std::int64_t>(0, size - 65536)}) {
                std::int64_t position = 0;
                std::uint32_t got = 0;
                read = read && OSKO_SetFilePointer(file, at, &position, OSKOCORE::OSKO_Whence(0)) &&
                       OSKO_ReadFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &got) && got != 0;
            }
            if (!read)
                unreadable += path + " ";
            if (file != -1)
                OSKO_CloseHandle(file);
        }
        OSKO_CloseVolume(volume);
        ::alarm(0);
        return unreadable;
    }
    // The files of the items' folders (KESTO/CLPR, EDTR and CMPTR) but those below item.
    static std::map<std::string, std::string> itemFiles(const fs::path& root, const std::string& item)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : damagedSnapshot(root))
            if ((entry.first.rfind("KESTO/CLPR/", 0) == 0 || entry.first.rfind("KESTO/EDTR/", 0) == 0 ||
                 entry.first.rfind("KESTO/CMPTR/", 0) == 0) &&
                entry.second != "dir" && (item.empty() || entry.first.rfind(item + "/", 0) != 0))
                files.insert(entry);
        return files;
    }
};

TEST_P(ViewReadsTest, TheCheckPassesOnlyWhereEveryItemReadsAndItsWayOutKeepsTheRest)
{
    const ViewReadsRow& row = viewReadsRows().at(GetParam());
    fs::path outside;
    const fs::path root = freshVolume(outside);
    if (row.component) {
        ASSERT_EQ(tool(root, "component '' @sound --mode 1"), "result=0x00000000 repair=0\n");
    }
    ASSERT_EQ(checkLine(root, false), kOk);
    ASSERT_EQ(itemsNotReading(root), "");
    const auto before = itemFiles(root, row.item);
    const fs::path copy = outside / "copy";
    if (fs::is_regular_file(root / row.file))
        fs::copy_file(root / row.file, copy);
    row.damage(root / row.file);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(checkLine(root, false), row.checked);
    const std::string out = toolOutput(root, "check");
    const std::string way = row.way;
    if (way != "repair") {
        EXPECT_EQ(tool(root, "check --repair"), "result=0x87000005 (Disc Corrupted) repair=0\n");
    }

    // The way out the line names first, followed as it stands (FILE: the sound edit list).
    const std::string quoted = "'" + root.string() + "'";
    std::size_t at = std::string::npos;
    std::string command;
    if (way == "repair") {
        at = out.find(" --repair settles");
    } else if (way == "mv") {
        at = out.find("(mv '");
        command = at == std::string::npos ? "" : out.substr(at + 1, out.find(")\n", at) - at - 1);
    } else if (way == "put back") {
        at = out.find("put back in");
    } else {
        at = out.find("vnt_volume " + way + " " + quoted);
        const std::size_t end = way == "rewrite-edl" ? out.find(" FILE", at) : out.find(" removes", at);
        command = at == std::string::npos ? "" : out.substr(at, end - at);
        if (way == "rewrite-edl")
            command += " " + support::e2eQuoted(s_folder->path() / "edl.smi");
    }
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(out.rfind('\n', at) + 1, out.find('\n', at) - out.rfind('\n', at) - 1);
    // The item is named: by the view's own reason where every other step passes.
    const std::string id = row.file.substr(row.file.find('/', 6) + 1, 5);
    EXPECT_NE(line.find(row.file.rfind("KESTO/INDEX", 0) == 0 ? "C0002" : id), std::string::npos) << line;
    if (way == "repair") {
        EXPECT_EQ(tool(root, "check --repair"), "result=0x00000000 repair=2\n");
    } else if (way == "mv") {
        EXPECT_EQ(support::shellOutput(command + " 2>&1"), "") << command;
    } else if (way == "put back") {
        fs::copy_file(copy, root / row.file, fs::copy_options::overwrite_existing);
    } else {
        std::vector<std::string> words = vnt_in_process::shellWords(command.substr(11));
        EXPECT_EQ(lastLine(vnt_in_process::vntVolume(words, kAlarmSeconds).both()).substr(0, 17), "result=0x00000000")
            << command;
    }
    EXPECT_EQ(checkLine(root, false), kOk) << "check after " << line;
    EXPECT_EQ(itemsNotReading(root), "");
    EXPECT_EQ(itemFiles(root, row.item), before) << "files lost";
}

INSTANTIATE_TEST_SUITE_P(Damages, ViewReadsTest, ::testing::Range<std::size_t>(0, viewReadsRows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(viewReadsRows()[info.param].name);
                         });

// Names on the volume are bytes: a file whose name is no UTF-8 text is no update's nor its clip's:
// the check names it escaped, the clip's deletion refuses it until it is moved out by hand; a
// folder so named where items are is refused with a line showing its name escaped.
TEST_F(DamagedVolumeTest, NamesThatAreNoTextAreHandledAsBytes)
{
    fs::path outside;
    const fs::path root = freshVolume(outside);
    support::e2eWrite(root / "KESTO/CLPR/C0002" / "odd\xFF.bin", "a file");
    EXPECT_EQ(checkLine(root, false), kItemFile);
    const std::string said = toolOutput(root, "check");
    EXPECT_NE(said.find("vnt_volume: KESTO/CLPR/C0002/odd\\xFF.bin is not one of clip C0002's files (the clip is "
                        "sound): move it out of the clip's folder by hand"),
              std::string::npos)
        << said;
    EXPECT_EQ(tool(root, "delete-clip C0002 --mode 1").substr(0, 17), std::string("result=") + kFolderStep);
    fs::rename(root / "KESTO/CLPR/C0002" / "odd\xFF.bin", outside / "odd\xFF.bin");
    EXPECT_EQ(support::e2eRead(outside / "odd\xFF.bin"), "a file");
    EXPECT_EQ(checkLine(root, false), kOk);
    EXPECT_EQ(tool(root, "delete-clip C0002 --mode 1"), "result=0x00000000 repair=0\n");
    EXPECT_FALSE(fs::exists(root / "KESTO/CLPR/C0002"));
    EXPECT_EQ(checkLine(root, false), kOk);

    fs::create_directory(root / "KESTO/CLPR" / "odd\xFF");
    EXPECT_EQ(checkLine(root, false), kRefused);
    const std::string out = toolOutput(root, "check");
    EXPECT_NE(out.find("vnt_volume: KESTO/CLPR/odd\\xFF is a folder whose name is no UTF-8 text"), std::string::npos)
        << out;
}

} // namespace
