// LogFileManager: the logger singleton, its log4cxx logger and appenders, log-file names and the
// clean-up of old log files.
#include <OSKOCOREAPI/LogFileManager.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include <cxxabi.h>

#include <dirent.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <log4cxx/fileappender.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/level.h>
#include <log4cxx/patternlayout.h>

#include <platform/forkguard.h>

namespace OSKOLogger {

std::shared_ptr<LogFileManager> LogFileManager::pLogFileManager;
const std::wstring LogFileManager::m_loggerStr = L"OSKO_LOGGER";
const std::string LogFileManager::m_encodeStr = "utf-8";
const std::string LogFileManager::m_LogFileNameExt = ".log";

namespace {

// The appender without a callback that every line reaches.
const std::string QUIET_APPENDER_NAME = "VNTQuietAppender";

std::atomic<bool> g_created{false};

void forgetParentLines(void*);
void handOverFromHook();

// The logger's work: its creation (with the clean-up, under the lock file's flock taken before),
// its appenders and each line on its way through log4cxx. A fork waits for the work under way, so
// that a child starts with none of log4cxx's locks held. Neither the wait for the lock file nor
// the host's callback (see handOverTaken) runs inside it.
platform::ForkKeptMutex& loggerMutex()
{
    static platform::ForkKeptMutex mutex(platform::ForkRank::Logger);
    static const bool registered = [] {
        platform::keepAcrossFork(
            platform::ForkRank::Logger, nullptr, [](void*) {}, [](void*) {}, forgetParentLines);
        platform::whenForkKeptMutexesFree(handOverFromHook);
        return true;
    }();
    (void)registered;
    return mutex;
}

thread_local bool t_inLogger = false;

// Lines taken for the host's callback, handed over on the thread that logged them once it holds
// none of the locks kept for forks (the logger's own included): the callback may fork, log or call
// the libraries. A line that the callback logs itself is written but not handed back to it.
struct TakenLine {
    std::shared_ptr<InstalledCallback> callback;
    std::string line;
};
thread_local const InstalledCallback* t_handing = nullptr; // the callback this thread runs
thread_local bool t_lineUnderWay = false; // writeLog hands this thread's lines over itself
thread_local int t_callDepth = 0;         // the calls of the library (LibraryCall) under way here

void reportUnhanded(std::size_t count);

// The lines a thread holds; those it still holds when it ends are counted to the other appenders.
struct TakenLines : std::deque<TakenLine> {
    TakenLines() = default;
    TakenLines(const TakenLines&) = delete;
    TakenLines& operator=(const TakenLines&) = delete;
    ~TakenLines()
    {
        if (!empty())
            reportUnhanded(size());
    }
};
thread_local TakenLines t_taken;

// Raised while the thread that holds the turn (t_handing) is inside a call of the library, which
// may wait for a thread of the library: such a thread does not wait for the turn meanwhile.
std::atomic<bool> g_holderInCall{false};
thread_local int t_handingDepth = 0; // t_callDepth where this thread's callback runs (a library thread's is 1)

void enterCall()
{
    if (t_callDepth++ == t_handingDepth && t_handing)
        g_holderInCall = true;
}

// True when this left the outermost call.
bool leaveCall()
{
    if (--t_callDepth == t_handingDepth && t_handing)
        g_holderInCall = false;
    return t_callDepth == 0;
}

// The turn to run the host's callback: one line at a time across all threads. Held while the
// callback runs, so it is no lock the fork handlers take (a fork waits for no callback); a child
// starts with it free, or held by its only thread when that thread forked inside the callback.
// Taken only by a thread that holds no lock kept for forks; the logger's may be taken under it.
std::mutex g_callbackTurn;

// The callback installed now (under the logger's mutex).
std::shared_ptr<InstalledCallback> g_installed;

// The callback that the turn's holder runs or is about to run: set before it looks whether that
// callback was retired, so that a replacement that retired it first sees it here and waits.
std::atomic<const InstalledCallback*> g_running{nullptr};

// In a forked child only the forking thread may hold the turn and run a callback (plain stores).
void forgetParentLines(void*)
{
    new (&g_callbackTurn) std::mutex;
    if (t_handing)
        g_callbackTurn.lock();
    g_running = t_handing;
}

// Held once per thread: a line logged from inside the logger's work (an appender's callback) goes
// on without waiting.
class LoggerWork {
public:
    LoggerWork()
        : m_outer(t_inLogger)
    {
        if (!m_outer) {
            loggerMutex().lock();
            t_inLogger = true;
        }
    }
    ~LoggerWork()
    {
        if (!m_outer) {
            t_inLogger = false;
            loggerMutex().unlock();
        }
    }
    LoggerWork(const LoggerWork&) = delete;
    LoggerWork& operator=(const LoggerWork&) = delete;

private:
    bool m_outer;
};

// One line handed over: the turn held and the thread marked as in the callback until it is over,
// also when the callback ends the thread. The line of a callback retired before its turn goes to
// the callback installed now, or to none.
class HandingOver {
public:
    // turnTaken: the caller holds the turn already.
    HandingOver(std::shared_ptr<InstalledCallback> callback, bool turnTaken)
        : m_callback(std::move(callback))
    {
        if (!turnTaken)
            g_callbackTurn.lock();
        t_handingDepth = t_callDepth;
        t_handing = m_callback.get();
        g_running = t_handing;
        if (m_callback->retired)
            passToInstalled();
    }
    ~HandingOver()
    {
        t_handing = nullptr;
        g_running = nullptr;
        g_callbackTurn.unlock();
    }
    HandingOver(const HandingOver&) = delete;
    HandingOver& operator=(const HandingOver&) = delete;

