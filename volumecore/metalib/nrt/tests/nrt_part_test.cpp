// Partial record: tables cut to a range and rebased, values at the new ends recomputed.
#include <string>

#include "metalib/xml_memutils.h"
#include "nrt/nrt_tc_calc.h"
#include "nrt_edit_fixture.h"

namespace nrt_edit_testing {
namespace {

// Cuts frame ranges out of small source records and checks the partial records that come back:
// their timecode, UMID, KLV, video and audio parts, and the error codes of refused requests. The
// fixture builds a 300-frame source whose timecode counts, stands still and then jumps, and most
// tests add one more table to it before cutting. Kept entries move back by the start frame, so an
// entry at source frame 150 lands at 140 in a cut from 10. The last test repeats one cut while a
// full memory pool is freed block by block. Timecodes are packed as BCD bytes, with frames in the
// top byte and hours in the lowest.
constexpr uint32_t bcd(uint32_t v) { return (v / 10) << 4 | (v % 10); }
constexpr uint32_t ltcWord(uint32_t h, uint32_t m, uint32_t s, uint32_t f) {
  return bcd(f) << 24 | bcd(s) << 16 | bcd(m) << 8 | bcd(h);
}

class NrtPartTest : public NrtEditTest {
 protected:
  // 300 frames at 25: counting from 01:00:00:00, still at 01:00:04:00 from 100, 02:00:00:00 from 200.
  _NrtMeta *source() {
    // The END entry follows from the one before it: frame 299 is 99 frames after 02:00:00:00, and
    // at 25 frames a second that is 3 seconds and 24 frames.
    _NrtMeta *nrt = record(300);
    addLtc(nrt, 0, ltcWord(1, 0, 0, 0), NRT_TIME_INCREMENT);
    addLtc(nrt, 100, ltcWord(1, 0, 4, 0), NRT_TIME_STILL);
    addLtc(nrt, 200, ltcWord(2, 0, 0, 0), NRT_TIME_INCREMENT);
    addLtc(nrt, 299, ltcWord(2, 0, 3, 24), NRT_TIME_END);
    return nrt;
  }
  // Makes one cut without frame records, checks the result code and hands the new record to the
  // fixture through own(). A nonzero expected code also requires the holder to come back with no
  // record, start timecode or drop-frame flag, which is why it starts with nonzero values in all
  // three.
  _NrtPartialNrt cut(_NrtMeta *src, uint32_t start, uint32_t end, int32_t expected = 0) {
    _NrtPartialSrc req = {};
    req.nrt = src;
    std::memset(req.umid, 0x77, sizeof req.umid);
    req.update.tm_year = 126;
    req.update.tm_mday = 1;
    req.start = start;
    req.end = end;
    // The holder still names an earlier record: a refused cut must not leave it there.
    if (!earlier_) earlier_ = record(1);
    _NrtPartialNrt out = {earlier_, 1234, 1};
    EXPECT_EQ(expected, nrtCreatePartialNrtMeta(&req, &out, nullptr, nullptr));
    if (out.nrt == earlier_) {
      ADD_FAILURE() << "the holder keeps the earlier record";
      // Cleared so that own() is not handed a record that later cuts in the same test use again as
      // the earlier one.
      out.nrt = nullptr;
    }
    if (expected != 0) {
      EXPECT_EQ(nullptr, out.nrt);
      EXPECT_EQ(0u, out.start_tc);
      EXPECT_EQ(0u, out.drop_frame);
    }
    own(out.nrt);
    return out;
  }

