// LogFileManagerMac: settings from the settings property list and the level filter.
#include <OSKOCOREAPI/LogFileManager.h>

#include <platform/plist.h>

#include "LoggerSettings.h"

namespace OSKOLogger {

LogFileManagerMac::LogFileManagerMac(const std::wstring& moduleName, const std::string& logPrefix)
    : LogFileManager(moduleName, platform::settingsPlistPath(), "/Library/Logs/OSKO4MAC/", logPrefix)
{
}

LogFileManagerMac::~LogFileManagerMac() = default;

void LogFileManagerMac::init()
{
    getFileVersion(m_version);
    OSKOLoggerSettings settings;
    // getSetting returns early when the list cannot be loaded, so the default folder must already
    // be in place for m_logFolder to receive it.
    settings.logFolder = m_defaultLogFolder;
    getSetting(m_settingsPath, m_defaultLogFolder, settings);
    m_logFolder = settings.logFolder;
    m_MaxLogFileNum = settings.MaxLogFileNum;
    m_LogLevel = settings.LogLevel;
    m_MaxLogFileSize = settings.MaxLogFileSize;
}

bool LogFileManagerMac::isSettingOK() const
{
    return true;
}

bool LogFileManagerMac::isOutputFile() const
{
    return true;
}

bool LogFileManagerMac::isOutputDebugger() const
{
    return false;
}

bool LogFileManagerMac::isOutput(LOG_LEVEL level, TARGET_MODULE /*module*/) const
{
    // Zero turns output off entirely; without this test, a message whose target level is 0 would
    // still pass the comparison below.
    if (m_LogLevel == 0)
        return false;
    // A higher setting lets more through: with m_LogLevel at 1, target level 1 passes and 2 is
    // dropped.
    return m_LogLevel >= static_cast<unsigned int>(getTargetLogLevel(level));
}

} // namespace OSKOLogger
