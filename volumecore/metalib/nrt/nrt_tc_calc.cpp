// Time-code and frame arithmetic over LTC words and the LTC change table, the UMID when value and
// the KLV packet in force at a frame.
#include "nrt/nrt_tc_calc.h"

#include <cstring>

#include "metalib/meta_nrtsmi.h"
#include "metalib/meta_platform.h"
#include "metalib/meta_textutil.h"
#include "metalib/meta_time.h"
#include "metalib/xmllib_debuglog.h"
#include "nrt_internal.h"

namespace {

// Turns BCD time-code words into frame counts within a day and back, and builds the rest of the
// time-code work on that: which code a clip frame carries, and how a list of time-code changes is
// closed or rebuilt. Arithmetic follows one path: word to count, offset wrapped at the day, count
// back to word. Change lists are walked from the front and rely on ascending frameCount, while an
// entry's status decides how the frames after it get their value. The UMID functions pack and
// unpack an eight-byte field. The KLV lookup keeps state between calls, a file-level cursor into
// the last table searched.
constexpr const char *kUnit = "nrt_common_func";

// Counting mode of the BCD services for a base and drop-frame mode; -1 when unsupported.
int32_t countingMode(uint32_t base, int32_t df_mode) {
  if (df_mode != NRT_DF_MODE_NDF && df_mode != NRT_DF_MODE_DF) return -1;
  // Drop-frame counting exists for base 30 alone; any other base with drop-frame is refused here,
  // which makes both conversions fail.
  if (df_mode == NRT_DF_MODE_DF) return base == 30 ? 2 : -1;
  switch (base) {
    case 25: return 0;
    case 30: return 1;
    case 24: return 3;
    case 50: return 4;
    case 60: return 5;
    default: return -1;
  }
}

bool validBase(uint32_t base) { return base == 24 || base == 25 || base == 30; }

// An offset reduced into one day, so that it fits the signed offset of nrtAddFtc2Ltc.
int32_t dayOffset(int64_t offset, uint32_t base, int32_t df_mode) {
  const uint32_t day = nrtGet24FrameCount(base, df_mode);
  // Whole days change nothing on a 24-hour clock, so at base 25 an offset of 2160010 becomes 10.
  // An unsupported base gives 0 and is left for nrtAddFtc2Ltc to reject.
  return day == 0 ? 0 : static_cast<int32_t>(offset % static_cast<int64_t>(day));
}

}  // namespace

