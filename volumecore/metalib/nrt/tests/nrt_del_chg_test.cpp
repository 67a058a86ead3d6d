// Change-point thinning of the LTC, body-UMID and KLV tables of a record.
#include "nrt_arith_fixture.h"

namespace nrt_testing {
namespace {

// Builds records for the thinning tests: clip() makes the record with its LTC list, and the other
// helpers append entries on consecutive frames from 0 to one table each. An ASSERT inside a void
// helper leaves that helper but not the test that called it.
class NrtDelChgTest : public NrtArithTest {
 protected:
  // LTC entries every 5 frames from 0, the last one END at duration - 1.
  _NrtMeta *clip(uint32_t duration, uint32_t base, uint32_t ltc_count) {
    std::vector<Ltc> ltc;
    // For 5 entries and a duration of 20 this gives frames 0, 5, 10 and 15, then END at 19. The
    // duration must be large enough that END still comes after the last regular entry.
    for (uint32_t i = 0; i + 1 < ltc_count; ++i) ltc.push_back({5 * i, ltcWord(1, 0, 0, i), NRT_TIME_INCREMENT});
    ltc.push_back({duration - 1, ltcWord(2, 0, 0, 0), NRT_TIME_END});
    return record(duration, base, ltc);
  }
  static void basic(_NrtMeta *nrt, uint32_t count, bool last_empty = false) {
    // The table is allocated just on first use, so repeated calls append to it. The when and where
    // helpers allocate unconditionally and are meant to be called once per record.
    if (!nrt->umid_basic) {
      ASSERT_EQ(0, nrtAllocChgTable(&nrt->umid_basic, NRT_CHG_BASIC));
    }
    for (uint32_t i = 0; i < count; ++i) {
      _NrtBasicChange *e = nullptr;
      ASSERT_EQ(0, nrtAllocBasicChg(nrt->umid_basic, static_cast<_NrtBasicChange *>(nrt->umid_basic->last), &e));
      e->frameCount = i;
      e->status = NRT_TRIGGER_START;
      // A value filled with 0xff stands for an entry without a value, which the thinning marks
      // NONE where it ends the table.
      std::memset(e->value, last_empty && i + 1 == count ? 0xff : 0x11, sizeof e->value);
    }
  }
  static void when(_NrtMeta *nrt, uint32_t count) {
    ASSERT_EQ(0, nrtAllocChgTable(&nrt->umid_when, NRT_CHG_WHEN));
    for (uint32_t i = 0; i < count; ++i) {
      _NrtWhenChange *e = nullptr;
      ASSERT_EQ(0, nrtAllocWhenChg(nrt->umid_when, static_cast<_NrtWhenChange *>(nrt->umid_when->last), &e));
      e->frameCount = i;
      e->status = NRT_WHEN_INCREMENT;
    }
  }
  static void where(_NrtMeta *nrt, uint32_t count) {
    ASSERT_EQ(0, nrtAllocChgTable(&nrt->umid_where, NRT_CHG_WHERE));
    for (uint32_t i = 0; i < count; ++i) {
      _NrtWreWhoChange *e = nullptr;
      ASSERT_EQ(0, nrtAllocWreWhoChg(nrt->umid_where, static_cast<_NrtWreWhoChange *>(nrt->umid_where->last), &e,
                                     NRT_WREWHO_WHERE));
      e->frameCount = i;
      e->status = NRT_TRIGGER_START;
    }
  }
  // The table's last pointer is untyped and the cast is unchecked, so the caller must name the
  // entry type that belongs to that table.
  template <typename Entry>
  static Entry *lastOf(const _NrtChgTable *table) {
    return static_cast<Entry *>(table->last);
  }
};

// At base 25 a clip of 250 frames lasts 10 seconds, so the UMID and LTC tables may keep 10
// entries, and the KLV table 10 + 3 = 13. Below one second, minimums apply instead: 3 for LTC, 1
// for basic, 2 for when and 3 for KLV.
TEST_F(NrtDelChgTest, TablesAreCutToOneChangePointASecond) {
  struct Case {
    const char *name;
    uint32_t duration;
    uint32_t ltc;
    uint32_t basic;
    uint32_t when;
    uint32_t klv;
    // -30202 reports a cut in the LTC or UMID tables and -30204 one in the KLV table. Where both
    // happen, -30204 is returned, as in the row with 20 UMID entries and 14 marks.
    int32_t result;
    uint32_t kept_ltc, kept_basic, kept_when, kept_klv;
  };
  const Case cases[] = {
      {"10 s with 20 basic entries", 250, 2, 20, 0, 0, -30202, 2, 10, 0, 0},
      {"10 s with 12 marks", 250, 2, 0, 0, 12, 0, 2, 0, 0, 12},
      {"10 s with 14 marks", 250, 2, 0, 0, 14, -30204, 2, 0, 0, 13},
      {"marks cut after UMID entries", 250, 2, 20, 0, 14, -30204, 2, 10, 0, 13},
      {"LTC cut alone", 250, 14, 0, 0, 0, -30202, 10, 0, 0, 0},
      {"under a second", 20, 5, 4, 3, 5, -30204, 3, 1, 2, 3},
      {"under a second, short when table", 20, 2, 1, 2, 3, 0, 2, 1, 2, 3},
      {"limit of the caller", 2500, 2, 50, 50, 0, -30202, 2, 5, 5, 0},
  };
  for (const Case &c : cases) {
    _NrtMeta *nrt = clip(c.duration, 25, c.ltc);
    if (c.basic) basic(nrt, c.basic);
    if (c.when) when(nrt, c.when);
    for (uint32_t i = 0; i < c.klv; ++i) addKlv(nrt, i, NRT_KLV_SPOT, META_EM_FLASH);
    // The row's name selects the limit, so renaming that row would silently change what it tests.
    // Its 2500 frames are 100 seconds, and the limit of 5 is therefore what cuts the tables.
    const uint32_t limit = std::string(c.name) == "limit of the caller" ? 5 : NRT_DEL_CHG_LIMIT;
    EXPECT_EQ(c.result, nrtDelExcessChgPoint(nrt, limit)) << c.name;
    // The list is walked as well as its size field read, since a cut has to keep the links and the
    // count in step.
    EXPECT_EQ(c.kept_ltc, ltcEntries(nrt).size()) << c.name;
    EXPECT_EQ(c.kept_ltc, nrt->ltc_table.size) << c.name;
    EXPECT_EQ(c.kept_basic, nrt->umid_basic ? nrt->umid_basic->size : 0) << c.name;
    EXPECT_EQ(c.kept_when, nrt->umid_when ? nrt->umid_when->size : 0) << c.name;
    EXPECT_EQ(c.kept_klv, klvFrames(nrt).size()) << c.name;
    EXPECT_EQ(c.kept_klv, static_cast<uint32_t>(nrtGetEmNum(nrt, META_EM_FLASH))) << c.name << ": recounted";
    nrtFreeNrtMeta(nrt);
  }
}

// Never more than three hours' worth of change points, whatever the clip's length.
TEST_F(NrtDelChgTest, LongClipsKeepAtMostTenThousandEightHundred) {
  resetArena(metalib_testing::kArenaCapacity);
  nrtInitInputEmInfo();
  // 300000 frames at 25 are 12000 seconds, which alone would let 11000 entries stay. The cut to
  // 10800 therefore comes from the fixed cap of 3 * 3600.
  _NrtMeta *nrt = clip(300000, 25, 2);
  basic(nrt, 11000);
  // Marks on every second frame end at 21998, well inside the clip, so none is dropped for lying
  // beyond its end.
  for (uint32_t i = 0; i < 11000; ++i) addKlv(nrt, 2 * i, NRT_KLV_SPOT, META_EM_FLASH);
  EXPECT_EQ(-30204, nrtDelExcessChgPoint(nrt, NRT_DEL_CHG_LIMIT));
  EXPECT_EQ(10800u, nrt->umid_basic->size);
  EXPECT_EQ(10803u, nrt->klv_pack->size);
  EXPECT_EQ(10803, nrtGetEmNum(nrt, META_EM_FLASH));
  // With 10800 + 3 marks kept, the last one has index 10802 and so frame 2 * 10802 = 21604.
  EXPECT_EQ(21604u, lastOf<_NrtKlvChange>(nrt->klv_pack)->frameCount);
  EXPECT_EQ(NRT_KLV_OVER, lastOf<_NrtKlvChange>(nrt->klv_pack)->status);
  nrtFreeNrtMeta(nrt);
}

TEST_F(NrtDelChgTest, NewLastEntriesTellTheTableWasCut) {
  for (bool empty : {false, true}) {
    _NrtMeta *nrt = clip(250, 25, 2);
    basic(nrt, 20, false);
    // The tenth entry's value decides between OVER and NONE.
    auto *tenth = static_cast<_NrtBasicChange *>(nrt->umid_basic->change);
    // Nine steps from the head reach the tenth entry, the last one a 10-second clip keeps. The
    // pointer stays usable after the cut because that entry is kept in place.
    for (int i = 1; i < 10; ++i) tenth = tenth->next;
    if (empty) std::memset(tenth->value, 0xff, sizeof tenth->value);
    ASSERT_EQ(-30202, nrtDelExcessChgPoint(nrt, NRT_DEL_CHG_LIMIT));
    EXPECT_EQ(tenth, lastOf<_NrtBasicChange>(nrt->umid_basic));
    EXPECT_EQ(empty ? NRT_TRIGGER_NONE : NRT_TRIGGER_OVER, tenth->status);
    EXPECT_EQ(nullptr, tenth->next);
    nrtFreeNrtMeta(nrt);
  }

  // LTC: the first n - 1 change points, the last of them OVER, then the old end entry.
  _NrtMeta *nrt = clip(20, 25, 5);
  // A clip of 20 frames is under a second, so three of the five LTC entries stay: frames 0 and 5,
  // and the END entry at 19. Those at 10 and 15 go.
  ASSERT_EQ(-30202, nrtDelExcessChgPoint(nrt, NRT_DEL_CHG_LIMIT));
  EXPECT_EQ((std::vector<Ltc>{{0, ltcWord(1, 0, 0, 0), NRT_TIME_INCREMENT},
                              {5, ltcWord(1, 0, 0, 1), NRT_TIME_OVER},
                              {19, ltcWord(2, 0, 0, 0), NRT_TIME_END}}),
            ltcEntries(nrt));
  // The END entry has to be linked in behind the last kept change point, and the table's last
  // pointer must still refer to it.
  EXPECT_EQ(nrt->ltc_table.ltc->next->next, nrt->ltc_table.last);
  nrtFreeNrtMeta(nrt);

  // A kept last entry without a value becomes NONE; a cut KLV table ends OVER (NONE stays NONE).
  nrt = clip(250, 25, 2);
  basic(nrt, 3, true);
  // Of 15 marks 13 stay, so the one with index 12 becomes the last. It is already NONE and must
  // not be turned into OVER.
  for (uint32_t i = 0; i < 15; ++i) addKlv(nrt, i, i == 12 ? NRT_KLV_NONE : NRT_KLV_SPOT, META_EM_FLASH);
  ASSERT_EQ(-30204, nrtDelExcessChgPoint(nrt, NRT_DEL_CHG_LIMIT));
  EXPECT_EQ(NRT_TRIGGER_NONE, lastOf<_NrtBasicChange>(nrt->umid_basic)->status);
  EXPECT_EQ(NRT_KLV_NONE, lastOf<_NrtKlvChange>(nrt->klv_pack)->status);
  nrtFreeNrtMeta(nrt);

  nrt = clip(250, 25, 2);
  where(nrt, 12);
  for (uint32_t i = 0; i < 14; ++i) addKlv(nrt, i, NRT_KLV_SPOT, META_EM_FLASH);
  ASSERT_EQ(-30204, nrtDelExcessChgPoint(nrt, NRT_DEL_CHG_LIMIT));
  EXPECT_EQ(10u, nrt->umid_where->size);
  EXPECT_EQ(NRT_TRIGGER_OVER, lastOf<_NrtWreWhoChange>(nrt->umid_where)->status);
  EXPECT_EQ(NRT_KLV_OVER, lastOf<_NrtKlvChange>(nrt->klv_pack)->status);
  // A second thinning finds nothing more to cut; an OVER entry without a key becomes NONE.
  lastOf<_NrtKlvChange>(nrt->klv_pack)->key[0] = 0;
  // The result is 0 although a status changes: the last entry is put right even when nothing is
  // removed.
  EXPECT_EQ(0, nrtDelExcessChgPoint(nrt, NRT_DEL_CHG_LIMIT));
  EXPECT_EQ(NRT_KLV_NONE, lastOf<_NrtKlvChange>(nrt->klv_pack)->status);
  nrtFreeNrtMeta(nrt);
}

// Valid frames of this clip are 0 to 249, so an entry at 250 is already outside. A START left as
// the last entry on frame 249 has no later frame to run into and becomes SPOT. That change alone
// gives 0, while a removed entry gives -30204.
TEST_F(NrtDelChgTest, KlvEntriesBeyondTheClip) {
  struct Case {
    const char *name;
    std::vector<std::pair<uint32_t, int32_t>> klv;
    int32_t result;
    std::vector<uint32_t> frames;
    int32_t last_status;
  };
  const Case cases[] = {
      {"one entry beyond", {{10, NRT_KLV_SPOT}, {260, NRT_KLV_SPOT}}, -30204, {10}, NRT_KLV_SPOT},
      {"all beyond", {{250, NRT_KLV_SPOT}, {260, NRT_KLV_SPOT}}, -30204, {}, 0},
      {"START on the last frame", {{10, NRT_KLV_SPOT}, {249, NRT_KLV_START}}, 0, {10, 249}, NRT_KLV_SPOT},
      {"START cut back to the last frame", {{249, NRT_KLV_START}, {251, NRT_KLV_NONE}}, -30204, {249}, NRT_KLV_SPOT},
  };
  for (const Case &c : cases) {
    _NrtMeta *nrt = clip(250, 25, 2);
    for (const auto &k : c.klv) addKlv(nrt, k.first, k.second, META_EM_FLASH);
    EXPECT_EQ(c.result, nrtDelExcessChgPoint(nrt, NRT_DEL_CHG_LIMIT)) << c.name;
    EXPECT_EQ(c.frames, klvFrames(nrt)) << c.name;
    // A zero marks the row in which no entry survives, where there is no last entry to read.
    if (c.last_status) {
      EXPECT_EQ(c.last_status, lastOf<_NrtKlvChange>(nrt->klv_pack)->status) << c.name;
    }
    nrtFreeNrtMeta(nrt);
  }
}

TEST_F(NrtDelChgTest, EmptyTablesAndRefusals) {
  _NrtMeta *nrt = clip(250, 25, 2);
  ASSERT_EQ(0, nrtAllocChgTable(&nrt->umid_who, NRT_CHG_WHO));
  ASSERT_EQ(0, nrtAllocChgTable(&nrt->klv_pack, NRT_CHG_KLV));
  EXPECT_EQ(0, nrtDelExcessChgPoint(nrt, NRT_DEL_CHG_LIMIT));
  // Tables without entries are freed and their pointers cleared, and this does not count as a cut.
  EXPECT_EQ(nullptr, nrt->umid_who);
  EXPECT_EQ(nullptr, nrt->klv_pack);
  nrtFreeNrtMeta(nrt);

  struct Case {
    const char *name;
    uint32_t duration;
    uint32_t base;
    std::vector<Ltc> ltc;
    int32_t result;
  };
  const Case cases[] = {
      {"duration 0", 0, 25, {{0, 0, NRT_TIME_END}}, -30002},
      {"base 29", 250, 29, {{0, 0, NRT_TIME_INCREMENT}, {249, 0, NRT_TIME_END}}, -30002},
      {"one entry, two frames", 2, 25, {{0, 0, NRT_TIME_END}}, -30001},
      {"one entry, one frame", 1, 25, {{0, 0, NRT_TIME_END}}, -30202},
      {"no end entry", 250, 25, {{0, 0, NRT_TIME_INCREMENT}, {249, 0, NRT_TIME_INCREMENT}}, -30001},
      {"no entries", 250, 25, {}, -30001},
  };
  for (const Case &c : cases) {
    nrt = record(c.duration, c.base, c.ltc);
    // In the two-frame clip a valid LTC table would let the three entries be cut to one. Finding
    // three after the refusal shows that the LTC table is checked before anything is cut, while
    // the one-frame clip passes that check and is thinned.
    basic(nrt, 3);
    EXPECT_EQ(c.result, nrtDelExcessChgPoint(nrt, NRT_DEL_CHG_LIMIT)) << c.name;
    if (c.result != -30202) {
      EXPECT_EQ(3u, nrt->umid_basic->size) << c.name << ": nothing cut";
    }
    nrtFreeNrtMeta(nrt);
  }
  EXPECT_EQ(-30002, nrtDelExcessChgPoint(nullptr, NRT_DEL_CHG_LIMIT));
}

}  // namespace
}  // namespace nrt_testing
