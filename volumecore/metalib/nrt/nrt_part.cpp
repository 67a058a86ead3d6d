// Partial record: a frame range of a clip's record as a record of its own, change tables cut and
// rebased, values at the new first and last frame recomputed, the other metadata copied.
#include <cstring>

#include "nrt/nrt_copy.h"
#include "nrt/nrt_detect.h"
#include "nrt/nrt_edit.h"
#include "nrt/nrt_em.h"
#include "nrt/nrt_tc_calc.h"
#include "nrt_edit_internal.h"
#include "nrt_internal.h"

namespace {

constexpr const char *kUnit = "nrt_create_partial_nrt";
// Values compared with pd_kind in partialVideo. The two 2-3 kinds get a recomputed phase,
// kPdTwoTwo keeps its phase as it is, and the other three lose their pull-down setting.
enum { kPdOneOne = 1, kPdTwoTwo = 2, kPdTwoThree = 3, kPdTwoThreeThreeTwo = 4, kPdTwentyFour = 5, kPdOther = 6 };
// shiftedPhase keeps a phase for these two rates only: kFps5994i goes with a bare number such as
// 03, kFps5994p with a number followed by -0 or -1.
constexpr _MetaFps kFps5994i = 3;
constexpr _MetaFps kFps5994p = 6;

void errLog(int line, const char *text, unsigned long a = 0, unsigned long b = 0, unsigned long c = 0) {
  nrt_edit::errLog(kUnit, line, text, a, b, c);
}
void dbgLog(int line, const char *text) { nrt_edit::dbgLog(kUnit, line, text); }

// Keeps the first failure of the steps.
void keep(int32_t *first, int32_t result) {
  // A later failure is dropped, so the caller can run every step and still return the first one
  // that went wrong.
  if (*first == META_OK) *first = result;
}

// Appends after table->last. cutLtc then changes the status of the new entry through to.last, so
// it depends on last pointing at the entry added here.
int32_t appendLtc(_NrtLtcChgTable *table, uint32_t frame, uint32_t tc, int32_t status) {
  _NrtLtcChange *entry = nullptr;
  const int32_t result = nrtAllocLtcChg(table, table->last, &entry);
  if (result != META_OK) return result;
  entry->frameCount = frame;
  entry->tc = tc;
  entry->status = status;
  return META_OK;
}

// LTC at frame: from the frame record when given, else from the source entry governing it.
int32_t ltcAt(const _NrtLtcChgTable *table, const _NrtLtcChange *governing, uint32_t frame, const _NrtFrameInfo *info,
              uint32_t *ltc) {
  if (info) {
    nrtLTCDatatoInt(info->ltc, ltc);
    return META_OK;
  }
  // With neither a frame record nor an earlier entry there is nothing to count the LTC from.
  if (!governing) return META_FAIL;
  return nrtCalLtcFromLtcChg(table, governing, frame, ltc);
}

// Walks the source entries once and writes them with frame numbers relative to start. With entries
// at 0, 100 and 250 and the range 50 to 180, the new table gets frame 0 with the LTC computed for
// frame 50, frame 50 with the entry from 100, and frame 130 with the LTC computed for frame 180
// and status NRT_TIME_END. It succeeds only when the source has an entry at or after end.
int32_t cutLtc(const _NrtPartialSrc *req, _NrtMeta *nrt, const _NrtFrameInfo *start_info, const _NrtFrameInfo *end_info) {
  const _NrtLtcChgTable &from = req->nrt->ltc_table;
  _NrtLtcChgTable &to = nrt->ltc_table;
  to.tcfps = from.tcfps;
  to.half_step = from.half_step;
  const uint32_t start = req->start;
  const uint32_t end = req->end;
  bool wrote_start = false;
  const _NrtLtcChange *prev = nullptr;
  for (const _NrtLtcChange *entry = from.ltc; entry; prev = entry, entry = entry->next) {
    const uint32_t frame = entry->frameCount;
    // The loop step still moves prev on, so after the skipped entries prev is the one governing
    // start.
    if (frame < start) continue;
    int32_t result = META_OK;
    // No entry lies exactly on start, so frame 0 is made from prev with the LTC counted up to
    // start. An entry exactly on start needs none of this and is copied further down as frame 0.
    if (!wrote_start && frame > start) {
      if (!prev) return META_FAIL;
      uint32_t ltc = 0;
      if ((result = ltcAt(&from, prev, start, start_info, &ltc)) != META_OK) return result;
      if ((result = appendLtc(&to, 0, ltc, prev->status)) != META_OK) return result;
    }
    wrote_start = true;
    if (frame > end) {
      // In a range of one frame the entry just added at frame 0 is also the last one. It only
      // changes status, since a second entry would share its frame number.
      if (end == start) {
        to.last->status = NRT_TIME_END;
        return META_OK;
      }
      uint32_t ltc = 0;
      if ((result = ltcAt(&from, prev, end, end_info, &ltc)) != META_OK) return result;
      return appendLtc(&to, end - start, ltc, NRT_TIME_END);
    }
    if ((result = appendLtc(&to, frame - start, entry->tc, entry->status)) != META_OK) return result;
    // A source entry on the last frame keeps its own LTC and only has its status turned into the
    // closing one.
    if (frame == end) {
      to.last->status = NRT_TIME_END;
      return META_OK;
    }
  }
  return META_FAIL;
}

// Step of the LTC table; failures free the new record.
int32_t partialLtc(const _NrtPartialSrc *req, _NrtMeta *nrt, _NrtPartialNrt *out, const _NrtFrameInfo *start_info,
                   const _NrtFrameInfo *end_info) {
  // The new record is freed by nrtCreatePartialNrtMeta; this function only passes the failure on.
  // It also fills start_tc and drop_frame in out from the first entry of the new table.
  _NrtMeta *src = req->nrt;
  if (!src->ltc_table.ltc) return META_FAIL;
  const int32_t created = nrtCreateTmpLastLtc(src);
  if (created < 0) return META_FAIL;
  const int32_t result = cutLtc(req, nrt, start_info, end_info);
  // Undone before result is tested, so that a failed cut leaves the source table as it was too.
  // created must be the value the create call returned.
  nrtDltTmpLastLtc(src, created);
  if (result != META_OK) return result;
  const _NrtLtcChange *first = nrt->ltc_table.ltc;
  const int32_t mode = NRT_LTC_DF_MODE(first->tc);
  uint32_t frames = 0;
  // If the conversion fails, start_tc keeps the 0 set by nrtCreatePartialNrtMeta and the step
  // still succeeds.
  if (nrtCnvLtc2AbsltFTC(nrt->ltc_table.tcfps, mode, first->tc, &frames) == META_OK) out->start_tc = frames;
  out->drop_frame = mode == NRT_DF_MODE_DF ? 1 : 0;
  return META_OK;
}

// Basic, where and who tables: entries in the range rebased, an earlier entry carried to frame 0.
template <typename E>
int32_t partialTrigger(const _NrtChgTable *from, _NrtChgTable **slot, int32_t type, uint32_t start, uint32_t end,
                       int32_t (*alloc)(_NrtChgTable *, E *, E **)) {
  // With entries at 0, 40 and 90 and the range 50 to 95, before ends at 40 and entry at 90. The
  // new table gets the entry from 40 at frame 0 and the one from 90 at frame 40. A missing source
  // table is not a failure.
  if (!from) return META_OK;
  const E *before = nullptr;
  const E *entry = static_cast<const E *>(from->change);
  for (; entry && entry->frameCount < start; entry = entry->next) before = entry;
  const bool in_range = entry && entry->frameCount <= end;
  // Nothing changes within the range and no earlier value is still in force, so the new record
  // gets no table at all instead of an empty one.
  if (!in_range && (!before || before->status == NRT_TRIGGER_OVER)) return META_OK;
  int32_t result = nrtAllocChgTable(slot, type);
  if (result != META_OK) return result;
  auto copy = [&](const E *source, uint32_t frame) -> int32_t {
    E *added = nullptr;
    int32_t r = alloc(*slot, static_cast<E *>((*slot)->last), &added);
    if (r != META_OK) return r;
    // The struct assignment below also overwrites next with the source's link. Without saving and
    // restoring it, the new list would run on into the source's entries.
    const E *next_keep = added->next;
    *added = *source;
    added->next = const_cast<E *>(next_keep);
    added->frameCount = frame;
    return META_OK;
  };
  // An entry exactly on start already supplies frame 0, so the earlier one is carried over only
  // when there is none.
  if (before && (!in_range || entry->frameCount != start)) {
    if ((result = copy(before, 0)) != META_OK) return result;
  }
  for (; in_range && entry && entry->frameCount <= end; entry = entry->next)
    if ((result = copy(entry, entry->frameCount - start)) != META_OK) return result;
  return META_OK;
}

// allocWhere and allocWho fix the last argument of nrtAllocWreWhoChg so that it fits the
// three-argument alloc parameter of partialTrigger.
int32_t allocWhere(_NrtChgTable *table, _NrtWreWhoChange *after, _NrtWreWhoChange **out) {
  return nrtAllocWreWhoChg(table, after, out, NRT_WREWHO_WHERE);
}
int32_t allocWho(_NrtChgTable *table, _NrtWreWhoChange *after, _NrtWreWhoChange **out) {
  return nrtAllocWreWhoChg(table, after, out, NRT_WREWHO_WHO);
}

// A value counts as empty when every byte is 0xFF.
bool emptyValue(const unsigned char *value, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (value[i] != 0xFF) return false;
  return true;
}

// When value at frame from the entry before it; false when the partial record gets no when table.
bool whenAt(const _NrtWhenChange *prev, uint32_t frame, const _NrtFrameInfo *info, unsigned char *value) {
  // The entry's own value is the starting point, so each later return of true without a new value
  // leaves that one in place.
  std::memcpy(value, prev->value, sizeof prev->value);
  switch (prev->status) {
    case NRT_WHEN_STILL:
    case NRT_WHEN_NONE: return true;
    case NRT_WHEN_INCREASE:
    case NRT_WHEN_DECREASE:
    case NRT_WHEN_OVER:
      // These values cannot be counted on from the entry, so they need the frame record. Its When
      // value is taken from offset 32 of the umid.
      if (!info) return false;
      std::memcpy(value, info->umid + 32, sizeof prev->value);
      return true;
    default: break;
  }
  if (info) {
    std::memcpy(value, info->umid + 32, sizeof prev->value);
    return true;
  }
  uint32_t rate = 0, ucv = 0, mjd = 0, tz = 0;
  if (nrtExtractUmidWhen(prev->value, &rate, &ucv, &mjd, &tz) != META_OK) {
    dbgLog(__LINE__, "UWhenCre4P:uwhen ext fail");
    return true;  // the entry's own value stays
  }
  const uint32_t per_day = nrtGetMaxUCV(rate);
  if (per_day == 0) {
    dbgLog(__LINE__, "UWhenCre4P:uwhen ucr unexp");
    return true;
  }
  // Frames since the entry are added to its count and whole days are carried over. With 100 units
  // a day, a count of 90 and 25 frames further, 115 units become the next day with count 15. The
  // sum is 64 bits wide so it cannot wrap, and walkWhen never passes a frame before prev.
  const uint64_t units = static_cast<uint64_t>(ucv) + (frame - prev->frameCount);
  const uint64_t days = mjd + units / per_day;
  // Built in a separate buffer, so that a failed build cannot leave half a result in value.
  unsigned char built[8];
  if (days > UINT32_MAX ||
      nrtBuildUmidWhen(built, rate, static_cast<uint32_t>(units % per_day), static_cast<uint32_t>(days), tz) != META_OK) {
    dbgLog(__LINE__, "UWhenCre4P:uwhen bld fail");
    return true;
  }
  std::memcpy(value, built, sizeof built);
  return true;
}

// value must hold at least as many bytes as the value field of the entry; walkWhen passes its
// 8-byte buffer or the value of another entry.
int32_t appendWhen(_NrtChgTable *table, uint32_t frame, const unsigned char *value, int32_t status) {
  _NrtWhenChange *entry = nullptr;
  const int32_t result = nrtAllocWhenChg(table, static_cast<_NrtWhenChange *>(table->last), &entry);
  if (result != META_OK) return result;
  entry->frameCount = frame;
  std::memcpy(entry->value, value, sizeof entry->value);
  entry->status = status;
  return META_OK;
}

// Status of the entry closing the range, from the entry governing the last frame.
int32_t endStatus(const _NrtWhenChange *governing) {
  switch (governing->status) {
    case NRT_WHEN_OVER: return NRT_WHEN_OVER;
    case NRT_WHEN_NONE: return NRT_WHEN_NONE;
    // An irregular entry with an all-0xFF value has no time to close, so it ends as NRT_WHEN_NONE.
    case NRT_WHEN_IRREGULAR: return emptyValue(governing->value, 8) ? NRT_WHEN_NONE : NRT_WHEN_END;
    default: return NRT_WHEN_END;
  }
}

// kDone ends the walk with its outcome in result, which may be an allocation failure. kNoTable
// means whenAt could not give a value and the table has to go. kRanOut means the source entries
// stopped before the range was closed.
enum class WhenWalk { kDone, kNoTable, kRanOut };

// Same walk as cutLtc, but a range that starts before the first source entry is allowed, and
// entries that only repeat the last written status are left out. result is written by the append
// calls alone, so the caller must set it beforehand.
WhenWalk walkWhen(const _NrtChgTable *from, _NrtChgTable *to, uint32_t start, uint32_t end, const _NrtFrameInfo *start_info,
                  const _NrtFrameInfo *end_info, int32_t *result) {
  int32_t last_written = 0;
  bool wrote_start = false;
  const _NrtWhenChange *prev = nullptr;
  unsigned char value[8];
  for (const _NrtWhenChange *entry = static_cast<const _NrtWhenChange *>(from->change); entry;
       prev = entry, entry = entry->next) {
    const uint32_t frame = entry->frameCount;
    if (frame < start) continue;
    // A repeated status adds no change, but prev still moves on to this entry, so the value at end
    // is counted from the nearest one.
    if (frame <= end && entry->status == last_written) continue;
    if (!wrote_start && frame > start && prev) {
      if (!whenAt(prev, start, start_info, value)) return WhenWalk::kNoTable;
      if ((*result = appendWhen(to, 0, value, prev->status)) != META_OK) return WhenWalk::kDone;
      last_written = prev->status;
    }
    wrote_start = true;
    if (frame > end) {
      if (!prev || prev->status == NRT_WHEN_NONE) return WhenWalk::kDone;
      if (!whenAt(prev, end, end_info, value)) return WhenWalk::kNoTable;
      auto *last = static_cast<_NrtWhenChange *>(to->last);
      // With start equal to end, the entry just written for frame 0 already stands on the last
      // frame. It is overwritten, since appending would give two entries for one frame.
      if (last && last->frameCount == end - start) {
        std::memcpy(last->value, value, sizeof value);
        last->status = endStatus(prev);
      } else {
        *result = appendWhen(to, end - start, value, endStatus(prev));
      }
      return WhenWalk::kDone;
    }
    if (frame == end) {
      // An earlier NRT_WHEN_NONE already covers the last frame, so another entry without a regular
      // time adds nothing.
      if (prev && prev->status == NRT_WHEN_NONE &&
          (entry->status == NRT_WHEN_NONE || entry->status == NRT_WHEN_IRREGULAR))
        return WhenWalk::kDone;
      *result = appendWhen(to, frame - start, entry->value, endStatus(entry));
      return WhenWalk::kDone;
    }
    if ((*result = appendWhen(to, frame - start, entry->value, entry->status)) != META_OK) return WhenWalk::kDone;
    last_written = entry->status;
    if (entry->status == NRT_WHEN_OVER || entry->status == NRT_WHEN_NONE) return WhenWalk::kDone;
  }
  return WhenWalk::kRanOut;
}

int32_t partialWhen(const _NrtPartialSrc *req, _NrtMeta *nrt, const _NrtFrameInfo *start_info,
                    const _NrtFrameInfo *end_info) {
  _NrtMeta *src = req->nrt;
  // The When table is made only beside a Basic table, so the Basic step must have run before this
  // one.
  if (!nrt->umid_basic || !src->umid_when) return META_OK;
  _NrtWhenChange *prev_last = nullptr;
  const int32_t created = nrtCreateTmpLastUmidWhen(src, &prev_last);
  if (created < 0) return META_FAIL;
  int32_t result = nrtAllocChgTable(&nrt->umid_when, NRT_CHG_WHEN);
  if (result == META_OK) {
    const WhenWalk walk = walkWhen(src->umid_when, nrt->umid_when, req->start, req->end, start_info, end_info, &result);
    const auto *last = static_cast<const _NrtWhenChange *>(src->umid_when->last);
    // Running out of entries is accepted only after a final NRT_WHEN_OVER. last is read before the
    // temporary entry is removed below, because removal can change which entry is last.
    if (walk == WhenWalk::kRanOut && !(last && last->status == NRT_WHEN_OVER)) result = META_FAIL;
    // A table that whenAt gave up on, or that received no entry, is taken off the new record
    // again.
    if (walk == WhenWalk::kNoTable || !nrt->umid_when->change) nrtFreeChgTable(nrt, nrt->umid_when);
  }
  nrtDltTmpLastUmidWhen(src, created, prev_last);
  return result;
}

int32_t partialKlv(const _NrtMeta *src, _NrtMeta *nrt, uint32_t start, uint32_t end) {
  if (!src->klv_pack) return META_OK;
  _NrtKlvChange *before = nullptr;
  _NrtKlvChange *entry = nullptr;
  nrtSrchKlvUpper(src, start, &before, &entry);
  int32_t result = nrtAllocChgTable(&nrt->klv_pack, NRT_CHG_KLV);
  if (result != META_OK) return result;
  _NrtChgTable *table = nrt->klv_pack;
  _NrtKlvChange *last = nullptr;
  // A packet begun before start and still open is carried to frame 0, unless an entry on start
  // replaces it.
  if ((!entry || entry->frameCount != start) && before && before->status == NRT_KLV_START)
    result = nrtKLVPartialSub(table, &last, before, 0);
  // An NRT_KLV_NONE entry on start would end a packet the new record never begins, so it is
  // skipped.
  if (entry && entry->frameCount == start && entry->status == NRT_KLV_NONE) entry = entry->next;
  for (; result == META_OK && entry && entry->frameCount <= end; entry = entry->next)
    result = nrtKLVPartialSub(table, &last, entry, entry->frameCount - start);
  // Also reached after a failed copy, so an empty table never stays on the record.
  if (!table->change) nrtFreeChgTable(nrt, table);
  return result;
}

// New A-frame phase of a 2-3 pull-down shifted back by start frames; false when it is not kept.
bool shiftedPhase(const char *phase, _MetaFps fps, uint32_t start, char *out) {
  size_t digits = 0;
  int64_t value = 0;
  while (digits < 4 && phase[digits] >= '0' && phase[digits] <= '9') value = value * 10 + (phase[digits++] - '0');
  if (digits == 0) return false;
  const char *suffix = phase + digits;
  const bool plain = *suffix == '\0';
  const bool paired = (suffix[0] == '-' && (suffix[1] == '0' || suffix[1] == '1') && suffix[2] == '\0');
  if (!(plain && fps == kFps5994i) && !(paired && fps == kFps5994p)) return false;
  // The result is the old phase minus start, modulo 5. Phase 2 with start 7 gives shift 5, (5 + 4)
  // % 5 = 4, and so 00; phase 0 with start 1 gives 04. A shift of -5 or less is refused, which
  // keeps the left side of the remainder from going negative. out must hold 5 characters.
  const int64_t shift = static_cast<int64_t>(start) - value;
  if (shift <= -5) return false;
  out[0] = '0';
  out[1] = static_cast<char>('0' + 4 - ((shift + 4) % 5));
  out[2] = paired ? suffix[0] : '\0';
  out[3] = paired ? suffix[1] : '\0';
  out[4] = '\0';
  return true;
}

int32_t partialVideo(const _NrtMeta *src, _NrtMeta *nrt, uint32_t start) {
  if (!src->video) return META_OK;
  nrtFreeVideoFormat(nrt);
  int32_t result = metaCpyVideo(nrt, src);
  if (!nrt->video) return result;
  // The partial record is a clip of its own, so its video begins at 0.
  nrt->video->frame.clip_begin = 0;
  _NrtVideoLayout *layout = nrt->video->layout;
  if (!layout || !layout->pd_setting) return result;
  _NrtPdSetting *pd = layout->pd_setting;
  bool keep_setting = true;
  // The copies below move sizeof phase bytes one way and sizeof a_frame_phase the other, so this
  // array must keep the size of that field. A kind not listed in the switch keeps its setting with
  // an empty phase.
  char phase[5] = {};
  switch (pd->pd_kind) {
    case kPdOneOne:
    case kPdTwentyFour:
    case kPdOther: keep_setting = false; break;
    case kPdTwoTwo: std::memcpy(phase, pd->a_frame_phase, sizeof phase); break;
    case kPdTwoThree:
    case kPdTwoThreeThreeTwo: {
      // One byte longer than the field, so the text is terminated even when the field is full.
      char text[sizeof pd->a_frame_phase + 1] = {};
      std::memcpy(text, pd->a_frame_phase, sizeof pd->a_frame_phase);
      keep_setting = shiftedPhase(text, nrt->video->frame.format_fps, start, phase);
      break;
    }
    default: break;
  }
  if (!keep_setting) {
    // The pointer is cleared along with the block, since the layout stays in use and is freed
    // later with the record.
    nrtMemFree(pd);
    layout->pd_setting = nullptr;
  } else {
    std::memcpy(pd->a_frame_phase, phase, sizeof pd->a_frame_phase);
  }
  return result;
}

int32_t partialAudioAndSub(const _NrtMeta *src, _NrtMeta *nrt) {
  if (src->audio && nrt->audio) *nrt->audio = *src->audio;
  if (!src->sub) {
    if (nrt->sub) nrtFreeSubStream(nrt, nullptr);
    return META_OK;
  }
  // The stream is used through nrt->sub below, so the allocation has to attach it to the record;
  // the local sub is not read.
  if (!nrt->sub) {
    _NrtSubStream *sub = nullptr;
    const int32_t result = nrtAllocSubStream(nrt, nullptr, &sub);
    if (result != META_OK) return result;
  }
  nrt->sub->codec = src->sub->codec;
  nrt->sub->clip_begin = 0;
  return META_OK;
}

}  // namespace

