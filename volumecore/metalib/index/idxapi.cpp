// Edit-list helpers: referer maps, rate and codec lists, the 720p frame-pair test, sound levels.
#include <cstring>

#include "idx/idx_edl.h"
#include "metalib/meta_platform.h"
#include "metalib/xml_memutils.h"
#include "metalib/xmllib_debuglog.h"

namespace {

// Keeps the bookkeeping that ties clips to the edit lists using them, and derives an edit list's
// rate and codec lists from its items. Referer changes go through one number-to-bit mapping and
// one switching routine, so a clip's bit map and its counter move together. The list builders
// clear their array and then walk the item chain, filling the first free slot with each new value,
// so zero marks the end. The remaining helpers judge an item's tracks, audio channels and sound
// level. Most functions report through result codes and check their pointers before use.
constexpr const char *kApiUnit = "idxapi";

// Byte and bit of a referer number; false for an invalid number.
bool refererBit(int32_t number, int32_t *byte, int32_t *bit) {
  // Numbers count from 1 while bits count from 0, hence the subtraction: 10 gives byte 1, bit 1,
  // and 99 gives byte 12, bit 2. On false the outputs are left untouched, so callers must test the
  // result before indexing the map.
  if (number >= 1 && number <= 99) {
    *byte = (number - 1) / 8;
    *bit = (number - 1) % 8;
    return true;
  }
  // The four high numbers share the last byte of the map: 10003 gives byte 13, bit 3.
  if (number >= 10000 && number <= 10003) {
    *byte = 13 + (number - 10000) / 8;
    *bit = (number - 10000) % 8;
    return true;
  }
  return false;
}

// Dereferences the clip and indexes its map, so call it only after the clip and number have been
// checked.
void probeLog(const char *format, int32_t number, int32_t byte, int32_t bit, const _SmiClipInfo *clip, int line) {
  OutputDebugMessageLib(kApiUnit, "referer", line, format, number, byte, bit, clip->referer_num, clip->refid[byte]);
}

int32_t switchReferer(_SmiClipInfo *clip, int32_t number, bool on, int line) {
  int32_t byte = 0;
  int32_t bit = 0;
  if (!clip || !refererBit(number, &byte, &bit)) return META_INVALIDARG;
  probeLog("In  ID %5d   indx %d   bit %d   num %d   refid %02X", number, byte, bit, clip, line);
  const uint8_t mask = static_cast<uint8_t>(1u << bit);
  // The counter moves only when the bit really changes. Setting a set bit or clearing a clear one
  // still returns META_OK and leaves both as they were.
  const bool set = (clip->refid[byte] & mask) != 0;
  if (on && !set) {
    clip->refid[byte] |= mask;
    ++clip->referer_num;
  } else if (!on && set) {
    clip->refid[byte] &= static_cast<uint8_t>(~mask);
    --clip->referer_num;
  }
  probeLog("Out ID %5d   indx %d   bit %d   num %d   refid %02X", number, byte, bit, clip, line);
  return META_OK;
}

// Relies on the valid rates being consecutive enum values; zero, the list terminator, is outside
// the range.
bool validRate(_MetaFps fps) { return fps >= META_FPS_50_I && fps <= META_FPS_VAR_REC; }

bool pairedRate(_MetaFps fps) { return fps == META_FPS_50_P || fps == META_FPS_59_94_P; }

}  // namespace

