// Records with LTC and change tables for the tests of the arithmetic, essence marks, KLV
// recording and thinning; each case starts with the process-wide state reset.
#pragma once

#include <cstring>
#include <vector>

#include "nrt/nrt_del_chg.h"
#include "nrt/nrt_em.h"
#include "nrt/nrt_klv_rec.h"
#include "nrt/nrt_tc_calc.h"
#include "nrt_fixture.h"

namespace nrt_testing {

// Packed LTC word of hh:mm:ss:ff (digits given in decimal), drop-frame flag when asked.
inline uint32_t ltcWord(int hh, int mm, int ss, int ff, bool df = false) {
  auto bcd = [](int v) { return static_cast<uint32_t>(v / 10 << 4 | v % 10); };
  return bcd(ff) << 24 | bcd(ss) << 16 | bcd(mm) << 8 | bcd(hh) | (df ? NRT_LTC_DF_FLAG : 0u);
}

struct Ltc {
  uint32_t frame;
  uint32_t tc;
  int32_t status;
};

class NrtArithTest : public NrtTest {
 protected:
  void SetUp() override {
    NrtTest::SetUp();
    nrtInitInputEmInfo();
    nrtFindKlv(0, nullptr, nullptr, 0);
  }
  void TearDown() override {
    nrtInitInputEmInfo();
    nrtFindKlv(0, nullptr, nullptr, 0);
  }

  // A record of duration frames at base with the given LTC entries.
  _NrtMeta *record(uint32_t duration, uint32_t base, const std::vector<Ltc> &ltc = {}) {
    _NrtMeta *nrt = nullptr;
    EXPECT_EQ(0, nrtAllocNrtMeta(&nrt));
    nrt->duration = duration;
    nrt->ltc_table.tcfps = base;
    for (const Ltc &e : ltc) addLtc(nrt, e.frame, e.tc, e.status);
    return nrt;
  }

  // Appends a KLV entry; a kind other than 0 carries that essence mark's name.
  static _NrtKlvChange *addKlv(_NrtMeta *nrt, uint32_t frame, int32_t status, uint32_t kind = 0) {
    if (!nrt->klv_pack) {
      EXPECT_EQ(0, nrtAllocChgTable(&nrt->klv_pack, NRT_CHG_KLV));
    }
    _NrtKlvChange *e = nullptr;
    EXPECT_EQ(0, nrtAllocKlvChg(nrt->klv_pack, static_cast<_NrtKlvChange *>(nrt->klv_pack->last), &e));
    e->frameCount = frame;
    e->status = status;
    e->em_kind = kind;
    const int32_t index = nrtCalEmArrayArg(kind);
    nrtCreateKeyValue(e->key, 0);
    e->len_val = static_cast<unsigned char *>(xmlMemAlloc(NRT_EM_LEN_VALUE_SIZE));
    std::memset(e->len_val, 0, NRT_EM_LEN_VALUE_SIZE);
    if (index >= 0 && index < NRT_EM_RESERVED_NUM) {
      nrtCreateLengthValue(e->len_val, index);
    } else {
      e->len_val[0] = 1;
      e->len_val[1] = 'x';
    }
    return e;
  }

  static std::vector<uint32_t> klvFrames(const _NrtMeta *nrt) {
    std::vector<uint32_t> frames;
    if (!nrt->klv_pack) return frames;
    for (auto *e = static_cast<_NrtKlvChange *>(nrt->klv_pack->change); e; e = e->next) frames.push_back(e->frameCount);
    return frames;
  }
  static std::vector<int32_t> klvStatuses(const _NrtMeta *nrt) {
    std::vector<int32_t> statuses;
    if (!nrt->klv_pack) return statuses;
    for (auto *e = static_cast<_NrtKlvChange *>(nrt->klv_pack->change); e; e = e->next) statuses.push_back(e->status);
    return statuses;
  }
  static std::vector<Ltc> ltcEntries(const _NrtMeta *nrt) {
    std::vector<Ltc> entries;
    for (const _NrtLtcChange *e = nrt->ltc_table.ltc; e; e = e->next) entries.push_back({e->frameCount, e->tc, e->status});
    return entries;
  }
};

inline bool operator==(const Ltc &a, const Ltc &b) {
  return a.frame == b.frame && a.tc == b.tc && a.status == b.status;
}
inline std::ostream &operator<<(std::ostream &out, const Ltc &e) {
  return out << "{" << e.frame << ", 0x" << std::hex << e.tc << std::dec << ", " << e.status << "}";
}

}  // namespace nrt_testing
