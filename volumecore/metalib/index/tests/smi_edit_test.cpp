// Edit-list editing: adding items, queries, sound levels, time types from an NRT model, the
// single-value frame-pair helpers, and the frame-based overlay, empty insert and covered delete.
#include <vector>

#include "idx/idx_edl.h"
#include "idx/idx_smiedit.h"
#include "metalib/meta_smi.h"
#include "metalib/xml_memutils.h"
#include "nrt/nrt_meta.h"
#include "smi_fixture.h"

namespace {

using namespace smitest;
using idxtest::clipXml;
using idxtest::videoXml;

// Clip attributes shared by most tests. At 300 frames the clip is longer than the items on the
// timeline, which leaves source frames for added and overlaid pieces.
constexpr const char *k5994i = "fps=\"59.94i\" dur=\"300\"";

// One expected item of the list. clip_begin shows which source frame a piece starts at, so a cut
// that forgets to move the in point is noticed.
struct Piece {
  uint32_t begin, duration, clip_begin;
  uint64_t tracks;  // output tracks
};

class SmiEditTest : public EditListTest {
 protected:
  // Releases the last model made by nrt() first, while the state of the base fixture is still in
  // place.
  void TearDown() override {
    if (nrt_) nrtFreeNrtMeta(nrt_);
    EditListTest::TearDown();
  }
  // Walks the list in order and ends with a null check, so a surplus item fails as well as a
  // missing one. A missing item ends only this helper, as an ASSERT returns from the function it
  // is in, and the test goes on.
  void expectPieces(const std::vector<Piece> &pieces) {
    const _SmiEditItem *it = table_->head;
    for (const Piece &p : pieces) {
      ASSERT_NE(it, nullptr) << p.begin;
      EXPECT_EQ(it->begin.frame, p.begin);
      EXPECT_EQ(it->duration, p.duration) << p.begin;
      EXPECT_EQ(it->clip_begin.frame, p.clip_begin) << p.begin;
      EXPECT_EQ(smiGetOutputTrack(it), p.tracks) << p.begin;
      it = it->next;
    }
    EXPECT_EQ(it, nullptr);
  }
  // A detached copy of the first item, as a caller passes a source.
  _SmiEditItem sourceOfHead() const {
    // A copy by value, so its clip still points at the one in the index. The links and owned
    // pointers are cleared, since they belong to the item in the list.
    _SmiEditItem source = *table_->head;
    source.prev = source.next = nullptr;
    source.sound_level = nullptr;
    source.id = source.title = source.alt = nullptr;
    return source;
  }
  // A model whose LTC table has one entry.
  _NrtMeta *nrt(uint32_t tcfps, bool half, bool drop, bool stored = true) {
    // Each call releases the model of the call before, so a pointer returned earlier must not be
    // used afterwards.
    if (nrt_) nrtFreeNrtMeta(nrt_);
    nrt_ = nullptr;
    EXPECT_EQ(nrtAllocNrtMeta(&nrt_), 0);
    _NrtLtcChange *first = nullptr;
    EXPECT_EQ(nrtAllocLtcChg(&nrt_->ltc_table, nullptr, &first), 0);
    // Bit 0x40000000 of the time code marks drop frame.
    first->tc = drop ? 0x40000000u : 0;
    nrt_->ltc_table.tcfps = tcfps;
    nrt_->ltc_table.half_step = half ? META_BOOL_TRUE : META_BOOL_FALSE;
    nrt_->ltc_table.pair_codable = stored ? META_BOOL_TRUE : META_BOOL_FALSE;
    return nrt_;
  }
  _NrtMeta *nrt_ = nullptr;
};

// ---- item-level additions and queries ----

TEST_F(SmiEditTest, AddEditItem) {
  ASSERT_EQ(run(clipXml(5, 2, k5994i), refAt(5, 0, 100, 0)), 0);
  _SmiEditItem source = sourceOfHead();
  EXPECT_EQ(smiAddEditItem(nullptr, nullptr, &source), -30002);
  _SmiEditItem orphan = source;
  orphan.clip = nullptr;
  EXPECT_EQ(smiAddEditItem(edl_, nullptr, &orphan), -30002);

  // The clip and its video material are copied to the stack, so their rate and type can be changed
  // without touching the index that the edit list uses.
  _SmiClipInfo other = *source.clip;
  _SmiMaterial video = *source.clip->video;
  other.video = &video;
  _SmiEditItem foreign = source;
  foreign.clip = &other;
  other.fps = META_FPS_25_P;
  EXPECT_EQ(smiAddEditItem(edl_, nullptr, &foreign), -30107);
  // The rate is made to match again, so that only the material type is left as a reason for the
  // refusal.
  other.fps = META_FPS_59_94_I;
  video.type = 3;  // SD
  EXPECT_EQ(smiAddEditItem(edl_, nullptr, &foreign), -30109);
  EXPECT_EQ(smiGetEditItemNum(edl_, 0x8000), 1);

  // Source frames 200..250. The added pieces can then be told from the original item by their clip
  // begin of 200.
  source.clip_begin.frame = 200;
  source.duration = 50;
  ASSERT_EQ(smiAddEditItem(edl_, table_->head, &source), 0);
  expectPieces({{0, 100, 0, 0xA03}, {100, 50, 200, 0xA03}});
  EXPECT_EQ(edl_->duration, 150);
  EXPECT_EQ(smiGetSliceNum(edl_), 2);
  // With no predecessor the item goes to the front, and the items behind it all move by its 50
  // frames, from 0 to 50 and from 100 to 150.
  ASSERT_EQ(smiAddEditItem(edl_, nullptr, &source), 0);  // at the front
  expectPieces({{0, 50, 200, 0xA03}, {50, 100, 0, 0xA03}, {150, 50, 200, 0xA03}});
  EXPECT_EQ(edl_->duration, 200);

  _SmiEditItemTable *table = edl_->table;
  // Detached only to reach the case of an edit list without a table, and put back afterwards for
  // the fixture.
  edl_->table = nullptr;
  EXPECT_EQ(smiAddEditItem(edl_, nullptr, &source), -30001);
  edl_->table = table;
}

TEST_F(SmiEditTest, ItemCountsAndCutEdits) {
  // The first item uses every track of the clip and the second only video, so a count differs
  // depending on which tracks are asked for.
  ASSERT_EQ(run(clipXml(5, 2, k5994i), refAt(5, 0, 100, 0) + refAt(5, 100, 150, 100, "video")), 0);
  const struct {
    uint64_t tracks;
    int32_t count;
  } counts[] = {{0x8000, 2}, {0x100, 1}, {0x200, 2}, {0x2, 1}, {0x800, 1}, {0x80, 0}, {0x400, 0}};
  for (const auto &c : counts) EXPECT_EQ(smiGetEditItemNum(edl_, c.tracks), c.count) << std::hex << c.tracks;
  // Null gives -1, as 0 is a valid count for a track that no item uses.
  EXPECT_EQ(smiGetEditItemNum(nullptr, 0x8000), -1);

  EXPECT_EQ(smiCheckCutEdit(edl_), META_BOOL_FALSE) << "the first item takes its whole source";
  // Narrows the first item to video, component bits and audio map together, so both items are now
  // plain video.
  table_->head->component = 0x200;
  std::memset(table_->head->audiomap, 0, sizeof table_->head->audiomap);
  EXPECT_EQ(smiCheckCutEdit(edl_), META_BOOL_TRUE);
  // The first item ends at 100, so a begin of 101 leaves one frame uncovered.
  table_->head->next->begin.frame = 101;
  EXPECT_EQ(smiCheckCutEdit(edl_), META_BOOL_FALSE) << "a gap";
  EXPECT_EQ(smiCheckCutEdit(nullptr), META_BOOL_UNKNOWN);
}

TEST_F(SmiEditTest, SoundLevels) {
  ASSERT_EQ(run(clipXml(5, 2, k5994i), refAt(5, 0, 100, 0) + refAt(5, 0, 50, 100, "video")), 0);
  EXPECT_EQ(smiIsDefaultSoundLevelEditList(edl_), META_BOOL_TRUE);
  _SmiEditItem *video = table_->head->next;
  // The call reports success for an item without audio but stores nothing.
  EXPECT_EQ(smiSetSoundLevel(edl_, video, 2, -3, 50), 0);
  EXPECT_EQ(video->sound_level, nullptr) << "no audio, no level";
  ASSERT_EQ(smiSetSoundLevel(edl_, table_->head, 2, -3, 50), 0);
  EXPECT_EQ(smiIsDefaultSoundLevelEditList(edl_), META_BOOL_FALSE);
  // The level of -3.50 is read through the slice, not the item, which shows that setting it also
  // reaches the slice tracks.
  const _SmiSliceTrack *ch2 = smiGetSliceTrackInfo(smiGetSlice(edl_, 0), 0x2);
  ASSERT_NE(ch2, nullptr);
  ASSERT_NE(ch2->sound_level, nullptr);
  EXPECT_EQ(ch2->sound_level->integer, -3);
  EXPECT_EQ(ch2->sound_level->decimal, 50);
  // A refused value does not leave the old level in place: the item has no sound level afterwards.
  EXPECT_EQ(smiSetSoundLevel(edl_, table_->head, 2, -1000, 0), -30002);
  EXPECT_EQ(table_->head->sound_level, nullptr);
  EXPECT_EQ(smiSetSoundLevel(nullptr, table_->head, 2, 0, 0), -30002);
  EXPECT_EQ(smiIsDefaultSoundLevelEditList(nullptr), META_BOOL_UNKNOWN);
}

TEST_F(SmiEditTest, SliceTracksAndComponentChannel) {
  // The platform check refuses three channels, but the slices and the component channels are
  // already there and can be queried.
  ASSERT_EQ(run(clipXml(5, 3, k5994i), refAt(5, 0, 50, 0)), -30104);
  EXPECT_EQ(smiGetComponentRefCh(edl_), 4);
  _SmiSlice *slice = smiGetSlice(edl_, 0);
  ASSERT_NE(slice, nullptr);
  // One track is chosen from a mask with several bits: video first at index 0, then 0x800 at index
  // 9, then the lowest audio channel. 0x6 names channels 2 and 3 and gives index 2.
  EXPECT_EQ(smiGetSliceTrackInfo(slice, 0xA06), &slice->track[0]);
  EXPECT_EQ(smiGetSliceTrackInfo(slice, 0x806), &slice->track[9]);
  EXPECT_EQ(smiGetSliceTrackInfo(slice, 0x6), &slice->track[2]);
  EXPECT_EQ(smiGetSliceTrackInfo(slice, 0x400), nullptr);
  EXPECT_EQ(smiGetSliceTrackInfo(nullptr, 0x200), nullptr);
  std::memset(table_->component_ch, 0, sizeof table_->component_ch);
  EXPECT_EQ(smiGetComponentRefCh(edl_), 0);
}

// ---- time types ----

TEST_F(SmiEditTest, TimeTypeFromTheLtcTable) {
  // The half-step rows give types 6, 7 and 8, the others 2 to 5. A rate without a type, such as
  // 60, gives 0, and so does a table whose pair_codable is false.
  const struct {
    uint32_t tcfps;
    bool half, drop, stored;
    int32_t type;
  } cases[] = {
      {24, false, false, true, 2}, {25, false, false, true, 3}, {25, true, false, true, 6},
      {30, false, false, true, 4}, {30, false, true, true, 5},  {30, true, false, true, 7},
      {30, true, true, true, 8},   {30, false, false, false, 0}, {60, false, false, true, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(smiGetSmiTtype(nrt(c.tcfps, c.half, c.drop, c.stored)), c.type) << c.tcfps;
  EXPECT_EQ(smiGetSmiTtype(nullptr), 0);
  // This model is not held in nrt_, so the test releases it itself.
  _NrtMeta *empty = nullptr;
  ASSERT_EQ(nrtAllocNrtMeta(&empty), 0);
  EXPECT_EQ(smiGetSmiTtype(empty), 0) << "no LTC entry";
  nrtFreeNrtMeta(empty);
}

TEST_F(SmiEditTest, BeginsFromAnNrtModel) {
  ASSERT_EQ(run(clipXml(5, 2, k5994i), refAt(5, 0, 100, 0) + refAt(5, 0, 50, 100)), 0);
  // A rate of 60 has no time type, so there is nothing to set in the items and the call fails.
  EXPECT_EQ(smiUpdateEditItemBegin(edl_, nrt(60, false, false)), -30001);
  EXPECT_EQ(smiUpdateEditItemBegin(nullptr, nrt(30, false, true)), -30002);

  // A begin that does not fit the layout, as the first item ends at 100. It shows which call
  // rewrites frames and which sets only the type.
  table_->head->next->begin.frame = 7;
  _NrtMeta *model = nrt(30, false, true);
  ASSERT_EQ(nrtAllocChgTable(&model->umid_basic, 1), 0);
  ASSERT_EQ(smiUpdateEditListInfo(edl_, model), 0);
  EXPECT_EQ(table_->head->next->begin.type, 5);
  EXPECT_EQ(table_->head->next->begin.frame, 7u) << "the frames stay";
  EXPECT_EQ(model->umid_basic, nullptr) << "the UMID tables are dropped";

  // With enc720p set, a plain 30 model gives the half-step type 7 instead of 4. This call also
  // lays the begins out again, so the 7 becomes 100.
  edl_->enc720p = 1;
  ASSERT_EQ(smiUpdateEditItemBegin(edl_, nrt(30, false, false)), 0);
  EXPECT_EQ(table_->head->begin.type, 7);
  EXPECT_EQ(table_->head->next->begin.frame, 100u);
}

TEST_F(SmiEditTest, ClipBeginOfAWholeClip) {
  ASSERT_EQ(run(clipXml(5, 2, k5994i), refAt(5, 10, 100, 0)), 0);
  _SmiEditItem *item = table_->head;
  // The item used source frames 10..100. Afterwards it covers the whole clip, 0..300, and type 4
  // is used when there is no model.
  ASSERT_EQ(smiSetEditItemClipBegin(item, nullptr), 0);
  EXPECT_EQ(item->clip_begin.type, 4);
  EXPECT_EQ(item->clip_begin.frame, 0u);
  EXPECT_EQ(item->clip_end.frame, 300u);
  EXPECT_EQ(item->clip->proxy->clip_begin.type, 4);
  // The clip and its video take the half-step type 6, while the proxy takes 3, the full-step type
  // for the same rate.
  ASSERT_EQ(smiSetEditItemClipBegin(item, nrt(25, true, false)), 0);
  EXPECT_EQ(item->clip_end.type, 6);
  EXPECT_EQ(item->clip->video->clip_begin.type, 6);
  EXPECT_EQ(item->clip->proxy->clip_begin.type, 3);
  _SmiEditItem bare{};
  EXPECT_EQ(smiSetEditItemClipBegin(&bare, nullptr), -30002);
  EXPECT_EQ(smiGetClipFps(item), META_FPS_59_94_I);
  EXPECT_EQ(smiGetClipFps(&bare), 0);
}

TEST(SmiTimeValueTest, SingleValues) {
  const struct {
    int32_t type;
    uint32_t frame;
    // Types 6, 7 and 8 count frame pairs. For type 7 and frame 101 the check refuses the odd
    // count, halving gives 50 and restoring gives 202 with result 1. Other types keep their count
    // and restoring returns 0.
    int32_t check, type_after, halved, restored, restore_result;
  } cases[] = {
      {4, 101, 0, 7, 101, 101, 0},     {3, 100, 0, 6, 100, 100, 0},
      {6, 100, 0, 6, 50, 200, 1},       {7, 101, -30005, 7, 50, 202, 1},
      {8, 3, -30005, 8, 1, 6, 1},       {2, 5, 0, 2, 5, 5, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type * 1000 + c.frame);
    EXPECT_EQ(smiChkSmpteFrmCnt(_SmiTime{c.type, c.frame}), c.check);
    _SmiTime t{c.type, c.frame};
    // Turns the full-step types 3 and 4 into 6 and 7 and leaves the frame number alone. Each
    // conversion below starts from a fresh value, because they all work in place.
    EXPECT_EQ(smiTransClipListTimeType(&t), 0);
    EXPECT_EQ(t.type, c.type_after);
    _SmiTime h{c.type, c.frame};
    EXPECT_EQ(smiTransClipListFrmCnt(&h), 0);
    EXPECT_EQ(h.frame, c.halved);
    _SmiTime r{c.type, c.frame};
    EXPECT_EQ(smiRestoreClipListFrmCnt(&r), c.restore_result);
    EXPECT_EQ(r.frame, c.restored);
    uint32_t duration = c.frame;
    EXPECT_EQ(smiTransClipListDur(&duration, c.type), 0);
    EXPECT_EQ(duration, c.halved);
  }
  EXPECT_EQ(smiTransClipListTimeType(nullptr), -30002);
  // Null is accepted here and means that nothing was restored, while the two conversions around it
  // refuse it.
  EXPECT_EQ(smiRestoreClipListFrmCnt(nullptr), 0);
  EXPECT_EQ(smiTransClipListDur(nullptr, 6), -30002);
}

// ---- frame-based edits ----

TEST_F(SmiEditTest, OverlayOnAllTracksCutsTheHead) {
  ASSERT_EQ(run(clipXml(5, 2, k5994i), refAt(5, 0, 200, 0)), 0);
  _SmiEditItem source = sourceOfHead();
  EXPECT_EQ(smiOverlayEditItemByFrame(edl_, 0, 0x8000, &source, 20, 20, 0x8000, nullptr), -30002);
  EXPECT_EQ(smiOverlayEditItemByFrame(edl_, -1, 0x8000, &source, 0, 50, 0x8000, nullptr), -30002);
  EXPECT_EQ(smiOverlayEditItemByFrame(edl_, 0, 0, &source, 0, 50, 0x8000, nullptr), -30002);
  // None of the three refused calls, with an empty source range, a negative position and no output
  // track, may have cut the item already.
  expectPieces({{0, 200, 0, 0xA03}});
  ASSERT_EQ(smiOverlayEditItemByFrame(edl_, 0, 0x8000, &source, 250, 300, 0x8000, nullptr), 0);
  // The new piece replaces 0..50 and nothing moves: the rest stays at 50, starts at source frame
  // 50, and the total remains 200.
  expectPieces({{0, 50, 250, 0xA03}, {50, 150, 50, 0xA03}});
  EXPECT_EQ(edl_->duration, 200);
  EXPECT_EQ(smiGetSliceNum(edl_), 2);
}

TEST_F(SmiEditTest, OverlayOnSomeTracks) {
  ASSERT_EQ(run(clipXml(5, 2, k5994i), refAt(5, 0, 200, 0)), 0);
  _SmiEditItem source = sourceOfHead();
  // Channel 2 of the clip over output channel 1 of 50..80; the map entry of output channel 2,
  // which is not edited, is cleared. The item is cut at 50 and 80, the middle split by track.
  uint8_t map[8] = {2, 1, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(smiOverlayEditItemByFrame(edl_, 50, 0x1, &source, 100, 130, 0x2, map), 0);
  EXPECT_EQ(map[1], 0);
  // Two pieces share 50..80. The first carries the new channel 1, the second the original's other
  // tracks (0xA03 without 0x1) from source frame 50.
  expectPieces({{0, 50, 0, 0xA03}, {50, 30, 100, 0x1}, {50, 30, 50, 0xA02}, {80, 120, 80, 0xA03}});
  EXPECT_EQ(table_->head->next->audiomap[0], 2);
  EXPECT_EQ(edl_->duration, 200);
  EXPECT_EQ(smiGetSliceNum(edl_), 3);

  // Without source the range is emptied on the video track only; nothing moves.
  ASSERT_EQ(smiOverlayEditItemByFrame(edl_, 150, 0x200, nullptr, 0, 100, 0, nullptr), 0);
  // Video is emptied over 150..250, so its piece from 80 ends after 70 frames. The other tracks,
  // 0x803, run on to 200.
  expectPieces({{0, 50, 0, 0xA03}, {50, 30, 100, 0x1}, {50, 30, 50, 0xA02}, {80, 70, 80, 0x200},
                {80, 120, 80, 0x803}});
  EXPECT_EQ(edl_->duration, 250) << "the empty range reaches beyond the end";
  const _SmiSlice *last = smiGetSlice(edl_, smiGetSliceNum(edl_) - 1);
  EXPECT_EQ(last->begin, 200);
  EXPECT_EQ(last->edit_item_num, 0);
}

TEST_F(SmiEditTest, EmptyInsert) {
  ASSERT_EQ(run(clipXml(5, 2, k5994i), refAt(5, 0, 200, 0)), 0);
  // The position lies 100 frames past the end at 200. That distance and the 50 inserted frames
  // become one empty slice, 200..350.
  ASSERT_EQ(smiInsEditItemByFrame(edl_, 300, 0x8000, nullptr, 0, 50, 0, nullptr), 0);
  expectPieces({{0, 200, 0, 0xA03}});
  ASSERT_EQ(smiGetSliceNum(edl_), 2);
  EXPECT_EQ(smiGetSlice(edl_, 1)->begin, 200);
  EXPECT_EQ(smiGetSlice(edl_, 1)->duration, 150);
  EXPECT_EQ(edl_->duration, 350);

  // The item is cut at 100 and its second half moves to 150. The earlier empty tail is not kept,
  // so the duration is 150 + 100 = 250.
  ASSERT_EQ(smiInsEditItemByFrame(edl_, 100, 0x8000, nullptr, 0, 50, 0, nullptr), 0);
  expectPieces({{0, 100, 0, 0xA03}, {150, 100, 100, 0xA03}});
  ASSERT_EQ(smiGetSliceNum(edl_), 3);
  EXPECT_EQ(smiGetSlice(edl_, 1)->begin, 100);
  EXPECT_EQ(smiGetSlice(edl_, 1)->edit_item_num, 0);
  EXPECT_EQ(edl_->duration, 250);
}

// Separating an item, and an edit that must separate one, give the allocator's -30003 when the
// pool holds no item, and change nothing.
TEST_F(SmiEditTest, SeparatingWithoutMemoryGivesOutOfMemory) {
  ASSERT_EQ(run(clipXml(5, 2, k5994i), refAt(5, 0, 200, 0)), 0);
  _SmiEditItem source = sourceOfHead();
  // Room for one item: the overlay's new item, but not the piece its separation needs.
  void *room = xmlMemAlloc(sizeof(_SmiEditItem));
  ASSERT_NE(room, nullptr);
  std::vector<void *> taken;
  // Uses up the pool with blocks from 64 KiB down to 8 bytes, so that the small gaps left by the
  // large blocks are filled as well.
  for (size_t size = 1 << 16; size >= 8; size /= 2) {
    while (void *block = xmlMemAlloc(size)) taken.push_back(block);
  }
  EXPECT_EQ(smiSeparateEditItemByFrame(edl_, table_->head, 50, 0), META_OUTOFMEMORY);
  EXPECT_EQ(smiSeparateEditItemByTrack(edl_, table_->head, 0x1), META_OUTOFMEMORY);
  // Frees exactly one item's room, so the overlay gets past its first allocation and fails at the
  // next, with an item in hand that must not stay in the list.
  xmlMemFree(room);
  EXPECT_EQ(smiOverlayEditItemByFrame(edl_, 50, 0x1, &source, 100, 130, 0x2, nullptr), META_OUTOFMEMORY);
  for (void *block : taken) xmlMemFree(block);
  expectPieces({{0, 200, 0, 0xA03}});
}

TEST_F(SmiEditTest, DeleteReleasesCoveredItems) {
  // The second item starts at source frame 100, so after the first is deleted it can be recognised
  // at position 0 by its clip begin.
  ASSERT_EQ(run(clipXml(5, 2, k5994i), refAt(5, 0, 100, 0) + refAt(5, 100, 200, 100)), 0);
  ASSERT_EQ(smiDltEditItemByFrame(edl_, 0x8000, 0, 100, nullptr, nullptr), 0);
  expectPieces({{0, 100, 100, 0xA03}});
  EXPECT_EQ(edl_->duration, 100);
  EXPECT_EQ(isReferIdExist(index_->ctable.head->clip, 1), META_BOOL_TRUE);
  ASSERT_EQ(smiDltEditItemByFrame(edl_, 0x8000, 0, 100, nullptr, nullptr), 0);
  EXPECT_EQ(table_->head, nullptr);
  EXPECT_EQ(edl_->duration, 0);
  // The first delete left an item that uses the clip, so the referer id stayed. Now the last one
  // is gone and the id with it.
  EXPECT_EQ(isReferIdExist(index_->ctable.head->clip, 1), META_BOOL_FALSE);
}

TEST(SmiInputCheckTest, AdjustsInputAndMap) {
  _SmiEditItem source{};
  source.component = 0xA03;
  const struct {
    const char *name;
    uint64_t out, in;
    // The index is the output channel and the value the source channel, with 0 for none. In the
    // first row the source has no channel 3, so that bit leaves the input mask and the third entry
    // becomes 0.
    uint8_t map[8];
    int32_t result;
    uint64_t in_after;
    uint8_t map_after[8];
  } cases[] = {
      {"source lacks channel 3", 0xAFF, 0x207, {1, 2, 3}, 0, 0x203, {1, 2, 0}},
      {"output channel not edited", 0x201, 0x203, {1, 2}, 0, 0x201, {1, 0}},
      {"video not edited", 0x3, 0xA03, {1, 2}, 0, 0x3, {1, 2}},
      {"input channel without map entry", 0xFF, 0x3, {2}, 0, 0x2, {2}},
      {"map names a channel outside the input", 0xFF, 0x1, {1, 2}, 0, 0x1, {1, 0}},
      {"no output track", 0, 0x3, {1, 2}, -30002, 0x3, {1, 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t in = c.in;
    uint8_t map[8];
    // The call changes both the mask and the map, so it works on copies and the table keeps the
    // values for comparison.
    std::memcpy(map, c.map, sizeof map);
    EXPECT_EQ(smiCommonInputCheckForEditFunc(&source, c.out, &in, map, 0, 10), c.result);
    EXPECT_EQ(in, c.in_after);
    EXPECT_EQ(std::memcmp(map, c.map_after, sizeof map), 0);
  }
  uint64_t in = 0x3;
  EXPECT_EQ(smiCommonInputCheckForEditFunc(&source, 0xFF, &in, nullptr, 10, 10), -30002);
  // Without a source there is no input to describe, so the null mask is accepted. With a source,
  // as on the next line, it is refused.
  EXPECT_EQ(smiCommonInputCheckForEditFunc(nullptr, 0xFF, nullptr, nullptr, 0, 10), 0);
  EXPECT_EQ(smiCommonInputCheckForEditFunc(&source, 0xFF, nullptr, nullptr, 0, 10), -30002);
}

}  // namespace
