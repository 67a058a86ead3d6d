// Every update of a volume stopped before each of its name-changing and syncing steps in turn,
// then one repair: the volume checks clean, holds no temporary name, its index lists exactly the
// folders present, every untouched file is as it was, the item changed is whole in its old or its
// new state, and the read-only view opens the volume and reads its clips. For each distinct state
// the kills leave, the repair itself (in a child) is stopped before each of its steps in turn, then
// repaired again, with the same end rules. One run of the update (or repair) serves all of its
// steps: it stops itself before each (VNT_PAUSE_BEFORE_STEPS) while the test copies the volume as a
// kill there leaves it (the disc holds the same bytes whether the process then dies or goes on).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <klvmxf_testing/Ffmpeg.h>
#include <metalib_testing/MetaTestEnvironment.h>
#include <OSKOCOREAPI/OSKOReaderAPI.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <OSKOWriter/VolumeFunctions.h>
#include <NALOKQE/FolderTemporaries.h>
#include <NALOKQE/VolumeChecker.h>
#include <VolumeManager/VolumeManager.h>

#include "../../../../../../platform/rvudf/tests/sound_blocks.h"
#include "../../../../OSKOReader/API/tests/reader_api_test_support.h"
#include "../tools/vnt_volume_state.h"
#include "general_metadata.h"
#include "vnt_volume_run.h"
#include "volume_master.h"

namespace {

namespace fs = std::filesystem;

using vnt_run::vntQuote;
using vnt_run::vntRead;
using vnt_run::vntRun;

const std::string kCrashOk = "result=0x00000000 repair=0\n";

// A volume the check finds pending is told so as the tools tell it: what the interrupted update
// left, and that the repair settles it.
void expectPendingSaysWhat(const fs::path& root)
{
    if (VolumeChecker(root.wstring()).checkVolume() != VolumeChecker::CHECK_PENDING)
        return;
    const std::string line = vntVolumeStateLines("vnt_volume", root.string());
    const std::string start = "vnt_volume: an update of " + root.string() + " is pending: ";
    EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    EXPECT_EQ(line.find("left it unsettled"), std::string::npos) << line;
    EXPECT_NE(line.find(" (vnt_volume check '" + root.string() + "' --repair settles it)\n"), std::string::npos) << line;
}

// Path below root -> size and hash of the bytes ("dir" for a folder), the management files in KESTO
// too; the emulator's state is left out. The files whose inodes are in `kept` (the master's, which
// stay as long as it does and are never written in place) are read once; any other inode may be
// freed and taken by a new file of the same size within one tick of the clock. A digest is taken
// again when the inode's size or modification time is not the one it was read with: an inode number
// met before under another master may now be another file.
using Snapshot = std::map<std::string, std::string>;

Snapshot crashSnapshot(const fs::path& root, const std::set<ino_t>& kept)
{
    struct Seen {
        off_t size;
        struct timespec modified;
        std::string digest;
    };
    static std::map<std::pair<dev_t, ino_t>, Seen> seen;
    Snapshot out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = it->path().lexically_relative(root).string();
        if (relative == ".rvudf") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory()) {
            out[relative] = "dir";
            continue;
        }
        struct stat info {};
        if (::stat(it->path().c_str(), &info) != 0)
            continue;
        const std::pair<dev_t, ino_t> inode{info.st_dev, info.st_ino};
        auto known = seen.find(inode);
        const auto same = [&info](const Seen& entry) {
            return entry.size == info.st_size && entry.modified.tv_sec == info.st_mtim.tv_sec &&
                   entry.modified.tv_nsec == info.st_mtim.tv_nsec;
        };
        if (known == seen.end() || !same(known->second) || kept.count(info.st_ino) == 0) {
            // A read that does not give the file's size (the file could not be opened, or changed
            // while read) is tried again; one that never does is a failure of its own.
            const auto readSize = [](const std::string& digest) {
                return std::stoll(digest.substr(0, digest.find(':')));
            };
            std::string digest = reader_api_test::e2eDigest(it->path());
            for (int again = 0; again < 3 && readSize(digest) != info.st_size; ++again) {
                if (::stat(it->path().c_str(), &info) != 0)
                    break;
                digest = reader_api_test::e2eDigest(it->path());
            }
            EXPECT_EQ(readSize(digest), info.st_size) << relative << " read short";
            if (kept.count(info.st_ino) == 0) {
                out[relative] = digest;
                continue;
            }
            known = seen.insert_or_assign(inode, Seen{info.st_size, info.st_mtim, digest}).first;
        }
        out[relative] = known->second.digest;
    }
    return out;
}

// Every name under KESTO that begins with "~" or "$".
std::string crashTemporaryNames(const fs::path& root)
{
    std::string names;
    for (const auto& entry : fs::recursive_directory_iterator(root / "KESTO")) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && (name[0] == '~' || name[0] == '$'))
            names += entry.path().lexically_relative(root).string() + " ";
    }
    return names;
}

// What the repair's decisions read under KESTO: the folders, the names and sizes of the management
// files, of the info files and of every temporary name; of the other files of a content folder
// only the ids they begin with (a rename or deletion in progress moves them one by one). Kills
// that leave the same key leave the repair the same work.
std::string crashStateKey(const fs::path& root)
{
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root / "KESTO")) {
        const std::string relative = entry.path().lexically_relative(root).string();
        if (entry.is_directory()) {
            entries.insert(relative + "/");
            continue;
        }
        const std::string name = entry.path().filename().string();
        const bool kept = entry.path().parent_path() == root / "KESTO" || name[0] == '~' || name[0] == '$' ||
                          name.find("C01.SMI") != std::string::npos || name.find("E01.SMI") != std::string::npos;
        std::error_code error;
        entries.insert(kept ? relative + ":" + std::to_string(entry.file_size(error))
                            : entry.path().parent_path().lexically_relative(root).string() + "/" + name.substr(0, 5) + "*");
    }
    std::string key;
    for (const std::string& entry : entries)
        key += entry + "\n";
    return key;
}

// The names and sizes under KESTO and the management files' bytes: what a repair starts from.
std::string crashStartKey(const fs::path& root)
{
    std::string key = crashStateKey(root);
    for (const auto& entry : fs::directory_iterator(root / "KESTO"))
        if (entry.is_regular_file())
            key += std::to_string(std::hash<std::string>{}(vntRead(entry.path().string()))) + "\n";
    return key;
}

// The whole volume as a repair left it: a state whose view was read already need not be read again.
std::string crashEndKey(const Snapshot& snapshot)
{
    std::string key;
    for (const auto& entry : snapshot)
        key += entry.first + "=" + entry.second + "\n";
    return key;
}

