// Slices and the post-processing of a parsed edit list against an index written by the index writer.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "idx/idx_copy.h"
#include "idx/idx_edl.h"
#include "idx/idx_edlproc.h"
#include "idx/idx_smiedit.h"
#include "metalib/meta_platform.h"
#include "smi_fixture.h"

namespace {

using namespace smitest;
using idxtest::clipXml;
using idxtest::indexXml;

// Adds nothing to EditListTest. It only gives these tests their own suite name, while they work on
// the inherited table_, edl_, index_ and handle_.
class IdxPostProcessTest : public EditListTest {};

// Slicing is tested here on a parsed table alone, without an index: a slice boundary falls
// wherever an item begins or ends, and a stretch that no item covers becomes a slice with 0 items.
TEST_F(IdxPostProcessTest, SlicesOfTheTimeline) {
  struct Slice {
    int begin, duration, items;
  };
  struct Case {
    const char *name;
    std::string items;
    // Expected slices in timeline order. In the nested case the video covers 0..100 and the audio
    // 50..100, so the boundaries 0, 50 and 100 give one item in 0..50 and two items in 50..100.
    std::vector<Slice> slices;
  } cases[] = {
      {"two in a row", refAt(5, 0, 100, 0, "video") + refAt(5, 0, 100, 100, "video"), {{0, 100, 1}, {100, 100, 1}}},
      {"one inside another",
       refAt(5, 0, 100, 0, "video") + refAt(5, 0, 50, 50, "audio", " trackSrc=\"CH1\""),
       {{0, 50, 1}, {50, 50, 2}}},
      {"gap", refAt(5, 0, 10, 20, "video"), {{0, 20, 0}, {20, 10, 1}}},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(parseSmi(smiDoc(c.items)), 0) << c.name;
    // The edit list starts zeroed for each case and only borrows the fixture's table, so no slice
    // of an earlier case can be counted.
    _IdxEditList edl{};
    edl.table = table_;
    ASSERT_EQ(smiGenerateSlice(&edl), 0) << c.name;
    // Must stop the test on a mismatch, because the loop below uses the expected count as the
    // index range for smiGetSlice.
    ASSERT_EQ(smiGetSliceNum(&edl), static_cast<int32_t>(c.slices.size())) << c.name;
    for (size_t i = 0; i < c.slices.size(); ++i) {
      const _SmiSlice *s = smiGetSlice(&edl, static_cast<int32_t>(i));
      EXPECT_EQ(s->begin, c.slices[i].begin) << c.name << i;
      EXPECT_EQ(s->duration, c.slices[i].duration) << c.name << i;
      EXPECT_EQ(s->edit_item_num, c.slices[i].items) << c.name << i;
    }
  }

  // Eleven items over one span: the slice keeps the first ten.
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += refAt(5, 0, 100, 0, "metastream");
  ASSERT_EQ(parseSmi(smiDoc(eleven)), 0);
  _IdxEditList edl{};
  edl.table = table_;
  // Eleven real-time metadata items collide; give each its own channel-free bit by clearing them.
  for (_SmiEditItem *it = table_->head; it; it = it->next) it->component = 0;
  ASSERT_EQ(smiGenerateSlice(&edl), 0);
  ASSERT_EQ(smiGetSliceNum(&edl), 1);
  EXPECT_EQ(smiGetSlice(&edl, 0)->edit_item_num, 10);
  // Nine steps from the head reach the tenth item. The slice therefore holds its items in list
  // order, and it is the eleventh that is dropped without an error.
  EXPECT_EQ(smiGetSlice(&edl, 0)->edit_item[9], table_->head->next->next->next->next->next->next->next->next->next);

  // One output channel used twice in a slice.
  ASSERT_EQ(parseSmi(smiDoc(refAt(5, 0, 100, 0, "audio", " trackSrc=\"CH1\"") +
                            refAt(5, 0, 100, 0, "audio", " trackSrc=\"CH1\""))),
            0);
  // The parse above put a new table into table_, so the edit list has to be pointed at it again
  // before slicing.
  edl.table = table_;
  // Both items claim output channel 1 over 0..100. Unlike an item too many, which is dropped, a
  // doubly used channel makes the whole slicing fail.
  EXPECT_EQ(smiGenerateSlice(&edl), -30001);
}

TEST_F(IdxPostProcessTest, ReverseOrderComesOutSortedAndReadsBack) {
  // The item for 50..100 comes first in the document and the one for 0..50 second, so the order
  // checked below can only come from sorting.
  ASSERT_EQ(run(clipXml(5, 2), refAt(5, 0, 50, 50) + refAt(5, 0, 50, 0)), 0);
  EXPECT_EQ(table_->head->begin.frame, 0u);
  EXPECT_EQ(table_->head->next->begin.frame, 50u);
  // 0x200 is the video bit and 0x3 stands for audio channels 1 and 2 of the two-channel clip.
  EXPECT_EQ(table_->head->component, 0x200u | 0x3u | 0x400u | 0x800u);
  // Resolving an item also records the edit list's id, here 1, as a referer of the clip.
  EXPECT_EQ(isReferIdExist(index_->ctable.head->clip, 1), META_BOOL_TRUE);
  // Merging replaces the separate track bits with the single bit 0x8000, which stands for all
  // tracks. It has to come before writing, since the table read back is expected to carry 0x8000
  // too.
  ASSERT_EQ(idxMergeEditListComponent(table_), 0);
  EXPECT_EQ(table_->head->component, 0x8000u);
  const std::string text = writeSmi(table_);
  // Takes the table away from the fixture, because the next parse delivers its result in table_
  // and the comparison needs both lists at once.
  _SmiEditItemTable *written = table_;
  table_ = nullptr;
  ASSERT_EQ(parseSmi(text), 0);
  const _SmiEditItem *a = written->head;
  const _SmiEditItem *b = table_->head;
  // Stops at the end of the shorter list. Only the two null checks after it prove that both lists
  // have the same length.
  for (; a && b; a = a->next, b = b->next) {
    EXPECT_EQ(std::memcmp(a->umid, b->umid, IDX_UMID_SIZE), 0);
    EXPECT_EQ(a->begin.frame, b->begin.frame);
    EXPECT_EQ(a->duration, b->duration);
    EXPECT_EQ(b->component, 0x8000u);
  }
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  // The fixture no longer points at this table, so the test has to release it itself.
  _smiFreeEditItemTable(&written);
}

// The platform check's lines, written through the debug-log hook.
std::vector<std::string> g_platformLines;
// Keeps only the lines of the platform check, those starting with "Check " and the exact closing
// line. Other debug messages are dropped, so the comparison in the test does not depend on them.
int capturePlatformLine(const char *message, unsigned long, unsigned long, unsigned long, unsigned long,
                        unsigned long, const char *, int) {
  const std::string text(message);
  if (text.rfind("Check ", 0) == 0 || text == "Out Check All OK") g_platformLines.push_back(text);
  return 0;
}

TEST_F(IdxPostProcessTest, Failures) {
  struct Case {
    const char *name;
    std::string clips, items;
    int32_t result;
    // Log lines expected in order. The -30102 rows expect none, as an item that cannot be resolved
    // ends the run before the platform check logs anything.
    std::vector<std::string> lines;
  } cases[] = {
      {"unknown UMID", clipXml(5, 2), refAt(6, 0, 50, 0), -30102, {}},
      {"audio material UMID", clipXml(5, 2), refAt(1, 0, 50, 0), -30102, {}},
      {"out point beyond the clip", clipXml(5, 2), refAt(5, 0, 150, 0), -30102, {}},
      {"five channels", clipXml(5, 5), refAt(5, 0, 50, 0), -30104, {"Check 2-1 NG"}},
      {"three channels", clipXml(5, 3), refAt(5, 0, 50, 0), -30104, {"Check 2-8 NG"}},
      {"four channels pass", clipXml(5, 4), refAt(5, 0, 50, 0), 0, {"Out Check All OK"}},
      {"eight channels pass", clipXml(5, 8), refAt(5, 0, 50, 0), 0, {"Out Check All OK"}},
  };
  metacSetDbgLogWriteFunc(capturePlatformLine);
  for (const Case &c : cases) {
    // Without this, the lines of the previous case would still be in the list when this one is
    // compared.
    g_platformLines.clear();
    EXPECT_EQ(run(c.clips, c.items), c.result) << c.name;
    EXPECT_EQ(g_platformLines, c.lines) << c.name;
    // Each run builds its own index, so this one is released here. The pointer is then cleared to
    // keep it from being released a second time.
    if (index_) idxFreeIndex(index_);
    index_ = nullptr;
  }
}

TEST_F(IdxPostProcessTest, PlatformChecksNameTheirRule) {
  ASSERT_EQ(run(clipXml(5, 3), refAt(5, 0, 50, 0)), -30104);
  // Calling the check directly gives the same code as the run, so edl_ is still usable after the
  // failure and the check can be repeated.
  EXPECT_EQ(idxCheckEdlPlatformRestriction(edl_), -30104);
  // The mask holds the channels missing up to the next accepted count. Three channels need a
  // fourth, and channel 4 is bit 3, which is 0x8.
  EXPECT_EQ(smiGetComponentCh(edl_), 0x8u);
  idxFreeIndex(index_);
  index_ = nullptr;
  ASSERT_EQ(run(clipXml(5, 5), refAt(5, 0, 50, 0)), -30104);
  // Five channels have to be filled up to eight, so channels 6, 7 and 8 are missing: 0x20 + 0x40 +
  // 0x80 = 0xE0.
  EXPECT_EQ(smiGetComponentCh(edl_), 0xE0u);
}

TEST_F(IdxPostProcessTest, EditListInfo) {
  // Two items back to back, 0..50 and 50..80, which gives the duration of 80 checked below.
  ASSERT_EQ(run(clipXml(5, 2), refAt(5, 0, 50, 0) + refAt(5, 0, 30, 50)), 0);
  EXPECT_EQ(idxSetEditListInfo(edl_, "E0001E01.SMI", 1), 0);
  EXPECT_EQ(edl_->duration, 80);
  EXPECT_EQ(edl_->ch, 2);
  EXPECT_STREQ(edl_->file, "E0001E01.SMI");
  // The name above has 12 characters and this one 13, which is refused. The next check shows that
  // the stored name is left as it was.
  EXPECT_EQ(idxSetEditListInfo(edl_, "E0001E01.SMIX", 1), -30002);
  EXPECT_STREQ(edl_->file, "E0001E01.SMI");
  // An unlinked item anywhere refuses the edit list before its rate list changes.
  _SmiEditItem *second = edl_->table->head->next;
  ASSERT_NE(second, nullptr);
  _SmiClipInfo *source = second->clip;
  second->clip = nullptr;
  // Zeroed as a marker: if the refused call wrote a rate before it noticed the unlinked item,
  // fps[0] would no longer be 0.
  std::memset(edl_->fps, 0, sizeof edl_->fps);
  EXPECT_EQ(idxSetEditListInfo(edl_, "E0001E01.SMI", 1), -30103);
  EXPECT_EQ(edl_->fps[0], 0);
  // Links the item again, so that the fixture is torn down with the same structure that run built.
  second->clip = source;
}

TEST_F(IdxPostProcessTest, CopyOfAnEditList) {
  ASSERT_EQ(run(clipXml(5, 2), refAt(5, 0, 50, 0) + refAt(5, 0, 30, 50, "ref", " id=\"x\"")), 0);
  _IdxEditList *copy = nullptr;
  // Id 1 already belongs to the source edit list. The refusal must leave no trace, neither a copy
  // nor a link behind the source.
  EXPECT_EQ(metaCpyEdl(index_, &index_->ctable, &copy, edl_, 1), -30002);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(edl_->next, nullptr);
  ASSERT_EQ(metaCpyEdl(index_, &index_->ctable, &copy, edl_, 2), 0);
  EXPECT_EQ(edl_->next, copy);
  EXPECT_EQ(copy->id, 2);
  ASSERT_NE(copy->table, nullptr);
  EXPECT_EQ(smiGetSliceNum(copy), 2);
  ASSERT_NE(copy->table->head->next, nullptr);
  EXPECT_STREQ(copy->table->head->next->id, "x");
  // Equal text at different addresses: the string is duplicated, so releasing one table leaves the
  // other's id intact.
  EXPECT_NE(copy->table->head->next->id, table_->head->next->id);
  EXPECT_EQ(isReferIdExist(index_->ctable.head->clip, 2), META_BOOL_TRUE);
  _SmiEditItemTable *copied = copy->table;
  _smiFreeEditItemTable(&copied);
}

TEST_F(IdxPostProcessTest, ItemEdits) {
  ASSERT_EQ(run(clipXml(5, 2, "fps=\"59.94i\" dur=\"300\""), refAt(5, 0, 100, 0) + refAt(5, 100, 200, 100)), 0);
  _SmiEditItem *first = smiGetEditItem(edl_, 0);
  _SmiEditItem *second = smiGetEditItem(edl_, 1);
  EXPECT_EQ(smiGetEditItem(edl_, 2), nullptr);
  ASSERT_EQ(smiGetSliceNum(edl_), 2);
  EXPECT_EQ(smiGetSlice(edl_, 1)->begin, 100);
  // The second item covers exactly 100..200, the same span as this slice, so it both begins and
  // ends in it. The clip frame is its source in point, 100.
  EXPECT_EQ(smiGetSlice(edl_, 1)->track[0].is_begin, META_BOOL_TRUE);
  EXPECT_EQ(smiGetSlice(edl_, 1)->track[0].is_end, META_BOOL_TRUE);
  EXPECT_EQ(smiGetSlice(edl_, 1)->track[0].clip_frame, 100);

  EXPECT_EQ(smiMoveEditItem(edl_, second, first), 0);  // already there
  EXPECT_EQ(table_->head, first);
  // A null predecessor means the front of the list. The begins are then laid out again, so the
  // former first item starts at 100, after the 100 frames of the other.
  EXPECT_EQ(smiMoveEditItem(edl_, second, nullptr), 0);
  EXPECT_EQ(table_->head, second);
  EXPECT_EQ(first->begin.frame, 100u);

  // In point equal to out point would leave an item of no length, which is refused. The valid trim
  // to 0..50 gives 100 + 50 = 150 frames in total.
  EXPECT_EQ(smiUpdateEditItem(edl_, first, 50, 50), -30002);
  EXPECT_EQ(smiUpdateEditItem(edl_, first, 0, 50), 0);
  EXPECT_EQ(edl_->duration, 150);

  EXPECT_EQ(smiSetComponentCh(edl_, -1), -30002);
  EXPECT_EQ(smiSetComponentCh(edl_, 9), -30002);

  // The clip keeps referer id 1 as long as one item of the edit list still uses it. Only deleting
  // the last such item removes the id.
  EXPECT_EQ(smiDltEditItem(edl_, second), 0);
  EXPECT_EQ(isReferIdExist(index_->ctable.head->clip, 1), META_BOOL_TRUE);
  EXPECT_EQ(smiDltEditItem(edl_, first), 0);
  EXPECT_EQ(isReferIdExist(index_->ctable.head->clip, 1), META_BOOL_FALSE);
  EXPECT_EQ(table_->head, nullptr);
  EXPECT_EQ(edl_->fps[0], 0);  // the emptied edit list keeps no rate or codec
  EXPECT_EQ(edl_->video_codec[0], 0);
}

TEST_F(IdxPostProcessTest, DeleteByFrame) {
  ASSERT_EQ(run(clipXml(5, 2, "fps=\"59.94i\" dur=\"300\""), refAt(5, 0, 200, 0)), 0);
  // An empty range is refused, and so is a track mask of 0 on the next line.
  EXPECT_EQ(smiDltEditItemByFrame(edl_, 0x8000, 50, 50, nullptr, nullptr), -30002);
  EXPECT_EQ(smiDltEditItemByFrame(edl_, 0, 50, 100, nullptr, nullptr), -30002);
  // Deleting closes the gap. The item 0..200 is cut at 50 and 100, the middle goes, and the tail
  // moves from 100 to 50 but keeps its source in point of 100.
  ASSERT_EQ(smiDltEditItemByFrame(edl_, 0x8000, 50, 100, nullptr, nullptr), 0);
  EXPECT_EQ(edl_->duration, 150);
  _SmiEditItem *first = table_->head;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->begin.frame, 0u);
  EXPECT_EQ(first->duration, 50u);
  EXPECT_EQ(first->next->begin.frame, 50u);
  EXPECT_EQ(first->next->duration, 100u);
  EXPECT_EQ(first->next->clip_begin.frame, 100u);
  EXPECT_EQ(smiMoveEditItemByFrame(), 0);
  EXPECT_EQ(smiTrimEditItemByFrame(), 0);
}

