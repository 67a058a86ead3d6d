// Whether a frame rate keeps its frame counts as 720p frame pairs.
#pragma once

#include <stdint.h>

#include "metalib/meta_enum.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { META_FRAME_PAIR = -30202 };

// META_FRAME_PAIR for 50p and 59.94p (counts are paired), 0 for the other rates 2..13, -30002 (logged
// "invld par.") for any other value.
int32_t idxIsExec720pEncodeFps(_MetaFps fps);

#ifdef __cplusplus
}
#endif
