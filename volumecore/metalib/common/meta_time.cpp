// Clock, zone, date texts and time-code arithmetic of the metadata libraries.
#include "metalib/meta_time.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "metalib/meta_platform.h"

namespace {

// Reads the system clock, turns dates into text and back, maps minute offsets to zone codes, and
// converts packed BCD time codes to frame counts and back. Time-code arithmetic goes from digits
// to a count since midnight, wraps that at the length of the day, and returns to digits. The tcc
// functions choose their rate by type, clamp bad digits and carry flag bits along; the two
// WithFrame converters choose it by table index and take digits as they come. Clock readers share
// one mutex-guarded helper, and the tables are constant, so the report-once flags are the mutable
// state kept here.
constexpr const char *kUnit = "meta_time";

struct Zone {
  uint8_t code;
  int32_t minutes;
};
// SMPTE 309M, west to east.
constexpr Zone kZones[] = {
    {0x12, -720}, {0x1F, -690}, {0x11, -660}, {0x1E, -630}, {0x10, -600}, {0x1D, -570}, {0x09, -540},
    {0x1C, -510}, {0x08, -480}, {0x1B, -450}, {0x07, -420}, {0x1A, -390}, {0x06, -360}, {0x0F, -330},
    {0x05, -300}, {0x0E, -270}, {0x04, -240}, {0x0D, -210}, {0x03, -180}, {0x0C, -150}, {0x02, -120},
    {0x0B, -90},  {0x01, -60},  {0x0A, -30},  {0x00, 0},    {0x3F, 30},   {0x25, 60},   {0x3E, 90},
    {0x24, 120},  {0x3D, 150},  {0x23, 180},  {0x3C, 210},  {0x22, 240},  {0x3B, 270},  {0x21, 300},
    {0x3A, 330},  {0x20, 360},  {0x2F, 390},  {0x19, 420},  {0x2E, 450},  {0x18, 480},  {0x2D, 510},
    {0x17, 540},  {0x2C, 570},  {0x16, 600},  {0x2B, 630},  {0x15, 660},  {0x2A, 690},  {0x14, 720},
    {0x32, 765},  {0x13, 780}};
static_assert(sizeof(kZones) / sizeof(kZones[0]) == 51, "the 51 zones of SMPTE 309M");
// Code 0x00 is a real zone (offset 0), so a miss needs a value of its own; 57 is 0x39, which no
// row of kZones uses.
constexpr uint8_t kNoZone = 57;

// Per time-code rate type.
struct TcType {
  uint32_t largestFrame;  // BCD
  // Holds the group flag bits of the type, and for the 30 row bit 6 as well. The field flag lies
  // outside it, so functions that filter with this mask drop that flag.
  uint32_t flagMask;
  uint32_t bgf[3];        // binary group flag bits 0, 1, 2
  uint32_t fieldFlag;
  int32_t fps;
  int32_t twoSeconds;
};
constexpr TcType kTypes[] = {
    {0x29, 0xC0800040u, {1u << 23, 1u << 30, 1u << 31}, 1u << 15, 30, 60},
    {0x24, 0x40808000u, {1u << 15, 1u << 30, 1u << 23}, 1u << 31, 25, 50},
    {0x23, 0xC0800000u, {1u << 23, 1u << 30, 1u << 31}, 0, 24, 48},
};

const TcType &typeOf(int32_t type) { return type == 1 || type == 2 ? kTypes[type] : kTypes[0]; }

// Frame counts of the calculator: 30 non-drop, 30 drop, 25, 24.
struct Counts {
  int32_t day, hour, tenMinutes, minute, second;
};
// In the second row each minute but the tenth ones lacks two numbers: 1800 - 2 = 1798, ten minutes
// are 18000 - 9 * 2 = 17982, and 24 * 107892 = 2589408 makes the day.
constexpr Counts kCounts[] = {
    {2592000, 108000, 18000, 1800, 30},
    {2589408, 107892, 17982, 1798, 30},
    {2160000, 90000, 15000, 1500, 25},
    {2073600, 86400, 14400, 1440, 24},
};

// BCD converters by rate index.
struct BcdRate {
  // firstMinute is the length of a minute whose units digit is 0, which keeps all its numbers;
  // minute is the length of the other nine. At index 2 that gives 1800 + 9 * 1798 = 17982, the
  // value of tenMinutes.
  int32_t fps, day, tenHours, hour, tenMinutes, minute, firstMinute, tenSeconds, second, drop;
};
constexpr BcdRate kBcdRates[] = {
    {25, 2160000, 900000, 90000, 15000, 1500, 1500, 250, 25, 0},
    {30, 2592000, 1080000, 108000, 18000, 1800, 1800, 300, 30, 0},
    {30, 2589408, 1078920, 107892, 17982, 1798, 1800, 300, 30, 2},
    {24, 2073600, 864000, 86400, 14400, 1440, 1440, 240, 24, 0},
    {50, 4320000, 1800000, 180000, 30000, 3000, 3000, 500, 50, 0},
    {60, 5184000, 2160000, 216000, 36000, 3600, 3600, 600, 60, 0},
    {60, 5178816, 2157840, 215784, 35964, 3596, 3600, 600, 60, 4},
};

uint32_t clampByte(uint32_t value, uint32_t largest) {
  // The upper limit has to be tested first: with largest 0x23, 0x2A becomes 0x23, whereas fixing
  // the units digit first would give 0x29, beyond the limit. Below the limit 0x1C becomes 0x19.
  if (value > largest) return largest;
  if ((value & 0x0F) > 9) return (value & 0xF0) | 9;
  return value;
}

uint32_t clampDigits(int32_t type, uint32_t tc) {
  // The masks remove the flag bits that share each byte with the digits; left in, a set flag would
  // look like a huge digit and clamp the field to its maximum.
  const uint32_t frames = clampByte(tc & 0x3F, typeOf(type).largestFrame);
  const uint32_t seconds = clampByte((tc >> 8) & 0x7F, 0x59);
  const uint32_t minutes = clampByte((tc >> 16) & 0x7F, 0x59);
  const uint32_t hours = clampByte((tc >> 24) & 0x3F, 0x23);
  return frames | seconds << 8 | minutes << 16 | hours << 24;
}

int32_t fromBcd(uint32_t byte) { return static_cast<int32_t>((byte >> 4) * 10 + (byte & 0x0F)); }
uint32_t toBcd(int32_t value) { return static_cast<uint32_t>((value / 10) << 4 | (value % 10)); }

// Frame count of the BCD digits hh:mm:ss:ff at fps, less drop frame numbers in every minute
// that is not a tenth one.
int32_t countFrames(uint32_t tc, int32_t fps, int32_t drop) {
  const int32_t hours = fromBcd(tc >> 24);
  const int32_t totalTens = hours * 6 + static_cast<int32_t>((tc >> 20) & 0x0F);
  const int32_t totalMinutes = totalTens * 10 + static_cast<int32_t>((tc >> 16) & 0x0F);
  const int32_t seconds = fromBcd((tc >> 8) & 0xFF);
  const int32_t frames = fromBcd(tc & 0xFF);
  return fps * (totalMinutes * 60 + seconds) + frames - drop * (totalMinutes - totalTens);
}

int64_t wrap(int64_t count, int64_t day) {
  // The remainder takes the sign of the count, so -1 stays -1 and needs one day added to become
  // the last frame of the day before.
  count %= day;
  return count < 0 ? count + day : count;
}

// One flag per converter, set at its first bad index and not cleared here, so a caller looping
// with a bad index logs one line.
int reportOnce[2] = {0, 0};

bool validIndex(int32_t index, int converter) {
  // As an unsigned value a negative index is huge, so one comparison rejects both ends; 6 is the
  // last row of kBcdRates.
  if (static_cast<uint32_t>(index) <= 6) return true;
  if (!reportOnce[converter]) {
    reportOnce[converter] = 1;
    _metacErrWriteLog("error occured", 5, converter == 0 ? 7 : 8, static_cast<unsigned long>(index), kUnit, __LINE__);
  }
  return false;
}

// Both results come from a single time() reading, so their difference is purely the zone offset.
// Either pointer may be null to skip that result. A failed lock is logged and the clock is read
// anyway.
void readClock(struct tm *utc, struct tm *local) {
  if (_metaMutexLock(META_MUTEX_CLOCK, 0, 0, kUnit, __LINE__) != 0)
    _metacErrWriteLog("MetaErr", 0, 0, 0, kUnit, __LINE__);
  const time_t now = time(nullptr);
  if (_metaMutexUnlock(META_MUTEX_CLOCK, 0, 0, kUnit, __LINE__) != 0)
    _metacErrWriteLog("MetaErr", 0, 0, 0, kUnit, __LINE__);
  if (utc && metaGmtime(utc, &now) != 0) {
    // A zeroed struct has day 0, which metaWriteDateTime rejects and replaces by its default text.
    std::memset(utc, 0, sizeof *utc);
    _metacErrWriteLog("MetaErr", 0, 0, 0, kUnit, __LINE__);
  }
  if (local && metaLocaltime(local, &now) != 0) {
    std::memset(local, 0, sizeof *local);
    _metacErrWriteLog("MetaErr", 0, 0, 0, kUnit, __LINE__);
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal number at text[position] up to the first non-digit (at most nine digits).
int32_t readNumber(const char *text, size_t position) {
  int32_t value = 0;
  // Nine digits give at most 999999999, which fits int32_t. The terminator is no digit and ends
  // the loop too, and a position without a digit yields 0.
  for (int digits = 0; digits < 9 && isDigit(text[position]); ++digits, ++position) value = value * 10 + (text[position] - '0');
  return value;
}

void setDefaultDate(struct tm *time) {
  time->tm_year = 0;
  time->tm_mon = 0;
  time->tm_mday = 1;
  time->tm_hour = 0;
  time->tm_min = 0;
  time->tm_sec = 0;
}

// Returns 0 or a negative number telling which test failed first. The first 19 characters are read
// without looking at length, so the caller must guarantee them. Days are checked by digit, not by
// month: February 31 passes.
int32_t checkDatetime(const char *t, int32_t length) {
  for (int i = 0; i < 4; ++i)
    if (!isDigit(t[i])) return -1;
  if (t[4] != '-') return -2;
  if (t[5] != '0' && t[5] != '1') return -3;
  if (t[5] == '0' && (t[6] < '1' || t[6] > '9')) return -4;
  if (t[5] == '1' && (t[6] < '0' || t[6] > '2')) return -5;
  if (t[7] != '-') return -6;
  if (t[8] < '0' || t[8] > '3') return -7;
  if (t[8] == '0' && (t[9] < '1' || t[9] > '9')) return -8;
  if ((t[8] == '1' || t[8] == '2') && !isDigit(t[9])) return -9;
  if (t[8] == '3' && t[9] != '0' && t[9] != '1') return -10;
  if (t[10] != 'T') return -11;
  if (t[11] < '0' || t[11] > '2') return -12;
  if (t[11] != '2' && !isDigit(t[12])) return -13;
  if (t[11] == '2' && (t[12] < '0' || t[12] > '3')) return -14;
  if (t[13] != ':') return -15;
  if (t[14] < '0' || t[14] > '5') return -16;
  if (!isDigit(t[15])) return -17;
  if (t[16] != ':') return -18;
  if (t[17] < '0' || t[17] > '5') return -19;
  if (!isDigit(t[18])) return -20;
  // A well-formed date and time without a zone gets a code of its own, so callers can tell it from
  // a malformed text.
  if (length == 19) return -28;
  if (t[19] == 'Z') return length == 20 ? 0 : -21;
  if (t[19] != '+' && t[19] != '-') return -21;
  if (length < 21 || !isDigit(t[20])) return -22;
  if (length < 22 || !isDigit(t[21])) return -23;
  if (length < 23 || t[22] != ':') return -24;
  if (length < 24 || !isDigit(t[23])) return -25;
  if (length < 25 || !isDigit(t[24])) return -26;
  return length == 25 ? 0 : -27;
}

}  // namespace

extern "C" {

int32_t metaCnvGetGlobalTimeAndLocalTime(struct tm *utc, struct tm *local) {
  readClock(utc, local);
  return 0;
}

int32_t metaCnvGetLocalTime(struct tm *local) {
  readClock(nullptr, local);
  return 0;
}

int32_t metaCnvGetGlobalTime(struct tm *utc) {
  readClock(utc, nullptr);
  return 0;
}

int32_t metaCnvTZmin(const struct tm *first, const struct tm *second) {
  if (!first || !second) return 0;
  // mktime normalises the struct it is given, so it works on copies. The result is second minus
  // first in minutes, rounded towards zero; both are read as local times.
  struct tm a = *first;
  struct tm b = *second;
  const double seconds = difftime(mktime(&b), mktime(&a));
  return static_cast<int32_t>(static_cast<long>(seconds)) / 60;
}

uint8_t metaCnvTZcode(int32_t minutes, int32_t mode) {
  if (mode == 2) {
    uint8_t best = kZones[0].code;
    // The comparison is strict, so a tie keeps the earlier, more western row: 15 minutes lies
    // between 0 and 30 and gives 0x00. Distances of 1500 or more match nothing and leave the first
    // code.
    int64_t bestDistance = 1500;
    for (const Zone &zone : kZones) {
      // The subtraction is done in 64 bits because an extreme offset less a zone's minutes could
      // overflow 32.
      const int64_t distance = std::llabs(static_cast<int64_t>(minutes) - zone.minutes);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = zone.code;
      }
    }
    return best;
  }
  for (const Zone &zone : kZones) {
    if (zone.minutes == minutes) return zone.code;
  }
  return kNoZone;
}

int32_t metaGetTimeZone(void) {
  struct tm utc {};
  struct tm local {};
  readClock(&utc, &local);
  // With local passed first the result is UTC minus local time, so a zone nine hours ahead of UTC
  // gives -540.
  return metaCnvTZmin(&local, &utc);
}

int32_t metaGetTime(struct tm *utc) {
  if (!utc) return META_INVALIDARG;
  readClock(utc, nullptr);
  return META_OK;
}

int32_t metaSetDatetime(char *dst, const char *text, uint32_t length) {
  // Length is tested before the pointers, so a bad length returns 1 even with null arguments. It
  // also bounds the copy: dst needs up to 26 bytes with the terminator.
  if (length < 19 || length > 25) return 1;
  if (!dst || !text) return META_INVALIDARG;
  std::memcpy(dst, text, static_cast<size_t>(length));
  dst[length] = '\0';
  // The copy is already made, so dst holds the text even when the check returns a negative code.
  return checkDatetime(dst, static_cast<int32_t>(length));
}

int32_t metaGetDateTime(struct tm *time, char *zone, const char *text) {
  if (!time || !text) return META_INVALIDARG;
  const size_t length = std::strlen(text);
  if (length <= 18) {
    setDefaultDate(time);
    return META_FAIL;
  }
  // Fields are taken from fixed positions and the separators between them are not checked. From
  // 2024-05-06T07:08:09+09:00 come tm_year 124, tm_mon 4 and the zone text +09:00.
  const int32_t year = readNumber(text, 0);
  const int32_t month = readNumber(text, 5);
  const int32_t day = readNumber(text, 8);
  const int32_t hour = readNumber(text, 11);
  const int32_t minute = readNumber(text, 14);
  const int32_t second = readNumber(text, 17);
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 59) {
    // Values out of range give the default date but still META_OK, and the zone is copied as
    // usual; META_FAIL is kept for texts that are too short.
    setDefaultDate(time);
  } else {
    time->tm_year = year - 1900;
    time->tm_mon = month - 1;
    time->tm_mday = day;
    time->tm_hour = hour;
    time->tm_min = minute;
    time->tm_sec = second;
  }
  if (zone) {
    size_t i = 0;
    // At least 19 characters are present, so position 19 is at worst the terminator. The zone
    // buffer needs 7 bytes.
    for (; i < 6 && text[19 + i] != '\0'; ++i) zone[i] = text[19 + i];
    zone[i] = '\0';
  }
  return META_OK;
}

int32_t metaWriteDateTime(_MetaDateTime *dst, const struct tm *time, int32_t zone_minutes) {
  if (!dst || !time) return META_INVALIDARG;
  char *text = dst->value;
  // These limits keep each field at its printed width, so the date and time always take 19
  // characters; 8099 is the year 9999.
  if (time->tm_year < 0 || time->tm_year > 8099 || time->tm_mon < 0 || time->tm_mon > 11 || time->tm_mday < 1 ||
      time->tm_mday > 31 || time->tm_hour < 0 || time->tm_hour > 23 || time->tm_min < 0 || time->tm_min > 59 ||
      time->tm_sec < 0 || time->tm_sec > 59) {
    metaWriteDefaultDateTime(dst);
    return META_FAIL;
  }
  int length = std::snprintf(text, 20, "%04d-%02d-%02dT%02d:%02d:%02d", time->tm_year + 1900, time->tm_mon + 1,
                             time->tm_mday, time->tm_hour, time->tm_min, time->tm_sec);
  if (zone_minutes == 0) {
    std::snprintf(text + length, 2, "Z");
  } else {
    // Offsets of 100 hours or more are cut to two hour digits, so the text stays within 26 bytes.
    const int32_t magnitude = static_cast<int32_t>(std::llabs(zone_minutes) % (100 * 60));
    // The sign is written apart from the magnitude, since dividing a negative offset would put a
    // minus into both parts: -570 becomes -09:30.
    std::snprintf(text + length, 7, "%c%02d:%02d", zone_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  }
  return META_OK;
}

int32_t metaWriteDefaultDateTime(_MetaDateTime *dst) {
  if (!dst) return META_INVALIDARG;
  std::memcpy(dst->value, "1900-01-01T00:00:00Z", 21);
  return META_OK;
}

uint32_t tccExtTc(int32_t type, uint32_t tc) { return clampDigits(type, tc); }

uint32_t tccExtDfTc(int32_t type, uint32_t tc) {
  return clampDigits(type, tc) | (type == 1 || type == 2 ? 0 : tc & TCC_DROP_FRAME_FLAG);
}

uint32_t tccExtFlgTc(int32_t type, uint32_t tc) { return clampDigits(type, tc) | (tc & typeOf(type).flagMask); }

uint32_t tccChkFlgTc(int32_t type, uint32_t tc) {
  // Digits are clamped before the drop-frame test below, which relies on valid seconds and frames.
  // With the drop flag set, 00:01:00:00 becomes 00:01:00:02.
  uint32_t result = tccExtFlgTc(type, tc);
  const bool thirty = type != 1 && type != 2;
  // Frames 00 and 01 of second 00 do not exist in drop-frame minutes whose units digit is not 0.
  if (thirty && (result & TCC_DROP_FRAME_FLAG) && ((result >> 8) & 0x7F) == 0 && (result & 0x3F) <= 1 &&
      ((result >> 16) & 0x0F) != 0)
    result = (result & ~0x3Fu) | 0x02;
  return result;
}

uint32_t tccExtFlg(int32_t type, uint32_t tc) { return tc & typeOf(type).flagMask; }

uint32_t tccExtBgf(int32_t type, uint32_t tc) {
  const TcType &t = typeOf(type);
  return tc & (t.bgf[0] | t.bgf[1] | t.bgf[2]);
}

uint32_t tccExtFldFlg(int32_t type, uint32_t tc) { return tc & typeOf(type).fieldFlag; }

// Spreads bits 0 to 2 of value to the places the type uses: value 1 is bit 15 for type 1 and bit
// 23 for the others.
uint32_t tccMakeBgf(int32_t type, uint32_t value) {
  const TcType &t = typeOf(type);
  return (value & 1 ? t.bgf[0] : 0) | (value & 2 ? t.bgf[1] : 0) | (value & 4 ? t.bgf[2] : 0);
}

int32_t tccCnvTcFc(int32_t type, uint32_t tc) {
  const uint32_t corrected = tccChkFlgTc(type, tc);
  const int32_t drop = type != 1 && type != 2 && (corrected & TCC_DROP_FRAME_FLAG) ? 2 : 0;
  // The mask strips the flags that countFrames would read as digits. 01:00:00:00 with the drop
  // flag gives 108000 - 2 * 54 = 107892, the hour in kCounts.
  return countFrames(corrected & 0x3F7F7F3F, typeOf(type).fps, drop);
}

uint32_t tccCnvFcTc(int32_t type, int32_t frames, uint32_t flags) {
  const int row = type == 1 ? 2 : type == 2 ? 3 : (flags & TCC_DROP_FRAME_FLAG ? 1 : 0);
  const Counts &c = kCounts[row];
  int32_t count = static_cast<int32_t>(wrap(frames, c.day));
  const int32_t hours = count / c.hour;
  count %= c.hour;
  int32_t minutes = 0;
  if (row == 1) {
    minutes = count / c.tenMinutes * 10;
    count %= c.tenMinutes;
    // Past the full first minute, adding 2 steps over the skipped numbers: count 1800 leaves 0,
    // minute 1 and frame 2, so 00:01:00:02, the inverse of tccCnvTcFc.
    if (count >= 1800) {
      count -= 1800;
      minutes += 1 + count / c.minute;
      count = count % c.minute + 2;
    }
  } else {
    minutes = count / c.minute;
    count %= c.minute;
  }
  const int32_t seconds = count / c.second;
  const int32_t frame = count % c.second;
  return toBcd(hours) << 24 | toBcd(minutes) << 16 | toBcd(seconds) << 8 | toBcd(frame) |
         (flags & typeOf(type).flagMask);
}

uint32_t tccCalcTcFc(int32_t type, uint32_t tc, int32_t frames) {
  const uint32_t flags = tccExtFlg(type, tc);
  const int row = type == 1 ? 2 : type == 2 ? 3 : (flags & TCC_DROP_FRAME_FLAG ? 1 : 0);
  // The sum is formed in 64 bits, as a large step could overflow 32. Drop-frame 00:00:59:29 plus 1
  // is 1799 + 1 = 1800 and comes back as 00:01:00:02.
  const int64_t moved = wrap(static_cast<int64_t>(tccCnvTcFc(type, tc)) + frames, kCounts[row].day);
  return tccCnvFcTc(type, static_cast<int32_t>(moved), flags);
}

int32_t tccCnvTcFps(_MetaFps fps) {
  switch (fps) {
    case META_FPS_50_I: case META_FPS_50_P: case META_FPS_25_P: return TCC_TYPE_25;
    case META_FPS_23_98_P: case META_FPS_24_P: return TCC_TYPE_24;
    default: return TCC_TYPE_30;
  }
}

int32_t tccGetFrame2Sec(int32_t type) { return typeOf(type).twoSeconds; }

int32_t metaCnvBcdToBinWithFrame(int32_t index, uint32_t tc) {
  if (!validIndex(index, 0)) return -1;
  const BcdRate &r = kBcdRates[index];
  return countFrames(tc, r.fps, r.drop);
}

uint32_t metaCnvBinToBcdWithFrame(int32_t index, int32_t frames) {
  // All bits set contains digits above 9, so it cannot be mistaken for a converted time code.
  if (!validIndex(index, 1)) return 0xFFFFFFFFu;
  const BcdRate &r = kBcdRates[index];
  int32_t count = static_cast<int32_t>(wrap(frames, r.day));
  const int32_t hourTens = count / r.tenHours;
  count -= hourTens * r.tenHours;
  const int32_t hourUnits = count / r.hour;
  count -= hourUnits * r.hour;
  const int32_t minuteTens = count / r.tenMinutes;
  count -= minuteTens * r.tenMinutes;
  int32_t minuteUnits = 0;
  if (count >= r.firstMinute) {
    minuteUnits = (count - r.firstMinute) / r.minute + 1;
    // Taking off the short minute rather than the first one leaves the skipped numbers in the
    // count: at index 2, 1800 - 1798 = 2, so the frame digits start at 02. In rows without drop
    // both lengths are equal.
    count -= minuteUnits * r.minute;
  }
  const int32_t secondTens = count / r.tenSeconds;
  count -= secondTens * r.tenSeconds;
  const int32_t secondUnits = count / r.second;
  count -= secondUnits * r.second;
  return static_cast<uint32_t>(hourTens << 28 | hourUnits << 24 | minuteTens << 20 | minuteUnits << 16 |
                               secondTens << 12 | secondUnits << 8) |
         toBcd(count);
}

// The 50 and 59.94 rates use the day of their 25 and 30 time code. Unlisted rates fall to the 24
// count here, to type 30 in tccCnvTcFps and to 0 in metaGetNrtTcFps.
int32_t metaFpsToFrame24H(_MetaFps fps) {
  switch (fps) {
    case META_FPS_50_I: case META_FPS_50_P: case META_FPS_25_P: return 2160000;
    case META_FPS_59_94_I: case META_FPS_59_94_P: case META_FPS_29_97_P: return 2589408;
    default: return 2073600;
  }
}

int32_t metaGetNrtTcFps(_MetaFps fps) {
  switch (fps) {
    case META_FPS_50_I: case META_FPS_50_P: case META_FPS_25_P: return 25;
    case META_FPS_59_94_I: case META_FPS_59_94_P: case META_FPS_29_97_P: return 30;
    case META_FPS_23_98_P: case META_FPS_24_P: return 24;
    default: return 0;
  }
}

// Multiplied by metaGetNrtTcFps this gives the nominal picture rate of the progressive formats: 25
// * 2 = 50 for META_FPS_50_P.
int32_t metaGetNrtHalfStep(_MetaFps fps) { return fps == META_FPS_50_P || fps == META_FPS_59_94_P ? 2 : 1; }

_MetaBool metaIsDfFps(_MetaFps fps) {
  return fps == META_FPS_59_94_I || fps == META_FPS_59_94_P || fps == META_FPS_29_97_P ? META_BOOL_TRUE
                                                                                       : META_BOOL_FALSE;
}

_MetaBool metaIsIntraOnly(_MetaFps fps) {
  switch (fps) {
    case META_FPS_59_94_I: case META_FPS_50_P: case META_FPS_59_94_P: case META_FPS_25_P: case META_FPS_29_97_P:
      return META_BOOL_TRUE;
    default:
      return META_BOOL_FALSE;
  }
}

}  // extern "C"
