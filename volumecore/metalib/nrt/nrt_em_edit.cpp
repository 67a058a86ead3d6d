// Essence-mark editing: shot marks and the recording-start mark, copies of marks from another
// table, moving a mark and deleting marks, never two marks on one frame.
#include <cstring>
#include <vector>

#include "nrt/nrt_copy.h"
#include "nrt/nrt_edit.h"
#include "nrt_edit_internal.h"
#include "nrt/nrt_detect.h"
#include "nrt/nrt_em.h"
#include "nrt/nrt_tc_calc.h"
#include "nrt_internal.h"

namespace {

constexpr const char *kUnit = "nrt_em_func";
constexpr uint32_t kRecStart = 0x1;
constexpr uint32_t kMaxWindow = 4 * 30 + 1;
constexpr int32_t kEmOver = META_OVER;
constexpr int32_t kNoFreeFrame = META_NOAREAFOUND;

void errLog(int line, const char *text, unsigned long a = 0, unsigned long b = 0, unsigned long c = 0) {
  nrt_edit::errLog(kUnit, line, text, a, b, c);
}
void dbgLog(int line, const char *text, unsigned long a = 0, unsigned long b = 0, unsigned long c = 0) {
  nrt_edit::dbgLog(kUnit, line, text, a, b, c);
}

bool validBase(uint32_t base) { return base == 24 || base == 25 || base == 30; }

// Entries the KLV table may hold: one mark a second of the clip (at most three hours) plus three.
uint32_t emLimit(const _NrtMeta *nrt) {
  const uint32_t seconds = nrt->duration / nrt->ltc_table.tcfps;
  return (seconds < 10800 ? seconds : 10800) + 3;
}

bool isShotMark(uint32_t kind) { return kind >= 0x80 && kind <= 0x10000 && (kind & (kind - 1)) == 0; }

_NrtKlvChange *head(const _NrtChgTable *table) { return static_cast<_NrtKlvChange *>(table->change); }

// The last entry before frame (null when none) and the first at or after it.
_NrtKlvChange *entryBefore(const _NrtChgTable *table, uint32_t frame, _NrtKlvChange **at_or_after) {
  _NrtKlvChange *before = nullptr;
  _NrtKlvChange *entry = head(table);
  while (entry && entry->frameCount < frame) {
    before = entry;
    entry = entry->next;
  }
  if (at_or_after) *at_or_after = entry;
  return before;
}

// A free frame near *frame within two seconds either side: from the wanted frame up, then down.
int32_t decideFrame(_NrtMeta *nrt, uint32_t *frame) {
  const _NrtChgTable *table = nrt->klv_pack;
  const uint32_t base = nrt->ltc_table.tcfps;
  if (!validBase(base) || nrt->duration == 0) return META_FAIL;
  const uint64_t wanted = *frame;
  const uint64_t lo = wanted > 2 * base ? wanted - 2 * base : 0;
  const uint64_t hi = wanted + 2 * base < nrt->duration ? wanted + 2 * base : nrt->duration - 1;
  if (lo > hi) return META_FAIL;
  bool taken[kMaxWindow] = {};
  auto takeUpTo = [&](uint64_t from, uint64_t to) {
    for (uint64_t f = from < lo ? lo : from; f <= to && f <= hi; ++f) taken[f - lo] = true;
  };
  const _NrtKlvChange *before = nullptr;
  bool inside = false;
  for (const _NrtKlvChange *entry = head(table); entry; entry = entry->next) {
    const uint64_t at = entry->frameCount;
    if (at < lo) {
      if (entry->status == NRT_KLV_OVER) return META_FAIL;
      before = entry;
      continue;
    }
    if (at > hi) break;
    if (!inside && before && before->status == NRT_KLV_START && at > lo) takeUpTo(lo, at - 1);
    inside = true;
    if (entry->status == NRT_KLV_OVER) {
      if (at == lo) return META_FAIL;
      takeUpTo(at, hi);
      break;
    }
    if (entry->status == NRT_KLV_START || entry->status == NRT_KLV_SPOT) taken[at - lo] = true;
    if (entry->status == NRT_KLV_START) {
      const _NrtKlvChange *next = entry->next;
      if (!next || next->frameCount > hi) takeUpTo(at + 1, hi);
      else if (next->frameCount > at) takeUpTo(at + 1, next->frameCount - 1);
    }
  }
  if (!inside && before && before->status == NRT_KLV_START) return META_FAIL;
  for (uint64_t f = wanted; f <= hi; ++f)
    if (f >= lo && !taken[f - lo]) return *frame = static_cast<uint32_t>(f), META_OK;
  for (uint64_t f = wanted <= hi ? wanted : hi + 1; f > lo;)
    if (!taken[--f - lo]) return *frame = static_cast<uint32_t>(f), META_OK;
  return META_FAIL;
}

// A new entry after before; an area whose first entry it now precedes takes it as first entry.
int32_t insertAfter(_NrtMeta *nrt, _NrtKlvChange *before, _NrtKlvChange **out) {
  const int32_t result = nrtAllocKlvChg(nrt->klv_pack, before, out);
  if (result != META_OK) return result;
  for (_NrtEmArea &area : nrt->em_area)
    if (area.entry && area.prev == before && area.entry == (*out)->next) area.entry = *out;
  return META_OK;
}

// True when every entry at frame right after before is a NONE entry (none at all included).
bool onlyNoneAt(const _NrtChgTable *table, const _NrtKlvChange *before, uint32_t frame) {
  for (const _NrtKlvChange *e = before ? before->next : head(table); e && e->frameCount == frame; e = e->next)
    if (e->status != NRT_KLV_NONE) return false;
  return true;
}

// Removes the NONE entries at frame right after before (the only entries a free frame may
// hold), then rebuilds the index so that it holds no released entry. With taken, the entries are
// only unlinked and handed there, for the caller to release or put back.
int32_t removeNoneAt(_NrtMeta *nrt, _NrtKlvChange *before, uint32_t frame,
                     std::vector<_NrtKlvChange *> *taken = nullptr) {
  _NrtChgTable *table = nrt->klv_pack;
  bool removed = false;
  int32_t result = META_OK;
  for (;;) {
    _NrtKlvChange *entry = before ? before->next : head(table);
    if (!entry || entry->frameCount != frame) break;
    if (entry->status != NRT_KLV_NONE) {
      result = META_FAIL;
      break;
    }
    if (taken) {
      (before ? before->next : reinterpret_cast<_NrtKlvChange *&>(table->change)) = entry->next;
      if (table->last == entry) table->last = before;
      --table->size;
      taken->push_back(entry);
    } else if (nrtFreeKlvChg(table, before, entry) != META_OK) {
      result = META_FAIL;
      break;
    }
    removed = true;
  }
  if (removed) nrtSetNumOfEm(nrt);
  return result;
}

// The packet table as a call was given it: fail() puts it back (the NONE entries the call took
// out included) and answers the result; keep() releases what the call took out.
class GivenPackets {
 public:
  explicit GivenPackets(_NrtMeta *nrt) : nrt_(nrt), given_(nrt, &_NrtMeta::klv_pack) {}
  std::vector<_NrtKlvChange *> *taken() { return &taken_; }
  int32_t fail(int32_t result) {
    given_.restore(taken_);
    taken_.clear();
    nrtSetNumOfEm(nrt_);
    return result;
  }
  void keep() {
    for (_NrtKlvChange *e : taken_) nrt_edit::release(e);
    taken_.clear();
  }

