// The LTC table and duration of an edit list's metadata, rebuilt from an index edit list and from a
// media-profile edit-list material.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "disc/mpf.h"
#include "idx/idx_model.h"
#include "metalib_testing/MetaTestEnvironment.h"
#include "nrt/nrt_edl_ltc.h"
#include "nrt/nrt_meta.h"
#include "nrt/nrt_tc_calc.h"

namespace {

constexpr uint32_t kOneHour = 0x00000001u;  // 01:00:00:00 (frames in the top byte, hours in the lowest)
// The flag shares the top byte with the frames digits, which go no higher than 0x29, so a start of
// just this value reads as 00:00:00:00 with drop frame set.
constexpr uint32_t kDropFrame = 0x40000000u;

// Gives each test an empty edit list at 29.97 and a metadata record whose LTC table starts at
// 01:00:00:00. The tests add items, call the rebuild and compare the table, the duration and the
// item begins.
class NrtEdlLtcTest : public metalib_testing::MetaArenaTest {
 protected:
  void SetUp() override {
    MetaArenaTest::SetUp();
    ASSERT_EQ(idxAllocateIndex(&index_), 0);
    ASSERT_EQ(idxAllocateEditList(index_, nullptr, &edl_, 0), 0);
    ASSERT_EQ(smiAllocateEditItemTable(edl_, &edl_->table), 0);
    ASSERT_EQ(idxAllocateClip(index_, nullptr, &clip_, 0, 0, 0), 0);
    clip_->clip->fps = META_FPS_29_97_P;
    edl_->fps[0] = META_FPS_29_97_P;
    ASSERT_EQ(nrtAllocNrtMeta(&nrt_), 0);
    nrt_->ltc_table.tcfps = 30;
    nrt_->ltc_table.half_step = 1;
    nrt_->ltc_table.pair_codable = 2;
    ASSERT_EQ(nrtSetNrtLtcChg(nrt_, 10, kOneHour, 30), 0);
    // Present beforehand so that a test can see the rebuild release it.
    ASSERT_EQ(nrtAllocChgTable(&nrt_->umid_basic, NRT_CHG_BASIC), 0);
  }
  void TearDown() override {
    nrtFreeNrtMeta(nrt_);
    // The table is reached through edl_, which was allocated in index_, so this has to run before
    // idxFreeIndex.
    if (edl_->table) _smiFreeEditItemTable(&edl_->table);
    idxFreeIndex(index_);
  }
  // Items of the given durations, one after the other.
  void items(const std::vector<uint32_t> &durations) {
    _SmiEditItem *prev = nullptr;
    int32_t total = 0;
    for (uint32_t d : durations) {
      _SmiEditItem *item = nullptr;
      ASSERT_EQ(smiAllocateEditItem(edl_, prev, &item), 0);
      // Items share the clip information of clip_, so a later change of clip_->clip->fps changes
      // the rate of all of them at once.
      item->clip = clip_->clip;
      item->duration = d;
      total += static_cast<int32_t>(d);
      prev = item;
    }
    // Durations are summed by hand here: {100, 150, 50} gives the 300 that the rebuilt record has
    // to report.
    edl_->duration = total;
  }
  std::vector<std::pair<uint32_t, uint32_t>> ltc() const {
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    for (const _NrtLtcChange *e = nrt_->ltc_table.ltc; e; e = e->next) entries.emplace_back(e->frameCount, e->tc);
    return entries;
  }
  std::vector<std::pair<int32_t, uint32_t>> begins() const {
    std::vector<std::pair<int32_t, uint32_t>> out;
    for (const _SmiEditItem *i = edl_->table->head; i; i = i->next) out.emplace_back(i->begin.type, i->begin.frame);
    return out;
  }
  _IdxIndexFile *index_ = nullptr;
  _IdxEditList *edl_ = nullptr;
  _SmiEditItem *clip_ = nullptr;
  _NrtMeta *nrt_ = nullptr;
};

TEST_F(NrtEdlLtcTest, ThreeCutsKeepTheFirstTimeCode) {
  items({100, 150, 50});
  // Both start flags are set, yet the start stays at 01:00:00:00, because with several items the
  // existing first time code wins. OneCutStartRules shows the same flags changing the start of a
  // single item.
  ASSERT_EQ(nrtChgEdlNrtLtcAndDuration(edl_, nrt_, 1, 1), 0);
  EXPECT_EQ(nrt_->duration, 300u);
  EXPECT_EQ(nrt_->ltc_table.pair_codable, 2);
  const auto entries = ltc();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], std::make_pair(0u, kOneHour));
  // The closing entry sits on the last frame, 300 - 1 = 299, not one past it. 299 = 9 * 30 + 29,
  // hence nine seconds and 29 frames after the start.
  EXPECT_EQ(entries[1].first, 299u);
  EXPECT_EQ(entries[1].second, 0x29090001u);  // 01:00:09:29 at 30 frames
  EXPECT_EQ(nrt_->ltc_table.last->status, NRT_TIME_END);
  // Begins are running sums of the durations before each item: 0, 100, 100 + 150 = 250.
  EXPECT_EQ(begins(), (std::vector<std::pair<int32_t, uint32_t>>{{4, 0}, {4, 100}, {4, 250}}));
  EXPECT_EQ(nrt_->umid_basic, nullptr);  // served its purpose
}

