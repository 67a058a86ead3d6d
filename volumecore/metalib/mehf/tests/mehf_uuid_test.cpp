// InstanceUID generation and the reference tree of a hand-built metadata region.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include <OSKOCOREAPI/OSKOMXFUtil.h>

#include "mehf/mehf_api.h"
#include "mehf/mehf_uuid.h"
#include "mehf/mxf_common.h"
#include "metalib/meta_platform.h"
#include "metalib_testing/MetaTestEnvironment.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Unix seconds that fixedClock reports. Tests assign it to move time, and the value persists
// between tests, so a test that depends on the time sets it first.
int64_t fixedSecond = 1000000000;
int64_t fixedClock() { return fixedSecond; }

int errLines = 0;
int errHook(const char *, unsigned long, unsigned long, unsigned long, const char *, int) {
  ++errLines;
  return 0;
}

// Puts the 60-bit timestamp back together from its scattered fields: bytes 0-3 are the low 32
// bits, bytes 4-5 the middle 16, and bytes 6-7 the high 12 below the version nibble. The nibble is
// masked off, so version 1 and version 4 UUIDs can be compared by the same number. Bytes 83 DA D6
// 80 A4 C4 11 D5 give 0x01D5A4C483DAD680.
uint64_t timestampOf(const uint8_t *u) {
  return (static_cast<uint64_t>(u[6] & 0x0F) << 56) | (static_cast<uint64_t>(u[7]) << 48) |
         (static_cast<uint64_t>(u[4]) << 40) | (static_cast<uint64_t>(u[5]) << 32) |
         (static_cast<uint64_t>(u[0]) << 24) | (static_cast<uint64_t>(u[1]) << 16) |
         (static_cast<uint64_t>(u[2]) << 8) | u[3];
}

// Runs the UUID code against a clock the test controls and counts its error lines. Both hooks are
// process-wide, so TearDown withdraws them lest they stay installed for later tests.
class Uuid : public ::testing::Test {
 protected:
  void SetUp() override {
    metalib_testing::installHooks();
    metacSetErrLogWriteFunc(errHook);
    errLines = 0;
    mxfUidSetClock(fixedClock);
  }
  void TearDown() override {
    mxfUidSetClock(nullptr);
    metacSetErrLogWriteFunc(nullptr);
  }
};

TEST_F(Uuid, OneSecondCountsUpAndANewSecondStartsAgain) {
  fixedSecond = 1000000000;  // 2001-09-09 01:46:40 UTC
  uint8_t first[16];
  uint8_t second[16];
  ASSERT_EQ(mxfCreateUUID4122(first), 1);
  ASSERT_EQ(mxfCreateUUID4122(second), 1);
  // The clock stands still between the two calls, so the UUIDs differ only because the generator
  // adds one 100 ns tick for each call within a second.
  EXPECT_EQ(timestampOf(second), timestampOf(first) + 1);

  fixedSecond = 1000000001;
  uint8_t next[16];
  ASSERT_EQ(mxfCreateUUID4122(next), 1);
  // The offset is the number of 100 ns ticks from the UUID epoch in 1582 to 1970. The sum is
  // 0x01D5A4C483DAD680 with nothing added, which shows that the count restarted with the new
  // second.
  EXPECT_EQ(timestampOf(next), 1000000001ull * 10000000ull + 0x01B21DD213814000ull);
  // The same number in field order: time_low 83DAD680, time_mid A4C4, then version 1 in front of
  // the high bits 1D5, giving 11 D5.
  EXPECT_EQ(Bytes(next, next + 8), (Bytes{0x83, 0xDA, 0xD6, 0x80, 0xA4, 0xC4, 0x11, 0xD5}))
      << "time_low, time_mid, version and time_high";

  // The machine's EUI-64 less its FF FE middle is the node.
  const Bytes eui = OSKOCORE::GetEUI64Address();
  const Bytes node = {eui[0], eui[1], eui[2], eui[5], eui[6], eui[7]};
  for (const uint8_t *u : {first, second, next}) {
    EXPECT_EQ(u[6] >> 4, 1) << "time and node: version 1";
    EXPECT_EQ(u[8] & 0xC0, 0x80) << "variant 10";
    EXPECT_EQ(Bytes(u + 10, u + 16), node);
  }
  EXPECT_EQ(mxfCheckUUID4122(next), 2);

  uint8_t csl[16];
  ASSERT_EQ(mxfCreateUUID4122CSL00(csl), 1);
  EXPECT_EQ(csl[9], 0);
  // The clock has not moved since next was made, so a step of one tick shows that both creating
  // functions draw on the same running count.
  EXPECT_EQ(timestampOf(csl), timestampOf(next) + 1);
  EXPECT_EQ(mxfCreateUUID4122CSL00(nullptr), -1);
}