extern "C" {

_MetaBool metaIsValidFps(int32_t base) {
  return base == 24 || base == 25 || base == 30 ? META_BOOL_TRUE : META_BOOL_FALSE;
}

uint32_t nrtGet24FrameCount(uint32_t base, int32_t df_mode) {
  switch (base) {
    case 24: return 2073600;
    case 25: return 2160000;
    // Drop-frame skips two labels in each minute except every tenth: 1440 - 144 = 1296 minutes,
    // 2592 labels, and 2592000 - 2592 = 2589408.
    case 30: return df_mode == NRT_DF_MODE_DF ? 2589408 : 2592000;
    default: return 0;
  }
}

uint32_t nrtGet12FrameCount(uint32_t base, int32_t df_mode) { return nrtGet24FrameCount(base, df_mode) / 2; }

// Writes frames only on success. Bases 50 and 60 convert here, although the day-length table and
// the functions that depend on it do not accept them.
int32_t nrtCnvLtc2AbsltFTC(uint32_t base, int32_t df_mode, uint32_t ltc, uint32_t *frames) {
  const int32_t mode = countingMode(base, df_mode);
  if (!frames || mode < 0) return META_FAIL;
  // The word holds hours in its lowest byte and frames in its highest, the reverse of what the BCD
  // service takes: 01:02:03:04 is 0x04030201 and becomes 0x01020304. The masks also strip the flag
  // bits that share these bytes.
  const uint32_t hhmmssff = (ltc & 0x3fu) << 24 | (ltc >> 8 & 0x7fu) << 16 | (ltc >> 16 & 0x7fu) << 8 |
                            (ltc >> 24 & 0x3fu);
  const int32_t count = metaCnvBcdToBinWithFrame(mode, hhmmssff);
  if (count == -1) return META_FAIL;
  *frames = static_cast<uint32_t>(count);
  return META_OK;
}

int32_t nrtCnvAbsltFTC2Ltc(uint32_t base, int32_t df_mode, uint32_t frames, uint32_t *ltc) {
  const int32_t mode = countingMode(base, df_mode);
  if (!ltc || mode < 0) return META_FAIL;
  const uint32_t hhmmssff = metaCnvBinToBcdWithFrame(mode, static_cast<int32_t>(frames));
  if (hhmmssff == 0xffffffffu) return META_FAIL;
  uint32_t word = (hhmmssff & 0xffu) << 24 | (hhmmssff >> 8 & 0xffu) << 16 | (hhmmssff >> 16 & 0xffu) << 8 |
                  hhmmssff >> 24;
  // The word is rebuilt from the count alone, so the drop-frame flag is the one flag it can carry.
  // Callers that need another flag must put it back, as nrtCalLtcInc does.
  if (df_mode == NRT_DF_MODE_DF) word |= NRT_LTC_DF_FLAG;
  *ltc = word;
  return META_OK;
}

// Moves a time code by a signed number of frames and wraps at midnight. At base 25, 00:00:00:00
// with offset -1 gives -1 + 2160000 = 2159999, which is 23:59:59:24.
int32_t nrtAddFtc2Ltc(uint32_t base, int32_t df_mode, uint32_t ltc, int32_t offset, uint32_t *out) {
  if (!out) return META_FAIL;
  if (df_mode == NRT_DF_MODE_DF && base != 30) {
    _metacErrWriteLog("error", base, static_cast<unsigned long>(df_mode), 0, kUnit, __LINE__);
    return META_FAIL;
  }
  const uint32_t day = nrtGet24FrameCount(base, df_mode);
  uint32_t frames = 0;
  if (day == 0 || nrtCnvLtc2AbsltFTC(base, df_mode, ltc, &frames) != META_OK) return META_FAIL;
  // The frame count of a word outside one day (digits out of BCD) still moves by the offset.
  int64_t moved = static_cast<int64_t>(frames) + offset;
  if (offset < 0) {
    while (moved < 0) moved += day;
  } else {
    moved %= day;
  }
  return nrtCnvAbsltFTC2Ltc(base, df_mode, static_cast<uint32_t>(moved), out);
}

// Finds the clip frame at which a time code running on from entry reaches ltc. Both words are
// counted in the entry's drop-frame mode, whatever flag ltc itself has.
int32_t nrtCalFrameCountInc(const _NrtLtcChange *entry, uint32_t base, uint32_t ltc, uint32_t *frame) {
  if (!entry || !frame) return META_INVALIDARG;
  const int32_t mode = NRT_LTC_DF_MODE(entry->tc);
  uint32_t p = 0;
  uint32_t q = 0;
  if (nrtCnvLtc2AbsltFTC(base, mode, entry->tc, &p) != META_OK || nrtCnvLtc2AbsltFTC(base, mode, ltc, &q) != META_OK)
    return META_FAIL;
  uint64_t target = q;
  // A smaller count means the code has passed midnight. At base 25, from 23:59:59:24 (2159999) to
  // 00:00:00:00 the target becomes 2160000, one frame after the entry. A gap of a day or more
  // cannot be told apart from a shorter one.
  if (q < p) {
    const uint32_t day = nrtGet24FrameCount(base, mode);
    if (day == 0) return META_FAIL;
    target += day;
  }
  *frame = static_cast<uint32_t>(entry->frameCount + (target - p));
  return META_OK;
}

// Sets out to 1 when a lies ahead of b by the shorter way round the clock, otherwise to 0; equal
// codes and codes exactly half a day apart give 0. At base 25, a = 00:00:00:00 and b = 23:59:59:24
// differ by 2159999, more than 1080000, so a counts as ahead. Both are counted without drop-frame.
int32_t nrtDcdDirection(const _NrtLtcChgTable *table, uint32_t a, uint32_t b, int32_t *out) {
  if (!table || !out) return META_INVALIDARG;
  if (!validBase(table->tcfps)) return META_FAIL;
  uint32_t fa = 0;
  uint32_t fb = 0;
  if (nrtCnvLtc2AbsltFTC(table->tcfps, NRT_DF_MODE_NDF, a, &fa) != META_OK ||
      nrtCnvLtc2AbsltFTC(table->tcfps, NRT_DF_MODE_NDF, b, &fb) != META_OK)
    return META_FAIL;
  const uint32_t half = nrtGet12FrameCount(table->tcfps, NRT_DF_MODE_NDF);
  *out = fa > fb ? (fa - fb < half ? 1 : 0) : (fb - fa > half ? 1 : 0);
  return META_OK;
}

int32_t nrtChkTcValid(uint32_t ltc, uint32_t *out, int32_t round_up) {
  if (!out) return META_INVALIDARG;
  const uint32_t frames = ltc >> 24 & 0x3fu;
  // Drop-frame has no frames 00 and 01 in second 00 of a minute whose units digit is not zero.
  // Testing only that digit leaves minutes 00, 10, 20 and so on untouched.
  const bool skipped = (ltc & NRT_LTC_DF_FLAG) && frames <= 1 && (ltc >> 16 & 0x7fu) == 0 && (ltc >> 8 & 0x0fu) != 0;
  if (!skipped) {
    *out = ltc;
    return META_OK;
  }
  // The first label that exists in such a minute is frame 02. Rounding 01:01:00;00 up gives
  // 01:01:00;02; rounding down steps one count back from there to 01:00:59;29.
  const uint32_t second_label = (ltc & ~0x3f000000u) | 0x02000000u;
  if (round_up) {
    *out = second_label;
    return META_OK;
  }
  uint32_t count = 0;
  uint32_t before = second_label;
  // The mask removes the flag bits before counting. If either conversion fails, before still holds
  // the frame 02 label, so the result is a label that is not skipped.
  if (nrtCnvLtc2AbsltFTC(30, NRT_DF_MODE_DF, second_label & 0x3f7f7f3fu, &count) == META_OK)
    (void)nrtCnvAbsltFTC2Ltc(30, NRT_DF_MODE_DF, count - 1, &before);
  *out = before;
  return META_OK;
}

uint32_t nrtMaskBgf1(uint32_t ltc) { return ltc & ~NRT_LTC_BGF1_FLAG; }

int32_t nrtGet1stLtcChg(const _NrtLtcChgTable *table, _NrtLtcChange **out) {
  if (!table || !out || !table->ltc) return META_FAIL;
  *out = table->ltc;
  return META_OK;
}

int32_t nrtGetNxtLtcChg(const _NrtLtcChange *entry, _NrtLtcChange **out) {
  // The return value is 2 for a null argument, 1 when a neighbour exists and 0 at the end of the
  // list, where out receives null. nrtGetPreLtcChg follows the same convention.
  if (!entry || !out) return 2;
  *out = entry->next;
  return entry->next ? 1 : 0;
}

int32_t nrtGetPreLtcChg(const _NrtLtcChange *entry, _NrtLtcChange **out) {
  if (!entry || !out) return 2;
  *out = entry->prev;
  return entry->prev ? 1 : 0;
}

int32_t nrtCalLtcInc(const _NrtLtcChgTable *table, const _NrtLtcChange *entry, uint32_t frame, uint32_t *ltc) {
  if (!table || !entry || !ltc || frame < entry->frameCount) return META_FAIL;
  const int32_t mode = NRT_LTC_DF_MODE(entry->tc);
  uint32_t word = 0;
  // The distance is reduced to less than a day before narrowing, since a frame distance can exceed
  // the signed 32-bit offset.
  const int32_t offset = dayOffset(static_cast<int64_t>(frame) - entry->frameCount, table->tcfps, mode);
  if (nrtAddFtc2Ltc(table->tcfps, mode, entry->tc, offset, &word) != META_OK) return META_FAIL;
  *ltc = word | (entry->tc & NRT_LTC_BGF1_FLAG);
  return META_OK;
}

// Gives the code at a frame under one entry but does not check that the entry covers that frame;
// nrtCalFtc2LtcOfClip picks the right one first. Still and end entries hold their code, while an
// unlisted status is valid only on the entry's own frame.
int32_t nrtCalLtcFromLtcChg(const _NrtLtcChgTable *table, const _NrtLtcChange *entry, uint32_t frame,
                            uint32_t *ltc) {
  if (!table || !entry || !ltc) return META_INVALIDARG;
  switch (entry->status) {
    case NRT_TIME_INCREMENT: return nrtCalLtcInc(table, entry, frame, ltc);
    case NRT_TIME_STILL:
    case NRT_TIME_END: *ltc = entry->tc; return META_OK;
    default:
      if (frame != entry->frameCount) return META_FAIL;
      *ltc = entry->tc;
      return META_OK;
  }
}

int32_t nrtCalLtcOfEnd(uint32_t n, uint32_t ltc, uint32_t base, uint32_t *out) {
  if (!out) return META_FAIL;
  const int32_t mode = NRT_LTC_DF_MODE(ltc);
  // n counts frames including the one labelled ltc, so the last of them lies n - 1 later: n = 1
  // returns the same time code.
  const int32_t offset = dayOffset(static_cast<int64_t>(n) - 1, base, mode);
  return nrtAddFtc2Ltc(base, mode, ltc, offset, out) == META_OK ? META_OK : META_FAIL;
}

int32_t nrtCalFtc2LtcOfClip(const _NrtLtcChgTable *table, uint32_t frame, uint32_t *ltc, _NrtLtcChange **entry,
                            _NrtLtcChange **next) {
  if (!table || !ltc || !entry || !next) return META_INVALIDARG;
  _NrtLtcChange *e = nullptr;
  const int32_t first = nrtGet1stLtcChg(table, &e);
  if (first != META_OK) {
    _metacErrWriteLog("nrtGet1stLtcChg err rtc = ", static_cast<unsigned long>(first), 0, 0, kUnit, __LINE__);
    return META_FAIL;
  }
  for (; e; e = e->next) {
    // An entry covers frames from its own up to, but not including, the next entry's. The last
    // entry covers only its own frame, so frames before the first entry or past the last one fail.
    if (e->next ? (e->frameCount <= frame && frame < e->next->frameCount) : frame == e->frameCount) break;
  }
  if (!e) return META_FAIL;
  *entry = e;
  *next = e->next ? e->next : e;
  return nrtCalLtcFromLtcChg(table, e, frame, ltc);
}

// Undoes a provisional entry: created says whether the caller added one, and without it the table
// is left alone.
int32_t nrtDltTmpLastLtc(_NrtMeta *nrt, int32_t created) {
  if (!nrt) return META_INVALIDARG;
  if (created && nrt->ltc_table.last) return nrtFreeLtcChg(&nrt->ltc_table, nrt->ltc_table.last);
  return META_OK;
}

int32_t nrtFindLastFrameTc(const _NrtLtcChgTable *table, uint64_t *out) {
  if (!table || !out || !table->last) return -1;
  *out = table->last->tc;
  return 0;
}

_MetaBool nrtIsRecording(const _NrtMeta *nrt) {
  if (!nrt || !nrt->ltc_table.last) return META_BOOL_UNKNOWN;
  // A finished clip ends in an end entry, so any other last status means the table is still open.
  // With no last entry the answer is unknown.
  return nrt->ltc_table.last->status == NRT_TIME_END ? META_BOOL_FALSE : META_BOOL_TRUE;
}

// Closes a table that was left open so that its last entry is an end entry on frame duration - 1.
// Entries at or beyond duration are dropped, and the time code of the final frame is worked out
// from the last entry kept.
int32_t nrtCreateLastLtcForSalvage(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  _NrtLtcChgTable &table = nrt->ltc_table;
  const uint32_t duration = nrt->duration;
  if (duration == 0) return META_FAIL;
  if (!validBase(table.tcfps)) {
    _metacErrWriteLog("invalid tcfps", table.tcfps, 0, 0, kUnit, __LINE__);
    return META_FAIL;
  }
  if (!table.ltc) return META_FAIL;
  // A first entry beyond the clip leaves nothing to close: an end entry would precede it.
  if (table.ltc->frameCount > duration - 1) return META_FAIL;
  _NrtLtcChange *last = table.ltc;
  uint32_t kept = 1;
  while (last->next && last->next->frameCount < duration) {
    last = last->next;
    ++kept;
  }
  // An entry already on the final frame becomes the end entry itself, because a second one would
  // share its frame number.
  if (last->frameCount == duration - 1) {
    if (last->next && nrtFreeLtcChgLst(&table, last->next) != META_OK) return META_FAIL;
    last->status = NRT_TIME_END;
    table.size = kept;
    return META_OK;
  }
  // The end entry is made before any entry goes, so a failure leaves the table as it was.
  uint32_t end_tc = last->tc;
  switch (last->status) {
    // An end entry before the final frame contradicts the duration, so nothing is extended from
    // it.
    case NRT_TIME_END: return META_FAIL;
    case NRT_TIME_STILL: break;
    default:
      // With duration 100 and the last entry at frame 40, n is 60 and the code moves 59 frames, to
      // frame 99.
      if (nrtCalLtcOfEnd(duration - last->frameCount, last->tc, table.tcfps, &end_tc) != META_OK) return META_FAIL;
      break;
  }
  _NrtLtcChange *end = nullptr;
  if (nrtAllocLtcChg(&table, last, &end) != META_OK) return META_FAIL;
  if (end->next && nrtFreeLtcChgLst(&table, end->next) != META_OK) return META_FAIL;
  if (last->status != NRT_TIME_STILL && last->status != NRT_TIME_INCREMENT) {
    _metacDbgWriteLog("rewrite ltc chg status to INC.", 0, 0, 0, 0, 0, kUnit, __LINE__);
    // The end code was computed as if time ran on, so the status must say so; otherwise
    // nrtCalLtcFromLtcChg would refuse the frames in between.
    last->status = NRT_TIME_INCREMENT;
  }
  end->frameCount = duration - 1;
  end->tc = end_tc;
  end->status = NRT_TIME_END;
  table.size = kept + 1;
  return META_OK;
}

// Describes a clip with continuous time code: an incrementing entry at frame 0 and an end entry at
// duration - 1, or a single end entry for one frame. At base 25, 100 frames from 00:00:00:00 end
// at 00:00:03:24.
int32_t nrtSetNrtLtcChg(_NrtMeta *nrt, uint32_t duration, uint32_t ltc, uint32_t base) {
  if (!nrt) return META_FAIL;
  if (duration == 0) return META_INVALIDARG;
  _NrtLtcChgTable &table = nrt->ltc_table;
  uint32_t end_tc = ltc;
  // The end code is computed before the old chain is freed, so a bad base or time code leaves the
  // table untouched.
  if (duration > 1 && nrtAddFtc2Ltc(base, NRT_LTC_DF_MODE(ltc), ltc, dayOffset(duration - 1, base, NRT_LTC_DF_MODE(ltc)),
                                    &end_tc) != META_OK)
    return META_FAIL;
  // The table is written whole: a leftover chain would end up behind the new entries.
  if (table.ltc) nrtFreeLtcChgLst(&table, table.ltc);
  _NrtLtcChange *first = nullptr;
  // An entry that cannot be had fails the call (-30001), as every other failure here.
  if (nrtAllocLtcChg(&table, nullptr, &first) != META_OK) return META_FAIL;
  first->frameCount = 0;
  first->tc = ltc;
  first->status = duration == 1 ? NRT_TIME_END : NRT_TIME_INCREMENT;
  if (duration > 1) {
    _NrtLtcChange *end = nullptr;
    if (nrtAllocLtcChg(&table, first, &end) != META_OK) {
      nrtFreeLtcChg(&table, first);  // no half-written table
      return META_FAIL;
    }
    end->frameCount = duration - 1;
    end->tc = end_tc;
    end->status = NRT_TIME_END;
  }
  if (table.half_step == META_BOOL_TRUE && table.pair_codable == META_BOOL_FALSE) table.pair_codable = META_BOOL_TRUE;
  return META_OK;
}

// Byte layout: 0 to 3 hold ucv and rate as one little-endian word, 4 to 6 the day number in BCD, 7
// the time zone with its top bit set. Values out of range are logged, not refused, so callers must
// keep mjd below 1000000, rate and tz below 64 and ucv within 26 bits.
int32_t nrtBuildUmidWhen(unsigned char *when, uint32_t rate, uint32_t ucv, uint32_t mjd, uint32_t tz) {
  if (!when) return META_INVALIDARG;
  std::memset(when, 0, 8);
  // The day is split into decimal pairs, lowest first: 58849 gives 49, 88 and 5, which
  // nrtExtractUmidWhen joins again as 5 * 10000 + 88 * 100 + 49.
  const unsigned char pairs[3] = {static_cast<unsigned char>(mjd % 100), static_cast<unsigned char>(mjd / 100 % 100),
                                  static_cast<unsigned char>(mjd / 10000)};
  if (meta_hextobcd(pairs, 3, when + 4) != 0 || mjd >= 1000000)
    _metacDbgWriteLog("nrtBuildUmidWhen:mjd err", mjd, 0, 0, 0, 0, kUnit, __LINE__);
  if (tz >= 64) {
    _metacDbgWriteLog("nrtBuildUmidWhen:tz err", tz, 0, 0, 0, 0, kUnit, __LINE__);
    _metacDbgMonPrintf(kUnit, __LINE__, "TimeZone err[%d]\n", static_cast<int>(tz));
  }
  when[7] = static_cast<unsigned char>(0x80u | tz);
  if (ucv > 0x3ffffffu) {
    _metacDbgWriteLog("nrtBuildUmidWhen:ucv err", ucv, 0, 0, 0, 0, kUnit, __LINE__);
    _metacDbgMonPrintf(kUnit, __LINE__, "UnitCountValue err[%d]\n", static_cast<int>(ucv));
  }
  if (rate >= 64) {
    _metacDbgWriteLog("nrtBuildUmidWhen:ucr err", rate, 0, 0, 0, 0, kUnit, __LINE__);
    _metacDbgMonPrintf(kUnit, __LINE__, "UnitCountRate err[%d]\n", static_cast<int>(rate));
  }
  const uint32_t word = ucv << 6 | rate;
  for (int i = 0; i < 4; ++i) when[i] = static_cast<unsigned char>(word >> (8 * i));
  return META_OK;
}

int32_t nrtExtractUmidWhen(const unsigned char *when, uint32_t *rate, uint32_t *ucv, uint32_t *mjd, uint32_t *tz) {
  const struct {
    const void *pointer;
    const char *text;
  } args[] = {{when, "par err when"}, {rate, "par err ucr"}, {ucv, "par err ucv"}, {mjd, "par err mjd"}, {tz, "par err tz"}};
  for (const auto &arg : args) {
    if (!arg.pointer) {
      _metacErrWriteLog(arg.text, 0, 0, 0, kUnit, __LINE__);
      return META_INVALIDARG;
    }
  }
  const uint32_t word = static_cast<uint32_t>(when[0]) | static_cast<uint32_t>(when[1]) << 8 |
                        static_cast<uint32_t>(when[2]) << 16 | static_cast<uint32_t>(when[3]) << 24;
  *rate = word & 0x3fu;
  *ucv = word >> 6;
  unsigned char day[3] = {};
  // A failed BCD conversion shows only in the return value; all four outputs are written either
  // way.
  const int32_t bcd = meta_bcdtohex(when + 4, 3, day);
  *mjd = static_cast<uint32_t>(day[2]) * 10000 + static_cast<uint32_t>(day[1]) * 100 + day[0];
  *tz = when[7] & 0x3fu;
  return bcd == 0 ? META_OK : META_FAIL;
}

// Units in 86400 seconds at the exact rate, rounded down: 86400 * 30000 / 1001 gives 2589410, two
// more than a day of drop-frame labels. Other rates give 0.
uint32_t nrtGetMaxUCV(uint32_t rate) {
  switch (rate) {
    case NRT_UCR_23_98: return 2071528;
    case NRT_UCR_25: return 2160000;
    case NRT_UCR_29_97: return 2589410;
    case NRT_UCR_50: return 4320000;
    case NRT_UCR_59_94: return 5178821;
    default: return 0;
  }
}

int32_t nrtDltTmpLastUmidWhen(_NrtMeta *nrt, int32_t created, _NrtWhenChange *prev_last) {
  if (!nrt) return META_INVALIDARG;
  if (!created) return META_OK;
  if (!prev_last || !nrt->umid_when) return META_INVALIDARG;
  // The provisional entry is the one after prev_last, so the caller must have noted the last entry
  // before adding it.
  return nrtFreeWhenChg(nrt->umid_when, prev_last, prev_last->next);
}

}  // extern "C"

