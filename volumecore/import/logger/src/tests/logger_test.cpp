// Logger through the real log4cxx: line layout, level filter from the settings file, callback
// replacement, concurrent lines, log-file names, old-log clean-up and the lock file.
#include <OSKOCOREAPI/LogFileManager.h>
#include <OSKOCOREAPI/OSKOLogger.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <boost/format/exceptions.hpp>
#include <platform/forkguard.h>
#include <platform/fsctl.h>
#include <platform/plist.h>
#include <platform_testing/child_process.h>
#include <logger_testing/ThreadEnd.h>

using namespace OSKOLogger;

namespace {

// The settings file of this process, named before the logger reads it.
const std::string& settingsPath()
{
    static const std::string path = "/tmp/oskocore_logger_test_" + std::to_string(getpid()) + ".plist";
    return path;
}

const bool settingsNamed = [] {
    setenv(platform::kSettingsPathVariable, settingsPath().c_str(), 1);
    return true;
}();

struct TempDir {
    std::string path;
    TempDir()
    {
        char name[] = "/tmp/oskocore_logger_XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// Rewrites the settings file and makes the logger read it again.
void useSettings(const std::string& entries)
{
    std::ofstream(settingsPath()) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                  << entries << "</dict></plist>\n";
    LogFileManager::getInstance()->init();
}

struct Collector {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::function<void(std::string)> callback()
    {
        return [this](std::string line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(std::move(line));
        };
    }
};

class Logger : public ::testing::Test {
protected:
    void SetUp() override
    {
        useSettings("<key>LogLevel</key><integer>1</integer>");
        setLoggerCallBack(collector.callback());
    }
    void TearDown() override
    {
        setLoggerCallBack(nullptr);
        std::remove(settingsPath().c_str());
    }
    Collector collector;
};

// Splits "[L] [hh:mm:ss:mmm.000] rest" into the letter and the rest; false for another shape.
bool splitLine(const std::string& line, char& letter, std::string& rest)
{
    const std::string shape = "[?] [dd:dd:dd:ddd.000] ";
    if (line.size() < shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '?')
            letter = line[i];
        else if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i])
            return false;
    }
    rest = line.substr(shape.size());
    return true;
}

// Runs body in a forked child that exits with its answer: false too when the child hangs (killed).
bool inChild(const std::function<bool()>& body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body() ? 0 : 1);
    return pid > 0 && platform_testing::exitedCleanWithin(pid);
}

// Forks a child that exits at once and reaps it: false when either fails.
bool forkAndReap()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    return pid > 0 && platform_testing::exitedCleanWithin(pid);
}

std::string pidText()
{
    return "PID:" + std::to_string(getpid()) + " ";
}

} // namespace

TEST_F(Logger, LibraryLineLayout)
{
    WriteLog(1, LOG_LEVEL_INFO, 0, L"/src/Example", "void Example::run()", 120, L"started");
    ASSERT_EQ(collector.lines.size(), 1u);
    char letter = 0;
    std::string rest;
    ASSERT_TRUE(splitLine(collector.lines[0], letter, rest)) << collector.lines[0];
    EXPECT_EQ(letter, 'I');
    EXPECT_EQ(rest, pidText() + "Example:120 void Example::run()() started");
}

TEST_F(Logger, LineTable)
{
    const std::string pid = pidText();
    struct Row {
        LOG_LEVEL level;
        const wchar_t* file;
        const char* function;
        int line;
        const wchar_t* format;
        std::string expected; // after the time
    } const rows[] = {
        {LOG_LEVEL_USEROP_FINISHED, nullptr, nullptr, 0, L"Closing the file finished. %ls", "Closing the file finished. A01.MXF"},
        {LOG_LEVEL_USEROP_STOPPED, nullptr, nullptr, 0, L"two\nlines\r\n", "two lines"},
        {LOG_LEVEL_USEROP_FAILED, nullptr, nullptr, 0, L"%hs", "caf\xc3\xa9"},
        {LOG_LEVEL_WARNING, L"/a/b.cpp", nullptr, 0, L"m", pid + "b.cpp m"},
        {LOG_LEVEL_ERROR, L"plain.cpp", "f", 7, L"m", pid + "plain.cpp:7 f() m"},
        {9, nullptr, nullptr, 3, L"m", pid + ":3 m"},
    };
    const char letters[] = {'1', '2', '3', 'W', 'E', '?'};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.expected);
        collector.lines.clear();
        if (row.level == LOG_LEVEL_USEROP_FINISHED)
            WriteLog(1, row.level, 1, row.file, row.function, row.line, row.format, L"A01.MXF");
        else if (row.level == LOG_LEVEL_USEROP_FAILED)
            WriteLog(1, row.level, 1, row.file, row.function, row.line, row.format, "caf\xc3\xa9");
        else
            WriteLog(1, row.level, 0, row.file, row.function, row.line, row.format);
        ASSERT_EQ(collector.lines.size(), 1u);
        char letter = 0;
        std::string rest;
        ASSERT_TRUE(splitLine(collector.lines[0], letter, rest)) << collector.lines[0];
        EXPECT_EQ(letter, letters[i]);
        EXPECT_EQ(rest, row.expected);
    }
}

