// Output cursor and value forms shared by the document writers.
#include "nrt_srlz_util.h"

#include <locale.h>

#include <cstdio>
#include <cstring>

#include "metalib/meta_textutil.h"

namespace {

// Sends text, numbers, hex digits and attributes through one cursor: all of them end in nrtOutPut,
// which copies a piece while it fits and counts it either way. The same calls can therefore
// measure with a null buf or fill a buffer, and pos gives the full length in both cases. Once a
// piece fails to fit, stopped keeps a later, shorter one from landing behind the gap. Fixed-point
// numbers are formatted apart from the cursor, under a C locale made on first use.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

void nrtOutPut(NrtOut &out, const char *text, size_t length) {
  if (out.buf && !out.stopped) {
    // The strict comparison keeps at least one byte free behind the text, and no terminator is
    // written here: with size 10 and pos 6 a piece of 3 fits, while one of 4 stops the copying.
    if (out.pos + static_cast<int64_t>(length) < out.size) {
      std::memcpy(out.buf + out.pos, text, length);
    } else {
      out.stopped = true;
    }
  }
  out.pos += static_cast<int64_t>(length);
}

void nrtOutStr(NrtOut &out, const char *text) { nrtOutPut(out, text, std::strlen(text)); }

// Straight into the output, not through the escape area: a text is written whole however long
// its escaped form (a planning Description of 2,048 quotes needs 12,288 characters, more than the
// area's 12,282).
void nrtOutEsc(NrtOut &out, const char *text) {
  metaExtEntityEach(
      text,
      [](void *context, const char *piece, size_t length) { nrtOutPut(*static_cast<NrtOut *>(context), piece, length); },
      &out);
}

void nrtOutTabs(NrtOut &out, int32_t count) {
  static const char kTabs[] = "\t\t\t\t\t\t\t\t";
  // A count of 19 goes out as pieces of 8, 8 and 3; zero or a negative count writes nothing.
  for (; count > 0; count -= 8) nrtOutPut(out, kTabs, static_cast<size_t>(count < 8 ? count : 8));
}

void nrtOutU32(NrtOut &out, uint32_t value) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%u", value);
  nrtOutPut(out, text, static_cast<size_t>(length));
}

void nrtOutI32(NrtOut &out, int32_t value) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%d", value);
  nrtOutPut(out, text, static_cast<size_t>(length));
}

void nrtOutHex(NrtOut &out, const unsigned char *bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  char pair[2];
  for (size_t i = 0; i < count; ++i) {
    pair[0] = kDigits[bytes[i] >> 4];
    pair[1] = kDigits[bytes[i] & 0x0F];
    nrtOutPut(out, pair, 2);
  }
}

static void attrStart(NrtOut &out, const char *name) {
  nrtOutPut(out, " ", 1);
  nrtOutStr(out, name);
  nrtOutPut(out, "=\"", 2);
}

void nrtOutAttrEsc(NrtOut &out, const char *name, const char *value) {
  attrStart(out, name);
  nrtOutEsc(out, value);
  nrtOutPut(out, "\"", 1);
}

void nrtOutAttrHex(NrtOut &out, const char *name, const unsigned char *bytes, size_t count) {
  attrStart(out, name);
  nrtOutHex(out, bytes, count);
  nrtOutPut(out, "\"", 1);
}

void nrtOutAttrU32(NrtOut &out, const char *name, uint32_t value) {
  attrStart(out, name);
  nrtOutU32(out, value);
  nrtOutPut(out, "\"", 1);
}

void nrtOutAttrI32(NrtOut &out, const char *name, int32_t value) {
  attrStart(out, name);
  nrtOutI32(out, value);
  nrtOutPut(out, "\"", 1);
}

const char *nrtTableText(const char *const *table, int32_t count, int32_t value) {
  // A null entry inside the range also reads as the empty text, so the result is never null.
  if (value < 0 || value >= count || !table[value]) return "";
  return table[value];
}

int nrtFormatFixed(char *out, size_t size, double value, uint32_t digits) {
  // The bound also keeps the cast below from turning a huge count negative, which printf would
  // take as no precision and print six decimals.
  if (digits > 64) return -1;
  const locale_t c = cLocale();
  // uselocale switches the calling thread only, so other threads keep their locale while this one
  // formats.
  const locale_t previous = c ? uselocale(c) : static_cast<locale_t>(nullptr);
  const int length = std::snprintf(out, size, "%.*f", static_cast<int>(digits), value);
  if (c) uselocale(previous);
  if (length < 0 || static_cast<size_t>(length) >= size) return -1;
  // Without a C locale the number was printed in the current one, so a decimal comma is turned
  // into a point.
  if (!c) {
    for (int i = 0; i < length; ++i) {
      if (out[i] == ',') out[i] = '.';
    }
  }
  return length;
}
