// Media profile conversions: SMIL edit-item tables to and from edit lists, sub-clips, checks, and
// the material-list conversion with virtual takes.
#include <string>

#include "mpf_edit_fixture.h"

namespace {

using mpftest::MpfEditTest;
using mpftest::SmiTable;

// Exercises the conversions between SMIL edit-item tables and the items of an edit list, and the
// sorting of a profile's materials into clips, takes and edit lists. Tests fill a SmiTable,
// convert it into edit_, and then look at the items and at the back references kept on the clip:
// item_ref_num counts items, cmpt_ref names the linked component. Refusals are checked by result
// code and by the exact report text. Tests that call freshProfile replace the arena, so clip1_ and
// edit_ must not be used after it.
constexpr _SmiTtype kSmpte30 = 4;
constexpr _SmiTtype kSmpte60 = 7;

// Both materials belong to the profile p_, so tests don't free them. The base TearDown deletes the
// edit lists before the profile, because their items point into the clips.
class MpfConvTest : public MpfEditTest {
 protected:
  _MpfMaterial *clip1_ = nullptr;
  _MpfMaterial *edit_ = nullptr;

  // One 59.94i clip of 300 frames with 2 channels, an edit list, and a table naming the clip.
  void SetUp() override {
    MpfEditTest::SetUp();
    clip1_ = clip("./Clip/C0001.MXF", 1, META_FPS_59_94_I, 300);
    edit_ = editList();
  }
  _MetaResult convert(SmiTable &t, _MetaBool create = META_BOOL_TRUE) {
    return mpfConvertEditItemsFromEditItemTable(p_, edit_, t.get(), create);
  }
  _MpfEditItem *item(int32_t index) { return mpfGetEditItem(edit_, index); }
};

TEST_F(MpfConvTest, WholeClipGetsItsChannelsProxyAndRealTimeBits) {
  // Four channels replace the fixture's two, so the expected map below runs from 1 to 4.
  mpfSetMaterialCh(clip1_, 4);
  mpfSetMaterialProxy(clip1_, "S0001.MXF", nullptr);
  mpfSetMaterialRtMeta(clip1_, "C0001R01.BIM");
  SmiTable t;
  t.add(1, kSmpte30, 0, 100, 0, SMI_TRACK_ALL);
  ASSERT_EQ(convert(t), META_OK);
  ASSERT_EQ(mpfGetEditItemNum(edit_), 1);
  // 0xE0F is 0x00F, one bit for each of the four channels, plus 0x200 for video and 0xC00 for the
  // proxy and real-time files set above.
  EXPECT_EQ(item(0)->flags, 0xE0Fu);
  // The table item gave no audio map, so each clip channel maps to itself and the slots beyond the
  // fourth stay 0.
  const uint8_t map[8] = {1, 2, 3, 4, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(item(0)->audio_map, map, 8), 0);
  EXPECT_EQ(item(0)->material, clip1_);
  EXPECT_EQ(clip1_->item_ref_num, 1);
  EXPECT_EQ(edit_->converted, META_BOOL_TRUE);
  EXPECT_EQ(edit_->valid, META_BOOL_TRUE);
  EXPECT_EQ(mpfGetMaterialDur(edit_), 100u);
  EXPECT_EQ(mpfGetMaterialCh(edit_), 4u);

  // Back to a table: the complete item is the whole clip again.
  _SmiEditItemTable *back = nullptr;
  ASSERT_EQ(mpfConvertEditItemsToEditItemTable(edit_, &back), META_OK);
  ASSERT_NE(back->head, nullptr);
  EXPECT_EQ(back->head->component, static_cast<uint64_t>(SMI_TRACK_ALL));
  EXPECT_EQ(back->head->clip_end.frame, 100u);
  EXPECT_EQ(std::memcmp(back->head->umid, t.get()->head->umid, IDX_UMID_SIZE), 0);
  // The conversion allocates this table, and the caller frees it.
  _smiFreeEditItemTable(&back);
}

TEST_F(MpfConvTest, AudioMapsAgainstTheClipsChannels) {
  SmiTable t;
  _SmiEditItem *all = t.add(1, kSmpte30, 0, 100, 0, SMI_TRACK_AUDIO_ALL | 0x3);
  // Slot 5 is given by hand while slots 0 and 1 are left open. The open ones are filled from the
  // clip's two channels and the given one is kept, which makes 1, 2, 0, 0, 0, 2, 0, 0.
  all->audiomap[5] = 2;
  ASSERT_EQ(convert(t), META_OK);
  EXPECT_EQ(item(0)->flags, 0x003u);
  const uint8_t map[8] = {1, 2, 0, 0, 0, 2, 0, 0};
  EXPECT_EQ(std::memcmp(item(0)->audio_map, map, 8), 0);

  SmiTable bad;
  bad.add(1, kSmpte30, 0, 100, 0, 0x4)->audiomap[2] = 3;  // channel 3 of a 2-channel clip
  EXPECT_EQ(convert(bad), META_FAIL);
  EXPECT_TRUE(reported("set audio map error."));
  // The first conversion in this test succeeded, so a later failure must take the converted mark
  // back.
  EXPECT_EQ(edit_->converted, META_BOOL_FALSE);
}

TEST_F(MpfConvTest, PartialItemsMerge) {
  SmiTable t;
  // Two items with the same clip, range and begin point, one with the video and one with the two
  // channels, become a single item.
  t.add(1, kSmpte30, 0, 100, 0, SMI_TRACK_VIDEO);
  _SmiEditItem *audio = t.add(1, kSmpte30, 0, 100, 0, 0x3);
  audio->audiomap[0] = 1;
  audio->audiomap[1] = 2;
  ASSERT_EQ(convert(t), META_OK);
  ASSERT_EQ(mpfGetEditItemNum(edit_), 1);
  // 0x203 is the video bit 0x200 from the first item and the channel bits 0x3 from the second.
  EXPECT_EQ(item(0)->flags, 0x203u);
  EXPECT_EQ(item(0)->audio_map[0], 1);
  EXPECT_EQ(item(0)->audio_map[1], 2);
  // The item merged away gives up its reference, so the count is 1 and not 2.
  EXPECT_EQ(clip1_->item_ref_num, 1);

  // Back to a table: every channel without the video is "all audio channels".
  item(0)->flags = 0x3;
  _SmiEditItemTable *back = nullptr;
  ASSERT_EQ(mpfConvertEditItemsToEditItemTable(edit_, &back), META_OK);
  EXPECT_EQ(back->head->component, static_cast<uint64_t>(SMI_TRACK_AUDIO_ALL));
  _smiFreeEditItemTable(&back);
}

// A refused merge leaves both items as they were.
TEST_F(MpfConvTest, ConflictingMergeChangesNothing) {
  SmiTable t;
  _SmiEditItem *video = t.add(1, kSmpte30, 0, 100, 0, SMI_TRACK_VIDEO);
  _SmiEditItem *audio = t.add(1, kSmpte30, 0, 100, 0, 0x3);
  audio->audiomap[0] = 1;
  audio->audiomap[1] = 2;
  char first[] = "one";
  // The texts are equal on purpose: a title on both items is a conflict even when the words match.
  char second[] = "one";
  video->title = static_cast<char *>(xmlMemAlloc(sizeof first));
  std::memcpy(video->title, first, sizeof first);
  audio->title = static_cast<char *>(xmlMemAlloc(sizeof second));
  std::memcpy(audio->title, second, sizeof second);
  EXPECT_EQ(convert(t), META_FAIL);
  EXPECT_TRUE(reported("mpfCombineEditItem : title attribute is conflict.\n"));
  EXPECT_TRUE(reported("merge edititems error."));
  // Both items remain after the failure, and the first has not received the second's channel bits
  // or map.
  ASSERT_EQ(mpfGetEditItemNum(edit_), 2);
  EXPECT_EQ(item(0)->flags, static_cast<uint64_t>(SMI_TRACK_VIDEO));
  EXPECT_EQ(item(0)->audio_map[0], 0);
  EXPECT_STREQ(item(1)->title, "one");
}

TEST_F(MpfConvTest, FramePairsOf5994p) {
  _MetaFps p60[MPF_MAX_FPS] = {META_FPS_59_94_P};
  mpfSetMaterialFps(clip1_, p60);
  // Positions on a 59.94p clip are stored in type kSmpte60 and count frame pairs. An in point of
  // 100 frames becomes 50, and 101 has no whole half and is refused. An in point given in kSmpte30
  // already counts pairs, so 100 stays 100.
  const struct {
    _SmiTtype type;
    uint32_t in;
    _MetaResult result;
    _SmiTtype storedType;
    int32_t storedIn;
  } rows[] = {
      {kSmpte60, 101, META_EQUIP_LMT, 0, 0},
      {kSmpte60, 100, META_OK, kSmpte60, 50},
      {kSmpte30, 100, META_OK, kSmpte60, 100},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.in);
    // Reports pile up over the whole test, so without this a row could pass on the texts of an
    // earlier one.
    mpftest::reports().clear();
    SmiTable t;
    t.add(1, row.type, row.in, row.in + 100, 0, SMI_TRACK_ALL);
    ASSERT_EQ(convert(t), row.result);
    if (row.result != META_OK) {
      EXPECT_TRUE(reported("mpf720e cb chk NG"));
      EXPECT_TRUE(reported("720p encode error."));
      continue;
    }
    // edit_ is reused by all rows. The last row finds 100 here although the row before stored 50,
    // so a conversion replaces the old items.
    EXPECT_EQ(item(0)->clip_begin_type, row.storedType);
    EXPECT_EQ(item(0)->clip_begin, row.storedIn);
  }
}