TEST_F(Logger, DriveLetterOnLibraryLinesOnly)
{
    setDriveLetter(L"E");
    WriteLog(1, LOG_LEVEL_INFO, 0, L"x.cpp", "f", 1, L"m");
    WriteLog(1, LOG_LEVEL_USEROP_FINISHED, 1, nullptr, nullptr, 0, L"u");
    setDriveLetter(L"");
    ASSERT_EQ(collector.lines.size(), 2u);
    EXPECT_NE(collector.lines[0].find("x.cpp:1 f() DRV[E:] m"), std::string::npos) << collector.lines[0];
    EXPECT_EQ(collector.lines[1].find("DRV"), std::string::npos);
}

TEST_F(Logger, LevelFilterFromSettings)
{
    struct Row {
        std::string entries;
        std::size_t debugLines, infoLines;
    } const rows[] = {
        {"<key>LogLevel</key><integer>0</integer>", 0, 0},
        {"<key>LogLevel</key><integer>1</integer>", 0, 1},
        {"<key>LogLevel</key><integer>2</integer>", 1, 1},
        {"<key>LogLevel</key><integer>3</integer>", 0, 1},  // ignored: the default stays
        {"<key>LogLevel</key><string>2</string>", 0, 1},    // not an integer: absent
        {"", 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entries);
        useSettings(row.entries);
        collector.lines.clear();
        WriteLog(2, LOG_LEVEL_DEBUG, 0, L"f", nullptr, 1, L"debug");
        EXPECT_EQ(collector.lines.size(), row.debugLines);
        collector.lines.clear();
        WriteLog(1, LOG_LEVEL_INFO, 0, L"f", nullptr, 1, L"info");
        EXPECT_EQ(collector.lines.size(), row.infoLines);
    }
}

TEST_F(Logger, SecondCallbackReplacesFirst)
{
    Collector second;
    setLoggerCallBack(second.callback());
    WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"one");
    EXPECT_TRUE(collector.lines.empty());
    ASSERT_EQ(second.lines.size(), 1u);
    setLoggerCallBack(collector.callback());
    WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"two");
    EXPECT_EQ(second.lines.size(), 1u);
    EXPECT_EQ(collector.lines.size(), 1u);
}

TEST_F(Logger, FourThreadsDeliverWholeLinesOnce)
{
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                WriteLog(1, LOG_LEVEL_INFO, 0, L"/t/thread.cpp", "run", t + 1, L"message %d-%d %ls", t, i,
                         std::wstring(100, L'x').c_str());
        });
    for (auto& thread : threads)
        thread.join();
    ASSERT_EQ(collector.lines.size(), 4u * kLines);
    std::vector<std::string> seen;
    for (const std::string& line : collector.lines) {
        char letter = 0;
        std::string rest;
        ASSERT_TRUE(splitLine(line, letter, rest)) << line;
        std::istringstream in(rest);
        std::string pid, place, function, word, id, xs;
        in >> pid >> place >> function >> word >> id >> xs;
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(id.c_str(), "%d-%d", &t, &i), 2) << line;
        EXPECT_EQ(rest, pidText() + "thread.cpp:" + std::to_string(t + 1) + " run() message " + id + " "
                            + std::string(100, 'x'));
        seen.push_back(id);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

// A callback may fork: it runs outside every lock that a fork takes, a line logged while the thread
// holds one of them reaching it once the thread let the last one go.
TEST_F(Logger, ACallbackMayFork)
{
    static platform::ForkKeptMutex held(platform::ForkRank::UserDataSection);
    for (const bool underLock : {false, true}) {
        SCOPED_TRACE(underLock ? "logged under a lock kept for forks" : "logged");
        EXPECT_TRUE(inChild([underLock] {
            int forked = 0;
            bool reaped = true;
            setLoggerCallBack([&](std::string) {
                reaped = forkAndReap() && reaped;
                ++forked;
            });
            bool handedLate = true;
            for (int i = 0; i < 20; ++i) {
                if (underLock)
                    held.lock();
                const int before = forked;
                WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"line %d", i);
                if (underLock) {
                    handedLate = handedLate && forked == before;
                    held.unlock();
                }
            }
            setLoggerCallBack(nullptr);
            return reaped && handedLate && forked == 20;
        }));
    }
}