// ---- KLV packet at a frame ------------------------------------------------------------------

namespace {

// The lookup cursor: consecutive frames of one table resume where the previous call stopped.
uint32_t prev_frame = 0;
_NrtChgTable *prev_klv_pack = nullptr;
// This points into the table's own list. After entries are freed or replaced, the cursor has to be
// cleared by calling nrtFindKlv with a null klv or dst.
_NrtKlvChange *klv_change_bak = nullptr;

// Writes the 16-byte key followed by the length field and value. The size is checked before
// copying, so dst is unchanged on failure.
int32_t copyKlv(const _NrtKlvChange *entry, uint32_t frame, unsigned char *dst, uint32_t dst_size) {
  if (!entry->len_val) {
    _metacDbgMonPrintf(kUnit, __LINE__, "illegal klv change detected!! frame=%u, status=%d, em_kind=%d\n", frame,
                       static_cast<int>(entry->status), static_cast<int>(entry->em_kind));
    return META_NOKLV;
  }
  uint32_t field = 0;
  uint64_t total = nrtGetKlvLength(entry->len_val, NRT_KLV_LEN_VAL_MAX, &field);
  if (total == 0) total = 1;  // an empty length field stands alone
  if (total > NRT_KLV_LEN_VAL_MAX) return META_FAIL;
  if (16 + total > dst_size) return META_INVALIDARG;
  std::memcpy(dst, entry->key, 16);
  std::memcpy(dst + 16, entry->len_val, static_cast<size_t>(total));
  return META_OK;
}

}  // namespace

