// 720p frame pairs: conversion of a record's counts between frames and frame pairs.
#include "nrt/nrt_720p.h"

#include <initializer_list>

#include "idx/idx_edl.h"
#include "metalib/meta_platform.h"
#include "nrt/nrt_em.h"
#include "nrt_internal.h"

namespace {

constexpr const char *kUnit = "nrtapi";
// Clears bits 7 and 23 of a timecode word and keeps the others. It is applied to the last LTC
// entry in nrt720pEncodeFrame.
constexpr uint32_t kLastPhaseMask = 0xFF7FFF7Fu;

void errLog(const char *text, unsigned long a = 0, unsigned long b = 0, int line = 0) {
  _metacErrWriteLog(text, a, b, 0, kUnit, line);
}
void dbgLog(const char *text, unsigned long a = 0, unsigned long b = 0, int line = 0) {
  _metacDbgWriteLog(text, a, b, 0, 0, 0, kUnit, line);
}

bool odd(uint32_t n) { return (n & 1u) != 0; }

// ---- UMID tables -----------------------------------------------------------------------------

template <typename Entry>
using FreeEntry = int32_t (*)(_NrtChgTable *, Entry *, Entry *);

// Basic, where and who: all halved when no change sits at an odd frame; an entry at the full
// duration (2 x the halved duration already stored) is dropped.
template <typename Entry>
int32_t transTrigger(_NrtMeta *nrt, _NrtChgTable *_NrtMeta::*member, _MetaBool pair, FreeEntry<Entry> freeEntry,
                     const char *odd_text) {
  if (!nrt || (pair != META_BOOL_FALSE && pair != META_BOOL_TRUE)) {
    errLog("invld par.", static_cast<unsigned long>(pair), 0, __LINE__);
    return META_INVALIDARG;
  }
  _NrtChgTable *table = nrt->*member;
  if (!table) return META_OK;
  // For a rate without pairs, the counts are already in the form to be written, so the table is
  // just marked and nothing is halved.
  if (pair == META_BOOL_FALSE) {
    table->pair_codable = META_BOOL_TRUE;
    return META_OK;
  }
  // The caller has to halve the record's duration before this runs. A clip of 100 frames has
  // duration 50 here, which makes full 100, the first frame after the clip.
  const uint32_t full = 2 * nrt->duration;
  bool found_odd = false;
  Entry *prev = nullptr;
  for (auto *e = static_cast<Entry *>(table->change); e; prev = e, e = e->next) {
    // Half of full would be the new duration, one past the last pair, so the entry goes. The loop
    // must stop here because the freed entry can no longer be followed.
    if (e->frameCount == full) {
      freeEntry(table, prev, e);
      break;
    }
    // An odd count does not end the search, so an entry at the full duration further on is still
    // found and removed.
    if (odd(e->frameCount)) {
      dbgLog(odd_text, e->frameCount, 0, __LINE__);
      found_odd = true;
    }
  }
  int32_t result = META_OK;
  // Halving waits until the whole table has been checked. Counts 0, 10, 20 become 0, 5, 10, while
  // 0, 5, 20 stay as they are with pair_codable false and META_WARNING, so a table does not end up
  // in mixed units.
  if (!found_odd) {
    for (auto *e = static_cast<Entry *>(table->change); e; e = e->next) e->frameCount /= 2;
    table->pair_codable = META_BOOL_TRUE;
  } else {
    table->pair_codable = META_BOOL_FALSE;
    result = META_WARNING;
  }
  // Covers a table that came in empty as well as one whose only entry was just dropped.
  if (!table->change) nrtFreeChgTable(nrt, table);
  return result;
}

// odd_duration: the duration before pairing was 2H+1, so frame 2H is the clip's last; an entry
// there falls on pair H-1, as the LTC table's last entry does.
int32_t transWhen(_NrtMeta *nrt, _MetaBool pair, bool odd_duration = false) {
  if (!nrt || (pair != META_BOOL_FALSE && pair != META_BOOL_TRUE)) {
    errLog("invld par.", static_cast<unsigned long>(pair), 0, __LINE__);
    return META_INVALIDARG;
  }
  _NrtChgTable *table = nrt->umid_when;
  if (!table) return META_OK;
  if (pair == META_BOOL_FALSE) {
    table->pair_codable = META_BOOL_TRUE;
    return META_OK;
  }
  auto *head = static_cast<_NrtWhenChange *>(table->change);
  if (!head) {
    nrtFreeChgTable(nrt, table);
    return META_OK;
  }
  const uint32_t full = 2 * nrt->duration;
  bool found_odd = false;
  _NrtWhenChange *before_last = nullptr;
  _NrtWhenChange *last = head;
  // Finds the last entry and its predecessor while checking the entries before the last for odd
  // counts. The last one is judged separately below, since an end entry may sit on an odd frame.
  // With a single entry, before_last stays null.
  for (; last->next; before_last = last, last = last->next) {
    if (odd(last->frameCount)) {
      dbgLog("nrtUWhen720e chg odd", last->frameCount, 0, __LINE__);
      found_odd = true;
    }
  }
  const bool last_at_end = odd_duration && last->frameCount == full;
  // If the last entry lies at or past the end of the clip, the whole table is dropped and the
  // result is still META_OK. The exception is an odd duration: with 101 frames full is 100, and
  // frame 100 is still part of the clip.
  if (last->frameCount >= full && !last_at_end) {
    nrtFreeChgTable(nrt, table);
    return META_OK;
  }
  // An odd last entry is accepted only as the end mark on the clip's last frame. With full 100, an
  // end entry at 99 falls on pair 49; any other odd position leaves the table in frames.
  const bool last_ok = !odd(last->frameCount) || (last->frameCount == full - 1 && last->status == NRT_WHEN_END);
  if (found_odd || !last_ok) {
    table->pair_codable = META_BOOL_FALSE;
    return META_WARNING;
  }
  for (auto *e = head; e; e = e->next) e->frameCount /= 2;
  // Plain halving would give 100 / 2 = 50, one past the last pair of a 50-pair clip, so the entry
  // is put on pair 49.
  if (last_at_end) last->frameCount = nrt->duration - 1;
  // Two entries may now share a pair: 98 and 99 both become 49. The earlier one takes over the end
  // status and the last is freed, so one entry is left per pair.
  if (before_last && before_last->frameCount == last->frameCount) {
    before_last->status = NRT_WHEN_END;
    nrtFreeWhenChg(table, before_last, last);
    dbgLog("nrtUWhen720e del last chg", before_last->frameCount, 0, __LINE__);
  }
  table->pair_codable = META_BOOL_TRUE;
  return META_OK;
}

// The four UMID tables with pair 2 (or 1 for a rate without pairs): 0, -30004, or -30001.
// odd_duration as for transWhen.
int32_t transUmidTables(_NrtMeta *nrt, _MetaBool pair, bool odd_duration = false) {
  // All four conversions run before any result is looked at, so an error in one does not keep the
  // others from changing their tables.
  const int32_t results[] = {nrt720pTransUBasic(nrt, pair), transWhen(nrt, pair, odd_duration),
                             nrt720pTransUWhere(nrt, pair), nrt720pTransUWho(nrt, pair)};
  int32_t result = META_OK;
  // A warning is remembered and the loop goes on. Any other error ends it with META_FAIL, so a
  // failure outranks a warning wherever it occurs.
  for (const int32_t r : results) {
    if (r == META_WARNING) {
      result = META_WARNING;
    } else if (r != META_OK) {
      errLog("nrt720pTransChgTbls error", static_cast<unsigned long>(-r), 0, __LINE__);
      return META_FAIL;
    }
  }
  return result;
}

// A rate without pairs: the LTC table is in the record's form unless it has half steps.
int32_t markUnpaired(_NrtMeta *nrt) {
  int32_t result = META_OK;
  if (nrt->ltc_table.half_step == META_BOOL_TRUE) {
    nrt->ltc_table.pair_codable = META_BOOL_FALSE;
    dbgLog("nrtLtc720e halfS true", 0, 0, __LINE__);
    result = META_WARNING;
  } else {
    nrt->ltc_table.pair_codable = META_BOOL_TRUE;
  }
  // With META_BOOL_FALSE the UMID steps only set pair_codable and change no counts. The KLV table
  // is not touched on this path.
  const int32_t umid = transUmidTables(nrt, META_BOOL_FALSE);
  return umid != META_OK ? umid : result;
}

// -30202 for a pairing rate, 0 for another valid one, -30001 (logged) for an invalid rate.
int32_t pairingRate(_MetaFps fps) {
  const int32_t r = idxIsExec720pEncodeFps(fps);
  if (r == META_INVALIDARG) {
    errLog("idxIsExec720pEncodeFps error", static_cast<unsigned long>(fps), 0, __LINE__);
    return META_FAIL;
  }
  return r;
}

// A null record, an invalid rate or a rate without pairs settles the conversion: true with its
// result.
bool settledWithoutPairs(_NrtMeta *nrt, _MetaFps fps, int32_t *result) {
  if (!nrt) {
    errLog("invld par.", 0, 0, __LINE__);
    *result = META_INVALIDARG;
    return true;
  }
  const int32_t rate = pairingRate(fps);
  // False sends the caller on to the real pairing, and *result is then left as the caller set it.
  if (rate == META_FRAME_PAIR) return false;
  *result = rate == META_FAIL ? META_FAIL : markUnpaired(nrt);
  return true;
}

// Key frame: dropped when odd (or at the full duration when drop_full), else halved.
bool pairKeyframe(_NrtMeta *nrt, uint32_t full, bool drop_full) {
  // Returns false only when a key frame was dropped, which the callers turn into a warning. A
  // record without a key frame counts as fine.
  if (!nrt->keyframe) return true;
  const uint32_t key = *nrt->keyframe;
  // A key frame at full would halve to the new duration, one past the last pair, which is why
  // drop_full removes it.
  if (odd(key) || (drop_full && key == full)) {
    dbgLog("nrt720e keyfrm odd", key, 0, __LINE__);
    nrtMemFree(nrt->keyframe);
    nrt->keyframe = nullptr;
    return false;
  }
  *nrt->keyframe = key / 2;
  return true;
}

// When the entry before the last now shares its pair, it takes "end" and the last goes.
void mergeLastLtc(_NrtLtcChgTable &table) {
  _NrtLtcChange *last = table.last;
  // Runs after halving, when entries at frames 98 and 99 have both become 49. A table with a
  // single entry has no predecessor and is left alone.
  if (last && last->prev && last->prev->frameCount == last->frameCount) {
    last->prev->status = NRT_TIME_END;
    nrtFreeLtcChg(&table, last);
    // Reads table.last again because the local pointer refers to the entry just freed.
    dbgLog("nrtLtc720e del last chg", table.last ? table.last->frameCount : 0, 0, __LINE__);
  }
}

// Expects even counts, since the division would silently move an odd one. Both callers make sure
// of that first.
void halveKlv(_NrtChgTable *table) {
  for (auto *e = static_cast<_NrtKlvChange *>(table->change); e; e = e->next) e->frameCount /= 2;
  table->pair_codable = META_BOOL_TRUE;
}

int32_t recountMarks(_NrtMeta *nrt) {
  if (nrtSetNumOfEm(nrt) != META_OK) {
    errLog("nrtSetNumOfEm error", 0, 0, __LINE__);
    return META_FAIL;
  }
  return META_OK;
}

// Strict KLV pairing: with a packet at an odd frame the table stays in plain counts, written as
// it stands, as the LTC and UMID tables are; its essence marks are kept. True when paired.
bool pairKlvStrict(_NrtMeta *nrt) {
  _NrtChgTable *table = nrt->klv_pack;
  if (!table) return true;
  // The whole table is checked before halveKlv changes anything, so a refused table keeps all its
  // original counts.
  for (auto *e = static_cast<_NrtKlvChange *>(table->change); e; e = e->next) {
    if (!odd(e->frameCount)) continue;
    dbgLog("nrtKlv720e chg odd", e->frameCount, 0, __LINE__);
    table->pair_codable = META_BOOL_FALSE;
    return false;
  }
  halveKlv(table);
  return true;
}

// Tolerant KLV pairing: packets at odd frames move to a free neighbouring even frame.
int32_t pairKlvMoving(_NrtMeta *nrt, uint32_t full) {
  // Walks the packets once, moving each group of packets that share an odd frame n to n + 1, else
  // to n - 1, else dropping it. With full 100, frames 2, 5, 8 become 2, 6, 8; frames 2, 5, 6
  // become 2, 4, 6; and in 4, 5, 6 the packet at 5 is freed because both neighbours are taken.
  _NrtChgTable *table = nrt->klv_pack;
  if (!table) return META_OK;
  _NrtKlvChange *prev = nullptr;
  bool placed_any = false;
  uint32_t highest = 0;
  auto *e = static_cast<_NrtKlvChange *>(table->change);
  while (e) {
    const uint32_t n = e->frameCount;
    if (!odd(n)) {
      // A packet at full would land one past the last pair. It is freed from here and the walk
      // ends, as the entry can no longer be followed.
      if (n == full) {
        nrtFreeKlvChgLst(table, prev, e);
        break;
      }
      // Remembers the highest even frame already in use, which decides below whether n - 1 is
      // still free.
      if (!placed_any || n > highest) highest = n;
      placed_any = true;
      prev = e;
      e = e->next;
      continue;
    }
    // Neighbouring packets with the same count are treated as one group, so they stay together or
    // go together.
    _NrtKlvChange *group_last = e;
    while (group_last->next && group_last->next->frameCount == n) group_last = group_last->next;
    const _NrtKlvChange *later = group_last->next;
    while (later && later->frameCount <= n) later = later->next;
    uint32_t target;
    // Frame n + 1 is free if the next higher packet is not on it. With no such packet, n + 1 only
    // has to lie inside the clip: 99 cannot move to 100 when full is 100, so 98 is tried next.
    if (later ? later->frameCount != n + 1 : n + 1 < full) {
      target = n + 1;
    } else if (!placed_any || highest < n - 1) {
      target = n - 1;
    } else {
      _NrtKlvChange *after = group_last->next;
      // Frees the group one packet at a time. The next link is read before each free, and prev
      // stays put because it remains the predecessor of whatever follows.
      for (_NrtKlvChange *victim = e; victim != after;) {
        _NrtKlvChange *next = victim->next;
        nrtFreeKlvChg(table, prev, victim);
        victim = next;
      }
      e = after;
      continue;
    }
    // The target goes to every packet up to and including group_last, so the test comes after the
    // assignment.
    for (_NrtKlvChange *x = e;; x = x->next) {
      x->frameCount = target;
      if (x == group_last) break;
    }
    if (!placed_any || target > highest) highest = target;
    placed_any = true;
    prev = group_last;
    e = group_last->next;
  }
  halveKlv(table);
  // Packets may have been moved or freed, so the essence marks are counted again. The strict
  // variant only halves and skips this.
  return recountMarks(nrt);
}

// Checks of the LTC table before anything changes: -30001 (logged) for a table that cannot be
// paired at all; *odd_inner tells whether an entry before the last sits at an odd frame.
int32_t checkLtcForPairing(const _NrtLtcChgTable &table, uint32_t last_min, uint32_t last_max, bool strict,
                           bool *odd_inner) {
  *odd_inner = false;
  if (!table.ltc || !table.last) {
    errLog("ltc last not END.", 0, 0, __LINE__);
    return META_FAIL;
  }
  // Walks up to the last entry but leaves it out, since the end entry normally sits on an odd
  // frame: 99 in a 100-frame clip.
  for (const _NrtLtcChange *e = table.ltc; e != table.last; e = e->next) {
    if (odd(e->frameCount)) {
      dbgLog("nrtLtc720e chg odd", e->frameCount, 0, __LINE__);
      *odd_inner = true;
      // In strict mode one odd entry already rules out pairing. The table will be left as it is,
      // so the checks of the last entry are skipped. The tolerant caller moves odd entries and
      // still needs those checks.
      if (strict) return META_OK;
      break;
    }
  }
  if (table.last->status != NRT_TIME_END) {
    errLog("ltc last not END.", static_cast<unsigned long>(table.last->status), 0, __LINE__);
    return META_FAIL;
  }
  // The strict caller allows only d - 1, so 99 for 100 frames. The tolerant one allows 2h - 1 to
  // 2h, so 99 or 100 for a clip of 100 or 101 frames.
  if (table.last->frameCount < last_min || table.last->frameCount > last_max) {
    errLog(strict ? "ltc last not dur-1." : "framecount of last ltc is not dur-1.", table.last->frameCount, last_min,
           __LINE__);
    return META_FAIL;
  }
  return META_OK;
}

}  // namespace