// A callback that calls into the libraries while another thread forks: no order of locks between
// the two deadlocks.
TEST_F(Logger, ACallbackMayCallTheLibrariesWhileAnotherThreadForks)
{
    EXPECT_TRUE(inChild([] {
        std::atomic<int> called{0};
        setLoggerCallBack([&called](std::string) {
            for (int i = 0; i < 20; ++i)
                platform::fsctl("/", 0, nullptr, 0);
            ++called;
        });
        constexpr int kRounds = 100;
        std::thread logging([] {
            for (int i = 0; i < kRounds; ++i)
                WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"line %d", i);
        });
        bool reaped = true;
        for (int i = 0; i < kRounds; ++i)
            reaped = forkAndReap() && reaped;
        logging.join();
        setLoggerCallBack(nullptr);
        return reaped && called == kRounds;
    }));
}

// A host that counts lines without a lock of its own, as calls that never overlap allow: four
// threads log at once through a callback that takes its time.
TEST_F(Logger, CallbackCallsNeverOverlap)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        int counted = 0;
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        setLoggerCallBack([&](std::string) {
            if (++inside > 1)
                overlapped = true;
            const int before = counted;
            ::usleep(200);
            counted = before + 1;
            --inside;
        });
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([] {
                for (int i = 0; i < 100; ++i)
                    WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"line %d", i);
            });
        for (auto& thread : threads)
            thread.join();
        setLoggerCallBack(nullptr);
        EXPECT_EQ(counted, 400);
        EXPECT_FALSE(overlapped);
    }
}

// A callback replaces itself from inside, on its first call, while three threads log: the lines
// they held for it then reach the second callback. Each line reaches one of the two, none reaches
// the first once the replacement returned, and no two calls overlap.
TEST_F(Logger, ACallbackReplacedFromInsideLosesNoLine)
{
    constexpr int kThreads = 3;
    constexpr int kLines = 20;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> started{0};
        std::atomic<int> inside{0};
        std::atomic<int> handed{0};
        std::atomic<bool> overlapped{false};
        std::atomic<bool> replaced{false};
        std::atomic<bool> firstCalledLate{false};
        const auto enter = [&] {
            if (++inside > 1)
                overlapped = true;
            ++handed;
        };
        const std::function<void(std::string)> second = [&](std::string) {
            enter();
            --inside;
        };
        setLoggerCallBack([&](std::string) {
            enter();
            if (replaced) {
                firstCalledLate = true;
            } else {
                // The other threads take their lines for this callback and wait for their turn.
                for (int polls = 0; polls < 10000 && started < kThreads; ++polls)
                    ::usleep(1000);
                ::usleep(2000);
                setLoggerCallBack(second);
                replaced = true;
            }
            --inside;
        });
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&started] {
                ++started;
                for (int i = 0; i < kLines; ++i)
                    WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"line %d", i);
            });
        for (auto& thread : threads)
            thread.join();
        setLoggerCallBack(nullptr);
        EXPECT_EQ(handed, kThreads * kLines);
        EXPECT_FALSE(firstCalledLate);
        EXPECT_FALSE(overlapped);
    }
}

// Lines logged under a lock kept for forks wait for its release; the callback they were taken for
// is replaced before their turn, from inside it or by the thread still holding the lock: they reach
// the new callback.
TEST_F(Logger, LinesHeldByTheReplacingThreadReachTheNewCallback)
{
    static platform::ForkKeptMutex held(platform::ForkRank::UserDataSection);
    for (const bool fromInside : {true, false}) {
        SCOPED_TRACE(fromInside ? "replaced from inside the callback" : "replaced under the lock");
        Collector second;
        int first = 0;
        setLoggerCallBack([&](std::string) {
            ++first;
            if (fromInside)
                setLoggerCallBack(second.callback());
        });
        held.lock();
        WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"one");
        WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"two");
        if (!fromInside)
            setLoggerCallBack(second.callback());
        held.unlock();
        EXPECT_EQ(first, fromInside ? 1 : 0);
        EXPECT_EQ(second.lines.size(), fromInside ? 1u : 2u);
        EXPECT_TRUE(!second.lines.empty() && second.lines.back().find("two") != std::string::npos);
    }
}

