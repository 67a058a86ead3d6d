// The activity-keeping thread of privileged mode.
#include "NALOKQE/SystemActivityKeeper.h"

namespace {

std::atomic<std::uint64_t> g_systemActivityReports{0};

} // namespace

std::atomic<unsigned long> CScSystemActivityKeeper::m_intervalMs{30000};

CScSystemActivityKeeper::CScSystemActivityKeeper() : CScThread("SystemActivityKeeper", nullptr) {}

CScSystemActivityKeeper::~CScSystemActivityKeeper()
{
    // Joining here rather than in the base destructor keeps this class's OnThreadRun and members
    // alive until the thread has ended.
    Stop();
}

bool CScSystemActivityKeeper::Stop()
{
    return End(0xFFFFFFFF);
}

int CScSystemActivityKeeper::OnThreadRun(void*)
{
    StateLock lock(StateMutex());
    // IsQuit gives up the state lock while it waits, so End can get in and ask for the quit. The
    // interval is read anew for each wait, and a changed one counts from the next.
    while (!IsQuit(lock, m_intervalMs.load(), nullptr))
        Util::updateSystemActivity(0);
    return 0;
}

namespace Util {

void updateSystemActivity(int)
{
    ++g_systemActivityReports;
}

std::uint64_t systemActivityReports()
{
    return g_systemActivityReports.load();
}

} // namespace Util
