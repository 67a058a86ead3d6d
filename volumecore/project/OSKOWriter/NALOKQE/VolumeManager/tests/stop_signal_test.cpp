// Writers stopped by SIGINT, SIGTERM or SIGHUP. A recording fed through a FIFO (never to its end) is
// signalled once it has taken three quarters of the stream, a put once its temporary stands, an
// update at its first step, a recording as it writes its index; each stops itself before each step
// (VNT_PAUSE_BEFORE_STEPS), where the test looks at it, and the signal comes while it is under way.
// The recording stops at its next block and is rolled back, the put is rolled back, the update and
// the recording at its index finish and say so; each prints its result line and exits with 128 +
// the signal's number, a second signal while it finishes changes nothing, and the volume checks
// clean without a repair, with nothing under a temporary name and every block accounted for. A
// signal ends a wait for another process's writer lock at once; one the tool was started ignoring
// stops nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../../../OSKOReader/API/tests/reader_api_test_support.h"

namespace {

namespace fs = std::filesystem;
namespace support = reader_api_test;

constexpr unsigned kStopAlarmSeconds = 900;

extern "C" void stopSignalTestBlocked(int)
{
    static const char text[] = "\nblocked: a writer of the stop signal test did not end\n";
    (void)!::write(2, text, sizeof text - 1);
    ::_exit(3);
}

// Whether the process-directed signal still waits for the process to take it.
bool signalPending(pid_t process, int signal)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("ShdPnd:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    return false;
}

// Whether the process has path open.
bool holdsOpen(pid_t process, const fs::path& path)
{
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", error);
         !error && it != fs::directory_iterator(); it.increment(error))
        if (fs::read_symlink(it->path(), error) == path)
            return true;
    return false;
}

// Whether the process has ended (it waits to be reaped).
bool ended(pid_t process)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("State:", 0) == 0)
            return line.find('Z') != std::string::npos;
    return true;
}

// The names under root (the emulator's folder aside) that an interrupted update leaves.
std::string stopTemporaries(const fs::path& root)
{
    std::string names;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (name == ".rvudf")
            it.disable_recursion_pending();
        else if (name.find('~') != std::string::npos || name[0] == '$')
            names += it->path().lexically_relative(root).string() + " ";
    }
    return names;
}

class StopSignalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The feeder of a FIFO writes on after its reader has ended.
        ::signal(SIGPIPE, SIG_IGN);
        ::signal(SIGALRM, stopSignalTestBlocked);
        s_folder = std::make_unique<klvmxf_testing::TemporaryFolder>();
        s_master = s_folder->path() / "master";
        support::e2eMakeVolume(s_master, RVUDFCTL, VNT_VOLUME);
        if (HasFatalFailure())
            return;
        s_stream = support::e2eWriteHdStream(*s_folder, VNT_REWRAP_TOOL, 2);
        support::e2eWrite(s_folder->path() / "old.bin", "old");
        support::e2eWrite(s_folder->path() / "big.bin", std::string(3u << 20, 'b'));
        ASSERT_NE(support::shellOutput(std::string(VNT_VOLUME) + " userdata " + support::e2eQuoted(s_master) +
                                       " put big.bin " + support::e2eQuoted(s_folder->path() / "old.bin"))
                      .find("result=0x00000000 repair=0"),
                  std::string::npos);
        s_recordable = recordable(s_master);
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    void SetUp() override
    {
        ASSERT_FALSE(s_master.empty() || s_stream.empty());
        ::alarm(kStopAlarmSeconds);
        m_root = support::e2eCopyVolume(s_master, *s_folder, "volume");
    }
    void TearDown() override
    {
        ::alarm(0);
        fs::remove_all(m_root);
    }

    static std::string recordable(const fs::path& root)
    {
        return support::shellOutput(std::string(VNT_VOLUME) + " recordable " + support::e2eQuoted(root));
    }

    // The tool run with VNT_PAUSE_BEFORE_STEPS=1 and m_environment, started ignoring m_ignored (0:
    // none), its standard output into out: atStop(k) runs at its k-th stop before a step, fed(pid)
    // once it runs. The wait status it ends with.
    int runPaused(const std::vector<std::string>& arguments, const fs::path& out, const std::function<void(int)>& atStop,
                  const std::function<void(pid_t)>& fed = {})
    {
        std::vector<std::string> environment{"VNT_PAUSE_BEFORE_STEPS=1"};
        environment.insert(environment.end(), m_environment.begin(), m_environment.end());
        for (char** variable = environ; *variable; ++variable) {
            const std::string text = *variable;
            if (std::none_of(environment.begin(), environment.end(), [&text](const std::string& set) {
                    return text.compare(0, set.find('=') + 1, set, 0, set.find('=') + 1) == 0;
                }))
                environment.push_back(text);
        }
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::vector<std::string> words = arguments;
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::posix_spawn_file_actions_addopen(&actions, 2, (out.string() + ".err").c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The tool meets the signals as a shell starts it, whatever this process ignores or holds:
        // m_ignored as nohup or a background job leaves it, ignored.
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        sigset_t defaults;
        ::sigemptyset(&defaults);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            if (signal != m_ignored)
                ::sigaddset(&defaults, signal);
        struct sigaction ignore {}, kept {};
        ignore.sa_handler = SIG_IGN;
        if (m_ignored != 0)
            ::sigaction(m_ignored, &ignore, &kept);
        sigset_t none;
        ::sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&attributes, &defaults);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        pid_t child = -1;
        const int spawned = ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
        if (m_ignored != 0)
            ::sigaction(m_ignored, &kept, nullptr);
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
        EXPECT_EQ(spawned, 0) << arguments[0];
        if (spawned != 0)
            return -1;
        m_child = child;
        if (fed)
            fed(child);
        int status = 0;
        for (int stop = 1;; ++stop) {
            pid_t waited = -1;
            while ((waited = ::waitpid(child, &status, WUNTRACED)) < 0 && errno == EINTR) {
            }
            if (waited != child || !WIFSTOPPED(status))
                break;
            atStop(stop);
            ::kill(child, SIGCONT);
        }
        return status;
    }

    // Sends the first signal once started() holds at a stop (none when it is null), then the
    // second once the writer has taken the first, while it finishes (none when second is 0).
    std::function<void(int)> signalWhen(const std::function<bool()>& started, int first, int second)
    {
        return [this, started, first, second](int) {
            if (!m_sent) {
                if (started && started()) {
                    ::kill(m_child, first);
                    m_sent = true;
                }
            } else if (second != 0 && !m_secondSent && !signalPending(m_child, first)) {
                ::kill(m_child, second);
                m_secondSent = true;
            }
        };
    }

    // The tool reading the FIFO in, run as runPaused runs it: fed the first part bytes of bytes,
    // then sent the first signal; the FIFO stays open, its input never ends. The second signal
    // comes while the tool finishes. A first signal the tool ignores (m_ignored) comes at each of
    // its stops too, and the tool is fed the rest of bytes and their end.
    int runFed(const std::vector<std::string>& arguments, const fs::path& out, const fs::path& in,
               const std::string& bytes, std::size_t part, int first, int second)
    {
        m_sent = m_secondSent = false;
        fs::remove(in);
        EXPECT_EQ(::mkfifo(in.c_str(), 0600), 0);
        const bool ignored = first == m_ignored;
        int input = -1;
        std::thread feeder;
        const auto feed = [&input, &bytes](std::size_t from, std::size_t to) {
            while (input >= 0 && from < to) {
                const ssize_t n = ::write(input, bytes.data() + from, to - from);
                if (n <= 0 && errno != EINTR)
                    break;
                from += n > 0 ? static_cast<std::size_t>(n) : 0;
            }
            return from == to;
        };
        const auto atStop = ignored ? std::function<void(int)>([this, first](int) { ::kill(m_child, first); })
                                    : signalWhen(nullptr, first, second);
        const int status = runPaused(arguments, out, atStop, [&](pid_t child) {
            feeder = std::thread([this, &in, &input, &feed, &bytes, part, child, first, ignored] {
                input = ::open(in.c_str(), O_WRONLY | O_CLOEXEC);
                if (!feed(0, part))
                    return;
                ::kill(child, first);
                m_sent = true;
                if (ignored && feed(part, bytes.size())) {
                    ::close(input);
                    input = -1;
                }
            });
        });
        if (feeder.joinable())
            feeder.join();
        if (input >= 0)
            ::close(input);
        EXPECT_TRUE(m_sent && (second == 0 || m_secondSent));
        return status;
    }

    // The volume checks clean without a repair and holds no temporary name.
    void expectClean()
    {
        EXPECT_EQ(support::shellOutput(std::string(VNT_VOLUME) + " check " + support::e2eQuoted(m_root) +
                                       " 2>/dev/null; echo exit=$?"),
                  "result=0x00000000 repair=0\nexit=0\n");
        EXPECT_EQ(stopTemporaries(m_root), "");
    }

    // The end of every stopped run: the volume checks clean, its blocks are each held by one file
    // of its size, and its free time is as it was.
    void expectSettled()
    {
        expectClean();
        const std::string blocks =
            support::shellOutput(std::string(RVUDFCTL) + " check " + support::e2eQuoted(m_root) + "; echo exit=$?");
        EXPECT_NE(blocks.find("exit=0\n"), std::string::npos) << blocks;
        EXPECT_EQ(recordable(m_root), s_recordable);
    }

    static std::string lastLine(const fs::path& out)
    {
        std::istringstream lines(support::e2eRead(out));
        std::string line, last;
        while (std::getline(lines, line))
            last = line;
        return last;
    }

    static std::unique_ptr<klvmxf_testing::TemporaryFolder> s_folder;
    static fs::path s_master;
    static fs::path s_stream;
    static std::string s_recordable;
    fs::path m_root;
    std::vector<std::string> m_environment;
    int m_ignored = 0;
    pid_t m_child = -1;
    std::atomic<bool> m_sent{false};
    bool m_secondSent = false;
};

