// Synthetic recorded frames and a recording run in the clip writer's calling order.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "metalib_testing/MetaTestEnvironment.h"
#include "nrt/nrt_detect.h"
#include "nrt/nrt_klv_rec.h"
#include "nrt/nrt_meta.h"

namespace nrt_detect_testing {

using Entries = std::vector<std::pair<uint32_t, int32_t>>;  // {frameCount, status}

inline unsigned char bcd(uint32_t value) { return static_cast<unsigned char>((value / 10) << 4 | (value % 10)); }

// LTC of a non-drop absolute frame number at the base; flag bits ORed into bytes 0 and 3.
inline void setLtc(_NrtFrameInfo &frame, uint32_t absolute, uint32_t base, unsigned char flags0 = 0,
                   unsigned char flags3 = 0) {
  const uint32_t seconds = absolute / base;
  frame.ltc[0] = bcd(absolute % base) | flags0;
  frame.ltc[1] = bcd(seconds % 60);
  frame.ltc[2] = bcd(seconds / 60 % 60);
  frame.ltc[3] = bcd(seconds / 3600 % 24) | flags3;
}

// 8 BCD digits, least significant pair first.
inline void putBcd(unsigned char *dst, uint32_t value) {
  for (int i = 0; i < 4; ++i, value /= 100) dst[i] = bcd(value % 100);
}

inline void setBasicUmid(_NrtFrameInfo &frame, unsigned char seed) {
  for (int i = 0; i < 32; ++i) frame.umid[i] = static_cast<unsigned char>(seed + i);
  frame.umid[12] = NRT_UMID_LEN_BASIC;
}

inline void setWhen(unsigned char *when, uint32_t rate, uint32_t count, uint32_t day) {
  const uint32_t word = count << 6 | rate;
  for (int i = 0; i < 4; ++i) when[i] = static_cast<unsigned char>(word >> (8 * i));
  when[4] = bcd(day % 100);
  when[5] = bcd(day / 100 % 100);
  when[6] = bcd(day / 10000);
  when[7] = 0x89;
}

// Extended UMID with a source pack: when at rate 4 (25 fps), position and a fixed who part.
inline void setExtendedUmid(_NrtFrameInfo &frame, unsigned char seed, uint32_t count, uint32_t day = 58849,
                            uint32_t latitude = 3540000, uint32_t longitude = 13970000, uint32_t altitude = 100) {
  setBasicUmid(frame, seed);
  frame.umid[12] = NRT_UMID_LEN_EXTENDED;
  setWhen(frame.umid + 32, 4, count, day);
  putBcd(frame.umid + 40, altitude);
  putBcd(frame.umid + 44, longitude);
  putBcd(frame.umid + 48, latitude);
  std::memset(frame.umid + 52, 0x5A, 12);
}

// Frames first..first+count-1 with a steadily running LTC from start_ltc.
inline std::vector<_NrtFrameInfo> steadyClip(uint32_t count, uint32_t base, uint32_t start_ltc = 0,
                                             uint32_t first = 0) {
  std::vector<_NrtFrameInfo> frames(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::memset(&frames[i], 0, sizeof frames[i]);
    frames[i].frame_count = first + i;
    setLtc(frames[i], start_ltc + i, base);
  }
  return frames;
}

// A record prepared for detection (tables allocated, statuses reset, limit set).
inline _NrtMeta *newRecordingRecord(int32_t limit = 11000) {
  _NrtMeta *nrt = nullptr;
  EXPECT_EQ(0, nrtAllocNrtMeta(&nrt));
  EXPECT_EQ(0, nrtAllocUmidKlvArea(nrt));
  EXPECT_EQ(0, nrtInitLtcChangeStatus(nrt, limit));
  EXPECT_EQ(0, nrtInitUmidChangeStatus(nrt, limit));
  EXPECT_EQ(0, nrtAllocNrtKlvChgStatus(nrt->klv_pack));
  EXPECT_EQ(0, nrtInitKlvChangeStatus(nrt, limit));
  return nrt;
}

// The clip writer: each frame's KLV packet as it arrives, then at the close the first frame, every
// consecutive pair, the closing entries and the removal of empty tables. The first failure, or 0.
inline int32_t recordClip(_NrtMeta *nrt, const std::vector<_NrtFrameInfo> &frames, uint32_t base) {
  if (nrt->klv_pack && nrt->klv_pack->klv_detect != META_BOOL_FALSE) {
    for (const _NrtFrameInfo &frame : frames) {
      if (const int32_t r = nrtTryKLVPacket(frame.frame_count, frame.klv, nrt->klv_pack, 0)) return r;
    }
  }
  _NrtLtcChgTable *ltc = &nrt->ltc_table;
  ltc->tcfps = base;
  nrt->duration = static_cast<uint32_t>(frames.size());
  if (ltc->cur_status == 0) {
    nrtSetNrtFirstFrameValue(nrt, frames[0].frame_count);
    if (const int32_t r = nrtInitUmidData(&frames[0], nrt)) return r;
    nrtCreateTypicalUbit(nrt, frames[0].ltc);
  }
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    const _NrtFrameInfo &prev = frames[i];
    const _NrtFrameInfo &cur = frames[i + 1];
    if (ltc->cur_status != NRT_TIME_OVER) {
      if (const int32_t r = nrtChkLTCPro(&prev, &cur, base, ltc)) return r;
    }
    if (const int32_t r = nrtTryUmidPro(&prev, &cur, nrt)) return r;
    if ((cur.frame_count - nrt->umid_where->base_frame) % base == 0) {
      if (const int32_t r = nrtTryUmidWherePro(&prev, &cur, nrt->umid_where)) return r;
    }
  }
  const _NrtFrameInfo &last = frames.back();
  ltc->cur_status = NRT_TIME_END;
  if (const int32_t r = nrtWriteLTCData(&last, ltc)) return r;
  if (nrt->umid_when && nrt->umid_when->cur_status != NRT_WHEN_OVER) {
    nrt->umid_when->cur_status = last.umid[12] == NRT_UMID_LEN_EXTENDED ? NRT_WHEN_END : NRT_WHEN_NONE;
    if (const int32_t r = nrtWriteUmidWhenData(&last, nrt->umid_when)) return r;
  }
  nrtDelEmptyChgTbls(nrt);
  return 0;
}

// A KLV packet with a short-form length.
inline void setKlv(_NrtFrameInfo &frame, unsigned char key_seed, unsigned char length) {
  for (int i = 0; i < 16; ++i) frame.klv[i] = static_cast<unsigned char>(key_seed + i);
  frame.klv[16] = length;
  for (int i = 0; i < length; ++i) frame.klv[17 + i] = static_cast<unsigned char>(i);
}

inline Entries ltcEntries(const _NrtMeta *nrt) {
  Entries out;
  for (const _NrtLtcChange *e = nrt->ltc_table.ltc; e; e = e->next) out.emplace_back(e->frameCount, e->status);
  return out;
}

template <typename Entry>
Entries entries(const _NrtChgTable *table) {
  Entries out;
  if (!table) return out;
  for (const Entry *e = static_cast<const Entry *>(table->change); e; e = e->next) {
    out.emplace_back(e->frameCount, e->status);
  }
  return out;
}

}  // namespace nrt_detect_testing