    // Null when no callback is installed.
    const InstalledCallback* callback() const { return m_callback.get(); }

private:
    // Marked as running under the logger's lock, under which a replacement retires the installed
    // callback, so that a replacement of that one waits for this call. t_handing stays set there:
    // the line's hand-over does not start again as the lock is let go.
    void passToInstalled()
    {
        {
            const LoggerWork work;
            m_callback = g_installed;
            g_running = m_callback.get();
        }
        t_handing = m_callback.get();
    }

    std::shared_ptr<InstalledCallback> m_callback;
};

// Written for the other appenders (a log file) only: this thread is in the callback still.
void reportCallbackFailure(const char* what)
{
    WriteLog(1, LOG_LEVEL_ERROR, 0, L"" __FILE__, __func__, __LINE__, L"The log callback failed: %hs",
             what ? what : "an exception that is no std::exception");
}

// Lines of an ending thread that no callback got: they reached the other appenders when they were
// logged; this line says that the callback missed them.
void reportUnhanded(std::size_t count)
{
    static const InstalledCallback none{nullptr};
    const InstalledCallback* const handing = t_handing;
    t_handing = &none;
    WriteLog(1, LOG_LEVEL_ERROR, 0, L"" __FILE__, __func__, __LINE__,
             L"%lu lines were not handed to the log callback: their thread ended",
             static_cast<unsigned long>(count));
    t_handing = handing;
}

// Set while handOverAfterThrow runs, inside the handler of the call's exception.
thread_local bool t_afterThrow = false;

// Hands one line to the host's callback. A thread that ends in it (pthread_exit, cancellation)
// goes on ending; its other lines are counted as it ends (TakenLines). The runtime catches that
// unwind as a reference to no object. Inside the handler of another exception the runtime ends the
// process where a handler takes that unwind (abi::__forced_unwind or a catch-all): there only the
// callback's std::exception is caught.
__attribute__((no_sanitize("null"))) void callHost(const InstalledCallback& callback, std::string line)
{
    if (t_afterThrow) {
        try {
            callback.callback(std::move(line));
        } catch (const std::exception& failure) {
            reportCallbackFailure(failure.what());
        }
        return;
    }
    try {
        callback.callback(std::move(line));
    } catch (const abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& failure) {
        reportCallbackFailure(failure.what());
    } catch (...) {
        reportCallbackFailure(nullptr);
    }
}

constexpr int kMaxSavers = 4;
std::atomic<StateSaver> g_savers[kMaxSavers];

// For a thread of the library: the turn, unless its holder is inside a call of the library (which
// may wait for this thread), or false.
bool takeTurnBesideCalls()
{
    for (;;) {
        if (g_callbackTurn.try_lock())
            return true;
        if (g_holderInCall)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Never while an exception passes: a callback that ends its thread could not unwind through it.
// libraryThread: the lines the turn is not taken for (takeTurnBesideCalls) stay held.
void handOverTaken(bool libraryThread = false)
{
    if (t_taken.empty() || t_handing || platform::forkKeptMutexesHeld() != 0 || std::uncaught_exceptions() != 0)
        return;
    // A thread of the library follows no call of the host's: the state is kept for a host's thread.
    std::function<void()> restore[kMaxSavers];
    for (int i = 0; i < kMaxSavers && !libraryThread; ++i)
        if (const StateSaver saver = g_savers[i].load())
            restore[i] = saver();
    while (!t_taken.empty()) {
        if (libraryThread && !takeTurnBesideCalls())
            break;
        TakenLine taken = std::move(t_taken.front());
        t_taken.pop_front();
        const HandingOver handing(std::move(taken.callback), libraryThread);
        if (const InstalledCallback* callback = handing.callback())
            callHost(*callback, std::move(taken.line));
    }
    for (const auto& back : restore)
        if (back)
            back();
}

// On the last lock kept for forks let go outside every call of the library (code of the library
// that a test runs directly), unless writeLog hands the lines over after its own.
void handOverFromHook()
{
    if (!t_lineUnderWay && t_callDepth == 0)
        handOverTaken();
}

// Returns once no other thread runs callback, retired before: a thread whose turn comes later
// hands its line to the callback installed then. Lines other threads still hold (under a lock kept
// for forks, which they may hold across a wait for another process) are not waited for. From
// inside a callback this thread holds the turn, so no other thread is in callback: it returns at
// once.
void waitUntilNotRunning(const InstalledCallback* callback)
{
    if (!callback || t_handing)
        return;
    while (g_running.load() == callback)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// writeLog's line on its way: the lines it takes are handed over after it, not on the way out of
// the logger's lock.
class LineUnderWay {
public:
    LineUnderWay()
        : m_outer(!t_lineUnderWay)
    {
        t_lineUnderWay = true;
    }
    ~LineUnderWay()
    {
        if (m_outer)
            t_lineUnderWay = false;
    }
    LineUnderWay(const LineUnderWay&) = delete;
    LineUnderWay& operator=(const LineUnderWay&) = delete;

private:
    bool m_outer;
};

std::tm localTime(const LogFileManager::time_point& now)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

// Wide conversions in vswprintf need a UTF-8 character type; glibc has no locale named "UTF-8".
void useUtf8CharacterType()
{
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && std::strcmp(codeset, "UTF-8") == 0)
        return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

// At exit: no line reaches the callback from here on, and none is built, so that objects torn
// down later (after log4cxx's own) may still call WriteLog safely.
void Finalize()
{
    if (LogFileManager::pLogFileManager)
        LogFileManager::pLogFileManager->removeAppenderFin();
    DisableLogger();
}

void createLogFileManager()
{
    if (LogFileManager::pLogFileManager)
        return;
    useUtf8CharacterType();
    std::wstring moduleName = L"OSKOUserAgent";
    std::string prefix = "OSKOUSERAGENT_";
    switch (getCategory()) {
    case 2: moduleName = L"Utility"; prefix = "UTILITY_"; break;
    case 3: moduleName = L"Utility"; prefix = "WQT_"; break;
    default: break;
    }
    LogFileManager::pLogFileManager = std::make_shared<LogFileManagerMac>(moduleName, prefix);
    g_created = true;
    LogFileManager::pLogFileManager->init();
    if (LogFileManager::pLogFileManager->isSettingOK()) {
        LogFileManager::pLogFileManager->initLog4();
        std::atexit(Finalize);
    }
}

std::string singletonPrefix()
{
    return LogFileManager::pLogFileManager ? LogFileManager::pLogFileManager->logPrefix()
                                           : LogFileManager::getInstance()->logPrefix();
}

bool allDigits(const std::string& text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

// FileInfo

LogFileManager::FileInfo::FileInfo(const std::string& name)
{
    const auto backslash = name.rfind('\\');
    fileName = backslash == std::string::npos ? name : name.substr(backslash + 1);
    valid = checkLogFileName(fileName, &date, &counter);
}

LogFileManager::FileInfo::FileInfo(const time_point& now, std::uint32_t counter_)
    : date(getDateFormatString(now))
    , counter(counter_)
    , valid(true)
{
    fileName = singletonPrefix() + date;
    if (counter != 0)
        fileName += "_" + std::to_string(static_cast<unsigned short>(counter));
    fileName += m_LogFileNameExt;
}

bool LogFileManager::FileInfo::checkLogFileName(const std::string& name, std::string* date, unsigned int* counter)
{
    const std::string prefix = singletonPrefix();
    const std::string& ext = m_LogFileNameExt;
    const std::size_t shortest = prefix.size() + 8 + ext.size();
    if (name.size() < shortest || name.compare(0, prefix.size(), prefix) != 0
        || name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return false;
    const std::string digits = name.substr(prefix.size(), 8);
    if (!allDigits(digits))
        return false;
    if (date)
        *date = digits;
    if (counter)
        *counter = 0;
    if (name.size() == shortest)
        return true;
    // The character after the date is the separator, not examined.
    const std::size_t start = prefix.size() + 9;
    const std::size_t end = name.size() - ext.size();
    if (start >= end)
        return false;
    const std::string text = name.substr(start, end - start);
    if (text[0] == '0' || text == "1" || !allDigits(text) || text.size() > 10)
        return false;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value > UINT32_MAX)
        return false;
    if (counter)
        *counter = static_cast<unsigned int>(value);
    return true;
}

std::string LogFileManager::FileInfo::getDateFormatString(const time_point& now)
{
    const std::tm local = localTime(now);
    char text[32];
    std::snprintf(text, sizeof text, "%d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

bool LogFileManager::FileInfo::operator<(const FileInfo& other) const
{
    if (date != other.date)
        return date < other.date;
    return counter < other.counter;
}

bool LogFileManager::FileInfo::operator==(const FileInfo& other) const
{
    return date == other.date && counter == other.counter;
}

// LogFileManager

LogFileManager::LogFileManager(const std::wstring& moduleName, const std::string& settingsPath,
                               const std::string& defaultLogFolder, const std::string& logPrefix)
    : m_moduleName(moduleName)
    , m_settingsPath(settingsPath)
    , m_defaultLogFolder(defaultLogFolder)
    , m_logPrefix(logPrefix)
{
}

LogFileManager::~LogFileManager() = default;

std::shared_ptr<LogFileManager> LogFileManager::getInstance()
{
    // The first one waits for another process's clean-up of old logs before it takes the logger's
    // lock, and cleans up under the lock file.
    std::unique_ptr<ExclusiveLockWithFile> cleanUp;
    if (!g_created) {
        cleanUp = std::make_unique<ExclusiveLockWithFile>();
        cleanUp->Lock();
    }
    const LoggerWork work;
    createLogFileManager();
    return pLogFileManager;
}

bool LogFileManager::isCreateInstance()
{
    return g_created;
}

void LogFileManager::initLog4()
{
    m_logger = log4cxx::Logger::getLogger(m_loggerStr);
    m_layout = std::make_shared<log4cxx::PatternLayout>(LOG4CXX_STR("%m%n"));
    isOutputDebugger(); // no appender follows from it on this platform
    // A line that reaches no appender makes log4cxx warn on standard error; this one takes every line
    // and keeps it, so a host that configured nothing sees nothing.
    if (!m_logger->getAppender(QUIET_APPENDER_NAME)) {
        auto quiet = std::make_shared<VNTCallbackAppender>();
        quiet->setName(QUIET_APPENDER_NAME);
        log4cxx::helpers::Pool pool;
        quiet->activateOptions(pool);
        m_logger->addAppender(quiet);
    }
    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    delOldLog(now);
}

void LogFileManager::writeLog(const time_point& /*now*/, const std::wstring& line)
{
    {
        const LineUnderWay underWay;
        const LoggerWork work;
        doWriteLog(line);
    }
    if (!t_lineUnderWay && t_callDepth == 0)
        handOverTaken();
}

void LogFileManager::doWriteLog(const std::wstring& line) const
{
    if (m_logger && m_logger->isErrorEnabled())
        m_logger->forcedLog(log4cxx::Level::getError(), line, LOG4CXX_LOCATION);
}

void LogFileManager::delOldLog(const time_point& /*now*/)
{
    std::set<FileInfo> files;
    findFiles(m_logFolder, files);
    if (files.size() <= m_MaxLogFileNum)
        return;
    std::size_t excess = files.size() - m_MaxLogFileNum;
    for (auto it = files.begin(); it != files.end() && excess > 0; ++it, --excess) {
        // A file that cannot be removed stays; the next clean-up tries again.
        ::unlink((m_logFolder + it->fileName).c_str());
    }
}

void LogFileManager::findFiles(const std::string& folder, std::set<FileInfo>& files) const
{
    files.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        if (::stat((folder + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        if (entry->d_type == DT_DIR)
            continue;
        FileInfo info(name);
        if (info.valid)
            files.insert(info);
    }
    ::closedir(dir);
}

void LogFileManager::setLogMode(LOGMODE mode)
{
    m_logMode = mode;
}

int LogFileManager::getTargetLogLevel(LOG_LEVEL level) const
{
    return level == LOG_LEVEL_DEBUG ? 2 : 1;
}

void LogFileManager::addCallBackAppender(std::function<void(std::string)> callback)
{
    std::shared_ptr<InstalledCallback> before;
    {
        const LoggerWork work;
        if (!m_logger)
            return;
        removeAppender(VNTCALLBACKAPPENDER_NAME);
        auto installed = std::make_shared<InstalledCallback>(std::move(callback));
        auto appender = std::make_shared<VNTCallbackAppender>(installed);
        appender->setName(VNTCALLBACKAPPENDER_NAME);
        log4cxx::helpers::Pool pool;
        appender->activateOptions(pool);
        m_logger->addAppender(appender);
        before = std::exchange(g_installed, std::move(installed));
        if (before)
            before->retired = true;
    }
    // The callback replaced is not called once this returns.
    waitUntilNotRunning(before.get());
}

LibraryCall::LibraryCall() noexcept
{
    enterCall();
}

LibraryCall::~LibraryCall()
{
    if (!m_ended)
        leaveCall();
}

void LibraryCall::returns()
{
    if (m_ended)
        return;
    m_ended = true;
    if (leaveCall())
        handOverTaken();
}

LinesHeld::LinesHeld() noexcept
{
    enterCall();
}

LinesHeld::~LinesHeld()
{
    leaveCall();
}

// The runtime gives no exception_ptr of the unwind that ends a thread (pthread_exit, cancellation).
void handOverAfterThrow()
{
    if (t_callDepth != 0 || !std::current_exception())
        return;
    struct AfterThrow {
        AfterThrow() { t_afterThrow = true; }
        ~AfterThrow() { t_afterThrow = false; }
    } const afterThrow;
    handOverTaken();
}

void keepAcrossHandOver(StateSaver saver)
{
    for (auto& slot : g_savers) {
        StateSaver none = nullptr;
        if (slot.load() == saver || slot.compare_exchange_strong(none, saver))
            return;
    }
}

void handOverHeldLines()
{
    handOverTaken(true);
}

class HeldLines : public TakenLines {
};

void HeldLinesDeleter::operator()(HeldLines* lines) const
{
    delete lines;
}

HeldLinesPtr takeHeldLines()
{
    if (t_taken.empty())
        return nullptr;
    HeldLinesPtr lines(new HeldLines);
    lines->swap(t_taken);
    return lines;
}

void adoptHeldLines(HeldLines* lines)
{
    if (!lines || t_handing)
        return;
    while (!lines->empty()) {
        t_taken.push_back(std::move(lines->front()));
        lines->pop_front();
    }
    if (t_callDepth == 0)
        handOverTaken();
}

void takeForCallback(const std::shared_ptr<InstalledCallback>& callback, std::string line)
{
    if (t_handing)
        return;
    t_taken.push_back(TakenLine{callback, std::move(line)});
}

void LogFileManager::removeAppender(const std::string& name)
{
    const LoggerWork work;
    if (!m_logger)
        return;
    if (const auto appender = m_logger->getAppender(name))
        m_logger->removeAppender(appender);
}

void LogFileManager::removeAppenderFin()
{
    removeAppender(VNTCALLBACKAPPENDER_NAME);
}

void LogFileManager::addFileAppender(const std::string& path, const std::string& name)
{
    const LoggerWork work;
    if (!m_logger || m_logger->getAppender(name))
        return;
    auto appender = std::make_shared<log4cxx::FileAppender>();
    appender->setLayout(m_layout);
    appender->setFile(path);
    appender->setAppend(true);
    appender->setEncoding(m_encodeStr);
    appender->setName(name);
    log4cxx::helpers::Pool pool;
    appender->activateOptions(pool);
    m_logger->addAppender(appender);
}

void LogFileManager::addOutputDebugStringAppender()
{
}

LogFileManager::FileInfo LogFileManager::getLogFileInfo(const time_point& now)
{
    FileInfo info(now, 0);
    std::set<FileInfo> files;
    findFiles(m_logFolder, files);
    std::uint32_t highest = 0;
    for (const FileInfo& file : files)
        if (file.date == info.date && file.counter > highest)
            highest = file.counter;
    if (highest != 0)
        info = FileInfo(now, highest);
    if (!checkLogFileSize(m_logFolder + info.fileName))
        info = FileInfo(now, highest != 0 ? highest + 1 : 2);
    return info;
}

bool LogFileManager::checkLogFileSize(const std::string& path)
{
    if (!isExist(path))
        return true;
    unsigned long long size = 0;
    if (!getFileSize(path, size))
        return false;
    return size <= m_MaxLogFileSize;
}

bool LogFileManager::isExist(const std::string& path) const
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool LogFileManager::getFileSize(const std::string& path, unsigned long long& size) const
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    size = static_cast<unsigned long long>(st.st_size);
    return true;
}

std::wstring LogFileManager::getWriteFirstLine(const time_point& now)
{
    const std::tm local = localTime(now);
    wchar_t date[64];
    std::swprintf(date, 64, L"#Date=%d/%02d/%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return std::wstring(date) + L", Source=" + m_moduleName + L", Version=" + m_version;
}

} // namespace OSKOLogger
