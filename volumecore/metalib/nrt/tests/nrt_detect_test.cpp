// Change-point detection of a recording fed frame by frame in the clip writer's order.
#include <string>

#include "nrt_detect_fixture.h"

namespace nrt_detect_testing {
namespace {

// Holds the record a test works on in nrt_, so that it is released even when an ASSERT ends the
// test early. Tests that loop over cases mostly use a local record and free it themselves; one
// that frees nrt_ midway has to null it, or TearDown would free it again.
class NrtDetectTest : public metalib_testing::MetaArenaTest {
 protected:
  void TearDown() override {
    if (nrt_) nrtFreeNrtMeta(nrt_);
  }
  _NrtMeta *nrt_ = nullptr;
};

// ---- LTC table -----------------------------------------------------------------------------

struct LtcCase {
  // Names the case in the trace, as several clips run in one test.
  const char *name;
  uint32_t base;
  int32_t limit;
  std::vector<uint32_t> ltc;  // absolute non-drop frame of each frame's LTC
  std::vector<uint32_t> df;   // frames whose LTC carries the drop-frame flag
  Entries expected;
};

TEST_F(NrtDetectTest, LtcTableOfAClip) {
  // At 30 frames a second a non-drop day has 2592000 frames, so this is 2591999. The step from it
  // to 0 has to count as a normal increment.
  const uint32_t lastOfDay30 = 24u * 3600 * 30 - 1;
  std::vector<uint32_t> steady;
  // The run starts at 36000 seconds, which is 10:00:00:00 at base 25.
  for (uint32_t i = 0; i < 50; ++i) steady.push_back(36000 * 25 + i);
  std::vector<uint32_t> counting;
  for (uint32_t i = 0; i < 10; ++i) counting.push_back(100 + i);
  // A new status is stored on the earlier frame of the pair that shows it: the jump back from
  // frame 2 to 3 gives DECREASE at 2, and the run after it INCREMENT at 3. A toggled drop-frame
  // flag gets its entry on the later frame, 5. With a limit of 3 the third change, at frame 4, is
  // stored as OVER; later jumps add nothing, but END is still appended.
  const LtcCase cases[] = {
      {"steady", 25, 11000, steady, {}, {{0, NRT_TIME_INCREMENT}, {49, NRT_TIME_END}}},
      {"midnight", 30, 11000, {lastOfDay30 - 1, lastOfDay30, 0, 1}, {}, {{0, NRT_TIME_INCREMENT}, {3, NRT_TIME_END}}},
      {"still then back and forward",
       24,
       11000,
       {500, 500, 500, 400, 401, 402, 24 * 3600 * 2, 24 * 3600 * 2 + 1},
       {},
       {{0, NRT_TIME_STILL},
        {2, NRT_TIME_DECREASE},
        {3, NRT_TIME_INCREMENT},
        {5, NRT_TIME_INCREASE},
        {6, NRT_TIME_INCREMENT},
        {7, NRT_TIME_END}}},
      {"drop-frame toggle", 30, 11000, counting, {5, 6, 7, 8, 9},
       {{0, NRT_TIME_INCREMENT}, {5, NRT_TIME_INCREMENT}, {9, NRT_TIME_END}}},
      {"change limit 3",
       25,
       3,
       {0, 1, 2, 2, 2, 100, 101, 50, 51, 52},
       {},
       {{0, NRT_TIME_INCREMENT}, {2, NRT_TIME_STILL}, {4, NRT_TIME_OVER}, {9, NRT_TIME_END}}},
  };
  for (const LtcCase &c : cases) {
    SCOPED_TRACE(c.name);
    _NrtMeta *nrt = newRecordingRecord(c.limit);
    std::vector<_NrtFrameInfo> frames = steadyClip(static_cast<uint32_t>(c.ltc.size()), c.base);
    for (size_t i = 0; i < frames.size(); ++i) setLtc(frames[i], c.ltc[i], c.base);
    // Just the flag bit changes and the time digits keep counting, so the extra entry at frame 5
    // can come from nothing but the flag.
    for (uint32_t i : c.df) frames[i].ltc[0] |= 0x40;
    EXPECT_EQ(0, recordClip(nrt, frames, c.base));
    EXPECT_EQ(c.expected, ltcEntries(nrt));
    // Guards the size field against drifting from the list that was walked.
    EXPECT_EQ(c.expected.size(), nrt->ltc_table.size);
    nrtFreeNrtMeta(nrt);
  }
}

TEST_F(NrtDetectTest, LtcEntryCarriesTheIntegerFormFromTheFirstFrame) {
  nrt_ = newRecordingRecord();
  // The frame counter starts at 1000 so that a table holding raw counts would show up at once.
  std::vector<_NrtFrameInfo> frames = steadyClip(3, 25, 0, 1000);
  frames[0].ltc[4] = 0x12;
  // 3661 seconds are 01:01:01, and 7 more frames give the bytes 07 01 01 01 from frames to hours.
  // The top bits set in bytes 0 and 3 must vanish from the integer form, which holds byte 0 in its
  // highest position.
  setLtc(frames[0], 25 * 3661 + 7, 25, 0x80, 0x80);
  setLtc(frames[1], 25 * 3661 + 8, 25, 0, 0x40);
  setLtc(frames[2], 25 * 3661 + 9, 25, 0, 0x40);
  ASSERT_EQ(0, recordClip(nrt_, frames, 25));
  const _NrtLtcChange *first = nrt_->ltc_table.ltc;
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(0u, first->frameCount) << "frame counts are relative to the first frame";
  EXPECT_EQ(0x07010101u, first->tc) << "bit 7 of every byte cleared";
  // BGF1 set from frame 1 on gives frame 1 its own entry.
  EXPECT_EQ((Entries{{0, NRT_TIME_INCREMENT}, {1, NRT_TIME_INCREMENT}, {2, NRT_TIME_END}}), ltcEntries(nrt_));
  ASSERT_NE(nullptr, nrt_->ubit);
  // The time digits are stripped from the first four bytes and the flag bits stay: 0x87 and 0x81
  // both become 0x80. Byte 4 is taken over from the first frame as it is.
  const unsigned char ubit[8] = {0x80, 0x00, 0x00, 0x80, 0x12, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(ubit, nrt_->ubit->value, 8));
}

// One step between two frame numbers of a day. The rows whose day ends at 2589407 use df_mode 2,
// the others 1.
struct StatusCase {
  uint32_t prev;
  uint32_t cur;
  int32_t df_mode;
  uint32_t base;
  int32_t expected;
};

TEST_F(NrtDetectTest, LtcClassification) {
  // Distances are taken around the day, and up to half a day ahead counts as forward. At base 25
  // half a day is 43200 * 25 = 1080000 frames, so one frame more reads as a step back. The row
  // from 2073599 to 1036799 at base 24 wraps past midnight by exactly half of 2073600 and is still
  // an increase.
  const StatusCase cases[] = {
      {10, 10, 1, 25, NRT_TIME_STILL},
      {10, 11, 1, 25, NRT_TIME_INCREMENT},
      {2591999, 0, 1, 30, NRT_TIME_INCREMENT},
      {2589407, 0, 2, 30, NRT_TIME_INCREMENT},
      {2589406, 0, 2, 30, NRT_TIME_INCREASE},  // not the last frame of a drop-frame day
      {10, 9, 1, 25, NRT_TIME_DECREASE},
      {0, 1080000, 1, 25, NRT_TIME_INCREASE},  // exactly half a day ahead
      {0, 1080001, 1, 25, NRT_TIME_DECREASE},
      {2073599, 1036799, 1, 24, NRT_TIME_INCREASE},
  };
  for (const StatusCase &c : cases) {
    EXPECT_EQ(c.expected, nrtGetLTCStatusCore(c.prev, c.cur, c.df_mode, c.base))
        << c.prev << " -> " << c.cur << " at " << c.base;
  }
  // A drop-frame flag off the 30 base and an unsupported base have no frame count: a jump.
  unsigned char a[8] = {0x40 | 0x01, 0, 0, 0};
  unsigned char b[8] = {0x40 | 0x02, 0, 0, 0};
  // Frames 1 and 2 differ by one, so at base 30 the drop-frame flag leaves a plain increment. The
  // same bytes at base 25 cannot be converted and are reported as a jump.
  EXPECT_EQ(NRT_TIME_INCREMENT, nrtGetLTCStatus(a, b, 30));
  EXPECT_EQ(NRT_TIME_INCREASE, nrtGetLTCStatus(a, b, 25));
  a[0] = 0x01;
  b[0] = 0x02;
  EXPECT_EQ(NRT_TIME_INCREASE, nrtGetLTCStatus(a, b, 23));
  // The compared bits are bit 6 of the highest and of the lowest byte, the places of the
  // drop-frame flag and BGF1 in the integer form. A difference in the top bits alone is ignored.
  EXPECT_EQ(META_BOOL_TRUE, nrtChkDFBGF1Int(0x40000000u, 0));
  EXPECT_EQ(META_BOOL_TRUE, nrtChkDFBGF1Int(0x00000040u, 0));
  EXPECT_EQ(META_BOOL_FALSE, nrtChkDFBGF1Int(0x80808080u, 0));
}

// ---- body-UMID tables ----------------------------------------------------------------------

TEST_F(NrtDetectTest, SteadyBasicUmidWithoutSourcePack) {
  nrt_ = newRecordingRecord();
  // The frames count from 500, while the expected entries start at 0.
  std::vector<_NrtFrameInfo> frames = steadyClip(60, 25, 0, 500);
  for (_NrtFrameInfo &f : frames) setBasicUmid(f, 1);
  ASSERT_EQ(0, recordClip(nrt_, frames, 25));
  EXPECT_EQ((Entries{{0, NRT_TRIGGER_START}}), entries<_NrtBasicChange>(nrt_->umid_basic));
  EXPECT_EQ((Entries{{0, NRT_TRIGGER_NONE}}), entries<_NrtWreWhoChange>(nrt_->umid_where));
  EXPECT_EQ((Entries{{0, NRT_TRIGGER_NONE}}), entries<_NrtWreWhoChange>(nrt_->umid_who));
  // The second entry comes from the close of the clip: the last frame has no extended UMID, so
  // NONE is written there instead of END.
  EXPECT_EQ((Entries{{0, NRT_WHEN_NONE}, {59, NRT_WHEN_NONE}}), entries<_NrtWhenChange>(nrt_->umid_when));
  const auto *basic = static_cast<const _NrtBasicChange *>(nrt_->umid_basic->change);
  EXPECT_EQ(0, std::memcmp(frames[0].umid, basic->value, 32));
  const auto *when = static_cast<const _NrtWhenChange *>(nrt_->umid_when->change);
  // Without a source pack the when value is filled with 0xFF and not copied from the frame.
  for (unsigned char byte : when->value) EXPECT_EQ(0xFF, byte);
  // The where and who tables share one entry type, and this field is what tells their entries
  // apart.
  EXPECT_EQ(NRT_WREWHO_WHERE, static_cast<const _NrtWreWhoChange *>(nrt_->umid_where->change)->kind);
  EXPECT_EQ(NRT_WREWHO_WHO, static_cast<const _NrtWreWhoChange *>(nrt_->umid_who->change)->kind);
}

TEST_F(NrtDetectTest, SourcePackAppearingMidClip) {
  nrt_ = newRecordingRecord();
  std::vector<_NrtFrameInfo> frames = steadyClip(60, 25);
  // The seed stays the same through the clip, so within the first 32 bytes just the length byte 12
  // changes at frame 30. That is enough for a new basic entry.
  for (uint32_t i = 0; i < 60; ++i) {
    if (i < 30) {
      setBasicUmid(frames[i], 1);
    } else {
      setExtendedUmid(frames[i], 1, 1000 + i);
    }
  }
  ASSERT_EQ(0, recordClip(nrt_, frames, 25));
  // The pair 29 to 30 has a source pack on one side only, which gives IRREGULAR on frame 29. From
  // frame 30 on the counts rise by one, hence INCREMENT there and END at the close.
  EXPECT_EQ((Entries{{0, NRT_WHEN_NONE}, {29, NRT_WHEN_IRREGULAR}, {30, NRT_WHEN_INCREMENT}, {59, NRT_WHEN_END}}),
            entries<_NrtWhenChange>(nrt_->umid_when));
  const auto *irregular = static_cast<const _NrtWhenChange *>(nrt_->umid_when->change)->next;
  for (unsigned char byte : irregular->value) EXPECT_EQ(0xFF, byte);
  // The eight when bytes begin at offset 32 of the UMID, right after the basic part.
  EXPECT_EQ(0, std::memcmp(frames[30].umid + 32, irregular->next->value, 8));
  EXPECT_EQ((Entries{{0, NRT_TRIGGER_START}, {30, NRT_TRIGGER_START}}), entries<_NrtBasicChange>(nrt_->umid_basic));
  EXPECT_EQ((Entries{{0, NRT_TRIGGER_NONE}, {30, NRT_TRIGGER_START}}), entries<_NrtWreWhoChange>(nrt_->umid_who));
  // The position is examined once a second: frame 50 is the first extended one examined.
  EXPECT_EQ((Entries{{0, NRT_TRIGGER_NONE}, {50, NRT_TRIGGER_START}}), entries<_NrtWreWhoChange>(nrt_->umid_where));
}

TEST_F(NrtDetectTest, EmptyTablesAreRemoved) {
  nrt_ = newRecordingRecord();
  ASSERT_EQ(0, recordClip(nrt_, steadyClip(5, 25), 25));
  // Zeroed UMIDs still produce one NONE entry, so this table is not empty and survives the close.
  EXPECT_EQ((Entries{{0, NRT_TRIGGER_NONE}}), entries<_NrtBasicChange>(nrt_->umid_basic));
  EXPECT_EQ(nullptr, nrt_->klv_pack) << "an empty KLV table is removed";
  _NrtMeta *empty = newRecordingRecord();
  // The missing LTC entries are reported, yet the empty tables are removed all the same, as the
  // next checks show.
  EXPECT_EQ(-30001, nrtDelEmptyChgTbls(empty)) << "no LTC entry";
  EXPECT_EQ(nullptr, empty->umid_basic);
  EXPECT_EQ(nullptr, empty->umid_where);
  EXPECT_EQ(nullptr, empty->klv_pack);
  nrtFreeNrtMeta(empty);
}

TEST_F(NrtDetectTest, UmidChangeLimit) {
  nrt_ = newRecordingRecord(3);
  std::vector<_NrtFrameInfo> frames = steadyClip(8, 25);
  // Each frame gets its own seed and would be a change. The third entry is the last the limit of 3
  // allows, so it is marked OVER and the remaining five frames add nothing.
  for (uint32_t i = 0; i < 8; ++i) setBasicUmid(frames[i], static_cast<unsigned char>(i));
  ASSERT_EQ(0, recordClip(nrt_, frames, 25));
  EXPECT_EQ((Entries{{0, NRT_TRIGGER_START}, {1, NRT_TRIGGER_START}, {2, NRT_TRIGGER_OVER}}),
            entries<_NrtBasicChange>(nrt_->umid_basic));
}

// Two when values as rate, count and day, with the expected return value and the status written
// through the output pointer.
struct WhenCase {
  uint32_t prev_rate, prev_count, prev_day;
  uint32_t cur_rate, cur_count, cur_day;
  int32_t result;
  int32_t status;
};

TEST_F(NrtDetectTest, WhenStatusOfAStep) {
  // At 25 frames a second a day has 2160000 counts, so 2159999 followed by 0 of the next day is
  // one regular step. Reaching 0 of the next day from count 100 is a jump and gives INCREASE. A
  // change of rate makes the step IRREGULAR, whatever the counts say.
  const WhenCase cases[] = {
      {4, 100, 58849, 4, 100, 58849, 0, NRT_WHEN_STILL},
      {4, 100, 58849, 4, 101, 58849, 0, NRT_WHEN_INCREMENT},
      {4, 100, 58849, 4, 150, 58849, 0, NRT_WHEN_INCREASE},
      {4, 100, 58849, 4, 99, 58849, 0, NRT_WHEN_DECREASE},
      {4, 2159999, 58849, 4, 0, 58850, 0, NRT_WHEN_INCREMENT},  // midnight
      {13, 5178820, 58849, 13, 0, 58850, 0, NRT_WHEN_INCREMENT},
      {4, 100, 58849, 4, 0, 58850, 0, NRT_WHEN_INCREASE},
      {4, 100, 58849, 4, 5, 58850, 0, NRT_WHEN_INCREASE},
      {4, 100, 58849, 4, 100, 58851, 0, NRT_WHEN_INCREASE},
      {4, 100, 58849, 4, 100, 58848, 0, NRT_WHEN_DECREASE},
      {4, 100, 58849, 7, 101, 58849, 0, NRT_WHEN_IRREGULAR},
      {5, 100, 58849, 5, 101, 58849, -30001, 0},  // unsupported rate
  };
  for (const WhenCase &c : cases) {
    unsigned char prev[8];
    unsigned char cur[8];
    setWhen(prev, c.prev_rate, c.prev_count, c.prev_day);
    setWhen(cur, c.cur_rate, c.cur_count, c.cur_day);
    // Reset for each row, so that a status left over from the previous row cannot satisfy the
    // check.
    int32_t status = 0;
    EXPECT_EQ(c.result, nrtGetUmidWhenStatus(prev, cur, 0, &status)) << c.prev_count << " -> " << c.cur_count;
    EXPECT_EQ(c.status, status) << c.prev_count << " -> " << c.cur_count;
  }
  // The day is stored as BCD with the lowest pair first: 49, 88, 05 reads as 058849. In the second
  // array 0x8A contains a digit above 9, which makes the whole date invalid.
  const unsigned char day[3] = {0x49, 0x88, 0x05};
  EXPECT_EQ(58849, nrtChgUWhenDatePro(day));
  const unsigned char bad[3] = {0x49, 0x8A, 0x05};
  EXPECT_EQ(-1, nrtChgUWhenDatePro(bad));
  EXPECT_EQ(-1, nrtChgUWhenDatePro(nullptr));
}

TEST_F(NrtDetectTest, InvalidWhenDataDropsOnlyTheWhenTable) {
  nrt_ = newRecordingRecord();
  std::vector<_NrtFrameInfo> frames = steadyClip(10, 25);
  for (uint32_t i = 0; i < 10; ++i) setExtendedUmid(frames[i], 1, 100 + i);
  // Byte 37 is byte 5 of the when part, the middle pair of the day. The recording still ends with
  // 0: the when table is discarded, while the LTC and who tables go on as usual.
  frames[5].umid[37] = 0xAB;  // day digits out of BCD
  ASSERT_EQ(0, recordClip(nrt_, frames, 25));
  EXPECT_EQ(nullptr, nrt_->umid_when);
  EXPECT_EQ((Entries{{0, NRT_TIME_INCREMENT}, {9, NRT_TIME_END}}), ltcEntries(nrt_));
  EXPECT_EQ((Entries{{0, NRT_TRIGGER_START}}), entries<_NrtWreWhoChange>(nrt_->umid_who));
}

// Describes a move from a fixed first position and whether it is large enough for a new where
// entry.
struct WhereCase {
  const char *name;
  uint32_t latitude, longitude, altitude;  // of the second frame; the first: 3540000, 13970000, 100
  bool entry;
};

TEST_F(NrtDetectTest, WherePositionChanges) {
  // The small and large moves bracket the thresholds. Latitude reacts between 1 and 2 units and
  // altitude at 100 but not at 99, while for longitude 1 unit is too little and 20 is enough.
  const WhereCase cases[] = {
      {"same", 3540000, 13970000, 100, false},
      {"latitude by 1", 3540001, 13970000, 100, false},
      {"latitude by 2", 3540002, 13970000, 100, true},
      {"longitude below the step", 3540000, 13970001, 100, false},
      {"longitude by 20", 3540000, 13970020, 100, true},
      {"altitude by 99", 3540000, 13970000, 199, false},
      {"altitude by 100", 3540000, 13970000, 200, true},
  };
  for (const WhereCase &c : cases) {
    SCOPED_TRACE(c.name);
    _NrtMeta *nrt = newRecordingRecord();
    std::vector<_NrtFrameInfo> frames = steadyClip(2, 25);
    setExtendedUmid(frames[0], 1, 100);
    setExtendedUmid(frames[1], 1, 101, 58849, c.latitude, c.longitude, c.altitude);
    // This writes the first entry, so a size of 1 means the second frame added nothing. The where
    // check is then called directly, because the recording loop would examine positions no more
    // than once a second.
    ASSERT_EQ(0, nrtInitUmidData(&frames[0], nrt));
    EXPECT_EQ(0, nrtTryUmidWherePro(&frames[0], &frames[1], nrt->umid_where));
    EXPECT_EQ(c.entry ? 2u : 1u, nrt->umid_where->size);
    nrtFreeNrtMeta(nrt);
  }
  EXPECT_EQ(-30200, nrtTryUmidWherePro(nullptr, nullptr, nullptr));
}

// At the poles a longitude step has no integer size: only the latitude can tell a move.
TEST_F(NrtDetectTest, WhereAtThePoleIgnoresLongitude) {
  for (const uint32_t latitude : {8999500u, 9000500u}) {
    nrt_ = newRecordingRecord();
    std::vector<_NrtFrameInfo> frames = steadyClip(2, 25);
    setExtendedUmid(frames[0], 1, 100, 58849, latitude, 10000000);
    // The longitude moves far while the latitude stays equal, so a second entry could come from
    // nothing but the longitude.
    setExtendedUmid(frames[1], 1, 101, 58849, latitude, 17999999);
    // For this latitude umid[51] holds 0x09, and the OR makes it 0xF9: the upper half of the byte
    // carries the sign.
    if (latitude == 9000500u) {  // south: -90 degrees
      frames[0].umid[51] |= 0xF0;
      frames[1].umid[51] |= 0xF0;
    }
    ASSERT_EQ(0, nrtInitUmidData(&frames[0], nrt_));
    EXPECT_EQ(0, nrtTryUmidWherePro(&frames[0], &frames[1], nrt_->umid_where));
    EXPECT_EQ(1u, nrt_->umid_where->size);
    nrtFreeNrtMeta(nrt_);
    // The record has just been freed, so the pointer is cleared before the next round or TearDown
    // can use it again.
    nrt_ = nullptr;
  }
}

// ---- KLV packets and the ring-buffer driver ------------------------------------------------

TEST_F(NrtDetectTest, KlvPacketsOnConsecutiveFrames) {
  nrt_ = newRecordingRecord();
  std::vector<_NrtFrameInfo> frames = steadyClip(20, 25);
  // The same packet on frames 10 to 12 is one range: START at 10, and NONE at 13, the first frame
  // without it.
  for (uint32_t i = 10; i <= 12; ++i) setKlv(frames[i], 0x40, 8);
  ASSERT_EQ(0, recordClip(nrt_, frames, 25));
  EXPECT_EQ((Entries{{10, NRT_KLV_START}, {13, NRT_KLV_NONE}}), entries<_NrtKlvChange>(nrt_->klv_pack));
}

// Feeds the detector whole ring-buffer pages of 60 entries, where the tests above hand it pairs of
// frames. The record's frame rate and duration have to be set by the test before the pages are
// run.
class NrtRingBufferTest : public NrtDetectTest {
 protected:
  // Pages of consecutive frames from frame 1000 with a steady LTC and a basic UMID.
  void fillPages(uint32_t count) {
    // Rounds up to whole pages: 130 frames need (130 + 59) / 60 = 3. The fresh pages are zeroed,
    // so frames carry no KLV packet unless a test adds one.
    pages_.assign((count + 59) / 60, _NrtRingBuffPage{});
    for (uint32_t i = 0; i < count; ++i) {
      // Frame 125, for example, lands in page 2, entry 5.
      _NrtFrameInfo &f = pages_[i / 60].entry[i % 60].frame_info;
      f.frame_count = 1000 + i;
      // 90000 frames at base 25 put the first time code at one hour.
      setLtc(f, 90000 + i, 25);
      setBasicUmid(f, 7);
    }
  }
  // frame_limit says how many entries of the page hold frames to examine, and is_end closes the
  // recording after them.
  int32_t runPage(size_t page, uint32_t frame_limit, bool is_end, bool rec_start = true) {
    return nrtDetectChangePoint(nrt_, &pages_[page], frame_limit, rec_start ? META_BOOL_TRUE : META_BOOL_FALSE,
                                is_end ? META_BOOL_TRUE : META_BOOL_FALSE);
  }
  std::vector<_NrtRingBuffPage> pages_;
};

TEST_F(NrtRingBufferTest, RecordingPageByPage) {
  nrt_ = newRecordingRecord();
  nrt_->ltc_table.tcfps = 25;
  nrt_->duration = 130;
  // The record points at a local variable here, so the pointer must be cleared again before
  // TearDown frees the record. The value 500 lies beyond the 130 frames on purpose.
  uint32_t keyframe = 500;
  nrt_->keyframe = &keyframe;
  fillPages(130);
  for (uint32_t i = 10; i <= 12; ++i) setKlv(pages_[0].entry[i].frame_info, 0x40, 8);
  // The record counts as not started until its first page has run, and is back in that state after
  // the closing page.
  EXPECT_EQ(META_BOOL_TRUE, nrtIsStartRec(nrt_));
  ASSERT_EQ(0, runPage(0, 60, false));
  EXPECT_EQ(META_BOOL_FALSE, nrtIsStartRec(nrt_));
  ASSERT_EQ(0, runPage(1, 60, false));
  // The last page holds the remaining 130 - 120 = 10 frames, and its end flag writes the closing
  // entries.
  ASSERT_EQ(0, runPage(2, 10, true));
  EXPECT_EQ((Entries{{0, NRT_TIME_INCREMENT}, {129, NRT_TIME_END}}), ltcEntries(nrt_));
  EXPECT_EQ((Entries{{0, NRT_TRIGGER_START}}), entries<_NrtBasicChange>(nrt_->umid_basic));
  const Entries klv = entries<_NrtKlvChange>(nrt_->klv_pack);
  // The driver adds a mark of its own ahead of the two entries that come from the packets on
  // frames 10 to 12.
  ASSERT_EQ(3u, klv.size());
  EXPECT_EQ(0u, klv[0].first) << "the recording-start mark";
  EXPECT_EQ(META_EM_REC_START, static_cast<const _NrtKlvChange *>(nrt_->klv_pack->change)->em_kind);
  EXPECT_EQ((Entries{{10, NRT_KLV_START}, {13, NRT_KLV_NONE}}), Entries(klv.begin() + 1, klv.end()));
  EXPECT_EQ(129u, keyframe) << "clamped to the duration";
  nrt_->keyframe = nullptr;
  // Ready for the next recording.
  EXPECT_EQ(META_BOOL_TRUE, nrtIsStartRec(nrt_));
  // Closing replaces the limit of 11000 with the largest 32-bit signed value, so a limit does not
  // carry over into the next recording.
  EXPECT_EQ(2147483647, nrt_->ltc_table.change_limit);
  EXPECT_EQ(2147483647u, nrtGetNrtChangeLimitForLTCUMID(nrt_->umid_basic));
  EXPECT_EQ(2147483647, nrt_->klv_pack->change_limit);
  EXPECT_EQ(0u, nrt_->ltc_table.base_frame);
  // The work areas used during detection are released at the close as well.
  EXPECT_EQ(nullptr, nrt_->frame_info_grp);
  EXPECT_EQ(nullptr, nrt_->klv_pack->klv_chg_status);
}

TEST_F(NrtRingBufferTest, BadPagesAndBases) {
  nrt_ = newRecordingRecord();
  fillPages(60);
  // A page takes 1 to 60 frames, so the values just outside that range are both refused.
  EXPECT_EQ(-30002, runPage(0, 0, false));
  EXPECT_EQ(-30002, runPage(0, 61, false));
  EXPECT_EQ(-30002, nrtDetectChangePoint(nrt_, nullptr, 1, META_BOOL_TRUE, META_BOOL_FALSE));
  nrt_->ltc_table.tcfps = 60;
  EXPECT_EQ(-30201, runPage(0, 60, false));
  int32_t slots[NRT_DTCT_SLOT_NUM] = {};
  // Here the work area still exists and the missing slot array is the reason for the refusal.
  // After the next line it is the other way round.
  EXPECT_EQ(-30002, nrtDtctChgPointPost(nrt_, nullptr));
  nrtFreeNrtFrameInfoGrp(nrt_);
  EXPECT_EQ(-30002, nrtDtctChgPointPost(nrt_, slots)) << "no recording in progress";
  // A supported base is put back first, so that the last refusal is due to the missing who table
  // and not to the frame rate.
  nrt_->ltc_table.tcfps = 25;
  nrtFreeChgTable(nrt_, nrt_->umid_who);
  EXPECT_EQ(-30002, runPage(0, 60, false));
}

// A long recording with a jump every other frame and a new UMID every frame fills the tables up
// to the limit and no further.
TEST_F(NrtRingBufferTest, LongRecordingStopsAtTheLimit) {
  resetArena(4u << 20);
  nrt_ = newRecordingRecord(11000);
  nrt_->ltc_table.tcfps = 30;
  const uint32_t total = 100000;
  nrt_->duration = total;
  // One page is refilled for each step, which shows that the detector does not need the earlier
  // pages to stay as they were.
  pages_.assign(1, _NrtRingBuffPage{});
  for (uint32_t done = 0; done < total; done += 60) {
    for (uint32_t i = 0; i < 60; ++i) {
      _NrtFrameInfo &f = pages_[0].entry[i].frame_info;
      const uint32_t n = done + i;
      f.frame_count = n;
      // The integer division gives pairs of equal time codes, 0, 0, 7, 7, 14, 14, so the status
      // alternates between still and jump and the LTC table fills quickly.
      setLtc(f, n / 2 * 7 % 2592000, 30);
      setBasicUmid(f, static_cast<unsigned char>(n));
    }
    // 100000 is 1666 * 60 + 40, so the last page is limited to 40 frames. The entries filled
    // beyond them must not be examined.
    const uint32_t limit = total - done < 60 ? total - done : 60;
    ASSERT_EQ(0, runPage(0, limit, done + limit == total)) << done;
  }
  EXPECT_EQ(11001u, nrt_->ltc_table.size) << "the limit and the END entry";
  // END is appended after the limit was reached, so the OVER entry is the one before the last. The
  // basic table has no closing entry and ends with OVER itself.
  EXPECT_EQ(NRT_TIME_OVER, nrt_->ltc_table.last->prev->status);
  EXPECT_EQ(11000u, nrt_->umid_basic->size);
  EXPECT_EQ(NRT_TRIGGER_OVER, static_cast<const _NrtBasicChange *>(nrt_->umid_basic->last)->status);
}

// ---- hostile frames ------------------------------------------------------------------------

TEST_F(NrtDetectTest, HostileFramesStayWithinTheLimits) {
  nrt_ = newRecordingRecord(50);
  std::vector<_NrtFrameInfo> frames = steadyClip(400, 30);
  // The different divisors let the odd UMID, LTC and KLV contents meet in many combinations. Where
  // i is a multiple of both 5 and 7, the basic length wins because it is written last.
  for (uint32_t i = 0; i < frames.size(); ++i) {
    _NrtFrameInfo &f = frames[i];
    std::memset(f.umid, (i % 3 == 0) ? 0xFF : static_cast<int>(i), sizeof f.umid);
    if (i % 5 == 0) f.umid[12] = NRT_UMID_LEN_EXTENDED;
    if (i % 7 == 0) f.umid[12] = NRT_UMID_LEN_BASIC;
    std::memset(f.ltc, (i % 2 == 0) ? 0xFF : static_cast<int>(i * 37), sizeof f.ltc);
    // The length byte becomes 0xFF too, which announces 127 further length bytes.
    std::memset(f.klv, 0xFF, sizeof f.klv);  // long-form length beyond the packet
    if (i % 4 == 1) f.klv[16] = 0x82;            // a long form with a non-zero leading byte
    if (i % 4 == 3) {
      // 0x81 announces one length byte, and the next line supplies it.
      f.klv[16] = 0x81;
      f.klv[17] = 0xF0;  // 240 bytes: beyond a packet
    }
  }
  // Malformed contents have to be absorbed: a failure from a step of the recording would come back
  // here as a non-zero result.
  ASSERT_EQ(0, recordClip(nrt_, frames, 30));
  EXPECT_LE(nrt_->ltc_table.size, 51u) << "the limit and the END entry";
  for (const _NrtChgTable *table : {nrt_->umid_basic, nrt_->umid_when, nrt_->umid_where, nrt_->umid_who}) {
    // A table may have been dropped during the recording or at its close, so its size is read just
    // when it still exists.
    if (table) {
      EXPECT_LE(table->size, 51u);
    }
  }
}

TEST_F(NrtDetectTest, ArgumentErrors) {
  _NrtFrameInfo frame{};
  nrt_ = newRecordingRecord();
  EXPECT_EQ(-30002, nrtChkLTCPro(&frame, &frame, 25, nullptr));
  EXPECT_EQ(-30002, nrtWriteLTCData(&frame, nullptr));
  EXPECT_EQ(-30002, nrtInitLtcChangeStatus(nullptr, 1));
  EXPECT_EQ(-30002, nrtSetChageLimitforUMID(nullptr, 1));
  EXPECT_EQ(-30002, nrtCreateTypicalUbit(nullptr, frame.ltc));
  // With the who table gone, the basic part of both calls below still runs first. Each refused
  // call therefore leaves an entry behind, and the size goes from 1 to 2.
  nrtFreeChgTable(nrt_, nrt_->umid_who);
  EXPECT_EQ(-30200, nrtTryUmidPro(&frame, &frame, nrt_));
  EXPECT_EQ(1u, nrt_->umid_basic->size) << "the basic part runs before the who table is missed";
  EXPECT_EQ(-30200, nrtInitUmidData(&frame, nrt_));
  EXPECT_EQ(2u, nrt_->umid_basic->size);
  nrtFreeChgTable(nrt_, nrt_->umid_basic);
  EXPECT_EQ(-30200, nrtTryUmidPro(&frame, &frame, nrt_));
  // An unknown kind gives null, so callers have to check the result before using it.
  EXPECT_EQ(nullptr, nrtGetWreWhoChgTable(nrt_, 3));
  EXPECT_EQ(nrt_->umid_where, nrtGetWreWhoChgTable(nrt_, NRT_WREWHO_WHERE));
}

TEST_F(NrtDetectTest, FrameBelowTheFirstFrameWraps) {
  _NrtLtcChgTable table{};
  table.base_frame = 10;
  // The count is an unsigned difference: 15 - 10 = 5, while 9 - 10 wraps to the largest 32-bit
  // value instead of failing.
  EXPECT_EQ(5u, nrtGetLtcFrameCount(&table, 15));
  EXPECT_EQ(0xFFFFFFFFu, nrtGetLtcFrameCount(&table, 9));
}

// ---- save area and ring buffer -------------------------------------------------------------

TEST_F(NrtDetectTest, TimeCodeInsertSaveArea) {
  nrt_ = newRecordingRecord();
  _NrtFrameInfo frame{};
  _NrtFrameInfo out{};
  EXPECT_EQ(-30002, nrtLoadframeDataforTcInsert(nrt_, &out, 0)) << "nothing saved";
  setExtendedUmid(frame, 3, 100);
  // The frame was filled as an extended UMID and then declared basic, so it carries source pack
  // bytes that its length no longer covers.
  frame.umid[12] = NRT_UMID_LEN_BASIC;
  frame.frame_count = 77;
  // Slot 3 is accepted further down and 4 is not.
  EXPECT_EQ(-30002, nrtSaveframeDataforTcInsert(nrt_, &frame, 4));
  EXPECT_EQ(-30002, nrtSaveframeDataforTcInsert(nrt_, nullptr, 1));
  ASSERT_EQ(0, nrtSaveframeDataforTcInsert(nrt_, &frame, 3));
  // Saving clears these bytes in the caller's own frame. That is why the loaded frame can be
  // compared with it byte for byte afterwards.
  for (int i = 32; i < 64; ++i) EXPECT_EQ(0, frame.umid[i]) << "a basic UMID loses its source pack bytes";
  EXPECT_EQ(-30002, nrtLoadframeDataforTcInsert(nrt_, &out, 4));
  ASSERT_EQ(0, nrtLoadframeDataforTcInsert(nrt_, &out, 3));
  EXPECT_EQ(0, std::memcmp(&frame, &out, sizeof frame));
  EXPECT_EQ(0, nrtClearFrameDataforTcInsert(nrt_));
  // Clearing releases the whole save area and not just one slot, so the record is back to having
  // nothing saved.
  EXPECT_EQ(nullptr, nrt_->tcinsert);
}

TEST_F(NrtDetectTest, RingBufferAddressing) {
  // The ring buffer and its current page are global state. The test sets both at the start, so
  // that it does not depend on what ran before.
  _NrtRingBuffer = nullptr;
  nrtSetNrtPageofRingBuff(0);
  EXPECT_EQ(nullptr, nrtGetFrameInfo(0, 0)) << "no buffer";
  std::vector<_NrtRingBuffPage> pages(2);
  std::memset(pages.data(), 0, pages.size() * sizeof(_NrtRingBuffPage));
  // A recognizable count in the last entry of the last page catches errors in the page and entry
  // arithmetic.
  pages[1].entry[59].frame_info.frame_count = 4242;
  _NrtRingBuffer = pages.data();
  EXPECT_EQ(&pages[1], nrtGetNrtRingBuffer(1));
  EXPECT_EQ(&pages[1].entry[59], nrtGetFrameInfo(1, 59));
  // Entries run from 0 to 59, so 60 gives null and not the start of a following page.
  EXPECT_EQ(nullptr, nrtGetFrameInfo(1, 60));
  nrtSetNrtPageofRingBuff(1);
  EXPECT_EQ(1u, nrtGetNrtPageofRingBuff());
  _NrtFrameInfo copy{};
  getRingBuffer(&copy, 59);
  EXPECT_EQ(4242u, copy.frame_count);
  // This call returns no result to check; an index past the page just has to be survived.
  getRingBuffer(&copy, 60);
  // No page is passed here: the entry comes from the current page, which was set to 1 above.
  EXPECT_EQ(&pages[1].entry[0], nrtGetfromRingBuffforTCInsert(0));
  // The pages belong to a local vector, so the global pointer must be cleared before they go out
  // of scope.
  _NrtRingBuffer = nullptr;
  nrtSetNrtPageofRingBuff(0);
}

}  // namespace
}  // namespace nrt_detect_testing
