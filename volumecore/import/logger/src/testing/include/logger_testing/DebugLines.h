// Test support: the library's debug lines, collected through the logger's callback. Including
// this header turns debug lines on for the whole test program.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include <OSKOCOREAPI/OSKOLogger.h>
#include <platform/plist.h>

namespace logger_testing {

inline const std::string& settingsPath()
{
    static const std::string path = "/tmp/oskocore_debug_lines_" + std::to_string(getpid()) + ".plist";
    return path;
}

// LogLevel 2, so that debug lines pass, named at load: before the logger is made.
inline const bool settingsWritten = [] {
    std::ofstream(settingsPath()) << "<plist><dict><key>LogLevel</key><integer>2</integer></dict></plist>";
    setenv(platform::kSettingsPathVariable, settingsPath().c_str(), 1);
    std::atexit([] { std::remove(settingsPath().c_str()); });
    return true;
}();

// Receives every line while it lives.
class Collector {
public:
    Collector()
    {
        OSKOLogger::setLoggerCallBack([this](std::string line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(std::move(line));
        });
    }
    ~Collector() { OSKOLogger::setLoggerCallBack(nullptr); }
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // The lines that hold `part`.
    std::vector<std::string> containing(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> found;
        for (const std::string& line : m_lines)
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        return found;
    }

    // The lines that end with `tail`.
    std::vector<std::string> endingWith(const std::string& tail)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> found;
        for (const std::string& line : m_lines)
            if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                found.push_back(line);
        return found;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace logger_testing
