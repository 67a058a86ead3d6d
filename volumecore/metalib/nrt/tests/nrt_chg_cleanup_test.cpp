// Clean-up of edited change tables.
#include <string>

#include "nrt_detect_fixture.h"

namespace nrt_detect_testing {
namespace {

// Fills the change tables of a record with chosen statuses or frames, runs the clean-up for that
// kind of table and compares the entries left, their order and often the table's size. A clean-up
// may remove a whole table and clear its pointer in the record, so the looping tests call
// nrtAllocUmidKlvArea before each case to start with empty tables. LTC entries live in a table
// inside the record and are emptied with nrtFreeAllLtcChg instead. The helpers append behind the
// table's last entry, so entries must be given in frame order.
class NrtCleanupTest : public metalib_testing::MetaArenaTest {
 protected:
  void SetUp() override {
    MetaArenaTest::SetUp();
    ASSERT_EQ(0, nrtAllocNrtMeta(&nrt_));
    ASSERT_EQ(0, nrtAllocUmidKlvArea(nrt_));
  }
  void TearDown() override { nrtFreeNrtMeta(nrt_); }

  void addLtc(uint32_t frame, int32_t status, uint32_t tc = 0) {
    _NrtLtcChange *entry = nullptr;
    // A failed ASSERT leaves just this helper, not the calling test, which goes on with a shorter
    // table.
    ASSERT_EQ(0, nrtAllocLtcChg(&nrt_->ltc_table, nrt_->ltc_table.last, &entry));
    entry->frameCount = frame;
    entry->tc = tc;
    entry->status = status;
  }

  // One entry per status, on frames 0, 1, 2, ...
  template <typename Entry, typename Alloc>
  static void fill(_NrtChgTable *table, const std::vector<int32_t> &statuses, Alloc alloc) {
    // The frame is the position in the list, so an expected {2, S} refers to the third status of a
    // case.
    uint32_t frame = 0;
    for (const int32_t status : statuses) {
      Entry *entry = nullptr;
      ASSERT_EQ(0, alloc(table, static_cast<Entry *>(table->last), &entry));
      entry->frameCount = frame++;
      entry->status = status;
    }
  }

  void addKlv(uint32_t frame, int32_t status = NRT_KLV_SPOT) {
    _NrtKlvChange *entry = nullptr;
    ASSERT_EQ(0, nrtAllocKlvChg(nrt_->klv_pack, static_cast<_NrtKlvChange *>(nrt_->klv_pack->last), &entry));
    entry->frameCount = frame;
    entry->status = status;
    // Packets added on the same frame get the same first key byte, so the key does not tell them
    // apart; the tests compare frames and statuses.
    entry->key[0] = static_cast<unsigned char>(frame);
  }

