// The LTC table and duration of an edit list's own non-real-time metadata, rebuilt from the edit
// list; the items' begin points then follow the new table.
#pragma once

#include <stdint.h>

#include "nrt/nrt_meta.h"

struct _IdxEditList;
struct _MpfMaterial;

#ifdef __cplusplus
extern "C" {
#endif

// set_start 0 keeps the first entry's time code as the start of a one-item edit list; otherwise it
// starts at 0, or at the drop-frame flag alone for a drop-frame rate unless start_zero is set.
// 0; -30002 for null; -30001 when the table or the begin points cannot be made.
int32_t nrtChgEdlNrtLtcAndDuration(struct _IdxEditList *edl, _NrtMeta *nrt, int32_t set_start, int32_t start_zero);
int32_t nrtMpfChgEdlNrtLtcAndDuration(struct _MpfMaterial *edit, _NrtMeta *nrt, int32_t set_start,
                                      int32_t start_zero);

#ifdef __cplusplus
}
#endif
