// Handle table: handles, weak ownership, refusals and the warning at destruction.
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/object_map.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <logger_testing/DebugLines.h>
#include <platform_testing/child_process.h>

using OSKOCORE::object;
using OSKOCORE::object_map;

namespace {

struct Thing : object {
    ~Thing() override = default;
};

// An object whose mutex the test holds.
struct HeldThing : object {
    std::mutex& mutex() const override { return held; }
    mutable std::mutex held;
};

// Whether the thread waits in a futex call on the word at address (its system call and first
// argument as /proc shows them).
bool waitsOnWord(pid_t thread, const void* address)
{
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long call = -1;
    std::string argument;
    in >> call >> argument;
    return call == SYS_futex && std::stoull(argument, nullptr, 16) == reinterpret_cast<std::uintptr_t>(address);
}

template <typename F>
void expectError(F&& call, long code, const std::string& message)
{
    try {
        call();
        ADD_FAILURE() << "no throw: " << message;
    } catch (const OSKOCORE::SDKException& e) {
        EXPECT_EQ(e.error(), code);
        EXPECT_EQ(std::string(e.what()).rfind(" (" + message + ") @object_map.cpp:", 0), 0u) << e.what();
    }
}

} // namespace

TEST(ObjectMap, HandlesAreIssuedOnce)
{
    object_map map;
    auto a = std::make_shared<Thing>(), b = std::make_shared<Thing>();
    EXPECT_EQ(a->handle(), -1);
    EXPECT_EQ(map.insert(a), 0);
    EXPECT_EQ(map.insert(b), 1);
    EXPECT_EQ(map.find(1), b);
    expectError([&] { map.insert(a); }, OSKO_ERROR_INTERNAL, "cannot insert an object that already has a handle");
    a.reset();
    map.erase(0);
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(b->handle(), 1);
    EXPECT_EQ(map.insert(std::make_shared<Thing>()), 2);
    map.clear();
}

TEST(ObjectMap, RefusalsAndWeakEntries)
{
    object_map map;
    expectError([&] { map.find(-1); }, OSKO_ERROR_INVALID_HANDLE, "handle not found");
    expectError([&] { map.find(7); }, OSKO_ERROR_INVALID_HANDLE, "handle not found");
    expectError([&] { map.erase(7); }, OSKO_ERROR_INVALID_HANDLE, "handle not found");

    auto held = std::make_shared<Thing>();
    const long h = map.insert(held);
    auto found = map.find(h);
    expectError([&] { map.erase(h); }, OSKO_ERROR_OPERATION_IN_PROGRESS, "handle in use");
    EXPECT_EQ(map.find(h), held);
    found.reset();
    held.reset();
    expectError([&] { map.find(h); }, OSKO_ERROR_INVALID_HANDLE, "handle specifies invalid object");
    EXPECT_EQ(map.size(), 1u);
    map.erase(h);
    EXPECT_EQ(map.size(), 0u);

    auto live = std::make_shared<Thing>();
    map.insert(live);
    map.insert(std::make_shared<Thing>()); // gone at once
    map.clean();
    EXPECT_EQ(map.size(), 1u);
    const long liveHandle = live->handle();
    expectError([&] { map.erase(liveHandle); }, OSKO_ERROR_OPERATION_IN_PROGRESS, "handle in use");
    live.reset();
    map.erase(liveHandle);
    EXPECT_TRUE(map.empty());
}

TEST(ObjectMap, WarningAtDestruction)
{
    auto a = std::make_shared<Thing>(), b = std::make_shared<Thing>(), c = std::make_shared<Thing>();
    logger_testing::Collector lines;
    testing::internal::CaptureStderr();
    {
        object_map map;
        map.insert(a);
    }
    {
        object_map map;
        map.insert(a = std::make_shared<Thing>());
        map.insert(b);
        map.insert(c);
    }
    {
        object_map map;
        map.insert(b = std::make_shared<Thing>());
        map.clear();
    }
    // The warnings are held (a destructor runs no callback) and reach the callback with the
    // thread's next call.
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_INFO, 0, L"host", nullptr, 0, L"next call");
    // The warning is a debug line of the logger; the host's error stream stays untouched.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const auto one = lines.endingWith(" Warning: 1 object was not explicitly released");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].rfind("[D] ", 0), 0u) << one[0];
    EXPECT_NE(one[0].find(" object_map.cpp:"), std::string::npos) << one[0];
    EXPECT_EQ(lines.endingWith(" Warning: 3 objects were not explicitly released").size(), 1u);
    EXPECT_EQ(lines.endingWith("not explicitly released").size(), 2u);
}

