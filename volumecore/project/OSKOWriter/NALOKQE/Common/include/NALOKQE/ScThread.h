// CScThread: the base of every writer-side thread, with a start-up handshake and a cooperative
// quit. A body calls IsQuit while holding the state mutex (StateLock), which it keeps for its
// whole run except inside the waits, so a quit request cannot be missed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <NALOKQE/Event.h>

namespace OSKOLogger {
class HeldLines;
}

class CScThread {
public:
    using StateLock = std::unique_lock<std::mutex>;

    CScThread(const std::string& name, void* argument);
    // Ends the thread (End(INFINITE)). A subclass whose body uses its own members must End first.
    virtual ~CScThread();
    CScThread(const CScThread&) = delete;
    CScThread& operator=(const CScThread&) = delete;

    // Starts the thread and returns its start-up result; true at once when a thread exists.
    bool Begin();
    // Asks the thread to quit and joins it; always true. In a process forked from the one that
    // started it, where the thread does not run, it only lets the thread's handle go.
    bool End(unsigned long timeout);
    // For the body: wakes the owner, waits (timeout other than 0) and answers quit requested;
    // woken (when given) tells whether a notification rather than the time ended the wait.
    bool IsQuit(StateLock& lock, unsigned long timeout, bool* woken);
    // 0: false at once; INFINITE: one notification, true; else true only when the time ran out.
    bool Wait(StateLock& lock, unsigned long timeout);
    bool IsRunning() const;
    void NotifyStartupResult(bool result);
    // The state mutex, for the body's StateLock.
    std::mutex& StateMutex() { return m_stateMutex; }

protected:
    virtual int OnThreadRun(void* argument) = 0;
    virtual bool OnThreadInitialize();
    virtual void OnThreadUninitialize();

private:
    struct StartAdapter;
    void entry();

    std::atomic<bool> m_quit;
    std::mutex m_stateMutex;
    platform::ForkSafeCondition m_cond;
    std::string m_name;
    std::atomic<bool> m_running;
    std::unique_ptr<std::thread> m_thread;
    std::unique_ptr<StartAdapter> m_adapter;
    bool m_startupResult;
    std::mutex m_startupMutex;
    std::mutex m_endMutex;
    void* m_argument;
    // Set with the start-up result (under the start-up mutex); Begin waits for it.
    bool m_startupAnnounced;
    platform::ForkSafeCondition m_startupCond;
    unsigned long m_generation = 0; // the forks between the first process and the one that started it
    // The log lines the thread still held as it ended, for the thread that joins it.
    std::shared_ptr<OSKOLogger::HeldLines> m_leftLines;
};
