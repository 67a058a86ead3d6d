// Change-point thinning: at most one change point a second of the clip (10,800 at most) per
// table, three more in the KLV packet table.
#pragma once

#include <stdint.h>

#include "nrt/nrt_meta.h"
#include "nrt/nrt_result.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NRT_CHG_POINT_MAX 10800
#define NRT_DEL_CHG_LIMIT 11100  // the limit every caller passes

// 0 nothing deleted; -30202 LTC or UMID change points deleted; -30204 KLV entries deleted;
// -30001, -30002 failures.
int32_t nrtDelExcessChgPoint(_NrtMeta *nrt, uint32_t limit);
int32_t nrtDelLTCChgPoint(_NrtMeta *nrt, uint32_t n, uint32_t duration);

#ifdef __cplusplus
}
#endif
