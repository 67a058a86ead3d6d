// SIGINT, SIGTERM and SIGHUP in the tools that write a volume. A writing tool holds them from its
// start, before it starts any thread: none of them ends the process in the middle of an update.
// The handler only marks the first that came. The tool looks for one before each block it writes
// (and while it waits for input), then ends as a failed run ends (rolled back) or finishes the
// update it has begun, prints its result line and exits with 128 + the signal's number. A signal
// that comes while it finishes waits, held, and is dropped with the process.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <string>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

// The first of the three that came since they were held (0: none yet).
inline volatile std::sig_atomic_t g_vntStopSignal = 0;

inline void vntMarkStopSignal(int signal)
{
    if (g_vntStopSignal == 0)
        g_vntStopSignal = signal;
}

inline sigset_t vntStopSignalSet()
{
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, SIGINT);
    ::sigaddset(&set, SIGTERM);
    ::sigaddset(&set, SIGHUP);
    return set;
}

// Holds the three in the calling thread and so in every thread it starts later; each that the
// process does not ignore (nohup ignores SIGHUP, a shell's background job SIGINT) is marked when
// it comes.
inline void vntHoldStopSignals()
{
    const sigset_t set = vntStopSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    struct sigaction mark {};
    mark.sa_handler = vntMarkStopSignal;
    ::sigfillset(&mark.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            ::sigaction(signal, &mark, nullptr);
    }
}

// The first of the three that came (0: none), taking one that waits held.
inline int vntStopSignal()
{
    if (g_vntStopSignal == 0) {
        const sigset_t set = vntStopSignalSet();
        const timespec now{0, 0};
        const int taken = ::sigtimedwait(&set, nullptr, &now);
        if (taken > 0)
            vntMarkStopSignal(taken);
    }
    return g_vntStopSignal;
}

// The reason a result line gives for a run the signal stopped: "stopped by SIGINT".
inline std::string vntStoppedBy(int signal)
{
    return std::string("stopped by ") +
           (signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "a signal");
}

// Up to size bytes of fd: fewer only at its end or when one of the three came (vntStopSignal()
// then names it), -1 on a read error (errno). While it waits for input, the three reach this
// thread.
inline long long vntReadUnlessStopped(int fd, void* buffer, std::size_t size)
{
    sigset_t open;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &open);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigdelset(&open, signal);
    std::size_t done = 0;
    while (done < size && vntStopSignal() == 0) {
        pollfd input{fd, POLLIN, 0};
        if (::ppoll(&input, 1, nullptr, &open) < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, size - done);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

// The exit status of a run that ended with status: 128 + the signal's number when one of the
// three came.
inline int vntStoppedStatus(int status)
{
    const int signal = vntStopSignal();
    return signal != 0 ? 128 + signal : status;
}
