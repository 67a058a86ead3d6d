// Edit-list operations: adding an item, queries, sound levels, time types from a clip's NRT model
// and the single-value frame-pair helpers.
#include <cstring>

#include "idx/idx_edl.h"
#include "idx/idx_edlproc.h"
#include "idx/idx_smiedit.h"
#include "metalib/meta_enum.h"
#include "metalib/meta_nrtsmi.h"
#include "metalib/meta_platform.h"
#include "metalib/meta_smi.h"
#include "metalib/xmllib_debuglog.h"
#include "nrt/nrt_meta.h"
#include "smi_edit_steps.h"

namespace {

// Works on an edit list whose items form a chain under its table: adds an item, answers questions
// about the chain, and sets or converts time types. Adding copies the caller's item into a newly
// allocated one and then refreshes the edit list's duration, codec list and fps list. Both updates
// from an NRT model run through setBeginsFromNrt, which gets its type from smiGetSmiTtype. The
// helpers for single values rest on one rule: types 6 to 8 are the paired forms of 3 to 5, always
// 3 apart.
constexpr const char *kEditListUnit = "smi_editlist";
constexpr int32_t kMixedRates = -30107;

void editListErr(const char *text, int line) { _metacErrWriteLog(text, 0, 0, 0, kEditListUnit, line); }

bool isPairedTimeType(int32_t type) { return type >= 6 && type <= 8; }

// The time type of the model's LTC table, with 3 to 5 paired when asked; 0 when unusable.
int32_t timeTypeFor(_NrtMeta *nrt, bool paired) {
  // The model's half step may already have given a paired type, which is not raised again: 3
  // becomes 6, but 6 stays 6. Type 2 has no paired form and passes unchanged.
  int32_t type = smiGetSmiTtype(nrt);
  if (paired && type >= 3 && type <= 5) type += 3;
  return type;
}

// The begin type (and, with layout, the begin frames) of every item from the model.
int32_t setBeginsFromNrt(_IdxEditList *edl, _NrtMeta *nrt, bool layout) {
  if (!edl || !edl->table || !nrt) {
    editListErr("par err.", __LINE__);
    return META_INVALIDARG;
  }
  // Resolved before the loop, so a model without a usable LTC table leaves the items untouched.
  const int32_t type = timeTypeFor(nrt, edl->enc720p == 1);
  if (type == 0) {
    editListErr("smiGetSmiTtype error", __LINE__);
    return META_FAIL;
  }
  uint32_t begin = 0;
  for (_SmiEditItem *item = edl->table->head; item; item = item->next) {
    item->begin.type = type;
    // With layout the items are put end to end in chain order: durations 100, 50 and 30 give
    // begins 0, 100 and 150. Without it the old begin frames stay.
    if (layout) item->begin.frame = begin;
    begin += item->duration;
  }
  const int32_t dropped = nrtDltUmidKlvTable(nrt);
  // META_FRAME_PAIR counts as success here. The items already carry their new values at this
  // point, so META_FAIL does not mean an unchanged edit list.
  return dropped == META_OK || dropped == META_FRAME_PAIR ? META_OK : META_FAIL;
}

}  // namespace

