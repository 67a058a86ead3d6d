// Trace output of the metadata libraries: four kinds, each silent while its level is 0.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern uint32_t xmlDebugFlag;
extern uint32_t xmlErrorFlag;
extern uint32_t xmlArgFlag;
extern uint32_t xmlFncIOFlag;

// One line per call through the monitor output, at most 127 characters: a prefix by level
// (1 or 2: file, function and line; 3: function and line), then the message.
void OutputDebugMessageLib(const char *file, const char *function, int line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
// Error lines carry the marker "*** Error ***  " (level 4: the marker alone as prefix).
void OutputErrorLogLib(const char *file, const char *function, int line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void xmlErrorPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
void OutputFuncIOLogLib(const char *file, const char *function, int line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void OutputArgumentLogLib(const char *file, const char *function, int line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

void xmlSetDebugLevel(uint32_t level);
void xmlSetErrorLevel(uint32_t level);
void xmlSetArgLevel(uint32_t level);
void xmlSetFncIOLevel(uint32_t level);

#ifdef __cplusplus
}
#endif
