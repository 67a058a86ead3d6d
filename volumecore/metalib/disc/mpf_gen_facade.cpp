// File facade of the media profile generated from the volume index.
#include <OSKOCOREAPI/OSKOMXFUtil.h>
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>
#include <metalib/meta_time.h>

#include <vector>

#include "mpf_gen_source.h"

namespace {

// Builds the media profile text from a volume index by gathering the clock and the machine
// identifier and handing both to idxmpfSrlzMediaPro. The exported entry reads the current time and
// the EUI-64, then calls the At variant, which does the conversions, the call and the logging. The
// text and its length go into the caller's buffers, and the result code is returned as it came.
constexpr const char *kGenFacadeUnit = "meps_api_as";
constexpr size_t kGenEuiSize = 8;

}  // namespace

int32_t mepsAsSrlzMediaProFromIdxAt(uint32_t seq_id, const _IdxIndexFile *index, const _DmtDiscMeta *discMeta,
                                    char *buf, int32_t size, int32_t *length, _MetaBool useAlias,
                                    const char *systemKind, _MpfMediaKind mediaKind, _MetaBool noProxy, time_t now,
                                    const uint8_t eui64[8]) {
  struct tm local {};
  struct tm utc {};
  int32_t result = META_FAIL;
  if (metaLocaltime(&local, &now) == 0 && metaGmtime(&utc, &now) == 0) {
    // Two characters for each identifier byte plus the terminator: 2 * 8 + 1 = 17.
    char systemId[2 * kGenEuiSize + 1];
    meta_ubtostrx(eui64, kGenEuiSize, systemId);
    result = idxmpfSrlzMediaPro(buf, size, index, discMeta, length, &local, useAlias, systemId, systemKind,
                                metaCnvTZmin(&utc, &local), mediaKind, noProxy);
  }
  if (result != META_OK) {
    (void)_metacErrWriteLog("rc:  seq_id:", static_cast<unsigned long>(static_cast<uint32_t>(result)),
                            static_cast<unsigned long>(seq_id), 0, kGenFacadeUnit, __LINE__);
  }
  return result;
}

extern "C" int32_t mepsAsSrlzMediaProFromIdx(uint32_t seq_id, const _IdxIndexFile *index, const _DmtDiscMeta *discMeta,
                                             char *buf, int32_t size, int32_t *length, _MetaBool useAlias,
                                             const char *systemKind, _MpfMediaKind mediaKind, _MetaBool noProxy) {
  std::vector<unsigned char> eui = OSKOCORE::GetEUI64Address();
  // The At variant takes exactly eight bytes, so a shorter address is padded with zeros and a
  // longer one is cut.
  eui.resize(kGenEuiSize);
  return mepsAsSrlzMediaProFromIdxAt(seq_id, index, discMeta, buf, size, length, useAlias, systemKind, mediaKind,
                                     noProxy, time(nullptr), eui.data());
}