 private:
  _NrtMeta *nrt_;
  nrt_edit::GivenTable<_NrtKlvChange> given_;
  std::vector<_NrtKlvChange *> taken_;
};

// A NONE entry at frame after `after`, ending the START range before it there.
int32_t insertNone(_NrtMeta *nrt, _NrtKlvChange *after, uint32_t frame) {
  _NrtKlvChange *none = nullptr;
  const int32_t result = nrtAllocKlvChg(nrt->klv_pack, after, &none);
  if (result != META_OK) {
    errLog(__LINE__, "nrtAllocKlvChg error", static_cast<unsigned long>(result));
    nrtSetNumOfEm(nrt);
    return result;
  }
  none->frameCount = frame;
  none->status = NRT_KLV_NONE;
  return META_OK;
}

// Takes back a new entry that could not be filled, so no half-made mark stays in the table.
void dropNew(_NrtMeta *nrt, _NrtKlvChange *before, _NrtKlvChange *entry) {
  nrtFreeKlvChg(nrt->klv_pack, before, entry);
  if (!nrt->klv_pack->change) nrtFreeChgTable(nrt, nrt->klv_pack);
  nrtSetNumOfEm(nrt);
}

int32_t createTable(_NrtMeta *nrt, _NrtKlvChange **first) {
  int32_t result = nrtAllocChgTable(&nrt->klv_pack, NRT_CHG_KLV);
  if (result != META_OK) {
    errLog(__LINE__, "nrtAllocChgTable : memory over", static_cast<unsigned long>(result));
    return META_OUTOFMEMORY;
  }
  result = nrtAllocKlvChg(nrt->klv_pack, nullptr, first);
  if (result != META_OK) {
    errLog(__LINE__, "nrtAllocKlvChg : memory over", static_cast<unsigned long>(result));
    nrtFreeChgTable(nrt, nrt->klv_pack);
    return META_OUTOFMEMORY;
  }
  return META_OK;
}

// Copies a mark of another table into entry (SPOT at frame); -30001 for a value it cannot hold.
int32_t copyMark(_NrtKlvChange *entry, const _NrtKlvChange *source, uint32_t frame) {
  const int32_t result = metaCpyKlvChange(entry, source);
  entry->frameCount = frame;
  entry->status = NRT_KLV_SPOT;
  entry->reserved = 0;
  if (result == META_OUTOFMEMORY) errLog(__LINE__, "memory over.");
  return result;
}

// Deletes one matching mark (algorithm shared by the range and list deletions): a NONE entry
// that ended its range goes too; a mark that ends a START range becomes that range's NONE entry.
int32_t deleteMark(_NrtChgTable *table, _NrtKlvChange *prev, _NrtKlvChange *mark) {
  _NrtKlvChange *next = mark->next;
  if (next && next->status == NRT_KLV_NONE && nrtFreeKlvChg(table, mark, next) != META_OK) return META_FAIL;
  if (prev && prev->status == NRT_KLV_START) {
    std::memset(mark->key, 0, sizeof mark->key);
    mark->em_kind = 0;
    nrtMemFree(mark->len_val);
    mark->len_val = nullptr;
    mark->status = NRT_KLV_NONE;
  } else if (nrtFreeKlvChg(table, prev, mark) != META_OK) {
    return META_FAIL;
  }
  auto *last = static_cast<_NrtKlvChange *>(table->last);
  if (last && last->status == NRT_KLV_OVER) last->status = NRT_KLV_SPOT;
  return META_OK;
}

// Frees an emptied table and recounts the record.
int32_t finishDeletion(_NrtMeta *nrt) {
  int32_t result = META_OK;
  if (nrt->klv_pack && !nrt->klv_pack->change) result = nrtFreeChgTable(nrt, nrt->klv_pack);
  nrtSetNumOfEm(nrt);
  return result;
}

}  // namespace

