// Edit lists against an index: hash tables and resolution, sorting, expansion and collapse, merging,
// deleting an edit list.
#include "idx/idx_edl.h"
#include "idx/idx_edlproc.h"
#include "metalib/meta_textutil.h"
#include "smi_fixture.h"

namespace {

using namespace smitest;
using idxtest::clipXml;
using idxtest::componentXml;
using idxtest::editListXml;
using idxtest::indexXml;

// Joins two models: index_, owned here and freed before the base class tears down, and the edit
// item table table_, which the base fixture's parseSmi fills. Tests link the two by setting an
// item's clip to one inside the index.
class IdxEdlProcTest : public SmiArenaTest {
 protected:
  void TearDown() override {
    if (index_) idxFreeIndex(index_);
    SmiArenaTest::TearDown();
  }
  void readIndex(const std::string &doc) {
    ASSERT_EQ(parse(doc, &index_), 0) << err_.err_no;
    ASSERT_EQ(idxCreateUmidHashTable(index_), 0);
  }
  // Counts from 0 and returns null when the table has fewer clips.
  _SmiEditItem *clipAt(int n) const {
    _SmiEditItem *c = index_->ctable.head;
    while (c && n-- > 0) c = c->next;
    return c;
  }
  _IdxIndexFile *index_ = nullptr;
};

TEST_F(IdxEdlProcTest, Resolution) {
  // Fixture UMIDs repeat every 16 seeds and the materials share theirs: clips 5 and 6 are distinct,
  // the component's audio is made so by hand.
  readIndex(indexXml(clipXml(5, 2) + clipXml(6, 4), editListXml(1), componentXml(1)));
  index_->ptable.head->clip->audio->umid[0] ^= 0xFF;
  _SmiClipInfo *clip = nullptr;
  _SmiMaterial *material = nullptr;
  _SmiAudioMaterial *audio = nullptr;
  // The code tells what kind of object was hit: -30100 a clip, -30111 a component, -30101 an audio
  // material. For a clip the material pointer comes back null.
  EXPECT_EQ(idxRslvUmid(index_, clipAt(1)->umid, &clip, &material, &audio), -30100);
  EXPECT_EQ(material, nullptr);
  EXPECT_EQ(clip, clipAt(1)->clip);
  EXPECT_EQ(idxRslvUmid(index_, index_->ptable.head->umid, &clip, &material, &audio), -30111);
  // With the hash tables in place a clip's audio UMID is not found. The same call succeeds below
  // once they are freed, so the two lookup paths differ for materials.
  EXPECT_EQ(idxRslvUmid(index_, clipAt(0)->clip->audio->umid, &clip, &material, &audio), -30001);
  // Without hash tables the chains are searched, materials included.
  idxFreeUmidHashTable(index_);
  EXPECT_EQ(idxRslvUmid(index_, clipAt(0)->clip->audio->umid, &clip, &material, &audio), -30101);
  EXPECT_EQ(audio, clipAt(0)->clip->audio);
  EXPECT_EQ(idxRslvUmid(index_, index_->ptable.head->clip->audio->umid, &clip, &material, &audio), -30101);
  EXPECT_EQ(idxRslvUmid(index_, index_->ptable.head->umid, &clip, &material, &audio), -30111);
  _IdxEditList *edl = nullptr;
  EXPECT_EQ(idxRslvUmidEditList(index_, index_->etable->umid, &edl), -30100);
  EXPECT_EQ(edl, index_->etable);
  // A null UMID has its own code, distinct from the -30001 of an unknown one.
  EXPECT_EQ(idxRslvUmid(index_, nullptr, &clip, &material, &audio), -30002);
}

TEST_F(IdxEdlProcTest, DeletedEditListIsGoneFromTheHash) {
  readIndex(indexXml(clipXml(1, 2, "fps=\"59.94i\" dur=\"100\" referer=\"E0001\""), editListXml(1)));
  _IdxEditList *edl = index_->etable;
  uint8_t umid[IDX_UMID_SIZE];
  // Copied out because the edit list is gone after idxDltEditList, and its UMID is still needed
  // for the lookup that must miss.
  std::memcpy(umid, edl->umid, sizeof umid);
  ASSERT_EQ(isReferIdExist(clipAt(0)->clip, 1), META_BOOL_TRUE);
  EXPECT_EQ(idxDltEditList(index_, edl), 0);
  // Deleting the edit list also takes its number out of the clip's referer list, which named
  // E0001.
  EXPECT_EQ(isReferIdExist(clipAt(0)->clip, 1), META_BOOL_FALSE);
  _IdxEditList *found = nullptr;
  EXPECT_EQ(idxRslvUmidEditList(index_, umid, &found), -30001);
  EXPECT_EQ(found, nullptr);
}

TEST_F(IdxEdlProcTest, SortIsStableByBeginThenDuration) {
  ASSERT_EQ(parseSmi(smiDoc(smiItem("ref", 1, "00:00:00:00", "00:00:02:00", "00:00:03:00") +
                            smiItem("ref", 2, "00:00:00:00", "00:00:02:00", "00:00:01:00") +
                            smiItem("ref", 3, "00:00:00:00", "00:00:01:00", "00:00:01:00") +
                            smiItem("ref", 4, "00:00:00:00", "00:00:01:00", "00:00:01:00") +
                            smiItem("ref", 5, "00:00:00:00", "00:00:02:00", "00:00:00:00"))),
            0);
  EXPECT_EQ(idxSmiEditItemSinkSort(table_, idxCmpEditItem, idxExchangeEditItem), 0);
  // Item 5 begins at 0. Items 3, 4 and 2 begin at 1 s and last 1, 1 and 2 s, so 3 and 4 tie and
  // keep their input order. Item 1 begins last, at 3 s.
  const int expected[] = {5, 3, 4, 2, 1};
  const _SmiEditItem *prev = nullptr;
  int n = 0;
  // The walk follows next and compares each prev, since exchanging items must repair both
  // directions. The bound of 5 also ends the loop if the links form a cycle.
  for (const _SmiEditItem *it = table_->head; it; prev = it, it = it->next, ++n) {
    ASSERT_LT(n, 5);
    EXPECT_EQ(it->prev, prev);
    uint8_t umid[IDX_UMID_SIZE];
    meta_strtoubx(idxtest::umidText(expected[n]).c_str(), IDX_UMID_SIZE, umid);
    EXPECT_EQ(std::memcmp(it->umid, umid, IDX_UMID_SIZE), 0) << n;
  }
  EXPECT_EQ(n, 5);
}

TEST_F(IdxEdlProcTest, WholeSourceExpandsAndCollapses) {
  readIndex(indexXml(clipXml(1, 4)));
  _SmiClipInfo *source = clipAt(0)->clip;
  idxFreeSmiMaterial(source->proxy);
  // Cleared after the free so that idxFreeIndex does not release the proxy a second time.
  source->proxy = nullptr;
  ASSERT_EQ(parseSmi(smiDoc("<ref src=\"urn:smpte:umid:060A2B34010101050101" + idxtest::umidText(1) +
                            "\" clipBegin=\"smpte-30=00:00:00:00\" clipEnd=\"smpte-30=00:00:01:00\" "
                            "begin=\"smpte-30=00:00:00:00\"/>")),
            0);
  // The item only borrows the clip, which index_ owns. The link has to be set before the audio map
  // call: with a null clip that call returns -30103, as the end of the test shows.
  table_->head->clip = source;
  ASSERT_EQ(idxSetAudioMapAndComponentInEditItem(table_), 0);
  // The low bits stand for audio channels, one each, so four channels give 0x0F.
  EXPECT_EQ(table_->head->component, 0x200u | 0x0Fu | 0x800u);
  const uint8_t map[8] = {1, 2, 3, 4, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(table_->head->audiomap, map, 8), 0);
  ASSERT_EQ(idxMergeEditListComponent(table_), 0);
  // An item that covers its whole source collapses from the separate bits, 0xA0F, to the single
  // value 0x8000, and is then written as a ref element.
  EXPECT_EQ(table_->head->component, 0x8000u);
  EXPECT_NE(writeSmi(table_).find("\t\t\t<ref src="), std::string::npos);

  table_->head->clip = nullptr;
  EXPECT_EQ(idxSetAudioMapAndComponentInEditItem(table_), -30103);
}

// A whole-source or all-audio item maps each of the source's channels to itself, channel 8 too.
TEST_F(IdxEdlProcTest, WholeSourceAndAllAudioMapEveryChannel) {
  // The channel count sets the low bits, 0x0F for 4 and 0xFF for 8; ref adds 0x200 and 0x800 to
  // them, audio adds nothing.
  const struct {
    const char *element;
    int channels;
    uint64_t component;
  } cases[] = {
      {"ref", 4, 0x200u | 0x800u | 0x0Fu},
      {"ref", 8, 0x200u | 0x800u | 0xFFu},
      {"audio", 4, 0x0Fu},
      {"audio", 8, 0xFFu},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.element << " of " << c.channels << " channels");
    if (index_) idxFreeIndex(index_);
    // Cleared before the next read, so TearDown does not free the old index again if that read
    // fails.
    index_ = nullptr;
    readIndex(indexXml(clipXml(1, c.channels)));
    _SmiClipInfo *source = clipAt(0)->clip;
    idxFreeSmiMaterial(source->proxy);
    source->proxy = nullptr;
    ASSERT_EQ(parseSmi(smiDoc(smiItem(c.element, 1, "00:00:00:00", "00:00:01:00", "00:00:00:00"))), 0);
    table_->head->clip = source;
    ASSERT_EQ(idxSetAudioMapAndComponentInEditItem(table_), 0);
    EXPECT_EQ(table_->head->component, c.component);
    uint8_t map[8] = {};
    // Slot k holds source channel k + 1 and unused slots stay 0: four channels give 1, 2, 3, 4, 0,
    // 0, 0, 0.
    for (int k = 0; k < c.channels; ++k) map[k] = static_cast<uint8_t>(k + 1);
    EXPECT_EQ(std::memcmp(table_->head->audiomap, map, 8), 0);
  }
}

