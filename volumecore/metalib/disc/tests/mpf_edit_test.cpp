// Media profile editing interface: header values, lists, accessors, frame pairs, kinds, summaries.
#include <string>

#include "mpf_edit_fixture.h"

namespace {

using mpftest::MpfEditTest;

// Checks the editing calls on the empty profile the fixture creates, with materials added by its
// clip and editList helpers. Setters get good, overlong, null and out-of-range values, and the
// getters then show whether the stored value changed. Other tests follow derived state: the kind
// from the uri, element bits from attached files, the frame-pair state from rate and offset. The
// later ones link takes and edit lists to clips and read them back through mpfGetMaterialInfo,
// which gathers values from the linked materials.
TEST_F(MpfEditTest, VersionNeedsFourCharacters) {
  EXPECT_STREQ(mpfGetVersion(p_), "2.00");
  EXPECT_EQ(mpfGetVersionNumber(p_), 200);
  EXPECT_EQ(mpfSetVersion(p_, "2.1"), META_INVALIDARG);
  EXPECT_TRUE(reported("illegal ver len."));
  EXPECT_STREQ(mpfGetVersion(p_), "2.00") << "a rejected version leaves the one in force";
  EXPECT_EQ(mpfSetVersion(p_, "1.10"), META_OK);
  EXPECT_EQ(mpfGetVersionNumber(p_), 110);
  EXPECT_EQ(mpfSetVersion(p_, nullptr), META_OK);
  EXPECT_STREQ(mpfGetVersion(p_), "2.00");
  EXPECT_EQ(mpfSetVersion(nullptr, "2.00"), META_INVALIDARG);
}

TEST_F(MpfEditTest, HeaderTextsAreChecked) {
  // The fixture creates the profile with null arguments, so this is the default text and not the
  // current time.
  EXPECT_STREQ(p_->created_at, "1900-01-01T00:00:00Z");
  // 15 characters, one short of the 16 a system id needs.
  EXPECT_EQ(mpfSetSystemInfo(p_, "0123456789ABCDE", nullptr), META_INVALIDARG);
  EXPECT_TRUE(reported("illegal system_id len."));
  EXPECT_EQ(mpfSetSystemInfo(p_, "0123456789ABCDEF", "kind"), META_OK);
  EXPECT_STREQ(mpfGetSystemId(p_), "0123456789ABCDEF");
  EXPECT_EQ(mpfSetSystemInfo(p_, nullptr, std::string(64, 'k').c_str()), META_INVALIDARG);
  // The overlong kind was refused as a whole, so the earlier one is still there.
  EXPECT_STREQ(mpfGetSystemKind(p_), "kind");
  // A profile whose medium was never set reads 5, a value mpfSetAttached can't store: it turns a
  // given 5 into 0.
  EXPECT_EQ(mpfGetAttachedMediaKind(p_), 5);
  EXPECT_EQ(mpfSetAttached(p_, "0123456789ABCDEF0123456789ABCDEF", 3, "card"), META_OK);
  EXPECT_EQ(mpfGetAttachedMediaKind(p_), 3);
  EXPECT_STREQ(mpfGetAttachedMediaName(p_), "card");
  EXPECT_EQ(mpfSetAttached(p_, nullptr, 1, std::string(64, 'n').c_str()), META_INVALIDARG);

  _MpfMaterial *m = clip("./Clip/C0001.MXF", 1, META_FPS_59_94_I, 10);
  EXPECT_EQ(mpfSetMaterialUri(m, std::string(256, 'u').c_str()), META_INVALIDARG);
  EXPECT_TRUE(reported("invalid src_str len."));
  EXPECT_STREQ(mpfGetMaterialUri(m), "./Clip/C0001.MXF") << "a rejected text leaves the one in force";
  EXPECT_EQ(m->kind, MPF_KIND_CLIP);  // recomputed only on success
}

TEST_F(MpfEditTest, MediaKindOutsideOneToFourIsStoredAsNone) {
  _MpfMaterial *m = clip("./Clip/C0001.MXF", 1, META_FPS_59_94_I, 10);
  _MpfComponent *c = nullptr;
  _MpfProxy *x = nullptr;
  _MpfRelevantInfo *r = nullptr;
  ASSERT_EQ(mpfAppendComponent(m, &c), META_OK);
  ASSERT_EQ(mpfAppendProxy(m, &x), META_OK);
  ASSERT_EQ(mpfAppendRelevantInfo(m, &r), META_OK);
  // The rows sit on both edges of the range 1 to 4 and far outside it. The setters return META_OK
  // even when they store 0, so a caller learns of the change only by reading the kind back.
  const struct {
    _MpfMediaKind given, stored;
  } kinds[] = {{1, 1}, {4, 4}, {0, 0}, {5, 0}, {-1, 0}, {0x7FFFFFFF, 0}};
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.given);
    ASSERT_EQ(mpfSetAttached(p_, nullptr, k.given, "card"), META_OK);
    EXPECT_EQ(mpfGetAttachedMediaKind(p_), k.stored);
    ASSERT_EQ(mpfSetComponentMediaInfo(c, nullptr, k.given, "card"), META_OK);
    EXPECT_EQ(mpfGetComponentMediaKind(c), k.stored);
    ASSERT_EQ(mpfSetProxyMediaInfo(x, nullptr, k.given, "card"), META_OK);
    EXPECT_EQ(mpfGetProxyMediaKind(x), k.stored);
    ASSERT_EQ(mpfSetRelevantInfoMediaInfo(r, nullptr, k.given, "card"), META_OK);
    EXPECT_EQ(mpfGetRelevantInfoMediaKind(r), k.stored);
  }
}

