// The writer lock of a volume: one holder across processes and threads, taken again by its own
// thread, released when its holder dies.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "NALOKQE/VolumeWriterLock.h"

namespace {

namespace fs = std::filesystem;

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
        ::unsetenv("VNT_WRITER_WAIT_MS");
        fs::remove_all(m_dir);
    }
    static void waitAtMost(const char* milliseconds) { ::setenv("VNT_WRITER_WAIT_MS", milliseconds, 1); }

    // The result of a lock of root taken (and released) on another thread.
    static KQE_RESULT fromAnotherThread(const std::wstring& root)
    {
        KQE_RESULT result = 1;
        std::thread([&] { result = VolumeWriterLock(root).result(); }).join();
        return result;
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

TEST_F(VolumeWriterLockTest, ItsThreadTakesItAgainOtherThreadsWait)
{
    {
        VolumeWriterLock outer(m_root);
        ASSERT_EQ(outer.result(), 0u);
        EXPECT_TRUE(fs::is_regular_file(m_dir / "vol" / ".rvudf" / VolumeWriterLock::kLockFileName));
        {
            // The same volume by another spelling of its path, from inside the volume.
            VolumeWriterLock inner((m_dir / "vol" / "KESTO" / "..").wstring());
            EXPECT_EQ(inner.result(), 0u);
            EXPECT_EQ(fromAnotherThread(m_root), VolumeWriterLock::kInUse);
        }
        EXPECT_EQ(fromAnotherThread(m_root), VolumeWriterLock::kInUse);
        EXPECT_FALSE(VolumeWriterLock::heldElsewhere(m_root));
    }
    EXPECT_EQ(fromAnotherThread(m_root), 0u);

    // A hold that ends on another thread than the one that took it.
    auto held = std::make_unique<VolumeWriterLock>(m_root);
    ASSERT_EQ(held->result(), 0u);
    std::thread([&] { held.reset(); }).join();
    EXPECT_EQ(fromAnotherThread(m_root), 0u);
}

TEST_F(VolumeWriterLockTest, AnotherProcessIsRefusedOrWaitsAndAKilledHolderLeavesNoLock)
{
    pid_t child = stoppedHolder(m_root);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(VolumeWriterLock::heldElsewhere(m_root));
    EXPECT_EQ(VolumeWriterLock(m_root).result(), VolumeWriterLock::kInUse);
    ::kill(child, SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(reap(child)));
    EXPECT_FALSE(VolumeWriterLock::heldElsewhere(m_root));
    EXPECT_EQ(VolumeWriterLock(m_root).result(), 0u);

    // A writer that waits takes the lock once its holder ends (the wait is a hang guard here).
    child = stoppedHolder(m_root);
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

TEST_F(VolumeWriterLockTest, WithoutALockFileOnlyTheProcessIsLocked)
{
    // No marker folder: no disc volume, nothing to take and nothing made.
    fs::create_directories(m_dir / "plain" / "KESTO");
    EXPECT_EQ(VolumeWriterLock((m_dir / "plain").wstring()).result(), 0u);
    EXPECT_FALSE(fs::exists(m_dir / "plain" / ".rvudf"));

    // A folder and a dangling link where the lock file belongs: followed by nothing, made nothing of.
    for (const char* kind : {"folder", "link"}) {
        SCOPED_TRACE(kind);
        const fs::path lockFile = m_dir / "vol" / ".rvudf" / VolumeWriterLock::kLockFileName;
        fs::remove_all(lockFile);
        if (std::string(kind) == "folder")
            fs::create_directory(lockFile);
        else
            fs::create_symlink(m_dir / "elsewhere", lockFile);
        {
            VolumeWriterLock lock(m_root);
            EXPECT_EQ(lock.result(), 0u);
            EXPECT_EQ(fromAnotherThread(m_root), VolumeWriterLock::kInUse);
        }
        EXPECT_FALSE(VolumeWriterLock::heldElsewhere(m_root));
        EXPECT_FALSE(fs::exists(m_dir / "elsewhere"));
    }
}

} // namespace
