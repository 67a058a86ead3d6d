// Win32 shims over POSIX.
#include <OSKOCOREAPI/Win32Shims.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <atomic>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/ReadOnlyMode.h>
#include <OSKOCOREAPI/xstring.h>

namespace {

// The transcoders throw on malformed text; a path that cannot be converted names no file.
bool utf8Path(const wchar_t* path, std::string& out)
{
    if (!path) {
        // Failures are reported through errno because GetLastError returns it.
        errno = EINVAL;
        return false;
    }
    try {
        out = xercesc_x::w2c(path);
        return true;
    } catch (...) {
        errno = EILSEQ;
        return false;
    }
}

// Returns the number of characters including the terminator, or 0 on failure. For "abc" a null
// buffer gives 4, a buffer of 4 is filled, and a buffer of 3 becomes an empty string with result
// 0.
template <typename Char>
int copyOut(const std::basic_string<Char>& text, Char* buffer, int bufferLength)
{
    const std::size_t needed = text.size() + 1;
    if (needed > static_cast<std::size_t>(INT32_MAX))
        return 0;
    if (!buffer)
        return static_cast<int>(needed);
    // The sign is tested first, since a negative length converted to size_t would look like a huge
    // buffer.
    if (bufferLength < 0 || static_cast<std::size_t>(bufferLength) < needed) {
        if (bufferLength > 0)
            buffer[0] = Char(0);
        return 0;
    }
    std::memcpy(buffer, text.c_str(), needed * sizeof(Char));
    return static_cast<int>(needed);
}

long stepFromEnvironment(const char* variable)
{
    const char* text = std::getenv(variable);
    char* end = nullptr;
    const long k = text ? std::strtol(text, &end, 10) : 0;
    // The whole text must be a positive decimal number: "12" gives 12, while "12x", "-3" and an
    // empty text give 0, which means off. For an empty text strtol leaves end at the start.
    return text && end != text && *end == '\0' && k > 0 ? k : 0;
}

bool pauseBeforeSteps()
{
    const char* text = std::getenv("VNT_PAUSE_BEFORE_STEPS");
    return text && std::strcmp(text, "1") == 0;
}

} // namespace

namespace {

std::atomic<long> g_volumeStepStopAt{-1}; // -1: not read from the environment yet
std::atomic<long> g_volumeStepCount{0};
std::atomic<bool> g_volumeStepPause{false};
std::atomic<long> g_volumeStepFailAt{0};
std::atomic<long> g_volumeStepFailCount{0};
std::atomic<int> g_volumeStepFailError{0};
std::atomic<void (*)()> g_volumeStepWatcher{nullptr};

} // namespace

// Called ahead of a change to the file system, so that a process can be killed, paused, watched or
// made to fail at a chosen step. False means that the step is to fail, with errno already set.
bool volumeUpdateStep()
{
    long stopAt = g_volumeStepStopAt.load();
    if (stopAt < 0) {
        stopAt = stepFromEnvironment("VNT_STOP_BEFORE_STEP");
        g_volumeStepPause = pauseBeforeSteps();
        // Zero is not passed on, so a failure already set by a direct call is kept when the
        // variable is absent.
        if (const long failAt = stepFromEnvironment("VNT_FAIL_STEP"))
            failVolumeUpdateStep(failAt, EIO);
        // Stored last: a value of 0 or more tells other threads that the environment has been read
        // and the settings above are in place.
        g_volumeStepStopAt = stopAt;
    }
    // Steps count from 1, so 1 kills the process before its first change. SIGKILL cannot be
    // caught, so no destructor or flush runs. With 0 nothing is counted.
    if (stopAt != 0 && ++g_volumeStepCount == stopAt)
        ::kill(::getpid(), SIGKILL);
    // To the calling thread: it stops before its step is made (a signal to the process may be
    // taken by another thread while this one goes on).
    if (g_volumeStepPause)
        ::raise(SIGSTOP);
    // Loaded once into a local, so a watcher removed by another thread between test and call
    // cannot lead to a null call.
    if (void (*watcher)() = g_volumeStepWatcher.load())
        watcher();
    const long failAt = g_volumeStepFailAt.load();
    // Fails one step only: with 2 the first call succeeds, the second fails and the third succeeds
    // again, as the count has passed the number.
    if (failAt != 0 && ++g_volumeStepFailCount == failAt) {
        errno = g_volumeStepFailError.load();
        return false;
    }
    return true;
}

