// Time-code insert merge: the change tables of an insert recording spliced into the clip's
// record, with entries at both boundaries so the progression around the insert stays right.
#include <cstring>
#include <vector>

#include "nrt/nrt_copy.h"
#include "nrt/nrt_detect.h"
#include "nrt/nrt_edit.h"
#include "nrt/nrt_em.h"
#include "nrt/nrt_tc_calc.h"
#include "nrt_edit_internal.h"
#include "nrt_internal.h"

namespace {

// Splices the change tables of an insert into those of the clip, for the UMID parts, the LTC and
// the KLV packets. Four saved frames steer each merge: slot 0 is the clip frame before the insert,
// 1 and 2 are the first and last inserted frames, 3 is the clip frame after it. A merge shifts the
// insert's entries to clip frames, compares slots to decide on boundary entries, then moves the
// entries over. Steps whose failure is returned come before the splice, so the insert can still be
// put back.
constexpr const char *kUnit = "nrt_tcins_merge";
constexpr int32_t kSlots = 4;

void errLog(int line, const char *text, unsigned long a = 0, unsigned long b = 0) {
  nrt_edit::errLog(kUnit, line, text, a, b);
}
void dbgLog(int line, const char *text, unsigned long a = 0) { nrt_edit::dbgLog(kUnit, line, text, a); }

const _NrtFrameInfo *saveSlot(const _NrtMeta *nrt, int32_t slot) {
  if (!nrt || !nrt->tcinsert) {
    errLog(__LINE__, "nrtptr->tcinsert null");
    return nullptr;
  }
  return slot >= 0 && slot < kSlots ? &nrt->tcinsert[slot] : nullptr;
}

bool extended(const _NrtFrameInfo &frame) { return frame.umid[12] == 0x33; }

bool allBytes(const unsigned char *bytes, size_t size, unsigned char value) {
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != value) return false;
  return true;
}

using nrt_edit::chain;
using nrt_edit::GivenTable;
using nrt_edit::release;
using nrt_edit::relink;

template <typename E>
int32_t allocEntry(_NrtChgTable *table, E *after, E **out, _NrtWreWhoType kind);
template <>
int32_t allocEntry(_NrtChgTable *t, _NrtBasicChange *a, _NrtBasicChange **o, _NrtWreWhoType) {
  return nrtAllocBasicChg(t, a, o);
}
template <>
int32_t allocEntry(_NrtChgTable *t, _NrtWhenChange *a, _NrtWhenChange **o, _NrtWreWhoType) {
  return nrtAllocWhenChg(t, a, o);
}
template <>
int32_t allocEntry(_NrtChgTable *t, _NrtWreWhoChange *a, _NrtWreWhoChange **o, _NrtWreWhoType kind) {
  return nrtAllocWreWhoChg(t, a, o, kind);
}

// Splices: clip entries before `from`, the new entries, then (keep_from set) the clip entries
// from frame keep_from on; the clip entries between are released. The new table is emptied.
template <typename E>
void splice(_NrtChgTable *clip, _NrtChgTable *ins, uint32_t from, bool keep_rest, uint32_t keep_from, bool has_prefix) {
  // Example with from 40 and keep_from 100: of clip entries at 0, 50 and 120 the first and last
  // stay around the new ones and 50 is released. With has_prefix false the entry at 0 goes too,
  // because 0 is below keep_from.
  std::vector<E *> merged;
  for (E *e : chain<E>(clip)) {
    if (has_prefix && e->frameCount < from) merged.push_back(e);
  }
  for (E *e : chain<E>(ins)) merged.push_back(e);
  std::vector<E *> rest;
  for (E *e : chain<E>(clip)) {
    if (has_prefix && e->frameCount < from) continue;
    if (keep_rest && e->frameCount >= keep_from) rest.push_back(e);
    else release(e);
  }
  merged.insert(merged.end(), rest.begin(), rest.end());
  relink(clip, merged);
  // The entries now belong to the clip's table, so the insert's table must let go of them or both
  // would free the same memory.
  ins->change = ins->last = nullptr;
  ins->size = 0;
}

// ---- the four UMID tables --------------------------------------------------------------------

struct UmidKind {
  int32_t type;
  _NrtChgTable *_NrtMeta::*member;
  // The parts lie end to end: bytes 0 to 31, 32 to 39, 40 to 51 and 52 to 63. The save-area
  // readers repeat these offsets as literals, so both must change together.
  size_t value_offset;  // in the frame record's umid
  size_t value_size;
  int32_t none, over;
  _NrtWreWhoType kind;
  const char *alloc_text;
  const char *search_text;
  const char *deleted_text;
};

const UmidKind kBasic = {NRT_CHG_BASIC, &_NrtMeta::umid_basic, 0, 32, NRT_TRIGGER_NONE, NRT_TRIGGER_OVER, 0,
                         "nrtAllocBasicChg err", "nrtSearchInsertPointBasicUmid err", "Meta:OW bas tbl del"};
const UmidKind kWhen = {NRT_CHG_WHEN, &_NrtMeta::umid_when, 32, 8, NRT_WHEN_NONE, NRT_WHEN_OVER, 0,
                        "nrtAllocWhenChg err", "nrtSearchInsertPointWhenUmid err", "Meta:OW when tbl del"};
const UmidKind kWhere = {NRT_CHG_WHERE, &_NrtMeta::umid_where, 40, 12, NRT_TRIGGER_NONE, NRT_TRIGGER_OVER,
                         NRT_WREWHO_WHERE, "nrtAllocWreWhoChg err", "nrtSearchInsertPointWhereWhoUmid err",
                         "Meta:OW where tbl del"};