TEST_F(MpfConvTest, MaterialReferences) {
  SmiTable other;
  other.add(1, kSmpte30, 0, 100, 0, SMI_TRACK_ALL);
  // Changes the UMID so that it matches no material. With create false the conversion then fails
  // and leaves no item behind.
  other.get()->umid[0] = 0x77;
  EXPECT_EQ(convert(other, META_BOOL_FALSE), META_FAIL);
  EXPECT_TRUE(reported("UMIDs are different."));
  EXPECT_EQ(mpfGetEditItemNum(edit_), 0);

  _MpfMaterial *take = nullptr;
  ASSERT_EQ(mpfAppendTakeMaterial(p_, &take), META_OK);
  mpfSetMaterialUri(take, "./Take/T0001.SMI");
  const std::vector<uint8_t> u = mpftest::umid(40);
  mpfSetMaterialUmid(take, u.data());
  SmiTable t;
  // Seed 40 gives the take's UMID, so the material is found, but a take is refused as the source
  // of an item.
  t.add(40, kSmpte30, 0, 100, 0, SMI_TRACK_ALL);
  EXPECT_EQ(convert(t), META_EQUIP_LMT);
  EXPECT_TRUE(reported("set material ref error."));

  SmiTable range;
  // The clip has 300 frames, so an out point of 301 is one too many. The conversion has its own
  // code for this, where mpfAddSubClipWithInOut returns META_INVALIDARG.
  range.add(1, kSmpte30, 200, 301, 0, SMI_TRACK_ALL);
  EXPECT_EQ(convert(range), -30102);
  EXPECT_TRUE(reported("IN or OUT point of SubClip is invalid."));
}

