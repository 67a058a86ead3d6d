// 720p frame pairs: pairing and restoring a record's counts, and the accessors that give paired
// entries in frames.
#include "nrt/nrt_720p.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metalib_testing/MetaTestEnvironment.h"
#include "nrt/nrt_meta.h"
#include "nrt/nrt_serializer.h"
#include "nrt_fixture.h"

namespace {

using nrt_testing::addLtc;

// This bit marks the second frame of a pair in time codes at base 25. The cases at base 30 further
// down use 0x800000 for the same purpose.
constexpr uint32_t kPairFlag25 = 0x80u;

// NRT time-code word of hh:mm:ss:ff (frames in the top byte).
uint32_t tc(int hh, int mm, int ss, int ff) {
  // Each field is written as two decimal digits of four bits, so 29 becomes 0x29 and tc(23, 59,
  // 59, 24) is 0x24595923.
  auto bcd = [](int v) { return static_cast<uint32_t>((v / 10) << 4 | (v % 10)); };
  return bcd(ff) << 24 | bcd(ss) << 16 | bcd(mm) << 8 | bcd(hh);
}

// Builds small records by hand in plain frame counts, so that a test can pair or restore them and
// compare the stored numbers. The helpers append at the end of a list, so a test must add its
// entries in rising frame order.
class Nrt720p : public metalib_testing::MetaArenaTest {
 protected:
  // A 50p record of d frames at time-code base 25 with half steps: LTC "increment" at 0 and "end"
  // at d-1 (second frame of its pair), plain counts everywhere.
  _NrtMeta *record(uint32_t d) {
    _NrtMeta *nrt = nullptr;
    EXPECT_EQ(0, nrtAllocNrtMeta(&nrt));
    nrt->duration = d;
    nrt->ltc_table.tcfps = 25;
    nrt->ltc_table.half_step = META_BOOL_TRUE;
    nrt->ltc_table.pair_codable = META_BOOL_FALSE;
    addLtc(nrt, 0, tc(10, 0, 0, 0), NRT_TIME_INCREMENT);
    // The end has the start's time code plus the pair flag, whatever d is. The code is a fixed
    // sample, not one calculated from the length. A record of one frame gets no end entry.
    if (d > 1) addLtc(nrt, d - 1, tc(10, 0, 0, 0) | kPairFlag25, NRT_TIME_END);
    return nrt;
  }

  _NrtChgTable *table(_NrtChgTable **slot, int32_t type) {
    EXPECT_EQ(0, nrtAllocChgTable(slot, type));
    (*slot)->pair_codable = META_BOOL_FALSE;
    return *slot;
  }

  void basic(_NrtMeta *nrt, uint32_t frame) {
    // The table is made with the first entry, so a record without basic changes keeps a null
    // pointer there. when() and klv() do the same for their tables.
    _NrtChgTable *t = nrt->umid_basic ? nrt->umid_basic : table(&nrt->umid_basic, NRT_CHG_BASIC);
    _NrtBasicChange *e = nullptr;
    ASSERT_EQ(0, nrtAllocBasicChg(t, static_cast<_NrtBasicChange *>(t->last), &e));
    e->frameCount = frame;
    e->status = NRT_TRIGGER_START;
    std::memset(e->value, 0x11, sizeof e->value);
  }

  void when(_NrtMeta *nrt, uint32_t frame, int32_t status) {
    _NrtChgTable *t = nrt->umid_when ? nrt->umid_when : table(&nrt->umid_when, NRT_CHG_WHEN);
    _NrtWhenChange *e = nullptr;
    ASSERT_EQ(0, nrtAllocWhenChg(t, static_cast<_NrtWhenChange *>(t->last), &e));
    e->frameCount = frame;
    e->status = status;
    std::memset(e->value, 0x22, sizeof e->value);
  }

  void klv(_NrtMeta *nrt, uint32_t frame) {
    _NrtChgTable *t = nrt->klv_pack ? nrt->klv_pack : table(&nrt->klv_pack, NRT_CHG_KLV);
    _NrtKlvChange *e = nullptr;
    ASSERT_EQ(0, nrtAllocKlvChg(t, static_cast<_NrtKlvChange *>(t->last), &e));
    e->frameCount = frame;
    e->status = NRT_KLV_NONE;
  }