// Another thread holds a line under a lock kept for forks and keeps the lock while it waits (as
// across a wait for another process's lock on a volume): a replacement of the callback returns
// without waiting for that thread, and the line reaches the callback installed when its turn comes.
TEST_F(Logger, AReplacementDoesNotWaitForLinesHeldByAnotherThread)
{
    static platform::ForkKeptMutex held(platform::ForkRank::UserDataSection);
    for (const bool installsOne : {false, true}) {
        SCOPED_TRACE(installsOne ? "replaced by another callback" : "replaced by none");
        std::atomic<int> first{0};
        Collector second;
        setLoggerCallBack([&first](std::string) { ++first; });
        std::promise<void> logged, release;
        std::thread holder([&] {
            const std::lock_guard<platform::ForkKeptMutex> lock(held);
            WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"held");
            logged.set_value();
            release.get_future().wait();
        });
        logged.get_future().wait();
        auto replaced = std::async(std::launch::async, [&] {
            setLoggerCallBack(installsOne ? second.callback() : nullptr);
        });
        const bool returned = replaced.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        release.set_value();
        holder.join();
        replaced.wait();
        EXPECT_TRUE(returned) << "the replacement waited for the lock's holder";
        EXPECT_EQ(first, 0);
        EXPECT_EQ(second.lines.size(), installsOne ? 1u : 0u);
        setLoggerCallBack(nullptr);
    }
}

// Four threads log through a callback that sleeps, so that one of them is nearly always in it
// while the others wait for their turn. A fork from inside the callback: the child's thread leaves
// the callback and has its next line handed over. A fork from another thread: the child has its
// lines handed over although a thread of the parent was in the callback.
bool forkFromInsideTheCallback()
{
    static bool forkedChild = false;
    std::atomic<bool> stop{false};
    bool reaped = true;
    int childLines = 0;
    setLoggerCallBack([&](std::string line) {
        if (forkedChild) {
            ++childLines;
            return;
        }
        if (line.find("fork here") == std::string::npos) {
            ::usleep(200);
            return;
        }
        const pid_t pid = platform_testing::forkWhileOthersSleep();
        if (pid == 0) {
            forkedChild = true;
            return;
        }
        reaped = pid > 0 && platform_testing::exitedCleanWithin(pid, 20) && reaped;
    });
    std::vector<std::thread> others;
    for (int t = 0; t < 3; ++t)
        others.emplace_back([&stop] {
            while (!stop)
                WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"beside");
        });
    for (int i = 0; i < 5 && reaped; ++i) {
        WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"fork here %d", i);
        if (forkedChild) {
            WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"in the child");
            ::_exit(childLines == 1 ? 0 : 1);
        }
    }
    stop = true;
    for (auto& thread : others)
        thread.join();
    setLoggerCallBack(nullptr);
    return reaped;
}

bool forkBesideACallbackInUse()
{
    std::atomic<bool> stop{false};
    std::atomic<bool> inside{false};
    setLoggerCallBack([&inside](std::string) {
        inside = true;
        ::usleep(2000);
        inside = false;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&stop] {
            while (!stop)
                WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"beside");
        });
    bool reaped = true;
    for (int i = 0; i < 5; ++i) {
        for (int polls = 0; polls < 10000 && !(inside && platform_testing::otherThreadsAsleep()); ++polls)
            ::usleep(1000);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            int lines = 0;
            setLoggerCallBack([&lines](std::string) { ++lines; });
            WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"in the child");
            ::_exit(lines == 1 ? 0 : 1);
        }
        // Within the bound of this process's own wait, so that a child that hangs is not left behind.
        reaped = pid > 0 && platform_testing::exitedCleanWithin(pid, 20);
        if (!reaped)
            break;
    }
    stop = true;
    for (auto& thread : threads)
        thread.join();
    setLoggerCallBack(nullptr);
    return reaped;
}

TEST_F(Logger, AForkBesideTheCallbacksTurn)
{
    EXPECT_TRUE(inChild(forkFromInsideTheCallback)) << "a fork from inside the callback";
    EXPECT_TRUE(inChild(forkBesideACallbackInUse)) << "a fork beside another thread's callback";
}

// What a thread whose callback ends it returns when it was not ended.
int g_notEnded = 0;

void* logEndHere(void*)
{
    WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"end here");
    return &g_notEnded;
}

