// Util::Event and Util::CriticalSection.
#include <NALOKQE/Event.h>

#include <chrono>

namespace Util {

Event::Event(bool manualReset, bool initialState)
    : m_manualReset(manualReset)
    , m_signalled(initialState)
{
}

Event::~Event() = default;

bool Event::lock(unsigned timeout)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    // A timeout of 0 only polls: the signal is reported but not consumed, even for an auto-reset
    // event.
    if (timeout == 0)
        return m_signalled;
    if (!m_signalled) {
        if (timeout == INFINITE) {
            m_cond.wait(guard, [this] { return m_signalled; });
        } else if (!m_cond.wait_for(guard, std::chrono::milliseconds(timeout), [this] { return m_signalled; })) {
            return false;
        }
    }
    // An auto-reset event is cleared under the same mutex that saw it set, so one signal lets one
    // waiter through.
    if (!m_manualReset)
        m_signalled = false;
    return true;
}

bool Event::setEvent()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Signals are not counted: two sets before a wait release a single waiter of an auto-reset
    // event.
    if (!m_signalled) {
        m_signalled = true;
        // Each waiter may pass a manual-reset event, but only one can take an auto-reset signal,
        // so waking one is enough.
        if (m_manualReset)
            m_cond.notify_all();
        else
            m_cond.notify_one();
    }
    return true;
}

bool Event::resetEvent()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_signalled = false;
    return true;
}

CriticalSection::CriticalSection() = default;

CriticalSection::~CriticalSection() = default;

void CriticalSection::lock()
{
    m_mutex.lock();
}

void CriticalSection::unlock()
{
    m_mutex.unlock();
}

} // namespace Util
