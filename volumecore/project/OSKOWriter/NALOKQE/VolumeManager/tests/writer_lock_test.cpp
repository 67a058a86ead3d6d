// One writer at a time: an update, a put or a recording stops before each of its steps while a
// repair starts beside it (and, at its first step, the tools' repair, check and a second recording):
// each is refused and changes nothing, the first writer ends as it would alone, nothing is lost or
// left under a temporary name, and the volume checks clean; so for two writers whatever stands in the
// volume's marker folder. Two recordings at once: the second waits for the first and records after
// it. A recording open in the test's own process refuses every other writer of the process; a
// user-data file open in it keeps its space from the process's other writers (other files go beside
// it, a recording waits), and a child forked from it holds nothing of the volume: its use of any
// writer it inherited is refused and changes nothing of the parent's.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <mehf/xds_meta_init.h>
#include <metalib/meta_platform.h>
#include <metalib_testing/MetaTestEnvironment.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <logger_testing/LogLevel.h>
#include <logger_testing/ThreadEnd.h>
#include <OSKOWriter/ClipWriter.h>
#include <OSKOWriter/MetadataEditors.h>
#include <OSKOWriter/UserDataWriter.h>
#include <OSKOWriter/UserMetaWriter.h>
#include <OSKOWriter/VolumeFunctions.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/VolumeChecker.h>
#include <NALOKQE/VolumeWriterLock.h>
#include <VolumeManager/VolumeManager.h>
#include <RecordSource.h>
#include <platform_testing/child_process.h>

#include "../../../../OSKOReader/API/tests/reader_api_test_support.h"
#include "../../Common/tests/failing_flock.h"
#include "../../Common/tests/forked_child.h"
#include "../tools/vnt_volume_state.h"

namespace {

namespace fs = std::filesystem;
namespace support = reader_api_test;

constexpr unsigned kLockAlarmSeconds = 900;
const std::string kLockOk = "result=0x00000000 repair=0";
const std::string kInUseLine = "result=0x87000003 (Drive is busy: the volume is in use by another process)";

// Set in a child forked by a test that returns through exit(): the leak check at its exit would
// take what the parent's other threads hold (which the child does not have) for leaks.
bool g_forkedChild = false;

extern "C" int __lsan_is_turned_off()
{
    return g_forkedChild ? 1 : 0;
}

extern "C" void writerLockBlocked(int)
{
    static const char text[] = "\nblocked: a step of the writer lock test did not return\n";
    (void)!::write(2, text, sizeof text - 1);
    ::_exit(3);
}

// Path below root -> kind, size, inode and modification time; the emulator's folder is left out.
std::map<std::string, std::string> lockSnapshot(const fs::path& root)
{
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename() == ".rvudf") {
            it.disable_recursion_pending();
            continue;
        }
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0)
            continue;
        out[it->path().lexically_relative(root).string()] =
            std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " + std::to_string(info.st_ino) +
            " " + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    }
    return out;
}

// The names under root that an interrupted update would leave ("~" or "$" names).
std::string lockTemporaries(const fs::path& root)
{
    std::string names;
    for (const auto& [relative, entry] : lockSnapshot(root)) {
        const std::string name = fs::path(relative).filename().string();
        if (name.find('~') != std::string::npos || name[0] == '$')
            names += relative + " ";
    }
    return names;
}

