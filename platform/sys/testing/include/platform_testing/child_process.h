// Child processes of a test: waited for a bounded time (one that hangs is killed and reported, so
// that a hang fails its test instead of hanging it), and the flocks they wait for.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform_testing {

// Reaps pid within the given seconds: its wait status, or -1 when it had to be killed (or was
// lost). Generous: a bound for a hang, not a measure of speed.
inline int reapWithin(pid_t pid, int seconds = 60)
{
    const long steps = seconds * 100L;
    for (long step = 0; step <= steps; ++step) {
        int status = 0;
        const pid_t waited = ::waitpid(pid, &status, WNOHANG);
        if (waited == pid)
            return status;
        if (waited < 0 && errno != EINTR)
            return -1;
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
}

// True when pid ended through exit status 0 within the given seconds.
inline bool exitedCleanWithin(pid_t pid, int seconds = 60)
{
    const int status = reapWithin(pid, seconds);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether every other thread of this process sleeps (waits).
inline bool otherThreadsAsleep()
{
    const std::string self = std::to_string(::gettid());
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        if (task.path().filename() == self)
            continue;
        std::ifstream in(task.path() / "stat");
        const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto state = stat.rfind(')');
        if (state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'S')
            return false;
    }
    return true;
}

// fork() once every other thread sleeps (10 s at most): a child of the sanitized build could
// otherwise start with the allocator's lock held by a thread that was allocating.
inline pid_t forkWhileOthersSleep()
{
    for (int polls = 0; polls < 10000 && !otherThreadsAsleep(); ++polls) {
        const timespec pause{0, 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    std::fflush(nullptr);
    return ::fork();
}

// Whether a process waits for an flock of the file with the given inode (/proc/locks marks
// waiters with "->").
inline bool flockWaitedFor(ino_t inode)
{
    std::ifstream locks("/proc/locks");
    const std::string suffix = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(suffix) != std::string::npos)
            return true;
    return false;
}

// Another process that holds an exclusive flock of the file at path (which exists) until it is let
// go, or for 10 s at most.
class FlockHolder {
public:
    explicit FlockHolder(const std::string& path)
    {
        if (::pipe(m_told) != 0 || ::pipe(m_said) != 0)
            return;
        std::fflush(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
            (void)!::write(m_said[1], "h", 1);
            pollfd wait{m_told[0], POLLIN, 0};
            ::poll(&wait, 1, 10000);
            ::close(fd);
            (void)!::write(m_said[1], "r", 1);
            ::_exit(0);
        }
        char note = 0;
        m_holding = m_pid > 0 && ::read(m_said[0], &note, 1) == 1 && note == 'h';
    }
    ~FlockHolder()
    {
        release();
        for (const int fd : {m_told[0], m_told[1], m_said[0], m_said[1]})
            if (fd >= 0)
                ::close(fd);
    }
    FlockHolder(const FlockHolder&) = delete;
    FlockHolder& operator=(const FlockHolder&) = delete;

    // It took the lock.
    bool holding() const { return m_holding; }
    // It has not let go yet (asked without waiting).
    bool stillHolds() const
    {
        pollfd released{m_said[0], POLLIN, 0};
        return m_holding && ::poll(&released, 1, 0) == 0;
    }
    // Lets it go and reaps it: whether it ended clean.
    bool release()
    {
        if (m_pid <= 0)
            return false;
        (void)!::write(m_told[1], "x", 1);
        const bool clean = exitedCleanWithin(m_pid);
        m_pid = -1;
        return clean;
    }

private:
    int m_told[2] = {-1, -1};
    int m_said[2] = {-1, -1};
    pid_t m_pid = -1;
    bool m_holding = false;
};

} // namespace platform_testing