// A start entry's packet stays in force until the next entry, a spot entry's lasts one frame, and
// after an over entry the result is META_OVER. With a start at 10 and a spot at 20, frame 15
// yields the first packet, 20 the second and 21 none.
extern "C" int32_t nrtFindKlv(uint32_t frame, _NrtChgTable *klv, unsigned char *dst, uint32_t dst_size) {
  if (!klv || !dst) {
    prev_frame = 0;
    prev_klv_pack = nullptr;
    klv_change_bak = nullptr;
    return META_NOKLV;
  }
  _NrtKlvChange *e = nullptr;
  // Only the very next frame of the same table may resume; a repeat, jump or step back searches
  // from the head, since the cursor cannot move backwards.
  if (frame == prev_frame + 1 && klv == prev_klv_pack) {
    e = klv_change_bak;
    if (!e) return META_NOKLV;
  } else {
    e = static_cast<_NrtKlvChange *>(klv->change);
    if (!e) return META_NOKLV;
    prev_klv_pack = klv;
  }
  prev_frame = frame;
  _NrtKlvChange *candidate = nullptr;
  for (; e; e = e->next) {
    klv_change_bak = e;
    if (e->frameCount < frame) {
      switch (e->status) {
        case NRT_KLV_NONE:
        // A none or spot entry ends the packet that was in force, so an earlier start no longer
        // counts.
        case NRT_KLV_SPOT: candidate = nullptr; break;
        case NRT_KLV_START: candidate = e; break;
        case NRT_KLV_OVER: return META_OVER;
        default: return META_FAIL;
      }
      continue;
    }
    if (e->frameCount == frame) {
      switch (e->status) {
        case NRT_KLV_START:
        case NRT_KLV_SPOT:
        case NRT_KLV_OVER: return copyKlv(e, frame, dst, dst_size);
        case NRT_KLV_NONE: return META_NOKLV;
        default: return META_FAIL;
      }
    }
    if (e->status < NRT_KLV_NONE || e->status > NRT_KLV_OVER) return META_FAIL;
    break;
  }
  if (!candidate) return META_NOKLV;
  // The loop may have moved past the start entry in force. Stepping the cursor back to it lets the
  // next frame find the same packet again.
  klv_change_bak = candidate;
  return copyKlv(candidate, frame, dst, dst_size);
}
