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

#ifdef __cplusplus
}
#endif
