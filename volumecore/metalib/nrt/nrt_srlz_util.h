// Output cursor of the document writers: pieces are copied while they fit, always counted.
#pragma once

#include <cstddef>
#include <cstdint>

struct NrtOut {
  char *buf;        // null: measure only
  int64_t size;     // bytes available at buf
  int64_t pos;      // length written or counted so far
  bool stopped;     // a piece did not fit: nothing later is copied
  char *work;       // escape area of META_EXT_ENTITY_AREA bytes, for the writers that escape into it
};

void nrtOutPut(NrtOut &out, const char *text, size_t length);
void nrtOutStr(NrtOut &out, const char *text);
void nrtOutEsc(NrtOut &out, const char *text);  // escaped, whole
void nrtOutTabs(NrtOut &out, int32_t count);
void nrtOutU32(NrtOut &out, uint32_t value);
void nrtOutI32(NrtOut &out, int32_t value);
void nrtOutHex(NrtOut &out, const unsigned char *bytes, size_t count);
// An attribute: a blank, the name, ="value" (escaped, or hexadecimal, or a number).
void nrtOutAttrEsc(NrtOut &out, const char *name, const char *value);
void nrtOutAttrHex(NrtOut &out, const char *name, const unsigned char *bytes, size_t count);
void nrtOutAttrU32(NrtOut &out, const char *name, uint32_t value);
void nrtOutAttrI32(NrtOut &out, const char *name, int32_t value);
// Text of a value in a table of count texts; the empty text outside it.
const char *nrtTableText(const char *const *table, int32_t count, int32_t value);
// Fixed-point text of value with digits decimals in the C locale, whatever the process locale:
// the length, or -1 when it does not fit size.
int nrtFormatFixed(char *out, size_t size, double value, uint32_t digits);
