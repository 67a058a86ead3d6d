// Change-point detection per frame pair: LTC, body-UMID basic, when, where and who tables,
// their entry writers, limits, frame values and the time-code insert save area.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "metalib/meta_platform.h"
#include "metalib/meta_nrtsmi.h"
#include "metalib/xmllib_debuglog.h"
#include "nrt/nrt_detect.h"
#include "nrt/nrt_tc_calc.h"
#include "nrt_internal.h"

// Compares neighbouring frames and appends an entry to a change table when the time code's course
// or a part of the body UMID changes. The state between calls lives in each table's cur_status,
// which the writers read, so it has to be set before a write. The init functions reset base_frame
// to 0 and therefore come before nrtSetNrtFirstFrameValue; nrtInitUmidData then writes the first
// entries, and the nrtChk and nrtTry functions take the frame pairs. Once a UMID table reaches
// OVER, further pairs add nothing to it. Accessors for the frame ring buffer and a four-slot frame
// store for time-code insert complete the code.
extern "C" const char *const StrNrtWhenStatus[9] = {"UNKNOWN", "NONE",      "INC",      "STILL", "END",
                                                    "IRREGULAR", "INCREASE", "DECREASE", "OVER"};

namespace {

constexpr const char *kUnit = "nrt_ltcchgpnt";

constexpr uint32_t kDfBit = 0x40000000u;    // drop-frame flag of the integer form
constexpr uint32_t kBgf1Bit = 0x00000040u;  // binary-group flag 1 of the integer form
constexpr double kPi = 3.14159265358979323846;

const char *statusName(const char *const *names, int32_t count, int32_t status) {
  return status >= 0 && status < count ? names[status] : "???";
}

// out must have room for 2 * count + 1 characters, the last being the terminator.
void hexText(char *out, const unsigned char *bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < count; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  out[2 * count] = '\0';
}

void debugEntry(const char *title, const char *name, int32_t status, uint32_t frame, const unsigned char *value,
                size_t count) {
  if (xmlDebugFlag == 0) return;
  // Sized for values of up to 32 bytes, two digits each plus the terminator.
  char hex[2 * 32 + 1];
  hexText(hex, value, count);
  OutputDebugMessageLib(kUnit, __func__, __LINE__, "%s : %s (%x)", title, name, static_cast<unsigned>(status));
  OutputDebugMessageLib(kUnit, __func__, __LINE__, " frameCount = %d ", static_cast<int>(frame));
  OutputDebugMessageLib(kUnit, __func__, __LINE__, " data = %s", hex);
}

// Entries store positions relative to the table's base: frame 1250 with first 1000 gives 250. A
// frame below first is logged.
uint32_t frameCountFrom(uint32_t first, uint32_t frame) {
  if (frame < first) {
    _metacErrWriteLog("NRT frameCount Error!", frame, first, 0, kUnit, __LINE__);
  }
  return frame - first;
}

// p and c are absolute frame counts, day is the number of frames in 24 hours and half the limit
// between a forward and a backward jump. The exact cases come first, including the step over
// midnight from day - 1 to 0.
int32_t classify(uint32_t p, uint32_t c, uint32_t day, uint32_t half) {
  if (c == p) return NRT_TIME_STILL;
  if (c == p + 1) return NRT_TIME_INCREMENT;
  if (c == 0 && day != 0 && p == day - 1) return NRT_TIME_INCREMENT;
  uint32_t gap = c - p;
  // The forward distance is taken round the clock. With day 2160000 and half 1080000, going from
  // 2159990 to 10 gives 20, an INCREASE, while 100 to 50 gives 2159950, a DECREASE. The unsigned
  // wrap of c - p is cancelled by adding day.
  if (c < p) gap += day;
  return gap > half ? NRT_TIME_DECREASE : NRT_TIME_INCREASE;
}

// Byte 12 of a UMID is its length byte, which tells the basic from the extended form; another
// value counts as no UMID.
bool isUmidFrame(const _NrtFrameInfo *frame) {
  return frame->umid[12] == NRT_UMID_LEN_BASIC || frame->umid[12] == NRT_UMID_LEN_EXTENDED;
}

// Gate for the when, where and who parts: they start at bytes 32, 40 and 52, beyond the 32 bytes
// of a basic UMID.
bool isExtended(const _NrtFrameInfo *frame) { return frame->umid[12] == NRT_UMID_LEN_EXTENDED; }

// Appends an entry after the table's last one; the status in force is applied against the limit
// (the limit-th entry is the OVER entry).
template <typename Entry, typename Alloc>
int32_t appendEntry(_NrtChgTable *table, Alloc alloc, int32_t over, const _NrtFrameInfo *frame, Entry **out) {
  Entry *entry = nullptr;
  const int32_t result = alloc(table, static_cast<Entry *>(table->last), &entry);
  if (result != META_OK) return result;
  entry->frameCount = frameCountFrom(table->base_frame, frame->frame_count);
  // The size is tested after the allocation. OVER goes into cur_status as well as into the entry,
  // and that is what makes later pairs skip the table. The cast turns a limit of -1 into
  // 4294967295, in practice no limit.
  if (table->size >= static_cast<uint32_t>(table->change_limit)) table->cur_status = over;
  entry->status = table->cur_status;
  *out = entry;
  return META_OK;
}

int32_t writeUmidBasicData(const _NrtFrameInfo *frame, _NrtChgTable *table) {
  // Taken before appendEntry, which may replace cur_status by OVER. The filler thus still follows
  // the real state at the limit, and cutUmidTable can later recognise such an entry by its 0xFF
  // bytes.
  const bool none = table->cur_status == NRT_TRIGGER_NONE;
  _NrtBasicChange *entry = nullptr;
  const int32_t result = appendEntry(table, nrtAllocBasicChg, NRT_TRIGGER_OVER, frame, &entry);
  if (result != META_OK) return result;
  if (none) {
    std::memset(entry->value, 0xFF, sizeof entry->value);
  } else {
    std::memcpy(entry->value, frame->umid, sizeof entry->value);
  }
  debugEntry("UMID BASIC", statusName(StrNrtTriggerStatus, 4, entry->status), entry->status, entry->frameCount,
             entry->value, sizeof entry->value);
  return META_OK;
}

int32_t writeUmidWreWhoData(const _NrtFrameInfo *frame, _NrtChgTable *table, _NrtWreWhoType kind) {
  const bool none = table->cur_status == NRT_TRIGGER_NONE;
  _NrtWreWhoChange *entry = nullptr;
  // Binds kind, so that the allocator fits the three-argument call made by appendEntry.
  auto alloc = [kind](_NrtChgTable *t, _NrtWreWhoChange *after, _NrtWreWhoChange **out) {
    return nrtAllocWreWhoChg(t, after, out, kind);
  };
  const int32_t result = appendEntry(table, alloc, NRT_TRIGGER_OVER, frame, &entry);
  if (result != META_OK) return result;
  if (none) {
    std::memset(entry->value, 0xFF, sizeof entry->value);
  } else {
    std::memcpy(entry->value, frame->umid + (kind == NRT_WREWHO_WHERE ? 40 : 52), sizeof entry->value);
  }
  debugEntry(kind == NRT_WREWHO_WHERE ? "UMID WHERE" : "UMID WHO  ", statusName(StrNrtTriggerStatus, 4, entry->status),
             entry->status, entry->frameCount, entry->value, sizeof entry->value);
  return META_OK;
}

// ---- where positions ---------------------------------------------------------------------

// Decimal value of the nibbles first..7 of a 4-byte number stored least significant byte first
// (nibble 0 is the high nibble of byte 3).
int64_t nibbleNumber(const unsigned char *bytes, int first) {
  int64_t value = 0;
  for (int i = first; i < 8; ++i) {
    // Two nibbles share a byte, counted down from byte 3. The bytes 56 34 12 00 give the digits 0
    // 0 1 2 3 4 5 6, so 123456 for first = 0.
    const unsigned char byte = bytes[3 - i / 2];
    value = value * 10 + ((i % 2 == 0) ? byte >> 4 : byte & 0x0f);
  }
  return value;
}

int64_t latitudeOf(const unsigned char *lat) {
  const int64_t value = nibbleNumber(lat, 1);
  // Nibble 0 is not a digit but the sign: 0xF makes the latitude negative.
  return lat[3] >= 0xF0 ? -value : value;
}

int64_t longitudeOf(const unsigned char *lon) {
  int64_t value = nibbleNumber(lon, 1);
  // The high nibble holds both the sign and the leading 1 of values from 10000000 up. Bytes 12 67
  // 97 13 give 3976712 from the digits and 13976712 with the 0x1 nibble; with 0xF the same digits
  // give -13976712.
  switch (lon[3] >> 4) {
    case 0x1: value += 10000000; break;
    case 0xE: value = -value; break;
    case 0xF: value = -(value + 10000000); break;
    default: break;
  }
  return value;
}

int64_t absOf(int64_t value) { return value < 0 ? -value : value; }

// Both pointers address 12 bytes: altitude at 0, longitude at 4, latitude at 8. One part beyond
// its tolerance is enough, and smaller differences count as no change.
bool positionChanged(const unsigned char *ref, const unsigned char *cur) {
  // Altitude.
  const unsigned char curTop = cur[3];
  if ((curTop >> 4) >= 0xA && (curTop >> 4) != (ref[3] >> 4)) return true;
  // The form of the current altitude decides which nibbles are digits, and the reference is read
  // in the same way so that both numbers are comparable. A difference of 99 is tolerated, 100 is a
  // change.
  const int first = curTop >= 0xA0 ? ((curTop & 0x01) == 0 ? 2 : 3) : 0;
  if (absOf(nibbleNumber(cur, first) - nibbleNumber(ref, first)) > 99) return true;
  // Longitude, with the step that a 10 m move makes at the reference latitude.
  const int64_t refLat = latitudeOf(ref + 8);
  const int64_t lonDiff = longitudeOf(cur + 4) - longitudeOf(ref + 4);
  if (lonDiff != 0) {
    // Latitude is in units of 0.00001 degree, converted to radians here. The cosine shrinks
    // towards the poles, so the longitude tolerance grows with latitude.
    const double k = std::cos((static_cast<double>(refLat) + 500.0) / 100000.0 / 360.0 * 2.0 * kPi);
    const double step = 100000000.0 / (k * 6378000.0);
    // Near the poles the step does not fit an integer: the longitude says nothing there.
    if (std::isfinite(step) && std::fabs(step) < 2147483647.0) {
      // At the equator the step is about 15.68 and t is 15, so a difference of 1 (10 < 15) passes
      // and 2 (20 >= 15) is a change. At 60 degrees t is 31 and a difference of 4 is needed.
      const int64_t t = static_cast<int32_t>(step);
      if (absOf(lonDiff) * 10 >= absOf(t)) return true;
    }
  }
  const int64_t latDiff = latitudeOf(cur + 8) - refLat;
  // The fixed 15 equals t at the equator, as the latitude scale does not depend on the position:
  // again 1 is tolerated and 2 is a change.
  return latDiff != 0 && absOf(latDiff) * 10 >= 15;
}

// ---- when values ---------------------------------------------------------------------------

// Last unit count of a day at a supported rate code; -1 for another code.
int64_t lastCountOfDay(uint32_t rate) {
  // The value is the units of 24 hours less one; for code 4 that is 25 * 86400 - 1 = 2159999.
  // nrtGetUmidWhenStatus also uses the -1 to refuse a rate.
  switch (rate) {
    case 3: return 2071527;
    case 4: return 2159999;
    case 7: return 2589409;
    case 10: return 4319999;
    case 13: return 5178820;
    default: return -1;
  }
}

uint32_t le32(const unsigned char *bytes) {
  // Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not
  // fit a signed int.
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// 0x59 gives 59; 0x5A gives -1 because its low nibble is no decimal digit.
int32_t bcdByte(unsigned char byte) {
  if ((byte >> 4) > 9 || (byte & 0x0f) > 9) return -1;
  return (byte >> 4) * 10 + (byte & 0x0f);
}

void dropWhenTable(_NrtMeta *nrt) {
  if (nrt->umid_when) nrtFreeChgTable(nrt, nrt->umid_when);
  // With the pointer null, tryUmidWhen returns at once for the following pairs.
  nrt->umid_when = nullptr;
}

// The when part of a frame pair; a failing comparison or write drops the when table.
void tryUmidWhen(const _NrtFrameInfo *prev, const _NrtFrameInfo *cur, _NrtMeta *nrt) {
  _NrtChgTable *when = nrt->umid_when;
  if (!when || when->cur_status == NRT_WHEN_OVER) return;
  const bool pe = isExtended(prev);
  const bool ce = isExtended(cur);
  int32_t result = META_OK;
  bool compare = false;
  if (pe != ce) {
    // Just one of the two frames is extended, so there is nothing to compare. The entry is written
    // once and not repeated while the status stays IRREGULAR.
    if (when->cur_status != NRT_WHEN_IRREGULAR) {
      when->cur_status = NRT_WHEN_IRREGULAR;
      // A when status describes the step from prev to cur, so the entry is placed at prev. The
      // basic, where and who entries mark new content and are placed at cur.
      result = nrtWriteUmidWhenData(prev, when);
    }
  } else if (!pe && when->cur_status != NRT_WHEN_NONE) {
    when->cur_status = NRT_WHEN_NONE;
    result = nrtWriteUmidWhenData(prev, when);
  } else if (when->cur_status == NRT_WHEN_IRREGULAR) {
    compare = pe && ce;
  } else if (when->cur_status == NRT_WHEN_NONE) {
    // Both frames are of the same kind here, so this compares as soon as both are extended and
    // otherwise leaves NONE in force.
    compare = pe || ce;
  } else {
    compare = true;
  }
  if (compare) {
    int32_t status = 0;
    result = nrtGetUmidWhenStatus(prev->umid + 32, cur->umid + 32, when->cur_status, &status);
    // An unchanged status adds no entry: a run of steady increments is covered by the one at its
    // start.
    if (result == META_OK && status != when->cur_status) {
      when->cur_status = status;
      result = nrtWriteUmidWhenData(prev, when);
    }
  }
  // An invalid date or an unsupported rate arrives here as META_FAIL. The result goes no further,
  // so basic and who detection carry on without the when table.
  if (result == META_FAIL) dropWhenTable(nrt);
}

int32_t tryUmidWho(const _NrtFrameInfo *prev, const _NrtFrameInfo *cur, _NrtChgTable *who) {
  if (who->cur_status == NRT_TRIGGER_OVER) return META_OK;
  const int32_t wanted = isExtended(cur) ? NRT_TRIGGER_START : NRT_TRIGGER_NONE;
  if (wanted != who->cur_status) {
    who->cur_status = wanted;
    return writeUmidWreWhoData(cur, who, NRT_WREWHO_WHO);
  }
  if (who->cur_status == NRT_TRIGGER_NONE && !isExtended(prev) && !isExtended(cur)) return META_OK;
  // START while START is already in force is intended to be written: each new who value gets its
  // own entry.
  if (std::memcmp(prev->umid + 52, cur->umid + 52, 12) != 0) {
    who->cur_status = NRT_TRIGGER_START;
    return writeUmidWreWhoData(cur, who, NRT_WREWHO_WHO);
  }
  return META_OK;
}

template <typename Table>
void setCurStatus(Table *table, int32_t status) {
  if (!table) {
    _metacErrWriteLog("pointer null", 0, 0, 0, kUnit, __LINE__);
    return;
  }
  table->cur_status = status;
}

// Visits the four UMID tables and the KLV table, skipping missing ones; the LTC table has another
// type and is set separately by the callers that need it.
template <typename Table>
void setAllTables(_NrtMeta *nrt, Table apply) {
  for (_NrtChgTable *table : {nrt->umid_basic, nrt->umid_when, nrt->umid_where, nrt->umid_who, nrt->klv_pack}) {
    if (table) apply(table);
  }
}

}  // namespace

// ---- LTC ---------------------------------------------------------------------------------

uint32_t nrtLTCDatatoInt(const unsigned char *ltc, uint32_t *out) {
  if (!ltc) return 0;
  // The frame byte lands on top and the hour byte at the bottom. The mask drops bit 7 of each
  // byte, which nrtCreateTypicalUbit stores instead, so those bits cannot pass for a time-code
  // change: 92 34 56 10 gives 0x12345610.
  const uint32_t value = (static_cast<uint32_t>(ltc[0]) << 24 | static_cast<uint32_t>(ltc[1]) << 16 |
                          static_cast<uint32_t>(ltc[2]) << 8 | static_cast<uint32_t>(ltc[3])) &
                         0x7f7f7f7fu;
  if (out) *out = value;
  return value;
}

_MetaBool nrtChkDFBGF1Int(uint32_t a, uint32_t b) {
  // XOR leaves a bit set where the two differ, so one changed flag is enough, whichever direction
  // it changed in.
  return ((a ^ b) & (kDfBit | kBgf1Bit)) != 0 ? META_BOOL_TRUE : META_BOOL_FALSE;
}

_MetaBool nrtChkDFBGF1(const unsigned char *a, const unsigned char *b) {
  if (!a || !b) return META_BOOL_FALSE;
  return nrtChkDFBGF1Int(nrtLTCDatatoInt(a, nullptr), nrtLTCDatatoInt(b, nullptr));
}

int32_t nrtGetLTCStatusCore(uint32_t prev, uint32_t cur, int32_t df_mode, uint32_t tcfps) {
  // Takes absolute counts, not time codes. df_mode affects only the length of the day; the
  // half-day limit is taken with mode 1.
  return classify(prev, cur, nrtGet24FrameCount(tcfps, df_mode), nrtGet12FrameCount(tcfps, 1));
}

int32_t nrtGetLTCStatus(const unsigned char *prev, const unsigned char *cur, uint32_t tcfps) {
  if (!prev || !cur) return NRT_TIME_INCREASE;
  const uint32_t p = nrtLTCDatatoInt(prev, nullptr);
  const uint32_t c = nrtLTCDatatoInt(cur, nullptr);
  // Each time code is converted in the mode of its own drop-frame bit, as the flag may change
  // between the two frames. The day length follows prev.
  const int32_t prevMode = (p & kDfBit) ? 2 : 1;
  uint32_t pf = 0;
  uint32_t cf = 0;
  // A time code without a counting mode (drop frame off the 30 base, another base) is a jump.
  if (nrtCnvLtc2AbsltFTC(tcfps, prevMode, p, &pf) != META_OK ||
      nrtCnvLtc2AbsltFTC(tcfps, (c & kDfBit) ? 2 : 1, c, &cf) != META_OK) {
    return NRT_TIME_INCREASE;
  }
  return classify(pf, cf, nrtGet24FrameCount(tcfps, prevMode), nrtGet12FrameCount(tcfps, 1));
}

uint32_t nrtGetLtcFrameCount(const _NrtLtcChgTable *table, uint32_t frame) {
  return table ? frameCountFrom(table->base_frame, frame) : frame;
}

uint32_t nrtGetFrameCount(const _NrtChgTable *table, uint32_t frame) {
  return table ? frameCountFrom(table->base_frame, frame) : frame;
}

int32_t nrtWriteLTCData(const _NrtFrameInfo *frame, _NrtLtcChgTable *table) {
  if (!frame || !table) return META_INVALIDARG;
  _NrtLtcChange *entry = nullptr;
  // The limit is not tested here; nrtChkLTCPro has already put OVER into cur_status when it
  // applies.
  const int32_t result = nrtAllocLtcChg(table, table->last, &entry);
  if (result != META_OK) return result;
  entry->frameCount = nrtGetLtcFrameCount(table, frame->frame_count);
  entry->tc = nrtLTCDatatoInt(frame->ltc, nullptr);
  entry->status = table->cur_status;
  if (xmlDebugFlag != 0) {
    OutputDebugMessageLib(kUnit, __func__, __LINE__, "LTC : %s (%x)", statusName(StrNrtTimeStatus, 7, entry->status),
                          static_cast<unsigned>(entry->status));
    OutputDebugMessageLib(kUnit, __func__, __LINE__, " counter = %d  frame : %x, sec : %x, min : %x, hour : %x",
                          static_cast<int>(entry->frameCount), frame->ltc[0] & 0x3f, frame->ltc[1] & 0x7f,
                          frame->ltc[2] & 0x7f, frame->ltc[3] & 0x3f);
  }
  return META_OK;
}

int32_t nrtChkLTCPro(const _NrtFrameInfo *prev, const _NrtFrameInfo *cur, uint32_t tcfps, _NrtLtcChgTable *table) {
  if (!table || !prev || !cur) {
    _metacErrWriteLog("parameter err", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  // Status 0 is what nrtInitLtcChangeStatus leaves behind and means that no pair has been examined
  // yet.
  if (table->cur_status == 0) {
    // A recording starts with an empty table; entries left from before would not be counted.
    if (table->ltc) nrtFreeLtcChgLst(table, table->ltc);
    table->size = 0;
    table->flag_chg_frame = -1;
  }
  // n is the size the table would have after this pair; a value above the present size means that
  // an entry is due.
  int64_t n = table->size;
  const int32_t status = nrtGetLTCStatus(prev->ltc, cur->ltc, tcfps);
  // A flag change seen in one pair takes effect in the next. If the flags differ between frames 99
  // and 100, flag_chg_frame becomes 100, and the pair 100/101 writes an entry at 100 even with an
  // unchanged status.
  if (status != table->cur_status ||
      (table->flag_chg_frame != -1 && static_cast<uint32_t>(table->flag_chg_frame) == prev->frame_count)) {
    ++n;
    table->flag_chg_frame = -1;
  }
  // Must follow the reset above; otherwise a further flag change in this same pair would be lost.
  if (nrtChkDFBGF1(prev->ltc, cur->ltc) == META_BOOL_TRUE) {
    table->flag_chg_frame = static_cast<int32_t>(cur->frame_count);
  }
  if (n <= static_cast<int64_t>(table->size)) return META_OK;
  // With a limit of 5, entries one to four carry their real status and the fifth is OVER.
  table->cur_status = n < static_cast<int64_t>(static_cast<uint32_t>(table->change_limit)) ? status : NRT_TIME_OVER;
  return nrtWriteLTCData(prev, table);
}

int32_t nrtGetNrtLtcCurStatus(const _NrtLtcChgTable *table) { return table ? table->cur_status : 0; }

void nrtSetNrtLtcCurStatus(_NrtLtcChgTable *table, int32_t status) { setCurStatus(table, status); }

int32_t nrtCreateTypicalUbit(_NrtMeta *nrt, const unsigned char *ltc) {
  if (!nrt || !ltc) return META_INVALIDARG;
  // Allocated on the first call and overwritten by later ones.
  if (!nrt->ubit) {
    nrt->ubit = static_cast<_NrtUbit331m *>(nrtZalloc(sizeof(_NrtUbit331m)));
    if (!nrt->ubit) return META_OUTOFMEMORY;
  }
  // The first four bytes keep only bit 7, the part that nrtLTCDatatoInt masks out; the next four
  // are copied whole.
  for (int i = 0; i < 4; ++i) nrt->ubit->value[i] = ltc[i] & 0x80;
  std::memcpy(nrt->ubit->value + 4, ltc + 4, 4);
  return META_OK;
}

// ---- UMID ----------------------------------------------------------------------------------

int32_t nrtChgUWhenDatePro(const unsigned char *bcd) {
  if (!bcd) return -1;
  const int32_t low = bcdByte(bcd[0]);
  const int32_t mid = bcdByte(bcd[1]);
  const int32_t high = bcdByte(bcd[2]);
  if (low < 0 || mid < 0 || high < 0) return -1;
  // The lowest byte comes first: 31 12 24 gives 241231. Valid results are not negative, which
  // leaves -1 free for null or non-BCD input, and later dates compare as larger numbers.
  return high * 10000 + mid * 100 + low;
}

int32_t nrtGetUmidWhenStatus(const unsigned char *prev, const unsigned char *cur, int32_t cur_status, int32_t *out) {
  (void)cur_status;
  if (!prev || !cur || !out) return META_INVALIDARG;
  const int32_t prevDay = nrtChgUWhenDatePro(prev + 4);
  const int32_t curDay = nrtChgUWhenDatePro(cur + 4);
  if (prevDay < 0 || curDay < 0) {
    _metacErrWriteLog("data err", 0, 0, 0, kUnit, __LINE__);
    return META_FAIL;
  }
  // The first four bytes form one little-endian word: the low 6 bits are the rate code and the
  // upper 26 the unit count. 84 00 00 00 is rate 4 with count 2.
  const uint32_t prevRate = prev[0] & 0x3fu;
  const uint32_t curRate = cur[0] & 0x3fu;
  for (const uint32_t rate : {prevRate, curRate}) {
    if (lastCountOfDay(rate) < 0) {
      OutputDebugMessageLib(kUnit, __func__, __LINE__, "not supported UC rate %u", rate);
      return META_FAIL;
    }
  }
  const int64_t pt = le32(prev) >> 6;
  const int64_t ct = le32(cur) >> 6;
  // Counts at different rates are not comparable, hence IRREGULAR. On the same date the counts
  // decide. On the next date only the step from the day's last count to 0 is an INCREMENT, at rate
  // 4 from 2159999; other date steps are an INCREASE or DECREASE by date.
  if (prevRate != curRate) {
    *out = NRT_WHEN_IRREGULAR;
  } else if (prevDay == curDay) {
    *out = ct == pt ? NRT_WHEN_STILL : ct == pt + 1 ? NRT_WHEN_INCREMENT : pt < ct ? NRT_WHEN_INCREASE : NRT_WHEN_DECREASE;
  } else if (curDay != prevDay + 1) {
    *out = prevDay < curDay ? NRT_WHEN_INCREASE : NRT_WHEN_DECREASE;
  } else {
    *out = ct == 0 && pt == lastCountOfDay(prevRate) ? NRT_WHEN_INCREMENT : NRT_WHEN_INCREASE;
  }
  return META_OK;
}

int32_t nrtWriteUmidWhenData(const _NrtFrameInfo *frame, _NrtChgTable *when) {
  if (!frame || !when) return META_INVALIDARG;
  // Evaluated before appendEntry can turn the status into OVER. IRREGULAR covers both directions:
  // going from extended to basic, prev still has a value to store; the other way round it has
  // none.
  const bool empty = when->cur_status == NRT_WHEN_NONE || (when->cur_status == NRT_WHEN_IRREGULAR && !isExtended(frame));
  _NrtWhenChange *entry = nullptr;
  const int32_t result = appendEntry(when, nrtAllocWhenChg, NRT_WHEN_OVER, frame, &entry);
  if (result != META_OK) return result;
  if (empty) {
    std::memset(entry->value, 0xFF, sizeof entry->value);
  } else {
    std::memcpy(entry->value, frame->umid + 32, sizeof entry->value);
  }
  debugEntry("UMID WHEN ", statusName(StrNrtWhenStatus, 9, entry->status), entry->status, entry->frameCount,
             entry->value, sizeof entry->value);
  return META_OK;
}

int32_t nrtInitUmidData(const _NrtFrameInfo *first, _NrtMeta *nrt) {
  if (!first || !nrt) return META_INVALIDARG;
  int32_t basic = NRT_TRIGGER_NONE;
  int32_t others = NRT_TRIGGER_NONE;
  // A basic UMID starts only the basic table; where and who begin as NONE. The when table gets no
  // entry here, since its status needs a pair of frames.
  if (isExtended(first)) {
    basic = others = NRT_TRIGGER_START;
  } else if (first->umid[12] == NRT_UMID_LEN_BASIC) {
    basic = NRT_TRIGGER_START;
  }
  // Tables are handled in turn, so META_NOTABLE for a later one leaves the entries already written
  // in place.
  if (!nrt->umid_basic) return META_NOTABLE;
  nrt->umid_basic->cur_status = basic;
  int32_t result = writeUmidBasicData(first, nrt->umid_basic);
  if (result != META_OK) return result;
  if (!nrt->umid_who) return META_NOTABLE;
  nrt->umid_who->cur_status = others;
  result = writeUmidWreWhoData(first, nrt->umid_who, NRT_WREWHO_WHO);
  if (result != META_OK) return result;
  if (!nrt->umid_where) return META_NOTABLE;
  nrt->umid_where->cur_status = others;
  return writeUmidWreWhoData(first, nrt->umid_where, NRT_WREWHO_WHERE);
}

int32_t nrtTryUmidPro(const _NrtFrameInfo *prev, const _NrtFrameInfo *cur, _NrtMeta *nrt) {
  if (!prev || !cur || !nrt) return META_INVALIDARG;
  _NrtChgTable *basic = nrt->umid_basic;
  if (!basic) return META_NOTABLE;
  // OVER ends the basic part alone; when and who below have their own limits state and still run.
  if (basic->cur_status != NRT_TRIGGER_OVER) {
    const int32_t wanted = isUmidFrame(cur) ? NRT_TRIGGER_START : NRT_TRIGGER_NONE;
    bool write = false;
    // A UMID appearing or vanishing is tested first; only with an unchanged state are the contents
    // compared, over the 32 basic bytes.
    if (wanted != basic->cur_status) {
      basic->cur_status = wanted;
      write = true;
    } else if (!(prev->umid[12] == 0 && cur->umid[12] == 0 && basic->cur_status == NRT_TRIGGER_NONE) &&
               std::memcmp(prev->umid, cur->umid, 32) != 0) {
      basic->cur_status = NRT_TRIGGER_START;
      write = true;
    }
    if (write) {
      const int32_t result = writeUmidBasicData(cur, basic);
      if (result != META_OK) return result;
    }
  }
  tryUmidWhen(prev, cur, nrt);
  if (!nrt->umid_who) return META_NOTABLE;
  return tryUmidWho(prev, cur, nrt->umid_who);
}

int32_t nrtTryUmidWherePro(const _NrtFrameInfo *ref, const _NrtFrameInfo *cur, _NrtChgTable *where) {
  if (!where) return META_NOTABLE;
  if (!ref || !cur) return META_INVALIDARG;
  if (where->cur_status == NRT_TRIGGER_OVER) return META_OK;
  // The same pattern as for who, except that equal states are compared with the tolerances of
  // positionChanged instead of byte by byte.
  const int32_t wanted = isExtended(cur) ? NRT_TRIGGER_START : NRT_TRIGGER_NONE;
  if (wanted != where->cur_status) {
    where->cur_status = wanted;
    return writeUmidWreWhoData(cur, where, NRT_WREWHO_WHERE);
  }
  if (where->cur_status == NRT_TRIGGER_NONE && !isExtended(ref) && !isExtended(cur)) return META_OK;
  if (positionChanged(ref->umid + 40, cur->umid + 40)) {
    where->cur_status = NRT_TRIGGER_START;
    return writeUmidWreWhoData(cur, where, NRT_WREWHO_WHERE);
  }
  return META_OK;
}

int32_t nrtGetNrtWhenCurStatus(const _NrtChgTable *when) { return when ? when->cur_status : 0; }

void nrtSetNrtWhenCurStatus(_NrtChgTable *when, int32_t status) { setCurStatus(when, status); }

_NrtChgTable *nrtGetWreWhoChgTable(_NrtMeta *nrt, _NrtWreWhoType kind) {
  if (!nrt) return nullptr;
  if (kind == NRT_WREWHO_WHERE) return nrt->umid_where;
  if (kind == NRT_WREWHO_WHO) return nrt->umid_who;
  return nullptr;
}

// ---- tables, limits and frame values -------------------------------------------------------

int32_t nrtDelEmptyChgTbls(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  struct Slot {
    _NrtChgTable *_NrtMeta::*member;
    const char *text;
  };
  static const Slot kSlots[] = {{&_NrtMeta::umid_basic, "umid basic tbl del err"},
                                {&_NrtMeta::umid_when, "umid when tbl del err"},
                                {&_NrtMeta::umid_where, "umid where tbl del err"},
                                {&_NrtMeta::umid_who, "umid who tbl del err"},
                                {&_NrtMeta::klv_pack, "klv tbl del err"}};
  for (const Slot &slot : kSlots) {
    _NrtChgTable *table = nrt->*slot.member;
    // A table stays only if it has both a count and a list; an inconsistent one is freed as empty.
    if (!table || (table->size != 0 && table->change)) continue;
    // An empty KLV table is still kept when a start frame value has been set on it.
    if (slot.member == &_NrtMeta::klv_pack && table->start_frame_value != 0) continue;
    // A failed free is logged and the loop goes on; the return value depends on the LTC table
    // alone, which must not be empty.
    if (nrtFreeChgTable(nrt, table) != META_OK) _metacErrWriteLog(slot.text, 0, 0, 0, kUnit, __LINE__);
  }
  if (nrt->ltc_table.size == 0 || !nrt->ltc_table.ltc) {
    _metacErrWriteLog("LTC chg pnt nothing err", 0, 0, 0, kUnit, __LINE__);
    return META_FAIL;
  }
  return META_OK;
}

int32_t nrtSetNrtFirstFrameValue(_NrtMeta *nrt, uint32_t frame) {
  if (!nrt) return META_INVALIDARG;
  // base_frame is what entry positions are counted from. The similarly named nrtSetFirstFrameValue
  // sets a separate field that does not affect them.
  nrt->ltc_table.base_frame = frame;
  setAllTables(nrt, [frame](_NrtChgTable *table) { table->base_frame = frame; });
  return META_OK;
}

int32_t nrtInitLtcChangeStatus(_NrtMeta *nrt, int32_t limit) {
  if (!nrt) {
    _metacErrWriteLog("nrtptr null", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  nrt->ltc_table.base_frame = 0;
  // Makes the next nrtChkLTCPro call discard old entries and start afresh.
  nrt->ltc_table.cur_status = 0;
  nrt->ltc_table.change_limit = limit;
  return META_OK;
}

int32_t nrtInitUmidChangeStatus(_NrtMeta *nrt, int32_t limit) {
  if (!nrt) {
    _metacErrWriteLog("nrtptr null", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  // umid_where is left out: its status remains as it was until nrtInitUmidData sets it.
  for (_NrtChgTable *table : {nrt->umid_basic, nrt->umid_when, nrt->umid_who}) {
    if (table) table->cur_status = 0;
  }
  for (_NrtChgTable *table : {nrt->umid_basic, nrt->umid_when, nrt->umid_where, nrt->umid_who}) {
    if (!table) continue;
    table->base_frame = 0;
    table->change_limit = limit;
  }
  return META_OK;
}

int32_t nrtSetChageLimitforLTC(_NrtMeta *nrt, int32_t limit) {
  if (!nrt) {
    _metacErrWriteLog("error nrtptr null", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  nrt->ltc_table.change_limit = limit;
  return META_OK;
}

int32_t nrtSetChageLimitforUMID(_NrtMeta *nrt, int32_t limit) {
  if (!nrt) {
    _metacErrWriteLog("error nrtptr null", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  // Changes the limit only. A table already at OVER keeps that status, so a higher limit does not
  // reopen it.
  for (_NrtChgTable *table : {nrt->umid_basic, nrt->umid_when, nrt->umid_where, nrt->umid_who}) {
    if (table) table->change_limit = limit;
  }
  return META_OK;
}

uint32_t nrtGetNrtChangeLimitForLTCUMID(const _NrtChgTable *table) {
  return table ? static_cast<uint32_t>(table->change_limit) : 0;
}

void nrtSetFirstFrameValue(_NrtMeta *nrt, uint32_t value) {
  if (nrt) setAllTables(nrt, [value](_NrtChgTable *table) { table->first_frame_value = value; });
}

uint32_t nrtGetFirstFrameValue(const _NrtChgTable *table) { return table ? table->first_frame_value : 0; }

void nrtSetStartFrameValue(_NrtMeta *nrt, uint32_t value) {
  if (nrt) setAllTables(nrt, [value](_NrtChgTable *table) { table->start_frame_value = value; });
}

uint32_t nrtGetStartFrameValue(const _NrtChgTable *table) { return table ? table->start_frame_value : 0; }

// ---- ring buffer ---------------------------------------------------------------------------

_NrtRingBuffPage *_NrtRingBuffer = nullptr;

namespace {
uint32_t NrtPageofRingBuff = 0;
}  // namespace

_NrtRingBuffPage *nrtGetNrtRingBuffer(uint32_t page) { return _NrtRingBuffer ? &_NrtRingBuffer[page] : nullptr; }

_NrtRingBuffEntry *nrtGetFrameInfo(uint32_t page, uint32_t index) {
  if (index >= NRT_RING_BUFF_ENTRY_NUM || !_NrtRingBuffer) return nullptr;
  // index is checked, but page goes straight into the address, so the caller must pass an existing
  // page.
  return &_NrtRingBuffer[page].entry[index];
}

void getRingBuffer(_NrtFrameInfo *dst, uint32_t index) {
  // Copies the frame out of the current page; dst is left untouched when there is no entry.
  // nrtGetfromRingBuffforTCInsert returns a pointer into the ring itself instead.
  const _NrtRingBuffEntry *entry = nrtGetFrameInfo(NrtPageofRingBuff, index);
  if (dst && entry) *dst = entry->frame_info;
}

_NrtRingBuffEntry *nrtGetfromRingBuffforTCInsert(uint32_t index) { return nrtGetFrameInfo(NrtPageofRingBuff, index); }

uint32_t nrtGetNrtPageofRingBuff(void) { return NrtPageofRingBuff; }

void nrtSetNrtPageofRingBuff(uint32_t page) { NrtPageofRingBuff = page; }

// ---- time-code insert save area ------------------------------------------------------------

int32_t nrtSaveframeDataforTcInsert(_NrtMeta *nrt, _NrtFrameInfo *frame, uint32_t slot) {
  if (!nrt) return META_INVALIDARG;
  if (!frame) {
    _metacErrWriteLog("error in_data null", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  if (slot >= 4) {
    _metacErrWriteLog("error", slot, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  // The four slots are allocated together on the first save, so a record without time-code insert
  // does not carry them.
  if (!nrt->tcinsert && nrtAllocNrtFrameInfoTcIns(nrt) != META_OK) {
    _metacErrWriteLog("out of memory", 0, 0, 0, kUnit, __LINE__);
    return META_OUTOFMEMORY;
  }
  // A basic UMID ends at byte 31, so leftovers behind it are zeroed before saving. This also
  // changes the caller's frame.
  if (frame->umid[12] == NRT_UMID_LEN_BASIC) std::memset(frame->umid + 32, 0, 32);
  nrt->tcinsert[slot] = *frame;
  return META_OK;
}

int32_t nrtLoadframeDataforTcInsert(const _NrtMeta *nrt, _NrtFrameInfo *dst, uint32_t slot) {
  if (!nrt) return META_INVALIDARG;
  if (!dst) {
    _metacErrWriteLog("error out_data null", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  if (slot >= 4) {
    _metacErrWriteLog("error", slot, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  // Nothing saved yet.
  if (!nrt->tcinsert) return META_INVALIDARG;
  *dst = nrt->tcinsert[slot];
  return META_OK;
}

int32_t nrtClearFrameDataforTcInsert(_NrtMeta *nrt) {
  // The result of the free is logged on failure and handed on to the caller unchanged.
  const int32_t result = nrtFreeNrtFrameInfoTcIns(nrt);
  if (result != META_OK) _metacErrWriteLog("error", 0, 0, 0, kUnit, __LINE__);
  return result;
}
