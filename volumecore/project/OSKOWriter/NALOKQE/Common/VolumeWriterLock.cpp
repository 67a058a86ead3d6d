// The writer lock of a disc volume: a counted lock of the process over an flock of the volume's
// own lock file.
#include "NALOKQE/VolumeWriterLock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OSKOCOREAPI/xstring.h>
#include <platform/fsinfo.h>

#include "CommonLog.h"

struct VolumeWriterLock::Entry {
    int fd = -1;           // the locked file while the process holds the lock (-1: no file to lock)
    std::size_t count = 0; // the holds of the process
    std::thread::id owner; // the thread that took the lock
    bool taking = false;   // a thread of the process waits for the file's lock
};

namespace {

constexpr std::chrono::milliseconds kDefaultWriterWait{5000};
constexpr std::chrono::milliseconds kWriterPollStep{20};
constexpr int kKeptElsewhere = -2;

std::mutex& writerLockMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::condition_variable& writerLockReleased()
{
    static std::condition_variable released;
    return released;
}

// One entry per volume (its marker folder), never erased: holders keep its address.
std::map<std::string, VolumeWriterLock::Entry>& writerLockEntries()
{
    static std::map<std::string, VolumeWriterLock::Entry> entries;
    return entries;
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

// The lock file, made when create asks and the folder takes it; -1 when it cannot be opened as a
// regular file (a link, a folder or a FIFO in its place is never followed or waited on).
int openWriterLockFile(const std::string& folder, bool create)
{
    const std::string path = folder + "/" + VolumeWriterLock::kLockFileName;
    const int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = create ? ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0644) : -1;
    if (fd < 0)
        fd = ::open(path.c_str(), O_RDONLY | flags);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// The file's lock, asked again until the deadline: its descriptor; -1 when there is no file to lock;
// kKeptElsewhere when another process kept it.
int takeWriterLockFile(const std::string& folder, std::chrono::steady_clock::time_point deadline)
{
    const int fd = openWriterLockFile(folder, true);
    if (fd < 0) {
        KQE_LOG_INFO(L"no writer lock file in %hs: only this process's lock is taken", folder.c_str());
        return -1;
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            KQE_LOG_INFO(L"flock of the writer lock in %hs failed (errno %d)", folder.c_str(), errno);
            ::close(fd);
            return -1;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            ::close(fd);
            return kKeptElsewhere;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kWriterPollStep, deadline - now));
    }
}

} // namespace

std::chrono::milliseconds VolumeWriterLock::writerWait()
{
    const char* text = std::getenv("VNT_WRITER_WAIT_MS");
    char* end = nullptr;
    const long long value = text ? std::strtoll(text, &end, 10) : -1;
    if (!text || end == text || *end != '\0' || value < 0)
        return kDefaultWriterWait;
    return std::chrono::milliseconds(value);
}

VolumeWriterLock::VolumeWriterLock(const std::wstring& root)
{
    const std::string folder = writerLockFolder(root);
    if (folder.empty())
        return;
    const auto deadline = std::chrono::steady_clock::now() + writerWait();
    std::unique_lock<std::mutex> guard(writerLockMutex());
    Entry& entry = writerLockEntries()[folder];
    if (entry.count == 0 || entry.owner != std::this_thread::get_id()) {
        const bool free = writerLockReleased().wait_until(guard, deadline,
                                                          [&entry] { return entry.count == 0 && !entry.taking; });
        int fd = kKeptElsewhere;
        if (free) {
            entry.taking = true;
            guard.unlock();
            fd = takeWriterLockFile(folder, deadline);
            guard.lock();
            entry.taking = false;
        }
        if (fd == kKeptElsewhere) {
            writerLockReleased().notify_all();
            KQE_LOG_INFO(L"the volume of %hs is in use by another writer", folder.c_str());
            m_result = kInUse;
            return;
        }
        entry.fd = fd;
        entry.owner = std::this_thread::get_id();
    }
    ++entry.count;
    m_entry = &entry;
}

VolumeWriterLock::~VolumeWriterLock()
{
    if (!m_entry)
        return;
    const std::lock_guard<std::mutex> guard(writerLockMutex());
    if (--m_entry->count != 0)
        return;
    if (m_entry->fd >= 0)
        ::close(m_entry->fd);
    m_entry->fd = -1;
    writerLockReleased().notify_all();
}

bool VolumeWriterLock::heldElsewhere(const std::wstring& root)
{
    const std::string folder = writerLockFolder(root);
    if (folder.empty())
        return false;
    {
        const std::lock_guard<std::mutex> guard(writerLockMutex());
        const auto found = writerLockEntries().find(folder);
        if (found != writerLockEntries().end() && found->second.count != 0)
            return false;
    }
    const int fd = openWriterLockFile(folder, false);
    if (fd < 0)
        return false;
    // A shared lock, dropped at once, conflicts only with a writer's exclusive one.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}
