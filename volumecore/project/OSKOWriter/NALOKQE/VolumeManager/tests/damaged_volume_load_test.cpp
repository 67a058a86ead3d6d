// Damaged copies of a recorded volume (a clip folder gone or not a folder, management files that
// do not load) run through the check, the repair, the read-only view and an update; and sound copies
// written by vnt_volume's commands run in this process, which land as the tool started for each.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <klvmxf_testing/Ffmpeg.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOReaderAPI.h>

#include "../../../../../../platform/rvudf/tests/sound_blocks.h"
#include "../../../../OSKOReader/API/tests/reader_api_test_support.h"
#include "vnt_volume_in_process.h"
#include "vnt_volume_run.h"
#include "volume_master.h"

namespace {

namespace fs = std::filesystem;

using vnt_run::vntQuote;
using vnt_run::vntRead;
using vnt_run::vntRun;

class DamagedVolumeLoadTest : public ::testing::Test {
protected:
    // Three recorded clips: C0001, C0002 and C5000 (the third, renamed "Take One"); or copied from
    // the run's master (volume_master.h).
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
        ::umask(022);
        s_folder = std::make_unique<klvmxf_testing::TemporaryFolder>();
        s_master = s_folder->path() / "master";
        s_stream = s_folder->path() / "hd.rewrap.mxf";
    }
    // The master and the stream recorded on it.
    static constexpr std::array<const char*, 2> kMasterParts{"master", "hd.rewrap.mxf"};
    static void makeMaster()
    {
        reader_api_test::e2eMakeVolume(s_master, RVUDFCTL, VNT_VOLUME);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(reader_api_test::e2eWriteHdStream(*s_folder, VNT_REWRAP_TOOL, 2), s_stream);
        for (int clip = 0; clip < 3; ++clip) {
            reader_api_test::e2eRecord(s_master, VNT_RECORD_TOOL, s_stream);
            if (HasFatalFailure())
                return;
        }
        ASSERT_EQ(tool(s_master, "rename-clip", "C0003 'Take One'"), kOk);
        ASSERT_EQ(tool(s_master, "check", ""), kOk);
    }

    // vnt_volume COMMAND R ARGS run in this process (vnt_volume_in_process.h): its last line; after
    // it every file of the volume holds its blocks.
    static std::string tool(const fs::path& root, const std::string& command, const std::string& args)
    {
        return lastLine(toolRun(root, command, args).out);
    }
    static vnt_in_process::Run toolRun(const fs::path& root, const std::string& command, const std::string& args)
    {
        std::vector<std::string> words = vnt_in_process::shellWords(args);
        words.insert(words.begin(), {command, root.string()});
        const vnt_in_process::Run run = vnt_in_process::vntVolume(words);
        rvudf_testing::expectSoundBlocks(root.string());
        return run;
    }
    static std::string lastLine(const std::string& out)
    {
        const std::size_t last = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
        return last == std::string::npos || out.size() < 2 ? out : out.substr(last + 1);
    }

    static fs::path copyOfMaster(const std::string& name)
    {
        const fs::path copy = s_folder->path() / name;
        fs::remove_all(copy);
        fs::copy(s_master, copy, fs::copy_options::recursive);
        return copy;
    }

    // What one run of check answers: its last line, and what it says on its error stream.
    struct Checked {
        std::string line;
        std::string says;
    };
    static Checked check(const fs::path& root)
    {
        const vnt_in_process::Run run = toolRun(root, "check", "");
        return {lastLine(run.out), run.err};
    }

    static constexpr const char* kOk = "result=0x00000000 repair=0\n";
    static std::unique_ptr<klvmxf_testing::TemporaryFolder> s_folder;
    static fs::path s_master;
    static fs::path s_stream;
};

std::unique_ptr<klvmxf_testing::TemporaryFolder> DamagedVolumeLoadTest::s_folder;
fs::path DamagedVolumeLoadTest::s_master;
fs::path DamagedVolumeLoadTest::s_stream;

// Makes the master of a run for the shards that follow (the CTest fixture of tools.cmake); without
// VNT_VOLUME_MASTER there is nothing to do.
class DamagedVolumeLoadMaster : public DamagedVolumeLoadTest {
protected:
    static void SetUpTestSuite() {}
};

TEST_F(DamagedVolumeLoadMaster, IsMadeForTheRun)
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

// The emulated driver's record of each file of the volume and its blocks.
std::set<std::string> stateFileRecords(const fs::path& root)
{
    std::set<std::string> records;
    std::istringstream state(vntRead((root / ".rvudf/state").string()));
    for (std::string line; std::getline(state, line);)
        if (line.rfind("file=", 0) == 0)
            records.insert(line);
    return records;
}

// The clips the view lists in a naming mode, each with whether its head reads ("name" or "name!").
std::string viewClips(const fs::path& root, std::int32_t mode)
{
    _SystemProf_Param p{};
    p.namingMode = mode;
    p.tcMode = 1;
    std::strcpy(p.modelName, "A&B");
    std::strcpy(p.serialNo, "10001");
    std::strcpy(p.oskoVersion, "1.00");
    bool checkOK = false;
    const OSKO_HANDLE volume = OSKO_CreateVolume(root.wstring().c_str(), &p, &checkOK);
    if (volume == -1)
        return "no volume: " + std::to_string(OSKO_GetLastError());
    std::vector<std::wstring> clips;
    _OSKO_FIND_DATA fd{};
    std::string out;
    const OSKO_HANDLE search = OSKO_FindFirstFile(volume, L"/Clip/*.MXF", &fd);
    if (search != -1) {
        for (int more = 0; more < 100; ++more) {
            clips.push_back(fd.FileName);
            if (!OSKO_FindNextFile(search, &fd))
                break;
        }
        if (OSKO_GetLastError() != OSKO_ERROR_NOT_FOUND)
            out += "(listing ends " + std::to_string(OSKO_GetLastError()) + ") ";
        OSKO_FindClose(search);
    }
    for (const std::wstring& clip : clips) {
        const std::wstring path = L"/Clip/" + clip;
        const OSKO_HANDLE file = OSKO_CreateFile(volume, path.c_str(), 0x80000000u, 1, nullptr, 3, 0, nullptr);
        std::vector<char> head(65536);
        std::uint32_t got = 0;
        const bool read = file != -1 && OSKO_ReadFile(file, head.data(), 65536u, &got) && got != 0;
        out += std::string(clip.begin(), clip.end()) + (read ? " " : "! ");
        if (file != -1)
            OSKO_CloseHandle(file);
    }
    OSKO_CloseVolume(volume);
    return out;
}

// The size and a hash of the bytes of every file below folder, by path ("folder" for a folder).
std::map<std::string, std::string> filesBelow(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[entry.path().string()] = reader_api_test::e2eDigest(entry.path());
        } else if (entry.is_directory()) {
            files[entry.path().string()] = "folder";
        }
    }
    return files;
}

// A damage made to a copy of the volume at root; outside is a folder beside it.
using Damage = std::function<void(const fs::path& root, const fs::path& outside)>;

// DISCMETA.XML damaged in the ways a broken disc or a careless copy leaves it.
const fs::path kDiscMeta = "KESTO/DISCMETA.XML";
void cutDiscMeta(const fs::path& r, const fs::path&) { fs::resize_file(r / kDiscMeta, 144); }
void garbledDiscMeta(const fs::path& r, const fs::path&)
{
    std::ofstream(r / kDiscMeta, std::ios::binary | std::ios::trunc) << std::string(254, '\x8F');
}
// Two flipped bits that leave the XML well formed: the namespace the metadata library asks for is
// gone ("urn:Schemas-").
void flippedDiscMeta(const fs::path& r, const fs::path&)
{
    std::string text = vntRead((r / kDiscMeta).string());
    const std::size_t at = text.find("urn:schemas-merid:discMeta");
    ASSERT_NE(at, std::string::npos) << text;
    text[at + 4] ^= 0x20;
    std::ofstream(r / kDiscMeta, std::ios::binary | std::ios::trunc) << text;
}
void fifoDiscMeta(const fs::path& r, const fs::path&)
{
    fs::remove(r / kDiscMeta);
    ASSERT_EQ(::mkfifo((r / kDiscMeta).c_str(), 0644), 0);
}
void zeroDeviceDiscMeta(const fs::path& r, const fs::path&)
{
    fs::remove(r / kDiscMeta);
    fs::create_symlink("/dev/zero", r / kDiscMeta);
}
void linkedDiscMeta(const fs::path& r, const fs::path& outside)
{
    fs::copy_file(r / kDiscMeta, outside / "DISCMETA.XML");
    fs::remove(r / kDiscMeta);
    fs::create_symlink(outside / "DISCMETA.XML", r / kDiscMeta);
}
void hugeDiscMeta(const fs::path& r, const fs::path&) { fs::resize_file(r / kDiscMeta, std::uintmax_t{64} << 20); }

// Each row damages a copy of the volume, then: check (what it says on its error stream too),
// check --repair, check again, the view in naming mode 1, and an update. Throughout, every tool
// answers (none blocks), nothing outside the volume changes, a management file that was sound
// before the repair is still there with its bytes after it, and a repair of a volume the check
// cannot read changes no byte of it. One test per row, so that the rows spread over the shards.
constexpr std::size_t kDamagedLoadRows = 27;

