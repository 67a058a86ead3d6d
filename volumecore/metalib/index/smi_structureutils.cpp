// Edit-list operations: slice generation, edit-list duration, time types and frame pairs, component
// channels and video resolutions.
#include <cstring>
#include <vector>

#include "idx/idx_edl.h"
#include "idx/idx_edlproc.h"
#include "idx/idx_smiedit.h"
#include "metalib/meta_linkedlist.h"
#include "metalib/meta_platform.h"
#include "metalib/xml_memutils.h"
#include "metalib/xmllib_debuglog.h"
#include "smi_edit_steps.h"

namespace {

constexpr const char *kSmiEditUnit = "smi_structureutils";
// Equals the number of track slots in a slice: one for video, eight for output channels and one
// for real-time metadata.
constexpr int kSliceItems = 10;

// Widened to 64 bits so that a begin near the top of the 32-bit range plus a duration does not
// wrap.
uint64_t itemEnd(const _SmiEditItem *item) { return static_cast<uint64_t>(item->begin.frame) + item->duration; }

// The track bits an item occupies in a slice: video, real-time metadata and its output channels.
uint64_t sliceBits(const _SmiEditItem *item) {
  // The low bits of component name source channels, so they are masked out here; audio bits come
  // from the positions in audiomap. Source 1 on output 3 sets bit 2, not bit 0.
  uint64_t bits = item->component & (SMI_TRACK_VIDEO | SMI_TRACK_RTMETA);
  for (int k = 0; k < 8; ++k) {
    if (item->audiomap[k]) bits |= 1u << k;
  }
  return bits;
}

// The item must have a clip, which addItemToSlice checks before it calls this.
void fillTrack(_SmiSliceTrack &t, uint64_t bit, const _SmiEditItem *item, const _SmiSlice *slice, uint64_t end) {
  const _SmiClipInfo *clip = item->clip;
  t.component = bit;
  t.type = clip->type;
  t.id = clip->id;
  t.fps = clip->fps;
  t.aspect_ratio = clip->aspect_ratio;
  t.item_component = item->component;
  // Shifts the slice's start into clip time: an item that begins at 100 with clip_begin 30 shows
  // clip frame 80 in a slice starting at 150.
  t.clip_frame = static_cast<int32_t>(slice->begin + item->clip_begin.frame - item->begin.frame);
  t.is_begin = static_cast<uint32_t>(slice->begin) == item->begin.frame ? META_BOOL_TRUE : META_BOOL_FALSE;
  t.is_end = static_cast<uint64_t>(slice->begin) + slice->duration == end ? META_BOOL_TRUE : META_BOOL_FALSE;
}

// Fills the slice's tracks from one item; false when its tracks meet those already in the slice.
int32_t addItemToSlice(_SmiSlice *slice, _SmiEditItem *item) {
  const uint64_t bits = sliceBits(item);
  // Two items may overlap in time only on different tracks. A shared bit fails the slice, and with
  // it the whole smiGenerateSlice call.
  if (bits & slice->component) {
    _metacErrWriteLog("error channels are dupulicated.", 0, 0, 0, kSmiEditUnit, __LINE__);
    return META_FAIL;
  }
  // Claimed before the clip test, so an item without a clip still blocks its tracks although no
  // track details are filled in.
  slice->component |= bits;
  if (!item->clip) return META_OK;
  const uint64_t end = itemEnd(item);
  // Slot 0 is video, slots 1 to 8 are the output channels and slot 9 is real-time metadata.
  if (item->component & SMI_TRACK_VIDEO) fillTrack(slice->track[0], SMI_TRACK_VIDEO, item, slice, end);
  if (item->component & SMI_TRACK_RTMETA) fillTrack(slice->track[9], SMI_TRACK_RTMETA, item, slice, end);
  for (int k = 1; k <= 8; ++k) {
    if (!item->audiomap[k - 1]) continue;
    _SmiSliceTrack &t = slice->track[k];
    fillTrack(t, 1u << (k - 1), item, slice, end);
    // Each audio track gets its own copy of the level, so later changes to the item's level do not
    // reach slices already built. Without an item level it becomes type 2 with zero values, which
    // is zero dB in the serializer's terms.
    t.sound_level = static_cast<_SmiSoundLevel *>(xmlMemAlloc(sizeof(_SmiSoundLevel)));
    if (!t.sound_level) return META_OUTOFMEMORY;
    *t.sound_level = item->sound_level ? *item->sound_level : _SmiSoundLevel{2, 0, 0};
  }
  return META_OK;
}

// Derives the flags afresh from the items' audio maps. If component items feed channels, exactly
// those are flagged; otherwise the channels below edl->ch that no item feeds are. With four
// channels and clips on 1 and 2, channels 3 and 4 are flagged.
void setComponentChannels(_IdxEditList *edl) {
  _SmiEditItemTable *table = edl->table;
  std::memset(table->component_ch, 0, sizeof table->component_ch);
  if (!table->head) {
    OutputDebugMessageLib(kSmiEditUnit, "smiGenerateSlice", __LINE__, "** first clip is null .... component ch %d",
                          0);
    return;
  }
  bool any = false;
  uint8_t clipFed[8] = {};
  for (const _SmiEditItem *item = table->head; item; item = item->next) {
    // An item without a clip counts as an ordinary clip here.
    const bool component = item->clip && item->clip->type == SMI_CLIPINFO_COMPONENT;
    for (int k = 0; k < 8; ++k) {
      if (!item->audiomap[k]) continue;
      if (component) {
        table->component_ch[k] = 1;
        any = true;
      } else {
        clipFed[k] = 1;
      }
    }
  }
  if (!any) {
    // Reads edl->ch, so smiGenerateSlice has to set the channel count before it calls this.
    for (int k = 0; k < edl->ch && k < 8; ++k) table->component_ch[k] = clipFed[k] ? 0 : 1;
  }
  for (int k = 0; k < 8; ++k) {
    if (table->component_ch[k]) OutputDebugMessageLib(kSmiEditUnit, "smiGenerateSlice", __LINE__, "** component ch %d", k + 1);
  }
}

// Types 6 to 8 are types 3 to 5 raised by three, and their stored frames may count pairs.
bool pairedType(int32_t type) { return type >= 6 && type <= 8; }

}  // namespace

