// NRT attribute scanners and checks, SMIL clock values, track masks and edit durations.
#include "metalib/meta_nrtsmi.h"

#include <cstdio>
#include <cstring>

#include "metalib/meta_platform.h"
#include "metalib/meta_time.h"

namespace {

// Passed to _metacDbgMonPrintf in the place of the file name.
constexpr const char *kUnit = "meta_nrtsmi";

// Returns the row whose label equals the text exactly, so the row number is the status code
// itself. For example "end" with length 3 gives 3 in NrtTimeStatus2Str. Rows before first are
// never compared and, like a null text, end in the fallback. The text needs no terminator, since
// length alone bounds it.
template <size_t N>
int32_t scan(const char *text, uint32_t length, const char *const (&table)[N], int32_t first, int32_t fallback = 0) {
  if (!text) return fallback;
  for (size_t row = static_cast<size_t>(first); row < N; ++row) {
    // The lengths are compared first, so memcmp reads neither past the caller's text nor past the
    // label.
    if (std::strlen(table[row]) == length && std::memcmp(text, table[row], length) == 0) return static_cast<int32_t>(row);
  }
  return fallback;
}

struct SmpteType {
  const char *prefix;
  int32_t rateIndex;  // BCD converter rate index
  int32_t largestFrame;
  int32_t droppedFrames;  // frame numbers skipped at second 00 of most minutes
  // Frames in 24 hours, less the skipped numbers. For "smpte-30-drop=" that is 2592000 - 2 * 54 *
  // 24 = 2589408, as 54 minutes of each hour skip two numbers.
  int32_t dayFrames;
};
// By time type 2-8.
constexpr SmpteType kSmpteTypes[] = {
    {"smpte-24=", 3, 23, 0, 2073600},      {"smpte-25=", 0, 24, 0, 2160000},
    {"smpte-30=", 1, 29, 0, 2592000},      {"smpte-30-drop=", 2, 29, 2, 2589408},
    {"smpte-50=", 4, 49, 0, 4320000},      {"smpte-60=", 5, 59, 0, 5184000},
    {"smpte-60-drop=", 6, 59, 4, 5178816},
};
// Subtracting this from a type gives its row: type 2 is row 0 and type 8 is row 6.
constexpr int32_t kFirstType = 2;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Both characters must already be known digits; nothing is checked here.
int32_t twoDigits(const char *text) { return (text[0] - '0') * 10 + (text[1] - '0'); }

}  // namespace

extern "C" {

// In this and the following string tables the position of a label is its numeric code, so
// inserting or reordering rows changes what the scanners return.
const char *const NrtTimeStatus2Str[7] = {"UNKNOWN", "increment", "still", "end", "increase", "decrease", "over"};
const char *const NrtTriggerStatus2Str[4] = {"UNKNOWN", "none", "start", "over"};
const char *const NrtWhenStatus2Str[9] = {"UNKNOWN",   "none",     "increment", "still", "end",
                                          "irregular", "increase", "decrease",  "over"};
const char *const NrtKlvStatus2Str[5] = {"UNKNOWN", "none", "start", "spot", "over"};
const char *const NrtPdKind2Str[7] = {"UNKNOWN", "1-1", "2-2", "2-3", "2-3-3-2", "24-25", "other"};
// Codes 0 and 1 share one label, so the text alone cannot tell them apart.
const char *const NrtMStatus2Str[5] = {"none", "none", "OK", "NG", "KEEP"};
const char *const NrtFlip2Str[5] = {"UNKNOWN", "none", "horizontal", "vertical", "rotational"};
const char *const SmiNrtKind2Str[5] = {"NONE", "UNKNOWN", "RV-Meta", "RV-PP", "RV-Klv"};
const char *const StrNrtTimeStatus[7] = {"UNKNOWN", "INC", "STILL", "END", "INCREASE", "DECREASE", "OVER"};
const char *const StrNrtTriggerStatus[4] = {"UNKNOWN", "NONE", "START", "OVER"};
const char *const StrNrtKlvStatus[5] = {"UNKNOWN", "NONE", "START", "SPOT", "OVER"};

const unsigned char NrtEmKeyCmn[8] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05};
const unsigned char NrtEmKeyJudge[5] = {0x03, 0x01, 0x02, 0x0A, 0x02};
const unsigned char NrtEmKeyAscii[3] = {0x00, 0x00, 0x00};
const unsigned char NrtEmKeyUtf16[3] = {0x01, 0x00, 0x00};

