// The writer lock of a disc volume: the hold of one operation of the process over an flock of the
// volume's marker folder.
#include "NALOKQE/VolumeWriterLock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OSKOCOREAPI/xstring.h>
#include <platform/forkguard.h>
#include <platform/fsinfo.h>

#include "CommonLog.h"

struct VolumeWriterLock::Entry {
    int fd = -1;                  // the marker folder, locked, while the process holds the volume
    std::size_t count = 0;        // the holds of the operation of the process: its own and its calls'
    Holder holder = Holder::Call; // what that operation is
    std::size_t files = 0;        // the user-data files the process writes beside its calls
    bool taking = false;          // a new operation waits for the folder's lock
};

namespace {

constexpr std::chrono::milliseconds kDefaultWriterWait{5000};
constexpr std::chrono::milliseconds kWriterPollStep{20};
constexpr int kKeptElsewhere = -2;
constexpr int kNotLockable = -3;
constexpr int kCutShort = -4;
const char* const kElsewhere = "the volume is in use by another process";
const char* const kWaitCutShort = "the volume is in use by another process; the wait for it was cut short";

std::atomic<bool (*)()> g_writerWaitInterrupt{nullptr};

// The innermost call's lock held on this thread: the calls below it join its operation.
thread_local VolumeWriterLock* t_innermostCall = nullptr;
// The last refusal met on this thread.
thread_local KQE_RESULT t_lastRefused = 0;
thread_local std::string t_lastReason;

// The process's holds. A forked child starts with none: the fork handlers keep the table still
// across the fork, and the child closes its copies of the marker folders' descriptors (an flock
// belongs to the open folder, which the child's copies would keep locked after the parent's
// release) and forgets every hold, so that it waits like any other process.
struct WriterLockState {
    WriterLockState()
    {
        platform::keepAcrossFork(
            platform::ForkRank::WriterLock, nullptr, [](void*) { forkPrepare(); }, [](void*) { forkParent(); },
            [](void*) { forkChild(); });
    }

    std::mutex mutex;
    std::condition_variable released;
    // One entry per volume (its marker folder, by identity), never erased: holders keep its address.
    std::map<std::string, VolumeWriterLock::Entry> entries;
    // Every marker folder descriptor the process holds open, under its own mutex (taken after the
    // table's): opened and closed only through openWriterLockFolder and closeWriterLockFolder.
    std::mutex descriptorMutex;
    std::vector<int> descriptors;

