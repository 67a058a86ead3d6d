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
int32_t edlGetVideoResolution(_SmiEditItem *item);
int32_t edlIsVideoResolutionMixed(_SmiEditItem *item1, _SmiEditItem *item2);
int32_t edlIsEdlVideoResolutionMixed(_IdxEditList *edl, _SmiEditItem *item);

#ifdef __cplusplus
}
#endif
