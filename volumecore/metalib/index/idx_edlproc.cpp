// Edit lists against the index: UMID hash tables and resolution, referers, sorting, expansion,
// merging and collapsing of track bits.
#include <cstring>

#include "idx/idx_edl.h"
#include "idx/idx_edlproc.h"
#include "idx/idx_smiedit.h"
#include "metalib/meta_linkedlist.h"
#include "metalib/meta_platform.h"
#include "metalib/xml_memutils.h"
#include "metalib/xmllib_debuglog.h"

namespace {

// Ties edit lists to the clips and components of an index and prepares a parsed list for use. UMID
// hash tables lead from an identifier to its record; resolution uses them when they exist and
// walks the chains otherwise. idxParseEditListPostProcess drives the preparation: it sorts the
// items, resolves their sources, expands track bits, merges neighbours, generates slices and
// checks platform restrictions before it records referers. The order matters, since expansion
// reads the resolved clips and merging compares neighbours by their expanded bits. Deleting a list
// takes back its referers and hash entry before freeing it.
constexpr const char *kEdlProcUnit = "idx_edlproc";
// One bit for each audio channel: bit 0 is channel 1 and bit 7 is channel 8.
constexpr uint64_t kAudioBits = 0xFF;

_MetaLinkedList *bucketsOf(void *hash) { return static_cast<_MetaLinkedList *>(hash); }

// Byte 6 is tested first as a cheap early exit; the full comparison still decides equality.
bool sameUmid(const uint8_t *a, const uint8_t *b) { return a[6] == b[6] && std::memcmp(a, b, IDX_UMID_SIZE) == 0; }

// Leaves *slot with a full set of empty buckets. A table that already exists is emptied and
// reused, so rebuilding does not allocate again; on failure *slot stays null.
int32_t makeBuckets(void **slot, const char *failure) {
  if (!*slot) {
    auto *buckets = static_cast<_MetaLinkedList *>(xmlMemAlloc(sizeof(_MetaLinkedList) * IDX_HASH_BUCKETS));
    if (!buckets) {
      _metacErrWriteLog(failure, 0, 0, 0, kEdlProcUnit, __LINE__);
      return META_OUTOFMEMORY;
    }
    for (int i = 0; i < IDX_HASH_BUCKETS; ++i) metaLLInitLinkedList(&buckets[i], 0);
    *slot = buckets;
    return META_OK;
  }
  for (int i = 0; i < IDX_HASH_BUCKETS; ++i) metaLLDltObjAll(&bucketsOf(*slot)[i], nullptr);
  return META_OK;
}

// A missing table is an error here, while dltFromHash accepts it: a record that cannot be added
// would be lost to lookups, but there is nothing to remove from a table that was never built.
int32_t appendToHash(void *hash, const uint8_t *umid, void *record) {
  if (!hash) return META_FAIL;
  return metaLLAddObjLast(&bucketsOf(hash)[idxGetUmidHashVal(umid)], record) == 0 ? META_OK : META_OUTOFMEMORY;
}

// The bucket is derived from the UMID, so a record must be removed before its UMID changes;
// afterwards the search would look in the wrong bucket. A record that is not found still gives
// META_OK.
int32_t dltFromHash(void *hash, const uint8_t *umid, const void *record) {
  if (!hash) return META_OK;
  _MetaLinkedList *bucket = &bucketsOf(hash)[idxGetUmidHashVal(umid)];
  int32_t i = 0;
  for (_MetaLinkedListNode *node = bucket->start; node; node = node->next, ++i) {
    // Compares the pointer and not the UMID, so another record with the same UMID keeps its place.
    if (node->obj == record) {
      metaLLDltObj(bucket, i, nullptr);
      break;
    }
  }
  return META_OK;
}

// The entry of a hashed table whose UMID matches, or null.
template <class T>
T *findInHash(void *hash, const uint8_t *umid) {
  // The table must exist; callers test for null first. Records are appended at the end of a
  // bucket, so among duplicates the one added first is found.
  for (_MetaLinkedListNode *node = bucketsOf(hash)[idxGetUmidHashVal(umid)].start; node; node = node->next) {
    auto *record = static_cast<T *>(node->obj);
    if (record && sameUmid(record->umid, umid)) return record;
  }
  return nullptr;
}

void clearOuts(_SmiClipInfo **clip, _SmiMaterial **material, _SmiAudioMaterial **audio) {
  *clip = nullptr;
  *material = nullptr;
  *audio = nullptr;
}

// The audio materials of a source, mapped to themselves by their output channels.
void mapSourceAudio(_SmiEditItem *item) {
  // Needs item->clip, and only adds to the map and the bits, so the caller clears the old ones
  // beforehand.
  for (const _SmiAudioMaterial *a = item->clip->audio; a; a = a->next) {
    int first = 0;
    int count = 0;
    // Values 2 to 9 stand for one channel, 1 to 8: a track_dst of 5 gives channel 4, so
    // audiomap[3] becomes 4 and bit 3 is set.
    if (a->track_dst >= 2 && a->track_dst <= 9) {
      first = a->track_dst - 1;
      count = 1;
    } else if (a->track_dst >= 10 && a->track_dst <= 13) {
      // Values 10 to 13 stand for a pair: 11 gives first = 2 * 1 + 1 = 3 and so channels 3 and 4.
      // Other values leave count at 0 and map nothing.
      first = 2 * (a->track_dst - 10) + 1;
      count = 2;
    }
    for (int n = first; n < first + count; ++n) {
      item->audiomap[n - 1] = static_cast<uint8_t>(n);
      item->component |= 1u << (n - 1);
    }
  }
}

bool sameLevel(const _SmiSoundLevel *a, const _SmiSoundLevel *b) {
  return a->type == b->type && a->integer == b->integer && a->decimal == b->decimal;
}

// Two items can be united when they take the same range of the same source to the same place in
// the list and carry different tracks.
bool combinable(const _SmiEditItem *a, const _SmiEditItem *b) {
  if (!sameUmid(a->umid, b->umid) || a->begin.frame != b->begin.frame || a->duration != b->duration ||
      a->clip_begin.frame != b->clip_begin.frame || a->clip_begin.type != b->clip_begin.type ||
      a->clip_end.frame != b->clip_end.frame || a->clip_end.type != b->clip_end.type) {
    return false;
  }
  // Any track present in both items prevents the union, except the proxy bit, which both may
  // carry.
  if ((a->component & b->component & ~static_cast<uint64_t>(SMI_TRACK_PROXY)) != 0) return false;
  // Levels are compared only when both items have one; a level on one side alone is carried over
  // by combine.
  if (a->sound_level && b->sound_level && !sameLevel(a->sound_level, b->sound_level)) {
    OutputDebugMessageLib(kEdlProcUnit, "idxSmiEditItemIsCombinable", __LINE__,
                          "idxSmiEditItemIsCombinable : sound level attribute is not same.\n");
    return false;
  }
  return true;
}

// Whether a combinable pair conflicts: audio outputs, id, title, alt, sound level (first one logged).
bool mergeConflict(const _SmiEditItem *cur, const _SmiEditItem *next) {
  for (int k = 0; k < 8; ++k) {
    // Zero means that the output has no input yet. Only two different non-zero inputs for one
    // output conflict, so 3 against 0 or 3 against 3 passes.
    if (next->audiomap[k] && cur->audiomap[k] && next->audiomap[k] != cur->audiomap[k]) {
      OutputDebugMessageLib(kEdlProcUnit, "idxCombineEditItem", __LINE__,
                            "idxCombineEditItem : audio output conflict. output = %d, input1 = %d, input2 = %d\n",
                            k + 1, next->audiomap[k], cur->audiomap[k]);
      return true;
    }
  }
  const struct {
    const char *a, *b, *text;
  } texts[] = {{cur->id, next->id, "idxCombineEditItem : id attribute is conflict.\n"},
               {cur->title, next->title, "idxCombineEditItem : title attribute is conflict.\n"},
               {cur->alt, next->alt, "idxCombineEditItem : alt attribute is conflict.\n"}};
  for (const auto &t : texts) {
    // Two present texts conflict even when they are equal, because only the pointers are tested
    // and the united item has room for one.
    if (t.a && t.b) {
      OutputDebugMessageLib(kEdlProcUnit, "idxCombineEditItem", __LINE__, "%s", t.text);
      return true;
    }
  }
  if (cur->sound_level && next->sound_level && !sameLevel(cur->sound_level, next->sound_level)) {
    OutputDebugMessageLib(kEdlProcUnit, "idxCombineEditItem", __LINE__,
                          "idxCombineEditItem : sound level attribute is not same.\n");
    return true;
  }
  return false;
}

// Unites next into cur; the owned texts and level move over, so releasing next keeps them.
void combine(_SmiEditItem *cur, _SmiEditItem *next) {
  // Relies on mergeConflict having passed: outputs set on both sides then agree, so filling only
  // the empty ones loses nothing.
  cur->component |= next->component;
  for (int k = 0; k < 8; ++k) {
    if (next->audiomap[k] && !cur->audiomap[k]) cur->audiomap[k] = next->audiomap[k];
  }
  char **own[3] = {&cur->id, &cur->title, &cur->alt};
  char **other[3] = {&next->id, &next->title, &next->alt};
  for (int i = 0; i < 3; ++i) {
    // Ownership moves with the pointer. Nulling the other side keeps the later release of next
    // from freeing a text that cur now holds.
    if (!*own[i] && *other[i]) {
      *own[i] = *other[i];
      *other[i] = nullptr;
    }
  }
  if (!cur->sound_level && next->sound_level) {
    cur->sound_level = next->sound_level;
    next->sound_level = nullptr;
  }
}

// Merges two sorted runs of the chain starting at a and b (each ending null); the merged head.
_SmiEditItem *mergeRuns(_SmiEditItem *a, _SmiEditItem *b, IdxEditItemCmp compare, _SmiEditItem **tail) {
  // A temporary head on the stack spares a special case for the first item. At least one run must
  // be non-null, since head.next is used at the end.
  _SmiEditItem head{};
  _SmiEditItem *last = &head;
  while (a && b) {
    _SmiEditItem **take = compare(a, b) > 0 ? &b : &a;  // equal keeps a first: stable
    last->next = *take;
    (*take)->prev = last;
    last = *take;
    *take = (*take)->next;
  }
  // The remaining run is already linked, but it is walked to the end to find the tail that the
  // caller joins the next merged pair to.
  for (_SmiEditItem *rest = a ? a : b; rest; rest = rest->next) {
    last->next = rest;
    rest->prev = last;
    last = rest;
  }
  *tail = last;
  // The first item's prev still points to the temporary head, which is gone after the return.
  head.next->prev = nullptr;
  return head.next;
}

}  // namespace

