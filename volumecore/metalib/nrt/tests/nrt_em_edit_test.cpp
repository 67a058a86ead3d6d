// Essence-mark editing: free-frame choice, insertion under the mark limit, copies, moves and
// deletions.
#include <set>

#include "metalib/xml_memutils.h"

#include "nrt_edit_fixture.h"

namespace nrt_edit_testing {
namespace {

using NrtEmEditTest = NrtEditTest;

struct Mark {
  uint32_t frame;
  int32_t status;
};

// Both ends are included, so 100 to 160 adds 61 marks. The last frame must be below the largest
// uint32_t, or the loop condition would never become false.
void addSpots(_NrtMeta *nrt, uint32_t first, uint32_t last) {
  for (uint32_t f = first; f <= last; ++f) addKlv(nrt, f, NRT_KLV_SPOT);
}

// Base 30: the window is two seconds (60 frames) either side of the wanted frame.
TEST_F(NrtEmEditTest, FreeFrameNearTheWantedOne) {
  // A failed search must leave the frame as it was asked for, so the expected frame equals the
  // wanted one wherever the result is -30001.
  struct Case {
    const char *name;
    std::vector<Mark> marks;
    std::pair<uint32_t, uint32_t> spots;  // a run of SPOT marks, {0, 0} for none
    uint32_t wanted;
    int32_t result;
    uint32_t frame;
  };
  // The search goes upwards first and then down: with 100 to 105 taken it finds 106, with 100 to
  // 160 taken it finds 99. Frames strictly inside a START range are not free, but the frame of the
  // NONE entry that ends it is, so a START at 90 and a NONE at 110 turn 100 into 110. An OVER at
  // 95 blocks everything from 95 on, leaving 94. At frame 999 of 1000 there is nothing above, so
  // 998 is taken.
  const Case cases[] = {
      {"taken run above", {}, {100, 105}, 100, 0, 106},
      {"all above taken", {}, {100, 160}, 100, 0, 99},
      {"window full", {}, {40, 160}, 100, -30001, 100},
      {"inside a START range", {{90, NRT_KLV_START}, {110, NRT_KLV_NONE}}, {0, 0}, 100, 0, 110},
      {"START before the window, none inside", {{30, NRT_KLV_START}}, {0, 0}, 100, -30001, 100},
      {"START before, NONE inside", {{30, NRT_KLV_START}, {100, NRT_KLV_NONE}}, {0, 0}, 100, 0, 100},
      {"OVER inside takes the rest", {{95, NRT_KLV_OVER}}, {0, 0}, 100, 0, 94},
      {"OVER before the window", {{30, NRT_KLV_OVER}}, {0, 0}, 100, -30001, 100},
      {"frame 0 with nothing free above", {}, {0, 60}, 0, -30001, 0},
      {"frame 0", {}, {0, 59}, 0, 0, 60},
      {"end of the clip", {}, {999, 999}, 999, 0, 998},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    _NrtMeta *nrt = record(1000, 30);
    for (const Mark &m : c.marks) addKlv(nrt, m.frame, m.status);
    // A run ending at frame 0 cannot be expressed, because a zero end means no run.
    if (c.spots.second) addSpots(nrt, c.spots.first, c.spots.second);
    uint32_t frame = c.wanted;
    EXPECT_EQ(c.result, nrtDecideInputEmFrame(nrt, &frame));
    EXPECT_EQ(c.frame, frame);
  }
  uint32_t frame = 0;
  EXPECT_EQ(-30001, nrtDecideInputEmFrame(record(10), &frame)) << "no KLV table";
}

TEST_F(NrtEmEditTest, ShotMarksNeverShareAFrame) {
  // The limit is the clip's whole seconds plus three: 6000 / 30 + 3 = 203. It has to exceed the
  // 121 frames of the window, or the last insertion would fail for the wrong reason.
  _NrtMeta *nrt = record(6000, 30);  // limit 203 entries: the window fills first
  std::set<uint32_t> frames;
  for (int i = 0; i < 40; ++i) {
    // Reset on every pass, because the call writes the frame it really used back into the
    // variable.
    uint32_t frame = 100;
    ASSERT_EQ(0, nrtInputEmRead(nrt, META_EM_SHOT_MARK2, &frame)) << i;
    EXPECT_TRUE(frames.insert(frame).second) << "frame " << frame << " used twice";
  }
  uint32_t previous = 0;
  for (const auto &[frame, status] : klvEntries(nrt)) {
    // Equality is let through for a first entry on frame 0; the set above has already ruled out
    // repeated frames.
    EXPECT_LE(previous, frame);
    EXPECT_EQ(NRT_KLV_SPOT, status);
    previous = frame;
  }
  EXPECT_EQ(40, nrtGetEmNum(nrt, META_EM_SHOT_MARK2));
  // The window holds 60 + 1 + 60 = 121 frames, 40 to 160. With 40 marks in place, 81 more fill it
  // exactly, and the next request must fail with its frame unchanged.
  for (int i = 0; i < 81; ++i) {
    uint32_t frame = 100;
    ASSERT_EQ(0, nrtInputEmRead(nrt, META_EM_SHOT_MARK2, &frame)) << i;
  }
  uint32_t frame = 100;
  EXPECT_EQ(-30203, nrtInputEmRead(nrt, META_EM_SHOT_MARK2, &frame)) << "window 40-160 full";
  EXPECT_EQ(100u, frame);
}

TEST_F(NrtEmEditTest, InsertionArgumentsAndLimit) {
  // 250 / 25 = 10 seconds, plus three, gives the limit of 13.
  _NrtMeta *nrt = record(250, 25);  // 10 s at 25: at most 13 entries
  uint32_t frame = 7;
  EXPECT_EQ(-30002, nrtInputEmRead(nrt, META_EM_FLASH, &frame)) << "not a shot mark";
  EXPECT_EQ(-30002, nrtInputEmRead(nrt, META_EM_SHOT_MARK1 | META_EM_SHOT_MARK2, &frame));
  // The last valid frame is 249. The assignment yields the variable itself, so the call receives
  // the address of the frame just set.
  EXPECT_EQ(-30002, nrtInputEmRead(nrt, META_EM_SHOT_MARK1, &(frame = 250)));
  EXPECT_EQ(-30002, nrtInputEmRead(nullptr, META_EM_SHOT_MARK1, &frame));
  ASSERT_EQ(0, nrtInputEmRead(nrt, META_EM_SHOT_MARK1, &(frame = 7))) << "creates the table";
  EXPECT_EQ((Entries{{7, NRT_KLV_SPOT}}), klvEntries(nrt));
  // NONE entries count towards the limit as well. One mark at 7 and twelve of these, at 20 to 130,
  // make 13.
  for (uint32_t f = 20; nrt->klv_pack->size < 13; f += 10) addKlv(nrt, f, NRT_KLV_NONE);
  EXPECT_EQ(-30302, nrtInputEmRead(nrt, META_EM_SHOT_MARK1, &(frame = 100)));
  // A shallow copy: its len_val still belongs to the entry in the table, so the copy must not be
  // freed.
  _NrtKlvChange copy = *static_cast<_NrtKlvChange *>(nrt->klv_pack->change);
  copy.frameCount = 200;
  EXPECT_EQ(-30302, nrtInputKlvPacket(nrt, &copy));
  copy.frameCount = 250;
  // A new record has no entries, so the result here can only come from the frame and not from the
  // limit, although the code is the same.
  EXPECT_EQ(-30302, nrtInputKlvPacket(record(250), &copy)) << "beyond the clip";

  _NrtMeta *bad_base = record(250, 0);
  // The table must exist, because a missing one also gives -30001 and would hide the effect of the
  // zero base.
  addKlv(bad_base, 0, NRT_KLV_SPOT);
  EXPECT_EQ(-30002, nrtInputEmRead(bad_base, META_EM_SHOT_MARK1, &(frame = 5)));
  EXPECT_EQ(-30001, nrtDecideInputEmFrame(bad_base, &frame));
}

TEST_F(NrtEmEditTest, RecordingStartMark) {
  _NrtMeta *nrt = record(100);
  // A later mark is already there, so the recording start has to be put in front of the head of
  // the list.
  addKlv(nrt, 30, NRT_KLV_SPOT);
  ASSERT_EQ(0, nrtInputRecStart(nrt));
  const auto *first = static_cast<const _NrtKlvChange *>(nrt->klv_pack->change);
  EXPECT_EQ(0u, first->frameCount);
  EXPECT_EQ(META_EM_REC_START, first->em_kind);
  ASSERT_NE(nullptr, first->len_val);
  // The value is a length byte followed by the text: 9 and then the nine characters of _RecStart.
  EXPECT_EQ(9, first->len_val[0]);
  EXPECT_EQ(0, std::memcmp("_RecStart", first->len_val + 1, 9));
  // Unlike a shot mark, the recording start is tied to frame 0 and is refused instead of being
  // moved to a free frame.
  EXPECT_EQ(-30001, nrtInputRecStart(nrt)) << "frame 0 taken";
  EXPECT_EQ(1, nrtGetEmNum(nrt, META_EM_REC_START));
  _NrtMeta *empty = record(10);
  EXPECT_EQ(0, nrtInputRecStart(empty));
  EXPECT_EQ((Entries{{0, NRT_KLV_SPOT}}), klvEntries(empty));
  EXPECT_EQ(-30002, nrtInputRecStart(nullptr));
}

TEST_F(NrtEmEditTest, MergeCopiesMarksAsSpots) {
  _NrtMeta *src = record(1000);
  addKlv(src, 0, NRT_KLV_SPOT, META_EM_REC_START);
  addKlv(src, 5, NRT_KLV_START, META_EM_FLASH);
  addKlv(src, 8, NRT_KLV_NONE);
  addKlv(src, 20, NRT_KLV_SPOT);
  _NrtMeta *dst = record(1000);
  // The target already has its recording start, so the one in the source must be skipped, not
  // shifted to frame 1.
  ASSERT_EQ(0, nrtInputRecStart(dst));
  ASSERT_EQ(0, nrtMergeKlvPacketTable(dst, src->klv_pack));
  EXPECT_EQ((Entries{{0, NRT_KLV_SPOT}, {5, NRT_KLV_SPOT}, {20, NRT_KLV_SPOT}}), klvEntries(dst))
      << "the recording start is not duplicated, NONE entries are not copied";
  const auto *flash = static_cast<const _NrtKlvChange *>(dst->klv_pack->change)->next;
  EXPECT_EQ(META_EM_FLASH, flash->em_kind);
  // The bytes match but the pointers differ: each record owns its own value, so freeing one leaves
  // the other usable. The comparison covers the length byte too, hence the + 1.
  EXPECT_NE(static_cast<const _NrtKlvChange *>(src->klv_pack->change)->next->len_val, flash->len_val);
  EXPECT_EQ(0, std::memcmp(static_cast<const _NrtKlvChange *>(src->klv_pack->change)->next->len_val, flash->len_val,
                           flash->len_val[0] + 1));

  // Merged again, every mark needs a new frame: they land next to the first copies.
  ASSERT_EQ(0, nrtMergeKlvPacketTable(dst, src->klv_pack));
  // Frames 5 and 20 are taken by the first copies, so the second ones go to 6 and 21. The
  // recording start is skipped again.
  EXPECT_EQ((Entries{{0, NRT_KLV_SPOT}, {5, NRT_KLV_SPOT}, {6, NRT_KLV_SPOT}, {20, NRT_KLV_SPOT}, {21, NRT_KLV_SPOT}}),
            klvEntries(dst));
  EXPECT_EQ(-30002, nrtMergeKlvPacketTable(dst, dst->klv_pack)) << "a table into its own record";
  EXPECT_EQ(-30002, nrtMergeKlvPacketTable(dst, nullptr));
  _NrtMeta *small = record(250);
  // Thirteen marks are exactly the limit of a ten-second clip at 25 (10 + 3), so the first mark to
  // be merged has no room.
  addSpots(small, 0, 12);
  EXPECT_EQ(-30004, nrtMergeKlvPacketTable(small, src->klv_pack)) << "the limit ends the merge";
}

TEST_F(NrtEmEditTest, MovingAMark) {
  struct Case {
    const char *name;
    std::vector<Mark> marks;
    uint32_t src, dst;
    int32_t result;
    uint32_t used;
    Entries after;
  };
  // A SPOT that follows a START also ends its range. Moving it from 50 to 100 therefore leaves a
  // NONE at 50, or the range begun at 10 would run on to 100. A move to 30 lands inside that same
  // range, so nothing changes and 50 is reported. A target already taken goes through the
  // free-frame choice, turning 20 into 21. Refused moves leave both the table and the requested
  // frame alone.
  const Case cases[] = {
      {"the only mark forward", {{50, NRT_KLV_SPOT}}, 50, 60, 0, 60, {{60, NRT_KLV_SPOT}}},
      {"after a START: its range keeps its end",
       {{10, NRT_KLV_START}, {50, NRT_KLV_SPOT}},
       50,
       100,
       0,
       100,
       {{10, NRT_KLV_START}, {50, NRT_KLV_NONE}, {100, NRT_KLV_SPOT}}},
      {"back inside the START range: nothing moves",
       {{10, NRT_KLV_START}, {50, NRT_KLV_SPOT}},
       50,
       30,
       0,
       50,
       {{10, NRT_KLV_START}, {50, NRT_KLV_SPOT}}},
      {"past the next mark",
       {{10, NRT_KLV_SPOT}, {20, NRT_KLV_SPOT}},
       10,
       30,
       0,
       30,
       {{20, NRT_KLV_SPOT}, {30, NRT_KLV_SPOT}}},
      {"onto a taken frame", {{10, NRT_KLV_SPOT}, {20, NRT_KLV_SPOT}}, 10, 20, 0, 21,
       {{20, NRT_KLV_SPOT}, {21, NRT_KLV_SPOT}}},
      {"not a SPOT", {{10, NRT_KLV_START}}, 10, 20, -30001, 20, {{10, NRT_KLV_START}}},
      {"no mark there", {{10, NRT_KLV_SPOT}}, 11, 20, -30001, 20, {{10, NRT_KLV_SPOT}}},
      {"beyond the clip", {{10, NRT_KLV_SPOT}}, 10, 1000, -30002, 1000, {{10, NRT_KLV_SPOT}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    _NrtMeta *nrt = record(1000);
    for (const Mark &m : c.marks) addKlv(nrt, m.frame, m.status);
    // The marks were added by hand, so the counts and the index are rebuilt before the move relies
    // on them.
    ASSERT_EQ(0, nrtSetNumOfEm(nrt));
    uint32_t dst = c.dst;
    // dst is both input and output: the wanted frame goes in, the frame really used comes out.
    EXPECT_EQ(c.result, nrtMoveKlv(nrt, c.src, &dst));
    EXPECT_EQ(c.used, dst);
    EXPECT_EQ(c.after, klvEntries(nrt));
  }
  EXPECT_EQ(-30002, nrtMoveKlv(record(10), 0, nullptr));
}

TEST_F(NrtEmEditTest, DeletingMarks) {
  struct Case {
    const char *name;
    std::vector<std::pair<Mark, uint32_t>> marks;  // mark and its kind
    uint32_t first, last;
    int32_t result;
    Entries after;
  };
  const uint32_t kShot = META_EM_SHOT_MARK1;
  // The result counts deleted marks, not removed entries: a START removed with its NONE counts as
  // 1. A SPOT that ends a surviving START range is turned into a NONE, as at 20, while the SPOT at
  // 30 simply goes. An OVER left without the mark before it becomes a SPOT even though its frame,
  // 20, lies outside the range 0 to 15. Both bounds are included, and a last frame of 100 is
  // already outside a clip of 100 frames.
  const Case cases[] = {
      {"a SPOT after a START leaves a NONE",
       {{{10, NRT_KLV_START}, META_EM_FLASH}, {{20, NRT_KLV_SPOT}, kShot}, {{30, NRT_KLV_SPOT}, kShot}},
       0,
       99,
       2,
       {{10, NRT_KLV_START}, {20, NRT_KLV_NONE}}},
      {"a START goes with its NONE", {{{10, NRT_KLV_START}, kShot}, {{20, NRT_KLV_NONE}, 0}}, 0, 99, 1, {}},
      {"other kinds stay", {{{10, NRT_KLV_SPOT}, META_EM_FLASH}, {{20, NRT_KLV_SPOT}, kShot}}, 0, 99, 1,
       {{10, NRT_KLV_SPOT}}},
      {"range bounds", {{{10, NRT_KLV_SPOT}, kShot}, {{20, NRT_KLV_SPOT}, kShot}, {{30, NRT_KLV_SPOT}, kShot}}, 20,
       20, 1, {{10, NRT_KLV_SPOT}, {30, NRT_KLV_SPOT}}},
      {"an OVER end becomes SPOT", {{{10, NRT_KLV_SPOT}, kShot}, {{20, NRT_KLV_OVER}, META_EM_FLASH}}, 0, 15, 1,
       {{20, NRT_KLV_SPOT}}},
      {"last beyond the clip", {{{10, NRT_KLV_SPOT}, kShot}}, 0, 100, -2, {{10, NRT_KLV_SPOT}}},
      {"first after last", {{{10, NRT_KLV_SPOT}, kShot}}, 20, 10, -2, {{10, NRT_KLV_SPOT}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    _NrtMeta *nrt = record(100);
    for (const auto &[m, kind] : c.marks) addKlv(nrt, m.frame, m.status, kind);
    EXPECT_EQ(c.result, nrtDelEmArea(nrt, c.first, c.last, kShot));
    EXPECT_EQ(c.after, klvEntries(nrt));
    if (c.after.empty()) {
      EXPECT_EQ(nullptr, nrt->klv_pack) << "an emptied table is freed";
    }
  }
  EXPECT_EQ(0, nrtDelEmArea(record(100), 0, 10, kShot)) << "no table";
}

TEST_F(NrtEmEditTest, DeletingAtListedFrames) {
  _NrtMeta *nrt = record(100);
  addSpots(nrt, 5, 5);
  addSpots(nrt, 10, 10);
  addSpots(nrt, 20, 20);
  // The list is visited in step with the table, forwards only. After 10 has been handled, 5 lies
  // behind and is left alone, so the frames must be given in ascending order.
  const uint32_t descending[] = {10, 5};
  EXPECT_EQ(1, nrtDelEmPos(nrt, 2, descending, META_EM_SHOT_MARK1));
  EXPECT_EQ((Entries{{5, NRT_KLV_SPOT}, {20, NRT_KLV_SPOT}}), klvEntries(nrt));
  // 5 is deleted, 100 stops the visit, and 20 is not reached although a mark is there.
  const uint32_t beyond[] = {5, 100, 20};
  EXPECT_EQ(1, nrtDelEmPos(nrt, 3, beyond, META_EM_SHOT_MARK1)) << "the visit ends at the clip's end";
  const uint32_t none[] = {50};
  EXPECT_EQ(0, nrtDelEmPos(nrt, 1, none, META_EM_SHOT_MARK1));
  EXPECT_EQ(-2, nrtDelEmPos(nrt, 1, nullptr, META_EM_SHOT_MARK1));
  // A repeated frame is deleted and counted once. It was the last mark, so the table goes as well.
  const uint32_t last[] = {20, 20};
  EXPECT_EQ(1, nrtDelEmPos(nrt, 2, last, META_EM_SHOT_MARK1));
  EXPECT_EQ(nullptr, nrt->klv_pack);
}

// Running out of pool in the middle of a merge or an insertion leaves an ordered table whose
// size and index match its entries.
TEST_F(NrtEmEditTest, ExhaustedPoolLeavesTablesConsistent) {
  _NrtMeta *src = record(3000);
  for (uint32_t f = 100; f < 105; ++f) addKlv(src, f, NRT_KLV_SPOT);
  _NrtMeta *dst = record(3000);  // limit 123: a merge cut short and repeated still fits
  // The range covers the frames the source marks want, so the merge has to deal with both the
  // range and the shortage of memory.
  addKlv(dst, 100, NRT_KLV_START);
  addKlv(dst, 104, NRT_KLV_NONE);
  ASSERT_EQ(0, nrtSetNumOfEm(dst));
  std::vector<void *> fillers;
  // Small blocks are taken until the pool refuses, so the next allocation fails. The list of
  // blocks is kept outside the pool.
  for (void *block; (block = xmlMemAlloc(16)) != nullptr;) fillers.push_back(block);
  auto consistent = [&] {
    const Entries entries = klvEntries(dst);
    ASSERT_EQ(entries.size(), dst->klv_pack->size);
    // Strictly ascending, so two entries on the same frame count as a broken table too.
    for (size_t i = 1; i < entries.size(); ++i) ASSERT_LT(entries[i - 1].first, entries[i].first) << i;
    ASSERT_EQ(0, nrtSetNumOfEm(dst));
  };
  // Returns four blocks after each attempt. Successive attempts thus get a little further before
  // memory runs out, and stop at different points of the work.
  auto release = [&] {
    for (int i = 0; i < 4 && !fillers.empty(); ++i) {
      xmlMemFree(fillers.back());
      fillers.pop_back();
    }
  };
  // Starting from the out-of-memory code gets the loop going; it ends with the first attempt that
  // gives another result.
  int32_t merged = META_OUTOFMEMORY;
  for (; merged == META_OUTOFMEMORY && !fillers.empty(); release()) {
    merged = nrtMergeKlvPacketTable(dst, src->klv_pack);
    consistent();
  }
  EXPECT_TRUE(merged == 0 || merged == META_WARNING) << merged;
  int32_t inserted = META_OUTOFMEMORY;
  for (; inserted == META_OUTOFMEMORY && !fillers.empty(); release()) {
    uint32_t frame = 100;
    inserted = nrtInputEmRead(dst, META_EM_SHOT_MARK3, &frame);
    consistent();
  }
  EXPECT_EQ(0, inserted);
  // Blocks not handed back by the attempts are still held here and have to be returned to the
  // pool.
  for (void *block : fillers) xmlMemFree(block);
}

// A mark put on the frame of the NONE entry that ends a START range replaces that entry; while the
// pool has no room for the mark (or, merging a table, for any of its marks; moving a mark out of a
// range, for the NONE entry that ends the range) the table stays as it was, or absent.
TEST_F(NrtEmEditTest, MarksWithoutRoomLeaveTheTableAsItWas) {
  const std::vector<Mark> range = {{100, NRT_KLV_START}, {104, NRT_KLV_NONE}};
  struct Case {
    const char *name;
    std::vector<Mark> given;
    // A plain function pointer, which the lambdas below convert to because they capture nothing;
    // all they need comes in as arguments.
    int32_t (*put)(_NrtMeta *nrt, const _NrtMeta *src);
    Entries expected;
  };
  const Case cases[] = {
      {"shot mark", range,
       [](_NrtMeta *nrt, const _NrtMeta *) {
         uint32_t frame = 104;
         return nrtInputEmRead(nrt, META_EM_SHOT_MARK3, &frame);
       },
       {{100, NRT_KLV_START}, {104, NRT_KLV_SPOT}}},
      {"copied mark", range,
       [](_NrtMeta *nrt, const _NrtMeta *src) {
         return nrtInputKlvPacket(nrt, static_cast<const _NrtKlvChange *>(src->klv_pack->change));
       },
       {{100, NRT_KLV_START}, {104, NRT_KLV_SPOT}}},
      {"merged marks", range,
       [](_NrtMeta *nrt, const _NrtMeta *src) { return nrtMergeKlvPacketTable(nrt, src->klv_pack); },
       {{100, NRT_KLV_START}, {104, NRT_KLV_SPOT}, {300, NRT_KLV_SPOT}}},
      {"moved mark",
       {{10, NRT_KLV_START}, {50, NRT_KLV_SPOT}, {100, NRT_KLV_START}, {104, NRT_KLV_NONE}},
       [](_NrtMeta *nrt, const _NrtMeta *) {
         // Two changes depend on each other here: 50 must become a NONE to end the range begun at
         // 10, and the NONE at 104 must give way to the mark. If either lacks memory, neither may
         // happen.
         uint32_t frame = 104;
         return nrtMoveKlv(nrt, 50, &frame);
       },
       {{10, NRT_KLV_START}, {50, NRT_KLV_NONE}, {100, NRT_KLV_START}, {104, NRT_KLV_SPOT}}},
      {"recording start without a table", {}, [](_NrtMeta *nrt, const _NrtMeta *) { return nrtInputRecStart(nrt); },
       {{0, NRT_KLV_SPOT}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    _NrtMeta *src = record(3000);
    addKlv(src, 104, NRT_KLV_SPOT);
    addKlv(src, 300, NRT_KLV_SPOT);
    _NrtMeta *dst = record(3000);
    for (const Mark &m : c.given) addKlv(dst, m.frame, m.status);
    ASSERT_EQ(0, nrtSetNumOfEm(dst));
    const Entries given = klvEntries(dst);
    std::vector<void *> fillers;
    for (void *block; (block = xmlMemAlloc(16)) != nullptr;) fillers.push_back(block);
    int32_t result = META_OUTOFMEMORY;
    int failures = 0;
    // One block is freed per failed attempt, so the pool grows in the smallest steps and every
    // stage of a partly successful operation is met. The block is freed before its pointer is
    // dropped from the list.
    for (; !fillers.empty(); xmlMemFree(fillers.back()), fillers.pop_back()) {
      if ((result = c.put(dst, src)) != META_OUTOFMEMORY) break;
      ++failures;
      // For a record without a table, an empty table left behind would look the same in the entry
      // list, so the pointer is checked as well.
      if (given != klvEntries(dst) || (given.empty() && dst->klv_pack)) {
        ADD_FAILURE() << "attempt " << failures << " changed the table";
        break;
      }
    }
    for (void *block : fillers) xmlMemFree(block);
    EXPECT_EQ(0, result);
    // Proves that the pool really was too small at first; otherwise the comparisons above would
    // never have run.
    EXPECT_GT(failures, 0);
    EXPECT_EQ(c.expected, klvEntries(dst));
  }
}

// Frames and counts far outside the clip end in the documented results, never in a read or write
// outside the table or the caller's list.
TEST_F(NrtEmEditTest, HostileFramesAndCounts) {
  constexpr uint32_t kHuge = 0xFFFFFFFFu;
  _NrtMeta *nrt = record(100);
  addSpots(nrt, 5, 5);
  uint32_t frame = kHuge;
  // The frame is so large that adding the window to it would wrap round to small frame numbers.
  EXPECT_EQ(-30001, nrtDecideInputEmFrame(nrt, &frame));
  EXPECT_EQ(-30002, nrtInputEmRead(nrt, META_EM_SHOT_MARK1, &frame));
  EXPECT_EQ(-30002, nrtMoveKlv(nrt, kHuge, &(frame = 5)));
  EXPECT_EQ(-30002, nrtMoveKlv(nrt, 5, &(frame = kHuge)));
  EXPECT_EQ(-2, nrtDelEmArea(nrt, 0, kHuge, kHuge));
  const uint32_t frames[] = {5, kHuge};  // the visit ends at the frame beyond the clip
  // The count claims far more frames than the array holds. Frame 5 is deleted, and the second
  // value must end the visit before anything past the array is read.
  EXPECT_EQ(1, nrtDelEmPos(nrt, kHuge, frames, kHuge));
  EXPECT_EQ(-30002, nrtShortenDuration(nrt, kHuge, nullptr));
  const int32_t values[8] = {};
  // The arrays hold eight values each, so the count has to be refused before they are read.
  EXPECT_EQ(-30001, nrtSetAudioInfo(nrt, kHuge, values, values));
  _NrtPartialSrc req = {};
  req.nrt = nrt;
  req.end = kHuge;
  _NrtPartialNrt out = {};
  EXPECT_EQ(-30002, nrtCreatePartialNrtMeta(&req, &out, nullptr, nullptr));
  _NrtKlvChange beyond = {};
  beyond.frameCount = kHuge;
  EXPECT_EQ(-30302, nrtInputKlvPacket(nrt, &beyond));
}

}  // namespace
}  // namespace nrt_edit_testing