  _NrtMeta *nrt_ = nullptr;
};

struct Case {
  const char *name;
  std::vector<int32_t> statuses;
  Entries kept;  // nothing kept: the table is removed
};

// The first table covers what follows OVER, the second covers repeats. There frame 3 repeats
// INCREMENT but turns the drop-frame flag on, so it stays; frame 4 has the same status and flag
// and goes, although its time code differs. The second STILL, on frame 6, goes too.
TEST_F(NrtCleanupTest, LtcTable) {
  const uint32_t df = 0x40000000u;
  addLtc(0, NRT_TIME_INCREMENT);
  addLtc(1, NRT_TIME_OVER);
  addLtc(2, NRT_TIME_INCREMENT);
  addLtc(3, NRT_TIME_STILL);
  addLtc(4, NRT_TIME_OVER);
  addLtc(5, NRT_TIME_END);
  nrtFixLtcChangeTable(nrt_);
  EXPECT_EQ((Entries{{0, NRT_TIME_INCREMENT}, {1, NRT_TIME_OVER}, {5, NRT_TIME_END}}), ltcEntries(nrt_))
      << "after OVER only END and OVER stay, and a repeated OVER goes";
  EXPECT_EQ(3u, nrt_->ltc_table.size);

  // Empties the table, otherwise the entries kept above would precede the new ones.
  nrtFreeAllLtcChg(nrt_);
  addLtc(0, NRT_TIME_INCREMENT, 0x10000000u);
  addLtc(3, NRT_TIME_INCREMENT, 0x10000000u | df);
  addLtc(4, NRT_TIME_INCREMENT, 0x12000000u | df);
  addLtc(5, NRT_TIME_STILL);
  addLtc(6, NRT_TIME_STILL);
  addLtc(9, NRT_TIME_END);
  nrtFixLtcChangeTable(nrt_);
  EXPECT_EQ((Entries{{0, NRT_TIME_INCREMENT}, {3, NRT_TIME_INCREMENT}, {5, NRT_TIME_STILL}, {9, NRT_TIME_END}}),
            ltcEntries(nrt_))
      << "a drop-frame change keeps an entry of the same status";
  nrtFixLtcChangeTable(nullptr);
}

// The basic, where and who tables follow one rule, so each case is run on all three. NONE is kept
// only as the first one after a START: in N, S, N, N the leading and the last entry go. Repeated
// STARTs stay, and everything behind an OVER goes.
TEST_F(NrtCleanupTest, TriggerTables) {
  const int32_t N = NRT_TRIGGER_NONE, S = NRT_TRIGGER_START, O = NRT_TRIGGER_OVER;
  const Case cases[] = {
      {"leading NONE", {N, N, S, N, N}, {{2, S}, {3, N}}},
      {"after OVER", {S, O, S, N}, {{0, S}, {1, O}}},
      {"START runs stay", {S, S, N, S}, {{0, S}, {1, S}, {2, N}, {3, S}}},
      {"only NONE", {N, N}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, nrtAllocUmidKlvArea(nrt_));
    fill<_NrtBasicChange>(nrt_->umid_basic, c.statuses, nrtAllocBasicChg);
    // Adds the kind as fourth argument, since fill calls its allocator with three.
    auto allocWhere = [](_NrtChgTable *t, _NrtWreWhoChange *after, _NrtWreWhoChange **out) {
      return nrtAllocWreWhoChg(t, after, out, NRT_WREWHO_WHERE);
    };
    auto allocWho = [](_NrtChgTable *t, _NrtWreWhoChange *after, _NrtWreWhoChange **out) {
      return nrtAllocWreWhoChg(t, after, out, NRT_WREWHO_WHO);
    };
    fill<_NrtWreWhoChange>(nrt_->umid_where, c.statuses, allocWhere);
    fill<_NrtWreWhoChange>(nrt_->umid_who, c.statuses, allocWho);
    nrtFixUmidBasicChangeTable(nrt_);
    nrtFixUmidWreWhoChangeTable(nrt_, NRT_WREWHO_WHERE);
    nrtFixUmidWreWhoChangeTable(nrt_, 3);  // no table of that kind: nothing
    // The who table must still have its full length here: neither the clean-up of the where table
    // nor the call with kind 3 may touch it.
    EXPECT_EQ(c.statuses.size(), nrt_->umid_who->size);
    nrtFixUmidWreWhoChangeTable(nrt_, NRT_WREWHO_WHO);
    EXPECT_EQ(c.kept, entries<_NrtBasicChange>(nrt_->umid_basic));
    EXPECT_EQ(c.kept, entries<_NrtWreWhoChange>(nrt_->umid_where));
    EXPECT_EQ(c.kept, entries<_NrtWreWhoChange>(nrt_->umid_who));
    // Comparing entries doesn't prove that the table itself is gone, so the pointers are checked
    // as well.
    if (c.kept.empty()) {
      EXPECT_EQ(nullptr, nrt_->umid_basic);
      EXPECT_EQ(nullptr, nrt_->umid_where);
      EXPECT_EQ(nullptr, nrt_->umid_who);
    } else {
      EXPECT_EQ(c.kept.size(), nrt_->umid_basic->size);
    }
  }
}

// Differs from the trigger tables in two ways: only a NONE in first place is dropped, so N, N, C,
// C, E keeps the NONE on frame 1, and IRREGULAR may repeat while a second INCREMENT goes. Unlike
// in the LTC table, END does not survive behind an OVER.
TEST_F(NrtCleanupTest, WhenTable) {
  const int32_t N = NRT_WHEN_NONE, I = NRT_WHEN_IRREGULAR, C = NRT_WHEN_INCREMENT, E = NRT_WHEN_END,
                O = NRT_WHEN_OVER;
  const Case cases[] = {
      {"IRREGULAR twice", {I, I}, {{0, I}, {1, I}}},
      {"first NONE and repeats", {N, N, C, C, E}, {{1, N}, {2, C}, {4, E}}},
      {"after OVER", {C, O, C, E}, {{0, C}, {1, O}}},
      {"only NONE", {N}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, nrtAllocUmidKlvArea(nrt_));
    fill<_NrtWhenChange>(nrt_->umid_when, c.statuses, nrtAllocWhenChg);
    nrtFixUmidWhenChangeTable(nrt_);
    EXPECT_EQ(c.kept, entries<_NrtWhenChange>(nrt_->umid_when));
    if (c.kept.empty()) {
      EXPECT_EQ(nullptr, nrt_->umid_when);
    }
  }
}

TEST_F(NrtCleanupTest, KlvNoneOnlyAfterStart) {
  const int32_t N = NRT_KLV_NONE, S = NRT_KLV_START, P = NRT_KLV_SPOT;
  // Of the four NONE entries only the one on frame 2 directly follows a START. Frame 0 has nothing
  // before it, frame 3 follows another NONE and frame 5 follows a SPOT, so these go.
  fill<_NrtKlvChange>(nrt_->klv_pack, {N, S, N, N, P, N}, nrtAllocKlvChg);
  nrtOrderKlvChg(nrt_);
  EXPECT_EQ((Entries{{1, S}, {2, N}, {4, P}}), entries<_NrtKlvChange>(nrt_->klv_pack));
  nrtOrderKlvChg(nullptr);
}

struct SameFrameCase {
  const char *name;
  uint32_t duration;
  std::vector<uint32_t> frames;
  std::vector<uint32_t> expected;  // frames of the packets kept, in table order
};

// One packet keeps the shared frame, and the others may move one frame before or after if that
// frame is free and inside the duration; those without a place are removed. Three packets on frame
// 10 become 9, 10, 11. With three on frame 0 there is no frame before, so one moves to 1 and one
// is dropped. At duration 12, frame 11 is the last, so the second packet moves back to 10.
TEST_F(NrtCleanupTest, PacketsSharingAFrameSpread) {
  const SameFrameCase cases[] = {
      {"free both sides", 100, {5, 10, 10, 10, 20}, {5, 9, 10, 11, 20}},
      {"both sides taken", 100, {9, 10, 10, 10, 11}, {9, 10, 11}},
      {"after taken", 100, {10, 10, 11}, {9, 10, 11}},
      {"first frame", 100, {0, 0, 0}, {0, 1}},
      {"last frame", 12, {11, 11}, {10, 11}},
      {"two groups", 100, {3, 3, 4, 4}, {2, 3, 4, 5}},
  };
  for (const SameFrameCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, nrtAllocUmidKlvArea(nrt_));
    nrt_->duration = c.duration;
    for (const uint32_t frame : c.frames) addKlv(frame);
    ASSERT_EQ(0, nrtMoveSameFrameKlv(nrt_));
    std::vector<uint32_t> kept;
    for (const auto &entry : entries<_NrtKlvChange>(nrt_->klv_pack)) kept.push_back(entry.first);
    EXPECT_EQ(c.expected, kept);
    // Moving and removing packets relinks the list, so the size and the last pointer are checked
    // apart from the entries, which are reached from the front.
    EXPECT_EQ(c.expected.size(), nrt_->klv_pack->size);
    const auto *last = static_cast<const _NrtKlvChange *>(nrt_->klv_pack->last);
    EXPECT_EQ(c.expected.back(), last->frameCount);
    // Also prepares the final check after the loop, which needs a record without a KLV table.
    ASSERT_EQ(0, nrtFreeChgTable(nrt_, nrt_->klv_pack));
  }
  EXPECT_EQ(-30002, nrtMoveSameFrameKlv(nullptr));
  EXPECT_EQ(0, nrtMoveSameFrameKlv(nrt_)) << "no KLV table";
}

}  // namespace
}  // namespace nrt_detect_testing
