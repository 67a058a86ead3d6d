// Trace lines of the metadata libraries, composed in 128 bytes and sent to the monitor output.
#include "metalib/xmllib_debuglog.h"

#include <cstdarg>
#include <cstdio>

#include "metalib/meta_platform.h"

namespace {

// Builds trace lines in a fixed buffer and hands them to the monitor output. Each variadic
// function first tests its own level and returns at once if it is 0. Otherwise a prefix chosen by
// the level is written, the message is appended behind it and the line is sent with a line feed.
// The setters store a level and report it.
constexpr const char *kUnit = "xmllib_debuglog";
constexpr const char *kMarker = "*** Error ***  ";
// Includes the terminator, so 127 characters remain. The line feed is added on sending and does
// not count.
constexpr size_t kLineSize = 128;

// snprintf returns the length it wanted, not what it wrote: 200 in a room of 128 becomes 127, the
// place of the terminator. Unclamped, the next write would start outside the buffer and the
// remaining size would wrap round. A failure counts as nothing written.
size_t clampLength(int written, size_t room) {
  if (written < 0) return 0;
  return static_cast<size_t>(written) < room ? static_cast<size_t>(written) : room - 1;
}

// Expects used below the line size. A null format sends the prefix alone. The finished line goes
// out as an argument, so a percent sign in it is not taken as a format. The caller still has to
// end args.
void emit(char *line, size_t used, int callerLine, const char *format, va_list args) {
  if (format) std::vsnprintf(line + used, kLineSize - used, format, args);
  _metacDbgMonPrintf(kUnit, callerLine, "%s\n", line);
}

// Levels other than 1 to 3 write nothing, so the caller must pass an empty line. Padding does not
// shorten long names, hence the clamp on the result.
size_t tracePrefix(char *line, uint32_t level, const char *file, const char *function, int callerLine) {
  int written = 0;
  if (level == 1 || level == 2) {
    written = std::snprintf(line, kLineSize, "%-20s,%-20s,%4d, ", file ? file : "", function ? function : "", callerLine);
  } else if (level == 3) {
    written = std::snprintf(line, kLineSize, "%-20s,%4d, ", function ? function : "", callerLine);
  }
  return clampLength(written, kLineSize);
}

void trace(uint32_t level, const char *file, const char *function, int callerLine, const char *format, va_list args) {
  char line[kLineSize] = "";
  emit(line, tracePrefix(line, level, file, function, callerLine), callerLine, format, args);
}

// Reports at any level, even when the new one is 0 and traces fall silent.
void setLevel(uint32_t &flag, uint32_t level, const char *name) {
  flag = level;
  _metacDbgMonPrintf(kUnit, __LINE__, "%s : %d\n", name, static_cast<int>(level));
}

}  // namespace

extern "C" {

// Plain globals with C linkage: code may assign them directly, which skips the setters' report.
uint32_t xmlDebugFlag = 0;
uint32_t xmlErrorFlag = 0;
uint32_t xmlArgFlag = 0;
uint32_t xmlFncIOFlag = 0;

void OutputDebugMessageLib(const char *file, const char *function, int line, const char *format, ...) {
  // Leaves before the argument list is opened, so a silent call costs one comparison.
  if (xmlDebugFlag == 0) return;
  va_list args;
  va_start(args, format);
  trace(xmlDebugFlag, file, function, line, format, args);
  va_end(args);
}

void OutputFuncIOLogLib(const char *file, const char *function, int line, const char *format, ...) {
  if (xmlFncIOFlag == 0) return;
  va_list args;
  va_start(args, format);
  trace(xmlFncIOFlag, file, function, line, format, args);
  va_end(args);
}

void OutputArgumentLogLib(const char *file, const char *function, int line, const char *format, ...) {
  if (xmlArgFlag == 0) return;
  va_list args;
  va_start(args, format);
  trace(xmlArgFlag, file, function, line, format, args);
  va_end(args);
}

// Composes its own prefix because the marker stands between the line number and the message. Level
// 4 shows the marker alone, and higher levels show the bare message.
void OutputErrorLogLib(const char *file, const char *function, int line, const char *format, ...) {
  if (xmlErrorFlag == 0) return;
  char text[kLineSize] = "";
  int written = 0;
  if (xmlErrorFlag == 1 || xmlErrorFlag == 2) {
    written = std::snprintf(text, kLineSize, "%-20s,%-20s,%4d,\t%s", file ? file : "", function ? function : "", line,
                            kMarker);
  } else if (xmlErrorFlag == 3) {
    written = std::snprintf(text, kLineSize, "%-20s,%4d,\t%s", function ? function : "", line, kMarker);
  } else if (xmlErrorFlag == 4) {
    written = std::snprintf(text, kLineSize, "%s", kMarker);
  }
  va_list args;
  va_start(args, format);
  // At levels 1 and 2 with short names the prefix takes 63 characters, which leaves 64 for the
  // message.
  emit(text, clampLength(written, kLineSize), line, format, args);
  va_end(args);
}

// Takes no position from the caller, so every level above 0 gives the same marker, and the line
// number passed on is one in this function.
void xmlErrorPrint(const char *format, ...) {
  if (xmlErrorFlag == 0) return;
  char text[kLineSize] = "";
  const int written = std::snprintf(text, kLineSize, "%s", kMarker);
  va_list args;
  va_start(args, format);
  emit(text, clampLength(written, kLineSize), __LINE__, format, args);
  va_end(args);
}

// The name is passed as text because the shared helper cannot know which setter called it.
void xmlSetDebugLevel(uint32_t level) { setLevel(xmlDebugFlag, level, "xmlSetDebugLevel"); }
void xmlSetErrorLevel(uint32_t level) { setLevel(xmlErrorFlag, level, "xmlSetErrorLevel"); }
void xmlSetArgLevel(uint32_t level) { setLevel(xmlArgFlag, level, "xmlSetArgLevel"); }
void xmlSetFncIOLevel(uint32_t level) { setLevel(xmlFncIOFlag, level, "xmlSetFncIOLevel"); }

}  // extern "C"
