// Util::Event and Util::CriticalSection: the writer's event object (manual or automatic reset) and
// plain lock. Time-outs are milliseconds; INFINITE waits without limit, 0 does not wait.
#pragma once

#include <condition_variable>

#include <platform/forkguard.h>
#include <mutex>

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

namespace Util {

class Event {
public:
    Event(bool manualReset, bool initialState);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // True when the event was signalled within the time-out; the wait that consumes an auto-reset
    // event clears it (except lock(0), which only looks).
    bool lock(unsigned timeout);
    bool setEvent();
    bool resetEvent();

private:
    bool m_manualReset;
    bool m_signalled;
    std::mutex m_mutex;
    platform::ForkSafeCondition m_cond;
};

// A plain, non-recursive lock.
class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock();
    void unlock();

private:
    std::mutex m_mutex;
};

} // namespace Util