extern "C" {

int32_t nrtDecideInputEmFrame(_NrtMeta *nrt, uint32_t *frame) {
  if (!nrt || !nrt->klv_pack || !frame) return META_FAIL;
  return decideFrame(nrt, frame);
}

int32_t nrtInputEmRead(_NrtMeta *nrt, uint32_t em_kind, uint32_t *frame) {
  if (!nrt || !frame || !isShotMark(em_kind)) {
    errLog(__LINE__, "par err", static_cast<unsigned long>(em_kind));
    return META_INVALIDARG;
  }
  dbgLog(__LINE__, "nrtptr = %p, em_type = %04x, frame = %d", reinterpret_cast<unsigned long>(nrt), em_kind, *frame);
  if (*frame >= nrt->duration) {
    errLog(__LINE__, "frame=%u, duration=%u", *frame, nrt->duration);
    return META_INVALIDARG;
  }
  int32_t result = META_OK;
  _NrtKlvChange *entry = nullptr;
  if (!nrt->klv_pack) {
    if ((result = createTable(nrt, &entry)) != META_OK) return result;
    if ((result = nrtSetNewEmInfo(nrt, entry, em_kind, *frame)) != META_OK) {
      errLog(__LINE__, "nrtSetNewEmInfo errorr", static_cast<unsigned long>(result));
      nrtFreeChgTable(nrt, nrt->klv_pack);
      nrtSetNumOfEm(nrt);
    }
    return result;
  }
  _NrtChgTable *table = nrt->klv_pack;
  if (!validBase(nrt->ltc_table.tcfps)) return META_INVALIDARG;
  if (table->size >= emLimit(nrt)) return kEmOver;
  uint32_t target = *frame;
  if (decideFrame(nrt, &target) != META_OK) {
    dbgLog(__LINE__, "no space to add");
    return kNoFreeFrame;
  }
  _NrtKlvChange *at = nullptr;
  _NrtKlvChange *before = entryBefore(table, target, &at);
  // The NONE entries at the frame go only once the mark is in place, so a failure leaves them.
  if (!onlyNoneAt(table, before, target)) {
    errLog(__LINE__, "nrtFreeKlvChg error");
    return META_FAIL;
  }
  if (insertAfter(nrt, before, &entry) != META_OK) {
    errLog(__LINE__, "nrtAllocKlvChg : memory over");
    return META_OUTOFMEMORY;
  }
  dbgLog(__LINE__, "em_type=%d, tgt_frame=%u", em_kind, target);
  if ((result = nrtSetNewEmInfo(nrt, entry, em_kind, target)) != META_OK) {
    errLog(__LINE__, "nrtSetNewEmInfo error", static_cast<unsigned long>(result));
    dropNew(nrt, before, entry);
    return result;
  }
  if (at && at->frameCount == target && removeNoneAt(nrt, entry, target) != META_OK) {
    errLog(__LINE__, "nrtFreeKlvChg error");
    return META_FAIL;
  }
  *frame = target;
  return META_OK;
}

int32_t nrtInputRecStart(_NrtMeta *nrt) {
  if (!nrt) {
    errLog(__LINE__, "par err");
    return META_INVALIDARG;
  }
  const bool created = !nrt->klv_pack;
  if (created) {
    dbgLog(__LINE__, "klv_pack = NULL");
    const int32_t result = nrtAllocChgTable(&nrt->klv_pack, NRT_CHG_KLV);
    if (result != META_OK) {
      errLog(__LINE__, "klv_pack alloc error. res=%d", static_cast<unsigned long>(result));
      return result;
    }
  }
  _NrtChgTable *table = nrt->klv_pack;
  if (table->type != NRT_CHG_KLV) return META_FAIL;
  const _NrtKlvChange *first = head(table);
  if (first && first->frameCount == 0) return META_FAIL;
  _NrtKlvChange *entry = nullptr;
  int32_t result = insertAfter(nrt, nullptr, &entry);
  if (result != META_OK) {
    if (created) nrtFreeChgTable(nrt, table);  // the record goes back to having no table
    return result;
  }
  if ((result = nrtSetNewEmInfo(nrt, entry, kRecStart, 0)) != META_OK) dropNew(nrt, nullptr, entry);
  return result;
}

}  // extern "C"