std::string lastLine(const std::string& out)
{
    const std::size_t end = out.find_last_not_of('\n');
    if (end == std::string::npos)
        return std::string();
    const std::size_t start = out.rfind('\n', end);
    return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// A shell command started in the background with its output to a file; environment entries first
// (NAME=value) replace the test's.
pid_t lockSpawn(const std::string& command, const fs::path& out, const std::vector<std::string>& extra)
{
    std::vector<std::string> environment = extra;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        bool replaced = false;
        for (const std::string& mine : extra)
            replaced = replaced || entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string script = "exec " + command + " 2>&1";
    char sh[] = "sh";
    char dashC[] = "-c";
    char* argv[] = {sh, dashC, script.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, "/bin/sh", &actions, nullptr, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}

int lockReap(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

class WriterLockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The tools started here run many times: their leaks are checked by their own tests.
        const char* options = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", ((options ? std::string(options) + ":" : std::string()) + "detect_leaks=0").c_str(), 1);
        // A second writer started by the test is refused at once unless its command asks it to wait.
        ::setenv("VNT_WRITER_WAIT_MS", "0", 1);
        metalib_testing::installHooks();
        xmlInitMp(metalib_testing::arena, metalib_testing::kArenaCapacity);
        ::signal(SIGALRM, writerLockBlocked);
        s_folder = std::make_unique<klvmxf_testing::TemporaryFolder>();
        s_master = s_folder->path() / "master";
        support::e2eMakeVolume(s_master, RVUDFCTL, VNT_VOLUME);
        if (HasFatalFailure())
            return;
        s_stream = support::e2eWriteHdStream(*s_folder, VNT_REWRAP_TOOL, 2);
        support::e2eRecord(s_master, VNT_RECORD_TOOL, s_stream);
        if (HasFatalFailure())
            return;
        std::smatch umid;
        const std::string index = support::e2eRead(s_master / "KESTO/INDEX.XML");
        ASSERT_TRUE(std::regex_search(index, umid, std::regex("clipId=\"C0001\"[^>]* umid=\"([0-9A-F]+)\"")));
        support::e2eWrite(s_folder->path() / "cut.smi",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil umid=\"060A2B340101010501010D4313" +
                              std::string(38, 'A') +
                              "\" xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\">\n<body><par>\n"
                              "<ref src=\"urn:smpte:umid:060A2B34010101050101" + umid[1].str() +
                              "\" clipBegin=\"smpte-25=00:00:00:00\" clipEnd=\"smpte-25=00:00:00:06\" "
                              "begin=\"smpte-25=00:00:00:00\"/>\n</par></body>\n</smil>\n");
        support::e2eWrite(s_folder->path() / "put.txt", std::string(5000, 'p'));
    }
    static void TearDownTestSuite() { s_folder.reset(); }
    // In a child that returns through exit(): the suite's folder is the parent's.
    static void forkedChild()
    {
        g_forkedChild = true;
        (void)s_folder.release();
    }

    void SetUp() override
    {
        ASSERT_FALSE(s_master.empty() || s_stream.empty());
        ::alarm(kLockAlarmSeconds);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_root = support::e2eCopyVolume(s_master, *s_folder, std::regex_replace(name, std::regex("[^A-Za-z0-9]"), "_"));
    }
    void TearDown() override
    {
        ::alarm(0);
        fs::remove_all(m_root);
    }

    static std::string volumeCommand(const std::string& arguments, const fs::path& root)
    {
        return std::string(VNT_VOLUME) + " " + arguments.substr(0, arguments.find(' ')) + " " +
               support::e2eQuoted(root) + arguments.substr(arguments.find(' '));
    }
    static std::string recordCommand(const fs::path& root)
    {
        return std::string(VNT_RECORD_TOOL) + " --writer --volume " + support::e2eQuoted(root) + " " +
               support::e2eQuoted(s_stream);
    }

    // The writer's command stopped before each of its steps (VNT_PAUSE_BEFORE_STEPS); atStep(k) runs
    // at each stop. Its last line of output.
    std::string runPaused(const std::string& command, const std::function<void(int)>& atStep)
    {
        const fs::path out = s_folder->path() / "paused.out";
        const pid_t child = lockSpawn(command, out, {"VNT_PAUSE_BEFORE_STEPS=1"});
        EXPECT_GT(child, 0) << command;
        if (child <= 0)
            return std::string();
        for (int step = 1;; ++step) {
            int status = 0;
            pid_t waited = -1;
            while ((waited = ::waitpid(child, &status, WUNTRACED)) < 0 && errno == EINTR) {
            }
            if (waited != child || !WIFSTOPPED(status))
                break;
            atStep(step);
            ::kill(child, SIGCONT);
        }
        return lastLine(support::e2eRead(out));
    }

    // Beside another writer: a writer's call in a child of this process (its result) is refused as
    // a second writer and changes nothing.
    void expectRefusedInAChild(const std::string& what, const std::function<KQE_RESULT()>& call)
    {
        SCOPED_TRACE(what);
        const auto before = lockSnapshot(m_root);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(call() == VolumeWriterLock::kInUse ? 0 : 1);
        ASSERT_GT(child, 0);
        const int status = lockReap(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(lockSnapshot(m_root), before);
    }
    void expectRepairRefused(int step)
    {
        expectRefusedInAChild("a repair at step " + std::to_string(step),
                              [this] { return NALOKQE::RepairVolume(m_root.wstring(), false).result; });
    }
    // The result of a recording's creation on the volume.
    KQE_RESULT recordingCreated()
    {
        try {
            OSKOWriter::ClipWriter::create(m_root.wstring(), L"", recordingParam());
            return 0;
        } catch (const OSKOWriterException& e) {
            return e.resultCode();
        }
    }
    static _Clip_Param recordingParam()
    {
        _Clip_Param param = NALOKQERecord::ingestClipParam(true);
        param.namingMode = 1;
        return param;
    }

    // Bytes [from, to) of stream written to the recording in blocks of 64 KiB.
    static void writeStream(OSKOWriter::ClipWriter& writer, const std::string& stream, std::size_t from,
                            std::size_t to)
    {
        for (std::size_t at = from; at < to; at += 65536) {
            std::uint32_t written = 0;
            writer.Write(stream.data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(65536, to - at)),
                         &written);
        }
    }
    // The rest of stream from `from` written, the recording closed: it ends whole as C0002 and the
    // volume settles.
    void endRecordingWhole(std::shared_ptr<OSKOWriter::ClipWriter>& writer, const std::string& stream,
                           std::size_t from)
    {
        writeStream(*writer, stream, from, stream.size());
        OSKO_TRUNCATE_STATUS truncate = OSKO_TRUNCATE_NONE;
        writer->Close(truncate);
        EXPECT_EQ(truncate, OSKO_TRUNCATE_NONE);
        EXPECT_EQ(writer->GetClipId(), L"C0002");
        writer.reset();
        expectSettled();
    }

    // A user-data file of the volume opened for writing (created when missing).
    std::shared_ptr<OSKOWriter::UserDataWriter> userDataFile(const wchar_t* name)
    {
        return OSKOWriter::UserDataWriter::createFile(m_root.wstring(), name, 0xC0000000, 0, nullptr, 4, 0, nullptr,
                                                      false);
    }
    static std::string userDataBytes(unsigned seed, std::size_t size)
    {
        std::string bytes(size, '\0');
        std::mt19937 random(seed);
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        return bytes;
    }
    static void writeUserData(OSKOWriter::UserDataWriter& file, const std::string& bytes, std::size_t from,
                              std::size_t to)
    {
        for (std::size_t at = from; at < to; at += 1000003) {
            std::uint32_t written = 0;
            const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(1000003, to - at));
            file.Write(bytes.data() + at, size, &written);
            ASSERT_EQ(written, size);
        }
    }

    // The output of a tool run beside the writer, which must change nothing.
    std::string besideTheWriter(const std::string& command)
    {
        const auto before = lockSnapshot(m_root);
        const std::string out = support::shellOutput(command);
        EXPECT_EQ(lockSnapshot(m_root), before) << command;
        return out;
    }

    // The end of every run: the volume checks clean and holds no temporary name.
    void expectSettled()
    {
        EXPECT_EQ(lastLine(support::shellOutput(volumeCommand("check ", m_root))), kLockOk);
        EXPECT_EQ(lockTemporaries(m_root), "");
    }

    static std::unique_ptr<klvmxf_testing::TemporaryFolder> s_folder;
    static fs::path s_master;
    static fs::path s_stream;
    fs::path m_root;
};

std::unique_ptr<klvmxf_testing::TemporaryFolder> WriterLockTest::s_folder;
fs::path WriterLockTest::s_master;
fs::path WriterLockTest::s_stream;

