// Frame-based edit-list editing: the delete of a range on chosen output tracks, its input check and
// the steps it shares (splits by frame and by track), and the exported no-op edits.
#include <cstring>
#include <initializer_list>

#include "idx/idx_edl.h"
#include "idx/idx_edlproc.h"
#include "idx/idx_smiedit.h"
#include "metalib/meta_linkedlist.h"
#include "metalib/meta_platform.h"
#include "metalib/meta_smi.h"
#include "metalib/xml_memutils.h"
#include "metalib/xmllib_debuglog.h"

namespace {

constexpr const char *kFrameEditUnit = "smi_frame_edit";

uint64_t frameEnd(const _SmiEditItem *item) { return static_cast<uint64_t>(item->begin.frame) + item->duration; }

uint64_t expandOutTracks(uint64_t tracks) {
  if (tracks & SMI_TRACK_ALL) return 0xAFF;
  if (tracks & SMI_TRACK_AUDIO_ALL) return (tracks & ~static_cast<uint64_t>(SMI_TRACK_AUDIO_ALL)) | 0xFF;
  return tracks;
}

// A copy of item linked after it; null when it cannot be made.
_SmiEditItem *linkCopy(_IdxEditList *edl, _SmiEditItem *item) {
  _SmiEditItem *copy = nullptr;
  if (smiAllocateEditItem(edl, item, &copy) != META_OK) {
    _metacErrWriteLog("smiAllocateEditItem error", 0, 0, 0, kFrameEditUnit, __LINE__);
    return nullptr;
  }
  if (smiCopyEditItem(copy, item) != META_OK) {
    smiFreeEditItem(edl, copy);
    return nullptr;
  }
  return copy;
}

void dropLevelWithoutAudio(_SmiEditItem *item) {
  if ((item->component & 0x1FF) == 0 && item->sound_level) {
    xmlMemFree(item->sound_level);
    item->sound_level = nullptr;
  }
}

const _SmiSlice *sliceAt(_IdxEditList *edl, uint64_t frame) {
  const int32_t n = smiGetSliceNum(edl);
  for (int32_t i = 0; i < n; ++i) {
    const _SmiSlice *s = smiGetSlice(edl, i);
    if (s && static_cast<uint64_t>(s->begin) <= frame && frame < static_cast<uint64_t>(s->begin) + s->duration) {
      return s;
    }
  }
  return nullptr;
}

// Input tracks of a source: the whole source or all its channels expanded to concrete bits.
uint64_t expandInTracks(uint64_t tracks, const _SmiEditItem *source) {
  if (!source || !source->clip) return tracks;
  uint64_t channels = 0;
  for (int32_t k = 0; k < source->clip->ch && k < 8; ++k) channels |= uint64_t{1} << k;
  if (tracks & SMI_TRACK_ALL) return SMI_TRACK_VIDEO | SMI_TRACK_RTMETA | channels;
  if (tracks & SMI_TRACK_AUDIO_ALL) return channels;
  return tracks;
}

// The adjustments of the input check after its argument tests (steps 4 to 8).
void adjustInput(const _SmiEditItem *source, uint64_t outTracks, uint64_t *in, uint8_t *map) {
  for (int k = 0; k < 8 && source; ++k) {
    if ((*in & (uint64_t{1} << k)) && !(source->component & (uint64_t{1} << k))) *in &= ~(uint64_t{1} << k);
  }
  for (int k = 0; k < 8 && map; ++k) {
    if (map[k] >= 1 && map[k] <= 8 && !(outTracks & (uint64_t{1} << k))) map[k] = 0;
  }
  for (uint64_t bit : {uint64_t{SMI_TRACK_VIDEO}, uint64_t{SMI_TRACK_RTMETA}}) {
    if ((*in & bit) && !(outTracks & bit)) *in &= ~bit;
  }
  if (!map) return;
  for (int c = 1; c <= 8; ++c) {
    const uint64_t bit = uint64_t{1} << (c - 1);
    bool named = false;
    for (int k = 0; k < 8; ++k) named = named || map[k] == c;
    if ((*in & bit) && !named) *in &= ~bit;
  }
  for (int k = 0; k < 8; ++k) {
    if (map[k] >= 1 && map[k] <= 8 && !(*in & (uint64_t{1} << (map[k] - 1)))) map[k] = 0;
  }
}

int32_t finishEdit(_IdxEditList *edl) {
  idxSmiEditItemSinkSort(edl->table, idxCmpEditItem, idxExchangeEditItem);
  if (smiGenerateSlice(edl) != META_OK) return META_FAIL;
  int64_t total = 0;
  for (int32_t i = 0; i < smiGetSliceNum(edl); ++i) total += smiGetSlice(edl, i)->duration;
  edl->duration = static_cast<int32_t>(total);
  edl->table->type = 1;
  return META_OK;
}

}  // namespace

