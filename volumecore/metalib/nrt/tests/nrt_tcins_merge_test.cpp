// Time-code insert merge: the insert's tables spliced into the clip's, with both boundaries.
#include "nrt_edit_fixture.h"

namespace nrt_edit_testing {
namespace {

// Clip of 100 frames; the insert covers frames 40-59 (slot 0 frame 39, slot 3 frame 60).
class NrtTcInsTest : public NrtEditTest {
 protected:
  _NrtMeta *insert(uint32_t at = 40, uint32_t last = 59) {
    _NrtMeta *ins = record(last - at + 1);
    EXPECT_EQ(0, nrtAllocNrtFrameInfoTcIns(ins));
    const uint32_t frames[4] = {at ? at - 1 : 0, at, last, last + 1};
    for (int i = 0; i < 4; ++i) {
      ins->tcinsert[i].frame_count = frames[i];
      ins->tcinsert[i].umid[12] = 0x13;
    }
    return ins;
  }
  // The whole basic UMID, its length byte included, as the tables hold it.
  static void setBasic(_NrtMeta *ins, int slot, unsigned char seed) {
    std::memset(ins->tcinsert[slot].umid, seed, 32);
  }
  static void setLtc(_NrtMeta *ins, int slot, uint32_t h, uint32_t m, uint32_t s, uint32_t f) {
    auto bcd = [](uint32_t v) { return static_cast<unsigned char>((v / 10) << 4 | (v % 10)); };
    unsigned char *ltc = ins->tcinsert[slot].ltc;
    ltc[0] = bcd(f);
    ltc[1] = bcd(s);
    ltc[2] = bcd(m);
    ltc[3] = bcd(h);
  }
};

TEST_F(NrtTcInsTest, BasicTableSplicesWithBothBoundaries) {
  struct Case {
    const char *name;
    unsigned char inserted, after;  // basic UMID of the insert and of the clip after it
    uint32_t first_frame_value;
    _MetaBool end_inside;
    Entries expected;
  };
  const Case cases[] = {
      {"restoring entry after the insert", 0xB0, 0xA0, 40, 2,
       {{0, NRT_TRIGGER_START}, {40, NRT_TRIGGER_START}, {60, NRT_TRIGGER_START}, {70, NRT_TRIGGER_START}}},
      {"same UMID as the clip: no change point", 0xA0, 0xA0, 40, 2, {{0, NRT_TRIGGER_START}, {70, NRT_TRIGGER_START}}},
      {"insert to the end", 0xB0, 0xA0, 40, 1, {{0, NRT_TRIGGER_START}, {40, NRT_TRIGGER_START}}},
      {"insert at frame 0 drops the clip's entries", 0xB0, 0xA0, 0, 1, {{0, NRT_TRIGGER_START}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    _NrtMeta *clip = record(100);
    addBasic(clip, 0, NRT_TRIGGER_START, 0xA0);
    addBasic(clip, 70, NRT_TRIGGER_START, 0xA1);
    _NrtMeta *ins = insert(c.first_frame_value, c.first_frame_value + 19);
    addBasic(ins, 0, NRT_TRIGGER_START, c.inserted);
    ins->umid_basic->first_frame_value = c.first_frame_value;
    setBasic(ins, 0, 0xA0);
    setBasic(ins, 1, c.inserted);
    setBasic(ins, 2, c.inserted);
    setBasic(ins, 3, c.after);
    ASSERT_EQ(0, nrtMergeUmidBasic(clip, ins, 1, c.end_inside));
    ASSERT_NE(nullptr, clip->umid_basic);
    EXPECT_EQ(c.expected, chgEntries<_NrtBasicChange>(clip->umid_basic));
    EXPECT_EQ(c.expected.size(), clip->umid_basic->size);
    EXPECT_EQ(0u, ins->umid_basic->size) << "the insert's entries now belong to the clip";
  }
}

TEST_F(NrtTcInsTest, TablesWithNoneEntriesAreRemoved) {
  _NrtMeta *clip = record(100);
  addBasic(clip, 0, NRT_TRIGGER_START, 0xA0);
  _NrtMeta *ins = insert();
  addBasic(ins, 0, NRT_TRIGGER_NONE, 0xFF);
  ins->umid_basic->first_frame_value = 40;
  setBasic(ins, 0, 0xA0);
  ASSERT_EQ(0, nrtMergeUmidBasic(clip, ins, 1, 1));
  EXPECT_EQ(nullptr, clip->umid_basic);

  // Basic UMIDs only around the insert: the when table ends up with NONE entries and goes.
  _NrtMeta *when_clip = record(100);
  addWhen(when_clip, 0, NRT_WHEN_NONE);
  addWhen(when_clip, 99, NRT_WHEN_NONE);
  _NrtMeta *when_ins = insert();
  addWhen(when_ins, 0, NRT_WHEN_NONE);
  addWhen(when_ins, 19, NRT_WHEN_END);
  when_ins->umid_when->first_frame_value = 40;
  ASSERT_EQ(0, nrtMergeUmidWhen(when_clip, when_ins, 1, 2));
  EXPECT_EQ(nullptr, when_clip->umid_when);
}

TEST_F(NrtTcInsTest, WhereTableRestoresTheClipPosition) {
  _NrtMeta *clip = record(100);
  addWreWho(clip, NRT_WREWHO_WHERE, 0, NRT_TRIGGER_START, 0x11);
  _NrtMeta *ins = insert();
  addWreWho(ins, NRT_WREWHO_WHERE, 0, NRT_TRIGGER_START, 0x22);
  ins->umid_where->first_frame_value = 40;
  std::memset(ins->tcinsert[0].umid + 40, 0x11, 12);
  std::memset(ins->tcinsert[2].umid + 40, 0x22, 12);
  std::memset(ins->tcinsert[3].umid + 40, 0x11, 12);
  ins->tcinsert[3].umid[12] = 0x33;
  ASSERT_EQ(0, nrtMergeUmidWhere(clip, ins, 1, 2));
  EXPECT_EQ((Entries{{0, NRT_TRIGGER_START}, {40, NRT_TRIGGER_START}, {60, NRT_TRIGGER_START}}),
            chgEntries<_NrtWreWhoChange>(clip->umid_where));
  EXPECT_EQ(0x11, static_cast<_NrtWreWhoChange *>(clip->umid_where->last)->value[0]);
  EXPECT_EQ(NRT_WREWHO_WHERE, static_cast<_NrtWreWhoChange *>(clip->umid_where->last)->kind);
}

TEST_F(NrtTcInsTest, LtcTableAroundAJump) {
  constexpr uint32_t kOneHour = 0x00000001;
  _NrtMeta *clip = record(100);
  addLtc(clip, 0, kOneHour, NRT_TIME_INCREMENT);
  addLtc(clip, 99, 0x24030001, NRT_TIME_END);  // 01:00:03:24
  _NrtMeta *ins = insert();
  ins->ltc_table.tcfps = 25;
  addLtc(ins, 0, 0x00000005, NRT_TIME_INCREMENT);   // 05:00:00:00
  addLtc(ins, 19, 0x19000005, NRT_TIME_END);        // 05:00:00:19
  ASSERT_EQ(0, nrtAllocChgTable(&ins->umid_basic, NRT_CHG_BASIC));
  ins->umid_basic->first_frame_value = 40;
  setLtc(ins, 0, 1, 0, 1, 14);
  setLtc(ins, 1, 5, 0, 0, 0);
  setLtc(ins, 2, 5, 0, 0, 19);
  setLtc(ins, 3, 1, 0, 2, 10);
  ASSERT_EQ(0, nrtMergeNrtforTcInsert(clip, ins, 1, 2));
  EXPECT_EQ((Entries{{0, NRT_TIME_INCREMENT},
                     {39, NRT_TIME_INCREASE},
                     {40, NRT_TIME_INCREMENT},
                     {59, NRT_TIME_DECREASE},
                     {60, NRT_TIME_INCREMENT},
                     {99, NRT_TIME_END}}),
            ltcEntries(clip));
  EXPECT_EQ(6u, clip->ltc_table.size);
  EXPECT_EQ(clip->ltc_table.last, clip->ltc_table.ltc->next->next->next->next->next);
  EXPECT_EQ(clip->ltc_table.ltc->next, clip->ltc_table.ltc->next->next->prev) << "links both ways";
  EXPECT_EQ(100u, clip->duration);
  EXPECT_EQ(nullptr, ins->ltc_table.ltc);
}

TEST_F(NrtTcInsTest, LtcTableCutBeforeTheInsertOnlyMovesItsEnd) {
  _NrtMeta *clip = record(100);
  addLtc(clip, 0, 0, NRT_TIME_INCREMENT);
  addLtc(clip, 10, 0x10000000, NRT_TIME_OVER);
  addLtc(clip, 99, 0x24030000, NRT_TIME_END);
  _NrtMeta *ins = insert(50, 119);
  ins->ltc_table.tcfps = 25;
  addLtc(ins, 0, 0x00000005, NRT_TIME_INCREMENT);
  addLtc(ins, 69, 0x19020005, NRT_TIME_END);
  ASSERT_EQ(0, nrtAllocChgTable(&ins->umid_basic, NRT_CHG_BASIC));
  ins->umid_basic->first_frame_value = 50;
  ASSERT_EQ(0, nrtMergeNrtforTcInsert(clip, ins, 1, 1));
  EXPECT_EQ((Entries{{0, NRT_TIME_INCREMENT}, {10, NRT_TIME_OVER}, {119, NRT_TIME_END}}), ltcEntries(clip));
  EXPECT_EQ(0x19020005u, clip->ltc_table.last->tc);
  EXPECT_EQ(120u, clip->duration);
}

TEST_F(NrtTcInsTest, KlvMergePlacesDelimiters) {
  _NrtMeta *clip = record(100);
  addKlv(clip, 10, NRT_KLV_SPOT);
  addKlv(clip, 60, NRT_KLV_NONE);
  _NrtMeta *ins = insert();
  addKlv(ins, 5, NRT_KLV_SPOT);
  ins->klv_pack->first_frame_value = 40;
  ins->klv_pack->start_frame_value = 40;
  ASSERT_EQ(0, nrtMergeKlv(clip, ins, 1, 2, META_EM_CUT));
  EXPECT_EQ((Entries{{10, NRT_KLV_SPOT}, {40, NRT_KLV_SPOT}, {45, NRT_KLV_SPOT}, {60, NRT_KLV_SPOT}}), klvEntries(clip))
      << "the delimiter at 60 replaces the NONE entry there";
  EXPECT_EQ(2, nrtGetEmNum(clip, META_EM_CUT));
  EXPECT_EQ(0u, ins->klv_pack->size);
}

TEST_F(NrtTcInsTest, ArgumentsAndSaveArea) {
  _NrtMeta *clip = record(100);
  addBasic(clip, 0, NRT_TRIGGER_START, 0xA0);
  addLtc(clip, 0, 0, NRT_TIME_INCREMENT);
  addLtc(clip, 99, 0x24030000, NRT_TIME_END);
  _NrtMeta *bare = record(20);  // no save area
  addLtc(bare, 0, 0, NRT_TIME_INCREMENT);
  addLtc(bare, 19, 0x19000000, NRT_TIME_END);
  struct Case {
    const char *name;
    int32_t result;
  };
  const Case cases[] = {
      {"basic without save area", nrtMergeUmidBasic(clip, bare, 1, 2)},
      {"KLV without save area", nrtMergeKlv(clip, bare, 1, 2, META_EM_CUT)},
      {"LTC without save area", nrtMergeNrtforTcInsert(clip, bare, 1, 2)},
      {"LTC with word 0", nrtMergeNrtforTcInsert(clip, insert(), 0, 2)},
      {"null clip", nrtMergeUmidWho(nullptr, bare, 1, 2)},
      {"a record into itself", nrtMergeUmidWhere(clip, clip, 1, 2)},
  };
  for (const Case &c : cases) EXPECT_EQ(-30002, c.result) << c.name;
  EXPECT_EQ(1u, clip->umid_basic->size) << "the clip is left as it was";
  EXPECT_EQ(2u, clip->ltc_table.size);

  _NrtMeta *ins = insert();
  ins->tcinsert[2].umid[52] = 0x5C;
  EXPECT_EQ(59u, nrtGetNrtInDataforTCInsertFrameCount(ins, 2));
  EXPECT_EQ(0x13, nrtGetNrtInDataforTCInsertUmidArea(ins, 1));
  EXPECT_EQ(0x5C, nrtGetNrtInDataforTCInsertWho(ins, 2)[0]);
  EXPECT_EQ(ins->tcinsert[3].klv, nrtGetNrtInDataforTCInsertKlv(ins, 3));
  EXPECT_EQ(nullptr, nrtGetNrtInDataforTCInsertLtc(ins, 4));
  EXPECT_EQ(-1, nrtGetNrtInDataforTCInsertUmidArea(bare, 0));
  EXPECT_EQ(0u, nrtGetNrtInDataforTCInsertFrameCount(nullptr, 0));
}

}  // namespace
}  // namespace nrt_edit_testing