extern "C" {

// ---- hash tables ----

int32_t idxCreateUmidHashTable(_IdxIndexFile *index) {
  // Builds or refills the tables for clips, edit lists and components in that order, stopping at
  // the first failure with the earlier tables left in place. Calling it again starts from emptied
  // buckets, so records are not entered twice.
  if (!index) return META_INVALIDARG;
  int32_t r = makeBuckets(&index->clip_hash, "create clip hash table err.");
  if (r != META_OK) return r;
  for (_SmiEditItem *clip = index->ctable.head; clip; clip = clip->next) {
    if ((r = appendToHash(index->clip_hash, clip->umid, clip)) != META_OK) return r;
  }
  if ((r = makeBuckets(&index->edl_hash, "create edit hash table err.")) != META_OK) return r;
  for (_IdxEditList *edl = index->etable; edl; edl = edl->next) {
    if ((r = appendToHash(index->edl_hash, edl->umid, edl)) != META_OK) return r;
  }
  if ((r = makeBuckets(&index->cmpt_hash, "create component hash table err.")) != META_OK) return r;
  for (_SmiEditItem *cmpt = index->ptable.head; cmpt; cmpt = cmpt->next) {
    if ((r = appendToHash(index->cmpt_hash, cmpt->umid, cmpt)) != META_OK) return r;
  }
  return META_OK;
}

int32_t idxFormatIndex(_IdxIndexFile **out) {
  const int32_t r = idxAllocateIndex(out);
  // When the tables cannot be built, the allocated index remains in *out together with the error
  // code, so the caller still has to release it.
  return r != META_OK ? r : idxCreateUmidHashTable(*out);
}

int32_t idxAppendClipToHash(_IdxIndexFile *index, _SmiEditItem *clip) {
  if (!index || !clip) return META_INVALIDARG;
  return appendToHash(index->clip_hash, clip->umid, clip);
}

int32_t idxAppendCmptToHash(_IdxIndexFile *index, _SmiEditItem *component) {
  if (!index || !component) return META_INVALIDARG;
  return appendToHash(index->cmpt_hash, component->umid, component);
}

int32_t idxAppendEditToHash(_IdxIndexFile *index, _IdxEditList *edl) {
  if (!index || !edl) return META_INVALIDARG;
  return appendToHash(index->edl_hash, edl->umid, edl);
}

int32_t idxDltClipFromHash(_IdxIndexFile *index, _SmiEditItem *clip) {
  if (!index || !clip) return META_INVALIDARG;
  return dltFromHash(index->clip_hash, clip->umid, clip);
}

int32_t idxDltCmptFromHash(_IdxIndexFile *index, _SmiEditItem *component) {
  if (!index || !component) return META_INVALIDARG;
  return dltFromHash(index->cmpt_hash, component->umid, component);
}

int32_t idxDltEditFromHash(_IdxIndexFile *index, _IdxEditList *edl) {
  if (!index || !edl) return META_INVALIDARG;
  return dltFromHash(index->edl_hash, edl->umid, edl);
}

// ---- resolution ----

int32_t idxSearchEditItemTable(const _SmiEditItemTable *table, const uint8_t *umid, _SmiClipInfo **clip,
                               _SmiMaterial **material, _SmiAudioMaterial **audio) {
  // A linear search that tests each entry's own UMID, then its video, audio and proxy materials.
  // The outputs are written only on a match, so callers clear them first; the return value tells
  // whether an entry or a material matched.
  if (!table || !umid || !clip || !material || !audio) return META_INVALIDARG;
  for (const _SmiEditItem *entry = table->head; entry; entry = entry->next) {
    _SmiClipInfo *info = entry->clip;
    if (std::memcmp(entry->umid, umid, IDX_UMID_SIZE) == 0) {
      *clip = info;
      return IDX_UMID_CLIP;
    }
    if (!info) continue;
    if (info->video && std::memcmp(info->video->umid, umid, IDX_UMID_SIZE) == 0) {
      *clip = info;
      *material = info->video;
      return IDX_UMID_MATERIAL;
    }
    for (_SmiAudioMaterial *a = info->audio; a; a = a->next) {
      if (std::memcmp(a->umid, umid, IDX_UMID_SIZE) == 0) {
        *clip = info;
        *audio = a;
        return IDX_UMID_MATERIAL;
      }
    }
    if (info->proxy && std::memcmp(info->proxy->umid, umid, IDX_UMID_SIZE) == 0) {
      *clip = info;
      *material = info->proxy;
      return IDX_UMID_MATERIAL;
    }
  }
  return META_FAIL;
}

int32_t idxRslvUmidComponent(_IdxIndexFile *index, const uint8_t *umid, _SmiClipInfo **clip,
                             _SmiMaterial **material, _SmiAudioMaterial **audio) {
  if (!index || !umid || !clip || !material || !audio) return META_INVALIDARG;
  clearOuts(clip, material, audio);
  const int32_t r = idxSearchEditItemTable(&index->ptable, umid, clip, material, audio);
  // The shared search reports any matching entry as a clip; in the component table that means a
  // component. Material matches and failures pass through unchanged.
  return r == IDX_UMID_CLIP ? IDX_UMID_COMPONENT : r;
}

int32_t idxRslvUmid(_IdxIndexFile *index, const uint8_t *umid, _SmiClipInfo **clip, _SmiMaterial **material,
                    _SmiAudioMaterial **audio) {
  if (!index || !umid || !clip || !material || !audio) return META_INVALIDARG;
  clearOuts(clip, material, audio);
  // With hash tables only the UMIDs of entries can be found, because materials are not hashed. A
  // miss there ends the search; it does not fall back to walking the chains.
  if (index->clip_hash) {
    if (_SmiEditItem *entry = findInHash<_SmiEditItem>(index->clip_hash, umid)) {
      *clip = entry->clip;
      // The result says that the entry exists; *clip is null when the entry has no clip
      // information.
      return IDX_UMID_CLIP;
    }
    if (!index->cmpt_hash) return META_FAIL;
    if (_SmiEditItem *entry = findInHash<_SmiEditItem>(index->cmpt_hash, umid)) {
      *clip = entry->clip;
      return IDX_UMID_COMPONENT;
    }
    return META_FAIL;
  }
  // Without tables the clips are searched before the components, so a UMID present in both
  // resolves to the clip. This path also finds material UMIDs.
  const int32_t r = idxSearchEditItemTable(&index->ctable, umid, clip, material, audio);
  if (r != META_FAIL) return r;
  return idxRslvUmidComponent(index, umid, clip, material, audio);
}

int32_t idxRslvUmidEditList(_IdxIndexFile *index, const uint8_t *umid, _IdxEditList **edl) {
  if (!index || !umid || !edl) return META_INVALIDARG;
  *edl = nullptr;
  if (index->edl_hash) {
    *edl = findInHash<_IdxEditList>(index->edl_hash, umid);
  } else {
    for (_IdxEditList *e = index->etable; e && !*edl; e = e->next) {
      if (std::memcmp(e->umid, umid, IDX_UMID_SIZE) == 0) *edl = e;
    }
  }
  // A found list is reported with the same code as a clip; the two are told apart by the function
  // called.
  return *edl ? IDX_UMID_CLIP : META_FAIL;
}

// ---- referers ----

int32_t smiModifyRefererRemove(_SmiClipInfo *clip, int32_t edit_list_id) {
  if (!clip) return META_INVALIDARG;
  // A count outside 1 to 103 is logged and the record left untouched, yet the result is META_OK,
  // so a deletion carries on.
  if (clip->referer_num < 1 || clip->referer_num > 103) {
    OutputDebugMessageLib(kEdlProcUnit, "smiModifyRefererRemove", __LINE__, "Invalid Num of Refere %d",
                          clip->referer_num);
    return META_OK;
  }
  OutputDebugMessageLib(kEdlProcUnit, "smiModifyRefererRemove", __LINE__, "Remove Referer ID : E%04d   %d  @ C%04d",
                        edit_list_id, clip->referer_num, clip->id);
  setReferIdOff(clip, edit_list_id);
  return META_OK;
}

int32_t idxModifyRefererRemove(_IdxEditList *edl, _SmiEditItem *head) {
  if (!edl) return META_INVALIDARG;
  // The accepted numbers are 1 to 99 and 10000 to 10003, together 99 + 4 = 103, the same figure as
  // the upper limit on referer_num. Other lists are taken to have no referers and return at once.
  const bool valid = (edl->id >= 1 && edl->id <= 99) || (edl->id >= 10000 && edl->id <= 10003);
  if (!valid) return META_OK;
  for (_SmiEditItem *entry = head; entry; entry = entry->next) {
    if (!entry->clip) continue;
    if (entry->clip->referer_num > 103) break;
    if (isReferIdExist(entry->clip, edl->id) == META_BOOL_TRUE) smiModifyRefererRemove(entry->clip, edl->id);
  }
  return META_OK;
}

int32_t idxDltEditList(_IdxIndexFile *index, _IdxEditList *edl) {
  if (!index || !edl) return META_INVALIDARG;
  // Both the clip and the component table can hold referers to this list. They are cleared first,
  // while the record and its id still exist.
  int32_t r = idxModifyRefererRemove(edl, index->ctable.head);
  if (r == META_OK) r = idxModifyRefererRemove(edl, index->ptable.head);
  if (r != META_OK) return r;
  // A later lookup through edl_hash must not reach the freed record.
  idxDltEditFromHash(index, edl);
  return idxFreeEditList(index, edl);
}

// ---- items ----

int32_t idxCmpEditItem(const _SmiEditItem *a, const _SmiEditItem *b) {
  // Orders by start frame, then by duration: start 10 with duration 5 comes before start 10 with
  // duration 8. Null counts as equal, which leaves the order alone.
  if (!a || !b) return 0;
  if (a->begin.frame != b->begin.frame) return a->begin.frame < b->begin.frame ? -1 : 1;
  if (a->duration != b->duration) return a->duration < b->duration ? -1 : 1;
  return 0;
}

void idxExchangeEditItem(_SmiEditItem *a, _SmiEditItem *b) {
  if (!a || !b || a == b) return;
  // The contents change places but each item keeps its own links, so the chain stays intact even
  // when a and b are neighbours.
  _SmiEditItem keep = *a;
  *a = *b;
  a->prev = keep.prev;
  a->next = keep.next;
  _SmiEditItem *bPrev = b->prev;
  _SmiEditItem *bNext = b->next;
  *b = keep;
  b->prev = bPrev;
  b->next = bNext;
}

// A bottom-up merge sort of the chain: stable, O(n log n), no allocation. The exchange function
// is accepted for the interface; the chain is relinked instead of contents being exchanged.
int32_t idxSmiEditItemSinkSort(_SmiEditItemTable *table, IdxEditItemCmp compare, IdxEditItemExchange exchange) {
  if (!table || !compare || !exchange) return -1;
  size_t n = 0;
  for (const _SmiEditItem *it = table->head; it; it = it->next) ++n;
  // Each pass merges neighbouring runs of width items and doubles the width. Five items take three
  // passes, with widths 1, 2 and 4; none or one item takes no pass, and the head stays as it is.
  for (size_t width = 1; width < n; width *= 2) {
    _SmiEditItem *rest = table->head;
    _SmiEditItem *newHead = nullptr;
    _SmiEditItem *tail = nullptr;
    while (rest) {
      _SmiEditItem *a = rest;
      _SmiEditItem *cut = a;
      // Walks to the last item of the first run, which may be shorter than width at the end of the
      // chain. Cutting after it gives mergeRuns the null end it needs.
      for (size_t i = 1; i < width && cut->next; ++i) cut = cut->next;
      _SmiEditItem *b = cut->next;
      cut->next = nullptr;
      rest = nullptr;
      if (b) {
        b->prev = nullptr;
        cut = b;
        for (size_t i = 1; i < width && cut->next; ++i) cut = cut->next;
        // The rest must be saved before the second run is cut off, or the remaining items would be
        // lost.
        rest = cut->next;
        cut->next = nullptr;
        if (rest) rest->prev = nullptr;
      }
      _SmiEditItem *runTail = nullptr;
      // With an odd number of runs the last one has no partner; b is then null and the run passes
      // through unchanged.
      _SmiEditItem *merged = mergeRuns(a, b, compare, &runTail);
      if (tail) {
        tail->next = merged;
        merged->prev = tail;
      } else {
        newHead = merged;
      }
      tail = runTail;
    }
    table->head = newHead;
  }
  return 0;
}

// Turns the summary marks of each item into single track bits and an output map, using the
// resolved clip information. Items are rewritten in place one by one, so after a failure those
// before the failing item are already changed.
int32_t idxSetAudioMapAndComponentInEditItem(_SmiEditItemTable *table) {
  if (!table) return META_INVALIDARG;
  for (_SmiEditItem *item = table->head; item; item = item->next) {
    if (!item->clip) return IDX_EDL_NO_CLIPINFO;
    const _SmiClipInfo *src = item->clip;
    // The whole source is meant, so the bits are built from the tracks the source really has: one
    // without video gets no video bit.
    if (item->component == SMI_TRACK_ALL) {
      item->component = 0;
      std::memset(item->audiomap, 0, sizeof item->audiomap);
      if (src->video) item->component |= SMI_TRACK_VIDEO;
      mapSourceAudio(item);
      if (src->proxy) item->component |= SMI_TRACK_PROXY;
      if (src->rt_meta) item->component |= SMI_TRACK_RTMETA;
    } else if (item->component & SMI_TRACK_AUDIO_ALL) {
      // The mask keeps bits 9 to 15 and clears those below, so the audio bits are set anew from
      // the source while the kept ones survive.
      item->component &= 0xFE00;
      std::memset(item->audiomap, 0, sizeof item->audiomap);
      mapSourceAudio(item);
    } else {
      for (uint8_t source : item->audiomap) {
        // An explicit map is only checked: with a source of 4 channels an input of 5 fails. Zero,
        // an output without input, passes.
        if (source > src->ch) return META_FAIL;
      }
    }
  }
  return META_OK;
}

// Only neighbours are compared, so the items must be sorted for matching ones to meet. On a
// conflict it stops, and pairs united earlier remain united.
int32_t idxMergeEditItems(_IdxEditList *edl) {
  if (!edl || !edl->table) return META_INVALIDARG;
  _SmiEditItem *cur = edl->table->head;
  while (cur && cur->next) {
    _SmiEditItem *next = cur->next;
    if (!combinable(cur, next)) {
      cur = next;
      continue;
    }
    // Every conflict is found before anything is united: a refused pair stays as it was.
    if (mergeConflict(cur, next)) {
      _metacErrWriteLog("idxCombineEditItem ", 0, 0, 0, kEdlProcUnit, __LINE__);
      return META_FAIL;
    }
    combine(cur, next);
    // cur stays where it is so that it can take in the following item too: separate items for
    // video, channel 1 and channel 2 end as one. The loop relies on this call to unlink next.
    smiFreeEditItem(edl, next);
  }
  return META_OK;
}

// The reverse of idxSetAudioMapAndComponentInEditItem: full sets of bits become summary marks
// again. Result 1 collapses the audio bits alone and 0 the whole item; any other result leaves the
// item as it is.
int32_t idxMergeEditListComponent(_SmiEditItemTable *table) {
  if (!table) return META_INVALIDARG;
  for (_SmiEditItem *item = table->head; item; item = item->next) {
    const int32_t all = idxCheckIsAllElementBitOn(item);
    if (all == 1) {
      item->component = (item->component & 0xFE00) | SMI_TRACK_AUDIO_ALL;
    } else if (all == 0) {
      item->component = SMI_TRACK_ALL;
    }
  }
  return META_OK;
}

}  // extern "C"