void setVolumeUpdateStepWatcher(void (*watcher)())
{
    g_volumeStepWatcher = watcher;
}

void failVolumeUpdateStep(long k, int error)
{
    g_volumeStepFailCount = 0;
    g_volumeStepFailError = error;
    // Set after the count and the error, so a step that sees the new number also sees its error.
    // Zero or less turns the failure off.
    g_volumeStepFailAt = k > 0 ? k : 0;
}

void stopBeforeVolumeUpdateStep(long k)
{
    g_volumeStepCount = 0;
    g_volumeStepPause = false;
    // Being no longer negative, this value also keeps volumeUpdateStep from reading the
    // environment variables afterwards.
    g_volumeStepStopAt = k > 0 ? k : 0;
}

void pauseBeforeVolumeUpdateSteps()
{
    g_volumeStepCount = 0;
    g_volumeStepPause = true;
    g_volumeStepStopAt = 0;
}

bool syncFileDescriptor(int fd)
{
    return volumeUpdateStep() && ::fsync(fd) == 0;
}

bool DeleteFileW(const wchar_t* path)
{
    std::string p;
    // The path is converted first, so one that cannot be converted does not count as a step.
    if (!utf8Path(path, p) || !volumeUpdateStep())
        return false;
    if (::unlink(p.c_str()) == 0)
        return true;
    // A folder, empty or not, is refused as access denied; a link is removed, never followed.
    const int error = errno;
    struct stat st {};
    // lstat may overwrite errno, hence the saved copy. It does not follow links, so a link to a
    // folder is not reported as a folder.
    errno = ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? EACCES : error;
    return false;
}

bool MoveFileW(const wchar_t* from, const wchar_t* to)
{
    std::string a, b;
    if (!utf8Path(from, a) || !utf8Path(to, b) || !volumeUpdateStep())
        return false;
    // An existing target file is replaced by rename; a move to another file system fails.
    return std::rename(a.c_str(), b.c_str()) == 0;
}

bool MoveFileExW(const wchar_t*, const wchar_t*, DWORD)
{
    return false;
}

bool CreateDirectoryA(const char* path, void*)
{
    if (!path)
        return false;
    volumeUpdateStep();
    if (::mkdir(path, 0777) != 0)
        return false;
    // Give the new folder its mode without opening the whole process to world-writable files.
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // mkdir applies the umask, so the full mode is set through the descriptor afterwards. If the
    // folder cannot be opened it keeps the reduced mode, and the call still succeeds.
    if (fd >= 0) {
        ::fchmod(fd, 0777);
        ::close(fd);
    }
    return true;
}

bool CreateDirectoryW(const wchar_t* path, void* security)
{
    std::string p;
    return utf8Path(path, p) && CreateDirectoryA(p.c_str(), security);
}

bool RemoveDirectoryW(const wchar_t* path)
{
    std::string p;
    if (!utf8Path(path, p))
        return false;
    volumeUpdateStep();
    return ::rmdir(p.c_str()) == 0;
}

