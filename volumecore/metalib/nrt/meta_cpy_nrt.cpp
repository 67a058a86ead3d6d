// Deep copy of a non-real-time metadata record through a table of part copiers.
#include <cstring>

#include "metalib/xml_memutils.h"
#include "nrt/nrt_copy.h"
#include "nrt_internal.h"

namespace {

// Copies one fixed-size block byte by byte. The destination is set to null first, so a missing
// source gives null with META_OK, and a failed allocation leaves null too. Pointers inside T are
// copied as they stand, so a caller whose T owns something must clear or rebuild those fields
// afterwards, as metaCpyTamoCamera does with its element list.
template <typename T>
int32_t dupBlock(T **dst, const T *src) {
  *dst = nullptr;
  if (!src) return META_OK;
  auto *block = static_cast<T *>(xmlMemAlloc(sizeof(T)));
  if (!block) return META_OUTOFMEMORY;
  std::memcpy(block, src, sizeof(T));
  *dst = block;
  return META_OK;
}

// Same contract as dupBlock for strings: a null source is a valid empty result, so a null
// destination means an error only together with META_OUTOFMEMORY.
int32_t dupText(char **dst, const char *src) {
  *dst = nullptr;
  if (!src) return META_OK;
  *dst = nrtStrDup(src);
  return *dst ? META_OK : META_OUTOFMEMORY;
}

// Drops const so that source lists can be handed to metaLLGet and metaCpyVideoRecPort. The copiers
// must go on treating what they get back as read-only.
_MetaLinkedList *list(const _MetaLinkedList *l) { return const_cast<_MetaLinkedList *>(l); }

// The table header as the source has it, with no entries and no recording work area.
int32_t copyHeader(_NrtChgTable **slot, const _NrtChgTable *src, int32_t type) {
  *slot = nullptr;
  const int32_t result = nrtAllocChgTable(slot, type);
  if (result != META_OK) return result;
  _NrtChgTable *table = *slot;
  // Overwrites the whole header, including whatever the allocator put there. The resets below must
  // follow this line, or the copy would point at the source's entries and work area.
  std::memcpy(table, src, sizeof *table);
  // The count starts again from zero and is not set later in the copiers. Counting is left to the
  // entry allocators, which receive the table.
  table->size = 0;
  table->change = table->last = nullptr;
  table->klv_chg_status = nullptr;
  return META_OK;
}

// Appends one copy per counted source entry: -30001 when the chain is shorter than its count.
template <typename Entry, typename Alloc>
int32_t copyEntries(_NrtChgTable *table, const _NrtChgTable *src, Alloc alloc) {
  const auto *entry = static_cast<const Entry *>(src->change);
  Entry *prev = nullptr;
  // The stored count drives the walk, not the end of the chain. With size 3 and two linked
  // entries, two copies are made and the third pass returns META_FAIL; with size 2 and three
  // entries, the third is left out.
  for (uint32_t i = 0; i < src->size; ++i, entry = entry->next) {
    if (!entry) return META_FAIL;
    Entry *copy = nullptr;
    const int32_t result = alloc(table, prev, &copy, *entry);
    if (result != META_OK) return result;
    // The newest copy becomes the predecessor handed to the next allocation, which keeps the
    // copies in source order without searching for the tail.
    prev = copy;
  }
  return META_OK;
}

// For tables whose entry allocator takes just the table, the predecessor and the output. Entries
// are copied whole, so this suits entry types that own no further memory; KLV entries own a value
// buffer and go through metaCpyKlvChange instead.
template <typename Entry>
int32_t copySimpleTable(_NrtChgTable **slot, const _NrtChgTable *src, int32_t type,
                        int32_t (*alloc)(_NrtChgTable *, Entry *, Entry **)) {
  // Returns without touching the slot, so the slot must already be null if the copy is to show the
  // table as absent. metaCpyNrt clears the slots before it runs the copiers.
  if (!src) return META_OK;
  int32_t result = copyHeader(slot, src, type);
  if (result != META_OK) return result;
  return copyEntries<Entry>(*slot, src, [alloc](_NrtChgTable *t, Entry *prev, Entry **out, const Entry &e) -> int32_t {
    const int32_t r = alloc(t, prev, out);
    if (r != META_OK) return r;
    // The allocator has already set this link. It is saved across the memcpy, which would
    // otherwise replace it with a pointer into the source's chain.
    Entry *next = (*out)->next;
    std::memcpy(*out, &e, sizeof e);
    (*out)->next = next;
    return META_OK;
  });
}

// Where and who tables share one entry type, and their allocator needs the kind as an extra
// argument. It therefore does not fit the function pointer of copySimpleTable, and the lambda
// captures the kind instead. The steps are otherwise the same.
int32_t copyWreWho(_NrtChgTable **slot, const _NrtChgTable *src, int32_t type, _NrtWreWhoType kind) {
  if (!src) return META_OK;
  int32_t result = copyHeader(slot, src, type);
  if (result != META_OK) return result;
  return copyEntries<_NrtWreWhoChange>(
      *slot, src, [kind](_NrtChgTable *t, _NrtWreWhoChange *prev, _NrtWreWhoChange **out, const _NrtWreWhoChange &e) -> int32_t {
        const int32_t r = nrtAllocWreWhoChg(t, prev, out, kind);
        if (r != META_OK) return r;
        // Kept for the same reason as in copySimpleTable: the whole-entry copy would overwrite the
        // new link.
        _NrtWreWhoChange *next = (*out)->next;
        std::memcpy(*out, &e, sizeof e);
        (*out)->next = next;
        return META_OK;
      });
}

// Shared by device, lens and camera, which have the same type and differ only in the record
// member. The allocator passed in must fill the very member named by the member pointer, because
// that member is read back right after the call.
int32_t copyDevice(_NrtMeta *dst, _NrtDevice *_NrtMeta::*member, int32_t (*alloc)(_NrtMeta *), const _NrtMeta *src) {
  // The three public wrappers pass their arguments straight through, so this is where their null
  // check happens.
  if (!dst || !src) return META_INVALIDARG;
  const _NrtDevice *from = src->*member;
  if (!from) return META_OK;
  int32_t result = alloc(dst);
  if (result != META_OK) return result;
  _NrtDevice *to = dst->*member;
  std::memcpy(to, from, sizeof *to);
  // The memcpy brought along the source's element list. It has to be cleared before elements are
  // appended, or the copy would share the source's chain.
  to->element = nullptr;
  _NrtElement *prev = nullptr;
  // Element lists carry no count here, so the walk ends at the null link. An empty list leaves the
  // element pointer null.
  for (const _NrtElement *e = from->element; e; e = e->next) {
    _NrtElement *copy = nullptr;
    result = nrtAllocDevElm(to, prev, &copy);
    if (result != META_OK) return result;
    // Only the two text arrays are copied, not the whole element, so the link set by the allocator
    // survives.
    std::memcpy(copy->hardware, e->hardware, sizeof copy->hardware);
    std::memcpy(copy->software, e->software, sizeof copy->software);
    prev = copy;
  }
  return META_OK;
}

// Entries of a list of flat records, each copied whole.
template <typename T>
int32_t copyFlatList(_MetaLinkedList *dst, const _MetaLinkedList *src,
                     int32_t (*alloc)(_MetaLinkedList *, int32_t, T **)) {
  const int32_t count = src->size;
  // The index serves twice: it picks the source record and is passed to the allocator as the
  // position of the new one, so both lists keep the same order.
  for (int32_t i = 0; i < count; ++i) {
    auto *from = static_cast<T *>(metaLLGet(list(src), i));
    if (!from) return META_FAIL;
    T *to = nullptr;
    const int32_t result = alloc(dst, i, &to);
    if (result != META_OK) return result;
    // Copies the record whole. A type that gains an owned pointer can no longer use this helper,
    // because both lists would then hold the same pointer.
    std::memcpy(to, from, sizeof *to);
  }
  return META_OK;
}

// Rebuilds the collection from the top down: its own texts, then each correction with its texts,
// its SOP nodes, its saturation nodes and its id. New parts are attached to their parent as they
// are allocated, so on an error the finished parts stay reachable through *out and the caller has
// to release them.
int32_t copyCollection(_CdlColorCorrectionCollection **out, const _CdlColorCorrectionCollection *src) {
  int32_t result = cdlAllocColorCorrectionCollection(out);
  if (result != META_OK) return result;
  _CdlColorCorrectionCollection *coll = *out;
  if ((result = metaCpyDescription(coll->description, src->description)) != META_OK) return result;
  if ((result = dupText(&coll->input_description, src->input_description)) != META_OK) return result;
  if ((result = dupText(&coll->viewing_description, src->viewing_description)) != META_OK) return result;
  for (int32_t i = 0; i < src->correction.size; ++i) {
    auto *from = static_cast<_CdlColorCorrection *>(metaLLGet(list(&src->correction), i));
    // A gap in the source lists is reported here as META_INVALIDARG, whereas copyFlatList returns
    // META_FAIL for the same condition.
    if (!from) return META_INVALIDARG;
    _CdlColorCorrection *cc = nullptr;
    if ((result = cdlAllocColorCorrection(coll, &cc)) != META_OK) return result;
    if ((result = metaCpyDescription(cc->description, from->description)) != META_OK) return result;
    if ((result = dupText(&cc->input_description, from->input_description)) != META_OK) return result;
    if ((result = dupText(&cc->viewing_description, from->viewing_description)) != META_OK) return result;
    for (int32_t k = 0; k < from->sop_node.size; ++k) {
      auto *node = static_cast<_CdlSopNode *>(metaLLGet(&from->sop_node, k));
      if (!node) return META_INVALIDARG;
      _CdlSopNode *copy = nullptr;
      if ((result = cdlAllocSOPNode(cc, &copy)) != META_OK) return result;
      // Node fields are copied one at a time because the node also holds description strings. A
      // whole-struct copy would share those strings with the source.
      copy->is_alias = node->is_alias;
      std::memcpy(copy->slope, node->slope, sizeof copy->slope);
      std::memcpy(copy->offset, node->offset, sizeof copy->offset);
      std::memcpy(copy->power, node->power, sizeof copy->power);
      if ((result = metaCpyDescription(copy->description, node->description)) != META_OK) return result;
    }
    for (int32_t k = 0; k < from->sat_node.size; ++k) {
      auto *node = static_cast<_CdlSatNode *>(metaLLGet(&from->sat_node, k));
      if (!node) return META_INVALIDARG;
      _CdlSatNode *copy = nullptr;
      if ((result = cdlAllocSatNode(cc, &copy)) != META_OK) return result;
      copy->is_alias = node->is_alias;
      copy->saturation = node->saturation;
      if ((result = metaCpyDescription(copy->description, node->description)) != META_OK) return result;
    }
    if ((result = dupText(&cc->id, from->id)) != META_OK) return result;
  }
  return META_OK;
}

}  // namespace

