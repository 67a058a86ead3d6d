/* Edit-list operations: slices, time types and frame pairs, component channels, video resolutions. */
#pragma once

#include <stdint.h>

#include "idx/idx_model.h"
#include "metalib/meta_enum.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _NrtMeta;

int32_t smiGenerateSlice(_IdxEditList *edl);
int32_t smiSetEditListDuration(_IdxEditList *edl);
int32_t smiGetSliceNum(_IdxEditList *edl);
_SmiSlice *smiGetSlice(_IdxEditList *edl, int32_t index);
/* The slice's track of video (0x200), else real-time metadata (0x800), else the lowest audio
 * channel in tracks; null for a null slice or none of these bits. */
_SmiSliceTrack *smiGetSliceTrackInfo(_SmiSlice *slice, uint64_t tracks);
uint32_t smiGetComponentCh(_IdxEditList *edl);
/* The lowest output channel that component items feed, 0 when none. */
int32_t smiGetComponentRefCh(_IdxEditList *edl);
int32_t smiCheckSmiTtype(_SmiEditItemTable *table, int32_t fps);
int32_t smi720pEncodeFrame(_SmiEditItemTable *table, int32_t fps);
int32_t smi720pDecodeFrame(_SmiEditItem **head);
/* Time types from a clip's NRT model: its LTC table's rate and half step, 0 when unusable. */
int32_t smiGetSmiTtype(struct _NrtMeta *nrt);
/* Every item's begin type from the model (paired when the list is), begins laid out as running
 * sums, then the model's UMID and KLV tables dropped; -30001 without a usable type. */
int32_t smiUpdateEditItemBegin(_IdxEditList *edl, struct _NrtMeta *nrt);
/* As smiUpdateEditItemBegin, leaving the begin frames. */
int32_t smiUpdateEditListInfo(_IdxEditList *edl, struct _NrtMeta *nrt);
/* The item takes its whole clip: clip_begin 0 and clip_end the clip's duration in the model's type,
 * else in the type of the clip's rate. */
int32_t smiSetEditItemClipBegin(_SmiEditItem *item, struct _NrtMeta *nrt);
/* Single time values of the paired types 6 to 8 (-30002 for null unless stated). */
int32_t smiChkSmpteFrmCnt(_SmiTime time);                 /* -30005 for an odd paired frame */
int32_t smiTransClipListTimeType(_SmiTime *time);         /* 3, 4, 5 become 6, 7, 8 */
int32_t smiTransClipListFrmCnt(_SmiTime *time);           /* halves a paired frame */
int32_t smiRestoreClipListFrmCnt(_SmiTime *time);         /* doubles a paired frame: 1, else 0 */
int32_t smiTransClipListDur(uint32_t *duration, int32_t time_type);
_MetaFps smiGetClipFps(_SmiEditItem *item);               /* 0 without item or clip */
/* Item-level edits; each ends with the relayout (begins as running sums, slices, duration). */
/* Inserts a copy of source after after (at the front when null): -30002 for a null list or a
 * source without clip information, -30001 without table, -30109 another video resolution,
 * -30107 a rate that may not be mixed in. */
int32_t smiAddEditItem(_IdxEditList *edl, _SmiEditItem *after, _SmiEditItem *source);
int32_t smiCopyEditItem(_SmiEditItem *to, const _SmiEditItem *from);
int32_t smiDltEditItem(_IdxEditList *edl, _SmiEditItem *item);
int32_t smiMoveEditItem(_IdxEditList *edl, _SmiEditItem *item, _SmiEditItem *after);
int32_t smiUpdateEditItem(_IdxEditList *edl, _SmiEditItem *item, uint32_t clip_begin, uint32_t clip_end);
_SmiEditItem *smiGetEditItem(_IdxEditList *edl, int32_t index);
/* Items with any of tracks (0x8000 every item, 0x100 items with audio); -1 without list or table. */
int32_t smiGetEditItemNum(_IdxEditList *edl, uint64_t tracks);
/* 2 when the items are contiguous clip items none of which takes its whole source, else 1; 0
 * without list or table. */
_MetaBool smiCheckCutEdit(_IdxEditList *edl);
/* Sets the level of an item with audio and rebuilds the slices; an item without audio keeps it. */
int32_t smiSetSoundLevel(_IdxEditList *edl, _SmiEditItem *item, int32_t unit, int32_t integer, int32_t decimal);
/* 2 when every item has the default level, 1 when one has not, 0 without list or table. */
_MetaBool smiIsDefaultSoundLevelEditList(_IdxEditList *edl);
/* Debug traces. */
void smiPrintEditItem(const char *label, const _SmiEditItem *item);
void smiPrintInputParameter(uint32_t begin, uint64_t outTracks, uint32_t clipBegin, uint32_t clipEnd);
void smiPrintInputParameterDlt(uint32_t begin, uint32_t end, uint64_t outTracks, int32_t channels);
/* The output channel (1..8) that component items feed, 0 removing them; -30002 for a channel
 * outside 0..8. */
