// The index model: allocators, chains, release, referers, rate lists and small helpers.
#include <gtest/gtest.h>

#include <cstring>

#include <vector>

#include "idx/idx_copy.h"
#include "idx/idx_edl.h"
#include "idx/idx_model.h"
#include "metalib/xml_memutils.h"
#include "metalib_testing/MetaTestEnvironment.h"
#include "idx_fixture.h"
#include "nrt/nrt_meta.h"

namespace {

using metalib_testing::MetaArenaTest;

// Exercises the index model directly, without the XML reader in most tests: entries are allocated,
// linked, changed, copied and released, and the links, counters and bit maps are read back. The
// tests built on this fixture share one index that is made before the body and freed after it, and
// the pool must then be empty, so a leak anywhere in a body fails the test. Two further tests
// shrink the pool step by step to hit allocation failures part-way. The copy tests use a parser
// fixture because one of them starts from a parsed document.
class IdxModelTest : public MetaArenaTest {
 protected:
  // The base set-up comes first because the index is taken from the pool. If the allocation fails
  // the test body is skipped but TearDown still runs, which is why TearDown checks for a null
  // index.
  void SetUp() override {
    MetaArenaTest::SetUp();
    ASSERT_EQ(idxAllocateIndex(&index_), 0);
  }
  // Freeing the index has to release every clip, component and edit list still linked to it, as
  // the count must reach zero. A body that frees the index itself must also null index_, or it
  // would be freed twice here.
  void TearDown() override {
    if (index_) {
      EXPECT_EQ(idxFreeIndex(index_), 0);
    }
    EXPECT_EQ(xmlGetMemoryUsed(), 0);
  }
  _IdxIndexFile *index_ = nullptr;
};

int countAudio(const _SmiClipInfo *clip) {
  int n = 0;
  for (const _SmiAudioMaterial *a = clip->audio; a; a = a->next) ++n;
  return n;
}

TEST_F(IdxModelTest, ClipAndComponentAllocation) {
  _SmiEditItem *clip = nullptr;
  // Nine audio entries are one more than the eight accepted just below. The refusal must also
  // leave the clip chain empty.
  EXPECT_EQ(idxAllocateClip(index_, nullptr, &clip, 0, 9, 0), META_INVALIDARG);
  EXPECT_EQ(index_->ctable.head, nullptr);
  ASSERT_EQ(idxAllocateClip(index_, nullptr, &clip, 2, 8, 3), 0);
  EXPECT_EQ(countAudio(clip->clip), 8);
  EXPECT_NE(clip->clip->video, nullptr);
  EXPECT_EQ(clip->clip->video->kind, 1);
  EXPECT_EQ(clip->clip->proxy->kind, 2);
  EXPECT_NE(clip->clip->rt_meta, nullptr);
  EXPECT_EQ(clip->clip->nrt_meta_num, 3);
  EXPECT_NE(clip->clip->nrt_meta->next->next, nullptr);
  EXPECT_EQ(clip->clip->playable, META_BOOL_TRUE);
  EXPECT_EQ(clip->clip->type, SMI_CLIPINFO_CLIP);

  _SmiEditItem *component = nullptr;
  EXPECT_EQ(_idxAllocateComponent(index_, nullptr, &component, 0, 2, 0, 0, 0, 0), META_INVALIDARG);
  ASSERT_EQ(idxAllocateComponent(index_, nullptr, &component), 0);
  EXPECT_EQ(countAudio(component->clip), 1);
  EXPECT_EQ(component->clip->video, nullptr);
  EXPECT_EQ(component->clip->proxy, nullptr);
  EXPECT_EQ(component->clip->rt_meta, nullptr);
  EXPECT_EQ(component->clip->type, SMI_CLIPINFO_COMPONENT);
  EXPECT_EQ(index_->ptable.head, component);
}

TEST_F(IdxModelTest, HeadInsertionAndReleaseKeepTheChain) {
  _SmiEditItem *first = nullptr;
  _SmiEditItem *second = nullptr;
  _SmiEditItem *middle = nullptr;
  ASSERT_EQ(idxAllocateClip(index_, nullptr, &first, 0, 0, 0), 0);
  ASSERT_EQ(idxAllocateClip(index_, nullptr, &second, 0, 0, 0), 0);
  // A null predecessor means insertion at the head, so the later clip comes first. Passing an
  // entry instead links the new one right behind it, giving second, middle, first.
  EXPECT_EQ(index_->ctable.head, second);
  EXPECT_EQ(second->next, first);
  EXPECT_EQ(first->prev, second);
  ASSERT_EQ(idxAllocateClip(index_, second, &middle, 0, 0, 0), 0);
  EXPECT_EQ(second->next, middle);
  EXPECT_EQ(first->prev, middle);
  std::strcpy(second->clip->alias, "C0001");
  // The counter is set by hand to 1 although two clips get an alias. Freeing second takes it to 0,
  // and freeing middle must leave it at 0 instead of going to -1.
  index_->clip_alias_num = 1;
  std::strcpy(middle->clip->alias, "C0002");
  EXPECT_EQ(idxFreeClip(index_, second), 0);
  EXPECT_EQ(index_->clip_alias_num, 0);
  EXPECT_EQ(index_->ctable.head, middle);
  EXPECT_EQ(middle->prev, nullptr);
  EXPECT_EQ(idxFreeClip(index_, middle), 0);
  EXPECT_EQ(index_->clip_alias_num, 0);
  EXPECT_EQ(index_->ctable.head, first);
  EXPECT_EQ(first->prev, nullptr);

  _IdxEditList *a = nullptr;
  _IdxEditList *b = nullptr;
  ASSERT_EQ(idxAllocateEditList(index_, nullptr, &a, 2), 0);
  ASSERT_EQ(idxAllocateEditList(index_, a, &b, 0), 0);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(a->nrt_meta_num, 2);
  EXPECT_NE(a->nrt_meta->next, nullptr);
  // Releasing the first edit list has to move the table pointer on to b. That list and the clip
  // first are left for TearDown to release through the index.
  EXPECT_EQ(idxFreeEditList(index_, a), 0);
  EXPECT_EQ(index_->etable, b);
  EXPECT_EQ(b->prev, nullptr);
}

// Every allocator gives back everything it made when the pool runs out part-way.
TEST_F(IdxModelTest, ExhaustedPoolLeavesNothingAllocated) {
  // Each round rebuilds the arena, so the index from SetUp has to go first, and the null pointer
  // tells TearDown there is nothing left to free.
  idxFreeIndex(index_);
  index_ = nullptr;
  bool succeeded = false;
  // The pool grows by 8 bytes a round, so the point of failure moves through the allocations one
  // after another. A round too small even for the index is skipped, and the loop ends once both a
  // clip and an edit list fit.
  for (size_t budget = 64; !succeeded && budget < 4096; budget += 8) {
    resetArena(131072 + budget);
    _IdxIndexFile *index = nullptr;
    if (idxAllocateIndex(&index) != 0) continue;
    const int64_t before = xmlGetMemoryUsed();
    _SmiEditItem *clip = nullptr;
    _IdxEditList *edl = nullptr;
    const int32_t r = idxAllocateClip(index, nullptr, &clip, 0, 8, 4);
    if (r == 0) {
      succeeded = idxAllocateEditList(index, nullptr, &edl, 4) == 0;
    } else {
      // A failed clip must be unlinked as well as freed: the chain stays empty and the usage
      // returns to its value from before the call.
      EXPECT_EQ(r, META_OUTOFMEMORY);
      EXPECT_EQ(index->ctable.head, nullptr);
      EXPECT_EQ(xmlGetMemoryUsed(), before) << budget;
    }
    // Here the clip fitted but the edit list did not. Once the clip is released the usage must be
    // back at the starting value, so any remainder would come from the half-built edit list.
    if (!succeeded && r == 0) {
      EXPECT_EQ(index->etable, nullptr);
      idxFreeClip(index, clip);
      EXPECT_EQ(xmlGetMemoryUsed(), before) << budget;
    }
    idxFreeIndex(index);
    EXPECT_EQ(xmlGetMemoryUsed(), 0);
  }
  // Without this check the loop could run through all its budgets without reaching a complete
  // allocation, and the later failure points would go untested.
  EXPECT_TRUE(succeeded);
}

TEST_F(IdxModelTest, SettersOnAClipEntry) {
  _SmiEditItem *clip = nullptr;
  ASSERT_EQ(idxAllocateClip(index_, nullptr, &clip, 0, 2, 0), 0);
  uint8_t umids[6][32];
  for (int i = 0; i < 6; ++i) std::memset(umids[i], 0x10 + i, 32);
  const uint8_t *audio[4] = {umids[2], umids[3], umids[4], umids[5]};
  // Four audio UMIDs are offered to a clip with two audio entries, so the call fails, yet what
  // fits is written: the second audio entry gets umids[3], hence 0x13. The proxy stays zero.
  EXPECT_EQ(smiSetClipInfoUmid(clip, umids[0], umids[1], 4, audio, umids[0]), META_FAIL);
  EXPECT_EQ(clip->umid[0], 0x10);
  EXPECT_EQ(clip->clip->video->umid[21], 0x11);
  EXPECT_EQ(clip->clip->audio->next->umid[0], 0x13);
  EXPECT_EQ(clip->clip->proxy->umid[0], 0);

  const int32_t headers[2] = {1, 2};
  // Header sizes are passed in units of 65536 bytes and stored in bytes, so the second audio value
  // 2 becomes 131072.
  EXPECT_EQ(smiSetHdrSizeToIndex(clip, 1, headers, 1, 1), 0);
  EXPECT_EQ(clip->clip->video->header, 65536);
  EXPECT_EQ(clip->clip->audio->next->header, 131072);
  EXPECT_EQ(smiSetKlvMetaToIndex(clip, "C0001K01.BIM"), 0);
  // The name accepted above has 12 characters and this one 13. The refusal must not add an entry,
  // so the count stays at 1.
  EXPECT_EQ(smiSetKlvMetaToIndex(clip, "C0001K01.BIMX"), META_INVALIDARG);
  EXPECT_EQ(clip->clip->nrt_meta_num, 1);
  EXPECT_EQ(clip->clip->nrt_meta->type, 4);
  clip->clip->audio->next->track_dst = 3;
  // The lookup goes by track_dst and not by position in the chain; a track that no entry carries
  // gives null.
  EXPECT_EQ(smiGetAudio(clip, 3), clip->clip->audio->next);
  EXPECT_EQ(smiGetAudio(clip, 14), nullptr);
}

TEST_F(IdxModelTest, RefererMap) {
  _SmiClipInfo info{};
  for (int32_t bad : {0, 100, 9999, 10004})
    EXPECT_EQ(setReferIdOn(&info, bad), META_INVALIDARG) << bad;
  EXPECT_EQ(setReferIdOn(&info, 10003), 0);
  // Number 9 takes bit 8, which is byte 1, value 0x01, so ordinary numbers sit one below their
  // value. The 10000 range lies behind them: 10003 takes bit 107, which is byte 13, value 0x08.
  EXPECT_EQ(info.refid[13], 0x08);
  EXPECT_EQ(setReferIdOn(&info, 9), 0);
  // Setting a number twice succeeds but counts once, and clearing it twice takes off only one. The
  // counter therefore follows the bits in the map, not the number of calls.
  EXPECT_EQ(setReferIdOn(&info, 9), 0);
  EXPECT_EQ(info.refid[1], 0x01);
  EXPECT_EQ(info.referer_num, 2);
  EXPECT_EQ(isReferIdExist(&info, 9), META_BOOL_TRUE);
  EXPECT_EQ(isReferIdExist(&info, 10), META_BOOL_FALSE);
  EXPECT_EQ(setReferIdOff(&info, 9), 0);
  EXPECT_EQ(setReferIdOff(&info, 9), 0);
  EXPECT_EQ(info.referer_num, 1);

  _SmiEditItem *clip = nullptr;
  ASSERT_EQ(idxAllocateClip(index_, nullptr, &clip, 0, 0, 0), 0);
  setReferIdOn(clip->clip, 3);
  EXPECT_EQ(idxChgRefId(index_, 3, 7), 0);
  EXPECT_EQ(isReferIdExist(clip->clip, 3), META_BOOL_FALSE);
  EXPECT_EQ(isReferIdExist(clip->clip, 7), META_BOOL_TRUE);
  clip->clip->referer_num = 104;
  EXPECT_EQ(idxChgRefId(index_, 7, 8), META_FAIL);
}

// A new referer number no map can hold is refused and every clip keeps the old one.
TEST_F(IdxModelTest, ReferToAnInvalidNumberChangesNothing) {
  _SmiEditItem *first = nullptr;
  _SmiEditItem *second = nullptr;
  ASSERT_EQ(idxAllocateClip(index_, nullptr, &first, 0, 0, 0), 0);
  ASSERT_EQ(idxAllocateClip(index_, first, &second, 0, 0, 0), 0);
  for (_SmiEditItem *item : {first, second}) ASSERT_EQ(setReferIdOn(item->clip, 5), 0);
  // Two clips are needed to see a partial change: if the new number were tested only while walking
  // the chain, the first clip could already have lost its 5 when the error came back.
  for (int32_t bad : {100, 9999, 10004, -1, 0}) {
    EXPECT_EQ(idxChgRefId(index_, 5, bad), META_INVALIDARG) << bad;
    for (_SmiEditItem *item : {first, second}) {
      EXPECT_EQ(isReferIdExist(item->clip, 5), META_BOOL_TRUE) << bad;
      EXPECT_EQ(item->clip->referer_num, 1) << bad;
    }
  }
  EXPECT_EQ(idxChgRefId(index_, 5, 10003), 0);
  EXPECT_EQ(isReferIdExist(second->clip, 10003), META_BOOL_TRUE);
  EXPECT_EQ(second->clip->referer_num, 1);
}

TEST_F(IdxModelTest, RateListOfAnEditList) {
  struct Case {
    _MetaFps rates[3];
    int32_t last;
    _MetaFps list[3];
  };
  // A repeated rate is stored once, as with the second 25p. A rate that does not mix with those
  // present returns IDX_MIX_FORMAT and leaves the list alone. 24p is refused even next to itself,
  // while 59.94p may repeat.
  const Case cases[] = {
      {{META_FPS_50_I, META_FPS_25_P, META_FPS_25_P}, 0, {META_FPS_50_I, META_FPS_25_P, 0}},
      {{META_FPS_50_I, META_FPS_59_94_P, 0}, IDX_MIX_FORMAT, {META_FPS_50_I, 0, 0}},
      {{META_FPS_24_P, META_FPS_24_P, 0}, IDX_MIX_FORMAT, {META_FPS_24_P, 0, 0}},
      {{META_FPS_59_94_P, META_FPS_59_94_P, 0}, 0, {META_FPS_59_94_P, 0, 0}},
  };
  for (const Case &c : cases) {
    _IdxEditList edl{};
    int32_t r = 0;
    for (_MetaFps fps : c.rates) {
      // Zero only pads the shorter rows. Skipping it keeps r at the result of the last real rate,
      // which is what the row expects.
      if (fps) r = idxAddFpsValToList(&edl, fps);
    }
    EXPECT_EQ(r, c.last);
    EXPECT_EQ(std::memcmp(edl.fps, c.list, sizeof c.list), 0);
  }
  _IdxEditList edl{};
  EXPECT_EQ(idxAddFpsValToList(&edl, 14), META_INVALIDARG);
  EXPECT_EQ(idxAddFpsValToList(&edl, META_FPS_50_P), 0);
  EXPECT_EQ(edl.enc720p, 1);

  struct ListCase {
    _MetaFps list[IDX_EDL_FPS_NUM];
    int32_t result;
  };
  // Slots not named in a row are zero, which ends the list, so the first row is an empty list and
  // fails. An unknown rate such as 14 fails the list even behind a valid one.
  const ListCase lists[] = {{{0}, META_FAIL},
                            {{META_FPS_59_94_P}, -30100},
                            {{META_FPS_59_94_P, META_FPS_59_94_I}, META_WARNING},
                            {{META_FPS_25_P, META_FPS_50_I}, 0},
                            {{META_FPS_25_P, 14}, META_FAIL}};
  for (const ListCase &c : lists) EXPECT_EQ(idxIsExec720pEncodeFpsList(c.list), c.result);
  EXPECT_EQ(idxIsExec720pEncodeFps(META_FPS_50_P), META_FRAME_PAIR);
  EXPECT_EQ(idxIsExec720pEncodeFps(META_FPS_60_P), 0);
  EXPECT_EQ(idxIsExec720pEncodeFps(1), META_INVALIDARG);
}

TEST_F(IdxModelTest, EditItemsSlicesAndSoundLevel) {
  _SmiEditItemTable *table = nullptr;
  ASSERT_EQ(_smiAllocateEditItemTable(&table), 0);
  _SmiEditItem *item = nullptr;
  ASSERT_EQ(_smiAllocateEditItem(&table->head, nullptr, &item), 0);
  EXPECT_EQ(smiSetSoundLevelCore(item, 2, -3, 50), 0);
  EXPECT_EQ(smiIsDefaultSoundLevel(item->sound_level), META_BOOL_FALSE);
  EXPECT_EQ(smiSetSoundLevelCore(item, 2, -1000, 0), META_INVALIDARG);
  // A refused level does not keep the earlier -3.50: the record is gone, and a missing record
  // counts as the default, just like an explicit 100.00.
  EXPECT_EQ(item->sound_level, nullptr);
  EXPECT_EQ(smiIsDefaultSoundLevel(item->sound_level), META_BOOL_TRUE);
  const _SmiSoundLevel hundred{1, 100, 0};
  EXPECT_EQ(smiIsDefaultSoundLevel(&hundred), META_BOOL_TRUE);
  ASSERT_EQ(smiSetSoundLevelCore(item, 1, 80, 5), 0);

  _SmiSlice *slice = nullptr;
  // Slices are added by index, and index 1 is refused while the list is still empty.
  EXPECT_EQ(smiAllocSlice(&table->slice, 1, &slice), META_INVALIDARG);
  ASSERT_EQ(smiAllocSlice(&table->slice, 0, &slice), 0);
  // The level is attached by hand so that freeing the table has to reach into the tracks of a
  // slice. TearDown's usage check would show it if it stayed behind.
  slice->track[3].sound_level = static_cast<_SmiSoundLevel *>(xmlMemAlloc(sizeof(_SmiSoundLevel)));
  EXPECT_EQ(_smiFreeEditItemTable(&table), 0);
  EXPECT_EQ(table, nullptr);
}

TEST(IdxHelperTest, SmallConversions) {
  int32_t integer = 0;
  int32_t decimal = 0;
  struct Case {
    const char *text;
    int32_t integer, decimal;
  };
  // The decimal part is in hundredths, so "2.5" gives 50 while "2.05" gives 5. The sign stays with
  // the integer part: "-3.5" gives -3 and 50.
  for (const Case &c : {Case{"7", 7, 0}, Case{"-3.5", -3, 50}, Case{"2.05", 2, 5}, Case{"2.5", 2, 50}}) {
    EXPECT_EQ(smiGetIntAndDec(c.text, &integer, &decimal), c.decimal) << c.text;
    EXPECT_EQ(integer, c.integer) << c.text;
  }
  EXPECT_EQ(idxCalcRtSize(2), 0);
  EXPECT_EQ(idxCalcRtSize(3), 512);
  // The three sizes fit 512 bytes for each unit above 2: 13 gives 11 times 512, or 5632.
  EXPECT_EQ(idxCalcRtSize(13), 5632);
  EXPECT_EQ(smiGetClipInfoTcFps(META_FPS_60_P), 1);
  EXPECT_EQ(smiGetClipInfoTcFps(META_FPS_59_94_P), 7);
  EXPECT_EQ(idxGetEditListCh(3), 4);
  uint8_t umid[22] = {};
  umid[6] = 200;
  umid[12] = 100;
  // The two bytes add up to 300, and the sum is cut to eight bits: 300 - 256 = 44.
  EXPECT_EQ(idxGetUmidHashVal(umid), 44);
}

}  // namespace

