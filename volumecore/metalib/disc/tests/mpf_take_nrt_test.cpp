// The NRT model of a take from its clips, and the disc meta key frame against a media profile.
#include <cstring>
#include <string>
#include <vector>

#include "disc/dmt.h"
#include "disc/mpf.h"
#include "disc_fixture.h"
#include "nrt/nrt_edit.h"
#include "nrt/nrt_meta.h"
#include "nrt/nrt_tc_calc.h"

namespace {

// The log hook takes no user argument, so it finds the running test's message list through this
// pointer. SetUp points it at messages_ and TearDown sets it back to null, after which a late
// message is dropped.
std::vector<std::string> *takeMessages = nullptr;

// Keeps just the message text and ignores the numbers and the other string, since the tests
// compare texts.
int takeErrLog(const char *message, unsigned long, unsigned long, unsigned long, const char *, int) {
  if (takeMessages) takeMessages->push_back(message);
  return 0;
}

// The fixture keeps one profile per test and builds takes in it from small helpers. Materials live
// in the profile's list, while the NRT models are owned by models_: a material's relevant info
// merely points at its model. The log hook is global, so it is installed in SetUp and must be
// removed again in TearDown.
class MpfTakeTest : public disctest::DiscArenaTest {
 protected:
  void SetUp() override {
    DiscArenaTest::SetUp();
    takeMessages = &messages_;
    metacSetErrLogWriteFunc(takeErrLog);
    ASSERT_EQ(mpfAllocateMediaProfile(&profile_), 0);
  }
  void TearDown() override {
    // The profile goes first, while the models its relevant infos point to still exist. The models
    // follow, and the base class comes last, once what the test built has been released.
    mpfFreeMediaProfile(profile_);
    for (_NrtMeta *nrt : models_) nrtFreeNrtMeta(nrt);
    metacSetErrLogWriteFunc(nullptr);
    takeMessages = nullptr;
    DiscArenaTest::TearDown();
  }
  // Compares whole texts, not parts, at any position in the list, so one call may log several
  // messages.
  bool logged(const std::string &text) const {
    for (const std::string &m : messages_) {
      if (m == text) return true;
    }
    return false;
  }
  // A model of duration frames whose LTC table starts at the packed time code start (base 30).
  _NrtMeta *model(uint32_t duration, uint32_t start) {
    _NrtMeta *nrt = nullptr;
    EXPECT_EQ(nrtAllocNrtMeta(&nrt), 0);
    nrt->duration = duration;
    nrt->ltc_table.tcfps = 30;
    nrt->ltc_table.half_step = 1;
    nrt->ltc_table.pair_codable = 2;
    EXPECT_EQ(nrtSetNrtLtcChg(nrt, duration, start, 30), 0);
    // Registering the model here is what gets it freed; a test must not free it as well.
    models_.push_back(nrt);
    return nrt;
  }
  // Appends to the profile's general material list, whatever the kind. The seed is the last UMID
  // byte, so materials need different seeds where a look-up by UMID must tell them apart. With a
  // null nrt the material gets no relevant info at all, which is how the tests build a take or
  // clip without a model.
  _MpfMaterial *material(int32_t kind, int32_t dur, _NrtMeta *nrt, uint8_t umidSeed) {
    _MpfMaterial *m = nullptr;
    EXPECT_EQ(mpfAllocateMaterial(&profile_->material, metaLLGetSize(&profile_->material), &m), 0);
    m->kind = kind;
    m->dur = dur;
    m->umid[0] = 0x06;
    m->umid[31] = umidSeed;
    if (nrt) {
      _MpfRelevantInfo *info = nullptr;
      EXPECT_EQ(mpfAllocateRelevantInfo(&m->relevant_info, 0, &info), 0);
      info->type = 3;
      info->nrt_meta = nrt;
    }
    return m;
  }
  // Appends the component and links it both to its take and to the material it stands for. An
  // ASSERT needs a function returning void and leaves just this helper; model and material return
  // pointers and therefore use EXPECT.
  void component(_MpfMaterial *take, int32_t kind, _MpfMaterial *target) {
    _MpfComponent *c = nullptr;
    ASSERT_EQ(mpfAllocateComponent(&take->component, metaLLGetSize(&take->component), &c), 0);
    c->kind = kind;
    c->parent_material = take;
    c->material_ref = target;
  }
  _MpfMediaProfile *profile_ = nullptr;
  std::vector<_NrtMeta *> models_;
  std::vector<std::string> messages_;
};

// Flattens the linked list of changes in list order, so that one comparison checks both the frame
// numbers and their order.
std::vector<uint32_t> ltcFrames(const _NrtMeta *nrt) {
  std::vector<uint32_t> frames;
  for (const _NrtLtcChange *e = nrt->ltc_table.ltc; e; e = e->next) frames.push_back(e->frameCount);
  return frames;
}

// The clips have 100, 200 and 50 frames, which together make the 350 frames of the take. Timecode
// and device must come from the clips; title, status and key frame from the take's own model; the
// UMID from the argument.
TEST_F(MpfTakeTest, TakeOfThreeClips) {
  _NrtMeta *own = model(350, 0x00000000);
  ASSERT_EQ(nrtSetClipTitle(own, "Whole take"), 0);
  own->target_material.status = 2;
  ASSERT_EQ(nrtSetKeyFrame(own, 120), 0);
  // The device sits on the last clip alone, so finding it in the result shows that the search goes
  // past clips without one.
  _NrtMeta *third = model(50, 0x03000000);
  ASSERT_EQ(nrtAllocDevice(third), 0);
  std::strcpy(third->device->name, "third");
  _MpfMaterial *take = material(2, 350, own, 9);
  component(take, 1, material(1, 100, model(100, 0x01000000), 1));
  _NrtMeta *second = model(200, 0x02000000);
  // A when table of odd changes makes the joined one odd: it is dropped.
  ASSERT_EQ(nrtAllocChgTable(&second->umid_when, NRT_CHG_WHEN), 0);
  second->umid_when->pair_codable = 1;
  component(take, 1, material(1, 200, second, 2));
  // Component and material kind 3 count as a clip here too: without these 50 frames the duration
  // would be 300.
  component(take, 3, material(3, 50, third, 3));
  uint8_t umid[32] = {0x06, 0x0A, 0x2B, 0x34};
  umid[31] = 0x77;
  _NrtMeta *nrt = nullptr;
  ASSERT_EQ(mpfCreateTakeToClipNrtMeta(take, umid, nullptr, 0, &nrt), 0);
  ASSERT_NE(nrt, nullptr);
  // The caller owns the created model, so it joins those that TearDown frees.
  models_.push_back(nrt);
  EXPECT_EQ(nrt->duration, 350u);
  // Two entries per clip, its first and its last frame, moved by the length of the clips before
  // it: the second clip starts at 100 and ends at 100 + 200 - 1 = 299.
  EXPECT_EQ(ltcFrames(nrt), (std::vector<uint32_t>{0, 99, 100, 299, 300, 349}));
  // The third entry is the first frame of the second clip. Its code is that clip's start, not one
  // counted on from the take's own model, which starts at 0.
  EXPECT_EQ(nrt->ltc_table.ltc->next->next->tc, 0x02000000u);
  EXPECT_EQ(nrt->umid_when, nullptr);
  ASSERT_NE(nrt->device, nullptr);
  EXPECT_STREQ(nrt->device->name, "third");
  ASSERT_NE(nrt->title, nullptr);
  EXPECT_STREQ(nrt->title->usascii, "Whole take");
  EXPECT_EQ(nrt->target_material.status, 2);
  EXPECT_EQ(std::memcmp(nrt->target_material.umidRef, umid, 32), 0);
  ASSERT_NE(nrt->keyframe, nullptr);
  // No take precedes the clips, so the key frame stays at 120 without a shift.
  EXPECT_EQ(*nrt->keyframe, 120u);
}

TEST_F(MpfTakeTest, ClipsAfterAPrecedingTakeShiftTheKeyFrame) {
  struct Case {
    uint32_t keyFrame;
    bool kept;
    uint32_t shifted;
  };
  // The preceding take fills frames 0 to 199 and the clips 200 to 499. Frame 250 becomes 250 - 200
  // = 50, 150 lies before the clips, and 500 would become 300, one past the last of the 300 joined
  // frames.
  for (const Case &c : {Case{250, true, 50}, Case{150, false, 0}, Case{500, false, 0}}) {
    // With 600 frames even key frame 500 lies inside the take's own model, so it is the range of
    // the clips that drops it.
    _NrtMeta *own = model(600, 0);
    ASSERT_EQ(nrtSetKeyFrame(own, c.keyFrame), 0);
    _MpfMaterial *take = material(2, 500, own, 9);
    // A preceding take needs no model: its length of 200 is enough for the shift.
    component(take, 2, material(2, 200, nullptr, 8));
    component(take, 1, material(1, 100, model(100, 0x01000000), 1));
    component(take, 1, material(1, 200, model(200, 0x02000000), 2));
    _NrtMeta *nrt = nullptr;
    ASSERT_EQ(mpfCreateTakeToClipNrtMeta(take, nullptr, nullptr, 0, &nrt), 0) << c.keyFrame;
    models_.push_back(nrt);
    EXPECT_EQ(nrt->duration, 300u);
    EXPECT_EQ(nrt->keyframe != nullptr, c.kept) << c.keyFrame;
    if (nrt->keyframe) {
      EXPECT_EQ(*nrt->keyframe, c.shifted);
    }
  }
}

TEST_F(MpfTakeTest, Failures) {
  _NrtMeta *nrt = reinterpret_cast<_NrtMeta *>(&messages_);  // must come back null
  // Clip, other, clip: the run of clips breaks before the last component.
  _MpfMaterial *broken = material(2, 300, model(300, 0), 9);
  component(broken, 1, material(1, 100, model(100, 0x01000000), 1));
  component(broken, 2, material(2, 100, nullptr, 8));
  component(broken, 1, material(1, 100, model(100, 0x02000000), 2));
  EXPECT_EQ(mpfCreateTakeToClipNrtMeta(broken, nullptr, nullptr, 0, &nrt), META_FAIL);
  EXPECT_EQ(nrt, nullptr);
  // One failure logs two texts, the cause and the message of the step that gave up; both must be
  // there.
  EXPECT_TRUE(logged("reference to take exists without first/last."));
  EXPECT_TRUE(logged("get take to clip nrt failed."));

  struct Case {
    const char *name;
    _MpfMaterial *take;
    int32_t result;
    const char *message;
  };
  _MpfMaterial *noOwn = material(2, 100, nullptr, 10);
  component(noOwn, 1, material(1, 100, model(100, 0), 11));
  _MpfMaterial *noClips = material(2, 100, model(100, 0), 12);
  component(noClips, 2, material(2, 100, nullptr, 13));
  _MpfMaterial *noComponents = material(2, 100, model(100, 0), 14);
  // A virtual take has no model of its own and depends on the model of its single clip. The two
  // virtual cases break one condition each.
  _MpfMaterial *virtualWithout = material(5, 100, nullptr, 15);
  component(virtualWithout, 1, material(1, 100, nullptr, 16));
  _MpfMaterial *virtualOfTwo = material(5, 100, nullptr, 17);
  component(virtualOfTwo, 1, material(1, 100, model(100, 0), 18));
  component(virtualOfTwo, 1, material(1, 100, model(100, 0), 19));
  const Case cases[] = {
      {"a clip", material(1, 100, model(100, 0), 20), META_INVALIDARG, "invalid arg take."},
      {"no model of its own", noOwn, META_FAIL, "all needed NRT Meta is not exist."},
      {"no clip component", noClips, META_FAIL, "no clip nrt meta."},
      {"no component", noComponents, META_FAIL, "take has no component."},
      {"virtual take of a clip without model", virtualWithout, META_FAIL, "clip's nrt_meta is not exist."},
      {"virtual take of two components", virtualOfTwo, META_INVALIDARG, "virtual_take may not be virtual."},
  };
  for (const Case &c : cases) {
    // Old messages would let a case pass on the text of an earlier one, and the previous call has
    // left nrt null, so both are set up anew.
    messages_.clear();
    nrt = reinterpret_cast<_NrtMeta *>(&messages_);
    EXPECT_EQ(mpfCreateTakeToClipNrtMeta(c.take, nullptr, nullptr, 0, &nrt), c.result) << c.name;
    EXPECT_EQ(nrt, nullptr) << c.name;
    EXPECT_TRUE(logged(c.message)) << c.name;
  }
  EXPECT_EQ(mpfCreateTakeToClipNrtMeta(nullptr, nullptr, nullptr, 0, &nrt), META_INVALIDARG);
  // The take lacks a model too, which alone would give META_FAIL; the missing result pointer
  // decides first.
  EXPECT_EQ(mpfCreateTakeToClipNrtMeta(noOwn, nullptr, nullptr, 0, nullptr), META_INVALIDARG);
}

// A virtual take with one clip gets a copy of the clip's model, into which the new UMID and the
// update time are written.
TEST_F(MpfTakeTest, VirtualTakeCopiesItsClip) {
  _NrtMeta *clipModel = model(100, 0x01000000);
  ASSERT_EQ(nrtSetClipTitle(clipModel, "Clip"), 0);
  _MpfMaterial *take = material(5, 100, nullptr, 30);
  component(take, 1, material(1, 100, clipModel, 31));
  uint8_t umid[32] = {0x06};
  umid[31] = 0x55;
  struct tm date {};
  // tm_year counts from 1900, so 124 is 2024, and the month left at 0 is January. The 540 passed
  // below is the zone in minutes, 540 / 60 = 9 hours, hence +09:00.
  date.tm_year = 124;
  date.tm_mday = 1;
  _NrtMeta *nrt = nullptr;
  ASSERT_EQ(mpfCreateTakeToClipNrtMeta(take, umid, &date, 540, &nrt), 0);
  models_.push_back(nrt);
  EXPECT_NE(nrt, clipModel);
  EXPECT_EQ(nrt->duration, 100u);
  EXPECT_STREQ(nrt->title->usascii, "Clip");
  EXPECT_EQ(std::memcmp(nrt->target_material.umidRef, umid, 32), 0);
  EXPECT_STREQ(nrt->nrt_last_update.value, "2024-01-01T00:00:00+09:00");
  // The clip's model still has 0 where the copy has 0x55, so the UMID went into the copy alone.
  EXPECT_EQ(clipModel->target_material.umidRef[31], 0);
}

// The key frame against the clips of a media profile.
TEST_F(MpfTakeTest, KeyFrameAgainstTheProfile) {
  _MpfMaterial *clip = material(1, 1000, nullptr, 1);
  clip->fps[0] = META_FPS_59_94_P;
  _MpfMaterial *interlaced = material(1, 1000, nullptr, 2);
  interlaced->fps[0] = META_FPS_50_I;
  _MpfMaterial *take = material(2, 1000, nullptr, 3);
  _DmtDiscMeta *meta = nullptr;
  ASSERT_EQ(dmtAllocateDiscMeta(&meta), 0);
  // Replaces the key frame before each use, because processing may delete it or rewrite its count.
  // A null target leaves the UMID as allocated, so that it names no material.
  auto keyFrame = [&](const _MpfMaterial *target, uint32_t count) {
    dmtFreeDiscKeyFrame(meta);
    ASSERT_EQ(dmtAllocDiscKeyFrame(meta), 0);
    if (target) std::memcpy(meta->disc_key_frame->umid, target->umid, 32);
    meta->disc_key_frame->frame_count = count;
  };
  struct Case {
    const char *name;
    const _MpfMaterial *target;
    uint32_t count;
    int32_t result;
    uint32_t stored;
    int32_t framePair;
  };
  // At 59.94p the count is kept in pairs: 300 / 2 = 150 with frame_pair 2, while 301 has no whole
  // pair and is deleted. At 50i 301 stays as it is. A clip of 1000 frames ends at 999, so 1000 is
  // outside.
  const Case cases[] = {
      {"59.94p, even", clip, 300, 0, 150, 2},
      {"59.94p, odd", clip, 301, DMT_KEYFRAME_DELETED, 0, 0},
      {"beyond the clip", clip, 1000, DMT_KEYFRAME_DELETED, 0, 0},
      {"50i", interlaced, 301, 0, 301, 1},
      {"a take", take, 10, DMT_KEYFRAME_DELETED, 0, 0},
  };
  for (const Case &c : cases) {
    keyFrame(c.target, c.count);
    EXPECT_EQ(dmtParseDiscMetaPostProcessWithMediaProfile(meta, profile_), c.result) << c.name;
    ASSERT_EQ(meta->disc_key_frame != nullptr, c.result == 0) << c.name;
    if (!meta->disc_key_frame) continue;
    EXPECT_EQ(meta->disc_key_frame->frame_count, c.stored) << c.name;
    EXPECT_EQ(meta->disc_key_frame->frame_pair, c.framePair) << c.name;
  }
  // Stored as 150 in frame pairs, written as 300.
  keyFrame(clip, 300);
  ASSERT_EQ(dmtParseDiscMetaPostProcessWithMediaProfile(meta, profile_), 0);
  // The first call has no buffer and just returns the length. The buffer gets one byte more for
  // the closing zero, and the second call must return the same length.
  const int n = DiscmetaSerialize(meta, nullptr, 0, 0, 2, nullptr, 200, 200);
  std::string text(static_cast<size_t>(n) + 1, '\0');
  ASSERT_EQ(DiscmetaSerialize(meta, text.data(), n + 1, 0, 2, nullptr, 200, 200), n);
  EXPECT_NE(text.find("frameCount=\"300\""), std::string::npos) << text;

  // The look-up: by UMID only; a clip number, a uri or nothing cannot name a material.
  _MpfMaterial *found = nullptr;
  // The target is the second material of the profile, so returning the first one would fail.
  keyFrame(interlaced, 1);
  EXPECT_EQ(dmtGetKeyFrameClipWithMediaProfile(meta, profile_, &found), 0);
  EXPECT_EQ(found, interlaced);
  keyFrame(nullptr, 1);
  EXPECT_EQ(dmtGetKeyFrameClipWithMediaProfile(meta, profile_, &found), META_FAIL);
  meta->disc_key_frame->clip_id = 1;
  EXPECT_EQ(dmtGetKeyFrameClipWithMediaProfile(meta, profile_, &found), -30102);
  // The clip number is cleared so that the uri is the sole reference left, which has its own
  // result.
  meta->disc_key_frame->clip_id = 0;
  meta->disc_key_frame->uri = static_cast<char *>(xmlMemAlloc(2));
  std::strcpy(meta->disc_key_frame->uri, "u");
  EXPECT_EQ(dmtGetKeyFrameClipWithMediaProfile(meta, profile_, &found), META_EQUIP_LMT);
  // Deleting is reported once. After it there is no key frame, so the look-up gives -30102 and
  // processing again finds nothing to do and returns 0.
  EXPECT_EQ(dmtParseDiscMetaPostProcessWithMediaProfile(meta, profile_), DMT_KEYFRAME_DELETED);
  EXPECT_EQ(dmtGetKeyFrameClipWithMediaProfile(meta, profile_, &found), -30102);
  EXPECT_EQ(dmtParseDiscMetaPostProcessWithMediaProfile(meta, profile_), 0);
  EXPECT_EQ(dmtGetKeyFrameClipWithMediaProfile(nullptr, profile_, &found), META_INVALIDARG);
  EXPECT_EQ(dmtParseDiscMetaPostProcessWithMediaProfile(meta, nullptr), META_INVALIDARG);
  dmtFreeDiscMeta(meta);
}

}  // namespace