std::unique_ptr<klvmxf_testing::TemporaryFolder> StopSignalTest::s_folder;
fs::path StopSignalTest::s_master;
fs::path StopSignalTest::s_stream;
std::string StopSignalTest::s_recordable;

struct SignalPair {
    int first;
    int second;
    const char* name;
};

const SignalPair kSignalPairs[] = {
    {SIGINT, SIGTERM, "SIGINT"},
    {SIGTERM, SIGHUP, "SIGTERM"},
    {SIGHUP, SIGINT, "SIGHUP"},
};

TEST_F(StopSignalTest, ARecordingStopsAtItsNextBlockAndIsRolledBack)
{
    const std::string stream = support::e2eRead(s_stream);
    const std::string index = support::e2eRead(s_master / "KESTO/INDEX.XML");
    const fs::path out = s_folder->path() / "record.out";
    for (const SignalPair& pair : kSignalPairs) {
        SCOPED_TRACE(pair.name);
        fs::remove_all(m_root);
        m_root = support::e2eCopyVolume(s_master, *s_folder, "volume");
        const fs::path in = s_folder->path() / "stream.fifo";
        const int status = runFed({VNT_RECORD_TOOL, "--writer", "--volume", m_root.string(), in.string()}, out, in,
                                  stream, stream.size() * 3 / 4, pair.first, pair.second);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + pair.first) << status;
        EXPECT_TRUE(std::regex_match(lastLine(out), std::regex(std::string("result=0x[0-9A-F]{8} \\([^)]*: stopped by ") +
                                                               pair.name +
                                                               "; the recording was rolled back, the volume is as it "
                                                               "was\\) repair=2 truncate=0")))
            << support::e2eRead(out);
        EXPECT_TRUE(fs::is_empty(m_root / "KESTO/CLPR"));
        EXPECT_EQ(support::e2eRead(m_root / "KESTO/INDEX.XML"), index);
        expectSettled();
    }

    // One that comes after the last block, as the index is written, leaves the recording whole.
    SCOPED_TRACE("kept");
    fs::remove_all(m_root);
    m_root = support::e2eCopyVolume(s_master, *s_folder, "volume");
    m_sent = m_secondSent = false;
    const int status =
        runPaused({VNT_RECORD_TOOL, "--writer", "--volume", m_root.string(), s_stream.string()}, out,
                  signalWhen([this] { return fs::exists(m_root / "KESTO/~INDEX.XML"); }, SIGINT, SIGHUP));
    EXPECT_TRUE(m_sent && m_secondSent);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << status;
    EXPECT_EQ(lastLine(out), "result=0x00000000 (finished despite SIGINT) repair=0 truncate=0 clip=C0001");
    expectClean();
}

