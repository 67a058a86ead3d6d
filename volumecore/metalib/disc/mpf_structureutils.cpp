// Media profile model: allocation and release of the profile and its records, the text tables
// and scans of the enumerated attributes.
#include <metalib/meta_platform.h>
#include <metalib/xml_memutils.h>
#include <metalib/xmllib_debuglog.h>

#include <cstring>
#include <initializer_list>

#include "disc/mpf.h"
#include "disc_alloc.h"

// Creates and releases the records that make up a media profile and maps enumerated attribute
// values to their texts and back. A profile owns four lists, and a material owns lists of
// components, proxies, relevant infos and edit items; mpfInsert adds a zeroed record to a list,
// and the mpfDelObj functions release one with what it owns. Two links cross this ownership,
// between a component and a material and from an edit item to the material it plays, and the
// release functions keep them in step. The scans return 0 for a text that fits no row.
extern "C" const char *const _MetaMediaKind2Str[7] = {"Unknown",       "Merid",   "Quintara", "TLMemoryCard",
                                                      "OVKMemoryCard", "Unknown", nullptr};
extern "C" const char *const _MetaFileType2Str[10] = {"UNKNOWN", "MXF",    "MP4", "XML", "BiM",
                                                      "PPN",     "KLV",    "RV-EDL", "AVI", nullptr};
// Lengths exclude the terminator and follow the row order of _MetaFileType2Str; mpfSetFileType
// copies by them, so both tables have to change together.
extern "C" const int32_t MetaFileType2StrLen[9] = {7, 3, 3, 3, 3, 3, 3, 6, 3};
static_assert(sizeof _MetaMediaKind2Str / sizeof _MetaMediaKind2Str[0] == 5 + 2, "one text per medium kind and the end");
static_assert(sizeof _MetaFileType2Str / sizeof _MetaFileType2Str[0] == 8 + 2, "one text per file type and the end");
static_assert(sizeof MetaFileType2StrLen / sizeof MetaFileType2StrLen[0] == 8 + 1, "one length per file type");
extern "C" const uint8_t MpfUmidUl[10] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01};

namespace {

constexpr const char *kMpfModelUnit = "mpf_structureutils";

void mpfDrop(char **text) {
  if (*text) xmlMemFree(*text);
  *text = nullptr;
}

// The fields shared by components, proxies and relevant infos.
template <class T>
void mpfDropMedia(T *record) {
  mpfDrop(&record->media_id);
  mpfDrop(&record->media_name);
  mpfDrop(&record->uri);
}

// Replaces the zeros of a fresh record with -1, because the serializer would write a zero ch as a
// real count.
template <class T>
void mpfNoChannels(T *record) {
  record->ch = -1;
  record->video_ch = -1;
}

// Inserts a zeroed record at index of a list: the shared contract of the inserting allocators.
template <class T, class Init>
_MetaResult mpfInsert(const char *who, _MetaLinkedList *list, int32_t index, T **out, MetaLLFreeFunc release,
                      Init init, bool trace = true) {
  if (trace) OutputDebugMessageLib(kMpfModelUnit, who, __LINE__, "in    index: %d", index);
  if (!list || !out) return META_INVALIDARG;
  *out = nullptr;
  if (index < 0 || index > metaLLGetSize(list)) return META_INVALIDARG;
  T *record = discZeroed<T>();
  if (!record) return META_OUTOFMEMORY;
  // init runs before the record joins the list, since release may be called right after and, for a
  // material, walks the four lists that init sets up.
  init(record);
  const int32_t r = metaLLAddObj(list, record, index);
  if (r != 0) {
    // The list did not take the record, so it is still owned here. From the list, -3 becomes
    // META_EQUIP_LMT, -1 becomes META_OUTOFMEMORY and other codes become META_FAIL.
    release(record);
    if (r == -3) return META_EQUIP_LMT;
    return r == -1 ? META_OUTOFMEMORY : META_FAIL;
  }
  *out = record;
  return META_OK;
}

// Releases the element at index along with its list entry. An index equal to the size is refused
// here, while mpfInsert accepts it and appends.
_MetaResult mpfRemove(_MetaLinkedList *list, int32_t index, MetaLLFreeFunc release, const char *who, bool trace) {
  if (!list || index < 0 || index >= metaLLGetSize(list)) return META_INVALIDARG;
  if (trace) OutputDebugMessageLib(kMpfModelUnit, who, __LINE__, "in   num: %d", metaLLGetSize(list));
  metaLLDltObj(list, index, release);
  if (trace) OutputDebugMessageLib(kMpfModelUnit, who, __LINE__, "out  num: %d", metaLLGetSize(list));
  return META_OK;
}

// Empties a list by removing its element 0 as many times as it held elements.
void mpfEmpty(_MetaLinkedList *list, MetaLLFreeFunc release, const char *label) {
  const int32_t n = metaLLGetSize(list);
  OutputDebugMessageLib(kMpfModelUnit, "mpfFreeMaterialObj", __LINE__, "%s num: %d", label, n);
  // The count is taken before the loop, since each removal brings the next element to index 0:
  // three elements mean three removals at 0.
  for (int32_t i = 0; i < n; ++i) metaLLDltObj(list, 0, release);
}

void mpfFreeMetadataObj(void *obj) {
  if (obj) xmlMemFree(obj);
}

// Exact-length match against row i of a table.
bool mpfRowIs(const char *row, const char *text, uint32_t length) {
  // Comparing lengths first keeps memcmp within the row and refuses prefixes: "MX" with length 2
  // does not match "MXF".
  return std::strlen(row) == length && std::memcmp(row, text, length) == 0;
}

}  // namespace

