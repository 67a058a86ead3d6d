// Allocation, linking and release of the index and edit-item records, and their small setters.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "idx/idx_model.h"
#include "metalib/meta_platform.h"
#include "metalib/xml_memutils.h"
#include "metalib/xmllib_debuglog.h"

namespace {

// Makes, links and frees the zero-filled records that form the index model. Clips, components,
// edit lists and edit items are chained by prev and next, while slices and head entries sit in
// _MetaLinkedList containers with release callbacks. Clips, components and edit lists are linked
// before their parts are made, so that a failure halfway can go through the normal free routine.
// Freeing takes a record out of its chain first and releases what hangs on it before the record
// itself. The functions towards the end fill in UMIDs, durations and header sizes or convert small
// values.
constexpr const char *kStructUnit = "idx_structureutils";

template <class T>
T *zeroed() {
  // The zero fill is what the rest relies on: links and owned pointers start as null, counts as 0
  // and texts as empty, so a half-built record can be freed.
  void *block = xmlMemAlloc(sizeof(T));
  if (block) std::memset(block, 0, sizeof(T));
  return static_cast<T *>(block);
}

void releaseText(char *&text) {
  // The pointer is taken by reference and cleared, so a second release of the same text does
  // nothing.
  if (text) xmlMemFree(text);
  text = nullptr;
}

// Links item after prev, or at the head of the chain.
template <class T>
void linkItem(T **head, T *prev, T *item) {
  // prev must already belong to the chain of head, because head is not touched on this branch. A
  // null prev puts the item in front of the chain.
  if (prev) {
    item->prev = prev;
    item->next = prev->next;
    if (prev->next) prev->next->prev = item;
    prev->next = item;
  } else {
    item->prev = nullptr;
    item->next = *head;
    if (*head) (*head)->prev = item;
    *head = item;
  }
}

void unlinkItem(_SmiEditItem **head, _SmiEditItem *item) {
  if (item->prev) item->prev->next = item->next;
  if (item->next) item->next->prev = item->prev;
  // When the item is the head, its next must be read before the links are cleared below.
  if (*head == item) *head = item->next;
  item->prev = item->next = nullptr;
}

void lowerAliasCount(int32_t &counter, const char *alias) {
  // Entries without an alias do not lower the counter, and it stops at 0.
  if (alias[0] != '\0' && counter > 0) --counter;
}

void freeNrtChain(_SmiNrtMeta *meta) {
  while (meta) {
    // The next link is read before the node that holds it is freed.
    _SmiNrtMeta *next = meta->next;
    releaseText(meta->type_str);
    xmlMemFree(meta);
    meta = next;
  }
}

// count zeroed references chained from head; false when the pool runs out (the made ones stay).
bool makeNrtChain(_SmiNrtMeta **head, int32_t count) {
  // slot is the address of the link to fill next, so the first node and the later ones need no
  // separate cases. With a count of 0 the head stays as it was.
  _SmiNrtMeta **slot = head;
  for (int32_t i = 0; i < count; ++i) {
    *slot = zeroed<_SmiNrtMeta>();
    if (!*slot) return false;
    slot = &(*slot)->next;
  }
  return true;
}

int32_t allocEntry(_IdxIndexFile *index, _SmiEditItem *prev, _SmiEditItem **out, int32_t referers, int32_t channels,
                   int32_t nrtRefs, int32_t makeVideo, int32_t makeProxy, int32_t makeRt, bool component) {
  // A component carries at most one audio track, a clip up to eight.
  const int32_t maxChannels = component ? 1 : 8;
  if (!index || !out || channels > maxChannels || channels < 0 || referers < 0 || nrtRefs < 0 || makeVideo < 0 ||
      makeVideo > 1 || makeProxy < 0 || makeProxy > 2 || makeRt < 0 || makeRt > 2) {
    return META_INVALIDARG;
  }
  _SmiEditItemTable &table = component ? index->ptable : index->ctable;
  auto *item = zeroed<_SmiEditItem>();
  if (!item) return META_OUTOFMEMORY;
  // Linking comes before the parts are made because the failure path below frees the item through
  // the usual routine, which unlinks it from this table.
  linkItem(&table.head, prev, item);
  bool ok = (item->clip = zeroed<_SmiClipInfo>()) != nullptr;
  if (ok) {
    _SmiClipInfo *clip = item->clip;
    clip->playable = META_BOOL_TRUE;
    clip->type = component ? SMI_CLIPINFO_COMPONENT : SMI_CLIPINFO_CLIP;
    clip->ch = channels;
    _SmiAudioMaterial **slot = &clip->audio;
    for (int32_t i = 0; ok && i < channels; ++i) {
      ok = (*slot = zeroed<_SmiAudioMaterial>()) != nullptr;
      if (ok) slot = &(*slot)->next;
    }
    clip->nrt_meta_num = static_cast<uint16_t>(nrtRefs);
    ok = ok && makeNrtChain(&clip->nrt_meta, nrtRefs);
    // Only the count is stored for referers; the refid bits stay zero until someone sets them.
    clip->referer_num = static_cast<uint16_t>(referers);
    if (makeVideo == 1 && ok) {
      ok = (clip->video = zeroed<_SmiMaterial>()) != nullptr;
      if (ok) clip->video->kind = 1;
    }
    // The value 2 passes the range check for proxy and real-time metadata but creates nothing
    // here; only 1 makes the record.
    if (makeProxy == 1 && ok) {
      ok = (clip->proxy = zeroed<_SmiMaterial>()) != nullptr;
      if (ok) clip->proxy->kind = 2;
    }
    if (makeRt == 1 && ok) ok = (clip->rt_meta = zeroed<_SmiRtMeta>()) != nullptr;
  }
  if (!ok) {
    // The free routine copes with any stage reached so far, even a missing clip, and *out is left
    // untouched. The alias is still empty, so the alias count does not change.
    component ? idxFreeComponent(index, item) : idxFreeClip(index, item);
    return META_OUTOFMEMORY;
  }
  *out = item;
  return META_OK;
}

int32_t freeEntry(_IdxIndexFile *index, _SmiEditItem *entry, bool component) {
  if (!index || !entry) return META_INVALIDARG;
  unlinkItem(component ? &index->ptable.head : &index->ctable.head, entry);
  // The alias lives inside the clip, so the count has to be lowered before idxFreeClipInfo
  // releases it.
  if (entry->clip) lowerAliasCount(component ? index->cmpt_alias_num : index->clip_alias_num, entry->clip->alias);
  idxFreeClipInfo(entry);
  xmlMemFree(entry);
  return META_OK;
}

// Inserts a zeroed record of T into a list at position (0..size).
template <class T>
int32_t listInsert(_MetaLinkedList *list, int32_t position, T **out, void (*release)(void *)) {
  // A position equal to the list size is accepted and appends the record.
  if (!list || !out || position < 0 || position > list->size) return META_INVALIDARG;
  T *record = zeroed<T>();
  if (!record) return META_OUTOFMEMORY;
  *out = record;
  const int32_t r = metaLLAddObj(list, record, position);
  if (r == 0) return META_OK;
  // This result keeps the record: it is not released and *out still points to it, so the caller
  // must go on using it as after a success. The other errors release it and clear *out.
  if (r == -3) return META_EQUIP_LMT;
  release(record);
  *out = nullptr;
  return r == -1 ? META_OUTOFMEMORY : META_FAIL;
}

// Removes and releases the entry at position (0..size-1).
int32_t freeListEntry(_MetaLinkedList *list, int32_t position, MetaLLFreeFunc release) {
  if (!list || position < 0 || position >= list->size) return META_INVALIDARG;
  return metaLLDltObj(list, position, release) == 0 ? META_OK : META_INVALIDARG;
}

}  // namespace