    static void forkPrepare();
    static void forkParent();
    static void forkChild();
};

WriterLockState& writerLockState()
{
    static WriterLockState state;
    return state;
}

std::mutex& writerLockMutex()
{
    return writerLockState().mutex;
}

std::condition_variable& writerLockReleased()
{
    return writerLockState().released;
}

std::map<std::string, VolumeWriterLock::Entry>& writerLockEntries()
{
    return writerLockState().entries;
}

void WriterLockState::forkPrepare()
{
    WriterLockState& state = writerLockState();
    state.mutex.lock();
    state.descriptorMutex.lock();
}

void WriterLockState::forkParent()
{
    WriterLockState& state = writerLockState();
    state.descriptorMutex.unlock();
    state.mutex.unlock();
}

// Only the forking thread lives on in the child: closes and plain stores, no allocation, and the
// mutexes and the condition (whose waiters stayed in the parent) made anew.
void WriterLockState::forkChild()
{
    WriterLockState& state = writerLockState();
    for (const int fd : state.descriptors)
        ::close(fd);
    state.descriptors.clear();
    for (auto& volume : state.entries)
        volume.second = VolumeWriterLock::Entry();
    t_innermostCall = nullptr;
    new (&state.released) std::condition_variable;
    new (&state.descriptorMutex) std::mutex;
    new (&state.mutex) std::mutex;
}

// The marker folder of the volume that holds root, links resolved; empty when root lies on no
// disc volume.
std::string writerLockFolder(const std::wstring& root)
{
    std::string narrow;
    if (root.empty())
        return narrow;
    try {
        narrow = xercesc_x::w2c(root.c_str());
    } catch (...) {
        return std::string();
    }
    const std::string volume = platform::discVolumeRoot(narrow);
    char resolved[PATH_MAX];
    if (volume.empty() || ::realpath(volume.c_str(), resolved) == nullptr)
        return std::string();
    const std::string base = resolved;
    return (base == "/" ? std::string() : base) + "/" + platform::kDiscMarkerFolder;
}

// The key of a volume's entry: the marker folder's device and inode, so that every path that names
// the volume (a link, a bind mount) finds the same entry; the path itself when it cannot be read.
std::string writerLockKey(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return folder;
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// What a second writer in this program is told of the operation that holds the volume.
const char* holderLine(VolumeWriterLock::Holder holder)
{
    switch (holder) {
    case VolumeWriterLock::Holder::Recording:
        return "a recording is open in this program";
    case VolumeWriterLock::Holder::ComponentRecording:
        return "a component recording is open in this program";
    case VolumeWriterLock::Holder::UserDataFile:
        return "a user-data file is open for writing in this program";
    case VolumeWriterLock::Holder::Call:
        break;
    }
    return "an update or a repair is running in this program";
}

// The line of a marker folder that cannot be opened or locked (error: its errno).
std::string unusableLine(const std::string& folder, int error)
{
    return "the writer lock cannot be taken on " + folder + " (" + std::strerror(error) +
           "): no update, recording or repair works on the volume until it can (the folder must be one this user "
           "may read, on a file system that takes locks)";
}

// The marker folder opened without following a link or waiting (never a FIFO or a file in its
// place), noted among the process's descriptors before a fork can copy it; -1 with errno set when
// it cannot be.
int openWriterLockFolder(const std::string& folder)
{
    WriterLockState& state = writerLockState();
    const std::lock_guard<std::mutex> guard(state.descriptorMutex);
    state.descriptors.reserve(state.descriptors.size() + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0)
        state.descriptors.push_back(fd);
    return fd;
}

void closeWriterLockFolder(int fd)
{
    WriterLockState& state = writerLockState();
    const std::lock_guard<std::mutex> guard(state.descriptorMutex);
    state.descriptors.erase(std::remove(state.descriptors.begin(), state.descriptors.end(), fd),
                            state.descriptors.end());
    ::close(fd);
}

// The folder's exclusive lock, asked again until the deadline: its descriptor; kKeptElsewhere when
// another process kept it, kCutShort when the wait's interrupt held first; kNotLockable with the
// line in fault when it cannot be opened or locked.
int takeWriterLockFolder(const std::string& folder, std::chrono::steady_clock::time_point deadline,
                         std::string& fault)
{
    const int fd = openWriterLockFolder(folder);
    if (fd < 0) {
        fault = unusableLine(folder, errno);
        return kNotLockable;
    }
    for (int kept = 0;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK) {
            closeWriterLockFolder(fd);
            fault = unusableLine(folder, error);
            return kNotLockable;
        }
        // A check's look at the lock holds it shared for an instant: it is asked twice at least.
        const auto now = std::chrono::steady_clock::now();
        if (++kept > 1 && now >= deadline) {
            closeWriterLockFolder(fd);
            return kKeptElsewhere;
        }
        const auto interrupted = g_writerWaitInterrupt.load();
        if (interrupted && interrupted()) {
            closeWriterLockFolder(fd);
            return kCutShort;
        }
        std::this_thread::sleep_for(now >= deadline ? kWriterPollStep
                                                    : std::min<std::chrono::steady_clock::duration>(
                                                          kWriterPollStep, deadline - now));
    }
}

} // namespace

std::optional<std::chrono::milliseconds> VolumeWriterLock::writerWait(std::string* fault)
{
    const char* text = std::getenv("VNT_WRITER_WAIT_MS");
    if (!text)
        return kDefaultWriterWait;
    const std::string digits = text;
    const bool number = !digits.empty() && digits.size() <= 7 &&
                        digits.find_first_not_of("0123456789") == std::string::npos;
    if (number && std::stol(digits) <= kLongestWait.count())
        return std::chrono::milliseconds(std::stol(digits));
    if (fault)
        *fault = "VNT_WRITER_WAIT_MS=" + digits + " is not a wait: it takes a number of milliseconds from 0 to " +
                 std::to_string(kLongestWait.count());
    return std::nullopt;
}

void VolumeWriterLock::setWaitInterrupt(bool (*interrupted)())
{
    g_writerWaitInterrupt = interrupted;
}

bool VolumeWriterLock::joinedOnThisThread(const Entry& entry)
{
    for (const VolumeWriterLock* call = t_innermostCall; call; call = call->m_outer)
        if (call->m_entry == &entry)
            return true;
    return false;
}

void VolumeWriterLock::refuse(KQE_RESULT result, const std::string& reason)
{
    m_result = result;
    m_reason = reason;
    noteRefusal(result, reason);
}

void VolumeWriterLock::noteRefusal(KQE_RESULT result, const std::string& reason)
{
    t_lastRefused = result;
    t_lastReason = reason;
    KQE_LOG_INFO(L"writer lock refused (0x%08X): %hs", static_cast<unsigned>(result), reason.c_str());
}

KQE_RESULT VolumeWriterLock::refuseBeside(Holder holder)
{
    noteRefusal(kInUse, holderLine(holder));
    return kInUse;
}

KQE_RESULT VolumeWriterLock::refuseInherited()
{
    noteRefusal(kInUse, kElsewhere);
    return kInUse;
}

bool VolumeWriterLock::inherited() const
{
    return m_entry && m_generation != platform::forkGeneration();
}

