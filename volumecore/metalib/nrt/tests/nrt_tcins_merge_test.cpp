// Time-code insert merge: the insert's tables spliced into the clip's, with both boundaries.
#include "nrt_edit_fixture.h"

namespace nrt_edit_testing {
namespace {

// Clip of 100 frames; the insert covers frames 40-59 (slot 0 frame 39, slot 3 frame 60).
class NrtTcInsTest : public NrtEditTest {
 protected:
  // Slots 0 to 3 hold the clip frame before the insert, its first frame, its last frame and the
  // clip frame after it: 39, 40, 59 and 60 by default. An insert at frame 0 has no frame before
  // it, so slot 0 then repeats 0.
  _NrtMeta *insert(uint32_t at = 40, uint32_t last = 59) {
    _NrtMeta *ins = record(last - at + 1);
    EXPECT_EQ(0, nrtAllocNrtFrameInfoTcIns(ins));
    const uint32_t frames[4] = {at ? at - 1 : 0, at, last, last + 1};
    for (int i = 0; i < 4; ++i) {
      ins->tcinsert[i].frame_count = frames[i];
      // Byte 12 is the UMID's length byte. 0x13 marks a basic UMID and 0x33 an extended one, so
      // each slot starts without date, place or person until a test changes it.
      ins->tcinsert[i].umid[12] = 0x13;
    }
    return ins;
  }
  // The whole basic UMID, its length byte included, as the tables hold it.
  static void setBasic(_NrtMeta *ins, int slot, unsigned char seed) {
    // The fill covers byte 12 too, so the 0x13 set by insert() gives way to the seed.
    std::memset(ins->tcinsert[slot].umid, seed, 32);
  }
  static void setLtc(_NrtMeta *ins, int slot, uint32_t h, uint32_t m, uint32_t s, uint32_t f) {
    // Two decimal digits per byte, tens in the high half: 19 becomes 0x19. This holds for values
    // up to 99.
    auto bcd = [](uint32_t v) { return static_cast<unsigned char>((v / 10) << 4 | (v % 10)); };
    unsigned char *ltc = ins->tcinsert[slot].ltc;
    // Frames come first and hours last, so 01:00:01:14 is stored as 14 01 00 01.
    ltc[0] = bcd(f);
    ltc[1] = bcd(s);
    ltc[2] = bcd(m);
    ltc[3] = bcd(h);
  }
};

// In the first case the clip's UMID 0xA0 runs to 39, the insert's 0xB0 covers 40-59, and a new
// entry at 60 brings 0xA0 back until the clip's own 0xA1 at 70. In the second, slots 0 to 3 all
// hold 0xA0, so neither boundary gets an entry.
TEST_F(NrtTcInsTest, BasicTableSplicesWithBothBoundaries) {
  struct Case {
    const char *name;
    unsigned char inserted, after;  // basic UMID of the insert and of the clip after it
    uint32_t first_frame_value;
    // 2 where the clip goes on behind the insert, 1 where the insert is the new end. With 1 the
    // clip's entry at 70 goes and nothing is restored.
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
    // The insert's entries count from its own first frame; this value moves them to their place in
    // the clip, so entry 0 lands at 40.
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

// One NONE entry is enough to drop a whole table, even when the clip's own entry is a START. The
// pointer then becomes null; no empty table stays behind.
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
  // A when table closes with an entry on the record's last frame, 99 for the clip and 19 for the
  // insert, besides the one at frame 0.
  addWhen(when_clip, 0, NRT_WHEN_NONE);
  addWhen(when_clip, 99, NRT_WHEN_NONE);
  _NrtMeta *when_ins = insert();
  addWhen(when_ins, 0, NRT_WHEN_NONE);
  addWhen(when_ins, 19, NRT_WHEN_END);
  when_ins->umid_when->first_frame_value = 40;
  ASSERT_EQ(0, nrtMergeUmidWhen(when_clip, when_ins, 1, 2));
  EXPECT_EQ(nullptr, when_clip->umid_when);
}

// The insert's own end applies also where the clip has an entry at the frame after the insert;
// only the restoring entry is then left out.
TEST_F(NrtTcInsTest, WhenTableEndsTheInsertAlsoBeforeAClipEntry) {
  struct Case {
    const char *name;
    unsigned char after_area;  // length byte of the clip frame after the insert
    Entries expected;          // empty: the table is removed
  };
  const Case cases[] = {
      {"basic frames on both sides: the insert's end has no date", 0x13, {}},
      {"only the frame after the insert has a date", 0x33,
       {{0, NRT_WHEN_INCREMENT}, {59, NRT_WHEN_IRREGULAR}, {60, NRT_WHEN_STILL}, {99, NRT_WHEN_END}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    _NrtMeta *clip = record(100);
    addWhen(clip, 0, NRT_WHEN_INCREMENT);
    addWhen(clip, 60, NRT_WHEN_STILL);
    addWhen(clip, 99, NRT_WHEN_END);
    _NrtMeta *ins = insert();
    addWhen(ins, 0, NRT_WHEN_INCREMENT);
    addWhen(ins, 19, NRT_WHEN_END);
    ins->umid_when->first_frame_value = 40;
    // Only slot 3 varies; slots 0 to 2 keep the 0x13 from insert(), so the frames up to 59 count
    // as having no date.
    ins->tcinsert[3].umid[12] = c.after_area;
    ASSERT_EQ(0, nrtMergeUmidWhen(clip, ins, 1, 2));
    EXPECT_EQ(c.expected, chgEntries<_NrtWhenChange>(clip->umid_when));
  }
}

// A merge that fails before its splice (the pool runs out at each of its allocations in turn, or
// a boundary date cannot be read) answers -30001 and leaves both records as they were given, so
// that the same call succeeds once there is room and gives what a merge with room gives at once.
TEST_F(NrtTcInsTest, FailuresBeforeTheSpliceLeaveBothRecordsAsTheyWere) {
  static const unsigned char kDate[8] = {0x04, 0x19, 0, 0, 0x49, 0x88, 0x05, 0x89};
  struct Case {
    const char *name;
    // A pointer to member lets the one loop below compare whichever table the case merges.
    _NrtChgTable *_NrtMeta::*member;
    void (*fill)(_NrtMeta *clip, _NrtMeta *ins);
    // Plain function pointers, so the lambdas can capture nothing. Each one fixes the arguments in
    // which the merge functions differ.
    int32_t (*merge)(_NrtMeta *clip, _NrtMeta *ins);
    Entries (*entries)(const _NrtChgTable *);
  };
  const Case cases[] = {
      {"basic", &_NrtMeta::umid_basic,
       [](_NrtMeta *clip, _NrtMeta *ins) {
         addBasic(clip, 0, NRT_TRIGGER_START, 0xA0);
         addBasic(clip, 70, NRT_TRIGGER_START, 0xA1);
         addBasic(ins, 0, NRT_TRIGGER_START, 0xB0);
         ins->umid_basic->first_frame_value = 40;
         // Slots 0 and 3 are the clip's frames around the insert, slots 1 and 2 the insert's own
         // edges. They differ, so this merge has to make a restoring entry at 60 as well.
         for (int slot : {0, 3}) std::memset(ins->tcinsert[slot].umid, 0xA0, 32);
         for (int slot : {1, 2}) std::memset(ins->tcinsert[slot].umid, 0xB0, 32);
       },
       [](_NrtMeta *clip, _NrtMeta *ins) { return nrtMergeUmidBasic(clip, ins, 1, 2); },
       chgEntries<_NrtBasicChange>},
      {"when", &_NrtMeta::umid_when,
       [](_NrtMeta *clip, _NrtMeta *ins) {
         addWhen(clip, 0, NRT_WHEN_INCREMENT, kDate);
         addWhen(clip, 99, NRT_WHEN_END, kDate);
         addWhen(ins, 0, NRT_WHEN_INCREMENT, kDate);
         addWhen(ins, 19, NRT_WHEN_END, kDate);
         ins->umid_when->first_frame_value = 40;
         for (_NrtFrameInfo *slot = ins->tcinsert; slot != ins->tcinsert + 4; ++slot) {
           slot->umid[12] = 0x33;
           // Behind the 32 basic bytes the extended part holds the date at 32-39, the place at
           // 40-51 and the person at 52-63.
           std::memcpy(slot->umid + 32, kDate, 8);
         }
       },
       [](_NrtMeta *clip, _NrtMeta *ins) { return nrtMergeUmidWhen(clip, ins, 1, 2); }, chgEntries<_NrtWhenChange>},
      {"who", &_NrtMeta::umid_who,
       [](_NrtMeta *clip, _NrtMeta *ins) {
         addWreWho(clip, NRT_WREWHO_WHO, 0, NRT_TRIGGER_START, 0x11);
         addWreWho(ins, NRT_WREWHO_WHO, 0, NRT_TRIGGER_START, 0x22);
         ins->umid_who->first_frame_value = 40;
         for (int slot : {0, 3}) std::memset(ins->tcinsert[slot].umid + 52, 0x11, 12);
         for (int slot : {1, 2}) std::memset(ins->tcinsert[slot].umid + 52, 0x22, 12);
         // The frame after the insert is marked as extended, so that its person bytes count when
         // the clip's value is restored.
         ins->tcinsert[3].umid[12] = 0x33;
       },
       [](_NrtMeta *clip, _NrtMeta *ins) { return nrtMergeUmidWho(clip, ins, 1, 2); }, chgEntries<_NrtWreWhoChange>},
      {"KLV", &_NrtMeta::klv_pack,
       [](_NrtMeta *clip, _NrtMeta *ins) {
         addKlv(clip, 5, NRT_KLV_START);
         addKlv(clip, 80, NRT_KLV_NONE);
         addKlv(ins, 3, NRT_KLV_SPOT, META_EM_SHOT_MARK2);
         ins->klv_pack->first_frame_value = 40;
         ins->klv_pack->start_frame_value = static_cast<uint32_t>(-1);
       },
       [](_NrtMeta *clip, _NrtMeta *ins) { return nrtMergeKlv(clip, ins, 1, 2, META_EM_CUT); },
       [](const _NrtChgTable *table) { return chgEntries<_NrtKlvChange>(table); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The reference: the same merge on fresh records while the pool still has room. Its entries
    // are what the retried merge must give in the end.
    _NrtMeta *roomy_clip = record(100);
    _NrtMeta *roomy_ins = insert();
    c.fill(roomy_clip, roomy_ins);
    ASSERT_EQ(0, c.merge(roomy_clip, roomy_ins));
    const Entries merged = c.entries(roomy_clip->*c.member);
    ASSERT_FALSE(merged.empty());

    _NrtMeta *clip = record(100);
    _NrtMeta *ins = insert();
    c.fill(clip, ins);
    const Entries clip_given = c.entries(clip->*c.member);
    const Entries ins_given = c.entries(ins->*c.member);
    std::vector<void *> fillers;
    // Takes 16-byte blocks until the pool gives no more, so that the first attempt finds no room
    // at all.
    for (void *block; (block = xmlMemAlloc(16)) != nullptr;) fillers.push_back(block);
    // Must differ from 0, or the loop below would not start.
    int32_t result = META_FAIL;
    int failures = 0;
    // The first attempt runs against the full pool; each later one has one more block freed, so
    // the failure moves on from one allocation of the merge to the next. The block is freed before
    // the pop, since back() would name another one afterwards.
    for (; result != 0 && !fillers.empty(); xmlMemFree(fillers.back()), fillers.pop_back()) {
      // Measured after the last filler was freed and before the merge, so that a difference below
      // can only come from the merge itself.
      const int64_t used = xmlGetMemoryUsed();
      result = c.merge(clip, ins);
      // Leaves before the step that frees another filler; the blocks still held are given back
      // after the loop.
      if (result == 0) break;
      ++failures;
      ASSERT_EQ(-30001, result);
      ASSERT_EQ(clip_given, c.entries(clip->*c.member)) << "attempt " << failures;
      ASSERT_EQ(ins_given, c.entries(ins->*c.member)) << "attempt " << failures;
      // Whatever a failed attempt had already allocated must have been returned.
      ASSERT_EQ(used, xmlGetMemoryUsed()) << "attempt " << failures;
    }
    for (void *block : fillers) xmlMemFree(block);
    // Also catches the case where all fillers were freed and the merge still did not succeed.
    ASSERT_EQ(0, result);
    // Without a single failure the pool was never short and the loop would have shown nothing.
    EXPECT_GT(failures, 0);
    EXPECT_EQ(merged, c.entries(clip->*c.member));
  }

  // Extended frames around the insert's start whose dates cannot be read.
  _NrtMeta *clip = record(100);
  addWhen(clip, 0, NRT_WHEN_INCREMENT, kDate);
  addWhen(clip, 99, NRT_WHEN_END, kDate);
  _NrtMeta *ins = insert();
  addWhen(ins, 0, NRT_WHEN_INCREMENT, kDate);
  addWhen(ins, 19, NRT_WHEN_END, kDate);
  ins->umid_when->first_frame_value = 40;
  // The fillers are back in the pool by now, so the -30001 here comes from the dates and not from
  // lack of room.
  for (int slot : {0, 1}) {
    ins->tcinsert[slot].umid[12] = 0x33;
    std::memset(ins->tcinsert[slot].umid + 32, 0xFF, 8);  // no date to read
  }
  EXPECT_EQ(-30001, nrtMergeUmidWhen(clip, ins, 1, 2));
  EXPECT_EQ((Entries{{0, NRT_WHEN_INCREMENT}, {99, NRT_WHEN_END}}), chgEntries<_NrtWhenChange>(clip->umid_when));
  EXPECT_EQ((Entries{{0, NRT_WHEN_INCREMENT}, {19, NRT_WHEN_END}}), chgEntries<_NrtWhenChange>(ins->umid_when));
}

// The clip's place 0x11 gives way to 0x22 at 40. Slots 2 and 3 differ, so an entry at 60 brings
// 0x11 back.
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
  // Neither record had an entry for frame 60. The merge made this one, so its value must come from
  // slot 3 and its kind must be set, as who entries share the same type.
  EXPECT_EQ(0x11, static_cast<_NrtWreWhoChange *>(clip->umid_where->last)->value[0]);
  EXPECT_EQ(NRT_WREWHO_WHERE, static_cast<_NrtWreWhoChange *>(clip->umid_where->last)->kind);
}

// Time codes are packed with frames in the top byte and hours in the lowest. At 25 frames per
// second, frame 99 is 3 seconds and 24 frames, hence 0x24030001 with the hour 1.
TEST_F(NrtTcInsTest, LtcTableAroundAJump) {
  constexpr uint32_t kOneHour = 0x00000001;
  _NrtMeta *clip = record(100);
  addLtc(clip, 0, kOneHour, NRT_TIME_INCREMENT);
  addLtc(clip, 99, 0x24030001, NRT_TIME_END);  // 01:00:03:24
  _NrtMeta *ins = insert();
  ins->ltc_table.tcfps = 25;
  addLtc(ins, 0, 0x00000005, NRT_TIME_INCREMENT);   // 05:00:00:00
  addLtc(ins, 19, 0x19000005, NRT_TIME_END);        // 05:00:00:19
  // The table gets no entries; it is allocated for its first_frame_value, the insert's place in
  // the clip.
  ASSERT_EQ(0, nrtAllocChgTable(&ins->umid_basic, NRT_CHG_BASIC));
  ins->umid_basic->first_frame_value = 40;
  // The slots continue both counts: 1 second 14 is frame 39 and 2 seconds 10 is frame 60 of the
  // clip, while the insert runs from 05:00:00:00 to 05:00:00:19.
  setLtc(ins, 0, 1, 0, 1, 14);
  setLtc(ins, 1, 5, 0, 0, 0);
  setLtc(ins, 2, 5, 0, 0, 19);
  setLtc(ins, 3, 1, 0, 2, 10);
  ASSERT_EQ(0, nrtMergeNrtforTcInsert(clip, ins, 1, 2));
  // The time code jumps up from 01:00:01:14 to 05:00:00:00, so 39 is an INCREASE, and back down
  // behind 59, so the insert's END becomes a DECREASE there. Counting starts anew at 40 and at 60.
  EXPECT_EQ((Entries{{0, NRT_TIME_INCREMENT},
                     {39, NRT_TIME_INCREASE},
                     {40, NRT_TIME_INCREMENT},
                     {59, NRT_TIME_DECREASE},
                     {60, NRT_TIME_INCREMENT},
                     {99, NRT_TIME_END}}),
            ltcEntries(clip));
  // Size, last and the links in both directions are separate fields which a splice must keep in
  // step, so each is checked by itself.
  EXPECT_EQ(6u, clip->ltc_table.size);
  EXPECT_EQ(clip->ltc_table.last, clip->ltc_table.ltc->next->next->next->next->next);
  EXPECT_EQ(clip->ltc_table.ltc->next, clip->ltc_table.ltc->next->next->prev) << "links both ways";
  EXPECT_EQ(100u, clip->duration);
  EXPECT_EQ(nullptr, ins->ltc_table.ltc);
}

// The clip's table stops at its OVER entry at 10, so the insert's INCREMENT gets no entry at 50.
// Only the END moves, to 50 + 69 = 119, with the insert's time code 05:00:02:19, and the duration
// grows to 120.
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

// The insert's mark at its frame 5 lands on 45, between the delimiters at 40, its first frame, and
// 60, the first frame behind it.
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
  // Only the two delimiters are of the type passed to the merge; the marks at 10 and 45 carry
  // another one.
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
  // The calls run while this array is built, all on the same clip, so the size checks after the
  // loop cover every one of them.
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
  // Slots run from 0 to 3; an index past them answers null.
  EXPECT_EQ(nullptr, nrtGetNrtInDataforTCInsertLtc(ins, 4));
  // -1 cannot be mistaken for a length byte, which lies between 0 and 255.
  EXPECT_EQ(-1, nrtGetNrtInDataforTCInsertUmidArea(bare, 0));
  // Here 0 stands for a missing record, though it is also the real frame number of an insert at
  // frame 0.
  EXPECT_EQ(0u, nrtGetNrtInDataforTCInsertFrameCount(nullptr, 0));
}

}  // namespace
}  // namespace nrt_edit_testing
