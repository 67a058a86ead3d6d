// Time types and begin points of an edit list's items from its non-real-time metadata.
#include "idx/idx_smiedit.h"
#include "metalib/meta_platform.h"
#include "nrt/nrt_meta.h"

namespace {

constexpr const char *kNrtBeginUnit = "smi_nrt_begin";
constexpr uint32_t kNrtBeginDropFrame = 0x40000000u;  // bit 30 of an LTC word

}  // namespace

// Maps the table's rate, drop-frame bit and half_step flag to a time type from 2 to 8, with 0 for
// an unusable table or rate. A tcfps of 30 with the drop bit set and half_step on gives 5 + 3 = 8;
// 24 ignores half_step.
extern "C" _SmiTtype smiGetSmiTtype(_NrtMeta *nrt) {
  if (!nrt || !nrt->ltc_table.ltc || nrt->ltc_table.stored_form != META_BOOL_TRUE) return 0;
  const int32_t pairs = nrt->ltc_table.half_step == META_BOOL_TRUE ? 3 : 0;
  switch (nrt->ltc_table.tcfps) {
    case 24:
      return 2;
    case 25:
      return 3 + pairs;
    case 30:
      return ((nrt->ltc_table.ltc->tc & kNrtBeginDropFrame) ? 5 : 4) + pairs;
    default:
      return 0;
  }
}

extern "C" int32_t smiUpdateEditItemBegin(_IdxEditList *edl, _NrtMeta *nrt) {
  if (!edl || !nrt) {
    _metacErrWriteLog("par err.", 0, 0, 0, kNrtBeginUnit, __LINE__);
    return META_INVALIDARG;
  }
  _SmiTtype type = smiGetSmiTtype(nrt);
  if (type == 0) {
    _metacErrWriteLog("smiGetSmiTtype error", 0, 0, 0, kNrtBeginUnit, __LINE__);
    return META_FAIL;
  }
  // The range test leaves type 2 alone and stops a type already raised by half_step from being
  // raised twice.
  if (edl->enc720p == 1 && type >= 3 && type <= 5) type += 3;
  uint32_t begin = 0;
  for (_SmiEditItem *item = edl->table ? edl->table->head : nullptr; item; item = item->next) {
    item->begin.type = type;
    // Items are laid end to end: durations 100 and 50 give begins 0 and 100.
    item->begin.frame = begin;
    begin += item->duration;
  }
  const int32_t dropped = nrtDltUmidKlvTable(nrt);
  return dropped == META_OK || dropped == -30202 ? META_OK : META_FAIL;
}
