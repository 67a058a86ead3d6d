// Helpers shared by the editing sources of the non-real-time metadata library (not exported).
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "metalib/meta_platform.h"
#include "nrt/nrt_meta.h"
#include "nrt_internal.h"

namespace nrt_edit {

inline void errLog(const char *unit, int line, const char *text, unsigned long a = 0, unsigned long b = 0,
                   unsigned long c = 0) {
  _metacErrWriteLog(text, a, b, c, unit, line);
}
inline void dbgLog(const char *unit, int line, const char *text, unsigned long a = 0, unsigned long b = 0,
                   unsigned long c = 0) {
  _metacDbgWriteLog(text, a, b, c, 0, 0, unit, line);
}

inline bool isTrue(_MetaBool value) { return value == 2; }

// The first entry of a singly linked change chain whose frameCount exceeds frame, with its
// predecessor (null at the head); null when none does.
template <typename E>
E *firstAfter(_NrtChgTable *table, uint32_t frame, E **prev) {
  *prev = nullptr;
  for (auto *entry = static_cast<E *>(table->change); entry; entry = entry->next) {
    if (entry->frameCount > frame) return entry;
    *prev = entry;
  }
  return nullptr;
}

// The table member of a where (2) or who (1) table; null for another kind.
inline _NrtChgTable **wreWhoSlot(_NrtMeta *nrt, _NrtWreWhoType type) {
  if (type == NRT_WREWHO_WHERE) return &nrt->umid_where;
  if (type == NRT_WREWHO_WHO) return &nrt->umid_who;
  return nullptr;
}

// ---- change chains rebuilt from lists of entries

template <typename E>
std::vector<E *> chain(const _NrtChgTable *table) {
  std::vector<E *> entries;
  for (auto *e = static_cast<E *>(table->change); e; e = e->next) entries.push_back(e);
  return entries;
}

template <typename E>
void relink(_NrtChgTable *table, const std::vector<E *> &entries) {
  E *prev = nullptr;
  table->change = nullptr;
  for (E *e : entries) {
    if (prev) prev->next = e;
    else table->change = e;
    prev = e;
  }
  if (prev) prev->next = nullptr;
  table->last = prev;
  table->size = static_cast<uint32_t>(entries.size());
}

template <typename E>
void release(E *entry) {
  nrtMemFree(entry);
}
template <>
inline void release<_NrtKlvChange>(_NrtKlvChange *entry) {
  nrtMemFree(entry->len_val);
  nrtMemFree(entry);
}

// A table as a call was given it: a call that fails part-way puts it back, releasing the entries
// it added (also those it took out again, `taken`), relinking the given ones (taken out or not)
// with their frames and statuses, and freeing the table when the call created it.
template <typename E>
class GivenTable {
 public:
  GivenTable(_NrtMeta *nrt, _NrtChgTable *_NrtMeta::*member) : nrt_(nrt), member_(member) {
    const _NrtChgTable *table = nrt->*member;
    created_ = !table;
    if (!table) return;
    size_ = table->size;
    for (E *e : chain<E>(table)) given_.push_back({e, e->frameCount, e->status});
  }

  void restore(const std::vector<E *> &taken = {}) const {
    std::unordered_set<const E *> given;
    for (const Entry &g : given_) given.insert(g.entry);
    for (E *e : taken)
      if (!given.count(e)) release(e);
    _NrtChgTable *table = nrt_->*member_;
    if (!table) return;
    if (created_) {
      nrtFreeChgTable(nrt_, table);
      return;
    }
    for (E *e : chain<E>(table))
      if (!given.count(e)) release(e);
    std::vector<E *> entries;
    for (const Entry &g : given_) {
      g.entry->frameCount = g.frame;
      g.entry->status = g.status;
      entries.push_back(g.entry);
    }
    relink(table, entries);
    table->size = size_;
  }

 private:
  struct Entry {
    E *entry;
    uint32_t frame;
    int32_t status;
  };
  _NrtMeta *nrt_;
  _NrtChgTable *_NrtMeta::*member_;
  bool created_ = false;
  uint32_t size_ = 0;
  std::vector<Entry> given_;
};

}  // namespace nrt_edit
