/* The index library's recording-format switches (process-wide values, 2 on and 1 off), the
 * recording-format checks of an index and its 720p frame pairing. */
#pragma once

#include <stdint.h>

#include "idx/idx_model.h"

#ifdef __cplusplus
extern "C" {
#endif

extern int32_t idx_Format_Chk_Enable;             /* the checks run at all; starts on */
extern int32_t idx_Format_SD_Enable;              /* SD codecs allowed; starts on */
extern int32_t idx_Format_720P_Enable;            /* 720-line codecs, 50p and 59.94p; starts on */
extern int32_t idx_24p_Option_Enable;             /* 23.98p allowed; starts on */
extern int32_t idx_Format_Mix_Enable;             /* kept and reported only; starts on */
extern int32_t idx_format_zorv_intra_enable;      /* Zorv 1920x1080 intra codec; starts off */
extern int32_t idx_format_zorv_intra_720_enable;  /* Zorv 1280x720 intra codec; starts off */

/* Set the switch to mode (1 off, 2 on); any other value logs "invld par." and keeps it. */
void idxSetupFormatCheck(uint32_t mode);
void idxEnableSDOption(uint32_t mode);
void idxEnable720pOption(uint32_t mode);
void idxEnable24pOption(uint32_t mode);
void idxEnableMixRec(uint32_t mode);
void idxEnableZorvRec(uint32_t mode);
void idxEnableZorv720Rec(uint32_t mode);
int32_t idxGetFormatCheckStatus(void);
int32_t idxGetSDOptionStatus(void);
int32_t idxGet720pOptionStatus(void);
int32_t idxGet24pOptionStatus(void);
int32_t idxGetMixRecStatus(void);
int32_t idxGetZorvRecStatus(void);
int32_t idxGetZorv720RecStatus(void);
/* Every switch back to its initial value (the switches are process-wide: for tests and tools). */
void idxResetFormatSwitches(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Checks: 0 accepted; -30001 refused (the entry's playable becomes 1); -30002 bad argument; -30004
 * some of several refused; -30006 unknown codec or a codec whose switch is off; -30109 may not be
 * mixed with the reference. */
int32_t idxChkClipCmnValidity(_SmiEditItem *clip);
int32_t idxCheckClipFormat(_SmiEditItem *clip, const _SmiEditItem *reference);
int32_t idxCheckAllClipFormat(_IdxIndexFile *index);
int32_t idxCheckEditListFormat(const _IdxEditList *edl);
int32_t idxCheckAllEditListFormat(const _IdxIndexFile *index);
int32_t idxCheckComponentFormat(_SmiEditItem *component, const _SmiEditItem *reference);
int32_t idxCheckAllComponentFormat(_IdxIndexFile *index);
int32_t idxChkFpsMixed(_MetaFps fps, _MetaFps reference);
int32_t idxCheckDiscFormat(_IdxIndexFile *index);
int32_t idxCheckVideoCodec(_MetaVideoCodec codec);
int32_t idxCheckClipWritable(_SmiEditItem *clip, _IdxIndexFile *index);
/* Halves the frame counts of 50p and 59.94p clips, edit lists and components: 0; -30005 (nothing
 * changed in the failing table) for an odd count or an invalid rate; -30001 for an edit list with
 * an invalid rate list; -30002 for null. */
int32_t idx720pEncodeFrame(_IdxIndexFile *index);
/* Doubles them again, components included: 0; -30001 for an invalid rate; -30002 for null. */
int32_t idx720pDecodeFrame(_IdxIndexFile *index);

#ifdef __cplusplus
}
#endif