namespace {

// A copy of source as a SPOT mark at the free frame nearest its own; the NONE entries the mark
// replaces go to taken when given, else they are released.
int32_t inputKlvPacket(_NrtMeta *nrt, const _NrtKlvChange *source, std::vector<_NrtKlvChange *> *taken) {
  if (!nrt || !source) {
    errLog(__LINE__, "param err.");
    return META_INVALIDARG;
  }
  if (source->frameCount >= nrt->duration) return kEmOver;
  _NrtKlvChange *entry = nullptr;
  int32_t result = META_OK;
  if (!nrt->klv_pack) {
    if ((result = createTable(nrt, &entry)) != META_OK) return result;
    if ((result = copyMark(entry, source, source->frameCount)) != META_OK) {
      nrtFreeChgTable(nrt, nrt->klv_pack);  // no half-made mark stays behind
      return result;
    }
    nrt->em_area[0].prev = nullptr;
    nrt->em_area[0].entry = entry;
    return META_OK;
  }
  _NrtChgTable *table = nrt->klv_pack;
  if (!validBase(nrt->ltc_table.tcfps)) return META_INVALIDARG;
  if (table->size >= emLimit(nrt)) return kEmOver;
  uint32_t target = source->frameCount;
  if (decideFrame(nrt, &target) != META_OK) {
    dbgLog(__LINE__, "no space to add");
    return kNoFreeFrame;
  }
  _NrtKlvChange *at = nullptr;
  _NrtKlvChange *before = entryBefore(table, target, &at);
  const auto *last = static_cast<const _NrtKlvChange *>(table->last);
  if ((before && before->status == NRT_KLV_OVER) || (!at && last && last->status == NRT_KLV_OVER)) return kEmOver;
  if (!onlyNoneAt(table, before, target)) {
    errLog(__LINE__, "free klv error");
    return META_FAIL;
  }
  if ((result = insertAfter(nrt, before, &entry)) != META_OK) return result;
  if ((result = copyMark(entry, source, target)) != META_OK) {
    dropNew(nrt, before, entry);
    return result;
  }
  if (at && at->frameCount == target && removeNoneAt(nrt, entry, target, taken) != META_OK) {
    errLog(__LINE__, "free klv error");
    return META_FAIL;
  }
  return META_OK;
}

}  // namespace