std::set<std::string> crashFolders(const fs::path& folder)
{
    std::set<std::string> names;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_directory())
                names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> crashIndexIds(const std::string& index, const std::string& attribute)
{
    std::set<std::string> ids;
    const std::regex pattern(" " + attribute + "=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(index.begin(), index.end(), pattern); it != std::sregex_iterator(); ++it)
        ids.insert((*it)[1].str());
    return ids;
}

// The index of the volume (INDEX.XML, INDEX.BUP where that is empty) lists exactly the clip,
// edit-list and component folders present, but for a clip whose folder was gone before.
void expectIndexListsTheFolders(const fs::path& root, const std::string& missingClip = "")
{
    std::string index = vntRead((root / "KESTO" / "INDEX.XML").string());
    if (index.empty())
        index = vntRead((root / "KESTO" / "INDEX.BUP").string());
    std::set<std::string> clips = crashIndexIds(index, "clipId");
    if (!missingClip.empty() && !fs::exists(root / "KESTO" / "CLPR" / missingClip))
        clips.erase(missingClip);
    EXPECT_EQ(clips, crashFolders(root / "KESTO" / "CLPR"));
    EXPECT_EQ(crashIndexIds(index, "editlistId"), crashFolders(root / "KESTO" / "EDTR"));
    EXPECT_EQ(crashIndexIds(index, "componentId"), crashFolders(root / "KESTO" / "CMPTR"));
}

// The view opens the volume, lists its clips and reads the head of each; "" or what failed.
std::string crashViewReadsClips(const fs::path& root)
{
    _SystemProf_Param p{};
    p.namingMode = 2;
    p.tcMode = 1;
    std::strcpy(p.modelName, "A&B");
    std::strcpy(p.serialNo, "10001");
    std::strcpy(p.oskoVersion, "1.00");
    bool checkOK = false;
    const OSKO_HANDLE volume = OSKO_CreateVolume(root.wstring().c_str(), &p, &checkOK);
    if (volume == -1)
        return "the volume does not open: " + std::to_string(OSKO_GetLastError());
    std::string failed;
    std::vector<std::wstring> clips;
    _OSKO_FIND_DATA fd{};
    const OSKO_HANDLE search = OSKO_FindFirstFile(volume, L"/Clip/*.MXF", &fd);
    if (search != -1) {
        do {
            clips.push_back(fd.FileName);
        } while (OSKO_FindNextFile(search, &fd));
        OSKO_FindClose(search);
    }
    for (const std::wstring& clip : clips) {
        const std::wstring path = L"/Clip/" + clip;
        const OSKO_HANDLE file = OSKO_CreateFile(volume, path.c_str(), 0x80000000u, 1, nullptr, 3, 0, nullptr);
        std::vector<char> head(65536);
        std::uint32_t got = 0;
        if (file == -1 || !OSKO_ReadFile(file, head.data(), static_cast<std::uint32_t>(head.size()), &got) || got == 0)
            failed += "clip " + std::string(clip.begin(), clip.end()) + " unreadable; ";
        if (file != -1)
            OSKO_CloseHandle(file);
    }
    OSKO_CloseVolume(volume);
    return failed;
}

// A file of KESTO replaced by a new file of these bytes (the copy shares the master's files).
void crashRewrite(const fs::path& path, const std::string& bytes)
{
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << bytes;
}

// The index without the entry of the clip (without C5000, 'Take One': the index before that clip
// was named).
std::string crashIndexWithout(const std::string& index, const std::string& clipId)
{
    return std::regex_replace(index, std::regex("\t\t<clip [^>]*clipId=\"" + clipId + "\"[\\s\\S]*?</clip>\n"), "");
}

// The index without the edit list E0001 and the clips' references to it (the index before it was
// made).
std::string crashIndexWithoutEditlist(const std::string& index)
{
    const std::string without =
        std::regex_replace(index, std::regex("\t\t<editlist [^>]*editlistId=\"E0001\"[\\s\\S]*?</editlist>\n"), "");
    return std::regex_replace(without, std::regex(" referer=\"E0001\""), "");
}

class VolumeCrashPointTest : public ::testing::Test {
public:
    // One master volume for all rows, made here or copied from the run's (VNT_CRASH_POINT_MASTER).
    static void SetUpTestSuite()
    {
        // Under the usual mask, as a user's tools run.
        ::umask(022);
        // The tools started here run hundreds of times: their leaks are checked by the tools' own
        // tests, and checking them again at every exit would more than double this suite's time.
        const char* options = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", ((options ? std::string(options) + ":" : std::string()) + "detect_leaks=0").c_str(), 1);
        // The metadata library exports the user metadata in this process.
        metalib_testing::installHooks();
        xmlInitMp(metalib_testing::arena, metalib_testing::kArenaCapacity);
        s_folder = std::make_unique<klvmxf_testing::TemporaryFolder>();
        s_master = s_folder->path() / "master";
        s_stream = s_folder->path() / "hd.rewrap.mxf";
        s_sound = s_folder->path() / "sound.mxf";
        // A master made once for all shards of a run (see tools.cmake) is copied, not linked: it
        // may lie on another file system.
        if (!volume_master::take(sharedMaster(), s_folder->path(), kMasterParts))
            makeMaster();
        s_masterFiles = volumeFiles(s_master);
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    // VNT_CRASH_POINT_MASTER: the folder of a master volume made for the whole run, or "".
    static fs::path sharedMaster()
    {
        const char* folder = std::getenv("VNT_CRASH_POINT_MASTER");
        return folder ? fs::path(folder) : fs::path();
    }
    static constexpr std::array<const char*, 3> kMasterParts{"master", "hd.rewrap.mxf", "sound.mxf"};

    // Three recorded clips (the third with an alias name), a component, an edit list of the first,
    // user metadata on the first; the stream recorded and the component's sound beside them.
    static void makeMaster()
    {
        reader_api_test::e2eMakeVolume(s_master, RVUDFCTL, VNT_VOLUME);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_EQ(reader_api_test::e2eWriteHdStream(*s_folder, VNT_REWRAP_TOOL, 2), s_stream);
        for (int clip = 0; clip < 3; ++clip) {
            const std::string out = vntRun(record(s_master));
            ASSERT_NE(out.find("result=0x00000000 repair=0 truncate=0"), std::string::npos) << out;
        }
        ASSERT_EQ(tool(s_master, "rename-clip", "C0003 'Take One'"), kCrashOk);
        // A clip's sound file is a component stream.
        fs::copy_file(s_master / "KESTO/CLPR/C0001/C0001A01.MXF", s_sound);
        ASSERT_EQ(tool(s_master, "component", "P0001 " + vntQuote(s_sound.string())), kCrashOk);
        ASSERT_EQ(tool(s_master, "rewrite-edl", "'' " + input("e1.smi", editList(false)) + " --mode 1"),
                  "result=0x00000000 repair=0 edl=E0001\n");
        ASSERT_EQ(tool(s_master, "rewrite-usermeta", "C0001 " + input("m02.klv", userMeta("C0001", 1))), kCrashOk);
        ASSERT_EQ(tool(s_master, "check", ""), kCrashOk);
    }

    // The tool's last line (the metadata libraries may trace before it).
    static std::string tool(const fs::path& root, const std::string& command, const std::string& args)
    {
        const std::string out = vntRun(std::string(VNT_VOLUME) + " " + command + " " + vntQuote(root.string()) +
                                       " " + args + " 2>/dev/null");
        const std::size_t last = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
        return last == std::string::npos || out.size() < 2 ? out : out.substr(last + 1);
    }
    // options: of vnt_record, before the stream ("--mode 2 --name X").
    static std::string record(const fs::path& root, const std::string& options = "")
    {
        return std::string(VNT_RECORD_TOOL) + " --writer --volume " + vntQuote(root.string()) + " " + options +
               (options.empty() ? "" : " ") + vntQuote(s_stream.string()) + " 2>/dev/null";
    }
    // check --repair (check alone without `repair`) in this process, as the tool prints it.
    static std::string repair(const fs::path& root, bool repair = true, bool differing = false)
    {
        NALOKQE::VolumeManagerStatus status;
        try {
            std::uint32_t result = 0;
            OSKOWriter::CheckVolume(root.wstring(), false, &result);
            status.result = result;
            // With differing, also where the index and the folders differ, as check --repair does.
            if (repair && differing)
                status = NALOKQE::RepairChecked(root.wstring(), result);
            else if (repair && result == 0x87000004)
                status = NALOKQE::RepairVolume(root.wstring(), false);
        } catch (const OSKOWriterException& e) {
            status = NALOKQE::VolumeManagerStatus(e.resultCode(), e.repairStatus());
        }
        char line[64];
        std::snprintf(line, sizeof line, "result=0x%08X repair=%d\n", static_cast<unsigned>(status.result),
                      status.repairStatus);
        return line;
    }
    // The number of times a child stopped before one of its steps (VNT_PAUSE_BEFORE_STEPS) and how it
    // ended. At each stop `atStep(k)` runs while the child waits, which then goes on; atStep's false
    // kills it there.
    struct Paused {
        int steps = 0;
        int status = 0; // the wait status: exit or signal
    };
    static Paused followPausedChild(pid_t child, const std::function<bool(int)>& atStep)
    {
        Paused run;
        for (;;) {
            pid_t waited = -1;
            while ((waited = ::waitpid(child, &run.status, WUNTRACED)) < 0 && errno == EINTR) {
            }
            if (waited != child) {
                ADD_FAILURE() << "lost the child " << child;
                ::kill(child, SIGKILL);
                return run;
            }
            if (!WIFSTOPPED(run.status))
                return run;
            if (WSTOPSIG(run.status) == SIGSTOP && !atStep(++run.steps)) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &run.status, 0);
                return run;
            }
            ::kill(child, SIGCONT);
        }
    }
    // check --repair in a child of this process that stops before each of its steps (an exec of the
    // tool would cost many times the repair).
    static Paused repairPausedAtEachStep(const fs::path& root, const std::function<bool(int)>& atStep,
                                         bool differing = false)
    {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            pauseBeforeVolumeUpdateSteps();
            repair(root, true, differing);
            ::_exit(0);
        }
        if (child < 0) {
            ADD_FAILURE() << "no child for the repair";
            return {};
        }
        return followPausedChild(child, atStep);
    }
    // The shell command `command` stopped before each of its steps; what it printed on stdout.
    static Paused runPausedAtEachStep(const std::string& command, const std::function<bool(int)>& atStep,
                                      std::string& out)
    {
        const std::string outFile = (s_folder->path() / "paused.out").string();
        std::vector<std::string> environment{"VNT_PAUSE_BEFORE_STEPS=1"};
        for (char** variable = environ; *variable; ++variable)
            if (std::strncmp(*variable, "VNT_PAUSE_BEFORE_STEPS=", 23) != 0 &&
                std::strncmp(*variable, "VNT_STOP_BEFORE_STEP=", 21) != 0)
                environment.emplace_back(*variable);
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string script = "exec " + command;
        char sh[] = "sh";
        char dashC[] = "-c";
        char* argv[] = {sh, dashC, script.data(), nullptr};
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t child = -1;
        const int spawned = ::posix_spawn(&child, "/bin/sh", &actions, nullptr, argv, envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << command;
            return {};
        }
        const Paused run = followPausedChild(child, atStep);
        out = vntRead(outFile);
        return run;
    }
    // A file beside the volumes, quoted for the shell.
    static std::string input(const std::string& name, const std::string& bytes)
    {
        const fs::path path = s_folder->path() / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return vntQuote(path.string());
    }
    // The clip's entry in the master's index: its 22-byte UMID in hex, duration and channels.
    struct ClipEntry {
        std::string umid;
        long long duration = 0;
        int channels = 0;
    };
    static ClipEntry clipEntry(const std::string& id)
    {
        const std::string index = vntRead((s_master / "KESTO" / "INDEX.XML").string());
        std::smatch clip;
        if (!std::regex_search(index, clip, std::regex("<clip [^>]*clipId=\"" + id + "\"[^>]*>"))) {
            ADD_FAILURE() << id << " not in " << index;
            return {};
        }
        const std::string element = clip.str();
        const auto attribute = [&element](const std::string& name) {
            std::smatch value;
            return std::regex_search(element, value, std::regex(" " + name + "=\"([^\"]*)\"")) ? value[1].str()
                                                                                              : std::string("0");
        };
        return {attribute("umid"), std::stoll(attribute("dur")), std::stoi(attribute("ch"))};
    }
    // An edit list of six frames of C0001 and, with `second`, six of C0002 after them.
    static std::string editList(bool second)
    {
        std::string body;
        const char* clips[] = {"C0001", "C0002"};
        for (int i = 0; i < (second ? 2 : 1); ++i) {
            body += "<ref src=\"urn:smpte:umid:060A2B34010101050101" + clipEntry(clips[i]).umid + "\" clipBegin=\"smpte-25=00:00:00:00\" clipEnd=\"smpte-25=00:00:00:06\" "
                    "begin=\"smpte-25=00:00:00:0" + std::to_string(6 * i) + "\"/>\n";
        }
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil umid=\"060A2B340101010501010D4313" +
               std::string(38, 'A') + "\" xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\">\n<body>\n<par>\n" +
               body + "</par>\n</body>\n</smil>\n";
    }
    // General metadata of a clip (`day` varies the bytes).
    static std::string userMeta(const std::string& id, unsigned char day)
    {
        const ClipEntry clip = clipEntry(id);
        std::array<unsigned char, 32> umid{};
        const unsigned char label[10] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01};
        std::memcpy(umid.data(), label, sizeof label);
        const std::string& hex = clip.umid;
        if (hex.size() != 44)
            return std::string();
        for (std::size_t i = 0; i < 22; ++i)
            umid[10 + i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
        const std::vector<unsigned char> bytes =
            general_metadata::exported(umid, clip.duration, clip.channels, day);
        return std::string(bytes.begin(), bytes.end());
    }

    struct Row {
        std::string name;
        std::function<std::string(const fs::path&)> command; // the shell command on the volume
        bool newBytesVary;                                   // a new item's bytes differ run to run
    };

    // What a row's run counted: the update's crash points, the distinct states they left, and the
    // crash points of the repairs run on those states.
    struct Counts {
        int steps = 0;
        int states = 0;
        int repairSteps = 0;
        double repairSeconds = 0; // CPU time of the repairs' crash points, children included
    };

    static double cpuSeconds()
    {
        double seconds = 0;
        for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
            struct rusage usage {};
            ::getrusage(who, &usage);
            for (const timeval& t : {usage.ru_utime, usage.ru_stime})
                seconds += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
        }
        return seconds;
    }

    // The inodes of a volume's files: what no update or repair writes in place.
    static std::set<ino_t> volumeFiles(const fs::path& root)
    {
        std::set<ino_t> inodes;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            struct stat info {};
            if (entry.is_regular_file() && ::stat(entry.path().c_str(), &info) == 0)
                inodes.insert(info.st_ino);
        }
        return inodes;
    }

    // A copy of a volume whose files are links to the original's, but for those not in `linked`
    // (when given), which the process stopped on it may still be writing: their bytes are copied.
    // A put's temporary in the free areas, which only the put writes, is linked all the same: the
    // copies are used while the put is stopped, and it stays the file its record names (by inode).
    // The emulator's state is copied.
    static void copyVolume(const fs::path& from, const fs::path& copy, const std::set<ino_t>* linked = nullptr)
    {
        const auto putTemporary = [&from](const fs::path& path) {
            const std::string below = path.lexically_relative(from).string();
            return (below.rfind("KESTO/USERDATA/", 0) == 0 || below.rfind("Dummies/", 0) == 0) &&
                   path.filename().string().rfind(NALOKQE::kPutTemporaryPrefix, 0) == 0;
        };
        fs::remove_all(copy);
        fs::create_directory(copy);
        for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path target = copy / it->path().lexically_relative(from);
            struct stat info {};
            if (it->path().filename() == ".rvudf") {
                it.disable_recursion_pending();
                fs::copy(it->path(), target, fs::copy_options::recursive);
            } else if (it->is_directory()) {
                fs::create_directory(target);
            } else if (linked && !putTemporary(it->path()) &&
                       (::stat(it->path().c_str(), &info) != 0 || linked->count(info.st_ino) == 0)) {
                fs::copy_file(it->path(), target);
            } else {
                fs::create_hard_link(it->path(), target);
            }
        }
    }

    // A damage of the master that the check accepts (0, or 0x87000005 for a clip folder gone).
    struct Damage {
        std::string name;
        std::string path;       // the file damaged, below the root ("" for none)
        std::string mendedFrom; // the file whose bytes a repair may write back over it ("" for none)
        std::string missingClip; // the clip whose folder is gone ("" for none)
        bool pending;            // the check reports the damage as pending: updates refuse it
        const char* refusing;    // the rows (a pattern of their names) that refuse; null: not fixed here
        // Makes the damage, never writing a file in place (the copy shares the master's files).
        std::function<void(const fs::path& root)> apply;
    };
    // A volume the rows start from: its files (never written in place) and its damage.
    struct Master {
        fs::path root;
        std::set<ino_t> files;
        const Damage* damage = nullptr;
        std::set<std::string> asBefore; // the bytes that stand for the damaged file as it was
        std::string kestoId;
    };
    static Master master(const Damage* damage)
    {
        if (damage == nullptr)
            return {s_master, s_masterFiles, nullptr, {}, {}};
        Master made{s_folder->path() / ("master-" + damage->name), {}, damage, {}, {}};
        if (!fs::exists(made.root)) {
            copyVolume(s_master, made.root);
            damage->apply(made.root);
        }
        made.files = volumeFiles(made.root);
        if (!damage->path.empty()) {
            // The damaged file is copied, never linked: an opening of the view writes an alias
            // list back in place.
            struct stat info {};
            if (::stat((made.root / damage->path).c_str(), &info) == 0)
                made.files.erase(info.st_ino);
            made.asBefore.insert(vntRead((made.root / damage->path).string()));
        }
        if (!damage->mendedFrom.empty())
            made.asBefore.insert(vntRead((made.root / damage->mendedFrom).string()));
        std::smatch id;
        const std::string index = vntRead((s_master / "KESTO" / "INDEX.BUP").string());
        if (std::regex_search(index, id, std::regex("kestoId=\"([0-9A-F]{32})\"")))
            made.kestoId = id[1].str();
        return made;
    }
    // Whether bytes stand for the damaged file as it was: its damaged bytes, what a repair writes
    // back from its pair, or a new disc meta the repair writes for the index.
    static bool standsAsBefore(const Master& m, const std::string& bytes)
    {
        if (m.asBefore.count(bytes) != 0)
            return true;
        return m.damage->path == "KESTO/DISCMETA.XML" && !m.kestoId.empty() &&
               std::regex_match(bytes, std::regex("<\\?xml [^>]*>\n<DiscMeta [^>]*>\n\t<KestoIdRef value=\"" +
                                                  m.kestoId + "\"/>\n\t<InitializedDate value=\"[^\"]*\"/>\n"
                                                  "</DiscMeta>\n"));
    }

    // Runs the row stopped at every step in turn, and (with repairSteps) the repair of each distinct
    // state left stopped at every step of its own. On a damaged master an update may refuse, and
    // then changes nothing.
    static Counts crashEveryStep(const Row& row, const Master& m = master(nullptr), bool repairSteps = true)
    {
        const auto snapshot = [&m](const fs::path& root) {
            Snapshot taken = crashSnapshot(root, m.files);
            // A file the repair set aside whole (of an alias list that loaded from neither file)
            // stands under its own name.
            std::map<std::string, std::string> setAside;
            const std::string aside = ".aside";
            for (auto it = taken.begin(); it != taken.end();) {
                const std::string& name = it->first;
                const std::string base = name.size() > aside.size() ? name.substr(0, name.size() - aside.size()) : "";
                if (!base.empty() && name.compare(base.size(), aside.size(), aside) == 0 && taken.count(base) == 0) {
                    setAside[base] = name;
                    taken[base] = it->second;
                    it = taken.erase(it);
                } else {
                    ++it;
                }
            }
            if (m.damage != nullptr && !m.damage->path.empty()) {
                const auto it = taken.find(m.damage->path);
                const std::string file = setAside.count(m.damage->path) ? setAside[m.damage->path] : m.damage->path;
                const std::string bytes = it != taken.end() ? vntRead((root / file).string()) : "";
                if (it != taken.end() && standsAsBefore(m, bytes)) {
                    it->second = "as damaged";
                } else if (it != taken.end() && m.damage->path == "KESTO/DISCMETA.XML") {
                    // An update writes a new disc meta for the index first, dated when it runs.
                    const std::string undated = std::regex_replace(
                        bytes, std::regex("<InitializedDate value=\"[^\"]*\"/>"), "<InitializedDate/>");
                    it->second = std::to_string(undated.size()) + ":" + std::to_string(std::hash<std::string>{}(undated));
                }
            }
            return taken;
        };
        const fs::path full = s_folder->path() / "full";
        copyVolume(m.root, full, &m.files);
        const Snapshot before = snapshot(full);
        const std::string done = vntRun(row.command(full));
        rvudf_testing::expectSoundBlocks(full.string());
        const bool succeeded = done.find("result=0x00000000 repair=0") != std::string::npos;
        const bool refused = m.damage != nullptr && !succeeded;
        EXPECT_TRUE(refused || succeeded) << row.name << ": " << done;
        if (m.damage != nullptr && m.damage->refusing != nullptr) {
            EXPECT_EQ(refused, std::regex_match(row.name, std::regex(m.damage->refusing))) << row.name << ": " << done;
        }
        EXPECT_NE(done.find(" repair=0"), std::string::npos) << row.name << ": " << done;
        const Snapshot after = snapshot(full);
        if (refused) {
            EXPECT_EQ(after, before) << row.name << " refused (" << done << ") and changed the volume";
        }
        // The paths the update changes: the item's old and new files and the management files it
        // rewrites, which a repair leaves wholly old or wholly new together (an item finished beside
        // a rolled-back index is neither).
        std::set<std::string> changed;
        for (const auto* side : {&before, &after})
            for (const auto& entry : *side) {
                const auto a = before.find(entry.first);
                const auto b = after.find(entry.first);
                if (a == before.end() || b == after.end() || a->second != b->second)
                    changed.insert(entry.first);
            }
        const auto part = [&changed](const Snapshot& snapshot, bool sizesOnly) {
            Snapshot out;
            for (const std::string& path : changed) {
                const auto it = snapshot.find(path);
                if (it != snapshot.end())
                    out[path] = sizesOnly ? it->second.substr(0, it->second.find(':')) : it->second;
            }
            return out;
        };
        const auto parts = [] {
            return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        };
        std::set<std::string> viewed;
        // The end rules after a repair that answered `repaired`.
        const std::string missingClip = m.damage != nullptr ? m.damage->missingClip : std::string();
        const auto expectRepaired = [&](const fs::path& root, const std::string& repaired) {
            const std::string checked = repair(root, false);
            // A clip folder gone before stays gone: its entry is reported alone, or was deleted.
            if (checked != kCrashOk && !missingClip.empty()) {
                EXPECT_EQ(checked, "result=0x87000005 repair=0\n") << "repair: " << repaired;
                const std::wstring clip(missingClip.begin(), missingClip.end());
                EXPECT_EQ(VolumeChecker(root.wstring()).indexFolderDifferences(),
                          std::vector<std::wstring>{L"clip " + clip + L": listed in the index, no folder KESTO/CLPR/" +
                                                    clip});
            } else {
                EXPECT_EQ(checked, kCrashOk) << "repair: " << repaired;
            }
            EXPECT_EQ(repaired.find("result=0x87000007"), std::string::npos) << repaired;
            rvudf_testing::expectSoundBlocks(root.string());
            EXPECT_EQ(crashTemporaryNames(root), "");
            expectIndexListsTheFolders(root, missingClip);
            const Snapshot now = snapshot(root);
            for (const auto& entry : before) {
                if (changed.count(entry.first) == 0) {
                    // The bytes found are shown: which file's they are tells a mix-up from a cut.
                    EXPECT_EQ(now.count(entry.first) ? now.at(entry.first) : "missing", entry.second)
                        << entry.first << " holds: " << vntRead((root / entry.first).string()).substr(0, 400);
                }
            }
            for (const auto& entry : now)
                EXPECT_TRUE(before.count(entry.first) || changed.count(entry.first)) << "new: " << entry.first;
            const bool old = part(now, false) == part(before, false);
            const bool whole = part(now, row.newBytesVary) == part(after, row.newBytesVary);
            EXPECT_TRUE(old || whole) << "neither the old nor the new item and management files:\n"
                                      << crashEndKey(part(now, false)) << "old:\n" << crashEndKey(part(before, false))
                                      << "new:\n" << crashEndKey(part(after, false));
            if (viewed.insert(crashEndKey(now)).second) {
                EXPECT_EQ(crashViewReadsClips(root), "");
            }
        };
        Counts counts;
        std::set<std::string> states;
        std::set<std::string> repairedFrom; // states whose repair is checked
        const int partsBefore = parts();
        const fs::path work = s_folder->path() / "work";
        const fs::path again = s_folder->path() / "again";
        const fs::path stop = s_folder->path() / "stop";
        // The update stopped before each of its steps in turn: the volume as a kill there leaves it.
        const auto atUpdateStep = [&](int k) {
            SCOPED_TRACE(row.name + ", stopped before step " + std::to_string(k));
            copyVolume(full, work, &m.files);
            expectPendingSaysWhat(work);
            repairedFrom.insert(crashStartKey(work));
            SCOPED_TRACE(crashStateKey(work));
            if (states.insert(crashStateKey(work)).second && repairSteps) {
                ++counts.states;
                const double start = cpuSeconds();
                // The repair of this state stopped before each of its steps, then repaired again.
                copyVolume(work, again);
                const std::set<ino_t> workFiles = volumeFiles(work);
                const Paused repairRun = repairPausedAtEachStep(again, [&](int j) {
                    SCOPED_TRACE("repair stopped before step " + std::to_string(j));
                    copyVolume(again, stop, &workFiles);
                    // A state met before (the update's or another repair's) is checked once.
                    const std::string startKey = crashStartKey(stop);
                    SCOPED_TRACE(startKey);
                    if (repairedFrom.insert(startKey).second) {
                        expectPendingSaysWhat(stop);
                        expectRepaired(stop, repair(stop));
                    }
                    return parts() == partsBefore;
                });
                counts.repairSteps += repairRun.steps;
                EXPECT_TRUE((WIFEXITED(repairRun.status) && WEXITSTATUS(repairRun.status) == 0) ||
                            parts() != partsBefore)
                    << "the repair ended with wait status " << repairRun.status;
                counts.repairSeconds += cpuSeconds() - start;
            }
            if (parts() == partsBefore)
                expectRepaired(work, repair(work));
            return parts() == partsBefore;
        };
        copyVolume(m.root, full, &m.files);
        std::string out;
        const Paused updateRun = runPausedAtEachStep(row.command(full), atUpdateStep, out);
        counts.steps = updateRun.steps;
        if (parts() == partsBefore && refused) {
            const auto resultLine = [](const std::string& text) {
                const std::size_t at = text.rfind("result=");
                return at == std::string::npos ? text : text.substr(at, text.find('\n', at) - at);
            };
            EXPECT_EQ(resultLine(out), resultLine(done)) << row.name;
        } else if (parts() == partsBefore) {
            EXPECT_TRUE(WIFEXITED(updateRun.status) && WEXITSTATUS(updateRun.status) == 0)
                << row.name << " ended with wait status " << updateRun.status << ": " << out;
            EXPECT_NE(out.find("result=0x00000000 repair=0"), std::string::npos) << row.name << ": " << out;
            EXPECT_GT(counts.steps, 0) << row.name << " never stopped before a step";
        }
        return counts;
    }

    static const fs::path& master() { return s_master; }
    static const fs::path& sound() { return s_sound; }

