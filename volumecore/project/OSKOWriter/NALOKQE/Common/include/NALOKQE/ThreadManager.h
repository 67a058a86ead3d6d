// Util::ThreadManager: a worker thread with a bounded queue of opaque message pointers (the queue
// never owns what they point to). Subclasses give the body, typically a loop on waitMessage.
#pragma once

#include <deque>
#include <mutex>

#include <NALOKQE/Event.h>
#include <NALOKQE/ScThread.h>

namespace Util {

class ThreadManager : public CScThread {
public:
    ThreadManager();
    ~ThreadManager() override;

    // Ends a running thread, then starts a new one; the arguments are ignored.
    bool beginThread(void* security, unsigned stackSize, void* argument, unsigned flags);
    bool RunStart();
    bool waitForEndThread(unsigned long timeout);
    bool RunStop(unsigned long timeout);

    // Appends a message; blocks while the queue holds the maximum number of messages.
    bool postThreadMessage(void* message);
    // Takes the oldest message; false when none came within the time-out.
    bool waitMessage(void*& message, unsigned long timeout);
    // Reads the oldest message without taking it; false when the queue is empty.
    bool peekMessage(void*& message);
    bool waitPeekMessage(void*& message, unsigned long timeout);
    // 0: unbounded.
    void setQueueMax(unsigned maximum);
    bool waitPostEnable();

    int GetRunState();
    void SetRunState(int state);
    bool IsStateIdling();

protected:
    int OnThreadRun(void* argument) override;
    bool OnThreadInitialize() override;
    void OnThreadUninitialize() override;

private:
    std::deque<void*> m_queue;
    Event m_messageAvailable;
    unsigned m_queueMax;
    Event m_postEnabled;
    std::mutex m_queueMutex;
    std::mutex m_runStateMutex;
    int m_runState;
};

} // namespace Util