TEST_F(MpfConvTest, SubClipsKeepTheHeader) {
  // In and out are equal, which would make an empty sub-clip.
  EXPECT_EQ(mpfAddSubClipWithInOut(edit_, clip1_, 0, kSmpte30, 10, 10), META_INVALIDARG);
  EXPECT_EQ(mpfAddSubClipWithInOut(edit_, clip1_, 0, kSmpte30, 0, 301), META_INVALIDARG);
  ASSERT_EQ(mpfAddSubClipWithInOut(edit_, clip1_, 0, kSmpte30, 0, 100), META_OK);
  _MpfMaterial *i50 = clip("./Clip/C0002.MXF", 2, META_FPS_50_I, 100);
  // The edit list took its rate from the 59.94i clip, so a 50i clip is refused.
  EXPECT_EQ(mpfAddSubClip(edit_, i50, 1, 3), -30107);
  // The rate fits this time, but a 1280x720 clip can't join a 1920x1080 one.
  _MpfMaterial *hd720 = clip("./Clip/C0003.MXF", 3, META_FPS_59_94_I, 100, 2, META_VC_MPEG2HD50_1280_720_422PHL);
  EXPECT_EQ(mpfAddSubClip(edit_, hd720, 1, kSmpte30), IDX_MIX_FORMAT);
  // Index 1 is still free, because the two refused calls added no item.
  ASSERT_EQ(mpfAddSubClipWithInOut(edit_, clip1_, 1, kSmpte30, 100, 250), META_OK);
  // 100 frames of the first item plus 250 - 100 = 150 of the second.
  EXPECT_EQ(mpfGetMaterialDur(edit_), 250u);
  EXPECT_EQ(clip1_->item_ref_num, 2);

  // Complete items laid end to end make a cut edit.
  for (int32_t k = 0; k < 2; ++k) {
    _MpfEditItem *it = item(k);
    // The bits and the straight map 1, 2 cover both channels of the clip, which makes the item
    // complete.
    it->flags = SMI_TRACK_VIDEO | 0x3;
    std::memset(it->audio_map, 0, 8);
    it->audio_map[0] = 1;
    it->audio_map[1] = 2;
  }
  EXPECT_EQ(mpfCheckCutEdit(edit_), META_BOOL_TRUE);
  // The first item ends at frame 100, so a begin of 120 leaves a gap of 20 frames.
  item(1)->begin = 120;
  EXPECT_EQ(mpfCheckCutEdit(edit_), META_BOOL_FALSE);
  EXPECT_TRUE(reported("begin point isn't sequencial."));
  EXPECT_EQ(mpfIsDefaultSoundLevelEditList(edit_), META_BOOL_TRUE);

  EXPECT_EQ(mpfDltSubClip(edit_, 0), META_OK);
  // 250 - 100 = 150 frames remain, and the surviving item moves to begin 0 whatever its begin was
  // before.
  EXPECT_EQ(mpfGetMaterialDur(edit_), 150u);
  EXPECT_EQ(mpfGetEditItemBeginFrame(item(0)), 0u);
  EXPECT_EQ(clip1_->item_ref_num, 1);
}

