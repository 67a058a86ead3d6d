// Allocation, release and chain operations of the non-real-time metadata record.
#include <cstddef>
#include <cstring>

#include "metalib/xml_memutils.h"
#include "metalib/xmllib_debuglog.h"
#include "nrt/nrt_meta.h"
#include "nrt_internal.h"

// Builds and tears down one _NrtMeta tree: the root block, its optional sub-records, change
// tables, chains and lists. Small typed entry points hand over to a few shared helpers, which work
// on a member pointer, on the offset of a next pointer or on a list with its release function. The
// record owns what hangs from it, so nrtFreeNrtMeta walks the tree and frees children before their
// parents. Inserting into and removing from a change table keeps its head, last and size in step,
// and later calls rely on that.
extern "C" const char *const _NrtRecModeType2Str[6] = {"UNKNOWN",  "normal",             "intervalRec",
                                                      "frameRec", "slowAndQuickMotion", "speedRamp"};

namespace {

constexpr const char *kUnit = "nrt_structureutils";

void outOfMemory(int line) { _metacErrWriteLog("Out of Memory error", 0, 0, 0, kUnit, line); }

// The member of the record that holds a table of this type.
_NrtChgTable **tableSlot(_NrtMeta *nrt, int32_t type) {
  // The loops from NRT_CHG_BASIC to NRT_CHG_KLV dereference the result without a test, so a type
  // added inside that range needs a case here.
  switch (type) {
    case NRT_CHG_BASIC: return &nrt->umid_basic;
    case NRT_CHG_WHEN: return &nrt->umid_when;
    case NRT_CHG_WHERE: return &nrt->umid_where;
    case NRT_CHG_WHO: return &nrt->umid_who;
    case NRT_CHG_KLV: return &nrt->klv_pack;
    default: return nullptr;
  }
}

// The singly linked change entries share one shape: a next pointer at a type-specific offset.
void *&nextOf(void *entry, size_t offset) { return *reinterpret_cast<void **>(static_cast<char *>(entry) + offset); }

// klv marks _NrtKlvChange entries. They own a second block, len_val, which has to be freed while
// the entry that points to it still exists.
void freeEntry(void *entry, bool klv) {
  if (klv) nrtMemFree(static_cast<_NrtKlvChange *>(entry)->len_val);
  nrtMemFree(entry);
}

// Inserts a zeroed entry behind after, or at the head when after is null. offset is the position
// of next in the entry type, so one body serves all four change structs. after has to be an entry
// of this same table; that is not checked, and a foreign one would put the entry in one chain and
// its count in another. A failed allocation leaves the chain as it was.
int32_t chgAlloc(_NrtChgTable *table, void *after, void **out, size_t size, size_t offset) {
  if (!table || !out) return META_INVALIDARG;
  void *entry = nrtZalloc(size);
  if (!entry) {
    *out = nullptr;
    return META_OUTOFMEMORY;
  }
  if (!after) {
    nextOf(entry, offset) = table->change;
    table->change = entry;
    // In an empty table last is null, so the first entry becomes head and tail at once; later
    // insertions at the head leave last alone.
    if (!table->last) table->last = entry;
  } else {
    nextOf(entry, offset) = nextOf(after, offset);
    nextOf(after, offset) = entry;
    // With A and B in the chain, an insertion after A leaves last at B, and one after B moves it
    // to the new entry.
    if (table->last == after) table->last = entry;
  }
  ++table->size;
  *out = entry;
  return META_OK;
}

// A singly linked chain can be unlinked only through the predecessor, so the caller names it in
// prev; null means that victim is the head.
int32_t chgFree(_NrtChgTable *table, void *prev, void *victim, size_t offset, bool klv) {
  if (!table || !victim) return META_INVALIDARG;
  void *&link = prev ? nextOf(prev, offset) : table->change;
  // link is the pointer that should lead to victim. A mismatch means that prev is not its
  // predecessor, and the call ends before anything has changed.
  if (link != victim) return META_INVALIDARG;
  link = nextOf(victim, offset);
  // When the only entry goes, prev is null, so last becomes null together with change.
  if (table->last == victim) table->last = prev;
  freeEntry(victim, klv);
  if (table->size > 0) --table->size;
  return META_OK;
}

// Cuts the chain at from and frees everything from there to the end. With A, B, C, D, prev A and
// from B, A is left as head and last, and size falls from 4 to 1.
int32_t chgFreeList(_NrtChgTable *table, void *prev, void *from, size_t offset, bool klv) {
  if (!table || !from) return META_INVALIDARG;
  void *&link = prev ? nextOf(prev, offset) : table->change;
  if (link != from) return META_INVALIDARG;
  // The part that stays is closed off before the loop, so it does not point at entries that are
  // being freed.
  link = nullptr;
  table->last = prev;
  while (from) {
    // next has to be read before the entry that holds it is freed.
    void *next = nextOf(from, offset);
    freeEntry(from, klv);
    if (table->size > 0) --table->size;
    from = next;
  }
  return META_OK;
}

// The type of the table alone decides which struct its entries are read as. It must match the
// allocator that filled the table, or next would be read at the offset of another struct.
void freeChgEntries(_NrtChgTable *table) {
  size_t offset = 0;
  switch (table->type) {
    case NRT_CHG_BASIC: offset = offsetof(_NrtBasicChange, next); break;
    case NRT_CHG_WHEN: offset = offsetof(_NrtWhenChange, next); break;
    case NRT_CHG_WHERE:
    case NRT_CHG_WHO: offset = offsetof(_NrtWreWhoChange, next); break;
    default: offset = offsetof(_NrtKlvChange, next); break;
  }
  const bool klv = table->type == NRT_CHG_KLV;
  void *entry = table->change;
  while (entry) {
    void *next = nextOf(entry, offset);
    freeEntry(entry, klv);
    entry = next;
  }
  table->change = table->last = nullptr;
  table->size = 0;
}

void freeElements(_NrtElement *element) {
  while (element) {
    _NrtElement *next = element->next;
    nrtMemFree(element);
    element = next;
  }
}

// Both callers have already checked the owner of head and out, so neither is tested here. A null
// after puts the element at the head.
int32_t elmAlloc(_NrtElement **head, _NrtElement *after, _NrtElement **out) {
  auto *element = static_cast<_NrtElement *>(nrtZalloc(sizeof(_NrtElement)));
  if (!element) {
    *out = nullptr;
    return META_OUTOFMEMORY;
  }
  // link refers to the pointer itself, the head or the next of after, so the same two assignments
  // insert in either place.
  _NrtElement *&link = after ? after->next : *head;
  element->next = link;
  link = element;
  *out = element;
  return META_OK;
}

// Removes the element that follows prev, not prev itself; with prev null it removes the head.
// META_FAIL means that no element stands there.
int32_t elmFree(_NrtElement **head, _NrtElement *prev) {
  _NrtElement *&link = prev ? prev->next : *head;
  _NrtElement *victim = link;
  if (!victim) return META_FAIL;
  link = victim->next;
  nrtMemFree(victim);
  return META_OK;
}

// A single sub-record: -30001 when present already.
template <typename T>
int32_t allocSingle(_NrtMeta *nrt, T *_NrtMeta::*member) {
  if (!nrt) return META_INVALIDARG;
  // Refusing keeps the existing block from being overwritten and lost; a caller who wants a fresh
  // one has to free the old one first.
  if (nrt->*member) return META_FAIL;
  auto *block = static_cast<T *>(nrtZalloc(sizeof(T)));
  if (!block) {
    outOfMemory(__LINE__);
    return META_OUTOFMEMORY;
  }
  nrt->*member = block;
  return META_OK;
}

// Frees the block alone, so a type that owns further memory needs that released beforehand, as
// nrtFreeTamoCamera does. Clearing the pointer lets a later allocSingle succeed and keeps
// nrtFreeNrtMeta from freeing the block twice.
template <typename T>
int32_t freeSingle(_NrtMeta *nrt, T *_NrtMeta::*member) {
  if (!nrt) return META_INVALIDARG;
  if (!(nrt->*member)) return META_FAIL;
  nrtMemFree(nrt->*member);
  nrt->*member = nullptr;
  return META_OK;
}

// Shared by device, camera and lens, which use the same struct. An absent one gives META_FAIL,
// which nrtFreeNrtMeta ignores, so it calls this without a test.
int32_t freeDevice(_NrtMeta *nrt, _NrtDevice *_NrtMeta::*member) {
  if (!nrt) return META_INVALIDARG;
  _NrtDevice *device = nrt->*member;
  nrt->*member = nullptr;
  if (!device) return META_FAIL;
  freeElements(device->element);
  nrtMemFree(device);
  return META_OK;
}

// A list block of the record: reused when present, its entries dropped, reset to max entries.
int32_t allocListBlock(_NrtMeta *nrt, _MetaLinkedList *_NrtMeta::*member, int32_t max, MetaLLFreeFunc free_obj,
                       const char *what) {
  if (!nrt) return META_INVALIDARG;
  _MetaLinkedList *list = nrt->*member;
  if (list) {
    // The old objects have to go before metaLLInitLinkedList sets the list up anew, while the list
    // still leads to them.
    metaLLDltObjAll(list, free_obj);
  } else {
    list = static_cast<_MetaLinkedList *>(nrtZalloc(sizeof(_MetaLinkedList)));
    if (!list) {
      outOfMemory(__LINE__);
      return META_OUTOFMEMORY;
    }
  }
  metaLLInitLinkedList(list, max);
  nrt->*member = list;
  OutputDebugMessageLib(kUnit, what, __LINE__, "xmlMemAlloc %s = %p", what, static_cast<void *>(list));
  return META_OK;
}

// A missing list gives META_INVALIDARG here, where freeSingle and freeDevice give META_FAIL for a
// missing block.
int32_t freeListBlock(_NrtMeta *nrt, _MetaLinkedList *_NrtMeta::*member, MetaLLFreeFunc free_obj) {
  if (!nrt) return META_INVALIDARG;
  _MetaLinkedList *list = nrt->*member;
  if (!list) return META_INVALIDARG;
  nrt->*member = nullptr;
  metaLLDltLinkedList(list, free_obj);
  return META_OK;
}

// Both lists are members of the record block, not blocks of their own, so only their objects are
// dropped. The caller either frees the record or initialises the lists again.
void freeAcquisitionLists(_NrtAcquisitionRecord *record) {
  metaLLDltObjAll(&record->package, nrtFreePackageObj);
  metaLLDltObjAll(&record->group, nrtFreeGroupObj);
}

}  // namespace

