// CScThread: start-up handshake, cooperative quit and join.
#include <NALOKQE/ScThread.h>

#include <chrono>
#include <new>

#include <NALOKQE/RecordingScope.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <platform/forkguard.h>

namespace {

thread_local RecordingContext* t_boundRecording = nullptr;

} // namespace

RecordingContext* Util::boundRecording()
{
    return t_boundRecording;
}

Util::RecordingScope::RecordingScope(RecordingContext* context) : m_previous(t_boundRecording)
{
    t_boundRecording = context;
}

Util::RecordingScope::~RecordingScope()
{
    t_boundRecording = m_previous;
}

// What the new thread runs: the entry routine on its object, with the recording its starter had
// bound.
struct CScThread::StartAdapter {
    explicit StartAdapter(CScThread* owner) : self(owner), recording(Util::boundRecording()) {}
    void operator()() const
    {
        const Util::RecordingScope scope(recording);
        self->entry();
    }
    CScThread* self;
    RecordingContext* recording;
};

CScThread::CScThread(const std::string& name, void* argument)
    : m_quit(false)
    , m_name(name)
    , m_running(false)
    , m_startupResult(false)
    , m_argument(argument)
    , m_startupAnnounced(false)
{
}

CScThread::~CScThread()
{
    End(INFINITE);
}

bool CScThread::OnThreadInitialize()
{
    return true;
}

void CScThread::OnThreadUninitialize()
{
}

bool CScThread::Begin()
{
    if (m_thread && m_generation == platform::forkGeneration())
        return true;
    End(0); // a thread of the process this one was forked from: its handle is let go
    m_quit = false;
    m_startupResult = false;
    m_adapter.reset();
    std::unique_lock<std::mutex> startup(m_startupMutex);
    m_startupAnnounced = false;
    m_adapter = std::make_unique<StartAdapter>(this);
    m_generation = platform::forkGeneration();
    m_thread = std::make_unique<std::thread>(*m_adapter);
    m_startupCond.wait(startup, [this] { return m_startupAnnounced; });
    const bool result = m_startupResult;
    startup.unlock();
    if (result)
        return true;
    m_thread->join();
    m_thread.reset();
    m_adapter.reset();
    OSKOLogger::adoptHeldLines(m_leftLines.get());
    m_leftLines.reset();
    return false;
}

// The thread is a call of the library for its whole run: its log lines are handed over at the
// points of its body that hold nothing (OSKOLogger::handOverHeldLines) and once it has ended; those
// it cannot hand over then (the callback's turn is with a thread inside a call of the library, perhaps
// the one that waits for this end) go to the thread that joins it.
void CScThread::entry()
{
    const OSKOLogger::LibraryCall run;
    const bool ok = OnThreadInitialize();
    m_running = true;
    NotifyStartupResult(ok);
    if (ok)
        OnThreadRun(m_argument);
    {
        std::lock_guard<std::mutex> state(m_stateMutex);
        m_cond.notify_all();
        m_running = false;
    }
    OnThreadUninitialize();
    OSKOLogger::handOverHeldLines();
    m_leftLines = OSKOLogger::takeHeldLines();
}

void CScThread::NotifyStartupResult(bool result)
{
    std::lock_guard<std::mutex> startup(m_startupMutex);
    m_startupResult = result;
    m_startupAnnounced = true;
    m_startupCond.notify_all();
}

bool CScThread::End(unsigned long timeout)
{
    if (!m_thread) {
        m_adapter.reset();
        return true;
    }
    if (m_generation != platform::forkGeneration()) {
        // The thread stayed in the parent, perhaps holding a mutex's copy here: its handle is let
        // go and the mutexes made anew (the conditions are the parent's too, see
        // ForkSafeCondition), without waiting for anything of the parent's.
        m_thread->detach();
        m_thread.reset();
        m_adapter.reset();
        m_running = false;
        new (&m_stateMutex) std::mutex;
        new (&m_startupMutex) std::mutex;
        new (&m_endMutex) std::mutex;
        return true;
    }
    if (m_running) {
        std::lock_guard<std::mutex> ending(m_endMutex);
        m_quit = true;
        StateLock state(m_stateMutex);
        m_cond.notify_all();
        if (timeout == INFINITE) {
            while (m_running) {
                m_cond.wait_for(state, std::chrono::milliseconds(100));
                if (m_running)
                    m_cond.notify_all();
            }
        } else if (m_running) {
            m_cond.wait_for(state, std::chrono::milliseconds(timeout));
        }
    }
    m_thread->join();
    m_thread.reset();
    m_adapter.reset();
    OSKOLogger::adoptHeldLines(m_leftLines.get());
    m_leftLines.reset();
    return true;
}

bool CScThread::Wait(StateLock& lock, unsigned long timeout)
{
    if (timeout == 0)
        return false;
    if (timeout == INFINITE) {
        m_cond.wait(lock);
        return true;
    }
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeout)) == std::cv_status::timeout;
}

bool CScThread::IsQuit(StateLock& lock, unsigned long timeout, bool* woken)
{
    m_cond.notify_all();
    // A quit asked before this call is never waited for: End may already have made its one wait
    // and be joining.
    bool notified = true;
    if (timeout != 0 && !m_quit) {
        const bool result = Wait(lock, timeout);
        notified = timeout == INFINITE ? result : !result;
    }
    if (woken)
        *woken = notified;
    return m_quit;
}

bool CScThread::IsRunning() const
{
    return m_running;
}