// Begin points and their time type from an NRT model's LTC table.
TEST_F(MpfConvTest, BeginsFromNrtMetadata) {
  ASSERT_EQ(mpfAddSubClipWithInOut(edit_, clip1_, 0, kSmpte30, 0, 100), META_OK);
  ASSERT_EQ(mpfAddSubClipWithInOut(edit_, clip1_, 1, kSmpte30, 0, 60), META_OK);
  _NrtLtcChange first{};
  first.tc = 0x40000000u;  // drop frame
  _NrtMeta nrt{};
  nrt.ltc_table.tcfps = 30;
  // The table points at a local variable, so this model must not go through a function that frees
  // it.
  nrt.ltc_table.ltc = &first;
  EXPECT_EQ(mpfUpdateEditItemBegin(edit_, &nrt), META_FAIL);  // not in stored form
  nrt.ltc_table.pair_codable = META_BOOL_TRUE;
  ASSERT_EQ(mpfUpdateEditItemBegin(edit_, &nrt), META_OK);
  // The drop-frame flag turns type 4 into 5. The second item begins at 100, the length of the
  // first.
  EXPECT_EQ(item(1)->begin_type, 5);
  EXPECT_EQ(item(1)->begin, 100);
  // Frame pairs in the edit list together with half steps in the table choose the 60-frame type,
  // 7, and drop frame makes it 8.
  edit_->frame_pair = 2;
  nrt.ltc_table.half_step = META_BOOL_TRUE;
  ASSERT_EQ(mpfUpdateEditItemBegin(edit_, &nrt), META_OK);
  EXPECT_EQ(item(0)->begin_type, 8);
}

