// UMID generation: instances, random sequences, derivations, inspection and time conversions.
#include "mehf/umid_gen.h"

#include <cstring>
#include <ctime>
#include <new>
#include <time.h>
#include <unordered_map>
#include <vector>

#include <OSKOCOREAPI/OSKOMXFUtil.h>

#include "metalib/meta_platform.h"
#include "metalib/meta_time.h"

namespace {

// These names stand in for the file name in mutex and log calls, so a logged line tells which
// group of functions reported it.
constexpr const char *kGen = "umid_gen";
constexpr const char *kPlat = "umid_gen_plat";
constexpr const char *kApi = "umid_api";

// Snap clock units in one second, as in umidConvUtcToClock, and so the most material numbers one
// second can hold without repeating.
constexpr uint32_t kMaxPerSnapClock = 49700;
// Limits the loop in advance, which logs and stops once it has moved more than this many days.
constexpr int32_t kMaxDayWraps = 500;

// Frame-rate rows by _MetaFps 2-7; any other rate takes the fallback (59.94 rows).
struct FpsRow {
  // Whole frames in 24 hours, rounded down: 25 x 86400 = 2160000, and 30 x 86400 / 1.001 =
  // 2589410.
  uint32_t perDay;
  // Goes into the low six bits of the frame word that sourcePack writes, so it must stay below 64.
  uint32_t rateCode;
  uint32_t base;  // frames per second of the nominal count
  bool ntsc;      // divided by 1.001
};
constexpr FpsRow kFps25 = {2160000, 4, 25, false};
constexpr FpsRow kFps2398 = {2071528, 3, 24, true};
constexpr FpsRow kFps2997 = {2589410, 7, 30, true};

// The 50 Hz rates, interlaced and progressive, count 25 frames per second like META_FPS_25_P.
const FpsRow &fpsRow(_MetaFps fps) {
  switch (fps) {
    case META_FPS_50_I:
    case META_FPS_50_P:
    case META_FPS_25_P:
      return kFps25;
    case META_FPS_23_98_P:
      return kFps2398;
    default:
      return kFps2997;
  }
}

// Counts at the nominal rate first, then scales the NTSC rates and drops the fraction. One hour at
// 29.97 is 108000 nominal frames, giving 107892. The last frame of a day, 23:59:59:29, gives
// 2589409, one below perDay, so a valid time stays inside the day.
uint32_t frameOfDay(_MetaFps fps, uint32_t hour, uint32_t minute, uint32_t second, uint32_t frame) {
  const FpsRow &row = fpsRow(fps);
  const uint32_t nominal = frame + row.base * (second + 60 * minute + 3600 * hour);
  if (!row.ntsc) return nominal;
  return static_cast<uint32_t>(static_cast<double>(nominal) / 1.001);
}

// Zone offsets in quarter hours by 6-bit zone code (UTC = local - offset x 15 minutes).
constexpr int8_t tbl_conv_tz[64] = {
    0,   -4,  -8,  -12, -16, -20, -24, -28, -32, -36, -2,  -6,  -10, -14, -18, -22,
    -40, -44, -48, 52,  48,  44,  40,  36,  32,  28,  -26, -30, -34, -38, -42, -46,
    24,  20,  16,  12,  8,   4,   0,   0,   0,   0,   46,  42,  38,  34,  30,  26,
    0,   0,   51,  0,   0,   0,   0,   0,   0,   0,   22,  18,  14,  10,  6,   2};

// Days before each month (index = month 1-12; the other indexes as the table has always held them).
constexpr int32_t month_1st[16] = {-31, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365, 396, -61};

// One word for each bit of the 16-bit state; stepSequence combines the words of the bits that are
// set.
constexpr uint32_t matrix[16] = {0x9B97, 0x372E, 0x6E5C, 0xDCB8, 0x22E7, 0x45CE, 0x8B9C, 0x1738,
                                 0x2E70, 0x5CE0, 0xB9C0, 0x7380, 0xE700, 0x5597, 0xAB2E, 0xCDCB};
// The same for the 24-bit state, so the number of entries must match the bit count passed to
// sequence.
constexpr uint32_t polygen100[24] = {0xFE7AAD, 0xFCF55B, 0x07901B, 0x0F2036, 0xE03AC0, 0xC07580,
                                     0x7E91AD, 0xFD235B, 0x043C1A, 0x087834, 0xEE8AC5, 0xDD158A,
                                     0xBA2B14, 0x8A2C84, 0x145909, 0xD6C8BF, 0x53EBD3, 0x59AD0B,
                                     0xB35A17, 0x98CE83, 0xCFE7AA, 0x9FCF55, 0x3F9EAB, 0x7F3D56};

// Node bytes used when the machine's EUI-64 does not have 8 bytes. Its size is also the length
// that umidGenPlatGetEUI64 checks against.
constexpr uint8_t kNoNodeEui64[8] = {0x00, 0x00, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0x00};

// The machine's EUI-64, read once: the first usable link address, else one made from the machine's
// serial, so that two machines never share the node part of their material numbers.
const std::vector<unsigned char> &machineEui64() {
  // C++ runs the initialiser of a local static once, even when threads arrive together, so the
  // reference can be read without a lock afterwards.
  static const std::vector<unsigned char> node = OSKOCORE::GetEUI64Address();
  return node;
}

// Process-wide state.
UmidInfo umid_info[UMID_INFO_TABLE_SIZE];
// One flag per slot of umid_info: 0 is free, 1 is taken. Slots are claimed and released through
// umidGenPlatGetArryIndex and umidGenPlatFreeArryIndex.
int32_t umid_info_valid[UMID_INFO_TABLE_SIZE];
// Current states of the two random sequences, read and changed by sequence under
// META_MUTEX_UMID_RANDOM.
uint32_t prs16_prev;
uint32_t prs24_prev;

// Material numbers already made, per day number and snap clock (a whole second of the UTC day): how
// many, and where the count of that second starts within it (ticksIntoSecond). Every snap clock of
// the process is kept, not only the last, so that instances used in turn, whatever their clocks,
// continue their second's count instead of starting it again. Guarded by META_MUTEX_UMID_CREATE.
struct SecondUsed {
  uint32_t count;
  uint32_t offset;
};
// The map is made on first use and never deleted, so it remains valid for code that still runs
// while the process exits. Hold META_MUTEX_UMID_CREATE while using the reference.
std::unordered_map<uint64_t, SecondUsed> &secondsUsed() {
  static auto *used = new std::unordered_map<uint64_t, SecondUsed>();
  return *used;
}

// The caller passes its own line, so the log points to the place that asked for the lock. A
// failure is logged with the mutex number as opt0 and is not returned.
void lockLogged(int number, int line) {
  if (_metaMutexLock(number, 0, 0, kPlat, line) < 0) _metacErrWriteLog("MetaErr", number, 0, 0, kPlat, line);
}
void unlockLogged(int number, int line) {
  if (_metaMutexUnlock(number, 0, 0, kPlat, line) < 0) _metacErrWriteLog("MetaErr", number, 0, 0, kPlat, line);
}

// XORs together the table words of the set bits. With matrix, state 3 gives 0x9B97 ^ 0x372E =
// 0xACB9. State 0 has no bit set and yields 0 again.
uint32_t stepSequence(uint32_t state, const uint32_t *table, int bits) {
  uint32_t next = 0;
  for (int bit = 0; bit < bits; ++bit) {
    if (state & (1u << bit)) next ^= table[bit];
  }
  return next;
}

// Operation 0 stores the seed, a positive one moves a step on, and a negative one just reads.
uint32_t sequence(uint32_t *state, const uint32_t *table, int bits, uint32_t mask, int32_t operation,
                  uint32_t seed) {
  lockLogged(META_MUTEX_UMID_RANDOM, __LINE__);
  if (operation == 0) {
    *state = seed & mask;
  } else if (operation > 0) {
    *state = stepSequence(*state, table, bits) & mask;
  }
  // Copied before the unlock, so the caller gets the value of its own step even if another thread
  // steps right after.
  const uint32_t value = *state;
  unlockLogged(META_MUTEX_UMID_RANDOM, __LINE__);
  return value;
}

bool isLeap(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Kind 1 gives 0x06 and kind 2 gives 0x08, the types that the clip conversions below write for
// picture and sound; any other kind gives 0x0D, the type of their group UMID.
uint8_t materialType(int32_t kind) { return kind == 1 ? 0x06 : kind == 2 ? 0x08 : 0x0D; }

void putLe32(uint8_t *out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}
// Each byte is widened before the shift; in[3] << 24 as a plain int could run into the sign bit.
uint32_t getLe32(const uint8_t *in) {
  return in[0] | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
         static_cast<uint32_t>(in[3]) << 24;
}
// High byte first, whereas inheritInstance stores its random values low byte first.
void putBe16(uint8_t *out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 8);
  out[1] = static_cast<uint8_t>(value);
}

// Two decimal digits per byte, lowest pair first: day 59215 becomes BCD 0x59215 and is stored as
// 15 92 05. Three bytes hold six digits.
void putMjdBcd(uint8_t *out, uint32_t mjd) {
  uint32_t bcd = 0;
  umidulHexToBcd(mjd, &bcd);
  out[0] = static_cast<uint8_t>(bcd);
  out[1] = static_cast<uint8_t>(bcd >> 8);
  out[2] = static_cast<uint8_t>(bcd >> 16);
}

// UTC hour and minute of a local hour and minute under a zone code; the day carry.
int32_t localToUtc(int32_t hour, int32_t minute, int32_t tz_code, int32_t *utc_hour, int32_t *utc_minute) {
  // The mask keeps the index inside the 64 entries and drops the 0x80 flag that stored zone bytes
  // carry. With zone code 23, which is 36 quarter hours, 08:30 gives 510 - 540 = -30.
  const int32_t u = hour * 60 + minute - tbl_conv_tz[tz_code & 0x3F] * 15;
  // The table's offsets stay within 13 hours, so a valid time of day crosses at most one midnight.
  // For u = -30 the carry is -1 and the time becomes 23:30 of the day before.
  const int32_t carry = u < 0 ? -1 : (u >= 1440 ? 1 : 0);
  const int32_t minutes = u - 1440 * carry;
  *utc_hour = minutes / 60;
  *utc_minute = minutes % 60;
  return carry;
}

// Frames of the step from the start of generation; whole days move into mjd.
void advance(UmidInfo *info) {
  const int64_t perDay = fpsRow(info->fps).perDay;
  // Added in 64 bits, so a large step cannot overflow the sum.
  int64_t s = static_cast<int64_t>(info->step) + info->frame_base;
  // The second modulo brings a negative remainder back into 0 to perDay - 1.
  info->frame_of_day = static_cast<uint32_t>(((s % perDay) + perDay) % perDay);
  int32_t wraps = 0;
  // Takes the passed days out of frame_base, so a later call does not count them again. At 25 fps,
  // base 2159990 and step 15 add up to 2160005: frame_of_day is 5, frame_base becomes -10 and mjd
  // rises by one. The next call with step 15 gets 5 and moves no day.
  while (static_cast<int64_t>(info->step) + info->frame_base >= perDay) {
    info->frame_base = static_cast<int32_t>(info->frame_base - perDay);
    info->mjd += 1;
    if (++wraps > kMaxDayWraps) {
      _metacErrWriteLog("MetaErr", static_cast<unsigned long>(info->frame_base), info->step, 0, kGen, __LINE__);
      break;
    }
  }
}

// The 1/49,700 s already gone in the current UTC second when the instance's snap clock and day are
// those of now, else 0 (a time handed in, or a second already over). Two processes that make their
// first material number in the same second thereby still differ.
uint32_t ticksIntoSecond(const UmidInfo *info) {
  constexpr int64_t kSecondsPerDay = 86400;
  // Modified Julian Date of 1 January 1970, which turns whole days of Unix time into the day
  // numbers kept in mjd.
  constexpr int64_t kMjdOf1970 = 40587;
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  const int64_t second = now.tv_sec % kSecondsPerDay;
  // Both day and second must match the present, because a snap clock alone comes round again each
  // day.
  if (static_cast<int64_t>(info->mjd) != now.tv_sec / kSecondsPerDay + kMjdOf1970 ||
      static_cast<int64_t>(info->snap_clock) != second * kMaxPerSnapClock)
    return 0;
  // Multiplied in 64 bits before the division. Half a second gives 24850 and 999999999 ns gives
  // 49699, so the result stays below kMaxPerSnapClock.
  return static_cast<uint32_t>(static_cast<int64_t>(now.tv_nsec) * kMaxPerSnapClock / 1000000000);
}

// Bytes 16-31: false when the snap clock of this day is used up.
bool materialNumber(UmidInfo *info, uint8_t *umid) {
  // Read before the lock is taken, and used just when this is the first number of its second.
  const uint32_t ticks = ticksIntoSecond(info);
  // Day in the upper half and clock in the lower, so the same time on two days has separate
  // counts.
  const uint64_t key = static_cast<uint64_t>(info->mjd) << 32 | info->snap_clock;
  uint32_t snap = 0;
  (void)_metaMutexLock(META_MUTEX_UMID_CREATE, 0, 0, kGen, __LINE__);
  auto &used = secondsUsed();
  const auto found = used.find(key);
  if (found != used.end()) {
    SecondUsed &second = found->second;
    const uint32_t n = second.count;
    // Counts 0 to 49699 each give a different tick; one more would repeat the first.
    if (n >= kMaxPerSnapClock) {  // used up: this and every later request of the second fails
      (void)_metaMutexUnlock(META_MUTEX_UMID_CREATE, 0, 0, kGen, __LINE__);
      return false;
    }
    second.count = n + 1;
    // Wraps inside the second instead of running into the next one. With offset 49690, count 9
    // gives tick 49699 and count 10 gives tick 0.
    snap = info->snap_clock + (second.offset + n) % kMaxPerSnapClock;
  } else {
    // Inserting can run out of memory. The exception is caught here so that the mutex is released
    // and the failure goes back as false, not through the extern "C" callers.
    try {
      // The count starts at 1 because this request takes the tick at the offset itself.
      used.emplace(key, SecondUsed{1, ticks});
    } catch (const std::bad_alloc &) {
      (void)_metaMutexUnlock(META_MUTEX_UMID_CREATE, 0, 0, kGen, __LINE__);
      return false;
    }
    snap = info->snap_clock + ticks;
  }
  (void)_metaMutexUnlock(META_MUTEX_UMID_CREATE, 0, 0, kGen, __LINE__);
  // Layout of the material number: bytes 16-19 snap clock, 20-22 day, 23 zone, 24-31 node. Nothing
  // is written to the UMID when the second is used up.
  putLe32(umid + 16, snap);
  putMjdBcd(umid + 20, info->mjd);
  umid[23] = static_cast<uint8_t>(info->tz_code | 0x80);
  // Method 1 stores all 8 node bytes. Otherwise the 16-bit random value takes two bytes, and the
  // first 6 node bytes follow.
  if (info->number_method == 1) {
    std::memcpy(umid + 24, info->eui64, 8);
  } else {
    umid[24] = static_cast<uint8_t>(info->prs16);
    umid[25] = static_cast<uint8_t>(info->prs16 >> 8);
    std::memcpy(umid + 26, info->eui64, 6);
  }
  _metacDbgWriteLog("umidGenOriBasicMaterialNumber() snap_clk: mjd: tzone:", snap,
                    umid[20] | static_cast<unsigned long>(umid[21]) << 8 | static_cast<unsigned long>(umid[22]) << 16,
                    umid[23], 0, 0, kGen, __LINE__);
  return true;
}

// Writes all 32 bytes of a basic UMID. The header is already in place when materialNumber fails,
// so the caller must look at the result.
bool freshBasic(UmidInfo *info, uint8_t *umid) {
  std::memcpy(umid, umid_universal_label, 10);
  umid[10] = materialType(info->material_kind);
  const uint8_t number = info->number_method == 1 ? 0x40 : 0x10;
  const uint8_t instance = info->instance_method == 0 ? 3 : (info->instance_method == 1 ? 2 : 0);
  // The high half says how the material number was made, the low half how the instance is made.
  // Number method 1 with instance method 0 gives 0x43.
  umid[11] = static_cast<uint8_t>(number | instance);
  umid[12] = UMID_LENGTH_BASIC;
  // New material starts with instance zero, which is what rule 0 of inspectFile asks for.
  umid[13] = umid[14] = umid[15] = 0;
  return materialNumber(info, umid);
}

// Fills bytes 32-63 with when, where and who. It relies on advance having set frame_of_day and mjd
// for the current step.
void sourcePack(const UmidInfo *info, uint8_t *umid) {
  // Frame 5 at 25 fps gives 5 x 64 + 4 = 324. A day's frame count shifted by six bits still fits
  // in 32 bits.
  putLe32(umid + 32, info->frame_of_day << 6 | fpsRow(info->fps).rateCode);
  putMjdBcd(umid + 36, info->mjd);
  umid[39] = static_cast<uint8_t>(info->tz_code | 0x80);
  std::memcpy(umid + 40, info->where, 12);
  std::memcpy(umid + 52, info->who, 12);
  // Replaces the basic length that freshBasic wrote, so in umidGenCase5 this has to run after it.
  umid[12] = UMID_LENGTH_EXTEND;
}

// The instance of a caller's UMID: 2, or 0 when a new material number failed.
int32_t inheritInstance(UmidInfo *info, uint8_t *umid) {
  umid[10] = materialType(info->material_kind);
  const uint8_t b = umid[11];
  const uint8_t high = b & 0xF0;
  // The live stream mark that umidCpyLiveStream sets. It is replaced by 0x43 with instance zero,
  // whatever mode and instance method say, and the material number is kept.
  if ((b & 0x0F) == 0x0F) {
    umid[11] = 0x43;
    umid[13] = umid[14] = umid[15] = 0;
    return UMID_CASE_INSTANCE;
  }
  // Mode 2 keeps the caller's instance bytes and byte 11; just the type above has changed.
  if (info->mode == 2) return UMID_CASE_INSTANCE;
  // The instance is the whole 24-bit random value, low byte first.
  if (info->instance_method == 1) {
    umid[11] = static_cast<uint8_t>(high | 2);
    umid[13] = static_cast<uint8_t>(info->prs24);
    umid[14] = static_cast<uint8_t>(info->prs24 >> 8);
    umid[15] = static_cast<uint8_t>(info->prs24 >> 16);
    return UMID_CASE_INSTANCE;
  }
  if (info->instance_method == 0) {
    // Raises the copy number of an instance that already uses method 3: 5 becomes 6, and 255
    // becomes 1, skipping 0. An instance of another method starts at 2.
    const uint8_t copy = (b & 0x0F) == 3 ? (umid[13] == 255 ? 1 : static_cast<uint8_t>(umid[13] + 1)) : 2;
    umid[11] = static_cast<uint8_t>(high | 3);
    umid[13] = copy;
    umid[14] = static_cast<uint8_t>(info->prs16);
    umid[15] = static_cast<uint8_t>(info->prs16 >> 8);
    return UMID_CASE_INSTANCE;
  }
  // Other instance methods do not mark a copy: the instance is cleared and the UMID gets a new
  // material number, which can fail.
  umid[11] = high;
  umid[13] = umid[14] = umid[15] = 0;
  return materialNumber(info, umid) ? UMID_CASE_INSTANCE : 0;
}

// Steps both random values when the caller's UMID is not the last one made.
void renewRandomsIfNew(UmidInfo *info, const uint8_t *umid) {
  // Leaves out the length in byte 12 and the instance in bytes 13-15, so later UMIDs of the same
  // material keep their random values. Call it before the UMID is changed, or the comparison
  // fails.
  if (std::memcmp(umid, info->last_umid, 12) != 0 || std::memcmp(umid + 16, info->last_umid + 16, 16) != 0) {
    info->prs24 = umidGenPlatPRS24(1, 0);
    info->prs16 = umidGenPlatPRS16(1, 0);
  }
}

// Copies UMID_EXTEND_SIZE bytes, so the buffer passed in must be that long. The copy is what
// renewRandomsIfNew compares the next UMID with.
void keepLast(UmidInfo *info, const uint8_t *umid) { std::memcpy(info->last_umid, umid, UMID_EXTEND_SIZE); }

// [1] the group UMID and [0] the picture UMID of a derivation from source.
void groupAndPicture(uint8_t (*out)[32], const uint8_t *source) {
  std::memcpy(out[1], source, 32);
  out[1][10] = 0x0D;
  // FF 00 00 in the instance bytes marks a group; inspectFile recognises it by the same pattern.
  // The picture UMID keeps the instance of the source.
  out[1][13] = 0xFF;
  out[1][14] = out[1][15] = 0;
  std::memcpy(out[0], source, 32);
  out[0][10] = 0x06;
}

bool hasLabel(const uint8_t *umid) { return std::memcmp(umid, umid_universal_label, 10) == 0; }

// Label, type 1-15 and a basic or extended length byte.
bool isValidUmid(const uint8_t *umid) {
  return umid && hasLabel(umid) && umid[10] >= 1 && umid[10] <= 15 &&
         (umid[12] == UMID_LENGTH_BASIC || umid[12] == UMID_LENGTH_EXTEND);
}

// Returns the basic size when the UMID fits, -1 for a wrong label, type, length or instance, -2
// when byte 11 has no instance method, and -3 for a live stream mark.
int32_t inspectFile(const uint8_t *umid, int32_t material_type, bool checkInstance, int32_t rule) {
  if (!umid || !hasLabel(umid) || umid[10] != material_type || umid[12] != UMID_LENGTH_BASIC) return -1;
  if (checkInstance) {
    const bool zero = umid[13] == 0 && umid[14] == 0 && umid[15] == 0;
    const bool group = umid[13] == 0xFF && umid[14] == 0 && umid[15] == 0;
    // Rule 0 wants a zero instance and rule 1 the group pattern; any other rule takes whatever is
    // not the group pattern.
    if (rule == 0 ? !zero : (rule == 1 ? !group : group)) return -1;
  }
  const uint8_t method = umid[11] & 0x0F;
  if (method == 0) return -2;
  if (method == 0x0F) return -3;
  return UMID_BASIC_SIZE;
}

// Text without characters passes, which is how em1 is accepted once its first digit has been
// checked.
bool allDigits(const char *text) {
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

bool nonZeroDigit(char c) { return c >= '1' && c <= '9'; }

int32_t ethPart(const char *name, size_t length) {
  if (std::strncmp(name, "eth", 3) != 0 || length == 3) return -1;
  return allDigits(name + 3) ? 0 : -2;
}

int32_t emPart(const char *name) {
  if (std::strncmp(name, "em", 2) != 0) return -3;
  if (!nonZeroDigit(name[2])) return -4;
  return allDigits(name + 3) ? 0 : -5;
}

// Accepts names such as p4p1: a number without leading zero after each p. Each failure has its own
// negative code, which umidChkEthName logs.
int32_t pciPart(const char *name, size_t length) {
  if (name[0] != 'p' || length <= 3) return -3;
  if (!nonZeroDigit(name[1])) return -4;
  // The search starts at index 2, past the leading p and its first digit.
  const char *second = std::strchr(name + 2, 'p');
  if (!second) return -5;
  for (const char *c = name + 2; c < second; ++c) {
    if (*c < '0' || *c > '9') return -6;
  }
  if (!nonZeroDigit(second[1])) return -8;
  return allDigits(second + 2) ? 0 : -7;
}

}  // namespace

extern "C" {

const uint8_t umid_universal_label[10] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01};

// Frame is set to 0 because struct tm carries nothing finer than seconds. The zone code is derived
// from the minutes, so these are worked out first.
int32_t umidGenGetLocaltimeAndTimezone(UmidLocalTime *local, UmidZone *zone) {
  if (!local || !zone) return -1;
  struct tm utc {};
  struct tm loc {};
  metaCnvGetGlobalTimeAndLocalTime(&utc, &loc);
  local->sec = loc.tm_sec;
  local->min = loc.tm_min;
  local->hour = loc.tm_hour;
  local->mday = loc.tm_mday;
  local->mon = loc.tm_mon;
  local->year = loc.tm_year;
  local->frame = 0;
  zone->minutes = metaCnvTZmin(&utc, &loc);
  zone->code = metaCnvTZcode(zone->minutes, 2);
  return 0;
}

int32_t umidGetLocaltimeAndTimezone(UmidLocalTime *local, UmidZone *zone) {
  return umidGenGetLocaltimeAndTimezone(local, zone);
}

// Seeds both sequences from the time of day: 10:20:30 gives 0x0A141E for the 24-bit one and its
// low 16 bits, 0x141E, for the other. Without a seed both start at 0.
int32_t umidGenInit(const UmidSeed *seed) {
  const uint32_t value = seed ? (static_cast<uint32_t>(seed->time.hour) << 16 |
                                 static_cast<uint32_t>(seed->time.min) << 8 | static_cast<uint32_t>(seed->time.sec)) &
                                    0xFFFFFF
                              : 0;
  umidGenPlatPRS24(0, value);
  umidGenPlatPRS16(0, value & 0xFFFF);
  (void)_metaMutexLock(META_MUTEX_UMID_CREATE, 0, 0, kGen, __LINE__);
  // Forgets the counts of all seconds, so the next material number of any second starts again at
  // ticksIntoSecond.
  secondsUsed().clear();
  (void)_metaMutexUnlock(META_MUTEX_UMID_CREATE, 0, 0, kGen, __LINE__);
  return 0;
}

// Clears the slots and their flags without a lock, so it has to run before other threads use
// instances.
int32_t umidAsInit(void) {
  std::memset(umid_info, 0, sizeof umid_info);
  std::memset(umid_info_valid, 0, sizeof umid_info_valid);
  UmidLocalTime local{};
  UmidZone zone{};
  umidGenGetLocaltimeAndTimezone(&local, &zone);
  UmidSeed seed{};
  seed.time = local;
  return umidGenInit(&seed);
}

int32_t umidAsFinish(void) { return umidGenFinish(); }
// Nothing is released here; the tables and the sequences last as long as the process.
int32_t umidGenFinish(void) { return 0; }
int32_t umidGenPlatInit(void) { return 0; }
int32_t umidGenPlatFinish(void) { return 0; }

// Resets an instance before umidGenCaseInit, which then fills in day, frames and random values; in
// the other order they would be zeroed again.
int32_t umidNewInfoSetParam(UmidInfo *info, _MetaFps fps, int32_t param1, int32_t param2, int32_t material_kind,
                            int32_t number_method, int32_t instance_method) {
  (void)fps;  // the owner sets the instance's rate
  if (!info) return -1;
  info->param1 = param1;
  info->param2 = param2;
  info->material_kind = material_kind;
  info->number_method = number_method;
  info->instance_method = instance_method;
  info->mjd = 0;
  info->frame_of_day = 0;
  info->frame_base = 0;
  info->prs24 = 0;
  info->prs16 = 0;
  info->last_type = 13;
  // The node bytes are set even on failure, to kNoNodeEui64, so callers that ignore the result
  // still generate with defined bytes.
  if (umidGenPlatGetEUI64(info->eui64) < 0) {
    _metacErrWriteLog("MetaErr", 0, 0, 0, kGen, __LINE__);
    return -1;
  }
  std::memset(info->last_umid, 0, sizeof info->last_umid);
  return 0;
}

// Turns the instance's local time into the UTC day, frame and snap clock from which generation
// starts. The rate, local_time and tz_code must be set beforehand.
int32_t umidGenCaseInit(UmidInfo *info) {
  if (!info) return -1;
  const UmidLocalTime &t = info->local_time;
  int32_t hour = 0;
  int32_t minute = 0;
  const int32_t carry = localToUtc(t.hour, t.min, info->tz_code, &hour, &minute);
  // Year and month follow struct tm: years since 1900 and months from 0.
  const int32_t y = t.year + 1900;
  const int32_t m = t.mon + 1;
  const int32_t p = y - 1;
  // Days of the full years before, with leap days, plus the days of this year and the carry from
  // the zone. 1 January 2000 gives 729635 + 499 - 19 + 4 + 0 + 1 - 678576 = 51544.
  const int32_t mjd = 365 * p + p / 4 - p / 100 + p / 400 + month_1st[m & 15] + t.mday +
                      (m >= 3 && isLeap(y) ? 1 : 0) - 678576 + carry;
  info->mjd = static_cast<uint32_t>(mjd);
  info->frame_of_day = frameOfDay(info->fps, static_cast<uint32_t>(hour), static_cast<uint32_t>(minute),
                                  static_cast<uint32_t>(t.sec), static_cast<uint32_t>(t.frame));
  // The starting frame is kept apart from frame_of_day, because advance recomputes the latter from
  // base and step at each call.
  info->frame_base = static_cast<int32_t>(info->frame_of_day);
  UmidTime utc{};
  utc.hour = static_cast<uint8_t>(hour);
  utc.min = static_cast<uint8_t>(minute);
  utc.sec = static_cast<uint8_t>(t.sec);
  info->snap_clock = umidConvUtcToClock(&utc);
  info->prs24 = umidGenPlatPRS24(1, 0);
  info->prs16 = umidGenPlatPRS16(1, 0);
  return 0;
}

// Makes a new basic UMID. If no material number can be had, the 32 bytes are zeroed and 0 is
// returned, so no half-written UMID is left behind.
int32_t umidGenCase3(UmidInfo *info, uint8_t *umid) {
  if (!info || !umid) return 0;
  advance(info);
  int32_t result = UMID_CASE_BASIC;
  if (!freshBasic(info, umid)) {
    std::memset(umid, 0, UMID_BASIC_SIZE);
    result = 0;
  }
  keepLast(info, umid);
  return result;
}

// New material with a source pack, 64 bytes in all. The pack is written even without a material
// number, so success shows in the UMID_CASE_BASIC bit and not in a nonzero result.
int32_t umidGenCase5(UmidInfo *info, uint8_t *umid) {
  if (!info || !umid) return 0;
  advance(info);
  const int32_t result = freshBasic(info, umid) ? UMID_CASE_BASIC : 0;
  sourcePack(info, umid);
  keepLast(info, umid);
  return result | UMID_CASE_SOURCE_PACK;
}

// Continues the caller's UMID in place: a new instance, and a source pack if it has none. The
// random values come first, as they depend on the UMID still being as the caller passed it.
int32_t umidGenCase4(UmidInfo *info, uint8_t *umid) {
  if (!info || !umid) return 0;
  renewRandomsIfNew(info, umid);
  advance(info);
  // Saved before inheritInstance overwrites byte 10; the test for types 1 to 4 below needs the old
  // type.
  info->last_type = umid[10];
  int32_t result = inheritInstance(info, umid);
  if (umid[12] == UMID_LENGTH_EXTEND) {
    // An extended UMID keeps its where and who; for the old types 1 to 4 the 8 bytes of time and
    // date are cleared.
    if (info->last_type >= 1 && info->last_type <= 4) std::memset(umid + 32, 0, 8);
    result |= UMID_CASE_WHEN_CLEARED;
  } else if (umid[12] == UMID_LENGTH_BASIC) {
    sourcePack(info, umid);
    result |= UMID_CASE_SOURCE_PACK;
  }
  keepLast(info, umid);
  return result;
}

// Like umidGenCase4 but without touching the source pack or the length byte.
int32_t umidGenCase2(UmidInfo *info, uint8_t *umid) {
  if (!info || !umid) return 0;
  renewRandomsIfNew(info, umid);
  advance(info);
  // Overrides a mode of 2, which would make inheritInstance keep the old instance.
  info->mode = 0;
  const int32_t result = inheritInstance(info, umid);
  keepLast(info, umid);
  return result;
}

// Returns the first free index and marks it as taken; count itself means that nothing is free.
// Finding and marking share one lock, so two threads cannot get the same slot.
int32_t umidGenPlatGetArryIndex(int32_t *flags, int32_t count) {
  if (!flags || count <= 0) return count;
  lockLogged(META_MUTEX_UMID_INDEX, __LINE__);
  int32_t index = 0;
  while (index < count && flags[index] != 0) ++index;
  if (index < count) flags[index] = 1;
  unlockLogged(META_MUTEX_UMID_INDEX, __LINE__);
  return index;
}

int32_t umidGenPlatFreeArryIndex(int32_t *flags, int32_t index) {
  if (!flags || index < 0) return 0;
  lockLogged(META_MUTEX_UMID_INDEX, __LINE__);
  flags[index] = 0;
  unlockLogged(META_MUTEX_UMID_INDEX, __LINE__);
  return 0;
}

uint32_t umidGenPlatPRS16(int32_t operation, uint32_t seed) {
  return sequence(&prs16_prev, matrix, 16, 0xFFFF, operation, seed);
}

uint32_t umidGenPlatPRS24(int32_t operation, uint32_t seed) {
  return sequence(&prs24_prev, polygen100, 24, 0xFFFFFF, operation, seed);
}

// A null out is allowed and just asks whether the machine has a usable EUI-64.
int32_t umidGenPlatGetEUI64(uint8_t *out) {
  const std::vector<unsigned char> &node = machineEui64();
  if (node.size() != sizeof kNoNodeEui64) {
    if (out) std::memcpy(out, kNoNodeEui64, sizeof kNoNodeEui64);
    return -1;
  }
  if (out) std::memcpy(out, node.data(), node.size());
  return 0;
}

int32_t umidGenPlatGetEUI64Secure(uint8_t *out) {
  if (!out) return -1;
  std::memcpy(out, kNoNodeEui64, sizeof kNoNodeEui64);
  lockLogged(META_MUTEX_UUID, __LINE__);
  const time_t now = time(nullptr);
  unlockLogged(META_MUTEX_UUID, __LINE__);
  const uint32_t r = umidGenPlatPRS16(1, 0);
  metaSRand(((r & 0x3FFF) | 0x8000) + static_cast<unsigned>(now));
  // Each random number supplies two bytes, its bits 8-15 and then 0-7.
  for (int pair = 0; pair < 4; ++pair) {
    int v = 0;
    metaRand(&v);
    out[2 * pair] = static_cast<uint8_t>((v >> 8) & 0xFF);
    out[2 * pair + 1] = static_cast<uint8_t>(v & 0xFF);
  }
  // The lowest bit of the first byte marks a group address in IEEE 802 numbering, so the result
  // cannot equal the address of a real adapter.
  out[0] |= 1;
  return 0;
}

// Returns 0 for an eth name, 1 for em and 2 for the p form. Null, a wrong first letter and a
// length outside 3 to 9 have codes of their own, and the length check comes before the parts that
// index into the name.
int32_t umidChkEthName(const char *name) {
  if (!name) return -100;
  if (name[0] != 'p' && name[0] != 'e') return -102;
  const size_t length = std::strlen(name);
  if (length < 3 || length > 9) return -101;
  const int32_t eth = ethPart(name, length);
  if (eth == 0) return 0;
  const int32_t em = emPart(name);
  if (em == 0) return 1;
  const int32_t pci = pciPart(name, length);
  if (pci == 0) return 2;
  _metacErrWriteLog("MetaErr", static_cast<unsigned long>(eth), static_cast<unsigned long>(em),
                    static_cast<unsigned long>(pci), kPlat, __LINE__);
  // The sum does not tell which check failed, so the three codes are logged apart. The name ethx
  // gives -2 - 3 - 3 = -8.
  return eth + em + pci;
}

// Makes one basic UMID for the present time in a slot of umid_info that is held just for this
// call. Zone and time go back to the caller through request.
int32_t umidCreUmid32I1394(uint32_t tag, uint8_t *out, UmidRequest *request) {
  if (!out || !request) return -1;
  const int32_t index = umidGenPlatGetArryIndex(umid_info_valid, UMID_INFO_TABLE_SIZE);
  if (index >= UMID_INFO_TABLE_SIZE) {
    _metacErrWriteLog("MetaErr", tag, 0, 0, kApi, __LINE__);
    return -1;
  }
  UmidInfo *info = &umid_info[index];
  std::memset(info, 0, sizeof *info);
  UmidLocalTime local{};
  UmidZone zone{};
  (void)_metaMutexLock(META_MUTEX_UMID_CREATE, 0, 0, kApi, __LINE__);
  umidGenGetLocaltimeAndTimezone(&local, &zone);
  (void)_metaMutexUnlock(META_MUTEX_UMID_CREATE, 0, 0, kApi, __LINE__);
  info->mode = request->mode;
  info->fps = request->fps;
  info->local_time = local;
  info->local_time.frame = 0;
  info->tz_code = zone.code;
  info->tz_minutes = zone.minutes;
  request->tz_code = zone.code;
  request->tz_minutes = zone.minutes;
  request->local_time = info->local_time;
  (void)umidNewInfoSetParam(info, info->fps, 1, 0, 0, 1, 0);
  // Needs the rate, time and zone stored above, and sets the day and snap clock that umidGenCase3
  // builds the material number from.
  umidGenCaseInit(info);
  const int32_t made = umidGenCase3(info, out);
  // Released before the result is checked, so the failure path does not keep the slot.
  umidGenPlatFreeArryIndex(umid_info_valid, index);
  if (made != UMID_CASE_BASIC) {
    _metacErrWriteLog("MetaErr", tag, 0, 0, kApi, __LINE__);
    return -1;
  }
  return 0;
}

// Prepares an instance the caller owns. The caller fills in fps, local_time and tz_code first, as
// umidGenCaseInit reads them.
int32_t umidCreUmid64I1394Init(uint32_t unused, UmidInfo *info) {
  (void)unused;
  if (!info || info->fps < 2 || info->fps > 8) return -1;
  (void)umidNewInfoSetParam(info, info->fps, 1, 0, 0, 1, 0);
  umidGenCaseInit(info);
  return 0;
}

// Makes an extended UMID that continues the body's UMID when that is valid, else the instance's
// reference UMID. The reference must be valid in both cases.
int32_t umidCreUmid64I1394(uint32_t unused, uint8_t *out, const uint8_t *body_umid, UmidInfo *info) {
  (void)unused;
  if (!out || !info || info->fps < 2 || info->fps > 8 || !isValidUmid(info->ref_umid)) return -1;
  if (body_umid && isValidUmid(body_umid) && body_umid != info->ref_umid) {
    // The body's UMID is read at its full 64 bytes, whatever its length byte says. memmove permits
    // out and body_umid to be the same buffer.
    std::memmove(out, body_umid, UMID_EXTEND_SIZE);
  } else {
    std::memcpy(out, info->ref_umid, UMID_BASIC_SIZE);
    // The reference supplies 32 bytes; the upper half is cleared so that no old data of out
    // remains there.
    std::memset(out + UMID_BASIC_SIZE, 0, UMID_BASIC_SIZE);
  }
  uint8_t given[UMID_EXTEND_SIZE];
  std::memcpy(given, out, sizeof given);
  if (umidGenCase4(info, out) == 0) return -1;
  if ((given[11] & 0x0F) == 0x0F) std::memcpy(out + 16, given + 16, 16);
  return 0;
}

// Accepts the types 1 to 15 and both lengths, and answers with the size the length byte stands
// for.
int32_t umidInspectBodyUmid(const uint8_t *umid) {
  if (!umid || !hasLabel(umid) || umid[10] < 1 || umid[10] > 15) return -1;
  if (umid[12] == UMID_LENGTH_BASIC) return UMID_BASIC_SIZE;
  if (umid[12] == UMID_LENGTH_EXTEND) return UMID_EXTEND_SIZE;
  return -1;
}

int32_t umidInspectFileUmid(const uint8_t *umid, int32_t material_type, int32_t instance_rule) {
  return inspectFile(umid, material_type, true, instance_rule);
}

// Leaves bytes 13-15 unchecked, but byte 11 must still name an instance method.
int32_t umidInspectFileUmidNonIns(const uint8_t *umid, int32_t material_type) {
  return inspectFile(umid, material_type, false, 0);
}

// Sets the low half of byte 11 to 0x0F. inspectFile answers that with -3, and inheritInstance
// turns it into a normal instance.
int32_t umidCpyLiveStream(uint8_t *out, const uint8_t *src) {
  if (!out || !src) return -1;
  std::memmove(out, src, UMID_BASIC_SIZE);
  out[11] |= 0x0F;
  return 0;
}

// Instance method 3 with copy number 0, so the next inheritInstance with instance method 0 makes
// it copy 1. The material number stays that of src.
int32_t umidCpyCpRndNew(uint8_t *out, const uint8_t *src) {
  if (!out || !src) return -1;
  std::memmove(out, src, UMID_BASIC_SIZE);
  out[11] = static_cast<uint8_t>((out[11] & 0xF0) | 3);
  out[13] = out[14] = out[15] = 0;
  return 0;
}

// Row 0 of out is the picture, row 1 the group, and the sounds follow from row 2, so out needs
// audio_count + 2 rows, at most 10.
int32_t umidCnvClipToSingleMpUmid(const UmidCnvRequest *request, uint8_t (*out)[32]) {
  if (!request || !out || request->audio_count >= 9 || request->mehf_mode < 0 || request->mehf_mode > 3) return -1;
  const int32_t mode = request->mehf_mode;
  // Modes 0 and 2 derive from the clip's UMID, modes 1 and 3 from the new one.
  const uint8_t *source = (mode == 0 || mode == 2) ? request->clip_umid : request->new_umid;
  groupAndPicture(out, source);
  const uint32_t s = getLe32(source + 16);
  const uint8_t b = source[23];
  for (int32_t j = 0; j < request->audio_count; ++j) {
    uint8_t *sound = out[2 + j];
    std::memcpy(sound, source, 32);
    sound[10] = 0x08;
    if (mode == 2) {
      // Keeps the sounds apart by their snap clock, two units for each: s, s + 2, s + 4.
      putLe32(sound + 16, s + 2u * static_cast<uint32_t>(j));
    } else if (j >= 1) {
      // The other modes keep them apart in byte 23. Sound 0 keeps the byte of the source; with b =
      // 0x80, sound 1 gets 0xC2 and sound 2 gets 0xC4.
      sound[23] = static_cast<uint8_t>((b & 0x80) | 0x40 | ((b & 0x3F) + 2 * j));
    }
  }
  return 0;
}

// Uses the same row layout as umidCnvClipToSingleMpUmid, but starts from the clip's UMID in each
// mode.
int32_t umidCnvClipToSingleFpUmid(const UmidCnvRequest *request, uint8_t (*out)[32]) {
  if (!request || !out || request->audio_count > 8 || request->mehf_mode < 0 || request->mehf_mode > 3) return -1;
  const uint8_t *clip = request->clip_umid;
  const uint8_t b = clip[23];
  const int32_t count = request->audio_count;
  switch (request->mehf_mode) {
    case 0: {
      // With b = 0x80 the group and picture get 0xC1. Sound 0 gets 0xC1 too and differs by its
      // type; sound 1 gets 0xC3.
      const uint8_t shared = static_cast<uint8_t>(((b & 0xBF) + 1) | 0x40);
      groupAndPicture(out, clip);
      out[1][23] = shared;
      out[0][23] = shared;
      for (int32_t j = 0; j < count; ++j) {
        std::memcpy(out[2 + j], clip, 32);
        out[2 + j][10] = 0x08;
        out[2 + j][23] = static_cast<uint8_t>((b & 0x80) | 0x40 | ((b & 0x3F) + 2 * j + 1));
      }
      break;
    }
    case 2: {
      groupAndPicture(out, clip);
      const uint32_t s = getLe32(clip + 16);
      for (int32_t j = 0; j < count; ++j) {
        std::memcpy(out[2 + j], clip, 32);
        out[2 + j][10] = 0x08;
        putLe32(out[2 + j] + 16, s + 2u * static_cast<uint32_t>(j));
      }
      break;
    }
    // Modes 1 and 3 keep the clip's material number and give the files a new instance: next copy
    // number and a fresh random value.
    default: {
      uint8_t renewed[32];
      std::memcpy(renewed, clip, 32);
      renewed[11] = static_cast<uint8_t>((renewed[11] & 0xF0) | 3);
      renewed[13] = renewed[13] == 255 ? 1 : static_cast<uint8_t>(renewed[13] + 1);
      uint32_t r = umidGenPlatPRS16(1, 0);
      // Zero is replaced, so the picture's random bytes are never both zero.
      if (r == 0) r = 1;
      putBe16(renewed + 14, r);
      std::memcpy(out[0], renewed, 32);
      out[0][10] = 0x06;
      for (int32_t j = 0; j < count; ++j) {
        std::memcpy(out[2 + j], renewed, 32);
        out[2 + j][10] = 0x08;
        // Sound 0 shares the picture's random value and differs in type; each further sound is one
        // higher, wrapping at 16 bits.
        putBe16(out[2 + j] + 14, (r + static_cast<uint32_t>(j)) & 0xFFFF);
      }
      std::memcpy(out[1], renewed, 32);
      out[1][10] = 0x0D;
      out[1][13] = 0xFF;
      putBe16(out[1] + 14, (r + 1) & 0xFFFF);
      break;
    }
  }
  return 0;
}

// Takes the full year and months from 1, unlike struct tm. The last term removes one day except
// from March on in a leap year: 1 January 2000 gives 51544 and 1 March 2000 gives 51604.
int32_t umidCalcMjd(int32_t year, int32_t month, int32_t day) {
  const int32_t p = year - 1;
  return 365 * year + p / 4 - p / 100 + p / 400 + month_1st[month & 15] + day -
         (isLeap(year) && month >= 3 ? 0 : 1) - 678940;
}

// Returns the day carry, -1, 0 or 1, which the caller has to add to its date; a null pointer also
// gives 0. src and out may be the same, since hour and minute are read before out is written.
int32_t umidConvLtcToUtc(const UmidTime *src, UmidTime *out, int32_t tz_code) {
  if (!src || !out) return 0;
  int32_t hour = 0;
  int32_t minute = 0;
  const int32_t carry = localToUtc(src->hour, src->min, tz_code, &hour, &minute);
  out->frame = src->frame;
  out->sec = src->sec;
  out->min = static_cast<uint8_t>(minute);
  out->hour = static_cast<uint8_t>(hour);
  return carry;
}

uint32_t umidConvUtcToFrameCount(const UmidTime *utc, _MetaFps fps) {
  if (!utc) return 0;
  return frameOfDay(fps, utc->hour, utc->min, utc->sec, utc->frame);
}

int32_t umidulHexToBcd(uint32_t value, uint32_t *out) {
  // Eight decimal digits are the most that fit in 32 bits. Larger values set all bits of out,
  // which is no valid BCD.
  if (value > 99999999u) {
    if (out) *out = 0xFFFFFFFFu;
    return -1;
  }
  uint32_t bcd = 0;
  // Places one decimal digit in each four bits, lowest first: 1234 becomes 0x1234, and 0 skips the
  // loop and stays 0.
  for (int shift = 0; value != 0; shift += 4, value /= 10) bcd |= (value % 10) << shift;
  if (out) *out = bcd;
  return 0;
}

uint32_t umidConvUtcToClock(const UmidTime *utc) {
  if (!utc) return 0;
  // The factors are 49700 units times 3600, 60 and 1. 23:59:59 gives 4294030300, so even with
  // 49699 further ticks from materialNumber the value fits in 32 bits. Frames are not counted.
  return utc->hour * 178920000u + utc->min * 2982000u + utc->sec * 49700u;
}

}  // extern "C"