// Media information and texts whose new values find no room in the pool stay as they were.
TEST_F(MpfEditTest, SettersWithoutRoomLeaveTheOldValues) {
  _MpfMaterial *m = clip("./Clip/C0001.MXF", 1, META_FPS_59_94_I, 10);
  _MpfComponent *c = nullptr;
  ASSERT_EQ(mpfAppendComponent(m, &c), META_OK);
  ASSERT_EQ(mpfSetComponentMediaInfo(c, "0123456789ABCDEF0123456789ABCDEF", 1, "card"), META_OK);
  ASSERT_EQ(mpfSetAttached(p_, "0123456789ABCDEF0123456789ABCDEF", 1, "card"), META_OK);
  ASSERT_EQ(mpfSetMaterialTitle(m, "take one"), META_OK);
  std::vector<void *> fillers;
  // Takes 8-byte blocks until none is left, so that even a short text finds no room. The values
  // under test must be set before this.
  for (void *block; (block = xmlMemAlloc(8)) != nullptr;) fillers.push_back(block);
  EXPECT_EQ(mpfSetComponentMediaInfo(c, "FEDCBA9876543210FEDCBA9876543210", 3, "another card"), META_OUTOFMEMORY);
  EXPECT_STREQ(mpfGetComponentMediaId(c), "0123456789ABCDEF0123456789ABCDEF");
  // The kind needs no memory, yet it stays at 1: the id, kind and name change together or not at
  // all.
  EXPECT_EQ(mpfGetComponentMediaKind(c), 1);
  EXPECT_STREQ(mpfGetComponentMediaName(c), "card");
  EXPECT_EQ(mpfSetAttached(p_, "FEDCBA9876543210FEDCBA9876543210", 3, "another card"), META_OUTOFMEMORY);
  EXPECT_STREQ(mpfGetAttachedMediaId(p_), "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(mpfGetAttachedMediaKind(p_), 1);
  EXPECT_STREQ(mpfGetAttachedMediaName(p_), "card");
  // The new title is as long as the old one and would fit in its place. The failure shows that the
  // new text is allocated before the old is released, which is what keeps the old value alive.
  EXPECT_EQ(mpfSetMaterialTitle(m, "take two"), META_OUTOFMEMORY);
  EXPECT_STREQ(mpfGetMaterialTitle(m), "take one");
  for (void *block : fillers) xmlMemFree(block);
}

TEST_F(MpfEditTest, DurationAndOffsetFollowTheFramePairState) {
  _MpfMaterial *m = clip("./Clip/C0001.MXF", 1, META_FPS_59_94_P, 0);
  EXPECT_EQ(mpfSetMaterialIsFramePair(m), META_OK);
  // State 2 means that durations and offsets are given and read in frame pairs while the fields
  // hold frames.
  EXPECT_EQ(mpfGetMaterialIsFramePair(m), 2);
  EXPECT_EQ(mpfSetMaterialDur(m, 100), META_OK);
  // 100 pairs are stored as 200 frames. The state must be set before the duration, or the value is
  // stored as it is given.
  EXPECT_EQ(m->dur, 200);
  EXPECT_EQ(mpfGetMaterialDur(m), 100u);
  // With the state cleared the same field reads as plain frames.
  m->frame_pair = 0;
  EXPECT_EQ(mpfGetMaterialDur(m), 200u);

  _MetaFps fifty[MPF_MAX_FPS] = {META_FPS_50_P};
  mpfSetMaterialFps(m, fifty);
  // An odd offset can't be split into pairs, so the call warns and sets state 1 instead of 2.
  m->offset = 3;
  EXPECT_EQ(mpfSetMaterialIsFramePair(m), META_WARNING);
  EXPECT_EQ(mpfGetMaterialIsFramePair(m), 1);
  EXPECT_TRUE(reported("illegal 50p/60p material."));
  m->offset = 4;
  EXPECT_EQ(mpfSetMaterialIsFramePair(m), META_OK);
  EXPECT_EQ(mpfGetMaterialIsFramePair(m), 2);
  // 4 frames are 2 pairs.
  EXPECT_EQ(mpfGetMaterialOffset(m), 2u);

  // An emptied fps list keeps a material's state but resets a component's.
  _MpfComponent *c = nullptr;
  ASSERT_EQ(mpfAppendComponent(m, &c), META_OK);
  c->frame_pair = 2;
  _MetaFps none[MPF_MAX_FPS] = {};
  mpfSetMaterialFps(m, none);
  EXPECT_EQ(mpfSetMaterialIsFramePair(m), META_OK);
  EXPECT_EQ(mpfGetMaterialIsFramePair(m), 2);
  // The component was never passed to a call of its own: setting the material's state also sets
  // that of its components.
  EXPECT_EQ(mpfGetComponentIsFramePair(c), 0);
  EXPECT_EQ(mpfGetComponentDur(c), 0u);  // never set
}

TEST_F(MpfEditTest, ValueListsAreRangeChecked) {
  _MpfMaterial *m = clip("./Clip/C0001.MXF", 1, META_FPS_25_P, 10);
  _MetaFps bad[MPF_MAX_FPS] = {META_FPS_25_P, META_FPS_47_95_P};
  // One bad rate refuses the whole list. The count below stays at 1, so the good first entry was
  // not stored together with a part of the rest.
  EXPECT_EQ(mpfSetMaterialFps(m, bad), META_INVALIDARG);
  EXPECT_EQ(mpfGetMaterialFps(m, 0), META_FPS_25_P);
  EXPECT_EQ(mpfGetMaterialFpsNum(m), 1u);
  EXPECT_EQ(mpfGetMaterialCh(m), 2u);
  _MpfMaterial *fresh = nullptr;
  ASSERT_EQ(mpfAppendMaterial(p_, &fresh), META_OK);
  EXPECT_EQ(mpfGetMaterialCh(fresh), 0u);  // unset reads 0

  _MetaFps full[MPF_MAX_FPS];
  // The list is filled with the values 2 to 12, which leaves no slot free.
  for (int i = 0; i < MPF_MAX_FPS; ++i) full[i] = 2 + i;  // 11 different rates
  // 5 is already in the list and needs no slot, so a full list still accepts it. 13 is new and
  // fails.
  EXPECT_EQ(mpfAppendFps(full, 5), META_OK);
  EXPECT_EQ(mpfAppendFps(full, 13), META_FAIL);
  EXPECT_TRUE(reported("fps list full."));
}

TEST_F(MpfEditTest, UriGivesTheKind) {
  const struct {
    const char *uri;
    int32_t kind;
  } rows[] = {
      {"./Clip/C0001.MXF", 1}, {"/Clip/C0001.MXF", 1},   {"./Take/T0001.SMI", 2},  {"/Take/T0001.SMI", 2},
      {"Take/T0001.SMI", 0},   {"file:///Take/T1", 2},   {"file:///KQROOT/Take/x", 2}, {"/CLPR/x", 3},
      {"./TAKR/x", 4},         {"file:///HWKS/TAKR/x", 4}, {"./Edit/E0001E01.SMI", 6}, {"", 0},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.uri);
    EXPECT_EQ(mpfCheckTakeClipByUri(row.uri), row.kind);
  }
  EXPECT_EQ(mpfCheckTakeClipByUri(nullptr), 0);
}

