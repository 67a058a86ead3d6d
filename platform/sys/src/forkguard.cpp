// The fork handlers of the libraries' process-wide locks, run in rank order.
#include <platform/forkguard.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <new>
#include <vector>

#include <pthread.h>

namespace platform {

namespace {

struct Handlers {
    ForkRank rank;
    void* context;
    void (*prepare)(void*);
    void (*parent)(void*);
    void (*child)(void*);
};

// A few dozen locks: a fixed table, so that registering allocates nothing.
constexpr std::size_t kMostHandlers = 48;

struct ForkGuard {
    ForkGuard() { ::pthread_atfork(prepare, parent, child); }

    // One fork at a time, from prepare to parent or child.
    std::mutex forkMutex;
    // The table, changed by a registration, which never waits for a fork: a lock made while a
    // thread holds another (a first use) registers without waiting for the fork that waits for it.
    std::mutex tableMutex;
    std::array<Handlers, kMostHandlers> handlers{};
    std::size_t count = 0; // sorted by rank
    // The handlers of the fork under way, as registered when it started.
    std::array<Handlers, kMostHandlers> forking{};
    std::size_t forkingCount = 0;
    std::atomic<unsigned long> generation{0};

    static void prepare();
    static void parent();
    static void child();
};

ForkGuard& forkGuard()
{
    static ForkGuard guard;
    return guard;
}

void ForkGuard::prepare()
{
    ForkGuard& guard = forkGuard();
    guard.forkMutex.lock();
    {
        const std::lock_guard<std::mutex> table(guard.tableMutex);
        guard.forking = guard.handlers;
        guard.forkingCount = guard.count;
    }
    for (std::size_t i = 0; i < guard.forkingCount; ++i)
        guard.forking[i].prepare(guard.forking[i].context);
}

void ForkGuard::parent()
{
    ForkGuard& guard = forkGuard();
    for (std::size_t i = guard.forkingCount; i-- > 0;)
        guard.forking[i].parent(guard.forking[i].context);
    guard.forkMutex.unlock();
}

void ForkGuard::child()
{
    ForkGuard& guard = forkGuard();
    ++guard.generation;
    for (std::size_t i = guard.forkingCount; i-- > 0;)
        guard.forking[i].child(guard.forking[i].context);
    new (&guard.tableMutex) std::mutex;
    new (&guard.forkMutex) std::mutex;
}

thread_local int t_forkKeptHeld = 0;
std::atomic<void (*)()> g_whenFree{nullptr};

// A thread let go of one of the mutexes it counts.
void oneLetGo()
{
    if (--t_forkKeptHeld == 0)
        if (void (*const hook)() = g_whenFree.load())
            hook();
}

} // namespace

void keepAcrossFork(ForkRank rank, void* context, void (*prepare)(void*), void (*parent)(void*),
                    void (*child)(void*))
{
    ForkGuard& guard = forkGuard();
    const std::lock_guard<std::mutex> lock(guard.tableMutex);
    if (guard.count == kMostHandlers)
        std::abort();
    std::size_t at = guard.count;
    for (; at > 0 && guard.handlers[at - 1].rank > rank; --at)
        guard.handlers[at] = guard.handlers[at - 1];
    guard.handlers[at] = Handlers{rank, context, prepare, parent, child};
    ++guard.count;
}

unsigned long forkGeneration()
{
    return forkGuard().generation.load();
}

void keepFromParent(std::shared_ptr<void> object)
{
    static ForkKeptMutex mutex(ForkRank::Inherited);
    static auto* const kept = new std::vector<std::shared_ptr<void>>;
    const std::lock_guard<ForkKeptMutex> lock(mutex);
    kept->push_back(std::move(object));
}

void ForkKeptMutex::lock()
{
    m_mutex.lock();
    ++t_forkKeptHeld;
}

bool ForkKeptMutex::try_lock()
{
    if (!m_mutex.try_lock())
        return false;
    ++t_forkKeptHeld;
    return true;
}

void ForkKeptMutex::unlock()
{
    m_mutex.unlock();
    oneLetGo();
}

int forkKeptMutexesHeld()
{
    return t_forkKeptHeld;
}

void whenForkKeptMutexesFree(void (*hook)())
{
    g_whenFree = hook;
}

ForkKeptMutex::ForkKeptMutex(ForkRank rank)
{
    // The child's one thread is the one that took the mutex before the fork: it lets it go, as the
    // parent does (a thread sanitizer then sees the child start with it free).
    keepAcrossFork(
        rank, this, [](void* self) { static_cast<ForkKeptMutex*>(self)->m_mutex.lock(); },
        [](void* self) { static_cast<ForkKeptMutex*>(self)->m_mutex.unlock(); },
        [](void* self) { static_cast<ForkKeptMutex*>(self)->m_mutex.unlock(); });
}

ForkKeptMutexes::ForkKeptMutexes(ForkRank rank, std::size_t count)
    : m_mutexes(new std::mutex[count])
    , m_count(count)
{
    // As a ForkKeptMutex's: the forking thread took them all, in the child as in the parent it
    // lets them go.
    const auto letGo = [](void* self) {
        auto& set = *static_cast<ForkKeptMutexes*>(self);
        for (std::size_t number = 0; number < set.m_count; ++number)
            set.m_mutexes[number].unlock();
    };
    keepAcrossFork(
        rank, this,
        [](void* self) {
            auto& set = *static_cast<ForkKeptMutexes*>(self);
            for (std::size_t number = set.m_count; number-- > 0;)
                set.m_mutexes[number].lock();
        },
        letGo, letGo);
}

void ForkKeptMutexes::lock(std::size_t number)
{
    m_mutexes[number].lock();
    ++t_forkKeptHeld;
}

void ForkKeptMutexes::unlock(std::size_t number)
{
    m_mutexes[number].unlock();
    oneLetGo();
}

ChildFreedMutex::ChildFreedMutex(ForkRank rank)
{
    keepAcrossFork(
        rank, this, [](void*) {}, [](void*) {},
        [](void* self) { new (&static_cast<ChildFreedMutex*>(self)->m_mutex) std::mutex; });
}

void ChildFreedMutex::lock()
{
    m_mutex.lock();
    ++t_forkKeptHeld;
}

void ChildFreedMutex::unlock()
{
    m_mutex.unlock();
    oneLetGo();
}

} // namespace platform
