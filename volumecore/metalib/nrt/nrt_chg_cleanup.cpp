// Clean-up of edited change tables: entries after OVER, NONE entries without a START before
// them, repeated statuses, and KLV packets that share a frame.
#include "metalib/meta_platform.h"
#include "nrt/nrt_detect.h"
#include "nrt/nrt_em.h"

namespace {

// Edits the change lists of a record in place until their statuses form a sensible sequence. The
// body-UMID fixes first cut what follows an OVER entry, then drop entries that say nothing new,
// and last release a table that ended up empty. For KLV packets, nrtMoveSameFrameKlv spreads
// packets that share a frame over the neighbouring frames and then calls nrtOrderKlvChg. LTC
// entries carry a link to their predecessor; for the other lists the loops track it themselves,
// because the delete calls need it.
constexpr const char *kUnit = "nrt_ltcchgpnt";

void logError(const char *text, int line) { _metacErrWriteLog(text, 0, 0, 0, kUnit, line); }

template <typename Entry>
Entry *firstOf(_NrtChgTable *table) {
  // The list is untyped, so Entry must be the type this table really holds; nothing here checks
  // it.
  return static_cast<Entry *>(table->change);
}

// Frees every entry after the first one with the status over.
template <typename Entry, typename FreeList>
void cutAfterOver(_NrtChgTable *table, int32_t over, FreeList freeList) {
  for (Entry *entry = firstOf<Entry>(table); entry; entry = entry->next) {
    if (entry->status != over) continue;
    // The OVER entry itself stays and becomes the tail. The walk must end here, since the entries
    // behind it are gone.
    if (entry->next) freeList(table, entry, entry->next);
    return;
  }
}

// A NONE entry survives only right after a START entry. False when a deletion failed.
template <typename Entry, typename Free>
bool keepNoneAfterStart(_NrtChgTable *table, int32_t none, int32_t start, Free freeOne) {
  Entry *prev = nullptr;
  Entry *entry = firstOf<Entry>(table);
  while (entry) {
    // Read before the entry may be freed.
    Entry *next = entry->next;
    if (entry->status == none && !(prev && prev->status == start)) {
      if (freeOne(table, prev, entry) != META_OK) return false;
    } else {
      // Advances over kept entries only. In START, NONE, NONE the second NONE is judged against
      // the first one and deleted; a NONE at the head has no predecessor and goes too.
      prev = entry;
    }
    entry = next;
  }
  return true;
}

void freeIfEmpty(_NrtMeta *nrt, _NrtChgTable *table) {
  // The table may be freed here, so callers must not touch it afterwards.
  if (table->size == 0 || !table->change) nrtFreeChgTable(nrt, table);
}

// A run of KLV packets on one frame and whether its neighbouring frames hold packets.
struct SameFrameGroup {
  uint32_t frame;
  bool beforeTaken;
  bool afterTaken;
};

}  // namespace

void nrtFixLtcChangeTable(_NrtMeta *nrt) {
  if (!nrt) {
    logError("parameter err", __LINE__);
    logError("param err.", __LINE__);
    return;
  }
  _NrtLtcChgTable *table = &nrt->ltc_table;
  _NrtLtcChange *over = table->ltc;
  while (over && over->status != NRT_TIME_OVER) over = over->next;
  if (over) {
    for (_NrtLtcChange *entry = over->next; entry;) {
      _NrtLtcChange *next = entry->next;
      // Behind the first OVER, entries with status END or OVER survive. A failed deletion is
      // logged and the walk goes on.
      if (entry->status != NRT_TIME_END && entry->status != NRT_TIME_OVER && nrtFreeLtcChg(table, entry) != META_OK) {
        logError("ltc free err.", __LINE__);
      }
      entry = next;
    }
  }
  // Starts at the second entry, so prev is not null inside the loop.
  for (_NrtLtcChange *entry = table->ltc ? table->ltc->next : nullptr; entry;) {
    _NrtLtcChange *next = entry->next;
    const _NrtLtcChange *prev = entry->prev;
    // A repeated status is dropped only if bits 30 and 6 of the two time codes also agree; a
    // change in either bit keeps the entry.
    if (entry->status == prev->status && ((entry->tc ^ prev->tc) & 0x40000040u) == 0 &&
        nrtFreeLtcChg(table, entry) != META_OK) {
      logError("ltc free err.", __LINE__);
    }
    entry = next;
  }
}

void nrtFixUmidBasicChangeTable(_NrtMeta *nrt) {
  if (!nrt) {
    logError("parameter err", __LINE__);
    return;
  }
  _NrtChgTable *table = nrt->umid_basic;
  if (!table) return;
  cutAfterOver<_NrtBasicChange>(table, NRT_TRIGGER_OVER, nrtFreeBasicChgLst);
  if (!keepNoneAfterStart<_NrtBasicChange>(table, NRT_TRIGGER_NONE, NRT_TRIGGER_START, nrtFreeBasicChg)) {
    logError("nrtFreeUmidBasic err.", __LINE__);
  }
  freeIfEmpty(nrt, table);
}