int32_t nrtTimeStatusScan(const char *text, uint32_t length) { return scan(text, length, NrtTimeStatus2Str, 1); }
int32_t nrtTriggerStatusScan(const char *text, uint32_t length) { return scan(text, length, NrtTriggerStatus2Str, 1); }
_NrtWhenStatus nrtWhenStatusScan(const char *text, uint32_t length) { return scan(text, length, NrtWhenStatus2Str, 1); }
int32_t nrtKlvStatusScan(const char *text, uint32_t length) { return scan(text, length, NrtKlvStatus2Str, 1); }
int32_t nrtPdKindScan(const char *text, uint32_t length) { return scan(text, length, NrtPdKind2Str, 1); }
// Starting at row 2 leaves out both "none" rows, so "none" gives 0 just as an unknown text does,
// while "OK" gives 2.
int32_t nrtMStatusScan(const char *text, uint32_t length) { return scan(text, length, NrtMStatus2Str, 2); }
int32_t nrtFlipScan(const char *text, uint32_t length) { return scan(text, length, NrtFlip2Str, 1); }
// The fallback here is 1 instead of 0, so a null text, an unknown text and "NONE" all come back as
// the code of "UNKNOWN".
_SmiNrtKind smiNrtKindScan(const char *text, uint32_t length) { return scan(text, length, SmiNrtKind2Str, 2, 1); }

// True for up to 64 characters that are all a capital 'F'. A length of 0 also counts as empty,
// while a lower-case 'f' does not.
int32_t nrtIsEmptyUmidData(const char *text, uint32_t length) {
  if (!text || length > 64) return 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (text[i] != 'F') return 0;
  }
  return 1;
}

// Returns the size of the length field plus that of the value, not the value length alone. The
// bytes 83 00 01 00 have three length bytes holding 256, so the result is 260 and field_size is 4.
// A result of 0 means failure, and a limit of 0 turns the limit check off.
uint64_t nrtGetKlvLength(const unsigned char *data, uint32_t limit, uint32_t *field_size) {
  if (!data || data[0] == 0x00 || data[0] == 0x80) return 0;
  if (field_size) *field_size = 1;
  // Short form: the byte is the length itself, so 0x05 gives 6. The limit is not consulted on this
  // path.
  if (data[0] < 0x80) return data[0] + 1u;
  // The field takes count + 1 bytes, so with a limit of 4 a count of 3 still passes and a count of
  // 4 is refused.
  const uint32_t count = data[0] & 0x7Fu;
  // Stored before the checks below, so a refused long form has still set field_size.
  if (field_size) *field_size = count + 1;
  // More than 8 length bytes cannot be held, whatever the limit says.
  if (count > 8 || (limit != 0 && count >= limit)) return 0;
  uint64_t value = 0;
  for (uint32_t i = 1; i <= count; ++i) value = value << 8 | data[i];
  // Without this test a huge value would wrap round to a small total that looks valid.
  if (value > UINT64_MAX - count - 1) return 0;
  return value + count + 1;
}

// Needs 16 readable bytes but compares only the last eight; the first eight do not affect the
// result. Gives 1 for the ASCII ending, 2 for the UTF-16 ending, 0 for another key and -1 for
// null.
int32_t nrtCheckKlvKey(const unsigned char *key) {
  if (!key) return -1;
  if (std::memcmp(key + 8, NrtEmKeyJudge, sizeof NrtEmKeyJudge) != 0) return 0;
  if (std::memcmp(key + 13, NrtEmKeyAscii, sizeof NrtEmKeyAscii) == 0) return 1;
  if (std::memcmp(key + 13, NrtEmKeyUtf16, sizeof NrtEmKeyUtf16) == 0) return 2;
  return 0;
}

