// nrtParseNrtMeta: one parse of an M01.XML document under the work buffer and a recovery frame.
#include "nrt/nrt_parse.h"

#include <metalib/meta_platform.h>
#include <metaxml/ParseRun.h>

#include "nrt_builder.h"

namespace {

// Runs one XML parse through metaRunParse, supplying the callbacks that allocate the record,
// attach it to the builder, translate the outcome and free the record. The caller's err block
// links these steps: it is zeroed at allocation, handed to the builder, and its err_no is read
// back by mapResult.
constexpr int kOk = 0;
constexpr int kFail = -30001;
constexpr int kInvalidArg = -30002;
constexpr int kOutOfMemory = META_OUTOFMEMORY;
constexpr int kWarning = -30004;
constexpr int kEquipLimit = -30005;
constexpr int kNewerVersion = -30006;

// The result of the kept finding; *drop tells whether the finding leaves no record.
int mapResult(int err, bool stopped, bool newer, bool *drop) {
  *drop = false;
  if (err == 0) return kOk;
  // Tested before stopped, so these two findings leave drop false even when the builder stopped.
  if (err == META_E_UKNWN_NS || err == META_E_EQUIP_LMT_DATA) return kEquipLimit;
  if (err == META_E_UPPER_VER) {
    *drop = stopped;
    return kNewerVersion;
  }
  if (err == META_E_MEMOVER) {
    *drop = true;
    return kOutOfMemory;
  }
  // Reached only by codes not matched above: a stop turns them into -30001 and drops the record.
  if (stopped) {
    *drop = true;
    return kFail;
  }
  // With newer set, unknown content gives -30006 instead of -30004; the record is kept either way.
  if (err == META_E_EXST_UKNWN_ELM || err == META_E_EXST_UKNWN_ATTR || err == META_E_INVLD_ELM_N) {
    return newer ? kNewerVersion : kWarning;
  }
  return kWarning;
}

}  // namespace

extern "C" int nrtParseNrtMeta(const char *text, int length, _NrtMeta **out, int limit, _XmlParserHandler *handle,
                               _NrtErrInfo *err) {
  if (text == nullptr || out == nullptr || limit < 0 || handle == nullptr || err == nullptr) {
    return kInvalidArg;
  }
  return metaRunParse<NrtMetaBuilder>(
      "ParseNrtMeta xmlEntryWorkBuf error", text, length, out, handle,
      [&](_NrtMeta **model) {
        // Cleared before allocating, so even a failed allocation leaves no finding from an earlier
        // call.
        err->line = 0;
        err->err_no = 0;
        err->reserved = 0;
        if (nrtAllocNrtMeta(model) == 0 && *model != nullptr) return true;
        *model = nullptr;
        return false;
      },
      [&](NrtMetaBuilder &builder, _NrtMeta *model, Locator **locator) {
        builder.SetData(model, limit, err, locator);
        return true;
      },
      [&](NrtMetaBuilder &builder, bool *drop) {
        return mapResult(static_cast<int>(err->err_no), builder.stopped(), builder.newerVersion(), drop);
      },
      [](_NrtMeta *model) { nrtFreeNrtMeta(model); });
}