TEST_F(MpfConvTest, VirtualTakeOwnsNothingOfTheClip) {
  mpfSetMaterialRtMeta(clip1_, "C0001R01.BIM");
  mpfSetMaterialProxy(clip1_, "S0001.MXF", nullptr);
  ASSERT_EQ(mpfAppendVirtualTake(p_, clip1_), META_OK);
  _MpfMaterial *vt = mpfGetTakeMaterial(p_, 0);
  ASSERT_NE(vt, nullptr);
  EXPECT_EQ(vt->kind, MPF_KIND_VIRTUAL_TAKE);
  EXPECT_EQ(vt->uri, nullptr);
  EXPECT_EQ(vt->type, 7);
  // The clip has both files, but they stay with the clip and are not listed on the take.
  EXPECT_EQ(mpfGetRelevantInfoNum(vt), 0);
  EXPECT_EQ(mpfGetProxyNum(vt), 0);
  ASSERT_EQ(mpfGetComponentNum(vt), 1);
  _MpfComponent *c = mpfGetComponent(vt, 0);
  EXPECT_STREQ(c->uri, "./Clip/C0001.MXF");
  // The component has its own copy of the text, so freeing the take leaves the clip's uri intact.
  EXPECT_NE(c->uri, clip1_->uri);
  // The link runs both ways, so deleting either end has to clear the pointer held by the other.
  EXPECT_EQ(c->material_ref, clip1_);
  EXPECT_EQ(clip1_->cmpt_ref, c);

  // Freed right away: the clip keeps its own lists and loses the link.
  EXPECT_EQ(mpfDltTakeMaterial(p_, 0), META_OK);
  EXPECT_EQ(clip1_->cmpt_ref, nullptr);
  EXPECT_EQ(mpfGetRelevantInfoNum(clip1_), 1);
  EXPECT_STREQ(mpfGetMaterialUri(clip1_), "./Clip/C0001.MXF");

  // A take list at its limit: the take is not made.
  for (int i = 0; i < MPF_MAX_TAKE_MATERIAL; ++i) ASSERT_EQ(mpfAppendVirtualTake(p_, clip1_), META_OK);
  EXPECT_EQ(mpfAppendVirtualTake(p_, clip1_), META_EQUIP_LMT);
}

TEST_F(MpfConvTest, MaterialListSortsClipsTakesAndEditLists) {
  freshProfile(kArenaSize);
  // Document order: a clip no take uses, the take's clip, the take, an edit list.
  _MpfMaterial *lone = clip("./Clip/C0001.MXF", 1, META_FPS_59_94_I, 100);
  _MpfMaterial *used = clip("./Clip/C0002.MXF", 2, META_FPS_59_94_I, 100);
  _MpfMaterial *take = clip("./Take/T0001.SMI", 3, META_FPS_59_94_I, 100);
  _MpfComponent *c = nullptr;
  ASSERT_EQ(mpfAppendComponent(take, &c), META_OK);
  mpfSetComponentUri(c, "./Clip/C0002.MXF");
  // The component names the clip by uri and by UMID.
  std::memcpy(c->umid, used->umid, 32);
  _MpfMaterial *edl = clip("./Edit/E0001E01.SMI", 4, META_FPS_59_94_I, 100);

  EXPECT_EQ(mpfConvertMaterialList(p_), META_OK);
  // The take and the edit list have left the clip list, which shrinks from four to two.
  EXPECT_EQ(mpfGetMaterialNum(p_), 2);
  EXPECT_EQ(mpfGetMaterial(p_, 0), lone);
  EXPECT_EQ(mpfGetMaterial(p_, 1), used);
  ASSERT_EQ(mpfGetTakeMaterialNum(p_), 2);
  EXPECT_EQ(mpfGetTakeMaterial(p_, 0)->kind, MPF_KIND_VIRTUAL_TAKE);
  // A clip that no take uses gets a virtual take, which stands before the real one because the
  // clip comes first in the document.
  EXPECT_EQ(mpfGetComponent(mpfGetTakeMaterial(p_, 0), 0)->material_ref, lone);
  EXPECT_EQ(mpfGetTakeMaterial(p_, 1), take);
  EXPECT_EQ(c->material_ref, used);
  EXPECT_EQ(used->cmpt_ref, c);
  ASSERT_EQ(mpfGetEditMaterialNum(p_), 1);
  // The same pointer comes back, so materials are moved between lists and not copied.
  EXPECT_EQ(mpfGetEditMaterial(p_, 0), edl);
  // Conversion works once for a profile: an existing take list makes it fail.
  EXPECT_EQ(mpfConvertMaterialList(p_), META_FAIL);
  EXPECT_TRUE(reported("take_material already exists."));
}

