// Small change tables built from lists, for the tests of record and essence-mark editing.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "metalib_testing/MetaTestEnvironment.h"
#include "nrt/nrt_edit.h"
#include "nrt/nrt_em.h"
#include "nrt/nrt_meta.h"
#include "nrt_fixture.h"

namespace nrt_edit_testing {

using nrt_testing::addLtc;

// Builds _NrtMeta records, fills their change tables one entry at a time and reads the tables back
// as (frame, status) lists that a case can compare with a literal list. The add helpers create a
// missing table on first use and append behind its current last entry without sorting, so a case
// adds entries in frame order. Records from record() or passed to own() sit in records_ until
// TearDown frees them, so a case must not free one itself.
class NrtEditTest : public metalib_testing::MetaArenaTest {
 protected:
  void SetUp() override {
    MetaArenaTest::SetUp();
    nrtInitInputEmInfo();
  }
  void TearDown() override {
    // records_ needs no clearing, because gtest builds a new fixture object for each case.
    for (_NrtMeta *nrt : records_) nrtFreeNrtMeta(nrt);
  }

  // A record of duration frames at the time-code base, freed after the case.
  _NrtMeta *record(uint32_t duration, uint32_t tcfps = 25) {
    _NrtMeta *nrt = nullptr;
    // EXPECT rather than ASSERT, here and in the add helpers: gtest's ASSERT macros work only in
    // functions that return void.
    EXPECT_EQ(0, nrtAllocNrtMeta(&nrt));
    nrt->duration = duration;
    nrt->ltc_table.tcfps = tcfps;
    records_.push_back(nrt);
    return nrt;
  }
  // Hands a record made elsewhere to the case's clean-up.
  _NrtMeta *own(_NrtMeta *nrt) {
    // Null passes through unstored, so the result of a failed creation can be handed in directly.
    if (nrt) records_.push_back(nrt);
    return nrt;
  }

 private:
  std::vector<_NrtMeta *> records_;
};

// A KLV entry at the end of the table; a kind other than 0 gets a value naming it.
inline _NrtKlvChange *addKlv(_NrtMeta *nrt, uint32_t frame, int32_t status, uint32_t kind = META_EM_SHOT_MARK1) {
  if (!nrt->klv_pack) {
    EXPECT_EQ(0, nrtAllocChgTable(&nrt->klv_pack, NRT_CHG_KLV));
  }
  _NrtKlvChange *entry = nullptr;
  EXPECT_EQ(0, nrtAllocKlvChg(nrt->klv_pack, static_cast<_NrtKlvChange *>(nrt->klv_pack->last), &entry));
  entry->frameCount = frame;
  entry->status = status;
  // A NONE entry, or one with kind 0, gets no kind, key or value here.
  if (status != NRT_KLV_NONE && kind != 0) {
    entry->em_kind = kind;
    nrtCreateKeyValue(entry->key, 0);
    // Each entry gets its own buffer, zeroed so that bytes nrtCreateLengthValue leaves alone have
    // a known content.
    entry->len_val = static_cast<unsigned char *>(xmlMemAlloc(40));
    std::memset(entry->len_val, 0, 40);
    nrtCreateLengthValue(entry->len_val, nrtCalEmArrayArg(kind));
  }
  return entry;
}

// (frame, status) of every KLV entry in order.
inline std::vector<std::pair<uint32_t, int32_t>> klvEntries(const _NrtMeta *nrt) {
  std::vector<std::pair<uint32_t, int32_t>> entries;
  if (!nrt->klv_pack) return entries;
  for (auto *e = static_cast<const _NrtKlvChange *>(nrt->klv_pack->change); e; e = e->next)
    entries.emplace_back(e->frameCount, e->status);
  return entries;
}

// The LTC table is part of the record itself, so there is no table pointer to test for null.
inline std::vector<std::pair<uint32_t, int32_t>> ltcEntries(const _NrtMeta *nrt) {
  std::vector<std::pair<uint32_t, int32_t>> entries;
  for (const _NrtLtcChange *e = nrt->ltc_table.ltc; e; e = e->next) entries.emplace_back(e->frameCount, e->status);
  return entries;
}

// E must be the entry type the table was filled with: the cast is unchecked. A null table gives
// the same empty list as a table without entries.
template <typename E>
std::vector<std::pair<uint32_t, int32_t>> chgEntries(const _NrtChgTable *table) {
  std::vector<std::pair<uint32_t, int32_t>> entries;
  if (!table) return entries;
  for (auto *e = static_cast<const E *>(table->change); e; e = e->next) entries.emplace_back(e->frameCount, e->status);
  return entries;
}

// The seed fills the whole value, so entries with different seeds can be told apart.
inline _NrtBasicChange *addBasic(_NrtMeta *nrt, uint32_t frame, int32_t status, unsigned char seed) {
  if (!nrt->umid_basic) {
    EXPECT_EQ(0, nrtAllocChgTable(&nrt->umid_basic, NRT_CHG_BASIC));
  }
  _NrtBasicChange *entry = nullptr;
  EXPECT_EQ(0, nrtAllocBasicChg(nrt->umid_basic, static_cast<_NrtBasicChange *>(nrt->umid_basic->last), &entry));
  entry->frameCount = frame;
  entry->status = status;
  std::memset(entry->value, seed, sizeof entry->value);
  return entry;
}

// A given value must have at least 8 bytes; without one, all eight are set to 0xFF.
inline _NrtWhenChange *addWhen(_NrtMeta *nrt, uint32_t frame, int32_t status, const unsigned char *value = nullptr) {
  if (!nrt->umid_when) {
    EXPECT_EQ(0, nrtAllocChgTable(&nrt->umid_when, NRT_CHG_WHEN));
  }
  _NrtWhenChange *entry = nullptr;
  EXPECT_EQ(0, nrtAllocWhenChg(nrt->umid_when, static_cast<_NrtWhenChange *>(nrt->umid_when->last), &entry));
  entry->frameCount = frame;
  entry->status = status;
  if (value) std::memcpy(entry->value, value, 8);
  else std::memset(entry->value, 0xFF, 8);
  return entry;
}

inline _NrtWreWhoChange *addWreWho(_NrtMeta *nrt, _NrtWreWhoType type, uint32_t frame, int32_t status,
                                   unsigned char seed) {
  // Points at the record's own table pointer, so a table allocated below is stored in the record.
  // Every type other than WHERE selects umid_who.
  _NrtChgTable **slot = type == NRT_WREWHO_WHERE ? &nrt->umid_where : &nrt->umid_who;
  if (!*slot) {
    EXPECT_EQ(0, nrtAllocChgTable(slot, type == NRT_WREWHO_WHERE ? NRT_CHG_WHERE : NRT_CHG_WHO));
  }
  _NrtWreWhoChange *entry = nullptr;
  EXPECT_EQ(0, nrtAllocWreWhoChg(*slot, static_cast<_NrtWreWhoChange *>((*slot)->last), &entry, type));
  entry->frameCount = frame;
  entry->status = status;
  std::memset(entry->value, seed, sizeof entry->value);
  return entry;
}

using Entries = std::vector<std::pair<uint32_t, int32_t>>;

}  // namespace nrt_edit_testing
