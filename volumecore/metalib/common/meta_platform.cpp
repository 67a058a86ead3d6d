// Hook slots, report functions and bounded wrappers of the metadata libraries.
#include "metalib/meta_platform.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <OSKOCOREAPI/OSKOLogger.h>

namespace {

// The slots stay null until a setter fills them, and null selects the fallback in each caller.
// They are plain globals without a lock, so hooks have to be set before other threads start using
// the library.
MetaMutexFunc metamutexcreate = nullptr;
MetaMutexFunc metamutexlock = nullptr;
MetaMutexFunc metamutexunlock = nullptr;
MetaDbgLogFunc metacdebugfunc = nullptr;
MetaErrLogFunc metacerrorfunc = nullptr;
MetaDbgMonFunc metacdbgmonfunc = nullptr;
MetaTidGetFunc metatidget = nullptr;

// Same numbers as EINVAL and ERANGE on Linux; the wrappers return them directly and do not set
// errno.
constexpr int kEinval = 22;
constexpr int kErange = 34;

// Length of text within size bytes, or size when no terminator lies there.
size_t boundedLength(const char *text, size_t size) {
  // A result equal to size means "no terminator", which callers test before they write.
  const void *end = std::memchr(text, '\0', size);
  return end ? static_cast<size_t>(static_cast<const char *>(end) - text) : size;
}

// Writes the digits of magnitude (and a leading minus) most significant first.
int writeDigits(unsigned long magnitude, bool negative, char *dst, size_t size, int radix) {
  if (!dst || size == 0) return kEinval;
  if (radix < 2 || radix > 36) {
    dst[0] = '\0';
    return kEinval;
  }
  // Starts at one because the value 0 still prints one digit, matching the do-while loop below.
  size_t digits = 1;
  for (unsigned long rest = magnitude / radix; rest != 0; rest /= radix) ++digits;
  // Counts the digits, the terminator and the sign: -42 needs 4 bytes. A buffer that is too small
  // is reported without being touched.
  const size_t needed = digits + 1 + (negative ? 1 : 0);
  if (needed > size) return kErange;
  size_t pos = needed - 1;
  dst[pos] = '\0';
  // Digits come out lowest first, so the text is filled backwards from the terminator.
  do {
    const unsigned digit = static_cast<unsigned>(magnitude % radix);
    dst[--pos] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + (digit - 10));
    magnitude /= radix;
  } while (magnitude != 0);
  // The size computed above left exactly this one position free for the sign.
  if (negative) dst[0] = '-';
  return 0;
}

// Longest fallback report passed on (the logger keeps 4096 characters of a line).
constexpr size_t kMaxReport = 4096;

// The fallback of a report without its hook: a debug line of the library's logger, never a
// write to the host's standard output.
void reportLineV(const char *format, va_list args) {
  va_list measure;
  // A va_list can be walked only once, so the measuring pass uses a copy and leaves args for the
  // real one.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return;
  // The extra byte holds the terminator; text beyond kMaxReport characters is cut off by the
  // second pass.
  std::vector<char> text(std::min(static_cast<size_t>(length), kMaxReport) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_DEBUG, 0, L"" __FILE__, __FUNCTION__, __LINE__, L"%hs",
                       text.data());
}

// Lets the compiler check the arguments against the format. It sits on a separate declaration
// because GCC does not accept the attribute in this position on a definition.
void reportLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
void reportLine(const char *format, ...) {
  va_list args;
  va_start(args, format);
  reportLineV(format, args);
  va_end(args);
}

// A null or negative time sets the fields to -1 and fails, so times before 1970 are not converted.
int convertTime(struct tm *out, const time_t *time, bool local) {
  if (!out) return kEinval;
  if (!time || *time < 0) {
    out->tm_sec = out->tm_min = out->tm_hour = out->tm_mday = out->tm_mon = -1;
    out->tm_year = out->tm_wday = out->tm_yday = out->tm_isdst = -1;
    return kEinval;
  }
  if (local) {
    // localtime_r is not required to read the time zone setting itself, so it is loaded first.
    tzset();
    if (!localtime_r(time, out)) return kEinval;
  } else if (!gmtime_r(time, out)) {
    return kEinval;
  }
  return 0;
}

}  // namespace

