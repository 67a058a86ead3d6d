// Handle table of the read-only view.
#include <OSKOCOREAPI/object_map.h>

#include <cstdlib>

#include <OSKOCOREAPI/LogFileManager.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/SDKException.h>
#include <platform/forkguard.h>

namespace OSKOCORE {

namespace {

// The lock of every handle table: held for a few map operations only, never across a wait.
platform::ForkKeptMutex& tablesMutex()
{
    static platform::ForkKeptMutex* const mutex = new platform::ForkKeptMutex(platform::ForkRank::HandleTables);
    return *mutex;
}

using TablesGuard = std::lock_guard<platform::ForkKeptMutex>;

} // namespace

object::object()
    : m_handle(-1)
{
}

object::~object() = default;

long object::handle() const
{
    return m_handle;
}

std::mutex& object::mutex() const
{
    return m_mutex;
}

object_map::object_map()
    : m_nextHandle(0)
{
}

object_map::~object_map()
{
    try {
        std::size_t count = 0;
        {
            TablesGuard lock(tablesMutex());
            count = m_entries.size();
        }
        // A table torn down at process exit may outlive the logger: the line is written only
        // while the logger exists, and the logger stops taking lines once its exit clean-up ran.
        // It is held (no callback runs in a destructor), for the thread's next call or its end.
        const OSKOLogger::LinesHeld held;
        if (count > 0 && OSKOLogger::LogFileManager::isCreateInstance())
            OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_DEBUG, 0, L"" __FILE__, __FUNCTION__, __LINE__,
                                 L"Warning: %zu object%ls not explicitly released", count,
                                 count > 1 ? L"s were" : L" was");
    } catch (...) {
        std::abort();
    }
}

long object_map::insert(std::shared_ptr<object> o)
{
    std::lock_guard<std::mutex> objectLock(o->mutex());
    TablesGuard lock(tablesMutex());
    assertionCheck(__FILE__, __LINE__, o->handle() == -1, OSKO_ERROR_INTERNAL,
                   "cannot insert an object that already has a handle");
    o->m_handle = m_nextHandle++;
    m_entries[o->m_handle] = o;
    return o->handle();
}

std::shared_ptr<object> object_map::find(long handle) const
{
    TablesGuard lock(tablesMutex());
    const auto it = m_entries.find(handle);
    assertionCheck(__FILE__, __LINE__, it != m_entries.end(), OSKO_ERROR_INVALID_HANDLE, "handle not found");
    std::shared_ptr<object> o = it->second.lock();
    assertionCheck(__FILE__, __LINE__, o != nullptr, OSKO_ERROR_INVALID_HANDLE, "handle specifies invalid object");
    return o;
}

void object_map::erase(long handle)
{
    // Declared first, so that an object whose last owner let go meanwhile ends after the lock.
    std::shared_ptr<object> o;
    TablesGuard lock(tablesMutex());
    const auto it = m_entries.find(handle);
    assertionCheck(__FILE__, __LINE__, it != m_entries.end(), OSKO_ERROR_INVALID_HANDLE, "handle not found");
    o = it->second.lock();
    assertionCheck(__FILE__, __LINE__, !o || o.use_count() == 1, OSKO_ERROR_OPERATION_IN_PROGRESS, "handle in use");
    m_entries.erase(it);
}

void object_map::clear()
{
    TablesGuard lock(tablesMutex());
    m_entries.clear();
}

void object_map::clean()
{
    TablesGuard lock(tablesMutex());
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.expired())
            it = m_entries.erase(it);
        else
            ++it;
    }
}

std::size_t object_map::size() const
{
    TablesGuard lock(tablesMutex());
    return m_entries.size();
}

bool object_map::empty() const
{
    TablesGuard lock(tablesMutex());
    return m_entries.empty();
}

} // namespace OSKOCORE
