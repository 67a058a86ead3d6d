// Util::ThreadManager: the worker thread's bounded message queue.
#include <NALOKQE/ThreadManager.h>

namespace Util {

// Both events are manual-reset: messages start as not available and posting as allowed. A maximum
// of 0 means that no post closes the queue.
ThreadManager::ThreadManager()
    : CScThread("ThreadManager", nullptr)
    , m_messageAvailable(true, false)
    , m_queueMax(0)
    , m_postEnabled(true, true)
    , m_runState(0)
{
}

ThreadManager::~ThreadManager()
{
    End(INFINITE);
}

int ThreadManager::OnThreadRun(void*)
{
    return 0;
}

bool ThreadManager::OnThreadInitialize()
{
    return CScThread::OnThreadInitialize();
}

void ThreadManager::OnThreadUninitialize()
{
    CScThread::OnThreadUninitialize();
}

bool ThreadManager::beginThread(void*, unsigned, void*, unsigned)
{
    return RunStart();
}

bool ThreadManager::RunStart()
{
    // Begin returns true at once while a thread handle is still held, even if that thread's run is
    // over, so the old one is joined first to get a fresh start.
    End(INFINITE);
    return Begin();
}

bool ThreadManager::waitForEndThread(unsigned long timeout)
{
    return End(timeout);
}

bool ThreadManager::RunStop(unsigned long timeout)
{
    return End(timeout);
}

bool ThreadManager::postThreadMessage(void* message)
{
    // The wait comes before the queue mutex is taken: a taker needs that mutex to make room and
    // allow posting again.
    if (!m_postEnabled.lock(INFINITE))
        return false;
    std::lock_guard<std::mutex> guard(m_queueMutex);
    m_queue.push_back(message);
    const bool set = m_messageAvailable.setEvent();
    if (!set)
        m_queue.pop_back();
    // With a maximum of 2, the second post closes the queue; taking one message leaves 1, which is
    // below 2, and waitMessage opens it again.
    if (m_queueMax != 0 && m_queue.size() >= m_queueMax)
        m_postEnabled.resetEvent();
    return set;
}

bool ThreadManager::waitMessage(void*& message, unsigned long timeout)
{
    if (!m_messageAvailable.lock(static_cast<unsigned>(timeout)))
        return false;
    std::lock_guard<std::mutex> guard(m_queueMutex);
    // Another taker may have emptied the queue since the event was seen.
    if (m_queue.empty()) {
        m_messageAvailable.resetEvent();
        return false;
    }
    message = m_queue.front();
    m_queue.pop_front();
    // The event stays set while messages remain, so further takers pass without a new post. It is
    // cleared under the queue mutex, so no post can slip in between the test and the reset.
    if (m_queue.empty())
        m_messageAvailable.resetEvent();
    if (m_queue.size() < m_queueMax)
        m_postEnabled.setEvent();
    return true;
}

bool ThreadManager::peekMessage(void*& message)
{
    std::lock_guard<std::mutex> guard(m_queueMutex);
    if (m_queue.empty())
        return false;
    message = m_queue.front();
    return true;
}

bool ThreadManager::waitPeekMessage(void*& message, unsigned long timeout)
{
    if (!m_messageAvailable.lock(static_cast<unsigned>(timeout)))
        return false;
    // The message stays queued and the event set; another taker may remove it before the caller
    // does, and false can also mean that the queue was emptied after the wait.
    return peekMessage(message);
}

void ThreadManager::setQueueMax(unsigned maximum)
{
    std::lock_guard<std::mutex> guard(m_queueMutex);
    m_queueMax = maximum;
}

bool ThreadManager::waitPostEnable()
{
    return m_postEnabled.lock(INFINITE);
}

int ThreadManager::GetRunState()
{
    std::lock_guard<std::mutex> guard(m_runStateMutex);
    return m_runState;
}

void ThreadManager::SetRunState(int state)
{
    std::lock_guard<std::mutex> guard(m_runStateMutex);
    m_runState = state;
}

bool ThreadManager::IsStateIdling()
{
    return GetRunState() == 0;
}

} // namespace Util