extern "C" {

// Appends a copy of src at the given frame and hands it back through last, which is left alone on
// failure. partialKlv uses it both for the carried packet and for those in the range.
int32_t nrtKLVPartialSub(_NrtChgTable *table, _NrtKlvChange **last, const _NrtKlvChange *src, uint32_t frame) {
  if (!table || !last || !src) return META_INVALIDARG;
  _NrtKlvChange *entry = nullptr;
  auto *prev = static_cast<_NrtKlvChange *>(table->last);
  int32_t result = nrtAllocKlvChg(table, prev, &entry);
  if (result != META_OK) return result;
  if ((result = metaCpyKlvChange(entry, src)) != META_OK) {
    // An entry whose copy failed is taken out again, so the table never keeps a half-filled one.
    nrtFreeKlvChg(table, prev, entry);
    return result;
  }
  // Set after the copy, so that the rebased frame number is the one that stays.
  entry->frameCount = frame;
  entry->reserved = 0;
  if (entry->status == NRT_KLV_OVER) entry->status = NRT_KLV_SPOT;
  *last = entry;
  return META_OK;
}

// Works in two stages. Up to and including the LTC table a failure frees the new record and leaves
// out->nrt null. After that every step runs, the first failure is returned, and out->nrt stays
// set, so the caller has a record to release even when the result is not META_OK.
int32_t nrtCreatePartialNrtMeta(const _NrtPartialSrc *req, _NrtPartialNrt *out, const _NrtFrameInfo *start_info,
                                const _NrtFrameInfo *end_info) {
  if (out) {  // a refused request leaves no record in the holder either
    out->nrt = nullptr;
    out->start_tc = 0;
    out->drop_frame = 0;
  }
  if (!req || !req->nrt || !out || req->start > req->end || req->end >= req->nrt->duration) {
    errLog(__LINE__, "invalid arg.", req ? req->start : 0, req ? req->end : 0, req && req->nrt ? req->nrt->duration : 0);
    return META_INVALIDARG;
  }
  _NrtMeta *src = req->nrt;
  _NrtMeta *nrt = nullptr;
  int32_t result = nrtCreateNrtMeta(&nrt, src->video ? 1 : 0, src->audio ? src->audio->num_achannel : 0);
  if (result != META_OK) {
    errLog(__LINE__, "create nrt err.", static_cast<unsigned long>(result));
    if (nrt) nrtFreeNrtMeta(nrt);
    return result;
  }
  std::memcpy(nrt->target_material.umidRef, req->umid, sizeof req->umid);
  // Both ends belong to the range, so 50 to 180 gives 131 frames.
  nrt->duration = req->end - req->start + 1;
  if ((result = partialLtc(req, nrt, out, start_info, end_info)) != META_OK) {
    errLog(__LINE__, "create ltc chg err.", static_cast<unsigned long>(result));
    nrtFreeNrtMeta(nrt);
    return result;
  }
  out->nrt = nrt;

  int32_t first = META_OK;
  nrt->creation_date = src->creation_date;
  nrtSetModDate(nrt, &req->update, req->zone);
  if (!nrt->last_update) keep(&first, META_OUTOFMEMORY);
  keep(&first, metaCpyUbit(nrt, src));
  // Must come before partialWhen, which makes no table unless nrt->umid_basic exists.
  keep(&first, partialTrigger<_NrtBasicChange>(src->umid_basic, &nrt->umid_basic, NRT_CHG_BASIC, req->start, req->end,
                                               nrtAllocBasicChg));
  keep(&first, partialTrigger<_NrtWreWhoChange>(src->umid_where, &nrt->umid_where, NRT_CHG_WHERE, req->start,
                                                req->end, allocWhere));
  keep(&first, partialTrigger<_NrtWreWhoChange>(src->umid_who, &nrt->umid_who, NRT_CHG_WHO, req->start, req->end,
                                                allocWho));
  keep(&first, partialWhen(req, nrt, start_info, end_info));
  keep(&first, partialKlv(src, nrt, req->start, req->end));
  nrtInputRecStart(nrt);
  keep(&first, partialVideo(src, nrt, req->start));
  keep(&first, partialAudioAndSub(src, nrt));
  const MetaCpyNrtFunc copiers[] = {metaCpyTamoCamera, metaCpyDevice,       metaCpyCamera,
                                    metaCpyLens,       metaCpyCreator,      metaCpyTitle,
                                    metaCpyDesc,       metaCpyRecordingMode, metaCpyAcquisitionRecord,
                                    metaCpyStereoScopic3D};
  // A failing copier does not stop the ones after it; keep holds on to the first failure.
  for (MetaCpyNrtFunc copier : copiers) keep(&first, copier(nrt, src));
  keep(&first, metaCpyOriginalMaterialWithInFrame(nrt, src, req->start));
  keep(&first, metaCpyRelevantFiles(nrt, src));
  keep(&first, metaCpyExtendedContents(nrt, src));
  keep(&first, metaCpyPlanningMetadataRef(nrt, src));
  keep(&first, metaCpyUserDescMeta(nrt, src));
  return first;
}

int32_t nrtGetRetakeNrt(const _NrtPartialSrc *req, _NrtPartialNrt *out) {
  if (!req || !out || !req->nrt) return META_INVALIDARG;
  // Without frame records the LTC and When values are worked out from the change tables alone.
  // Where whenAt needs a frame record, the result has no When table.
  int32_t result = nrtCreatePartialNrtMeta(req, out, nullptr, nullptr);
  if (result != META_OK) return result;
  nrtSetNumOfEm(out->nrt);
  if (req->nrt->keyframe) result = nrtSetKeyFrame(out->nrt, *req->nrt->keyframe);
  return result;
}

}  // extern "C"