TEST_F(WriterLockTest, ARepairBesideAnyWriterIsRefusedAndTheWriterEndsAsAlone)
{
    struct Row {
        const char* name;
        std::string command; // vnt_volume's arguments, or "record"
        std::string result;  // the writer's last line
        // What the writer made, on the volume it left.
        std::function<void(const fs::path&)> made;
    };
    const std::string folder = s_folder->path().string();
    const auto has = [](const char* file, const char* text) {
        return [file, text](const fs::path& root) {
            EXPECT_NE(support::e2eRead(root / file).find(text), std::string::npos) << file;
        };
    };
    const std::vector<Row> rows = {
        {"rename", "rename-clip C0001 Evening", kLockOk, has("KESTO/ALIAS.XML", "Evening")},
        {"delete", "delete-clip C0001 --mode 1", kLockOk,
         [](const fs::path& root) { EXPECT_FALSE(fs::exists(root / "KESTO/CLPR/C0001")); }},
        {"lock", "lock-clip C0001 on --mode 1", kLockOk,
         [this](const fs::path& root) {
             EXPECT_NE(support::shellOutput(volumeCommand("delete-clip C0001 --mode 1", root)).find("0x8700000C"),
                       std::string::npos);
         }},
        {"label", "label Night", kLockOk, has("KESTO/DISCMETA.XML", "Night")},
        {"edit list", "rewrite-edl '' '" + folder + "/cut.smi' --mode 1", kLockOk + " edl=E0001",
         [](const fs::path& root) { EXPECT_TRUE(fs::exists(root / "KESTO/EDTR/E0001")); }},
        {"put", "userdata put a.txt '" + folder + "/put.txt'", kLockOk,
         [](const fs::path& root) { EXPECT_EQ(support::e2eRead(root / "KESTO/USERDATA/a.txt"), std::string(5000, 'p')); }},
        {"record", "record", kLockOk + " truncate=0 clip=C0002",
         [](const fs::path& root) { EXPECT_TRUE(fs::exists(root / "KESTO/CLPR/C0002")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(m_root);
        m_root = support::e2eCopyVolume(s_master, *s_folder, "row");
        const bool recording = row.command == "record";
        const std::string writer = recording ? recordCommand(m_root) : volumeCommand(row.command, m_root);
        bool checked = false;
        const std::string line = runPaused(writer, [&](int step) {
            expectRepairRefused(step);
            if (step == 1) {
                EXPECT_NE(besideTheWriter(volumeCommand("check --repair", m_root)).find(kInUseLine + " repair=0"),
                          std::string::npos);
                if (recording) {
                    EXPECT_NE(besideTheWriter(recordCommand(m_root)).find(kInUseLine), std::string::npos);
                }
            }
            // The check alone, where it finds the update under way, says that it is running.
            if (!checked && VolumeChecker(m_root.wstring()).checkVolume() == VolumeChecker::CHECK_PENDING) {
                checked = true;
                const std::string out = besideTheWriter(volumeCommand("check ", m_root));
                EXPECT_NE(out.find(kInUseLine), std::string::npos) << out;
                EXPECT_NE(out.find("is in use by another process: an update, a recording or a repair is running "
                                   "on it; check again when it has ended"),
                          std::string::npos) << out;
                EXPECT_EQ(out.find("--repair settles it"), std::string::npos) << out;
                EXPECT_EQ(out.find("nothing is changed here"), std::string::npos) << out;
            }
        });
        EXPECT_EQ(line, row.result);
        expectSettled();
        row.made(m_root);
        // Nothing the writer did not touch is lost: the recorded clip stands under its id.
        if (row.command.rfind("delete-clip", 0) != 0 && row.command.rfind("rename-clip", 0) != 0) {
            EXPECT_NE(support::e2eRead(m_root / "KESTO/INDEX.XML").find("clipId=\"C0001\""), std::string::npos);
        }
    }
}

TEST_F(WriterLockTest, NoSecondWriterWorksBesideARecordingWhateverStandsAtTheOldLockFile)
{
    const fs::path outside = s_folder->path() / "outside.txt";
    support::e2eWrite(outside, "outside");
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> kinds = {
        {"missing", [](const fs::path&) {}},
        {"file", [](const fs::path& file) { support::e2eWrite(file, ""); }},
        {"folder", [](const fs::path& file) { fs::create_directory(file); }},
        {"fifo", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
        {"link in the root", [](const fs::path& file) { fs::create_symlink("../KESTO/INDEX.XML", file); }},
        {"link out of the root", [&](const fs::path& file) { fs::create_symlink(outside, file); }},
        {"dangling link", [&](const fs::path& file) { fs::create_symlink(s_folder->path() / "nothing", file); }},
    };
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        fs::remove_all(m_root);
        m_root = support::e2eCopyVolume(s_master, *s_folder, "kind");
        fs::remove_all(m_root / ".rvudf/writer");
        make(m_root / ".rvudf/writer");
        // A second recording, a deletion, a label and a repair, each while the first recording runs.
        const std::string line = runPaused(recordCommand(m_root), [&](int step) {
            if (step != 1)
                return;
            const std::wstring root = m_root.wstring();
            expectRefusedInAChild("a recording", [this] { return recordingCreated(); });
            expectRefusedInAChild("a deletion", [&] { return NALOKQE::DeleteClipFile(root, L"C0001", 1).result; });
            expectRefusedInAChild("a label", [&] { return NALOKQE::SetVolumeLabel(root, L"Night").result; });
            expectRepairRefused(step);
        });
        EXPECT_EQ(line, kLockOk + " truncate=0 clip=C0002");
        EXPECT_EQ(NALOKQE::CheckVolume(m_root.wstring()).result, 0u);
        EXPECT_EQ(lockTemporaries(m_root), "");
        const std::string index = support::e2eRead(m_root / "KESTO/INDEX.XML");
        for (const std::string clip : {"C0001", "C0002", "C0003"})
            EXPECT_EQ(index.find("clipId=\"" + clip + "\"") != std::string::npos, clip != "C0003") << clip;
        EXPECT_EQ(support::e2eRead(m_root / "KESTO/DISCMETA.XML").find("Night"), std::string::npos);
        EXPECT_EQ(support::e2eRead(outside), "outside");
        EXPECT_FALSE(fs::exists(s_folder->path() / "nothing"));
    }
}

TEST_F(WriterLockTest, ARecordingOpenInThisProgramRefusesEveryOtherWriterOnAnyThreadAndEndsWhole)
{
    const std::string stream = support::e2eRead(s_stream);
    const std::wstring root = m_root.wstring();
    std::shared_ptr<OSKOWriter::ClipWriter> writer;
    // The host's other writers: each refused as a second writer, with what holds the volume, and
    // nothing of the volume changed.
    const auto othersRefused = [&](const char* where) {
        SCOPED_TRACE(where);
        const std::string index = support::e2eRead(m_root / "KESTO/INDEX.XML");
        const std::string discMeta = support::e2eRead(m_root / "KESTO/DISCMETA.XML");
        std::uint32_t result = 0;
        try {
            OSKOWriter::CheckVolume(root, true, &result);
            ADD_FAILURE() << "the check and repair went through";
        } catch (const OSKOWriterException& e) {
            EXPECT_NE(std::string(e.what()).find("a recording is open in this program"), std::string::npos) << e.what();
        }
        EXPECT_EQ(result, VolumeWriterLock::kInUse);
        EXPECT_EQ(NALOKQE::RepairVolume(root, false).result, VolumeWriterLock::kInUse);
        EXPECT_EQ(NALOKQE::DeleteClipFile(root, L"C0001", 1).result,
                  VolumeWriterLock::kInUse);
        EXPECT_EQ(NALOKQE::SetVolumeLabel(root, L"Night").result, VolumeWriterLock::kInUse);
        EXPECT_EQ(support::e2eRead(m_root / "KESTO/INDEX.XML"), index);
        EXPECT_EQ(support::e2eRead(m_root / "KESTO/DISCMETA.XML"), discMeta);
    };
    pthread_t creator{};
    std::thread([&] {
        writer = OSKOWriter::ClipWriter::create(root, L"", recordingParam());
        writeStream(*writer, stream, 0, stream.size() / 2);
        creator = ::pthread_self();
        // The recording's folder is made on its worker: the volume then holds an update under way.
        while (!fs::exists(m_root / "KESTO/CLPR/~C0002"))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        othersRefused("the recording's thread");
    }).join();
    ASSERT_TRUE(writer);
    // A thread that reuses the ended creator's id (the system hands ids out again), else a new one.
    bool reused = false;
    for (int attempt = 0; attempt < 100 && !reused; ++attempt) {
        std::thread([&] {
            reused = ::pthread_equal(::pthread_self(), creator) != 0;
            if (reused || attempt == 99)
                othersRefused("a thread with the creator's id");
        }).join();
    }
    // The recording goes on, from another thread, and ends whole.
    endRecordingWhole(writer, stream, stream.size() / 2);
    for (const char* clip : {"C0001", "C0002"})
        EXPECT_NE(support::e2eRead(m_root / "KESTO/INDEX.XML").find(std::string("clipId=\"") + clip + "\""),
                  std::string::npos) << clip;
}

TEST_F(WriterLockTest, ALockThatCannotBeTakenRefusesEveryWriterAndTheCheckNamesIt)
{
    const std::wstring root = m_root.wstring();
    const std::string folder = fs::canonical(m_root).string() + "/.rvudf (No locks available)";
    const auto before = lockSnapshot(m_root);
    failingFlockError() = ENOLCK;
    EXPECT_EQ(NALOKQE::CheckVolume(root).result, VolumeWriterLock::kUnusable);
    const std::string lines = vntVolumeStateLines("vnt_volume", m_root.string(), true);
    EXPECT_NE(lines.find("vnt_volume: the writer lock cannot be taken on " + folder), std::string::npos) << lines;
    EXPECT_NE(lines.find("a file system that takes locks"), std::string::npos) << lines;
    EXPECT_EQ(NALOKQE::SetVolumeLabel(root, L"Night").result, VolumeWriterLock::kUnusable);
    EXPECT_EQ(vntResultReason(VolumeWriterLock::kUnusable).find("the writer lock cannot be taken on " + folder), 0u);
    EXPECT_EQ(NALOKQE::RepairVolume(root, false).result, VolumeWriterLock::kUnusable);
    try {
        OSKOWriter::ClipWriter::create(root, L"", recordingParam());
        ADD_FAILURE() << "a recording went through";
    } catch (const OSKOWriterException& e) {
        EXPECT_EQ(e.resultCode(), VolumeWriterLock::kUnusable);
        EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
    }
    failingFlockError() = 0;
    EXPECT_EQ(lockSnapshot(m_root), before);
    EXPECT_EQ(NALOKQE::CheckVolume(root).result, 0u);
    EXPECT_EQ(NALOKQE::SetVolumeLabel(root, L"Night").result, 0u);
}

// A writer refused once its wait has run out says why in its result line and the line on the
// volume, not with the writer's own step (a put as a deletion does).
TEST_F(WriterLockTest, AWriterRefusedAfterItsWaitGivesTheReasonNotItsStep)
{
    const std::string file = (s_folder->path() / "refused.txt").string();
    support::e2eWrite(file, "refused");
    const int held = ::open((fs::canonical(m_root) / ".rvudf").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    for (const std::string& command : {"userdata put a.txt '" + file + "'", std::string("delete-clip C0001 --mode 1")}) {
        SCOPED_TRACE(command);
        const std::string out = support::shellOutput("VNT_WRITER_WAIT_MS=0 " + volumeCommand(command, m_root));
        EXPECT_NE(out.find(kInUseLine + " repair=0\n"), std::string::npos) << out;
        EXPECT_NE(out.find(" is in use by another process: an update, a recording or a repair is running on it"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("KQE_RESULT"), std::string::npos) << out;
    }
    ::close(held);
}

TEST_F(WriterLockTest, AWaitThatIsNoNumberOfMillisecondsRefusesEveryWriterWithALine)
{
    const auto before = lockSnapshot(m_root);
    // Another process holds the volume meanwhile: the refused setting is the one reason given.
    const int held = ::open((fs::canonical(m_root) / ".rvudf").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    for (const std::string wait : {"abc", "-5", "3600000"}) {
        const std::string line = "VNT_WRITER_WAIT_MS=" + wait + " is not a wait: it takes a number of milliseconds "
                                 "from 0 to 600000";
        const std::string label = support::shellOutput("VNT_WRITER_WAIT_MS=" + wait + " " +
                                                       volumeCommand("label Night", m_root));
        EXPECT_NE(label.find("result=0x87000001 (API call is invalid operation: " + line + ") repair=0"),
                  std::string::npos) << label;
        const std::string record = support::shellOutput("VNT_WRITER_WAIT_MS=" + wait + " " + recordCommand(m_root));
        EXPECT_NE(record.find("result=0x87000001 (API call is invalid operation: " + line + ")"), std::string::npos)
            << record;
        for (const std::string& out : {label, record})
            EXPECT_EQ(out.find("in use by another process"), std::string::npos) << out;
    }
    ::close(held);
    EXPECT_EQ(lockSnapshot(m_root), before);
}

TEST_F(WriterLockTest, ASecondRecordingWaitsForTheFirstAndRecordsAfterIt)
{
    // The second waits once it holds the volume's marker folder open (it opens it before it waits).
    const fs::path lockFile = fs::canonical(m_root) / ".rvudf";
    const fs::path secondOut = s_folder->path() / "second.out";
    pid_t second = -1;
    const std::string first = runPaused(recordCommand(m_root), [&](int step) {
        if (step != 1)
            return;
        second = lockSpawn(recordCommand(m_root), secondOut, {"VNT_WRITER_WAIT_MS=600000"});
        ASSERT_GT(second, 0);
        const fs::path descriptors = "/proc/" + std::to_string(second) + "/fd";
        for (bool waiting = false; !waiting; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
            std::error_code error;
            for (auto it = fs::directory_iterator(descriptors, error); !error && it != fs::directory_iterator();
                 it.increment(error))
                waiting = waiting || fs::read_symlink(it->path(), error) == lockFile;
            ASSERT_NE(::waitpid(second, nullptr, WNOHANG), second) << support::e2eRead(secondOut);
        }
    });
    EXPECT_EQ(first, kLockOk + " truncate=0 clip=C0002");
    ASSERT_GT(second, 0);
    lockReap(second);
    EXPECT_EQ(lastLine(support::e2eRead(secondOut)), kLockOk + " truncate=0 clip=C0003");
    expectSettled();
    for (const char* clip : {"C0001", "C0002", "C0003"})
        EXPECT_NE(support::e2eRead(m_root / "KESTO/INDEX.XML").find(std::string("clipId=\"") + clip + "\""),
                  std::string::npos) << clip;
}

TEST_F(WriterLockTest, AUserDataFileOpenInThisProgramKeepsItsSpaceFromTheProgramsOtherWriters)
{
    const std::wstring root = m_root.wstring();
    const std::string stream = support::e2eRead(s_stream);
    const std::string first = userDataBytes(1, 8u << 20);
    const std::string second = userDataBytes(2, 4u << 20);
    const std::string reason = "a user-data file is open for writing in this program";
    const auto writeWhole = [this](const wchar_t* name, const std::string& bytes) {
        try {
            auto other = userDataFile(name);
            writeUserData(*other, bytes, 0, bytes.size());
            other->Close();
        } catch (const OSKOWriterException& e) {
            ADD_FAILURE() << e.what();
        }
    };
    auto file = userDataFile(L"A.BIN");
    writeUserData(*file, first, 0, first.size() / 2);
    // Flushed first: half the file is placed on the volume.
    EXPECT_EQ(file->GetFileSize(), static_cast<std::int64_t>(first.size() / 2));
    // On another thread: a recording, refused as a second writer (the test waits 0 ms) with what
    // holds the volume; a second file, a label and a repair go beside the file.
    bool recorded = false;
    std::thread([&] {
        try {
            auto recording = OSKOWriter::ClipWriter::create(root, L"", recordingParam());
            for (std::size_t at = 0; at < stream.size(); at += 65536) {
                std::uint32_t written = 0;
                recording->Write(stream.data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(65536, stream.size() - at)),
                                 &written);
            }
            OSKO_TRUNCATE_STATUS truncate = OSKO_TRUNCATE_NONE;
            recording->Close(truncate);
            recorded = true;
        } catch (const OSKOWriterException& e) {
            EXPECT_EQ(e.resultCode(), VolumeWriterLock::kInUse);
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
        writeWhole(L"B.BIN", second);
        EXPECT_EQ(NALOKQE::SetVolumeLabel(root, L"Night").result, 0u);
        EXPECT_EQ(NALOKQE::RepairVolume(root, false).result, 0u);
    }).join();
    EXPECT_FALSE(recorded);
    // A third file written on another thread while the first takes its second half.
    std::thread beside([&] { writeWhole(L"C.BIN", second.substr(second.size() / 2)); });
    writeUserData(*file, first, first.size() / 2, first.size());
    EXPECT_NO_THROW(file->Close());
    file.reset();
    beside.join();
    // Every file that went through is whole on the volume.
    EXPECT_TRUE(support::e2eRead(m_root / "KESTO/USERDATA/A.BIN") == first);
    EXPECT_TRUE(support::e2eRead(m_root / "KESTO/USERDATA/B.BIN") == second);
    EXPECT_TRUE(support::e2eRead(m_root / "KESTO/USERDATA/C.BIN") == second.substr(second.size() / 2));
    EXPECT_EQ(support::e2eRead(m_root / "KESTO/INDEX.XML").find("clipId=\"C0002\"") != std::string::npos, recorded);
    EXPECT_NE(support::e2eRead(m_root / "KESTO/DISCMETA.XML").find("Night"), std::string::npos);
    expectSettled();
}

TEST_F(WriterLockTest, AChildForkedWhileThisProgramHoldsTheVolumeHoldsNothingOfIt)
{
    const std::wstring root = m_root.wstring();
    auto file = userDataFile(L"A.BIN");
    // Refused as a writer of another process, with the volume left as it was; alive until the
    // parent has released the volume.
    ForkedChild child(
        [&] {
            if (NALOKQE::SetVolumeLabel(root, L"Night").result != VolumeWriterLock::kInUse ||
                VolumeWriterLock::lastRefusal(VolumeWriterLock::kInUse) != "the volume is in use by another process")
                return false;
            try {
                userDataFile(L"B.BIN");
                return false;
            } catch (const OSKOWriterException& e) {
                return std::string(e.what()) ==
                       "UserDataFileIO::createFile error : KQE_RESULT=0x87000003 (the volume is in use by another process)";
            }
        },
        [] { return true; });
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(child.first()) << "the child wrote beside the parent's open file";
    file->Close();
    file.reset();
    // The parent's release frees the volume while its child lives.
    EXPECT_EQ(VolumeWriterLock::refusal(root), 0u);
    EXPECT_EQ(lastLine(support::shellOutput(volumeCommand("label Day", m_root))), kLockOk);
    EXPECT_TRUE(child.finish());
    const std::string discMeta = support::e2eRead(m_root / "KESTO/DISCMETA.XML");
    EXPECT_NE(discMeta.find("Day"), std::string::npos);
    EXPECT_EQ(discMeta.find("Night"), std::string::npos);
    expectSettled();
}

// A child forked while the program holds privileged mode holds none of it: its own entry reaches
// the driver (which counts it), and neither its exit nor its copy of the parent's control let go
// ends the parent's, which the parent ends itself.
TEST_F(WriterLockTest, AChildForkedInPrivilegedModeEntersItsOwn)
{
    const std::wstring root = m_root.wstring();
    const auto privileged = [this] {
        const std::string state = support::e2eRead(m_root / ".rvudf/state");
        std::smatch count;
        return std::regex_search(state, count, std::regex("privileged=([0-9]+)")) ? std::stoi(count[1]) : -1;
    };
    auto control = std::make_unique<RvfsCtrlVolume>(root);
    ASSERT_EQ(control->openVolumeHandleAndEnterPrivilegedMode(), 0u);
    const int entered = privileged();
    ASSERT_GT(entered, 0);
    ForkedChild child(
        [&] {
            {
                RvfsCtrlVolume own(root);
                if (own.openVolumeHandleAndEnterPrivilegedMode() != 0 || privileged() != entered + 1)
                    return false;
            }
            control.reset();
            return privileged() == entered;
        },
        [] { return true; });
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(child.first());
    EXPECT_TRUE(child.finish());
    EXPECT_EQ(privileged(), entered);
    control.reset();
    EXPECT_EQ(privileged(), entered - 1);
}

// The program holds privileged mode (its activity keeper's thread waits) and a thread of it writes
// a user-data file (its writer thread waits), closes and deletes it, over and over; children
// forked there ask the volume for its recordable frames and return through exit(): each ends,
// waiting for no thread or waiter of the parent's, and the parent's threads go on unharmed.
TEST_F(WriterLockTest, ChildrenReturnThroughExitBesideTheParentsThreads)
{
    const std::wstring root = m_root.wstring();
    const std::string bytes = userDataBytes(3, 5000);
    RvfsCtrlVolume control(root);
    ASSERT_EQ(control.openVolumeHandleAndEnterPrivilegedMode(), 0u);
    int parked[2], go[2];
    ASSERT_EQ(::pipe(parked), 0);
    ASSERT_EQ(::pipe(go), 0);
    constexpr int kRounds = 12;
    std::string failed;
    std::thread writer([&] {
        try {
            for (int round = 0; round < kRounds; ++round) {
                auto file = userDataFile(L"LOOP.BIN");
                std::uint32_t written = 0;
                file->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
                // Parked, allocating nothing, while the main thread forks.
                char step = 'p';
                if (::write(parked[1], &step, 1) != 1 || ::read(go[0], &step, 1) != 1)
                    return;
                file->Close();
                file.reset();
                OSKOWriter::DeleteUserDataFile(root, L"LOOP.BIN");
            }
        } catch (const OSKOWriterException& e) {
            failed = e.what();
            (void)!::write(parked[1], "f", 1);
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        char step = 0;
        if (::read(parked[0], &step, 1) != 1 || step != 'p')
            break;
        const pid_t child = platform_testing::forkWhileOthersSleep();
        if (child == 0) {
            forkedChild();
            try {
                OSKOWriter::getRecordableFrame(root);
            } catch (const OSKOWriterException&) {
                // Refused while the parent's file is open: asked all the same.
            }
            std::exit(0);
        }
        const int status = platform_testing::reapWithin(child, 30);
        EXPECT_NE(status, -1) << "child " << round << " hung";
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << round << " ended "
                                                                                  << status;
        EXPECT_EQ(::write(go[1], "g", 1), 1);
        if (status == -1)
            break;
    }
    ::close(go[1]);
    writer.join();
    control.exitPrivilegedMode();
    control.closeVolumeHandle();
    for (const int fd : {parked[0], parked[1], go[0]})
        ::close(fd);
    EXPECT_EQ(failed, "");
    expectSettled();
}

// Children forked while the program records a clip on X, reads X's C0001 through the read-only view,
// writes a user-data file on another volume and holds one of the metadata libraries' mutexes on
// another thread (as a parse or a UMID's making does), each of the twelve in turn: each child
// renames a clip of its own volume Y (the index's and the clip's metadata parsed and written) and
// opens Y through the view, and ends within the alarm. The parent's writers then end whole.
TEST_F(WriterLockTest, ChildrenForkedBesideTheMetadataLibrariesWorkOnTheirOwnVolume)
{
    const std::wstring root = m_root.wstring();
    const fs::path other = support::e2eCopyVolume(s_master, *s_folder, "metalib_fork_user_data");
    const fs::path own = support::e2eCopyVolume(s_master, *s_folder, "metalib_fork_own");
    const std::string stream = support::e2eRead(s_stream);
    const std::string bytes = userDataBytes(9, 3u << 20);

    const OSKO_HANDLE view = support::e2eOpen(m_root, 2);
    ASSERT_NE(view, -1);
    const OSKO_HANDLE clip = OSKO_CreateFile(view, L"/Clip/C0001.MXF", 0x80000000u, 1, nullptr, 3, 0, nullptr);
    ASSERT_NE(clip, -1);
    char chunk[5000];
    std::uint32_t got = 0;
    EXPECT_EQ(OSKO_ReadFile(clip, chunk, sizeof chunk, &got), OSKO_TRUE);
    auto recording = OSKOWriter::ClipWriter::create(root, L"", recordingParam());
    writeStream(*recording, stream, 0, stream.size() / 2);
    auto userData = OSKOWriter::UserDataWriter::createFile(other.wstring(), L"A.BIN", 0xC0000000, 0, nullptr, 4, 0,
                                                           nullptr, false);
    writeUserData(*userData, bytes, 0, bytes.size() / 2);

    // The holder keeps mutex `number` until the fork has returned in the parent, or for a short while
    // when the fork waits for it; it lets go only while every other thread sleeps, so that the fork
    // it lets through finds none allocating (the sanitizer's allocator is not kept across a fork).
    int held[2], forked[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(forked), 0);
    std::thread holder([&] {
        for (int number = 0; number < META_MUTEX_COUNT; ++number) {
            if (xdsMetaPlatMutexLock(number, 0, 0, __FILE__, __LINE__) != 0)
                return;
            char note = 'h';
            const bool told = ::write(held[1], &note, 1) == 1;
            pollfd returned{forked[0], POLLIN, 0};
            if (told)
                ::poll(&returned, 1, 300);
            for (int polls = 0; polls < 10000 && !platform_testing::otherThreadsAsleep(); ++polls)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            xdsMetaPlatMutexUnlock(number, 0, 0, __FILE__, __LINE__);
            if (!told || ::read(forked[0], &note, 1) != 1)
                return;
        }
    });
    for (int number = 0; number < META_MUTEX_COUNT; ++number) {
        SCOPED_TRACE("mutex " + std::to_string(number));
        char note = 0;
        if (::read(held[0], &note, 1) != 1) {
            ADD_FAILURE() << "the holder stopped";
            break;
        }
        const std::wstring from = number % 2 == 0 ? L"C0001" : L"C0009";
        const std::wstring to = number % 2 == 0 ? L"C0009" : L"C0001";
        const pid_t child = platform_testing::forkWhileOthersSleep();
        if (child == 0) {
            forkedChild();
            ::alarm(120);
            std::string failed;
            try {
                OSKOWriter::RenameClipFile(own.wstring(), from, to, static_cast<_OSKO_NAMING_MODE>(2));
                const OSKO_HANDLE volume = support::e2eOpen(own, 2);
                const OSKO_HANDLE file =
                    OSKO_CreateFile(volume, (L"/Clip/" + to + L".MXF").c_str(), 0x80000000u, 1, nullptr, 3, 0, nullptr);
                char head[5000];
                std::uint32_t read = 0;
                if (volume == -1 || file == -1)
                    failed = "not opened: " + support::e2eNarrow(support::lastMessage());
                else if (OSKO_ReadFile(file, head, sizeof head, &read) != OSKO_TRUE || read != sizeof head)
                    failed = "not read";
                else if (OSKO_CloseHandle(file) != OSKO_TRUE || OSKO_CloseVolume(volume) != OSKO_TRUE)
                    failed = "not closed";
            } catch (const OSKOWriterException& e) {
                failed = e.what();
            }
            if (!failed.empty())
                std::fprintf(stderr, "child: %s\n", failed.c_str());
            ::_exit(failed.empty() ? 0 : 1);
        }
        EXPECT_EQ(::write(forked[1], "f", 1), 1);
        const int status = platform_testing::reapWithin(child, 180);
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ended " << status;
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) == 3)
            break;
    }
    ::close(forked[1]);
    holder.join();
    for (const int fd : {held[0], held[1], forked[0]})
        ::close(fd);

    EXPECT_EQ(OSKO_CloseHandle(clip), OSKO_TRUE);
    EXPECT_EQ(OSKO_CloseVolume(view), OSKO_TRUE);
    writeUserData(*userData, bytes, bytes.size() / 2, bytes.size());
    EXPECT_NO_THROW(userData->Close());
    userData.reset();
    EXPECT_TRUE(support::e2eRead(other / "KESTO/USERDATA/A.BIN") == bytes);
    endRecordingWhole(recording, stream, stream.size() / 2);
    fs::remove_all(other);
    fs::remove_all(own);
}

// A child closes its copy of the parent's open recording: the close is refused at once, as another
// process's would be, the child lets the copy go and returns through exit(); the parent's recording
// goes on and ends whole.
TEST_F(WriterLockTest, AChildsCloseOfItsCopyOfAnOpenRecordingIsRefused)
{
    const std::string stream = support::e2eRead(s_stream);
    const std::wstring root = m_root.wstring();
    auto writer = OSKOWriter::ClipWriter::create(root, L"", recordingParam());
    writeStream(*writer, stream, 0, stream.size() / 2);
    for (int round = 0; round < 3; ++round) {
        const pid_t child = platform_testing::forkWhileOthersSleep();
        if (child == 0) {
            forkedChild();
            bool refused = false;
            try {
                OSKO_TRUNCATE_STATUS truncate = OSKO_TRUNCATE_NONE;
                writer->Close(truncate);
            } catch (const OSKOWriterException& e) {
                refused = e.resultCode() == VolumeWriterLock::kInUse &&
                          std::string(e.what()).find("in use by another process") != std::string::npos;
            }
            writer.reset();
            std::exit(refused ? 0 : 1);
        }
        EXPECT_TRUE(platform_testing::exitedCleanWithin(child, 30)) << "round " << round;
    }
    endRecordingWhole(writer, stream, stream.size() / 2);
}

// A child forked while the program holds a writer of each kind does nothing with its copy, lets it
// go, or calls it (each call refused at once, as another process's would be, before it lets it
// go): the parent's writer goes on each time and ends whole.
TEST_F(WriterLockTest, AChildsUseOfAnyWriterItInheritedIsRefusedAndLeavesTheParentsWhole)
{
    using Writer = std::shared_ptr<OSKOWriter::GenericReaderWriter>;
    const std::wstring root = m_root.wstring();
    const std::string stream = support::e2eRead(s_stream);
    const std::string bytes = userDataBytes(4, 3u << 20);
    const std::string garbage(100, 'g');
    std::uint32_t written = 0;
    const auto refused = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const OSKOWriterException& e) {
            return e.resultCode() == VolumeWriterLock::kInUse &&
                   std::string(e.what()) == "the volume is in use by another process";
        }
        return false;
    };
    const auto clip = [](const Writer& writer) { return std::static_pointer_cast<OSKOWriter::ClipWriter>(writer); };
    const auto userData = [](const Writer& writer) {
        return std::static_pointer_cast<OSKOWriter::UserDataWriter>(writer);
    };
    // An editor's calls in the child. The parent's editor touches the volume only in its Close: let
    // go without one, it leaves the file it opened as it was.
    const auto editorRefused = [&](const Writer& editor) {
        return refused([&] { editor->Write(garbage.data(), 100, &written); }) &&
               refused([&] { editor->GetFileSize(); }) && refused([&] { editor->Close(); });
    };
    std::string loaded;
    const auto editorOf = [this, &loaded](const std::string& file, const std::function<Writer()>& open) {
        return [this, &loaded, file, open] {
            loaded = fs::exists(m_root / file) ? support::e2eRead(m_root / file) : "none";
            return open();
        };
    };
    const auto leftAsLoaded = [this, &loaded](const std::string& file) {
        return [this, &loaded, file](Writer& editor) {
            editor.reset();
            EXPECT_EQ(fs::exists(m_root / file) ? support::e2eRead(m_root / file) : "none", loaded);
        };
    };
    const struct {
        const char* kind;
        std::function<Writer()> open;
        std::function<bool(const Writer&)> childCalls;
        std::function<void(Writer&)> end;
    } kinds[] = {
        {"recording",
         [&] {
             Writer writer = OSKOWriter::ClipWriter::create(root, L"", recordingParam());
             writeStream(*clip(writer), stream, 0, stream.size() / 2);
             return writer;
         },
         [&](const Writer& writer) {
             OSKO_TRUNCATE_STATUS truncate = OSKO_TRUNCATE_NONE;
             return refused([&] { clip(writer)->Write(stream.data(), 65536, &written); }) &&
                    refused([&] { clip(writer)->SetFileSize(1); }) &&
                    refused([&] { clip(writer)->GetClipId(); }) &&
                    refused([&] { clip(writer)->Close(truncate); });
         },
         [&](Writer& writer) {
             auto recording = clip(writer);
             writer.reset();
             endRecordingWhole(recording, stream, stream.size() / 2);
         }},
        {"user-data file",
         [&] {
             Writer writer = userDataFile(L"A.BIN");
             writeUserData(*userData(writer), bytes, 0, bytes.size() / 2);
             return writer;
         },
         [&](const Writer& writer) {
             return refused([&] { userData(writer)->Write(bytes.data(), 100, &written); }) &&
                    refused([&] { userData(writer)->SetEndOfFile(); }) &&
                    refused([&] { userData(writer)->Close(); });
         },
         [&](Writer& writer) {
             writeUserData(*userData(writer), bytes, bytes.size() / 2, bytes.size());
             EXPECT_NO_THROW(writer->Close());
             writer.reset();
             EXPECT_TRUE(support::e2eRead(m_root / "KESTO/USERDATA/A.BIN") == bytes);
         }},
        {"disc metadata",
         editorOf("KESTO/DISCMETA.XML", [&]() -> Writer { return OSKOWriter::DiscMetaWriter::open(root, true); }),
         editorRefused, leftAsLoaded("KESTO/DISCMETA.XML")},
        {"clip metadata",
         editorOf("KESTO/CLPR/C0001/C0001M01.XML",
                  [&]() -> Writer { return OSKOWriter::ClipNRTMetaWriter::open(root, L"C0001", 1); }),
         editorRefused, leftAsLoaded("KESTO/CLPR/C0001/C0001M01.XML")},
        {"user metadata",
         editorOf("KESTO/CLPR/C0001/C0001M02.KLV",
                  [&]() -> Writer { return OSKOWriter::UserMetaWriter::create(root, L"C0001", 1); }),
         editorRefused, leftAsLoaded("KESTO/CLPR/C0001/C0001M02.KLV")},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        Writer writer = kind.open();
        for (const int use : {0, 1, 2}) {
            const pid_t child = platform_testing::forkWhileOthersSleep();
            if (child == 0) {
                const bool ok = use != 2 || kind.childCalls(writer);
                if (use != 0)
                    writer.reset();
                ::_exit(ok ? 0 : 1);
            }
            EXPECT_TRUE(platform_testing::exitedCleanWithin(child)) << "use " << use;
        }
        kind.end(writer);
    }
    expectSettled();
}

// A worker's log callback ends the worker (pthread_exit, or a cancellation acted on in the
// callback) on its first, fourth or sixteenth line, debug lines included, while it records, writes
// a user-data file, renames a clip (or is refused the rename) or checks the volume: the
// worker ends, the program goes on, and the writer it let go on its way out frees the volume for
// the next one.
TEST_F(WriterLockTest, AWorkerMayEndInTheLogCallbackWhileItWrites)
{
    ASSERT_TRUE(logger_testing::setLogLevel(2));
    const std::string stream = support::e2eRead(s_stream);
    const std::string bytes = userDataBytes(5, 3u << 20);
    const struct {
        const char* kind;
        std::function<void()> work;
    } kinds[] = {
        {"recording",
         [&] {
             auto writer = OSKOWriter::ClipWriter::create(m_root.wstring(), L"", recordingParam());
             writeStream(*writer, stream, 0, stream.size());
             OSKO_TRUNCATE_STATUS truncate = OSKO_TRUNCATE_NONE;
             writer->Close(truncate);
         }},
        {"user-data file",
         [&] {
             auto file = userDataFile(L"A.BIN");
             writeUserData(*file, bytes, 0, bytes.size());
             file->Close();
         }},
        {"rename",
         [&] {
             // Back and forth, whichever name the clip has when the row starts.
             const bool renamed = support::e2eRead(m_root / "KESTO/INDEX.XML").find("C0009") != std::string::npos;
             OSKOWriter::RenameClipFile(m_root.wstring(), renamed ? L"C0009" : L"C0001", renamed ? L"C0001" : L"C0009",
                                        2);
         }},
        {"refused rename",
         [&] {
             // Its lines reach the callback while its exception is on its way out.
             try {
                 OSKOWriter::RenameClipFile(m_root.wstring(), L"C0001", L"C0008", 1);
                 ADD_FAILURE() << "a rename by id is refused";
             } catch (const OSKOWriterException& e) {
                 EXPECT_EQ(e.resultCode(), 0x87000001u);
             }
         }},
        {"check",
         [&] {
             std::uint32_t result = 1;
             OSKOWriter::CheckVolume(m_root.wstring(), false, &result);
             EXPECT_EQ(result, 0u);
         }},
    };
    for (const auto& kind : kinds) {
        for (const bool cancelled : {false, true}) {
            int endedInTheCallback = 0;
            for (const int line : {1, 4, 16}) {
                SCOPED_TRACE(std::string(kind.kind) + (cancelled ? ", cancelled" : ", pthread_exit") + " on line " +
                             std::to_string(line));
                endedInTheCallback += logger_testing::workerEndedInTheCallback(cancelled, line, [&] {
                    try {
                        kind.work();
                    } catch (const OSKOWriterException& e) {
                        ADD_FAILURE() << e.what();
                    }
                });
            }
            EXPECT_GT(endedInTheCallback, 0) << kind.kind << (cancelled ? ", cancelled" : ", pthread_exit");
        }
        // The writer each worker let go freed the volume (the next worker's writer found it free).
        EXPECT_NO_THROW(kind.work()) << kind.kind;
    }
    logger_testing::setLogLevel(1);
}

// What a log callback got and wrote.
struct LoggedLines {
    std::string written;    // the lines whose Write answered their whole size
    int refused = 0;        // Writes that threw
    int elsewhere = 0;      // lines of the library's threads
};

// A host's log callback appends each line of its own thread to a user-data file of the volume and
// asks the file's size, which waits for the file's writer thread, while that thread (and another
// file's) log lines of their own, at the default and the debug level; the file is closed with the
// callback still installed. Nothing hangs (the suite's alarm), and the file holds exactly the lines
// whose Write answered their whole size: those logged by the file's own Close are refused, not lost.
TEST_F(WriterLockTest, ALogCallbackMayAppendItsLinesToAUserDataFileAndWaitForItsThread)
{
    const std::string bytes = userDataBytes(7, 6u << 20);
    for (const unsigned level : {1u, 2u}) {
        SCOPED_TRACE("LogLevel " + std::to_string(level));
        ASSERT_TRUE(logger_testing::setLogLevel(level));
        const std::thread::id host = std::this_thread::get_id();
        auto log = userDataFile(L"LOG.TXT");
        LoggedLines got;
        OSKOLogger::setLoggerCallBack([&](std::string line) {
            if (std::this_thread::get_id() != host) {
                ++got.elsewhere;
                return;
            }
            line += '\n';
            try {
                std::uint32_t written = 0;
                log->Write(line.data(), static_cast<std::uint32_t>(line.size()), &written);
                if (written == line.size())
                    got.written += line;
                log->GetFileSize();
            } catch (const OSKOWriterException&) {
                ++got.refused;
            }
        });
        for (int round = 0; round < 3; ++round) {
            auto file = userDataFile(L"A.BIN");
            writeUserData(*file, bytes, 0, bytes.size());
            file->Close();
        }
        log->Close();
        OSKOLogger::setLoggerCallBack(nullptr);
        log.reset();
        EXPECT_FALSE(got.written.empty());
        EXPECT_TRUE(support::e2eRead(m_root / "KESTO/USERDATA/LOG.TXT") == got.written)
            << support::e2eRead(m_root / "KESTO/USERDATA/LOG.TXT").size() << " bytes on the volume, "
            << got.written.size() << " answered written, " << got.refused << " refused";
        EXPECT_EQ(support::e2eRead(m_root / "KESTO/USERDATA/A.BIN").size(), bytes.size());
        fs::remove(m_root / "KESTO/USERDATA/LOG.TXT");
    }
    logger_testing::setLogLevel(1);
    expectSettled();
}

// A host's log callback checks the volume on every line of a user-data file's writing, at the
// default and the debug level: each check answers, and the file ends whole.
TEST_F(WriterLockTest, ALogCallbackMayCheckTheVolume)
{
    const std::string bytes = userDataBytes(8, 3u << 20);
    for (const unsigned level : {1u, 2u}) {
        SCOPED_TRACE("LogLevel " + std::to_string(level));
        ASSERT_TRUE(logger_testing::setLogLevel(level));
        std::atomic<int> checks{0}, failed{0};
        OSKOLogger::setLoggerCallBack([&](std::string) {
            if (checks >= 8)
                return;
            std::uint32_t result = 1;
            try {
                OSKOWriter::CheckVolume(m_root.wstring(), false, &result);
            } catch (const OSKOWriterException&) {
            }
            ++checks;
            failed += result != 0;
        });
        auto file = userDataFile(L"A.BIN");
        writeUserData(*file, bytes, 0, bytes.size());
        file->Close();
        file.reset();
        std::uint32_t result = 1;
        OSKOWriter::CheckVolume(m_root.wstring(), false, &result);
        OSKOLogger::setLoggerCallBack(nullptr);
        EXPECT_EQ(result, 0u);
        EXPECT_GT(checks, 0);
        EXPECT_EQ(failed, 0);
        EXPECT_TRUE(support::e2eRead(m_root / "KESTO/USERDATA/A.BIN") == bytes);
    }
    logger_testing::setLogLevel(1);
    expectSettled();
}

// One thread opens and closes a user-data file while another moves a second one back and forth, a
// thousand rounds each: every open's refusal check reads the volume's files with the XML parser,
// which each call once started and ended beside the other's use. Nothing crashes, each call goes
// through (waiting for the other's), and both files end whole.
TEST_F(WriterLockTest, OneThreadOpensUserDataFilesWhileAnotherMovesThem)
{
    constexpr int kRounds = 1000;
    // Each call waits for the other's (the suite's writers otherwise refuse at once).
    ::setenv("VNT_WRITER_WAIT_MS", "600000", 1);
    const std::wstring root = m_root.wstring();
    const std::string moved = userDataBytes(9, 100000);
    {
        auto file = userDataFile(L"M.BIN");
        writeUserData(*file, moved, 0, moved.size());
        file->Close();
    }
    std::atomic<int> moves{0};
    std::thread mover([&] {
        for (int round = 0; round < kRounds; ++round) {
            try {
                OSKOWriter::MoveUserDataFile(root, round % 2 ? L"N.BIN" : L"M.BIN", round % 2 ? L"M.BIN" : L"N.BIN");
                ++moves;
            } catch (const OSKOWriterException& e) {
                ADD_FAILURE() << "move " << round << ": " << e.what();
            }
        }
    });
    int opens = 0;
    for (int round = 0; round < kRounds; ++round) {
        try {
            auto file = userDataFile(L"O.BIN");
            file->Close();
            ++opens;
        } catch (const OSKOWriterException& e) {
            ADD_FAILURE() << "open " << round << ": " << e.what();
        }
    }
    mover.join();
    ::setenv("VNT_WRITER_WAIT_MS", "0", 1);
    EXPECT_EQ(opens, kRounds);
    EXPECT_EQ(moves, kRounds);
    EXPECT_TRUE(support::e2eRead(m_root / "KESTO/USERDATA/M.BIN") == moved);
    EXPECT_TRUE(fs::exists(m_root / "KESTO/USERDATA/O.BIN"));
    expectSettled();
}

} // namespace