protected:
    static std::unique_ptr<klvmxf_testing::TemporaryFolder> s_folder;
    static fs::path s_master;
    static fs::path s_stream;
    static fs::path s_sound;
    static std::set<ino_t> s_masterFiles;
};

std::unique_ptr<klvmxf_testing::TemporaryFolder> VolumeCrashPointTest::s_folder;
fs::path VolumeCrashPointTest::s_master;
fs::path VolumeCrashPointTest::s_stream;
fs::path VolumeCrashPointTest::s_sound;
std::set<ino_t> VolumeCrashPointTest::s_masterFiles;

// Each update of the table; its inputs are made when it runs.
const std::vector<VolumeCrashPointTest::Row>& crashRows()
{
    using Row = VolumeCrashPointTest::Row;
    using T = VolumeCrashPointTest;
    const auto op = [](const std::string& command, std::function<std::string()> args) {
        return [command, args](const fs::path& root) {
            return std::string(VNT_VOLUME) + " " + command + " " + vntQuote(root.string()) + " " + args() +
                   " 2>/dev/null";
        };
    };
    const auto fixed = [](const std::string& args) { return [args] { return args; }; };
    const auto copyOf = [](const std::string& name, const std::string& relative) {
        return [name, relative] { return T::input(name, vntRead((T::master() / relative).string())); };
    };
    static const std::vector<Row> rows = {
        {"RenameClipIdToId", op("rename-clip", fixed("C0002 C0004")), false},
        {"RenameClipIdToAlias", op("rename-clip", fixed("C0002 'Take Two'")), false},
        {"RenameClipAliasToAlias", op("rename-clip", fixed("'Take One' 'Take Three'")), false},
        {"RenameClipAliasToId", op("rename-clip", fixed("'Take One' C0007")), false},
        {"DeleteClip", op("delete-clip", fixed("C0002")), false},
        {"DeleteClipWithItsEditList", op("delete-clip", fixed("C0001")), false},
        {"LockClip", op("lock-clip", fixed("C0002 on")), false},
        {"RenameEditList", op("rename-edl", fixed("E0001E01 E0002E01")), false},
        {"RenameEditListToAlias", op("rename-edl", fixed("E0001E01 'Cut One'")), false},
        {"DeleteEditList", op("delete-edl", fixed("E0001E01")), false},
        {"Label", op("label", fixed("'Disc Two'")), false},
        {"CreateUserMetadata",
         op("rewrite-usermeta", [] { return "C0002 " + T::input("m02.c2.klv", T::userMeta("C0002", 1)); }), false},
        {"ReplaceUserMetadata",
         op("rewrite-usermeta", [] { return "C0001 " + T::input("m02.new.klv", T::userMeta("C0001", 2)); }), false},
        {"DeleteUserMetadata", op("delete-usermeta", fixed("C0001")), false},
        {"EditClipMetadata", op("edit", [f = copyOf("m01.xml", "KESTO/CLPR/C0002/C0002M01.XML")] { return "nrt C0002 " + f(); }), true},
        {"EditDiscMeta", op("edit", [f = copyOf("discmeta.xml", "KESTO/DISCMETA.XML")] { return "discmeta " + f(); }), false},
        {"EditAliasList", op("edit", [f = copyOf("alias.xml", "KESTO/ALIAS.XML")] { return "alias " + f(); }), false},
        {"NewEditList", op("rewrite-edl", [] { return "'' " + T::input("e2.smi", T::editList(true)) + " --mode 1"; }), true},
        {"ReplaceEditList", op("edit", [] { return "edl E0001E01 " + T::input("e2.smi", T::editList(true)); }), true},
        {"EditEditListMetadata",
         op("edit", [f = copyOf("e.m01.xml", "KESTO/EDTR/E0001/E0001M01.XML")] { return "edl-nrt E0001M01 " + f(); }), true},
        {"RenameComponent", op("rename-component", fixed("P0001 P0002")), false},
        {"DeleteComponent", op("delete-component", fixed("P0001")), false},
        {"LockComponent", op("lock-component", fixed("P0001 on")), false},
        {"PutUserDataFile", op("userdata", [] { return "put /notes.txt " + T::input("notes.txt", "a user's notes"); }),
         false},
        {"MakeUserDataFolder", op("userdata", fixed("mkdir /drafts")), false},
        {"Recording", [](const fs::path& root) { return T::record(root); }, true},
        {"ComponentRecording", op("component", [] { return "'' " + vntQuote(T::sound().string()); }), true},
    };
    return rows;
}

