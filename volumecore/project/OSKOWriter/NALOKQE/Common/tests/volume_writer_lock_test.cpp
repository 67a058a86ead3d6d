// The writer lock of a volume: one holder across processes whatever stands in its marker folder,
// the hold of an operation joined only by the calls it makes, released when its holder dies, and
// none of it held by a child forked from the holder.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "NALOKQE/VolumeWriterLock.h"
#include "failing_flock.h"
#include "forked_child.h"

namespace {

namespace fs = std::filesystem;
using Holder = VolumeWriterLock::Holder;

class VolumeWriterLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/writerlock_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        fs::create_directories(m_dir / "vol" / ".rvudf");
        fs::create_directories(m_dir / "vol" / "KESTO");
        m_root = (m_dir / "vol").wstring();
        waitAtMost("0");
    }
    void TearDown() override
    {
        failingFlockError() = 0;
        ::unsetenv("VNT_WRITER_WAIT_MS");
        fs::remove_all(m_dir);
    }
    static void waitAtMost(const char* milliseconds) { ::setenv("VNT_WRITER_WAIT_MS", milliseconds, 1); }

    // A lock of root taken (and released) on a new thread: its result and reason.
    static std::pair<KQE_RESULT, std::string> fromAnotherThread(const std::wstring& root)
    {
        std::pair<KQE_RESULT, std::string> out{1, ""};
        std::thread([&] {
            const VolumeWriterLock lock(root);
            out = {lock.result(), lock.reason()};
        }).join();
        return out;
    }

    // A child that holds the lock of root and stops; its pid once stopped, -1 when it failed.
    static pid_t stoppedHolder(const std::wstring& root)
    {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            auto lock = std::make_unique<VolumeWriterLock>(root);
            if (lock->result() != 0)
                ::_exit(3);
            ::raise(SIGSTOP);
            lock.reset();
            ::_exit(0);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status))
            return -1;
        return child;
    }

    static int reap(pid_t child)
    {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    fs::path m_dir;
    std::wstring m_root;
};

TEST_F(VolumeWriterLockTest, ACallIsJoinedByTheCallsItMakesAndByNoOtherThread)
{
    {
        VolumeWriterLock outer(m_root);
        ASSERT_EQ(outer.result(), 0u);
        {
            // The same volume by another spelling of its path, from inside the volume.
            VolumeWriterLock inner((m_dir / "vol" / "KESTO" / "..").wstring());
            EXPECT_EQ(inner.result(), 0u);
            // A file the call opens for writing joins it too.
            EXPECT_EQ(VolumeWriterLock(m_root, Holder::UserDataFile).result(), 0u);
            const auto other = fromAnotherThread(m_root);
            EXPECT_EQ(other.first, VolumeWriterLock::kInUse);
            EXPECT_EQ(other.second, "an update or a repair is running in this program");
        }
        EXPECT_EQ(fromAnotherThread(m_root).first, VolumeWriterLock::kInUse);
        EXPECT_EQ(VolumeWriterLock::refusal(m_root), 0u);
    }
    EXPECT_EQ(fromAnotherThread(m_root).first, 0u);
    EXPECT_EQ(VolumeWriterLock::refusal(m_root), 0u);
}