// The callback's thread ends in it on the line "end here" that body logs: the thread ends, the
// process goes on, the next line reaches the callback and a replacement does not wait for the
// thread that ended.
bool threadEndsInTheCallback(bool cancelled, void* (*body)(void*) = logEndHere)
{
    static std::atomic<bool> inCallback{false};
    std::vector<std::string> handed;
    setLoggerCallBack([&handed, cancelled](std::string line) {
        if (line.find("end here") == std::string::npos) {
            handed.push_back(line);
            return;
        }
        logger_testing::endThisThread(cancelled, inCallback);
    });
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, body, nullptr) != 0)
        return false;
    if (cancelled) {
        while (!inCallback)
            ::usleep(1000);
        ::pthread_cancel(thread);
    }
    void* result = &g_notEnded;
    ::pthread_join(thread, &result);
    WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"after");
    setLoggerCallBack(nullptr);
    return result == (cancelled ? PTHREAD_CANCELED : nullptr) && handed.size() == 1
           && handed[0].find("after") != std::string::npos;
}

TEST_F(Logger, ACallbacksThreadMayEndInIt)
{
    for (const bool cancelled : {false, true})
        for (int run = 0; run < 5; ++run)
            EXPECT_TRUE(inChild([cancelled] { return threadEndsInTheCallback(cancelled); }))
                << (cancelled ? "cancelled" : "pthread_exit") << ", run " << run;
}

// A library lock as the volume's and the writers' are: no line may reach the callback while a
// thread holds it. Taken in the call below only on this test's own threads.
std::atomic<bool> g_libraryLockHeld{false};

// An exported call: it logs under the library lock, from a nested call and, when told, throws
// through the hand-over's handlers as the writers' methods do.
int exportedCall(bool throws)
try {
    LibraryCall call;
    g_libraryLockHeld = true;
    WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"one");
    {
        LibraryCall inner;
        WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"two");
        inner.returns();
    }
    WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"three");
    g_libraryLockHeld = false;
    if (throws)
        throw std::runtime_error("refused");
    return call.returns(7);
}
OSKOLOGGER_HAND_OVER_ON_THROW

// The lines of a call reach the callback once its outermost call returns or throws, in order, on
// its thread, none while the library's lock is held; the callback may call the library itself (an
// outer call of its own, whose lines it does not get back).
TEST_F(Logger, LinesOfACallReachTheCallbackAsItLeaves)
{
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "throws" : "returns");
        std::vector<std::string> handed;
        bool underLock = false;
        int nested = 0;
        setLoggerCallBack([&](std::string line) {
            underLock = underLock || g_libraryLockHeld;
            handed.push_back(line.substr(line.rfind(' ') + 1));
            nested += exportedCall(false) == 7;
        });
        bool thrown = false;
        std::size_t handedBeforeTheCaller = 0;
        try {
            EXPECT_EQ(exportedCall(throws), 7);
        } catch (const std::runtime_error&) {
            thrown = true;
            handedBeforeTheCaller = handed.size();
        }
        setLoggerCallBack(nullptr);
        EXPECT_EQ(thrown, throws);
        EXPECT_FALSE(underLock);
        EXPECT_EQ(handed, (std::vector<std::string>{"one", "two", "three"}));
        EXPECT_EQ(nested, 3);
        if (throws) {
            EXPECT_EQ(handedBeforeTheCaller, 3u);
        }
    }
}

// Lines logged from a destructor or under a catch-all of the library, inside a call: the callback
// ends its thread (pthread_exit, cancellation) on them, which it could not do there. They reach it
// as the call returns; the thread ends, the process goes on.
void* endHereInATeardown(void*)
{
    struct Teardown {
        ~Teardown() { WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"end here"); }
    };
    LibraryCall call;
    {
        const Teardown teardown;
    }
    call.returns();
    return &g_notEnded;
}

void* endHereUnderACatchAll(void*)
{
    LibraryCall call;
    try {
        WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"end here");
    } catch (...) {
    }
    call.returns();
    return &g_notEnded;
}

TEST_F(Logger, ACallbacksThreadMayEndOnALineOfATeardownOrACatchAll)
{
    for (const bool fromCatchAll : {false, true})
        for (const bool cancelled : {false, true})
            EXPECT_TRUE(inChild([=] {
                return threadEndsInTheCallback(cancelled, fromCatchAll ? endHereUnderACatchAll : endHereInATeardown);
            })) << (fromCatchAll ? "catch-all, " : "destructor, ") << (cancelled ? "cancelled" : "pthread_exit");
}