// Makes the master volume of a run in VNT_CRASH_POINT_MASTER for the shards that follow (the
// CTest fixture of tools.cmake); without the variable there is nothing to do.
class VolumeCrashPointMaster : public VolumeCrashPointTest {
public:
    static void SetUpTestSuite() {}
};

TEST_F(VolumeCrashPointMaster, IsMadeForTheRun)
{
    const fs::path shared = sharedMaster();
    if (shared.empty())
        GTEST_SKIP() << "VNT_CRASH_POINT_MASTER is not set";
    // Made anew, never copied from the master of an earlier run.
    ::unsetenv("VNT_CRASH_POINT_MASTER");
    VolumeCrashPointTest::SetUpTestSuite();
    ::setenv("VNT_CRASH_POINT_MASTER", shared.c_str(), 1);
    ASSERT_FALSE(HasFatalFailure());
    volume_master::publish(s_folder->path(), shared, kMasterParts);
    VolumeCrashPointTest::TearDownTestSuite();
}

class VolumeCrashPointRow : public VolumeCrashPointTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(VolumeCrashPointRow, EveryStepAndEveryRepairStepIsRepaired)
{
    const Row& row = crashRows().at(GetParam());
    const Counts counts = crashEveryStep(row);
    RecordProperty("crash_points", counts.steps);
    RecordProperty("states", counts.states);
    RecordProperty("repair_crash_points", counts.repairSteps);
    std::printf("[ crash points ] %s: %d, distinct states %d, repair crash points %d (%.1f s CPU)\n",
                row.name.c_str(), counts.steps, counts.states, counts.repairSteps, counts.repairSeconds);
}

