// Change-point thinning: each change table of a record cut to one change point a second of the
// clip (at most 10,800), the KLV packet table to three more, and KLV entries beyond the clip removed.
#include "nrt/nrt_del_chg.h"

#include <cstring>

#include "metalib/meta_platform.h"
#include "nrt/nrt_em.h"

namespace {

// Shortens the linked change lists of one record so that their length follows the clip's duration.
// nrtDelExcessChgPoint derives one limit from duration and frame base, passes the LTC table to
// nrtDelLTCChgPoint first and goes on to the UMID and KLV tables only if that did not fail. There
// entryAt finds the entry that will become the last, its status is adjusted, and freeExcess
// releases the rest through the freeAfter overload for its type.
constexpr const char *kUnit = "nrt_del_chg";

bool allFF(const unsigned char *bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != 0xff) return false;
  }
  return true;
}

// Frees every entry after kept; kept becomes the last entry.
int32_t freeAfter(_NrtChgTable *t, _NrtBasicChange *kept) { return nrtFreeBasicChgLst(t, kept, kept->next); }
int32_t freeAfter(_NrtChgTable *t, _NrtWhenChange *kept) { return nrtFreeWhenChgLst(t, kept, kept->next); }
int32_t freeAfter(_NrtChgTable *t, _NrtWreWhoChange *kept) { return nrtFreeWreWhoChgLst(t, kept, kept->next); }
int32_t freeAfter(_NrtChgTable *t, _NrtKlvChange *kept) { return nrtFreeKlvChgLst(t, kept, kept->next); }

// The keep-th entry of a table, or its last when it holds fewer.
template <typename Entry>
Entry *entryAt(const _NrtChgTable *table, uint32_t keep) {
  auto *kept = static_cast<Entry *>(table->change);
  // Counting starts at 1, so keep 0 and keep 1 both give the first entry. With keep 3 and five
  // entries the loop steps twice and stops at the third.
  for (uint32_t i = 1; kept && kept->next && i < keep; ++i) kept = kept->next;
  return kept;
}