// A put stopped while it writes, or once it has written its temporary, is rolled back, its file
// left as it was; an update that has begun finishes.
TEST_F(StopSignalTest, APutIsRolledBackAndAnUpdateFinishes)
{
    const std::string big = support::e2eRead(s_folder->path() / "big.bin");
    const fs::path out = s_folder->path() / "put.out";
    const auto putLine = [](const char* signal) {
        return std::string("result=0x8B000006 (API call was denied: stopped by ") + signal +
               ", nothing is changed) repair=0";
    };
    for (const SignalPair& pair : kSignalPairs) {
        SCOPED_TRACE(pair.name);
        fs::remove_all(m_root);
        m_root = support::e2eCopyVolume(s_master, *s_folder, "volume");
        // More than a piece (a little under 1 MiB): the put waits for the rest of its second.
        const fs::path in = s_folder->path() / "put.fifo";
        const int status = runFed({VNT_VOLUME, "userdata", m_root.string(), "put", "big.bin", in.string()}, out, in,
                                  big, big.size() / 2, pair.first, pair.second);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + pair.first) << status;
        EXPECT_EQ(lastLine(out), putLine(pair.name));
        EXPECT_EQ(support::e2eRead(m_root / "KESTO/USERDATA/big.bin"), "old");
        expectSettled();
    }

    SCOPED_TRACE("written");
    m_sent = m_secondSent = false;
    int status = runPaused(
        {VNT_VOLUME, "userdata", m_root.string(), "put", "big.bin", (s_folder->path() / "big.bin").string()}, out,
        signalWhen([this] { return fs::exists(m_root / "KESTO/USERDATA/.~big.bin"); }, SIGINT, SIGTERM));
    EXPECT_TRUE(m_sent && m_secondSent);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << status;
    EXPECT_EQ(lastLine(out), putLine("SIGINT"));
    EXPECT_EQ(support::e2eRead(m_root / "KESTO/USERDATA/big.bin"), "old");
    expectSettled();

    // The second, of a lower number, comes before the update's last step: the first is the one named.
    SCOPED_TRACE("update");
    m_sent = m_secondSent = false;
    status = runPaused({VNT_VOLUME, "label", m_root.string(), "Night"}, out,
                       signalWhen([] { return true; }, SIGINT, SIGHUP));
    EXPECT_TRUE(m_sent && m_secondSent);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << status;
    EXPECT_EQ(lastLine(out), "result=0x00000000 (finished despite SIGINT) repair=0");
    EXPECT_NE(support::e2eRead(m_root / "KESTO/DISCMETA.XML").find("Night"), std::string::npos);
    expectSettled();
}

