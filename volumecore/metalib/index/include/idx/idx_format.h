/* The index library's recording-format switches: process-wide values, 2 on and 1 off. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Zorv 1920x1080 intra codec allowed; starts off (1). */
extern int32_t idx_format_zorv_intra_enable;
/* Zorv 1280x720 intra codec allowed; starts off (1). */
extern int32_t idx_format_zorv_intra_720_enable;

/* Set the switch to mode (1 off, 2 on); any other value logs "invld par." and keeps it. */
void idxEnableZorvRec(uint32_t mode);
void idxEnableZorv720Rec(uint32_t mode);

#ifdef __cplusplus
}
#endif
