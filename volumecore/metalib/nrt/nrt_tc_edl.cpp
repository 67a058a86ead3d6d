// A record with a continuous LTC for an edit list.
#include <cstring>

#include "nrt/nrt_edit.h"
#include "nrt/nrt_tc_calc.h"

// Builds a new record of the given length whose LTC runs on from one start value. On success the
// record in *out belongs to the caller; if the LTC step fails it is freed and *out is cleared,
// while a date that can't be set is ignored.
extern "C" int32_t nrtCreateNrtForEdl(const unsigned char *umid, uint32_t duration, uint32_t ltc, uint32_t base,
                                      _NrtMeta **out, const struct tm *date_time, int32_t zone_minutes) {
  if (!umid || !out || duration == 0 || metaIsValidFps(static_cast<int32_t>(base)) != META_BOOL_TRUE)
    return META_INVALIDARG;
  const int32_t allocated = nrtAllocNrtMeta(out);
  if (allocated != META_OK) return allocated;
  _NrtMeta *nrt = *out;
  std::memcpy(nrt->target_material.umidRef, umid, sizeof nrt->target_material.umidRef);
  nrt->duration = duration;
  (void)nrtSetCreDate(nrt, date_time, zone_minutes);
  nrt->ltc_table.tcfps = base;
  const int32_t written = nrtSetNrtLtcChg(nrt, duration, ltc, base);
  if (written != META_OK) {
    nrtFreeNrtMeta(nrt);
    *out = nullptr;
    return written;
  }
  return META_OK;
}