// Checks that UUID i of a renewed run carries the base's timestamp plus add plus i, and keeps
// bytes 9 to 15 of the base. The version stays that of the base unless its variant bits are not
// 10, in which case the result becomes version 4.
TEST_F(Uuid, RenewedRunsFollowTheBase) {
  struct Row {
    const char *name;
    uint8_t byte6, byte8;
    int32_t add;
    uint8_t version;
  };
  // The base timestamp is 0x0156123400000001. With add -2 the run starts at 0x01561233FFFFFFFF, so
  // the borrow has to pass from time_low into time_mid, and the next UUID has to carry back to
  // 0x0156123400000000.
  const Row rows[] = {
      {"version 1 base", 0x11, 0x9A, 0, 1},
      {"version 1 base, add -2", 0x11, 0x9A, -2, 1},
      {"version 4 base", 0x41, 0x9A, 5, 4},
      {"variant of another kind", 0x11, 0xDA, 0, 4},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const uint8_t base[16] = {0x00, 0x00, 0x00, 0x01, 0x12, 0x34, row.byte6, 0x56,
                              row.byte8, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    // Room for four UUIDs while three are asked for. The 0xEE filling makes a write past the third
    // visible at byte 48.
    uint8_t out[4 * 16];
    std::memset(out, 0xEE, sizeof out);
    mxfRenewUUID4122(out, base, row.add, 3);
    for (int i = 0; i < 3; ++i) {
      const uint8_t *u = out + 16 * i;
      // A negative sum converts modulo 2^64, so the unsigned addition still subtracts: -2 becomes
      // 2^64 - 2 and the total wraps to the base less 2.
      EXPECT_EQ(timestampOf(u), timestampOf(base) + static_cast<uint64_t>(row.add + i)) << i;
      EXPECT_EQ(u[6] >> 4, row.version);
      // Forces the top two bits to 10 and keeps the lower six: 0xDA becomes 0x9A, and 0x9A stays
      // as it is.
      EXPECT_EQ(u[8], (row.byte8 | 0x80) & 0xBF);
      EXPECT_EQ(Bytes(u + 9, u + 16), Bytes(base + 9, base + 16));
    }
    EXPECT_EQ(out[48], 0xEE) << "exactly count UUIDs";
  }
  // A count of zero must leave the output alone.
  uint8_t untouched[16];
  std::memset(untouched, 0xEE, sizeof untouched);
  const uint8_t base[16] = {};
  mxfRenewUUID4122(untouched, base, 0, 0);
  EXPECT_EQ(untouched[0], 0xEE);
}

// ---- A metadata region built by hand ----

Bytes key(uint8_t xx) { return {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x01, 0x01, 0x01, 0x01, xx, 0x00}; }

// InstanceUID for a small set number. Only the last byte carries n, so numbers must stay below 256
// to be distinct.
Bytes uid(int n) {
  Bytes u(16, 0);
  u[0] = 0xA0;
  u[15] = static_cast<uint8_t>(n);
  return u;
}

// A reference batch: a four-byte count, the four-byte element size 16, then the UIDs in the order
// given. Two ids make 8 + 32 = 40 bytes. The count fills a single byte, so at most 255 ids fit.
Bytes batch(std::initializer_list<int> ids) {
  Bytes out = {0, 0, 0, static_cast<uint8_t>(ids.size()), 0, 0, 0, 16};
  for (int id : ids) {
    const Bytes u = uid(id);
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

using Property = std::pair<uint16_t, Bytes>;

// Appends key, length and value. The length always takes the four-byte BER form, 0x83 and three
// bytes, so the value starts 20 bytes after the key and must be shorter than 16 MiB. A 40-byte
// value gets 83 00 00 28.
void klv(Bytes &region, const Bytes &k, const Bytes &value) {
  region.insert(region.end(), k.begin(), k.end());
  const size_t n = value.size();
  region.insert(region.end(), {0x83, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  region.insert(region.end(), value.begin(), value.end());
}

// Appends a metadata set whose first item is its InstanceUID. Each item is a two-byte tag, a
// two-byte length and the value, so a value must be under 64 KiB. The Preface, with its UID and
// one reference, holds 20 + 20 bytes of items and takes 60 bytes with key and length.
void localSet(Bytes &region, uint8_t xx, int id, std::vector<Property> properties) {
  Bytes value;
  properties.insert(properties.begin(), {0x3C0A, uid(id)});
  for (const Property &p : properties) {
    const size_t n = p.second.size();
    value.insert(value.end(), {static_cast<uint8_t>(p.first >> 8), static_cast<uint8_t>(p.first),
                               static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    value.insert(value.end(), p.second.begin(), p.second.end());
  }
  klv(region, key(xx), value);
}

// Data definitions for property 0x0201. They differ only in bytes 11 and 12, and they are what
// tells the sound branch of the fixture from the timecode branch.
const Bytes kSound = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, 0x02, 0x02, 0x00, 0x00, 0x00};
const Bytes kTimecode = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00};

Bytes primer() {
  // Tag and label of each property the sets use. 0x8008 lies in the dynamic range from 0x8000 up,
  // where the label and not the tag identifies the property. No set of the fixture carries it; it
  // is there to be found in the primer as the single dynamic tag.
  const std::pair<uint16_t, Bytes> pairs[] = {
      {0x3C0A, {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x15, 0x02, 0x00, 0x00, 0x00, 0x00}},
      {0x3B03, {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x02, 0x06, 0x01, 0x01, 0x04, 0x02, 0x01, 0x00, 0x00}},
      {0x1901, {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x02, 0x06, 0x01, 0x01, 0x04, 0x05, 0x01, 0x00, 0x00}},
      {0x4403, {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x02, 0x06, 0x01, 0x01, 0x04, 0x06, 0x05, 0x00, 0x00}},
      {0x4803, {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x02, 0x06, 0x01, 0x01, 0x04, 0x02, 0x04, 0x00, 0x00}},
      {0x1001, {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x02, 0x06, 0x01, 0x01, 0x04, 0x06, 0x09, 0x00, 0x00}},
      {0x4701, {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x02, 0x06, 0x01, 0x01, 0x04, 0x02, 0x03, 0x00, 0x00}},
      {0x3F01, {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x04, 0x06, 0x01, 0x01, 0x04, 0x06, 0x0b, 0x00, 0x00}},
      {0x0201, {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x02, 0x04, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0x4801, {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x02, 0x01, 0x07, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {0x3D11, {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x05, 0x04, 0x02, 0x05, 0x01, 0x03, 0x00, 0x00, 0x00}},
      {0x8008, {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x05, 0x04, 0x01, 0x06, 0x02, 0x01, 0x0b, 0x00, 0x00}},
  };
  // Each entry is 18 bytes, the two-byte tag and its 16-byte label, so twelve entries make a value
  // of 8 + 216 = 224 bytes.
  Bytes value = {0, 0, 0, static_cast<uint8_t>(std::size(pairs)), 0, 0, 0, 18};
  for (const auto &p : pairs) {
    value.insert(value.end(), {static_cast<uint8_t>(p.first >> 8), static_cast<uint8_t>(p.first)});
    value.insert(value.end(), p.second.begin(), p.second.end());
  }
  Bytes region;
  klv(region, {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01, 0x00}, value);
  return region;
}

// Options that break the fixture in one place each.
struct Damage {
  // Ids the ContentStorage refers to. The defaults of all three lists give an intact tree.
  std::initializer_list<int> packages = {3, 4};
  // Ids the material package's sequence 6 refers to.
  std::initializer_list<int> sound_components = {7};
  // Ids the file package 4 refers to as its tracks.
  std::initializer_list<int> file_tracks = {8};
};

// Preface 1 -> ContentStorage 2 -> material package 3 (sound track 5, sequence 6, source clip 7)
// and file package 4 (timecode track 8, sequence 9, component 11; descriptor 10 with two AES3
// sub-descriptors 12 and 13).
Bytes fixture(const Damage &damage = {}) {
  // Writes the primer and then 13 sets. Two tests rely on the order: the primer must come first so
  // that it can be erased from the front, and set 13 last so that cutting the end damages a set.
  Bytes r = primer();
  localSet(r, 0x2f, 1, {{0x3B03, uid(2)}});
  localSet(r, 0x18, 2, {{0x1901, batch(damage.packages)}});
  localSet(r, 0x36, 3, {{0x4403, batch({5})}});
  localSet(r, 0x3b, 5, {{0x4801, {0, 0, 0, 2}}, {0x4803, uid(6)}});
  localSet(r, 0x0f, 6, {{0x0201, kSound}, {0x1001, batch(damage.sound_components)}});
  localSet(r, 0x11, 7, {{0x0201, kSound}});
  localSet(r, 0x37, 4, {{0x4403, batch(damage.file_tracks)}, {0x4701, uid(10)}});
  localSet(r, 0x3b, 8, {{0x4801, {0, 0, 0, 1}}, {0x4803, uid(9)}});
  localSet(r, 0x0f, 9, {{0x0201, kTimecode}, {0x1001, batch({11})}});
  localSet(r, 0x14, 11, {{0x0201, kTimecode}});
  localSet(r, 0x44, 10, {{0x3F01, batch({12, 13})}});
  // The two sub-descriptors have different fill bytes, so a lookup shows which of them it reached.
  localSet(r, 0x47, 12, {{0x3D11, Bytes(24, 0x01)}});
  localSet(r, 0x47, 13, {{0x3D11, Bytes(24, 0x02)}});
  return r;
}

// Output tables for one build. node_count and link_count go in as the capacities of their arrays
// and come back as the numbers used, so every build needs a fresh Tree. The arrays are members,
// which is why the tests keep it on the heap.
struct Tree {
  MxfSetUidTreeTbl nodes[MXF_UIDTREE_MAX_NODES];
  MxfSetUidLinkTbl links[MXF_UIDTREE_MAX_LINKS];
  MxfLinkRefTagTbl ins[MXF_UIDTREE_MAX_INS_TAGS];
  MxfLinkRefTagTbl refs[MXF_UIDTREE_MAX_REF_TAGS];
  MxfLTagPrimerCollection dyn[MXF_UIDTREE_MAX_DYN_TAGS];
  int32_t node_count = MXF_UIDTREE_MAX_NODES;
  int32_t link_count = MXF_UIDTREE_MAX_LINKS;
  int32_t ins_count = 0;
  int32_t ref_count = 0;
  uint32_t dyn_count = 0;
  MxfSolTreeParam param{};
  int32_t status = 0;

  // Returns the builder's result and leaves its finding in status. Both need checking, since a
  // dangling reference still returns the region size but sets a status.
  int32_t build(Bytes &region) {
    return mxfCrtUuidRefTree(region.data(), static_cast<int32_t>(region.size()), nodes, &node_count, links,
                             &link_count, ins, &ins_count, refs, &ref_count, dyn, &dyn_count, &param, &status);
  }
  // Finds the node of a set by its InstanceUID, or null when there is none. Nodes without a UID
  // are skipped.
  const MxfSetUidTreeTbl *withUid(int id) const {
    const Bytes u = uid(id);
    for (int32_t i = 0; i < node_count; ++i) {
      if (nodes[i].uuid && std::memcmp(nodes[i].uuid, u.data(), 16) == 0) return &nodes[i];
    }
    return nullptr;
  }
};

class RefTree : public Uuid {};

// Expected numbers for the intact fixture: 14 nodes are the primer pack and 13 sets, and 12 links
// are one for each set but the Preface. The seven reference tags are 3B03, 1901, 4403, 4803, 1001,
// 4701 and 3F01.
TEST_F(RefTree, ResolvesReferencesAndRefinesKinds) {
  Bytes region = fixture();
  auto tree = std::make_unique<Tree>();
  ASSERT_EQ(tree->build(region), static_cast<int32_t>(region.size()));
  EXPECT_EQ(tree->status, 0);
  EXPECT_EQ(tree->node_count, 14);
  EXPECT_EQ(tree->link_count, 12);
  EXPECT_EQ(tree->ins_count, 1);
  EXPECT_EQ(tree->ref_count, 7);
  ASSERT_EQ(tree->dyn_count, 1u);
  EXPECT_EQ(tree->dyn[0].item_id, MXF_LTAG_BIT_RATE);
  EXPECT_EQ(tree->nodes[0].skey_type, MXF_SK_PRIMER_PACK);

  // skey is the kind the set's own key gives, sub the kind refined by its place in the tree. Track
  // 5 carries no data definition itself, so its sound kind has to come from the sequence below it,
  // and the material or file part from the package above.
  struct Kind {
    int id;
    MxfSetKeyType skey, sub;
  };
  const Kind kinds[] = {
      {1, MXF_SK_PREFACE, MXF_SK_PREFACE},
      {3, MXF_SK_MATERIAL_PACKAGE, MXF_SK_MATERIAL_PACKAGE},
      {5, MXF_SK_TRACK, MXF_SK_MP_SOUND_TRACK},
      {6, MXF_SK_SEQUENCE, MXF_SK_MP_SOUND_SEQUENCE},
      {7, MXF_SK_SOURCE_CLIP, MXF_SK_MP_SOUND_SOURCE_CLIP},
      {8, MXF_SK_TRACK, MXF_SK_FP_TIMECODE_TRACK},
      {9, MXF_SK_SEQUENCE, MXF_SK_FP_TIMECODE_SEQUENCE},
      {11, MXF_SK_TIMECODE_COMPONENT, MXF_SK_FP_TIMECODE_COMPONENT},
      {12, MXF_SK_AES3_DESCRIPTOR, MXF_SK_AES3_DESCRIPTOR},
  };
  for (const Kind &k : kinds) {
    const MxfSetUidTreeTbl *node = tree->withUid(k.id);
    ASSERT_NE(node, nullptr) << k.id;
    EXPECT_EQ(node->skey_type, k.skey) << k.id;
    EXPECT_EQ(node->sub_skey_type, k.sub) << k.id;
    EXPECT_EQ(node->through, 0) << k.id;
  }
  const MxfSetUidTreeTbl *storage = tree->withUid(2);
  ASSERT_EQ(storage->nlink_cnt, 2);
  // A set's links lie side by side in batch order, and each holds the index of its target in
  // nodes. The second package listed is 4.
  EXPECT_EQ(&tree->nodes[storage->nlink_start[1].index], tree->withUid(4));
  EXPECT_EQ(storage->nlink_start[0].tag_type, MXF_LTAG_PACKAGES);
  EXPECT_EQ(storage->nlink_start[0].uuid_size, 16);
}

TEST_F(RefTree, FindsThePropertyOfTheNthSetInTraversalOrder) {
  Bytes region = fixture();
  auto tree = std::make_unique<Tree>();
  ASSERT_GT(tree->build(region), 0);
  const MxfSetUidTreeTbl *second = tree->withUid(13);
  // Index 1 asks for the second AES3 descriptor, which is set 13. The result points at the item's
  // tag, so the two length bytes follow and the value starts at tag[4], here set 13's fill byte
  // 0x02.
  uint8_t *tag =
      mxfFindTagInUidTree(MXF_SK_AES3_DESCRIPTOR, MXF_LTAG_CHANNEL_STATUS_DATA, 1, tree->nodes, tree->node_count, &tree->param);
  ASSERT_NE(tag, nullptr);
  EXPECT_GT(tag, second->items_data);
  EXPECT_LT(tag, second->items_data + second->items_size);
  EXPECT_EQ(tag[0], 0x3D);
  EXPECT_EQ(tag[1], 0x11);
  EXPECT_EQ(tag[4], 0x02);

  uint8_t *track = mxfFindTagInUidTree(MXF_SK_FP_TIMECODE_TRACK, MXF_LTAG_TRACK_ID, 0, tree->nodes, tree->node_count,
                                       &tree->param);
  ASSERT_NE(track, nullptr);
  // Last byte of the four-byte track id behind four bytes of tag and length. The timecode track
  // has 1 and the sound track 2, so this also shows that the refined kind chose the right track.
  EXPECT_EQ(track[7], 1);

  // There are only two AES3 descriptors, so index 2 finds nothing and must log exactly one error
  // line.
  errLines = 0;
  EXPECT_EQ(mxfFindTagInUidTree(MXF_SK_AES3_DESCRIPTOR, MXF_LTAG_CHANNEL_STATUS_DATA, 2, tree->nodes,
                                tree->node_count, &tree->param),
            nullptr);
  EXPECT_EQ(errLines, 1);
  EXPECT_EQ(mxfFindTagInUidTree(MXF_SK_AES3_DESCRIPTOR, MXF_LTAG_AUDIO_SAMPLING_RATE, 0, tree->nodes,
                                tree->node_count, &tree->param),
            nullptr);  // the set lacks the property
}

TEST_F(RefTree, BrokenRegionsFail) {
  struct Row {
    const char *name;
    Damage damage;
    size_t cut;  // bytes cut from the end
    bool drop_primer;
    int32_t result_sign;  // -1: -2 expected; 1: success
    int32_t status;
  };
  // The cycle makes sequence 6 refer back to its track 5. The shared child puts track 5 under both
  // packages, and the third row lists package 3 twice. All three break the rule that a set has one
  // parent. UID 99 belongs to no set, which the builder tolerates with a status. Cutting five
  // bytes leaves the last set's length pointing past the region.
  const Row rows[] = {
      {"reference cycle", {{3, 4}, {7, 5}, {8}}, 0, false, -1, -40200},
      {"shared child", {{3, 4}, {7}, {8, 5}}, 0, false, -1, -40200},
      {"same child twice", {{3, 3, 4}, {7}, {8}}, 0, false, -1, -40200},
      {"dangling reference", {{3, 4, 99}, {7}, {8}}, 0, false, 1, -40100},
      {"set cut at the end", {}, 5, false, -1, -40101},
      {"no primer pack", {}, 0, true, -1, -40121},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Bytes region = fixture(row.damage);
    // The fixture starts with the primer, so erasing that many bytes leaves a region that begins
    // at the Preface.
    if (row.drop_primer) region.erase(region.begin(), region.begin() + static_cast<long>(primer().size()));
    region.resize(region.size() - row.cut);
    auto tree = std::make_unique<Tree>();
    errLines = 0;
    const int32_t result = tree->build(region);
    if (row.result_sign < 0) {
      EXPECT_EQ(result, -2);
      EXPECT_GE(errLines, 1);
    } else {
      EXPECT_EQ(result, static_cast<int32_t>(region.size()));
    }
    EXPECT_EQ(tree->status, row.status);
  }
}

TEST_F(RefTree, SetCountIsBounded) {
  Bytes region = fixture();
  // A fill item with an empty value: 16 key bytes and a length of 0. Fill takes up a node like any
  // set, which makes it a cheap way to reach the limit.
  const Bytes fill = {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00};
  // Starts at 14 because the fixture already holds 14 items, so the region ends up with exactly
  // the maximum.
  for (int i = 14; i < MXF_UIDTREE_MAX_NODES; ++i) region.insert(region.end(), fill.begin(), fill.end());
  auto tree = std::make_unique<Tree>();
  EXPECT_EQ(tree->build(region), static_cast<int32_t>(region.size()));
  EXPECT_EQ(tree->node_count, MXF_UIDTREE_MAX_NODES);

  // One item over the limit fails the whole build instead of dropping the excess.
  region.insert(region.end(), fill.begin(), fill.end());
  tree = std::make_unique<Tree>();
  EXPECT_EQ(tree->build(region), -2);
  EXPECT_EQ(tree->status, -40101);

  // Has a primer but no Preface, so there is no root to start from, and the status differs from
  // that of a missing primer.
  Bytes noPreface = primer();
  localSet(noPreface, 0x18, 2, {});
  tree = std::make_unique<Tree>();
  EXPECT_EQ(tree->build(noPreface), -2);
  EXPECT_EQ(tree->status, -40200);
}

// ---- Headers the engine creates ----

int quietDbg(const char *, unsigned long, unsigned long, unsigned long, unsigned long, unsigned long, const char *,
             int) {
  return 0;
}

// Sets up the arena and the product for tests that let the engine write a header. The clock is not
// replaced here, so UIDs differ between runs and tests must not compare them.
class CreatedTree : public metalib_testing::MetaArenaTest {
 protected:
  void SetUp() override {
    MetaArenaTest::SetUp();
    metacSetErrLogWriteFunc(errHook);
    metacSetDbgLogWriteFunc(quietDbg);
    errLines = 0;
    const int32_t type = 1;
    const int32_t product = 0x305;
    // Two bytes for each character, high byte first, without a terminator.
    const uint8_t name[8] = {0, 'O', 0, 'p', 0, 't', 0, ' '};
    const uint8_t version[8] = {0, '2', 0, '.', 0, '0', 0, '0'};
    ASSERT_EQ(mxfCommonPlatSetProduct(&type, &product, name, version), 0);
  }
  void TearDown() override {
    metacSetErrLogWriteFunc(nullptr);
    metacSetDbgLogWriteFunc(nullptr);
  }
};

// Takes a header from creation back to a tree: the engine writes the partition, the test finds the
// metadata behind the partition pack, and the builder must resolve it completely.
TEST_F(CreatedTree, CreatedHeadersFormOneTreeFromThePreface) {
  struct Row {
    const char *name;
    _MetaVideoCodec codec;  // 0: the sound file of channel 1
    std::vector<MxfSetKeyType> kinds;
  };
  const Row rows[] = {
      {"sound", 0,
       {MXF_SK_MP_TIMECODE_TRACK, MXF_SK_FP_TIMECODE_TRACK, MXF_SK_MP_SOUND_TRACK, MXF_SK_FP_SOUND_TRACK,
        MXF_SK_MP_SOUND_SOURCE_CLIP, MXF_SK_FP_SOUND_SOURCE_CLIP, MXF_SK_FP_TIMECODE_COMPONENT}},
      {"MPEG-2 HD picture", META_VC_MPEG2HD35_1920_1080_422PHL,
       {MXF_SK_MP_TIMECODE_TRACK, MXF_SK_MP_PICTURE_TRACK, MXF_SK_FP_PICTURE_TRACK, MXF_SK_MP_PICTURE_SEQUENCE,
        MXF_SK_FP_PICTURE_SOURCE_CLIP, MXF_SK_MPEG_VIDEO_DESCRIPTOR}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    auto block = std::make_unique<_MehfInfo>();
    // Fields not set below are zero.
    std::memset(block.get(), 0, sizeof *block);
    block->fps = META_FPS_59_94_I;
    block->duration = 7;
    block->tc12m_count = 1;
    block->tc12m_duration = 7;
    block->video_aspect_ratio = META_AR_16_9;
    block->video_codec = row.codec;
    block->audio_count = 1;
    block->audio_codec[0] = 2;
    const uint8_t label[13] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x13, 0x13};
    std::memcpy(block->umid, label, sizeof label);
    std::memcpy(block->video_umid, block->umid, 32);
    std::memcpy(block->audio_umid[0], block->umid, 32);
    // Filled with 0xEE so that bytes the engine fails to write do not pass for zeros.
    Bytes partition(MEHF_PARTITION_SIZE, 0xEE);
    // Only one area is given, and it decides whether the sound or the picture file's header is
    // written.
    if (row.codec == 0) {
      block->audio_area[0] = _MetaArea{partition.data(), MEHF_PARTITION_SIZE};
    } else {
      block->video_area = _MetaArea{partition.data(), MEHF_PARTITION_SIZE};
    }
    ASSERT_EQ(mehfAsCreateHeader(1, block.get()), 0);

    // The header metadata: HeaderByteCount bytes behind the partition pack and its fill.
    int32_t field = 0;
    uint32_t packLength = 0;
    ASSERT_EQ(mxfDecBER(partition.data() + 16, &field, &packLength), 0);
    // Key, length field and value of the partition pack. field is the size of the length field, so
    // the sum is right for any BER form.
    size_t start = 16 + static_cast<size_t>(field) + packLength;
    const uint8_t fill[8] = {0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
    // Compares only the second half of the key, and skips the item only if it is fill; otherwise
    // the metadata starts right here.
    if (std::memcmp(partition.data() + start + 8, fill, 8) == 0) {
      int32_t fillField = 0;
      uint32_t fillLength = 0;
      ASSERT_EQ(mxfDecBER(partition.data() + start + 16, &fillField, &fillLength), 0);
      start += 16 + static_cast<size_t>(fillField) + fillLength;
    }
    uint64_t headerBytes = 0;
    // HeaderByteCount is the big-endian 64-bit number 32 bytes into the partition pack's value.
    for (int i = 0; i < 8; ++i) headerBytes = headerBytes << 8 | partition[16 + static_cast<size_t>(field) + 32 + i];
    ASSERT_GT(headerBytes, 0u);
    // Keeps the copy below inside the partition.
    ASSERT_LE(start + headerBytes, partition.size());
    Bytes region(partition.begin() + static_cast<long>(start),
                 partition.begin() + static_cast<long>(start + headerBytes));

    auto tree = std::make_unique<Tree>();
    ASSERT_EQ(tree->build(region), static_cast<int32_t>(region.size()));
    EXPECT_EQ(tree->status, 0) << "every reference resolves";
    for (MxfSetKeyType kind : row.kinds) {
      // Every set has an InstanceUID, so looking it up at index 0 tests whether a set of that kind
      // exists.
      EXPECT_NE(mxfFindTagInUidTree(kind, MXF_LTAG_INSTANCE_UID, 0, tree->nodes, tree->node_count, &tree->param),
                nullptr)
          << kind;
    }
  }
}

}  // namespace