const UmidKind kWho = {NRT_CHG_WHO, &_NrtMeta::umid_who, 52, 12, NRT_TRIGGER_NONE, NRT_TRIGGER_OVER,
                       NRT_WREWHO_WHO, "nrtAllocWreWhoChg err", "nrtSearchInsertPointWhereWhoUmid err",
                       "Meta:OW who tbl del"};

template <typename E>
unsigned char *valueOf(E *entry) {
  return entry->value;
}

template <typename E>
struct Merge {
  const UmidKind &k;
  _NrtMeta *clip;
  _NrtMeta *ins;
  const _NrtFrameInfo *slot;
  _NrtChgTable *ct = nullptr;
  _NrtChgTable *nt = nullptr;
  GivenTable<E> clip_given{clip, k.member};
  GivenTable<E> ins_given{ins, k.member};
  std::vector<E *> dropped{};  // released once the merge is spliced

  const unsigned char *slotValue(int32_t i) const { return slot[i].umid + k.value_offset; }

  int32_t add(_NrtChgTable *table, E *after, uint32_t frame, const unsigned char *value, int32_t status, E **out = nullptr) {
    E *entry = nullptr;
    const int32_t result = allocEntry<E>(table, after, &entry, k.kind);
    if (result != META_OK) return result;
    entry->frameCount = frame;
    if (value) std::memcpy(valueOf(entry), value, k.value_size);
    else std::memset(valueOf(entry), 0xFF, k.value_size);
    entry->status = status;
    if (out) *out = entry;
    return META_OK;
  }

  // Both records go back to what they were given; the error is returned.
  int32_t fail(int line, const char *text, int32_t code = META_FAIL) {
    errLog(line, text);
    clip_given.restore();
    // Entries taken out by dropFirst() are no longer in the table, so they are handed over
    // separately to be put back.
    ins_given.restore(dropped);
    return code;
  }

  void dropFirst() {
    auto *first = static_cast<E *>(nt->change);
    if (!first) return;
    nt->change = first->next;
    if (nt->last == first) nt->last = nullptr;
    --nt->size;
    // Parked, not released: a later failure in run() must still be able to return the entry to the
    // insert.
    dropped.push_back(first);
  }

  int32_t run(uint32_t word, _MetaBool end_inside);
  // Table-specific steps; each answers the text of its failure, or null.
  const char *start();
  bool endApplies() const;
  const char *endStep();
  const char *restoring(uint32_t frame3, int32_t in_force);
  void afterSplice();
};

template <typename E>
int32_t Merge<E>::run(uint32_t word, _MetaBool end_inside) {
  // A word of 0 switches the end boundary off whatever end_inside says, and the clip's entries
  // from the insert on are then released.
  const bool ends_inside = word != 0 && nrt_edit::isTrue(end_inside);
  // Both tables exist and have a first entry; the clip's starts at frame 0.
  for (_NrtMeta *nrt : {clip, ins}) {
    _NrtChgTable **slot_ptr = &(nrt->*k.member);
    if (!*slot_ptr && nrtAllocChgTable(slot_ptr, k.type) != META_OK) return fail(__LINE__, "nrtAllocChgTable err");
    // A table without entries gets one with status none, so that the boundary steps have a first
    // and a last entry to look at. If it is still there after the splice, the whole clip table is
    // freed below.
    if (!(*slot_ptr)->change && add(*slot_ptr, nullptr, 0, nullptr, k.none) != META_OK)
      return fail(__LINE__, k.alloc_text);
    if (!(*slot_ptr)->last) return fail(__LINE__, "parameter err", META_INVALIDARG);
  }
  ct = clip->*k.member;
  nt = ins->*k.member;
  if (static_cast<E *>(ct->change)->frameCount != 0 && add(ct, nullptr, 0, nullptr, k.none) != META_OK)
    return fail(__LINE__, k.alloc_text);
  const uint32_t shift = nt->first_frame_value;
  // The insert counts its frames from its own start: with first_frame_value 100 its entry at 0
  // becomes 100 and its entry at 25 becomes 125.
  for (E *e : chain<E>(nt)) e->frameCount += shift;

  const uint32_t frame1 = slot[1].frame_count;
  if (shift != 0) {
    if (const char *failed = start()) return fail(__LINE__, failed);
    for (E *e : chain<E>(ct)) {
      if (e->frameCount >= frame1) break;
      if (e->status != k.over) continue;
      // The clip table was cut before the insert: nothing is spliced.
      for (E *d : dropped) release(d);
      return META_OK;
    }
  }
  const uint32_t frame3 = slot[3].frame_count;
  bool keep_rest = false;
  if (ends_inside) {
    // The clip's entries after the insert are kept also where the end boundary does not apply
    // (no restoring entry is needed), rather than ending the table with the new entries: dropping
    // them would lose the clip's changes after the insert.
    keep_rest = true;
    if (endApplies()) {
      // Finds the status the clip had at frame3 from its last entry at or before it: entries at 0,
      // 50 and 120 with frame3 100 give the one of 50. This has to read the clip before the
      // splice, which releases the entries under the insert.
      int32_t in_force = 0;
      bool at_frame3 = false;
      for (E *e : chain<E>(ct)) {
        if (e->frameCount > frame3) break;
        in_force = e->status;
        if (e->frameCount == frame3) at_frame3 = true;
        if (e->status == k.over) break;
      }
      // Must come before restoring(): the when version closes the insert at its last frame through
      // nt->last, which would otherwise already be the entry at frame3.
      if (const char *failed = endStep()) return fail(__LINE__, failed);
      if (!at_frame3) {
        if (const char *failed = restoring(frame3, in_force)) return fail(__LINE__, failed);
      }
      auto *clip_last = static_cast<E *>(ct->last);
      auto *new_last = static_cast<E *>(nt->last);
      if (clip_last->frameCount <= slot[2].frame_count && clip_last->status == k.over &&
          !(new_last && new_last->frameCount == frame3)) {
        static const unsigned char zero[32] = {};
        if (add(nt, new_last, frame3, k.type == NRT_CHG_WHEN ? slotValue(3) : zero, k.over) != META_OK)
          return fail(__LINE__, k.alloc_text);
      }
    }
  }
  splice<E>(ct, nt, frame1, keep_rest, frame3, shift != 0);
  for (E *e : dropped) release(e);
  afterSplice();
  // One entry with status none is enough to free the clip's whole table, including a none set by
  // start(), endStep() or restoring(). The loop has to stop then, as the entries are gone.
  for (E *e : chain<E>(ct)) {
    if (e->status == k.none) {
      dbgLog(__LINE__, k.deleted_text);
      nrtFreeChgTable(clip, ct);
      break;
    }
  }
  return META_OK;
}

