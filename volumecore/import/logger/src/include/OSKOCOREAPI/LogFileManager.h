// LogFileManager: the logger's process-wide singleton over log4cxx (settings, appenders, log-file
// names and the clean-up of old log files); VNTCallbackAppender: the appender that hands lines to
// the installed callback; ExclusiveLockWithFile: the cross-process lock of the clean-up.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/layout.h>
#include <log4cxx/logger.h>

#include <OSKOCOREAPI/OSKOLogger.h>

namespace OSKOLogger {

class LogFileManager {
public:
    using time_point = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

    // One log file name: prefix, date "yyyymmdd", "_counter" from the second file of a day, ".log".
    struct FileInfo {
        std::string date;          // 8 digits
        std::uint32_t counter = 0; // 0 for none
        std::string fileName;
        bool valid = false;

        FileInfo() = default;
        // Parses a name (the part after its last backslash) against the singleton's prefix.
        explicit FileInfo(const std::string& fileName);
        // The name of the given counter on the local date of `now`.
        FileInfo(const time_point& now, std::uint32_t counter);

        // Names that do not parse: another prefix, fewer than 8 date digits, a counter that is
        // empty, "1", begins with '0', holds a non-digit or exceeds 32 bits.
        static bool checkLogFileName(const std::string& name, std::string* date, unsigned int* counter);
        static std::string getDateFormatString(const time_point& now);

        bool operator<(const FileInfo& other) const;
        bool operator==(const FileInfo& other) const;
    };

    LogFileManager(const std::wstring& moduleName, const std::string& settingsPath,
                   const std::string& defaultLogFolder, const std::string& logPrefix);

    virtual void init() = 0;
    virtual bool isSettingOK() const = 0;
    virtual bool isOutputFile() const = 0;
    virtual bool isOutputDebugger() const = 0;
    virtual ~LogFileManager();
    virtual bool isOutput(LOG_LEVEL level, TARGET_MODULE module) const = 0;

    // Makes the singleton once per process (locale, settings, log4cxx logger, old-log clean-up).
    static std::shared_ptr<LogFileManager> getInstance();
    static bool isCreateInstance();

    // The logger, its appenders and the clean-up of old logs; the caller holds the lock file
    // (ExclusiveLockWithFile).
    void initLog4();
    void writeLog(const time_point& now, const std::wstring& line);
    void delOldLog(const time_point& now);
    void findFiles(const std::string& folder, std::set<FileInfo>& files) const;
    void setLogMode(LOGMODE mode);
    int getTargetLogLevel(LOG_LEVEL level) const;

    void addCallBackAppender(std::function<void(std::string)> callback);
    void removeAppender(const std::string& name);
    void removeAppenderFin();
    // A UTF-8 file appender of the lines, append mode; the file keeps the mode its creation gave it.
    void addFileAppender(const std::string& path, const std::string& name);
    void addOutputDebugStringAppender();

    FileInfo getLogFileInfo(const time_point& now);
    bool checkLogFileSize(const std::string& path);
    bool isExist(const std::string& path) const;
    bool getFileSize(const std::string& path, unsigned long long& size) const;
    std::wstring getWriteFirstLine(const time_point& now);

    const std::string& logFolder() const { return m_logFolder; }
    std::uint32_t logLevel() const { return m_LogLevel; }
    std::uint32_t maxLogFileNum() const { return m_MaxLogFileNum; }
    std::uint32_t maxLogFileSize() const { return m_MaxLogFileSize; }
    const std::wstring& version() const { return m_version; }
    const std::string& logPrefix() const { return m_logPrefix; }

    static std::shared_ptr<LogFileManager> pLogFileManager;
    static const std::wstring m_loggerStr;
    static const std::string m_encodeStr;
    static const std::string m_LogFileNameExt;

protected:
    void doWriteLog(const std::wstring& line) const;

    std::string m_logFolder;
    std::uint32_t m_MaxLogFileNum = 32;
    std::uint32_t m_LogLevel = 1;
    std::uint32_t m_MaxLogFileSize = 10485760;
    std::wstring m_moduleName;
    std::wstring m_version;
    LOGMODE m_logMode = 1;
    FileInfo m_currentLogFile;
    log4cxx::LoggerPtr m_logger;
    log4cxx::LayoutPtr m_layout;
    std::string m_settingsPath;
    std::string m_defaultLogFolder;
    std::string m_logPrefix;
};

class LogFileManagerMac : public LogFileManager {
public:
    // Settings from the settings property list (platform::settingsPlistPath()), default log
    // folder "/Library/Logs/OSKO4MAC/".
    LogFileManagerMac(const std::wstring& moduleName, const std::string& logPrefix);

    void init() override;
    bool isSettingOK() const override;
    bool isOutputFile() const override;
    bool isOutputDebugger() const override;
    ~LogFileManagerMac() override;
    bool isOutput(LOG_LEVEL level, TARGET_MODULE module) const override;
};

constexpr const char* VNTCALLBACKAPPENDER_NAME = "VNTCallbackAppender";

// The host's callback as installed.
struct InstalledCallback {
    explicit InstalledCallback(std::function<void(std::string)> function)
        : callback(std::move(function))
    {
    }
    const std::function<void(std::string)> callback;
    std::atomic<bool> retired{false}; // replaced: a line still held for it goes to the one installed
};

// log4cxx's class macros name its helpers unqualified.
namespace helpers = ::log4cxx::helpers;

class VNTCallbackAppender : public log4cxx::AppenderSkeleton {
public:
    DECLARE_LOG4CXX_OBJECT(VNTCallbackAppender)
    BEGIN_LOG4CXX_CAST_MAP()
    LOG4CXX_CAST_ENTRY(VNTCallbackAppender)
    LOG4CXX_CAST_ENTRY_CHAIN(AppenderSkeleton)
    END_LOG4CXX_CAST_MAP()

    VNTCallbackAppender();
    explicit VNTCallbackAppender(std::shared_ptr<InstalledCallback> callback);
    ~VNTCallbackAppender() override;
    void close() override;
    bool requiresLayout() const override;

protected:
    // Takes the event's message (UTF-8, up to its first NUL) for the callback, which has it once
    // the thread holds none of the libraries' locks kept for forks; no layout.
    void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool) override;

private:
    std::string m_name = VNTCALLBACKAPPENDER_NAME;
    std::shared_ptr<InstalledCallback> m_callback;
};

// Takes a line for the callback on the calling thread (see VNTCallbackAppender::append).
void takeForCallback(const std::shared_ptr<InstalledCallback>& callback, std::string line);

extern const char* const LockFilePath; // "/tmp/OSKOLoggerExclusiveLock"

class ExclusiveLockWithFile {
public:
    ExclusiveLockWithFile();
    virtual ~ExclusiveLockWithFile();
    ExclusiveLockWithFile(const ExclusiveLockWithFile&) = delete;
    ExclusiveLockWithFile& operator=(const ExclusiveLockWithFile&) = delete;

    // Opens LockFilePath (see openLockFile) and waits for an exclusive flock; without the file,
    // goes on without the lock. Let go with LOCK_UN, so that no forked child's copy of the
    // descriptor keeps it.
    void Lock();

    // Opens or creates a lock file for reading and writing without following a symbolic link;
    // gives the opened regular file mode 0777 so that every user's process can share it. -1 when
    // it cannot be opened or is not a regular file.
    static int openLockFile(const char* path);

private:
    int m_fd = -1;
};

} // namespace OSKOLogger