// Frees the entries after kept: cut (the table's result), or -30002 when the free fails.
template <typename Entry>
int32_t freeExcess(_NrtChgTable *table, Entry *kept, int32_t cut) {
  const int32_t freed = freeAfter(table, kept);
  if (freed != META_OK) {
    _metacErrWriteLog("error", static_cast<unsigned long>(freed), static_cast<unsigned long>(table->type), 0, kUnit,
                      __LINE__);
    _metacErrWriteLog("error", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  _metacDbgWriteLog("delchg:Chg deleted", static_cast<unsigned long>(cut), 0, 0, 0, 0, kUnit, __LINE__);
  return cut;
}

// Keeps the first keep entries (keep >= 1) of a UMID table: 0, -30202 cut, -30002 a failed free.
template <typename Entry>
int32_t cutUmidTable(_NrtChgTable *table, uint32_t keep, int32_t none, int32_t over) {
  Entry *kept = entryAt<Entry>(table, keep);
  if (!kept) return META_OK;
  const bool empty = allFF(kept->value, sizeof kept->value);
  if (!kept->next) {
    // An entry can be OVER and still hold the 0xFF filler, since the writers choose the filler
    // before the limit changes the status. With nothing to cut, it goes back to none.
    if (kept->status != none && empty) kept->status = none;
    return META_OK;
  }
  // OVER on the new last entry tells that changes after it were dropped; an entry without a value
  // is none instead.
  if (kept->status != none) kept->status = empty ? none : over;
  return freeExcess(table, kept, META_CHGPOINT_DELETED);
}

int32_t cutKlvTable(_NrtChgTable *table, uint32_t keep) {
  auto *kept = entryAt<_NrtKlvChange>(table, keep);
  if (!kept) return META_OK;
  if (!kept->next) {
    if (kept->status == NRT_KLV_OVER && kept->key[0] == 0) kept->status = NRT_KLV_NONE;
    return META_OK;
  }
  if (kept->status != NRT_KLV_NONE) kept->status = NRT_KLV_OVER;
  return freeExcess(table, kept, META_EM_DELETED);
}

// KLV entries beyond the last frame of the clip: 0 none, -30204 removed, -30002 a failed free.
int32_t cutKlvBeyondClip(_NrtChgTable *table, uint32_t duration) {
  auto *last = static_cast<_NrtKlvChange *>(table->last);
  int32_t result = META_OK;
  // duration must not be 0, or duration - 1 would wrap; nrtDelExcessChgPoint rejects that earlier.
  // The test on last also ensures that the walk below meets an entry past the clip, so it needs no
  // null check.
  if (table->change && last && last->frameCount > duration - 1) {
    _NrtKlvChange *keep = nullptr;
    auto *from = static_cast<_NrtKlvChange *>(table->change);
    // For a duration of 100 and entries at 10, 99, 100 and 150, the walk stops at 100 with keep at
    // 99. If the first entry is already beyond the clip, keep stays null.
    while (from->frameCount <= duration - 1) {
      keep = from;
      from = from->next;
    }
    _metacDbgWriteLog("EM duration over", duration, from->frameCount, 0, 0, 0, kUnit, __LINE__);
    if (nrtFreeKlvChgLst(table, keep, from) != META_OK) {
      _metacErrWriteLog("error", 0, 0, 0, kUnit, __LINE__);
      return META_INVALIDARG;
    }
    result = META_EM_DELETED;
  }
  // Read again, as the removal above can have changed the last entry.
  last = static_cast<_NrtKlvChange *>(table->last);
  if (table->change && last && last->frameCount == duration - 1 && last->status == NRT_KLV_START)
    last->status = NRT_KLV_SPOT;
  return result;
}

}  // namespace

extern "C" {

int32_t nrtDelLTCChgPoint(_NrtMeta *nrt, uint32_t n, uint32_t duration) {
  if (!nrt) return META_INVALIDARG;
  _NrtLtcChgTable &table = nrt->ltc_table;
  if (table.size < 2 && !(table.size == 1 && duration == 1)) {
    _metacErrWriteLog("error", duration, table.size, 0, kUnit, __LINE__);
    return META_FAIL;
  }
  if (!table.last) {
    _metacErrWriteLog("error", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  // The cut moves the END data to an earlier entry, so the table must be closed by an END before
  // anything is changed.
  if (table.last->status != NRT_TIME_END) {
    _metacErrWriteLog("error", static_cast<unsigned long>(table.last->status), 0, 0, kUnit, __LINE__);
    return META_FAIL;
  }
  if (n <= 2) {
    if (table.size < 3) return META_OK;
    // A cut leaves at least three entries, the last two being OVER and END.
    n = 3;
  }
  if (table.size <= n) return META_OK;
  _NrtLtcChange *kept = table.ltc;
  for (uint32_t i = 1; kept && i < n; ++i) kept = kept->next;
  // A chain shorter than its size: nothing beyond the n-th entry to cut.
  if (!kept || !kept->next) return META_OK;
  const _NrtLtcChange *old_end = table.last;
  // With 8 entries and n = 5, the fourth becomes OVER and the fifth takes frame and time code from
  // the eighth and becomes END; six to eight are freed. The copy must come before the free,
  // because old_end lies in the freed part.
  if (kept->prev) kept->prev->status = NRT_TIME_OVER;
  kept->frameCount = old_end->frameCount;
  kept->tc = old_end->tc;
  kept->status = NRT_TIME_END;
  if (nrtFreeLtcChgLst(&table, kept->next) != META_OK) {
    _metacErrWriteLog("error", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  _metacDbgWriteLog("delchg:LTC Chg deleted", static_cast<unsigned long>(META_CHGPOINT_DELETED), 0, 0, 0, 0, kUnit,
                    __LINE__);
  return META_CHGPOINT_DELETED;
}

int32_t nrtDelExcessChgPoint(_NrtMeta *nrt, uint32_t limit) {
  if (!nrt) {
    _metacErrWriteLog("error nrt_meta null", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  if (nrt->duration == 0) {
    _metacErrWriteLog("error duration null", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  const uint32_t base = nrt->ltc_table.tcfps;
  if (base != 24 && base != 25 && base != 30) {
    _metacErrWriteLog("error", base, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  // Whole seconds only: 1000 frames at base 30 give 33, and a clip shorter than a second gives 0.
  uint32_t n = nrt->duration / base;
  if (n > NRT_CHG_POINT_MAX) n = NRT_CHG_POINT_MAX;
  if (n > limit) n = limit;

  const int32_t ltc = nrtDelLTCChgPoint(nrt, n, nrt->duration);
  if (ltc == META_FAIL || ltc == META_INVALIDARG) return ltc;

  int32_t umid = META_OK;
  // Kept apart from umid: a failing table ends the loop, yet the KLV trimming and the index update
  // after it still run.
  int32_t failure = META_OK;
  _NrtChgTable *const tables[] = {nrt->umid_basic, nrt->umid_when, nrt->umid_where, nrt->umid_who, nrt->klv_pack};
  for (_NrtChgTable *table : tables) {
    if (!table) continue;
    const bool klv = table->type == NRT_CHG_KLV;
    // cutUmidTable needs a keep of at least 1, whereas KLV may start from 0 because
    // NRT_EM_LIMIT_EXTRA is added to it.
    const uint32_t m = n != 0 ? n : (klv ? 0 : 1);
    if (table->size == 0) {
      const int32_t freed = nrtFreeChgTable(nrt, table);
      if (freed != META_OK) {
        _metacErrWriteLog("error", static_cast<unsigned long>(freed), 0, 0, kUnit, __LINE__);
        failure = freed;
        break;
      }
      continue;
    }
    int32_t cut = META_OK;
    switch (table->type) {
      case NRT_CHG_BASIC: cut = cutUmidTable<_NrtBasicChange>(table, m, NRT_TRIGGER_NONE, NRT_TRIGGER_OVER); break;
      case NRT_CHG_WHERE:
      case NRT_CHG_WHO: cut = cutUmidTable<_NrtWreWhoChange>(table, m, NRT_TRIGGER_NONE, NRT_TRIGGER_OVER); break;
      case NRT_CHG_WHEN:
        // A when table is not cut below two entries, even for a clip of one second or less.
        if (m <= 2) {
          if (table->size >= 3) cut = cutUmidTable<_NrtWhenChange>(table, 2, NRT_WHEN_NONE, NRT_WHEN_OVER);
        } else {
          cut = cutUmidTable<_NrtWhenChange>(table, m, NRT_WHEN_NONE, NRT_WHEN_OVER);
        }
        break;
      case NRT_CHG_KLV: cut = cutKlvTable(table, m + NRT_EM_LIMIT_EXTRA); break;
      default: break;
    }
    if (cut == META_INVALIDARG) {
      failure = cut;
      break;
    }
    // A KLV cut replaces an earlier change-point result; a change-point cut is noted only while
    // umid is still META_OK.
    if (cut == META_EM_DELETED) {
      _metacDbgWriteLog("delchg:EM deleted", static_cast<unsigned long>(cut), 0, 0, 0, 0, kUnit, __LINE__);
      umid = META_EM_DELETED;
    } else if (cut == META_CHGPOINT_DELETED && umid == META_OK) {
      umid = META_CHGPOINT_DELETED;
    }
  }
  int32_t result = ltc == META_CHGPOINT_DELETED && umid == META_OK ? META_CHGPOINT_DELETED : umid;

  if (nrt->klv_pack) {
    const int32_t beyond = cutKlvBeyondClip(nrt->klv_pack, nrt->duration);
    if (beyond != META_OK) result = beyond;
  }
  // Removed entries must not stay in the essence-mark index.
  nrtSetNumOfEm(nrt);
  return failure != META_OK ? failure : result;
}

}  // extern "C"
