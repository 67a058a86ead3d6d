// One non-real-time metadata model for a whole take, built from the models of its clips.
#include <metalib/meta_platform.h>
#include <metalib/xml_memutils.h>

#include <cstring>
#include <initializer_list>

#include "disc/mpf.h"
#include "nrt/nrt_copy.h"
#include "nrt/nrt_detect.h"
#include "nrt/nrt_edit.h"
#include "nrt/nrt_meta.h"

namespace {

// Builds one metadata model for a take and returns it through the caller's pointer. The entry
// point branches on the kind of take: a virtual take gets a copy of its single clip's model, while
// a real take goes to takeReal, which checks that the needed models exist, creates a new one and
// lets takeBuild fill it. takeBuild appends clip after clip, then copies settings from the last
// clip and lays the take's own values on top. That order matters, because the key frame is checked
// against the summed duration.
constexpr const char *kTakeUnit = "mpf_create_take_to_clip_nrt";

// Going through uint32_t stops sign extension where unsigned long has 64 bits: -1 is logged as
// 0xFFFFFFFF.
unsigned long takeWord(int32_t value) { return static_cast<unsigned long>(static_cast<uint32_t>(value)); }

// Returns the result it was given, so a caller can log and leave in one statement. The line comes
// from the caller because __LINE__ in here would name this function.
int32_t takeFail(const char *text, int32_t result, int line, unsigned long opt = 0) {
  (void)_metacErrWriteLog(text, opt, 0, 0, kTakeUnit, line);
  return result;
}

_NrtMeta *takeClipNrt(const _MpfComponent *component) {
  return component && component->material_ref ? mpfGetMaterialNrtMeta(component->material_ref) : nullptr;
}

// Virtual take: a copy of its one clip's model.
int32_t takeVirtual(_MpfMaterial *take, const unsigned char *umid, const struct tm *date, int32_t zone,
                    _NrtMeta **out) {
  const int32_t count = mpfGetComponentNum(take);
  if (count != 1) return takeFail("virtual_take may not be virtual.", META_INVALIDARG, __LINE__, takeWord(count));
  const _NrtMeta *clip = takeClipNrt(mpfGetComponent(take, 0));
  if (!clip) return takeFail("clip's nrt_meta is not exist.", META_FAIL, __LINE__);
  int32_t result = metaCpyNrt(out, clip);
  // A failed copy stays in *out for the caller to release.
  if (result != META_OK) return takeFail("copy clip NG.", result, __LINE__, takeWord(result));
  // umid must supply as many bytes as umidRef holds; a null umid keeps the value copied from the
  // clip.
  if (umid) std::memcpy((*out)->target_material.umidRef, umid, sizeof (*out)->target_material.umidRef);
  if (date) {
    // The copy has succeeded by now, so a failed date frees the model and clears *out, unlike a
    // failed copy above.
    result = nrtSetLastUpdate(&(*out)->nrt_last_update, date, zone);
    if (result != META_OK) {
      nrtFreeNrtMeta(*out);
      *out = nullptr;
      return result;
    }
  }
  return META_OK;
}

// Appends one clip's tables and duration to the take's model.
int32_t takeAppendClip(_NrtMeta *nrt, const _NrtMeta *clip) {
  struct Step {
    int32_t (*append)(_NrtMeta *, const _NrtMeta *);
    const char *failure;
  };
  static const Step kSteps[] = {
      {nrtAppendLtcChangeTable, "merge ltc table failed."},
      {nrtAppendUmidBasicChangeTable, "merge umid basic table failed."},
      {nrtAppendUmidWhenChangeTable, "merge umid when table failed."},
      {nrtAppendUmidWhereChangeTable, "merge umid where table failed."},
      {nrtAppendUmidWhoChangeTable, "merge umid who table failed."},
      {nrtAppendKlvPacketTable, nullptr},
  };
  for (const Step &step : kSteps) {
    const int32_t result = step.append(nrt, clip);
    if (result != META_OK) {
      if (step.failure) (void)takeFail(step.failure, result, __LINE__, takeWord(result));
      return result;
    }
  }
  // Added after the appends, so they run while duration still covers just the earlier clips: with
  // clips of 100 and 50, the second is appended at 100 and the sum becomes 150.
  nrt->duration += clip->duration;
  return META_OK;
}

// UMID tables not in stored form are dropped; without a stored basic table all four go.
void takePruneUmid(_NrtMeta *nrt) {
  // A missing basic table leaves this false, and the other three are then judged by their own
  // pair_codable.
  const bool dropAll = nrt->umid_basic && nrt->umid_basic->pair_codable != META_BOOL_TRUE;
  _NrtChgTable *tables[] = {nrt->umid_basic, nrt->umid_when, nrt->umid_where, nrt->umid_who};
  for (size_t i = 0; i < sizeof tables / sizeof tables[0]; ++i) {
    _NrtChgTable *table = tables[i];
    if (!table || (i == 0 && !dropAll)) continue;
    if (dropAll || table->pair_codable != META_BOOL_TRUE) (void)nrtFreeChgTable(nrt, table);
  }
}

// The take's own values onto the new model: status, creation date, key frame, texts.
int32_t takeOwnValues(_NrtMeta *nrt, const _NrtMeta *own, _MpfMaterial *take) {
  nrt->target_material.status = own->target_material.status;
  nrt->creation_date = own->creation_date;
  int32_t result = metaCpyKeyFrame(nrt, own);
  if (result != META_OK) return result;
  if (nrt->keyframe) {
    // The key frame moves onto the time line of the take's own clips.
    const uint32_t offset = mpfGetTakeClipOffset(take);
    const uint32_t frame = *nrt->keyframe;
    // The first test keeps the unsigned subtraction from wrapping. With offset 30 and duration
    // 100, frame 45 becomes 15, while 29 and 130 lie outside and the key frame is dropped.
    // duration must already be the full sum.
    if (frame < offset || frame - offset >= nrt->duration) {
      xmlMemFree(nrt->keyframe);
      nrt->keyframe = nullptr;
    } else {
      *nrt->keyframe = frame - offset;
    }
  }
  for (auto copy : {metaCpyCreator, metaCpyTitle, metaCpyDesc}) {
    result = copy(nrt, own);
    if (result != META_OK) return result;
  }
  return META_OK;
}

// Steps from the walk over the components on; the model is released by the caller on failure.
int32_t takeBuild(_NrtMeta *nrt, _MpfMaterial *take, const _NrtMeta *own, const unsigned char *umid,
                  const struct tm *date, int32_t zone) {
  const int32_t count = mpfGetComponentNum(take);
  const _NrtMeta *last = nullptr;
  int32_t stop = count;  // the first component after the run of clips
  for (int32_t i = 0; i < count; ++i) {
    _MpfComponent *component = mpfGetComponent(take, i);
    // Components before the first clip are passed over; the first non-clip after a clip ends the
    // run.
    if (mpfIsClipComponent(component) != META_BOOL_TRUE) {
      if (last) {
        stop = i;
        break;
      }
      continue;
    }
    const _NrtMeta *clip = takeClipNrt(component);
    if (!clip) return takeFail("invalid arg.", META_INVALIDARG, __LINE__);
    const int32_t result = takeAppendClip(nrt, clip);
    if (result != META_OK) return result;
    last = clip;
  }
  // At most one component may follow the run. For other, clip, clip, other, stop is 3 and count -
  // 1 is 3, which passes; for clip, other, clip, stop is 1 against 2 and the take fails.
  if (stop < count - 1) return takeFail("reference to take exists without first/last.", META_FAIL, __LINE__);
  if (!last) return takeFail("no clip nrt meta.", META_FAIL, __LINE__);
  nrtFixLtcChangeTable(nrt);
  takePruneUmid(nrt);
  for (auto copy : {metaCpyUbit, metaCpyVideo, metaCpyAudio, metaCpySubStream, metaCpyDevice, metaCpyLens,
                    metaCpyCamera, metaCpyRecordingMode}) {
    const int32_t result = copy(nrt, last);
    if (result != META_OK) return result;
  }
  int32_t result = takeOwnValues(nrt, own, take);
  if (result != META_OK) return result;
  if (umid) std::memcpy(nrt->target_material.umidRef, umid, sizeof nrt->target_material.umidRef);
  if (date) result = nrtSetModDate(nrt, date, zone);
  return result;
}

// Real take: the clips' models joined in component order.
int32_t takeReal(_MpfMaterial *take, const unsigned char *umid, const struct tm *date, int32_t zone,
                 _NrtMeta **out) {
  const _NrtMeta *own = mpfGetMaterialNrtMeta(take);
  bool complete = own != nullptr;
  const int32_t count = mpfGetComponentNum(take);
  // Checked before anything is allocated. Components that are not clips may lack a model.
  for (int32_t i = 0; complete && i < count; ++i) {
    _MpfComponent *component = mpfGetComponent(take, i);
    if (mpfIsClipComponent(component) == META_BOOL_TRUE && !takeClipNrt(component)) complete = false;
  }
  if (!complete) return takeFail("all needed NRT Meta is not exist.", META_FAIL, __LINE__);
  int32_t result = nrtCreateNrtMeta(out, 0, 0);
  if (result != META_OK) {
    (void)takeFail("alloc NRT Meta failed.", result, __LINE__, takeWord(result));
  } else if (count <= 0) {
    result = takeFail("take has no component.", META_FAIL, __LINE__);
  } else {
    result = takeBuild(*out, take, own, umid, date, zone);
  }
  // Shared exit for failed creation and failed building. It relies on the entry point having
  // nulled *out, in case creation stored nothing.
  if (result != META_OK && *out) {
    nrtFreeNrtMeta(*out);
    *out = nullptr;
  }
  return result;
}

}  // namespace

extern "C" _MetaResult mpfCreateTakeToClipNrtMeta(_MpfMaterial *take, const unsigned char *umid, const struct tm *date,
                                                  int32_t zoneMinutes, _NrtMeta **nrtOut) {
  // Cleared before the checks, so a rejected call can't leave an old pointer with the caller.
  if (nrtOut) *nrtOut = nullptr;
  if (mpfIsTakeMaterial(take) != META_BOOL_TRUE) return takeFail("invalid arg take.", META_INVALIDARG, __LINE__);
  if (!nrtOut) return takeFail("invalid arg.", META_INVALIDARG, __LINE__);
  if (mpfIsVirtualTakeMaterial(take) == META_BOOL_TRUE) {
    const int32_t result = takeVirtual(take, umid, date, zoneMinutes, nrtOut);
    if (result != META_OK) (void)takeFail("copy clip nrt failed.", result, __LINE__, takeWord(-result));
    return result;
  }
  const int32_t result = takeReal(take, umid, date, zoneMinutes, nrtOut);
  if (result != META_OK) (void)takeFail("get take to clip nrt failed.", result, __LINE__, takeWord(-result));
  return result;
}