// A bind mount of the volume names the same volume: the process's holds through either path are
// one, and nothing of its own is taken for another process's.
TEST_F(VolumeWriterLockTest, ABindMountOfTheVolumeIsTheSameVolume)
{
    const fs::path bound = m_dir / "bound";
    fs::create_directories(bound);
    if (::mount((m_dir / "vol").c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
    struct Unmount {
        const fs::path& at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{bound};
    {
        const VolumeWriterLock file(bound.wstring(), Holder::UserDataFile);
        ASSERT_EQ(file.result(), 0u);
        EXPECT_EQ(VolumeWriterLock(m_root, Holder::UserDataFile).result(), 0u);
        EXPECT_EQ(VolumeWriterLock::refusal(m_root), 0u);
        const VolumeWriterLock call(m_root);
        EXPECT_EQ(call.result(), 0u) << call.reason();
        // Through the other path, the call is this program's.
        const auto other = fromAnotherThread(bound.wstring());
        EXPECT_EQ(other.first, VolumeWriterLock::kInUse);
        EXPECT_EQ(other.second, "an update or a repair is running in this program");
    }
    EXPECT_EQ(fromAnotherThread(bound.wstring()).first, 0u);
}

TEST_F(VolumeWriterLockTest, AnObjectKeptAcrossTheHostsCallsIsJoinedByNoCallOnAnyThread)
{
    // A recording made on a thread that then ends, the object kept by the host.
    std::unique_ptr<VolumeWriterLock> recording;
    pthread_t ended{};
    std::thread([&] {
        recording = std::make_unique<VolumeWriterLock>(m_root, Holder::Recording);
        ended = ::pthread_self();
        // Its own thread, back from the recording's creation, is a second writer (a user-data
        // file's too).
        const VolumeWriterLock label(m_root);
        EXPECT_EQ(label.result(), VolumeWriterLock::kInUse);
        EXPECT_EQ(label.reason(), "a recording is open in this program");
        EXPECT_EQ(VolumeWriterLock(m_root, Holder::UserDataFile).result(), VolumeWriterLock::kInUse);
    }).join();
    ASSERT_EQ(recording->result(), 0u);

    // A thread that reuses the ended thread's id (the system hands ids out again) is another.
    bool reused = false;
    for (int attempt = 0; attempt < 100 && !reused; ++attempt) {
        std::thread([&] {
            reused = ::pthread_equal(::pthread_self(), ended) != 0;
            if (!reused && attempt < 99)
                return;
            std::string reason;
            EXPECT_EQ(VolumeWriterLock::refusal(m_root, &reason), VolumeWriterLock::kInUse);
            EXPECT_EQ(reason, "a recording is open in this program");
            EXPECT_EQ(VolumeWriterLock(m_root, Holder::Recording).result(), VolumeWriterLock::kInUse);
            EXPECT_EQ(VolumeWriterLock::lastRefusal(VolumeWriterLock::kInUse), "a recording is open in this program");
        }).join();
    }

    // Refused at once whatever the wait: the host ends the recording, perhaps from the thread that
    // waits.
    waitAtMost("600000");
    EXPECT_EQ(fromAnotherThread(m_root).second, "a recording is open in this program");
    recording.reset();
    EXPECT_EQ(fromAnotherThread(m_root).first, 0u);
}

TEST_F(VolumeWriterLockTest, AnotherProcessIsRefusedOrWaitedForWhateverStandsAtTheLockFile)
{
    const fs::path vol = m_dir / "vol";
    const fs::path file = vol / ".rvudf" / "writer";
    const std::pair<const char*, std::function<void()>> kinds[] = {
        {"missing", [] {}},
        {"file", [&] { std::ofstream(file) << ""; }},
        {"folder", [&] { fs::create_directory(file); }},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
        {"link in the root", [&] { fs::create_symlink(vol / "KESTO", file); }},
        {"link out of the root", [&] { fs::create_symlink(m_dir, file); }},
        {"dangling link", [&] { fs::create_symlink(m_dir / "nothing", file); }},
    };
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        fs::remove_all(file);
        make();
        pid_t child = stoppedHolder(m_root);
        ASSERT_GT(child, 0);
        std::string reason;
        EXPECT_EQ(VolumeWriterLock::refusal(m_root, &reason), VolumeWriterLock::kInUse);
        EXPECT_EQ(reason, "the volume is in use by another process");
        EXPECT_EQ(VolumeWriterLock(m_root).result(), VolumeWriterLock::kInUse);
        ::kill(child, SIGKILL);
        EXPECT_TRUE(WIFSIGNALED(reap(child)));
        EXPECT_EQ(VolumeWriterLock::refusal(m_root), 0u);
        EXPECT_EQ(VolumeWriterLock(m_root).result(), 0u);
        EXPECT_FALSE(fs::exists(m_dir / "nothing"));
    }

    // A writer that waits takes the lock once its holder ends (the wait is a hang guard here).
    pid_t child = stoppedHolder(m_root);
    ASSERT_GT(child, 0);
    waitAtMost("600000");
    KQE_RESULT waited = 1;
    std::thread waiter([&] { waited = VolumeWriterLock(m_root).result(); });
    ::kill(child, SIGCONT);
    waiter.join();
    EXPECT_EQ(waited, 0u);
    const int status = reap(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(VolumeWriterLockTest, ALockThatCannotBeTakenRefusesEveryWriterAndSaysWhere)
{
    failingFlockError() = ENOLCK;
    for (const Holder holder : {Holder::Call, Holder::Recording}) {
        const VolumeWriterLock lock(m_root, holder);
        EXPECT_EQ(lock.result(), VolumeWriterLock::kUnusable);
        EXPECT_NE(lock.reason().find(fs::canonical(m_dir / "vol").string() + "/.rvudf ("), std::string::npos)
            << lock.reason();
        EXPECT_NE(lock.reason().find("on a file system that takes locks"), std::string::npos) << lock.reason();
    }
    std::string reason;
    EXPECT_EQ(VolumeWriterLock::refusal(m_root, &reason), VolumeWriterLock::kUnusable);
    EXPECT_NE(reason.find(".rvudf"), std::string::npos);
    failingFlockError() = 0;
    EXPECT_EQ(VolumeWriterLock(m_root).result(), 0u);

    // No disc volume: nothing to take and nothing made.
    fs::create_directories(m_dir / "plain" / "KESTO");
    EXPECT_EQ(VolumeWriterLock((m_dir / "plain").wstring()).result(), 0u);
    EXPECT_FALSE(fs::exists(m_dir / "plain" / ".rvudf"));
}

TEST_F(VolumeWriterLockTest, TheWaitIsANumberOfMillisecondsUpToTenMinutes)
{
    for (const char* wait : {"abc", "-5", "", "1e3", "600001", "3600000", "99999999999"}) {
        SCOPED_TRACE(wait);
        waitAtMost(wait);
        const VolumeWriterLock lock(m_root);
        EXPECT_EQ(lock.result(), VolumeWriterLock::kBadWait);
        EXPECT_EQ(lock.reason(), "VNT_WRITER_WAIT_MS=" + std::string(wait) +
                                     " is not a wait: it takes a number of milliseconds from 0 to 600000");
    }
    for (const char* wait : {"0", "600000"}) {
        waitAtMost(wait);
        EXPECT_EQ(VolumeWriterLock(m_root).result(), 0u) << wait;
    }
}

TEST_F(VolumeWriterLockTest, AChildForkedInsideACallHoldsNothingOfItsParents)
{
    auto call = std::make_unique<VolumeWriterLock>(m_root);
    ASSERT_EQ(call->result(), 0u);
    ForkedChild child(
        [&] {
            // Not a call below the parent's: a writer of another process.
            bool refused = false;
            {
                const VolumeWriterLock lock(m_root);
                refused = lock.result() == VolumeWriterLock::kInUse &&
                          lock.reason() == "the volume is in use by another process";
            }
            // The hold it inherited ends and touches nothing.
            call.reset();
            return refused;
        },
        // Once the parent has released the volume, the child takes it like any other process.
        [&] { return VolumeWriterLock(m_root).result() == 0; });
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(child.first()) << "the child's lock joined the parent's call";
    EXPECT_EQ(fromAnotherThread(m_root).first, VolumeWriterLock::kInUse);
    call.reset();
    // The parent's release frees the volume while its child lives.
    EXPECT_EQ(VolumeWriterLock::refusal(m_root), 0u);
    EXPECT_TRUE(child.finish());
}

} // namespace
