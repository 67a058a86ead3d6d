// Frame-based edit-list editing: insert, overlay and delete of a range on chosen output tracks,
// their input check and shared steps (splits by frame and by track, release of covered items, cuts
// of crossing items, the trailing empty slice), and the exported no-op edits.
#include <cstring>
#include <initializer_list>
#include <memory>

#include "idx/idx_edl.h"
#include "idx/idx_edlproc.h"
#include "idx/idx_smiedit.h"
#include "metalib/meta_linkedlist.h"
#include "metalib/meta_nrtsmi.h"
#include "metalib/meta_platform.h"
#include "metalib/meta_smi.h"
#include "metalib/xml_memutils.h"
#include "metalib/xmllib_debuglog.h"
#include "smi_edit_steps.h"

namespace {

// Inserts, overlays and deletes a frame range on chosen output tracks of an edit list. Insert and
// overlay first run prepareEdit, which checks the input and builds a detached item before the
// chain changes. Partly edited items are then split by track, items crossing an edge are cut by
// frame, and finishEdit sorts the chain, rebuilds the slices and takes the duration from them.
// Cuts look up their items through the slices, so these must be current at that point. Without
// usable source tracks the edit runs in space mode and adds no item.
constexpr const char *kFrameEditUnit = "smi_frame_edit";

void frameEditErr(const char *text, int line) { _metacErrWriteLog(text, 0, 0, 0, kFrameEditUnit, line); }

void frameEditTrace(const char *function, int line, const char *text, unsigned a = 0, unsigned b = 0,
                    unsigned c = 0) {
  OutputDebugMessageLib(kFrameEditUnit, function, line, text, a, b, c);
}

// First frame after the item. The sum is made in 64 bits so that a begin near the 32-bit limit
// does not wrap.
uint64_t frameEnd(const _SmiEditItem *item) { return static_cast<uint64_t>(item->begin.frame) + item->duration; }

// The length comes from the clip range: begin 100 with clip frames 20 to 50 ends at 130, itself
// outside the range. clipEnd must not be below clipBegin, or the unsigned difference wraps.
uint64_t rangeEnd(uint32_t begin, uint32_t clipBegin, uint32_t clipEnd) {
  return static_cast<uint64_t>(begin) + (clipEnd - clipBegin);
}

uint64_t expandOutTracks(uint64_t tracks) {
  // The wide bits are replaced by concrete ones because smiCompareAudiomap compares the mask with
  // an item's own tracks for equality.
  if (tracks & SMI_TRACK_ALL) return 0xAFF;
  if (tracks & SMI_TRACK_AUDIO_ALL) return (tracks & ~static_cast<uint64_t>(SMI_TRACK_AUDIO_ALL)) | 0xFF;
  return tracks;
}

// Input tracks of a source: the whole source or all its channels expanded to concrete bits.
uint64_t expandInTracks(uint64_t tracks, const _SmiEditItem *source) {
  const uint64_t wide = SMI_TRACK_ALL | SMI_TRACK_AUDIO_ALL;
  // Without a clip there is no channel count to expand to, so the wide bits are dropped.
  if (!source || !source->clip) return tracks & ~wide;
  uint64_t channels = 0;
  // The mask has room for eight channels: a count of 2 gives 0x3, a count of 10 still 0xFF.
  for (int32_t k = 0; k < source->clip->ch && k < 8; ++k) channels |= uint64_t{1} << k;
  if (tracks & SMI_TRACK_ALL) return SMI_TRACK_VIDEO | SMI_TRACK_RTMETA | channels;
  if (tracks & SMI_TRACK_AUDIO_ALL) return (tracks & ~wide) | channels;
  return tracks;
}

// A copy of item linked after it into *copy: the allocator's code when no item can be had,
// META_FAIL when the copy fails (the new item is released).
int32_t linkCopy(_IdxEditList *edl, _SmiEditItem *item, _SmiEditItem **copy) {
  *copy = nullptr;
  const int32_t allocated = smiAllocateEditItem(edl, item, copy);
  if (allocated != META_OK) {
    frameEditErr("smiAllocateEditItem error", __LINE__);
    *copy = nullptr;
    return allocated;
  }
  if (smiCopyEditItem(*copy, item) != META_OK) {
    smiFreeEditItem(edl, *copy);
    *copy = nullptr;
    return META_FAIL;
  }
  return META_OK;
}

// The code of an edit whose step failed: out of memory as it is, any other failure META_FAIL.
int32_t stepFailure(int32_t result) { return result == META_OUTOFMEMORY ? result : META_FAIL; }

void dropLevelWithoutAudio(_SmiEditItem *item, const char *text) {
  if ((item->component & 0x1FF) == 0 && item->sound_level) {
    frameEditTrace("smiSeparateEditItemByTrack", __LINE__, text);
    xmlMemFree(item->sound_level);
    // Cleared so that the item keeps no pointer to freed memory.
    item->sound_level = nullptr;
  }
}

const _SmiSlice *sliceAt(_IdxEditList *edl, uint64_t frame) {
  const int32_t n = smiGetSliceNum(edl);
  for (int32_t i = 0; i < n; ++i) {
    const _SmiSlice *s = smiGetSlice(edl, i);
    // The end is exclusive: with slices 0 to 100 and 100 to 150, frame 100 finds the second. The
    // result points into the edit list's slices and must not be used after they are rebuilt.
    if (s && static_cast<uint64_t>(s->begin) <= frame && frame < static_cast<uint64_t>(s->begin) + s->duration) {
      return s;
    }
  }
  return nullptr;
}

// The item's own output tracks that are edited: 0 all of them, 1 some, 2 none.
int32_t editedShare(const _SmiEditItem *item, uint64_t tracks) {
  // Reducing the mask to the item's own tracks first makes 0 mean that it is edited as a whole.
  // For an item on tracks 0x3, a mask of 0xFF gives 0 here, while smiCompareAudiomap called with
  // 0xFF itself gives 1.
  return smiCompareAudiomap(smiGetOutputTrack(item) & tracks, item);
}

// A prepared item that smiAddNewEditItem has not taken.
void releaseDetached(_SmiEditItem *item) {
  if (!item) return;
  // The item is in no table, so it is freed by hand: its sound level and the struct itself. The
  // clip it points to is not released here.
  if (item->sound_level) xmlMemFree(item->sound_level);
  xmlMemFree(item);
}
using Detached = std::unique_ptr<_SmiEditItem, void (*)(_SmiEditItem *)>;

int32_t countItems(const _IdxEditList *edl) {
  int32_t n = 0;
  for (const _SmiEditItem *item = edl->table->head; item; item = item->next) ++n;
  return n;
}

// Every item reaching the frame (beginning at or after it, or containing it) whose tracks are
// partly edited is split into its edited and its kept tracks.
int32_t separateReachingByTrack(_IdxEditList *edl, uint32_t frame, uint64_t tracks) {
  for (_SmiEditItem *item = edl->table->head; item; item = item->next) {
    const bool reaches = item->begin.frame >= frame || frameEnd(item) > frame;
    if (reaches && editedShare(item, tracks) == 1) {
      // The item itself keeps the edited tracks and a copy linked behind it takes the others.
      // Later steps can then treat an item as wholly edited or wholly kept.
      const int32_t r = smiSeparateEditItemByTrack(edl, item, smiGetOutputTrack(item) & tracks);
      if (r != META_OK) {
        frameEditErr("smiSeparateEditItemByTrack error", __LINE__);
        return stepFailure(r);
      }
      // Steps onto the copy, and the loop then steps past it.
      item = item->next;  // the kept part
    }
  }
  return META_OK;
}

// The end of every edit: sorted chain, slices, the duration from them and the edit-list type.
int32_t finishEdit(_IdxEditList *edl) {
  frameEditTrace("finishEdit", __LINE__, "(after)  num of EditItem %d", static_cast<unsigned>(countItems(edl)));
  if (idxsmi::sortAndSlice(edl) != META_OK) return META_FAIL;
  // Read after sortAndSlice, since the total is that of the rebuilt slices.
  edl->duration = idxsmi::sliceTotal(edl->table);
  edl->table->type = 1;
  return META_OK;
}

// Steps 1 to 4 of insert and overlay: the expanded tracks, the checks, the mode and the new item.
struct PreparedEdit {
  uint64_t tracks = 0;
  uint64_t in = 0;
  // Starts as true, so addPrepared has nothing to add unless prepareEdit found usable input.
  bool space = true;
  // Owns the new item until addPrepared gives it away; an edit that returns early frees it through
  // releaseDetached.
  Detached item{nullptr, releaseDetached};
};

int32_t prepareEdit(_IdxEditList *edl, uint32_t begin, uint64_t outTracks, _SmiEditItem *source, uint32_t clipBegin,
                    uint32_t clipEnd, uint64_t inTracks, uint8_t *audiomap, PreparedEdit &edit) {
  // The expansion runs before the null checks so that the trace shows concrete tracks;
  // expandInTracks accepts a null source.
  edit.tracks = expandOutTracks(outTracks);
  edit.in = expandInTracks(inTracks, source);
  smiPrintInputParameter(begin, edit.tracks, clipBegin, clipEnd);
  if (!edl) {
    frameEditErr("error", __LINE__);
    return META_INVALIDARG;
  }
  // A null source is allowed and asks for an empty range.
  if (source) {
    const int32_t resolution =
        idxsmi::checkSourceResolution(edl, source, "edlIsEdlVideoResolutionMixed par err. edititemtable is null.");
    if (resolution != META_OK) return resolution;
  }
  // Adjusts its arguments in place: edit.in may lose bits, and entries of the caller's audiomap
  // may be set to 0.
  const int32_t checked = smiCommonInputCheckForEditFunc(source, edit.tracks, &edit.in, audiomap, clipBegin, clipEnd);
  if (checked != META_OK) {
    frameEditErr("smiCommonInputCheckForEditFunc error", __LINE__);
    return checked;
  }
  // checkSourceResolution catches a missing table only when there is a source; this covers the
  // other case.
  if (!edl->table) return META_FAIL;
  frameEditTrace("prepareEdit", __LINE__, "(before) num of EditItem %d", static_cast<unsigned>(countItems(edl)));
  // Decided after the check, because the bits it removes can leave nothing to add.
  edit.space = smiIsSpaceMode(source, edit.in) == META_BOOL_TRUE;
  if (edit.space) return META_OK;
  _SmiEditItem *item = nullptr;
  // Built before the chain is changed, so running out of memory here leaves the edit list as it
  // was.
  const int32_t r = smiAllocateEditItemAreaForAdd(edl, source, begin, clipBegin, clipEnd, edit.in, audiomap, &item);
  if (r != META_OK) {
    frameEditErr("smiAllocateEditItemAreaForAdd error", __LINE__);
    return r;
  }
  edit.item.reset(item);
  return META_OK;
}

// Puts the prepared item into the table and records the edit list among its clip's referers.
int32_t addPrepared(_IdxEditList *edl, _SmiEditItem *source, PreparedEdit &edit) {
  if (edit.space) return META_OK;
  // release() hands the item over for good: smiAddNewEditItem frees it on success and on failure
  // alike.
  const int32_t r = smiAddNewEditItem(edl, edit.item.release());
  if (r != META_OK) {
    frameEditErr("smiAddNewEditItem error", __LINE__);
    return r;
  }
  if (isReferIdExist(source->clip, edl->id) != META_BOOL_TRUE) setReferIdOn(source->clip, edl->id);
  return META_OK;
}

}  // namespace

