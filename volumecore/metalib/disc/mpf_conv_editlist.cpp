// Media profile edit lists: edit items, sub-clips and the derived header, the cut-edit and sound
// level checks, and the conversions from and to SMIL edit-item tables.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "disc/mpf.h"
#include "idx/idx_edl.h"
#include "idx/idx_edlproc.h"
#include "idx/idx_model.h"
#include "idx/idx_smiedit.h"
#include "metalib/xml_memutils.h"
#include "mpf_edit_util.h"
#include "nrt/nrt_meta.h"

using namespace mpfedit;

namespace {

// Converts edit lists between the SMIL edit-item table and the media profile, and keeps an edit
// list's header in step with its items. Coming from a table, rows are sorted, copied into items,
// bound to profile materials by UMID, given explicit audio channels, adjusted for 720p frame
// pairs, merged with equal neighbours and range-checked. The order matters, as later steps read
// the material links, channel bits and time types that earlier ones set. The reverse path copies
// the items out and folds complete track sets back into the short "all" flags. The sub-clip calls
// change the item list directly and then recompute header and begin points through
// mpfRefreshEditListParam.
constexpr const char *kMpfConvUnit = "mpf_convert_editlist";
// Bits 0 to 7 stand for output channels 1 to 8, as mapChannels sets them.
constexpr uint64_t kAudioBits = 0x1FF;  // channels and "all channels"
// The three text limits count characters without the terminating zero.
constexpr size_t kIdMax = 64;
constexpr size_t kTitleMax = 127;
constexpr size_t kAltMax = 511;
constexpr size_t kSoundLevelSize = 12;
constexpr _MetaResult kFpsMixed = -30107;
constexpr _MetaResult kSubClipRange = -30102;
// Sound levels are copied and compared as raw blocks of this size, so a change to the struct has
// to stop the build here.
static_assert(sizeof(_SmiSoundLevel) == kSoundLevelSize, "sound level block");

void convErr(const char *text, int64_t o0, int64_t o1, int line) { errLog(text, o0, o1, 0, kMpfConvUnit, line); }
void convDbg(const char *text, int64_t o0, int64_t o1, int64_t o2, int line) {
  dbgLog(text, o0, o1, o2, kMpfConvUnit, line);
}
// A failed step: its own finding was reported; the summary line follows with the negated result.
_MetaResult stepFailed(const char *summary, _MetaResult r, int line) {
  // Results are negative codes, so the log shows kSubClipRange as 30102.
  convErr(summary, -static_cast<int64_t>(r), 0, line);
  return r;
}

// Types 6 to 8 are the frame-pair forms of types 3 to 5: pairedType turns 3 into 6, 4 into 7 and 5
// into 8, and returns other types, including those already paired, unchanged.
bool pairType(_SmiTtype type) { return type >= 6 && type <= 8; }
_SmiTtype pairedType(_SmiTtype type) { return type >= 3 && type <= 5 ? type + 3 : type; }

// Text copied when it has at most max characters, else left empty; false when memory runs out.
bool copyText(char **dst, const char *src, size_t max) {
  *dst = nullptr;
  if (!src) return true;
  const size_t length = std::strlen(src);
  // Text over the limit is dropped whole, not cut, and still counts as success. An id of 64
  // characters is copied into 65 bytes; one of 65 characters leaves null and returns true, just
  // like a missing source.
  if (length > max) return true;
  auto *block = static_cast<char *>(xmlMemAlloc(length + 1));
  if (!block) return false;
  std::memcpy(block, src, length + 1);
  *dst = block;
  return true;
}

// The source is an untyped pointer because the edit item and the table row may declare their sound
// level differently. It must point to at least kSoundLevelSize bytes, since no length is passed.
template <class T>
bool copyBlock(T **dst, const void *src) {
  *dst = nullptr;
  if (!src) return true;
  void *block = xmlMemAlloc(kSoundLevelSize);
  if (!block) return false;
  std::memcpy(block, src, kSoundLevelSize);
  *dst = static_cast<T *>(block);
  return true;
}

// id, title, alt and sound level; false with the report when memory runs out.
template <class D, class S>
bool copyAttributes(D *dst, const S *src, int line) {
  // Used in both directions. The target must be freshly allocated, because its pointers are
  // overwritten without being released. Both callers link the target into its list first, so
  // attributes copied before a failure stay reachable from that list.
  if (!copyText(&dst->id, src->id, kIdMax)) {
    convErr("cant alloc 'id' area", 0, 0, line);
    return false;
  }
  if (!copyText(&dst->title, src->title, kTitleMax)) {
    convErr("cant alloc 'title' area", 0, 0, line);
    return false;
  }
  if (!copyText(&dst->alt, src->alt, kAltMax)) {
    convErr("cant alloc 'alt' area", 0, 0, line);
    return false;
  }
  if (!copyBlock(&dst->sound_level, src->sound_level)) {
    convErr("cant alloc 'sound_level' area", 0, 0, line);
    return false;
  }
  return true;
}

// An item whose material has a summary: the video bit where the material has video, every audio
// channel as its channel count asks, the real-time metadata bit as the material has it.
bool itemComplete(const _MpfEditItem *item) {
  _MpfMaterialInfo sum;
  if (!item->material || mpfGetMaterialInfo(item->material, &sum) != META_OK) return false;
  // A first video type below 2 counts as no video. The test runs one way only: a video bit on an
  // item whose material has no video does not make it incomplete.
  if (sum.video_type[0] >= 2 && !(item->flags & SMI_TRACK_VIDEO)) return false;
  if (mpfCheckIsAllAudioElementBitOn(item) != META_BOOL_TRUE) return false;
  // The real-time metadata bit is compared both ways, so a missing bit and a surplus bit both make
  // the item incomplete.
  return ((item->flags & SMI_TRACK_RTMETA) != 0) == ((sum.elements & MPF_ELM_RT) != 0);
}

// Output channels 1..ch fed by the same clip channels.
void mapChannels(_MpfEditItem *item, uint32_t ch) {
  // With ch = 2 this sets bits 0 and 1 and writes 1 and 2 to the first two map entries. Counts
  // above 8 are capped by the size of the map, and entries beyond ch keep their value.
  for (uint32_t k = 1; k <= ch && k <= 8; ++k) {
    item->flags |= 1u << (k - 1);
    item->audio_map[k - 1] = static_cast<uint8_t>(k);
  }
}

// Replaces the short "all" flags with one bit and one map entry per channel, which combinable and
// combine need to compare items channel by channel. The item must already have its material,
// because the channel count comes from there.
_MetaResult setAudioMap(_MpfEditItem *item) {
  _MpfMaterialInfo sum;
  if (!item->material || mpfGetMaterialInfo(item->material, &sum) != META_OK) return META_FAIL;
  const uint32_t ch = sum.ch;
  const bool proxy = (sum.elements & MPF_ELM_PROXY) != 0;
  // The flag for all tracks is spelled out from the material: with two channels and real-time
  // metadata it becomes video, bits 0 and 1, and the metadata bit, with the map starting 1, 2 and
  // zero after that.
  if (item->flags == SMI_TRACK_ALL) {
    std::memset(item->audio_map, 0, sizeof item->audio_map);
    item->flags = SMI_TRACK_VIDEO;
    mapChannels(item, ch);
    if (sum.elements & MPF_ELM_RT) item->flags |= SMI_TRACK_RTMETA;
  } else if (item->flags & SMI_TRACK_AUDIO_ALL) {
    // Only the audio part is replaced; video and other track bits stay as the table gave them.
    item->flags &= ~kAudioBits;
    mapChannels(item, ch);
  } else {
    // An explicit map is checked but not rewritten. Zero means no source and passes; with two
    // channels, a source of 3 fails the conversion.
    for (uint8_t source : item->audio_map) {
      if (source > ch) return META_FAIL;
    }
  }
  // The proxy bit follows the material in all three cases, so neighbouring items of one clip can
  // both carry it. That is why combinable leaves this bit out of its overlap test.
  if (proxy) item->flags |= SMI_TRACK_PROXY;
  return META_OK;
}

// True for two items that place the same stretch of the same clip at the same begin point and
// differ in their tracks, such as one with the video and one with the sound.
bool combinable(const _MpfEditItem *a, const _MpfEditItem *b) {
  if (std::memcmp(a->umid, b->umid, sizeof a->umid) != 0 || a->clip_begin_type != b->clip_begin_type ||
      a->clip_begin != b->clip_begin || a->clip_end_type != b->clip_end_type || a->clip_end != b->clip_end ||
      a->dur != b->dur || a->begin != b->begin) {
    return false;
  }
  // Items that share a track stay separate, as two video entries could not be told apart after a
  // merge.
  if ((a->flags & b->flags) & ~static_cast<uint64_t>(SMI_TRACK_PROXY)) return false;
  // A level on just one side is no obstacle; combine hands it to the merged item.
  if (a->sound_level && b->sound_level && std::memcmp(a->sound_level, b->sound_level, kSoundLevelSize) != 0) {
    _metacDbgMonPrintf(kMpfConvUnit, __LINE__, "idxSmiEditItemIsCombinable : sound level attribute is not same.\n");
    return false;
  }
  return true;
}

// Folds b into a. Every conflict is found before anything changes, so a refused merge leaves both.
bool combine(_MpfEditItem *a, _MpfEditItem *b) {
  for (int k = 0; k < 8; ++k) {
    // A zero entry means the output is unused, so a conflict needs two different non-zero sources
    // for one output.
    if (b->audio_map[k] && a->audio_map[k] && a->audio_map[k] != b->audio_map[k]) {
      _metacDbgMonPrintf(kMpfConvUnit, __LINE__,
                         "idxCombineEditItem : audio output conflict. output = %d, input1 = %d, input2 = %d\n", k + 1,
                         b->audio_map[k], a->audio_map[k]);
      return false;
    }
  }
  // Presence alone decides here: two ids conflict even when their text is equal. Sound levels, in
  // contrast, may both be present if their bytes match.
  const char *conflict = b->id && a->id       ? "mpfCombineEditItem : id attribute is conflict.\n"
                         : b->title && a->title ? "mpfCombineEditItem : title attribute is conflict.\n"
                         : b->alt && a->alt     ? "mpfCombineEditItem : alt attribute is conflict.\n"
                                                : nullptr;
  if (!conflict && a->sound_level && b->sound_level &&
      std::memcmp(a->sound_level, b->sound_level, kSoundLevelSize) != 0) {
    conflict = "mpfCombineEditItem : sound level attribute is not same.\n";
  }
  if (conflict) {
    _metacDbgMonPrintf(kMpfConvUnit, __LINE__, "%s", conflict);
    return false;
  }
  a->flags |= b->flags;
  for (int k = 0; k < 8; ++k) {
    if (!a->audio_map[k]) a->audio_map[k] = b->audio_map[k];
  }
  // The texts and the level move over; b is freed without them.
  for (char *_MpfEditItem::*text : {&_MpfEditItem::id, &_MpfEditItem::title, &_MpfEditItem::alt}) {
    // Clearing b's pointer hands over ownership; otherwise the release of b would take the text
    // that a now uses.
    if (b->*text) {
      a->*text = b->*text;
      b->*text = nullptr;
    }
  }
  // When both have a level the two are equal, so a keeps its own and b's goes with b.
  if (b->sound_level && !a->sound_level) {
    a->sound_level = b->sound_level;
    b->sound_level = nullptr;
  }
  return true;
}

// Compares neighbours only, so it depends on the table having been sorted. After a merge j stays
// put, which lets three or more matching items collapse into one. Items that are not combinable
// are simply passed over, but a conflict found by combine fails the whole conversion.
_MetaResult mergeItems(_MpfMaterial *edit) {
  int32_t j = 0;
  while (j + 1 < listSize(&edit->edititem)) {
    _MpfEditItem *a = mpfGetEditItem(edit, j);
    _MpfEditItem *b = mpfGetEditItem(edit, j + 1);
    if (!a || !b) return META_FAIL;
    if (!combinable(a, b)) {
      ++j;
      continue;
    }
    if (!combine(a, b)) return META_FAIL;
    if (mpfFreeEditItem(&edit->edititem, j + 1) != META_OK) return META_FAIL;
  }
  return META_OK;
}

// 720p frame pairs of the items: every item is checked before any is converted.
_MetaResult encodeItems(_MpfMaterial *edit, _MetaFps fps) {
  const int32_t pairing = idxIsExec720pEncodeFps(fps);
  // The fps query has three outcomes: an invalid argument is an error, META_FRAME_PAIR asks for
  // the conversion, and anything else leaves the items untouched.
  if (pairing == META_INVALIDARG) {
    convErr("idxIsExec720pEncodeFps error", fps, 0, __LINE__);
    return META_FAIL;
  }
  if (pairing != META_FRAME_PAIR) return META_OK;
  const int32_t n = listSize(&edit->edititem);
  for (int32_t k = 0; k < n; ++k) {
    const _MpfEditItem *item = mpfGetEditItem(edit, k);
    if (!item) {
      convErr("edititem is NULL.", k, 0, __LINE__);
      return META_FAIL;
    }
    const struct {
      _SmiTtype type;
      int32_t frame;
      const char *failure;
    } points[] = {{item->clip_begin_type, item->clip_begin, "mpf720e cb chk NG"},
                  {item->clip_end_type, item->clip_end, "mpf720e ce chk NG"},
                  {item->begin_type, item->begin, "mpf720e b chk NG"}};
    // An odd frame has no exact half: 100 can become pair 50, but 101 refuses the whole list. Only
    // points already typed 6 to 8 are tested, since only those are halved below.
    for (const auto &p : points) {
      if (pairType(p.type) && (p.frame & 1)) {
        convDbg(p.failure, p.type, p.frame, 0, __LINE__);
        return META_EQUIP_LMT;
      }
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    _MpfEditItem *item = mpfGetEditItem(edit, k);
    // The duration follows the type of the clip's begin point and must be handled before the loop
    // below. That loop raises types 3 to 5 to 6 to 8, after which an item whose frames are not
    // halved would look like one that needs it. The shifts are unsigned, so a count with the top
    // bit set is halved as a large number.
    if (pairType(item->clip_begin_type)) item->dur = static_cast<int32_t>(static_cast<uint32_t>(item->dur) >> 1);
    for (auto point : {std::make_pair(&item->clip_begin_type, &item->clip_begin),
                       std::make_pair(&item->clip_end_type, &item->clip_end),
                       std::make_pair(&item->begin_type, &item->begin)}) {
      if (pairType(*point.first)) *point.second = static_cast<int32_t>(static_cast<uint32_t>(*point.second) >> 1);
      *point.first = pairedType(*point.first);
    }
  }
  return META_OK;
}

// The header of an edit list made from a table: fps list, duration, aspect ratio and channels.
_MetaResult rebuildHeader(_MpfMaterial *edit) {
  // Runs only when an edit list is created from a table. The fields are cleared first because the
  // loop adds to them; the video and audio type lists are not touched here.
  std::memset(edit->fps, 0, sizeof edit->fps);
  edit->dur = 0;
  edit->ch = 0;
  edit->aspect_ratio = 0;
  uint32_t ch = 0;
  for (int32_t k = 0, n = listSize(&edit->edititem); k < n; ++k) {
    const _MpfEditItem *item = mpfGetEditItem(edit, k);
    if (!item) {
      convErr("get edititem error.", k, 0, __LINE__);
      return META_FAIL;
    }
    edit->dur += item->dur;
    const _MpfMaterial *m = item->material;
    if (!m) continue;
    (void)mpfAppendFps(edit->fps, mpfGetMaterialFps(m, 0));
    // The first item sets the aspect ratio and a later differing one turns it into META_AR_MIXED,
    // which then stays for the rest of the list.
    if (k == 0) {
      edit->aspect_ratio = m->aspect_ratio;
    } else if (m->aspect_ratio != edit->aspect_ratio) {
      edit->aspect_ratio = META_AR_MIXED;
    }
    // The edit list has as many channels as its widest clip, not the sum: clips with 2, 8 and 4
    // channels give 8.
    if (mpfGetMaterialCh(m) > ch) ch = mpfGetMaterialCh(m);
  }
  edit->ch = static_cast<int32_t>(ch);
  edit->valid = META_BOOL_TRUE;
  (void)mpfSetMaterialIsFramePair(edit);
  return META_OK;
}

_MetaResult copyFromTable(_MpfMaterial *edit, const _SmiEditItemTable *table) {
  for (const _SmiEditItem *s = table->head; s; s = s->next) {
    _MpfEditItem *item = nullptr;
    // The item joins the list before it is filled, so a failure further down leaves it where
    // mpfDltAllEditItems can release it.
    const _MetaResult r = mpfAppendEditItem(edit, &item);
    if (r != META_OK) return r;
    // An item's UMID is the fixed label MpfUmidUl followed by the table's shorter UMID. The full
    // form is what the profile is searched with, and the reverse conversion skips the label again.
    std::memcpy(item->umid, MpfUmidUl, sizeof MpfUmidUl);
    std::memcpy(item->umid + sizeof MpfUmidUl, s->umid, IDX_UMID_SIZE);
    item->clip_begin_type = s->clip_begin.type;
    item->clip_begin = static_cast<int32_t>(s->clip_begin.frame);
    item->clip_end_type = s->clip_end.type;
    item->clip_end = static_cast<int32_t>(s->clip_end.frame);
    item->dur = static_cast<int32_t>(s->duration);
    item->begin_type = s->begin.type;
    item->begin = static_cast<int32_t>(s->begin.frame);
    std::memcpy(item->audio_map, s->audiomap, sizeof item->audio_map);
    item->flags = s->component;
    if (!copyAttributes(item, s, __LINE__)) return META_OUTOFMEMORY;
  }
  return META_OK;
}

// Goes through all items even after a failure, so that each one that can be matched gets its link.
// A missing item or material gives META_FAIL, which outranks the META_EQUIP_LMT reported for a
// material that is not a clip.
_MetaResult resolveMaterials(_MpfMediaProfile *profile, _MpfMaterial *edit) {
  if (!profile) return META_INVALIDARG;
  _MetaResult result = META_OK;
  for (int32_t k = 0, n = listSize(&edit->edititem); k < n; ++k) {
    _MpfEditItem *item = mpfGetEditItem(edit, k);
    if (!item) {
      convErr("invalid arg.", k, 0, __LINE__);
      result = META_FAIL;
      continue;
    }
    _MpfMaterial *m = mpfSearchMaterialByUmid(profile, item->umid, nullptr);
    if (!m) {
      result = META_FAIL;
      continue;
    }
    item->material = m;
    // The count records how many edit items point at the material, so it has to rise with each
    // link that is set.
    ++m->item_ref_num;
    if (mpfIsClipMaterial(m) != META_BOOL_TRUE && result == META_OK) result = META_EQUIP_LMT;
  }
  return result;
}

_MetaResult checkRanges(_MpfMaterial *edit) {
  for (int32_t k = 0, n = listSize(&edit->edititem); k < n; ++k) {
    const _MpfEditItem *item = mpfGetEditItem(edit, k);
    if (!item) return META_FAIL;
    _MpfMaterialInfo sum;
    const _MetaResult r = item->material ? mpfGetMaterialInfo(item->material, &sum) : META_FAIL;
    if (r != META_OK) return r;
    // Points may equal the clip's duration, because the end is the frame after the last one used:
    // with 100 frames an end of 100 passes and 101 is refused. The unsigned comparison also turns
    // a negative point into a huge one that fails.
    if (static_cast<uint32_t>(item->clip_begin) > sum.dur || static_cast<uint32_t>(item->clip_end) > sum.dur) {
      (void)_metacDbgWriteLog("IN or OUT point of SubClip is invalid.", word(k), word(item->clip_begin),
                              word(item->clip_end), word(sum.dur), 0, kMpfConvUnit, __LINE__);
      return kSubClipRange;
    }
  }
  return META_OK;
}

}  // namespace

extern "C" {

// ---- edit items ----

_MetaResult mpfAddEditItem(_MpfMaterial *edit, int32_t index, _MpfEditItem **out) {
  return addChild(edit, &_MpfMaterial::edititem, index, out, mpfAllocateEditItem);
}
_MetaResult mpfAppendEditItem(_MpfMaterial *edit, _MpfEditItem **out) {
  return mpfAddEditItem(edit, edit ? listSize(&edit->edititem) : 0, out);
}
// Removes the item only. The header and the begin points of the following items keep their old
// values until mpfRefreshEditListParam runs, which mpfDltSubClip takes care of.
_MetaResult mpfDltEditItem(_MpfMaterial *edit, int32_t index) {
  return edit ? mpfFreeEditItem(&edit->edititem, index) : META_INVALIDARG;
}
_MetaResult mpfDltAllEditItems(_MpfMaterial *edit) {
  if (!edit) return META_INVALIDARG;
  // Items are freed from the front until none is left. The break keeps a failed release from
  // looping forever; META_OK is returned in that case too.
  while (listSize(&edit->edititem) > 0) {
    if (mpfFreeEditItem(&edit->edititem, 0) != META_OK) break;
  }
  return META_OK;
}
_MetaResult mpfDltSubClip(_MpfMaterial *edit, int32_t index) {
  const _MetaResult r = mpfDltEditItem(edit, index);
  return r != META_OK ? r : mpfRefreshEditListParam(edit);
}
int32_t mpfGetEditItemNum(_MpfMaterial *edit) { return edit ? listSize(&edit->edititem) : 0; }
_MpfEditItem *mpfGetEditItem(_MpfMaterial *edit, int32_t index) {
  return edit ? listAt<_MpfEditItem>(&edit->edititem, index) : nullptr;
}

// A null item reads as type 1.
_SmiTtype mpfGetEditItemClipBeginType(const _MpfEditItem *item) { return item ? item->clip_begin_type : 1; }
_SmiTtype mpfGetEditItemBeginType(const _MpfEditItem *item) { return item ? item->begin_type : 1; }
_SmiTtype mpfGetEditItemClipEndType(const _MpfEditItem *item) {
  if (!item) {
    convErr("param err.", 0, 0, __LINE__);
    return 1;
  }
  return item->clip_end_type;
}

// Generates the four frame getters. A null item is reported and reads as 0, which a caller cannot
// tell from a real frame 0. The line number in the report is that of the expansion, so it
// identifies the getter.
#define MPF_ITEM_FRAME_GETTER(Name, field)                 \
  uint32_t Name(const _MpfEditItem *item) {                \
    if (!item) {                                           \
      convErr("param err.", 0, 0, __LINE__);               \
      return 0;                                            \
    }                                                      \
    return static_cast<uint32_t>(item->field);             \
  }
MPF_ITEM_FRAME_GETTER(mpfGetEditItemClipBeginFrame, clip_begin)
MPF_ITEM_FRAME_GETTER(mpfGetEditItemClipEndFrame, clip_end)
MPF_ITEM_FRAME_GETTER(mpfGetEditItemDuration, dur)
MPF_ITEM_FRAME_GETTER(mpfGetEditItemBeginFrame, begin)
#undef MPF_ITEM_FRAME_GETTER

_MetaFps mpfGetFpsValFromList(const _MpfMaterial *material) { return material ? material->fps[0] : 0; }

// ---- sub-clips and the derived header ----

_MetaResult mpfRefreshEditListParam(_MpfMaterial *edit) {
  // Derives the header from the items and their materials, then lays the items end to end. Call it
  // after any change to the item list; begin points set by hand are overwritten.
  if (!edit) return META_INVALIDARG;
  const int32_t n = listSize(&edit->edititem);
  uint32_t dur = 0;
  uint32_t ch = 0;
  // The append calls below add to these lists, so values from removed items would survive without
  // the clearing.
  std::memset(edit->video_type, 0, sizeof edit->video_type);
  std::memset(edit->fps, 0, sizeof edit->fps);
  std::memset(edit->audio_type, 0, sizeof edit->audio_type);
  for (int32_t k = 0; k < n; ++k) {
    const _MpfEditItem *item = mpfGetEditItem(edit, k);
    // An item without material adds nothing.
    if (!item || !item->material) continue;
    const _MpfMaterial *m = item->material;
    dur += metaGetMpfEditItemDuration(item);
    for (_MetaVideoCodec codec : m->video_type) {
      // Codes below 2 are left out of the codec list, and the fps loop below applies the same
      // limit.
      if (codec >= 2) (void)mpfAppendVideoType(edit->video_type, codec);
    }
    for (_MetaFps fps : m->fps) {
      if (fps >= 2) (void)mpfAppendFps(edit->fps, fps);
    }
    if (static_cast<uint32_t>(m->ch) > ch) ch = static_cast<uint32_t>(m->ch);
    (void)mpfAppendAudioType(edit->audio_type, m->audio_type);
  }
  edit->dur = static_cast<int32_t>(dur);
  edit->ch = static_cast<int32_t>(ch);
  // Each item begins where the one before it ends: durations 100, 50 and 30 give begin points 0,
  // 100 and 150. This loop also covers items without material.
  int32_t begin = 0;
  for (int32_t k = 0; k < n; ++k) {
    _MpfEditItem *item = mpfGetEditItem(edit, k);
    if (!item) continue;
    item->begin = begin;
    begin += item->dur;
  }
  (void)mpfSetMaterialIsFramePair(edit);
  return META_OK;
}

_MetaResult mpfAddSubClipWithInOut(_MpfMaterial *edit, _MpfMaterial *clip, int32_t index, _SmiTtype time_type,
                                   uint32_t in, uint32_t out) {
  if (!edit || !clip) return META_INVALIDARG;
  const uint32_t stored = static_cast<uint32_t>(clip->dur);
  // The out point is exclusive. For a clip of 100 frames, 0 to 100 is the whole clip and 99 to 100
  // its last frame, while 100 to 100 is refused as empty.
  if (in >= out || out > stored || in >= stored) return META_INVALIDARG;
  // The item is built on the stack so that the mixing checks can use it before the list changes; a
  // refused clip leaves the edit list as it was.
  _MpfEditItem prepared{};
  std::memcpy(prepared.umid, clip->umid, sizeof prepared.umid);
  prepared.clip_begin_type = prepared.clip_end_type = prepared.begin_type = time_type;
  prepared.clip_begin = static_cast<int32_t>(in);
  prepared.clip_end = static_cast<int32_t>(out);
  prepared.dur = static_cast<int32_t>(out - in);
  for (int k = 0; k < 8; ++k) prepared.audio_map[k] = static_cast<uint8_t>(k + 1);
  prepared.flags = SMI_TRACK_ALL;
  prepared.material = clip;
  // An empty list accepts any format. After that a clip is compared with the list's first frame
  // rate and first item, and despite the names of the two checks a result of 1 is the one that
  // lets it in.
  if (listSize(&edit->edititem) > 0) {
    if (metaIsFpsMixed(edit->fps[0], clip->fps[0]) != 1) return kFpsMixed;
    if (mpfIsVideoCodecMixed(mpfGetEditItem(edit, 0), &prepared) != 1) return IDX_MIX_FORMAT;
  }
  _MpfEditItem *item = nullptr;
  const _MetaResult r = mpfAllocateEditItem(&edit->edititem, index, &item);
  if (r != META_OK) return r;
  *item = prepared;
  // Counted only once the item is in the list, so the earlier returns leave the clip's count
  // alone.
  ++clip->item_ref_num;
  // The new item's begin point is still 0 here; the refresh gives it its place and shifts the
  // items after it.
  return mpfRefreshEditListParam(edit);
}

_MetaResult mpfAddSubClip(_MpfMaterial *edit, _MpfMaterial *clip, int32_t index, _SmiTtype time_type) {
  // A clip with a duration of 0 is refused, since its range would be empty.
  return mpfAddSubClipWithInOut(edit, clip, index, time_type, 0, mpfGetMaterialDur(clip));
}

_MetaResult mpfUpdateEditItemBegin(_MpfMaterial *edit, _NrtMeta *nrt_meta) {
  if (!edit || !nrt_meta) return META_INVALIDARG;
  _SmiTtype type = smiGetSmiTtype(nrt_meta);
  // Type 0 means the model gave no usable time type; nothing has been changed at this point.
  if (type == 0) return META_FAIL;
  // An edit list in frame pairs needs the paired form of the model's type, for example 6 in place
  // of 3.
  if (edit->frame_pair == kFramePairOn) type = pairedType(type);
  int32_t begin = 0;
  for (int32_t k = 0, n = listSize(&edit->edititem); k < n; ++k) {
    _MpfEditItem *item = mpfGetEditItem(edit, k);
    if (!item) continue;
    item->begin_type = type;
    item->begin = begin;
    begin += item->dur;
  }
  // The model's UMID and KLV tables are dropped, as the SMIL form of this operation does.
  const int32_t r = nrtDltUmidKlvTable(nrt_meta);
  // META_FRAME_PAIR counts as success here. When the tables cannot be dropped, the begin points
  // above have already been rewritten.
  return r == META_OK || r == META_FRAME_PAIR ? META_OK : META_FAIL;
}

// ---- checks ----

_MetaBool mpfCheckIsAllAudioElementBitOn(const _MpfEditItem *item) {
  if (!item) return META_BOOL_UNKNOWN;
  _MpfMaterialInfo sum;
  if (!item->material || mpfGetMaterialInfo(item->material, &sum) != META_OK) return META_BOOL_FALSE;
  // Each channel the material has needs its bit and must feed the output of the same number, and
  // each one beyond that must be off with source 0. For two channels, the map 1, 2 passes, while
  // 2, 1 or an extra third entry gives false.
  for (uint32_t k = 1; k <= 8; ++k) {
    const bool bit = (item->flags & (1u << (k - 1))) != 0;
    const uint8_t source = item->audio_map[k - 1];
    const bool ok = k <= sum.ch ? bit && source == k : !bit && source == 0;
    if (!ok) return META_BOOL_FALSE;
  }
  return META_BOOL_TRUE;
}

// True when complete items follow one another without gap or overlap and fill the edit list
// exactly. Items of 100 and 50 frames must begin at 0 and 100 in a list of 150. An empty list
// passes only with a duration of 0.
_MetaBool mpfCheckCutEdit(_MpfMaterial *edit) {
  if (!edit) {
    convErr("invalid arg.", 0, 0, __LINE__);
    return META_BOOL_UNKNOWN;
  }
  uint32_t total = 0;
  for (int32_t k = 0, n = listSize(&edit->edititem); k < n; ++k) {
    const _MpfEditItem *item = mpfGetEditItem(edit, k);
    if (!item) {
      convDbg("edititem is NULL.", k, 0, 0, __LINE__);
      return META_BOOL_UNKNOWN;
    }
    if (!itemComplete(item)) {
      convDbg("all elements does not exist.", k, 0, 0, __LINE__);
      return META_BOOL_FALSE;
    }
    if (static_cast<uint32_t>(item->begin) != total) {
      convDbg("begin point isn't sequencial.", k, total, item->begin, __LINE__);
      return META_BOOL_FALSE;
    }
    total += static_cast<uint32_t>(item->dur);
  }
  if (total != mpfGetMaterialDur(edit)) {
    convDbg("total dur is different from editlist's dur.", total, mpfGetMaterialDur(edit), 0, __LINE__);
    return META_BOOL_FALSE;
  }
  return META_BOOL_TRUE;
}

_MetaBool mpfIsDefaultSoundLevelEditList(_MpfMaterial *edit) {
  if (!edit) return META_BOOL_UNKNOWN;
  const int32_t n = listSize(&edit->edititem);
  for (int32_t k = 0; k < n; ++k) {
    const _MpfEditItem *item = mpfGetEditItem(edit, k);
    if (!item) {
      errLog("get edititem err.", reinterpret_cast<uintptr_t>(edit), k, n, kMpfConvUnit, __LINE__);
      return META_BOOL_UNKNOWN;
    }
    // An item without a level counts as default, so a list with no levels, or with no items, gives
    // true.
    if (!item->sound_level) continue;
    _SmiSoundLevel level;
    std::memcpy(&level, item->sound_level, sizeof level);
    if (smiIsDefaultSoundLevel(&level) != META_BOOL_TRUE) return META_BOOL_FALSE;
  }
  return META_BOOL_TRUE;
}

// ---- conversions ----

_MetaResult mpfConvertEditItemsFromEditItemTable(_MpfMediaProfile *profile, _MpfMaterial *edit,
                                                 _SmiEditItemTable *table, _MetaBool create) {
  if (!edit || !table) {
    convErr("param err.", 0, 0, __LINE__);
    return META_INVALIDARG;
  }
  // Stays false until the last step has passed. A step that fails after the old items are dropped
  // leaves a partly converted list, and this flag is what marks it.
  edit->converted = META_BOOL_FALSE;
  if (create == META_BOOL_TRUE) {
    // A new edit list takes over the table's UMID. An existing one must already carry it, and the
    // check comes before its items are dropped.
    std::memcpy(edit->umid, table->umid, sizeof edit->umid);
  } else if (std::memcmp(edit->umid, table->umid, sizeof edit->umid) != 0) {
    convErr("UMIDs are different.", 0, 0, __LINE__);
    return META_FAIL;
  }
  (void)idxSmiEditItemSinkSort(table, idxCmpEditItem, idxExchangeEditItem);
  (void)mpfDltAllEditItems(edit);

  _MetaResult r = copyFromTable(edit, table);
  if (r != META_OK) return stepFailed("cpy edititem error.", r, __LINE__);
  // Must come before the audio maps, which need each material's channel count.
  if ((r = resolveMaterials(profile, edit)) != META_OK) return stepFailed("set material ref error.", r, __LINE__);
  for (int32_t k = 0, n = listSize(&edit->edititem); k < n; ++k) {
    _MpfEditItem *item = mpfGetEditItem(edit, k);
    if (!item || setAudioMap(item) != META_OK) {
      convErr("set audio map error.", k, 0, __LINE__);
      return stepFailed("set audio map error.", META_FAIL, __LINE__);
    }
  }
  // An existing edit list keeps the header it has. For a new one this must precede the summary
  // below, whose first frame rate steers both the type check and the pair conversion.
  if (create == META_BOOL_TRUE && (r = rebuildHeader(edit)) != META_OK) return r;
  _MpfMaterialInfo sum;
  if ((r = mpfGetMaterialInfo(edit, &sum)) != META_OK) return stepFailed("get material info error.", r, __LINE__);
  if ((r = smiCheckSmiTtype(table, static_cast<int32_t>(sum.fps[0]))) != META_OK) {
    return stepFailed("check SmiType error.", r, __LINE__);
  }
  if ((r = encodeItems(edit, static_cast<_MetaFps>(sum.fps[0]))) != META_OK) {
    return stepFailed("720p encode error.", r, __LINE__);
  }
  // Merging waits until channels are spelled out and time types converted, so that neighbours are
  // compared in their final form.
  if ((r = mergeItems(edit)) != META_OK) return stepFailed("merge edititems error.", r, __LINE__);
  if ((r = checkRanges(edit)) != META_OK) return stepFailed("check clipBegin/clipEnd range error.", r, __LINE__);
  edit->converted = META_BOOL_TRUE;
  return META_OK;
}

_MetaResult mpfConvertEditItemsToEditItemTable(_MpfMaterial *edit, _SmiEditItemTable **table_out) {
  if (!edit || !table_out) return META_INVALIDARG;
  // The table belongs to the caller from here on: when a later step fails, the partly filled table
  // stays in table_out and is not released here.
  _MetaResult r = _smiAllocateEditItemTable(table_out);
  if (r != META_OK) return r;
  _SmiEditItemTable *table = *table_out;
  std::memcpy(table->umid, edit->umid, sizeof table->umid);
  _SmiEditItem *prev = nullptr;
  for (int32_t k = 0, n = listSize(&edit->edititem); k < n; ++k) {
    const _MpfEditItem *item = mpfGetEditItem(edit, k);
    if (!item) return META_FAIL;
    _SmiEditItem *s = nullptr;
    // Passing the previous row keeps the table in the order of the edit list; the first row has
    // none.
    if ((r = _smiAllocateEditItem(&table->head, prev, &s)) != META_OK) return r;
    prev = s;
    std::memcpy(s->umid, item->umid + sizeof MpfUmidUl, IDX_UMID_SIZE);
    s->clip_begin = {item->clip_begin_type, static_cast<uint32_t>(item->clip_begin)};
    s->clip_end = {item->clip_end_type, static_cast<uint32_t>(item->clip_end)};
    s->duration = static_cast<uint32_t>(item->dur);
    s->begin = {item->begin_type, static_cast<uint32_t>(item->begin)};
    std::memcpy(s->audiomap, item->audio_map, sizeof s->audiomap);
    s->component = item->flags;
    if (!copyAttributes(s, item, __LINE__)) return META_OUTOFMEMORY;
    // The reverse of setAudioMap. A two-channel clip with video, bits 0 and 1 and the map 1, 2 is
    // written as all tracks. If only the audio is complete, its bits shrink to the flag for all
    // audio and the others remain. A proxy bit lost here is set again from the material when the
    // table is read back.
    if (itemComplete(item)) {
      s->component = SMI_TRACK_ALL;
    } else if (mpfCheckIsAllAudioElementBitOn(item) == META_BOOL_TRUE) {
      s->component = (s->component & ~kAudioBits) | SMI_TRACK_AUDIO_ALL;
    }
  }
  return META_OK;
}

}  // extern "C"
