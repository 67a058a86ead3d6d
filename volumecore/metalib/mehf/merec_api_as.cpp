// Recording facade over the change-point detector.
#include "mehf/merec_api_as.h"

#include "metalib/meta_platform.h"

namespace {
constexpr const char *kUnit = "merec_api_as";
}

extern "C" {

int32_t merecAsInit(void) { return 0; }
int32_t merecAsFinish(void) { return 0; }

// Only negative results are logged; zero and positive ones go back to the caller without a trace.
int32_t merecAsInitDtctChgPoint(uint32_t seq_id, _NrtMeta *nrt, int32_t limit) {
  const int32_t r = nrtInitUmidKlvArea(nrt, limit);
  if (r < 0) {
    (void)_metacErrWriteLog("merecAsInitDtctChgPoint() sew_id: result:", seq_id,
                            static_cast<unsigned long>(static_cast<uint32_t>(r)), 0, kUnit, __LINE__);
  }
  return r;
}

// Unpacks the parameter block into the detector's argument list. The null test must come first
// because each field is read through param.
int32_t merecAsDtctChgPointNrt(uint32_t seq_id, const _MerecChgPointParam *param) {
  if (!param) return META_INVALIDARG;
  const int32_t r = nrtDtctChgPoint(seq_id, param->nrtptr, param->duration, param->is_end, param->ring_buffer,
                                    param->tc_insert, param->ubit_mode, param->frame_limit);
  // A failure here goes to the debug log, whereas the initialisation above uses the error log. The
  // result is returned unchanged either way.
  if (r < 0) {
    (void)_metacDbgWriteLog("merecAsDtctChgPointNrt() seq_id: result:", seq_id,
                            static_cast<unsigned long>(static_cast<uint32_t>(r)), 0, 0, 0, kUnit, __LINE__);
  }
  return r;
}

}  // extern "C"