TEST_F(IdxPostProcessTest, InsertByFrame) {
  ASSERT_EQ(run(clipXml(5, 2, "fps=\"59.94i\" dur=\"300\""), refAt(5, 0, 200, 0)), 0);
  _SmiEditItem source = *table_->head;
  // The struct copy also took over the pointers of the list item. They are cleared so that the
  // source neither shares its sound level nor appears linked into the list.
  source.sound_level = nullptr;
  source.prev = source.next = nullptr;
  EXPECT_EQ(smiInsEditItemByFrame(edl_, 100, 0x200, &source, 10, 10, 0x200, nullptr), -30002);
  ASSERT_EQ(smiInsEditItemByFrame(edl_, 100, 0x200, &source, 0, 50, 0x200, nullptr), 0);
  // Video 0..100, the new video 100..150, video 150..250; the audio part stays at 0..200.
  struct Piece {
    uint32_t begin, duration;
    bool video;
  } expected[] = {{0, 100, true}, {0, 200, false}, {100, 50, true}, {150, 100, true}};
  // The list is ordered by begin. The two pieces that begin at 0 are the video and the rest of the
  // one original item, separated because only video was edited.
  const _SmiEditItem *it = table_->head;
  for (const Piece &p : expected) {
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->begin.frame, p.begin);
    EXPECT_EQ(it->duration, p.duration);
    EXPECT_EQ((it->component & 0x200) != 0, p.video) << p.begin;
    it = it->next;
  }
  EXPECT_EQ(it, nullptr);
  // The longest track decides: video now ends at 200 + 50 = 250, while audio still ends at 200.
  EXPECT_EQ(edl_->duration, 250);
}

// 200,000 items outgrow the test arena while being read: a clean -30003. As many as fit are
// post-processed (sorted from reverse order, resolved, merged, sliced, checked) quickly.
TEST_F(IdxPostProcessTest, ManyItems) {
  std::string items;
  for (int i = 0; i < 200000; ++i) items += refAt(5, 0, 2, 2 * i);
  EXPECT_EQ(parseSmi(smiDoc(items)), -30003);
  EXPECT_EQ(table_, nullptr);

  // The handle lived in the old pool: make a new one in the larger pool.
  resetArena(metalib_testing::kArenaCapacity);
  handle_ = xmlCreateParserHandler();
  ASSERT_NE(handle_, nullptr);
  items.clear();
  // The test and the decrement are one step, so the body sees 1999 first and 0 last. The begins
  // run from 3998 down to 0, the worst order for sorting.
  for (int i = 2000; i-- > 0;) items += refAt(5, 0, 2, 2 * i);
  EXPECT_EQ(run(clipXml(5, 2), items), 0);
  // The items of 2 frames each lie end to end, so every item gives one slice and no gap adds
  // another.
  EXPECT_EQ(smiGetSliceNum(edl_), 2000);
  EXPECT_EQ(table_->head->begin.frame, 0u);
}

}  // namespace
