// WriteLog and the logger's free functions.
#include <OSKOCOREAPI/OSKOLogger.h>

#include <atomic>
#include <cstdarg>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <vector>

#include <unistd.h>

#include <boost/format.hpp>

#include <OSKOCOREAPI/LogFileManager.h>

#include "SWPRINTF.h"

namespace OSKOLogger {

namespace {

constexpr std::size_t kMaxLine = 4096;

std::atomic<bool> g_disabled{false};
std::atomic<TARGET_MODULE> g_category{0};
std::wstring g_driveLetter; // set before logging starts

wchar_t letterOf(LOG_LEVEL level)
{
    switch (level) {
    case LOG_LEVEL_DEBUG: return L'D';
    case LOG_LEVEL_INFO: return L'I';
    case LOG_LEVEL_WARNING: return L'W';
    case LOG_LEVEL_ERROR: return L'E';
    case LOG_LEVEL_USEROP_FINISHED: return L'1';
    case LOG_LEVEL_USEROP_STOPPED: return L'2';
    case LOG_LEVEL_USEROP_FAILED: return L'3';
    default: return L'?';
    }
}

std::wstring widen(const char* text)
{
    std::wstring wide;
    if (!text)
        return wide;
    for (const char* p = text; *p; ++p)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return wide;
}

// Formats the message into at most `room` characters: a longer message is cut, one that cannot be
// formatted adds nothing.
std::wstring formatMessage(std::size_t room, const wchar_t* format, va_list args)
{
    if (!format || room == 0)
        return std::wstring();
    std::vector<wchar_t> buffer(room + 1, L'\0');
    const int written = std::vswprintf(buffer.data(), buffer.size(), format, args);
    if (written >= 0)
        return std::wstring(buffer.data(), static_cast<std::size_t>(written));
    // glibc fills the whole buffer, unterminated, when the text is too long; an encoding error
    // stops early with a terminated partial text.
    if (::wcsnlen(buffer.data(), buffer.size()) >= room)
        return std::wstring(buffer.data(), room);
    return std::wstring();
}

} // namespace

void WriteLog(int /*targetLevel*/, LOG_LEVEL level, TARGET_MODULE module, const wchar_t* file, const char* function,
              int line, const wchar_t* format, ...)
{
    if (g_disabled)
        return;
    // A call of the library like any other: lines, the held ones included, go over as it returns,
    // never from inside the logger's own work (whose locks let go in destructors).
    LibraryCall call;
    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    const auto manager = LogFileManager::getInstance();
    if (!manager || !manager->isOutput(level, module)) {
        call.returns();
        return;
    }

    const bool userOperation = level >= LOG_LEVEL_USEROP_FINISHED && level <= LOG_LEVEL_USEROP_FAILED;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const int milliseconds = static_cast<int>((now.time_since_epoch().count() / 1000) % 1000);

    wchar_t head[64];
    if (SWPRINTF(head, L"[%lc] [%02d:%02d:%02d:%03d.000] ", static_cast<wint_t>(letterOf(level)), local.tm_hour,
                 local.tm_min, local.tm_sec, milliseconds) < 0)
        head[0] = L'\0';
    std::wstring text = head;
    if (!userOperation)
        text += L"PID:" + std::to_wstring(static_cast<int>(getpid())) + L" ";
    if (file) {
        const wchar_t* slash = std::wcsrchr(file, L'/');
        text += slash ? slash + 1 : file;
    }
    if (line != 0)
        text += L":" + std::to_wstring(line);
    if (text.empty() || text.back() != L' ')
        text += L' ';
    if (function)
        text += widen(function) + L"() ";
    if (!userOperation && !g_driveLetter.empty())
        text += L"DRV[" + g_driveLetter + L":] ";

    if (text.size() > kMaxLine) {
        text.resize(kMaxLine);
    } else {
        va_list args;
        va_start(args, format);
        text += formatMessage(kMaxLine - text.size(), format, args);
        va_end(args);
    }

    for (wchar_t& c : text)
        if (c == L'\r' || c == L'\n')
            c = L' ';
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back())))
        text.pop_back();
    if (text.size() > kMaxLine)
        text.resize(kMaxLine);

    manager->writeLog(now, text);
    call.returns();
}

// Neither hands lines over: those held stay held for the thread's next call (never from the
// logger's own work, whose locks let go in destructors).
void setLoggerCallBack(std::function<void(std::string)> callback)
{
    const LibraryCall call;
    LogFileManager::getInstance()->addCallBackAppender(callback);
}

void SetLogMode(LOGMODE mode)
{
    if (g_disabled)
        return;
    const LibraryCall call;
    LogFileManager::getInstance()->setLogMode(mode);
}

void DisableLogger()
{
    g_disabled = true;
}

void setCategory(TARGET_MODULE category)
{
    if (!LogFileManager::isCreateInstance())
        g_category = category;
}

TARGET_MODULE getCategory()
{
    return g_category;
}

void setDriveLetter(const wchar_t* letter)
{
    g_driveLetter = letter ? letter : L"";
}

std::wstring formatLetter(const wchar_t* format, const char& letter)
{
    return (boost::wformat(format) % static_cast<wchar_t>(static_cast<unsigned char>(letter))).str();
}

std::wstring formatLetter(const wchar_t* format, const wchar_t& letter)
{
    return (boost::wformat(format) % letter).str();
}

std::wstring formatString(const wchar_t* format, const char* text)
{
    return (boost::wformat(format) % widen(text)).str();
}

std::wstring formatString(const wchar_t* format, const wchar_t* text)
{
    return (boost::wformat(format) % (text ? text : L"")).str();
}

std::wstring formatUint32(const wchar_t* format, unsigned int value)
{
    return (boost::wformat(format) % value).str();
}

std::wstring formatLong(const wchar_t* format, long value)
{
    return (boost::wformat(format) % value).str();
}

std::wstring formatInt(const wchar_t* format, int value)
{
    return (boost::wformat(format) % value).str();
}

std::wstring formatDate(const wchar_t* format, int year, int month, int day)
{
    return (boost::wformat(format) % year % month % day).str();
}

} // namespace OSKOLogger