extern "C" {

// The public UMID steps expect the record's duration to be halved already when pair is
// META_BOOL_TRUE, because they take twice that value as the clip's end.
int32_t nrt720pTransUBasic(_NrtMeta *nrt, _MetaBool pair) {
  return transTrigger<_NrtBasicChange>(nrt, &_NrtMeta::umid_basic, pair, nrtFreeBasicChg, "nrtUBas720e chg odd");
}

int32_t nrt720pTransUWhen(_NrtMeta *nrt, _MetaBool pair) { return transWhen(nrt, pair); }

int32_t nrt720pTransUWhere(_NrtMeta *nrt, _MetaBool pair) {
  return transTrigger<_NrtWreWhoChange>(nrt, &_NrtMeta::umid_where, pair, nrtFreeWreWhoChg, "nrtUWhere720e chg odd");
}

int32_t nrt720pTransUWho(_NrtMeta *nrt, _MetaBool pair) {
  return transTrigger<_NrtWreWhoChange>(nrt, &_NrtMeta::umid_who, pair, nrtFreeWreWhoChg, "nrtUWho720e chg odd");
}

// Strict conversion to pairs: entries are halved or left in frames, not moved to another pair. A
// table with an odd change keeps its counts and has pair_codable set to false, which yields
// META_WARNING. Each table is decided separately, so one record can hold both forms, and readers
// must check the flag of each table.
int32_t nrt720pEncodeFrame(_NrtMeta *nrt, _MetaFps fps) {
  int32_t settled = META_OK;
  if (settledWithoutPairs(nrt, fps, &settled)) return settled;
  const uint32_t d = nrt->duration;
  if (odd(d)) {
    dbgLog("nrt720e dur odd", d, 0, __LINE__);
    return META_EQUIP_LMT;
  }
  _NrtLtcChgTable &ltc = nrt->ltc_table;
  const bool half = ltc.half_step == META_BOOL_TRUE;
  bool ltc_odd = false;
  // Checked before the duration or any count is changed, so this failure leaves the record as it
  // was.
  if (half && checkLtcForPairing(ltc, d - 1, d - 1, true, &ltc_odd) != META_OK) return META_FAIL;
  bool warn = false;
  // Has to come before the UMID tables are converted, because they derive the full length from the
  // halved duration.
  nrt->duration = d / 2;
  if (!pairKeyframe(nrt, d, false)) warn = true;
  if (!half) {
    ltc.pair_codable = META_BOOL_FALSE;
    dbgLog("nrtLtc720e halfS false", 0, 0, __LINE__);
    warn = true;
  } else if (ltc_odd) {
    ltc.pair_codable = META_BOOL_FALSE;
    warn = true;
  } else {
    for (_NrtLtcChange *e = ltc.ltc; e != ltc.last; e = e->next) e->frameCount /= 2;
    // The last entry is set to the last pair: with d = 100, 98 / 2 = 49. Its old count was odd,
    // which is why the loop above leaves it out.
    ltc.last->frameCount = (d - 2) / 2;
    ltc.last->tc &= kLastPhaseMask;
    mergeLastLtc(ltc);
    ltc.pair_codable = META_BOOL_TRUE;
  }
  const int32_t umid = transUmidTables(nrt, META_BOOL_TRUE);
  if (umid == META_FAIL) return META_FAIL;
  if (umid == META_WARNING) warn = true;
  if (!pairKlvStrict(nrt)) warn = true;
  return warn ? META_WARNING : META_OK;
}

// Tolerant conversion to pairs. It accepts an odd duration by cutting it to whole pairs, and moves
// or drops LTC and KLV entries on odd frames instead of giving up on the table. The UMID tables
// still follow the strict rules, apart from the end entry of an odd-length clip.
int32_t nrt720pExEncodeFrame(_NrtMeta *nrt, _MetaFps fps) {
  int32_t settled = META_OK;
  if (settledWithoutPairs(nrt, fps, &settled)) return settled;
  const uint32_t d = nrt->duration;
  _NrtLtcChgTable &ltc = nrt->ltc_table;
  const bool half = ltc.half_step == META_BOOL_TRUE;
  // With fewer than two frames h would be 0, and h - 1 further down would wrap around as an
  // unsigned value.
  if (d < 2) {
    errLog("duration is less than 2frame.", d, 0, __LINE__);
    return META_FAIL;
  }
  if (odd(d) && !half) {
    errLog("tcFps : fps : .", ltc.tcfps, static_cast<unsigned long>(fps), __LINE__);
    return META_FAIL;
  }
  // Rounds down, so both 100 and 101 frames give 50 pairs. From here on 2 * h stands for the
  // clip's even length.
  const uint32_t h = d / 2;
  bool unused = false;
  if (half && checkLtcForPairing(ltc, 2 * h - 1, 2 * h, false, &unused) != META_OK) return META_FAIL;
  bool warn = false;
  nrt->duration = h;
  if (!pairKeyframe(nrt, 2 * h, true)) warn = true;
  if (half) {
    const int32_t base = static_cast<int32_t>(ltc.tcfps);
    // Holds the even frame most recently occupied by an entry. Starting at 0 makes an entry at
    // frame 1 treat frame 0 as taken.
    uint32_t m = 0;
    for (_NrtLtcChange *e = ltc.ltc; e && e != ltc.last;) {
      // Read up front because the entry may be freed below.
      _NrtLtcChange *next = e->next;
      const uint32_t n = e->frameCount;
      if (!odd(n)) {
        e->frameCount = n / 2;
        m = n;
      } else if (m == n - 1) {
        if (next && next->frameCount == n + 1) {
          nrtFreeLtcChg(&ltc, e);
        } else {
          e->frameCount = (n + 1) / 2;
          e->tc = meta720pGetAftLtc(e->tc, base);
          m = n + 1;
        }
      } else {
        // Frame n - 1 is free, so the entry moves back and its timecode is taken through
        // meta720pGetPrevLtc to match. In the example 4, 5, 9 the entry at 9 goes to 8, which is
        // pair 4.
        e->frameCount = (n - 1) / 2;
        e->tc = meta720pGetPrevLtc(e->tc, base);
        m = n - 1;
      }
      e = next;
    }
    _NrtLtcChange *last = ltc.last;
    // The end entry moves to frame 2h - 2, the first frame of the last pair. From 2h that takes
    // two timecode steps, this one and the next; from 2h - 1 just the next one.
    if (last->frameCount == 2 * h) last->tc = meta720pGetPrevLtc(last->tc, base);
    last->tc = meta720pGetPrevLtc(last->tc, base);
    last->frameCount = h - 1;
    // A moved entry may have landed on the last pair too: with h = 50, frame 97 moved to 98 is
    // pair 49, the same as the end entry.
    mergeLastLtc(ltc);
    ltc.pair_codable = META_BOOL_TRUE;
  } else {
    ltc.pair_codable = META_BOOL_FALSE;
    dbgLog("nrtLtc720e halfS false", 0, 0, __LINE__);
    warn = true;
  }
  // Passes on whether a frame was cut off, so that a when entry at frame 2h is put on the last
  // pair instead of having its table dropped.
  const int32_t umid = transUmidTables(nrt, META_BOOL_TRUE, odd(d));
  if (umid == META_FAIL) return META_FAIL;
  if (umid == META_WARNING) warn = true;
  if (pairKlvMoving(nrt, 2 * h) != META_OK) return META_FAIL;
  return warn ? META_WARNING : META_OK;
}

// Turns pairs back into frames, table by table, and only where pair_codable says the counts are in
// pairs. What the conversion to pairs dropped or rounded does not come back: 101 frames became 50
// pairs and return as 100.
int32_t nrt720pDecodeFrame(_NrtMeta *nrt, _MetaFps fps) {
  if (!nrt) {
    errLog("invld par.", 0, 0, __LINE__);
    return META_INVALIDARG;
  }
  const int32_t rate = idxIsExec720pEncodeFps(fps);
  if (rate == META_INVALIDARG) {
    errLog("error", static_cast<unsigned long>(fps), 0, __LINE__);
    return META_FAIL;
  }
  // A valid rate without pairs has nothing to restore, so not even the flags are changed.
  if (rate != META_FRAME_PAIR) return META_OK;
  _NrtLtcChgTable &ltc = nrt->ltc_table;
  const bool ltc_paired = ltc.pair_codable == META_BOOL_TRUE;
  if (ltc_paired && !ltc.last) {
    errLog("nrt720pRestoreLtc error", 0, 0, __LINE__);
    return META_FAIL;
  }
  // A table ending at pair 0 gets its end entry back on frame 1: both entries are made before
  // anything changes, so a failure leaves the record as it was.
  _NrtChgTable *when_table = nrt->umid_when;
  // Nulling the pointer makes the later when steps skip a table that is still in frames.
  if (when_table && when_table->pair_codable != META_BOOL_TRUE) when_table = nullptr;
  auto *when_last = when_table ? static_cast<_NrtWhenChange *>(when_table->last) : nullptr;
  _NrtWhenChange *when_added = nullptr;
  // The allocation runs only when the end entry sits on pair 0. That single entry has to cover
  // frames 0 and 1 again, which takes a second entry.
  if (when_last && when_last->status == NRT_WHEN_END && when_last->frameCount == 0 &&
      (nrtAllocWhenChg(when_table, when_last, &when_added) != META_OK || !when_added)) {
    errLog("nrtAllocWhenChg error", 0, 0, __LINE__);
    errLog("nrt720pRestoreUWhenFrmCnt error", 0, 0, __LINE__);
    errLog("nrt720pRestoreUWhen error", 0, 0, __LINE__);
    errLog("nrt720pRestoreChgTbls error", 0, 0, __LINE__);
    return META_FAIL;
  }
  _NrtLtcChange *ltc_last = ltc.last;
  _NrtLtcChange *ltc_added = nullptr;
  if (ltc_paired && ltc_last->frameCount == 0 &&
      (nrtAllocLtcChg(&ltc, ltc_last, &ltc_added) != META_OK || !ltc_added)) {
    // Takes back the when entry made just above, since no count has been changed yet.
    if (when_added) nrtFreeWhenChg(when_table, when_last, when_added);
    errLog("nrt720pRestoreLtcFrmCnt mem over.", 0, 0, __LINE__);
    errLog("nrt720pRestoreLtcFrmCnt error", 0, 0, __LINE__);
    errLog("nrt720pRestoreLtc error", 0, 0, __LINE__);
    errLog("nrt720pRestoreChgTbls error", 0, 0, __LINE__);
    return META_FAIL;
  }
  nrt->duration *= 2;
  if (nrt->keyframe) *nrt->keyframe *= 2;
  if (ltc_paired) {
    // Stops at the old last entry, saved before the extra one was added. That entry needs its own
    // rule.
    for (_NrtLtcChange *e = ltc.ltc; e != ltc_last; e = e->next) e->frameCount *= 2;
    _NrtLtcChange *last = ltc_last;
    if (last->frameCount > 0) {
      // The end mark belongs on the second frame of its pair, so pair 49 becomes frame 99 instead
      // of 98.
      last->frameCount = 2 * last->frameCount + 1;
    } else {
      _NrtLtcChange *added = ltc_added;
      // An end mark on pair 0 is split: the old entry stays at frame 0 as an increment and the
      // added one becomes the end at frame 1.
      last->status = NRT_TIME_INCREMENT;
      added->frameCount = 1;
      added->status = NRT_TIME_END;
      added->tc = last->tc;
      dbgLog("nrtLtc720e add last chg", 0, 0, __LINE__);
      last = added;
    }
    // In both branches the end entry now lies one frame after the first frame of its pair, and its
    // timecode moves on to match.
    last->tc = meta720pGetAftLtc(last->tc, static_cast<int32_t>(ltc.tcfps));
    // Together these flags put the table back in the form the conversions to pairs accept, and a
    // second restore skips it.
    ltc.half_step = META_BOOL_TRUE;
    ltc.pair_codable = META_BOOL_FALSE;
  }
  if (_NrtChgTable *t = nrt->umid_basic; t && t->pair_codable == META_BOOL_TRUE) {
    for (auto *e = static_cast<_NrtBasicChange *>(t->change); e; e = e->next) e->frameCount *= 2;
    t->pair_codable = META_BOOL_FALSE;
  }
  if (_NrtChgTable *t = when_table) {
    // The added entry is left out because the branch for pair 0 fills it in completely.
    for (auto *e = static_cast<_NrtWhenChange *>(t->change); e && e != when_added; e = e->next) {
      if (e != when_last) {
        e->frameCount *= 2;
        continue;
      }
      // A last entry that is not an end mark is an ordinary change and goes back to the first
      // frame of its pair.
      if (e->status != NRT_WHEN_END) {
        e->frameCount *= 2;
      } else if (e->frameCount > 0) {
        e->frameCount = 2 * e->frameCount + 1;
      } else {
        // Mirrors the LTC case: frame 0 becomes an increment, and the added end entry at frame 1
        // repeats its value.
        e->status = NRT_WHEN_INCREMENT;
        when_added->frameCount = 1;
        when_added->status = NRT_WHEN_END;
        for (int i = 0; i < 8; ++i) when_added->value[i] = e->value[i];
      }
    }
    t->pair_codable = META_BOOL_FALSE;
  }
  for (_NrtChgTable *t : {nrt->umid_where, nrt->umid_who}) {
    // Skips absent tables and those still in frames, whose counts would otherwise be doubled by
    // mistake.
    if (!t || t->pair_codable != META_BOOL_TRUE) continue;
    for (auto *e = static_cast<_NrtWreWhoChange *>(t->change); e; e = e->next) e->frameCount *= 2;
    t->pair_codable = META_BOOL_FALSE;
  }
  // The KLV table too is doubled only while paired, so a second restore leaves it alone.
  if (_NrtChgTable *t = nrt->klv_pack; t && t->pair_codable == META_BOOL_TRUE) {
    for (auto *e = static_cast<_NrtKlvChange *>(t->change); e; e = e->next) e->frameCount *= 2;
    t->pair_codable = META_BOOL_FALSE;
  }
  return META_OK;
}

}  // extern "C"
