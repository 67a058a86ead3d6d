// KLV packets while recording: one decision per frame between SPOT, START, NONE and OVER.
#include "nrt/nrt_klv_rec.h"

#include <cstring>

#include "metalib/meta_nrtsmi.h"
#include "metalib/meta_platform.h"
#include "metalib/xmllib_debuglog.h"
#include "nrt/nrt_em.h"
#include "nrt_internal.h"

namespace {

constexpr const char *kUnit = "nrt_klv_packet";

// The packet's length-value in short form ([M][value]), or null when the packet is invalid: a
// short length 1-127, or a long form whose leading length bytes are all 0, whose last length
// byte is 1-127 and whose length bytes and value fit the value area.
const unsigned char *shortForm(const unsigned char *packet) {
  if (!packet) return nullptr;
  const unsigned char *length = packet + 16;
  const uint32_t first = length[0];
  if (first >= 1 && first <= 0x7f) return length;
  if (first <= 0x80) return nullptr;
  const uint32_t n = first & 0x7fu;
  if (n >= NRT_KLV_VALUE_MAX) return nullptr;
  for (uint32_t i = 1; i < n; ++i) {
    if (length[i] != 0) return nullptr;
  }
  const uint32_t m = length[n];
  if (m < 1 || m > 0x7f || n + m > NRT_KLV_VALUE_MAX) return nullptr;
  return length + n;
}

}  // namespace

extern "C" {

int32_t nrtTryKLVPacket(uint32_t frame, const unsigned char *packet, _NrtChgTable *klv, int32_t slot) {
  if (!klv) {
    _metacErrWriteLog("par err", 0, 0, 0, kUnit, __LINE__);
    return META_NOTABLE;
  }
  if (slot < 0 || slot >= NRT_KLV_SLOT_MAX) {
    _metacErrWriteLog("par err", static_cast<unsigned long>(slot), 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  const int32_t encoding = packet ? nrtCheckKlvKey(packet) : 0;
  uint32_t kind = encoding == 1 || encoding == 2 ? nrtGetEnumValue(packet + 16) : 0;
  if (klv->cur_status == NRT_KLV_OVER) {
    if (kind == META_EM_SHOT_MARK1 || kind == META_EM_SHOT_MARK2) {
      _metacDbgWriteLog("EMCancel:META_OVER", kind, 0, 0, 0, 0, kUnit, __LINE__);
      return META_OVER;
    }
    return META_OK;
  }
  static const unsigned char kNoneKey[16] = {};
  static const unsigned char kNoneValue[2] = {1, 0};
  const unsigned char *key = packet;
  const unsigned char *len_val = shortForm(packet);
  const bool at_limit = klv->size == static_cast<uint32_t>(klv->change_limit) - 1;
  int32_t status = 0;
  if (len_val) {
    status = at_limit ? NRT_KLV_OVER : NRT_KLV_SPOT;
  } else {
    if (klv->cur_status != NRT_KLV_START) return META_OK;
    status = at_limit ? NRT_KLV_OVER : NRT_KLV_NONE;
    key = kNoneKey;
    len_val = kNoneValue;
    kind = 0;  // the zero packet recorded in its place is no mark
  }
  klv->cur_status = status;
  const uint32_t length = len_val[0];
  if (status == NRT_KLV_SPOT) {
    _NrtKlvChgStatus *saved = klv->klv_chg_status;
    if (!saved) {
      _metacErrWriteLog("param error", frame, 0, 0, kUnit, __LINE__);
    } else {
      ++saved->saved_frame;
      auto *last = static_cast<_NrtKlvChange *>(klv->last);
      if (last && saved->saved_frame == frame && std::memcmp(saved->saved_key, key, 16) == 0 &&
          static_cast<uint32_t>(saved->saved_len) == length && std::memcmp(saved->saved_value, len_val + 1, length) == 0) {
        last->status = NRT_KLV_START;
        klv->cur_status = NRT_KLV_START;
        return META_OK;
      }
      saved->saved_frame = frame;
      std::memcpy(saved->saved_key, key, 16);
      saved->saved_len = static_cast<int8_t>(length);
      std::memset(saved->saved_value, 0, sizeof saved->saved_value);
      std::memcpy(saved->saved_value, len_val + 1, length);
    }
  }
  // The value is allocated before its entry is appended: where the value cannot be had, no entry
  // without a value is left at the end of the table (same codes and log lines either way).
  auto *value = static_cast<unsigned char *>(nrtZalloc(length + 3));
  if (!value) {
    _metacErrWriteLog("error META_NOAREAFOUND", frame, 0, 0, kUnit, __LINE__);
    return META_NOTABLE;
  }
  _NrtKlvChange *entry = nullptr;
  const int32_t allocated = nrtAllocKlvChg(klv, static_cast<_NrtKlvChange *>(klv->last), &entry);
  if (allocated != META_OK) {
    _metacErrWriteLog("nrtAllocKlvChg error", static_cast<unsigned long>(allocated), 0, 0, kUnit, __LINE__);
    nrtMemFree(value);
    return allocated;
  }
  std::memcpy(value, len_val, length + 1);
  entry->frameCount = frame - klv->base_frame;
  entry->status = status;
  entry->len_val = value;
  std::memcpy(entry->key, key, 16);
  entry->em_kind = kind;
  return META_OK;
}

void nrtKLVPacketStateInit(_NrtChgTable *klv) {
  if (!klv) {
    _metacErrWriteLog("param err", 0, 0, 0, kUnit, __LINE__);
    return;
  }
  klv->cur_status = 0;
  if (klv->klv_chg_status) {
    klv->klv_chg_status->saved_frame = NRT_KLV_SAVED_FRAME_RESET;
    OutputDebugMessageLib(kUnit, __func__, __LINE__, "nrt_Saved_frame = %u   %u   %u", NRT_KLV_SAVED_FRAME_RESET,
                          NRT_KLV_SAVED_FRAME_RESET + 1, 0u);
  }
}

int32_t nrtSetChageLimitforKLV(_NrtMeta *nrt, int32_t limit) {
  if (!nrt || !nrt->klv_pack) {
    _metacErrWriteLog("param err", 0, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  nrt->klv_pack->change_limit = limit;
  return META_OK;
}

}  // extern "C"