TEST_F(MpfEditTest, RelevantFilesSetAndClearElementBits) {
  _MpfMaterial *m = clip("./Clip/C0001.MXF", 1, META_FPS_25_P, 10);
  EXPECT_EQ(mpfSetMaterialRtMeta(m, "C0001R01.BIM"), META_OK);
  _MpfRelevantInfo *second = nullptr;
  ASSERT_EQ(mpfAppendRelevantInfo(m, &second), META_OK);
  // Type 4 is the BiM type that mpfSetMaterialRtMeta gave the first entry, so two entries now
  // stand behind one bit.
  mpfSetRelevantInfoType(second, 4);
  EXPECT_EQ(m->elements, MPF_ELM_RT);
  EXPECT_EQ(mpfDltRelevantInfo(m, 1), META_OK);
  EXPECT_EQ(m->elements, 0u);  // cleared although another BiM entry remains
  // Rebuilds the bits from the entries that are left. Code that deletes one of several entries
  // needs this call to get the bit back.
  EXPECT_EQ(mpfSetRelevantInfoElement(m), META_OK);
  EXPECT_EQ(m->elements, MPF_ELM_RT);
  EXPECT_EQ(mpfDltRelevantInfo(m, 5), META_INVALIDARG);
  EXPECT_EQ(mpfSetMaterialProxy(m, "S0001.MXF", nullptr), META_OK);
  EXPECT_EQ(m->elements, MPF_ELM_RT | MPF_ELM_PROXY);
  // No video type was passed, so the proxy received this one by default.
  EXPECT_EQ(mpfGetProxyVideoType(mpfGetProxy(m, 0), 0), META_VC_RV_PROXY);
}