// The word holds BCD pairs with the hours in the lowest byte, then minutes, seconds and frames, so
// 01:02:03:04 is 0x04030201. Flag bits that the base does not keep are cleared in *tc even when
// the time then turns out invalid.
int32_t nrtChkTcFmt(int32_t base, uint32_t *tc) {
  if (!tc || (base != 24 && base != 25 && base != 30)) return META_INVALIDARG;
  // Bits 31 and 15 are dropped for all three bases; the branches below drop further ones. Bit 30
  // survives only for base 30, where it is read as the drop-frame flag.
  uint32_t value = *tc & ~((1u << 31) | (1u << 15));
  uint32_t largestFrameUnits = 9;
  if (base == 24) {
    value &= ~((1u << 23) | (1u << 7) | (1u << 30));
    largestFrameUnits = 3;
  } else if (base == 25) {
    value &= ~((1u << 23) | (1u << 30));
    largestFrameUnits = 4;
  } else {
    value &= ~(1u << 7);
  }
  *tc = value;
  // The tens masks are narrower than a nibble, which keeps the remaining flag bits out of the
  // digits.
  const uint32_t hourTens = (value >> 4) & 0x7, hourUnits = value & 0xF;
  const uint32_t minuteTens = (value >> 12) & 0x7, minuteUnits = (value >> 8) & 0xF;
  const uint32_t secondTens = (value >> 20) & 0x7, secondUnits = (value >> 16) & 0xF;
  const uint32_t frameTens = (value >> 28) & 0x3, frameUnits = (value >> 24) & 0xF;
  if (hourTens > 2 || hourUnits > 9 || (hourTens == 2 && hourUnits > 3)) return META_FAIL;
  if (minuteTens > 5 || minuteUnits > 9 || secondTens > 5 || secondUnits > 9) return META_FAIL;
  // The units limit matters only when the tens digit is 2, giving last frames 23, 24 and 29 for
  // bases 24, 25 and 30.
  if (frameTens > 2 || frameUnits > 9 || (frameTens == 2 && frameUnits > largestFrameUnits)) return META_FAIL;
  const bool dropFrame = (value >> 30) & 1;
  // Drop-frame time has no frames 00 and 01 at the start of a minute, except in every tenth
  // minute, where the units digit is 0. So 00:01:00:00 fails and 00:10:00:00 passes.
  if (dropFrame && secondTens == 0 && secondUnits == 0 && frameTens == 0 && frameUnits <= 1 && minuteUnits != 0)
    return META_FAIL;
  return META_OK;
}

// The result lies in one static buffer that the next call overwrites, so it must be used or copied
// first. A separator follows each set bit, the last included: bits 0 and 9 give "A1, VD, ". Bits
// 12 to 14 add only the separator.
const char *smiGetComponentString(uint64_t tracks) {
  static const char *const labels[16] = {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8",
                                         "A ", "VD", "SS", "RT", "",   "",   "",   "ALL"};
  // Every label and separator together take 59 characters.
  static char text[64];
  text[0] = '\0';
  for (int bit = 0; bit < 16; ++bit) {
    if (!(tracks >> bit & 1)) continue;
    std::strcat(text, labels[bit]);
    std::strcat(text, ", ");
  }
  return text;
}

int smiPrintComponent(uint64_t tracks) {
  return _metacDbgMonPrintf(kUnit, __LINE__, " component = [ %04X ]  %s\n", static_cast<unsigned>(tracks & 0xFFFF),
                            smiGetComponentString(tracks));
}

