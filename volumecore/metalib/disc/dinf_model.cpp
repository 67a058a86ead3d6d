// Disc information model: allocation and the two entry lists.
#include <metalib/meta_platform.h>
#include <metalib/xml_memutils.h>

#include <cstring>

#include "disc_alloc.h"

#include "disc/dinf.h"

namespace {

// Allocates and frees the disc information and keeps its two doubly linked lists, each with a head
// and a last pointer in the model. Appending adds a zeroed entry at the end, and cutting releases
// the whole tail behind a given entry; the exported functions are thin wrappers that choose the
// list and the release step. An entry of the second list owns its last_ubit buffer, so that is
// freed before the entry itself.
void dinfReleaseLtc(_DinfLastFrameLtc* entry) {
  if (entry->last_ubit) xmlMemFree(entry->last_ubit);
  xmlMemFree(entry);
}

// Releases every entry after `after` (all when null); `after` becomes the last.
template <class Entry, class Release>
void dinfCutAfter(Entry** head, Entry** last, Entry* after, Release release) {
  // With entries A, B, C and after = A, B and C are released and A becomes the last. A non-null
  // after must belong to this very list, because last is set to it unchecked.
  Entry* e = after ? after->next : *head;
  while (e) {
    // The link has to be read before release frees the entry that holds it.
    Entry* next = e->next;
    release(e);
    e = next;
  }
  if (after) {
    after->next = nullptr;
  } else {
    *head = nullptr;
  }
  *last = after;
}

template <class Entry>
bool dinfAppend(Entry** head, Entry** last) {
  auto* e = discZeroed<Entry>();
  // On failure neither pointer has been touched, so the list stays as it was.
  if (!e) return false;
  // In an empty list last is null, which makes prev null and marks the entry as the first.
  e->prev = *last;
  if (*last) {
    (*last)->next = e;
  } else {
    *head = e;
  }
  *last = e;
  return true;
}

void dinfReleaseHistory(_DinfHistory* e) { xmlMemFree(e); }

}  // namespace

extern "C" _MetaResult dinfAllocateDiscInfoOnly(_DinfDiscInfo** out) {
  if (!out) return META_INVALIDARG;
  *out = discZeroed<_DinfDiscInfo>();
  return *out ? META_OK : META_OUTOFMEMORY;
}

extern "C" _MetaResult dinfAllocateDiscInfo(_DinfDiscInfo** out) {
  const _MetaResult r = dinfAllocateDiscInfoOnly(out);
  if (r != META_OK) return r;
  // If this step fails, the empty model stays in *out and is still the caller's to free.
  return dinfAddLastHistory(*out);
}

extern "C" _MetaResult dinfFreeDiscInfo(_DinfDiscInfo* dinfo) {
  if (!dinfo) return META_INVALIDARG;
  // Both lists must go before the record, as it holds the only pointers to them.
  dinfCutAfter(&dinfo->history, &dinfo->history_last, static_cast<_DinfHistory*>(nullptr), dinfReleaseHistory);
  dinfCutAfter(&dinfo->last_frame_ltc, &dinfo->last_frame_ltc_last, static_cast<_DinfLastFrameLtc*>(nullptr),
               dinfReleaseLtc);
  xmlMemFree(dinfo);
  return META_OK;
}

extern "C" _MetaResult dinfAllocHistory(_DinfDiscInfo* dinfo) {
  if (!dinfo) return META_INVALIDARG;
  // The old entries are gone even if the new one cannot be allocated.
  dinfCutAfter(&dinfo->history, &dinfo->history_last, static_cast<_DinfHistory*>(nullptr), dinfReleaseHistory);
  return dinfAddLastHistory(dinfo);
}

extern "C" _MetaResult dinfAddLastHistory(_DinfDiscInfo* dinfo) {
  if (!dinfo) return META_INVALIDARG;
  return dinfAppend(&dinfo->history, &dinfo->history_last) ? META_OK : META_OUTOFMEMORY;
}

extern "C" _MetaResult dinfDelLastHistory(_DinfDiscInfo* dinfo) {
  if (!dinfo) return META_INVALIDARG;
  // With a single entry prev is null, which cuts the whole list. An empty list is left alone and
  // still gives META_OK.
  if (dinfo->history_last) dinfDltHistory(dinfo, dinfo->history_last->prev);
  return META_OK;
}

extern "C" _MetaResult dinfDltHistory(_DinfDiscInfo* dinfo, _DinfHistory* after) {
  if (!dinfo) return META_INVALIDARG;
  dinfCutAfter(&dinfo->history, &dinfo->history_last, after, dinfReleaseHistory);
  return META_OK;
}

extern "C" _MetaResult dinfAllocLastFrameLtc(_DinfDiscInfo* dinfo) {
  if (!dinfo) {
    _metacErrWriteLog("dinfAllocLastFrameLtc par err", 0, 0, 0, __FILE__, __LINE__);
    return META_INVALIDARG;
  }
  // A null after empties the list, so exactly one zeroed entry remains on success.
  dinfDltLastFrameLtc(dinfo, nullptr);
  if (!dinfAppend(&dinfo->last_frame_ltc, &dinfo->last_frame_ltc_last)) {
    _metacErrWriteLog("dinfAllocLastFrameLtc mem err", 0, 0, 0, __FILE__, __LINE__);
    return META_OUTOFMEMORY;
  }
  return META_OK;
}

extern "C" _MetaResult dinfAddLastLastFrameLtc(_DinfDiscInfo* dinfo) {
  if (!dinfo) return META_INVALIDARG;
  return dinfAppend(&dinfo->last_frame_ltc, &dinfo->last_frame_ltc_last) ? META_OK : META_OUTOFMEMORY;
}

extern "C" _MetaResult dinfDltLastFrameLtc(_DinfDiscInfo* dinfo, _DinfLastFrameLtc* after) {
  if (!dinfo) {
    _metacErrWriteLog("dinfDltLastFrameLtc par err", 0, 0, 0, __FILE__, __LINE__);
    return META_INVALIDARG;
  }
  dinfCutAfter(&dinfo->last_frame_ltc, &dinfo->last_frame_ltc_last, after, dinfReleaseLtc);
  return META_OK;
}

extern "C" _MetaResult dinfFreeLastFrameLtc(_DinfDiscInfo* dinfo, _DinfLastFrameLtc* entry) {
  if (!dinfo || !entry) return META_INVALIDARG;
  // Unlike the cut, this takes out one entry and keeps those behind it: removing B from A, B, C
  // links A and C. A missing neighbour means that the head or last pointer has to move instead, so
  // entry must come from this dinfo's list.
  if (entry->prev) {
    entry->prev->next = entry->next;
  } else {
    dinfo->last_frame_ltc = entry->next;
  }
  if (entry->next) {
    entry->next->prev = entry->prev;
  } else {
    dinfo->last_frame_ltc_last = entry->prev;
  }
  dinfReleaseLtc(entry);
  return META_OK;
}
