// A child forked from the test process that answers in two steps: it runs its first question at
// once and tells the answer, then waits until the parent lets it go on, runs its second and exits
// with that answer. The pipes are the only synchronisation.
#pragma once

#include <cerrno>
#include <cstdio>
#include <functional>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <platform_testing/child_process.h>

class ForkedChild {
public:
    ForkedChild(const std::function<bool()>& first, const std::function<bool()>& then)
    {
        if (::pipe(m_toChild) != 0 || ::pipe(m_toParent) != 0)
            return;
        m_pid = platform_testing::forkWhileOthersSleep();
        if (m_pid != 0)
            return;
        char answer = first() ? 'y' : 'n';
        (void)!::write(m_toParent[1], &answer, 1);
        (void)!::read(m_toChild[0], &answer, 1);
        ::_exit(then() ? 0 : 1);
    }
    ~ForkedChild()
    {
        if (m_pid > 0)
            finish();
        for (const int fd : {m_toChild[0], m_toChild[1], m_toParent[0], m_toParent[1]})
            if (fd >= 0)
                ::close(fd);
    }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    bool started() const { return m_pid > 0; }
    // The answer to the first question.
    bool first()
    {
        char answer = 0;
        return m_pid > 0 && ::read(m_toParent[0], &answer, 1) == 1 && answer == 'y';
    }
    // Lets the child go on and reaps it: the answer to the second question.
    bool finish()
    {
        if (m_pid <= 0 || ::write(m_toChild[1], "x", 1) != 1)
            return false;
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    int m_toChild[2] = {-1, -1};
    int m_toParent[2] = {-1, -1};
    pid_t m_pid = -1;
};
