// OSKOLogger: the clip-volume core's diagnostic log. Every layer writes one line per WriteLog call;
// the lines leave the library through the callback that setLoggerCallBack installs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace OSKOLogger {

// Level of a line; its header shows the letter after the value.
typedef int LOG_LEVEL;
constexpr LOG_LEVEL LOG_LEVEL_DEBUG = 1;            // D
constexpr LOG_LEVEL LOG_LEVEL_INFO = 2;             // I
constexpr LOG_LEVEL LOG_LEVEL_WARNING = 3;          // W
constexpr LOG_LEVEL LOG_LEVEL_ERROR = 4;            // E
constexpr LOG_LEVEL LOG_LEVEL_USEROP_FINISHED = 5;  // 1: a user operation started or finished
constexpr LOG_LEVEL LOG_LEVEL_USEROP_STOPPED = 6;   // 2: a user operation stopped halfway
constexpr LOG_LEVEL LOG_LEVEL_USEROP_FAILED = 7;    // 3: a user operation failed
                                                    // any other value: '?'

// Source category of a line (0 library, 1 user operation); also the logger category chosen before
// the logger is made: 2 "Utility"/"UTILITY_", 3 "Utility"/"WQT_", others "OSKOUserAgent"/"OSKOUSERAGENT_".
typedef int TARGET_MODULE;

// 1 normal, 0 while a debug-mode scope is active; stored, not read.
typedef int LOGMODE;

struct OSKOLoggerSettings {
    std::string logFolder;                 // always ends in '/'
    std::uint32_t MaxLogFileNum = 32;      // log files kept
    std::uint32_t LogLevel = 1;            // 0 nothing, 1 all but debug lines, 2 all
    std::uint32_t MaxLogFileSize = 10485760;
};

// Writes one line: "[L] [hh:mm:ss:mmm.000] ", for library lines "PID:n ", the file's base name,
// ":line" when line is not 0, a blank, "function() " when given, "DRV[x:] " while a drive letter is
// set, then the printf-formatted message; at most 4096 characters, line breaks as blanks, no
// trailing white space. The target level is not used. Never reports an error.
void WriteLog(int targetLevel, LOG_LEVEL level, TARGET_MODULE module, const wchar_t* file, const char* function,
              int line, const wchar_t* format, ...);

// Installs the process-wide callback that receives every line (UTF-8, no line end), on the
// logging thread, one line at a time across all threads; a later call replaces the earlier
// callback and returns once no thread is in it (called from inside the callback: at once, the lines
// still held for the one replaced going to the new one). The callback may fork, log (that line is
// not handed back to it) or call the library, and its thread may end in it (pthread_exit,
// cancellation); an exception it throws stops at the library, which logs that the callback failed
// (to the other appenders, not to the callback).
void setLoggerCallBack(std::function<void(std::string)> callback);

void SetLogMode(LOGMODE mode);

// Final: WriteLog and SetLogMode do nothing afterwards.
void DisableLogger();

// Takes effect only before the logger is made (the first WriteLog, setLoggerCallBack or SetLogMode).
void setCategory(TARGET_MODULE category);
TARGET_MODULE getCategory();

void setDriveLetter(const wchar_t* letter);

// One Boost wide format of `format` fed with the arguments; a mismatched format throws
// boost::io::format_error. Narrow text is widened byte by byte.
std::wstring formatLetter(const wchar_t* format, const char& letter);
std::wstring formatLetter(const wchar_t* format, const wchar_t& letter);
std::wstring formatString(const wchar_t* format, const char* text);
std::wstring formatString(const wchar_t* format, const wchar_t* text);
std::wstring formatUint32(const wchar_t* format, unsigned int value);
std::wstring formatLong(const wchar_t* format, long value);
std::wstring formatInt(const wchar_t* format, int value);
std::wstring formatDate(const wchar_t* format, int year, int month, int day);

} // namespace OSKOLogger
