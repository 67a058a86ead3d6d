// XML escaping, byte, hexadecimal and BCD conversions and the CRC of the binary images.
#include "metalib/meta_textutil.h"

#include <cstring>

#include "metalib/meta_platform.h"

namespace {

constexpr int32_t kLastOffset = META_EXT_ENTITY_AREA - 1;  // where the last terminator may go

// The terminator also gives -1, which stops the digit loops at the end of the text.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of a character reference starting at text ("&#" 1-3 digits ";" or "&#x" 1-2 hex
// digits ";"), or 0.
int referenceLength(const char *text) {
  // text[0] is '&', so text[1] can be read. Each later character is read only after the one before
  // it proved not to be the terminator.
  if (text[1] != '#') return 0;
  if (text[2] == 'x') {
    // Counting goes one digit beyond the allowed number so that longer references are refused.
    // "&#x1F;" has two digits and gives 4 + 2 = 6.
    int digits = 0;
    while (digits < 3 && hexValue(text[3 + digits]) >= 0) ++digits;
    return digits >= 1 && digits <= 2 && text[3 + digits] == ';' ? 4 + digits : 0;
  }
  int digits = 0;
  while (digits < 4 && isDigit(text[2 + digits])) ++digits;
  return digits >= 1 && digits <= 3 && text[2 + digits] == ';' ? 3 + digits : 0;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The escaped form of the character at cursor: *piece and its length; the cursor moves past it.
const char *entityPiece(const char *&cursor, int32_t &length) {
  const char *piece = cursor;
  length = 1;
  switch (*cursor) {
    case '"': piece = "&quot;"; length = 6; break;
    case '\'': piece = "&apos;"; length = 6; break;
    case '<': piece = "&lt;"; length = 4; break;
    case '>': piece = "&gt;"; length = 4; break;
    case '&': {
      // Only numeric references pass through unchanged. A named one such as "&lt;" becomes
      // "&amp;lt;", so escaping a text twice changes it.
      const int reference = referenceLength(cursor);
      if (reference) {
        length = reference;
      } else {
        piece = "&amp;";
        length = 5;
      }
      break;
    }
    default: break;
  }
  // A piece still pointing into the source is skipped at its full length; a replacement always
  // stands for one source character.
  cursor += piece == cursor ? length : 1;
  return piece;
}

}  // namespace

extern "C" {

// Appends one escaped, terminated string to the shared area and moves *position past its
// terminator, so successive calls lay strings side by side. From position 0, "a<b" becomes
// "a&lt;b" with *written 6 and *position 7. The area must hold META_EXT_ENTITY_AREA bytes.
char *metaExtEntity(int32_t *position, const char *text, int32_t *written, char *work) {
  if (!work) return nullptr;
  if (!text || !written) {
    work[0] = '\0';
    return work;
  }
  *written = 0;
  if (!position || *position < 0) {
    work[0] = '\0';
    return work;
  }
  // A position beyond the end is pulled back to the last byte, where only an empty string fits.
  const int32_t start = *position < kLastOffset ? *position : kLastOffset;
  int32_t at = start;
  for (const char *cursor = text; *cursor != '\0';) {
    int32_t length = 0;
    const char *piece = entityPiece(cursor, length);
    // A piece that does not fit is left out whole, so no entity is cut in half. The loop goes on,
    // and a shorter piece later in the text may still be stored.
    if (at + length <= kLastOffset) {
      std::memcpy(work + at, piece, static_cast<size_t>(length));
      at += length;
    }
  }
  work[at] = '\0';
  *written = at - start;
  *position = at + 1;
  return work + start;
}

// Adds up the pieces that metaExtEntityEach delivers, without a terminator and without the area
// limit of metaExtEntity. A null text gives 0.
int64_t metaExtEntityLength(const char *text) {
  int64_t total = 0;
  metaExtEntityEach(
      text, [](void *context, const char *, size_t length) { *static_cast<int64_t *>(context) += static_cast<int64_t>(length); }, &total);
  return total;
}

// Hands on the escaped text without a buffer: "a<b" arrives as "a", "&lt;" and "b". Pieces are not
// terminated, so the sink must go by the length.
void metaExtEntityEach(const char *text, void (*sink)(void *context, const char *piece, size_t length),
                       void *context) {
  if (!text || !sink) return;
  const char *run = text;  // start of the bytes kept as they are, not handed on yet
  const char *cursor = text;
  while (*cursor != '\0') {
    const char *at = cursor;
    int32_t length = 0;
    const char *piece = entityPiece(cursor, length);
    // An unchanged piece only lengthens the current run, which is handed on in one call later.
    if (piece == at) continue;
    if (at != run) sink(context, run, static_cast<size_t>(at - run));
    sink(context, piece, static_cast<size_t>(length));
    run = cursor;
  }
  // Hands on what follows the last replacement, or the whole text if nothing was replaced.
  if (cursor != run) sink(context, run, static_cast<size_t>(cursor - run));
}

// A null area or a size of 0 or less counts as success with nothing copied. No terminator is
// written.
int32_t metaSetStrforSrlz(void *area, int32_t size, const void *text, int32_t length, int32_t offset) {
  if (!area || size <= 0) return 0;
  // The sum is formed in 64 bits so it cannot overflow, and it must stay below size, which leaves
  // at least one byte after the text.
  if (!text || length < 0 || offset < 0 || static_cast<int64_t>(length) + offset >= size) return -1;
  std::memcpy(static_cast<char *>(area) + offset, text, static_cast<size_t>(length));
  return 0;
}

// Gives 0 for characters from space to '~', 1 for others, including tabs and line breaks, and 2
// for null. Checking ends at a terminator.
int32_t metaChkAscii(const char *text, int32_t length) {
  if (!text) return 2;
  for (int32_t i = 0; i < length && text[i] != '\0'; ++i) {
    if (text[i] < ' ' || text[i] > '~') return 1;
  }
  return 0;
}

// A terminator inside length fails as a non-digit, while a length of 0 passes.
int32_t metaIsDigitStr(const char *text, int32_t length) {
  if (!text) return META_INVALIDARG;
  for (int32_t i = 0; i < length; ++i) {
    if (!isDigit(text[i])) return META_FAIL;
  }
  return META_OK;
}

// Works in place, so digits before a wrong character are already changed on failure: "agb" is left
// as "Agb".
int32_t metaStrUprXDigit(char *text, int32_t length) {
  if (!text) return META_INVALIDARG;
  for (int32_t i = 0; i < length; ++i) {
    if (hexValue(text[i]) < 0) return META_FAIL;
    if (text[i] >= 'a' && text[i] <= 'f') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
  return META_OK;
}

// count is the number of bytes written, from twice as many digits. A wrong or absent digit counts
// as 0 and the conversion goes on, so "1G" gives 0x10 with a result of -1.
int32_t meta_strtoubx(const char *hex, unsigned long count, void *out) {
  if (!hex || !out) return -1;
  auto *bytes = static_cast<unsigned char *>(out);
  int32_t result = 0;
  bool ended = false;  // nothing is read past the text's terminator
  for (unsigned long i = 0; i < 2 * count; ++i) {
    int nibble = -1;
    if (!ended) {
      ended = hex[i] == '\0';
      if (!ended) nibble = hexValue(hex[i]);
    }
    if (nibble < 0) {
      result = -1;
      nibble = 0;
    }
    // The high digit assigns the byte and thereby clears its old content; the low digit is then
    // merged in.
    if (i % 2 == 0) {
      bytes[i / 2] = static_cast<unsigned char>(nibble << 4);
    } else {
      bytes[i / 2] = static_cast<unsigned char>(bytes[i / 2] | nibble);
    }
  }
  return result;
}

// Needs room for 2 * count + 1 characters; null input gives an empty string.
void meta_ubtostrx(const void *bytes, unsigned long count, char *out) {
  if (!out) return;
  const auto *in = static_cast<const unsigned char *>(bytes);
  for (unsigned long i = 0; in && i < count; ++i) {
    out[2 * i] = kHexDigits[in[i] >> 4];
    out[2 * i + 1] = kHexDigits[in[i] & 0x0F];
  }
  out[in ? 2 * count : 0] = '\0';
}

// Writes four digits and a terminator: 42 gives "0042". Larger values are limited, so 12345 gives
// "9999" and -1.
int32_t meta_uitostr04d(uint32_t value, char *out) {
  if (!out) return -1;
  const bool clamped = value > 9999;
  if (clamped) value = 9999;
  for (int i = 3; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out[4] = '\0';
  return clamped ? -1 : 0;
}

// Stores the highest byte first whatever the machine's byte order, and returns the value even when
// out is null.
uint32_t meta_ultoubBig(uint32_t value, unsigned char *out) {
  if (out) {
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
  }
  return value;
}

// 59 becomes 0x59. A value above 99 is stored as 0xFF, which is no valid BCD byte, and the
// remaining bytes are still converted.
int32_t meta_hextobcd(const unsigned char *in, unsigned long count, unsigned char *out) {
  if (!in || !out) return -1;
  int32_t result = 0;
  for (unsigned long i = 0; i < count; ++i) {
    if (in[i] > 99) {
      out[i] = 0xFF;
      result = -1;
    } else {
      out[i] = static_cast<unsigned char>((in[i] / 10) << 4 | in[i] % 10);
    }
  }
  return result;
}

// Reverse of meta_hextobcd: 0x59 becomes 59, while 0x5A has a digit above 9 and gives 0xFF and -1.
int32_t meta_bcdtohex(const unsigned char *in, unsigned long count, unsigned char *out) {
  if (!in || !out) return -1;
  int32_t result = 0;
  for (unsigned long i = 0; i < count; ++i) {
    if ((in[i] >> 4) > 9 || (in[i] & 0x0F) > 9) {
      out[i] = 0xFF;
      result = -1;
    } else {
      out[i] = static_cast<unsigned char>((in[i] >> 4) * 10 + (in[i] & 0x0F));
    }
  }
  return result;
}

// Message bits enter at the low end of a register that starts at 0, and no 16 zero bits are
// appended. A single byte 0x41 therefore returns 0x0041, and a routine that feeds bits in at the
// top gives other values for the same data.
uint16_t metaGetCRC_CCITT(const void *buffer, long offset, long count) {
  if (!buffer || count <= 0 || offset < 0) return 0;
  const auto *bytes = static_cast<const unsigned char *>(buffer) + offset;
  uint32_t reg = 0;
  for (long i = 0; i < count; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      // The top bit is saved before the shift discards it, as it decides whether the polynomial is
      // applied.
      const bool top = reg & 0x8000;
      reg = ((reg << 1) | ((bytes[i] >> bit) & 1u)) & 0xFFFF;
      if (top) reg ^= 0x1021;
    }
  }
  return static_cast<uint16_t>(reg);
}

}  // extern "C"
