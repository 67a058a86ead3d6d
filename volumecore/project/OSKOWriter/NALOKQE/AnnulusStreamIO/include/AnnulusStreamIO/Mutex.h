// Mutex: the lock a recording shares among its stream writers (the video writer holds it while it
// divides its body).
#pragma once

#include <mutex>

class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Locks; true.
    bool wait()
    {
        m_mutex.lock();
        return true;
    }
    // Unlocks; true.
    bool release()
    {
        m_mutex.unlock();
        return true;
    }

private:
    std::mutex m_mutex;
};
