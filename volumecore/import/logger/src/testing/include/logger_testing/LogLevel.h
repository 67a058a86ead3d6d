// Test support: the logger's level changed while a test program runs. Including this header names a
// settings file of the program's own at load, before the logger is made (LogLevel 1, the default);
// setLogLevel rewrites it and has the logger read it again.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include <OSKOCOREAPI/LogFileManager.h>
#include <platform/plist.h>

namespace logger_testing {

inline const std::string& levelSettingsPath()
{
    static const std::string path = "/tmp/oskocore_log_level_" + std::to_string(getpid()) + ".plist";
    return path;
}

inline void writeLevelSettings(unsigned level)
{
    std::ofstream(levelSettingsPath()) << "<plist><dict><key>LogLevel</key><integer>" << level
                                       << "</integer></dict></plist>";
}

inline const bool levelSettingsNamed = [] {
    writeLevelSettings(1);
    setenv(platform::kSettingsPathVariable, levelSettingsPath().c_str(), 1);
    std::atexit([] { std::remove(levelSettingsPath().c_str()); });
    return true;
}();

// The level from now on (0 nothing, 1 all but debug lines, 2 all); false when the logger reads
// another settings file (made before this header's file was named).
inline bool setLogLevel(unsigned level)
{
    writeLevelSettings(level);
    const auto manager = OSKOLogger::LogFileManager::getInstance();
    manager->init();
    return manager->logLevel() == level;
}

} // namespace logger_testing