extern "C" {

// Returns from the enclosing function, so it belongs at the top of a copier, before anything is
// allocated.
#define NRT_CHECK_ARGS(dst, src) \
  if (!(dst) || !(src)) return META_INVALIDARG

// The LTC table sits inside the record instead of behind a pointer. Only its entries are rebuilt
// here; the other header fields, such as tcfps, half_step and pair_codable, reach the copy through
// the memcpy in metaCpyNrt and stay as they are when this function is called alone.
int32_t metaCpyLtcChg(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  _NrtLtcChgTable &table = dst->ltc_table;
  // Existing entries of dst are forgotten, not freed, so dst should own none when this is called.
  table.size = 0;
  table.ltc = table.last = nullptr;
  const _NrtLtcChange *entry = src->ltc_table.ltc;
  _NrtLtcChange *prev = nullptr;
  for (uint32_t i = 0; i < src->ltc_table.size; ++i, entry = entry->next) {
    if (!entry) return META_FAIL;
    _NrtLtcChange *copy = nullptr;
    const int32_t result = nrtAllocLtcChg(&table, prev, &copy);
    if (result != META_OK) return result;
    // Copied field by field so that the links of the new entry, which has both next and prev, stay
    // as the allocator set them.
    copy->frameCount = entry->frameCount;
    copy->tc = entry->tc;
    copy->status = entry->status;
    prev = copy;
  }
  return META_OK;
}

// Through dupBlock a missing source block sets the destination to null. The table copiers differ:
// they leave the destination as it was. In both cases an old destination block is not freed.
int32_t metaCpyLastUpdate(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  return dupBlock(&dst->last_update, src->last_update);
}

int32_t metaCpyUbit(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  return dupBlock(&dst->ubit, src->ubit);
}

int32_t metaCpyKeyFrame(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  return dupBlock(&dst->keyframe, src->keyframe);
}

// The type constant, the entry type and the allocator have to name the same kind of table, since
// the header is allocated by type and the entries are then cast from an untyped pointer.
int32_t metaCpyUmidBasic(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  return copySimpleTable<_NrtBasicChange>(&dst->umid_basic, src->umid_basic, NRT_CHG_BASIC, nrtAllocBasicChg);
}

int32_t metaCpyUmidWhen(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  return copySimpleTable<_NrtWhenChange>(&dst->umid_when, src->umid_when, NRT_CHG_WHEN, nrtAllocWhenChg);
}

int32_t metaCpyUmidWhere(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  return copyWreWho(&dst->umid_where, src->umid_where, NRT_CHG_WHERE, NRT_WREWHO_WHERE);
}

int32_t metaCpyUmidWho(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  return copyWreWho(&dst->umid_who, src->umid_who, NRT_CHG_WHO, NRT_WREWHO_WHO);
}

// Fills an entry that is already linked into its table, so the link is kept. The value gets its
// own buffer. When this fails, len_val is null and the entry stays in the table with its other
// fields filled.
int32_t metaCpyKlvChange(_NrtKlvChange *dst, const _NrtKlvChange *src) {
  if (!dst || !src) return META_INVALIDARG;
  _NrtKlvChange *next = dst->next;
  dst->frameCount = src->frameCount;
  std::memcpy(dst->key, src->key, sizeof dst->key);
  dst->em_kind = src->em_kind;
  dst->status = src->status;
  dst->reserved = src->reserved;
  // Cleared before the early returns, so an absent value, a rejected length or a failed allocation
  // all leave null instead of a stale pointer. An earlier buffer is not freed.
  dst->len_val = nullptr;
  dst->next = next;
  if (!src->len_val) return META_OK;
  // The first byte of len_val is the length and the value bytes follow it. A length of 0 still
  // gives a one-byte copy, which is distinct from a null len_val.
  const uint32_t length = src->len_val[0];
  // Only one-byte lengths from 0 to 127 are accepted. In the BER coding used by KLV, a first byte
  // with the high bit set is not a plain length.
  if (length >= 128) return META_FAIL;
  auto *value = static_cast<unsigned char *>(nrtZalloc(length + 3));
  if (!value) return META_OUTOFMEMORY;
  // Copies the length byte and the value. For length 4 that is 5 bytes into a buffer of 7, leaving
  // two spare bytes after the value.
  std::memcpy(value, src->len_val, length + 1);
  dst->len_val = value;
  return META_OK;
}

int32_t metaCpyKlvTable(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  // Checked here because copyHeader reads the source header without testing it for null.
  if (!src->klv_pack) return META_OK;
  int32_t result = copyHeader(&dst->klv_pack, src->klv_pack, NRT_CHG_KLV);
  if (result != META_OK) return result;
  return copyEntries<_NrtKlvChange>(
      dst->klv_pack, src->klv_pack, [](_NrtChgTable *t, _NrtKlvChange *prev, _NrtKlvChange **out, const _NrtKlvChange &e) -> int32_t {
        const int32_t r = nrtAllocKlvChg(t, prev, out);
        return r != META_OK ? r : metaCpyKlvChange(*out, &e);
      });
}

// Makes dst match src while reusing the records dst already has. Surplus records are removed,
// existing ones overwritten and missing ones allocated, so it works on a filled list as well as on
// the new, empty one from metaCpyVideo.
int32_t metaCpyVideoRecPort(_MetaLinkedList *dst, _MetaLinkedList *src) {
  if (!dst || !src) return META_INVALIDARG;
  // Trims from the tail so that the remaining indexes do not shift. With 3 records against 1,
  // index 2 goes first and then index 1. The loop relies on each free lowering the size.
  while (dst->size > src->size) {
    const int32_t result = nrtFreeVideoRecPort(dst, dst->size - 1);
    if (result != META_OK) return result;
  }
  for (int32_t i = 0; i < src->size; ++i) {
    auto *from = static_cast<_NrtVideoRecPort *>(metaLLGet(src, i));
    if (!from) return META_FAIL;
    // Reuses the record at this index when there is one; otherwise a null pointer sends the code
    // to the allocator.
    _NrtVideoRecPort *to = i < dst->size ? static_cast<_NrtVideoRecPort *>(metaLLGet(dst, i)) : nullptr;
    if (!to) {
      const int32_t result = nrtAllocVideoRecPort(dst, &to);
      if (result != META_OK) return result;
    }
    std::memcpy(to, from, sizeof *to);
  }
  return META_OK;
}

// Rebuilds the video part in stages: recording ports, frame data, then the optional layout. Each
// stage that holds pointers is assigned whole and then given its own copies.
int32_t metaCpyVideo(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  dst->video = nullptr;
  const _NrtVideoFormat *from = src->video;
  if (!from) return META_OK;
  int32_t result = nrtAllocVideoFormat(dst);
  if (result != META_OK) return result;
  _NrtVideoFormat *to = dst->video;
  if ((result = metaCpyVideoRecPort(&to->rec_port, list(&from->rec_port))) != META_OK) return result;
  to->frame = from->frame;
  // Both pointers are cleared before either is duplicated. If copying capture_fps failed first,
  // rec_fps would otherwise still point at the source's string inside a copy that the caller goes
  // on to free.
  to->frame.capture_fps = nullptr;
  to->frame.rec_fps = nullptr;
  if ((result = dupBlock(&to->frame.capture_fps, from->frame.capture_fps)) != META_OK) return result;
  if ((result = dupText(&to->frame.rec_fps, from->frame.rec_fps)) != META_OK) return result;
  if (const _NrtVideoLayout *layout = from->layout) {
    if ((result = nrtAllocVideoLayout(&to->layout)) != META_OK) return result;
    *to->layout = *layout;
    // Same order as for the frame data: clear both borrowed pointers first, then duplicate them,
    // so an early return leaves nothing shared.
    to->layout->pd_setting = nullptr;
    to->layout->pixelAspect = nullptr;
    if ((result = dupBlock(&to->layout->pd_setting, layout->pd_setting)) != META_OK) return result;
    if ((result = dupText(&to->layout->pixelAspect, layout->pixelAspect)) != META_OK) return result;
  }
  return META_OK;
}

int32_t metaCpyAudio(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  if (!src->audio) return META_OK;
  const int32_t result = nrtAllocAudioFormat(dst);
  if (result != META_OK) return result;
  *dst->audio = *src->audio;
  return META_OK;
}

int32_t metaCpySubStream(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  _NrtSubStream *prev = nullptr;
  // The chain is followed to its null link, and a source without sub-streams gives META_OK with
  // nothing allocated. Only codec and clip_begin are copied; the link is left to the allocator.
  for (const _NrtSubStream *from = src->sub; from; from = from->next) {
    _NrtSubStream *copy = nullptr;
    const int32_t result = nrtAllocSubStream(dst, prev, &copy);
    if (result != META_OK) return result;
    copy->codec = from->codec;
    copy->clip_begin = from->clip_begin;
    prev = copy;
  }
  return META_OK;
}

int32_t metaCpyTamoCamera(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  int32_t result = dupBlock(&dst->tamo_camera, src->tamo_camera);
  // Covers two cases at once: a failed copy, and a source without this part, where dupBlock gives
  // null and META_OK.
  if (result != META_OK || !dst->tamo_camera) return result;
  // The block copy still refers to the source's elements, so the list is emptied before its own
  // elements are appended.
  dst->tamo_camera->element = nullptr;
  _NrtElement *prev = nullptr;
  for (const _NrtElement *e = src->tamo_camera->element; e; e = e->next) {
    _NrtElement *copy = nullptr;
    if ((result = nrtAllocTamoCamElm(dst->tamo_camera, prev, &copy)) != META_OK) return result;
    std::memcpy(copy->hardware, e->hardware, sizeof copy->hardware);
    std::memcpy(copy->software, e->software, sizeof copy->software);
    prev = copy;
  }
  return META_OK;
}

// For this and the next two wrappers, the member and the allocator must go together, since
// copyDevice reads the member back after the allocation.
int32_t metaCpyDevice(_NrtMeta *dst, const _NrtMeta *src) { return copyDevice(dst, &_NrtMeta::device, nrtAllocDevice, src); }
int32_t metaCpyLens(_NrtMeta *dst, const _NrtMeta *src) { return copyDevice(dst, &_NrtMeta::lens, nrtAllocLens, src); }
int32_t metaCpyCamera(_NrtMeta *dst, const _NrtMeta *src) { return copyDevice(dst, &_NrtMeta::camera, nrtAllocCamera, src); }

int32_t metaCpyCreator(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  return dupText(&dst->creator, src->creator);
}

int32_t metaCpyDesc(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  return dupText(&dst->desc, src->desc);
}

int32_t metaCpyGps(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  return dupText(&dst->gps_path, src->gps_path);
}

int32_t metaCpyTitle(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  return dupBlock(&dst->title, src->title);
}

int32_t metaCpyRecordingMode(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  return dupBlock(&dst->r_mode, src->r_mode);
}

int32_t metaCpyStereoScopic3D(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  return dupBlock(&dst->stereoscopic3d, src->stereoscopic3d);
}

int32_t metaCpyOriginalMaterial(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  return dupBlock(&dst->original_material, src->original_material);
}

int32_t metaCpyPlanningMetadataRef(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  return dupBlock(&dst->planning_metadata_ref, src->planning_metadata_ref);
}

// Copies two lists of different depth. Packages are flat records and go through copyFlatList,
// while each group owns a list of items, so its name and its items are copied separately.
int32_t metaCpyAcquisitionRecord(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  const _NrtAcquisitionRecord *from = src->acquisition_record;
  if (!from) return META_OK;
  int32_t result = nrtAllocAcquisitionRecord(dst);
  if (result != META_OK) return result;
  _NrtAcquisitionRecord *to = dst->acquisition_record;
  if ((result = copyFlatList<_NrtPackage>(&to->package, &from->package, nrtAllocPackage)) != META_OK) return result;
  for (int32_t i = 0; i < from->group.size; ++i) {
    auto *group = static_cast<_NrtGroup *>(metaLLGet(list(&from->group), i));
    if (!group) return META_FAIL;
    _NrtGroup *copy = nullptr;
    if ((result = nrtAllocGroup(&to->group, i, &copy)) != META_OK) return result;
    std::memcpy(copy->name, group->name, sizeof copy->name);
    if ((result = copyFlatList<_NrtItem>(&copy->item, &group->item, nrtAllocItem)) != META_OK) return result;
  }
  // Set after the lists are built, so the final value is the source's count whatever the
  // allocators did to it on the way.
  to->item_count = from->item_count;
  return META_OK;
}

// The list itself is optional and sits behind a pointer, so it has to be allocated before entries
// can be added. A source list that exists but is empty gives an empty list, not null.
int32_t metaCpyRelevantFiles(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  if (!src->relevant_files) return META_OK;
  const int32_t result = nrtAllocRelevantFiles(dst);
  if (result != META_OK) return result;
  return copyFlatList<_NrtRelatedTo>(dst->relevant_files, src->relevant_files, nrtAllocRelatedTo);
}

int32_t metaCpyUserDescMeta(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  if (!src->user_desc_meta) return META_OK;
  const int32_t result = nrtAllocUserDescMeta(dst);
  if (result != META_OK) return result;
  return copyFlatList<_NrtUDMeta>(dst->user_desc_meta, src->user_desc_meta, nrtAllocUDMeta);
}

// Frees what dst already has before copying, so it can be called on a filled record. With a null
// source this simply removes dst's contents.
int32_t metaCpyExtendedContents(_NrtMeta *dst, const _NrtMeta *src) {
  NRT_CHECK_ARGS(dst, src);
  if (dst->ext_contents) nrtFreeExtendedContents(dst);
  const _NrtExtendedContents *from = src->ext_contents;
  if (!from) return META_OK;
  int32_t result = nrtAllocExtendedContents(dst);
  if (result != META_OK) return result;
  for (int32_t i = 0; i < from->size; ++i) {
    auto *entry = static_cast<_NrtExtXml *>(metaLLGet(list(from), i));
    if (!entry) return META_INVALIDARG;
    _NrtExtXml *copy = nullptr;
    if ((result = nrtAllocExtXml(dst->ext_contents, i, &copy)) != META_OK) return result;
    copy->kind = entry->kind;
    std::memcpy(copy->prefix, entry->prefix, sizeof copy->prefix);
    // Only ASC CDL entries carry a collection to copy. For other kinds the kind and the prefix are
    // all that is taken over.
    if (entry->kind != NRT_EXT_KIND_ASC_CDL) continue;
    if (!entry->collection) return META_INVALIDARG;
    if ((result = copyCollection(&copy->collection, entry->collection)) != META_OK) return result;
  }
  return META_OK;
}

// Writes the origin of a clip cut from src at in_frame. If src itself names an original material,
// the reference is kept and the offsets add up: clipBegin 100 and in_frame 25 give 125. Otherwise
// src's own target material becomes the reference and clipBegin is 25. An existing block in dst is
// reused.
int32_t metaCpyOriginalMaterialWithInFrame(_NrtMeta *dst, const _NrtMeta *src, uint32_t in_frame) {
  NRT_CHECK_ARGS(dst, src);
  if (!dst->original_material) {
    dst->original_material = static_cast<_NrtOriginalMaterial *>(nrtZalloc(sizeof(_NrtOriginalMaterial)));
    if (!dst->original_material) return META_OUTOFMEMORY;
  }
  if (src->original_material) {
    *dst->original_material = *src->original_material;
    dst->original_material->clipBegin += in_frame;
  } else {
    std::memcpy(dst->original_material->umidRef, src->target_material.umidRef,
                sizeof dst->original_material->umidRef);
    dst->original_material->clipBegin = in_frame;
  }
  return META_OK;
}

// Copies strings up to the first null or CDL_DESCRIPTION_NUM, whichever comes first. Strings
// behind a gap are not copied, and the remaining dst slots are left untouched, so they should be
// null beforehand. On a failed allocation the strings copied so far stay in dst.
int32_t metaCpyDescription(char **dst, char *const *src) {
  if (!dst || !src) return META_INVALIDARG;
  for (int32_t i = 0; i < CDL_DESCRIPTION_NUM && src[i]; ++i) {
    dst[i] = nrtStrDup(src[i]);
    if (!dst[i]) return META_OUTOFMEMORY;
  }
  return META_OK;
}

// The copiers metaCpyNrt runs, in this order, with a null as the end mark. A new owned part needs
// an entry here before the null, a larger array size and a reset in metaCpyNrt; without the reset,
// a copier that returns early for a missing part would leave the copied pointer in place.
const MetaCpyNrtFunc metaCpyFunc[29] = {
    metaCpyLtcChg,         metaCpyLastUpdate,       metaCpyUbit,          metaCpyKeyFrame,
    metaCpyUmidBasic,      metaCpyUmidWhen,         metaCpyUmidWhere,     metaCpyUmidWho,
    metaCpyKlvTable,       metaCpyVideo,            metaCpyAudio,         metaCpySubStream,
    metaCpyTamoCamera,     metaCpyDevice,           metaCpyCreator,       metaCpyTitle,
    metaCpyDesc,           metaCpyGps,              metaCpyLens,          metaCpyCamera,
    metaCpyRecordingMode,  metaCpyAcquisitionRecord, metaCpyStereoScopic3D, metaCpyOriginalMaterial,
    metaCpyRelevantFiles,  metaCpyExtendedContents, metaCpyPlanningMetadataRef, metaCpyUserDescMeta,
    nullptr};

// Builds the copy in three steps: a raw copy of the record, clearing of the owned pointers, then
// the copiers in table order. If the first allocation fails, *out is untouched.
int32_t metaCpyNrt(_NrtMeta **out, const _NrtMeta *src) {
  if (!out || !src) return META_INVALIDARG;
  _NrtMeta *copy = nullptr;
  int32_t result = nrtAllocNrtMeta(&copy);
  if (result != META_OK) return result;
  // Brings over the plain values and the embedded structures, such as the duration and the LTC
  // header, in one go. It also copies the source's pointers, which must be cleared before any
  // copier runs.
  std::memcpy(copy, src, sizeof *copy);
  // Nothing owned is shared: every part is rebuilt by the copiers. The essence-mark index
  // points into the source's KLV table and is rebuilt from the copy when it is needed.
  copy->ltc_table.size = 0;
  copy->ltc_table.ltc = copy->ltc_table.last = nullptr;
  copy->last_update = nullptr;
  copy->ubit = nullptr;
  copy->keyframe = nullptr;
  copy->umid_basic = copy->umid_when = copy->umid_where = copy->umid_who = copy->klv_pack = nullptr;
  std::memset(copy->em_area, 0, sizeof copy->em_area);
  copy->video = nullptr;
  copy->audio = nullptr;
  copy->sub = nullptr;
  copy->tamo_camera = nullptr;
  copy->device = copy->camera = copy->lens = nullptr;
  copy->creator = copy->desc = copy->gps_path = nullptr;
  copy->title = nullptr;
  copy->r_mode = nullptr;
  copy->acquisition_record = nullptr;
  copy->stereoscopic3d = nullptr;
  copy->original_material = nullptr;
  copy->relevant_files = nullptr;
  copy->planning_metadata_ref = nullptr;
  copy->user_desc_meta = nullptr;
  copy->ext_contents = nullptr;
  // No copier in the table rebuilds these two, so they are null in the copy even when the source
  // has them.
  copy->frame_info_grp = copy->tcinsert = nullptr;
  *out = copy;
  // *out is already set at this point. If a copier fails, the caller holds a partly filled record
  // and has to free it; the parts not yet reached are null or empty.
  for (const MetaCpyNrtFunc *func = metaCpyFunc; *func; ++func) {
    if ((result = (*func)(copy, src)) != META_OK) return result;
  }
  return META_OK;
}

}  // extern "C"
