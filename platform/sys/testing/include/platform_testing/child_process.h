// Child processes of a test: waited for a bounded time (one that hangs is killed and reported, so
// that a hang fails its test instead of hanging it), and the flocks they wait for.
#pragma once

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fstream>
#include <string>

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

} // namespace platform_testing
