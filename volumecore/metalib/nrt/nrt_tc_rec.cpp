// LTC and when values of frames while a clip is still being recorded: temporary END entries for
// the latest detected frame.
#include <cstring>

#include "metalib/meta_platform.h"
#include "nrt/nrt_detect.h"
#include "nrt/nrt_tc_calc.h"

namespace {

constexpr const char *kUnit = "nrt_common_func";

}  // namespace

extern "C" {

int32_t nrtCreateTmpLastLtc(_NrtMeta *nrt) {
  if (!nrt) {
    _metacErrWriteLog("nrt is NULL", 0, 0, 0, kUnit, __LINE__);
    return -1;
  }
  _NrtLtcChange *last = nrt->ltc_table.last;
  if (!last) {
    _metacErrWriteLog("last ltc is NULL", 0, 0, 0, kUnit, __LINE__);
    return -1;
  }
  if (last->status == NRT_TIME_END) return 0;
  if (!nrt->frame_info_grp) {
    _metacErrWriteLog("frame info is NULL", 0, 0, 0, kUnit, __LINE__);
    return -1;
  }
  // The detector's state stays as it was: the entry is only lent for a lookup.
  const int32_t status = nrt->ltc_table.cur_status;
  const int32_t written = nrtWriteLTCData(&nrt->frame_info_grp[0], &nrt->ltc_table);
  nrt->ltc_table.cur_status = status;
  // Only an appended entry may be marked and later removed again.
  if (written != META_OK || nrt->ltc_table.last == last) {
    _metacDbgWriteLog("nrtWriteLTCData err", static_cast<unsigned long>(written), 0, 0, 0, 0, kUnit, __LINE__);
    return -1;
  }
  nrt->ltc_table.last->status = NRT_TIME_END;
  return 1;
}

int32_t nrtCalFtc2LtcOfClipInRec(_NrtMeta *nrt, uint32_t frame, uint32_t *ltc, _NrtLtcChange **entry,
                                 _NrtLtcChange **next) {
  if (!nrt) return META_INVALIDARG;
  const int32_t created = nrtCreateTmpLastLtc(nrt);
  if (created < 0) {
    _metacErrWriteLog("cant create tmp last ltc.", static_cast<unsigned long>(created), 0, 0, kUnit, __LINE__);
    return META_FAIL;
  }
  _NrtLtcChange *tmp = created == 1 ? nrt->ltc_table.last : nullptr;
  const int32_t result = nrtCalFtc2LtcOfClip(&nrt->ltc_table, frame, ltc, entry, next);
  if (tmp) {
    // The outputs must not keep the entry that is removed again: its predecessor stands in.
    if (result == META_OK && entry && next) {
      if (*entry == tmp) *entry = tmp->prev;
      if (*next == tmp) *next = *entry;
    }
    nrtDltTmpLastLtc(nrt, created);
  }
  return result;
}

int32_t nrtCreateTmpLastUmidWhen(_NrtMeta *nrt, _NrtWhenChange **prev_last) {
  if (!nrt || !prev_last || !nrt->umid_when || !nrt->umid_when->last) return -1;
  auto *last = static_cast<_NrtWhenChange *>(nrt->umid_when->last);
  *prev_last = last;
  if (last->status == NRT_WHEN_NONE || last->status == NRT_WHEN_END || last->status == NRT_WHEN_OVER) return 0;
  if (!nrt->frame_info_grp) return -1;
  const int32_t status = nrt->umid_when->cur_status;
  const int32_t written = nrtWriteUmidWhenData(&nrt->frame_info_grp[0], nrt->umid_when);
  nrt->umid_when->cur_status = status;
  if (written != META_OK || nrt->umid_when->last == last) {
    _metacDbgWriteLog("nrtWriteUmidWhenData err", static_cast<unsigned long>(written), 0, 0, 0, 0, kUnit, __LINE__);
    return -1;
  }
  static_cast<_NrtWhenChange *>(nrt->umid_when->last)->status = NRT_WHEN_END;
  return 1;
}

}  // extern "C"