// Start boundary of the basic, where and who tables: no change point where the value goes on.
template <typename E>
const char *Merge<E>::start() {
  auto *first = static_cast<E *>(nt->change);
  if (!first) return nullptr;
  if (std::memcmp(valueOf(first), slotValue(0), k.value_size) == 0) {
    dropFirst();
  } else if (k.type == NRT_CHG_BASIC && allBytes(valueOf(first), k.value_size, 0)) {
    // This none is not local to the insert: run() frees the clip's whole basic table when it finds
    // it.
    first->status = k.none;
  }
  return nullptr;
}

template <typename E>
bool Merge<E>::endApplies() const {
  return std::memcmp(slotValue(2), slotValue(3), k.value_size) != 0;
}

template <typename E>
const char *Merge<E>::endStep() {
  return nullptr;
}

// The entry restoring the clip's value after the insert.
template <typename E>
const char *Merge<E>::restoring(uint32_t frame3, int32_t) {
  // The clip's value resumes at frame3 as a new start. A basic part of zeros, or for where and who
  // a frame that isn't extended, has nothing to restore, and the none entry makes run() free the
  // table.
  int32_t status = NRT_TRIGGER_START;
  if (k.type == NRT_CHG_BASIC) {
    if (allBytes(slotValue(3), k.value_size, 0)) status = NRT_TRIGGER_NONE;
  } else if (!extended(slot[3])) {
    status = NRT_TRIGGER_NONE;
  }
  return add(nt, static_cast<E *>(nt->last), frame3, slotValue(3), status) == META_OK ? nullptr : k.alloc_text;
}

template <typename E>
void Merge<E>::afterSplice() {}

// ---- the when table's own boundaries ---------------------------------------------------------

template <>
const char *Merge<_NrtWhenChange>::start() {
  // The entry goes on the frame before the insert, because it describes the step into the insert.
  // Two extended frames let nrtGetUmidWhenStatus judge that step, with only one of them it is
  // irregular, and with neither the insert's first entry is dropped instead.
  const bool ext0 = extended(slot[0]);
  const bool ext1 = extended(slot[1]);
  if (!ext0 && !ext1) {
    dropFirst();
    return nullptr;
  }
  int32_t status = NRT_WHEN_IRREGULAR;
  if (ext0 && ext1 && nrtGetUmidWhenStatus(slotValue(0), slotValue(1), 0, &status) != META_OK)
    return "nrtGetUmidWhenStatus err";
  return add(nt, nullptr, slot[0].frame_count, slotValue(0), status) == META_OK ? nullptr : k.alloc_text;
}

template <>
bool Merge<_NrtWhenChange>::endApplies() const {
  return true;
}

// The insert's own end, by the last inserted frame and the clip frame after it: applies also where
// the clip has an entry at that frame (only the restoring entry is then left out).
template <>
const char *Merge<_NrtWhenChange>::endStep() {
  const bool ext2 = extended(slot[2]);
  const bool ext3 = extended(slot[3]);
  auto *last = static_cast<_NrtWhenChange *>(nt->last);
  const uint32_t frame2 = slot[2].frame_count;
  if (!ext2 && !ext3) {
    if (last && last->status == NRT_WHEN_END) last->status = NRT_WHEN_NONE;
    return nullptr;
  }
  int32_t status = NRT_WHEN_IRREGULAR;
  if (ext2 && ext3 && nrtGetUmidWhenStatus(slotValue(2), slotValue(3), 0, &status) != META_OK)
    return "nrtGetUmidWhenStatus err";
  // An entry already on the last inserted frame takes the new status, unless it marks the table as
  // cut; afterSplice() would leave only one entry on that frame anyway.
  if (last && last->frameCount == frame2) {
    if (last->status != NRT_WHEN_OVER) last->status = status;
    return nullptr;
  }
  return add(nt, last, frame2, slotValue(2), status) == META_OK ? nullptr : k.alloc_text;
}

template <>
const char *Merge<_NrtWhenChange>::restoring(uint32_t frame3, int32_t in_force) {
  return add(nt, static_cast<_NrtWhenChange *>(nt->last), frame3, slotValue(3), in_force) == META_OK ? nullptr
                                                                                                      : k.alloc_text;
}