extern "C" {

void metaSetMutexCreate(MetaMutexFunc func) { metamutexcreate = func; }
void metaSetMutexLock(MetaMutexFunc func) { metamutexlock = func; }
void metaSetMutexUnlock(MetaMutexFunc func) { metamutexunlock = func; }
void metacSetDbgLogWriteFunc(MetaDbgLogFunc func) { metacdebugfunc = func; }
void metacSetErrLogWriteFunc(MetaErrLogFunc func) { metacerrorfunc = func; }
void metacSetDbgMonWriteFunc(MetaDbgMonFunc func) { metacdbgmonfunc = func; }
void metaSetTidGet(MetaTidGetFunc func) { metatidget = func; }

// Without a hook this and the two calls below return -1 and do nothing, so a caller then holds no
// lock.
int _metaMutexCreate(int number, int opt1, int opt2, const char *file, int line) {
  return metamutexcreate ? metamutexcreate(number, opt1, opt2, file, line) : -1;
}

int _metaMutexLock(int number, int opt1, int opt2, const char *file, int line) {
  return metamutexlock ? metamutexlock(number, opt1, opt2, file, line) : -1;
}

int _metaMutexUnlock(int number, int opt1, int opt2, const char *file, int line) {
  return metamutexunlock ? metamutexunlock(number, opt1, opt2, file, line) : -1;
}

// An installed hook gets the arguments unchanged and its result is returned. Without one the text
// goes to the logger and the result is still -1, so -1 does not mean that the message was lost.
int _metacDbgWriteLog(const char *message, unsigned long opt0, unsigned long opt1,
                      unsigned long opt2, unsigned long opt3, unsigned long opt4,
                      const char *file, int line) {
  if (metacdebugfunc) return metacdebugfunc(message, opt0, opt1, opt2, opt3, opt4, file, line);
  // Null strings are replaced because passing null for %s is undefined.
  reportLine("%s opt0:%08lx opt1:%08lx opt2:%08lx opt3:%08lx opt4:%08lx File:%s Line:%d \n",
             message ? message : "", opt0, opt1, opt2, opt3, opt4, file ? file : "", line);
  return -1;
}

int _metacErrWriteLog(const char *message, unsigned long opt0, unsigned long opt1,
                      unsigned long opt2, const char *file, int line) {
  if (metacerrorfunc) return metacerrorfunc(message, opt0, opt1, opt2, file, line);
  reportLine("%s opt0:%08lx opt1:%08lx opt2:%08lx File:%s Line:%d \n", message ? message : "",
             opt0, opt1, opt2, file ? file : "", line);
  return -1;
}

int _metacDbgMonPrintf(const char *file, int line, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = -1;
  if (metacdbgmonfunc) {
    // The hook may use up args, so after a failure only its code and the calling place are
    // reported, not the message.
    result = metacdbgmonfunc(format, args);
    if (result < 0) reportLine("Error:%d File:%s Line%d\n", result, file ? file : "", line);
  } else {
    // The prefix contains no percent sign, so the arguments still line up with the caller's
    // format.
    const std::string text = std::string("<no log func specified>") + (format ? format : "");
    reportLineV(text.c_str(), args);
  }
  va_end(args);
  return result;
}

// Shortened form that sends zero for the last two options and a fixed place, so the report does
// not show the real caller.
int metaDbgWriteLog(const char *message, unsigned long opt0, unsigned long opt1, unsigned long opt2) {
  return _metacDbgWriteLog(message, opt0, opt1, opt2, 0, 0, "meta_copy", 0);
}

int metaTidGet(void *tid) { return metatidget ? metatidget(tid) : -1; }

// size is the room in dst and n the most characters to copy; n > size is refused even for a short
// source. With a size and n of 4, "abc" succeeds, while "abcd" leaves an empty string and returns
// kEinval.
int metaStrncpy(char *dst, size_t size, const char *src, size_t n) {
  if (!dst || size == 0) return kEinval;
  if (!src || n > size) {
    dst[0] = '\0';
    return kEinval;
  }
  // strncpy fills up with zeros to n, so a source shorter than n is already terminated.
  std::strncpy(dst, src, n);
  if (size > n) {
    dst[n] = '\0';
    return 0;
  }
  // Only size == n gets here, where there is no spare byte: the copy is valid only if the source
  // ended within n.
  if (boundedLength(src, n) < n) return 0;
  dst[0] = '\0';
  return kEinval;
}

int metaStrncat(char *dst, size_t size, const char *src, size_t n) {
  if (!dst) return kEinval;
  // Checked before the null source so that an empty destination is never written.
  if (size == 0) return kErange;
  if (!src) {
    dst[0] = '\0';
    return kEinval;
  }
  const size_t used = boundedLength(dst, size);
  // No terminator within size means there is no string to append to; the buffer is emptied.
  if (used == size) {
    dst[0] = '\0';
    return kEinval;
  }
  // Room is demanded for all n characters, even if the source is shorter. With 3 of 8 bytes used,
  // n = 4 fits and n = 5 empties the destination.
  if (size - used < n + 1) {
    dst[0] = '\0';
    return kErange;
  }
  std::strncat(dst, src, n);
  return 0;
}

int metaStrupr(char *text, size_t size) {
  if (!text) return kEinval;
  if (size == 0) return kErange;
  const size_t length = boundedLength(text, size);
  if (length == size) return kErange;
  // toupper is undefined for negative values other than EOF, hence the conversion to unsigned char
  // for bytes above 0x7F.
  for (size_t i = 0; i < length; ++i)
    text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  return 0;
}

// A failed copy clears all size bytes of dst, so no old data remains to be taken for the result.
// The ranges must not overlap; metaMemmove handles that case.
int metaMemcpy(void *dst, size_t size, const void *src, size_t n) {
  if (!dst) return kEinval;
  if (!src) {
    std::memset(dst, 0, size);
    return kEinval;
  }
  if (n > size) {
    std::memset(dst, 0, size);
    return kErange;
  }
  if (n) std::memcpy(dst, src, n);
  return 0;
}

// Unlike metaMemcpy, a failure leaves the destination unchanged.
int metaMemmove(void *dst, size_t size, const void *src, size_t n) {
  if (!dst || !src) return kEinval;
  if (n > size) return kErange;
  if (n) std::memmove(dst, src, n);
  return 0;
}

// size is the buffer's room and n the caller's limit, both counting the terminator. Text that does
// not fit returns -1, but what stays behind differs: "hello" with size 10 and n 4 leaves "hel",
// while size 4 and n 10 leaves an empty string.
int metaVsnprintf(char *buf, size_t size, size_t n, const char *format, va_list args) {
  if (n <= 1 || !buf || !format || size == 0) return -1;
  const size_t limit = size >= n ? n : size;
  const int length = std::vsnprintf(buf, limit, format, args);
  if (length < 0) return -1;
  // vsnprintf returns the full length wanted, so a value equal to the limit already means that a
  // character was lost.
  if (static_cast<size_t>(length) < limit) return length;
  if (size < n) buf[0] = '\0';
  return -1;
}

int metaSnprintf(char *buf, size_t size, size_t n, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int result = metaVsnprintf(buf, size, n, format, args);
  va_end(args);
  return result;
}

int metaVprintf(const char *format, va_list args) {
  return format ? std::vprintf(format, args) : -1;
}

int metaPrintf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int result = metaVprintf(format, args);
  va_end(args);
  return result;
}

