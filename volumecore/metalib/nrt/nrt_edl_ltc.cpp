// The LTC table and duration of an edit list's own non-real-time metadata, rebuilt from the edit
// list of the volume index or from an edit-list material of a media profile.
#include <metalib/meta_platform.h>
#include <metalib/meta_time.h>

#include "disc/mpf.h"
#include "idx/idx_edl.h"
#include "idx/idx_model.h"
#include "idx/idx_smiedit.h"
#include "nrt/nrt_edl_ltc.h"
#include "nrt/nrt_meta.h"
#include "nrt/nrt_tc_calc.h"

namespace {

constexpr uint32_t kEdlLtcDropFrame = 0x40000000u;  // bit 30 of an LTC word

// What the two edit-list forms give the rebuild.
struct EdlLtcSource {
  int32_t items;       // number of items
  _MetaFps itemFps;    // frame rate of the single item
  uint32_t duration;   // duration of the edit list
  _MetaFps listFps;    // first frame rate of the edit list
};

// The start time code of the new table; false when the model has no first entry to read.
bool edlLtcStart(_NrtMeta *nrt, const EdlLtcSource &src, int32_t setStart, int32_t startZero, uint32_t *start) {
  _NrtLtcChgTable &table = nrt->ltc_table;
  if (src.items == 0) {
    if (!table.ltc) return false;
    table.ltc->tc = 0;
    *start = 0;
    return true;
  }
  if (src.items == 1) {
    table.tcfps = static_cast<uint32_t>(metaGetNrtTcFps(src.itemFps));
    table.half_step = metaGetNrtHalfStep(src.itemFps);
    table.pair_codable = META_BOOL_TRUE;
    if (setStart != 0) {
      *start = startZero == 0 && metaIsDfFps(src.itemFps) == META_BOOL_TRUE ? kEdlLtcDropFrame : 0;
      return true;
    }
  }
  // The first entry's time code stays the start; a model without one cannot give it.
  if (!table.ltc) return false;
  *start = table.ltc->tc;
  return true;
}

template <class List, class Update>
int32_t edlLtcRebuild(List *list, _NrtMeta *nrt, const EdlLtcSource &src, int32_t setStart, int32_t startZero,
                      Update update) {
  uint32_t start = 0;
  if (!edlLtcStart(nrt, src, setStart, startZero, &start)) {
    _metacErrWriteLog("no ltc entry.", 0, 0, 0, __FILE__, __LINE__);
    return META_FAIL;
  }
  (void)nrtFreeAllLtcChg(nrt);
  nrt->ltc_table.pair_codable = META_BOOL_TRUE;
  nrt->duration = src.duration;
  const uint32_t base = static_cast<uint32_t>(metaGetNrtTcFps(src.listFps));
  if (nrtSetNrtLtcChg(nrt, src.duration != 0 ? src.duration : 1, start, base) != META_OK ||
      update(list, nrt) != META_OK) {
    _metacErrWriteLog("set ltc table failed.", 0, 0, 0, __FILE__, __LINE__);
    return META_FAIL;
  }
  return META_OK;
}

}  // namespace

extern "C" int32_t nrtChgEdlNrtLtcAndDuration(_IdxEditList *edl, _NrtMeta *nrt, int32_t setStart,
                                              int32_t startZero) {
  if (!edl || !nrt) return META_INVALIDARG;
  EdlLtcSource src{0, 0, static_cast<uint32_t>(edl->duration), idxGetFpsValFromList(edl)};
  const _SmiEditItem *first = edl->table ? edl->table->head : nullptr;
  if (first) {
    src.items = first->next ? 2 : 1;
    // An item without clip information has no frame rate of its own.
    if (src.items == 1 && !first->clip) return META_FAIL;
    if (src.items == 1) src.itemFps = first->clip->fps;
  }
  return edlLtcRebuild(edl, nrt, src, setStart, startZero, smiUpdateEditItemBegin);
}

extern "C" int32_t nrtMpfChgEdlNrtLtcAndDuration(_MpfMaterial *edit, _NrtMeta *nrt, int32_t setStart,
                                                 int32_t startZero) {
  if (!edit || !nrt) return META_INVALIDARG;
  const int32_t count = mpfGetEditItemNum(edit);
  EdlLtcSource src{count > 1 ? 2 : count, 0, mpfGetMaterialDur(edit), mpfGetFpsValFromList(edit)};
  if (count == 1) {
    const _MpfEditItem *item = mpfGetEditItem(edit, 0);
    if (!item) return META_FAIL;
    src.itemFps = mpfGetMaterialFps(item->material ? item->material : edit, 0);
  }
  return edlLtcRebuild(edit, nrt, src, setStart, startZero, mpfUpdateEditItemBegin);
}
