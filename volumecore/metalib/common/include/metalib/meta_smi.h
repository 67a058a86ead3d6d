// Audio maps and frame-pair durations of the index and edit-item records.
#pragma once

#include <stdint.h>

#include "metalib/meta_enum.h"
#include "metalib/meta_nrtsmi.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _SmiEditItem;
struct _SmiAudioMaterial;
struct _SmiClipInfo;
struct _IdxEditList;

// Marks the channel(s) of a cast in the item's audio map (channel k stored as k at k - 1); a
// value outside CH1..CH8 and the pairs changes nothing.
void metaSetAudioMap(_MetaCast cast, struct _SmiEditItem *item);
// The audio material of the item's clip information assigned to "CH<n+1>" (track_dst n + 2), or
// null.
struct _SmiAudioMaterial *metaGetSmiAudio(const struct _SmiEditItem *item, int32_t n);
// Durations in frames: frame-pair counts doubled; 0 (reported) for null.
uint32_t metaGetEditListDuration(const struct _IdxEditList *edl);
uint32_t metaGetClipInfoDuration(const struct _SmiClipInfo *clip);
uint32_t metaGetSmiTimeFrameWFps(const _SmiTime *time, _MetaFps fps);
// An item's duration, doubled for a 50p or 59.94p clip; 0 (reported) without clip information.
uint32_t metaGetEditItemDuration(const struct _SmiEditItem *item);
// A time's frame, doubled for the time types 6 to 8.
uint32_t metaGetSmiTimeFrame(const _SmiTime *time);

// Output tracks of an item: bits 0-7 for the mapped output channels, plus its bits 0x200 and 0x800.
uint64_t smiGetOutputTrack(const struct _SmiEditItem *item);
// Ten-character texts of output tracks ("V1234    R"): each in a static buffer of its own that
// the next call of the same function overwrites, so not thread-safe.
const char *smiGetOutputTrackBit(const struct _SmiEditItem *item);
const char *smiGetOutputTrackBit2(uint64_t tracks);
// Positions 1-8 only; "NULL" for null.
const char *smiGetOutputAudioTrackBit(const uint8_t *channels);

#ifdef __cplusplus
}
#endif