// Fills *out only after every check has passed, so a failed call leaves it as it was. The prefix
// selects the type, and the row of that type supplies the limits and the converter rate.
int32_t smiTransSmpteTcToFrame(const char *text, uint32_t length, _SmiTime *out) {
  if (!text || !out) return META_INVALIDARG;
  if (length < 9 || !std::memchr(text, '=', length)) return META_FAIL;
  int32_t type = 0;
  size_t prefixLength = 0;
  // Each prefix ends in '=', so no prefix is the start of another and the order of the rows does
  // not affect the match.
  for (int32_t i = 0; i < 7; ++i) {
    const size_t candidate = std::strlen(kSmpteTypes[i].prefix);
    if (candidate <= length && std::memcmp(text, kSmpteTypes[i].prefix, candidate) == 0) {
      type = kFirstType + i;
      prefixLength = candidate;
      break;
    }
  }
  if (type == 0) return META_FAIL;
  const SmpteType &t = kSmpteTypes[type - kFirstType];
  // Exactly "HH:MM:SS:FF" up to the terminator, or to the length when none comes first: nothing past
  // the length is read.
  const char *clock = text + prefixLength;
  const size_t rest = length - prefixLength;
  const auto *terminator = static_cast<const char *>(std::memchr(clock, '\0', rest));
  if ((terminator ? static_cast<size_t>(terminator - clock) : rest) != 11) return META_FAIL;
  for (int i = 0; i < 11; ++i) {
    if (i == 2 || i == 5 || i == 8) {
      if (clock[i] != ':') return META_FAIL;
    } else if (!isDigit(clock[i])) {
      return META_FAIL;
    }
  }
  const int32_t hours = twoDigits(clock), minutes = twoDigits(clock + 3);
  const int32_t seconds = twoDigits(clock + 6), frames = twoDigits(clock + 9);
  if (hours > 23 || minutes > 59 || seconds > 59 || frames > t.largestFrame) return META_FAIL;
  // Skipped numbers are refused, not rounded: with "smpte-30-drop=" 00:01:00:01 fails, while
  // 00:01:00:02 and 00:10:00:00 pass.
  if (t.droppedFrames && seconds == 0 && frames < t.droppedFrames && minutes % 10 != 0) return META_FAIL;
  // Hours go in the top byte here, the reverse of the order in nrtChkTcFmt: 01:02:03:04 becomes
  // 0x01020304.
  const uint32_t bcd = static_cast<uint32_t>((hours / 10) << 28 | (hours % 10) << 24 | (minutes / 10) << 20 |
                                             (minutes % 10) << 16 | (seconds / 10) << 12 | (seconds % 10) << 8 |
                                             (frames / 10) << 4 | (frames % 10));
  out->type = type;
  out->frame = static_cast<uint32_t>(metaCnvBcdToBinWithFrame(t.rateIndex, bcd));
  return META_OK;
}

// The buffer must have room for 32 bytes, the bound given to snprintf. The longest text, a
// 14-character prefix and 11 characters of time, needs 26 with its terminator.
int32_t smiTransFrameToSmpteTc(char *out, const _SmiTime *time) {
  if (!out || !time) return META_INVALIDARG;
  if (time->type < kFirstType || time->type > 8) return META_FAIL;
  const SmpteType &t = kSmpteTypes[time->type - kFirstType];
  // Types 6 to 8 are doubled before conversion, as in metaGetSmiTimeFrame. The product is formed
  // in 64 bits so that a large frame number cannot wrap.
  const uint64_t frames = static_cast<uint64_t>(time->frame) * (time->type >= 6 ? 2 : 1);
  // The count wraps at 24 hours: for "smpte-25=" frame 2160000 is converted as frame 0.
  const uint32_t bcd =
      metaCnvBinToBcdWithFrame(t.rateIndex, static_cast<int32_t>(frames % static_cast<uint64_t>(t.dayFrames)));
  // Printing BCD bytes in hexadecimal shows their decimal digits, so 0x23 appears as 23.
  std::snprintf(out, 32, "%s%02x:%02x:%02x:%02x", t.prefix, bcd >> 24, (bcd >> 16) & 0xFF, (bcd >> 8) & 0xFF,
                bcd & 0xFF);
  return META_OK;
}

// The clip range gives the duration unless limited is set; then begin and end give it, provided
// they span no more than the clip. With a clip of 100 to 200, a range of 0 to 40 yields 40. An
// empty or reversed range yields 0 and META_FAIL.
int32_t smiCalcDuration(uint32_t begin, uint32_t end, int32_t limited, uint32_t clip_begin, uint32_t clip_end,
                        uint32_t *out) {
  if (!out) return META_INVALIDARG;
  if (clip_begin >= clip_end) {
    *out = 0;
    return META_FAIL;
  }
  *out = clip_end - clip_begin;
  if (!limited) return META_OK;
  if (begin >= end) {
    *out = 0;
    return META_FAIL;
  }
  // *out keeps the clip's span here: a range of 0 to 150 over a clip of 100 frames reports
  // META_EQUIP_LMT with 100 stored.
  if (end - begin > clip_end - clip_begin) return META_EQUIP_LMT;
  *out = end - begin;
  return META_OK;
}

}  // extern "C"
