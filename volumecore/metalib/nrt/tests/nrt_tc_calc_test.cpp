// Time-code arithmetic, LTC of clip frames, salvage, the UMID when value and the KLV cursor.
#include <climits>

#include "nrt_arith_fixture.h"

namespace nrt_testing {
namespace {

using NrtTcCalcTest = NrtArithTest;

TEST_F(NrtTcCalcTest, LtcAndFrameCountsPerBaseAndMode) {
  struct Case {
    uint32_t base;
    int32_t mode;
    uint32_t ltc;
    uint32_t frames;
  };
  // Each pair is checked in both directions. Mode 2 is drop frame: 00:01:00:02 is 1800 + 2 - 2 =
  // 1800 frames, and 00:10:00:00 is 18000 - 18 = 17982, because nine of the ten minutes skip two
  // numbers.
  const Case cases[] = {
      {25, 1, ltcWord(0, 0, 1, 0), 25},
      {24, 1, ltcWord(1, 0, 0, 0), 86400},
      {30, 1, ltcWord(0, 1, 0, 0), 1800},
      {30, 2, ltcWord(0, 1, 0, 2, true), 1800},
      {30, 2, ltcWord(0, 10, 0, 0, true), 17982},
      {30, 2, ltcWord(23, 59, 59, 29, true), 2589407},
      {50, 1, ltcWord(0, 0, 1, 10), 60},
      {60, 1, ltcWord(0, 0, 1, 0), 60},
  };
  for (const Case &c : cases) {
    uint32_t frames = 0;
    uint32_t ltc = 0;
    EXPECT_EQ(0, nrtCnvLtc2AbsltFTC(c.base, c.mode, c.ltc, &frames)) << std::hex << c.ltc;
    EXPECT_EQ(c.frames, frames) << std::hex << c.ltc;
    EXPECT_EQ(0, nrtCnvAbsltFTC2Ltc(c.base, c.mode, c.frames, &ltc));
    EXPECT_EQ(c.ltc, ltc) << std::hex << c.ltc;
  }
  // Flag bits are ignored on input.
  uint32_t frames = 0;
  EXPECT_EQ(0, nrtCnvLtc2AbsltFTC(25, 1, ltcWord(0, 0, 1, 0) | 0xc0808040u, &frames));
  EXPECT_EQ(25u, frames);
  const struct {
    uint32_t base;
    int32_t mode;
  } refused[] = {{25, 2}, {24, 2}, {29, 1}, {30, 3}, {30, 0}};
  // Mode 2 goes with base 30 but not with 24 or 25, base 29 is unknown, and modes 0 and 3 do not
  // exist. Both conversions refuse the same pairs.
  for (const auto &r : refused) {
    EXPECT_EQ(-30001, nrtCnvLtc2AbsltFTC(r.base, r.mode, 0, &frames)) << r.base << "/" << r.mode;
    EXPECT_EQ(-30001, nrtCnvAbsltFTC2Ltc(r.base, r.mode, 0, &frames)) << r.base << "/" << r.mode;
  }
  EXPECT_EQ(-30001, nrtCnvLtc2AbsltFTC(25, 1, 0, nullptr));
  // A drop-frame day is 144 ten-minute blocks of 17982 frames, 2589408 in all, one more than the
  // count of 23:59:59:29 above.
  EXPECT_EQ(2589408u, nrtGet24FrameCount(30, 2));
  EXPECT_EQ(1294704u, nrtGet12FrameCount(30, 2));
  // Base 50 converts above, yet it has no day length here and metaIsValidFps rejects it. Functions
  // that wrap at midnight therefore refuse it.
  EXPECT_EQ(0u, nrtGet24FrameCount(50, 1));
  EXPECT_EQ(META_BOOL_TRUE, metaIsValidFps(24));
  EXPECT_EQ(META_BOOL_FALSE, metaIsValidFps(50));
}

TEST_F(NrtTcCalcTest, OffsetsWrapAtMidnight) {
  struct Case {
    uint32_t base;
    int32_t mode;
    uint32_t ltc;
    int32_t offset;
    int32_t result;
    uint32_t expected;
  };
  // Offsets are reduced modulo one day, in both directions. INT_MIN at base 25: 2147483648 mod
  // 2160000 is 443648, and 2160000 - 443648 = 1716352 frames, which is 68654 seconds and 2 frames,
  // or 19:04:14:02. In drop frame, one frame after 00:00:59:29 is 00:01:00:02.
  const Case cases[] = {
      {25, 1, ltcWord(0, 0, 0, 0), -1, 0, ltcWord(23, 59, 59, 24)},
      {30, 1, ltcWord(23, 59, 59, 29), 1, 0, ltcWord(0, 0, 0, 0)},
      {30, 2, ltcWord(0, 0, 59, 29, true), 1, 0, ltcWord(0, 1, 0, 2, true)},
      {24, 1, ltcWord(0, 0, 0, 0), 3 * 2073600 + 5, 0, ltcWord(0, 0, 0, 5)},
      {25, 1, ltcWord(0, 0, 0, 0), INT_MIN, 0, ltcWord(19, 4, 14, 2)},
      {50, 1, ltcWord(0, 0, 0, 0), 1, -30001, 0},
      {25, 2, ltcWord(0, 0, 0, 0), 1, -30001, 0},
  };
  for (const Case &c : cases) {
    uint32_t out = 0;
    EXPECT_EQ(c.result, nrtAddFtc2Ltc(c.base, c.mode, c.ltc, c.offset, &out)) << std::hex << c.ltc << " " << c.offset;
    // The output is compared on success only; a refused call makes no promise about it here.
    if (c.result == 0) {
      EXPECT_EQ(c.expected, out) << std::hex << c.ltc << " " << std::dec << c.offset;
    }
  }
  EXPECT_EQ(-30001, nrtAddFtc2Ltc(25, 1, 0, 1, nullptr));

  // Time codes with digits out of BCD still land within one day.
  for (uint32_t word : {0xffffffffu, 0x3f7f7f3fu, 0x9a9a9a9au}) {
    for (uint32_t base : {24u, 25u, 30u}) {
      uint32_t out = 0;
      uint32_t frames = 0;
      // ASSERT rather than EXPECT, since the conversion below would otherwise work on a word that
      // was not produced.
      ASSERT_EQ(0, nrtAddFtc2Ltc(base, 1, word, 1, &out)) << std::hex << word;
      ASSERT_EQ(0, nrtCnvLtc2AbsltFTC(base, 1, out, &frames));
      EXPECT_LT(frames, nrtGet24FrameCount(base, 1)) << std::hex << word;
    }
  }
}

TEST_F(NrtTcCalcTest, DropFrameRepairAndDirection) {
  struct Repair {
    uint32_t ltc;
    int32_t round_up;
    uint32_t expected;
  };
  // Drop frame skips frames 0 and 1 at the start of each minute not divisible by ten. A nonzero
  // round_up moves such a time code on to frame 2, zero moves it back to frame 29 of the minute
  // before. Minute 10, second 1 and words without the drop-frame bit are valid and stay as they
  // are, and an extra flag bit survives the repair.
  const Repair repairs[] = {
      {ltcWord(0, 1, 0, 0, true), 1, ltcWord(0, 1, 0, 2, true)},
      {ltcWord(0, 1, 0, 0, true), 0, ltcWord(0, 0, 59, 29, true)},
      {ltcWord(0, 1, 0, 1, true), 0, ltcWord(0, 0, 59, 29, true)},
      {ltcWord(1, 1, 0, 0, true) | 0x80000000u, 1, ltcWord(1, 1, 0, 2, true) | 0x80000000u},
      {ltcWord(0, 10, 0, 0, true), 1, ltcWord(0, 10, 0, 0, true)},
      {ltcWord(0, 1, 0, 0), 1, ltcWord(0, 1, 0, 0)},
      {ltcWord(0, 1, 1, 0, true), 0, ltcWord(0, 1, 1, 0, true)},
  };
  for (const Repair &r : repairs) {
    uint32_t out = 0;
    EXPECT_EQ(0, nrtChkTcValid(r.ltc, &out, r.round_up));
    EXPECT_EQ(r.expected, out) << std::hex << r.ltc << " " << r.round_up;
  }
  EXPECT_EQ(-30002, nrtChkTcValid(0, nullptr, 0));
  EXPECT_EQ(ltcWord(1, 0, 0, 0), nrtMaskBgf1(ltcWord(1, 0, 0, 0) | NRT_LTC_BGF1_FLAG));

  // The direction test below sets nothing but the base; the rest of the table stays zero.
  _NrtLtcChgTable table = {};
  table.tcfps = 25;
  struct Direction {
    uint32_t a;
    uint32_t b;
    int32_t behind;
  };
  // The result is 1 when b lies behind a, measured the short way round the day. From 23:59:59:24
  // to 00:00:00:00 is one frame ahead, and the reverse is one frame behind. Equal time codes count
  // as ahead.
  const Direction directions[] = {
      {ltcWord(1, 0, 0, 0), ltcWord(1, 0, 0, 1), 0},
      {ltcWord(1, 0, 0, 0), ltcWord(1, 0, 0, 0), 0},
      {ltcWord(1, 0, 0, 1), ltcWord(1, 0, 0, 0), 1},
      {ltcWord(12, 0, 0, 0), ltcWord(0, 0, 0, 0), 0},  // exactly half a day behind counts as ahead
      {ltcWord(23, 59, 59, 24), ltcWord(0, 0, 0, 0), 0},
      {ltcWord(0, 0, 0, 0), ltcWord(23, 59, 59, 24), 1},
  };
  for (const Direction &d : directions) {
    int32_t out = -1;
    EXPECT_EQ(0, nrtDcdDirection(&table, d.a, d.b, &out));
    EXPECT_EQ(d.behind, out) << std::hex << d.a << " " << d.b;
  }
  table.tcfps = 29;
  int32_t out = 0;
  EXPECT_EQ(-30001, nrtDcdDirection(&table, 0, 0, &out));

  _NrtLtcChange entry = {};
  entry.frameCount = 1000;
  entry.tc = ltcWord(23, 59, 59, 0);
  uint32_t frame = 0;
  // Turns a time code into a clip frame by its distance from the entry. From 23:59:59:00 to
  // 00:00:00:10 at base 25 is 25 + 10 = 35 frames across midnight, so frame 1000 becomes 1035.
  EXPECT_EQ(0, nrtCalFrameCountInc(&entry, 25, ltcWord(0, 0, 0, 10), &frame));
  EXPECT_EQ(1035u, frame);
}

TEST_F(NrtTcCalcTest, LtcOfClipFrames) {
  // The flag is part of the entry's word and has to appear in time codes counted on from it, as at
  // frame 99.
  const uint32_t start = ltcWord(1, 0, 0, 0) | NRT_LTC_BGF1_FLAG;
  // Counting on from the entry at 160 would give 03:00:01:19 at frame 199. The stored 03:00:01:28
  // differs, so the lookup must read the END entry itself to pass.
  const uint32_t end_tc = ltcWord(3, 0, 1, 28);
  _NrtMeta *nrt = record(200, 30,
                         {{0, start, NRT_TIME_INCREMENT},
                          {100, ltcWord(2, 0, 0, 0), NRT_TIME_STILL},
                          {150, ltcWord(3, 0, 0, 0), NRT_TIME_OVER},
                          {160, ltcWord(3, 0, 0, 10), NRT_TIME_INCREMENT},
                          {199, end_tc, NRT_TIME_END}});
  struct Case {
    uint32_t frame;
    int32_t result;
    uint32_t ltc;
    uint32_t entry_frame;
  };
  // The entry in force decides the result. INCREMENT counts on from its frame: 99 frames at base
  // 30 are 3 seconds and 9 frames. STILL repeats its time code, so frame 120 equals frame 100.
  // Frame 200 lies past the END entry and fails.
  const Case cases[] = {
      {0, 0, start, 0},
      {99, 0, ltcWord(1, 0, 3, 9) | NRT_LTC_BGF1_FLAG, 0},
      {120, 0, ltcWord(2, 0, 0, 0), 100},
      {150, 0, ltcWord(3, 0, 0, 0), 150},
      {155, -30001, 0, 150},  // an OVER entry defines only its own frame
      {170, 0, ltcWord(3, 0, 0, 20), 160},
      {199, 0, end_tc, 199},
      {200, -30001, 0, 0},
  };
  for (const Case &c : cases) {
    uint32_t ltc = 0;
    _NrtLtcChange *entry = nullptr;
    _NrtLtcChange *next = nullptr;
    EXPECT_EQ(c.result, nrtCalFtc2LtcOfClip(&nrt->ltc_table, c.frame, &ltc, &entry, &next)) << c.frame;
    if (c.result == 0) {
      EXPECT_EQ(c.ltc, ltc) << c.frame;
      EXPECT_EQ(c.entry_frame, entry->frameCount) << c.frame;
      // For the last entry, which has no successor, next is the entry itself and not null.
      EXPECT_EQ(entry->next ? entry->next : entry, next) << c.frame;
    }
  }
  uint32_t ltc = 0;
  _NrtLtcChange *entry = nullptr;
  EXPECT_EQ(-30002, nrtCalFtc2LtcOfClip(&nrt->ltc_table, 0, nullptr, &entry, &entry));
  // The step functions return 1 when there is a neighbour and 0 at either end of the list. A null
  // start gives 2 when stepping back.
  EXPECT_EQ(1, nrtGetNxtLtcChg(nrt->ltc_table.ltc, &entry));
  EXPECT_EQ(0, nrtGetNxtLtcChg(nrt->ltc_table.last, &entry));
  EXPECT_EQ(0, nrtGetPreLtcChg(nrt->ltc_table.ltc, &entry));
  EXPECT_EQ(2, nrtGetPreLtcChg(nullptr, &entry));
  EXPECT_EQ(-30001, nrtCalLtcInc(&nrt->ltc_table, nrt->ltc_table.last, 10, &ltc));
  uint64_t last = 0;
  EXPECT_EQ(0, nrtFindLastFrameTc(&nrt->ltc_table, &last));
  EXPECT_EQ(end_tc, last);
  EXPECT_EQ(META_BOOL_FALSE, nrtIsRecording(nrt));
  // Whether a clip is still recording is read from the last entry: END means no, INCREMENT means
  // yes, and a table without entries gives UNKNOWN below.
  nrt->ltc_table.last->status = NRT_TIME_INCREMENT;
  EXPECT_EQ(META_BOOL_TRUE, nrtIsRecording(nrt));

  _NrtMeta *empty = record(10, 30);
  EXPECT_EQ(-30001, nrtCalFtc2LtcOfClip(&empty->ltc_table, 0, &ltc, &entry, &entry));
  EXPECT_EQ(-1, nrtFindLastFrameTc(&empty->ltc_table, &last));
  EXPECT_EQ(META_BOOL_UNKNOWN, nrtIsRecording(empty));
  nrtFreeNrtMeta(empty);
  nrtFreeNrtMeta(nrt);
}

TEST_F(NrtTcCalcTest, SalvageClosesTheTableAtTheDuration) {
  const std::vector<Ltc> source = {{0, ltcWord(1, 0, 0, 0), NRT_TIME_INCREMENT},
                                   {100, ltcWord(2, 0, 0, 0), NRT_TIME_STILL},
                                   {200, ltcWord(3, 0, 0, 0), NRT_TIME_INCREMENT},
                                   {299, ltcWord(3, 0, 3, 9), NRT_TIME_END}};
  struct Case {
    const char *name;
    std::vector<Ltc> table;
    uint32_t duration;
    int32_t result;
    std::vector<Ltc> expected;
  };
  // The new END entry belongs at duration - 1, and entries beyond it go. Duration 150 puts it at
  // 149 with the still time code, and duration 50 puts it at 49, which is 01:00:01:19. When an
  // entry already sits on that frame, as with duration 101, it becomes the END entry itself. An
  // OVER entry that is now followed by running frames is turned into INCREMENT.
  const Case cases[] = {
      {"inside a still range", source, 150, 0, {source[0], source[1], {149, ltcWord(2, 0, 0, 0), NRT_TIME_END}}},
      {"on the last kept entry", source, 101, 0, {source[0], {100, ltcWord(2, 0, 0, 0), NRT_TIME_END}}},
      {"inside the first range", source, 50, 0, {source[0], {49, ltcWord(1, 0, 1, 19), NRT_TIME_END}}},
      {"inside the last range", source, 250, 0,
       {source[0], source[1], source[2], {249, ltcWord(3, 0, 1, 19), NRT_TIME_END}}},
      {"an OVER entry becomes INC",
       {{0, ltcWord(1, 0, 0, 0), NRT_TIME_INCREMENT}, {10, ltcWord(5, 0, 0, 0), NRT_TIME_OVER}, {20, 0, NRT_TIME_END}},
       15, 0,
       {{0, ltcWord(1, 0, 0, 0), NRT_TIME_INCREMENT},
        {10, ltcWord(5, 0, 0, 0), NRT_TIME_INCREMENT},
        {14, ltcWord(5, 0, 0, 4), NRT_TIME_END}}},
      {"an END entry before the new end", {{0, 0, NRT_TIME_INCREMENT}, {10, 0, NRT_TIME_END}}, 20, -30001, {}},
      {"an END entry before the new end, one after it",
       {{0, 0, NRT_TIME_INCREMENT}, {10, 0, NRT_TIME_END}, {30, 0, NRT_TIME_END}}, 20, -30001, {}},
      {"a first entry beyond the clip", {{5, 0, NRT_TIME_INCREMENT}, {10, 0, NRT_TIME_END}}, 3, -30001, {}},
      {"no entries", {}, 10, -30001, {}},
      {"duration 0", source, 0, -30001, {}},
  };
  for (const Case &c : cases) {
    _NrtMeta *nrt = record(c.duration, 30, c.table);
    EXPECT_EQ(c.result, nrtCreateLastLtcForSalvage(nrt)) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(c.expected, ltcEntries(nrt)) << c.name;
      // The stored size and the number of entries found by walking the list have to agree after
      // entries are removed and added.
      EXPECT_EQ(c.expected.size(), nrt->ltc_table.size) << c.name;
      EXPECT_EQ(c.expected.size(), ltcEntries(nrt).size()) << c.name;
    } else {
      // Failures must be detected before the list is changed, since a clip that cannot be salvaged
      // keeps its original entries.
      EXPECT_EQ(c.table, ltcEntries(nrt)) << c.name << ": a failure leaves the table as it was";
    }
    nrtFreeNrtMeta(nrt);
  }
  _NrtMeta *bad_base = record(10, 29, source);
  EXPECT_EQ(-30001, nrtCreateLastLtcForSalvage(bad_base));
  nrtFreeNrtMeta(bad_base);
  EXPECT_EQ(-30002, nrtCreateLastLtcForSalvage(nullptr));
}

TEST_F(NrtTcCalcTest, ContinuousTableForAnEditList) {
  const uint32_t start = ltcWord(10, 0, 0, 0);
  _NrtMeta *nrt = record(0, 25, {{0, 0, NRT_TIME_INCREMENT}, {5, 0, NRT_TIME_END}});
  // Both flags start at the opposite of a fresh paired table, so the TRUE expected for
  // pair_codable below must come from the call.
  nrt->ltc_table.half_step = META_BOOL_TRUE;
  nrt->ltc_table.pair_codable = META_BOOL_FALSE;
  ASSERT_EQ(0, nrtSetNrtLtcChg(nrt, 100, start, 25));
  // The two old entries are replaced, not extended. The last of 100 frames is 99 = 3 * 25 + 24,
  // hence 10:00:03:24.
  EXPECT_EQ((std::vector<Ltc>{{0, start, NRT_TIME_INCREMENT}, {99, ltcWord(10, 0, 3, 24), NRT_TIME_END}}),
            ltcEntries(nrt));
  EXPECT_EQ(2u, nrt->ltc_table.size);
  EXPECT_EQ(META_BOOL_TRUE, nrt->ltc_table.pair_codable);
  nrtFreeNrtMeta(nrt);

  nrt = record(0, 25);
  ASSERT_EQ(0, nrtSetNrtLtcChg(nrt, 1, start, 25));
  // With one frame, start and end fall together, and a single END entry carries the start time
  // code.
  EXPECT_EQ((std::vector<Ltc>{{0, start, NRT_TIME_END}}), ltcEntries(nrt));
  // The codes differ: duration 0 gives -30002, while a null record and a base of 50 give -30001.
  EXPECT_EQ(-30002, nrtSetNrtLtcChg(nrt, 0, start, 25));
  EXPECT_EQ(-30001, nrtSetNrtLtcChg(nullptr, 1, start, 25));
  EXPECT_EQ(-30001, nrtSetNrtLtcChg(nrt, 10, start, 50));
  nrtFreeNrtMeta(nrt);
}

TEST_F(NrtTcCalcTest, RecordForAnEditList) {
  unsigned char umid[32];
  fill(umid, sizeof umid, 0x30);
  struct tm when = {};
  // struct tm counts years from 1900 and months from 0, so these values mean 2 January 2020.
  when.tm_year = 120;
  when.tm_mon = 0;
  when.tm_mday = 2;
  when.tm_hour = 3;
  _NrtMeta *nrt = nullptr;
  ASSERT_EQ(0, nrtCreateNrtForEdl(umid, 250, ltcWord(1, 0, 0, 0), 25, &nrt, &when, 540));
  ASSERT_NE(nullptr, nrt);
  EXPECT_EQ(0, std::memcmp(umid, nrt->target_material.umidRef, sizeof umid));
  EXPECT_EQ(250u, nrt->duration);
  EXPECT_EQ(25u, nrt->ltc_table.tcfps);
  EXPECT_EQ((std::vector<Ltc>{{0, ltcWord(1, 0, 0, 0), NRT_TIME_INCREMENT}, {249, ltcWord(1, 0, 9, 24), NRT_TIME_END}}),
            ltcEntries(nrt));
  // Nineteen characters cover the date and time. What follows them in the stored text is not
  // compared.
  EXPECT_EQ(0, std::strncmp("2020-01-02T03:00:00", nrt->creation_date.value, 19)) << nrt->creation_date.value;
  nrtFreeNrtMeta(nrt);

  struct Refused {
    const char *name;
    const unsigned char *umid;
    uint32_t duration;
    uint32_t base;
    bool holder;
  };
  // Each case spoils one argument of an otherwise valid call. Base 50 gives -30002 here, although
  // nrtSetNrtLtcChg answers -30001 for the same base.
  for (const Refused &r : {Refused{"no UMID", nullptr, 10, 25, true}, Refused{"duration 0", umid, 0, 25, true},
                           Refused{"base 50", umid, 10, 50, true}, Refused{"no holder", umid, 10, 25, false}}) {
    nrt = nullptr;
    EXPECT_EQ(-30002, nrtCreateNrtForEdl(r.umid, r.duration, 0, r.base, r.holder ? &nrt : nullptr, &when, 0)) << r.name;
    // A refused call must not hand out a record that the caller would then have to free.
    EXPECT_EQ(nullptr, nrt) << r.name;
  }
}

// While recording, the latest detected frame closes the tables for a lookup and is removed again.
TEST_F(NrtTcCalcTest, LookupsWhileRecording) {
  const uint32_t start = ltcWord(10, 0, 0, 0);
  _NrtMeta *nrt = record(0, 25, {{0, start, NRT_TIME_INCREMENT}});
  uint32_t ltc = 0;
  _NrtLtcChange *entry = nullptr;
  _NrtLtcChange *next = nullptr;
  EXPECT_EQ(-30001, nrtCalFtc2LtcOfClipInRec(nrt, 0, &ltc, &entry, &next)) << "no frame information";
  ASSERT_EQ(0, nrtAllocNrtFrameInfoGrp(nrt));
  _NrtFrameInfo &latest = nrt->frame_info_grp[0];
  latest.frame_count = 49;
  // Bytes in the order frames, seconds, minutes, hours: 10:00:01:24. That is 49 frames after the
  // start at base 25, in step with frame_count.
  const unsigned char latest_ltc[8] = {0x24, 0x01, 0x00, 0x10};
  std::memcpy(latest.ltc, latest_ltc, sizeof latest_ltc);
  // The state of a table that is still open. The loop below checks that the lookup puts it back
  // after its temporary END entry is gone.
  nrt->ltc_table.cur_status = NRT_TIME_INCREMENT;
  nrt->ltc_table.change_limit = 11000;
  struct Case {
    uint32_t frame;
    int32_t result;
    uint32_t ltc;
  };
  // Frame 30 counts on from the first entry, 1 second and 5 frames. Frame 49 is the latest
  // detected frame and the last that can be looked up, so 50 fails.
  for (const Case &c : {Case{30, 0, ltcWord(10, 0, 1, 5)}, Case{49, 0, ltcWord(10, 0, 1, 24)}, Case{50, -30001, 0}}) {
    EXPECT_EQ(c.result, nrtCalFtc2LtcOfClipInRec(nrt, c.frame, &ltc, &entry, &next)) << c.frame;
    if (c.result == 0) {
      EXPECT_EQ(c.ltc, ltc) << c.frame;
      // Both pointers name the entry that stays in the table. At frame 49 the temporary END entry
      // is the match, and a pointer to it would dangle once it is removed.
      EXPECT_EQ(nrt->ltc_table.ltc, entry) << c.frame;
      EXPECT_EQ(nrt->ltc_table.ltc, next) << c.frame;
    }
    // Checked for the failing frame 50 as well: the temporary entry must also go when the lookup
    // itself fails.
    EXPECT_EQ((std::vector<Ltc>{{0, start, NRT_TIME_INCREMENT}}), ltcEntries(nrt)) << c.frame;
    EXPECT_EQ(NRT_TIME_INCREMENT, nrt->ltc_table.cur_status);
  }
  EXPECT_EQ(-30002, nrtCalFtc2LtcOfClipInRec(nullptr, 0, &ltc, &entry, &next));

  // The when table: a temporary END entry with the latest frame's value.
  _NrtWhenChange *prev_last = nullptr;
  EXPECT_EQ(-1, nrtCreateTmpLastUmidWhen(nrt, &prev_last)) << "no when table";
  ASSERT_EQ(0, nrtAllocChgTable(&nrt->umid_when, NRT_CHG_WHEN));
  nrt->umid_when->change_limit = 11000;
  nrt->umid_when->cur_status = NRT_WHEN_INCREMENT;
  _NrtWhenChange *first = nullptr;
  ASSERT_EQ(0, nrtAllocWhenChg(nrt->umid_when, nullptr, &first));
  first->status = NRT_WHEN_INCREMENT;
  // The eight bytes from offset 32 of the latest frame's UMID are what the temporary entry takes
  // over as its value.
  std::memset(latest.umid + 32, 0x42, 8);
  // Returns 1 when an entry was added, and hands back the previous last entry. Both have to be
  // passed to nrtDltTmpLastUmidWhen, which needs them to restore the list.
  ASSERT_EQ(1, nrtCreateTmpLastUmidWhen(nrt, &prev_last));
  EXPECT_EQ(first, prev_last);
  auto *tmp = static_cast<_NrtWhenChange *>(nrt->umid_when->last);
  EXPECT_EQ(NRT_WHEN_END, tmp->status);
  EXPECT_EQ(49u, tmp->frameCount);
  EXPECT_EQ(0x42, tmp->value[7]);
  EXPECT_EQ(0, nrtDltTmpLastUmidWhen(nrt, 1, prev_last));
  EXPECT_EQ(1u, nrt->umid_when->size);
  EXPECT_EQ(first, nrt->umid_when->last);
  first->status = NRT_WHEN_END;
  EXPECT_EQ(0, nrtCreateTmpLastUmidWhen(nrt, &prev_last)) << "a closed table needs none";
  // With 0 there is nothing to remove, so a null previous entry is accepted. With 1 the same null
  // is an error.
  EXPECT_EQ(0, nrtDltTmpLastUmidWhen(nrt, 0, nullptr));
  EXPECT_EQ(-30002, nrtDltTmpLastUmidWhen(nrt, 1, nullptr));
  EXPECT_EQ(-30002, nrtDltTmpLastUmidWhen(nullptr, 1, first));

  // A closed LTC table needs no temporary entry.
  nrt->ltc_table.ltc->status = NRT_TIME_END;
  // Returns 0 for a closed table and -1 for a null record, while the matching delete call above
  // reports null as -30002.
  EXPECT_EQ(0, nrtCreateTmpLastLtc(nrt));
  EXPECT_EQ(-1, nrtCreateTmpLastLtc(nullptr));
  nrtFreeNrtMeta(nrt);
}

TEST_F(NrtTcCalcTest, UmidWhenValue) {
  unsigned char when[8] = {};
  ASSERT_EQ(0, nrtBuildUmidWhen(when, 4, 100, 58849, 9));
  const unsigned char expected[8] = {0x04, 0x19, 0x00, 0x00, 0x49, 0x88, 0x05, 0x89};
  EXPECT_EQ(0, std::memcmp(expected, when, 8));
  uint32_t rate = 0, ucv = 0, mjd = 0, tz = 0;
  // The round trip: the four parts packed above must come back unchanged.
  ASSERT_EQ(0, nrtExtractUmidWhen(when, &rate, &ucv, &mjd, &tz));
  EXPECT_EQ(4u, rate);
  EXPECT_EQ(100u, ucv);
  EXPECT_EQ(58849u, mjd);
  EXPECT_EQ(9u, tz);

  // Out-of-range parts are logged and packed all the same.
  ASSERT_EQ(0, nrtBuildUmidWhen(when, 13, 0x4000001u, 1234567, 70));
  EXPECT_EQ(0xc6, when[7]);
  EXPECT_EQ(-30002, nrtBuildUmidWhen(nullptr, 4, 0, 0, 0));

  // The byte 0x4a holds a digit above 9 in the day number, so extraction fails with -30001 instead
  // of returning a wrong day.
  const unsigned char not_bcd[8] = {0, 0, 0, 0, 0x4a, 0, 0, 0x80};
  EXPECT_EQ(-30001, nrtExtractUmidWhen(not_bcd, &rate, &ucv, &mjd, &tz));
  EXPECT_EQ(-30002, nrtExtractUmidWhen(nullptr, &rate, &ucv, &mjd, &tz));
  EXPECT_EQ(-30002, nrtExtractUmidWhen(when, &rate, &ucv, &mjd, nullptr));

  // The limits are frames per day for a rate code, for example 2160000 = 25 * 86400 for code 4.
  // Codes without an entry give 0.
  const std::pair<uint32_t, uint32_t> days[] = {{3, 2071528}, {4, 2160000}, {7, 2589410}, {10, 4320000},
                                                {13, 5178821}, {5, 0},      {0, 0}};
  for (const auto &d : days) EXPECT_EQ(d.second, nrtGetMaxUCV(d.first)) << d.first;
}

TEST_F(NrtTcCalcTest, KlvPacketInForceAtEachFrame) {
  _NrtMeta *nrt = record(100, 25);
  // A START entry applies until the next entry, so this packet covers frames 10 to 12 and the NONE
  // entry at 13 ends it. SPOT and OVER cover their own frame alone.
  addKlv(nrt, 10, NRT_KLV_START, META_EM_FLASH);
  addKlv(nrt, 13, NRT_KLV_NONE);
  addKlv(nrt, 20, NRT_KLV_SPOT, META_EM_SHOT_MARK1);
  addKlv(nrt, 30, NRT_KLV_OVER, META_EM_CUT);
  _NrtChgTable *klv = nrt->klv_pack;
  // The same rules written out as the expected answer. A frame without a packet gives -30303
  // before the first entry and in the gaps, but -30302 once it is past the last entry at 30.
  auto expect = [](uint32_t frame) -> std::pair<int32_t, uint32_t> {
    if (frame >= 10 && frame <= 12) return {0, META_EM_FLASH};
    if (frame == 20) return {0, META_EM_SHOT_MARK1};
    if (frame == 30) return {0, META_EM_CUT};
    if (frame > 30) return {-30302, 0};
    return {-30303, 0};
  };
  // Consecutive frames resume from the cursor; a second sweep and scattered frames rescan.
  for (int sweep = 0; sweep < 2; ++sweep) {
    for (uint32_t frame = 0; frame < 36; ++frame) {
      unsigned char dst[16 + NRT_KLV_LEN_VAL_MAX] = {};
      const auto want = expect(frame);
      ASSERT_EQ(want.first, nrtFindKlv(frame, klv, dst, sizeof dst)) << frame;
      if (want.first == 0) {
        // The packet starts with a 16-byte key, so length and value begin at offset 16.
        EXPECT_EQ(want.second, nrtGetEnumValue(dst + 16)) << frame;
      }
    }
  }
  // Jumps forward and back, so a cursor left by the previous call is often beyond the wanted frame
  // and must not be trusted.
  for (uint32_t frame : {12u, 31u, 11u, 20u, 5u}) {
    unsigned char dst[64] = {};
    EXPECT_EQ(expect(frame).first, nrtFindKlv(frame, klv, dst, sizeof dst)) << frame;
  }
  unsigned char small[20] = {};
  // Twenty bytes hold the key but not the 23 that the whole packet takes, and the call reports
  // -30002 rather than cutting it short.
  EXPECT_EQ(-30002, nrtFindKlv(11, klv, small, sizeof small));  // "_Flash" needs 16 + 7 bytes
  unsigned char dst[64] = {};
  EXPECT_EQ(-30303, nrtFindKlv(11, klv, nullptr, 0));
  xmlMemFree(static_cast<_NrtKlvChange *>(klv->change)->len_val);
  // Cleared after the free, so that the lookup sees an entry without a value and the record's own
  // cleanup does not free it a second time.
  static_cast<_NrtKlvChange *>(klv->change)->len_val = nullptr;
  EXPECT_EQ(-30303, nrtFindKlv(11, klv, dst, sizeof dst)) << "an entry without a value";
  static_cast<_NrtKlvChange *>(klv->change)->status = 9;
  // Frame 12 still falls to the first entry, whose status is now 9. An unknown status is an error
  // of its own, -30001, and not reported as "no packet".
  EXPECT_EQ(-30001, nrtFindKlv(12, klv, dst, sizeof dst)) << "an unknown status";
  nrtFreeNrtMeta(nrt);
}

}  // namespace
}  // namespace nrt_testing