extern "C" {

int32_t smiCompareAudiomap(uint64_t tracks, const _SmiEditItem *item) {
  if (!item) {
    frameEditErr("error", __LINE__);
    return -1;
  }
  const uint64_t own = smiGetOutputTrack(item);
  if (tracks == 0 || own == 0 || (own & tracks) == 0) {
    frameEditTrace("smiCompareAudiomap", __LINE__, "NOMATCH");
    return 2;
  }
  // Equality is needed for 0; a wider mask is not enough. Own tracks 0x3 against 0x7 give 1, as
  // they do against 0x1. Callers that test for a result below 2 therefore ask whether any track is
  // shared.
  if (own == tracks) {
    OutputDebugMessageLib(kFrameEditUnit, "smiCompareAudiomap", __LINE__, "ALLSAME |%10s%s", "",
                          smiGetComponentString(tracks));
    return 0;
  }
  OutputDebugMessageLib(kFrameEditUnit, "smiCompareAudiomap", __LINE__, "INCLUDE  ^%10s%s", "",
                        smiGetComponentString(tracks));
  return 1;
}

void smiPrintInputParameter(uint32_t begin, uint64_t outTracks, uint32_t clipBegin, uint32_t clipEnd) {
  frameEditTrace("smiPrintInputParameter", __LINE__, "begin      = %d", begin);
  frameEditTrace("smiPrintInputParameter", __LINE__, "duration   = %d", clipEnd - clipBegin);
  OutputDebugMessageLib(kFrameEditUnit, "smiPrintInputParameter", __LINE__, "output_track %s  0x%04x\n",
                        smiGetComponentString(outTracks), static_cast<unsigned>(outTracks));
}

void smiPrintInputParameterDlt(uint32_t begin, uint32_t end, uint64_t outTracks, int32_t channels) {
  frameEditTrace("smiPrintInputParameterDlt", __LINE__, "begin      = %d", begin);
  frameEditTrace("smiPrintInputParameterDlt", __LINE__, "end        = %d", end);
  OutputDebugMessageLib(kFrameEditUnit, "smiPrintInputParameterDlt", __LINE__, "output_track %s  0x%04x\n",
                        smiGetComponentString(outTracks), static_cast<unsigned>(outTracks));
  frameEditTrace("smiPrintInputParameterDlt", __LINE__, "num_of_ch  = %d", static_cast<unsigned>(channels));
}

// Refuses an empty output mask, an empty or reversed clip range, and a missing inTracks when there
// is a source or a map. Other mismatches between source, map and tracks are not errors: the bits
// or map entries that do not fit are removed and the edit goes on with the rest.
int32_t smiCommonInputCheckForEditFunc(const _SmiEditItem *source, uint64_t outTracks, uint64_t *inTracks,
                                       uint8_t *map, uint32_t clipBegin, uint32_t clipEnd) {
  constexpr const char *kFn = "smiCommonInputCheckForEditFunc";
  if (outTracks == 0) return META_INVALIDARG;
  if (clipBegin >= clipEnd) {
    OutputDebugMessageLib(kFrameEditUnit, kFn, __LINE__, "2. invalid param  clip_begin %d >= clip_end %d", clipBegin,
                          clipEnd);
    return META_INVALIDARG;
  }
  if (!inTracks) return !source && !map ? META_OK : META_INVALIDARG;
  uint64_t in = *inTracks;
  for (int k = 0; k < 8 && source; ++k) {
    const uint64_t bit = uint64_t{1} << k;
    // Input channels that the source does not have are dropped first, so that the map is later
    // matched against channels that exist.
    if ((in & bit) && !(source->component & bit)) {
      OutputDebugMessageLib(kFrameEditUnit, kFn, __LINE__, "4. not match    @ A%d   I[%04X] C[%04X]", k + 1,
                            static_cast<unsigned>(in), static_cast<unsigned>(source->component));
      in &= ~bit;
      OutputDebugMessageLib(kFrameEditUnit, kFn, __LINE__, "4. adjust input @ A%d   I[%04X] C[%04X]", k + 1,
                            static_cast<unsigned>(in), static_cast<unsigned>(source->component));
    }
  }
  for (int k = 0; k < 8 && map; ++k) {
    // The index is the output channel and the value the input channel, counted from 1. An entry
    // for an output that is not edited is cleared; values outside 1 to 8 are left alone.
    if (map[k] >= 1 && map[k] <= 8 && !(outTracks & (uint64_t{1} << k))) {
      OutputDebugMessageLib(kFrameEditUnit, kFn, __LINE__, "5. invalid audiomap[%d]=%d O[%04X]", k, map[k],
                            static_cast<unsigned>(outTracks));
      map[k] = 0;
      OutputDebugMessageLib(kFrameEditUnit, kFn, __LINE__, "5. adjust  audiomap[%d]=%d O[%04X]", k, map[k],
                            static_cast<unsigned>(outTracks));
    }
  }
  for (uint64_t bit : {uint64_t{SMI_TRACK_VIDEO}, uint64_t{SMI_TRACK_RTMETA}}) {
    // Video and RT metadata have no map and go to the track of the same kind, so an input without
    // that output is dropped.
    if ((in & bit) && !(outTracks & bit)) {
      OutputDebugMessageLib(kFrameEditUnit, kFn, __LINE__,
                            bit == SMI_TRACK_VIDEO ? "6. can not find @ Video  I[%04X] O[%04X]"
                                                   : "6. can not find @ RTmeta I[%04X] O[%04X]",
                            static_cast<unsigned>(in), static_cast<unsigned>(outTracks));
      in &= ~bit;
      OutputDebugMessageLib(kFrameEditUnit, kFn, __LINE__,
                            bit == SMI_TRACK_VIDEO ? "6. adjust input @ Video  I[%04X] O[%04X]"
                                                   : "6. adjust input @ RTmeta I[%04X] O[%04X]",
                            static_cast<unsigned>(in), static_cast<unsigned>(outTracks));
    }
  }
  if (map) {
    // Runs after entries for unedited outputs were cleared. With inputs 0x3, output 0x1 and a map
    // of 1, 2, the second entry is already 0, so channel 2 is no longer named and the input
    // becomes 0x1.
    for (int c = 1; c <= 8; ++c) {
      const uint64_t bit = uint64_t{1} << (c - 1);
      bool named = false;
      for (int k = 0; k < 8; ++k) named = named || map[k] == c;
      if ((in & bit) && !named) {
        OutputDebugMessageLib(kFrameEditUnit, kFn, __LINE__, "7. can not find SMI_A%d_ELEM in audiomap I[%04X]", c,
                              static_cast<unsigned>(in));
        in &= ~bit;
        OutputDebugMessageLib(kFrameEditUnit, kFn, __LINE__, "7. adjust input SMI_A%d_ELEM in audiomap I[%04X]", c,
                              static_cast<unsigned>(in));
      }
    }
    for (int k = 0; k < 8; ++k) {
      // The reverse direction: entries naming an input that has been dropped are cleared. One pass
      // is enough, since the channels they name are already out of the mask.
      if (map[k] >= 1 && map[k] <= 8 && !(in & (uint64_t{1} << (map[k] - 1)))) {
        OutputDebugMessageLib(kFrameEditUnit, kFn, __LINE__, "8. invalid audiomap[%d] %d I[%04X]", k, map[k],
                              static_cast<unsigned>(in));
        map[k] = 0;
        OutputDebugMessageLib(kFrameEditUnit, kFn, __LINE__, "8. adjust  audiomap[%d] %d I[%04X]", k, map[k],
                              static_cast<unsigned>(in));
      }
    }
  }
  *inTracks = in;
  return META_OK;
}

_MetaBool smiIsSpaceMode(const _SmiEditItem *source, uint64_t inTracks) {
  // Real mode needs a source with a clip and at least one input track that the source has;
  // otherwise the range is handled as empty space.
  const bool real = source && source->clip && inTracks != 0 && (inTracks & source->component) != 0;
  frameEditTrace("smiIsSpaceMode", __LINE__, real ? "Real Mode" : "Space Mode");
  return real ? META_BOOL_FALSE : META_BOOL_TRUE;
}

int32_t smiAllocateEditItemAreaForAdd(_IdxEditList *edl, _SmiEditItem *source, uint32_t begin, uint32_t clipBegin,
                                      uint32_t clipEnd, uint64_t inTracks, const uint8_t *audiomap,
                                      _SmiEditItem **out) {
  if (!edl || !source || !out) {
    frameEditErr("error", __LINE__);
    return META_INVALIDARG;
  }
  auto *item = static_cast<_SmiEditItem *>(xmlMemAlloc(sizeof(_SmiEditItem)));
  if (!item) {
    frameEditErr("xmlMemAlloc error", __LINE__);
    return META_OUTOFMEMORY;
  }
  // Zeroed before the copy because releaseDetached reads sound_level if the copy fails.
  std::memset(item, 0, sizeof *item);
  if (smiCopyEditItem(item, source) != META_OK) {
    frameEditErr("smiCopyEditItem error", __LINE__);
    releaseDetached(item);
    return META_FAIL;
  }
  // Just the frames of the copied times are replaced; their types are left as copied.
  item->begin.frame = begin;
  item->clip_begin.frame = clipBegin;
  item->clip_end.frame = clipEnd;
  item->duration = clipEnd - clipBegin;
  item->component = inTracks;
  for (int k = 0; k < 8; ++k) {
    // Without a map each input channel goes to the output of the same number: inputs 0x5 give 1,
    // 0, 3 and then zeros.
    item->audiomap[k] = audiomap ? audiomap[k] : ((inTracks >> k) & 1 ? static_cast<uint8_t>(k + 1) : 0);
  }
  *out = item;
  return META_OK;
}

int32_t smiAddNewEditItem(_IdxEditList *edl, _SmiEditItem *prepared) {
  // Takes ownership before the checks, so prepared is freed on each return and the caller must not
  // use it again.
  Detached owned(prepared, releaseDetached);
  if (!edl || !edl->table || !prepared) {
    frameEditErr("error", __LINE__);
    return META_INVALIDARG;
  }
  _SmiEditItem *item = nullptr;
  // The place behind the head is provisional; the sort below moves the item to where its begin
  // belongs.
  const int32_t r = smiAllocateEditItem(edl, edl->table->head, &item);
  if (r != META_OK) {
    frameEditErr("smiAllocateEditItem error", __LINE__);
    return r;
  }
  if (smiCopyEditItem(item, prepared) != META_OK) {
    frameEditErr("smiCopyEditItem error", __LINE__);
    return META_FAIL;
  }
  frameEditTrace("smiAddNewEditItem", __LINE__, "new clip");
  idxSmiEditItemSinkSort(edl->table, idxCmpEditItem, idxExchangeEditItem);
  (void)idxMergeEditItems(edl);
  return META_OK;
}

// The frame must lie inside the item, or the unsigned lengths wrap. An item at 100 with clip
// frames 20 to 80, split at 130, keeps clip frames 20 to 50; the copy begins at 130 with clip
// frames 50 to 80. Both last 30 frames.
int32_t smiSeparateEditItemByFrame(_IdxEditList *edl, _SmiEditItem *item, uint32_t frame, int32_t regenerate) {
  if (!edl || !item) {
    frameEditErr("error", __LINE__);
    return META_INVALIDARG;
  }
  _SmiEditItem *copy = nullptr;
  const int32_t linked = linkCopy(edl, item, &copy);
  if (linked != META_OK) return linked;
  // Saved now because the next line shortens the item, and the copy gets the remainder. The copy's
  // clip end is already right, having been copied before the change.
  const uint32_t total = item->duration;
  item->duration = frame - item->begin.frame;
  item->clip_end.frame = item->clip_begin.frame + item->duration;
  copy->begin.frame = frame;
  copy->clip_begin.frame = item->clip_end.frame;
  copy->duration = total - item->duration;
  // Callers that pass 0 have to rebuild the slices themselves before they look anything up in
  // them.
  if (regenerate == 1) (void)smiGenerateSlice(edl);
  return META_OK;
}

// The item keeps the given tracks and the copy, linked right behind it, gets the rest; begin and
// duration stay the same in both.
int32_t smiSeparateEditItemByTrack(_IdxEditList *edl, _SmiEditItem *item, uint64_t tracks) {
  if (!edl || !item) {
    frameEditErr("error", __LINE__);
    return META_INVALIDARG;
  }
  _SmiEditItem *copy = nullptr;
  const int32_t linked = linkCopy(edl, item, &copy);
  if (linked != META_OK) {
    if (linked == META_FAIL) frameEditErr("smiFreeEditItem error", __LINE__);
    return linked;
  }
  const uint64_t whole = SMI_TRACK_VIDEO | SMI_TRACK_RTMETA;
  copy->component &= ~(tracks & whole);
  // The given bits are set without testing whether the item had them, so tracks must be limited to
  // its own output tracks, as the callers here do with smiGetOutputTrack(item) & tracks.
  item->component = (item->component & ~whole) | (tracks & whole);
  for (int k = 0; k < 8; ++k) {
    const uint64_t bit = uint64_t{1} << k;
    // For each channel one of the two gives up its map entry, so no output channel is fed by both:
    // a map of 1, 2 split with bit 0 leaves 1, 0 in the item and 0, 2 in the copy.
    _SmiEditItem *loser = (tracks & bit) ? copy : item;
    loser->audiomap[k] = 0;
    loser->component &= ~bit;
  }
  // Either half can end up without audio, for instance when just the video is split off, so both
  // are tested.
  dropLevelWithoutAudio(copy, "There is no audio in \"add\", remove sound_level.");
  dropLevelWithoutAudio(item, "There is no audio in curclip, removed sound_level.");
  return META_OK;
}

// The slices are rebuilt after the release so that none refers to a released item.
int32_t smiDeleteEditItemOverTargetEditItem(_IdxEditList *edl, uint32_t begin, uint64_t tracks, uint32_t clipBegin,
                                            uint32_t clipEnd) {
  if (!edl || !edl->table) return META_INVALIDARG;
  const uint64_t end = rangeEnd(begin, clipBegin, clipEnd);
  for (_SmiEditItem *item = edl->table->head; item;) {
    // Read before the release, after which the item can no longer be asked for its successor.
    _SmiEditItem *following = item->next;
    // Releases an item that lies wholly in the range and whose tracks are all edited. One with
    // kept tracks is passed over, so the split by track has to come first.
    if (item->begin.frame >= begin && frameEnd(item) <= end && editedShare(item, tracks) == 0) {
      if (idxsmi::releaseWithReferer(edl, item) != META_OK) {
        frameEditErr("smiFreeEditItem error", __LINE__);
        break;
      }
    }
    item = following;
  }
  return idxsmi::sortAndSlice(edl) == META_OK ? META_OK : META_FAIL;
}

// Relies on slices that match the chain, which smiDeleteEditItemOverTargetEditItem has just
// rebuilt in both edits that call this. The trims made here put the slices out of date again until
// finishEdit.
int32_t smiGetEditItemForTimesliceFromSliceInfo(_IdxEditList *edl, uint32_t begin, uint64_t tracks,
                                                uint32_t clipBegin, uint32_t clipEnd) {
  if (!edl || !edl->table) return META_INVALIDARG;
  const uint64_t end = rangeEnd(begin, clipBegin, clipEnd);
  // Items crossing the range start are cut there (split when they reach past its end).
  for (bool again = true; again;) {
    again = false;
    const _SmiSlice *slice = sliceAt(edl, begin);
    for (int32_t i = 0; slice && i < slice->edit_item_num && !again; ++i) {
      _SmiEditItem *item = slice->edit_item[i];
      // An item that begins exactly at the range start does not cross it and is left to the second
      // step.
      if (smiCompareAudiomap(tracks, item) >= 2 || item->begin.frame >= begin) continue;
      if (frameEnd(item) <= end) {
        // An item from 100 to 150 with a range starting at 130 loses 20 frames, from its duration
        // and its clip end alike, and then ends at 130.
        const uint32_t cut = static_cast<uint32_t>(frameEnd(item) - begin);
        item->duration -= cut;
        item->clip_end.frame -= cut;
      } else {
        // Cut at the start, the item leaves a second part that begins there and still passes the
        // range end; the second step trims that part.
        const int32_t r = smiSeparateEditItemByFrame(edl, item, begin, 0);
        if (r != META_OK) {
          frameEditErr("smiSeparateEditItemByFrame error", __LINE__);
          return stepFailure(r);
        }
        if (idxsmi::sortAndSlice(edl) != META_OK) return META_FAIL;
        // The rebuild makes the slice pointer stale, so the lookup starts over. The part just cut
        // now ends at begin and is not found again, which ends the loop.
        again = true;
      }
    }
  }
  // Items crossing the range end lose their head up to it.
  if (const _SmiSlice *slice = sliceAt(edl, end)) {
    // The slice containing the end frame holds the items that continue past the range, since end
    // itself is outside it.
    for (int32_t i = 0; i < slice->edit_item_num; ++i) {
      _SmiEditItem *item = slice->edit_item[i];
      if (smiCompareAudiomap(tracks, item) >= 2 || item->begin.frame >= end || frameEnd(item) <= end) continue;
      // Computed before begin and duration change, because frameEnd reads both. With the range
      // ending at 130, an item from 100 to 200 keeps 70 frames, begins at 130 and takes the last
      // 70 frames of its clip range.
      const uint32_t rest = static_cast<uint32_t>(frameEnd(item) - end);
      item->begin.frame = static_cast<uint32_t>(end);
      item->duration = rest;
      item->clip_begin.frame = item->clip_end.frame - rest;
    }
  }
  return META_OK;
}

// Appends a slice without putting an item in it. Rebuilding the slices from the chain would lose
// it, so it has to come after the last rebuild.
int32_t smiAddSliceToEnd(_IdxEditList *edl, int32_t begin, int32_t duration) {
  if (!edl || !edl->table) return META_INVALIDARG;
  _SmiSlice *slice = nullptr;
  if (smiAllocSlice(&edl->table->slice, metaLLGetSize(&edl->table->slice), &slice) != META_OK) {
    frameEditErr("smiAllocSlice error META_OUTOFMEMORY", __LINE__);
    return META_OUTOFMEMORY;
  }
  slice->begin = begin;
  slice->duration = duration;
  frameEditTrace("smiAddSliceToEnd", __LINE__, "** slice num %d",
                 static_cast<unsigned>(metaLLGetSize(&edl->table->slice)));
  return META_OK;
}

int32_t smiAdjustTailSlice(_IdxEditList *edl, uint32_t begin, uint32_t clipBegin, uint32_t clipEnd) {
  if (!edl || !edl->table) return META_FAIL;
  if (idxsmi::sortAndSlice(edl) != META_OK) return META_FAIL;
  edl->duration = idxsmi::sliceTotal(edl->table);
  const uint64_t end = rangeEnd(begin, clipBegin, clipEnd);
  // Needed when an empty range reaches past the last item: slices totalling 100 frames and a range
  // end of 150 get an empty slice of 50 frames at 100.
  if (static_cast<uint64_t>(edl->duration) < end) {
    const int32_t r =
        smiAddSliceToEnd(edl, edl->duration, static_cast<int32_t>(end - static_cast<uint64_t>(edl->duration)));
    if (r != META_OK) return r;
    // Summed again so that the duration includes the appended slice.
    edl->duration = idxsmi::sliceTotal(edl->table);
  }
  edl->table->type = 1;
  return META_OK;
}

int32_t smiMoveEditItemByFrame(void) { return META_OK; }
int32_t smiTrimEditItemByFrame(void) { return META_OK; }

int32_t smiDltEditItemByFrame(_IdxEditList *edl, uint64_t outTracks, uint32_t begin, uint32_t end, void *, void *) {
  const uint64_t tracks = expandOutTracks(outTracks);
  smiPrintInputParameterDlt(begin, end, tracks, edl ? edl->ch : 0);
  if (!edl) {
    frameEditErr("error", __LINE__);
    return META_INVALIDARG;
  }
  uint64_t in = 0;
  // Begin and end stand in for the clip range, so begin >= end is refused here; with no source and
  // no map there is nothing to adjust.
  const int32_t checked = smiCommonInputCheckForEditFunc(nullptr, tracks, &in, nullptr, begin, end);
  if (checked != META_OK) {
    frameEditErr("smiCommonInputCheckForEditFunc error", __LINE__);
    return checked;
  }
  if (!edl->table) return META_FAIL;
  _SmiEditItemTable *table = edl->table;
  // The order matters: after the split by track the release finds wholly edited items, and it
  // rebuilds the slices that the trimming then looks up.
  int32_t r = separateReachingByTrack(edl, begin, tracks);
  if (r == META_OK) r = smiDeleteEditItemOverTargetEditItem(edl, begin, tracks, begin, end);
  if (r == META_OK) r = smiGetEditItemForTimesliceFromSliceInfo(edl, begin, tracks, begin, end);
  if (r != META_OK) return stepFailure(r);
  if (table->head) {
    idxSmiEditItemSinkSort(table, idxCmpEditItem, idxExchangeEditItem);
    (void)idxMergeEditItems(edl);
    for (_SmiEditItem *item = table->head; item; item = item->next) {
      // Closes the gap on the edited tracks: after deleting 100 to 130, an item at 150 moves to
      // 120 and one trimmed to begin at 130 moves to 100. Kept tracks were split off before and do
      // not move. The begin is at least end, so the subtraction cannot wrap.
      if (item->begin.frame >= end && smiCompareAudiomap(tracks, item) < 2) item->begin.frame -= end - begin;
    }
  }
  return finishEdit(edl);
}

int32_t smiInsEditItemByFrame(_IdxEditList *edl, uint32_t begin, uint64_t outTracks, _SmiEditItem *source,
                              uint32_t clipBegin, uint32_t clipEnd, uint64_t inTracks, uint8_t *audiomap) {
  PreparedEdit edit;
  const int32_t prepared = prepareEdit(edl, begin, outTracks, source, clipBegin, clipEnd, inTracks, audiomap, edit);
  if (prepared != META_OK) return prepared;
  const uint64_t tracks = edit.tracks;
  const uint32_t length = clipEnd - clipBegin;
  _SmiEditItemTable *table = edl->table;
  // The items that the slice at the insertion point held before the splits by track.
  _SmiEditItem *atBegin[10] = {};
  int32_t atBeginNum = 0;
  if (const _SmiSlice *slice = sliceAt(edl, begin)) {
    atBeginNum = slice->edit_item_num;
    // Copies ten entries whatever edit_item_num says, so the slice's array must hold at least ten.
    std::memcpy(atBegin, slice->edit_item, sizeof atBegin);
  }
  // The remembered pointers stay useful: a split by track leaves the edited tracks in the original
  // item, which is the one to be cut at begin.
  const int32_t separated = separateReachingByTrack(edl, begin, tracks);
  if (separated != META_OK) return stepFailure(separated);
  for (int32_t i = 0; i < atBeginNum; ++i) {
    _SmiEditItem *item = atBegin[i];
    // An item that begins exactly at the insertion point needs no cut; it is moved as a whole
    // below.
    if (smiCompareAudiomap(tracks, item) < 2 && item->begin.frame != begin && frameEnd(item) > begin) {
      const int32_t r = smiSeparateEditItemByFrame(edl, item, begin, 0);
      if (r != META_OK) {
        frameEditErr("smiSeparateEditItemByFrame error", __LINE__);
        return stepFailure(r);
      }
    }
  }
  idxSmiEditItemSinkSort(table, idxCmpEditItem, idxExchangeEditItem);
  for (_SmiEditItem *item = table->head; item; item = item->next) {
    // Opens the gap: inserting 30 frames at 100 moves the part cut off at 100 to 130. This runs
    // before the new item is added, which would otherwise be moved as well.
    if (item->begin.frame >= begin && smiCompareAudiomap(tracks, item) < 2) item->begin.frame += length;
  }
  (void)idxMergeEditItems(edl);
  const int32_t added = addPrepared(edl, source, edit);
  if (added != META_OK) return added;
  if (finishEdit(edl) != META_OK) return META_FAIL;
  // An empty range at the end has no item to represent it, so its length is kept as a trailing
  // slice. That comes after finishEdit, whose rebuild would discard the slice.
  return source ? META_OK : smiAdjustTailSlice(edl, begin, clipBegin, clipEnd);
}

int32_t smiOverlayEditItemByFrame(_IdxEditList *edl, int32_t begin, uint64_t outTracks, _SmiEditItem *source,
                                  uint32_t clipBegin, uint32_t clipEnd, uint64_t inTracks, uint8_t *audiomap) {
  // Refused before the cast below, which would turn a negative begin into a very large frame.
  if (begin < 0) {
    frameEditErr("error", __LINE__);
    return META_INVALIDARG;
  }
  const uint32_t from = static_cast<uint32_t>(begin);
  PreparedEdit edit;
  const int32_t prepared = prepareEdit(edl, from, outTracks, source, clipBegin, clipEnd, inTracks, audiomap, edit);
  if (prepared != META_OK) return prepared;
  const uint64_t tracks = edit.tracks;
  const uint64_t end = rangeEnd(from, clipBegin, clipEnd);
  // Items with edited and kept tracks are cut at the range's edges, and their pieces inside the
  // range split by track. A split item is looked at again: it now ends at the cut.
  for (_SmiEditItem *item = edl->table->head; item;) {
    const int32_t share = editedShare(item, tracks);
    const uint64_t itemEnd = frameEnd(item);
    int32_t r = META_OK;
    // Overlaying 100 to 130 on an item from 50 to 200 with both edited and kept tracks first cuts
    // at 100. The part from 100 to 200 then meets the next branch and is cut at 130, and the piece
    // between is split by track.
    if (share == 1 && item->begin.frame < from && itemEnd > end) {
      r = smiSeparateEditItemByFrame(edl, item, from, 1);
    } else if (share == 1 && item->begin.frame == from && itemEnd > end) {
      r = smiSeparateEditItemByFrame(edl, item, static_cast<uint32_t>(end), 1);
    } else {
      // An item without duration would fall through the usual overlap test at the edges, so it has
      // its own: after the range start, up to and including the end.
      const bool overlaps = item->duration == 0 ? item->begin.frame > from && item->begin.frame <= end
                                                : item->begin.frame < end && itemEnd > from;
      // An item crossing a single edge in a way not caught above is split by track over its full
      // length; the part outside the range is saved later, when its edited half is trimmed.
      if (share == 1 && overlaps) r = smiSeparateEditItemByTrack(edl, item, smiGetOutputTrack(item) & tracks);
      if (r != META_OK) {
        frameEditErr("smiSeparateEditItemByTrack error", __LINE__);
        return stepFailure(r);
      }
      // After a split by track this reaches the kept half, which shares no track with the edit and
      // is passed over.
      item = item->next;
    }
    if (r != META_OK) {
      frameEditErr("smiSeparateEditItemByFrame error", __LINE__);
      return stepFailure(r);
    }
  }
  // Clears the range before the new item goes in: covered items are released, then those crossing
  // an edge are trimmed using the slices just rebuilt. Had the new item been added earlier, it
  // would be released too.
  int32_t r = smiDeleteEditItemOverTargetEditItem(edl, from, tracks, clipBegin, clipEnd);
  if (r == META_OK) r = smiGetEditItemForTimesliceFromSliceInfo(edl, from, tracks, clipBegin, clipEnd);
  if (r != META_OK) return stepFailure(r);
  if (edl->table->head) {
    idxSmiEditItemSinkSort(edl->table, idxCmpEditItem, idxExchangeEditItem);
    (void)idxMergeEditItems(edl);
  }
  const int32_t added = addPrepared(edl, source, edit);
  if (added != META_OK) return added;
  if (finishEdit(edl) != META_OK) return META_FAIL;
  // As with an insert, an empty range past the last item is kept as a trailing slice.
  return source ? META_OK : smiAdjustTailSlice(edl, from, clipBegin, clipEnd);
}

}  // extern "C"
