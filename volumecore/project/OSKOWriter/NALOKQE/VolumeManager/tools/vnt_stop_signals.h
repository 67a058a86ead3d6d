// SIGINT, SIGTERM and SIGHUP in the tools that write a volume. A writing tool holds those of them
// that it was not started ignoring (nohup ignores SIGHUP, a shell's background job SIGINT) as the
// first thing it does, before it starts any thread: none of them ends the process in the middle of
// an update, and one it was started ignoring stays ignored. A thread of its own takes the first held
// one as it comes; each step of an update takes one that came before it, as does the tool before
// each block it writes, while it waits for input (a FIFO's first byte comes before the volume is
// taken) and while it waits for another process's writer lock. Whoever takes a signal marks it before
// anyone takes the next, so the one marked is the one that came first. The tool then ends as
// a failed run ends (rolled back, or refused with nothing changed) or finishes the update it has
// begun, prints its result line and exits with 128 + the first signal's number. A signal after the
// first, or after the result line was settled, changes nothing.
#pragma once

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <NALOKQE/VolumeWriterLock.h>
#include <OSKOCOREAPI/Win32Shims.h>

// The first held signal that came (0: none yet; -1: none came before the run's line was settled).
inline std::atomic<int> g_vntStopSignal{0};
// The signals the tool holds: the three but those it was started ignoring (none before the hold).
inline sigset_t g_vntHeldSignals{};
// The result of a run a signal ended before it took the volume or changed anything: a put (also one
// rolled back) or a recording still waiting for its input's first byte ("API call was denied").
constexpr unsigned kVntStoppedUnchanged = 0x8b000006;
// Set once a held signal ended a wait for another process's writer lock.
inline std::atomic<bool> g_vntWaitCutShort{false};
// Readable once a signal is marked: wakes a wait for input.
inline int g_vntStopWake[2] = {-1, -1};

// Marks signal when it is the first (async-signal-safe).
inline void vntMarkStopSignal(int signal)
{
    int none = 0;
    if (g_vntStopSignal.compare_exchange_strong(none, signal) && g_vntStopWake[1] >= 0)
        (void)!::write(g_vntStopWake[1], "", 1);
}

// Taking a held signal and marking it are one step: a signal taken on one thread is marked before
// another thread can take the next.
inline std::mutex g_vntStopTake;

// The first held signal that came (0: none), taking one that waits held.
inline int vntStopSignal()
{
    if (g_vntStopSignal.load() == 0 && !::sigisemptyset(&g_vntHeldSignals)) {
        const std::lock_guard<std::mutex> taking(g_vntStopTake);
        const timespec now{0, 0};
        const int taken = g_vntStopSignal.load() == 0 ? ::sigtimedwait(&g_vntHeldSignals, nullptr, &now) : 0;
        if (taken > 0)
            vntMarkStopSignal(taken);
    }
    return std::max(0, g_vntStopSignal.load());
}

// Holds the three but those the process ignores, in the calling thread and so in every thread it
// starts later, and starts the thread that takes the first as it comes. Call it first.
inline void vntHoldStopSignals()
{
    ::sigemptyset(&g_vntHeldSignals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            ::sigaddset(&g_vntHeldSignals, signal);
    }
    if (::sigisemptyset(&g_vntHeldSignals))
        return;
    ::pthread_sigmask(SIG_BLOCK, &g_vntHeldSignals, nullptr);
    // For a thread that would take one all the same.
    struct sigaction mark {};
    mark.sa_handler = vntMarkStopSignal;
    ::sigfillset(&mark.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        if (::sigismember(&g_vntHeldSignals, signal))
            ::sigaction(signal, &mark, nullptr);
    if (::pipe2(g_vntStopWake, O_CLOEXEC | O_NONBLOCK) != 0)
        g_vntStopWake[0] = g_vntStopWake[1] = -1;
    // The thread waits until one is pending (signalfd: without taking it) and takes it as the steps
    // do; those after the first stay held.
    const int pending = ::signalfd(-1, &g_vntHeldSignals, SFD_CLOEXEC);
    std::thread([pending] {
        while (g_vntStopSignal.load() == 0) {
            pollfd signals{pending, POLLIN, 0};
            (void)::poll(&signals, pending >= 0 ? 1 : 0, pending >= 0 ? -1 : 10);
            (void)vntStopSignal();
        }
        if (pending >= 0)
            ::close(pending);
    }).detach();
    // Each step of an update takes one that came before it: two that come at consecutive steps are
    // taken in that order, though both would wait held for the thread above.
    setVolumeUpdateStepWatcher([] { (void)vntStopSignal(); });
    VolumeWriterLock::setWaitInterrupt([] {
        if (vntStopSignal() == 0)
            return false;
        g_vntWaitCutShort = true;
        return true;
    });
}

// The signal the run's result line and exit status name: the first that came until now (0: none);
// one that comes later changes neither.
inline int vntSettledStopSignal()
{
    int none = 0;
    if (vntStopSignal() == 0)
        g_vntStopSignal.compare_exchange_strong(none, -1);
    return vntStopSignal();
}

inline std::string vntSignalName(int signal)
{
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "a signal";
}

// The reason a result line gives for a run the signal stopped: "stopped by SIGINT".
inline std::string vntStoppedBy(int signal) { return "stopped by " + vntSignalName(signal); }

// What the line of a run that succeeded says of the signal that came meanwhile: "finished despite
// SIGINT".
inline std::string vntFinishedDespite(int signal) { return "finished despite " + vntSignalName(signal); }

// Waits until fd has bytes to read (or its end) or a held signal came (vntStopSignal() then names
// it); false on a poll error (errno). fd may be non-blocking: a FIFO opened so that its writer is
// waited for here. The signal's thread wakes it through g_vntStopWake.
inline bool vntWaitForInput(int fd)
{
    while (vntStopSignal() == 0) {
        pollfd inputs[2] = {{fd, POLLIN, 0}, {g_vntStopWake[0], POLLIN, 0}};
        // Without the wake pipe it looks again now and then.
        if (::poll(inputs, g_vntStopWake[0] >= 0 ? 2 : 1, g_vntStopWake[0] >= 0 ? -1 : 10) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (inputs[0].revents != 0)
            return true;
    }
    return true;
}

// Up to size bytes of fd: fewer only at its end or when a held signal came (vntStopSignal() then
// names it), -1 on a read error (errno). It waits for input as vntWaitForInput does.
inline long long vntReadUnlessStopped(int fd, void* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        if (!vntWaitForInput(fd))
            return -1;
        if (vntStopSignal() != 0)
            break;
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

// The exit status of a run that ended with status: 128 + the signal's number when a held one came
// before its line was settled.
inline int vntStoppedStatus(int status)
{
    const int signal = vntSettledStopSignal();
    return signal != 0 ? 128 + signal : status;
}