 private:
  // Made by the first cut of a test and reused by the following ones.
  _NrtMeta *earlier_ = nullptr;
};

TEST_F(NrtPartTest, LtcTableIsCutAndRebased) {
  struct Case {
    uint32_t start, end;
    Entries entries;
    uint32_t first_tc, last_tc;
  };
  // Entries hold only frame and status, so the timecodes at both ends are listed separately. In
  // 50..150 the still entry moves from 100 to 50, and the end at 100 keeps 01:00:04:00 because the
  // clock stands still there. In 10..50 the end is 40 frames after 01:00:00:10, which is
  // 01:00:02:00. A one-frame cut has just an END entry, so its first and last timecodes are the
  // same.
  const Case cases[] = {
      {0, 0, {{0, NRT_TIME_END}}, ltcWord(1, 0, 0, 0), ltcWord(1, 0, 0, 0)},
      {10, 50, {{0, NRT_TIME_INCREMENT}, {40, NRT_TIME_END}}, ltcWord(1, 0, 0, 10), ltcWord(1, 0, 2, 0)},
      {50, 150, {{0, NRT_TIME_INCREMENT}, {50, NRT_TIME_STILL}, {100, NRT_TIME_END}}, ltcWord(1, 0, 2, 0),
       ltcWord(1, 0, 4, 0)},
      {100, 299, {{0, NRT_TIME_STILL}, {100, NRT_TIME_INCREMENT}, {199, NRT_TIME_END}}, ltcWord(1, 0, 4, 0),
       ltcWord(2, 0, 3, 24)},
      {299, 299, {{0, NRT_TIME_END}}, ltcWord(2, 0, 3, 24), ltcWord(2, 0, 3, 24)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    _NrtMeta *src = source();
    const _NrtPartialNrt out = cut(src, c.start, c.end);
    ASSERT_NE(nullptr, out.nrt);
    // Both ends belong to the cut: 10..50 is 41 frames, with its END entry at 40.
    EXPECT_EQ(c.end - c.start + 1, out.nrt->duration);
    EXPECT_EQ(c.entries, ltcEntries(out.nrt));
    EXPECT_EQ(c.first_tc, out.nrt->ltc_table.ltc->tc);
    EXPECT_EQ(c.last_tc, out.nrt->ltc_table.last->tc);
    uint32_t frames = 0;
    // The holder gives the start as a frame count, so the expected timecode is converted at 25
    // frames a second without drop frame before comparing.
    ASSERT_EQ(0, nrtCnvLtc2AbsltFTC(25, 1, c.first_tc, &frames));
    EXPECT_EQ(frames, out.start_tc);
    EXPECT_EQ(0u, out.drop_frame);
    EXPECT_EQ(4u, src->ltc_table.size) << "the source is left as it was";
    // The new record takes its UMID from the request, which cut() fills with 0x77, and its update
    // time too: tm_year 126 counts from 1900 and the zero tm_mon is January.
    EXPECT_EQ(0x77, out.nrt->target_material.umidRef[5]);
    EXPECT_STREQ("2026-01-01T00:00:00Z", out.nrt->last_update->value);
  }
}

// Frame records of the first and last frame give their LTC and when values; a when value after a
// jump cannot be computed, so without them the partial record has no when table.
TEST_F(NrtPartTest, FrameRecordsGiveTheEndValues) {
  const unsigned char when[8] = {0x04, 0x19, 0, 0, 0x49, 0x88, 0x05, 0x89};
  for (const bool with_frames : {true, false}) {
    SCOPED_TRACE(with_frames);
    _NrtMeta *src = source();
    // The cut makes no when table without a basic one, so this entry is needed for the frame
    // records to be the only difference between the two rounds.
    addBasic(src, 0, NRT_TRIGGER_START, 0xA1);
    addWhen(src, 0, NRT_WHEN_INCREASE, when);
    addWhen(src, 299, NRT_WHEN_END, when);
    _NrtFrameInfo first = {};
    _NrtFrameInfo last = {};
    // The four bytes run frames, seconds, minutes, hours, each in BCD. The first byte becomes the
    // top byte of the timecode word, so 05 00 00 09 reads as 0x05000009.
    const unsigned char first_ltc[4] = {0x00, 0x00, 0x00, 0x09};  // 09:00:00:00
    const unsigned char last_ltc[4] = {0x05, 0x00, 0x00, 0x09};   // 09:00:00:05
    std::memcpy(first.ltc, first_ltc, 4);
    std::memcpy(last.ltc, last_ltc, 4);
    // The when value is taken from the 8 bytes at offset 32 of the frame's UMID. Different fill
    // bytes show that the first and last frames are not swapped.
    std::memset(first.umid + 32, 0x31, 8);
    std::memset(last.umid + 32, 0x32, 8);
    _NrtPartialSrc req = {};
    req.nrt = src;
    req.start = 10;
    req.end = 50;
    _NrtPartialNrt out = {};
    ASSERT_EQ(0, nrtCreatePartialNrtMeta(&req, &out, with_frames ? &first : nullptr, with_frames ? &last : nullptr));
    own(out.nrt);
    if (!with_frames) {
      EXPECT_EQ(nullptr, out.nrt->umid_when);
      // Without frame records the start is counted on from the source table, ten frames after
      // 01:00:00:00.
      EXPECT_EQ(ltcWord(1, 0, 0, 10), out.nrt->ltc_table.ltc->tc);
      continue;
    }
    EXPECT_EQ(0x00000009u, out.nrt->ltc_table.ltc->tc);
    EXPECT_EQ(0x05000009u, out.nrt->ltc_table.last->tc);
    // The start count follows the frame record, not the source table: nine hours at 25 frames a
    // second are 810,000 frames.
    EXPECT_EQ(9u * 3600 * 25, out.start_tc);
    ASSERT_NE(nullptr, out.nrt->umid_when);
    EXPECT_EQ((Entries{{0, NRT_WHEN_INCREASE}, {40, NRT_WHEN_END}}), chgEntries<_NrtWhenChange>(out.nrt->umid_when));
    EXPECT_EQ(0x31, static_cast<_NrtWhenChange *>(out.nrt->umid_when->change)->value[0]);
    EXPECT_EQ(0x32, static_cast<_NrtWhenChange *>(out.nrt->umid_when->last)->value[0]);
  }
}

TEST_F(NrtPartTest, RefusedRanges) {
  _NrtMeta *src = source();
  // Frames run from 0 to 299, so 300 is the first end that is out of range. The next cut has its
  // start after its end.
  cut(src, 0, 300, -30002);
  cut(src, 20, 10, -30002);
  _NrtMeta *earlier = record(1);
  _NrtPartialNrt out = {earlier, 1234, 1};
  // With no request there is nothing to cut, yet the holder is still emptied. The retake call
  // refuses a null request with the same code.
  EXPECT_EQ(-30002, nrtCreatePartialNrtMeta(nullptr, &out, nullptr, nullptr));
  EXPECT_EQ(nullptr, out.nrt) << "a refused request leaves no record in the holder";
  EXPECT_EQ(-30002, nrtGetRetakeNrt(nullptr, &out));
  // The range is valid here, but the source has no timecode entries, and that gives -30001 in
  // place of -30002.
  _NrtMeta *no_ltc = record(100);
  const _NrtPartialNrt none = cut(no_ltc, 0, 10, -30001);
  EXPECT_EQ(nullptr, none.nrt) << "no record is left after an LTC failure";
}

// A source still being recorded: its open LTC table gets a temporary end and keeps its entries.
TEST_F(NrtPartTest, SourceStillRecording) {
  _NrtMeta *src = record(300);
  addLtc(src, 0, ltcWord(1, 0, 0, 0), NRT_TIME_INCREMENT);
  ASSERT_EQ(0, nrtAllocNrtFrameInfoGrp(src));
  // The newest frame is 299, and its timecode agrees with the open entry: 299 frames are 11
  // seconds and 24 frames.
  src->frame_info_grp[0].frame_count = 299;
  const unsigned char latest[4] = {0x24, 0x11, 0x00, 0x01};  // 01:00:11:24
  std::memcpy(src->frame_info_grp[0].ltc, latest, 4);
  const _NrtPartialNrt out = cut(src, 10, 50);
  ASSERT_NE(nullptr, out.nrt);
  EXPECT_EQ((Entries{{0, NRT_TIME_INCREMENT}, {40, NRT_TIME_END}}), ltcEntries(out.nrt));
  // The table must be open again after the cut, with its single counting entry last, so that
  // recording can go on adding entries.
  EXPECT_EQ(1u, src->ltc_table.size);
  EXPECT_EQ(NRT_TIME_INCREMENT, src->ltc_table.last->status);
}

TEST_F(NrtPartTest, UmidTablesCarryTheValueInForce) {
  struct Case {
    const char *name;
    int32_t second_status;
    uint32_t start, end;
    Entries basic;
  };
  // The second basic entry is at 150. A cut from 10 carries the entry of frame 0 to its own frame
  // 0 and moves the second to 140. A cut from 160 has no entry inside, so a START at 150 is
  // carried to frame 0, while an OVER leaves no value in force and no table.
  const Case cases[] = {
      {"entry inside, the earlier one carried", NRT_TRIGGER_START, 10, 200, {{0, NRT_TRIGGER_START}, {140, NRT_TRIGGER_START}}},
      {"nothing inside, the START in force", NRT_TRIGGER_START, 160, 200, {{0, NRT_TRIGGER_START}}},
      {"nothing inside after OVER", NRT_TRIGGER_OVER, 160, 200, {}},
      {"entry at the start", NRT_TRIGGER_START, 150, 200, {{0, NRT_TRIGGER_START}}},
  };
  const unsigned char when[8] = {0x04, 0x19, 0, 0, 0x49, 0x88, 0x05, 0x89};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    _NrtMeta *src = source();
    addBasic(src, 0, NRT_TRIGGER_START, 0xA1);
    addBasic(src, 150, c.second_status, 0xA2);
    addWreWho(src, NRT_WREWHO_WHERE, 0, NRT_TRIGGER_START, 0xB1);
    addWhen(src, 0, NRT_WHEN_INCREMENT, when);
    addWhen(src, 299, NRT_WHEN_END, when);
    const _NrtPartialNrt out = cut(src, c.start, c.end);
    ASSERT_NE(nullptr, out.nrt);
    EXPECT_EQ(c.basic, chgEntries<_NrtBasicChange>(out.nrt->umid_basic));
    if (c.basic.empty()) {
      EXPECT_EQ(nullptr, out.nrt->umid_basic);
      EXPECT_EQ(nullptr, out.nrt->umid_when) << "no when table without a basic one";
      continue;
    }
    // Shows which source entry was carried: from 150 on it is the second one, filled with 0xA2.
    EXPECT_EQ(c.start >= 150 ? 0xA2 : 0xA1, static_cast<_NrtBasicChange *>(out.nrt->umid_basic->change)->value[0]);
    EXPECT_EQ((Entries{{0, NRT_TRIGGER_START}}), chgEntries<_NrtWreWhoChange>(out.nrt->umid_where));
    EXPECT_EQ(NRT_WREWHO_WHERE, static_cast<_NrtWreWhoChange *>(out.nrt->umid_where->change)->kind);
    // The when value counts on from the source's: unit count 100 at frame 0.
    const uint32_t last = c.end - c.start;
    EXPECT_EQ((Entries{{0, NRT_WHEN_INCREMENT}, {last, NRT_WHEN_END}}), chgEntries<_NrtWhenChange>(out.nrt->umid_when));
    uint32_t rate = 0, ucv = 0, mjd = 0, tz = 0;
    ASSERT_EQ(0, nrtExtractUmidWhen(static_cast<_NrtWhenChange *>(out.nrt->umid_when->change)->value, &rate, &ucv,
                                    &mjd, &tz));
    // One unit per frame: a cut of 10..200 starts at 110 and its END entry holds 300.
    EXPECT_EQ(100 + c.start, ucv);
    EXPECT_EQ(58849u, mjd);
    ASSERT_EQ(0, nrtExtractUmidWhen(static_cast<_NrtWhenChange *>(out.nrt->umid_when->last)->value, &rate, &ucv,
                                    &mjd, &tz));
    EXPECT_EQ(100 + c.end, ucv);
  }
}

TEST_F(NrtPartTest, KlvTableAndRecordingStart) {
  struct Case {
    uint32_t start, end;
    Entries klv;
  };
  // A cut that starts while the START of frame 30 is in force has that entry at its frame 0. The
  // others get a SPOT there, which marks the recording start. The OVER at 100 is expected as a
  // SPOT, at 60 in a cut from 40 and at 40 in a cut from 60.
  const Case cases[] = {
      {40, 120, {{0, NRT_KLV_START}, {20, NRT_KLV_NONE}, {60, NRT_KLV_SPOT}}},
      {60, 120, {{0, NRT_KLV_SPOT}, {40, NRT_KLV_SPOT}}},
      {30, 50, {{0, NRT_KLV_START}}},
      {150, 160, {{0, NRT_KLV_SPOT}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    _NrtMeta *src = source();
    addKlv(src, 30, NRT_KLV_START, META_EM_FLASH);
    addKlv(src, 60, NRT_KLV_NONE);
    addKlv(src, 100, NRT_KLV_OVER);
    const _NrtPartialNrt out = cut(src, c.start, c.end);
    ASSERT_NE(nullptr, out.nrt);
    EXPECT_EQ(c.klv, klvEntries(out.nrt));
    const auto *first = static_cast<const _NrtKlvChange *>(out.nrt->klv_pack->change);
    EXPECT_EQ(c.start == 30 || c.start == 40 ? META_EM_FLASH : META_EM_REC_START, first->em_kind);
  }
}

TEST_F(NrtPartTest, PullDownPhaseShiftsBackByTheStart) {
  struct Case {
    int32_t kind;
    const char *phase;
    _MetaFps fps;
    uint32_t start;
    const char *expected;  // null: the setting is not copied
  };
  // Phase 3 with a start of 4 gives 3 - 4 = -1, which wraps to 4 in a cycle of five and is written
  // with two digits. The null rows cover a phase of the wrong form, out of range or empty, and a
  // kind that does not go with the frame rate. Kind 0 keeps its setting but loses the phase text.
  const Case cases[] = {
      {3, "3", 3, 4, "04"},     {4, "2-1", 6, 0, "02-1"}, {3, "3-0", 3, 4, nullptr}, {3, "3", 6, 4, nullptr},
      {3, "9", 3, 0, nullptr},  {2, "1", 3, 7, "1"},      {1, "1", 3, 0, nullptr},   {6, "", 3, 0, nullptr},
      {0, "12", 3, 0, ""},      {3, "", 3, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.phase << " start " << c.start);
    _NrtMeta *src = source();
    ASSERT_EQ(0, nrtAllocVideoFormat(src));
    src->video->frame.format_fps = c.fps;
    src->video->frame.clip_begin = 99;
    ASSERT_EQ(0, nrtAllocVideoLayout(&src->video->layout));
    ASSERT_EQ(0, nrtAllocPullDownSetting(&src->video->layout->pd_setting));
    src->video->layout->pd_setting->pd_kind = c.kind;
    // The phases have at most three characters, so a count of 4 always copies the terminator too.
    std::strncpy(src->video->layout->pd_setting->a_frame_phase, c.phase, 4);
    const _NrtPartialNrt out = cut(src, c.start, c.start + 10);
    ASSERT_NE(nullptr, out.nrt);
    ASSERT_NE(nullptr, out.nrt->video);
    // The 99 set in the source must not pass into the cut, whose video begins at its own frame 0.
    EXPECT_EQ(0u, out.nrt->video->frame.clip_begin);
    const _NrtPdSetting *pd = out.nrt->video->layout->pd_setting;
    if (!c.expected) {
      EXPECT_EQ(nullptr, pd);
      continue;
    }
    ASSERT_NE(nullptr, pd);
    EXPECT_STREQ(c.expected, pd->a_frame_phase);
  }
}

TEST_F(NrtPartTest, OtherMetadataAndRetake) {
  _NrtMeta *src = source();
  src->creator = static_cast<char *>(xmlMemAlloc(8));
  std::memcpy(src->creator, "maker", 6);
  src->gps_path = static_cast<char *>(xmlMemAlloc(8));
  std::memcpy(src->gps_path, "gps", 4);
  src->keyframe = static_cast<uint32_t *>(xmlMemAlloc(4));
  *src->keyframe = 20;
  ASSERT_EQ(0, nrtAllocAudioFormat(src));
  src->audio->num_achannel = 2;
  src->audio->port[1].trackDst = 3;

  const _NrtPartialNrt out = cut(src, 10, 50);
  ASSERT_NE(nullptr, out.nrt);
  EXPECT_STREQ("maker", out.nrt->creator);
  EXPECT_EQ(nullptr, out.nrt->gps_path);
  // The key frame at 20 lies inside 10..50 and is still left out of a plain cut. The retake below
  // keeps it.
  EXPECT_EQ(nullptr, out.nrt->keyframe);
  ASSERT_NE(nullptr, out.nrt->original_material);
  // The original material records where the cut began in the source.
  EXPECT_EQ(10u, out.nrt->original_material->clipBegin);
  EXPECT_EQ(3, out.nrt->audio->port[1].trackDst);

  _NrtPartialSrc req = {};
  req.nrt = src;
  req.start = 10;
  req.end = 50;
  _NrtPartialNrt retake = {};
  ASSERT_EQ(0, nrtGetRetakeNrt(&req, &retake));
  own(retake.nrt);
  ASSERT_NE(nullptr, retake.nrt->keyframe);
  // The key frame keeps its source number: it is 20, not 20 - 10.
  EXPECT_EQ(20u, *retake.nrt->keyframe);
  EXPECT_EQ(1, nrtGetEmNum(retake.nrt, META_EM_REC_START));

  src->audio->num_achannel = 1000;  // hostile: more channels than a record holds
  cut(src, 10, 50, -30002);
}

// With the pool exhausted at every step of the way the cut fails cleanly: no half record stays in
// the holder after an early failure, and everything it made goes back to the pool.
TEST_F(NrtPartTest, ExhaustedPoolFailsCleanly) {
  const unsigned char when[8] = {0x04, 0x19, 0, 0, 0x49, 0x88, 0x05, 0x89};
  _NrtMeta *src = source();
  addBasic(src, 0, NRT_TRIGGER_START, 0xA1);
  addWhen(src, 0, NRT_WHEN_INCREMENT, when);
  addWhen(src, 299, NRT_WHEN_END, when);
  addKlv(src, 30, NRT_KLV_START);
  addKlv(src, 60, NRT_KLV_NONE);
  src->creator = static_cast<char *>(xmlMemAlloc(8));
  std::memcpy(src->creator, "maker", 6);
  std::vector<void *> fillers;
  // Small blocks are taken until the pool has none left, so the first cut below starts with
  // nothing free.
  for (void *block; (block = xmlMemAlloc(32)) != nullptr;) fillers.push_back(block);
  int32_t result = -1;
  while (result != 0 && !fillers.empty()) {
    // Measured anew in each round, because every round frees one more filler.
    const int64_t used = xmlGetMemoryUsed();
    _NrtPartialSrc req = {};
    req.nrt = src;
    req.start = 10;
    req.end = 50;
    _NrtPartialNrt out = {};
    result = nrtCreatePartialNrtMeta(&req, &out, nullptr, nullptr);
    // Running out of memory gives -30003, or -30001 when it is the timecode step that fails.
    EXPECT_TRUE(result == 0 || result == -30003 || result == -30001) << result;
    if (!out.nrt) {
      EXPECT_EQ(used, xmlGetMemoryUsed()) << "a failed cut keeps nothing";
    }
    // A failure may still hand back a record, so whatever is in the holder is freed here, and
    // usage must then return to the level before the call.
    if (out.nrt) nrtFreeNrtMeta(out.nrt);
    EXPECT_EQ(used, xmlGetMemoryUsed());
    // One more block of 32 bytes lets the next attempt get further, which moves the point of
    // failure along through the cut.
    xmlMemFree(fillers.back());
    fillers.pop_back();
  }
  // Fails if the fillers ran out before a cut succeeded.
  EXPECT_EQ(0, result);
  for (void *block : fillers) xmlMemFree(block);
}

}  // namespace
}  // namespace nrt_edit_testing
