// Record check before serialisation, the check switches and the helpers of the checkers.
#pragma once

#include <stdint.h>

#include "nrt/nrt_meta.h"

#ifdef __cplusplus
extern "C" {
#endif

// Switch key: metadata file kind 1-12 and severity 1 fatal, 2 warning.
typedef struct _MetaChkKey {
  int32_t kind;
  int32_t severity;
} _MetaChkKey;
enum { META_CHK_FATAL = 1, META_CHK_WARNING = 2 };
enum { META_CHK_RUN = 1, META_CHK_PRINT = 2, META_CHK_LOG = 3 };  // items
enum { META_CHK_ON = 1, META_CHK_OFF = 2 };

extern const char *const MetaChkStatStr[4];

// Switch value 1 or 2 of item 1-3: 0, or -30002 (table unchanged) for a bad argument.
int32_t metaSetChkStatType(_MetaChkKey key, int32_t item, int32_t value);
// The value (0 not set); 2 for a bad argument.
int32_t metaGetChkStatType(_MetaChkKey key, int32_t item);
const char *metaGetChkStatStr(_MetaChkKey key, int32_t item);
// Back to the initial switches (kinds 1-5: fatal on/on/on, warning on/off/on; others 0).
void metaResetChkStat(void);

// 0 when a terminator lies within the first length characters; -30001 otherwise or for null.
int32_t metaChkStrLen(const char *text, int32_t length);
// "?" in the pattern matches any character; the end of the pattern ends with a match: 0;
// -30001 on a difference or an early end of text; -30002 for null.
int32_t metaChkStrCmp(const char *pattern, const char *text, int32_t length);
// Copies at most n characters of src (up to its end) and terminates; empty for null or n 0.
void metaChkMakeSafeStr(char *out, const char *src, int32_t n);
// Prints the heading of one finding through the monitor output; 0, or -30002 for bad arguments.
int32_t metaChkPrintMsg(int32_t kind, int32_t header_printed, int32_t severity, int32_t number,
                        const char *name, int32_t check_type);

// Runs every check on the record: 0; -30004 warnings only; -30001 a fatal finding; -30002 null.
int32_t nrtCheckIntData(const _NrtMeta *nrt);

#ifdef __cplusplus
}
#endif