// The code below relies on the zeroing: null pointers, zero counts and chain ends in a new block
// get no assignment of their own. A failure returns null without a log entry, which is left to the
// callers.
void *nrtZalloc(size_t size) {
  void *block = xmlMemAlloc(size);
  if (block) std::memset(block, 0, size);
  return block;
}

// The null test lets teardown code pass optional members straight in.
void nrtMemFree(void *block) {
  if (block) xmlMemFree(block);
}

// Null comes back both for a null text and for a failed allocation, so a caller who must tell them
// apart has to test text. The copy belongs to the caller.
char *nrtStrDup(const char *text) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text);
  auto *copy = static_cast<char *>(xmlMemAlloc(length + 1));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

int32_t nrtListAlloc(_MetaLinkedList *list, int32_t index, size_t size, void **out) {
  if (!list || !out) return META_INVALIDARG;
  *out = nullptr;
  // An index equal to size appends. With size 3 the indexes 0 to 3 are accepted, and 4 is refused
  // because it would leave a gap.
  if (index < 0 || index > list->size) return META_INVALIDARG;
  void *entry = nrtZalloc(size);
  if (!entry) return META_OUTOFMEMORY;
  // The list did not take the entry, so it still belongs to this function and is freed here.
  // Whatever the cause, the caller sees META_OUTOFMEMORY.
  if (metaLLAddObj(list, entry, index) != 0) {
    nrtMemFree(entry);
    return META_OUTOFMEMORY;
  }
  *out = entry;
  return META_OK;
}