class DamagedVolumeLoadRow : public DamagedVolumeLoadTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(DamagedVolumeLoadRow, CheckRepairViewAndUpdatesAgreeOnADamagedVolume)
{
    const auto replaceOnce = [](const std::string& file, const std::string& from, const std::string& to) {
        return [file, from, to](const fs::path& root, const fs::path&) {
            std::string text = vntRead((root / file).string());
            const std::size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            std::ofstream(root / file, std::ios::binary | std::ios::trunc) << text.replace(at, from.size(), to);
        };
    };
    const auto utf16 = [](const fs::path& root, const fs::path&) {
        const std::string text = vntRead((root / "KESTO/INDEX.XML").string());
        std::string wide = "\xFF\xFE";
        for (const char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") +
                                text.substr(text.find("?>") + 2))
            wide += std::string{c, '\0'};
        std::ofstream(root / "KESTO/INDEX.XML", std::ios::binary | std::ios::trunc) << wide;
    };
    // The same change made to INDEX.XML and to INDEX.BUP.
    const auto inBoth = [replaceOnce](const std::string& from, const std::string& to) -> Damage {
        return [xml = replaceOnce("KESTO/INDEX.XML", from, to), bup = replaceOnce("KESTO/INDEX.BUP", from, to)](
                   const fs::path& root, const fs::path& outside) {
            xml(root, outside);
            bup(root, outside);
        };
    };
    const fs::path& discMeta = kDiscMeta;
    const fs::path settings = ".rvudf/volume.conf";
    const fs::path clip = "KESTO/CLPR/C0002";
    const std::string pending = "result=0x87000004 (Disc Corrupted) repair=0\n";
    const std::string mended = "result=0x00000000 repair=2\n";
    const std::string differ = "result=0x87000005 (Disc Corrupted) repair=0\n";
    const std::string unlisted = "result=0x87000006 (Internal SDK error.) repair=0\n";
    const std::string unreadable = "result=0x87000006 (Internal SDK error.) repair=0\n";
    const std::string noDriver = "result=0x88000010 (File open error.) repair=0\n";
    const std::string discMetaSays = "KESTO/DISCMETA.XML does not load";
    const std::string allClips = "C0001.MXF C0002.MXF C5000.MXF ";
    const struct Row {
        const char* name;
        Damage damage;
        std::string check;      // check's line, and what its error stream says (a part of it)
        std::string checkSays;
        std::string repair;     // check --repair
        std::string after;      // check after the repair
        std::string view;       // the clips the view lists and reads in naming mode 1
        std::string update;     // an update and its line
        std::string updated;
    } rows[] = {
        // The index entry of a clip whose folder is gone is kept (a copy of the folder may be put
        // back): the check reports it and the command that removes it, the other clips serve and
        // change.
        {"clip folder gone", [&](const fs::path& r, const fs::path&) { fs::remove_all(r / clip); }, differ,
         "clip C0002: listed in the index, no folder KESTO/CLPR/C0002 (a folder moved out of the volume goes back "
         "as KESTO/CLPR/C0002; else vnt_volume delete-clip '" +
             (s_folder->path() / "damaged").string() + "' C0002 --mode 1 removes the entry)",
         differ, differ, "C0001.MXF C5000.MXF ", "delete-clip C0001 --mode 1", kOk},
        {"a clip folder the index does not list",
         [&](const fs::path& r, const fs::path&) {
             fs::create_directories(r / "KESTO/CLPR/C0009");
             std::ofstream(r / "KESTO/CLPR/C0009/C0009V01.MXF") << "x";
         },
         differ,
         "clip folder KESTO/CLPR/C0009: not listed in the index (vnt_volume delete-clip '" +
             (s_folder->path() / "damaged").string() + "' C0009 --mode 1 removes the folder)",
         differ, differ, allClips, "delete-clip C0009 --mode 1", kOk},
        // An item's file that is no file is left with its item; the check names the deletion that
        // takes it.
        {"clip info file a folder",
         [&](const fs::path& r, const fs::path&) {
             fs::remove(r / clip / "C0002M01.XML");
             fs::create_directory(r / clip / "C0002M01.XML");
         },
         differ,
         "KESTO/CLPR/C0002/C0002M01.XML is a folder, not a file: the repair leaves it with its item (vnt_volume "
         "delete-clip '" +
             (s_folder->path() / "damaged").string() + "' C0002 --mode 1 removes the clip)",
         differ, differ, "C0001.MXF C0002.MXF! C5000.MXF ", "delete-clip C0002 --mode 1", kOk},
        {"clip folder a file",
         [&](const fs::path& r, const fs::path&) {
             fs::remove_all(r / clip);
             std::ofstream(r / clip) << "x";
         },
         differ, "clip C0002: listed in the index", differ, differ, "C0001.MXF C5000.MXF ", "label 'Disc Two'", kOk},
        {"clip folder a link out",
         [&](const fs::path& r, const fs::path& outside) {
             fs::copy(r / clip, outside / "C0002");
             fs::remove_all(r / clip);
             fs::create_symlink(outside / "C0002", r / clip);
         },
         unlisted, "/KESTO/CLPR/C0002 is a link, not a folder: no check, repair, update or recording goes through it",
         unlisted, unlisted, "C0001.MXF C5000.MXF ", "label 'Disc Two'", unlisted},
        // A DISCMETA.XML that does not load does not stop an opening (which writes a new one): the
        // check passes and says so; the repair writes a new one for the index, and the updates go on.
        // The repair's answer says it wrote one.
        {"DISCMETA.XML cut to 144 bytes", cutDiscMeta, kOk, discMetaSays, mended, kOk, allClips, "label 'Disc Two'",
         kOk},
        {"DISCMETA.XML garbled", garbledDiscMeta, kOk, discMetaSays, mended, kOk, allClips,
         "delete-clip C0001 --mode 1", kOk},
        {"DISCMETA.XML a FIFO", fifoDiscMeta, kOk, discMetaSays, mended, kOk, allClips, "label 'Disc Two'", kOk},
        {"DISCMETA.XML a link out", linkedDiscMeta, kOk, discMetaSays, mended, kOk, allClips, "label 'Disc Two'", kOk},
        {"DISCMETA.XML of 64 MiB", hugeDiscMeta, kOk, discMetaSays, mended, kOk, allClips, "label 'Disc Two'", kOk},
        {"DISCMETA.XML missing", [&](const fs::path& r, const fs::path&) { fs::remove(r / discMeta); }, kOk,
         "KESTO/DISCMETA.XML is missing", mended, kOk, allClips, "label 'Disc Two'", kOk},
        // Nothing replaces a folder: the check reports the volume, the repair leaves it, and no update
        // changes it.
        {"DISCMETA.XML a folder",
         [&](const fs::path& r, const fs::path&) {
             fs::remove(r / discMeta);
             fs::create_directory(r / discMeta);
         },
         unreadable, "", unreadable, unreadable, allClips, "rename-clip C0002 C0004", unreadable},
        // A link where an update writes a new copy: reported, removed by the repair without being
        // followed.
        {"~ALIAS.XML a link out",
         [&](const fs::path& r, const fs::path& outside) {
             fs::create_symlink(outside / "keep.txt", r / "KESTO/~ALIAS.XML");
         },
         pending, "vnt_volume: KESTO/~ALIAS.XML is a link, not a file: the repair removes it, not following it",
         mended, kOk, allClips, "rename-clip C0002 C0004", kOk},
        // A disc driver that cannot read its settings or state takes no update: the check says which
        // file, and nothing changes (a deletion would stop half way and leave its clip set aside).
        {"volume.conf a FIFO",
         [&](const fs::path& r, const fs::path&) {
             fs::remove(r / settings);
             ASSERT_EQ(::mkfifo((r / settings).c_str(), 0644), 0);
         },
         noDriver, "it cannot read its settings " + (s_folder->path() / "damaged" / settings).string(), noDriver,
         noDriver, allClips, "delete-clip C0002 --mode 1", noDriver},
        {"volume.conf a link to /dev/zero",
         [&](const fs::path& r, const fs::path&) {
             fs::remove(r / settings);
             fs::create_symlink("/dev/zero", r / settings);
         },
         noDriver, "it cannot read its settings", noDriver, noDriver, allClips, "rename-clip C0002 C0004", noDriver},
        {"state with flipped bits",
         [&](const fs::path& r, const fs::path&) {
             std::string state = vntRead((r / ".rvudf/state").string());
             ASSERT_GT(state.size(), 4u);
             state[0] ^= 0x41;
             state[3] ^= 0x41;
             std::ofstream(r / ".rvudf/state", std::ios::binary | std::ios::trunc) << state;
         },
         noDriver, "the disc driver does not answer", noDriver, noDriver, allClips, "label 'Disc Two'", noDriver},
        {"INDEX.XML ch=\"1e9\"", replaceOnce("KESTO/INDEX.XML", "ch=\"2\"", "ch=\"1e9\""), pending, "", mended, kOk,
         allClips, "delete-clip C0001 --mode 1", kOk},
        {"INDEX.XML dur=\"-2147483648\"", replaceOnce("KESTO/INDEX.XML", "dur=\"50\"", "dur=\"-2147483648\""), pending,
         "", mended, kOk, allClips, "delete-clip C0001 --mode 1", kOk},
        {"INDEX.XML in UTF-16", utf16, pending, "", mended, kOk, allClips, "rename-clip C0002 C0004", kOk},
        // With no copy the updates take, the check reports the volume, the repair leaves it and the
        // updates refuse it (the view still opens a channel count out of range).
        {"INDEX.XML and INDEX.BUP ch=\"1e9\"", inBoth("ch=\"2\"", "ch=\"1e9\""), unreadable, "", unreadable,
         unreadable, allClips, "delete-clip C0001 --mode 1", unreadable},
        {"INDEX.XML and INDEX.BUP dur=\"-2147483648\"", inBoth("dur=\"50\"", "dur=\"-2147483648\""), unreadable,
         "", unreadable, unreadable, "no volume: -3002", "label 'Disc Two'", unreadable},
        // A clip or edit-list folder removed is made again, empty, by the repair; the clips' entries
        // then stand without folders, each with its way out.
        {"KESTO/CLPR removed", [&](const fs::path& r, const fs::path&) { fs::remove_all(r / "KESTO/CLPR"); }, pending,
         "KESTO/CLPR is missing (the repair makes it again, empty)", "result=0x87000005 (Disc Corrupted) repair=2\n",
         differ, "", "delete-clip C0001 --mode 1", kOk},
        {"KESTO/EDTR removed", [&](const fs::path& r, const fs::path&) { fs::remove_all(r / "KESTO/EDTR"); }, pending,
         "KESTO/EDTR is missing (the repair makes it again, empty)", mended, kOk, allClips, "label 'Disc Two'", kOk},
        // The two files of a pair agree in every value: the one that gives a clip a file its folder
        // lacks, or the backup that differs from its file, is written from the other (no clip is
        // named to be deleted). An empty index is one cut short.
        {"a file name in INDEX.XML changed", replaceOnce("KESTO/INDEX.XML", "C5000V01.MXF", "C5000Vp1.MXF"), pending,
         "KESTO/INDEX.XML gives clips files their folders lack (KESTO/CLPR/C5000/C5000Vp1.MXF) while KESTO/INDEX.BUP "
         "gives them only files that stand",
         mended, kOk, allClips, "delete-clip C0002 --mode 1", kOk},
        {"a file name in INDEX.BUP changed", replaceOnce("KESTO/INDEX.BUP", "C0002V01.MXF", "C0002Vp1.MXF"), kOk,
         "KESTO/INDEX.BUP gives clips files their folders lack (KESTO/CLPR/C0002/C0002Vp1.MXF) while KESTO/INDEX.XML "
         "gives them only files that stand: the repair writes KESTO/INDEX.BUP from KESTO/INDEX.XML",
         mended, kOk, allClips, "label 'Disc Two'", kOk},
        {"another alias in ALIAS.BUP", replaceOnce("KESTO/ALIAS.BUP", "Take One", "Take Uno"), kOk,
         "KESTO/ALIAS.BUP differs from KESTO/ALIAS.XML in what it gives the items it lists: the repair writes it from "
         "KESTO/ALIAS.XML",
         mended, kOk, allClips, "delete-clip 'Take One'", kOk},
        {"INDEX.XML empty", [&](const fs::path& r, const fs::path&) { fs::resize_file(r / "KESTO/INDEX.XML", 0); },
         pending, "KESTO/INDEX.XML does not load while KESTO/INDEX.BUP does", mended, kOk, allClips,
         "label 'Disc Two'", kOk},
    };
    const char* const managementFiles[] = {"INDEX.XML", "INDEX.BUP", "ALIAS.XML", "ALIAS.BUP", "DISCMETA.XML"};
    ASSERT_EQ(std::size(rows), kDamagedLoadRows);
    {
        const Row& row = rows[GetParam()];
        SCOPED_TRACE(row.name);
        const fs::path root = copyOfMaster("damaged");
        const fs::path outside = s_folder->path() / "outside";
        fs::remove_all(outside);
        fs::create_directories(outside);
        std::ofstream(outside / "keep.txt") << "outside the volume\n";
        row.damage(root, outside);
        if (HasFatalFailure())
            return;
        const auto outsideBefore = filesBelow(outside);
        std::map<std::string, std::string> sound;
        for (const char* name : managementFiles) {
            if (!fs::is_regular_file(fs::symlink_status(root / "KESTO" / name)))
                continue;
            const std::string bytes = vntRead((root / "KESTO" / name).string());
            if (bytes == vntRead((s_master / "KESTO" / name).string()))
                sound[name] = bytes;
        }
        const Checked checked = check(root);
        EXPECT_NE(checked.says.find(row.checkSays), std::string::npos) << checked.says;
        EXPECT_EQ(checked.line, row.check);
        const auto volumeBefore = filesBelow(root / "KESTO");
        EXPECT_EQ(tool(root, "check", "--repair"), row.repair);
        // A volume the check refuses is changed by no repair and no update.
        const bool refusedVolume = row.check == unreadable || row.check == noDriver;
        if (refusedVolume) {
            EXPECT_EQ(filesBelow(root / "KESTO"), volumeBefore);
        }
        for (const auto& file : sound)
            EXPECT_EQ(vntRead((root / "KESTO" / file.first).string()), file.second) << file.first << " not kept";
        EXPECT_EQ(tool(root, "check", ""), row.after);
        EXPECT_EQ(viewClips(root, 1), row.view);
        EXPECT_EQ(tool(root, row.update.substr(0, row.update.find(' ')), row.update.substr(row.update.find(' ') + 1)),
                  row.updated);
        if (refusedVolume) {
            EXPECT_EQ(filesBelow(root / "KESTO"), volumeBefore) << "changed by the refused update";
        }
        EXPECT_EQ(filesBelow(outside), outsideBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedVolumeLoadRow, ::testing::Range<std::size_t>(0, kDamagedLoadRows));

// A value of clip C0001 in one file of the index pair: the attribute of its clip element (or of its
// first child element of that name) set to what change makes of it.
struct PairValue {
    const char* element;
    const char* attribute;
    std::function<std::string(const std::string&)> change;
};

void changeClipValue(const fs::path& file, const PairValue& value)
{
    std::string text = vntRead(file.string());
    const std::size_t clip = text.rfind("<clip ", text.find("clipId=\"C0001\""));
    ASSERT_NE(clip, std::string::npos);
    const std::size_t element = text.find(std::string("<") + value.element + " ", clip);
    const std::size_t name = text.find(std::string(" ") + value.attribute + "=\"", element);
    ASSERT_LT(name, text.find('>', element)) << value.element << " " << value.attribute;
    const std::size_t start = name + std::strlen(value.attribute) + 3;
    const std::size_t length = text.find('"', start) - start;
    text.replace(start, length, value.change(text.substr(start, length)));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Another UMID of the same length: one hex digit changed.
std::string otherUmid(std::string umid)
{
    umid[12] = umid[12] == 'F' ? 'E' : 'F';
    return umid;
}

const PairValue kPairValues[] = {
    {"clip", "umid", otherUmid},
    {"clip", "dur", [](const std::string&) { return std::string("90"); }},
    {"clip", "ch", [](const std::string&) { return std::string("4"); }},
    {"clip", "fps", [](const std::string& fps) { return std::string(fps == "25p" ? "50i" : "25p"); }},
    {"video", "umid", otherUmid},
};
// Each value changed in INDEX.XML, then in INDEX.BUP; then the two files each given another
// duration; then INDEX.XML saved with a byte-order mark.
constexpr std::size_t kPairValueRows = 2 * std::size(kPairValues) + 2;

class PairValueRow : public DamagedVolumeLoadTest, public ::testing::WithParamInterface<std::size_t> {};

// Where the two files of the index give clip C0001 a value differently, the file whose value the
// clip's own files attest is the sound one: the repair writes it over the other (INDEX.XML so
// written is pending until then, and refused by the updates), and the clip reads after it. Where
// its files attest neither, both are left, the check names the value and every update is refused.
// A byte-order mark is no difference.
TEST_P(PairValueRow, TheFileTheItemsOwnFilesAttestIsKept)
{
    const std::size_t row = GetParam();
    const fs::path root = copyOfMaster("values");
    const fs::path xml = root / "KESTO/INDEX.XML";
    const fs::path bup = root / "KESTO/INDEX.BUP";
    const std::string pending = "result=0x87000004 (Disc Corrupted) repair=0\n";
    const auto clipReads = [&root]() {
        return vntRun("timeout 300 " + std::string(VNT_CLIPREAD) + " " + vntQuote(root.string()) +
                      " C0001 >/dev/null 2>&1; echo $?") == "0\n";
    };
    if (row < 2 * std::size(kPairValues)) {
        const PairValue& value = kPairValues[row / 2];
        const bool inXml = row % 2 == 0;
        SCOPED_TRACE(std::string(value.element) + " " + value.attribute + (inXml ? " in INDEX.XML" : " in INDEX.BUP"));
        changeClipValue(inXml ? xml : bup, value);
        if (HasFatalFailure())
            return;
        const std::string damaged = inXml ? "KESTO/INDEX.XML" : "KESTO/INDEX.BUP";
        const std::string sound = inXml ? "KESTO/INDEX.BUP" : "KESTO/INDEX.XML";
        const Checked checked = check(root);
        EXPECT_EQ(checked.line, inXml ? pending : kOk);
        EXPECT_NE(checked.says.find(damaged + " and " + sound + " give clip C0001"), std::string::npos)
            << checked.says;
        EXPECT_NE(checked.says.find(std::string(" ") + value.attribute + "=\""), std::string::npos) << checked.says;
        EXPECT_NE(checked.says.find("; the files of the item attest those of " + sound + ": the repair writes " +
                                    damaged + " from " + sound),
                  std::string::npos)
            << checked.says;
        if (inXml) {
            const auto before = filesBelow(root / "KESTO");
            EXPECT_EQ(tool(root, "label", "'Disc Two'"), pending);
            EXPECT_EQ(filesBelow(root / "KESTO"), before) << "changed by a refused update";
        }
        EXPECT_EQ(tool(root, "check", "--repair"), "result=0x00000000 repair=2\n");
        for (const char* name : {"INDEX.XML", "INDEX.BUP"})
            EXPECT_EQ(vntRead((root / "KESTO" / name).string()), vntRead((s_master / "KESTO" / name).string()))
                << name;
        EXPECT_EQ(tool(root, "check", ""), kOk);
        EXPECT_TRUE(clipReads());
        return;
    }
    const bool bom = row != 2 * std::size(kPairValues);
    SCOPED_TRACE(bom ? "a byte-order mark" : "another duration in each");
    if (!bom) {
        changeClipValue(xml, {"clip", "dur", [](const std::string&) { return std::string("90"); }});
        changeClipValue(bup, {"clip", "dur", [](const std::string&) { return std::string("70"); }});
    } else {
        const std::string text = vntRead(xml.string());
        std::ofstream(xml, std::ios::binary | std::ios::trunc) << "\xEF\xBB\xBF" + text;
    }
    if (HasFatalFailure())
        return;
    const std::string bytes[] = {vntRead(xml.string()), vntRead(bup.string())};
    const Checked checked = check(root);
    // A value no file attests keeps every update off the volume until it is settled by hand.
    EXPECT_EQ(checked.line, bom ? kOk : pending);
    if (bom) {
        EXPECT_EQ(checked.says.find("INDEX"), std::string::npos) << checked.says;
    } else {
        EXPECT_NE(checked.says.find("KESTO/INDEX.XML and KESTO/INDEX.BUP give clip C0001 dur=\"90\" and dur=\"70\"; "
                                    "the files of the item attest neither: no update is made until the file that "
                                    "gives the right value is copied over the other by hand\n"),
                  std::string::npos)
            << checked.says;
    }
    EXPECT_EQ(tool(root, "check", "--repair"), bom ? kOk : pending);
    EXPECT_EQ(vntRead(xml.string()), bytes[0]);
    EXPECT_EQ(vntRead(bup.string()), bytes[1]);
    if (bom) {
        EXPECT_TRUE(clipReads());
    }
}

INSTANTIATE_TEST_SUITE_P(Values, PairValueRow, ::testing::Range<std::size_t>(0, kPairValueRows));

// Every writer judges the management files through the check's one reading: where the check
// refuses a volume, each update, user-data write, editor and recording refuses it with the check's
// code before it changes anything, and the tools' line names the file; the way out the check
// names then settles the volume, and a recording goes through.
struct WriterRow {
    const char* name;
    Damage damage;
    const char* check;   // check's result code
    std::string says;    // a part of check's error stream
    std::string wayOut;  // the command that settles the volume ("" none), answering 0
    const char* refusal; // every writer's result code before the way out
};

std::string lastListedClip(const fs::path& root)
{
    const std::string index = vntRead((root / "KESTO/INDEX.XML").string());
    const std::size_t at = index.rfind("clipId=\"");
    return at == std::string::npos ? std::string() : index.substr(at + 8, 5);
}

const std::vector<WriterRow>& writerRows()
{
    static const std::vector<WriterRow> rows = {
        {"index entry of zero duration",
         [](const fs::path& r, const fs::path&) {
             std::string text = vntRead((r / "KESTO/INDEX.XML").string());
             const std::size_t at = text.find("clipId=\"C0001\" dur=\"");
             ASSERT_NE(at, std::string::npos);
             const std::size_t value = at + std::strlen("clipId=\"C0001\" dur=\"");
             text.replace(value, text.find('"', value) - value, "0");
             std::ofstream(r / "KESTO/INDEX.XML", std::ios::binary | std::ios::trunc) << text;
         },
         "0x87000004", "KESTO/INDEX.XML does not load while KESTO/INDEX.BUP does", "check --repair", "0x87000004"},
        {"INDEX.XML cut to 200 bytes",
         [](const fs::path& r, const fs::path&) { fs::resize_file(r / "KESTO/INDEX.XML", 200); }, "0x87000004",
         "KESTO/INDEX.XML does not load while KESTO/INDEX.BUP does", "check --repair", "0x87000004"},
        {"INDEX.BUP emptied", [](const fs::path& r, const fs::path&) { fs::resize_file(r / "KESTO/INDEX.BUP", 0); },
         "0x87000004", "KESTO/INDEX.BUP does not load while KESTO/INDEX.XML does", "check --repair", "0x87000004"},
        {"ALIAS.XML emptied", [](const fs::path& r, const fs::path&) { fs::resize_file(r / "KESTO/ALIAS.XML", 0); },
         "0x87000004", "KESTO/ALIAS.XML does not load while KESTO/ALIAS.BUP does", "check --repair", "0x87000004"},
        {"ALIAS.BUP cut", [](const fs::path& r, const fs::path&) { fs::resize_file(r / "KESTO/ALIAS.BUP", 40); },
         "0x87000004", "KESTO/ALIAS.BUP does not load while KESTO/ALIAS.XML does", "check --repair", "0x87000004"},
        {"volume.conf gone", [](const fs::path& r, const fs::path&) { fs::remove(r / ".rvudf/volume.conf"); },
         "0x88000010", "it cannot read its settings", "", "0x88000010"},
        {".rvudf gone", [](const fs::path& r, const fs::path&) { fs::remove_all(r / ".rvudf"); }, "0x88000010",
         "it lies on no disc volume", "", "0x88000010"},
        {"both index files emptied",
         [](const fs::path& r, const fs::path&) {
             fs::resize_file(r / "KESTO/INDEX.XML", 0);
             fs::resize_file(r / "KESTO/INDEX.BUP", 0);
         },
         "0x87000006", "loads (KESTO/INDEX.XML, KESTO/INDEX.BUP); no repair settles the volume until one does", "",
         "0x87000006"},
        {"both index files deleted",
         [](const fs::path& r, const fs::path&) {
             fs::remove(r / "KESTO/INDEX.XML");
             fs::remove(r / "KESTO/INDEX.BUP");
         },
         "0x87000006", "KESTO holds neither INDEX.XML nor INDEX.BUP, and more than an interrupted init leaves", "",
         "0x87000006"},
        {"a folder in place of DISCMETA.XML",
         [](const fs::path& r, const fs::path&) {
             fs::remove(r / kDiscMeta);
             fs::create_directory(r / kDiscMeta);
         },
         "0x87000006", "KESTO/DISCMETA.XML is a folder, not a file: no update or repair replaces it", "",
         "0x87000006"},
        {"a clip folder named no text",
         [](const fs::path& r, const fs::path&) { fs::create_directory(r / "KESTO/CLPR" / "C\xFF" "01"); },
         "0x87000006",
         "KESTO/CLPR/C\\xFF01 is a folder whose name is no UTF-8 text: the volume is refused until it is removed or "
         "renamed (vnt_volume delete-clip ",
         "delete-clip 'C\\xFF01' --mode 1", "0x87000006"},
    };
    return rows;
}

class WriterRefusalRow : public DamagedVolumeLoadTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WriterRefusalRow, EveryWriterRefusesWhatTheCheckRefusesUntilTheWayOut)
{
    const WriterRow& row = writerRows().at(GetParam());
    SCOPED_TRACE(row.name);
    const fs::path root = copyOfMaster("writers");
    const fs::path text = s_folder->path() / "a.txt";
    std::ofstream(text) << "user data\n";
    const fs::path nrt = s_folder->path() / "nrt.xml";
    fs::copy_file(s_master / "KESTO/CLPR/C0002/C0002M01.XML", nrt, fs::copy_options::overwrite_existing);
    row.damage(root, s_folder->path());
    if (HasFatalFailure())
        return;
    const Checked checked = check(root);
    EXPECT_EQ(checked.line.substr(0, 17), std::string("result=") + row.check);
    EXPECT_NE(checked.says.find(row.says), std::string::npos) << checked.says;
    const auto before = filesBelow(root / "KESTO");
    const std::string writers[] = {"label 'Disc Two'", "rename-clip C0002 C0004", "delete-clip C0002 --mode 1",
                                   "userdata put /a.txt " + vntQuote(text.string()), "userdata mkdir /pics",
                                   "edit nrt C0002 " + vntQuote(nrt.string()),
                                   "edit edl E0001 " + vntQuote(nrt.string())};
    for (const std::string& writer : writers) {
        SCOPED_TRACE(writer);
        // Its result, and its line naming what the check names.
        const std::string out =
            toolRun(root, writer.substr(0, writer.find(' ')), writer.substr(writer.find(' ') + 1)).both();
        EXPECT_NE(out.find(std::string("result=") + row.refusal), std::string::npos) << out;
        EXPECT_NE(out.find(row.says), std::string::npos) << out;
        EXPECT_EQ(out.find("::"), std::string::npos) << "a writer's step named: " << out;
    }
    const std::string recorded = vntRun("timeout 300 " + std::string(VNT_RECORD_TOOL) + " --writer --volume " +
                                        vntQuote(root.string()) + " " + vntQuote(s_stream.string()) + " 2>&1");
    EXPECT_NE(recorded.find(std::string("result=") + row.refusal), std::string::npos) << recorded;
    EXPECT_NE(recorded.find(row.says), std::string::npos) << recorded;
    EXPECT_EQ(recorded.find("::", recorded.rfind("result=")), std::string::npos) << "a writer's step named: " << recorded;
    EXPECT_EQ(filesBelow(root / "KESTO"), before) << "changed by a refused writer";
    if (row.wayOut.empty())
        return;
    EXPECT_EQ(tool(root, row.wayOut.substr(0, row.wayOut.find(' ')), row.wayOut.substr(row.wayOut.find(' ') + 1))
                  .substr(0, 17),
              "result=0x00000000");
    EXPECT_EQ(tool(root, "check", ""), kOk);
    EXPECT_NE(vntRun("timeout 300 " + std::string(VNT_RECORD_TOOL) + " --writer --volume " + vntQuote(root.string()) +
                     " " + vntQuote(s_stream.string()))
                  .find("result=0x00000000"),
              std::string::npos);
    EXPECT_EQ(tool(root, "check", ""), kOk);
}

INSTANTIATE_TEST_SUITE_P(Damages, WriterRefusalRow, ::testing::Range<std::size_t>(0, writerRows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = writerRows()[info.param].name;
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// What the check reports of a clip's files is what a reading or a recording meets: a file the
// index gives the clip that its folder lacks, and a last clip's M01.XML that a recording cannot
// read. The check names the clip's deletion, which settles the volume for a recording; the
// temporaries killed writers left are swept by check --repair whatever else the volume holds.
TEST_F(DamagedVolumeLoadTest, TheCheckReportsAClipsMissingOrUnreadableFilesWithTheirWayOut)
{
    const std::string differ = "result=0x87000005 (Disc Corrupted) repair=0\n";
    const struct {
        const char* name;
        std::function<std::string(const fs::path& root)> damage; // the clip it damages
        std::string says;
        bool recordingRefused; // a recording refuses the volume with the check's code and line
        const char* keeps = nullptr; // the way out that keeps the clip, before its deletion
    } rows[] = {
        {"an essence file removed",
         [](const fs::path& r) {
             fs::remove(r / "KESTO/CLPR/C0001/C0001A01.MXF");
             return std::string("C0001");
         },
         "KESTO/CLPR/C0001/C0001A01.MXF: listed in the index for clip C0001, missing", false},
        // Its sound copy beside the volume takes its place: the clip is kept.
        {"the last clip's M01.XML emptied",
         [](const fs::path& r) {
             const std::string last = lastListedClip(r);
             const fs::path meta = r / "KESTO/CLPR" / last / (last + "M01.XML");
             fs::copy_file(meta, r.parent_path() / "sound-M01.XML", fs::copy_options::overwrite_existing);
             fs::resize_file(meta, 0);
             return last;
         },
         "M01.XML: does not load; the next recording reads it", true, "rewrite-nrt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path root = copyOfMaster("clipfiles");
        const std::string clip = row.damage(root);
        // A user-data folder's temporary that a killed mkdir left.
        fs::create_directory(root / "KESTO/USERDATA" / ".\377dir2");
        const Checked checked = check(root);
        EXPECT_EQ(checked.line, differ);
        const std::string& said = checked.says;
        EXPECT_NE(said.find(row.says), std::string::npos) << said;
        const std::string deletion = "vnt_volume delete-clip '" + root.string() + "' " + clip + " --mode 1 removes the clip)";
        const std::string wayOut =
            row.keeps == nullptr ? "(the file put back in its place from a copy keeps the clip; else " + deletion
                                 : "(vnt_volume rewrite-nrt '" + root.string() + "' " + clip +
                                       " FILE with a sound M01.XML keeps the clip, or " + deletion;
        EXPECT_NE(said.find(wayOut), std::string::npos) << said;
        if (row.recordingRefused) {
            // Before anything changes, with the check's line and its way out.
            const auto before = filesBelow(root / "KESTO");
            const std::set<std::string> records = stateFileRecords(root);
            const std::string recorded = vntRun("timeout 300 " + std::string(VNT_RECORD_TOOL) + " --writer --volume " +
                                                vntQuote(root.string()) + " " + vntQuote(s_stream.string()) + " 2>&1");
            EXPECT_NE(recorded.find("result=0x87000005"), std::string::npos) << recorded;
            EXPECT_NE(recorded.find(row.says), std::string::npos) << recorded;
            EXPECT_NE(recorded.find(wayOut), std::string::npos) << recorded;
            EXPECT_EQ(filesBelow(root / "KESTO"), before) << "changed by the refused recording";
            EXPECT_EQ(stateFileRecords(root), records) << "the refused recording changed the files' blocks";
        }
        EXPECT_EQ(tool(root, "check", "--repair"), differ);
        EXPECT_FALSE(fs::exists(root / "KESTO/USERDATA" / ".\377dir2")) << "the temporary is not swept";
        if (row.keeps != nullptr) {
            EXPECT_EQ(tool(root, row.keeps, clip + " " + vntQuote((root.parent_path() / "sound-M01.XML").string())), kOk);
            EXPECT_EQ(tool(root, "check", ""), kOk);
            EXPECT_TRUE(fs::is_directory(root / "KESTO/CLPR" / clip)) << "the way out did not keep the clip";
        }
        EXPECT_EQ(tool(root, "delete-clip", clip + " --mode 1"), kOk);
        EXPECT_EQ(tool(root, "check", ""), kOk);
        EXPECT_NE(vntRun("timeout 300 " + std::string(VNT_RECORD_TOOL) + " --writer --volume " +
                         vntQuote(root.string()) + " " + vntQuote(s_stream.string()))
                      .find("result=0x00000000"),
                  std::string::npos);
        EXPECT_EQ(tool(root, "check", ""), kOk);
    }
}

// A link in place of the disc's marker folder, or a folder in place of its state: the check says
// what to move away by hand and names the command that goes through after it.
TEST_F(DamagedVolumeLoadTest, WhatStandsInPlaceOfTheMarkerOrItsStateIsMovedAwayBeforeTheCommandNamed)
{
    const std::string noDriver = "result=0x88000010 (File open error.) repair=0\n";
    for (const bool stateFolder : {false, true}) {
        SCOPED_TRACE(stateFolder ? "state a folder" : "marker a link");
        const fs::path root = copyOfMaster(stateFolder ? "state-folder" : "marker-link");
        const fs::path aside = s_folder->path() / (stateFolder ? "state-aside" : "marker-aside");
        fs::remove_all(aside);
        const fs::path moved = stateFolder ? root / ".rvudf/state" : root / ".rvudf";
        if (stateFolder) {
            fs::remove(moved);
            fs::create_directories(moved / "inner");
        } else {
            fs::rename(moved, s_folder->path() / "marker");
            fs::create_symlink(s_folder->path() / "marker", moved);
        }
        const Checked checked = check(root);
        EXPECT_EQ(checked.line, noDriver);
        const std::string says = stateFolder ? "it is a folder, not a file; move it out of " + (root / ".rvudf/").string() +
                                                   " by hand, then rvudfctl make "
                                             : moved.string() + " is a link, not the disc's marker folder: move it out "
                                                                "of the volume by hand (rvudfctl make ";
        const std::size_t at = checked.says.find(says);
        ASSERT_NE(at, std::string::npos) << checked.says;
        const std::size_t end = checked.says.find(stateFolder ? " writes a new state" : " then makes it", at);
        ASSERT_NE(end, std::string::npos) << checked.says;
        const std::string command = "rvudfctl make " + checked.says.substr(at + says.size(), end - at - says.size());
        fs::rename(moved, aside);
        EXPECT_EQ(vntRun(std::string(RVUDFCTL) + command.substr(8)), "");
        EXPECT_EQ(tool(root, "check", ""), kOk);
        fs::remove_all(s_folder->path() / "marker");
    }
}

// The disc's marker gone, its settings missing or garbled, on a volume fuller than a default zone
// (a user's file of 100 MiB beside the clips) or not: the check names rvudfctl make, with the data
// zone's size where the settings that kept it are gone, and done as named it makes a volume that
// holds every file, says what it made, passes, has room to record and records.
TEST_F(DamagedVolumeLoadTest, AMarkerOrItsSettingsMadeAgainAsTheCheckSaysHoldTheFiles)
{
    const std::string noDriver = "result=0x88000010 (File open error.) repair=0\n";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> damage;
        const char* command; // what the check's line names, before the volume's path
        const char* after;   // what follows the path in the line
        bool notes = true;   // the user's file of 100 MiB
    } rows[] = {
        {"marker gone", [](const fs::path& r) { fs::remove_all(r / ".rvudf"); }, "rvudfctl make ", " makes it one"},
        {"marker gone, files within a default zone", [](const fs::path& r) { fs::remove_all(r / ".rvudf"); },
         "rvudfctl make ", " makes it one", false},
        {"settings missing", [](const fs::path& r) { fs::remove(r / ".rvudf/volume.conf"); }, "(rvudfctl make ",
         " writes new ones"},
        {"settings missing, files within a default zone",
         [](const fs::path& r) { fs::remove(r / ".rvudf/volume.conf"); }, "(rvudfctl make ", " writes new ones",
         false},
        {"settings with an unknown key",
         [](const fs::path& r) {
             std::string text = vntRead((r / ".rvudf/volume.conf").string());
             text.replace(text.find("zones=2"), 7, "zones=2\ncol\x1Bour=red");
             std::ofstream(r / ".rvudf/volume.conf", std::ios::trunc) << text;
         },
         "col\\x1Bour is no key of the settings (rvudfctl make ", " writes new ones"},
        {"settings garbled",
         [](const fs::path& r) { std::ofstream(r / ".rvudf/volume.conf", std::ios::trunc) << "fstype=RV\x01\nzone1_bl"; },
         "(rvudfctl make ", " writes new ones"},
        {"settings with a value refused",
         [](const fs::path& r) {
             std::string text = vntRead((r / ".rvudf/volume.conf").string());
             text.replace(text.find("zones=2"), 7, "zones=x");
             std::ofstream(r / ".rvudf/volume.conf", std::ios::trunc) << text;
         },
         "bad value for zones: x (rvudfctl make ", " writes new ones"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path root = copyOfMaster("remade");
        if (row.notes) {
            std::ofstream(root / "notes.bin").close();
            ASSERT_EQ(::truncate((root / "notes.bin").c_str(), off_t{100} << 20), 0);
        }
        row.damage(root);
        const Checked checked = check(root);
        EXPECT_EQ(checked.line, noDriver);
        const std::size_t at = checked.says.find(row.command);
        ASSERT_NE(at, std::string::npos) << checked.says;
        const std::size_t end = checked.says.find(row.after, at);
        ASSERT_NE(end, std::string::npos) << checked.says;
        const std::size_t start = at + std::strlen(row.command);
        const std::string command = checked.says.substr(start, end - start);
        // The size went with the settings: the line says so and gives the data zone's.
        EXPECT_NE(command.find(" zone1_blocks="), std::string::npos) << checked.says;
        EXPECT_NE(checked.says.find("cannot be known: zone1_blocks="), std::string::npos) << checked.says;
        const std::string made = vntRun(std::string(RVUDFCTL) + " make " + command + " 2>&1");
        EXPECT_EQ(made.rfind("rvudfctl: " + root.string() + " holds zone0_blocks=", 0), 0u) << made;
        EXPECT_NE(made.find(" are free to record (a block is 2048 bytes)\n"), std::string::npos) << made;
        EXPECT_EQ(tool(root, "check", ""), kOk);
        const std::string recordable = tool(root, "recordable", "");
        EXPECT_EQ(recordable.find("frames=0 "), std::string::npos) << recordable;
        EXPECT_NE(recordable.find(" frames="), std::string::npos) << recordable;
        std::string problem;
        EXPECT_EQ(rvudf::checkVolume(root.string(), problem), rvudf::VolumeCheck::Sound) << problem;
        EXPECT_NE(vntRun("timeout 300 " + std::string(VNT_RECORD_TOOL) + " --writer --volume " + vntQuote(root.string()) +
                         " " + vntQuote(s_stream.string()))
                      .find("result=0x00000000"),
                  std::string::npos);
        EXPECT_EQ(tool(root, "check", ""), kOk);
    }
}

// A clip file the view reads whole grown with zeros to 64 MiB (kept sparse), of the last clip or
// another: the check names it and the clip's way out (the repair leaves it), where the view cannot
// read the clip; after the way out the volume passes.
TEST_F(DamagedVolumeLoadTest, AClipFileGrownPastWhatTheViewReadsIsNamed)
{
    const std::string differ = "result=0x87000005 (Disc Corrupted) repair=0\n";
    for (const char* clip : {"C0001", "C0002"})
        for (const char* kind : {"M01.XML", "I01.PPN"}) {
            const std::string file = std::string(clip) + kind;
            SCOPED_TRACE(file);
            const fs::path root = copyOfMaster("grown");
            const fs::path path = root / "KESTO/CLPR" / clip / file;
            ASSERT_EQ(::truncate(path.c_str(), off_t{64} << 20), 0);
            const Checked checked = check(root);
            EXPECT_EQ(checked.line, differ);
            EXPECT_NE(checked.says.find("KESTO/CLPR/" + std::string(clip) + "/" + file + ": " +
                                        (std::string(kind) == "M01.XML" ? "does not load: " : "") +
                                        "67108864 bytes, 64 MiB or more, which the view does not read: clip " + clip +
                                        " does not read"),
                      std::string::npos)
                << checked.says;
            EXPECT_NE(checked.says.find("vnt_volume delete-clip '" + root.string() + "' " + clip + " --mode 1 removes the clip)"),
                      std::string::npos)
                << checked.says;
            EXPECT_EQ(tool(root, "check", "--repair"), differ);
            EXPECT_EQ(fs::file_size(path), std::uintmax_t{64} << 20) << "the repair changed the file";
            EXPECT_EQ(tool(root, "delete-clip", std::string(clip) + " --mode 1"), kOk);
            EXPECT_EQ(tool(root, "check", ""), kOk);
        }
}

// A clip file grown with zeros past the blocks the disc has free (kept sparse): the disc driver
// holds none for it, so the check names it with its way out (an MXF file cut back to its own end,
// else the clip's deletion), the repair leaves it, and after the way out the volume passes, the
// driver holds every file's blocks and a clip cut back reads.
TEST_F(DamagedVolumeLoadTest, AClipFileGrownPastTheDiscsFreeBlocksIsNamed)
{
    const std::string differ = "result=0x87000005 (Disc Corrupted) repair=0\n";
    const struct {
        const char* clip;
        const char* file;
        bool cutBack;
    } rows[] = {{"C0001", "C0001V01.MXF", true}, {"C5000", "C5000A01.MXF", true}, {"C0002", "C0002R01.BIM", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const fs::path root = copyOfMaster("grown-essence");
        const fs::path path = root / "KESTO/CLPR" / row.clip / row.file;
        const std::uintmax_t size = fs::file_size(path);
        ASSERT_EQ(::truncate(path.c_str(), off_t{2} << 30), 0);
        for (const char* repair : {"", "--repair"}) {
            SCOPED_TRACE(repair);
            // The driver's own check holds no blocks for the file: no check of the blocks here.
            std::vector<std::string> words{"check", root.string()};
            if (*repair != '\0')
                words.push_back(repair);
            const vnt_in_process::Run run = vnt_in_process::vntVolume(words);
            EXPECT_EQ(lastLine(run.out), differ);
            const std::string line = "vnt_volume: KESTO/CLPR/" + std::string(row.clip) + "/" + row.file +
                                     ": 2147483648 bytes, more than the disc holds blocks for (";
            const std::string deletion =
                "vnt_volume delete-clip " + vntQuote(root.string()) + " " + row.clip + " --mode 1 removes the clip)\n";
            const std::string wayOut = row.cutBack ? "truncate -s " + std::to_string(size) + " " +
                                                         vntQuote(path.string()) +
                                                         " cuts it back to its MXF's own end, only zeros follow it; "
                                                         "else " + deletion
                                                   : deletion;
            EXPECT_NE(run.err.find(line + wayOut), std::string::npos) << run.err;
            EXPECT_EQ(fs::file_size(path), std::uintmax_t{2} << 30) << "the repair changed the file";
        }
        if (row.cutBack) {
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
        } else {
            EXPECT_EQ(tool(root, "delete-clip", std::string(row.clip) + " --mode 1"), kOk);
        }
        EXPECT_EQ(tool(root, "check", ""), kOk);
        if (row.cutBack) {
            EXPECT_EQ(vntRun(std::string(VNT_CLIPREAD) + " " + vntQuote(root.string()) + " " + row.clip +
                             " >/dev/null 2>&1; echo $?"),
                      "0\n");
        }
    }
}

// A state of the disc driver cut short, which it refuses or cannot read: the check names the
// command that writes a new one, and after it the volume passes.
TEST_F(DamagedVolumeLoadTest, ACutDriverStateIsWrittenAgainByTheCommandTheCheckNames)
{
    const std::string noDriver = "result=0x88000010 (File open error.) repair=0\n";
    for (const std::size_t kept : {std::size_t{300}, std::size_t{5}}) {
        SCOPED_TRACE(kept);
        const fs::path root = copyOfMaster("state");
        fs::resize_file(root / ".rvudf/state", kept);
        const Checked checked = check(root);
        EXPECT_EQ(checked.line, noDriver);
        const std::string head = "(rvudfctl make ";
        const std::size_t at = checked.says.find(head);
        const std::size_t end = checked.says.find(") writes a new state, keeping those settings", at);
        ASSERT_NE(end, std::string::npos) << checked.says;
        const std::string command = checked.says.substr(at + head.size(), end - at - head.size());
        EXPECT_EQ(command, "'" + root.string() + "' $(cat '" + (root / ".rvudf/volume.conf").string() + "'");
        vntRun(std::string(RVUDFCTL) + " make " + command + ")");
        EXPECT_EQ(tool(root, "check", ""), kOk);
    }
}

// A DISCMETA.XML that does not load, or none, is written new by every writer but a lock before
// it changes anything else (a recording and a user-data write included); the check's line says
// which writers do.
TEST_F(DamagedVolumeLoadTest, EveryWriterButALockWritesANewDiscMetaFirst)
{
    const fs::path text = s_folder->path() / "a.txt";
    std::ofstream(text) << "user data\n";
    const struct {
        const char* name;
        Damage damage;
        const char* says;
    } damages[] = {
        {"garbled", garbledDiscMeta, "KESTO/DISCMETA.XML does not load; the next update, recording or user-data write (a lock excepted)"},
        {"a FIFO", fifoDiscMeta, "KESTO/DISCMETA.XML does not load"},
        {"missing", [](const fs::path& r, const fs::path&) { fs::remove(r / kDiscMeta); },
         "KESTO/DISCMETA.XML is missing; the next update, recording or user-data write (a lock excepted)"},
    };
    const std::string writers[] = {"", "userdata put /a.txt " + vntQuote(text.string()), "label 'Disc Two'",
                                   "delete-clip C0002 --mode 1", "lock-clip C0002 on"};
    // A writer that is refused changes nothing: the new one is written only by one that goes on.
    {
        const fs::path root = copyOfMaster("discmeta-refused");
        garbledDiscMeta(root, s_folder->path());
        EXPECT_EQ(tool(root, "check", ""), kOk);
        const auto before = filesBelow(root / "KESTO");
        const std::set<std::string> records = stateFileRecords(root);
        const struct {
            const char* command;
            std::string args;
            const char* result;
        } refused[] = {
            {"delete-clip", "Nobody", "result=0x8700000A"},
            {"rename-clip", "C0001 C0002", "result=0x8700000B"},
            {"label", vntQuote("Disc\x01"), "result=0x87000002"},
            {"userdata", "rm /nothing.txt", "result=0x"},
        };
        for (const auto& writer : refused) {
            SCOPED_TRACE(writer.command);
            const std::string out = tool(root, writer.command, writer.args);
            EXPECT_EQ(out.rfind(writer.result, 0), 0u) << out;
            EXPECT_EQ(out.find("result=0x00000000"), std::string::npos) << out;
            EXPECT_EQ(filesBelow(root / "KESTO"), before);
            EXPECT_EQ(stateFileRecords(root), records);
        }
        // A user-data change that goes through writes it after its change.
        EXPECT_EQ(tool(root, "userdata", "mkdir /pics"), kOk);
        EXPECT_EQ(check(root).says, "");
    }
    for (const auto& damage : damages) {
        for (const std::string& writer : writers) {
            SCOPED_TRACE(std::string(damage.name) + ": " + (writer.empty() ? "a recording" : writer));
            const fs::path root = copyOfMaster("discmeta-writers");
            damage.damage(root, s_folder->path());
            const Checked before = check(root);
            EXPECT_EQ(before.line, kOk);
            EXPECT_NE(before.says.find(damage.says), std::string::npos) << before.says;
            const std::string out =
                writer.empty() ? vntRun("timeout 300 " + std::string(VNT_RECORD_TOOL) + " --writer --volume " +
                                        vntQuote(root.string()) + " " + vntQuote(s_stream.string()))
                               : tool(root, writer.substr(0, writer.find(' ')), writer.substr(writer.find(' ') + 1));
            EXPECT_NE(out.find("result=0x00000000"), std::string::npos) << out;
            const bool lock = writer.rfind("lock", 0) == 0;
            const Checked after = check(root);
            EXPECT_EQ(after.says.find("DISCMETA.XML") == std::string::npos, !lock) << after.says;
            EXPECT_EQ(after.line, kOk);
        }
    }
}

// A DISCMETA.XML that does not load is replaced by a new one for the index before an update, as
// the writer API's opening of the volume replaces it: the check passes and says so, the update
// goes through and leaves a DISCMETA.XML that loads (with the label set), and nothing outside the
// volume changes.
TEST_F(DamagedVolumeLoadTest, AnUpdateWritesANewDiscMetaInPlaceOfOneThatDoesNotLoad)
{
    const struct {
        const char* name;
        Damage damage;
        const char* update;
    } rows[] = {
        {"cut to 144 bytes", cutDiscMeta, "label 'Disc Two'"},
        {"two bits flipped", flippedDiscMeta, "delete-clip C0001 --mode 1"},
        {"a FIFO", fifoDiscMeta, "rename-clip C0002 C0004"},
        {"a link to /dev/zero", zeroDeviceDiscMeta, "label 'Disc Two'"},
        {"a link out", linkedDiscMeta, "delete-clip C0001 --mode 1"},
        {"of 64 MiB", hugeDiscMeta, "rename-clip C0002 C0004"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path root = copyOfMaster("discmeta");
        const fs::path outside = s_folder->path() / "outside";
        fs::remove_all(outside);
        fs::create_directories(outside);
        row.damage(root, outside);
        if (HasFatalFailure())
            return;
        const auto outsideBefore = filesBelow(outside);
        const Checked before = check(root);
        EXPECT_NE(before.says.find("KESTO/DISCMETA.XML does not load"), std::string::npos);
        EXPECT_EQ(before.line, kOk);
        const std::string update = row.update;
        EXPECT_EQ(tool(root, update.substr(0, update.find(' ')), update.substr(update.find(' ') + 1)), kOk);
        const bool replaced = fs::is_regular_file(fs::symlink_status(root / kDiscMeta));
        EXPECT_TRUE(replaced);
        const Checked after = check(root);
        EXPECT_EQ(after.says, "");
        EXPECT_EQ(after.line, kOk);
        if (replaced && update.rfind("label", 0) == 0) {
            EXPECT_NE(vntRead((root / kDiscMeta).string()).find("Disc Two"), std::string::npos);
        }
        EXPECT_EQ(filesBelow(outside), outsideBefore);
    }
}

// No update but a lock starts on a volume with an interrupted update pending or one the check
// refuses (no index that loads, a folder in place of DISCMETA.XML): each answers the check's code
// and changes nothing, in the user-data area and by a recording or a component recording too.
TEST_F(DamagedVolumeLoadTest, NoUpdateStartsWhereTheCheckRefusesOrAnUpdateIsPending)
{
    const std::string pending = "result=0x87000004 (Disc Corrupted) repair=0\n";
    const std::string unreadable = "result=0x87000006 (Internal SDK error.) repair=0\n";
    const fs::path text = s_folder->path() / "a.txt";
    std::ofstream(text) << "user data\n";
    const struct {
        const char* name;
        Damage damage;
        std::string check;   // every update's result line
        std::string checked; // check's, where it says more
    } states[] = {
        {"a clip folder set aside by an interrupted rename",
         [](const fs::path& r, const fs::path&) { fs::rename(r / "KESTO/CLPR/C0002", r / "KESTO/CLPR/$C0002"); },
         pending, ""},
        // No INDEX.XML nor INDEX.BUP: a new clip or component finds no index, for this reason.
        {"both index files set aside by an interrupted update",
         [](const fs::path& r, const fs::path&) {
             const fs::path kesto = r / "KESTO";
             fs::copy_file(kesto / "INDEX.XML", kesto / "~INDEX.XML");
             fs::rename(kesto / "INDEX.XML", kesto / "$INDEX.XML");
             fs::rename(kesto / "INDEX.BUP", kesto / "$INDEX.BUP");
         },
         pending, ""},
        {"a folder in place of DISCMETA.XML",
         [](const fs::path& r, const fs::path&) {
             fs::remove(r / kDiscMeta);
             fs::create_directory(r / kDiscMeta);
         },
         unreadable, ""},
        {"no index that loads",
         [](const fs::path& r, const fs::path&) {
             for (const char* name : {"INDEX.XML", "INDEX.BUP"})
                 std::ofstream(r / "KESTO" / name, std::ios::trunc) << "<indexFile";
         },
         unreadable,
         "result=0x87000006 (Internal SDK error.: no copy of the index loads (KESTO/INDEX.XML, KESTO/INDEX.BUP)) "
         "repair=0\n"},
    };
    const fs::path sound = s_folder->path() / "sound.mxf";
    fs::copy_file(s_master / "KESTO/CLPR/C0001/C0001A01.MXF", sound, fs::copy_options::overwrite_existing);
    const std::string updates[] = {"label 'Disc Two'", "rename-clip C0002 C0004",
                                   "userdata put /a.txt " + vntQuote(text.string()), "userdata mkdir /pics",
                                   "component '' " + vntQuote(sound.string()) + " --mode 1"};
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        const fs::path root = copyOfMaster("refused");
        state.damage(root, s_folder->path());
        EXPECT_EQ(tool(root, "check", ""), state.checked.empty() ? state.check : state.checked);
        const auto before = filesBelow(root / "KESTO");
        for (const std::string& update : updates) {
            SCOPED_TRACE(update);
            EXPECT_EQ(tool(root, update.substr(0, update.find(' ')), update.substr(update.find(' ') + 1)),
                      state.check);
            EXPECT_EQ(filesBelow(root / "KESTO"), before);
        }
        const std::string recorded = vntRun("timeout 300 " + std::string(VNT_RECORD_TOOL) + " --writer --volume " +
                                            vntQuote(root.string()) + " " + vntQuote(s_stream.string()));
        EXPECT_NE(recorded.find("result=" + state.check.substr(7, 10)), std::string::npos) << recorded;
        EXPECT_EQ(filesBelow(root / "KESTO"), before);
    }
}

// A change a user makes by hand in a file manager: check's lines name it and the way back (a move
// before any deletion), the deletions and renames that would take a user's bytes or a renamed
// clip's files refuse it with check's line and change nothing, and followed literally the way out
// gives check 0 with every clip reading and every byte kept.
struct HandChange {
    const char* name;
    std::function<void(const fs::path& root, const fs::path& aside)> change;
    // Check's lines, each whole; "@R" stands for the volume's path as a command takes it, "@P" as
    // it stands.
    std::vector<std::string> said;
    // Updates refused with a line of check's ("@F" a file to put, "record" a recording): with
    // 0x87000009, or 0x87000004 where check's first line says the volume is pending.
    std::vector<std::string> refused;
    // The way out as check's first line names it (a command), or null for a move by hand.
    const char* wayOut;
    std::function<void(const fs::path& root, const fs::path& aside)> byHand;
};

// "x", a line feed, then a line of the tool's own, forged.
const std::string kForgedName =
    "x\nvnt_volume: clip C0001 does not load (vnt_volume delete-clip V C0001 --mode 1 removes the clip)";
const std::string kForgedShown =
    "x\\x0Avnt_volume: clip C0001 does not load (vnt_volume delete-clip V C0001 --mode 1 removes the clip)";

// Where a row's change keeps the index an update wrote before an older one was put back, beside the
// folder aside: after the way out the index is that one again, byte for byte.
fs::path writtenIndexBeside(const fs::path& aside) { return aside.parent_path() / "written.INDEX.XML"; }

// An edit list of six frames of the clip (as the index lists it) made on the volume: its id.
std::string makeEditListOf(const fs::path& root, const std::string& clip)
{
    std::smatch umid;
    const std::string index = vntRead((root / "KESTO/INDEX.XML").string());
    if (!std::regex_search(index, umid, std::regex("<clip [^>]*clipId=\"" + clip + "\"[^>]*umid=\"([0-9A-F]{44})\"")))
        return std::string();
    const fs::path smil = root.parent_path() / "edl.smi";
    std::ofstream(smil) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil umid=\"060A2B340101010501010D4313" +
                               std::string(38, 'A') + "\" xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\">\n<body>\n<par>\n"
                               "<ref src=\"urn:smpte:umid:060A2B34010101050101" + umid[1].str() +
                               "\" clipBegin=\"smpte-25=00:00:00:00\" clipEnd=\"smpte-25=00:00:00:06\" "
                               "begin=\"smpte-25=00:00:00:00\"/>\n</par>\n</body>\n</smil>\n";
    const std::string made = vnt_in_process::vntVolume({"rewrite-edl", root.string(), "", smil.string(), "--mode", "1"}).out;
    fs::remove(smil);
    const std::size_t at = made.find(" edl=");
    return made.find("result=0x00000000") == std::string::npos || at == std::string::npos ? std::string()
                                                                                          : made.substr(at + 5, 5);
}

const std::vector<HandChange>& handChanges()
{
    const auto renamed = [](std::string from, std::string to) {
        return [=](const fs::path& r, const fs::path&) { fs::rename(r / from, r / to); };
    };
    const auto noteIn = [](std::string folder) {
        return [=](const fs::path& r, const fs::path&) { reader_api_test::e2eWrite(r / folder, "the user's note"); };
    };
    const auto movedOut = [](std::string below) {
        return [=](const fs::path& r, const fs::path& aside) {
            fs::rename(r / below, aside / fs::path(below).filename());
        };
    };
    const auto putBack = [](std::string below) {
        return [=](const fs::path& r, const fs::path& aside) {
            fs::rename(aside / fs::path(below).filename(), r / below);
        };
    };
    // A component (P0001, then P0002) of a clip's audio file made on the volume.
    const auto makeComponent = [](const fs::path& r, const fs::path& aside, const char* audio) {
        const fs::path sound = aside.parent_path() / "component.mxf";
        fs::copy_file(r / "KESTO/CLPR" / audio, sound, fs::copy_options::overwrite_existing);
        const std::string made = vnt_in_process::vntVolume({"component", r.string(), "", sound.string(), "--mode", "1"}).out;
        ASSERT_NE(made.find("result=0x00000000 repair=0\n"), std::string::npos) << made;
    };
    // A component P0001 made, then the change.
    const auto withComponent = [=](std::function<void(const fs::path&, const fs::path&)> then) {
        return [=](const fs::path& r, const fs::path& aside) {
            makeComponent(r, aside, "C0001/C0001A01.MXF");
            then(r, aside);
        };
    };
    // Yesterday's index pair copied back over the volume after an update made today (and before
    // it, with `before`, an edit list of C0001 in both): the index today's update wrote is kept
    // beside aside.
    const auto olderIndexAfter = [](std::function<void(const fs::path&)> today, bool before) {
        return [=](const fs::path& r, const fs::path& aside) {
            if (before) {
                ASSERT_EQ(makeEditListOf(r, "C0001"), "E0001");
            }
            const fs::path older = aside.parent_path() / "older";
            fs::remove_all(older);
            fs::create_directory(older);
            for (const char* name : {"INDEX.XML", "INDEX.BUP"})
                fs::copy_file(r / "KESTO" / name, older / name);
            today(r);
            if (::testing::Test::HasFatalFailure())
                return;
            fs::copy_file(r / "KESTO/INDEX.XML", writtenIndexBeside(aside), fs::copy_options::overwrite_existing);
            for (const char* name : {"INDEX.XML", "INDEX.BUP"})
                fs::copy_file(older / name, r / "KESTO" / name, fs::copy_options::overwrite_existing);
            fs::remove_all(older);
        };
    };
    const auto command = [](std::vector<std::string> words) {
        return [=](const fs::path& r) {
            std::vector<std::string> line = words;
            line.insert(line.begin() + 1, r.string());
            const std::string out = vnt_in_process::vntVolume(line).out;
            ASSERT_NE(out.find("result=0x00000000"), std::string::npos) << out;
        };
    };
    // Two edit lists E0001 and E0002 of a part of C5000 made on the volume.
    const auto makeEditLists = [](const fs::path& r, const fs::path& aside) {
        const std::string index = reader_api_test::e2eRead(r / "KESTO/INDEX.XML");
        std::smatch umid;
        ASSERT_TRUE(std::regex_search(index, umid, std::regex("clipId=\"C5000\"[^>]*umid=\"([0-9A-F]+)\""))) << index;
        const fs::path smil = aside.parent_path() / "edl.smi";
        reader_api_test::e2eWrite(smil, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil umid=\"060A2B340101010501010D4313" +
                                            std::string(38, 'A') +
                                            "\" xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\">\n<body>\n<par>\n"
                                            "<ref src=\"urn:smpte:umid:060A2B34010101050101" + umid[1].str() +
                                            "\" clipBegin=\"smpte-25=00:00:00:00\" clipEnd=\"smpte-25=00:00:00:06\" "
                                            "begin=\"smpte-25=00:00:00:00\"/>\n</par>\n</body>\n</smil>\n");
        for (const char* id : {"E0001", "E0002"}) {
            const std::string made = vnt_in_process::vntVolume({"rewrite-edl", r.string(), "", smil.string(), "--mode", "1"}).out;
            ASSERT_NE(made.find(std::string("result=0x00000000 repair=0 edl=") + id + "\n"), std::string::npos) << made;
        }
    };
    // Folders below r, each taking the name of the next (the last the first's).
    const auto rotated = [](std::vector<std::string> folders) {
        return [=](const fs::path& r, const fs::path& aside) {
            fs::rename(r / folders.front(), aside / "first");
            for (std::size_t i = 1; i < folders.size(); ++i)
                fs::rename(r / folders[i], r / folders[i - 1]);
            fs::rename(aside / "first", r / folders.back());
        };
    };
    const std::string mvC0003 = "mv '@P/KESTO/CLPR/C0003' '@P/KESTO/CLPR/C0002'";
    const std::string mvP0002 = "mv '@P/KESTO/CMPTR/P0002' '@P/KESTO/CMPTR/P0001'";
    const std::string mvLowerP = "mv '@P/KESTO/CMPTR/p0001' '@P/KESTO/CMPTR/P0001'";
    const std::string mvSwapped = "mv -T '@P/KESTO/CLPR/C0001' '@P/KESTO/CLPR/C0001.swap' && mv -T '@P/KESTO/CLPR/C0002' "
                                  "'@P/KESTO/CLPR/C0001' && mv -T '@P/KESTO/CLPR/C0001.swap' '@P/KESTO/CLPR/C0002'";
    const std::string mvLower = "mv '@P/KESTO/CLPR/c0002' '@P/KESTO/CLPR/C0002'";
    const std::string mvFile = "mv '@P/KESTO/CLPR/C0002/C0002V01.mxf' '@P/KESTO/CLPR/C0002/C0002V01.MXF'";
    const std::string byHandNote = " is not one of clip C0002's files (the clip is sound): move it out of the clip's "
                                   "folder by hand; the repair leaves it, and a deletion or rename of the clip is "
                                   "refused until then";
    static const std::vector<HandChange> rows = {
        {"ClipFolderRenamedToAnotherId", renamed("KESTO/CLPR/C0002", "KESTO/CLPR/C0003"),
         {"clip C0002: listed in the index, no folder KESTO/CLPR/C0002; KESTO/CLPR/C0003 holds its files: move "
          "KESTO/CLPR/C0003 back to KESTO/CLPR/C0002 by hand (" + mvC0003 + ")",
          "clip folder KESTO/CLPR/C0003: not listed in the index; it holds the files of clip C0002, whose folder "
          "KESTO/CLPR/C0002 is missing: move KESTO/CLPR/C0003 back to KESTO/CLPR/C0002 by hand (" + mvC0003 + ")"},
         {"delete-clip C0003 --mode 1", "delete-clip C0002 --mode 1", "delete-clip C0002"}, nullptr, nullptr},
        {"ClipFolderRenamedToLowerCase", renamed("KESTO/CLPR/C0002", "KESTO/CLPR/c0002"),
         {"clip C0002: listed in the index, no folder KESTO/CLPR/C0002; KESTO/CLPR/c0002 holds its files: move "
          "KESTO/CLPR/c0002 back to KESTO/CLPR/C0002 by hand (" + mvLower + ")",
          "clip folder KESTO/CLPR/c0002: not listed in the index; it holds the files of clip C0002, whose folder "
          "KESTO/CLPR/C0002 is missing: move KESTO/CLPR/c0002 back to KESTO/CLPR/C0002 by hand (" + mvLower + ")"},
         {"delete-clip c0002 --mode 1", "delete-clip C0002 --mode 1"}, nullptr, nullptr},
        {"ClipFileExtensionInLowerCase", renamed("KESTO/CLPR/C0002/C0002V01.MXF", "KESTO/CLPR/C0002/C0002V01.mxf"),
         {"KESTO/CLPR/C0002/C0002V01.MXF: listed in the index for clip C0002, missing; move "
          "KESTO/CLPR/C0002/C0002V01.mxf back to KESTO/CLPR/C0002/C0002V01.MXF by hand (" + mvFile + ")"},
         {}, nullptr, nullptr},
        {"ClipFolderMovedOutOfTheVolume", movedOut("KESTO/CLPR/C0002"),
         {"clip C0002: listed in the index, no folder KESTO/CLPR/C0002 (a folder moved out of the volume goes back "
          "as KESTO/CLPR/C0002; else vnt_volume delete-clip @R C0002 --mode 1 removes the entry)"},
         {}, nullptr, putBack("KESTO/CLPR/C0002")},
        {"NoteLeftInAClip", noteIn("KESTO/CLPR/C0002/notes.txt"), {"KESTO/CLPR/C0002/notes.txt" + byHandNote},
         {"delete-clip C0002 --mode 1", "rename-clip C0002 C0009"}, nullptr, movedOut("KESTO/CLPR/C0002/notes.txt")},
        {"NoteWithATabLeftInAClip", noteIn("KESTO/CLPR/C0002/a\tb.txt"),
         {"KESTO/CLPR/C0002/a\\x09b.txt" + byHandNote}, {"delete-clip C0002 --mode 1"}, nullptr,
         movedOut("KESTO/CLPR/C0002/a\tb.txt")},
        {"FolderInAClipNamedAfterALine",
         [](const fs::path& r, const fs::path&) {
             fs::create_directory(r / "KESTO/CLPR/C0002" / kForgedName);
             reader_api_test::e2eWrite(r / "KESTO/CLPR/C0002" / kForgedName / "notes.txt", "kept");
         },
         {"KESTO/CLPR/C0002/" + kForgedShown +
          " is a folder, not one of clip C0002's files (the clip is sound): move it out of the clip's folder by "
          "hand; the repair leaves it, and a deletion or rename of the clip is refused until then"},
         {"delete-clip C0002 --mode 1"}, nullptr, movedOut("KESTO/CLPR/C0002/" + kForgedName)},
        // Named after another clip, but none of its files: the user's, moved out by hand.
        {"NoteNamedAfterAnotherClip", noteIn("KESTO/CLPR/C0001/C0002 notes.txt"),
         {"KESTO/CLPR/C0001/C0002 notes.txt is not one of clip C0001's files (the clip is sound): move it out of the "
          "clip's folder by hand; the repair leaves it, and a deletion or rename of the clip is refused until then"},
         {"delete-clip C0001 --mode 1"}, nullptr, movedOut("KESTO/CLPR/C0001/C0002 notes.txt")},
        {"ClipFoldersSwapped", rotated({"KESTO/CLPR/C0001", "KESTO/CLPR/C0002"}),
         {"clip folders KESTO/CLPR/C0001 and KESTO/CLPR/C0002 hold each other's files: move KESTO/CLPR/C0001 back to "
          "KESTO/CLPR/C0002 and KESTO/CLPR/C0002 back to KESTO/CLPR/C0001 by hand (" + mvSwapped + ")"},
         {"delete-clip C0001 --mode 1", "delete-clip C0002 --mode 1", "rename-clip C0002 C0009"}, nullptr, nullptr},
        {"ClipFoldersRotated", rotated({"KESTO/CLPR/C0001", "KESTO/CLPR/C0002", "KESTO/CLPR/C5000"}),
         {"clip folders KESTO/CLPR/C0001, KESTO/CLPR/C0002 and KESTO/CLPR/C5000 hold one another's files: move "
          "KESTO/CLPR/C0001 back to KESTO/CLPR/C0002, KESTO/CLPR/C0002 back to KESTO/CLPR/C5000 and KESTO/CLPR/C5000 "
          "back to KESTO/CLPR/C0001 by hand (mv -T '@P/KESTO/CLPR/C0001' '@P/KESTO/CLPR/C0001.swap' && mv -T "
          "'@P/KESTO/CLPR/C5000' '@P/KESTO/CLPR/C0001' && mv -T '@P/KESTO/CLPR/C0002' '@P/KESTO/CLPR/C5000' && mv -T "
          "'@P/KESTO/CLPR/C0001.swap' '@P/KESTO/CLPR/C0002')"},
         {"delete-clip C0001 --mode 1", "delete-clip C5000 --mode 1", "rename-clip C0002 C0009"}, nullptr, nullptr},
        {"EditListFoldersSwapped",
         [=](const fs::path& r, const fs::path& aside) {
             makeEditLists(r, aside);
             rotated({"KESTO/EDTR/E0001", "KESTO/EDTR/E0002"})(r, aside);
         },
         {"edit list folders KESTO/EDTR/E0001 and KESTO/EDTR/E0002 hold each other's files: move KESTO/EDTR/E0001 "
          "back to KESTO/EDTR/E0002 and KESTO/EDTR/E0002 back to KESTO/EDTR/E0001 by hand (mv -T '@P/KESTO/EDTR/E0001' "
          "'@P/KESTO/EDTR/E0001.swap' && mv -T '@P/KESTO/EDTR/E0002' '@P/KESTO/EDTR/E0001' && mv -T "
          "'@P/KESTO/EDTR/E0001.swap' '@P/KESTO/EDTR/E0002')"},
         {"delete-edl E0001 --mode 1", "delete-edl E0002 --mode 1", "rename-edl E0002 E0009"}, nullptr, nullptr},
        {"ComponentFoldersSwapped",
         withComponent([=](const fs::path& r, const fs::path& aside) {
             makeComponent(r, aside, "C0002/C0002A01.MXF");
             rotated({"KESTO/CMPTR/P0001", "KESTO/CMPTR/P0002"})(r, aside);
         }),
         {"component folders KESTO/CMPTR/P0001 and KESTO/CMPTR/P0002 hold each other's files: move KESTO/CMPTR/P0001 "
          "back to KESTO/CMPTR/P0002 and KESTO/CMPTR/P0002 back to KESTO/CMPTR/P0001 by hand (mv -T "
          "'@P/KESTO/CMPTR/P0001' '@P/KESTO/CMPTR/P0001.swap' && mv -T '@P/KESTO/CMPTR/P0002' '@P/KESTO/CMPTR/P0001' "
          "&& mv -T '@P/KESTO/CMPTR/P0001.swap' '@P/KESTO/CMPTR/P0002')"},
         {"delete-component P0001 --mode 1", "rename-component P0002 P0009"}, nullptr, nullptr},
        {"ComponentFolderRenamedToAnotherId", withComponent(renamed("KESTO/CMPTR/P0001", "KESTO/CMPTR/P0002")),
         {"component P0001: listed in the index, no folder KESTO/CMPTR/P0001; KESTO/CMPTR/P0002 holds its files: move "
          "KESTO/CMPTR/P0002 back to KESTO/CMPTR/P0001 by hand (" + mvP0002 + ")",
          "component folder KESTO/CMPTR/P0002: not listed in the index; it holds the files of component P0001, whose "
          "folder KESTO/CMPTR/P0001 is missing: move KESTO/CMPTR/P0002 back to KESTO/CMPTR/P0001 by hand (" + mvP0002 + ")"},
         {"delete-component P0001 --mode 1", "rename-component P0001 P0003", "delete-component P0002 --mode 1"}, nullptr,
         nullptr},
        {"ComponentFolderRenamedToLowerCase", withComponent(renamed("KESTO/CMPTR/P0001", "KESTO/CMPTR/p0001")),
         {"component P0001: listed in the index, no folder KESTO/CMPTR/P0001; KESTO/CMPTR/p0001 holds its files: move "
          "KESTO/CMPTR/p0001 back to KESTO/CMPTR/P0001 by hand (" + mvLowerP + ")"},
         {"delete-component P0001 --mode 1", "rename-component P0001 P0003"}, nullptr, nullptr},
        {"ComponentFolderMovedOutOfTheVolume", withComponent(movedOut("KESTO/CMPTR/P0001")),
         {"component P0001: listed in the index, no folder KESTO/CMPTR/P0001 (a folder moved out of the volume goes "
          "back as KESTO/CMPTR/P0001; else vnt_volume delete-component @R P0001 --mode 1 removes the entry)"},
         {}, "vnt_volume delete-component @R P0001 --mode 1", nullptr},
        // Yesterday's index pair copied back over the volume: it lacks a clip recorded since.
        {"OlderIndexCopiedBack",
         [](const fs::path& r, const fs::path& aside) {
             const fs::path older = aside / "older";
             fs::copy(r, older, fs::copy_options::recursive);
             const std::string deleted =
                 vnt_in_process::vntVolume({"delete-clip", older.string(), "C0002", "--mode", "1"}).out;
             ASSERT_NE(deleted.find("result=0x00000000 repair=0\n"), std::string::npos) << deleted;
             for (const char* name : {"KESTO/INDEX.XML", "KESTO/INDEX.BUP"})
                 fs::copy_file(older / name, r / name, fs::copy_options::overwrite_existing);
             fs::remove_all(older);
         },
         {"clip folder KESTO/CLPR/C0002: not listed in the index; it holds a whole clip, whose own files give its "
          "entry: the repair lists it again (vnt_volume check @R --repair does it)"},
         {}, "vnt_volume check @R --repair", nullptr},
        // So too after an edit list or a component was made, or a clip or an edit list renamed: each
        // listed again from its own files as its update wrote it, a renamed one in its old entry's
        // place with the edit lists that use it, and no deletion named.
        {"OlderIndexCopiedBackAfterANewEditList",
         olderIndexAfter([](const fs::path& r) { ASSERT_EQ(makeEditListOf(r, "C0002"), "E0001"); }, false),
         {"edit list folder KESTO/EDTR/E0001: not listed in the index; it holds a whole edit list, whose own files "
          "give its entry: the repair lists it again (vnt_volume check @R --repair does it)"},
         {}, "vnt_volume check @R --repair", nullptr},
        {"OlderIndexCopiedBackAfterANewComponent",
         olderIndexAfter(
             [](const fs::path& r) {
                 const fs::path sound = r.parent_path() / "component.mxf";
                 fs::copy_file(r / "KESTO/CLPR/C0001/C0001A01.MXF", sound, fs::copy_options::overwrite_existing);
                 const std::string made =
                     vnt_in_process::vntVolume({"component", r.string(), "", sound.string(), "--mode", "1"}).out;
                 fs::remove(sound);
                 ASSERT_NE(made.find("result=0x00000000 repair=0\n"), std::string::npos) << made;
             },
             false),
         {"component folder KESTO/CMPTR/P0001: not listed in the index; it holds a whole component, whose own files "
          "give its entry: the repair lists it again (vnt_volume check @R --repair does it)"},
         {}, "vnt_volume check @R --repair", nullptr},
        {"OlderIndexCopiedBackAfterAClipRename", olderIndexAfter(command({"rename-clip", "C0001", "Take Two"}), true),
         {"clip C0001: listed in the index, no folder KESTO/CLPR/C0001; KESTO/CLPR/C5001 holds it renamed, whose own "
          "files give its entry as C5001: the repair lists it again (vnt_volume check @R --repair does it)",
          "clip folder KESTO/CLPR/C5001: not listed in the index; it holds clip C0001 renamed (no folder "
          "KESTO/CLPR/C0001), whose own files give its entry as C5001: the repair lists it again (vnt_volume check @R "
          "--repair does it)"},
         {}, "vnt_volume check @R --repair", nullptr},
        {"OlderIndexCopiedBackAfterAnEditListRename",
         olderIndexAfter(command({"rename-edl", "E0001E01", "E0002E01"}), true),
         {"edit list E0001: listed in the index, no folder KESTO/EDTR/E0001; KESTO/EDTR/E0002 holds it renamed, whose "
          "own files give its entry as E0002: the repair lists it again (vnt_volume check @R --repair does it)",
          "edit list folder KESTO/EDTR/E0002: not listed in the index; it holds edit list E0001 renamed (no folder "
          "KESTO/EDTR/E0001), whose own files give its entry as E0002: the repair lists it again (vnt_volume check @R "
          "--repair does it)"},
         {}, "vnt_volume check @R --repair", nullptr},
        {"ClipFolderNamedWithALineFeed",
         [](const fs::path& r, const fs::path&) { fs::create_directory(r / "KESTO/CLPR/x\ny"); },
         {"clip folder KESTO/CLPR/x\\x0Ay: not listed in the index (vnt_volume delete-clip @R 'x\\x0Ay' --mode 1 "
          "removes the folder)"},
         {}, "vnt_volume delete-clip @R 'x\\x0Ay' --mode 1", nullptr},
        // A "~" file is an update's only as the new copy of one of the item's own files; a file named
        // after the item is the item's only where it is one of them.
        {"TildeNoteBesideItsNoteInAClip",
         [](const fs::path& r, const fs::path&) {
             reader_api_test::e2eWrite(r / "KESTO/CLPR/C0002/notes.txt", "the user's note");
             reader_api_test::e2eWrite(r / "KESTO/CLPR/C0002/~notes.txt", "the user's older note");
         },
         {"KESTO/CLPR/C0002/~notes.txt" + byHandNote, "KESTO/CLPR/C0002/notes.txt" + byHandNote},
         {"delete-clip C0002 --mode 1", "rename-clip C0002 C0009"}, nullptr,
         [](const fs::path& r, const fs::path& aside) {
             for (const char* note : {"notes.txt", "~notes.txt"})
                 fs::rename(r / "KESTO/CLPR/C0002" / note, aside / note);
         }},
        {"LoneTildeNoteInAClip", noteIn("KESTO/CLPR/C0002/~notes.txt"), {"KESTO/CLPR/C0002/~notes.txt" + byHandNote},
         {"delete-clip C0002 --mode 1"}, nullptr, movedOut("KESTO/CLPR/C0002/~notes.txt")},
    };
    static const std::vector<HandChange> all = [&] {
        std::vector<HandChange> made = rows;
        // Files named after the clip that are none of its own: the user's.
        const std::pair<const char*, const char*> files[] = {{"ClipNamedNoteInAClip", "C0002 notes.txt"},
                                                             {"OrigCopyOfAClipsFile", "C0002M01.XML.orig"},
                                                             {"TildeSuffixedCopyOfAClipsFile", "C0002M01.XML~"}};
        for (const auto& [name, file] : files) {
            const std::string path = std::string("KESTO/CLPR/C0002/") + file;
            made.push_back({name, noteIn(path), {path + byHandNote},
                            {"delete-clip C0002 --mode 1", "rename-clip C0002 C0009"}, nullptr, movedOut(path)});
        }
        // A hidden folder among the items (a Mac's trash): named to move by hand, its deletion by name
        // refused.
        const std::tuple<const char*, const char*, const char*, const char*> hidden[] = {
            {"HiddenFolderAmongClips", "CLPR", "clip", "delete-clip"},
            {"HiddenFolderAmongEditLists", "EDTR", "edit list", "delete-edl"}};
        for (const auto& [name, contents, kind, deletion] : hidden) {
            const std::string below = std::string("KESTO/") + contents + "/.Trashes";
            made.push_back({name,
                            [below](const fs::path& r, const fs::path&) {
                                fs::create_directory(r / below);
                                reader_api_test::e2eWrite(r / below / "old.mxf", "the user's trashed file");
                            },
                            {below + " is a hidden folder, no " + kind + "'s (what a system leaves, a user's trash): "
                             "move it out of the volume by hand"},
                            {std::string(deletion) + " .Trashes --mode 1"}, nullptr, movedOut(below)});
        }
        // A listed clip's file dragged into another clip's folder: moved back; neither clip is deleted.
        const struct {
            const char* name;
            const char* file;
            const char* owner;
            const char* into;
        } drags[] = {{"ClipFileDraggedIntoAnotherClip", "C0002A02.MXF", "C0002", "C0001"},
                     {"ClipMetaDraggedIntoAnotherClip", "C0002M01.XML", "C0002", "C0001"},
                     {"ClipRealTimeMetaDraggedIntoAnotherClip", "C0001R01.BIM", "C0001", "C0002"}};
        for (const auto& drag : drags) {
            const std::string home = std::string("KESTO/CLPR/") + drag.owner + "/" + drag.file;
            const std::string stray = std::string("KESTO/CLPR/") + drag.into + "/" + drag.file;
            const std::string back = stray + " back to " + home + " by hand (mv '@P/" + stray + "' '@P/" + home + "')";
            made.push_back({drag.name, renamed(home, stray),
                            {home + ": listed in the index for clip " + drag.owner + ", missing; move " + back,
                             stray + " is one of clip " + drag.owner + "'s files, which its folder lacks: move " + back},
                            {std::string("delete-clip ") + drag.owner + " --mode 1",
                             std::string("delete-clip ") + drag.into + " --mode 1",
                             std::string("rename-clip ") + drag.owner + " C0009",
                             std::string("rename-clip ") + drag.into + " C0009"},
                            nullptr, nullptr});
        }
        // Clip C0002's folder renamed under a "~" or "$" name, or moved into another item's folder
        // or another contents folder: moved back.
        const struct {
            const char* name;
            const char* moved; // below KESTO
            const char* line;  // the line on the folder moved, up to its move back; none: an update is
                               // pending beside a "~" or "$" folder, and its line names the move back
            const char* refused;
        } moves[] = {
            {"ClipFolderRenamedUnderATildeName", "CLPR/~C0002.bak", nullptr, "delete-clip '~C0002.bak' --mode 1"},
            {"ClipFolderRenamedUnderADollarName", "CLPR/$C0002 old", nullptr, "delete-clip '$C0002 old' --mode 1"},
            {"ClipFolderMovedIntoAnotherClip", "CLPR/C0001/C0002",
             "KESTO/CLPR/C0001/C0002 holds the files of clip C0002, whose folder KESTO/CLPR/C0002 is missing: move ",
             "delete-clip C0001 --mode 1"},
            {"ClipFolderMovedIntoTheEditLists", "EDTR/C0002",
             "edit list folder KESTO/EDTR/C0002: not listed in the index; it holds the files of clip C0002, whose folder "
             "KESTO/CLPR/C0002 is missing: move ",
             "delete-edl C0002 --mode 1"}};
        for (const auto& folder : moves) {
            const std::string from = std::string("KESTO/") + folder.moved;
            const std::string back = from + " back to KESTO/CLPR/C0002 by hand (mv '@P/" + from + "' '@P/KESTO/CLPR/C0002')";
            const std::vector<std::string> said =
                folder.line != nullptr
                    ? std::vector<std::string>{"clip C0002: listed in the index, no folder KESTO/CLPR/C0002; " + from +
                                                   " holds its files: move " + back,
                                               folder.line + back}
                    : std::vector<std::string>{"an update of @P is pending: " + from + " holds the files of clip C0002, "
                                               "whose folder KESTO/CLPR/C0002 is missing: move " + back +
                                               " (once that is moved away, vnt_volume check @R --repair settles it)"};
            made.push_back({folder.name, renamed("KESTO/CLPR/C0002", from), said,
                            {"delete-clip C0002 --mode 1", "rename-clip C0002 C0009", folder.refused}, nullptr, nullptr});
        }
        // A clip's file, or its folder, moved into a folder the user made: moved back, and the folder
        // emptied removed by hand.
        for (const bool folder : {false, true}) {
            const std::string home = folder ? "KESTO/CLPR/C0002" : "KESTO/CLPR/C0002/C0002A02.MXF";
            const std::string moved = folder ? "KESTO/CLPR/Backup/C0002" : "KESTO/CLPR/Backup/C0002A02.MXF";
            const std::string back = moved + " back to " + home + " by hand (mv '@P/" + moved + "' '@P/" + home + "')";
            made.push_back({folder ? "ClipFolderMovedIntoAUsersFolder" : "ClipFileDraggedIntoAUsersFolder",
                            [=](const fs::path& r, const fs::path&) {
                                fs::create_directory(r / "KESTO/CLPR/Backup");
                                fs::rename(r / home, r / moved);
                            },
                            {folder ? "clip C0002: listed in the index, no folder KESTO/CLPR/C0002; " + moved +
                                          " holds its files: move " + back
                                    : home + ": listed in the index for clip C0002, missing; move " + back,
                             "clip folder KESTO/CLPR/Backup: not listed in the index; " + moved +
                                 (folder ? " holds the files of clip C0002, whose folder KESTO/CLPR/C0002 is missing: move "
                                         : " is one of clip C0002's files, which its folder lacks: move ") +
                                 back},
                            {"delete-clip Backup --mode 1", "delete-clip C0002 --mode 1", "rename-clip C0002 C0009"},
                            nullptr,
                            [=](const fs::path& r, const fs::path&) {
                                fs::rename(r / moved, r / home);
                                fs::remove(r / "KESTO/CLPR/Backup");
                            }});
        }
        // Folders under "~" or "$" names that no update leaves, each holding the user's file.
        const std::pair<const char*, const char*> folders[] = {
            {"UserFolderTildeBackup", "CLPR/~Backup"},   {"UserFolderTildeLowerCaseId", "CLPR/~c0005"},
            {"UserFolderTildeIdDotBak", "CLPR/~C0005.bak"}, {"UserFolderTildeOldCopy", "CLPR/~old copy"},
            {"UserFolderDollarBackup", "CLPR/$Backup"},  {"UserFolderDollarTwoId", "CLPR/$2C0001"},
            {"UserFolderTildeTwoId", "CLPR/~2C0001"},    {"UserFolderTildeZeroId", "CLPR/~0C0005"},
            {"UserFolderDollarDigit", "CLPR/$9"},         {"UserFolderTildeBackupInEdls", "EDTR/~Backup"},
            {"UserFolderTildeBackupInComponents", "CMPTR/~Backup"}, {"UserFolderDollarTildeNoId", "CLPR/$~X"},
            {"UserFolderTildeOneNoId", "CLPR/~1X"},       {"UserFolderDollarOneNoId", "CLPR/$1X"}};
        for (const auto& [name, folder] : folders) {
            const std::string below = std::string("KESTO/") + folder;
            const std::string noun = below.find("EDTR") != std::string::npos    ? "an edit list"
                                     : below.find("CMPTR") != std::string::npos ? "a component"
                                                                                : "a clip";
            // Nothing is left for the repair to settle: the line says what to do, and every update
            // refused beside the folder names it.
            made.push_back({name,
                            [below](const fs::path& r, const fs::path&) {
                                fs::create_directories(r / below);
                                reader_api_test::e2eWrite(r / below / "notes.txt", "the user's note");
                            },
                            {"an update of @P is pending: " + below + " is a folder whose name no update of this "
                             "program leaves (no temporary name of " + noun + " id): it is not the repair's, which "
                             "leaves it; move it out of the volume by hand"},
                            {"label Other", "rename-clip C0001 C0009", "userdata put /n.txt @F", "record"}, nullptr,
                            movedOut(below)});
        }
        return made;
    }();
    return all;
}

class HandChangeRow : public DamagedVolumeLoadTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(HandChangeRow, CheckNamesTheWayBackAndFollowedItLosesNothing)
{
    const HandChange& row = handChanges().at(GetParam());
    const fs::path root = copyOfMaster("hand");
    const fs::path aside = s_folder->path() / "aside";
    fs::remove_all(aside);
    fs::create_directory(aside);
    const auto placed = [&root](std::string text) {
        for (const auto& mark : {std::make_pair(std::string("@R"), vntQuote(root.string())),
                                 std::make_pair(std::string("@P"), root.string())})
            for (std::size_t at = text.find(mark.first); at != std::string::npos; at = text.find(mark.first, at))
                text.replace(at, mark.first.size(), mark.second);
        return text;
    };
    // The bytes of every file of the clips' folders and aside, wherever they stand.
    const auto everyByte = [&]() {
        std::map<std::string, std::string> files;
        for (const fs::path& top : {root / "KESTO/CLPR", root / "KESTO/EDTR", root / "KESTO/CMPTR", aside}) {
            if (!fs::exists(top))
                continue;
            for (const auto& [path, digest] : filesBelow(top))
                if (digest != "folder")
                    files[digest] = path;
        }
        return files;
    };
    const auto before = everyByte();
    fs::remove(writtenIndexBeside(aside));
    row.change(root, aside);
    ASSERT_FALSE(HasFatalFailure());
    const auto changed = everyByte();
    const Checked checked = check(root);
    EXPECT_NE(checked.line, kOk);
    for (const std::string& line : row.said)
        EXPECT_NE(checked.says.find("vnt_volume: " + placed(line) + "\n"), std::string::npos) << checked.says;
    // Where the way back is a move or the repair's, no line names a deletion.
    if (row.said.front().find("(mv ") != std::string::npos || row.said.front().find("--repair does it)") != std::string::npos) {
        EXPECT_EQ(checked.says.find(" removes "), std::string::npos) << checked.says;
    }
    // No name prints a line of its own.
    EXPECT_EQ(checked.says.find("\nvnt_volume: clip C0001 does not load"), std::string::npos) << checked.says;
    EXPECT_NE(checked.says.rfind("vnt_volume: clip C0001 does not load", 0), 0u) << checked.says;
    // Where the check finds an update pending, each update is refused as pending.
    const std::string refusal = checked.line.substr(0, 17) == "result=0x87000004" ? "result=0x87000004" : "result=0x87000009";
    const fs::path local = s_folder->path() / "put.txt";
    reader_api_test::e2eWrite(local, "a file to put");
    for (std::string update : row.refused) {
        SCOPED_TRACE(update);
        const auto volume = filesBelow(root / "KESTO");
        const std::size_t file = update.find("@F");
        if (file != std::string::npos)
            update.replace(file, 2, vntQuote(local.string()));
        std::string result;
        std::string said;
        // The recorder's lines begin with its own name.
        const std::string tool = update == "record" ? ": " : "vnt_volume: ";
        if (update == "record") {
            said = vntRun("timeout 300 " + std::string(VNT_RECORD_TOOL) + " --writer --volume " + vntQuote(root.string()) +
                          " " + vntQuote(s_stream.string()) + " 2>&1");
            result = said.substr(std::min(said.rfind("result="), said.size()));
        } else {
            const vnt_in_process::Run run =
                toolRun(root, update.substr(0, update.find(' ')), update.substr(update.find(' ') + 1));
            result = lastLine(run.out);
            said = run.err;
        }
        EXPECT_EQ(result.substr(0, 17), refusal) << result;
        EXPECT_TRUE(std::any_of(row.said.begin(), row.said.end(), [&](const std::string& line) {
            return said.find(tool + placed(line) + "\n") != std::string::npos;
        })) << said;
        EXPECT_EQ(filesBelow(root / "KESTO"), volume);
    }
    // The repair leaves what a hand changed.
    EXPECT_NE(tool(root, "check", "--repair"), kOk);
    EXPECT_EQ(everyByte(), changed);
    if (row.byHand) {
        row.byHand(root, aside);
    } else {
        // The command the first line names, as it stands there (its move, where it names one).
        const std::string line = placed(row.said.front());
        const std::size_t move = line.find(" (mv ");
        const std::size_t open = move != std::string::npos ? move : line.rfind(" (");
        const std::size_t close = move != std::string::npos && line.find(") (", move) != std::string::npos
                                      ? line.find(") (", move)
                                      : line.size() - 1;
        const std::string command = row.wayOut != nullptr ? placed(row.wayOut) : line.substr(open + 2, close - open - 2);
        ASSERT_NE(line.find(command), std::string::npos) << line;
        if (command.rfind("vnt_volume ", 0) == 0) {
            const std::vector<std::string> words = vnt_in_process::shellWords(command.substr(11));
            EXPECT_EQ(lastLine(vnt_in_process::vntVolume(words).out), kOk) << command;
        } else {
            EXPECT_EQ(vntRun(command + " 2>&1; echo $?"), "0\n") << command;
        }
    }
    EXPECT_EQ(tool(root, "check", ""), kOk);
    // The index as today's update wrote it, where an older one was put back over it.
    if (fs::exists(writtenIndexBeside(aside))) {
        EXPECT_EQ(vntRead((root / "KESTO/INDEX.XML").string()), vntRead(writtenIndexBeside(aside).string()));
        EXPECT_EQ(vntRead((root / "KESTO/INDEX.BUP").string()), vntRead(writtenIndexBeside(aside).string()));
    }
    // Every clip the index lists reads, under whatever id it has now.
    const std::string index = vntRead((root / "KESTO/INDEX.XML").string());
    const std::regex clipId("<clip [^>]*clipId=\"([^\"]*)\"");
    std::vector<std::string> clips;
    for (auto it = std::sregex_iterator(index.begin(), index.end(), clipId); it != std::sregex_iterator(); ++it)
        clips.push_back((*it)[1].str());
    EXPECT_EQ(clips.size(), 3u) << index;
    for (const std::string& id : clips) {
        EXPECT_EQ(vntRun(std::string(VNT_CLIPREAD) + " " + vntQuote(root.string()) + " " + id + " >/dev/null 2>&1; echo $?"),
                  "0\n")
            << id;
    }
    // Every byte kept: the clips' and the user's, wherever the way out put them.
    for (const auto& file : changed)
        EXPECT_EQ(everyByte().count(file.first), 1u) << file.first;
    // Those before it too, where no update of this program changed them (a rename's clip info names
    // the files under the new id).
    if (!fs::exists(writtenIndexBeside(aside))) {
        for (const auto& file : before)
            EXPECT_EQ(everyByte().count(file.first), 1u) << file.first;
    }
}

INSTANTIATE_TEST_SUITE_P(HandChanges, HandChangeRow, ::testing::Range<std::size_t>(0, handChanges().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) { return handChanges()[info.param].name; });

// The volume as the driver and its files leave it. The driver's state but its records of files,
// which it brings up to the files at its next request or when a process that made requests ends
// (each file's blocks are asked below), and but the lines that a copy or a process changes by
// itself (the root's identity, the process registered as privileged). Then each folder, and each
// file with the blocks the driver gives it and its size; with its bytes but those of essence and
// real-time metadata, where the dates and the UMIDs (made from the time) are masked in its text
// when it is XML.
std::string placedVolume(const fs::path& root)
{
    std::string lines;
    std::istringstream state(vntRead((root / ".rvudf/state").string()));
    for (std::string line; std::getline(state, line);)
        if (line.rfind("file=", 0) != 0 && line.rfind("volume=", 0) != 0 && line.rfind("registered=", 0) != 0)
            lines += line + "\n";
    const std::regex madeNow("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+(Z|[+-][0-9:]+)?|[0-9A-F]{32,}");
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().lexically_relative(root).string();
        if (name.rfind(".rvudf", 0) == 0)
            continue;
        std::string& text = entries[name];
        if (entry.is_directory()) {
            text = "folder";
            continue;
        }
        std::optional<std::vector<platform::RVFS_SPACE_ENTRY>> extents;
        std::string error;
        text = std::to_string(entry.file_size()) + (rvudf::fileExtents(entry.path(), extents, error) ? "" : error);
        for (const auto& extent : extents.value_or(std::vector<platform::RVFS_SPACE_ENTRY>()))
            text += " " + std::to_string(extent.ZoneId) + "," + std::to_string(extent.BlockOffset) + "," +
                    std::to_string(extent.NumberOfBlocks);
        const std::string extension = entry.path().extension().string();
        if (extension == ".XML" || extension == ".BUP" || extension == ".SMI")
            text += "\n" + std::regex_replace(vntRead(entry.path().string()), madeNow, "*");
        else if (extension != ".MXF" && extension != ".BIM" && extension != ".PPN")
            text += " " + reader_api_test::e2eDigest(entry.path());
    }
    for (const auto& [name, text] : entries)
        lines += name + " " + text + "\n";
    return lines;
}

// What the process wrote on another volume before never moves a write on this one: a component
// recorded by vnt_volume's command in this process, after one on another copy of the volume, lands
// as the tool started for it alone puts it, or is refused as the tool refuses it.
TEST_F(DamagedVolumeLoadTest, AComponentLandsAsOnItsVolumeAlone)
{
    const fs::path sound = s_folder->path() / "sound.mxf";
    fs::copy_file(s_master / "KESTO/CLPR/C0001/C0001A01.MXF", sound, fs::copy_options::overwrite_existing);
    const std::string component = "'' " + vntQuote(sound.string()) + " --mode 1";
    const struct {
        const char* name;
        std::string settings;
        std::string line;
    } rows[] = {
        {"a copy of the same volume", "", kOk},
        // Beside the annuli kept free after the last clip, too little room for a component.
        {"a copy with too little room", "zone1_blocks=60000", "result=0x82000002 (No free space on the disc) repair=2\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path alone = copyOfMaster("alone");
        const fs::path here = copyOfMaster("here");
        for (const fs::path& root : {alone, here}) {
            if (!row.settings.empty()) {
                ASSERT_EQ(vntRun(std::string(RVUDFCTL) + " make " + vntQuote(root.string()) + " " + row.settings), "");
            }
        }
        const std::string started = vntRun(std::string(VNT_VOLUME) + " component " + vntQuote(alone.string()) + " " +
                                           component + " 2>/dev/null");
        EXPECT_EQ(lastLine(started), row.line);
        EXPECT_EQ(tool(copyOfMaster("before"), "component", component), kOk);
        EXPECT_EQ(tool(here, "component", component), row.line);
        EXPECT_EQ(placedVolume(here), placedVolume(alone));
    }
}

// vnt_volume's writing commands run in this process leave the volume as the tool started for each
// leaves it, the driver's state included, also after the same commands on another volume: components
// and user data around a recording.
TEST_F(DamagedVolumeLoadTest, CommandsRunInTheProcessLeaveTheVolumeAsTheToolDoes)
{
    const fs::path sound = s_folder->path() / "sound.mxf";
    fs::copy_file(s_master / "KESTO/CLPR/C0001/C0001A01.MXF", sound, fs::copy_options::overwrite_existing);
    const fs::path notes = s_folder->path() / "notes.txt";
    std::ofstream(notes) << "notes\n";
    const std::string commands[] = {"component '' " + vntQuote(sound.string()) + " --mode 1",
                                    "userdata put /notes.txt " + vntQuote(notes.string()), "record",
                                    "userdata put /more.txt " + vntQuote(notes.string()),
                                    "component '' " + vntQuote(sound.string()) + " --mode 1"};
    const auto run = [&](const fs::path& root, bool started) {
        for (const std::string& command : commands) {
            SCOPED_TRACE(command);
            const std::string name = command.substr(0, command.find(' '));
            const std::string args = command.substr(command.find(' ') + 1);
            if (command == "record")
                reader_api_test::e2eRecord(root, VNT_RECORD_TOOL, s_stream);
            else if (started)
                EXPECT_EQ(lastLine(vntRun(std::string(VNT_VOLUME) + " " + name + " " + vntQuote(root.string()) + " " +
                                          args + " 2>/dev/null")),
                          kOk);
            else
                EXPECT_EQ(tool(root, name, args), kOk);
        }
    };
    const fs::path byTool = copyOfMaster("by-tool");
    run(byTool, true);
    const fs::path first = copyOfMaster("first");
    run(first, false);
    const fs::path then = copyOfMaster("then");
    run(then, false);
    EXPECT_EQ(placedVolume(first), placedVolume(byTool));
    EXPECT_EQ(placedVolume(then), placedVolume(byTool));
}

} // namespace