namespace idxsmi {

// Takes the edit list off the clip's referers only when no other item has the same UMID. This has
// to come before the item is freed, since the comparison and the clip pointer are read from it.
// The edit list must have a table.
int32_t releaseWithReferer(_IdxEditList *edl, _SmiEditItem *item) {
  bool shared = false;
  for (const _SmiEditItem *it = edl->table->head; it && !shared; it = it->next) {
    shared = it != item && std::memcmp(it->umid, item->umid, IDX_UMID_SIZE) == 0;
  }
  if (item->clip && !shared) smiModifyRefererRemove(item->clip, edl->id);
  return smiFreeEditItem(edl, item);
}

// Translates the three answers of edlIsEdlVideoResolutionMixed: 2 is a mix of resolutions, 1 is
// acceptable, and 0 is a failed check.
int32_t checkSourceResolution(_IdxEditList *edl, _SmiEditItem *source, const char *no_table) {
  if (!edl->table) {
    _metacErrWriteLog(no_table, 0, 0, 0, kSmiEditUnit, __LINE__);
    return META_FAIL;
  }
  const int32_t mixed = edlIsEdlVideoResolutionMixed(edl, source);
  if (mixed == 2) return IDX_MIX_FORMAT;
  return mixed == 1 ? META_OK : META_FAIL;
}

// Slices cover the time line from zero without holes, gaps included, so their sum is the end of
// the last item. Items at 0 to 100 and 150 to 200 give 100 + 50 + 50 = 200.
int32_t sliceTotal(_SmiEditItemTable *table) {
  int64_t duration = 0;
  for (int32_t i = 0; i < metaLLGetSize(&table->slice); ++i) {
    duration += static_cast<const _SmiSlice *>(metaLLGet(&table->slice, i))->duration;
  }
  return static_cast<int32_t>(duration);
}

// Sorting has to come first, because the slice walk depends on the chain being in order of begin.
int32_t sortAndSlice(_IdxEditList *edl) {
  idxSmiEditItemSinkSort(edl->table, idxCmpEditItem, idxExchangeEditItem);
  return smiGenerateSlice(edl);
}

}  // namespace idxsmi