// A signal while the tool waits for another process's writer lock ends the wait at once, nothing
// changed; a second one meanwhile changes nothing.
TEST_F(StopSignalTest, ASignalEndsTheWaitForTheWriterLock)
{
    const fs::path marker = fs::canonical(m_root) / ".rvudf";
    const int held = ::open(marker.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    m_environment = {"VNT_WRITER_WAIT_MS=600000"};
    const std::string discmeta = support::e2eRead(m_root / "KESTO/DISCMETA.XML");
    const fs::path out = s_folder->path() / "wait.out";
    const fs::path put = s_folder->path() / "waiting.txt";
    support::e2eWrite(put, "waiting");
    const struct {
        std::vector<std::string> command;
        SignalPair signals;
        const char* rest;
    } waiters[] = {
        {{VNT_VOLUME, "label", m_root.string(), "Night"}, kSignalPairs[0], ""},
        {{VNT_RECORD_TOOL, "--writer", "--volume", m_root.string(), s_stream.string()}, kSignalPairs[1], " truncate=0"},
        {{VNT_VOLUME, "userdata", m_root.string(), "put", "waiting.txt", put.string()}, kSignalPairs[2], ""},
    };
    for (const auto& waiter : waiters) {
        SCOPED_TRACE(waiter.command[1]);
        const int status = runPaused(waiter.command, out, [](int) {}, [&](pid_t child) {
            // It waits once it holds the marker folder open.
            while (!holdsOpen(child, marker) && !ended(child))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::kill(child, waiter.signals.first);
            while (signalPending(child, waiter.signals.first) && !ended(child))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::kill(child, waiter.signals.second);
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + waiter.signals.first) << status;
        EXPECT_EQ(lastLine(out), std::string("result=0x87000003 (Drive is busy: stopped by ") + waiter.signals.name +
                                     ", nothing is changed) repair=0" + waiter.rest);
        // The line says it all: no step of the writer, no line on the volume after it.
        if (waiter.command[0] == VNT_VOLUME) {
            const std::string errors = support::e2eRead(out.string() + ".err");
            EXPECT_EQ(errors.find("KQE_RESULT"), std::string::npos) << errors;
            EXPECT_EQ(errors.find("in use by another process"), std::string::npos) << errors;
        }
    }
    m_environment.clear();
    ::close(held);
    EXPECT_EQ(support::e2eRead(m_root / "KESTO/DISCMETA.XML"), discmeta);
    expectSettled();
}

// Two signals at consecutive steps of each kind of writer (an update, a put, a recording), the
// second of a lower number: the first is the one named and the exit status, as each is taken as it
// comes, not lowest first once both wait.
TEST_F(StopSignalTest, TwoSignalsAtConsecutiveStepsNameTheFirst)
{
    const fs::path out = s_folder->path() / "pair.out";
    // The update's steps follow each other closely: it is signalled at several of them.
    const struct {
        std::vector<std::string> command;
        SignalPair signals;
        int step; // the first signal's
    } writers[] = {
        {{VNT_VOLUME, "label", m_root.string(), "Night"}, {SIGINT, SIGHUP, "SIGINT"}, 1},
        {{VNT_VOLUME, "label", m_root.string(), "Day"}, {SIGTERM, SIGINT, "SIGTERM"}, 2},
        {{VNT_VOLUME, "label", m_root.string(), "Dusk"}, {SIGINT, SIGHUP, "SIGINT"}, 3},
        {{VNT_VOLUME, "userdata", m_root.string(), "put", "big.bin", (s_folder->path() / "big.bin").string()},
         {SIGINT, SIGHUP, "SIGINT"}, 1},
        {{VNT_RECORD_TOOL, "--writer", "--volume", m_root.string(), s_stream.string()}, {SIGTERM, SIGHUP, "SIGTERM"},
         1},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.command[1] + " " + writer.signals.name + " at step " + std::to_string(writer.step));
        m_sent = m_secondSent = false;
        const int status = runPaused(writer.command, out, [this, &writer](int stop) {
            if (stop != writer.step && stop != writer.step + 1)
                return;
            const bool first = stop == writer.step;
            ::kill(m_child, first ? writer.signals.first : writer.signals.second);
            if (first)
                m_sent = true;
            else
                m_secondSent = true;
        });
        EXPECT_TRUE(m_sent && m_secondSent);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + writer.signals.first) << status;
        const std::string line = lastLine(out);
        EXPECT_TRUE(line.find(std::string("despite ") + writer.signals.name + ")") != std::string::npos ||
                    line.find(std::string("stopped by ") + writer.signals.name) != std::string::npos)
            << line;
        expectClean();
    }
}