// Two takes naming one clip: the second stays unlinked, so either can be freed first.
TEST_F(MpfConvTest, ClipLinkedFromOneComponentOnly) {
  freshProfile(kArenaSize);
  _MpfMaterial *used = clip("./Clip/C0001.MXF", 1, META_FPS_59_94_I, 100);
  _MpfComponent *links[2] = {};
  for (int t = 0; t < 2; ++t) {
    _MpfMaterial *take = clip(t == 0 ? "./Take/T0001.SMI" : "./Take/T0002.SMI", 10 + t, META_FPS_59_94_I, 100);
    ASSERT_EQ(mpfAppendComponent(take, &links[t]), META_OK);
    mpfSetComponentUri(links[t], "./Clip/C0001.MXF");
    std::memcpy(links[t]->umid, used->umid, 32);
  }
  EXPECT_EQ(mpfConvertMaterialList(p_), META_OK);
  EXPECT_EQ(links[0]->material_ref, used);
  // A clip holds a single back pointer, cmpt_ref, so it can clear just one component when it goes.
  // A second link would be left dangling.
  EXPECT_EQ(links[1]->material_ref, nullptr);
  EXPECT_EQ(mpfDltMaterial(p_, 0), META_OK);
  EXPECT_EQ(links[0]->material_ref, nullptr);
}

// A virtual take whose component cannot be completed stays in the list with the failure's code.
TEST_F(MpfConvTest, VirtualTakeFailureKeepsTheTake) {
  freshProfile(kArenaSize);
  _MpfMaterial *c = clip("./Clip/C0001.MXF", 1, META_FPS_59_94_I, 100);
  // 7 + 300 = 307 characters. The text is put in place by hand because mpfSetMaterialUri refuses
  // one of this length.
  const std::string longUri = "./Clip/" + std::string(300, 'x');
  xmlMemFree(c->uri);
  c->uri = static_cast<char *>(xmlMemAlloc(longUri.size() + 1));
  std::memcpy(c->uri, longUri.c_str(), longUri.size() + 1);
  EXPECT_EQ(mpfAppendVirtualTake(p_, c), META_INVALIDARG);
  EXPECT_TRUE(reported("uri len invalid."));
  ASSERT_EQ(mpfGetTakeMaterialNum(p_), 1);
  EXPECT_EQ(mpfGetComponentNum(mpfGetTakeMaterial(p_, 0)), 1);
  // The caller has to remove the unfinished take. Left in place, it would stop the next conversion
  // with "take_material already exists." before the failure wanted here.
  EXPECT_EQ(mpfDltTakeMaterial(p_, 0), META_OK);

  EXPECT_EQ(mpfConvertMaterialList(p_), META_FAIL);
  EXPECT_TRUE(reported("append vir take failed"));
  EXPECT_TRUE(reported("mpfCreateTakeMaterialList fail."));
}

TEST_F(MpfConvTest, ClipsBeyondTheLimitAreDeleted) {
  freshProfile(metalib_testing::kArenaCapacity);
  // The uri is the same for every clip and the seed wraps after 255, so neither tells these clips
  // apart. Only the extra clip below has a uri of its own.
  for (int i = 0; i < MPF_MAX_CLIP_NUM; ++i) clip("./Clip/C.MXF", static_cast<uint8_t>(i), META_FPS_59_94_I, 10);
  clip("./Clip/X.MXF", 0, META_FPS_59_94_I, 10);
  EXPECT_EQ(mpfConvertMaterialList(p_), META_EQUIP_LMT);
  EXPECT_EQ(mpfGetMaterialNum(p_), MPF_MAX_CLIP_NUM);
  // The clip past the limit is the one deleted, not an earlier one.
  EXPECT_EQ(mpfSearchMaterialByUri(p_, "./Clip/X.MXF", nullptr), nullptr);
  EXPECT_EQ(p_->clip_num, MPF_MAX_CLIP_NUM);
  // Every clip that was kept has received its virtual take.
  EXPECT_EQ(mpfGetTakeMaterialNum(p_), MPF_MAX_CLIP_NUM);
}

}  // namespace
