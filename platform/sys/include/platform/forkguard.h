// The process-wide locks of the libraries across a fork: each is taken on the forking thread
// before the fork, so that no other thread is inside what it guards, and the child starts with
// all of them free (its other threads, and whatever they held, stayed in the parent).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

namespace platform {

// The order in which a fork takes the locks: a lock of a lower rank may be held while one of a
// higher rank is taken, never the reverse.
enum class ForkRank : int {
    ReaderVolumeCreation = 5, // the read-only view's opening of a volume, one at a time (child only)
    HandleTables = 7,     // the read-only view's handle tables
    UserDataSection = 10, // the user-data files' process-wide section (made free in a child only)
    UserDataAreas = 20,   // the areas the process's user-data writers have taken
    OpenUserDataFiles = 25, // the user-data files the process has open for writing
    WriterLock = 30,      // the volumes' writer locks of the process
    LockedFiles = 35,     // the files the process opened without sharing (locked)
    DriverVolume = 40,    // the emulated driver's lock of a volume during a request
    DriverVolumes = 50,   // the volumes the emulated driver met
    DriverSlot = 60,      // the installed driver
    VolumePlacement = 65, // where the process last placed data on each volume (to read or note one entry)
    MetaLibraries = 67,   // the metadata libraries' mutexes (pools, copies, generators): they log under them
    Logger = 70,          // the log lines
    ProcessTables = 75,   // short tables of the process that take no other lock (pools, caches, hooks)
    Inherited = 80,       // the objects kept from the parent
};

// Registers the fork handlers of one lock, called with context: prepare takes it before a fork;
// parent lets it go after, in the parent; child makes it free and forgets what the parent's other
// threads held (plain stores and closes: no allocation). Prepares run by rank from the lowest, the
// others the reverse.
void keepAcrossFork(ForkRank rank, void* context, void (*prepare)(void*), void (*parent)(void*),
                    void (*child)(void*));

// The number of forks between the first process that used the libraries and this one: an object
// made under another number was made by an ancestor, and its threads and holds are not this
// process's.
unsigned long forkGeneration();

// Keeps an object that this process inherited from the one it was forked from, never destroyed
// (not even at exit): its teardown would join threads this process does not have and end holds
// that are not its own.
void keepFromParent(std::shared_ptr<void> object);

// A process-wide mutex that a fork takes (for storage that lasts until exit). It is held only for
// short work of the libraries' own: never across a wait for something outside the process (a file
// lock, a pipe, a disc) and never while a host's callback runs, so that a fork waits for no other
// process and no order of locks between the fork and a thread can deadlock.
class ForkKeptMutex {
public:
    explicit ForkKeptMutex(ForkRank rank);
    ForkKeptMutex(const ForkKeptMutex&) = delete;
    ForkKeptMutex& operator=(const ForkKeptMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

private:
    std::mutex m_mutex;
};

// A fixed number of process-wide mutexes of one rank (for storage that lasts until exit), each held
// as a ForkKeptMutex is, under one fork handler: a fork takes them all, from the last to the first,
// so a thread that holds two takes the one of the higher number first.
class ForkKeptMutexes {
public:
    ForkKeptMutexes(ForkRank rank, std::size_t count);
    ForkKeptMutexes(const ForkKeptMutexes&) = delete;
    ForkKeptMutexes& operator=(const ForkKeptMutexes&) = delete;

    void lock(std::size_t number);
    void unlock(std::size_t number);

private:
    std::unique_ptr<std::mutex[]> m_mutexes;
    std::size_t m_count;
};

// A process-wide mutex that may be held across a wait for another process (a driver request that
// waits for a volume's lock file): a fork does not take it, so that no fork waits for its holder,
// and a forked child starts with it free. What it guards for the parent's threads is theirs: a
// child uses none of it (the writers it inherited refuse its calls). Like a ForkKeptMutex, it
// keeps a host's callback from running on the thread that holds it (forkKeptMutexesHeld counts it).
class ChildFreedMutex {
public:
    explicit ChildFreedMutex(ForkRank rank);
    ChildFreedMutex(const ChildFreedMutex&) = delete;
    ChildFreedMutex& operator=(const ChildFreedMutex&) = delete;

    void lock();
    void unlock();

private:
    std::mutex m_mutex;
};

// A condition variable whose waiters may be threads of the process a child was forked from: the
// child never wakes nor destroys the copy it inherited (either would wait for threads it does not
// have) but uses one made anew on its first use, and only the process that made a condition
// destroys it.
class ForkSafeCondition {
public:
    ForkSafeCondition()
        : m_generation(forkGeneration())
    {
        new (&m_storage) std::condition_variable;
    }
    ~ForkSafeCondition()
    {
        if (m_generation == forkGeneration())
            condition().~condition_variable();
    }
    ForkSafeCondition(const ForkSafeCondition&) = delete;
    ForkSafeCondition& operator=(const ForkSafeCondition&) = delete;

    // The condition of this process: made anew (the inherited one forgotten) on the first use in a
    // forked child.
    std::condition_variable& get()
    {
        const unsigned long generation = forkGeneration();
        if (m_generation != generation) {
            new (&m_storage) std::condition_variable;
            m_generation = generation;
        }
        return condition();
    }

    void notify_one() { get().notify_one(); }
    void notify_all() { get().notify_all(); }
    void wait(std::unique_lock<std::mutex>& lock) { get().wait(lock); }
    template <class Predicate>
    void wait(std::unique_lock<std::mutex>& lock, Predicate ready)
    {
        get().wait(lock, ready);
    }
    template <class Rep, class Period>
    std::cv_status wait_for(std::unique_lock<std::mutex>& lock, const std::chrono::duration<Rep, Period>& time)
    {
        return get().wait_for(lock, time);
    }
    template <class Rep, class Period, class Predicate>
    bool wait_for(std::unique_lock<std::mutex>& lock, const std::chrono::duration<Rep, Period>& time,
                  Predicate ready)
    {
        return get().wait_for(lock, time, ready);
    }

private:
    std::condition_variable& condition()
    {
        return *std::launder(reinterpret_cast<std::condition_variable*>(&m_storage));
    }

    std::aligned_storage_t<sizeof(std::condition_variable), alignof(std::condition_variable)> m_storage;
    unsigned long m_generation;
};

// The number of ForkKeptMutex and ChildFreedMutex the calling thread holds.
int forkKeptMutexesHeld();

// Sets the function run on a thread each time it lets go of the last ForkKeptMutex or
// ChildFreedMutex it held (where a host's callback that had to wait may run); one for the process,
// null for none.
void whenForkKeptMutexesFree(void (*hook)());

} // namespace platform
