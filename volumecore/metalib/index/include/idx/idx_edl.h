/* Edit-list helpers of the index library: referer maps, rate and codec lists of an edit list, the
 * 720p frame-pair test, channel helpers and sound levels. */
#pragma once

#include <stdint.h>

#include "idx/idx_model.h"
#include "metalib/meta_enum.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { META_FRAME_PAIR = -30202 };
/* idxIsExec720pEncodeFpsList: the list holds paired rates only. */
#define IDX_PAIRED_FPS_LIST (-30100)

/* Referers: valid numbers are 1..99 and 10000..10003. */
_MetaBool isReferIdExist(const _SmiClipInfo *clip, int32_t number);
int32_t setReferIdOn(_SmiClipInfo *clip, int32_t number);
int32_t setReferIdOff(_SmiClipInfo *clip, int32_t number);
int32_t idxAppendIdToReferer(_IdxIndexFile *index, _IdxEditList *edl);
int32_t idxChgRefId(_IdxIndexFile *index, int32_t old_number, int32_t new_number);

/* Edit items. */
int32_t idxCheckIsAllElementBitOn(const _SmiEditItem *item);
int32_t idxGetSubClipMaxAudioCh(const _SmiEditItem *item);
int32_t idxGetEditListCh(int32_t channels);

/* Edit lists. */
int32_t idxAddFpsValToList(_IdxEditList *edl, _MetaFps fps);
int32_t idxSetEdlFpsList(_IdxEditList *edl);
_MetaFps idxGetFpsValFromList(const _IdxEditList *edl);
int32_t idxSetEdlVideoCodecList(_IdxEditList *edl);
/* META_FRAME_PAIR for 50p and 59.94p (counts are paired), 0 for the other rates 2..13, -30002
 * (logged "invld par.") for any other value. */
int32_t idxIsExec720pEncodeFps(_MetaFps fps);
/* -30001 for an invalid entry or an empty list, -30004 for paired rates mixed with others,
 * -30100 when the list holds paired rates only, 0 without them; -30002 for null. */
int32_t idxIsExec720pEncodeFpsList(const _MetaFps *list);

/* Sound level of an edit item. */
int32_t smiSetSoundLevelCore(_SmiEditItem *item, int32_t unit, int32_t integer, int32_t decimal);
_MetaBool smiIsDefaultSoundLevel(const _SmiSoundLevel *level);

#ifdef __cplusplus
}
#endif
