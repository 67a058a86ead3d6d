// The ring-buffer driver of change-point detection: one page of frames per call, the KLV packets
// and essence-mark requests of the page, and the end of a recording.
#include <cstring>

#include "metalib/meta_platform.h"
#include "metalib/xmllib_debuglog.h"
#include "nrt/nrt_detect.h"
#include "nrt/nrt_em.h"
#include "nrt/nrt_klv_rec.h"

namespace {

constexpr const char *kUnit = "nrt_ltcchgpnt";

const char *boolText(_MetaBool value) { return value == META_BOOL_TRUE ? "TRUE " : "FALSE"; }

// Needs a non-null nrt. A missing KLV table counts as detection being off, so callers need no
// separate check.
bool klvDetection(const _NrtMeta *nrt) { return nrt->klv_pack && nrt->klv_pack->klv_detect == META_BOOL_TRUE; }

// Keeps the earliest failure of each slot: once a slot holds an error, later ones for the same
// slot are dropped, so an error on frame 3 is not hidden by another on frame 40.
void putFirstFailure(int32_t *slots, int32_t slot, int32_t result) {
  if (result != META_OK && slots[slot] == META_OK) slots[slot] = result;
}

// Offers a frame's packet to the KLV table and keeps the essence-mark counts of an appended entry.
int32_t tryKlvPacket(_NrtMeta *nrt, const _NrtFrameInfo *frame, int32_t index) {
  _NrtChgTable *klv = nrt->klv_pack;
  // The tail is read before the call because a changed tail pointer afterwards is the only sign
  // used here that an entry was appended; the result code does not tell.
  auto *last = static_cast<_NrtKlvChange *>(klv->last);
  const int32_t result = nrtTryKLVPacket(frame->frame_count, frame->klv, klv, index);
  auto *added = static_cast<_NrtKlvChange *>(klv->last);
  if (added != last) nrtUpdateNumOfEmInfo(nrt, last, added);
  return result;
}

// First page of a recording: work areas, the recording-start mark, first-frame values and the
// initial UMID entries.
int32_t startRecording(_NrtMeta *nrt, _NrtRingBuffPage *page, _MetaBool isRecStartInsert) {
  if (nrtAllocNrtKlvChgStatus(nrt->klv_pack) != META_OK) {
    _metacErrWriteLog("nrtAllocNrtKlvChgStatus Err", 0, 0, 0, kUnit, __LINE__);
    return META_OUTOFMEMORY;
  }
  if (nrtAllocNrtFrameInfoGrp(nrt) != META_OK) {
    _metacErrWriteLog("nrtAllocNrtFrameInfoGrp Err", 0, 0, 0, kUnit, __LINE__);
    return META_OUTOFMEMORY;
  }
  // Entry 0 exists because nrtDetectChangePoint has already refused a frame_limit of 0.
  _NrtFrameInfo *first = &page->entry[0].frame_info;
  // The recording-start mark has to go in before the first frame is copied into the group below,
  // so that the copy is taken from the marked frame.
  if (isRecStartInsert == META_BOOL_TRUE && klvDetection(nrt)) {
    nrtCreateIntEMforRingBuffer(nullptr, first->klv, META_EM_REC_START);
  }
  // Other time-code bases end the recording's start here. The accepted value later serves as the
  // frame interval between UMID WHERE checks.
  const uint32_t base = nrt->ltc_table.tcfps;
  if (base != 24 && base != 25 && base != 30) {
    _metacErrWriteLog("fps_of_page err", base, 0, 0, kUnit, __LINE__);
    return META_INVALID_TCFPS;
  }
  // Slot 0 holds the previous frame and slot 2 the frame last used for a WHERE check; both begin
  // as frame 0. Slot 1 is filled by the page loop.
  nrt->frame_info_grp[0] = *first;
  nrt->frame_info_grp[2] = *first;
  nrtSetNrtFirstFrameValue(nrt, first->frame_count);
  const int32_t result = nrtInitUmidData(first, nrt);
  if (result != META_OK) {
    _metacErrWriteLog("nrtInitUmidData err", static_cast<unsigned long>(result), 0, 0, kUnit, __LINE__);
  }
  return result;
}

}  // namespace

// A recording counts as not yet started while the LTC status is 0; a null nrt gives false.
_MetaBool nrtIsStartRec(const _NrtMeta *nrt) {
  return nrt && nrt->ltc_table.cur_status == 0 ? META_BOOL_TRUE : META_BOOL_FALSE;
}