INSTANTIATE_TEST_SUITE_P(Updates, VolumeCrashPointRow, ::testing::Range<std::size_t>(0, crashRows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) { return crashRows()[info.param].name; });

// Damages of the master that the check accepts, one master each.
const std::vector<VolumeCrashPointTest::Damage>& crashDamages()
{
    using Damage = VolumeCrashPointTest::Damage;
    // A new file in place of the damaged one: the master's own is never written.
    const auto rewrite = &crashRewrite;
    static const std::vector<Damage> damages = {
        // Pending as the index's is: every update but a lock refuses it until the repair puts it back.
        {"AliasListCut", "KESTO/ALIAS.XML", "KESTO/ALIAS.BUP", "", true, "(?!Lock).*",
         [rewrite](const fs::path& r) {
             rewrite(r / "KESTO/ALIAS.XML", vntRead((r / "KESTO/ALIAS.XML").string()).substr(0, 100));
         }},
        // Which updates take a disc meta that does not load is not this suite's to fix.
        {"DiscMetaGarbled", "KESTO/DISCMETA.XML", "", "", false, nullptr,
         [rewrite](const fs::path& r) { rewrite(r / "KESTO/DISCMETA.XML", std::string(254, '\x8F')); }},
        // An empty index is one cut short: pending, every update but a lock refuses it until the
        // repair writes it back from the backup.
        {"IndexEmptied", "KESTO/INDEX.XML", "KESTO/INDEX.BUP", "", true, "(?!Lock).*",
         [rewrite](const fs::path& r) { rewrite(r / "KESTO/INDEX.XML", ""); }},
        // Only the updates of the clip itself refuse; its deletion removes its index entry.
        {"ClipFolderGone", "", "", "C0002", false,
         "RenameClipIdToId|RenameClipIdToAlias|LockClip|CreateUserMetadata|EditClipMetadata",
         [](const fs::path& r) { fs::remove_all(r / "KESTO/CLPR/C0002"); }},
        // So is the reverse of IndexEmptied.
        {"IndexBackupEmptied", "KESTO/INDEX.BUP", "KESTO/INDEX.XML", "", true, "(?!Lock).*",
         [rewrite](const fs::path& r) { rewrite(r / "KESTO/INDEX.BUP", ""); }},
        // An older index put back, which lacks a clip whose folder stands: pending, written back from
        // the backup that lists it.
        {"IndexPutBackOlder", "KESTO/INDEX.XML", "KESTO/INDEX.BUP", "", true, "(?!Lock).*",
         [rewrite](const fs::path& r) {
             rewrite(r / "KESTO/INDEX.XML", crashIndexWithout(vntRead((r / "KESTO/INDEX.XML").string()), "C5000"));
         }},
        // An alias list that loads from neither file: pending; every update but a lock and the edit
        // of the list refuses it, and the repair sets both files aside whole.
        {"AliasListUnloadable", "KESTO/ALIAS.XML", "", "", true, "(?!Lock|EditAliasList).*",
         [rewrite](const fs::path& r) {
             for (const char* file : {"KESTO/ALIAS.XML", "KESTO/ALIAS.BUP"})
                 rewrite(r / file, vntRead((r / file).string()).substr(0, 100));
         }},
    };
    return damages;
}

class VolumeCrashPointDamagedRow : public VolumeCrashPointTest,
                                   public ::testing::WithParamInterface<std::tuple<std::size_t, std::size_t>> {};

// Every update stopped before each of its steps on a damaged master, then one repair: it settles
// (the check answers 0, or reports the gone clip folder alone), the damaged file is as it was, as
// a repair writes it back or as the update wrote it, every clip with its folder reads, and the item
// with the management files it changes is wholly old or wholly new. An update the damage makes
// refuse changes nothing. (The end rule's repair runs only where the check answers pending.)
TEST_P(VolumeCrashPointDamagedRow, EveryStepIsRepairedOnADamagedMaster)
{
    const Damage& damage = crashDamages().at(std::get<0>(GetParam()));
    const Row& row = crashRows().at(std::get<1>(GetParam()));
    const Master damaged = master(&damage);
    const std::string checked = repair(damaged.root, false);
    if (damage.pending) {
        ASSERT_EQ(checked, "result=0x87000004 repair=0\n");
    } else {
        ASSERT_TRUE(checked == kCrashOk || (!damage.missingClip.empty() && checked == "result=0x87000005 repair=0\n"))
            << checked;
    }
    const Counts counts = crashEveryStep(row, damaged, false);
    RecordProperty("crash_points", counts.steps);
    std::printf("[ crash points ] %s on %s: %d\n", row.name.c_str(), damage.name.c_str(), counts.steps);
}

INSTANTIATE_TEST_SUITE_P(Damaged, VolumeCrashPointDamagedRow,
                         ::testing::Combine(::testing::Range<std::size_t>(0, crashDamages().size()),
                                            ::testing::Range<std::size_t>(0, crashRows().size())),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, std::size_t>>& info) {
                             return crashDamages()[std::get<0>(info.param)].name + "_" +
                                    crashRows()[std::get<1>(info.param)].name;
                         });

// A recording whose next id a file took (C0003 renamed to an alias, a file left in its place) takes
// the id after it, and the volume checks clean.
TEST_F(VolumeCrashPointTest, ARecordingTakesNoIdUnderWhichSomethingStands)
{
    const fs::path root = s_folder->path() / "taken";
    copyVolume(s_master, root);
    std::ofstream(root / "KESTO/CLPR/C0003") << "x\n";
    const std::string out = vntRun(record(root));
    EXPECT_NE(out.find("result=0x00000000 repair=0 truncate=0 clip=C0004"), std::string::npos) << out;
    EXPECT_EQ(crashFolders(root / "KESTO/CLPR"), (std::set<std::string>{"C0001", "C0002", "C0004", "C5000"}));
    EXPECT_EQ(tool(root, "check", ""), kCrashOk);
}

