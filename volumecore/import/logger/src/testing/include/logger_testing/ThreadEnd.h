// Test support: a log callback that ends the thread it runs on.
#pragma once

#include <atomic>

#include <pthread.h>
#include <unistd.h>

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

} // namespace logger_testing