namespace {

class IdxCopyTest : public idxtest::IdxArenaTest {};

// A copy of a parsed clip outlives its source; a pool that runs out part-way leaves nothing.
TEST_F(IdxCopyTest, CopyOfAParsedClip) {
  _IdxIndexFile *index = nullptr;
  ASSERT_EQ(parse(idxtest::indexXml(idxtest::clipXml(1, 4, "fps=\"25p\" dur=\"10\" referer=\"E0003\"",
                                                     idxtest::videoXml(), "<meta file=\"K\" type=\"odd\"/>")),
                  &index),
            0);
  _SmiNrtMeta *meta = index->ctable.head->clip->nrt_meta;
  ASSERT_EQ(nrtAllocNrtMeta(&meta->nrt), 0);
  meta->nrt->duration = 77;
  ASSERT_EQ(smiSetSoundLevelCore(index->ctable.head, 1, 50, 0), 0);
  _SmiEditItem *copy = nullptr;
  ASSERT_EQ(metaCpyClip(&copy, index->ctable.head), 0);
  // The source is torn down before the copy is read, so a pointer still shared between them would
  // refer to freed memory. The nrt record was attached by hand and is therefore freed and nulled
  // by hand first.
  nrtFreeNrtMeta(meta->nrt);
  meta->nrt = nullptr;
  idxFreeIndex(index);
  EXPECT_EQ(copy->clip->ch, 4);
  EXPECT_EQ(copy->clip->audio->next->next->next->track_dst, 5);
  EXPECT_EQ(copy->clip->refid[0], 0x04);
  EXPECT_STREQ(copy->clip->nrt_meta->next->type_str, "odd");
  EXPECT_EQ(copy->clip->nrt_meta->nrt->duration, 77u);
  EXPECT_EQ(copy->sound_level->integer, 50);
  EXPECT_EQ(copy->next, nullptr);
  EXPECT_EQ(metaCpyFreeSmiEditItem(&copy), 0);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(metaCpyFreeSmiEditItem(&copy), META_INVALIDARG);
}

TEST_F(IdxCopyTest, ExhaustedPoolLeavesNothingAllocated) {
  bool copied = false;
  for (size_t budget = 256; !copied && budget < 8192; budget += 16) {
    resetArena(131072 + 65536);
    _IdxIndexFile *index = nullptr;
    ASSERT_EQ(idxAllocateIndex(&index), 0);
    _SmiEditItem *clip = nullptr;
    ASSERT_EQ(idxAllocateClip(index, nullptr, &clip, 0, 8, 3), 0);
    clip->clip->rt_meta->type_str = static_cast<char *>(xmlMemAlloc(4));
    std::strcpy(clip->clip->rt_meta->type_str, "abc");
    // Take everything but budget bytes.
    std::vector<void *> fill;
    // Halving the block size down to 16 also fills the small gaps that larger blocks leave, so the
    // copy can use only what is handed back next.
    for (size_t chunk = 4096; chunk >= 16; chunk /= 2) {
      while (void *block = xmlMemAlloc(chunk)) fill.push_back(block);
    }
    // Blocks go back last first, starting with the smallest. Each counts as 16 bytes even if it is
    // larger, so budget is the least amount released.
    for (size_t freed = 0; freed < budget && !fill.empty(); freed += 16) {
      xmlMemFree(fill.back());
      fill.pop_back();
    }
    // Measured with the filler in place, so the comparison after the call sees only what the copy
    // itself kept.
    const int64_t before = xmlGetMemoryUsed();
    _SmiEditItem *copy = nullptr;
    const int32_t r = metaCpyClip(&copy, clip);
    if (r == 0) {
      copied = true;
      metaCpyFreeSmiEditItem(&copy);
    } else {
      EXPECT_TRUE(r == META_OUTOFMEMORY || r == META_FAIL) << r;
      EXPECT_EQ(copy, nullptr);
    }
    EXPECT_EQ(xmlGetMemoryUsed(), before) << budget;
    for (void *block : fill) xmlMemFree(block);
    idxFreeIndex(index);
  }
  EXPECT_TRUE(copied);
}

}  // namespace

