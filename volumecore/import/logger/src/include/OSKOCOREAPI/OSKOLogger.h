// OSKOLogger: the clip-volume core's diagnostic log. Every layer writes one line per WriteLog call;
// the lines leave the library through the callback that setLoggerCallBack installs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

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

// Installs the process-wide callback that receives every line (UTF-8, no line end), on the logging
// thread, one line at a time across all threads; a later call replaces the earlier callback and
// returns once no thread is in it (called from inside the callback: at once, the lines still held
// for the one replaced going to the new one). A line is held on its thread and handed over where
// that thread holds no lock of the library and runs none of its destructors or catch-alls: on a
// host's thread when its outermost call of the library returns or throws (an exported function, a
// writer's method or factory, WriteLog called by the host); on the library's own threads between
// two pieces of their work, except while the thread whose turn it is has called the library from
// the callback (their lines wait for the next such point; those left when such a thread ends go to
// the thread that joins it). Lines logged while the host lets a writer go wait for the thread's
// next call. The callback may fork, log (that line is not handed back to it) or call the library
// (an outer call of its own), writers that wait for the library's threads included; on a thread the
// host did not start it must not write to, close or let go of a writer (that thread may be the
// writer's own). Its thread may end in it (pthread_exit, cancellation); an exception it throws
// stops at the library, which logs that the callback failed (to the other appenders, not to the
// callback), but for one that is no std::exception thrown for the lines of a call that failed by an
// exception (see handOverAfterThrow). Lines still held when their thread ends are counted in a line
// to the other appenders.
void setLoggerCallBack(std::function<void(std::string)> callback);

// A call of the library on this thread, for as long as the object lives: the lines logged
// meanwhile are held. The outermost one hands them over in returns(), on the way out of a normal
// return, or after its exception (OSKOLOGGER_HAND_OVER_ON_THROW); never from its destructor, which
// also runs when the thread ends in the middle of the call (pthread_exit, cancellation). Every
// exported entry point holds one first; a thread of the library holds one for its whole run.
class LibraryCall {
public:
    LibraryCall() noexcept;
    ~LibraryCall();
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;

    // Ends the call and, when it was the outermost, hands the thread's lines over (the callback may
    // end the thread); a value, computed before, is passed through: `return call.returns(x);`.
    void returns();
    template <class T>
    T&& returns(T&& value)
    {
        returns();
        return std::forward<T>(value);
    }

private:
    bool m_ended = false;
};

// Lines logged while it lives are held for the thread's next outer call: a writer's teardown,
// which runs where the host lets the writer go (a destructor, where no callback may run).
class LinesHeld {
public:
    LinesHeld() noexcept;
    ~LinesHeld();
    LinesHeld(const LinesHeld&) = delete;
    LinesHeld& operator=(const LinesHeld&) = delete;
};

// In a handler of an exception that left an outer call whose LibraryCall ended with it: hands the
// thread's lines over (see OSKOLOGGER_HAND_OVER_ON_THROW); nothing while the thread ends. The
// callback's thread may end there too; an exception of the callback's that is no std::exception
// leaves the call there in place of the call's own (a handler that took it would also take the
// thread's end, which the runtime does not allow inside another handler).
void handOverAfterThrow();

// State that the host's callback must not change for the call it follows (the last error an
// exported function left): each saver registered (up to four, made once) returns what puts the
// calling thread's state back, run once the lines held there are handed over (on a host's thread
// only: the library's own threads follow no call of the host's).
using StateSaver = std::function<void()> (*)();
void keepAcrossHandOver(StateSaver saver);

// On a thread of the library, at a point of its work where it holds no lock of the library: hands
// over the lines it holds. It does not wait for the callback's turn while the thread that has it is
// inside a call of the library (which may wait for this thread): the lines stay held for the next
// such point.
void handOverHeldLines();

// The lines a thread of the library still holds as it ends, passed to the thread that joins it.
class HeldLines;
struct HeldLinesDeleter {
    void operator()(HeldLines* lines) const;
};
using HeldLinesPtr = std::unique_ptr<HeldLines, HeldLinesDeleter>;

// On a thread of the library about to end: the lines it still holds, taken off it (null when none).
HeldLinesPtr takeHeldLines();

// On the thread that joined one of the library: its lines (taken out of lines, which may be null),
// held from here on as this thread's own (handed over where this thread's lines are). Inside the
// callback they are left in lines; lines let go with some left are counted in a line to the other
// appenders.
void adoptHeldLines(HeldLines* lines);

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

// The handler of a function-try-block around an exported function that may throw, whose body
// begins with a LibraryCall: its lines reach the callback before the exception goes on to the
// caller. A thread that ends (pthread_exit, cancellation) passes through it at once.
#define OSKOLOGGER_HAND_OVER_ON_THROW                                                                              \
    catch (...)                                                                                                    \
    {                                                                                                              \
        OSKOLogger::handOverAfterThrow();                                                                          \
        throw;                                                                                                     \
    }
