// Recording facade: prepares a non-real-time metadata record for change-point detection and runs
// the detector over a host's ring-buffer pages.
#pragma once

#include <stdint.h>

#include "mehf/xds_meta_init.h"
#include "nrt/nrt_em.h"
#include "nrt/nrt_meta.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _MerecChgPointParam {
  _NrtMeta *nrtptr;
  _NrtRingBuffPage *ring_buffer;
  int32_t ubit_mode;    // 1: keep the typical user bits of the page's last frame
  int32_t duration;     // clip duration in frames so far
  _MetaBool is_end;     // the recording's last page
  int32_t frame_limit;  // frames in the page, 1-60
  _MetaBool tc_insert;  // the page belongs to a time-code insert recording
} _MerecChgPointParam;

// nrtInitUmidKlvArea's result; a negative one is logged.
int32_t merecAsInitDtctChgPoint(uint32_t seq_id, _NrtMeta *nrt, int32_t limit);
// nrtDtctChgPoint with the fields of param (-30002 for a null param).
int32_t merecAsDtctChgPointNrt(uint32_t seq_id, const _MerecChgPointParam *param);

// Fresh UMID tables (and a KLV table when there is none) and the detector state of a recording
// with the change limit: the allocation's result, -30002 for a null record or a negative limit.
int32_t nrtInitUmidKlvArea(_NrtMeta *nrt, int32_t limit);
// One ring-buffer page through the detector; the last page closes the recording, inserts the
// recording-start mark and thins the tables (deletions reported as -30202 or -30204 when the page
// itself gave 0).
int32_t nrtDtctChgPoint(uint32_t seq_id, _NrtMeta *nrt, int32_t duration, _MetaBool is_end, _NrtRingBuffPage *page,
                        _MetaBool tc_insert, int32_t ubit_mode, int32_t frame_limit);
// Closes a recording that stopped without a last page: 0 when already closed; the end step's first
// failure; else the thinning result (deletions reported as -30202 or -30204).
int32_t nrtFinalizeChgPoint(_NrtMeta *nrt, _MetaBool tc_insert);

#ifdef __cplusplus
}
#endif