// The warning of a table torn down with objects left in it reaches the callback outside the
// destructor, where the library holds no table: the callback may use a handle table of its own,
// and its thread may end in it (in a child, bounded: a hang or an abort fails).
TEST(ObjectMap, ACallbackOfATornDownTablesWarningMayUseATableAndEndItsThread)
{
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::alarm(60);
        OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_INFO, 0, L"host", nullptr, 0, L"logger made");
        object_map own;
        std::atomic<int> warnings{0};
        OSKOLogger::setLoggerCallBack([&](std::string line) {
            long handle = 0;
            {
                const auto thing = std::make_shared<Thing>();
                handle = own.insert(thing);
            }
            own.erase(handle);
            if (line.find("not explicitly released") != std::string::npos) {
                ++warnings;
                ::pthread_exit(nullptr);
            }
        });
        pthread_t worker;
        const auto tearDown = [](void*) -> void* {
            const auto a = std::make_shared<Thing>(), b = std::make_shared<Thing>();
            {
                object_map torn;
                torn.insert(a);
                torn.insert(b);
            }
            OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_INFO, 0, L"host", nullptr, 0, L"next call");
            return nullptr;
        };
        if (::pthread_create(&worker, nullptr, tearDown, nullptr) != 0)
            ::_exit(2);
        ::pthread_join(worker, nullptr);
        OSKOLogger::setLoggerCallBack(nullptr);
        ::_exit(warnings == 1 && own.empty() ? 0 : 1);
    }
    const int status = platform_testing::reapWithin(child, 120);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// An insert waits for its object's mutex before it takes the table: a fork made meanwhile waits
// for neither, and the child finds the table free and uses it.
TEST(ObjectMap, AChildForkedWhileAnInsertWaitsForItsObjectUsesTheTable)
{
    object_map map;
    auto waiting = std::make_shared<HeldThing>();
    // Another thread holds the object until it is told, or for 30 s at most (a hang guard).
    std::mutex gate;
    std::condition_variable told;
    bool holding = false;
    bool release = false;
    std::atomic<bool> released{false};
    std::thread holder([&] {
        std::unique_lock<std::mutex> hold(waiting->held);
        std::unique_lock<std::mutex> lock(gate);
        holding = true;
        told.notify_all();
        told.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
        released = true;
    });
    {
        std::unique_lock<std::mutex> lock(gate);
        told.wait(lock, [&] { return holding; });
    }
    std::atomic<pid_t> inserterId{0};
    std::thread inserter([&] {
        inserterId = static_cast<pid_t>(::syscall(SYS_gettid));
        map.insert(waiting);
    });
    // Until the insert waits for the object (a bound far above need).
    for (int polls = 0; polls < 30000 && !(inserterId != 0 && waitsOnWord(inserterId, &waiting->held)); ++polls) {
        const timespec pause{0, 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    EXPECT_TRUE(waitsOnWord(inserterId, &waiting->held));
    const pid_t child = platform_testing::forkWhileOthersSleep();
    if (child == 0) {
        const long handle = map.insert(std::make_shared<Thing>());
        ::_exit(handle == 0 && map.size() == 1 ? 0 : 1);
    }
    EXPECT_FALSE(released) << "the fork waited for the insert";
    EXPECT_TRUE(platform_testing::exitedCleanWithin(child, 30)) << "the child's table calls hung or failed";
    {
        const std::lock_guard<std::mutex> lock(gate);
        release = true;
    }
    told.notify_all();
    holder.join();
    inserter.join();
    EXPECT_EQ(waiting->handle(), 0);
    map.clear();
}