TEST_F(Logger, LongLinesAreCutTo4096)
{
    const std::string function(5000, 'f');
    WriteLog(1, LOG_LEVEL_INFO, 0, L"a.cpp", function.c_str(), 1, L"never %ls", L"shown");
    const std::wstring message(10000, L'm');
    WriteLog(1, LOG_LEVEL_INFO, 0, L"a.cpp", "g", 1, L"%ls", message.c_str());
    ASSERT_EQ(collector.lines.size(), 2u);
    EXPECT_EQ(collector.lines[0].size(), 4096u);
    EXPECT_EQ(collector.lines[0].find("never"), std::string::npos);
    EXPECT_EQ(collector.lines[0].back(), 'f');
    EXPECT_EQ(collector.lines[1].size(), 4096u);
    EXPECT_EQ(collector.lines[1].back(), 'm');
    EXPECT_NE(collector.lines[1].find("a.cpp:1 g() mmm"), std::string::npos);
}

TEST_F(Logger, UnformattableMessageLeavesTheHeader)
{
    WriteLog(1, LOG_LEVEL_INFO, 0, L"a.cpp", "g", 1, L"bad %hs", "\xff\xfe");
    ASSERT_EQ(collector.lines.size(), 1u);
    char letter = 0;
    std::string rest;
    ASSERT_TRUE(splitLine(collector.lines[0], letter, rest));
    EXPECT_EQ(rest, pidText() + "a.cpp:1 g()");
}

TEST(LoggerCategory, FixedOnceTheLoggerExists)
{
    (void)LogFileManager::getInstance();
    const TARGET_MODULE before = getCategory();
    setCategory(before + 2);
    EXPECT_EQ(getCategory(), before);
}

TEST(LoggerDeathTest, CategoryBeforeTheFirstLineAndDisable)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setCategory(2);
            const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
            const auto name = LogFileManager::FileInfo(now, 0).fileName;
            int lines = 0;
            setLoggerCallBack([&lines](std::string) { ++lines; });
            WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"a");
            DisableLogger();
            WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"b");
            std::exit(name.rfind("UTILITY_", 0) == 0 && lines == 1 ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}

// A host that configured nothing and set no callback: lines go nowhere, and log4cxx says nothing about
// that on standard error (nor does anything reach standard output).
TEST(LoggerDeathTest, AnUnconfiguredHostHearsNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fflush(nullptr);
            const int out = dup(STDOUT_FILENO);
            int pipeFds[2];
            if (out < 0 || pipe(pipeFds) != 0 || dup2(pipeFds[1], STDOUT_FILENO) < 0)
                std::_Exit(2);
            WriteLog(1, LOG_LEVEL_ERROR, 0, L"/src/Host", "run", 3, L"unheard %d", 1);
            WriteLog(1, LOG_LEVEL_INFO, 1, nullptr, nullptr, 0, L"unheard too");
            std::fflush(nullptr);
            std::cerr.flush();
            dup2(out, STDOUT_FILENO);
            close(pipeFds[1]);
            char byte = 0;
            std::_Exit(read(pipeFds[0], &byte, 1) == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^$");
}

// In a process whose logger is not made yet: another process holds the lock file of the clean-up
// of old logs while a thread's first line waits for it; a fork of another thread meanwhile returns
// while that process still holds it.
bool forkBesideTheCleanUpWait()
{
    const int made = ExclusiveLockWithFile::openLockFile(LockFilePath);
    struct stat info {};
    if (made < 0 || ::fstat(made, &info) != 0)
        return false;
    ::close(made);
    platform_testing::FlockHolder holder(LockFilePath);
    if (!holder.holding())
        return false;
    std::thread first([] { WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"first"); });
    for (int polls = 0; polls < 10000 && !platform_testing::flockWaitedFor(info.st_ino); ++polls)
        ::usleep(1000);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // The holder has not let go: the fork did not wait for it.
    const bool stillHeld = holder.stillHolds();
    const bool ended = platform_testing::exitedCleanWithin(child);
    const bool released = holder.release();
    first.join();
    return released && stillHeld && ended;
}