TEST_F(MpfEditTest, SearchesCoverClipsThenTakes) {
  clip("./Clip/C0001.MXF", 1, META_FPS_25_P, 10);
  _MpfMaterial *take = nullptr;
  ASSERT_EQ(mpfAppendTakeMaterial(p_, &take), META_OK);
  mpfSetMaterialUri(take, "./Take/T0001.SMI");
  ASSERT_EQ(mpfAppendTakeMaterial(p_, &take), META_OK);
  mpfSetMaterialUri(take, "./Take/T0002.SMI");
  const std::vector<uint8_t> u = mpftest::umid(9);
  mpfSetMaterialUmid(take, u.data());
  int32_t index = -1;
  EXPECT_EQ(mpfSearchMaterialByUri(p_, "./Take/T0002.SMI", &index), take);
  // The index counts within the list where the material was found. The take is second among the
  // takes, and the clip before them is not counted.
  EXPECT_EQ(index, 1);
  EXPECT_EQ(mpfSearchMaterialByUmid(p_, u.data(), &index), take);
  EXPECT_EQ(mpfSearchMaterialByUri(p_, "./Take/T0009.SMI", &index), nullptr);
  // A failed search sets the index to 0, which is also a valid position, so test the returned
  // pointer and not the index.
  EXPECT_EQ(index, 0);
}