int32_t smiSetComponentCh(_IdxEditList *edl, int32_t channel);
/* Frame-based edits: 2 no shared track, 0 the same tracks, 1 some; -1 for null. */
int32_t smiCompareAudiomap(uint64_t tracks, const _SmiEditItem *item);
int32_t smiSeparateEditItemByFrame(_IdxEditList *edl, _SmiEditItem *item, uint32_t frame, int32_t regenerate);
int32_t smiSeparateEditItemByTrack(_IdxEditList *edl, _SmiEditItem *item, uint64_t tracks);
/* Steps of the frame-based edits. The input check adjusts *inTracks and audiomap to each other,
 * to the source and to outTracks; -30002 for no output track or clipBegin >= clipEnd. */
int32_t smiCommonInputCheckForEditFunc(const _SmiEditItem *source, uint64_t outTracks, uint64_t *inTracks,
                                       uint8_t *audiomap, uint32_t clipBegin, uint32_t clipEnd);
/* 2 (space mode: an empty range) unless a source shares input tracks with its component; 1. */
_MetaBool smiIsSpaceMode(const _SmiEditItem *source, uint64_t inTracks);
/* A detached new item over [clipBegin, clipEnd) of source at begin, released by smiAddNewEditItem. */
int32_t smiAllocateEditItemAreaForAdd(_IdxEditList *edl, _SmiEditItem *source, uint32_t begin, uint32_t clipBegin,
                                      uint32_t clipEnd, uint64_t inTracks, const uint8_t *audiomap,
                                      _SmiEditItem **out);
/* Puts a prepared item into the table (sorted, neighbours merged) and releases it. */
int32_t smiAddNewEditItem(_IdxEditList *edl, _SmiEditItem *prepared);
/* Releases the items wholly inside [begin, begin + clipEnd - clipBegin) whose tracks are all in
 * tracks, then sorts and rebuilds the slices. */
int32_t smiDeleteEditItemOverTargetEditItem(_IdxEditList *edl, uint32_t begin, uint64_t tracks, uint32_t clipBegin,
                                            uint32_t clipEnd);
/* Cuts the items on tracks that cross the range's start or end back to the outside. */
int32_t smiGetEditItemForTimesliceFromSliceInfo(_IdxEditList *edl, uint32_t begin, uint64_t tracks,
                                                uint32_t clipBegin, uint32_t clipEnd);
/* Sorted slices and duration; an edit list shorter than the range's end gets an empty last slice
 * up to it. -30001 without table. */
int32_t smiAdjustTailSlice(_IdxEditList *edl, uint32_t begin, uint32_t clipBegin, uint32_t clipEnd);
int32_t smiAddSliceToEnd(_IdxEditList *edl, int32_t begin, int32_t duration);
/* Deletes [begin, end) on the output tracks and closes the gap; the last two arguments are unused. */
int32_t smiDltEditItemByFrame(_IdxEditList *edl, uint64_t outTracks, uint32_t begin, uint32_t end, void *unused1,
                              void *unused2);
/* Inserts [clipBegin, clipEnd) of source's tracks at begin on the output tracks, moving what
 * follows; without usable source an empty range. */
int32_t smiInsEditItemByFrame(_IdxEditList *edl, uint32_t begin, uint64_t outTracks, _SmiEditItem *source,
                              uint32_t clipBegin, uint32_t clipEnd, uint64_t inTracks, uint8_t *audiomap);
/* Overwrites [begin, begin + clipEnd - clipBegin) on the output tracks with source's tracks,
 * without moving anything; without usable source the range is emptied. -30002 also for a
 * negative begin. */
int32_t smiOverlayEditItemByFrame(_IdxEditList *edl, int32_t begin, uint64_t outTracks, _SmiEditItem *source,
                                  uint32_t clipBegin, uint32_t clipEnd, uint64_t inTracks, uint8_t *audiomap);
/* Exported without effect: 0. */
int32_t smiMoveEditItemByFrame(void);
int32_t smiTrimEditItemByFrame(void);
int32_t edlGetVideoResolution(_SmiEditItem *item);
int32_t edlIsVideoResolutionMixed(_SmiEditItem *item1, _SmiEditItem *item2);
int32_t edlIsEdlVideoResolutionMixed(_IdxEditList *edl, _SmiEditItem *item);

#ifdef __cplusplus
}
#endif
