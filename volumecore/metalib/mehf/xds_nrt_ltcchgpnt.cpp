// Ring-buffer driver of the change-point detector: one page per call, and the close of a
// recording that stopped without its last page.
#include "mehf/merec_api_as.h"
#include "metalib/meta_platform.h"
#include "nrt/nrt_del_chg.h"
#include "nrt/nrt_detect.h"
#include "nrt/nrt_edit.h"

namespace {

constexpr const char *kUnit = "xds_nrt_ltcchgpnt";

// Goes through uint32_t first so that a negative code is not sign-extended where unsigned long has
// 64 bits: -1 is logged as 0xFFFFFFFF, not as sixteen F digits.
unsigned long word(int32_t value) { return static_cast<unsigned long>(static_cast<uint32_t>(value)); }

void errLog(const char *text, unsigned long a, unsigned long b, int line) {
  (void)_metacErrWriteLog(text, a, b, 0, kUnit, line);
}
void dbgLog(const char *text, unsigned long a, int line) { (void)_metacDbgWriteLog(text, a, 0, 0, 0, 0, kUnit, line); }

_NrtFrameInfo *pageFrame(_NrtRingBuffPage *page, int32_t index) { return &page->entry[index].frame_info; }

// Recording-start mark and thinning at the end of a recording: the thinning result, deletions
// (-30202, -30204) included.
int32_t closeTables(_NrtMeta *nrt) {
  (void)nrtInputRecStart(nrt);
  const int32_t thinned = nrtDelExcessChgPoint(nrt, NRT_DEL_CHG_LIMIT);
  // Both deletion codes get their own log text, yet they are still returned as they are, so a
  // caller sees a value other than META_OK after a thinning that removed entries.
  if (thinned == META_CHGPOINT_DELETED || thinned == META_EM_DELETED) {
    dbgLog("ltcchgpnt:nrtDelExec", word(thinned), __LINE__);
  } else if (thinned != META_OK) {
    dbgLog("nrtDelExcessChgPoint err", word(thinned), __LINE__);
  }
  return thinned;
}

}  // namespace

extern "C" {

int32_t nrtInitUmidKlvArea(_NrtMeta *nrt, int32_t limit) {
  if (!nrt) {
    errLog("parameter Error", 0, 0, __LINE__);
    return META_INVALIDARG;
  }
  if (limit < 0) {
    errLog("parameter Error max_cout:", word(limit), 0, __LINE__);
    return META_INVALIDARG;
  }
  // The three status resets run whatever this returns; the caller learns only the allocation's
  // result.
  const int32_t allocated = nrtAllocUmidKlvArea(nrt);
  (void)nrtInitLtcChangeStatus(nrt, limit);
  (void)nrtInitUmidChangeStatus(nrt, limit);
  (void)nrtInitKlvChangeStatus(nrt, limit);
  return allocated;
}

int32_t nrtDtctChgPoint(uint32_t seq_id, _NrtMeta *nrt, int32_t duration, _MetaBool is_end, _NrtRingBuffPage *page,
                        _MetaBool tc_insert, int32_t ubit_mode, int32_t frame_limit) {
  if (!nrt || !page) {
    errLog("parameter Error seq_id:", seq_id, 0, __LINE__);
    return META_INVALIDARG;
  }
  // The limit is a count of frames, and the last frame is read at frame_limit - 1, so 0 would
  // index before the page. With a limit of 1 the first and last frames are the same entry.
  if (frame_limit < 1 || frame_limit > NRT_RING_BUFF_ENTRY_NUM) {
    errLog("parameter Error seq_id: frame: ", seq_id, word(frame_limit), __LINE__);
    return META_INVALIDARG;
  }
  const bool insert = tc_insert == META_BOOL_TRUE;
  // The first frame is saved before detection runs, and only while nrtIsStartRec still reports a
  // start.
  if (insert && nrtIsStartRec(nrt) == META_BOOL_TRUE) {
    const int32_t saved = nrtSaveframeDataforTcInsert(nrt, pageFrame(page, 0), 1);
    if (saved != META_OK) {
      errLog("Error seq_id: Error:", seq_id, word(saved), __LINE__);
      return META_FAIL;
    }
  }
  // Kept in the record because nrtFinalizeChgPoint has no duration argument and decides from this
  // field whether to thin.
  nrt->duration = static_cast<uint32_t>(duration);
  dbgLog("duration :", word(duration), __LINE__);
  // A failure here does not end the call: the later steps still run, and the result is carried in
  // r.
  int32_t r = nrtDetectChangePoint(nrt, page, static_cast<uint32_t>(frame_limit),
                                   insert ? META_BOOL_FALSE : META_BOOL_TRUE, is_end);
  _NrtFrameInfo *last = pageFrame(page, frame_limit - 1);
  if (ubit_mode == 1) {
    const int32_t ubit = nrtCreateTypicalUbit(nrt, last->ltc);
    if (ubit != META_OK) {
      errLog("Error seq_id: Error:", seq_id, word(ubit), __LINE__);
      // Replaces whatever detection returned, so this error wins over an earlier one.
      r = ubit;
    }
  }
  if (insert) {
    const int32_t saved = nrtSaveframeDataforTcInsert(nrt, last, 2);
    if (saved != META_OK) {
      errLog("Error seq_id: Error:", seq_id, word(saved), __LINE__);
      return META_FAIL;
    }
  }
  if (is_end != META_BOOL_TRUE) return r;
  // Thinning needs a duration of at least 2 and no insert. Its result, deletion codes included, is
  // passed on only when nothing failed before.
  if (!insert && duration >= 2) {
    const int32_t thinned = closeTables(nrt);
    if (r == META_OK) r = thinned;
  }
  const int32_t counted = nrtSetNumOfEm(nrt);
  if (counted != META_OK) dbgLog("nrtSetNumOfEm err", word(counted), __LINE__);
  return r;
}

int32_t nrtFinalizeChgPoint(_NrtMeta *nrt, _MetaBool tc_insert) {
  if (!nrt) return META_INVALIDARG;
  // An end mark on the last entry means the table is already closed, so the call changes nothing.
  if (nrt->ltc_table.last && nrt->ltc_table.last->status == NRT_TIME_END) return META_OK;
  int32_t slots[NRT_DTCT_SLOT_NUM] = {};
  const int32_t post = nrtDtctChgPointPost(nrt, slots);
  // The overall result comes first, then the slots in order; the first one that is not META_OK is
  // returned.
  int32_t failed = post;
  for (int32_t slot : slots) {
    if (failed == META_OK && slot != META_OK) failed = slot;
  }
  if (failed != META_OK) {
    errLog("Error: ", word(failed), 0, __LINE__);
    return failed;
  }
  // Same condition as at the last page in nrtDtctChgPoint: a duration of 1 is left alone, 2 is
  // thinned.
  if (tc_insert == META_BOOL_TRUE || nrt->duration <= 1) return META_OK;
  return closeTables(nrt);
}

}  // extern "C"
