// The thread that keeps the machine awake while a disc volume is in privileged mode: it reports
// system activity through updateSystemActivity at every interval until stopped.
#pragma once

#include <atomic>
#include <cstdint>

#include <NALOKQE/ScThread.h>

class CScSystemActivityKeeper : public CScThread {
public:
    CScSystemActivityKeeper();
    ~CScSystemActivityKeeper() override;

    bool Start() { return Begin(); }
    bool Stop();

    // Milliseconds between two reports; 30000 unless a test shortens it.
    static std::atomic<unsigned long> m_intervalMs;

protected:
    int OnThreadRun(void* argument) override;
};

namespace Util {

// The report of user activity. Linux has no such call for a server without a session; this hook
// only counts the reports (the overall-activity code is 0).
void updateSystemActivity(int activity);
// Reports made so far in the process.
std::uint64_t systemActivityReports();

} // namespace Util