DWORD GetFileAttributesA(const char* path)
{
    struct stat st {};
    // stat follows links, so the attributes are those of the target.
    if (!path || ::stat(path, &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (S_ISREG(st.st_mode))
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    if (OSKOCORE::isReadOnlyMode(st.st_mode))
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

DWORD GetFileAttributesW(const wchar_t* path)
{
    std::string p;
    return utf8Path(path, p) ? GetFileAttributesA(p.c_str()) : INVALID_FILE_ATTRIBUTES;
}

bool SetFileAttributesW(const wchar_t* path, DWORD attributes)
{
    std::string p;
    struct stat st {};
    if (!utf8Path(path, p) || ::stat(p.c_str(), &st) != 0)
        return false;
    // Drops the file-type bits. Setting read-only turns 0644 into 0444; clearing it turns 0444
    // into 0666 and 0440 into 0660.
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~mode_t(0222);
    else
        mode |= (mode & 0444) >> 1; // write back for each class that may read
    volumeUpdateStep();
    return ::chmod(p.c_str(), mode) == 0;
}

DWORD GetFileVersionInfoSize(const char*, DWORD*)
{
    return 0;
}

bool GetFileVersionInfo(const wchar_t*, DWORD, DWORD, void*)
{
    return true;
}

bool VerQueryValueA(const void*, const char*, void**, unsigned int*)
{
    return false;
}

bool VerQueryValueW(const void*, const wchar_t*, void**, unsigned int*)
{
    return false;
}

// Code page, flags and source length are ignored, so the source must end with a terminator.
int MultiByteToWideChar(unsigned int, DWORD, const char* source, int, wchar_t* buffer, int bufferLength)
{
    if (!source)
        return 0;
    try {
        return copyOut(xercesc_x::c2w(source), buffer, bufferLength);
    } catch (...) {
        return 0;
    }
}

int WideCharToMultiByte(unsigned int, DWORD, const wchar_t* source, int, char* buffer, int bufferLength, const char*,
                        bool*)
{
    if (!source)
        return 0;
    try {
        return copyOut(xercesc_x::w2c(source), buffer, bufferLength);
    } catch (...) {
        return 0;
    }
}

bool QueryPerformanceCounter(LARGE_INTEGER* counter)
{
    timespec now {};
    if (!counter || ::clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    // Counts nanoseconds, which must agree with the frequency below: 2 s and 5 ns give 2000000005.
    counter->QuadPart = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    return true;
}

bool QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return false;
    frequency->QuadPart = 1000000000LL;
    return true;
}

void _tzset()
{
    ::tzset();
}

int _get_timezone(long* seconds)
{
    ::tzset();
    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    // Seconds west of UTC without daylight saving: one hour east in summer has tm_gmtoff 7200, so
    // -7200 + 3600 gives -3600.
    long value = -local.tm_gmtoff;
    if (local.tm_isdst > 0)
        value += 3600L * ::daylight;
    if (seconds)
        *seconds = value;
    return 0;
}

int _get_daylight(int* hours)
{
    // Tells whether the zone has daylight saving rules, not whether it applies now.
    if (hours)
        *hours = ::daylight;
    return 0;
}

// As their names say: the broken-down time read as UTC, and the local form of the time given,
// which is left as it was (not mktime, and not the current time written over the caller's).
time_t _mkgmtime(struct tm* t)
{
    return ::timegm(t);
}

int localtime_s(struct tm* result, time_t* t)
{
    if (!result || !t)
        return EINVAL;
    ::tzset();
    return ::localtime_r(t, result) ? 0 : EINVAL;
}

DWORD GetLastError()
{
    // These are errno numbers such as EACCES, not Win32 codes; read them before another call
    // changes errno.
    return static_cast<DWORD>(errno);
}

// Debug output is a debug line of the logger: the library never writes to the host's streams.
void OutputDebugStringA(const char* text)
{
    // The text is passed as an argument and not as the format, so percent signs in it are printed
    // as they are.
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_DEBUG, 0, L"" __FILE__, __FUNCTION__, __LINE__, L"%hs",
                         text ? text : "");
}

void OutputDebugStringW(const wchar_t* text)
{
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_DEBUG, 0, L"" __FILE__, __FUNCTION__, __LINE__, L"%ls",
                         text ? text : L"");
}