void nrtFixUmidWhenChangeTable(_NrtMeta *nrt) {
  if (!nrt) {
    logError("parameter err", __LINE__);
    logError("param err.", __LINE__);
    return;
  }
  _NrtChgTable *table = nrt->umid_when;
  if (!table) return;
  cutAfterOver<_NrtWhenChange>(table, NRT_WHEN_OVER, nrtFreeWhenChgLst);
  _NrtWhenChange *head = firstOf<_NrtWhenChange>(table);
  if (head && head->status == NRT_WHEN_NONE) nrtFreeWhenChg(table, nullptr, head);
  // The head is fetched again, as the deletion above may have replaced it.
  _NrtWhenChange *prev = firstOf<_NrtWhenChange>(table);
  while (prev && prev->next) {
    _NrtWhenChange *entry = prev->next;
    // prev stays put after a deletion, so a run of equal statuses shrinks to its first entry.
    // Irregular entries are exempt and may repeat.
    if (entry->status == prev->status && entry->status != NRT_WHEN_IRREGULAR) {
      // Has to leave the loop: prev would not move and the same entry would be tried again without
      // end.
      if (nrtFreeWhenChg(table, prev, entry) != META_OK) break;
    } else {
      prev = entry;
    }
  }
  freeIfEmpty(nrt, table);
}

void nrtFixUmidWreWhoChangeTable(_NrtMeta *nrt, _NrtWreWhoType kind) {
  if (!nrt) {
    logError("parameter err", __LINE__);
    logError("parameter err", __LINE__);
    return;
  }
  _NrtChgTable *table = nrtGetWreWhoChgTable(nrt, kind);
  if (!table) return;
  cutAfterOver<_NrtWreWhoChange>(table, NRT_TRIGGER_OVER, nrtFreeWreWhoChgLst);
  if (!keepNoneAfterStart<_NrtWreWhoChange>(table, NRT_TRIGGER_NONE, NRT_TRIGGER_START, nrtFreeWreWhoChg)) {
    logError("nrtFreeUmidWreWho err.", __LINE__);
    // The table is kept as it is after a failed deletion, even if empty.
    return;
  }
  freeIfEmpty(nrt, table);
}

void nrtOrderKlvChg(_NrtMeta *nrt) {
  if (!nrt || !nrt->klv_pack) return;
  if (!keepNoneAfterStart<_NrtKlvChange>(nrt->klv_pack, NRT_KLV_NONE, NRT_KLV_START, nrtFreeKlvChg)) {
    _metacDbgMonPrintf(kUnit, __LINE__, "nrtFreeKlvChg err!!\n");
    return;
  }
  // Done after the deletions, so it works on the entries that remain.
  nrtSetNumOfEm(nrt);
}

int32_t nrtMoveSameFrameKlv(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  _NrtChgTable *table = nrt->klv_pack;
  if (!table) return META_OK;
  _NrtKlvChange *before = nullptr;  // the entry before the current group
  _NrtKlvChange *first = firstOf<_NrtKlvChange>(table);
  while (first) {
    _NrtKlvChange *other = first->next;
    while (other && other->frameCount == first->frameCount) other = other->next;
    // A frame with a single packet needs no change. Grouping compares neighbours only, so the list
    // must be sorted by frame.
    if (first->next == other) {
      before = first;
      first = other;
      continue;
    }
    // There is no frame before 0 nor after the last frame number.
    const uint32_t frame = first->frameCount;
    // The tests for 0 and UINT32_MAX come first so that frame - 1 and frame + 1 cannot wrap. For
    // the last group the duration sets the bound: with 100 frames, nothing can move past 99.
    SameFrameGroup group{frame, frame == 0 || (before && before->frameCount == frame - 1),
                         frame == UINT32_MAX ||
                             (other ? other->frameCount == frame + 1
                                    : static_cast<int64_t>(frame) >= static_cast<int64_t>(nrt->duration) - 1)};
    _NrtKlvChange *prev = first;  // the last entry of the group that stays in place
    _NrtKlvChange *entry = first->next;
    while (entry != other) {
      _NrtKlvChange *next = entry->next;
      int32_t result = META_OK;
      // The second packet goes to the next frame, the third to the previous one and further ones
      // are deleted. Frames 5, 5, 5, 9 become 4, 5, 6, 9.
      if (!group.afterTaken) {
        entry->frameCount = frame + 1;
        group.afterTaken = true;
        prev = entry;
      } else if (!group.beforeTaken) {
        entry->frameCount = frame - 1;
        // Relinks the entry behind before, since its new frame precedes the whole group; a null
        // before means the group starts the list.
        result = nrtMoveKlvChg(table, prev, entry, before);
        before = entry;
        group.beforeTaken = true;
      } else {
        result = nrtFreeKlvChg(table, prev, entry);
      }
      if (result != META_OK) return META_FAIL;
      entry = next;
    }
    // The last entry left in place may now sit on frame + 1, and the next group must see that
    // frame as taken.
    before = prev;
    first = other;
  }
  // Moving and deleting packets can part a NONE from its START, so the pairing is checked again. A
  // failure in there does not change the result.
  nrtOrderKlvChg(nrt);
  return META_OK;
}
