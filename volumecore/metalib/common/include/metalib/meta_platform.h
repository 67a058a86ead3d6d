// Platform layer of the metadata libraries: result codes, installable hooks and bounded wrappers.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

// Results of the metadata libraries; libraries add their own below -30100.
typedef int _MetaResult;
enum {
  META_OK = 0,
  META_FAIL = -30001,          // failure, also a document that fails to parse
  META_INVALIDARG = -30002,    // a null or out-of-range argument
  META_OUTOFMEMORY = -30003,   // the metadata memory pool is exhausted
  META_WARNING = -30004,       // done, but something was skipped or doubtful
  META_EQUIP_LMT = -30005,     // a count or size above the supported maximum
  META_UPPER_VER = -30006      // the document declares a newer version
};

// Process mutex numbers (each user holds one number at a time).
enum {
  META_MUTEX_XML_DATA = 0,     // the XML data memory pool
  META_MUTEX_XML_WORK = 1,     // the XML work buffer and its owner
  META_MUTEX_UMID_INDEX = 2,
  META_MUTEX_UMID_RANDOM = 3,
  META_MUTEX_CLOCK = 4,        // reading the wall clock
  META_MUTEX_UNUSED = 5,
  META_MUTEX_UMID_CREATE = 6,
  META_MUTEX_HF_CREATE = 7,
  META_MUTEX_HF_IMPORT = 8,
  META_MUTEX_HF_EXPORT = 9,
  META_MUTEX_UUID = 10,
  META_MUTEX_PRODUCT = 11,
  META_MUTEX_COUNT = 12
};

// Hooks. Mutex hooks answer 0 or -1; file and line are the caller's, for diagnostics only.
typedef int (*MetaMutexFunc)(int number, int opt1, int opt2, const char *file, int line);
typedef int (*MetaDbgLogFunc)(const char *message, unsigned long opt0, unsigned long opt1,
                              unsigned long opt2, unsigned long opt3, unsigned long opt4,
                              const char *file, int line);
typedef int (*MetaErrLogFunc)(const char *message, unsigned long opt0, unsigned long opt1,
                              unsigned long opt2, const char *file, int line);
typedef int (*MetaDbgMonFunc)(const char *format, va_list args);
// Stores the calling thread's identity (a pthread_t) at tid and answers 0.
typedef int (*MetaTidGetFunc)(void *tid);

// Installers: each stores its argument (null empties the slot). Install once, before any other call.
void metaSetMutexCreate(MetaMutexFunc func);
void metaSetMutexLock(MetaMutexFunc func);
void metaSetMutexUnlock(MetaMutexFunc func);
void metacSetDbgLogWriteFunc(MetaDbgLogFunc func);
void metacSetErrLogWriteFunc(MetaErrLogFunc func);
void metacSetDbgMonWriteFunc(MetaDbgMonFunc func);
void metaSetTidGet(MetaTidGetFunc func);

// Pass the arguments to the installed hook and return its result; -1 without a hook.
int _metaMutexCreate(int number, int opt1, int opt2, const char *file, int line);
int _metaMutexLock(int number, int opt1, int opt2, const char *file, int line);
int _metaMutexUnlock(int number, int opt1, int opt2, const char *file, int line);

// Reports. Without a hook each passes its fallback line to the library's logger as a debug line
// and returns -1.
int _metacDbgWriteLog(const char *message, unsigned long opt0, unsigned long opt1,
                      unsigned long opt2, unsigned long opt3, unsigned long opt4,
                      const char *file, int line);
int _metacErrWriteLog(const char *message, unsigned long opt0, unsigned long opt1,
                      unsigned long opt2, const char *file, int line);
// printf-style monitor output; a negative hook result is logged ("Error:%d File:%s Line%d") and
// returned; without a hook logs "<no log func specified>" and the text, and returns -1.
int _metacDbgMonPrintf(const char *file, int line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
int metaDbgWriteLog(const char *message, unsigned long opt0, unsigned long opt1, unsigned long opt2);

// Calling thread's identity through the hook; -1 (tid untouched) without one.
int metaTidGet(void *tid);

// Bounded wrappers: they never write beyond size and answer 0, 22 (EINVAL), 34 (ERANGE) or -1.
// metaStrncpy: 22 (dst untouched) for a null dst or size 0; 22 with dst emptied for a null src,
// n > size, or src without terminator within n when size equals n.
int metaStrncpy(char *dst, size_t size, const char *src, size_t n);
// metaStrncat demands room for n characters and the terminator even when src is shorter: when
// size - strlen(dst) < n + 1 it empties dst and answers 34. 22 with dst emptied for a null src or
// a dst without terminator within size; 34 for size 0.
int metaStrncat(char *dst, size_t size, const char *src, size_t n);
int metaStrupr(char *text, size_t size);
// 22 for a null dst; 22 / 34 with all size bytes of dst zeroed for a null src / n > size.
int metaMemcpy(void *dst, size_t size, const void *src, size_t n);
int metaMemmove(void *dst, size_t size, const void *src, size_t n);
// Formats within min(size, n); the formatted length, or -1 when it does not fit (size >= n: the
// text cut to n - 1 characters; size < n: buf emptied), for n <= 1, a null buf or format, or size 0.
int metaSnprintf(char *buf, size_t size, size_t n, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
int metaVsnprintf(char *buf, size_t size, size_t n, const char *format, va_list args);
int metaPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int metaVprintf(const char *format, va_list args);
int metaFprintf(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
int metaFopen(FILE **stream, const char *path, const char *mode);
int metaClearerr(FILE *stream);
// Lower-case digits; radix 10 writes a negative value as "-" and its magnitude, other radixes its
// two's-complement bits. 34 (nothing written) when digits, sign and terminator exceed size.
int metaItoa(int value, char *dst, size_t size, int radix);
int metaUltoa(unsigned long value, char *dst, size_t size, int radix);
int metaRand(int *value);
void metaSRand(unsigned seed);
// 22 with the nine integer fields set to -1 for a null or negative time.
int metaLocaltime(struct tm *out, const time_t *time);
int metaGmtime(struct tm *out, const time_t *time);

#ifdef __cplusplus
}
#endif