extern "C" {

int32_t idxAllocateIndex(_IdxIndexFile **out) {
  if (!out) return META_INVALIDARG;
  *out = zeroed<_IdxIndexFile>();
  return *out ? META_OK : META_OUTOFMEMORY;
}

int32_t idxFreeIndex(_IdxIndexFile *index) {
  if (!index) return META_INVALIDARG;
  while (index->ctable.head) idxFreeClip(index, index->ctable.head);
  while (index->etable) idxFreeEditList(index, index->etable);
  // Each free unlinks the current head, which moves the loop on. A component that cannot be freed
  // ends the call with the index itself still allocated.
  while (index->ptable.head) {
    if (idxFreeComponent(index, index->ptable.head) != META_OK) return META_FAIL;
  }
  idxFreeUmidHashTable(index);
  metaLLDltObjAll(&index->ctable.slice, nullptr);
  metaLLDltObjAll(&index->ptable.slice, nullptr);
  xmlMemFree(index);
  return META_OK;
}

int32_t idxGetMinimumVersion(const _IdxIndexFile *index) {
  if (!index) {
    _metacErrWriteLog("invalid arg", 0, 0, 0, kStructUnit, __LINE__);
    return 0;
  }
  // The version is the same for any index that is not null; the serializer builds the namespace
  // from it.
  return 200;
}

int32_t idxAllocateClip(_IdxIndexFile *index, _SmiEditItem *prev, _SmiEditItem **out, int32_t referers,
                        int32_t channels, int32_t nrt_refs) {
  if (channels > 8 || channels < 0 || referers < 0 || nrt_refs < 0) return META_INVALIDARG;
  // The three flags ask for one video, one proxy and one real-time metadata record.
  return _idxAllocateClip(index, prev, out, referers, channels, nrt_refs, 1, 1, 1);
}

int32_t _idxAllocateClip(_IdxIndexFile *index, _SmiEditItem *prev, _SmiEditItem **out, int32_t referers,
                         int32_t channels, int32_t nrt_refs, int32_t make_video, int32_t make_proxy, int32_t make_rt) {
  return allocEntry(index, prev, out, referers, channels, nrt_refs, make_video, make_proxy, make_rt, false);
}

int32_t idxFreeClip(_IdxIndexFile *index, _SmiEditItem *clip) { return freeEntry(index, clip, false); }

int32_t idxAllocateComponent(_IdxIndexFile *index, _SmiEditItem *prev, _SmiEditItem **out) {
  // A plain component gets a single audio track and no video, proxy, real-time metadata or
  // references.
  return _idxAllocateComponent(index, prev, out, 0, 1, 0, 0, 0, 0);
}

int32_t _idxAllocateComponent(_IdxIndexFile *index, _SmiEditItem *prev, _SmiEditItem **out, int32_t referers,
                              int32_t channels, int32_t nrt_refs, int32_t make_video, int32_t make_proxy,
                              int32_t make_rt) {
  OutputDebugMessageLib(kStructUnit, "_idxAllocateComponent", __LINE__, "in");
  const int32_t r =
      allocEntry(index, prev, out, referers, channels, nrt_refs, make_video, make_proxy, make_rt, true);
  // The last text covers the one result left, since allocEntry returns nothing but these three
  // codes.
  OutputDebugMessageLib(kStructUnit, "_idxAllocateComponent", __LINE__,
                        r == META_OK ? "out META_OK"
                                     : (r == META_INVALIDARG ? "out META_INVALIDARG" : "out META_OUTOFMEMORY"));
  return r;
}

int32_t idxFreeComponent(_IdxIndexFile *index, _SmiEditItem *component) {
  OutputDebugMessageLib(kStructUnit, "idxFreeComponent", __LINE__, "in");
  const int32_t r = freeEntry(index, component, true);
  OutputDebugMessageLib(kStructUnit, "idxFreeComponent", __LINE__, r == META_OK ? "out META_OK" : "out META_INVALIDARG");
  return r;
}

int32_t idxFreeClipInfo(_SmiEditItem *entry) {
  if (!entry) return META_INVALIDARG;
  _SmiClipInfo *clip = entry->clip;
  // An entry without a clip counts as success, which the failure path of allocEntry depends on
  // when the clip itself could not be made.
  if (!clip) return META_OK;
  for (_SmiAudioMaterial *audio = clip->audio; audio;) {
    _SmiAudioMaterial *next = audio->next;
    xmlMemFree(audio);
    audio = next;
  }
  if (clip->video) xmlMemFree(clip->video);
  if (clip->proxy) xmlMemFree(clip->proxy);
  if (clip->rt_meta) {
    releaseText(clip->rt_meta->type_str);
    xmlMemFree(clip->rt_meta);
  }
  freeNrtChain(clip->nrt_meta);
  xmlMemFree(clip);
  // The entry outlives its clip here, so the pointer is cleared and a repeated call returns early.
  entry->clip = nullptr;
  return META_OK;
}

int32_t idxAllocSmiMaterial(_SmiMaterial **out) {
  if (!out) return META_INVALIDARG;
  *out = zeroed<_SmiMaterial>();
  return *out ? META_OK : META_OUTOFMEMORY;
}

int32_t idxFreeSmiMaterial(_SmiMaterial *material) {
  if (!material) return META_INVALIDARG;
  xmlMemFree(material);
  return META_OK;
}

int32_t idxAllocateEditList(_IdxIndexFile *index, _IdxEditList *prev, _IdxEditList **out, int32_t nrt_refs) {
  if (!index || !out || nrt_refs < 0) return META_INVALIDARG;
  auto *edl = zeroed<_IdxEditList>();
  if (!edl) return META_OUTOFMEMORY;
  linkItem(&index->etable, prev, edl);
  edl->nrt_meta_num = static_cast<uint16_t>(nrt_refs);
  if (!makeNrtChain(&edl->nrt_meta, nrt_refs)) {
    // The edit list is already linked, so it is taken out again together with the references made
    // so far. Its zeroed alias leaves the index's alias count as it was.
    idxFreeEditList(index, edl);
    return META_OUTOFMEMORY;
  }
  *out = edl;
  return META_OK;
}

int32_t idxFreeEditList(_IdxIndexFile *index, _IdxEditList *edl) {
  if (!index || !edl) return META_INVALIDARG;
  // The same unlinking as in unlinkItem, written out because that helper takes edit items only.
  if (edl->prev) edl->prev->next = edl->next;
  if (edl->next) edl->next->prev = edl->prev;
  if (index->etable == edl) index->etable = edl->next;
  freeNrtChain(edl->nrt_meta);
  lowerAliasCount(index->edl_alias_num, edl->alias);
  xmlMemFree(edl);
  return META_OK;
}

int32_t idxFreeUmidHashTable(_IdxIndexFile *index) {
  // A null index is not an error here, unlike in the other free functions.
  if (!index) return META_OK;
  for (void **slot : {&index->clip_hash, &index->edl_hash, &index->cmpt_hash}) {
    auto *buckets = static_cast<_MetaLinkedList *>(*slot);
    if (!buckets) continue;
    // Each bucket is a list of its own and has to be emptied before the block that holds them all
    // is freed.
    for (int i = 0; i < IDX_HASH_BUCKETS; ++i) metaLLDltObjAll(&buckets[i], nullptr);
    xmlMemFree(buckets);
    *slot = nullptr;
  }
  return META_OK;
}

int32_t _smiAllocateEditItemTable(_SmiEditItemTable **out) {
  if (!out) return META_INVALIDARG;
  *out = zeroed<_SmiEditItemTable>();
  if (!*out) return META_OUTOFMEMORY;
  metaLLInitLinkedList(&(*out)->slice, 0);
  return META_OK;
}

int32_t smiAllocateEditItemTable(_IdxEditList *edl, _SmiEditItemTable **out) {
  if (!edl || !out) return META_INVALIDARG;
  const int32_t r = _smiAllocateEditItemTable(out);
  // The edit list takes the new table, or null on failure. The old pointer is overwritten, so an
  // earlier table has to be freed beforehand.
  edl->table = r == META_OK ? *out : nullptr;
  return r;
}

int32_t _smiFreeEditItemTable(_SmiEditItemTable **table) {
  if (!table || !*table) return META_INVALIDARG;
  _SmiEditItemTable *t = *table;
  while (t->head) _smiFreeEditItem(t, t->head);
  // Slices are removed from the end with smiDelObjSlice, which also frees their sound levels. If a
  // removal fails, the table stays allocated and *table still points to it, though its edit items
  // are already gone.
  while (metaLLGetSize(&t->slice) > 0) {
    if (metaLLDltObjLast(&t->slice, smiDelObjSlice) != 0) return META_INVALIDARG;
  }
  metaLLDltObjAll(&t->slice, nullptr);
  xmlMemFree(t);
  *table = nullptr;
  return META_OK;
}

int32_t smiFreeEditItemTable(_IdxEditList *edl, void *unused) {
  // The second argument takes no part in the work but must not be null.
  if (!edl || !unused) return META_INVALIDARG;
  return _smiFreeEditItemTable(&edl->table);
}

int32_t _smiAllocateEditItem(_SmiEditItem **head, _SmiEditItem *prev, _SmiEditItem **out) {
  if (!head || !out) return META_INVALIDARG;
  auto *item = zeroed<_SmiEditItem>();
  if (!item) return META_OUTOFMEMORY;
  linkItem(head, prev, item);
  *out = item;
  return META_OK;
}

int32_t smiAllocateEditItem(_IdxEditList *edl, _SmiEditItem *prev, _SmiEditItem **out) {
  // The edit list needs its table first, from smiAllocateEditItemTable, since the item is linked
  // into that table's chain.
  if (!edl || !edl->table || !out) return META_INVALIDARG;
  return _smiAllocateEditItem(&edl->table->head, prev, out);
}

int32_t _smiFreeEditItem(_SmiEditItemTable *table, _SmiEditItem *item) {
  if (!table || !item) return META_INVALIDARG;
  // The item leaves the chain before its texts and sound level are released, so the table head
  // never points to freed memory.
  unlinkItem(&table->head, item);
  releaseText(item->title);
  releaseText(item->alt);
  releaseText(item->id);
  if (item->sound_level) xmlMemFree(item->sound_level);
  xmlMemFree(item);
  return META_OK;
}

int32_t smiFreeEditItem(_IdxEditList *edl, _SmiEditItem *item) {
  if (!edl) return META_INVALIDARG;
  // An edit list without a table is caught by the null check in the called function.
  return _smiFreeEditItem(edl->table, item);
}

int32_t smiAllocSlice(_MetaLinkedList *slices, int32_t position, _SmiSlice **out) {
  return listInsert(slices, position, out, smiDelObjSlice);
}

int32_t smiFreeSlice(_MetaLinkedList *slices, int32_t position) {
  return freeListEntry(slices, position, smiDelObjSlice);
}

void smiDelObjSlice(void *slice) {
  auto *s = static_cast<_SmiSlice *>(slice);
  if (!s) return;
  for (_SmiSliceTrack &track : s->track) {
    // The slice owns one optional sound level per track, which must go before the slice that holds
    // the pointers.
    if (track.sound_level) xmlMemFree(track.sound_level);
  }
  xmlMemFree(s);
}

int32_t smiAllocateHead(_SmiHead **out) {
  if (!out) return META_INVALIDARG;
  *out = zeroed<_SmiHead>();
  if (!*out) return META_OUTOFMEMORY;
  metaLLInitLinkedList(&(*out)->meta, 1);
  metaLLInitLinkedList(&(*out)->metadata, 1);
  return META_OK;
}

int32_t smiAllocateHeadMeta(_MetaLinkedList *list, int32_t position, _SmiHeadMeta **out) {
  return listInsert(list, position, out, smiDelObjMetaObject);
}

int32_t smiAllocateHeadMetadata(_MetaLinkedList *list, int32_t position, _SmiHeadMetadata **out) {
  const int32_t r = listInsert(list, position, out, smiDelObjMetaDataObject);
  // The inner list is set up for META_EQUIP_LMT too, because listInsert keeps the record then.
  // After the other errors *out may be null or unset and must not be followed.
  if (r == META_OK || r == META_EQUIP_LMT) metaLLInitLinkedList(&(*out)->ref, 2);
  return r;
}

int32_t smiAllocateMetadataRef(_MetaLinkedList *list, int32_t position, _SmiMetadataRef **out) {
  return listInsert(list, position, out, smiDelObjMetaDataRefObject);
}

int32_t smiFreeHead(_SmiHead *head) {
  if (!head) return META_INVALIDARG;
  metaLLDltObjAll(&head->meta, smiDelObjMetaObject);
  // The callback empties the reference list of each metadata entry before freeing the entry, so no
  // separate pass is needed.
  metaLLDltObjAll(&head->metadata, smiDelObjMetaDataObject);
  xmlMemFree(head);
  return META_OK;
}

int32_t smiFreeHeadMeta(_MetaLinkedList *list, int32_t position) {
  return freeListEntry(list, position, smiDelObjMetaObject);
}

int32_t smiFreeHeadMetadata(_MetaLinkedList *list, int32_t position) {
  return freeListEntry(list, position, smiDelObjMetaDataObject);
}

int32_t smiFreeMetadataRef(_MetaLinkedList *list, int32_t position) {
  return freeListEntry(list, position, smiDelObjMetaDataRefObject);
}

void smiDelObjMetaObject(void *entry) {
  if (entry) xmlMemFree(entry);
}

void smiDelObjMetaDataObject(void *entry) {
  if (!entry) return;
  // The references go first because their list is stored inside the entry.
  metaLLDltObjAll(&static_cast<_SmiHeadMetadata *>(entry)->ref, smiDelObjMetaDataRefObject);
  xmlMemFree(entry);
}

void smiDelObjMetaDataRefObject(void *entry) {
  if (entry) xmlMemFree(entry);
}

int32_t smiMetadataRefTypeKindScan(const char *text, uint32_t length) {
  if (!text) return 0;
  // The length is compared first, so the text needs no terminator and a longer name with the same
  // beginning does not match. Unknown names give 0, the same as a null text.
  if (length == 15 && std::memcmp(text, "NonRealTimeMeta", 15) == 0) return 1;
  if (length == 18 && std::memcmp(text, "PicturePointerHWKS", 18) == 0) return 2;
  return 0;
}

int32_t smiSetDuration(_SmiEditItem *entry, uint32_t duration) {
  if (!entry || !entry->clip) return META_INVALIDARG;
  // The duration is held twice, in the entry and in its clip, and both must change together.
  entry->duration = duration;
  entry->clip->duration = duration;
  return META_OK;
}

int32_t smiSetClipInfoUmid(_SmiEditItem *entry, const uint8_t *clip_umid, const uint8_t *video_umid,
                           int32_t audio_count, const uint8_t *const *audio_umids, const uint8_t *proxy_umid) {
  if (!entry || !clip_umid || !video_umid || !proxy_umid || audio_count > 8 || (audio_count > 0 && !audio_umids)) {
    return META_INVALIDARG;
  }
  // All audio pointers are checked before the first copy, so a null among them changes nothing.
  for (int32_t i = 0; i < audio_count; ++i) {
    if (!audio_umids[i]) return META_INVALIDARG;
  }
  // The copy skips the first 10 bytes, so each UMID passed in must hold at least 10 +
  // IDX_UMID_SIZE bytes.
  std::memcpy(entry->umid, clip_umid + 10, IDX_UMID_SIZE);
  _SmiClipInfo *clip = entry->clip;
  if (!clip || !clip->video) return META_FAIL;
  std::memcpy(clip->video->umid, video_umid + 10, IDX_UMID_SIZE);
  _SmiAudioMaterial *audio = clip->audio;
  for (int32_t i = 0; i < audio_count; ++i, audio = audio->next) {
    // A chain shorter than audio_count ends the call here, with the entry, the video and the
    // earlier tracks already changed. Callers should not take META_FAIL to mean that nothing was
    // written.
    if (!audio) return META_FAIL;
    std::memcpy(audio->umid, audio_umids[i] + 10, IDX_UMID_SIZE);
  }
  if (!clip->proxy) return META_FAIL;
  std::memcpy(clip->proxy->umid, proxy_umid + 10, IDX_UMID_SIZE);
  return META_OK;
}

int32_t smiSetKlvMetaToIndex(_SmiEditItem *entry, const char *file) {
  // The limit of 12 characters bounds the strcpy below.
  if (!file || std::strlen(file) > 12 || !entry || !entry->clip) return META_INVALIDARG;
  auto *meta = zeroed<_SmiNrtMeta>();
  if (!meta) return META_FAIL;
  std::strcpy(meta->file, file);
  meta->type = 4;
  // The new reference goes to the end of the chain, so the order of the existing ones is kept; the
  // count is raised along with it.
  _SmiNrtMeta **slot = &entry->clip->nrt_meta;
  while (*slot) slot = &(*slot)->next;
  *slot = meta;
  ++entry->clip->nrt_meta_num;
  return META_OK;
}

int32_t smiSetHdrSizeToIndex(_SmiEditItem *entry, int32_t video, const int32_t *audio, int32_t proxy, int32_t rt) {
  if (!entry || !entry->clip) return META_INVALIDARG;
  _SmiClipInfo *clip = entry->clip;
  // Sizes come in units of 65536 bytes and are stored in bytes, so a size of 2 becomes 131072.
  if (clip->video) clip->video->header = video * 65536;
  _SmiAudioMaterial *material = clip->audio;
  // The clip's channel count drives the loop, so audio must hold at least that many values; it may
  // be null only when the count is 0. A failure here leaves the video header already set.
  for (int32_t i = 0; i < clip->ch; ++i, material = material->next) {
    if (!material || !audio) return META_FAIL;
    material->header = audio[i] * 65536;
  }
  // An entry without proxy or real-time metadata keeps what it has.
  if (clip->proxy) clip->proxy->header = proxy * 65536;
  if (clip->rt_meta) clip->rt_meta->header = rt * 65536;
  return META_OK;
}

int32_t smiSetRtTypeClipInfo(_SmiClipInfo *clip, _MetaRMetaKind kind) {
  if (!clip || !clip->rt_meta) return META_INVALIDARG;
  clip->rt_meta->type = kind;
  // The kept text belonged to the former kind. After a change to kind 0 there is no text, and the
  // serializer writes an empty type.
  releaseText(clip->rt_meta->type_str);
  return META_OK;
}

_SmiAudioMaterial *smiGetAudio(const _SmiEditItem *entry, _MetaCast cast) {
  // The highest cast accepted is 13, matching the 14 rows the serializer uses for trackDst.
  if (!entry || !entry->clip || cast > 13) return nullptr;
  for (_SmiAudioMaterial *audio = entry->clip->audio; audio; audio = audio->next) {
    if (audio->track_dst == cast) return audio;
  }
  return nullptr;
}

int32_t smiGetClipInfoTcFps(_MetaFps fps) {
  // An interlaced rate shares its value with the progressive rate of half its number: 50
  // interlaced and 25 progressive both give 3.
  switch (fps) {
    case META_FPS_50_I:
    case META_FPS_25_P:
      return 3;
    case META_FPS_59_94_I:
    case META_FPS_29_97_P:
      return 4;
    case META_FPS_23_98_P:
    case META_FPS_24_P:
      return 2;
    case META_FPS_50_P:
      return 6;
    case META_FPS_59_94_P:
      return 7;
    default:
      // Any rate not listed above ends up as 1.
      return 1;
  }
}

int32_t smiGetIntAndDec(const char *text, int32_t *integer, int32_t *decimal) {
  if (!text || !integer || !decimal) return 0;
  // At most 7 characters are copied into the zeroed buffer, so the text handed to strtol is
  // terminated however long the input is.
  char part[8] = {};
  size_t n = 0;
  while (text[n] && text[n] != '.' && n < 7) ++n;
  std::memcpy(part, text, n);
  *integer = static_cast<int32_t>(std::strtol(part, nullptr, 10));
  *decimal = 0;
  // The search runs over the whole text, so the point is found even when more than 7 characters
  // stand before it.
  const char *point = std::strchr(text, '.');
  if (point) {
    int32_t digits = 0;
    int32_t value = 0;
    // The digits are read as a plain number, and a single one is scaled by ten: "12.5" gives 50,
    // "12.25" gives 25 and "12.05" gives 5. Reading stops at the first character that is no digit,
    // or after 7 digits.
    for (const char *p = point + 1; *p >= '0' && *p <= '9' && digits < 7; ++p, ++digits) value = value * 10 + (*p - '0');
    *decimal = digits == 1 ? value * 10 : value;
  }
  // A result of 0 can mean a null argument, no fraction or a fraction of zero.
  return *decimal;
}

int32_t idxCalcRtSize(_MetaRMetaKind kind) {
  // The size grows by 512 with each kind: the formula gives 512 for the value 3 and 5632 for 13.
  // Kinds outside the range give 0.
  return kind >= META_RMK_S436M_ANC512 && kind <= META_RMK_S436M_ANC5632 ? kind * 512 - 1024 : 0;
}

int32_t idxGetUmidHashVal(const uint8_t *umid) {
  if (!umid) {
    _metacErrWriteLog("invld par.", 0, 0, 0, kStructUnit, __LINE__);
    // 0 is also a valid bucket, so the caller cannot tell a null UMID from the result.
    return 0;
  }
  int32_t sum = 0;
  // Seven bytes, 6 to 12, are added up, so umid must hold at least 13. The sum is at most 1785 and
  // never negative, which keeps the remainder within the buckets.
  for (int i = 6; i <= 12; ++i) sum += umid[i];
  return sum % IDX_HASH_BUCKETS;
}

}  // extern "C"