// ---- edit lists ----

namespace {

// Every refused restriction returns the same code, so only the logged text tells which one it was.
int32_t platformNg(const char *text) {
  _metacDbgWriteLog(text, 0, 0, 0, 0, 0, kEdlProcUnit, __LINE__);
  return IDX_EDL_PLATFORM;
}

bool isClipItem(const _SmiEditItem *item) { return item->clip && item->clip->type == SMI_CLIPINFO_CLIP; }

bool sameAudioType(const _SmiEditItemTable *table) {
  bool seen = false;
  int32_t type = 0;
  for (const _SmiEditItem *item = table->head; item; item = item->next) {
    if (!item->clip) continue;
    for (const _SmiAudioMaterial *a = item->clip->audio; a; a = a->next) {
      // Each material is compared with the one before it, which is enough to prove them all equal.
      // A table without audio passes.
      if (seen && a->type != type) return false;
      seen = true;
      type = a->type;
    }
  }
  return true;
}

int32_t postFail(const char *text, int32_t code) {
  _metacDbgWriteLog(text, code, 0, 0, 0, 0, kEdlProcUnit, __LINE__);
  return code;
}

}  // namespace

extern "C" {

// Runs its checks in order and stops at the first one broken. It needs generated slices and an
// expanded audio map, so it comes late in the post processing.
int32_t idxCheckEdlPlatformRestriction(_IdxEditList *edl) {
  if (!edl || !edl->table) return META_INVALIDARG;
  const _SmiEditItemTable *table = edl->table;
  const uint32_t free = smiGetComponentCh(edl);
  if (free == 0) _metacDbgWriteLog("component_ch 0x%x\n", 0, 0, 0, 0, 0, kEdlProcUnit, __LINE__);
  // The mask may hold at most one bit: 0x08 passes, 0x0C is refused.
  if (__builtin_popcount(free) > 1) return platformNg("Check 2-1 NG");
  for (const _SmiEditItem *item = table->head; item; item = item->next) {
    if (!isClipItem(item)) continue;
    for (int k = 0; k < 8; ++k) {
      // No clip item may feed the channel marked in the mask: with 0x08 a non-zero audiomap[3] is
      // refused.
      if (item->audiomap[k] && (free & (1u << k))) return platformNg("Check 2-2 NG");
    }
  }
  const int32_t slices = smiGetSliceNum(edl);
  for (int32_t i = 0; i < slices; ++i) {
    const _SmiSlice *slice = smiGetSlice(edl, i);
    const _SmiClipInfo *source = nullptr;
    for (int32_t j = 0; slice && j < slice->edit_item_num; ++j) {
      const _SmiEditItem *item = slice->edit_item[j];
      if (!isClipItem(item) || !(item->component & kAudioBits)) continue;
      // Within one slice all clip audio must come from the same source. The clip information is
      // compared by pointer, so items that share a clip pass.
      if (source && source != item->clip) return platformNg("Check 2-3 NG");
      source = item->clip;
    }
  }
  for (const _SmiEditItem *item = table->head; item; item = item->next) {
    if (!isClipItem(item) || !(item->component & kAudioBits)) continue;
    for (int32_t k = 1; k <= item->clip->ch && k <= 8; ++k) {
      // Channels must map straight through, output k from input k, except for the marked one. With
      // mask 0x08 and 4 channels, outputs 1 to 3 are tested and output 4 is skipped.
      if (!(free & (1u << (k - 1))) && item->audiomap[k - 1] != k) return platformNg("Check 2-4 NG");
    }
  }
  // Starts at 1, so an empty first slice is accepted while any later one is refused.
  for (int32_t i = 1; i < slices; ++i) {
    const _SmiSlice *slice = smiGetSlice(edl, i);
    if (slice && slice->edit_item_num == 0) return platformNg("Check 2-6 NG");
  }
  // The remaining rules apply only when a channel is marked: no audio of type 4 or 5, the same
  // channel count in all clip items, and one audio type throughout.
  if (free != 0 && table->head) {
    for (const _SmiEditItem *item = table->head; item; item = item->next) {
      for (const _SmiAudioMaterial *a = item->clip ? item->clip->audio : nullptr; a; a = a->next) {
        if (a->type == 4 || a->type == 5) return platformNg("Check 2-7-1 NG");
      }
    }
    int32_t ch = -1;
    for (const _SmiEditItem *item = table->head; item; item = item->next) {
      if (!isClipItem(item)) continue;
      if (ch >= 0 && item->clip->ch != ch) return platformNg("Check 2-7-2 NG");
      ch = item->clip->ch;
    }
    if (!sameAudioType(table)) return platformNg("Check 2-7-3 clip NG");
    for (const _SmiEditItem *item = table->head; item; item = item->next) {
      // The marked channel must lie within the source's channels. For 4 channels, 0x08 >> 4 is 0
      // and passes, while 0x10 >> 4 is 1 and is refused. The test on ch comes first because a mask
      // of 8 channels has nothing above it.
      if (isClipItem(item) && item->clip->ch < 8 && (free >> item->clip->ch) != 0) return platformNg("Check 2-8 NG");
    }
  }
  _metacDbgWriteLog("Out Check All OK", 0, 0, 0, 0, 0, kEdlProcUnit, __LINE__);
  return META_OK;
}

int32_t idxSetEditListInfo(_IdxEditList *edl, const char *file, int32_t number) {
  if (!edl || !file || number == 0) return META_INVALIDARG;
  // The bounded length stops at the field size, so a longer name is refused without reading on to
  // its end.
  const size_t length = strnlen(file, IDX_FILE_SIZE);
  if (length >= IDX_FILE_SIZE) return META_INVALIDARG;  // the field holds 12 characters
  std::memcpy(edl->file, file, length + 1);
  // File name and number are set before the table is examined, so they stay set when one of the
  // later checks fails.
  edl->id = number;
  if (!edl->table) {
    _metacDbgMonPrintf(kEdlProcUnit, __LINE__, "idxSetEditListInfo():EditList is not opened.\n");
    return IDX_EDL_NO_TABLE;
  }
  _SmiEditItem *first = edl->table->head;
  if (!first) {
    _metacDbgMonPrintf(kEdlProcUnit, __LINE__, "idxSetEditListInfo():EditItem is not exist in EditList\n");
    return META_FAIL;
  }
  // Every item is checked before the rate list is touched.
  for (const _SmiEditItem *item = first; item; item = item->next) {
    if (!item->clip) {
      _metacDbgMonPrintf(kEdlProcUnit, __LINE__, "idxSetEditListInfo():A Link to Clip in EditList is not linked.\n");
      return IDX_EDL_NO_CLIPINFO;
    }
  }
  int32_t channels = 0;
  for (_SmiEditItem *item = first; item; item = item->next) {
    (void)idxAddFpsValToList(edl, item->clip->fps);
    if (item == first) {
      // The first item sets the ratio. A later one that differs and is above 1 turns it into 4,
      // and it then stays 4; values of 1 or less are ignored. Ratios 2, 1, 2 give 2, and 2, 3, 2
      // give 4.
      edl->aspect_ratio = item->clip->aspect_ratio;
    } else if (item->clip->aspect_ratio > 1 && item->clip->aspect_ratio != edl->aspect_ratio) {
      edl->aspect_ratio = 4;
    }
    const int32_t ch = idxGetSubClipMaxAudioCh(item);
    if (ch > channels) channels = ch;
  }
  // The type is saved and restored around the duration call, so that it comes out unchanged on
  // success and on failure.
  const int32_t type = edl->table->type;
  const int32_t r = smiSetEditListDuration(edl);
  edl->table->type = type;
  if (r != META_OK) {
    _metacDbgWriteLog("smiSetEditListDuration NG", r, 0, 0, 0, 0, kEdlProcUnit, __LINE__);
    return META_FAIL;
  }
  // The list's channel count is derived from the widest item, not from the sum of all.
  edl->ch = static_cast<uint16_t>(idxGetEditListCh(channels));
  return META_OK;
}

int32_t idxParseEditListPostProcess(_IdxIndexFile *index, _IdxEditList *edl, _SmiEditItemTable *table) {
  if (!index || !edl || !table) {
    _metacErrWriteLog("par err", 0, 0, 0, kEdlProcUnit, __LINE__);
    return META_INVALIDARG;
  }
  // Attached first because the later steps take the edit list and reach the items through it.
  edl->table = table;
  // Sorting comes before everything else, since merging only compares neighbours.
  idxSmiEditItemSinkSort(table, idxCmpEditItem, idxExchangeEditItem);
  for (_SmiEditItem *item = table->head; item; item = item->next) {
    _SmiMaterial *material = nullptr;
    _SmiAudioMaterial *audio = nullptr;
    const int32_t r = idxRslvUmid(index, item->umid, &item->clip, &material, &audio);
    // Only a whole clip or component is a valid source. A match on a material is refused as well,
    // and the clip pointer is cleared so that no unsuitable source stays attached.
    if (r != IDX_UMID_CLIP && r != IDX_UMID_COMPONENT) {
      item->clip = nullptr;
      return postFail("idxRslvUmid META_NOTFOUND_CLIP", IDX_EDL_NO_SOURCE);
    }
  }
  // Needs every item resolved, and must precede merging, which compares single track bits and
  // output maps.
  int32_t r = idxSetAudioMapAndComponentInEditItem(table);
  if (r != META_OK) return postFail("idxSetAudioMapAndComponentInEditItem NG", r);
  if ((r = idxSetEdlFpsList(edl)) != META_OK) return postFail("idxSetEdlFpsList NG", r);
  const int32_t fps = idxGetFpsValFromList(edl);
  if ((r = smiCheckSmiTtype(table, fps)) != META_OK) return postFail("smiCheckSmiTtype NG", r);
  if (edl->enc720p == 1) {
    if ((r = smi720pEncodeFrame(table, fps)) != META_OK) return postFail("smi720pEncodeFrame NG", r);
  } else if (edl->enc720p == 2) {
    return postFail("postParseSmi dur odd", META_FAIL);
  }
  for (const _SmiEditItem *item = table->head; item; item = item->next) {
    // A position equal to the duration is still accepted: in a clip of 100 frames an out point of
    // 100 passes and 101 fails. The clip pointers are set here because every item was resolved
    // above.
    if (item->clip->duration < item->clip_begin.frame || item->clip->duration < item->clip_end.frame) {
      return postFail("IN point or OUT point of SubClip is invalid.", IDX_EDL_NO_SOURCE);
    }
  }
  (void)idxMergeEditItems(edl);
  // Generated after merging, because slices point to items and merging releases some of them. The
  // platform check that follows reads these slices.
  if (smiGenerateSlice(edl) != META_OK) return postFail("Failed to generated Slice Information", META_FAIL);
  _metacDbgWriteLog("Generated Slice Information OK", 0, 0, 0, 0, 0, kEdlProcUnit, __LINE__);
  if (idxCheckEdlPlatformRestriction(edl) != META_OK) {
    return postFail("Begin Timing of EditItem is strange.", IDX_EDL_PLATFORM);
  }
  (void)idxAppendIdToReferer(index, edl);
  // By this point the list's id has been handed to the referers, so failures from here on leave
  // with that step already done, while earlier ones return before it.
  if (idxSetEdlVideoCodecList(edl) != META_OK) return postFail("META_FAIL idxSetEdlVideoCodecList()", META_FAIL);
  for (_SmiEditItem *item = table->head; item; item = item->next) {
    // Two results end the processing, each with its own code: 2 reports mixed formats and 0 a
    // failed check. Any other value accepts the item.
    const int32_t mixed = edlIsEdlVideoResolutionMixed(edl, item);
    if (mixed == 2) return postFail("META_MIX_FORMAT idxChkVMix()", IDX_MIX_FORMAT);
    if (mixed == 0) return postFail("META_FAIL idxChkVMix()", META_FAIL);
  }
  return META_OK;
}

}  // extern "C"