TEST_F(NrtEdlLtcTest, OneCutStartRules) {
  struct Case {
    int32_t setStart;
    int32_t startZero;
    uint32_t start;
    int32_t type;
  };
  // Without setStart the old time code stays. With it the start becomes the bare drop-frame flag,
  // or plain zero when startZero is set too. The begin type follows the start: 5 for drop frame, 4
  // otherwise.
  for (const Case &c : {Case{0, 0, kOneHour, 4}, Case{1, 0, kDropFrame, 5}, Case{1, 1, 0, 4}}) {
    // Items are added on the first pass only, since items() starts a new chain each time and the
    // later cases need the list to hold one item.
    if (!edl_->table->head) items({40});
    // The previous pass rewrote the start, so the one-hour time code is put back before each case.
    ASSERT_EQ(nrtSetNrtLtcChg(nrt_, 10, kOneHour, 30), 0);
    nrt_->ltc_table.tcfps = 25;  // the item's rate decides the base of the table
    ASSERT_EQ(nrtChgEdlNrtLtcAndDuration(edl_, nrt_, c.setStart, c.startZero), 0);
    EXPECT_EQ(nrt_->ltc_table.tcfps, 30u);
    EXPECT_EQ(nrt_->duration, 40u);
    ASSERT_NE(nrt_->ltc_table.ltc, nullptr);
    EXPECT_EQ(nrt_->ltc_table.ltc->tc, c.start) << c.setStart << c.startZero;
    EXPECT_EQ(begins(), (std::vector<std::pair<int32_t, uint32_t>>{{c.type, 0}})) << c.setStart << c.startZero;
  }
}

