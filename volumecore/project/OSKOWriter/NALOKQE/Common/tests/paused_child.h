// A child process of a test that stops itself before each step of a volume update
// (pauseBeforeVolumeUpdateSteps), so that the test can change the volume between two steps.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>

#include <OSKOCOREAPI/Win32Shims.h>

namespace paused_child {

// Runs body in a child that stops before each of its steps; at each stop atStop runs (with the
// number of the stop, from 1) while the child waits, then the child goes on. The child exits with
// body's answer. Returns the wait status of its end, or -1 when it could not be made or was lost.
// A child that never ends is ended by the caller's alarm.
inline int run(const std::function<int()>& body, const std::function<void(int)>& atStop)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        pauseBeforeVolumeUpdateSteps();
        ::_exit(body());
    }
    int status = 0;
    for (int stops = 0;;) {
        pid_t waited = -1;
        while ((waited = ::waitpid(child, &status, WUNTRACED)) < 0 && errno == EINTR) {
        }
        if (waited != child)
            return -1;
        if (!WIFSTOPPED(status))
            return status;
        atStop(++stops);
        ::kill(child, SIGCONT);
    }
}

} // namespace paused_child
