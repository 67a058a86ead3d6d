/* Edit-list operations: slices, time types and frame pairs, component channels, video resolutions. */
#pragma once

#include <stdint.h>

#include "idx/idx_model.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t smiGenerateSlice(_IdxEditList *edl);
int32_t smiSetEditListDuration(_IdxEditList *edl);
int32_t smiGetSliceNum(_IdxEditList *edl);
_SmiSlice *smiGetSlice(_IdxEditList *edl, int32_t index);
uint32_t smiGetComponentCh(_IdxEditList *edl);
int32_t smiCheckSmiTtype(_SmiEditItemTable *table, int32_t fps);
int32_t smi720pEncodeFrame(_SmiEditItemTable *table, int32_t fps);
int32_t smi720pDecodeFrame(_SmiEditItem **head);
/* The time type of the metadata's stored LTC table (2 to 8), 0 when it has none. */
_SmiTtype smiGetSmiTtype(struct _NrtMeta *nrt);
/* Every item's begin: that type (frame pairs when enc720p is 1) at the running sum of durations;
 * then the metadata's UMID and KLV tables are dropped. -30002 null, -30001 no time type. */
int32_t smiUpdateEditItemBegin(_IdxEditList *edl, struct _NrtMeta *nrt);
/* Item-level edits; each ends with the relayout (begins as running sums, slices, duration). */
int32_t smiCopyEditItem(_SmiEditItem *to, const _SmiEditItem *from);
int32_t smiDltEditItem(_IdxEditList *edl, _SmiEditItem *item);
int32_t smiMoveEditItem(_IdxEditList *edl, _SmiEditItem *item, _SmiEditItem *after);
int32_t smiUpdateEditItem(_IdxEditList *edl, _SmiEditItem *item, uint32_t clip_begin, uint32_t clip_end);
_SmiEditItem *smiGetEditItem(_IdxEditList *edl, int32_t index);
/* The output channel (1..8) that component items feed, 0 removing them; -30002 for a channel
 * outside 0..8. */
int32_t smiSetComponentCh(_IdxEditList *edl, int32_t channel);
/* Frame-based edits: 2 no shared track, 0 the same tracks, 1 some; -1 for null. */
int32_t smiCompareAudiomap(uint64_t tracks, const _SmiEditItem *item);
int32_t smiSeparateEditItemByFrame(_IdxEditList *edl, _SmiEditItem *item, uint32_t frame, int32_t regenerate);
int32_t smiSeparateEditItemByTrack(_IdxEditList *edl, _SmiEditItem *item, uint64_t tracks);
/* Deletes [begin, end) on the output tracks and closes the gap; the last two arguments are unused. */
int32_t smiDltEditItemByFrame(_IdxEditList *edl, uint64_t outTracks, uint32_t begin, uint32_t end, void *unused1,
                              void *unused2);
/* Inserts [clipBegin, clipEnd) of source's tracks at begin on the output tracks, moving what
 * follows; without usable source an empty range. */
int32_t smiInsEditItemByFrame(_IdxEditList *edl, uint32_t begin, uint64_t outTracks, _SmiEditItem *source,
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