extern "C" {

_MetaBool isReferIdExist(const _SmiClipInfo *clip, int32_t number) {
  int32_t byte = 0;
  int32_t bit = 0;
  if (!clip || !refererBit(number, &byte, &bit)) return META_BOOL_FALSE;
  const bool set = (clip->refid[byte] >> bit) & 1;
  probeLog(set ? "In  ID %5d   indx %d   bit %d   num %d   refid %02X  TRUE"
               : "In  ID %5d   indx %d   bit %d   num %d   refid %02X  FALSE",
           number, byte, bit, clip, __LINE__);
  return set ? META_BOOL_TRUE : META_BOOL_FALSE;
}

int32_t setReferIdOn(_SmiClipInfo *clip, int32_t number) { return switchReferer(clip, number, true, __LINE__); }

int32_t setReferIdOff(_SmiClipInfo *clip, int32_t number) { return switchReferer(clip, number, false, __LINE__); }

int32_t idxAppendIdToReferer(_IdxIndexFile *index, _IdxEditList *edl) {
  if (!index || !edl) return META_INVALIDARG;
  if (!edl->table) return META_OK;
  int32_t byte = 0;
  int32_t bit = 0;
  // An edit list number that no map can hold is not an error: the chain is still checked, but no
  // clip is marked.
  const bool valid = refererBit(edl->id, &byte, &bit);
  for (_SmiEditItem *item = edl->table->head; item; item = item->next) {
    // 103 is the number of valid referers, 99 plus 4. A failure here stops the walk, and clips
    // already marked stay marked.
    if (!item->clip || item->clip->referer_num > 103) return META_FAIL;
    if (valid && isReferIdExist(item->clip, edl->id) != META_BOOL_TRUE) setReferIdOn(item->clip, edl->id);
  }
  return META_OK;
}

int32_t idxChgRefId(_IdxIndexFile *index, int32_t old_number, int32_t new_number) {
  int32_t byte = 0;
  int32_t bit = 0;
  // A new number that no map can hold is refused before any clip loses the old one.
  if (!index || old_number == 0 || !refererBit(new_number, &byte, &bit)) return META_INVALIDARG;
  if (old_number == new_number) return META_OK;
  // Only the clip table is walked, not the component table. An old number outside the valid ranges
  // matches no clip, so the call succeeds without changes.
  for (_SmiEditItem *entry = index->ctable.head; entry; entry = entry->next) {
    if (!entry->clip || entry->clip->referer_num > 103) return META_FAIL;
    if (isReferIdExist(entry->clip, old_number) == META_BOOL_TRUE) {
      setReferIdOff(entry->clip, old_number);
      // If the clip already carries the new number, this changes nothing and its counter ends one
      // lower, because two referers became one.
      setReferIdOn(entry->clip, new_number);
    }
  }
  return META_OK;
}

// Returns -1 when a track bit names a material the clip lacks, 2 when the audio is not mapped
// straight through, 1 when the clip's video or real-time metadata is left out, and 0 otherwise. An
// unused proxy does not affect the result.
int32_t idxCheckIsAllElementBitOn(const _SmiEditItem *item) {
  if (!item || !item->clip) return -1;
  const _SmiClipInfo *clip = item->clip;
  const uint64_t bits = item->component;
  if (((bits & SMI_TRACK_VIDEO) && !clip->video) || ((bits & SMI_TRACK_PROXY) && !clip->proxy) ||
      ((bits & SMI_TRACK_RTMETA) && !clip->rt_meta)) {
    return -1;
  }
  int32_t mapped = 0;
  for (int k = 1; k <= 8; ++k) {
    // A channel counts only if its bit is set and it feeds itself. With four channels and map
    // 1,2,3,4 the count is 4; swapping the first two gives 2, which no longer matches.
    if ((bits & (1u << (k - 1))) && item->audiomap[k - 1] == k) ++mapped;
  }
  if (mapped != clip->ch) return 2;
  const bool video = !clip->video || (bits & SMI_TRACK_VIDEO);
  const bool rt = !clip->rt_meta || (bits & SMI_TRACK_RTMETA);
  return video && rt ? 0 : 1;
}

int32_t idxGetSubClipMaxAudioCh(const _SmiEditItem *item) {
  if (!item || !item->clip) return 0;
  const int32_t ch = item->clip->ch;
  // Scans down from the top, so the highest mapped output above the clip's own count wins: with ch
  // 2 and only output 4 mapped beyond it, the result is 4.
  for (int32_t k = 8; k > ch; --k) {
    if (item->audiomap[k - 1] != 0) return k;
  }
  return ch;
}

int32_t idxGetEditListCh(int32_t channels) { return channels < 3 ? 2 : (channels < 5 ? 4 : 8); }

// metaIsFpsMixed answers 0 (not applicable) for a first rate of 24p, 47.95p, 48p or 60p, so a second
// item of such an edit list gives -30109 even at the same rate. Kept: stored edit lists and callers
// rely on the refusal.
int32_t idxAddFpsValToList(_IdxEditList *edl, _MetaFps fps) {
  if (!validRate(fps)) {
    _metacDbgMonPrintf(kApiUnit, __LINE__, "%s:%d par invalid.(fps is %d)\n", kApiUnit, __LINE__, fps);
    return META_INVALIDARG;
  }
  if (!edl) {
    _metacDbgMonPrintf(kApiUnit, __LINE__, "%s:%d par invalid.(editlist is NULL)\n", kApiUnit, __LINE__);
    return META_INVALIDARG;
  }
  if (edl->fps[0] == 0) {
    edl->fps[0] = fps;
  } else {
    // Each further rate is compared with the first one only, and any answer but 1 refuses it,
    // leaving the list unchanged.
    if (metaIsFpsMixed(edl->fps[0], fps) != 1) return IDX_MIX_FORMAT;
    // Stops at an equal rate or the first free slot, so a duplicate just rewrites its own value.
    // Running past the end means all slots hold other rates.
    int slot = 0;
    while (slot < IDX_EDL_FPS_NUM && edl->fps[slot] != 0 && edl->fps[slot] != fps) ++slot;
    if (slot == IDX_EDL_FPS_NUM) {
      _metacDbgMonPrintf(kApiUnit, __LINE__, "%s:%d EDL data error.\n", kApiUnit, __LINE__);
      return META_FAIL;
    }
    edl->fps[slot] = fps;
  }
  edl->enc720p = pairedRate(fps) ? 1 : 0;
  return META_OK;
}

int32_t idxSetEdlFpsList(_IdxEditList *edl) {
  if (!edl) return META_INVALIDARG;
  std::memset(edl->fps, 0, sizeof edl->fps);
  for (_SmiEditItem *item = edl->table ? edl->table->head : nullptr; item; item = item->next) {
    if (!item->clip) return META_FAIL;
    const int32_t r = idxAddFpsValToList(edl, item->clip->fps);
    // Rates added before the failing item remain in the list.
    if (r != META_OK) return r;
  }
  return META_OK;
}

_MetaFps idxGetFpsValFromList(const _IdxEditList *edl) { return edl ? edl->fps[0] : 0; }

int32_t idxSetEdlVideoCodecList(_IdxEditList *edl) {
  if (!edl) return META_INVALIDARG;
  std::memset(edl->video_codec, 0, sizeof edl->video_codec);
  for (_SmiEditItem *item = edl->table ? edl->table->head : nullptr; item; item = item->next) {
    if (!item->clip) return META_FAIL;
    // Clips without video add no codec but do not fail the list.
    if (!item->clip->video) continue;
    const _MetaVideoCodec codec = item->clip->video->type;
    if (codec < 2) return META_FAIL;
    int slot = 0;
    while (slot < IDX_EDL_VCODEC_NUM && edl->video_codec[slot] != 0 && edl->video_codec[slot] != codec) ++slot;
    if (slot == IDX_EDL_VCODEC_NUM) return META_FAIL;
    edl->video_codec[slot] = codec;
  }
  return META_OK;
}

int32_t idxIsExec720pEncodeFps(_MetaFps fps) {
  if (!validRate(fps)) {
    _metacErrWriteLog("invld par.", static_cast<unsigned long>(fps), 0, 0, kApiUnit, __LINE__);
    return META_INVALIDARG;
  }
  return pairedRate(fps) ? META_FRAME_PAIR : 0;
}

int32_t idxIsExec720pEncodeFpsList(const _MetaFps *list) {
  if (!list) {
    _metacErrWriteLog("invld par.", 0, 0, 0, kApiUnit, __LINE__);
    return META_INVALIDARG;
  }
  bool paired = false;
  bool other = false;
  int n = 0;
  // The first entry is tested before the terminator check, so an empty list fails. The bound is
  // tested before the next read, so a full list needs no terminating zero.
  do {
    if (idxIsExec720pEncodeFps(list[n]) == META_INVALIDARG) {
      _metacErrWriteLog("idxIsExec720pEncodeFps error", static_cast<unsigned long>(list[n]), 0, 0, kApiUnit, __LINE__);
      return META_FAIL;
    }
    (pairedRate(list[n]) ? paired : other) = true;
    ++n;
  } while (n < IDX_EDL_FPS_NUM && list[n] != 0);
  if (paired && other) return META_WARNING;
  return paired ? IDX_PAIRED_FPS_LIST : static_cast<int32_t>(META_OK);
}

int32_t smiSetSoundLevelCore(_SmiEditItem *item, int32_t unit, int32_t integer, int32_t decimal) {
  if (!item) return META_INVALIDARG;
  // An existing record is reused, so repeated calls do not allocate again.
  if (!item->sound_level) {
    item->sound_level = static_cast<_SmiSoundLevel *>(xmlMemAlloc(sizeof(_SmiSoundLevel)));
    if (!item->sound_level) return META_OUTOFMEMORY;
    std::memset(item->sound_level, 0, sizeof(_SmiSoundLevel));
  }
  const bool decimalOk = decimal >= 0 && decimal <= 99;
  if (unit == 2 && integer >= -999 && integer <= 999 && decimalOk) {
    OutputDebugMessageLib(kApiUnit, "smiSetSoundLevelCore", __LINE__, "soundLevel    %3d.%02d dB", integer, decimal);
  } else if (unit == 1 && integer >= 0 && integer <= 999 && decimalOk) {
    OutputDebugMessageLib(kApiUnit, "smiSetSoundLevelCore", __LINE__, "soundLevel   %3d.%02d %%", integer, decimal);
  } else {
    // Rejected values also discard a level the item had before; clearing the pointer keeps the
    // item from referring to freed memory.
    xmlMemFree(item->sound_level);
    item->sound_level = nullptr;
    OutputDebugMessageLib(kApiUnit, "smiSetSoundLevelCore", __LINE__, "soundLevel xmlMemFree ");
    return META_INVALIDARG;
  }
  *item->sound_level = {unit, integer, decimal};
  return META_OK;
}

_MetaBool smiIsDefaultSoundLevel(const _SmiSoundLevel *level) {
  if (!level) return META_BOOL_TRUE;
  // Unchanged volume is 100.00 percent or 0.00 dB, and an item without a record counts as the
  // same.
  const bool dflt = level->decimal == 0 && ((level->type == 1 && level->integer == 100) || (level->type == 2 && level->integer == 0));
  return dflt ? META_BOOL_TRUE : META_BOOL_FALSE;
}

}  // extern "C"