template <>
void Merge<_NrtWhenChange>::afterSplice() {
  auto equalStatuses = [this] {
    std::vector<_NrtWhenChange *> kept;
    bool over = false;
    for (_NrtWhenChange *e : chain<_NrtWhenChange>(ct)) {
      // A repeated status adds no change point and is released, except irregular, whose entries
      // stay. Everything behind an over entry goes as well.
      const bool repeat = !kept.empty() && kept.back()->status == e->status && e->status != NRT_WHEN_IRREGULAR;
      if (over || repeat) {
        release(e);
        continue;
      }
      kept.push_back(e);
      if (e->status == NRT_WHEN_OVER) over = true;
    }
    relink(ct, kept);
  };
  equalStatuses();
  std::vector<_NrtWhenChange *> kept;
  for (_NrtWhenChange *e : chain<_NrtWhenChange>(ct)) {
    // start() may have put an entry on the frame before the insert where the clip has one too. The
    // clip's comes first in the chain, so the later one, from the insert, replaces it.
    if (!kept.empty() && kept.back()->frameCount == e->frameCount) {
      release(kept.back());
      kept.back() = e;
      continue;
    }
    kept.push_back(e);
  }
  relink(ct, kept);
  // Needed again because the step above can bring equal neighbours together: with statuses A at 0,
  // B at 99 and A at 99 the first pass keeps all three, then B goes, and now the second A repeats
  // the first.
  equalStatuses();
}

template <typename E>
int32_t mergeUmid(_NrtMeta *clip, _NrtMeta *ins, uint32_t word, _MetaBool end_inside, const UmidKind &kind) {
  if (!clip || !ins || clip == ins) {
    errLog(__LINE__, "org_nrt or/and new_nrt is NULL");
    return META_INVALIDARG;
  }
  const _NrtFrameInfo *slots = saveSlot(ins, 0);
  if (!slots) return META_INVALIDARG;
  Merge<E> merge{kind, clip, ins, slots};
  return merge.run(word, end_inside);
}

// ---- LTC ---------------------------------------------------------------------------------------

std::vector<_NrtLtcChange *> ltcChain(const _NrtLtcChgTable &table) {
  std::vector<_NrtLtcChange *> entries;
  for (_NrtLtcChange *e = table.ltc; e; e = e->next) entries.push_back(e);
  return entries;
}

// Rebuilds head, last, size and both link directions from the order given, so callers can work on
// a plain vector; an empty one leaves an empty table. Entries left out aren't freed here.
void ltcRelink(_NrtLtcChgTable &table, const std::vector<_NrtLtcChange *> &entries) {
  _NrtLtcChange *prev = nullptr;
  table.ltc = nullptr;
  for (_NrtLtcChange *e : entries) {
    e->prev = prev;
    if (prev) prev->next = e;
    else table.ltc = e;
    prev = e;
  }
  if (prev) prev->next = nullptr;
  table.last = prev;
  table.size = static_cast<uint32_t>(entries.size());
}

_NrtLtcChange *newLtc(uint32_t frame, uint32_t tc, int32_t status) {
  auto *entry = static_cast<_NrtLtcChange *>(nrtZalloc(sizeof(_NrtLtcChange)));
  if (!entry) return nullptr;
  entry->frameCount = frame;
  entry->tc = tc;
  entry->status = status;
  return entry;
}

uint32_t ltcOf(const _NrtFrameInfo &frame) { return nrtLTCDatatoInt(frame.ltc, nullptr); }

bool isJump(int32_t status) { return status == NRT_TIME_INCREASE || status == NRT_TIME_DECREASE; }

// ---- KLV ----------------------------------------------------------------------------------------

bool sameKlv(const _NrtKlvChange *a, const _NrtKlvChange *b) {
  if (a->status != b->status || std::memcmp(a->key, b->key, sizeof a->key) != 0) return false;
  if (!a->len_val || !b->len_val) return a->len_val == b->len_val;
  // The first byte is the length of what follows, so 5 means comparing 6 bytes. From 0x80 on it
  // isn't a plain length in BER coding, and such packets are taken as different.
  return a->len_val[0] == b->len_val[0] && a->len_val[0] < 0x80 &&
         std::memcmp(a->len_val, b->len_val, a->len_val[0] + 1u) == 0;
}

bool sameAsFramePacket(const _NrtKlvChange *entry, const unsigned char *klv) {
  if (std::memcmp(entry->key, klv, 16) != 0 || !entry->len_val) return false;
  const unsigned length = entry->len_val[0];
  return length < 0x80 && std::memcmp(entry->len_val, klv + 16, length + 1u) == 0;
}

int32_t klvCopyAfter(_NrtChgTable *table, _NrtKlvChange *after, const _NrtKlvChange *source, uint32_t frame,
                     int32_t status) {
  _NrtKlvChange *entry = nullptr;
  int32_t result = nrtAllocKlvChg(table, after, &entry);
  if (result != META_OK) return result;
  if ((result = metaCpyKlvChange(entry, source)) != META_OK) {
    // Takes the half-filled entry out again, so that the table is as it was before the call.
    nrtFreeKlvChg(table, after, entry);
    errLog(__LINE__, "xmlMemAlloc err");
    return result;
  }
  entry->frameCount = frame;
  entry->status = status;
  return META_OK;
}

int32_t klvNoneAfter(_NrtChgTable *table, _NrtKlvChange *after, uint32_t frame, int32_t status = NRT_KLV_NONE) {
  _NrtKlvChange *entry = nullptr;
  const int32_t result = nrtAllocKlvChg(table, after, &entry);
  if (result != META_OK) return result;
  entry->frameCount = frame;
  entry->status = status;
  return META_OK;
}

