// Test support: a log callback that ends the thread it runs on.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include <OSKOCOREAPI/OSKOLogger.h>

namespace logger_testing {

// Ends the calling thread: through pthread_exit, or (cancelled) in a cancellation point once
// inCallback is raised, for the test to cancel the thread there.
[[noreturn]] inline void endThisThread(bool cancelled, std::atomic<bool>& inCallback)
{
    if (!cancelled)
        ::pthread_exit(nullptr);
    inCallback = true;
    for (;;)
        ::pause();
}

inline thread_local bool t_endingWorker = false;

// Runs work on a worker thread whose log callback (installed meanwhile) ends it on the worker's
// line-th line, by pthread_exit or by a cancellation acted on in the callback; true when the worker
// ended there, before work returned. work catches its own exceptions.
inline bool workerEndedInTheCallback(bool cancelled, int line, const std::function<void()>& work)
{
    std::atomic<int> left{line};
    std::atomic<bool> inCallback{false}, over{false}, finished{false};
    OSKOLogger::setLoggerCallBack([&](std::string) {
        if (t_endingWorker && --left == 0)
            endThisThread(cancelled, inCallback);
    });
    std::thread worker([&] {
        struct Over {
            std::atomic<bool>& flag;
            ~Over() { flag = true; }
        } const marksOver{over};
        t_endingWorker = true;
        work();
        finished = true;
    });
    while (cancelled && !inCallback && !over)
        std::this_thread::yield();
    if (inCallback)
        ::pthread_cancel(worker.native_handle());
    worker.join();
    OSKOLogger::setLoggerCallBack(nullptr);
    return !finished;
}

} // namespace logger_testing