TEST_F(NrtEdlLtcTest, NoItemsAndFailures) {
  ASSERT_EQ(nrtChgEdlNrtLtcAndDuration(edl_, nrt_, 1, 0), 0);
  // With no items the start is zero even though setStart is given without startZero, and there is
  // no closing entry.
  EXPECT_EQ(ltc(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}}));
  EXPECT_EQ(nrt_->duration, 0u);
  EXPECT_EQ(nrtChgEdlNrtLtcAndDuration(nullptr, nrt_, 1, 0), META_INVALIDARG);
  EXPECT_EQ(nrtChgEdlNrtLtcAndDuration(edl_, nullptr, 1, 0), META_INVALIDARG);
  // Without a first LTC entry there is no start to keep.
  (void)nrtFreeAllLtcChg(nrt_);
  EXPECT_EQ(nrtChgEdlNrtLtcAndDuration(edl_, nrt_, 1, 0), META_FAIL);
  items({10, 20});
  EXPECT_EQ(nrtChgEdlNrtLtcAndDuration(edl_, nrt_, 1, 0), META_FAIL);
  // An item without clip information has no rate.
  ASSERT_EQ(nrtSetNrtLtcChg(nrt_, 10, kOneHour, 30), 0);
  // Back to a single item, because that is the case in which the item's own rate sets the base of
  // the table.
  _smiFreeEditItem(edl_->table, edl_->table->head->next);
  edl_->table->head->clip = nullptr;
  EXPECT_EQ(nrtChgEdlNrtLtcAndDuration(edl_, nrt_, 1, 0), META_FAIL);
  // A table of an unusable rate gives no time type for the begins.
  edl_->table->head->clip = clip_->clip;
  // The remaining item points at the same clip information, so it now has the unknown rate.
  clip_->clip->fps = META_FPS_UNKNOWN;
  EXPECT_EQ(nrtChgEdlNrtLtcAndDuration(edl_, nrt_, 1, 0), META_FAIL);
}

TEST_F(NrtEdlLtcTest, MediaProfileEditList) {
  _MpfMediaProfile *profile = nullptr;
  ASSERT_EQ(mpfAllocateMediaProfile(&profile), 0);
  _MpfMaterial *clip = nullptr;
  _MpfMaterial *edit = nullptr;
  ASSERT_EQ(mpfAllocateMaterial(&profile->material, 0, &clip), 0);
  ASSERT_EQ(mpfAllocateMaterial(&profile->edit_material, 0, &edit), 0);
  clip->fps[0] = META_FPS_59_94_P;
  edit->fps[0] = META_FPS_59_94_P;
  // The material's duration is kept equal to the sum of its items by hand, as items() does for the
  // index edit list.
  edit->dur = 80;
  _MpfEditItem *item = nullptr;
  ASSERT_EQ(mpfAllocateEditItem(&edit->edititem, 0, &item), 0);
  item->dur = 80;
  item->material = clip;
  clip->item_ref_num = 1;
  // One item: its material's rate gives the half-step table, starting at the drop-frame flag.
  ASSERT_EQ(nrtMpfChgEdlNrtLtcAndDuration(edit, nrt_, 1, 0), 0);
  EXPECT_EQ(nrt_->duration, 80u);
  // The fixture set 1, so 2 shows that the table took over the 59.94 rate. The drop-frame start
  // gives begin type 8 here, where 29.97 gives 5.
  EXPECT_EQ(nrt_->ltc_table.half_step, 2);
  EXPECT_EQ(nrt_->ltc_table.ltc->tc, kDropFrame);
  EXPECT_EQ(item->begin_type, 8);
  EXPECT_EQ(item->begin, 0);
  // Two items: the first entry's time code stays.
  ASSERT_EQ(nrtSetNrtLtcChg(nrt_, 10, kOneHour, 30), 0);
  _MpfEditItem *second = nullptr;
  ASSERT_EQ(mpfAllocateEditItem(&edit->edititem, 1, &second), 0);
  // The second item gets a duration but no material, and the call still succeeds; it begins at 80,
  // the length of the first.
  second->dur = 20;
  edit->dur = 100;
  ASSERT_EQ(nrtMpfChgEdlNrtLtcAndDuration(edit, nrt_, 1, 0), 0);
  EXPECT_EQ(nrt_->ltc_table.ltc->tc, kOneHour);
  EXPECT_EQ(nrt_->duration, 100u);
  EXPECT_EQ(second->begin, 80);
  EXPECT_EQ(nrtMpfChgEdlNrtLtcAndDuration(nullptr, nrt_, 1, 0), META_INVALIDARG);
  mpfFreeMediaProfile(profile);
}

}  // namespace
