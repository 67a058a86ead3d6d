// KLV packets while recording: SPOT, START, NONE and OVER entries from a frame sequence.
#include <map>

#include "nrt_arith_fixture.h"

namespace nrt_testing {
namespace {

using NrtKlvRecTest = NrtArithTest;

// A frame packet: essence-mark key and the given BER length bytes and value.
std::vector<unsigned char> packet(std::vector<unsigned char> length, const std::string &value) {
  // The buffer is built in wire order: 16 key bytes filled by nrtCreateKeyValue, the length bytes
  // exactly as given, the value, then zeros up to the packet size. The length is not computed from
  // the value, so a caller can pass a pair that disagrees, as 'W' does with 0xec (236) over 200
  // characters.
  std::vector<unsigned char> p(16, 0);
  nrtCreateKeyValue(p.data(), 0);
  p.insert(p.end(), length.begin(), length.end());
  p.insert(p.end(), value.begin(), value.end());
  p.resize(NRT_KLV_PACKET_SIZE, 0);
  return p;
}

// The map is built once, on the first call, and never changes afterwards, so the data pointers
// that feed() passes on stay valid for the whole run. Each letter names one packet: '-' is all
// zeros, A, B and S are well-formed marks, L is a second spelling of A, and the others are packets
// that must not produce a mark of their own.
const std::map<char, std::vector<unsigned char>> &packets() {
  static const std::map<char, std::vector<unsigned char>> all = [] {
    std::map<char, std::vector<unsigned char>> m;
    m['-'] = std::vector<unsigned char>(NRT_KLV_PACKET_SIZE, 0);
    m['A'] = packet({6}, "_Flash");
    m['B'] = packet({4}, "_Cut");
    m['S'] = packet({10}, "_ShotMark2");
    m['L'] = packet({0x82, 0x00, 0x06}, "_Flash");         // long form of A
    m['X'] = packet({0x82, 0x01, 0x06}, "_Flash");         // a leading length byte not 0
    // The first byte 0xf8 announces 120 length bytes. The resize to 120 leaves that byte plus 119
    // zeros, and the pushed 127 is the 120th length byte, so the number itself reads as 127 and
    // only the size of the length field makes the packet unacceptable.
    std::vector<unsigned char> too_long(1, 0x80 + 120);    // 120 length bytes: 120 + 127 > 235
    too_long.resize(120, 0);
    too_long.push_back(127);
    m['Y'] = packet(too_long, std::string(127, 'v'));
    // 0x80 announces a long form with no length bytes behind it, so the packet states no usable
    // length although a valid text follows.
    m['Z'] = packet({0x80}, "_Flash");
    m['E'] = packet({0}, "");  // an essence-mark key without a value
    m['F'] = std::vector<unsigned char>(NRT_KLV_PACKET_SIZE, 0xff);
    m['W'] = packet({0x81, 0xec}, std::string(200, 'w'));  // 236 value bytes
    return m;
  }();
  return all;
}

// Reduces a table entry to the two fields the sequences are compared by; the equality operator
// lets whole vectors be compared, and the stream operator lets a failed comparison print readable
// pairs.
struct Entry {
  uint32_t frame;
  int32_t status;
  bool operator==(const Entry &o) const { return frame == o.frame && status == o.status; }
};
std::ostream &operator<<(std::ostream &out, const Entry &e) { return out << "{" << e.frame << "," << e.status << "}"; }

class KlvRecording : public NrtKlvRecTest {
 protected:
  // The order matters: the base prepares the memory first, the KLV table must exist before its
  // change status can be attached, and the status must exist before it is initialised. The limit
  // of 11000 is far above what the tests feed, so only tests that lower it ever reach it.
  void SetUp() override {
    NrtKlvRecTest::SetUp();
    nrt_ = record(1000, 25);
    ASSERT_EQ(0, nrtAllocChgTable(&nrt_->klv_pack, NRT_CHG_KLV));
    ASSERT_EQ(0, nrtAllocNrtKlvChgStatus(nrt_->klv_pack));
    nrtKLVPacketStateInit(nrt_->klv_pack);
    ASSERT_EQ(0, nrtSetChageLimitforKLV(nrt_, 11000));
  }
  // The record is freed before the base class takes its own state down. Tests also call this
  // directly, paired with SetUp, to start over with an empty table.
  void TearDown() override {
    nrtFreeNrtMeta(nrt_);
    NrtKlvRecTest::TearDown();
  }
  // An id that is not in the map makes at() throw, so a mistyped letter in a case ends the test
  // instead of feeding a wrong packet.
  int32_t feed(uint32_t frame, char id) { return nrtTryKLVPacket(frame, packets().at(id).data(), nrt_->klv_pack, 0); }
  std::vector<Entry> entries() const {
    std::vector<Entry> out;
    for (auto *e = static_cast<_NrtKlvChange *>(nrt_->klv_pack->change); e; e = e->next)
      out.push_back({e->frameCount, e->status});
    return out;
  }
  _NrtMeta *nrt_ = nullptr;
};

TEST_F(KlvRecording, FrameSequencesGiveTheirEntries) {
  struct Case {
    const char *name;
    std::vector<std::pair<uint32_t, char>> frames;
    std::vector<Entry> expected;
  };
  // A new packet is first recorded as SPOT and becomes START when the very next frame repeats it;
  // the first frame that no longer does so adds NONE. So A on 10, 11 and 12 with zeros on 13 gives
  // START at 10 and NONE at 13. A gap of one frame, 40 then 42, breaks the run and gives two
  // SPOTs, and a lone SPOT needs no NONE.
  const Case cases[] = {
      {"repeated packet then none", {{10, 'A'}, {11, 'A'}, {12, 'A'}, {13, '-'}}, {{10, NRT_KLV_START}, {13, NRT_KLV_NONE}}},
      {"single packet", {{20, 'A'}, {21, '-'}}, {{20, NRT_KLV_SPOT}}},
      {"different packets", {{30, 'A'}, {31, 'B'}}, {{30, NRT_KLV_SPOT}, {31, NRT_KLV_SPOT}}},
      {"same packet, frames apart", {{40, 'A'}, {42, 'A'}}, {{40, NRT_KLV_SPOT}, {42, NRT_KLV_SPOT}}},
      {"zero packet first", {{0, '-'}, {1, 'A'}}, {{1, NRT_KLV_SPOT}}},
      {"long form continues the short form", {{5, 'L'}, {6, 'A'}}, {{5, NRT_KLV_START}}},
      {"too long a length ends a range", {{50, 'A'}, {51, 'A'}, {52, 'Y'}}, {{50, NRT_KLV_START}, {52, NRT_KLV_NONE}}},
      {"leading length byte not 0", {{50, 'A'}, {51, 'A'}, {52, 'X'}}, {{50, NRT_KLV_START}, {52, NRT_KLV_NONE}}},
      {"empty mark ends a range", {{70, 'A'}, {71, 'A'}, {72, 'E'}}, {{70, NRT_KLV_START}, {72, NRT_KLV_NONE}}},
      {"invalid packets without a range", {{60, 'X'}, {61, 'Y'}, {62, 'Z'}, {63, 'E'}, {64, 'F'}, {65, 'W'}}, {}},
      {"236 value bytes end a range", {{80, 'B'}, {81, 'B'}, {82, 'W'}}, {{80, NRT_KLV_START}, {82, NRT_KLV_NONE}}},
  };
  for (const Case &c : cases) {
    // Every case needs an empty table and a fresh change status, otherwise the last packet of one
    // case could continue into the next. The first pass discards the record that the framework's
    // own SetUp made, and the framework's TearDown frees the last one.
    TearDown();
    SetUp();
    // Even malformed packets are expected to return 0: they count as the absence of a mark, not as
    // an error.
    for (const auto &f : c.frames) ASSERT_EQ(0, feed(f.first, f.second)) << c.name << " frame " << f.first;
    EXPECT_EQ(c.expected, entries()) << c.name;
    for (auto *e = static_cast<_NrtKlvChange *>(nrt_->klv_pack->change); e; e = e->next) {
      if (e->status == NRT_KLV_NONE) {
        EXPECT_EQ(0u, e->em_kind) << c.name;
        EXPECT_EQ(0, e->key[0]) << c.name;
      }
    }
  }
}

TEST_F(KlvRecording, EntriesStoreTheShortFormRelativeToTheFirstFrame) {
  // Stored frame numbers are relative to this base: 110 - 100 gives 10 and 112 - 100 gives 12.
  nrt_->klv_pack->base_frame = 100;
  ASSERT_EQ(0, feed(110, 'L'));
  ASSERT_EQ(0, feed(111, '-'));
  ASSERT_EQ(0, feed(112, 'S'));
  auto *e = static_cast<_NrtKlvChange *>(nrt_->klv_pack->change);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(10u, e->frameCount);
  // L arrives with the length bytes 82 00 06 and is stored with the single byte 6, the value
  // directly behind it. The two zeros at the end check that nothing of the longer input remains
  // after the text.
  const unsigned char stored[] = {6, '_', 'F', 'l', 'a', 's', 'h', 0, 0};
  EXPECT_EQ(0, std::memcmp(stored, e->len_val, sizeof stored));
  EXPECT_EQ(0u, e->em_kind) << "the kind is read from the packet as given";
  EXPECT_EQ(META_EM_SHOT_MARK2, e->next->em_kind);
  EXPECT_EQ(12u, e->next->frameCount);
}

TEST_F(KlvRecording, ChangeLimitTurnsTheTableOver) {
  // The third entry is the last that fits, so it is marked OVER at frame 5. The next new packet,
  // at frame 7, reports -30302 once; later calls return 0 again but add nothing, which is why the
  // table still holds three entries.
  ASSERT_EQ(0, nrtSetChageLimitforKLV(nrt_, 3));
  EXPECT_EQ(0, feed(1, 'A'));
  EXPECT_EQ(0, feed(3, 'B'));
  EXPECT_EQ(0, feed(5, 'A'));
  EXPECT_EQ(-30302, feed(7, 'S'));
  EXPECT_EQ(0, feed(8, 'A'));
  EXPECT_EQ(0, feed(9, '-'));
  EXPECT_EQ((std::vector<Entry>{{1, NRT_KLV_SPOT}, {3, NRT_KLV_SPOT}, {5, NRT_KLV_OVER}}), entries());

  // At the limit a repeated packet is recorded as OVER rather than continuing as START.
  TearDown();
  SetUp();
  ASSERT_EQ(0, nrtSetChageLimitforKLV(nrt_, 2));
  EXPECT_EQ(0, feed(1, 'A'));
  EXPECT_EQ(0, feed(2, 'A'));
  EXPECT_EQ(0, feed(3, '-'));
  EXPECT_EQ((std::vector<Entry>{{1, NRT_KLV_SPOT}, {2, NRT_KLV_OVER}}), entries());
}

TEST_F(KlvRecording, ArgumentsAndMissingState) {
  const unsigned char *a = packets().at('A').data();
  EXPECT_EQ(-30200, nrtTryKLVPacket(0, a, nullptr, 0));
  // The last argument is accepted from 0 to 59: 60 and -1 are refused, while 59 passes even with a
  // null packet.
  EXPECT_EQ(-30002, nrtTryKLVPacket(0, a, nrt_->klv_pack, 60));
  EXPECT_EQ(-30002, nrtTryKLVPacket(0, a, nrt_->klv_pack, -1));
  EXPECT_EQ(0, nrtTryKLVPacket(0, nullptr, nrt_->klv_pack, 59));
  EXPECT_EQ(-30002, nrtSetChageLimitforKLV(nullptr, 3));
  nrtKLVPacketStateInit(nullptr);

  // Without a change status every packet is new.
  ASSERT_EQ(0, nrtFreeNrtKlvChgStatus(nrt_->klv_pack));
  // The status holds what is needed to see that frame 11 repeats frame 10. With it freed, the same
  // input that would give one START gives two SPOTs.
  EXPECT_EQ(0, feed(10, 'A'));
  EXPECT_EQ(0, feed(11, 'A'));
  EXPECT_EQ((std::vector<Entry>{{10, NRT_KLV_SPOT}, {11, NRT_KLV_SPOT}}), entries());
}

// With the pool exhausted, every operation that needs a block fails and leaves its table as it was.
TEST_F(KlvRecording, ExhaustedPoolLeavesTablesAsTheyWere) {
  // This entry is made while memory is still available, because the later steps need an existing
  // mark to modify and a table whose size must stay at 1.
  ASSERT_EQ(0, feed(1, 'A'));
  _NrtKlvChange *mark = static_cast<_NrtKlvChange *>(nrt_->klv_pack->change);
  _NrtMeta *open = record(50, 25, {{0, ltcWord(1, 0, 0, 0), NRT_TIME_INCREMENT}});
  _NrtMeta *beyond = record(50, 25, {{0, ltcWord(1, 0, 0, 0), NRT_TIME_INCREMENT}, {60, 0, NRT_TIME_END}});
  // Room for one record and nothing more: an edit-list record gets no LTC entry.
  void *recordRoom = xmlMemAlloc(sizeof(_NrtMeta));
  ASSERT_NE(nullptr, recordRoom);
  // Large blocks use up most of the pool and 8-byte blocks then fill the remaining gaps, so that
  // even a tiny request fails. The list of blocks itself lives on the ordinary heap and does not
  // disturb the count.
  std::vector<void *> ballast;
  while (void *block = xmlMemAlloc(65536)) ballast.push_back(block);
  while (void *block = xmlMemAlloc(8)) ballast.push_back(block);
  const int64_t used = xmlGetMemoryUsed();

  EXPECT_EQ(-30200, feed(5, 'B'));
  EXPECT_EQ(1u, nrt_->klv_pack->size);
  // Changing the mark's kind needs a new block for its value. The check below shows that the old
  // value is still in place, so it must not be given up before the new one has been obtained.
  EXPECT_EQ(-30003, nrtSetNewEmInfo(nrt_, mark, META_EM_CUT, 1));
  EXPECT_EQ(META_EM_FLASH, nrtGetEnumValue(mark->len_val));
  EXPECT_EQ(-30001, nrtSetNrtLtcChg(nrt_, 100, ltcWord(1, 0, 0, 0), 25));
  EXPECT_EQ(0u, nrt_->ltc_table.size);
  EXPECT_EQ(-30001, nrtCreateLastLtcForSalvage(open));
  EXPECT_EQ(1u, open->ltc_table.size);
  EXPECT_EQ(-30001, nrtCreateLastLtcForSalvage(beyond));
  EXPECT_EQ(2u, beyond->ltc_table.size) << "no entry goes before the end entry is made";
  EXPECT_EQ(used, xmlGetMemoryUsed());
  // Freeing this block opens a hole of exactly one record. The edit-list call can therefore create
  // its record but not the LTC entry that follows, and must hand back no record at all.
  xmlMemFree(recordRoom);
  const unsigned char umid[32] = {};
  _NrtMeta *edl = nullptr;
  EXPECT_EQ(-30001, nrtCreateNrtForEdl(umid, 100, ltcWord(1, 0, 0, 0), 25, &edl, nullptr, 0));
  EXPECT_EQ(nullptr, edl);
  for (void *block : ballast) xmlMemFree(block);
  nrtFreeNrtMeta(open);
  nrtFreeNrtMeta(beyond);
}

// With room for one LTC entry, a continuous table of one frame is written, and one of more frames,
// whose end entry finds no room, fails without a half-written table.
TEST_F(KlvRecording, AContinuousLtcTableWithoutRoomForItsEndIsNotHalfWritten) {
  void *entryRoom = xmlMemAlloc(sizeof(_NrtLtcChange));
  ASSERT_NE(nullptr, entryRoom);
  std::vector<void *> ballast;
  while (void *block = xmlMemAlloc(65536)) ballast.push_back(block);
  while (void *block = xmlMemAlloc(8)) ballast.push_back(block);
  // The room is reserved before the pool is filled and freed afterwards, which leaves a hole for
  // exactly one LTC entry.
  xmlMemFree(entryRoom);
  const int64_t used = xmlGetMemoryUsed();

  ASSERT_EQ(0, nrtSetNrtLtcChg(nrt_, 1, ltcWord(1, 0, 0, 0), 25));
  EXPECT_EQ(1u, nrt_->ltc_table.size);
  // The new table replaces the one-entry table of the previous call, so its first entry fits into
  // the hole again and its end entry does not. Both ends of the chain must then be null and the
  // memory count back at its value with an empty table.
  EXPECT_EQ(-30001, nrtSetNrtLtcChg(nrt_, 100, ltcWord(1, 0, 0, 0), 25));
  EXPECT_EQ(0u, nrt_->ltc_table.size);
  EXPECT_EQ(nullptr, nrt_->ltc_table.ltc);
  EXPECT_EQ(nullptr, nrt_->ltc_table.last);
  EXPECT_EQ(used, xmlGetMemoryUsed());
  for (void *block : ballast) xmlMemFree(block);
}

}  // namespace
}  // namespace nrt_testing