VolumeWriterLock::VolumeWriterLock(const std::wstring& root, Holder holder)
{
    t_lastRefused = 0;
    const std::string folder = writerLockFolder(root);
    if (folder.empty())
        return;
    const std::string key = writerLockKey(folder);
    std::unique_lock<std::mutex> guard(writerLockMutex());
    Entry& entry = writerLockEntries()[key];
    if (entry.count == 0 || !joinedOnThisThread(entry)) {
        std::string fault;
        const auto wait = writerWait(&fault);
        if (!wait) {
            guard.unlock();
            refuse(kBadWait, fault);
            return;
        }
        // A call of this process that runs on another thread ends by itself and is waited for; an
        // object kept across the host's calls ends when the host ends it, perhaps from this thread.
        // A recording (or component recording) places its data from its own reading of the free
        // space, as an open user-data file does: it waits for the process's open user-data files,
        // which coordinate their placement only among themselves.
        const bool recording = holder == Holder::Recording || holder == Holder::ComponentRecording;
        const auto deadline = std::chrono::steady_clock::now() + *wait;
        const bool free =
            writerLockReleased().wait_until(guard, deadline, [&entry, recording] {
                if (entry.count != 0)
                    return entry.holder != Holder::Call;
                return !entry.taking && !(recording && entry.files != 0);
            }) && entry.count == 0;
        if (!free) {
            const std::string holderReason = entry.count != 0 ? holderLine(entry.holder)
                                             : entry.files != 0 ? holderLine(Holder::UserDataFile)
                                                                : kElsewhere;
            guard.unlock();
            refuse(kInUse, holderReason);
            return;
        }
        if (entry.fd < 0) {
            entry.taking = true;
            guard.unlock();
            const int fd = takeWriterLockFolder(folder, deadline, fault);
            guard.lock();
            entry.taking = false;
            if (fd < 0) {
                writerLockReleased().notify_all();
                guard.unlock();
                refuse(fd == kNotLockable ? kUnusable : kInUse,
                       fd == kKeptElsewhere ? kElsewhere : fd == kCutShort ? kWaitCutShort : fault);
                return;
            }
            entry.fd = fd;
        }
        // A user-data file keeps other processes out but goes beside this program's calls and its
        // other user-data files (the volume API writes several at once and changes the label
        // meanwhile).
        m_file = holder == Holder::UserDataFile;
        if (!m_file)
            entry.holder = holder;
    }
    ++(m_file ? entry.files : entry.count);
    m_entry = &entry;
    m_generation = platform::forkGeneration();
    if (holder == Holder::Call) {
        m_call = true;
        m_outer = t_innermostCall;
        t_innermostCall = this;
    }
}

VolumeWriterLock::~VolumeWriterLock()
{
    if (!m_entry)
        return;
    if (m_call) {
        // A call's lock ends on its thread, the innermost first.
        for (VolumeWriterLock** link = &t_innermostCall; *link; link = &(*link)->m_outer) {
            if (*link == this) {
                *link = m_outer;
                break;
            }
        }
    }
    const std::lock_guard<std::mutex> guard(writerLockMutex());
    // A hold of the process this one was forked from is not this process's.
    if (m_generation != platform::forkGeneration())
        return;
    if (--(m_file ? m_entry->files : m_entry->count) == 0)
        writerLockReleased().notify_all();
    if (m_entry->count == 0 && m_entry->files == 0 && m_entry->fd >= 0) {
        closeWriterLockFolder(m_entry->fd);
        m_entry->fd = -1;
    }
}

KQE_RESULT VolumeWriterLock::refusal(const std::wstring& root, std::string* reason)
{
    t_lastRefused = 0;
    const std::string folder = writerLockFolder(root);
    if (folder.empty())
        return 0;
    const std::string key = writerLockKey(folder);
    KQE_RESULT result = 0;
    std::string why;
    {
        const std::lock_guard<std::mutex> guard(writerLockMutex());
        const auto found = writerLockEntries().find(key);
        if (found != writerLockEntries().end() && found->second.count != 0) {
            if (joinedOnThisThread(found->second))
                return 0;
            result = kInUse;
            why = holderLine(found->second.holder);
        } else if (found != writerLockEntries().end() && found->second.fd >= 0) {
            return 0; // only the user-data files of this process
        }
    }
    if (result == 0) {
        const int fd = openWriterLockFolder(folder);
        if (fd < 0) {
            result = kUnusable;
            why = unusableLine(folder, errno);
        } else {
            // A shared lock, dropped at once, conflicts only with a writer's exclusive one.
            int error = 0;
            do
                error = ::flock(fd, LOCK_SH | LOCK_NB) == 0 ? 0 : errno;
            while (error == EINTR);
            closeWriterLockFolder(fd);
            result = error == 0 ? 0 : error == EWOULDBLOCK ? kInUse : kUnusable;
            why = error == 0             ? std::string()
                  : error == EWOULDBLOCK ? std::string(kElsewhere)
                                         : unusableLine(folder, error);
        }
    }
    if (result != 0) {
        t_lastRefused = result;
        t_lastReason = why;
    }
    if (reason)
        *reason = why;
    return result;
}

std::string VolumeWriterLock::lastRefusal(KQE_RESULT result)
{
    return result != 0 && result == t_lastRefused ? t_lastReason : std::string();
}
