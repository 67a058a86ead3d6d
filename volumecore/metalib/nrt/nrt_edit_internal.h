// Helpers shared by the editing sources of the non-real-time metadata library (not exported).
#pragma once

#include <cstdint>

#include "metalib/meta_platform.h"
#include "nrt/nrt_meta.h"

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

}  // namespace nrt_edit