TEST(LoggerDeathTest, AForkDoesNotWaitForAnotherProcesssCleanUpOfOldLogs)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(forkBesideTheCleanUpWait() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(LogFileNames, ParseTable)
{
    (void)LogFileManager::getInstance();
    const std::string p = LogFileManager::getInstance()->logPrefix();
    struct Row {
        std::string name;
        bool valid;
        std::string date;
        unsigned counter;
    } const rows[] = {
        {p + "20240315.log", true, "20240315", 0},
        {p + "20240315_2.log", true, "20240315", 2},
        {p + "20240315x17.log", true, "20240315", 17},
        {"dir\\" + p + "20240315_3.log", true, "20240315", 3},
        {p + "20240315_1.log", false, "", 0},
        {p + "20240315_02.log", false, "", 0},
        {p + "20240315_.log", false, "", 0},
        {p + "20240315_2a.log", false, "", 0},
        {p + "20240315_99999999999.log", false, "", 0},
        {p + "2024031.log", false, "", 0},
        {p + "2024031a.log", false, "", 0},
        {"OTHER_20240315.log", false, "", 0},
        {p + "20240315.txt", false, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const LogFileManager::FileInfo info(row.name);
        EXPECT_EQ(info.valid, row.valid);
        if (row.valid) {
            EXPECT_EQ(info.date, row.date);
            EXPECT_EQ(info.counter, row.counter);
        }
    }
    const LogFileManager::FileInfo a(p + "20240315_2.log"), b(p + "20240315.log"), c(p + "20240101_9.log");
    EXPECT_TRUE(c < b);
    EXPECT_TRUE(b < a);
    EXPECT_TRUE(b == LogFileManager::FileInfo("x\\" + p + "20240315.log"));
}

class LogFolder : public Logger {
protected:
    TempDir dir;
    std::string folder() const { return dir.path + "/"; }
    void touch(const std::string& name, std::size_t bytes = 0)
    {
        std::ofstream(folder() + name) << std::string(bytes, 'x');
    }
    bool exists(const std::string& name) const { return access((folder() + name).c_str(), F_OK) == 0; }
};

TEST_F(LogFolder, CleanUpRemovesOnlyTheOldestParsedFiles)
{
    useSettings("<key>LogFolder</key><string>" + dir.path + "</string><key>MaxLogFileNum</key><integer>32</integer>");
    EXPECT_EQ(LogFileManager::getInstance()->logFolder(), folder());
    const std::string p = LogFileManager::getInstance()->logPrefix();
    touch(p + "20240101_3.log");
    touch(p + "20240101_2.log"); // the oldest: lowest counter among the oldest date... after the plain one
    touch(p + "20240101.log");
    for (int day = 1; day <= 30; ++day) {
        char name[64];
        std::snprintf(name, sizeof name, "%s202402%02d.log", p.c_str(), day);
        touch(name);
    }
    const char* const strays[] = {"20240101_1.log", "20240101_01.log", "2023123.log"};
    for (const char* stray : strays)
        touch(p + stray);
    touch("OTHER_20230101.log");
    mkdir((folder() + p + "20230101.log").c_str(), 0755);

    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    LogFileManager::getInstance()->delOldLog(now);
    EXPECT_FALSE(exists(p + "20240101.log"));
    EXPECT_TRUE(exists(p + "20240101_2.log"));
    EXPECT_TRUE(exists(p + "20240101_3.log"));
    for (const char* stray : strays)
        EXPECT_TRUE(exists(p + stray)) << stray;
    EXPECT_TRUE(exists("OTHER_20230101.log"));
    EXPECT_TRUE(exists(p + "20230101.log"));
    LogFileManager::getInstance()->delOldLog(now); // 32 left: nothing more
    EXPECT_TRUE(exists(p + "20240101_2.log"));
}

TEST_F(LogFolder, FileToWriteFollowsSizeLimit)
{
    useSettings("<key>LogFolder</key><string>" + folder() + "</string><key>MaxLogFileSize</key><integer>10</integer>");
    auto& manager = *LogFileManager::getInstance();
    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    const LogFileManager::FileInfo plain(now, 0);
    EXPECT_EQ(manager.getLogFileInfo(now).fileName, plain.fileName);
    touch(plain.fileName, 11);
    EXPECT_EQ(manager.getLogFileInfo(now).counter, 2u);
    touch(LogFileManager::FileInfo(now, 2).fileName, 11);
    EXPECT_EQ(manager.getLogFileInfo(now).counter, 3u);
    EXPECT_TRUE(manager.checkLogFileSize(folder() + "missing.log"));
}

TEST_F(LogFolder, FileAppenderWritesUtf8Lines)
{
    auto& manager = *LogFileManager::getInstance();
    const std::string path = folder() + "out.log";
    manager.addFileAppender(path, "testFile");
    WriteLog(1, LOG_LEVEL_USEROP_FINISHED, 1, nullptr, nullptr, 0, L"caf\u00e9");
    manager.removeAppender("testFile");
    WriteLog(1, LOG_LEVEL_USEROP_FINISHED, 1, nullptr, nullptr, 0, L"after");
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char letter = 0;
    std::string rest;
    ASSERT_TRUE(splitLine(content, letter, rest)) << content;
    EXPECT_EQ(letter, '1');
    EXPECT_EQ(rest, "caf\xc3\xa9\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWOTH, 0u);

    const std::wstring first = manager.getWriteFirstLine(
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
    EXPECT_EQ(first.size(), std::wstring(L"#Date=2024/01/01, Source=OSKOUserAgent, Version=").size());
    EXPECT_EQ(first.rfind(L"#Date=", 0), 0u);
    EXPECT_EQ(first.substr(16), L", Source=OSKOUserAgent, Version=");
}

// An exception the callback throws stops at the library, which writes that the callback failed to
// its other appenders (a log file); the callback gets the next line and not that one.
TEST_F(LogFolder, ACallbacksExceptionIsLogged)
{
    struct Row {
        std::function<void()> fail;
        std::string logged;
    } const rows[] = {
        {[] { throw std::runtime_error("host is full"); }, "The log callback failed: host is full"},
        {[] { throw 7; }, "The log callback failed: an exception that is no std::exception"},
    };
    auto& manager = *LogFileManager::getInstance();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.logged);
        const std::string path = folder() + "failures.log";
        std::remove(path.c_str());
        manager.addFileAppender(path, "failures");
        std::vector<std::string> handed;
        setLoggerCallBack([&](std::string line) {
            if (line.find("fail here") != std::string::npos)
                row.fail();
            handed.push_back(line);
        });
        WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"fail here");
        WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"after");
        setLoggerCallBack(nullptr);
        manager.removeAppender("failures");
        std::ifstream in(path);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(content.find(row.logged), std::string::npos) << content;
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_NE(handed[0].find("after"), std::string::npos);
    }
}