// The repairs of the last states, stopped before each of their steps, then repaired once: an
// interrupted creation or another update's copy beside the item the index lists whole under its
// name, or an empty folder beside a sound clip's files (dropped, the clip's files stay as they
// are), a clip or edit-list folder removed (made again, empty; the entries without folders are
// the check's to report), and a whole clip or edit list an older index put back does not list,
// also one renamed since (listed again, the renamed one's old entry taken out).
TEST_F(VolumeCrashPointTest, TheRepairsOfTheLastStatesKilledAtAnyStepAreRepaired)
{
    const std::string pending = "result=0x87000004 repair=0\n";
    const std::string differing = "result=0x87000005 repair=0\n";
    // The master's index pair put back after an update on the copy (which wrote `written`).
    std::string renamedClip;
    std::string renamedEditlist;
    const auto olderAfter = [](const std::string& command, const std::string& args, std::string& written) {
        return [command, args, &written](const fs::path& r) {
            ASSERT_EQ(tool(r, command, args), kCrashOk);
            written = vntRead((r / "KESTO/INDEX.XML").string());
            for (const char* name : {"KESTO/INDEX.XML", "KESTO/INDEX.BUP"})
                crashRewrite(r / name, vntRead((s_master / name).string()));
        };
    };
    const struct {
        const char* name;
        std::function<void(const fs::path& root)> damage;
        std::string differences; // what the check reports after the repair (none: it passes)
        std::string checked;     // what the check answers before it
        const std::string* index; // the index after the repair (null: the master's)
    } rows[] = {
        {"a creation beside the listed C0002",
         [](const fs::path& r) {
             fs::create_directory(r / "KESTO/CLPR/~C0002");
             for (const auto& entry : fs::directory_iterator(r / "KESTO/CLPR/C0001"))
                 fs::copy_file(entry.path(), r / "KESTO/CLPR/~C0002" /
                                                 ("C0002" + entry.path().filename().string().substr(5)));
         },
         "", pending, nullptr},
        // Copies of an item under the temporary names of its deletion or replacement beside it, and
        // an empty folder beside a sound clip's files: removed, the items' files kept.
        {"a deletion's copy beside the listed C0002",
         [](const fs::path& r) { fs::copy(r / "KESTO/CLPR/C0002", r / "KESTO/CLPR/$C0002"); }, "", pending, nullptr},
        {"a replacement's copy beside the listed E0001",
         [](const fs::path& r) { fs::copy(r / "KESTO/EDTR/E0001", r / "KESTO/EDTR/$~E0001"); }, "", pending, nullptr},
        {"an empty folder beside the files of C0001",
         [](const fs::path& r) { fs::create_directory(r / "KESTO/CLPR/C0001/junk"); }, "", pending, nullptr},
        // Each file of the index giving a clip a value its M01.XML contradicts: both written whole,
        // each value from the file the clip's M01.XML attests.
        {"each file of the index wrong in another clip",
         [](const fs::path& r) {
             for (const auto& [file, clip, attribute] :
                  {std::tuple<const char*, const char*, const char*>{"INDEX.XML", "C0001", " dur=\""},
                   {"INDEX.BUP", "C0002", " ch=\""}}) {
                 std::string text = vntRead((r / "KESTO" / file).string());
                 const std::size_t element = text.rfind("<clip ", text.find(std::string("clipId=\"") + clip));
                 const std::size_t value = text.find(attribute, element) + std::strlen(attribute);
                 text.replace(value, text.find('"', value) - value, "4");
                 crashRewrite(r / "KESTO" / file, text);
             }
         },
         "", pending, nullptr},
        {"KESTO/EDTR removed", [](const fs::path& r) { fs::remove_all(r / "KESTO/EDTR"); },
         "edit list E0001: listed in the index, no folder KESTO/EDTR/E0001", pending, nullptr},
        {"KESTO/CLPR removed", [](const fs::path& r) { fs::remove_all(r / "KESTO/CLPR"); },
         "clip C0001: listed in the index, no folder KESTO/CLPR/C0001"
         "clip C0002: listed in the index, no folder KESTO/CLPR/C0002"
         "clip C5000: listed in the index, no folder KESTO/CLPR/C5000", pending, nullptr},
        {"an older index put back, without the whole C5000",
         [](const fs::path& r) {
             for (const char* name : {"KESTO/INDEX.XML", "KESTO/INDEX.BUP"})
                 crashRewrite(r / name, crashIndexWithout(vntRead((r / name).string()), "C5000"));
         },
         "", differing, nullptr},
        {"an older index put back, without the whole E0001",
         [](const fs::path& r) {
             for (const char* name : {"KESTO/INDEX.XML", "KESTO/INDEX.BUP"})
                 crashRewrite(r / name, crashIndexWithoutEditlist(vntRead((r / name).string())));
         },
         "", differing, nullptr},
        // C0001 with its user metadata, and the edit list that uses it.
        {"an older index put back, without the whole C0001 and E0001",
         [](const fs::path& r) {
             for (const char* name : {"KESTO/INDEX.XML", "KESTO/INDEX.BUP"})
                 crashRewrite(r / name, crashIndexWithout(crashIndexWithoutEditlist(vntRead((r / name).string())), "C0001"));
         },
         "", differing, nullptr},
        {"an older index put back after C0002 was renamed C0004", olderAfter("rename-clip", "C0002 C0004", renamedClip), "",
         differing, &renamedClip},
        {"an older index put back after E0001 was renamed E0002",
         olderAfter("rename-edl", "E0001E01 E0002E01", renamedEditlist), "", differing, &renamedEditlist},
    };
    const fs::path root = s_folder->path() / "last";
    const fs::path stop = s_folder->path() / "last-stop";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        copyVolume(s_master, root, &s_masterFiles);
        row.damage(root);
        ASSERT_FALSE(HasFatalFailure());
        // C0002's files, where it stands: the repair leaves them as they are.
        const auto clipFiles = [](const fs::path& at) {
            return fs::exists(at / "KESTO/CLPR/C0002") ? crashSnapshot(at / "KESTO/CLPR/C0002", s_masterFiles)
                                                       : Snapshot();
        };
        const Snapshot clip = clipFiles(root);
        const std::set<ino_t> files = volumeFiles(root);
        EXPECT_EQ(repair(root, false), row.checked);
        const bool differing = row.checked != pending;
        expectPendingSaysWhat(root);
        const auto expectSettled = [&](const fs::path& at) {
            const std::string checked = repair(at, false);
            std::string said;
            for (const std::wstring& line : VolumeChecker(at.wstring()).indexFolderDifferences())
                said += std::string(line.begin(), line.end());
            EXPECT_EQ(said, row.differences);
            EXPECT_EQ(checked, row.differences.empty() ? kCrashOk : "result=0x87000005 repair=0\n");
            EXPECT_EQ(crashTemporaryNames(at), "");
            EXPECT_EQ(clipFiles(at), clip);
            for (const char* name : {"KESTO/INDEX.XML", "KESTO/INDEX.BUP"})
                EXPECT_EQ(vntRead((at / name).string()),
                          row.index != nullptr ? *row.index : vntRead((s_master / name).string()))
                    << name;
            EXPECT_TRUE(fs::is_directory(at / "KESTO/CLPR") && fs::is_directory(at / "KESTO/EDTR"));
            rvudf_testing::expectSoundBlocks(at.string());
        };
        int steps = 0;
        const Paused run = repairPausedAtEachStep(root, [&](int k) {
            SCOPED_TRACE("repair stopped before step " + std::to_string(k));
            steps = k;
            copyVolume(root, stop, &files);
            expectPendingSaysWhat(stop);
            EXPECT_EQ(repair(stop, true, differing).find("0x87000007"), std::string::npos);
            expectSettled(stop);
            return !HasFailure();
        }, differing);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
        EXPECT_GT(steps, 0);
        expectSettled(root);
    }
}

// init stopped before each of its steps in turn: the check's lines on what the kill left name what
// settles it (init completes a root whose KESTO holds only what an interrupted init makes, the
// repair an index copy left in place, the next update a DISCMETA.XML not yet written), and that
// settles it. The init that completes such a root, stopped before each of its own steps, leaves
// roots that are settled the same way.
TEST_F(VolumeCrashPointTest, AnInitKilledAtAnyStepIsSettledByWhatTheCheckNames)
{
    const fs::path fresh = s_folder->path() / "init-fresh";
    const fs::path work = s_folder->path() / "init-work";
    const fs::path stop = s_folder->path() / "init-stop";
    const auto makeRoot = [](const fs::path& root) {
        fs::remove_all(root);
        ASSERT_EQ(vntRun(std::string(RVUDFCTL) + " make " + vntQuote(root.string()) + " 2>&1"), "");
    };
    // Settles the root as its lines say, then the volume checks clean and takes a label.
    const auto settle = [&](const fs::path& root, const std::string& trace) {
        SCOPED_TRACE(trace);
        const std::string lines = vntVolumeStateLines("vnt_volume", root.string());
        if (lines.find("vnt_volume init ") != std::string::npos) {
            EXPECT_TRUE(!fs::exists(root / "KESTO") || lines.find(" completes it\n") != std::string::npos) << lines;
            EXPECT_EQ(tool(root, "init", "").rfind("result=0x00000000", 0), 0u) << lines;
        } else if (lines.find(" --repair settles it)\n") != std::string::npos) {
            EXPECT_EQ(repair(root).rfind("result=0x00000000 repair=", 0), 0u) << lines;
        } else {
            EXPECT_TRUE(lines.empty() || lines.find("DISCMETA.XML is missing; the next update") != std::string::npos)
                << lines;
        }
        EXPECT_EQ(NALOKQE::SetVolumeLabel(root.wstring(), L"Settled").result, 0u);
        EXPECT_EQ(repair(root, false), kCrashOk);
        EXPECT_EQ(vntVolumeStateLines("vnt_volume", root.string()), "");
        rvudf_testing::expectSoundBlocks(root.string());
    };
    // The command stopped before each of its steps on a copy of `from`; each distinct state it
    // leaves is settled. The root where the last state without an index stood is kept in `keep`.
    // Copies, never links: the init stopped may be writing the files.
    const std::set<ino_t> linked;
    const auto everyStep = [&](const fs::path& from, const std::string& name, const fs::path* keep) {
        copyVolume(from, work, &linked);
        std::set<std::string> states;
        std::string out;
        const Paused run = runPausedAtEachStep(
            std::string(VNT_VOLUME) + " init " + vntQuote(work.string()) + " 2>/dev/null",
            [&](int k) {
                copyVolume(work, stop, &linked);
                if (states.insert(crashEndKey(crashSnapshot(stop, linked))).second) {
                    if (keep != nullptr && !fs::exists(stop / "KESTO/INDEX.XML") && !fs::exists(stop / "KESTO/~INDEX.XML"))
                        copyVolume(stop, *keep, &linked);
                    settle(stop, name + ", stopped before step " + std::to_string(k));
                }
                return !HasFailure();
            },
            out);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << out;
        EXPECT_EQ(out.rfind("result=0x00000000", 0), 0u) << out;
        EXPECT_GT(states.size(), 5u);
    };
    makeRoot(fresh);
    const fs::path interrupted = s_folder->path() / "init-interrupted";
    everyStep(fresh, "init", &interrupted);
    ASSERT_TRUE(fs::is_directory(interrupted / "KESTO/USERDATA"));
    // One more kill: the init that completes what the last of those kills left.
    everyStep(interrupted, "init over an interrupted init", nullptr);
    // Copies of the index that the kill left cut are an interrupted init's too.
    copyVolume(interrupted, work, &linked);
    std::ofstream(work / "KESTO/~INDEX.XML") << "<?xml version=\"1.0\"";
    settle(work, "a cut ~INDEX.XML");
    // KESTO holding anything else is no init's: the check says what to move away by hand.
    copyVolume(interrupted, work, &linked);
    std::ofstream(work / "KESTO/USERDATA/notes.txt") << "a user's\n";
    const std::string lines = vntVolumeStateLines("vnt_volume", work.string());
    EXPECT_NE(lines.find("move KESTO out of the volume by hand, then vnt_volume init '" + work.string() + "'"), std::string::npos)
        << lines;
    EXPECT_EQ(tool(work, "init", "").rfind("result=0x8700000B", 0), 0u);
}