TEST_F(IdxEdlProcTest, MergeOfNeighbours) {
  const std::string video = smiItem("video", 1, "00:00:00:00", "00:00:01:00", "00:00:00:00", " id=\"v\"");
  const std::string ch12 = smiItem("audio", 1, "00:00:00:00", "00:00:01:00", "00:00:00:00", " trackSrc=\"CH1;CH2\"");
  _IdxEditList edl{};

  ASSERT_EQ(parseSmi(smiDoc(video + ch12)), 0);
  edl.table = table_;
  EXPECT_EQ(idxMergeEditItems(&edl), 0);
  ASSERT_NE(table_->head, nullptr);
  EXPECT_EQ(table_->head->next, nullptr);
  // 0x200 from the video item and 0x003 from channels 1 and 2 are joined in one item, which keeps
  // the video's id.
  EXPECT_EQ(table_->head->component, 0x203u);
  EXPECT_STREQ(table_->head->id, "v");

  // Both feed channel 1: not combinable, both stay.
  ASSERT_EQ(parseSmi(smiDoc(ch12 + ch12)), 0);
  edl.table = table_;
  // Items that cannot be combined are no error: the result is 0 and the list keeps its length.
  EXPECT_EQ(idxMergeEditItems(&edl), 0);
  EXPECT_NE(table_->head->next, nullptr);

  // An id conflict refuses the merge and leaves both items byte for byte.
  ASSERT_EQ(parseSmi(smiDoc(video + smiItem("metastream", 1, "00:00:00:00", "00:00:01:00", "00:00:00:00"))), 0);
  _SmiEditItem *meta = table_->head->next;
  // Two bytes, the letter and its zero, from the library's own allocator, since the item's strings
  // are released with the table.
  meta->id = static_cast<char *>(xmlMemAlloc(2));
  std::memcpy(meta->id, "m", 2);
  // Whole-struct copies, pointers included, so the later comparison also catches a changed link or
  // a replaced string pointer.
  const _SmiEditItem first = *table_->head;
  const _SmiEditItem second = *meta;
  edl.table = table_;
  EXPECT_EQ(idxMergeEditItems(&edl), -30001);
  EXPECT_EQ(std::memcmp(&first, table_->head, sizeof first), 0);
  EXPECT_EQ(std::memcmp(&second, meta, sizeof second), 0);
}

}  // namespace