bool validKind(uint32_t kind) { return kind >= 1 && kind <= 2147483646u; }

// An essence-mark delimiter at frame f; a running START packet resumes after it.
void insertEmDelimiter(_NrtMeta *nrt, int64_t frame, uint32_t duration, uint32_t kind) {
  if (frame < 0 || frame >= duration) return;
  _NrtChgTable *table = nrt->klv_pack;
  const auto f = static_cast<uint32_t>(frame);
  _NrtKlvChange *pre = nullptr;
  _NrtKlvChange *at = static_cast<_NrtKlvChange *>(table->change);
  while (at && at->frameCount < f) {
    pre = at;
    at = at->next;
  }
  // A mark of the same kind on this frame is enough, so a repeat changes nothing.
  if (at && at->frameCount == f && validKind(kind) && at->em_kind == kind) return;
  _NrtKlvChange *mark = nullptr;
  if (nrtAllocKlvChg(table, pre, &mark) != META_OK) {
    errLog(__LINE__, "EM[em_kind=%d] insert fail.\n", kind);
    return;
  }
  if (nrtSetNewEmInfo(nrt, mark, kind, f) != META_OK) {
    errLog(__LINE__, "EM[em_kind=%d] info set fail.\n", kind);
    nrtFreeKlvChg(table, pre, mark);
    nrtSetNumOfEm(nrt);
    return;
  }
  if (at && at->frameCount == f) {
    // The mark takes frame f, so the entry there moves on by one: a packet at 40 goes to 41. It is
    // freed instead when it is a none, when 40 is the clip's last frame, or when 41 has an entry
    // already.
    if (at->status == NRT_KLV_NONE || f + 1 >= duration || (at->next && at->next->frameCount == f + 1)) {
      nrtFreeKlvChg(table, mark, at);
    } else {
      at->frameCount = f + 1;
    }
  }
  // Comes after the move above, because an entry moved to f + 1 already takes over there. Example:
  // a packet started at 10, a mark at 40 and nothing at 41 give a copy of the start at 41.
  if (pre && pre->status == NRT_KLV_START && f + 1 < duration && !(mark->next && mark->next->frameCount <= f + 1)) {
    if (klvCopyAfter(table, mark, pre, f + 1, NRT_KLV_START) != META_OK)
      errLog(__LINE__, "start after EM delimiter insert fail.");
  }
  nrtSetNumOfEm(nrt);
}

}  // namespace

