// Frame-based edit-list editing: the delete of a range on chosen output tracks, its input check and
// the steps it shares (splits by frame and by track), and the exported no-op edits.
#include <cstring>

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
    idxSmiEditItemSinkSort(table, idxCmpEditItem, idxExchangeEditItem);
  }
  if (smiGenerateSlice(edl) != META_OK) return META_FAIL;
  int64_t total = 0;
  for (int32_t i = 0; i < smiGetSliceNum(edl); ++i) total += smiGetSlice(edl, i)->duration;
  edl->duration = static_cast<int32_t>(total);
  table->type = 1;
  return META_OK;
}

}  // extern "C"