extern "C" {

int32_t smiAddEditItem(_IdxEditList *edl, _SmiEditItem *after, _SmiEditItem *source) {
  if (!edl || !source || !source->clip) {
    editListErr("error", __LINE__);
    return META_INVALIDARG;
  }
  // Also turns away an edit list without a table, with -30001, which is why edl->table can be
  // followed right after it. The checks come before the allocation, so a refused source adds
  // nothing.
  const int32_t resolution =
      idxsmi::checkSourceResolution(edl, source, "smiAddEditItem par err. edititemtable is null.");
  if (resolution != META_OK) return resolution;
  if (const _SmiEditItem *first = edl->table->head) {
    if (!first->clip) {
      editListErr("smiAddEditItem data err. clip is null.", __LINE__);
      return META_FAIL;
    }
    // Compared with the head item only; result 2 is the one that refuses the source.
    if (metaIsFpsMixed(first->clip->fps, source->clip->fps) == 2) return kMixedRates;
  }
  _SmiEditItem *item = nullptr;
  const int32_t allocated = smiAllocateEditItem(edl, after, &item);
  if (allocated != META_OK) {
    editListErr("smiAllocateEditItem error", __LINE__);
    return allocated;
  }
  if (smiCopyEditItem(item, source) != META_OK) {
    // The new item was allocated through the edit list, so a failed copy has to be released
    // through it too.
    smiFreeEditItem(edl, item);
    editListErr("smiCopyEditItem error", __LINE__);
    return META_FAIL;
  }
  // Tested first so that a clip used by several items of this edit list does not get the same id
  // set again.
  if (isReferIdExist(item->clip, edl->id) != META_BOOL_TRUE) setReferIdOn(item->clip, edl->id);
  edl->duration += static_cast<int32_t>(item->duration);
  if (idxSetEdlVideoCodecList(edl) != META_OK) {
    editListErr("idxSetEdlVideoCodecList error", __LINE__);
    return META_FAIL;
  }
  if (idxSetEdlFpsList(edl) != META_OK) {
    editListErr("idxSetEdlFpsList error", __LINE__);
    return META_FAIL;
  }
  return smiSetEditListDuration(edl) == META_OK ? META_OK : META_FAIL;
}

int32_t smiGetEditItemNum(_IdxEditList *edl, uint64_t tracks) {
  if (!edl || !edl->table) return -1;
  int32_t count = 0;
  for (const _SmiEditItem *item = edl->table->head; item; item = item->next) {
    bool counted = false;
    if (tracks & SMI_TRACK_ALL) {
      // This branch looks at audio alone, even when the mask also names video.
      counted = true;
    } else if (tracks & SMI_TRACK_AUDIO_ALL) {
      counted = (item->component & 0xFF) != 0;
    } else {
      counted = (item->component & tracks & (SMI_TRACK_VIDEO | SMI_TRACK_RTMETA)) != 0;
      // Audio is matched by output channel: audiomap[k] is non-zero when output k + 1 is fed. Bit
      // 2 therefore asks for audiomap[2], whichever input channel it names.
      for (int k = 0; k < 8 && !counted; ++k) counted = ((tracks >> k) & 1) && item->audiomap[k];
    }
    if (counted) ++count;
  }
  return count;
}

_MetaBool smiCheckCutEdit(_IdxEditList *edl) {
  if (!edl || !edl->table) return META_BOOL_UNKNOWN;
  uint64_t begin = 0;
  for (const _SmiEditItem *item = edl->table->head; item; item = item->next) {
    // Each begin has to equal the sum of the durations before it: after items of 100 and 50 frames
    // the next must begin at 150. A gap, an overlap or a chain out of order gives false, an empty
    // chain true.
    if (!item->clip || item->clip->type != SMI_CLIPINFO_CLIP || idxCheckIsAllElementBitOn(item) == 0 ||
        item->begin.frame != begin) {
      return META_BOOL_FALSE;
    }
    begin += item->duration;
  }
  return META_BOOL_TRUE;
}

int32_t smiSetSoundLevel(_IdxEditList *edl, _SmiEditItem *item, int32_t unit, int32_t integer, int32_t decimal) {
  if (!edl || !item) {
    editListErr("par err.", __LINE__);
    return META_INVALIDARG;
  }
  // An item without any of these bits is a success with its level unchanged, so the result alone
  // does not show that a level was set.
  if ((item->component & 0x1FF) == 0) {
    OutputDebugMessageLib(kEditListUnit, "smiSetSoundLevel", __LINE__,
                          "smiSetSoundLevel : (warnning) audio attribute is not included");
    return META_OK;
  }
  const int32_t r = smiSetSoundLevelCore(item, unit, integer, decimal);
  if (r != META_OK) return r;
  // By now the level is set; META_FAIL here concerns the slices.
  return smiGenerateSlice(edl) == META_OK ? META_OK : META_FAIL;
}

_MetaBool smiIsDefaultSoundLevelEditList(_IdxEditList *edl) {
  if (!edl || !edl->table) return META_BOOL_UNKNOWN;
  for (const _SmiEditItem *item = edl->table->head; item; item = item->next) {
    // Any answer other than META_BOOL_TRUE counts as not default; an edit list without items is
    // default.
    if (smiIsDefaultSoundLevel(item->sound_level) != META_BOOL_TRUE) return META_BOOL_FALSE;
  }
  return META_BOOL_TRUE;
}

int32_t smiGetSmiTtype(_NrtMeta *nrt) {
  // 0 means no type can be given, and a null model is allowed, so callers can pass one on and test
  // for 0.
  if (!nrt || !nrt->ltc_table.ltc || nrt->ltc_table.pair_codable != META_BOOL_TRUE) return 0;
  const bool half = nrt->ltc_table.half_step == META_BOOL_TRUE;
  switch (nrt->ltc_table.tcfps) {
    case 24: return 2;
    case 25: return half ? 6 : 3;
    // Bit 30 of the first table entry chooses 5 over 4, and half steps add 3: bit set with half
    // steps gives 8, bit clear without them 4.
    case 30: return ((nrt->ltc_table.ltc->tc >> 30) & 1 ? 5 : 4) + (half ? 3 : 0);
    default: return 0;
  }
}

int32_t smiUpdateEditItemBegin(_IdxEditList *edl, _NrtMeta *nrt) { return setBeginsFromNrt(edl, nrt, true); }

int32_t smiUpdateEditListInfo(_IdxEditList *edl, _NrtMeta *nrt) { return setBeginsFromNrt(edl, nrt, false); }

int32_t smiSetEditItemClipBegin(_SmiEditItem *item, _NrtMeta *nrt) {
  if (!item || !item->clip) {
    editListErr("par err.", __LINE__);
    return META_INVALIDARG;
  }
  _SmiClipInfo *clip = item->clip;
  int32_t type = smiGetSmiTtype(nrt);
  // The clip's own fps stands in when the model gives no type, so nrt may be null.
  if (type == 0) type = smiGetClipInfoTcFps(clip->fps);
  item->clip_begin = _SmiTime{type, 0};
  item->clip_end = _SmiTime{type, clip->duration};
  if (clip->video) clip->video->clip_begin.type = type;
  if (clip->proxy) {
    // A proxy never gets a paired type: 7 becomes 4, 2 to 5 stay as they are, and anything else
    // becomes 1.
    clip->proxy->clip_begin.type = isPairedTimeType(type) ? type - 3 : (type >= 2 && type <= 5 ? type : 1);
  }
  return META_OK;
}

int32_t smiChkSmpteFrmCnt(_SmiTime time) {
  // Paired types need an even frame: type 6 with frame 7 gives META_EQUIP_LMT, frame 8 passes.
  return isPairedTimeType(time.type) && (time.frame & 1) ? META_EQUIP_LMT : META_OK;
}

int32_t smiTransClipListTimeType(_SmiTime *time) {
  if (!time) {
    editListErr("par err.", __LINE__);
    return META_INVALIDARG;
  }
  if (time->type >= 3 && time->type <= 5) time->type += 3;
  return META_OK;
}

int32_t smiTransClipListFrmCnt(_SmiTime *time) {
  if (!time) {
    editListErr("par err.", __LINE__);
    return META_INVALIDARG;
  }
  // The type is kept so that smiRestoreClipListFrmCnt can tell that the frame has to be doubled
  // again. Odd frames do not survive the round trip: 7 becomes 3 and returns as 6.
  if (isPairedTimeType(time->type)) time->frame /= 2;
  return META_OK;
}

int32_t smiRestoreClipListFrmCnt(_SmiTime *time) {
  if (!time) {
    editListErr("par err.", __LINE__);
    return 0;
  }
  // The result is a flag, not a META code: 1 when the frame was doubled, 0 when it was left alone
  // or time is null.
  if (!isPairedTimeType(time->type)) return 0;
  time->frame *= 2;
  return 1;
}

int32_t smiTransClipListDur(uint32_t *duration, int32_t time_type) {
  if (!duration) {
    editListErr("par err.", __LINE__);
    return META_INVALIDARG;
  }
  // A bare duration carries no type, so the caller supplies it; an odd duration is rounded down.
  if (isPairedTimeType(time_type)) *duration /= 2;
  return META_OK;
}

_MetaFps smiGetClipFps(_SmiEditItem *item) {
  if (!item || !item->clip) {
    editListErr(!item ? "smiGetClipFps par err." : "smiGetClipFps data err.", __LINE__);
    return 0;
  }
  return item->clip->fps;
}

int32_t smiGetComponentRefCh(_IdxEditList *edl) {
  if (!edl || !edl->table) return 0;
  for (int k = 1; k <= 8; ++k) {
    // The lowest channel with an entry wins, counted from 1, which leaves 0 free for none.
    if (edl->table->component_ch[k - 1]) return k;
  }
  return 0;
}

_SmiSliceTrack *smiGetSliceTrackInfo(_SmiSlice *slice, uint64_t tracks) {
  if (!slice) return nullptr;
  // Track 0 is video, 1 to 8 are the audio channels and 9 is RT metadata. With several bits set
  // the first match in this order is returned: bits 0 and 2 give track[1]. The pointer leads into
  // the slice and lives no longer than it.
  if (tracks & SMI_TRACK_VIDEO) return &slice->track[0];
  if (tracks & SMI_TRACK_RTMETA) return &slice->track[9];
  for (int k = 0; k < 8; ++k) {
    if ((tracks >> k) & 1) return &slice->track[k + 1];
  }
  return nullptr;
}

void smiPrintEditItem(const char *label, const _SmiEditItem *item) {
  if (!item) return;
  const char *name = label ? label : "";
  OutputDebugMessageLib(kEditListUnit, name, __LINE__, "curclip->begin      %6d  type %d", item->begin.frame,
                        item->begin.type);
  OutputDebugMessageLib(kEditListUnit, name, __LINE__, "curclip->clip_begin %6d  type %d", item->clip_begin.frame,
                        item->clip_begin.type);
  OutputDebugMessageLib(kEditListUnit, name, __LINE__, "curclip->clip_end   %6d  type %d", item->clip_end.frame,
                        item->clip_end.type);
  OutputDebugMessageLib(kEditListUnit, name, __LINE__, "curclip->duration   %6d", item->duration);
  OutputDebugMessageLib(kEditListUnit, name, __LINE__, "curclip->component  %s",
                        smiGetComponentString(item->component));
}

}  // extern "C"