extern "C" {

void mpfDelObjComponent(void *obj) {
  if (!obj) return;
  auto *c = static_cast<_MpfComponent *>(obj);
  // The component and its material point at each other; clearing the far side here, as
  // mpfDelObjMaterial does in turn, lets either be released first.
  if (c->material_ref) c->material_ref->cmpt_ref = nullptr;
  mpfDropMedia(c);
  xmlMemFree(c);
}

void mpfDelObjProxy(void *obj) {
  if (!obj) return;
  mpfDropMedia(static_cast<_MpfProxy *>(obj));
  xmlMemFree(obj);
}

void mpfDelObjRelevantInfo(void *obj) {
  if (!obj) return;
  mpfDropMedia(static_cast<_MpfRelevantInfo *>(obj));
  xmlMemFree(obj);
}

// Gives back the item's use of the material it plays by lowering item_ref_num, so that material
// still has to exist when the item goes. A count already at 0 is logged and left alone instead of
// going negative. The material itself is not owned and not freed.
void mpfDelObjEditItem(void *obj) {
  if (!obj) return;
  auto *e = static_cast<_MpfEditItem *>(obj);
  mpfDrop(&e->id);
  mpfDrop(&e->title);
  mpfDrop(&e->alt);
  if (e->sound_level) xmlMemFree(e->sound_level);
  e->sound_level = nullptr;
  if (e->material) {
    if (e->material->item_ref_num > 0) {
      --e->material->item_ref_num;
    } else {
      _metacErrWriteLog("material's item ref num ill.", 0, 0, 0, kMpfModelUnit, __LINE__);
    }
  }
  xmlMemFree(e);
}

// Releases the material with its four child lists. Its item_ref_num is not consulted, so items
// elsewhere that play it need to be removed or unlinked first, as mpfFreeMediaProfile does.
void mpfDelObjMaterial(void *obj) {
  if (!obj) return;
  auto *m = static_cast<_MpfMaterial *>(obj);
  if (m->cmpt_ref) m->cmpt_ref->material_ref = nullptr;
  mpfDrop(&m->uri);
  mpfDrop(&m->title);
  mpfEmpty(&m->component, mpfDelObjComponent, "component    ");
  mpfEmpty(&m->proxy, mpfDelObjProxy, "proxy        ");
  mpfEmpty(&m->relevant_info, mpfDelObjRelevantInfo, "relevant_info");
  mpfEmpty(&m->edititem, mpfDelObjEditItem, "edititem");
  xmlMemFree(m);
}

// Sets the capacity of each list, which a zeroed profile lacks. attached stays null; a record from
// mpfAllocateAttached stored there is released with the profile.
_MetaResult mpfAllocateMediaProfile(_MpfMediaProfile **out) {
  OutputDebugMessageLib(kMpfModelUnit, "mpfAllocateMediaProfile", __LINE__, "in");
  if (!out) return META_INVALIDARG;
  _MpfMediaProfile *p = discZeroed<_MpfMediaProfile>();
  *out = p;
  if (!p) return META_OUTOFMEMORY;
  metaLLInitLinkedList(&p->metadata, MPF_MAX_METADATA);
  metaLLInitLinkedList(&p->material, MPF_MAX_MATERIAL);
  metaLLInitLinkedList(&p->take_material, MPF_MAX_TAKE_MATERIAL);
  metaLLInitLinkedList(&p->edit_material, MPF_MAX_EDIT_MATERIAL);
  return META_OK;
}

_MetaResult mpfAllocateAttached(_MpfAttached **out) {
  OutputDebugMessageLib(kMpfModelUnit, "mpfAllocateAttached", __LINE__, "in");
  if (!out) return META_INVALIDARG;
  *out = discZeroed<_MpfAttached>();
  return *out ? META_OK : META_OUTOFMEMORY;
}

_MetaResult mpfAllocateMetadata(_MetaLinkedList *list, int32_t index, _MpfMetadata **out) {
  return mpfInsert("mpfAllocateMetadata", list, index, out, mpfFreeMetadataObj, [](_MpfMetadata *) {});
}

_MetaResult mpfAllocateMaterial(_MetaLinkedList *list, int32_t index, _MpfMaterial **out) {
  return mpfInsert("mpfAllocateMaterial", list, index, out, mpfDelObjMaterial, [](_MpfMaterial *m) {
    mpfNoChannels(m);
    metaLLInitLinkedList(&m->component, MPF_MAX_COMPONENT);
    metaLLInitLinkedList(&m->proxy, MPF_MAX_PROXY);
    metaLLInitLinkedList(&m->relevant_info, MPF_MAX_RELEVANT_INFO);
    metaLLInitLinkedList(&m->edititem, MPF_MAX_EDIT_ITEM);
  });
}

_MetaResult mpfAllocateComponent(_MetaLinkedList *list, int32_t index, _MpfComponent **out) {
  return mpfInsert("mpfAllocateComponent", list, index, out, mpfDelObjComponent, mpfNoChannels<_MpfComponent>);
}

_MetaResult mpfAllocateProxy(_MetaLinkedList *list, int32_t index, _MpfProxy **out) {
  return mpfInsert("mpfAllocateProxy", list, index, out, mpfDelObjProxy, mpfNoChannels<_MpfProxy>);
}

_MetaResult mpfAllocateRelevantInfo(_MetaLinkedList *list, int32_t index, _MpfRelevantInfo **out) {
  return mpfInsert("mpfAllocateRelevantInfo", list, index, out, mpfDelObjRelevantInfo, [](_MpfRelevantInfo *) {});
}

// The new item has no material; whoever sets that link has to raise item_ref_num too, since
// mpfDelObjEditItem lowers it.
_MetaResult mpfAllocateEditItem(_MetaLinkedList *list, int32_t index, _MpfEditItem **out) {
  return mpfInsert("mpfAllocateEditItem", list, index, out, mpfDelObjEditItem, [](_MpfEditItem *) {}, false);
}

_MetaResult mpfFreeMediaProfile(_MpfMediaProfile *profile) {
  if (!profile) return META_INVALIDARG;
  // Edit items may play materials of any list, released before or after them: their links go
  // first, so no release reaches a material already freed.
  for (_MetaLinkedList *list : {&profile->material, &profile->take_material, &profile->edit_material}) {
    for (int32_t i = 0; i < metaLLGetSize(list); ++i) {
      auto *m = static_cast<_MpfMaterial *>(metaLLGet(list, i));
      for (int32_t k = 0; m && k < metaLLGetSize(&m->edititem); ++k) {
        if (auto *item = static_cast<_MpfEditItem *>(metaLLGet(&m->edititem, k))) item->material = nullptr;
      }
    }
  }
  mpfDrop(&profile->base_uri);
  if (profile->attached) mpfFreeAttached(profile->attached);
  profile->attached = nullptr;
  metaLLDltObjAll(&profile->metadata, mpfFreeMetadataObj);
  metaLLDltObjAll(&profile->material, mpfDelObjMaterial);
  metaLLDltObjAll(&profile->take_material, mpfDelObjMaterial);
  metaLLDltObjAll(&profile->edit_material, mpfDelObjMaterial);
  xmlMemFree(profile);
  return META_OK;
}

// If the record is still stored in a profile, that pointer has to be cleared as well, as
// mpfFreeMediaProfile does.
_MetaResult mpfFreeAttached(_MpfAttached *attached) {
  if (!attached) return META_INVALIDARG;
  mpfDrop(&attached->media_name);
  xmlMemFree(attached);
  return META_OK;
}

_MetaResult mpfFreeMetadata(_MetaLinkedList *list, int32_t index) {
  return mpfRemove(list, index, mpfFreeMetadataObj, "mpfFreeMetadata", false);
}
_MetaResult mpfFreeMaterial(_MetaLinkedList *list, int32_t index) {
  return mpfRemove(list, index, mpfDelObjMaterial, "mpfFreeMaterial", true);
}
_MetaResult mpfFreeComponent(_MetaLinkedList *list, int32_t index) {
  return mpfRemove(list, index, mpfDelObjComponent, "mpfFreeComponent", true);
}
_MetaResult mpfFreeProxy(_MetaLinkedList *list, int32_t index) {
  return mpfRemove(list, index, mpfDelObjProxy, "mpfFreeProxy", true);
}
_MetaResult mpfFreeRelevantInfo(_MetaLinkedList *list, int32_t index) {
  return mpfRemove(list, index, mpfDelObjRelevantInfo, "mpfFreeRelevantInfo", true);
}
_MetaResult mpfFreeEditItem(_MetaLinkedList *list, int32_t index) {
  return mpfRemove(list, index, mpfDelObjEditItem, "mpfFreeEditItem", true);
}

// Accepts a prefix of a row, not only the full text: "TLM" with length 3 gives 3. The first
// fitting row wins, and "Unknown" gives 5 because the scan starts at row 1, past the same text in
// row 0.
_MpfMediaKind mpfMediaKindScan(const char *text, uint32_t length) {
  if (!text) return 0;
  for (int32_t kind = 1; kind <= 5; ++kind) {
    const char *row = _MetaMediaKind2Str[kind];
    if (length <= std::strlen(row) && std::memcmp(row, text, length) == 0) return kind;
  }
  return 0;
}

// Only the full text matches; "UNKNOWN" gives 0 like any unmatched text, as row 0 is not scanned.
_MpfFileType mpfFileTypeScanMeta(const char *text, uint32_t length) {
  if (!text) return 0;
  for (int32_t type = 1; type <= 8; ++type) {
    if (mpfRowIs(_MetaFileType2Str[type], text, length)) return type;
  }
  return 0;
}

const char *mpfGetFileTypeStr(_MpfFileType type) {
  return type >= 0 && type <= 8 ? _MetaFileType2Str[type] : _MetaFileType2Str[0];
}

// Sets the code and its text together. For value 7 the nine bytes are cleared and the six of
// "RV-EDL" copied, so zeros end the text; an out-of-range value changes nothing.
_MetaResult mpfSetFileType(_MpfFileType *type, char type_str[9], _MpfFileType value) {
  if (!type || !type_str || value < 0 || value > 8) return META_INVALIDARG;
  *type = value;
  std::memset(type_str, 0, 9);
  std::memcpy(type_str, _MetaFileType2Str[value], static_cast<size_t>(MetaFileType2StrLen[value]));
  return META_OK;
}

_MpfMStatus mpfMStatusScan(const char *text, uint32_t length) {
  if (!text) return 0;
  for (int32_t status = 1; status <= 4; ++status) {
    if (mpfRowIs(NrtMStatus2Str[status], text, length)) return status;
  }
  return 0;
}

int32_t mpfGetVersionNumber(const _MpfMediaProfile *profile) { return profile ? profile->version_num : -1; }

// Items on 50p and 59.94p material count double: a dur of 100 gives 200, at other rates 100. Only
// the first rate entry decides. A missing item or material is logged and gives 0, the same value
// as an item with dur 0.
uint32_t metaGetMpfEditItemDuration(const _MpfEditItem *item) {
  if (!item || !item->material) {
    _metacErrWriteLog("metaGetMpfEditItemDuration par err.", 4, 0, 0, kMpfModelUnit, __LINE__);
    return 0;
  }
  const _MetaFps fps = item->material->fps[0];
  const auto dur = static_cast<uint32_t>(item->dur);
  return fps == META_FPS_50_P || fps == META_FPS_59_94_P ? dur * 2 : dur;
}

}  // extern "C"