int metaFprintf(FILE *stream, const char *format, ...) {
  if (!stream || !format) return -1;
  va_list args;
  va_start(args, format);
  const int result = std::vfprintf(stream, format, args);
  va_end(args);
  return result;
}

// *stream is written only on success. Every failure to open gives kEinval, whatever its cause.
int metaFopen(FILE **stream, const char *path, const char *mode) {
  if (!stream || !path || !mode) return kEinval;
  FILE *opened = std::fopen(path, mode);
  if (!opened) return kEinval;
  *stream = opened;
  return 0;
}

int metaClearerr(FILE *stream) {
  if (!stream) return kEinval;
  std::clearerr(stream);
  return 0;
}

// Only radix 10 shows a sign; other radixes print the 32-bit pattern, so -1 in radix 16 is
// "ffffffff".
int metaItoa(int value, char *dst, size_t size, int radix) {
  const bool negative = radix == 10 && value < 0;
  // Negating in unsigned arithmetic also works for the smallest int, whose magnitude 2147483648
  // does not fit in an int.
  const unsigned long magnitude =
      negative ? 0UL - static_cast<unsigned long>(static_cast<long>(value))
               : static_cast<unsigned long>(static_cast<unsigned>(value));
  return writeDigits(magnitude, negative, dst, size, radix);
}

int metaUltoa(unsigned long value, char *dst, size_t size, int radix) {
  return writeDigits(value, false, dst, size, radix);
}

// Draws from the process-wide rand sequence, which metaSRand restarts for all its users.
int metaRand(int *value) {
  if (!value) return kEinval;
  *value = std::rand();
  return 0;
}

void metaSRand(unsigned seed) { std::srand(seed); }

int metaLocaltime(struct tm *out, const time_t *time) { return convertTime(out, time, true); }

int metaGmtime(struct tm *out, const time_t *time) { return convertTime(out, time, false); }

}  // extern "C"