int32_t nrtInitKlvChangeStatus(_NrtMeta *nrt, int32_t limit) {
  if (!nrt) {
    _metacErrWriteLog("nrtptr null", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  // Having no KLV table is a valid setup, so there is nothing to reset and the call succeeds.
  if (!nrt->klv_pack) return META_OK;
  nrt->klv_pack->base_frame = 0;
  nrtKLVPacketStateInit(nrt->klv_pack);
  return nrtSetChageLimitforKLV(nrt, limit);
}

// Failures are reported through slots only; the return value is META_OK even when pointers are
// missing. A failed merge is recorded but does not stop the packet check that follows.
int32_t nrtDtctKlvChgPoint(_NrtMeta *nrt, _NrtRingBuffPage *page, uint32_t frame_limit, int32_t *slots) {
  if (!nrt || !page || !slots || !nrt->klv_pack || !nrt->frame_info_grp) return META_OK;
  const int32_t merged = nrtMergeIntExtEMforRB(static_cast<int32_t>(frame_limit), page);
  if (merged != META_OK) {
    OutputDebugMessageLib(kUnit, __func__, __LINE__, "nrtMergeIntExtEMforRB is not OK");
    putFirstFailure(slots, NRT_DTCT_SLOT_EM_MERGE, merged);
  }
  // Frame 0 is offered here because the page loop starts at frame 1 on the first page. This relies
  // on the LTC status still being 0 after startRecording.
  if (nrtIsStartRec(nrt) == META_BOOL_TRUE) {
    const int32_t result = tryKlvPacket(nrt, &nrt->frame_info_grp[0], 0);
    if (result != META_OK) {
      OutputDebugMessageLib(kUnit, __func__, __LINE__, "nrtTryKLVPacket is not OK");
      putFirstFailure(slots, NRT_DTCT_SLOT_KLV, result);
    }
  }
  return META_OK;
}

// Closes the open LTC and WHEN entries from the last frame, then drops empty tables, then resets
// and frees the work areas. Write failures go into slots without an early return, so the reset and
// freeing still take place.
int32_t nrtDtctChgPointPost(_NrtMeta *nrt, int32_t *slots) {
  if (!nrt || !slots || !nrt->frame_info_grp) {
    _metacErrWriteLog("invalid arg.", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  const _NrtFrameInfo *last = &nrt->frame_info_grp[0];
  nrt->ltc_table.cur_status = NRT_TIME_END;
  int32_t result = nrtWriteLTCData(last, &nrt->ltc_table);
  if (result != META_OK) {
    OutputDebugMessageLib(kUnit, __func__, __LINE__, "nrtWriteLTCData err");
    putFirstFailure(slots, NRT_DTCT_SLOT_LTC, result);
  }
  _NrtChgTable *when = nrt->umid_when;
  // A WHEN table already marked as over gets no closing entry. Otherwise the length byte of the
  // last frame's UMID decides: an extended UMID closes with END, any other with NONE.
  if (when && when->cur_status != NRT_WHEN_OVER) {
    when->cur_status = last->umid[12] == NRT_UMID_LEN_EXTENDED ? NRT_WHEN_END : NRT_WHEN_NONE;
    result = nrtWriteUmidWhenData(last, when);
    if (result != META_OK) {
      OutputDebugMessageLib(kUnit, __func__, __LINE__, "nrtWriteUmidWhenData err");
      putFirstFailure(slots, NRT_DTCT_SLOT_UMID, result);
    }
  }
  if (nrtDelEmptyChgTbls(nrt) != META_OK) putFirstFailure(slots, NRT_DTCT_SLOT_CLEANUP, META_FAIL);
  // Keeps the key frame inside the recording: with a duration of 100, key frame 100 becomes 99 and
  // 40 stays; with a duration of 0 it becomes 0.
  if (nrt->keyframe && nrt->duration <= *nrt->keyframe) *nrt->keyframe = nrt->duration ? nrt->duration - 1 : 0;
  // Ready for the next recording.
  nrtInitLtcChangeStatus(nrt, NRT_CHG_LIMIT_NONE);
  nrtInitUmidChangeStatus(nrt, NRT_CHG_LIMIT_NONE);
  nrtInitKlvChangeStatus(nrt, NRT_CHG_LIMIT_NONE);
  if (nrt->klv_pack) nrtFreeNrtKlvChgStatus(nrt->klv_pack);
  // The last-frame pointer used above points into this group, so nothing may read it from here on.
  nrtFreeNrtFrameInfoGrp(nrt);
  return META_OK;
}

int32_t nrtDetectChangePoint(_NrtMeta *nrt, _NrtRingBuffPage *page, uint32_t frame_limit,
                             _MetaBool isRecStartInsert, _MetaBool is_end) {
  OutputArgumentLogLib(kUnit, __func__, __LINE__,
                       "nrtptr :%p  NrtRingBuffer :%p  frame_limit :%2d  isRecStartInsert :%s  is_end : %s",
                       static_cast<void *>(nrt), static_cast<void *>(page), static_cast<int>(frame_limit),
                       boolText(isRecStartInsert), boolText(is_end));
  // A page holds at most 60 frames.
  if (!nrt || !page || frame_limit == 0 || frame_limit > NRT_RING_BUFF_ENTRY_NUM) {
    _metacErrWriteLog("invalid arg.", frame_limit, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  // The KLV table is required even when KLV detection is switched off.
  if (!nrt->umid_who || !nrt->klv_pack) {
    _metacErrWriteLog("invalid arg.", reinterpret_cast<unsigned long>(nrt->umid_who),
                      reinterpret_cast<unsigned long>(nrt->klv_pack), 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  // The zero fill has to equal META_OK, since that value marks a slot as free of failures.
  int32_t slots[NRT_DTCT_SLOT_NUM] = {};
  // Taken once up front, because the LTC status it depends on can change while the page is
  // processed.
  const bool firstPage = nrtIsStartRec(nrt) == META_BOOL_TRUE;
  if (firstPage) {
    const int32_t result = startRecording(nrt, page, isRecStartInsert);
    if (result != META_OK) {
      _metacErrWriteLog("nrtDtctChgPointPre Err", 0, 0, 0, kUnit, __LINE__);
      return result;
    }
  }
  // Later pages depend on the group left by the first page, whose slot 0 still holds the last
  // frame of the page before.
  if (!nrt->frame_info_grp) {
    _metacErrWriteLog("frameinfo is null.", 0, 0, 0, kUnit, __LINE__);
    return META_FAIL;
  }
  const bool klvOn = klvDetection(nrt);
  if (klvOn) nrtDtctKlvChgPoint(nrt, page, frame_limit, slots);
  _NrtFrameInfo *group = nrt->frame_info_grp;
  const uint32_t base = nrt->ltc_table.tcfps;
  // On the first page frame 0 is already in the group, so comparison starts with frame 1. On later
  // pages frame 0 is compared with the previous page's last frame.
  for (uint32_t i = firstPage ? 1 : 0; i < frame_limit; ++i) {
    group[1] = page->entry[i].frame_info;
    // A gap, such as 119 followed by 121, is only logged; the frame is still checked like any
    // other.
    if (group[1].frame_count != group[0].frame_count + 1) {
      _metacDbgMonPrintf(kUnit, __LINE__,
                         "nrtDtctChgPoint : framecount is not increment!! frame[%u]=%u -> frame[%u]=%u : "
                         "cur_tc=[%02x %02x %02x %02x]\n",
                         i - 1, group[0].frame_count, i, group[1].frame_count, group[0].ltc[3], group[0].ltc[2],
                         group[0].ltc[1], group[0].ltc[0]);
    }
    int32_t result = META_OK;
    // Once the LTC table is over, only its own check is skipped; UMID and KLV checks go on.
    if (nrt->ltc_table.cur_status != NRT_TIME_OVER) {
      result = nrtChkLTCPro(&group[0], &group[1], base, &nrt->ltc_table);
      if (result != META_OK) {
        OutputDebugMessageLib(kUnit, __func__, __LINE__, "nrtChkLTCPro err");
        putFirstFailure(slots, NRT_DTCT_SLOT_LTC, result);
      }
    }
    result = nrtTryUmidPro(&group[0], &group[1], nrt);
    if (result != META_OK) {
      OutputDebugMessageLib(kUnit, __func__, __LINE__, "nrtTryUmidPro err");
      putFirstFailure(slots, NRT_DTCT_SLOT_UMID, result);
    }
    const uint32_t whereFirst = nrt->umid_where ? nrt->umid_where->base_frame : 0;
    // WHERE is checked once per base frames, counted from the table's first frame: with base 25
    // and first frame 10, at 35 and 60. The zero test guards the modulo on later pages, where
    // startRecording does not validate the base.
    if (base != 0 && (group[1].frame_count - whereFirst) % base == 0) {
      result = nrtTryUmidWherePro(&group[2], &group[1], nrt->umid_where);
      if (result != META_OK) {
        OutputDebugMessageLib(kUnit, __func__, __LINE__, "nrtTryUmidWherePro err");
        putFirstFailure(slots, NRT_DTCT_SLOT_UMID, result);
      }
      // Moves only at these intervals, and even after a failed check, so the next comparison spans
      // one interval rather than one frame.
      group[2] = group[1];
    }
    if (klvOn) {
      result = tryKlvPacket(nrt, &group[1], static_cast<int32_t>(i));
      if (result != META_OK) {
        OutputDebugMessageLib(kUnit, __func__, __LINE__, "nrtTryKLVPacket err");
        putFirstFailure(slots, NRT_DTCT_SLOT_KLV, result);
      }
    }
    // The swap makes the current frame the previous one. After the loop slot 0 therefore holds the
    // page's last frame, which both the next page and nrtDtctChgPointPost read.
    const _NrtFrameInfo held = group[0];
    group[0] = group[1];
    group[1] = held;
  }
  // Must follow the loop, as it frees the frame group. Its return value reports only bad
  // arguments; other failures are already in slots.
  if (is_end == META_BOOL_TRUE) {
    putFirstFailure(slots, NRT_DTCT_SLOT_CLEANUP, nrtDtctChgPointPost(nrt, slots));
  }
  int32_t result = META_OK;
  // The lowest-numbered failed slot decides the result, not the failure that happened first in
  // time.
  for (const int32_t slot : slots) {
    if (slot != META_OK) {
      result = slot;
      break;
    }
  }
  OutputDebugMessageLib(kUnit, __func__, __LINE__, "returnvalue :%d", static_cast<int>(result));
  return result;
}