TEST_F(MpfEditTest, TakeSummaryAndOffset) {
  _MpfMaterial *c1 = clip("./Clip/C0001.MXF", 1, META_FPS_25_P, 100, 4);
  _MpfMaterial *c2 = clip("./Clip/C0002.MXF", 2, META_FPS_25_P, 50, 4);
  _MpfMaterial *take = nullptr;
  ASSERT_EQ(mpfAppendTakeMaterial(p_, &take), META_OK);
  mpfSetMaterialUri(take, "./Take/T0002.SMI");
  mpfSetMaterialDur(take, 400);
  const char *uris[] = {"./Take/T0001.SMI", "./Clip/C0001.MXF", "./Clip/C0002.MXF"};
  // The first component names another take and has no material behind it, so it adds nothing to
  // the sum below.
  _MpfMaterial *refs[] = {nullptr, c1, c2};
  for (int i = 0; i < 3; ++i) {
    _MpfComponent *c = nullptr;
    ASSERT_EQ(mpfAppendComponent(take, &c), META_OK);
    mpfSetComponentUri(c, uris[i]);
    c->material_ref = refs[i];
  }
  // The take's 400 frames less the 100 and 50 of its linked clips leave 250.
  EXPECT_EQ(mpfGetTakeClipOffset(take), 250u);
  _MpfMaterialInfo info;
  ASSERT_EQ(mpfGetMaterialInfo(take, &info), META_OK);
  EXPECT_EQ(info.offset, 250u);
  EXPECT_EQ(info.dur, 400u);
  EXPECT_EQ(info.ch, 0u);  // the take's own, unset
  EXPECT_EQ(info.fps[0], static_cast<uint32_t>(META_FPS_25_P));  // the first clip's
  EXPECT_EQ(info.virtual_take, META_BOOL_FALSE);

  ASSERT_EQ(mpfAppendVirtualTake(p_, c1), META_OK);
  // Index 1, because the real take appended earlier holds index 0.
  _MpfMaterial *vt = mpfGetTakeMaterial(p_, 1);
  ASSERT_EQ(mpfGetMaterialInfo(vt, &info), META_OK);
  EXPECT_EQ(info.virtual_take, META_BOOL_TRUE);
  // The summary borrows the clip's text and makes no copy, so it must not free it or outlive the
  // clip.
  EXPECT_EQ(info.uri, c1->uri);
  EXPECT_EQ(info.component_uri, nullptr);
}

TEST_F(MpfEditTest, EditListSummaryChecksItsItems) {
  _MpfMaterial *a = clip("./Clip/C0001.MXF", 1, META_FPS_59_94_I, 100);
  _MpfMaterial *b = clip("./Clip/C0002.MXF", 2, META_FPS_59_94_I, 100, 4, META_VC_MPEG2HD35_1440_1080_MPHL);
  _MpfMaterial *e = editList();
  ASSERT_EQ(mpfAddSubClip(e, a, 0, 4), META_OK);
  ASSERT_EQ(mpfAddSubClip(e, b, 1, 4), META_OK);
  EXPECT_EQ(mpfGetMaterialDur(e), 200u);
  // The items have 2 and 4 channels, and the edit list takes the larger number.
  EXPECT_EQ(mpfGetMaterialCh(e), 4u);
  EXPECT_EQ(mpfGetEditItemBeginFrame(mpfGetEditItem(e, 1)), 100u);
  _MpfMaterialInfo info;
  ASSERT_EQ(mpfGetMaterialInfo(e, &info), META_OK);
  // The codecs are gathered from the items in their order.
  EXPECT_EQ(info.video_type[0], static_cast<uint32_t>(META_VC_MPEG2HD50_1920_1080_422PHL));
  EXPECT_EQ(info.video_type[1], static_cast<uint32_t>(META_VC_MPEG2HD35_1440_1080_MPHL));
  EXPECT_EQ(info.dur, 200u);

  // A second rate in the edit list that no item has.
  e->fps[1] = META_FPS_29_97_P;
  EXPECT_EQ(mpfGetEditMaterialInfo(e, &info), META_FAIL);
  EXPECT_TRUE(reported("editlist's fps is not exist in all edititem's fps."));
}