// Copies of the index or alias list that list clip C5000 ('Take One'), whose folder stands, while
// the file the updates read does not: the check says which and answers pending, every writer
// (updates, a recording) refuses with nothing changed, and no way out named deletes the clip; one
// repair writes the file back so that it lists the clip and its alias, the next finds nothing, and a
// recording then keeps them.
TEST_F(VolumeCrashPointTest, NoClipOrAliasThatACopyListsIsAdvisedAwayOrDropped)
{
    const fs::path root = s_folder->path() / "copies";
    const std::string index = vntRead((s_master / "KESTO/INDEX.XML").string());
    const std::string aliases = vntRead((s_master / "KESTO/ALIAS.XML").string());
    const std::string older = crashIndexWithout(index, "C5000");
    ASSERT_NE(older, index);
    const std::string noAlias = std::regex_replace(aliases, std::regex("\t\t<alias clipId=\"C5000\"[^>]*/>\n"), "");
    ASSERT_NE(noAlias, aliases);
    const std::string mendedAliases = input("aliases.xml", aliases);
    struct Case {
        const char* name;
        std::function<void(const fs::path& kesto)> apply;
        const char* says;
        const char* repaired;
    };
    const Case cases[] = {
        {"INDEX.BUP", [&](const fs::path& k) { crashRewrite(k / "INDEX.XML", older); },
         "KESTO/INDEX.BUP lists clip C5000, whose folder stands, while KESTO/INDEX.XML does not", "repair=2"},
        {"~INDEX.XML",
         [&](const fs::path& k) {
             crashRewrite(k / "~INDEX.XML", index);
             crashRewrite(k / "INDEX.XML", older);
             crashRewrite(k / "INDEX.BUP", older);
         },
         "KESTO/~INDEX.XML lists clip C5000, whose folder stands, while KESTO/INDEX.XML does not", "repair=1"},
        {"$INDEX.XML",
         [&](const fs::path& k) {
             crashRewrite(k / "$INDEX.XML", index);
             crashRewrite(k / "INDEX.XML", older);
             crashRewrite(k / "INDEX.BUP", older);
         },
         "KESTO/$INDEX.XML lists clip C5000, whose folder stands, while KESTO/INDEX.XML does not", "repair=2"},
        {"ALIAS.BUP", [&](const fs::path& k) { crashRewrite(k / "ALIAS.XML", noAlias); },
         "KESTO/ALIAS.BUP lists the alias Take One of clip C5000, whose folder stands, while KESTO/ALIAS.XML does not",
         "repair=2"},
    };
    const std::pair<const char*, std::string> writers[] = {
        {"label", "label " + vntQuote(root.string()) + " 'Disc Two'"},
        {"rename", "rename-clip " + vntQuote(root.string()) + " C0001 C0009"},
        {"deletion", "delete-clip " + vntQuote(root.string()) + " C5000 --mode 1"},
        {"alias list", "edit " + vntQuote(root.string()) + " alias " + mendedAliases},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        copyVolume(s_master, root);
        c.apply(root / "KESTO");
        const std::string checked = vntRun(std::string(VNT_VOLUME) + " check " + vntQuote(root.string()) + " 2>&1");
        EXPECT_NE(checked.find("result=0x87000004"), std::string::npos) << checked;
        EXPECT_NE(checked.find(c.says), std::string::npos) << checked;
        EXPECT_EQ(checked.find("delete-clip"), std::string::npos) << checked;
        const Snapshot before = crashSnapshot(root, {});
        for (const auto& writer : writers) {
            const std::string out = vntRun(std::string(VNT_VOLUME) + " " + writer.second + " 2>&1");
            EXPECT_NE(out.find("result=0x87000004"), std::string::npos) << writer.first << ": " << out;
            EXPECT_NE(out.find(c.says), std::string::npos) << writer.first << ": " << out;
        }
        const std::string refused = vntRun(record(root, "--mode 2 --name 'Take Two'"));
        EXPECT_NE(refused.find("result=0x87000004"), std::string::npos) << refused;
        EXPECT_EQ(crashSnapshot(root, {}), before);

        EXPECT_EQ(repair(root), std::string("result=0x00000000 ") + c.repaired + "\n");
        EXPECT_EQ(repair(root), kCrashOk);
        EXPECT_EQ(crashTemporaryNames(root), "");
        EXPECT_EQ(crashIndexIds(vntRead((root / "KESTO/INDEX.XML").string()), "clipId"),
                  (std::set<std::string>{"C0001", "C0002", "C5000"}));
        EXPECT_NE(vntRead((root / "KESTO/ALIAS.XML").string()).find("value=\"Take One\""), std::string::npos);
        const std::string recorded = vntRun(record(root, "--mode 2 --name 'Take Two'"));
        EXPECT_NE(recorded.find("result=0x00000000 repair=0 truncate=0 clip=C5001"), std::string::npos) << recorded;
        for (const char* file : {"INDEX.XML", "INDEX.BUP"})
            EXPECT_EQ(crashIndexIds(vntRead((root / "KESTO" / file).string()), "clipId"),
                      (std::set<std::string>{"C0001", "C0002", "C5000", "C5001"}))
                << file;
        for (const char* file : {"ALIAS.XML", "ALIAS.BUP"})
            EXPECT_NE(vntRead((root / "KESTO" / file).string()).find("value=\"Take One\""), std::string::npos) << file;
        EXPECT_EQ(tool(root, "check", ""), kCrashOk);
    }

    // Each file of the index lacking a clip the other lists: refused, no repair chooses; once the
    // folder of one is moved out by hand, the repair keeps the file that lists the other.
    SCOPED_TRACE("each file lists a clip the other lacks");
    copyVolume(s_master, root);
    crashRewrite(root / "KESTO/INDEX.XML", older);
    crashRewrite(root / "KESTO/INDEX.BUP",
                 crashIndexWithout(index, "C0002"));
    const std::string checked = vntRun(std::string(VNT_VOLUME) + " check " + vntQuote(root.string()) + " 2>&1");
    EXPECT_NE(checked.find("result=0x87000006"), std::string::npos) << checked;
    EXPECT_NE(checked.find("the two files of the index of " + root.string() + " disagree: KESTO/INDEX.XML lists clip "
                           "C0002, whose folder stands, while KESTO/INDEX.BUP does not, and KESTO/INDEX.BUP lists clip "
                           "C5000, whose folder stands, while KESTO/INDEX.XML does not; no repair chooses"),
              std::string::npos)
        << checked;
    EXPECT_EQ(checked.find("delete-clip"), std::string::npos) << checked;
    const Snapshot before = crashSnapshot(root, {});
    EXPECT_EQ(tool(root, "label", "X"), "result=0x87000006 (Internal SDK error.) repair=0\n");
    EXPECT_NE(vntRun(record(root)).find("result=0x87000006"), std::string::npos);
    EXPECT_EQ(tool(root, "check", "--repair"), "result=0x87000006 (Internal SDK error.) repair=0\n");
    EXPECT_EQ(crashSnapshot(root, {}), before);
    fs::rename(root / "KESTO/CLPR/C0002", s_folder->path() / "C0002");
    EXPECT_EQ(repair(root), "result=0x00000000 repair=2\n");
    EXPECT_EQ(crashIndexIds(vntRead((root / "KESTO/INDEX.XML").string()), "clipId"),
              (std::set<std::string>{"C0001", "C5000"}));
    EXPECT_EQ(tool(root, "check", ""), kCrashOk);
    fs::remove_all(s_folder->path() / "C0002");
}