  // The whole record as written with its counts as stored.
  static std::string text(_NrtMeta *nrt) {
    std::vector<char> buf(1 << 16);
    int32_t length = 0;
    // Writing the record may change its version, so the old value is put back; otherwise taking
    // the text would itself alter the record under test.
    const int32_t saved_version = nrt->version;
    // 25p is a rate without frame pairs, so the counts are written without conversion and the text
    // shows what is stored.
    EXPECT_EQ(0, nrtSrlzNrtMeta(buf.data(), static_cast<int32_t>(buf.size()), nrt, &length, META_FPS_25_P));
    nrt->version = saved_version;
    return std::string(buf.data(), static_cast<size_t>(length));
  }

  static std::vector<uint32_t> ltcCounts(const _NrtMeta *nrt) {
    std::vector<uint32_t> out;
    for (const _NrtLtcChange *e = nrt->ltc_table.ltc; e; e = e->next) out.push_back(e->frameCount);
    return out;
  }

  static std::vector<uint32_t> klvCounts(const _NrtMeta *nrt) {
    std::vector<uint32_t> out;
    if (!nrt->klv_pack) return out;
    for (auto *e = static_cast<const _NrtKlvChange *>(nrt->klv_pack->change); e; e = e->next)
      out.push_back(e->frameCount);
    return out;
  }
};

TEST_F(Nrt720p, RefusedRecordsStayAsTheyWere) {
  struct Case {
    const char *name;
    uint32_t duration;
    int32_t last_status;
    int32_t expected;
  };
  const Case cases[] = {
      {"odd duration", 1001, NRT_TIME_END, -30005},
      {"last LTC entry not end", 1000, NRT_TIME_INCREMENT, -30001},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    _NrtMeta *nrt = record(c.duration);
    nrt->ltc_table.last->status = c.last_status;
    basic(nrt, 4);
    // An odd frame and an even one are both present, so a refusal that came after some counts had
    // been halved or moved would show in the text.
    klv(nrt, 301);
    uint32_t *key = static_cast<uint32_t *>(xmlMemAlloc(sizeof(uint32_t)));
    *key = 10;
    nrt->keyframe = key;
    const std::string before = text(nrt);
    const _MetaBool ltc_form = nrt->ltc_table.pair_codable;
    EXPECT_EQ(c.expected, nrt720pEncodeFrame(nrt, META_FPS_50_P));
    EXPECT_EQ(before, text(nrt));
    EXPECT_EQ(ltc_form, nrt->ltc_table.pair_codable);
    EXPECT_EQ(META_BOOL_FALSE, nrt->umid_basic->pair_codable);
    // Only the missing end entry is refused by the tolerant form too. It accepts an odd duration,
    // which a later test covers.
    if (c.expected == -30001) {
      EXPECT_EQ(-30001, nrt720pExEncodeFrame(nrt, META_FPS_50_P));
      EXPECT_EQ(before, text(nrt));
    }
    nrtFreeNrtMeta(nrt);
  }
}

TEST_F(Nrt720p, PairingHalvesCountsAndTheLastEntryFallsOnItsPair) {
  _NrtMeta *nrt = record(1000);
  basic(nrt, 0);
  basic(nrt, 1000);  // at the full duration: dropped
  when(nrt, 0, NRT_WHEN_INCREMENT);
  when(nrt, 999, NRT_WHEN_END);
  klv(nrt, 10);
  ASSERT_EQ(0, nrt720pEncodeFrame(nrt, META_FPS_50_P));
  // Halving drops the remainder: 1000 frames become 500 pairs, the end at 999 falls on pair 499
  // and the packet at 10 on pair 5.
  EXPECT_EQ(500u, nrt->duration);
  EXPECT_EQ((std::vector<uint32_t>{0, 499}), ltcCounts(nrt));
  EXPECT_EQ(tc(10, 0, 0, 0), nrt->ltc_table.last->tc) << "pair flag cleared";
  EXPECT_EQ(META_BOOL_TRUE, nrt->ltc_table.pair_codable);
  ASSERT_NE(nullptr, nrt->umid_basic);
  EXPECT_EQ(1u, nrt->umid_basic->size);
  EXPECT_EQ(499u, static_cast<_NrtWhenChange *>(nrt->umid_when->last)->frameCount);
  EXPECT_EQ((std::vector<uint32_t>{5}), klvCounts(nrt));
  nrtFreeNrtMeta(nrt);
}

TEST_F(Nrt720p, ChangesAtOddFramesAreRefusedStrictlyAndMovedWhenParsed) {
  // Strict pairing leaves the LTC and KLV tables unpaired, written with their frames as they are.
  _NrtMeta *strict = record(1000);
  _NrtLtcChange *mid = nullptr;
  ASSERT_EQ(0, nrtAllocLtcChg(&strict->ltc_table, strict->ltc_table.ltc, &mid));
  mid->frameCount = 301;
  mid->tc = tc(11, 0, 0, 0) | kPairFlag25;
  mid->status = NRT_TIME_INCREASE;
  klv(strict, 301);
  // Frame 301 is the second of its pair, so a paired count cannot express it. The strict form
  // reports this and leaves both tables in plain frames.
  EXPECT_EQ(-30004, nrt720pEncodeFrame(strict, META_FPS_50_P));
  EXPECT_EQ((std::vector<uint32_t>{0, 301, 999}), ltcCounts(strict));
  EXPECT_EQ(META_BOOL_FALSE, strict->ltc_table.pair_codable);
  ASSERT_NE(nullptr, strict->klv_pack);
  EXPECT_EQ((std::vector<uint32_t>{301}), klvCounts(strict));
  EXPECT_EQ(META_BOOL_FALSE, strict->klv_pack->pair_codable);
  // Restoring looks at each table's own mark, so the packet table that was never paired keeps 301
  // and does not become 602.
  EXPECT_EQ(0, nrt720pDecodeFrame(strict, META_FPS_50_P));
  EXPECT_EQ((std::vector<uint32_t>{301}), klvCounts(strict)) << "plain counts are not doubled";
  nrtFreeNrtMeta(strict);

  // The tolerant form moves the LTC change back one frame and the packet forward to a free frame.
  _NrtMeta *parsed = record(1000);
  ASSERT_EQ(0, nrtAllocLtcChg(&parsed->ltc_table, parsed->ltc_table.ltc, &mid));
  mid->frameCount = 301;
  mid->tc = tc(11, 0, 0, 0) | kPairFlag25;
  mid->status = NRT_TIME_INCREASE;
  klv(parsed, 301);
  klv(parsed, 303);
  klv(parsed, 304);
  EXPECT_EQ(0, nrt720pExEncodeFrame(parsed, META_FPS_50_P));
  // The change at 301 moves back to 300, which is pair 150. Its time code loses the pair flag
  // because it now names the first frame.
  EXPECT_EQ((std::vector<uint32_t>{0, 150, 499}), ltcCounts(parsed));
  EXPECT_EQ(tc(11, 0, 0, 0), parsed->ltc_table.ltc->next->tc) << "the first frame of the same pair";
  // 301 moves to 302; 303 can go neither to 304 (taken) nor to 302 (placed): dropped.
  EXPECT_EQ((std::vector<uint32_t>{151, 152}), klvCounts(parsed));
  nrtFreeNrtMeta(parsed);
}

// An odd duration with half steps: the clip's last frame 2H is the end of the LTC and When tables
// alike, both on pair H-1.
TEST_F(Nrt720p, OddDurationEndsTheLtcAndWhenTablesOnTheLastPair) {
  // Here H is 500, since 1001 = 2 * 500 + 1. The last frame, 1000, would be pair 500, one past the
  // 500 pairs kept, so both ends are pulled to pair 499.
  _NrtMeta *nrt = record(1001);
  when(nrt, 0, NRT_WHEN_INCREMENT);
  when(nrt, 1000, NRT_WHEN_END);
  ASSERT_EQ(0, nrt720pExEncodeFrame(nrt, META_FPS_50_P));
  EXPECT_EQ(500u, nrt->duration);
  EXPECT_EQ((std::vector<uint32_t>{0, 499}), ltcCounts(nrt));
  ASSERT_NE(nullptr, nrt->umid_when);
  EXPECT_EQ(META_BOOL_TRUE, nrt->umid_when->pair_codable);
  const auto *last = static_cast<const _NrtWhenChange *>(nrt->umid_when->last);
  EXPECT_EQ(499u, last->frameCount);
  EXPECT_EQ(NRT_WHEN_END, last->status);
  ASSERT_EQ(0, nrt720pDecodeFrame(nrt, META_FPS_50_P));
  // The odd frame is not recovered: an end on pair 499 restores to its second frame, 2 * 499 + 1 =
  // 999.
  EXPECT_EQ(999u, static_cast<const _NrtWhenChange *>(nrt->umid_when->last)->frameCount);
  EXPECT_EQ(999u, nrt->ltc_table.last->frameCount);
  nrtFreeNrtMeta(nrt);
}

TEST_F(Nrt720p, RestoringGivesPlainCountsOnceAndEncodeDecodeRoundTrips) {
  _NrtMeta *single = nullptr;
  ASSERT_EQ(0, nrtAllocNrtMeta(&single));
  single->duration = 1;
  single->ltc_table.tcfps = 25;
  // One pair stands for two frames, but a single entry cannot be both start and end. Restoring
  // therefore splits it into an increment at 0 and an end at 1 with the pair flag set.
  single->ltc_table.pair_codable = META_BOOL_TRUE;
  addLtc(single, 0, tc(1, 2, 3, 4), NRT_TIME_END);
  ASSERT_EQ(0, nrt720pDecodeFrame(single, META_FPS_50_P));
  ASSERT_EQ(2u, single->ltc_table.size);
  EXPECT_EQ(0u, single->ltc_table.ltc->frameCount);
  EXPECT_EQ(NRT_TIME_INCREMENT, single->ltc_table.ltc->status);
  EXPECT_EQ(1u, single->ltc_table.last->frameCount);
  EXPECT_EQ(NRT_TIME_END, single->ltc_table.last->status);
  EXPECT_EQ(tc(1, 2, 3, 4) | kPairFlag25, single->ltc_table.last->tc);
  nrtFreeNrtMeta(single);

  _NrtMeta *nrt = record(1000);
  // All frames here are even except the ends at 999, which sit on the second frame of the last
  // pair, so halving loses nothing and the text must come back unchanged.
  basic(nrt, 0);
  basic(nrt, 400);
  when(nrt, 0, NRT_WHEN_INCREMENT);
  when(nrt, 999, NRT_WHEN_END);
  klv(nrt, 20);
  klv(nrt, 640);
  const std::string before = text(nrt);
  ASSERT_EQ(0, nrt720pEncodeFrame(nrt, META_FPS_50_P));
  ASSERT_EQ(0, nrt720pDecodeFrame(nrt, META_FPS_50_P));
  EXPECT_EQ(before, text(nrt));
  // The first restore marked the tables as plain. If a second one ignored that, the packets would
  // move to 40 and 1280.
  ASSERT_EQ(0, nrt720pDecodeFrame(nrt, META_FPS_50_P));
  EXPECT_EQ((std::vector<uint32_t>{20, 640}), klvCounts(nrt)) << "a second restore doubles nothing";
  nrtFreeNrtMeta(nrt);
}

// Restoring tables that end at pair 0 needs two new entries; while the pool has no room for them
// the record stays as it was, and once there is room it restores as with room from the start.
TEST_F(Nrt720p, RestoringWithoutRoomLeavesTheRecordAsItWas) {
  // Both tables consist of one end entry at pair 0, so each needs an extra entry when restored.
  // Two separate allocations can then fail.
  auto paired = [this] {
    _NrtMeta *nrt = nullptr;
    EXPECT_EQ(0, nrtAllocNrtMeta(&nrt));
    nrt->duration = 1;
    nrt->ltc_table.tcfps = 25;
    nrt->ltc_table.pair_codable = META_BOOL_TRUE;
    addLtc(nrt, 0, tc(1, 2, 3, 4), NRT_TIME_END);
    when(nrt, 0, NRT_WHEN_END);
    nrt->umid_when->pair_codable = META_BOOL_TRUE;
    return nrt;
  };
  // The record's counts, time codes, statuses and forms, read without the pool.
  auto shape = [](const _NrtMeta *nrt) {
    // The fields are read directly because the pool is full when this is used, and the comparison
    // must not depend on free memory there.
    std::string out = std::to_string(nrt->duration) + " ltc " + std::to_string(nrt->ltc_table.half_step) +
                      std::to_string(nrt->ltc_table.pair_codable) + ":";
    for (const _NrtLtcChange *e = nrt->ltc_table.ltc; e; e = e->next)
      out += " " + std::to_string(e->frameCount) + "/" + std::to_string(e->tc) + "/" + std::to_string(e->status);
    out += " when " + std::to_string(nrt->umid_when->pair_codable) + ":";
    for (auto *e = static_cast<const _NrtWhenChange *>(nrt->umid_when->change); e; e = e->next)
      out += " " + std::to_string(e->frameCount) + "/" + std::to_string(e->value[7]) + "/" + std::to_string(e->status);
    return out;
  };
  // A record restored with plenty of room gives the expected result for the one restored under
  // shortage.
  _NrtMeta *roomy = paired();
  ASSERT_EQ(0, nrt720pDecodeFrame(roomy, META_FPS_50_P));
  const std::string restored = shape(roomy);
  nrtFreeNrtMeta(roomy);

  _NrtMeta *nrt = paired();
  const std::string given = shape(nrt);
  std::vector<void *> fillers;
  // Takes small blocks until the pool gives no more, so the first attempt starts with no room for
  // a 16-byte block.
  for (void *block; (block = xmlMemAlloc(16)) != nullptr;) fillers.push_back(block);
  int failures = 0;
  int32_t result = META_FAIL;
  // Each failed attempt releases one block before the next try, so the free room grows step by
  // step and passes through the state where one entry fits but not the second. Success leaves the
  // loop before the release, and the remaining blocks are freed afterwards.
  for (; !fillers.empty(); xmlMemFree(fillers.back()), fillers.pop_back()) {
    const int64_t used = xmlGetMemoryUsed();
    if ((result = nrt720pDecodeFrame(nrt, META_FPS_50_P)) == 0) break;
    ++failures;
    ASSERT_EQ(-30001, result);
    // An equal amount of used memory shows that a failed attempt gave back whatever it had already
    // taken, such as the first of the two entries.
    ASSERT_EQ(used, xmlGetMemoryUsed());
    ASSERT_EQ(given, shape(nrt)) << "attempt " << failures;
  }
  for (void *block : fillers) xmlMemFree(block);
  ASSERT_EQ(0, result);
  EXPECT_GT(failures, 1) << "both entries met a full pool";
  EXPECT_EQ(restored, shape(nrt));
  nrtFreeNrtMeta(nrt);
}

TEST_F(Nrt720p, RatesWithoutPairsOnlyMarkTheTables) {
  _NrtMeta *nrt = record(1001);
  // Pairs do not exist at 25p, so the half steps of this record cannot be kept. The call reports
  // that, marks the table and leaves the counts, even for an odd duration.
  EXPECT_EQ(-30004, nrt720pEncodeFrame(nrt, META_FPS_25_P)) << "half steps at 25p";
  EXPECT_EQ(META_BOOL_FALSE, nrt->ltc_table.pair_codable);
  EXPECT_EQ((std::vector<uint32_t>{0, 1000}), ltcCounts(nrt));
  EXPECT_EQ(-30001, nrt720pEncodeFrame(nrt, 14));
  EXPECT_EQ(-30002, nrt720pEncodeFrame(nullptr, META_FPS_50_P));
  EXPECT_EQ(-30002, nrt720pTransUBasic(nrt, 3));
  nrtFreeNrtMeta(nrt);
}

TEST_F(Nrt720p, PairedEntriesReadInFrames) {
  _NrtLtcChgTable table{};
  table.tcfps = 25;
  table.pair_codable = META_BOOL_TRUE;
  // The entries live on the stack and are linked by hand, since the accessors only read them and
  // nothing is released.
  _NrtLtcChange second{10, tc(0, 0, 0, 20), NRT_TIME_END, nullptr, nullptr};
  _NrtLtcChange first{0, tc(0, 0, 0, 0), NRT_TIME_INCREMENT, nullptr, &second};
  second.prev = &first;
  table.ltc = &first;
  table.last = &second;
  EXPECT_EQ(0u, metaGetLtcChangeFrmCnt(&first, &table, META_FPS_50_P));
  // The end of a paired table means the second frame of its pair: pair 10 reads as 2 * 10 + 1 =
  // 21, with the pair flag added to the time code. The stored entry itself still says 10.
  EXPECT_EQ(21u, metaGetLtcChangeFrmCnt(&second, &table, META_FPS_50_P));
  EXPECT_EQ(NRT_TIME_END, metaGetLtcChangeStatus(&second, &table, META_FPS_50_P));
  EXPECT_EQ(tc(0, 0, 0, 20) | kPairFlag25, metaGetLtcChangeTc(&second, &table, META_FPS_50_P));
  EXPECT_EQ(10u, metaGetLtcChangeFrmCnt(&second, &table, META_FPS_25_P)) << "25p: stored values";

  // A single entry at pair 0 is followed by the caller's spare entry, which ends the table.
  first.next = nullptr;
  table.last = &first;
  _NrtLtcChange spare_entry{};
  _NrtLtcChange *spare = &spare_entry;
  // The same stored entry reads as an increment at a paired rate, because its pair needs a
  // separate end on the second frame.
  EXPECT_EQ(NRT_TIME_INCREMENT, metaGetLtcChangeStatus(&first, &table, META_FPS_59_94_P));
  // The spare entry supplies that missing second frame without changing the table. It reads as the
  // end at frame 1 and has no successor, and without a spare the walk stops after the first entry.
  _NrtLtcChange *next = metaGetNextLtcChange(&first, &table, &spare, META_FPS_59_94_P);
  ASSERT_EQ(&spare_entry, next);
  EXPECT_EQ(NRT_TIME_END, metaGetLtcChangeStatus(next, &table, META_FPS_59_94_P));
  EXPECT_EQ(1u, metaGetLtcChangeFrmCnt(next, &table, META_FPS_59_94_P));
  EXPECT_EQ(nullptr, metaGetNextLtcChange(next, &table, &spare, META_FPS_59_94_P));
  EXPECT_EQ(nullptr, metaGetNextLtcChange(&first, &table, nullptr, META_FPS_59_94_P));

  _NrtMeta meta{};
  meta.duration = 300;
  uint32_t key = 7;
  meta.keyframe = &key;
  // Durations and key frames are doubled at paired rates, 300 to 600 and 7 to 14. At 29.97p the
  // stored 7 is returned as it is.
  EXPECT_EQ(600u, metaGetNrtMetaDuration(&meta, META_FPS_59_94_P));
  EXPECT_EQ(14u, metaGetNrtMetaKeyframe(&meta, META_FPS_50_P));
  EXPECT_EQ(7u, metaGetNrtMetaKeyframe(&meta, META_FPS_29_97_P));
  EXPECT_EQ(0u, metaGetNrtMetaDuration(nullptr, META_FPS_50_P));
}

TEST_F(Nrt720p, NeighbouringFramesOfAPair) {
  struct Case {
    bool after;
    uint32_t in;
    int32_t base;
    uint32_t out;
  };
  // Stepping forward first sets the pair flag, then clears it and moves to the next time code;
  // stepping back does the reverse. The cases include the wrap at midnight and, at base 30 with
  // the drop-frame bit, the jump from 00:00:59:29 to 00:01:00:02. At base 24 the code comes back
  // unchanged.
  const Case cases[] = {
      {true, tc(0, 0, 10, 5), 30, tc(0, 0, 10, 5) | 0x800000u},
      {true, tc(0, 0, 10, 5) | 0x800000u, 30, tc(0, 0, 10, 6)},
      {true, tc(23, 59, 59, 24) | kPairFlag25, 25, tc(0, 0, 0, 0)},
      {true, tc(0, 0, 59, 29) | 0x40000000u | 0x800000u, 30, tc(0, 1, 0, 2) | 0x40000000u},
      {true, tc(1, 0, 0, 0), 24, tc(1, 0, 0, 0)},
      {false, tc(0, 0, 0, 0), 25, tc(23, 59, 59, 24) | kPairFlag25},
      {false, tc(0, 0, 0, 3) | kPairFlag25, 25, tc(0, 0, 0, 3)},
      {false, tc(0, 1, 0, 2) | 0x40000000u, 30, tc(0, 0, 59, 29) | 0x40000000u | 0x800000u},
      {true, tc(0, 0, 0, 24) | 0x40000000u | kPairFlag25, 25, tc(0, 0, 1, 0)},  // drop-frame bit ignored at 25
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.in << " base " << std::dec << c.base);
    EXPECT_EQ(c.out, c.after ? meta720pGetAftLtc(c.in, c.base) : meta720pGetPrevLtc(c.in, c.base));
  }
  // The factor between stored counts and frames is 2 at 50p, where frames are paired, and 1 at
  // 50i.
  EXPECT_EQ(2, metaGetSrlzFrameCoef(META_FPS_50_P));
  EXPECT_EQ(1, metaGetSrlzFrameCoef(META_FPS_50_I));
  EXPECT_EQ(2, metaGetSrlzFrameCoefFType(8));
  EXPECT_EQ(1, metaGetSrlzFrameCoefFType(5));
}

}  // namespace