// An edit list may name an edit list as an item's material; one that reaches itself is refused.
TEST_F(MpfEditTest, EditListNamingItselfIsRefused) {
  _MpfMaterial *a = clip("./Clip/C0001.MXF", 1, META_FPS_59_94_I, 100);
  _MpfMaterial *e = editList();
  ASSERT_EQ(mpfAddSubClip(e, a, 0, 4), META_OK);
  // Adding the list to itself succeeds. The loop is found later, by the calls that walk the items.
  ASSERT_EQ(mpfAddSubClip(e, e, 1, 4), META_OK);
  _MpfMaterialInfo info;
  EXPECT_EQ(mpfGetMaterialInfo(e, &info), META_FAIL);
  EXPECT_EQ(mpfGetEditMaterialInfo(e, &info), META_FAIL);
  EXPECT_EQ(mpfCheckCutEdit(e), META_BOOL_FALSE);
  // 0 is also the answer for an item whose codec can't be read, so it doesn't prove that the
  // codecs match.
  EXPECT_EQ(mpfIsVideoCodecMixed(mpfGetEditItem(e, 0), mpfGetEditItem(e, 1)), 0);
  EXPECT_EQ(mpfDltSubClip(e, 1), META_OK);
  // The summary works again once the looping item is gone, so the refusal leaves no lasting mark.
  EXPECT_EQ(mpfGetMaterialInfo(e, &info), META_OK);

  // Two edit lists naming each other.
  _MpfMaterial *f = editList("./Edit/E0002E01.SMI");
  ASSERT_EQ(mpfAddSubClip(f, a, 0, 4), META_OK);
  ASSERT_EQ(mpfAddSubClip(f, e, 1, 4), META_OK);
  // f already names e, so this item closes a loop over two lists.
  ASSERT_EQ(mpfAddSubClip(e, f, 1, 4), META_OK);
  EXPECT_EQ(mpfGetMaterialInfo(f, &info), META_FAIL);
  EXPECT_EQ(mpfDltSubClip(e, 1), META_OK);
  EXPECT_EQ(mpfGetMaterialInfo(f, &info), META_OK);
}

TEST_F(MpfEditTest, SummaryWrittenBack) {
  _MpfMaterial *src = clip("./Clip/C0001.MXF", 1, META_FPS_50_P, 100, 4);
  src->offset = 8;
  // Comes after the offset is set, because the state depends on the offset being even.
  mpfSetMaterialIsFramePair(src);
  mpfSetMaterialRtMeta(src, "C0001R01.BIM");
  _MpfMaterialInfo info;
  ASSERT_EQ(mpfGetMaterialInfo(src, &info), META_OK);
  // The 8 stored frames read as 4 pairs in the summary.
  EXPECT_EQ(info.offset, 4u);

  _MpfMaterial *dst = nullptr;
  ASSERT_EQ(mpfAppendMaterial(p_, &dst), META_OK);
  ASSERT_EQ(mpfSetMaterialInfoToMaterial(dst, &info), META_OK);
  EXPECT_STREQ(mpfGetMaterialUri(dst), "./Clip/C0001.MXF");
  EXPECT_EQ(dst->kind, MPF_KIND_CLIP);
  EXPECT_EQ(mpfGetMaterialIsFramePair(dst), 2);
  // The summary's 4 pairs are turned back into 8 frames, which works only because the pair state
  // is taken over too.
  EXPECT_EQ(dst->offset, 8);
  EXPECT_EQ(dst->dur, 0);  // not taken over
  EXPECT_STREQ(mpfGetRelevantInfoUri(mpfDtctRelevantInfoByType(dst, 4)), "C0001R01.BIM");
  EXPECT_EQ(mpfGetMaterialCh(dst), 4u);
}

}  // namespace