extern "C" {

// ---- save-area readers -------------------------------------------------------------------------

uint32_t nrtGetNrtInDataforTCInsertFrameCount(const _NrtMeta *nrt, int32_t slot) {
  const _NrtFrameInfo *frame = saveSlot(nrt, slot);
  return frame ? frame->frame_count : 0;
}
const unsigned char *nrtGetNrtInDataforTCInsertLtc(const _NrtMeta *nrt, int32_t slot) {
  const _NrtFrameInfo *frame = saveSlot(nrt, slot);
  // Points into the record's save area, as the other pointer readers here do: don't free it, and
  // use it only as long as that area exists.
  return frame ? frame->ltc : nullptr;
}
int32_t nrtGetNrtInDataforTCInsertUmidArea(const _NrtMeta *nrt, int32_t slot) {
  const _NrtFrameInfo *frame = saveSlot(nrt, slot);
  return frame ? frame->umid[12] : -1;
}
const unsigned char *nrtGetNrtInDataforTCInsertBasic(const _NrtMeta *nrt, int32_t slot) {
  const _NrtFrameInfo *frame = saveSlot(nrt, slot);
  return frame ? frame->umid : nullptr;
}
const unsigned char *nrtGetNrtInDataforTCInsertWhen(const _NrtMeta *nrt, int32_t slot) {
  const _NrtFrameInfo *frame = saveSlot(nrt, slot);
  return frame ? frame->umid + 32 : nullptr;
}
const unsigned char *nrtGetNrtInDataforTCInsertWhere(const _NrtMeta *nrt, int32_t slot) {
  const _NrtFrameInfo *frame = saveSlot(nrt, slot);
  return frame ? frame->umid + 40 : nullptr;
}
const unsigned char *nrtGetNrtInDataforTCInsertWho(const _NrtMeta *nrt, int32_t slot) {
  const _NrtFrameInfo *frame = saveSlot(nrt, slot);
  return frame ? frame->umid + 52 : nullptr;
}
const unsigned char *nrtGetNrtInDataforTCInsertKlv(const _NrtMeta *nrt, int32_t slot) {
  const _NrtFrameInfo *frame = saveSlot(nrt, slot);
  return frame ? frame->klv : nullptr;
}

// ---- UMID merges ---------------------------------------------------------------------------------

int32_t nrtMergeUmidBasic(_NrtMeta *clip, _NrtMeta *ins, uint32_t word, _MetaBool end_inside) {
  return mergeUmid<_NrtBasicChange>(clip, ins, word, end_inside, kBasic);
}
int32_t nrtMergeUmidWhen(_NrtMeta *clip, _NrtMeta *ins, uint32_t word, _MetaBool end_inside) {
  return mergeUmid<_NrtWhenChange>(clip, ins, word, end_inside, kWhen);
}
int32_t nrtMergeUmidWhere(_NrtMeta *clip, _NrtMeta *ins, uint32_t word, _MetaBool end_inside) {
  return mergeUmid<_NrtWreWhoChange>(clip, ins, word, end_inside, kWhere);
}
int32_t nrtMergeUmidWho(_NrtMeta *clip, _NrtMeta *ins, uint32_t word, _MetaBool end_inside) {
  return mergeUmid<_NrtWreWhoChange>(clip, ins, word, end_inside, kWho);
}

// ---- LTC merge ----------------------------------------------------------------------------------

int32_t nrtMergeNrtforTcInsert(_NrtMeta *clip, _NrtMeta *ins, uint32_t word, _MetaBool end_inside) {
  // Unlike in the UMID and KLV merges, a word of 0 is an error here.
  if (!clip || !ins || word == 0 || clip == ins) {
    errLog(__LINE__, "org_nrt or/and new_nrt is NULL");
    return META_INVALIDARG;
  }
  _NrtLtcChgTable &n = ins->ltc_table;
  _NrtLtcChgTable &c = clip->ltc_table;
  const char *missing = !n.ltc ? "new_nrt->ltc_table.ltc NULL"
                        : !n.last ? "new_nrt->ltc_table.last NULL"
                        : !c.ltc ? "org_nrt->ltc_table.ltc NULL"
                        : !c.last ? "org_nrt->ltc_table.last NULL"
                                  : nullptr;
  if (missing) {
    errLog(__LINE__, missing);
    return META_INVALIDARG;
  }
  const _NrtFrameInfo *slot = saveSlot(ins, 0);
  if (!slot) return META_INVALIDARG;
  if (n.tcfps != c.tcfps) {
    errLog(__LINE__, "fps err", n.tcfps, c.tcfps);
    return META_INVALIDARG;
  }
  const bool ends_inside = nrt_edit::isTrue(end_inside);
  // The position comes from the basic UMID table, not from the LTC table; without that table the
  // insert counts as starting at frame 0.
  const uint32_t shift = ins->umid_basic ? ins->umid_basic->first_frame_value : 0;
  std::vector<_NrtLtcChange *> added = ltcChain(n);
  // Done in place on the insert's own entries, so each return without a splice has to go through
  // undo().
  for (_NrtLtcChange *e : added) e->frameCount += shift;
  // The clip's duration follows the insert's end (when it ends inside, only past the clip's end).
  const uint32_t ins_last = n.last->frameCount;
  const uint32_t clip_last = c.last->frameCount;
  // Frames count from 0: an insert whose last entry is at 1199 gives a duration of 1200. If it
  // ends inside a clip whose last entry is at 1500, the duration stays.
  auto setDuration = [&] {
    if (!ends_inside || ins_last > clip_last) clip->duration = ins_last + 1;
  };

  // Boundary entries are built aside and only linked once the insert point is known.
  std::vector<_NrtLtcChange *> fresh;
  auto make = [&fresh](uint32_t frame, uint32_t tc, int32_t status) {
    _NrtLtcChange *entry = newLtc(frame, tc, status);
    if (entry) fresh.push_back(entry);
    return entry;
  };
  // Also used with META_OK where the clip's table needs no new entries. It can walk n because the
  // insert's chain stays linked until the final relink.
  auto undo = [&](int32_t code) {
    for (_NrtLtcChange *e : fresh) nrtMemFree(e);
    for (_NrtLtcChange *e : ltcChain(n)) e->frameCount -= shift;
    return code;
  };
  const int32_t m = n.ltc->status;
  bool from_beginning = shift == 0;
  bool flag_change = false;
  int32_t b = 0;
  _NrtLtcChange *first_replacement = nullptr;
  _NrtLtcChange *prepended = nullptr;
  if (shift != 0) {
    // b is the step from the clip frame before the insert to the first inserted one. If it differs
    // from the insert's own first status, an entry on slot 0 must record it; if both are the same
    // jump, the insert's first entry is moved there; otherwise the count runs on and only the
    // flags are compared.
    b = nrtGetLTCStatus(slot[0].ltc, slot[1].ltc, c.tcfps);
    if (b != m) {
      if (!(prepended = make(slot[0].frame_count, ltcOf(slot[0]), b))) return undo(META_OUTOFMEMORY);
    } else if (isJump(b)) {
      first_replacement = n.ltc;
    } else {
      flag_change = nrtChkDFBGF1(slot[0].ltc, slot[1].ltc) == META_BOOL_TRUE;
    }
    // With shift 1 the boundary entry sits on frame 0, so no clip entry is left ahead of it and
    // the search below would fail with insert_at 0.
    if ((prepended || first_replacement) && shift == 1) from_beginning = true;
  } else if (isJump(m)) {
    first_replacement = n.ltc;
  }
  int32_t end_status = 0;
  if (ends_inside) {
    // A frame count of 0 in slot 3 stands for no clip frame after the insert, so the insert keeps
    // an end entry.
    end_status = slot[3].frame_count == 0 ? NRT_TIME_END : nrtGetLTCStatus(slot[2].ltc, slot[3].ltc, c.tcfps);
    if (n.last->prev && end_status == n.last->prev->status)
      flag_change = flag_change || nrtChkDFBGF1(slot[2].ltc, slot[3].ltc) == META_BOOL_TRUE;
  }

  std::vector<_NrtLtcChange *> clip_entries = ltcChain(c);
  size_t insert_at = 0;  // index of the first clip entry the insert replaces
  if (!from_beginning) {
    const uint32_t first_frame = prepended || first_replacement ? slot[0].frame_count : n.ltc->frameCount;
    while (insert_at < clip_entries.size() && clip_entries[insert_at]->frameCount < first_frame) ++insert_at;
    // There must be a clip entry ahead of the insert and one at or after its first frame; anything
    // else is refused while the clip is still untouched.
    if (insert_at == clip_entries.size() || insert_at == 0) {
      errLog(__LINE__, "pre_insert err");
      return undo(META_FAIL);
    }
    for (size_t i = 0; i < insert_at; ++i) {
      if (clip_entries[i]->status != NRT_TIME_OVER) continue;
      // The clip table was cut before the insert: only its end moves.
      if (!ends_inside || clip_last < ins_last) {
        c.last->frameCount = ins_last;
        c.last->tc = n.last->tc;
      }
      setDuration();
      return undo(META_OK);
    }
  }
  if (ends_inside) n.last->status = end_status;

  // The clip's remainder after the insert.
  size_t cut = clip_entries.size();
  std::vector<_NrtLtcChange *> tail;
  if (ends_inside) {
    // Moves to the first clip entry past the insert's last frame; the entries from insert_at up to
    // cut are replaced. With clip entries at 0, 50, 120 and 999 and insert entries from 40 to 100,
    // insert_at is 1 and cut is 2, so only 50 goes.
    cut = insert_at;
    while (cut < clip_entries.size() && clip_entries[cut]->frameCount <= n.last->frameCount) ++cut;
    if (cut < clip_entries.size()) {
      const _NrtLtcChange *after = clip_entries[cut];
      const int32_t in_force = cut > 0 ? clip_entries[cut - 1]->status : 0;
      // No gap means the clip has its own entry on the very next frame, which restores it by
      // itself: last 100 and next 101 need nothing, next 120 does.
      const bool gap = n.last->frameCount + 1 < after->frameCount;
      if (in_force != n.last->status && gap) {
        if (!make(slot[3].frame_count, ltcOf(slot[3]), in_force)) return undo(META_OUTOFMEMORY);
        tail.push_back(fresh.back());
      } else if (flag_change && gap) {
        // Here the status is right but the flags differ, so the insert's last entry moves to the
        // frame after it and takes that LTC, rather than a second entry being added. An end status
        // would then stand in the middle of the clip, so the one before it is used.
        n.last->frameCount = slot[3].frame_count;
        n.last->tc = ltcOf(slot[3]);
        if (n.last->status == NRT_TIME_END) {
          if (n.last->prev) n.last->status = n.last->prev->status;
          else if (cut > 0) n.last->status = clip_entries[cut - 1]->status;
          else {
            errLog(__LINE__, "Substitute NRT_TIMS_UNKNOWN for LtcChange status!");
            n.last->status = 0;
          }
        }
      }
    }
    const int32_t before_status = insert_at > 0 ? clip_entries[insert_at - 1]->status : 0;
    // A single entry with the clip's own status and no boundary entries adds no change, so the
    // clip's table stays as it is.
    if (n.size == 1 && !prepended && tail.empty() &&
        (n.ltc->status == NRT_TIME_END || (!flag_change && n.ltc->status == before_status)))
      return undo(META_OK);
  }

  std::vector<_NrtLtcChange *> merged;
  if (!from_beginning) {
    merged.assign(clip_entries.begin(), clip_entries.begin() + static_cast<std::ptrdiff_t>(insert_at));
    // Finds an entry on slot 0 only if no boundary entry was made, since otherwise insert_at
    // already stops before that frame. b then equals the insert's first status.
    for (_NrtLtcChange *e : merged)
      if (e->frameCount == slot[0].frame_count) e->status = b;
  }
  if (prepended) merged.push_back(prepended);
  if (first_replacement) {
    // The entry is already first in added, so changing it in place moves it to slot 0 without
    // listing it twice.
    first_replacement->frameCount = slot[0].frame_count;
    first_replacement->tc = ltcOf(slot[0]);
  }
  merged.insert(merged.end(), added.begin(), added.end());
  merged.insert(merged.end(), tail.begin(), tail.end());
  // Without an end inside the clip, cut is the number of entries, so everything from the insert on
  // is freed.
  for (size_t i = from_beginning ? 0 : insert_at; i < cut; ++i) nrtMemFree(clip_entries[i]);
  merged.insert(merged.end(), clip_entries.begin() + static_cast<std::ptrdiff_t>(cut), clip_entries.end());
  ltcRelink(c, merged);
  n.ltc = n.last = nullptr;
  n.size = 0;
  nrtFixLtcChangeTable(clip);
  // Sets prev, last and size again from the next links, so they agree with whatever
  // nrtFixLtcChangeTable left.
  ltcRelink(c, ltcChain(c));
  setDuration();
  return META_OK;
}

// ---- KLV merge ----------------------------------------------------------------------------------

int32_t nrtMergeKlv(_NrtMeta *clip, _NrtMeta *ins, uint32_t word, _MetaBool end_inside, uint32_t em_kind) {
  if (!clip || !ins || clip == ins) {
    errLog(__LINE__, "org_nrt or/and new_nrt is NULL");
    return META_INVALIDARG;
  }
  const _NrtFrameInfo *slot = saveSlot(ins, 0);
  if (!slot) return META_INVALIDARG;
  const GivenTable<_NrtKlvChange> clip_given(clip, &_NrtMeta::klv_pack);
  const GivenTable<_NrtKlvChange> ins_given(ins, &_NrtMeta::klv_pack);
  // Both records go back to what they were given.
  auto fail = [&](int line, const char *text) {
    errLog(line, text);
    clip_given.restore();
    ins_given.restore();
    // The counts were renewed while the tables were being changed, so they are taken again from
    // the restored ones.
    nrtSetNumOfEm(clip);
    nrtSetNumOfEm(ins);
    return META_FAIL;
  };
  for (_NrtMeta *nrt : {clip, ins})
    if (!nrt->klv_pack && nrtAllocChgTable(&nrt->klv_pack, NRT_CHG_KLV) != META_OK)
      return fail(__LINE__, "nrtAllocChgTable err");
  _NrtChgTable *ct = clip->klv_pack;
  _NrtChgTable *nt = ins->klv_pack;
  // Read as signed: a negative value, such as 0xFFFFFFFF read as -1, means no essence-mark
  // delimiters are inserted.
  const auto start_value = static_cast<int32_t>(nt->start_frame_value);
  if (!validKind(em_kind) && start_value >= 0) dbgLog(__LINE__, "em_kind is out of range.", em_kind);
  auto *clip_first = static_cast<_NrtKlvChange *>(ct->change);
  // The entry at frame 0 ensures that the search for frame1 finds a clip entry before it whenever
  // the insert starts later.
  if ((!clip_first || clip_first->frameCount != 0) && klvNoneAfter(ct, nullptr, 0) != META_OK)
    return fail(__LINE__, "nrtAllocKlvChg err");
  nrtSetNumOfEm(clip);
  if (!nt->change && klvNoneAfter(nt, nullptr, 0) != META_OK) return fail(__LINE__, "nrtAllocKlvChg err");
  nrtSetNumOfEm(ins);

  const uint32_t shift = nt->first_frame_value;
  for (_NrtKlvChange *e : chain<_NrtKlvChange>(nt)) e->frameCount += shift;
  const uint32_t frame1 = slot[1].frame_count;
  const uint32_t frame3 = slot[3].frame_count;
  bool drop_first = false;
  if (shift != 0) {
    _NrtKlvChange *before = nullptr;
    _NrtKlvChange *upper = nullptr;
    nrtSrchKlvUpper(clip, frame1, &before, &upper);
    if (!before) return fail(__LINE__, "nrtSearchInsertPointKlv err");
    if (before->status == NRT_KLV_OVER) before->status = NRT_KLV_SPOT;
    auto *first = static_cast<_NrtKlvChange *>(nt->change);
    switch (before->status) {
      // A spot packet holds for its own frame only, so nothing runs into the insert and a leading
      // none would add nothing.
      case NRT_KLV_SPOT: drop_first = first->status == NRT_KLV_NONE; break;
      case NRT_KLV_START:
        // A packet still running has to stop where the insert begins: with frame1 40 and the
        // insert's first entry at 55, a none goes in at 40. If the first entry is at 40 and is the
        // same packet, it is dropped and the clip's packet runs on.
        if (first->frameCount != frame1) {
          if (klvNoneAfter(nt, nullptr, frame1) != META_OK) return fail(__LINE__, "nrtAllocKlvChg err");
          first = static_cast<_NrtKlvChange *>(nt->change);
        }
        [[fallthrough]];
      case NRT_KLV_NONE: drop_first = sameKlv(first, before); break;
      default: return fail(__LINE__, "klv status err");
    }
  }
  const bool ends_inside = word != 0 && nrt_edit::isTrue(end_inside);
  if (ends_inside) {
    _NrtKlvChange *before = nullptr;
    _NrtKlvChange *upper = nullptr;
    // Searched before the splice, which releases the clip entries under the insert; the packet in
    // force at frame3 may be one of them.
    nrtSrchKlvUpper(clip, frame3, &before, &upper);
    const bool clip_at3 = upper && upper->frameCount == frame3;
    auto *new_last = static_cast<_NrtKlvChange *>(nt->last);
    auto *new_first = static_cast<_NrtKlvChange *>(nt->change);
    if (before) {
      switch (before->status) {
        case NRT_KLV_START:
          // The running clip packet starts again at frame3, unless the clip has an entry there or
          // the insert's last entry already is the packet saved for that frame and runs on.
          if (!clip_at3 && !(new_last->status != NRT_KLV_SPOT && sameAsFramePacket(new_last, slot[3].klv)) &&
              klvCopyAfter(nt, new_last, before, frame3, NRT_KLV_START) != META_OK)
            return fail(__LINE__, "xmlMemAlloc err");
          break;
        case NRT_KLV_OVER:
          // The clip was cut off before frame3, and that mark may be released with the entries
          // under the insert, so the insert brings its own.
          if (klvNoneAfter(nt, new_last, frame3, NRT_KLV_OVER) != META_OK) return fail(__LINE__, "nrtAllocKlvChg err");
          break;
        case NRT_KLV_NONE:
        case NRT_KLV_SPOT:
          if (!clip_at3 && new_first->status == NRT_KLV_START && klvNoneAfter(nt, new_last, frame3) != META_OK)
            return fail(__LINE__, "nrtAllocKlvChg err");
          break;
        default: return fail(__LINE__, "klv status err");
      }
    }
  }
  // Left until now for two reasons: the end boundary reads the insert's first and last entries,
  // which may be this one, and fail() has no list of dropped entries to put back, so nothing may
  // be freed before the last possible failure.
  if (drop_first) {
    auto *first = static_cast<_NrtKlvChange *>(nt->change);
    nrtFreeKlvChg(nt, nullptr, first);
  }
  splice<_NrtKlvChange>(ct, nt, frame1, ends_inside, frame3, shift != 0);
  if (start_value >= 0) {
    // Follows the splice because the marks go into the clip's finished table. A delimiter that
    // can't be inserted is logged and doesn't fail the merge.
    insertEmDelimiter(clip, start_value, clip->duration, em_kind);
    if (ends_inside) insertEmDelimiter(clip, frame3, clip->duration, em_kind);
  }
  nrtOrderKlvChg(clip);
  nrtSetNumOfEm(ins);
  return META_OK;
}

}  // extern "C"