TEST(LockFile, LinkIsNotFollowed)
{
    TempDir dir;
    const std::string target = dir.path + "/target";
    const std::string link = dir.path + "/lock";
    std::ofstream(target) << "x";
    chmod(target.c_str(), 0600);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(ExclusiveLockWithFile::openLockFile(link.c_str()), -1);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    const std::string plain = dir.path + "/plain";
    const int fd = ExclusiveLockWithFile::openLockFile(plain.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    close(fd);
    mkdir((dir.path + "/folder").c_str(), 0700);
    EXPECT_EQ(ExclusiveLockWithFile::openLockFile((dir.path + "/folder").c_str()), -1);
}

TEST(FormatHelpers, BoostFormats)
{
    EXPECT_EQ(formatLetter(L"[%1%]", 'x'), L"[x]");
    EXPECT_EQ(formatLetter(L"[%c]", L'y'), L"[y]");
    EXPECT_EQ(formatString(L"<%s>", "\xc3\xa9"), std::wstring(L"<\u00c3\u00a9>")); // byte by byte
    EXPECT_EQ(formatString(L"<%s>", L"w"), L"<w>");
    EXPECT_EQ(formatUint32(L"%u", 4294967295u), L"4294967295");
    EXPECT_EQ(formatLong(L"%d", -5000000000L), L"-5000000000");
    EXPECT_EQ(formatInt(L"%05d", 42), L"00042");
    EXPECT_EQ(formatDate(L"%04d/%02d/%02d", 2024, 3, 5), L"2024/03/05");
    EXPECT_THROW(formatDate(L"%d", 1, 2, 3), boost::io::format_error);
}

// A thread that ends in the middle of a call (or in the callback with more lines held) takes its
// lines with it: a line to the other appenders says how many the callback missed.
TEST_F(LogFolder, LinesHeldWhenTheirThreadEndsAreCounted)
{
    auto& manager = *LogFileManager::getInstance();
    const std::string path = folder() + "ended.log";
    manager.addFileAppender(path, "ended");
    Collector handed;
    setLoggerCallBack(handed.callback());
    std::thread([] {
        LibraryCall call;
        WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"held one");
        WriteLog(1, LOG_LEVEL_INFO, 0, nullptr, nullptr, 0, L"held two");
        ::pthread_exit(nullptr);
    }).join();
    setLoggerCallBack(nullptr);
    manager.removeAppender("ended");
    std::ifstream in(path);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("held two"), std::string::npos);
    EXPECT_NE(content.find("2 lines were not handed to the log callback: their thread ended"), std::string::npos)
        << content;
    EXPECT_TRUE(handed.lines.empty());
}