extern "C" {

int32_t smiCompareAudiomap(uint64_t tracks, const _SmiEditItem *item) {
  if (!item) {
    _metacErrWriteLog("error", 0, 0, 0, kFrameEditUnit, __LINE__);
    return -1;
  }
  const uint64_t own = smiGetOutputTrack(item);
  if (tracks == 0 || own == 0 || (own & tracks) == 0) return 2;
  return own == tracks ? 0 : 1;
}

int32_t smiSeparateEditItemByFrame(_IdxEditList *edl, _SmiEditItem *item, uint32_t frame, int32_t regenerate) {
  if (!edl || !item) return META_INVALIDARG;
  _SmiEditItem *copy = linkCopy(edl, item);
  if (!copy) return META_FAIL;
  const uint32_t total = item->duration;
  item->duration = frame - item->begin.frame;
  item->clip_end.frame = item->clip_begin.frame + item->duration;
  copy->begin.frame = frame;
  copy->clip_begin.frame = item->clip_end.frame;
  copy->duration = total - item->duration;
  if (regenerate == 1) (void)smiGenerateSlice(edl);
  return META_OK;
}

int32_t smiSeparateEditItemByTrack(_IdxEditList *edl, _SmiEditItem *item, uint64_t tracks) {
  if (!edl || !item) return META_INVALIDARG;
  _SmiEditItem *copy = linkCopy(edl, item);
  if (!copy) {
    _metacErrWriteLog("smiFreeEditItem error", 0, 0, 0, kFrameEditUnit, __LINE__);
    return META_FAIL;
  }
  const uint64_t whole = SMI_TRACK_VIDEO | SMI_TRACK_RTMETA;
  copy->component &= ~(tracks & whole);
  item->component = (item->component & ~whole) | (tracks & whole);
  for (int k = 0; k < 8; ++k) {
    const uint64_t bit = uint64_t{1} << k;
    _SmiEditItem *loser = (tracks & bit) ? copy : item;
    loser->audiomap[k] = 0;
    loser->component &= ~bit;
  }
  dropLevelWithoutAudio(copy);
  dropLevelWithoutAudio(item);
  return META_OK;
}

int32_t smiMoveEditItemByFrame(void) { return META_OK; }
int32_t smiTrimEditItemByFrame(void) { return META_OK; }

int32_t smiDltEditItemByFrame(_IdxEditList *edl, uint64_t outTracks, uint32_t begin, uint32_t end, void *, void *) {
  if (!edl) {
    _metacErrWriteLog("error", 0, 0, 0, kFrameEditUnit, __LINE__);
    return META_INVALIDARG;
  }
  const uint64_t tracks = expandOutTracks(outTracks);
  if (tracks == 0 || begin >= end) {
    _metacErrWriteLog("smiCommonInputCheckForEditFunc error", 0, 0, 0, kFrameEditUnit, __LINE__);
    return META_INVALIDARG;
  }
  if (!edl->table) return META_FAIL;
  _SmiEditItemTable *table = edl->table;
  // Items on both edited and kept tracks are split into the two.
  for (_SmiEditItem *item = table->head; item; item = item->next) {
    const bool reaches = item->begin.frame >= begin || (item->begin.frame < begin && frameEnd(item) > begin);
    const uint64_t own = smiGetOutputTrack(item) & tracks;
    if (reaches && smiCompareAudiomap(own, item) == 1) {
      if (smiSeparateEditItemByTrack(edl, item, own) != META_OK) return META_FAIL;
      item = item->next;  // the kept part
    }
  }
  // Items wholly inside the range on edited tracks go.
  for (_SmiEditItem *item = table->head; item;) {
    _SmiEditItem *following = item->next;
    if (item->begin.frame >= begin && frameEnd(item) <= end && smiCompareAudiomap(tracks, item) == 0) {
      bool shared = false;
      for (const _SmiEditItem *o = table->head; o && !shared; o = o->next) {
        shared = o != item && std::memcmp(o->umid, item->umid, IDX_UMID_SIZE) == 0;
      }
      if (item->clip && !shared) smiModifyRefererRemove(item->clip, edl->id);
      if (smiFreeEditItem(edl, item) != META_OK) {
        _metacErrWriteLog("smiFreeEditItem error", 0, 0, 0, kFrameEditUnit, __LINE__);
        break;
      }
    }
    item = following;
  }
  idxSmiEditItemSinkSort(table, idxCmpEditItem, idxExchangeEditItem);
  if (smiGenerateSlice(edl) != META_OK) return META_FAIL;
  // Items crossing the range start are cut there (split when they reach past its end).
  for (bool again = true; again;) {
    again = false;
    const _SmiSlice *slice = sliceAt(edl, begin);
    for (int32_t i = 0; slice && i < slice->edit_item_num && !again; ++i) {
      _SmiEditItem *item = slice->edit_item[i];
      if (smiCompareAudiomap(tracks, item) >= 2 || item->begin.frame >= begin) continue;
      if (frameEnd(item) <= end) {
        const uint32_t cut = static_cast<uint32_t>(frameEnd(item) - begin);
        item->duration -= cut;
        item->clip_end.frame -= cut;
      } else {
        if (smiSeparateEditItemByFrame(edl, item, begin, 1) != META_OK) return META_FAIL;
        again = true;
      }
    }
  }
  if (const _SmiSlice *slice = sliceAt(edl, end)) {
    for (int32_t i = 0; i < slice->edit_item_num; ++i) {
      _SmiEditItem *item = slice->edit_item[i];
      if (smiCompareAudiomap(tracks, item) >= 2 || item->begin.frame >= end || frameEnd(item) <= end) continue;
      const uint32_t rest = static_cast<uint32_t>(frameEnd(item) - end);
      item->begin.frame = end;
      item->duration = rest;
      item->clip_begin.frame = item->clip_end.frame - rest;
    }
  }
  if (table->head) {
    idxSmiEditItemSinkSort(table, idxCmpEditItem, idxExchangeEditItem);
    (void)idxMergeEditItems(edl);
    for (_SmiEditItem *item = table->head; item; item = item->next) {
      if (item->begin.frame >= end && smiCompareAudiomap(tracks, item) < 2) item->begin.frame -= end - begin;
    }
  }
  return finishEdit(edl);
}

int32_t smiInsEditItemByFrame(_IdxEditList *edl, uint32_t begin, uint64_t outTracks, _SmiEditItem *source,
                              uint32_t clipBegin, uint32_t clipEnd, uint64_t inTracks, uint8_t *audiomap) {
  if (!edl) {
    _metacErrWriteLog("error", 0, 0, 0, kFrameEditUnit, __LINE__);
    return META_INVALIDARG;
  }
  const uint64_t tracks = expandOutTracks(outTracks);
  uint64_t in = expandInTracks(inTracks, source) & ~static_cast<uint64_t>(SMI_TRACK_ALL | SMI_TRACK_AUDIO_ALL);
  if (source) {
    if (!edl->table) return META_FAIL;
    const int32_t mixed = edlIsEdlVideoResolutionMixed(edl, source);
    if (mixed == 2) return IDX_MIX_FORMAT;
    if (mixed == 0) return META_FAIL;
  }
  if (tracks == 0 || clipBegin >= clipEnd) {
    _metacErrWriteLog("smiCommonInputCheckForEditFunc error", 0, 0, 0, kFrameEditUnit, __LINE__);
    return META_INVALIDARG;
  }
  if (!edl->table) return META_FAIL;
  adjustInput(source, tracks, &in, audiomap);
  const bool real = source && source->clip && in != 0 && (in & source->component) != 0;
  OutputDebugMessageLib(kFrameEditUnit, "smiIsSpaceMode", __LINE__, real ? "Real Mode" : "Space Mode");
  const uint32_t length = clipEnd - clipBegin;
  _SmiEditItemTable *table = edl->table;
  // The items that the slice at the insertion point held before the splits by track.
  _SmiEditItem *atBegin[10] = {};
  int32_t atBeginNum = 0;
  if (const _SmiSlice *slice = sliceAt(edl, begin)) {
    atBeginNum = slice->edit_item_num;
    std::memcpy(atBegin, slice->edit_item, sizeof atBegin);
  }
  for (_SmiEditItem *item = table->head; item; item = item->next) {
    const bool reaches = item->begin.frame >= begin || frameEnd(item) > begin;
    const uint64_t own = smiGetOutputTrack(item) & tracks;
    if (reaches && smiCompareAudiomap(own, item) == 1) {
      if (smiSeparateEditItemByTrack(edl, item, own) != META_OK) return META_FAIL;
      item = item->next;
    }
  }
  for (int32_t i = 0; i < atBeginNum; ++i) {
    _SmiEditItem *item = atBegin[i];
    if (smiCompareAudiomap(tracks, item) < 2 && item->begin.frame != begin && frameEnd(item) > begin) {
      if (smiSeparateEditItemByFrame(edl, item, begin, 0) != META_OK) return META_FAIL;
    }
  }
  idxSmiEditItemSinkSort(table, idxCmpEditItem, idxExchangeEditItem);
  for (_SmiEditItem *item = table->head; item; item = item->next) {
    if (item->begin.frame >= begin && smiCompareAudiomap(tracks, item) < 2) item->begin.frame += length;
  }
  idxSmiEditItemSinkSort(table, idxCmpEditItem, idxExchangeEditItem);
  (void)idxMergeEditItems(edl);
  if (real) {
    _SmiEditItem *item = nullptr;
    if (smiAllocateEditItem(edl, table->head, &item) != META_OK) return META_OUTOFMEMORY;
    if (smiCopyEditItem(item, source) != META_OK) return META_FAIL;
    item->begin.frame = begin;
    item->clip_begin.frame = clipBegin;
    item->clip_end.frame = clipEnd;
    item->duration = length;
    item->component = in;
    for (int k = 0; k < 8; ++k) {
      item->audiomap[k] = audiomap ? audiomap[k] : ((in >> k) & 1 ? static_cast<uint8_t>(k + 1) : 0);
    }
    idxSmiEditItemSinkSort(table, idxCmpEditItem, idxExchangeEditItem);
    (void)idxMergeEditItems(edl);
    if (isReferIdExist(source->clip, edl->id) != META_BOOL_TRUE) setReferIdOn(source->clip, edl->id);
  }
  return finishEdit(edl);
}

}  // extern "C"