// An alias list that loads from neither file (a character off in each, or both cut short) is
// reported with its ways out and replaced by no writer: updates and a recording refuse it with
// nothing changed, also one that finds it so only at its end; an edited list takes its place, or
// the repair sets both files aside under the names the check gave, and the next recording starts
// a new list.
TEST_F(VolumeCrashPointTest, AnAliasListThatLoadsFromNeitherFileIsReplacedOnlyByAnEditedOne)
{
    const fs::path root = s_folder->path() / "aliases";
    const std::string aliases = vntRead((s_master / "KESTO/ALIAS.XML").string());
    const std::string mended = input("mended.xml", aliases);
    const std::pair<const char*, std::function<std::string(const std::string&)>> damages[] = {
        {"one character off", [](const std::string& b) { return std::regex_replace(b, std::regex("<clipTable>"), "<clipTab!e>"); }},
        {"cut to 120 bytes", [](const std::string& b) { return b.substr(0, 120); }},
    };
    const auto damage = [&](const fs::path& volume, const std::function<std::string(const std::string&)>& change) {
        for (const char* file : {"ALIAS.XML", "ALIAS.BUP"}) {
            const fs::path path = volume / "KESTO" / file;
            crashRewrite(path, change(vntRead(path.string())));
        }
    };
    const std::string says = "KESTO/ALIAS.XML and KESTO/ALIAS.BUP do not load, and no copy of the alias list does: "
                             "vnt_volume edit '" + root.string() + "' alias FILE takes a mended list in their place, or "
                             "the repair sets them aside as KESTO/ALIAS.XML.aside and KESTO/ALIAS.BUP.aside";
    for (const auto& d : damages) {
        SCOPED_TRACE(d.first);
        copyVolume(s_master, root);
        damage(root, d.second);
        const std::string damaged = vntRead((root / "KESTO/ALIAS.XML").string());
        const std::string damagedBackup = vntRead((root / "KESTO/ALIAS.BUP").string());
        const std::string checked = vntRun(std::string(VNT_VOLUME) + " check " + vntQuote(root.string()) + " 2>&1");
        EXPECT_NE(checked.find("result=0x87000004"), std::string::npos) << checked;
        EXPECT_NE(checked.find(says), std::string::npos) << checked;
        const Snapshot before = crashSnapshot(root, {});
        const std::string label = vntRun(std::string(VNT_VOLUME) + " label " + vntQuote(root.string()) + " X 2>&1");
        EXPECT_NE(label.find("result=0x87000004"), std::string::npos) << label;
        EXPECT_NE(label.find(says), std::string::npos) << label;
        const std::string refused = vntRun(record(root, "--mode 2 --name Third"));
        EXPECT_NE(refused.find("result=0x87000004"), std::string::npos) << refused;
        EXPECT_EQ(crashSnapshot(root, {}), before);

        // The way out by an edited list.
        EXPECT_EQ(tool(root, "edit", "alias " + mended), kCrashOk);
        for (const char* file : {"ALIAS.XML", "ALIAS.BUP"})
            EXPECT_NE(vntRead((root / "KESTO" / file).string()).find("value=\"Take One\""), std::string::npos) << file;
        EXPECT_EQ(tool(root, "check", ""), kCrashOk);

        // The way out by the repair: the files' bytes kept under the names given.
        copyVolume(s_master, root);
        damage(root, d.second);
        EXPECT_EQ(repair(root), "result=0x00000000 repair=2\n");
        EXPECT_EQ(vntRead((root / "KESTO/ALIAS.XML.aside").string()), damaged);
        EXPECT_EQ(vntRead((root / "KESTO/ALIAS.BUP.aside").string()), damagedBackup);
        EXPECT_FALSE(fs::exists(root / "KESTO/ALIAS.XML"));
        EXPECT_EQ(repair(root), kCrashOk);
        const std::string recorded = vntRun(record(root, "--mode 2 --name Third"));
        EXPECT_NE(recorded.find("result=0x00000000 repair=0 truncate=0 clip=C5001 alias=Third"), std::string::npos)
            << recorded;
        EXPECT_EQ(vntRead((root / "KESTO/ALIAS.XML.aside").string()), damaged);
        EXPECT_EQ(tool(root, "check", ""), kCrashOk);
    }

    // A list that stops loading while a recording runs is not replaced at its end either: the
    // recording fails, and its repair sets the files aside whole.
    copyVolume(s_master, root);
    std::string damaged;
    std::string out;
    runPausedAtEachStep(record(root, "--mode 2 --name Third"), [&](int k) {
        if (k == 1) {
            damage(root, damages[0].second);
            damaged = vntRead((root / "KESTO/ALIAS.XML").string());
        }
        return true;
    }, out);
    EXPECT_EQ(out.find("result=0x00000000"), std::string::npos) << out;
    EXPECT_EQ(vntRead((root / "KESTO/ALIAS.XML.aside").string()), damaged);
    EXPECT_FALSE(fs::exists(root / "KESTO/ALIAS.XML"));
    EXPECT_EQ(crashFolders(root / "KESTO/CLPR"), (std::set<std::string>{"C0001", "C0002", "C5000"}));
    EXPECT_EQ(tool(root, "check", ""), kCrashOk);
}

// A damage made after a kill: one copy of a management file cut, garbled, emptied, given a value out
// of range or another encoding, or a dangling link or a FIFO in its place (a folder there is refused
// until removed, which the damaged-volume suite covers). False where the state holds no such file.
struct LateDamage {
    const char* name;
    const char* file; // below KESTO
    std::function<bool(const fs::path& path)> apply;
};

const std::vector<LateDamage>& lateDamages()
{
    // The bytes replaced by a new file (a kill's copy shares the master's files).
    const auto bytes = [](std::function<std::string(const std::string&)> change) {
        return [change](const fs::path& path) {
            if (!fs::is_regular_file(fs::symlink_status(path)))
                return false;
            const std::string changed = change(vntRead(path.string()));
            fs::remove(path);
            std::ofstream(path, std::ios::binary) << changed;
            return true;
        };
    };
    const auto cut = bytes([](const std::string& b) { return b.substr(0, b.size() / 2); });
    const auto garbled = bytes([](const std::string& b) { return std::string(b.size(), '\x8F'); });
    const auto emptied = bytes([](const std::string&) { return std::string(); });
    const auto outOfRange = bytes(
        [](const std::string& b) { return std::regex_replace(b, std::regex(" ch=\"[0-9]+\""), " ch=\"1e9\""); });
    const auto utf16 = bytes([](const std::string& b) {
        std::string wide = "\xFF\xFE";
        for (char c : b)
            wide += std::string(1, c) + '\0';
        return wide;
    });
    const auto replaced = [](bool fifo) {
        return [fifo](const fs::path& path) {
            if (!fs::is_regular_file(fs::symlink_status(path)))
                return false;
            fs::remove(path);
            return fifo ? ::mkfifo(path.c_str(), 0644) == 0 : ::symlink("../nowhere", path.c_str()) == 0;
        };
    };
    static const std::vector<LateDamage> damages = {
        {"IndexCut", "INDEX.XML", cut},
        {"IndexGarbled", "INDEX.XML", garbled},
        {"IndexOutOfRange", "INDEX.XML", outOfRange},
        {"IndexLink", "INDEX.XML", replaced(false)},
        {"IndexBackupEmptied", "INDEX.BUP", emptied},
        {"IndexBackupFifo", "INDEX.BUP", replaced(true)},
        {"AliasCut", "ALIAS.XML", cut},
        {"AliasUtf16", "ALIAS.XML", utf16},
        {"AliasBackupGarbled", "ALIAS.BUP", garbled},
        {"DiscMetaCut", "DISCMETA.XML", cut},
        {"DiscMetaFifo", "DISCMETA.XML", replaced(true)},
    };
    return damages;
}

class VolumeCrashPointLateDamage : public VolumeCrashPointTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The clip folders under their own names that a copy of the index that loads lists.
    static std::set<std::string> listedClips(const fs::path& root)
    {
        const VolumeChecker checker(root.wstring());
        const std::vector<std::wstring> damaged = checker.copiesNotLoading(true);
        const std::set<std::string> folders = crashFolders(root / "KESTO" / "CLPR");
        std::set<std::string> listed;
        for (const char* name : {"INDEX.XML", "INDEX.BUP", "~INDEX.XML", "~INDEX.BUP", "$INDEX.XML", "$INDEX.BUP"}) {
            const fs::path path = root / "KESTO" / name;
            const std::wstring relative = L"KESTO/" + fs::path(name).wstring();
            if (!fs::is_regular_file(fs::symlink_status(path)) ||
                std::find(damaged.begin(), damaged.end(), relative) != damaged.end())
                continue;
            for (const std::string& id : crashIndexIds(vntRead(path.string()), "clipId"))
                if (folders.count(id) != 0)
                    listed.insert(id);
        }
        return listed;
    }
};

// An update killed at each of its steps, then one copy of a management file damaged: at most two
// repairs settle the volume, and no clip folder that a copy of the index that loads listed is lost
// (the copy the repair chooses is never older than such a one).
TEST_P(VolumeCrashPointLateDamage, EveryStepKilledThenDamagedIsSettledByTwoRepairsAtMost)
{
    const std::string name = GetParam();
    const auto& rows = crashRows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&name](const Row& r) { return r.name == name; });
    ASSERT_NE(row, rows.end());
    const fs::path full = s_folder->path() / "full";
    const fs::path work = s_folder->path() / "work";
    const fs::path damaged = s_folder->path() / "damaged";
    copyVolume(s_master, full, &s_masterFiles);
    std::set<std::string> states;
    int checked = 0;
    const auto atStep = [&](int k) {
        copyVolume(full, work, &s_masterFiles);
        if (!states.insert(crashStartKey(work)).second)
            return true;
        for (const LateDamage& damage : lateDamages()) {
            SCOPED_TRACE(std::string(row->name) + " stopped before step " + std::to_string(k) + ", " + damage.name);
            copyVolume(work, damaged);
            if (!damage.apply(damaged / "KESTO" / damage.file))
                continue;
            ++checked;
            const std::set<std::string> listed = listedClips(damaged);
            std::string answers = repair(damaged);
            if (repair(damaged, false) != kCrashOk)
                answers += repair(damaged);
            EXPECT_EQ(repair(damaged, false), kCrashOk) << answers << crashStateKey(damaged);
            const std::set<std::string> folders = crashFolders(damaged / "KESTO" / "CLPR");
            EXPECT_TRUE(std::includes(folders.begin(), folders.end(), listed.begin(), listed.end()))
                << answers << crashStateKey(damaged);
        }
        return !::testing::Test::HasFailure();
    };
    std::string out;
    runPausedAtEachStep(row->command(full), atStep, out);
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Updates, VolumeCrashPointLateDamage,
                         ::testing::Values("Recording", "RenameClipIdToId", "DeleteClip", "Label"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