extern "C" {

// The items are taken in chain order, which the relayout and the post-processing keep sorted by
// begin. Items that have begun and not ended wait in an active list in chain order; every item
// enters and leaves it once, and a slice looks at no more than its ten first live entries, so the
// walk is linear in the number of items and slices.
int32_t smiGenerateSlice(_IdxEditList *edl) {
  if (!edl || !edl->table) return META_INVALIDARG;
  _SmiEditItemTable *table = edl->table;
  // The old slices go first, taken from the end of the list, so every call rebuilds the whole
  // list.
  while (metaLLGetSize(&table->slice) > 0) {
    const int32_t freed = smiFreeSlice(&table->slice, metaLLGetSize(&table->slice) - 1);
    if (freed != META_OK) {
      _metacErrWriteLog("smiFreeSlice error", 0, 0, 0, kSmiEditUnit, __LINE__);
      return freed;
    }
  }
  int32_t channels = 0;
  std::vector<_SmiEditItem *> items;
  for (_SmiEditItem *item = table->head; item; item = item->next) {
    items.push_back(item);
    const int32_t ch = idxGetSubClipMaxAudioCh(item);
    if (ch > channels) channels = ch;
  }
  // The channel count follows the item with the most audio channels and is set here because
  // setComponentChannels reads it at the end.
  edl->ch = static_cast<uint16_t>(idxGetEditListCh(channels));

  const size_t n = items.size();
  // Active list over item positions, linked through next/prev arrays; n is the end marker.
  std::vector<size_t> next(n + 1, n), prev(n + 1, n);
  size_t first = n;
  size_t last = n;
  size_t pending = 0;  // the first item not yet begun
  uint64_t c = 0;
  // Cuts an entry out by joining its neighbours, or by moving first or last when n stands in for a
  // missing neighbour. The entry's own links are left as they were.
  auto unlink = [&](size_t i) {
    const size_t p = prev[i];
    const size_t q = next[i];
    (p == n ? first : next[p]) = q;
    (q == n ? last : prev[q]) = p;
  };
  while (true) {
    // Everything that has begun by c joins the end of the active list. The loop stops at the first
    // later begin, so an item out of order would hold back those behind it.
    while (pending < n && items[pending]->begin.frame <= c) {
      prev[pending] = last;
      next[pending] = n;
      (last == n ? first : next[last]) = pending;
      last = pending++;
    }
    while (first != n && itemEnd(items[first]) <= c) unlink(first);
    if (first == n && pending == n) break;

    _SmiSlice *slice = nullptr;
    const int32_t r = smiAllocSlice(&table->slice, metaLLGetSize(&table->slice), &slice);
    if (r != META_OK) {
      _metacErrWriteLog("smiAllocSlice error META_OUTOFMEMORY", 0, 0, 0, kSmiEditUnit, __LINE__);
      return META_OUTOFMEMORY;
    }
    slice->begin = static_cast<int32_t>(c);
    uint64_t e = 0;
    if (first == n) {
      // Nothing is active, so the slice holds no items and only fills the time up to the next
      // begin.
      e = items[pending]->begin.frame;  // a gap up to the next item
    } else {
      // The slice ends at the nearest change: the earliest end among its items or the next begin.
      // Items at 0 to 100 and 60 to 160 give slices 0 to 60, 60 to 100 and 100 to 160. Both kinds
      // of change lie after c, so every slice has a positive length and the walk moves on.
      e = itemEnd(items[first]);
      for (size_t i = first; i != n && slice->edit_item_num < kSliceItems;) {
        // Fetched before a possible unlink, so the walk does not depend on the links of a removed
        // entry.
        const size_t following = next[i];
        // Only the front of the list was cleared above; ended or zero-length items further back
        // are dropped as they are met.
        if (itemEnd(items[i]) <= c) {
          unlink(i);
        } else {
          slice->edit_item[slice->edit_item_num++] = items[i];
          if (itemEnd(items[i]) < e) e = itemEnd(items[i]);
        }
        i = following;
      }
      if (pending < n && items[pending]->begin.frame < e) e = items[pending]->begin.frame;
    }
    slice->duration = static_cast<int32_t>(e - c);
    for (int32_t i = 0; i < slice->edit_item_num; ++i) {
      const int32_t rr = addItemToSlice(slice, slice->edit_item[i]);
      // A failure here leaves the slices built so far in the table; the next call frees them.
      if (rr != META_OK) return rr;
    }
    // The next slice starts exactly where this one ended, which keeps the slices free of holes.
    c = e;
  }
  setComponentChannels(edl);
  OutputDebugMessageLib(kSmiEditUnit, "smiGenerateSlice", __LINE__, "** slice num %d", metaLLGetSize(&table->slice));
  return META_OK;
}

// Overwrites every begin so that the items follow each other without gaps, then rebuilds the
// slices and reads the total from them. Durations 100 and 50 give begins 0 and 100 and a total of
// 150. On a slice failure the new begins stay but the stored duration is not updated.
int32_t smiSetEditListDuration(_IdxEditList *edl) {
  if (!edl || !edl->table) return META_INVALIDARG;
  uint32_t begin = 0;
  for (_SmiEditItem *item = edl->table->head; item; item = item->next) {
    item->begin.frame = begin;
    begin += item->duration;
  }
  if (smiGenerateSlice(edl) != META_OK) return META_FAIL;
  edl->duration = idxsmi::sliceTotal(edl->table);
  OutputDebugMessageLib(kSmiEditUnit, "smiSetEditListDuration", __LINE__, "** editlist->duration %d", edl->duration);
  edl->table->type = 1;
  return META_OK;
}

// Returns -1 without a table, which keeps that case apart from a table with zero slices.
int32_t smiGetSliceNum(_IdxEditList *edl) {
  if (!edl || !edl->table) return -1;
  return metaLLGetSize(&edl->table->slice);
}

_SmiSlice *smiGetSlice(_IdxEditList *edl, int32_t index) {
  if (!edl || !edl->table) return nullptr;
  return static_cast<_SmiSlice *>(metaLLGet(&edl->table->slice, index));
}

// Bit k - 1 stands for channel k, so channels 3 and 4 give 4 + 8 = 12.
uint32_t smiGetComponentCh(_IdxEditList *edl) {
  if (!edl || !edl->table) return 0;
  uint32_t mask = 0;
  for (int k = 0; k < 8; ++k) {
    if (edl->table->component_ch[k]) mask |= 1u << k;
  }
  return mask;
}

// All three times of every item must have a type that suits fps; the first mismatch gives
// META_EQUIP_LMT. An empty table passes once the rate itself is accepted.
int32_t smiCheckSmiTtype(_SmiEditItemTable *table, int32_t fps) {
  if (!table) {
    _metacErrWriteLog("invld par.", 0, 0, 0, kSmiEditUnit, __LINE__);
    return META_INVALIDARG;
  }
  const int32_t paired = idxIsExec720pEncodeFps(fps);
  if (paired != 0 && paired != META_FRAME_PAIR) {
    _metacErrWriteLog("idxIsExec720pEncodeFps error", fps, 0, 0, kSmiEditUnit, __LINE__);
    return META_INVALIDARG;
  }
  // Only rates 5 and 6 also admit the paired types. Type 7 therefore passes at rate 6 but not at
  // rate 3.
  auto allowed = [fps](int32_t type) {
    switch (fps) {
      case 2: case 7: return type == 3;
      case 3: case 8: return type == 4 || type == 5;
      case 4: case 9: return type == 2;
      case 5: return type == 3 || type == 6;
      case 6: return type == 4 || type == 5 || type == 7 || type == 8;
      default: return false;
    }
  };
  for (const _SmiEditItem *item = table->head; item; item = item->next) {
    if (!allowed(item->clip_begin.type) || !allowed(item->clip_end.type) || !allowed(item->begin.type)) {
      return META_EQUIP_LMT;
    }
  }
  return META_OK;
}

// Brings the items to pair counting for a paired rate and leaves them alone for other accepted
// rates. The first loop only checks and the second only changes, so an odd value anywhere returns
// META_EQUIP_LMT with no item altered.
int32_t smi720pEncodeFrame(_SmiEditItemTable *table, int32_t fps) {
  if (!table) return META_INVALIDARG;
  const int32_t paired = idxIsExec720pEncodeFps(fps);
  if (paired != META_FRAME_PAIR) {
    if (paired == 0) return META_OK;
    _metacErrWriteLog("idxIsExec720pEncodeFps error", fps, 0, 0, kSmiEditUnit, __LINE__);
    return META_FAIL;
  }
  for (const _SmiEditItem *item = table->head; item; item = item->next) {
    const char *failure = nullptr;
    // An odd value cannot be halved without losing a frame. Types outside 6 to 8 are skipped
    // because their frames are not halved.
    if (pairedType(item->clip_begin.type) && (item->duration & 1)) failure = "s720e dur chk NG";
    else if (pairedType(item->clip_begin.type) && (item->clip_begin.frame & 1)) failure = "s720e cb chk NG";
    else if (pairedType(item->clip_end.type) && (item->clip_end.frame & 1)) failure = "s720e ce chk NG";
    else if (pairedType(item->begin.type) && (item->begin.frame & 1)) failure = "s720e b chk NG";
    if (failure) {
      _metacDbgWriteLog(failure, 0, 0, 0, 0, 0, kSmiEditUnit, __LINE__);
      return META_EQUIP_LMT;
    }
  }
  for (_SmiEditItem *item = table->head; item; item = item->next) {
    if (pairedType(item->clip_begin.type)) {
      item->duration /= 2;
      item->clip_begin.frame /= 2;
    }
    for (_SmiTime *t : {&item->clip_end, &item->begin}) {
      if (pairedType(t->type)) t->frame /= 2;
    }
    // Has to follow the halving: a type 3 time at frame 40 becomes type 6 and stays at 40, while a
    // type 6 time at frame 40 was halved to 20. Raising the types first would halve both.
    for (_SmiTime *t : {&item->clip_begin, &item->clip_end, &item->begin}) {
      if (t->type >= 3 && t->type <= 5) t->type += 3;
    }
  }
  return META_OK;
}

// Doubles the paired frames but leaves the types as they are, so a second call would double them
// again. The duration goes by the type of begin.
int32_t smi720pDecodeFrame(_SmiEditItem **head) {
  if (!head) return META_INVALIDARG;
  for (_SmiEditItem *item = *head; item; item = item->next) {
    for (_SmiTime *t : {&item->clip_begin, &item->clip_end}) {
      if (pairedType(t->type)) t->frame *= 2;
    }
    if (pairedType(item->begin.type)) {
      item->begin.frame *= 2;
      item->duration *= 2;
    }
  }
  return META_OK;
}

int32_t edlGetVideoResolution(_SmiEditItem *item) {
  // The tests run from the item inward, so each pointer is checked before the next one is read
  // through it.
  const char *failure = !item ? "edlGetVideoResolution data err. item is null."
                        : !item->clip ? "edlGetVideoResolution data err. clip is null."
                        : !item->clip->video ? "edlGetVideoResolution data err. video is null." : nullptr;
  if (failure) {
    _metacErrWriteLog(failure, 0, 0, 0, kSmiEditUnit, __LINE__);
    return 0;
  }
  return metaGetVideoResolution(item->clip->video->type, item->clip->fps);
}

// Returns 1 for equal resolutions, 2 for different ones and 0 when either cannot be found, so 0
// must not be taken for "not mixed".
int32_t edlIsVideoResolutionMixed(_SmiEditItem *item1, _SmiEditItem *item2) {
  if (!item1 || !item2) {
    _metacErrWriteLog(!item1 ? "edlIsVideoResolutionMixed par err. item1 is null."
                             : "edlIsVideoResolutionMixed par err. item2 is null.",
                      0, 0, 0, kSmiEditUnit, __LINE__);
    return 0;
  }
  const int32_t a = edlGetVideoResolution(item1);
  const int32_t b = edlGetVideoResolution(item2);
  if (a <= 0 || b <= 0) {
    _metacErrWriteLog("edlGetVideoResolution err return. code[%d].", a <= 0 ? a : b, 0, 0, kSmiEditUnit, __LINE__);
    return 0;
  }
  return a == b ? 1 : 2;
}

int32_t edlIsEdlVideoResolutionMixed(_IdxEditList *edl, _SmiEditItem *item) {
  if (!edl || !edl->table) {
    _metacErrWriteLog(!edl ? "edlIsEdlVideoResolutionMixed par err. editlist is null."
                           : "edlIsEdlVideoResolutionMixed par err. edititemtable is null.",
                      0, 0, 0, kSmiEditUnit, __LINE__);
    return 0;
  }
  auto clipWithVideo = [](const _SmiEditItem *it) {
    return it && it->clip && it->clip->type == SMI_CLIPINFO_CLIP && it->clip->video;
  };
  // Items that bring no video of their own, such as component clips, cannot cause a mix and count
  // as a match.
  if (!clipWithVideo(item)) return 1;
  for (_SmiEditItem *first = edl->table->head; first; first = first->next) {
    // Only the first clip with video is compared and stands for the whole list, which holds as
    // long as the list itself is uniform.
    if (clipWithVideo(first)) return edlIsVideoResolutionMixed(first, item);
  }
  return 1;
}

// Copies what is played but not the chain links or the title, alt and id texts, so the target
// keeps its place in its list. The clip pointer is shared while the sound level is duplicated. The
// target's own sound_level must be null or a valid allocation, as it may be freed or reused.
int32_t smiCopyEditItem(_SmiEditItem *to, const _SmiEditItem *from) {
  if (!to || !from) return META_INVALIDARG;
  std::memcpy(to->umid, from->umid, sizeof to->umid);
  to->clip_begin = from->clip_begin;
  to->clip_end = from->clip_end;
  to->duration = from->duration;
  to->begin = from->begin;
  to->clip = from->clip;
  std::memcpy(to->audiomap, from->audiomap, sizeof to->audiomap);
  to->component = from->component;
  if (!from->sound_level) {
    if (to->sound_level) xmlMemFree(to->sound_level);
    to->sound_level = nullptr;
    return META_OK;
  }
  if (!to->sound_level) to->sound_level = static_cast<_SmiSoundLevel *>(xmlMemAlloc(sizeof(_SmiSoundLevel)));
  // By this point the other fields are already copied, so a target returned with this error is
  // partly updated.
  if (!to->sound_level) return META_OUTOFMEMORY;
  *to->sound_level = *from->sound_level;
  return META_OK;
}

namespace {

int32_t relayout(_IdxEditList *edl) { return smiSetEditListDuration(edl) == META_OK ? META_OK : META_FAIL; }

// Releases an item and takes its duration off the edit list's.
int32_t dropItem(_IdxEditList *edl, _SmiEditItem *item) {
  // Read before the release, since the item may not be used afterwards.
  edl->duration -= static_cast<int32_t>(item->duration);
  return idxsmi::releaseWithReferer(edl, item);
}

}  // namespace

// Drops the item, rebuilds the codec and rate lists from what is left, and then closes the gap in
// time. The final relayout replaces the duration that dropItem adjusted with the sum of the
// slices.
int32_t smiDltEditItem(_IdxEditList *edl, _SmiEditItem *item) {
  if (!edl || !edl->table || !item) return META_INVALIDARG;
  const int32_t r = dropItem(edl, item);
  if (r != META_OK) return r;
  // Rebuilt also when the last item went, so an emptied edit list keeps no rate or codec.
  if (idxSetEdlVideoCodecList(edl) != META_OK || idxSetEdlFpsList(edl) != META_OK) return META_FAIL;
  return relayout(edl);
}

// A null after moves the item to the front. For a chain A, B, C, moving C after null gives C, A,
// B.
int32_t smiMoveEditItem(_IdxEditList *edl, _SmiEditItem *item, _SmiEditItem *after) {
  if (!edl || !edl->table || !item) return META_INVALIDARG;
  // Catches an item that is already in place, including the head when after is null. Past this
  // test after->next cannot be the item itself.
  if (item == after || item->prev == after) return META_OK;
  _SmiEditItemTable *table = edl->table;
  // The item is fully detached before its new neighbours are read, so table->head below is already
  // the right successor for a move to the front.
  if (item->prev) item->prev->next = item->next;
  if (item->next) item->next->prev = item->prev;
  if (table->head == item) table->head = item->next;
  item->prev = after;
  item->next = after ? after->next : table->head;
  if (item->next) item->next->prev = item;
  (after ? after->next : table->head) = item;
  return relayout(edl);
}

// The end is exclusive and may equal the clip's duration, and an empty range is refused. Since the
// relayout moves the begins of later items, callers need not shift them.
int32_t smiUpdateEditItem(_IdxEditList *edl, _SmiEditItem *item, uint32_t clip_begin, uint32_t clip_end) {
  if (!edl || !edl->table || !item || !item->clip || clip_begin >= clip_end || clip_end > item->clip->duration) {
    return META_INVALIDARG;
  }
  const int64_t before = item->duration;
  item->clip_begin.frame = clip_begin;
  item->clip_end.frame = clip_end;
  item->duration = clip_end - clip_begin;
  // The signed difference lets the total shrink: going from 100 to 60 frames adds -40. The
  // relayout then sets the total from the slices, so this value remains only if that fails.
  edl->duration += static_cast<int32_t>(static_cast<int64_t>(item->duration) - before);
  return relayout(edl);
}

// An index past the end runs off the chain and gives null, like a negative one.
_SmiEditItem *smiGetEditItem(_IdxEditList *edl, int32_t index) {
  if (!edl || !edl->table || index < 0) return nullptr;
  _SmiEditItem *item = edl->table->head;
  for (; item && index > 0; --index) item = item->next;
  return item;
}

// Moves component audio to the given output channel from 1 to 8, or removes the component items
// for 0. Clips lose the channel that is taken over and may gain the one set free. Begins are not
// laid out again.
int32_t smiSetComponentCh(_IdxEditList *edl, int32_t channel) {
  if (!edl || !edl->table) return META_INVALIDARG;
  if (channel < 0 || channel > 8) {
    _metacErrWriteLog("** Error Invalid ch %d : Out of range", static_cast<unsigned long>(channel), 0, 0,
                      kSmiEditUnit, __LINE__);
    return META_INVALIDARG;
  }
  _SmiEditItemTable *table = edl->table;
  if (!table->head) {
    OutputDebugMessageLib(kSmiEditUnit, "smiSetComponentCh", __LINE__, "** first clip is null");
    std::memset(table->component_ch, 0, sizeof table->component_ch);
    // Without items the choice is only stored as a flag; a later smiGenerateSlice on the empty
    // table clears it.
    if (channel > 0) table->component_ch[channel - 1] = 1;
    return META_OK;
  }
  if (channel > 0 && table->component_ch[channel - 1]) return META_OK;
  // With several flagged channels the highest one counts as the current one.
  int32_t current = 0;
  for (int k = 1; k <= 8; ++k) {
    if (table->component_ch[k - 1]) current = k;
  }
  auto isComponent = [](const _SmiEditItem *it) { return it->clip && it->clip->type == SMI_CLIPINFO_COMPONENT; };
  if (channel > 0) {
    for (_SmiEditItem *it = table->head; it; it = it->next) {
      const uint8_t source = it->audiomap[channel - 1];
      if (!source) continue;
      it->audiomap[channel - 1] = 0;
      bool used = false;
      for (uint8_t s : it->audiomap) used = used || s == source;
      // The source bit goes only when no other output still uses that source. With sources 1 and 2
      // on outputs 1 and 2, taking over channel 2 clears bit 1 of component. The limit of 8 keeps
      // the shift within the channel bits.
      if (!used && source <= 8) it->component &= ~(uint64_t{1} << (source - 1));
    }
    if (current > 0) {
      for (_SmiEditItem *it = table->head; it; it = it->next) {
        if (!isComponent(it)) continue;
        // The loop above has already emptied the target channel, so the component source moves
        // there without meeting another one.
        it->audiomap[channel - 1] = it->audiomap[current - 1];
        it->audiomap[current - 1] = 0;
      }
    }
  } else {
    for (_SmiEditItem *it = table->head; it;) {
      // Saved first because dropItem releases the item.
      _SmiEditItem *following = it->next;
      if (isComponent(it)) {
        const int32_t r = dropItem(edl, it);
        if (r != META_OK) {
          _metacErrWriteLog("smiFreeEditItem error", 0, 0, 0, kSmiEditUnit, __LINE__);
          return r;
        }
      }
      it = following;
    }
  }
  if (current > 0) {
    // Picks a channel untouched by the change to tell which clips carry audio. With current 1 and
    // channel 2 it is 3; with current 3 and channel 4 it is 1.
    int32_t lowest = 0;
    for (int k = 1; k <= 8 && !lowest; ++k) {
      if (k != current && k != channel) lowest = k;
    }
    for (_SmiEditItem *it = table->head; it && lowest; it = it->next) {
      if (isComponent(it) || !it->audiomap[lowest - 1]) continue;
      // The channel set free goes back to the clips, each feeding it from its own source channel
      // of the same number, and the matching component bit is set to agree with the map.
      it->audiomap[current - 1] = static_cast<uint8_t>(current);
      it->component |= uint64_t{1} << (current - 1);
    }
  }
  // Rebuilds the slices with the begins unchanged, so removed component items may leave gaps. The
  // call also derives component_ch again from the new audio maps.
  const int32_t r = smiGenerateSlice(edl);
  if (r != META_OK) return r;
  edl->duration = idxsmi::sliceTotal(table);
  table->type = 1;
  return META_OK;
}

}  // extern "C"