int32_t nrtListFree(_MetaLinkedList *list, int32_t index, MetaLLFreeFunc free_obj) {
  // An index equal to size is refused here, unlike in nrtListAlloc: with size 3 the highest one is
  // 2, and an empty list has none.
  if (!list || index < 0 || index >= list->size) return META_INVALIDARG;
  return metaLLDltObj(list, index, free_obj) == 0 ? META_OK : META_INVALIDARG;
}

extern "C" {

// ---- whole record ----------------------------------------------------------------------------

int32_t nrtAllocNrtMeta(_NrtMeta **out) {
  if (!out) return META_INVALIDARG;
  auto *nrt = static_cast<_NrtMeta *>(nrtZalloc(sizeof(_NrtMeta)));
  if (!nrt) {
    outOfMemory(__LINE__);
    return META_OUTOFMEMORY;
  }
  nrt->version = NRT_LIB_VERSION;
  nrt->lib_version = NRT_LIB_VERSION;
  // Zeroing does not give the wanted start value here. nrtFreeAllLtcChg sets the same value again
  // when it empties the table.
  nrt->ltc_table.pair_codable = META_BOOL_TRUE;
  *out = nrt;
  return META_OK;
}

// Sub-records that own further memory go through their own free functions and plain blocks through
// nrtMemFree; the root goes last because the pointers are read from it. Afterwards nrt and the
// blocks it owned are invalid. A new owned member of the record needs its release added here.
int32_t nrtFreeNrtMeta(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  while (nrt->ltc_table.ltc) nrtFreeLtcChg(&nrt->ltc_table, nrt->ltc_table.ltc);
  nrtMemFree(nrt->ubit);
  nrtMemFree(nrt->keyframe);
  nrtMemFree(nrt->last_update);
  // Counting through the types relies on the five values being consecutive.
  for (int32_t type = NRT_CHG_BASIC; type <= NRT_CHG_KLV; ++type) {
    _NrtChgTable *table = *tableSlot(nrt, type);
    if (table) nrtFreeChgTable(nrt, table);
  }
  if (nrt->video) nrtFreeVideoFormat(nrt);
  nrtMemFree(nrt->audio);
  while (nrt->sub) nrtFreeSubStream(nrt, nullptr);
  if (nrt->tamo_camera) nrtFreeTamoCamera(nrt);
  freeDevice(nrt, &_NrtMeta::device);
  freeDevice(nrt, &_NrtMeta::camera);
  freeDevice(nrt, &_NrtMeta::lens);
  nrtMemFree(nrt->title);
  nrtMemFree(nrt->creator);
  nrtMemFree(nrt->desc);
  nrtMemFree(nrt->gps_path);
  nrtMemFree(nrt->r_mode);
  if (nrt->acquisition_record) nrtFreeAcquisitionRecord(nrt);
  nrtMemFree(nrt->stereoscopic3d);
  nrtMemFree(nrt->original_material);
  if (nrt->relevant_files) nrtFreeRelevantFiles(nrt);
  nrtMemFree(nrt->planning_metadata_ref);
  if (nrt->user_desc_meta) nrtFreeUserDescMeta(nrt);
  // These two accept an absent area, so no test stands before them; the free functions for the
  // lists would return an error for an absent one.
  nrtFreeNrtFrameInfoGrp(nrt);
  nrtFreeNrtFrameInfoTcIns(nrt);
  if (nrt->ext_contents) nrtFreeExtendedContents(nrt);
  nrtMemFree(nrt);
  return META_OK;
}

// For a null record both getters return -1 in place of a version, not a META status code.
int32_t nrtGetVersionNumber(const _NrtMeta *nrt) { return nrt ? nrt->version : -1; }
int32_t nrtGetLibVersionNumber(const _NrtMeta *nrt) { return nrt ? nrt->lib_version : -1; }

// ---- single sub-records ------------------------------------------------------------------------

int32_t nrtAllocAudioFormat(_NrtMeta *nrt) { return allocSingle(nrt, &_NrtMeta::audio); }
int32_t nrtFreeAudioFormat(_NrtMeta *nrt) { return freeSingle(nrt, &_NrtMeta::audio); }
int32_t nrtAllocTamoCamera(_NrtMeta *nrt) { return allocSingle(nrt, &_NrtMeta::tamo_camera); }
int32_t nrtFreeTamoCamera(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  if (!nrt->tamo_camera) return META_FAIL;
  // The elements hang from the camera block and have to go while it still exists; freeSingle would
  // drop only the block.
  freeElements(nrt->tamo_camera->element);
  return freeSingle(nrt, &_NrtMeta::tamo_camera);
}
int32_t nrtAllocDevice(_NrtMeta *nrt) { return allocSingle(nrt, &_NrtMeta::device); }
int32_t nrtFreeDevice(_NrtMeta *nrt) { return freeDevice(nrt, &_NrtMeta::device); }
int32_t nrtAllocCamera(_NrtMeta *nrt) { return allocSingle(nrt, &_NrtMeta::camera); }
int32_t nrtFreeCamera(_NrtMeta *nrt) { return freeDevice(nrt, &_NrtMeta::camera); }
int32_t nrtAllocLens(_NrtMeta *nrt) { return allocSingle(nrt, &_NrtMeta::lens); }
int32_t nrtFreeLens(_NrtMeta *nrt) { return freeDevice(nrt, &_NrtMeta::lens); }
int32_t nrtAllocTitle(_NrtMeta *nrt) { return allocSingle(nrt, &_NrtMeta::title); }
int32_t nrtFreeTitle(_NrtMeta *nrt) { return freeSingle(nrt, &_NrtMeta::title); }
int32_t nrtAllocRecordingMode(_NrtMeta *nrt) { return allocSingle(nrt, &_NrtMeta::r_mode); }
int32_t nrtFreeRecordingMode(_NrtMeta *nrt) { return freeSingle(nrt, &_NrtMeta::r_mode); }

// ---- re-initialisable sub-records -----------------------------------------------------------

int32_t nrtAllocVideoFormat(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  // On a second call the block is kept and only rec_port is emptied; layout and frame hold their
  // old values.
  if (!nrt->video) {
    nrt->video = static_cast<_NrtVideoFormat *>(nrtZalloc(sizeof(_NrtVideoFormat)));
    if (!nrt->video) {
      outOfMemory(__LINE__);
      return META_OUTOFMEMORY;
    }
  } else {
    metaLLDltObjAll(&nrt->video->rec_port, nrtFreeVideoRecPortObj);
  }
  // Runs on both paths, because a list in a zeroed block also has to be given its limit.
  metaLLInitLinkedList(&nrt->video->rec_port, NRT_VIDEO_REC_PORT_MAX);
  return META_OK;
}

int32_t nrtFreeVideoFormat(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  _NrtVideoFormat *video = nrt->video;
  if (!video) return META_FAIL;
  metaLLDltObjAll(&video->rec_port, nrtFreeVideoRecPortObj);
  // layout owns pd_setting and pixelAspect, so those two are freed before it. frame lies inside
  // the video block, and only the two blocks it points to need a call.
  if (video->layout) {
    nrtMemFree(video->layout->pd_setting);
    nrtMemFree(video->layout->pixelAspect);
    nrtMemFree(video->layout);
  }
  nrtMemFree(video->frame.capture_fps);
  nrtMemFree(video->frame.rec_fps);
  nrtMemFree(video);
  nrt->video = nullptr;
  return META_OK;
}

int32_t nrtAllocAcquisitionRecord(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  _NrtAcquisitionRecord *record = nrt->acquisition_record;
  // A present record is emptied and reused at the same address. Pointers to the record stay valid,
  // while pointers to its packages, groups and items do not.
  if (record) {
    freeAcquisitionLists(record);
  } else {
    record = static_cast<_NrtAcquisitionRecord *>(nrtZalloc(sizeof(_NrtAcquisitionRecord)));
    if (!record) {
      outOfMemory(__LINE__);
      return META_OUTOFMEMORY;
    }
  }
  metaLLInitLinkedList(&record->package, NRT_PACKAGE_MAX);
  metaLLInitLinkedList(&record->group, NRT_GROUP_MAX);
  // A new block is zero already, but a reused one still carries the value from before its lists
  // were emptied.
  record->item_count = 0;
  nrt->acquisition_record = record;
  OutputDebugMessageLib(kUnit, __func__, __LINE__, "xmlMemAlloc NrtAcquisitionRecord = %p",
                        static_cast<void *>(record));
  return META_OK;
}

int32_t nrtFreeAcquisitionRecord(_NrtMeta *nrt) {
  // A record without this part gives the same result as a null record, so nrtFreeNrtMeta tests for
  // it before calling.
  if (!nrt || !nrt->acquisition_record) return META_INVALIDARG;
  freeAcquisitionLists(nrt->acquisition_record);
  nrtMemFree(nrt->acquisition_record);
  nrt->acquisition_record = nullptr;
  return META_OK;
}

int32_t nrtAllocRelevantFiles(_NrtMeta *nrt) {
  return allocListBlock(nrt, &_NrtMeta::relevant_files, NRT_RELATED_TO_MAX, nrtFreeRelatedToObj,
                        "NrtRelevantFiles");
}
int32_t nrtFreeRelevantFiles(_NrtMeta *nrt) {
  return freeListBlock(nrt, &_NrtMeta::relevant_files, nrtFreeRelatedToObj);
}
int32_t nrtAllocUserDescMeta(_NrtMeta *nrt) {
  return allocListBlock(nrt, &_NrtMeta::user_desc_meta, NRT_UDMETA_MAX, nrtFreeUDMetaObj, "NrtUserDescMeta");
}
int32_t nrtFreeUserDescMeta(_NrtMeta *nrt) { return freeListBlock(nrt, &_NrtMeta::user_desc_meta, nrtFreeUDMetaObj); }
int32_t nrtAllocExtendedContents(_NrtMeta *nrt) {
  return allocListBlock(nrt, &_NrtMeta::ext_contents, NRT_EXT_XML_MAX, nrtFreeExtendedContentsObj,
                        "NrtExtendedContents");
}
int32_t nrtFreeExtendedContents(_NrtMeta *nrt) {
  return freeListBlock(nrt, &_NrtMeta::ext_contents, nrtFreeExtendedContentsObj);
}

// This allocator and the next two do not attach their block to a record. It belongs to the caller
// until it is stored there, after which nrtFreeNrtMeta releases the date block and
// nrtFreeVideoFormat the layout and pull-down blocks. On a failed allocation the caller's pointer
// is null.
int32_t nrtAllocLastUpdate(_MetaDateTime **out) {
  if (!out) return META_INVALIDARG;
  *out = static_cast<_MetaDateTime *>(nrtZalloc(sizeof(_MetaDateTime)));
  return *out ? META_OK : META_OUTOFMEMORY;
}

int32_t nrtAllocVideoLayout(_NrtVideoLayout **out) {
  if (!out) return META_INVALIDARG;
  *out = static_cast<_NrtVideoLayout *>(nrtZalloc(sizeof(_NrtVideoLayout)));
  return *out ? META_OK : META_OUTOFMEMORY;
}

int32_t nrtAllocPullDownSetting(_NrtPdSetting **out) {
  if (!out) return META_INVALIDARG;
  *out = static_cast<_NrtPdSetting *>(nrtZalloc(sizeof(_NrtPdSetting)));
  return *out ? META_OK : META_OUTOFMEMORY;
}

// ---- recording work areas ------------------------------------------------------------------

int32_t nrtAllocNrtFrameInfoGrp(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  if (!nrt->frame_info_grp) {
    nrt->frame_info_grp = static_cast<_NrtFrameInfo *>(xmlMemAlloc(3 * sizeof(_NrtFrameInfo)));
    if (!nrt->frame_info_grp) {
      outOfMemory(__LINE__);
      return META_OUTOFMEMORY;
    }
    OutputDebugMessageLib(kUnit, __func__, __LINE__, "xmlMemAlloc NrtFrameInfoGrp = %p",
                          static_cast<void *>(nrt->frame_info_grp));
  }
  // Runs for a new area and a kept one alike, so each successful call leaves three zeroed entries.
  // That is why the allocation above does not use nrtZalloc.
  std::memset(nrt->frame_info_grp, 0, 3 * sizeof(_NrtFrameInfo));
  return META_OK;
}

int32_t nrtFreeNrtFrameInfoGrp(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  // An absent area counts as success, so the call can be repeated.
  if (nrt->frame_info_grp) {
    OutputDebugMessageLib(kUnit, __func__, __LINE__, "xmlMemFree NrtFrameInfoGrp = %p",
                          static_cast<void *>(nrt->frame_info_grp));
    nrtMemFree(nrt->frame_info_grp);
    nrt->frame_info_grp = nullptr;
  }
  return META_OK;
}

int32_t nrtAllocNrtFrameInfoTcIns(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  // The new area is made before the old one is touched, so a failure leaves the old one in place.
  // Unlike the group area it gets a new address with each successful call, and pointers into the
  // old area become invalid.
  auto *area = static_cast<_NrtFrameInfo *>(nrtZalloc(4 * sizeof(_NrtFrameInfo)));
  if (!area) {
    outOfMemory(__LINE__);
    return META_OUTOFMEMORY;
  }
  // A fresh area every time; the one it replaces is given back rather than lost.
  nrtFreeNrtFrameInfoTcIns(nrt);
  nrt->tcinsert = area;
  OutputDebugMessageLib(kUnit, __func__, __LINE__, "xmlMemAlloc NrtFrameInfoTcIns = %p", static_cast<void *>(area));
  return META_OK;
}

int32_t nrtFreeNrtFrameInfoTcIns(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  if (nrt->tcinsert) {
    OutputDebugMessageLib(kUnit, __func__, __LINE__, "xmlMemFree NrtFrameInfoTcIns = %p",
                          static_cast<void *>(nrt->tcinsert));
    nrtMemFree(nrt->tcinsert);
    nrt->tcinsert = nullptr;
  }
  return META_OK;
}

int32_t nrtAllocNrtKlvChgStatus(_NrtChgTable *table) {
  if (!table) return META_INVALIDARG;
  // Other table types get META_OK with nothing allocated, so a caller has to look at
  // klv_chg_status, not at the result, to know whether a status block exists.
  if (table->type != NRT_CHG_KLV) return META_OK;
  if (!table->klv_chg_status) {
    table->klv_chg_status = static_cast<_NrtKlvChgStatus *>(xmlMemAlloc(sizeof(_NrtKlvChgStatus)));
    if (!table->klv_chg_status) {
      outOfMemory(__LINE__);
      return META_OUTOFMEMORY;
    }
    OutputDebugMessageLib(kUnit, __func__, __LINE__, "xmlMemAlloc NrtKlvChgStatus = %p",
                          static_cast<void *>(table->klv_chg_status));
  }
  // A status block that was already there is kept at its address and starts again from zero.
  std::memset(table->klv_chg_status, 0, sizeof(_NrtKlvChgStatus));
  return META_OK;
}

int32_t nrtFreeNrtKlvChgStatus(_NrtChgTable *table) {
  if (!table) return META_INVALIDARG;
  // Having nothing to free is a success, which lets nrtFreeChgTable call this for a table of any
  // type.
  if (table->klv_chg_status) {
    OutputDebugMessageLib(kUnit, __func__, __LINE__, "xmlMemFree NrtKlvChgStatus = %p",
                          static_cast<void *>(table->klv_chg_status));
    nrtMemFree(table->klv_chg_status);
    table->klv_chg_status = nullptr;
  }
  return META_OK;
}

// ---- change tables -------------------------------------------------------------------------

int32_t nrtAllocChgTable(_NrtChgTable **slot, int32_t type) {
  // Only the five types a record can hold (and free again).
  if (!slot || type < NRT_CHG_BASIC || type > NRT_CHG_KLV) return META_INVALIDARG;
  // The slot is written only on success, and what it held before is neither looked at nor freed. A
  // caller who replaces a table has to release the old one.
  auto *table = static_cast<_NrtChgTable *>(nrtZalloc(sizeof(_NrtChgTable)));
  if (!table) {
    outOfMemory(__LINE__);
    return META_OUTOFMEMORY;
  }
  table->type = type;
  table->pair_codable = META_BOOL_TRUE;
  *slot = table;
  return META_OK;
}

int32_t nrtFreeChgTable(_NrtMeta *nrt, _NrtChgTable *table) {
  if (!table) return META_INVALIDARG;
  // Tested before anything is freed, since freeChgEntries would read the entries of an unknown
  // type as _NrtKlvChange.
  if (table->type < NRT_CHG_BASIC || table->type > NRT_CHG_KLV) return META_FAIL;
  freeChgEntries(table);
  nrtFreeNrtKlvChgStatus(table);
  if (nrt) {
    _NrtChgTable **slot = tableSlot(nrt, table->type);
    // The record may hold a different table of the same type, and freeing a detached one must not
    // clear that slot. With nrt null no slot is looked at.
    if (*slot == table) *slot = nullptr;
  }
  nrtMemFree(table);
  return META_OK;
}

int32_t nrtDltUmidKlvTable(_NrtMeta *nrt) {
  if (!nrt) {
    _metacErrWriteLog("invld par.", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  int32_t result = META_OK;
  for (int32_t type = NRT_CHG_BASIC; type <= NRT_CHG_KLV; ++type) {
    _NrtChgTable *table = *tableSlot(nrt, type);
    if (!table) continue;
    const int32_t freed = nrtFreeChgTable(nrt, table);
    if (freed != META_OK) return freed;
    // META_OK at the end means that there was nothing to delete, and -30202 that at least one
    // table was freed. A caller cannot take every result other than META_OK as a failure.
    result = -30202;
  }
  return result;
}

int32_t nrtAllocUmidKlvArea(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  // All four tables are made before the record changes, so a failure leaves it as it was.
  _NrtChgTable *fresh[4] = {};
  for (int32_t i = 0; i < 4; ++i) {
    // Relies on the four types other than NRT_CHG_KLV being numbered in a row from NRT_CHG_BASIC,
    // so that i from 0 to 3 does not reach NRT_CHG_KLV.
    if (nrtAllocChgTable(&fresh[i], NRT_CHG_BASIC + i) != META_OK) {
      _metacErrWriteLog("Allocate Error", 0, 0, 0, kUnit, __LINE__);
      // If the table for i equal to 2 fails, tables 0 and 1 are freed. They are not in the record
      // yet, so null is passed and its slots stay untouched.
      for (int32_t k = 0; k < i; ++k) nrtFreeChgTable(nullptr, fresh[k]);
      return META_OUTOFMEMORY;
    }
  }
  _NrtChgTable *klv = nrt->klv_pack;
  // An existing KLV table is kept with its entries, while the other four are replaced. klv_detect
  // tells the two cases apart: true for a table made here, false for a kept one.
  if (!klv) {
    if (nrtAllocChgTable(&klv, NRT_CHG_KLV) != META_OK) {
      for (_NrtChgTable *table : fresh) nrtFreeChgTable(nullptr, table);
      return META_OUTOFMEMORY;
    }
    klv->klv_detect = META_BOOL_TRUE;
  } else {
    klv->klv_detect = META_BOOL_FALSE;
  }
  // Tables the recording replaces are given back rather than lost.
  for (int32_t i = 0; i < 4; ++i) {
    // Nothing from here on allocates, so the exchange cannot stop halfway. The old table has to be
    // freed before the slot is overwritten, as the slot is what leads to it.
    _NrtChgTable **slot = tableSlot(nrt, NRT_CHG_BASIC + i);
    if (*slot) nrtFreeChgTable(nrt, *slot);
    *slot = fresh[i];
  }
  nrt->klv_pack = klv;
  return META_OK;
}

int32_t nrtAllocLtcChg(_NrtLtcChgTable *table, _NrtLtcChange *after, _NrtLtcChange **out) {
  if (!table || !out) return META_INVALIDARG;
  auto *entry = static_cast<_NrtLtcChange *>(nrtZalloc(sizeof(_NrtLtcChange)));
  if (!entry) {
    *out = nullptr;
    return META_OUTOFMEMORY;
  }
  if (!after) {
    entry->next = table->ltc;
    // The old head has to point back to the new entry. The entry's own prev stays null from the
    // zeroing, and nrtFreeLtcChg takes a null prev as the sign of the head.
    if (table->ltc) table->ltc->prev = entry;
    table->ltc = entry;
    if (!table->last) table->last = entry;
  } else {
    // Inserting X between A and B sets X to point at both, then B back to X and A forward to X.
    // When after is the tail there is no B, and last moves to X instead.
    entry->prev = after;
    entry->next = after->next;
    if (after->next) after->next->prev = entry;
    after->next = entry;
    if (table->last == after) table->last = entry;
  }
  ++table->size;
  *out = entry;
  return META_OK;
}

// The entry carries its predecessor, so the caller need not supply one. It must belong to table,
// which is not checked: a lone entry of another table would set ltc and last to null here and lose
// this chain.
int32_t nrtFreeLtcChg(_NrtLtcChgTable *table, _NrtLtcChange *entry) {
  if (!table || !entry) return META_INVALIDARG;
  if (entry->prev) {
    entry->prev->next = entry->next;
  } else {
    // Removing the head moves ltc on to the next entry. The loops that free ltc until it is null
    // depend on this to end.
    table->ltc = entry->next;
  }
  if (entry->next) {
    entry->next->prev = entry->prev;
  } else {
    table->last = entry->prev;
  }
  nrtMemFree(entry);
  if (table->size > 0) --table->size;
  return META_OK;
}

int32_t nrtFreeAllLtcChg(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  while (nrt->ltc_table.ltc) nrtFreeLtcChg(&nrt->ltc_table, nrt->ltc_table.ltc);
  nrt->ltc_table.size = 0;
  nrt->ltc_table.pair_codable = META_BOOL_TRUE;
  return META_OK;
}

int32_t nrtFreeLtcChgLst(_NrtLtcChgTable *table, _NrtLtcChange *from) {
  if (!table || !from) return META_INVALIDARG;
  // The back pointer makes from enough to cut the chain. With A, B, C and from B, A stays as head
  // and tail and size falls from 3 to 1; with from A the table ends up empty.
  _NrtLtcChange *keep = from->prev;
  if (keep) {
    keep->next = nullptr;
  } else {
    table->ltc = nullptr;
  }
  table->last = keep;
  while (from) {
    // The next entry is saved first, since the link to it goes with the freed block.
    _NrtLtcChange *next = from->next;
    nrtMemFree(from);
    if (table->size > 0) --table->size;
    from = next;
  }
  return META_OK;
}

// The struct named here has to be the one given to sizeof in the same call, because chgAlloc sees
// only two numbers and cannot check that they belong together.
#define NRT_NEXT(T) offsetof(T, next)

int32_t nrtAllocBasicChg(_NrtChgTable *table, _NrtBasicChange *after, _NrtBasicChange **out) {
  return chgAlloc(table, after, reinterpret_cast<void **>(out), sizeof(_NrtBasicChange), NRT_NEXT(_NrtBasicChange));
}
int32_t nrtAllocWhenChg(_NrtChgTable *table, _NrtWhenChange *after, _NrtWhenChange **out) {
  return chgAlloc(table, after, reinterpret_cast<void **>(out), sizeof(_NrtWhenChange), NRT_NEXT(_NrtWhenChange));
}
int32_t nrtAllocWreWhoChg(_NrtChgTable *table, _NrtWreWhoChange *after, _NrtWreWhoChange **out,
                          _NrtWreWhoType type) {
  // Where and who entries share one struct, and kind records which of the two an entry is. The
  // test comes before the allocation, so a wrong type leaves the table unchanged.
  if (type != NRT_WREWHO_WHO && type != NRT_WREWHO_WHERE) return META_INVALIDARG;
  const int32_t result = chgAlloc(table, after, reinterpret_cast<void **>(out), sizeof(_NrtWreWhoChange),
                                  NRT_NEXT(_NrtWreWhoChange));
  // chgAlloc returns META_OK only with out given and an entry stored in it, so it can be written
  // through here.
  if (result == META_OK) (*out)->kind = type;
  return result;
}
int32_t nrtAllocKlvChg(_NrtChgTable *table, _NrtKlvChange *after, _NrtKlvChange **out) {
  return chgAlloc(table, after, reinterpret_cast<void **>(out), sizeof(_NrtKlvChange), NRT_NEXT(_NrtKlvChange));
}

int32_t nrtFreeBasicChg(_NrtChgTable *table, _NrtBasicChange *prev, _NrtBasicChange *victim) {
  return chgFree(table, prev, victim, NRT_NEXT(_NrtBasicChange), false);
}
int32_t nrtFreeWhenChg(_NrtChgTable *table, _NrtWhenChange *prev, _NrtWhenChange *victim) {
  return chgFree(table, prev, victim, NRT_NEXT(_NrtWhenChange), false);
}
int32_t nrtFreeWreWhoChg(_NrtChgTable *table, _NrtWreWhoChange *prev, _NrtWreWhoChange *victim) {
  return chgFree(table, prev, victim, NRT_NEXT(_NrtWreWhoChange), false);
}
int32_t nrtFreeKlvChg(_NrtChgTable *table, _NrtKlvChange *prev, _NrtKlvChange *victim) {
  // The true makes freeEntry release len_val with the entry; false would leak it.
  return chgFree(table, prev, victim, NRT_NEXT(_NrtKlvChange), true);
}
int32_t nrtFreeBasicChgLst(_NrtChgTable *table, _NrtBasicChange *prev, _NrtBasicChange *from) {
  return chgFreeList(table, prev, from, NRT_NEXT(_NrtBasicChange), false);
}
int32_t nrtFreeWhenChgLst(_NrtChgTable *table, _NrtWhenChange *prev, _NrtWhenChange *from) {
  return chgFreeList(table, prev, from, NRT_NEXT(_NrtWhenChange), false);
}
int32_t nrtFreeWreWhoChgLst(_NrtChgTable *table, _NrtWreWhoChange *prev, _NrtWreWhoChange *from) {
  return chgFreeList(table, prev, from, NRT_NEXT(_NrtWreWhoChange), false);
}
int32_t nrtFreeKlvChgLst(_NrtChgTable *table, _NrtKlvChange *prev, _NrtKlvChange *from) {
  return chgFreeList(table, prev, from, NRT_NEXT(_NrtKlvChange), true);
}

// Relinks an entry without allocating or freeing, so size does not change and pointers to the
// entry stay valid. With A, B, C, prev A, entry B and after C, the order becomes A, C, B and last
// is B. An after equal to entry is refused, since the entry would end up pointing to itself.
int32_t nrtMoveKlvChg(_NrtChgTable *table, _NrtKlvChange *prev, _NrtKlvChange *entry, _NrtKlvChange *after) {
  if (!table || !entry || after == entry) return META_INVALIDARG;
  void *&link = prev ? reinterpret_cast<void *&>(prev->next) : table->change;
  if (link != entry) return META_INVALIDARG;
  link = entry->next;
  // The tail steps back before the entry is put in again, so the tests on last below see the chain
  // as it is without the entry.
  if (table->last == entry) table->last = prev;
  if (!after) {
    entry->next = static_cast<_NrtKlvChange *>(table->change);
    table->change = entry;
    // last is null here only when the entry was alone in the table and taking it out left nothing.
    if (!table->last) table->last = entry;
  } else {
    entry->next = after->next;
    after->next = entry;
    if (table->last == after) table->last = entry;
  }
  return META_OK;
}

// ---- chains ----------------------------------------------------------------------------------

int32_t nrtAllocSubStream(_NrtMeta *nrt, _NrtSubStream *after, _NrtSubStream **out) {
  if (!nrt || !out) return META_INVALIDARG;
  auto *sub = static_cast<_NrtSubStream *>(nrtZalloc(sizeof(_NrtSubStream)));
  if (!sub) {
    *out = nullptr;
    return META_OUTOFMEMORY;
  }
  // This chain has neither a tail pointer nor a count. A null after inserts at the head, so a
  // caller who wants to append has to pass the last sub-stream.
  _NrtSubStream *&link = after ? after->next : nrt->sub;
  sub->next = link;
  link = sub;
  *out = sub;
  return META_OK;
}

int32_t nrtFreeSubStream(_NrtMeta *nrt, _NrtSubStream *prev) {
  if (!nrt) return META_INVALIDARG;
  _NrtSubStream *&link = prev ? prev->next : nrt->sub;
  _NrtSubStream *victim = link;
  // Finding nothing behind prev is a success here, while elmFree returns META_FAIL in that case.
  if (!victim) return META_OK;
  link = victim->next;
  nrtMemFree(victim);
  return META_OK;
}

int32_t nrtAllocTamoCamElm(_NrtCamera *camera, _NrtElement *after, _NrtElement **out) {
  if (!camera || !out) return META_INVALIDARG;
  return elmAlloc(&camera->element, after, out);
}
int32_t nrtFreeTamoCamElm(_NrtCamera *camera, _NrtElement *prev) {
  if (!camera) return META_INVALIDARG;
  return elmFree(&camera->element, prev);
}
// Serves device, camera and lens alike, as all three are _NrtDevice blocks; nrtAllocTamoCamElm
// does the same for the separate _NrtCamera type.
int32_t nrtAllocDevElm(_NrtDevice *device, _NrtElement *after, _NrtElement **out) {
  if (!device || !out) return META_INVALIDARG;
  return elmAlloc(&device->element, after, out);
}
int32_t nrtFreeDevElm(_NrtDevice *device, _NrtElement *prev) {
  if (!device) return META_INVALIDARG;
  return elmFree(&device->element, prev);
}

// ---- list entries ------------------------------------------------------------------------------

int32_t nrtAllocVideoRecPort(_MetaLinkedList *rec_port, _NrtVideoRecPort **out) {
  // rec_port is tested here because its size is read for the call below. Passing size as the index
  // makes each new port an append.
  if (!rec_port || !out) return META_INVALIDARG;
  return nrtListAlloc(rec_port, rec_port->size, sizeof(_NrtVideoRecPort), reinterpret_cast<void **>(out));
}
int32_t nrtFreeVideoRecPort(_MetaLinkedList *rec_port, int32_t index) {
  return nrtListFree(rec_port, index, nrtFreeVideoRecPortObj);
}
int32_t nrtAllocPackage(_MetaLinkedList *list, int32_t index, _NrtPackage **out) {
  return nrtListAlloc(list, index, sizeof(_NrtPackage), reinterpret_cast<void **>(out));
}
int32_t nrtFreePackage(_MetaLinkedList *list, int32_t index) { return nrtListFree(list, index, nrtFreePackageObj); }
int32_t nrtAllocGroup(_MetaLinkedList *list, int32_t index, _NrtGroup **out) {
  const int32_t result = nrtListAlloc(list, index, sizeof(_NrtGroup), reinterpret_cast<void **>(out));
  // A group carries a list of its own, which gets its limit here, before the caller can add items
  // to it.
  if (result == META_OK) metaLLInitLinkedList(&(*out)->item, NRT_ITEM_MAX);
  return result;
}
int32_t nrtFreeGroup(_MetaLinkedList *list, int32_t index) { return nrtListFree(list, index, nrtFreeGroupObj); }
// Works on the item list alone: neither this function nor nrtFreeItem changes item_count of the
// acquisition record.
int32_t nrtAllocItem(_MetaLinkedList *list, int32_t index, _NrtItem **out) {
  return nrtListAlloc(list, index, sizeof(_NrtItem), reinterpret_cast<void **>(out));
}
int32_t nrtFreeItem(_MetaLinkedList *list, int32_t index) { return nrtListFree(list, index, nrtFreeItemObj); }
int32_t nrtAllocRelatedTo(_MetaLinkedList *list, int32_t index, _NrtRelatedTo **out) {
  return nrtListAlloc(list, index, sizeof(_NrtRelatedTo), reinterpret_cast<void **>(out));
}
int32_t nrtFreeRelatedTo(_MetaLinkedList *list, int32_t index) {
  return nrtListFree(list, index, nrtFreeRelatedToObj);
}
int32_t nrtAllocUDMeta(_MetaLinkedList *list, int32_t index, _NrtUDMeta **out) {
  return nrtListAlloc(list, index, sizeof(_NrtUDMeta), reinterpret_cast<void **>(out));
}
int32_t nrtFreeUDMeta(_MetaLinkedList *list, int32_t index) { return nrtListFree(list, index, nrtFreeUDMetaObj); }
int32_t nrtAllocExtXml(_MetaLinkedList *list, int32_t index, _NrtExtXml **out) {
  return nrtListAlloc(list, index, sizeof(_NrtExtXml), reinterpret_cast<void **>(out));
}
int32_t nrtFreeExtXml(_MetaLinkedList *list, int32_t index) {
  return nrtListFree(list, index, nrtFreeExtendedContentsObj);
}
int32_t nrtFreeExtXmlLast(_MetaLinkedList *list) {
  if (!list) return META_INVALIDARG;
  // For an empty list size - 1 would be -1, which nrtListFree refuses; returning here makes it a
  // success.
  if (list->size == 0) return META_OK;
  return nrtListFree(list, list->size - 1, nrtFreeExtendedContentsObj);
}

// This and the functions below are the release callbacks given to the metaLL calls. Removing one
// entry, emptying a list and freeing the record all pass through them, so a type that gains owned
// memory has to free it in its callback.
void nrtFreeVideoRecPortObj(void *obj) { nrtMemFree(obj); }
void nrtFreePackageObj(void *obj) { nrtMemFree(obj); }
void nrtFreeGroupObj(void *obj) {
  // The test is needed because the item list inside obj is reached before nrtMemFree could skip a
  // null.
  if (!obj) return;
  metaLLDltObjAll(&static_cast<_NrtGroup *>(obj)->item, nrtFreeItemObj);
  nrtMemFree(obj);
}
void nrtFreeItemObj(void *obj) { nrtMemFree(obj); }
void nrtFreeRelatedToObj(void *obj) { nrtMemFree(obj); }
void nrtFreeUDMetaObj(void *obj) { nrtMemFree(obj); }
void nrtFreeExtendedContentsObj(void *obj) {
  auto *entry = static_cast<_NrtExtXml *>(obj);
  if (!entry) return;
  // The collection is released under this kind only, so kind has to be set before the entry is
  // dropped. For another kind a message is logged and just the entry block is freed.
  if (entry->kind == NRT_EXT_KIND_ASC_CDL) {
    if (entry->collection) cdlFreeColorCorrectionCollection(entry->collection);
  } else {
    OutputDebugMessageLib(kUnit, __func__, __LINE__, "warning)nrtFreeNrtExtXmlContent");
  }
  nrtMemFree(entry);
}

}  // extern "C"