// A recording or a put from a FIFO that no writer has opened yet takes the volume only once the
// first byte is there: meanwhile another process labels the volume at once, and a signal ends the
// wait with the tool's line, nothing changed.
TEST_F(StopSignalTest, AFifoNotYetStartedHoldsNothing)
{
    const std::string stream = support::e2eRead(s_stream);
    const std::string big = support::e2eRead(s_folder->path() / "big.bin");
    const fs::path in = s_folder->path() / "late.fifo";
    const fs::path out = s_folder->path() / "late.out";
    const struct {
        std::vector<std::string> command;
        const std::string& bytes;
        const char* done;
    } readers[] = {
        {{VNT_RECORD_TOOL, "--writer", "--volume", m_root.string(), in.string()}, stream,
         "result=0x00000000 repair=0 truncate=0 clip=C0001"},
        {{VNT_VOLUME, "userdata", m_root.string(), "put", "late.bin", in.string()}, big, "result=0x00000000 repair=0"},
    };
    int labels = 0;
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.command[1]);
        fs::remove(in);
        ASSERT_EQ(::mkfifo(in.c_str(), 0600), 0);
        std::thread feeder;
        const int status = runPaused(reader.command, out, [](int) {}, [&](pid_t child) {
            while (!holdsOpen(child, fs::canonical(in)) && !ended(child))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::string label = "Late " + std::to_string(++labels);
            EXPECT_EQ(support::shellOutput("VNT_WRITER_WAIT_MS=0 " + std::string(VNT_VOLUME) + " label " +
                                           support::e2eQuoted(m_root) + " " + support::e2eQuoted(label) + " 2>&1"),
                      "result=0x00000000 repair=0\n");
            EXPECT_NE(support::e2eRead(m_root / "KESTO/DISCMETA.XML").find(label), std::string::npos);
            // Fed on a thread of its own: the reader stops before its steps until this one lets it go.
            feeder = std::thread([&in, &reader] {
                std::ofstream(in, std::ios::binary) << reader.bytes;
            });
        });
        if (feeder.joinable())
            feeder.join();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(lastLine(out), reader.done);
    }
    EXPECT_EQ(support::e2eRead(m_root / "KESTO/USERDATA/late.bin"), big);

    // A signal while it waits for the first byte ends the wait with the line, nothing changed.
    const std::string index = support::e2eRead(m_root / "KESTO/INDEX.XML");
    const std::string free = recordable(m_root);
    const std::vector<std::string> waiters[] = {
        {VNT_RECORD_TOOL, "--writer", "--volume", m_root.string(), in.string()},
        {VNT_VOLUME, "userdata", m_root.string(), "put", "never.bin", in.string()},
    };
    for (const auto& command : waiters) {
        SCOPED_TRACE(command[1]);
        fs::remove(in);
        ASSERT_EQ(::mkfifo(in.c_str(), 0600), 0);
        const int status = runPaused(command, out, [](int) {}, [&](pid_t child) {
            while (!holdsOpen(child, fs::canonical(in)) && !ended(child))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::kill(child, SIGHUP);
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGHUP) << status;
        EXPECT_EQ(lastLine(out).rfind("result=0x8B000006 (API call was denied: stopped by SIGHUP, nothing is changed) "
                                      "repair=0", 0),
                  0u)
            << support::e2eRead(out);
    }
    EXPECT_EQ(support::e2eRead(m_root / "KESTO/INDEX.XML"), index);
    EXPECT_FALSE(fs::exists(m_root / "KESTO/USERDATA/never.bin"));
    EXPECT_EQ(recordable(m_root), free);
    expectClean();
}

// A signal the tool was started ignoring (SIGHUP under nohup, SIGINT in a shell's background job)
// stops nothing: sent as a recording or a put writes and at each step of theirs (a recording's last
// ones too) and of an update, each runs to its end and exits 0.
TEST_F(StopSignalTest, ASignalStartedIgnoredStopsNothing)
{
    const std::string stream = support::e2eRead(s_stream);
    const std::string big = support::e2eRead(s_folder->path() / "big.bin");
    const fs::path out = s_folder->path() / "ignored.out";
    const fs::path in = s_folder->path() / "ignored.fifo";
    const auto expectDone = [&out](int status, const std::string& line) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(lastLine(out), line);
    };
    int clips = 0;
    for (const SignalPair& pair : kSignalPairs) {
        SCOPED_TRACE(pair.name);
        m_ignored = pair.first;
        expectDone(runFed({VNT_RECORD_TOOL, "--writer", "--volume", m_root.string(), in.string()}, out, in, stream,
                          stream.size() * 3 / 4, pair.first, 0),
                   "result=0x00000000 repair=0 truncate=0 clip=C000" + std::to_string(++clips));
        expectDone(runFed({VNT_VOLUME, "userdata", m_root.string(), "put", "big.bin", in.string()}, out, in, big,
                          big.size() / 2, pair.first, 0),
                   "result=0x00000000 repair=0");
        EXPECT_TRUE(support::e2eRead(m_root / "KESTO/USERDATA/big.bin") == big);
        const std::string label = std::string("Night ") + pair.name;
        expectDone(runPaused({VNT_VOLUME, "label", m_root.string(), label}, out,
                             [this, &pair](int) { ::kill(m_child, pair.first); }),
                   "result=0x00000000 repair=0");
        EXPECT_NE(support::e2eRead(m_root / "KESTO/DISCMETA.XML").find(label), std::string::npos);
    }
    m_ignored = 0;
    expectClean();
}

} // namespace
