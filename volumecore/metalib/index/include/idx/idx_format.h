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