namespace {

class IdxHeadTest : public metalib_testing::MetaArenaTest {};

TEST_F(IdxHeadTest, HeadRecordsAndTheirLimits) {
  _SmiHead *head = nullptr;
  ASSERT_EQ(smiAllocateHead(&head), 0);
  _SmiHeadMeta *meta = nullptr;
  ASSERT_EQ(smiAllocateHeadMeta(&head->meta, 0, &meta), 0);
  _SmiHeadMeta *second = nullptr;
  // A head takes a single meta, so index 1 is over the limit. Whatever the refused call left in
  // second is released separately, ahead of the final usage check.
  EXPECT_EQ(smiAllocateHeadMeta(&head->meta, 1, &second), META_EQUIP_LMT);
  smiDelObjMetaObject(second);
  _SmiHeadMetadata *metadata = nullptr;
  ASSERT_EQ(smiAllocateHeadMetadata(&head->metadata, 0, &metadata), 0);
  _SmiMetadataRef *ref = nullptr;
  ASSERT_EQ(smiAllocateMetadataRef(&metadata->ref, 0, &ref), 0);
  ASSERT_EQ(smiAllocateMetadataRef(&metadata->ref, 1, &ref), 0);
  // Entries 0 and 1 exist, so 3 would leave a gap and is refused. Freeing 2 is refused too, since
  // there is no such entry.
  EXPECT_EQ(smiAllocateMetadataRef(&metadata->ref, 3, &ref), META_INVALIDARG);
  EXPECT_EQ(smiFreeMetadataRef(&metadata->ref, 2), META_INVALIDARG);
  EXPECT_EQ(smiFreeMetadataRef(&metadata->ref, 1), 0);
  EXPECT_EQ(smiFreeHead(head), 0);
  EXPECT_EQ(xmlGetMemoryUsed(), 0);
  EXPECT_EQ(smiMetadataRefTypeKindScan("NonRealTimeMeta", 15), 1);
  // The length counts, not the terminator: with 14 of its 15 characters the name no longer matches
  // and gives 0.
  EXPECT_EQ(smiMetadataRefTypeKindScan("NonRealTimeMeta", 14), 0);
  EXPECT_EQ(smiMetadataRefTypeKindScan("PicturePointerHWKS", 18), 2);
}

}  // namespace