extern "C" {

int32_t nrtInputKlvPacket(_NrtMeta *nrt, const _NrtKlvChange *source) {
  return inputKlvPacket(nrt, source, nullptr);
}

int32_t nrtMergeKlvPacketTable(_NrtMeta *nrt, const _NrtChgTable *table) {
  if (!nrt || !table || table->type != NRT_CHG_KLV || nrt->duration == 0 || table == nrt->klv_pack) {
    errLog(__LINE__, "param err.");
    return META_INVALIDARG;
  }
  const _NrtKlvChange *entry = head(table);
  const _NrtKlvChange *own = nrt->klv_pack ? head(nrt->klv_pack) : nullptr;
  auto isRecStart = [](const _NrtKlvChange *e) { return e && e->frameCount == 0 && e->em_kind == kRecStart; };
  if (isRecStart(own) && isRecStart(entry)) entry = entry->next;
  // A merge that fails part-way gives the table back as it was: the NONE entries the marks
  // replace are only released once every mark is in.
  GivenPackets given(nrt);
  int32_t final_result = META_OK;
  for (; entry; entry = entry->next) {
    if (entry->status == NRT_KLV_NONE) continue;
    const int32_t result = inputKlvPacket(nrt, entry, given.taken());
    if (result == META_OK) continue;
    if (result == kEmOver) {
      final_result = META_WARNING;
      break;
    }
    if (result == META_OUTOFMEMORY) return given.fail(META_OUTOFMEMORY);
    if (result == kNoFreeFrame) {
      final_result = META_WARNING;
      continue;
    }
    errLog(__LINE__, "input klv pack err.", static_cast<unsigned long>(result));
    return given.fail(result);
  }
  given.keep();
  return final_result;
}

int32_t nrtMoveKlv(_NrtMeta *nrt, uint32_t src_frame, uint32_t *dst_frame) {
  if (!nrt || !dst_frame || src_frame >= nrt->duration || *dst_frame >= nrt->duration) {
    errLog(__LINE__, "invalid arg error nrtptr=%p, src_frame=%u, dst_frame=%u\n",
           reinterpret_cast<unsigned long>(nrt), src_frame, dst_frame ? *dst_frame : 0);
    return META_INVALIDARG;
  }
  const uint32_t requested = *dst_frame;
  if (requested == src_frame) return META_OK;
  _NrtChgTable *table = nrt->klv_pack;
  if (!table || !validBase(nrt->ltc_table.tcfps)) {
    errLog(__LINE__, "KlvPacket(frameCount >= src_frame) does not exist.");
    return META_FAIL;
  }
  const uint32_t window = 2 * nrt->ltc_table.tcfps;
  bool full = table->size >= emLimit(nrt);
  uint32_t target = requested;
  if (decideFrame(nrt, &target) != META_OK) {
    errLog(__LINE__, "no space to move");
    return META_FAIL;
  }
  _NrtKlvChange *source = nullptr;
  _NrtKlvChange *prev = entryBefore(table, src_frame, &source);
  if (!source) {
    errLog(__LINE__, "KlvPacket(frameCount >= src_frame) does not exist.");
    return META_FAIL;
  }
  if (source->frameCount != src_frame) {
    errLog(__LINE__, "src_klv->frameCount != src_frame");
    return META_FAIL;
  }
  if (source->status != NRT_KLV_SPOT) {
    errLog(__LINE__, "src_klv->status[%d] != spot[%d]", static_cast<unsigned long>(source->status), NRT_KLV_SPOT);
    return META_FAIL;
  }
  const bool after_start = prev && prev->status == NRT_KLV_START;
  // A mark moved back inside the packet range it ends, by two seconds at most: nothing to do.
  if (after_start && requested >= prev->frameCount && requested < src_frame && src_frame - requested <= window) {
    *dst_frame = src_frame;
    return META_OK;
  }
  // A move that fails part-way gives the table back as it was: the NONE entries at the target
  // are only released once the mark is in place.
  GivenPackets given(nrt);
  const _NrtKlvChange *next = source->next;
  const bool relink = (next && target >= next->frameCount) || (prev && target <= prev->frameCount);
  bool in_place = !relink;
  if (relink) {
    _NrtKlvChange *at = nullptr;
    _NrtKlvChange *before = entryBefore(table, target, &at);
    if (at && at->frameCount == target) {
      if (at->status != NRT_KLV_NONE) {
        errLog(__LINE__, "space detection algolithm is invalid");
        return META_FAIL;
      }
      if (removeNoneAt(nrt, before, target, given.taken()) != META_OK) return given.fail(META_FAIL);
      full = false;
      before = entryBefore(table, target, nullptr);
    }
    if (before == source || (before ? before->next : head(table)) == source) {
      in_place = true;  // the source already sits where the target belongs
    } else {
      if (full && after_start) {
        *dst_frame = src_frame;
        errLog(__LINE__, "klv chg is max!!");
        return given.fail(META_FAIL);
      }
      if (nrtMoveKlvChg(table, prev, source, before) != META_OK) return given.fail(META_FAIL);
      if (after_start) {
        const int32_t result = insertNone(nrt, prev, src_frame);
        if (result != META_OK) return given.fail(result);
      }
    }
  }
  if (in_place && !relink && after_start) {
    if (full) {
      *dst_frame = src_frame;
      errLog(__LINE__, "klv chg is max!! (list is not change)");
      return META_FAIL;
    }
    // The START's range still ends at the old frame; behind the mark when it moves back.
    const int32_t result = insertNone(nrt, target < src_frame ? source : prev, src_frame);
    if (result != META_OK) return given.fail(result);
  }
  given.keep();
  source->frameCount = target;
  nrtSetNumOfEm(nrt);
  *dst_frame = target;
  return META_OK;
}

int32_t nrtDelEmArea(_NrtMeta *nrt, uint32_t first, uint32_t last, uint32_t em_kind) {
  if (!nrt || first > last || last >= nrt->duration) {
    errLog(__LINE__, "par err", first, last);
    return -2;
  }
  _NrtChgTable *table = nrt->klv_pack;
  if (!table) return 0;
  int32_t deleted = 0;
  _NrtKlvChange *prev = nullptr;
  _NrtKlvChange *entry = head(table);
  while (entry && entry->frameCount <= last) {
    _NrtKlvChange *next = entry->next;
    if (entry->frameCount >= first && (entry->em_kind & em_kind) != 0 && entry->status != NRT_KLV_NONE) {
      const bool stays = prev && prev->status == NRT_KLV_START;
      if (deleteMark(table, prev, entry) == META_OK) {
        ++deleted;
        if (stays) prev = entry;
        entry = stays ? entry->next : (prev ? prev->next : head(table));
        continue;
      }
    }
    prev = entry;
    entry = next;
  }
  finishDeletion(nrt);
  return deleted;
}

int32_t nrtDelEmPos(_NrtMeta *nrt, uint32_t count, const uint32_t *frames, uint32_t em_kind) {
  if (!nrt || !frames) return -2;
  _NrtChgTable *table = nrt->klv_pack;
  _NrtKlvChange *at = nullptr;
  if (count > 0 && table) entryBefore(table, frames[0], &at);
  if (!at) {
    dbgLog(__LINE__, "nrtDelEmPos : there's no EM offset[0] : offset_num ", count ? frames[0] : 0, count);
    return 0;
  }
  int32_t deleted = 0;
  _NrtKlvChange *prev = nullptr;
  _NrtKlvChange *entry = head(table);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t frame = frames[i];
    if (frame >= nrt->duration) {
      errLog(__LINE__, "offset exceeds duration.", frame);
      break;
    }
    if (i > 0 && frame < frames[i - 1]) {
      errLog(__LINE__, "offset list is not ascending sequence.", frame);
      break;
    }
    while (entry && entry->frameCount < frame) {
      prev = entry;
      entry = entry->next;
    }
    while (entry && entry->frameCount == frame &&
           ((entry->em_kind & em_kind) == 0 || entry->status == NRT_KLV_NONE)) {
      prev = entry;
      entry = entry->next;
    }
    if (!entry || entry->frameCount != frame) continue;
    const bool stays = prev && prev->status == NRT_KLV_START;
    if (deleteMark(table, prev, entry) != META_OK) {
      errLog(__LINE__, "nrtDelEm :EM deletion is failed");
      nrtSetNumOfEm(nrt);
      return -1;
    }
    ++deleted;
    if (stays) prev = entry;
    entry = prev ? prev->next : head(table);
  }
  if (finishDeletion(nrt) != META_OK) {
    errLog(__LINE__, "nrtDelEm :EM_tbl deletion is failed");
    return -1;
  }
  return deleted;
}

}  // extern "C"
