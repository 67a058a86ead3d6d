// Media profile editing interface: header values, material and sub-record lists, the typed
// accessors and the frame-pair state.
#include "disc/mpf.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "metalib/meta_time.h"
#include "metalib/xml_memutils.h"
#include "metalib/xmllib_debuglog.h"
#include "metaxml/meta_namespace.h"
#include "mpf_edit_util.h"
#include "nrt/nrt_meta.h"

using namespace mpfedit;

namespace {

// Unit name that editLog and the direct dbgLog call pass along, so messages from here can be told
// apart by unit and line.
constexpr const char *kMpfEditUnit = "mpf_wrapper";
// These limits count characters without the terminator. kNameMax, kTitleMax and kSystemKindMax are
// upper bounds, kSystemIdLen and kVersionLen are exact lengths, and kMediaIdLen is the point where
// a longer media id is cut instead of rejected.
constexpr int32_t kNameMax = 63;
constexpr int32_t kTitleMax = 63;
constexpr int32_t kSystemIdLen = 16;
constexpr int32_t kSystemKindMax = 63;
constexpr int32_t kVersionLen = 4;
constexpr int32_t kMediaIdLen = 32;

// Callers with fewer than two numbers to report pass 0 for the rest. Result codes are logged
// negated, as in -static_cast<int64_t>(r), so they keep that sign convention across the log calls
// here.
void editLog(const char *text, int64_t o0, int64_t o1, int line) { errLog(text, o0, o1, 0, kMpfEditUnit, line); }

// The line comes in as a parameter because __LINE__ used in here would give this helper's own line
// for every caller.
_MetaResult invalidArg(int line) {
  editLog("invalid arg.", 0, 0, line);
  return META_INVALIDARG;
}

// Records with a duration-presence flag.
template <class R>
constexpr bool kHasDurSet = !std::is_same<R, _MpfMaterial>::value;

// Type number and type text are written by one mpfSetFileType call, so they stay in step. Both
// ends of the range are accepted: 0 and kFileTypeMax pass, -1 and kFileTypeMax + 1 fail with the
// record untouched.
template <class R>
_MetaResult setFileType(R *r, int32_t type) {
  if (!r || type < 0 || type > kFileTypeMax) return META_INVALIDARG;
  return mpfSetFileType(&r->type, r->type_str, type);
}

// Counting doubles as validation: kUnset marks a list that is not accepted, and it has to be ruled
// out before copyList uses the number as a length. A rejected list leaves the record's old rates
// in place.
template <class R>
_MetaResult setFps(R *r, const _MetaFps *fps) {
  if (!r) return META_INVALIDARG;
  const uint32_t count = mpfGetFpsNum(fps);
  if (count == kUnset) return META_INVALIDARG;
  copyList(r->fps, MPF_MAX_FPS, fps, count);
  return META_OK;
}

// The bound is the capacity of the array, not the number of entries in use, so an unused slot
// gives whatever it holds. A negative index or one equal to size gives 0: with size 4, index 3
// reads the last slot and index 4 returns 0.
template <class T>
uint32_t entryAt(const T *list, int size, int32_t index) {
  return index >= 0 && index < size ? static_cast<uint32_t>(list[index]) : 0;
}

// The duration is converted with the record's frame_pair as it is now, and getDur converts back
// with the state at read time. A later change of frame_pair does not rewrite dur, so settle the
// pair state before storing durations that must read back unchanged.
template <class R>
_MetaResult setDur(R *r, uint32_t dur) {
  if (!r) return META_INVALIDARG;
  r->dur = static_cast<int32_t>(fromPairScale(r->frame_pair, dur));
  // Materials have no presence flag, so this line is compiled out for them. For the other records
  // it is what separates a duration of 0 that was set from one that was never set.
  if constexpr (kHasDurSet<R>) r->dur_set = META_BOOL_TRUE;
  return META_OK;
}

// For flagged records a stored dur counts only while dur_set is META_BOOL_TRUE; otherwise the
// result is 0 whatever the field holds. A material returns its converted dur without such a test.
template <class R>
uint32_t getDur(const R *r) {
  if (!r) return 0;
  if constexpr (kHasDurSet<R>) {
    if (r->dur_set != META_BOOL_TRUE) return 0;
  }
  return toPairScale(r->frame_pair, static_cast<uint32_t>(r->dur));
}

// Works like setDur but has no presence flag, so an offset of 0 and one never set cannot be told
// apart. The stored value, not the converted one, is what evaluatePair later tests for being even.
template <class R>
_MetaResult setOffset(R *r, uint32_t offset) {
  if (!r) return META_INVALIDARG;
  r->offset = static_cast<int32_t>(fromPairScale(r->frame_pair, offset));
  return META_OK;
}

// Applies the current frame_pair to the stored offset, so the same field can read differently once
// evaluatePair has changed the state.
template <class R>
uint32_t getOffset(const R *r) {
  return r ? toPairScale(r->frame_pair, static_cast<uint32_t>(r->offset)) : 0;
}

// The accessors pass a null field together with a null r, so r must be checked before field is
// touched. As in setFps, the count validates the list against max first, and a refused list
// changes nothing.
template <class R, class T>
_MetaResult setTypeList(R *r, T *field, int size, const T *list, int max) {
  if (!r || !list) return META_INVALIDARG;
  const uint32_t count = listCount(list, size, max);
  if (count == kUnset) return META_INVALIDARG;
  copyList(field, size, list, count);
  return META_OK;
}

// Frame-pair state of a component, proxy or relevant information from its own fps list and offset.
template <class R>
_MetaResult evaluatePair(R *r, const char *illegal, const char *null_text, bool keepWhenNoFps) {
  // The null case is logged here as well as returned, because mpfSetMaterialIsFramePair hands over
  // list entries without checking them itself.
  if (!r) {
    editLog(null_text, 0, 0, __LINE__);
    return META_INVALIDARG;
  }
  // An empty or invalid rate list is not an error. With keepWhenNoFps, used for materials, the
  // earlier state survives; the other records fall back to kFramePairNone.
  const uint32_t count = mpfGetFpsNum(r->fps);
  if (count == 0 || count == kUnset) {
    if (!keepWhenNoFps) r->frame_pair = kFramePairNone;
    return META_OK;
  }
  // Only the first rate decides; later entries in the list have no influence on the pair state.
  if (!isPairFps(r->fps[0])) {
    r->frame_pair = kFramePairNone;
    return META_OK;
  }
  // A pair rate needs an even stored offset, so that the record starts on a pair boundary. Offset
  // 4 has its low bit clear and gives kFramePairOn; offset 5 has it set and falls through to
  // kFramePairIllegal with a warning.
  if ((static_cast<uint32_t>(r->offset) & 1u) == 0) {
    r->frame_pair = kFramePairOn;
    return META_OK;
  }
  // The illegal state is stored as well as reported, so it stays visible through the IsFramePair
  // getters after the warning has been returned.
  r->frame_pair = kFramePairIllegal;
  editLog(illegal, r->fps[0], r->offset, __LINE__);
  return META_WARNING;
}

// A zero-filled block of size bytes holding the first length bytes of text; null when the pool
// has no room.
char *zeroedCopy(const char *text, size_t length, size_t size) {
  auto *block = static_cast<char *>(xmlMemAlloc(size));
  if (!block) return nullptr;
  std::memset(block, 0, size);
  std::memcpy(block, text, length);
  return block;
}

// A media kind as the setters store it: 1 to 4, anything else 0.
int32_t storedMediaKind(int32_t media_kind) { return media_kind >= 1 && media_kind <= 4 ? media_kind : 0; }

// Media id (a 33-byte block), media kind and media name of a component, proxy or relevant
// information.
template <class R>
_MetaResult setMediaInfo(R *r, const char *media_id, int32_t media_kind, const char *media_name) {
  if (!r) return invalidArg(__LINE__);
  // A missing name counts as length 0 and passes the limit; it ends up as a null media_name. An
  // empty string also passes but is stored as a one-byte block, so the two remain distinct.
  const size_t nameLength = media_name ? std::strlen(media_name) : 0;
  if (nameLength > static_cast<size_t>(kNameMax)) {
    editLog("invalid arg.", static_cast<int64_t>(nameLength), kNameMax, __LINE__);
    return META_INVALIDARG;
  }
  // The new values are made before the old ones go, so a failure leaves the record as it was.
  char *id = nullptr;
  // strnlen stops at 32, so a 40-character id is stored as its first 32 characters, and the 33rd
  // byte of the zeroed block ends the string. A shorter id is padded with zeros.
  if (media_id && !(id = zeroedCopy(media_id, strnlen(media_id, kMediaIdLen), kMediaIdLen + 1))) {
    editLog("alloc media_id err.", 0, 0, __LINE__);
    return META_OUTOFMEMORY;
  }
  char *name = nullptr;
  if (media_name && !(name = zeroedCopy(media_name, nameLength, nameLength + 1))) {
    // The id block is not yet attached to the record, so it has to be released here or nothing
    // would own it.
    if (id) xmlMemFree(id);
    editLog("alloc media_name err.", 0, 0, __LINE__);
    return META_OUTOFMEMORY;
  }
  // Both copies exist by now, so the old blocks can go even if the caller passed this record's own
  // id or name as the source. The record owns the new blocks from here on.
  if (r->media_id) xmlMemFree(r->media_id);
  r->media_id = id;
  r->media_kind = storedMediaKind(media_kind);
  if (r->media_name) xmlMemFree(r->media_name);
  r->media_name = name;
  return META_OK;
}

// A null record gives 5, which lies outside the 0 to 4 that storedMediaKind produces, so a caller
// can tell a missing record from a kind that is unset.
template <class R>
int32_t mediaKindOf(const R *r) {
  return r ? r->media_kind : 5;
}

// Material lists of a profile: the list and its counter.
struct MpfMaterialList {
  _MetaLinkedList *list;
  int32_t *counter;
};

// These three functions tie each list to its own counter. They serve as template arguments, so an
// add or delete names the pair once and cannot combine the list of one kind with the counter of
// another.
MpfMaterialList clipList(_MpfMediaProfile *p) { return {&p->material, &p->clip_num}; }
MpfMaterialList takeList(_MpfMediaProfile *p) { return {&p->take_material, &p->take_num}; }
MpfMaterialList editList(_MpfMediaProfile *p) { return {&p->edit_material, &p->edit_num}; }

template <MpfMaterialList (*Pick)(_MpfMediaProfile *)>
_MetaResult addMaterialTo(_MpfMediaProfile *p, int32_t index, _MpfMaterial **out, bool count) {
  // A null profile also clears *out, so the caller is not left with an old pointer after the
  // failure.
  if (!p) {
    if (out) *out = nullptr;
    return META_INVALIDARG;
  }
  const MpfMaterialList l = Pick(p);
  const _MetaResult r = mpfAllocateMaterial(l.list, index, out);
  // Only a successful allocation may move the counter, and only when the caller asked for it
  // through count.
  if (r == META_OK && count) ++*l.counter;
  return r;
}

// The counter is lowered only after mpfFreeMaterial reports success, so a refused index leaves it
// alone.
template <MpfMaterialList (*Pick)(_MpfMediaProfile *)>
_MetaResult dltMaterialFrom(_MpfMediaProfile *p, int32_t index) {
  if (!p) return META_INVALIDARG;
  const MpfMaterialList l = Pick(p);
  const _MetaResult r = mpfFreeMaterial(l.list, index);
  if (r == META_OK) --*l.counter;
  return r;
}

// Types without an element bit map to 0, which makes the result usable without a check: OR-ing 0
// into elements, or masking with ~0, changes nothing.
uint64_t elementBitOfType(int32_t type) {
  switch (type) {
    case kFileTypeXml: return MPF_ELM_NRT;
    case kFileTypeBim: return MPF_ELM_RT;
    case kFileTypePpn: return MPF_ELM_PPN;
    default: return 0;
  }
}

// The first relevant information of the type, appended with that type when there is none.
_MetaResult relevantOfType(_MpfMaterial *m, int32_t type, _MpfRelevantInfo **out) {
  *out = mpfDtctRelevantInfoByType(m, type);
  // An existing record is reused as it stands, with its URI and metadata, so calling a setter
  // again updates it and adds no second record of the type.
  if (*out) return META_OK;
  const _MetaResult r = mpfAppendRelevantInfo(m, out);
  if (r != META_OK) {
    editLog("append rel err.", -static_cast<int64_t>(r), 0, __LINE__);
    return r;
  }
  // The new record must get its type before anyone searches again, because
  // mpfDtctRelevantInfoByType would not find it and the next call would append another.
  return setFileType(*out, type);
}

// Finds or creates the record, then sets the URI, then marks the element. A null uri keeps the URI
// already there and still marks the element. When the URI is refused the bit is not set, though a
// record appended on the way stays in the list.
_MetaResult setRelevantFile(_MpfMaterial *m, int32_t type, const char *uri) {
  if (!m) {
    editLog("param err.", 0, 0, __LINE__);
    return META_INVALIDARG;
  }
  _MpfRelevantInfo *info = nullptr;
  _MetaResult r = relevantOfType(m, type, &info);
  if (r != META_OK) return r;
  if (uri && (r = mpfSetRelevantInfoUri(info, uri)) != META_OK) {
    editLog("set rel uri err.", -static_cast<int64_t>(r), 0, __LINE__);
    return r;
  }
  m->elements |= elementBitOfType(type);
  return META_OK;
}

}  // namespace

extern "C" {

// ---- text fields and lists ----

// A rejected or unallocatable text leaves the field as it was.
_MetaResult mpfSetString(char **field, const char *text, uint32_t max) {
  if (!field) return META_INVALIDARG;
  char *block = nullptr;
  if (text) {
    // The limit excludes the terminator and is inclusive: with max 63, a text of 63 characters is
    // stored in a 64-byte block and one of 64 is refused.
    const size_t length = std::strlen(text);
    if (length > max) {
      editLog("invalid src_str len.", static_cast<int64_t>(length), max, __LINE__);
      return META_INVALIDARG;
    }
    if (!(block = zeroedCopy(text, length, length + 1))) {
      editLog("alloc err.", 0, 0, __LINE__);
      return META_OUTOFMEMORY;
    }
  }
  // The old block is freed only after the copy is made, so text may be the field's own current
  // string. A null text arrives here with a null block, which clears the field.
  if (*field) xmlMemFree(*field);
  *field = block;
  return META_OK;
}

// Returns the number of rates in use, or kUnset when the list is not accepted. Callers must test
// for kUnset before treating the result as a length.
uint32_t mpfGetFpsNum(const _MetaFps *fps) { return listCount(fps, MPF_MAX_FPS, kFpsMax); }

_MetaResult mpfAppendFps(_MetaFps *fps_list, _MetaFps fps) {
  if (!fps_list) return META_INVALIDARG;
  // appendUnique failing is reported as a full list, and the capacity is logged for both numbers.
  // The rate itself is not range-checked here, unlike in setFps.
  if (appendUnique(fps_list, MPF_MAX_FPS, fps) == META_OK) return META_OK;
  editLog("fps list full.", MPF_MAX_FPS, MPF_MAX_FPS, __LINE__);
  return META_FAIL;
}

_MetaResult mpfAppendVideoType(_MetaVideoCodec *video_list, _MetaVideoCodec video_type) {
  if (!video_list) return META_INVALIDARG;
  if (appendUnique(video_list, MPF_MAX_VIDEO_TYPE, video_type) == META_OK) return META_OK;
  editLog("video codec list full.", MPF_MAX_VIDEO_TYPE, MPF_MAX_VIDEO_TYPE, __LINE__);
  return META_FAIL;
}

// Takes a list, where the rate and video versions take a single value. Reading stops at the first
// code below 2 or after MPF_MAX_AUDIO_TYPE entries, so a source of 2, 5, 0, 7 offers 2 and 5 and
// never reaches 7.
_MetaResult mpfAppendAudioType(_MetaAudioCodec *audio_list, const _MetaAudioCodec *source) {
  if (!audio_list || !source) return META_INVALIDARG;
  for (int i = 0; i < MPF_MAX_AUDIO_TYPE && source[i] >= 2; ++i) {
    // Codes appended before the failing one stay in the list; there is no rollback.
    if (appendUnique(audio_list, MPF_MAX_AUDIO_TYPE, source[i]) != META_OK) {
      editLog("audio codec list full.", MPF_MAX_AUDIO_TYPE, MPF_MAX_AUDIO_TYPE, __LINE__);
      return META_FAIL;
    }
  }
  return META_OK;
}

// ---- profile and header ----

_MetaResult mpfSetCreatedAt(_MpfMediaProfile *profile, const struct tm *date, int32_t zone_minutes) {
  if (!profile) {
    editLog("invalid arg.", 0, 0, __LINE__);
    return META_FAIL;
  }
  // Starts zeroed, so the copy below has defined bytes even if writing the time fails. Without a
  // date the library's default time text is used and zone_minutes is ignored.
  _MetaDateTime text{};
  const _MetaResult r = date ? metaWriteDateTime(&text, date, zone_minutes) : metaWriteDefaultDateTime(&text);
  std::memset(profile->created_at, 0, sizeof profile->created_at);
  // Copies one byte less than the smaller of the two arrays. Together with the memset before it,
  // this keeps a zero at the end of created_at. The copy happens for a failed write too, and r
  // carries that failure to the caller.
  std::memcpy(profile->created_at, text.value, std::min(sizeof text.value, sizeof profile->created_at) - 1);
  return r;
}

// Allocates first, then fills in the creation time and the version. Failures after the allocation
// return without freeing anything, so the caller still holds the profile in *out and has to
// dispose of it.
_MetaResult mpfCreateMediaProfile(_MpfMediaProfile **out, const struct tm *date, int32_t zone_minutes,
                                  const char *version) {
  if (!out) {
    editLog("invalid arg.", 0, 0, __LINE__);
    return META_FAIL;
  }
  _MetaResult r = mpfAllocateMediaProfile(out);
  if (r != META_OK) {
    editLog("alloc err.", -static_cast<int64_t>(r), 0, __LINE__);
    return r;
  }
  if ((r = mpfSetCreatedAt(*out, date, zone_minutes)) != META_OK) {
    editLog("set createdAt err.", -static_cast<int64_t>(r), 0, __LINE__);
    return r;
  }
  if ((r = mpfSetVersion(*out, version)) != META_OK) {
    editLog("set version err.", -static_cast<int64_t>(r), 0, __LINE__);
    return r;
  }
  return META_OK;
}

// The stored text is parsed on each call; the profile keeps no separate broken-down time.
_MetaResult mpfGetCreatedAt(const _MpfMediaProfile *profile, struct tm *date, char *zone) {
  if (!profile) return invalidArg(__LINE__);
  return metaGetDateTime(date, zone, profile->created_at);
}

_MetaResult mpfSetVersion(_MpfMediaProfile *profile, const char *version) {
  if (!profile) return invalidArg(__LINE__);
  // A null version selects "2.00". An empty string does not: its length is 0 and it is refused
  // like any other text that is not four characters long, such as "2.1".
  const char *text = version ? version : "2.00";
  const size_t length = std::strlen(text);
  if (length != static_cast<size_t>(kVersionLen)) {
    editLog("illegal ver len.", static_cast<int64_t>(length), kVersionLen, __LINE__);
    return META_INVALIDARG;
  }
  std::memset(profile->version, 0, sizeof profile->version);
  std::memcpy(profile->version, text, kVersionLen);
  // The number is derived from the same text that was just stored. Any other code that changes
  // version directly must update version_num too, or the two will disagree.
  profile->version_num = metaGetCurrentPrsVer(text, 0, kVersionLen);
  return META_OK;
}

const char *mpfGetVersion(const _MpfMediaProfile *profile) { return profile ? profile->version : nullptr; }

_MetaResult mpfSetBaseUri(_MpfMediaProfile *profile, const char *uri) {
  if (!profile) return invalidArg(__LINE__);
  return mpfSetString(&profile->base_uri, uri, kUriMax);
}
// The pointer refers to the profile's own block, which mpfSetBaseUri frees on the next successful
// call, so copy the text if it must outlive that.
const char *mpfGetBaseUri(const _MpfMediaProfile *profile) { return profile ? profile->base_uri : nullptr; }

_MetaResult mpfSetSystemInfo(_MpfMediaProfile *profile, const char *system_id, const char *system_kind) {
  if (!profile) return invalidArg(__LINE__);
  const size_t idLength = system_id ? std::strlen(system_id) : 0;
  // A given id must have exactly 16 characters, so an empty string is refused, whereas null is
  // accepted and clears the stored id.
  if (system_id && idLength != static_cast<size_t>(kSystemIdLen)) {
    editLog("illegal system_id len.", static_cast<int64_t>(idLength), kSystemIdLen, __LINE__);
    return META_INVALIDARG;
  }
  const size_t kindLength = system_kind ? std::strlen(system_kind) : 0;
  if (kindLength > static_cast<size_t>(kSystemKindMax)) {
    editLog("illegal system_kind len.", static_cast<int64_t>(kindLength), kSystemKindMax, __LINE__);
    return META_INVALIDARG;
  }
  // Both texts have passed their checks before either field is cleared, so a bad system_kind
  // cannot wipe a good system_id. Clearing first also removes the tail of a longer earlier text.
  std::memset(profile->system_id, 0, sizeof profile->system_id);
  std::memset(profile->system_kind, 0, sizeof profile->system_kind);
  if (system_id) std::memcpy(profile->system_id, system_id, idLength);
  if (system_kind) std::memcpy(profile->system_kind, system_kind, kindLength);
  return META_OK;
}
// Both getters point into the profile itself, so a later mpfSetSystemInfo changes the text under a
// caller that kept the pointer.
const char *mpfGetSystemId(const _MpfMediaProfile *profile) { return profile ? profile->system_id : nullptr; }
const char *mpfGetSystemKind(const _MpfMediaProfile *profile) { return profile ? profile->system_kind : nullptr; }

_MetaResult mpfSetAttached(_MpfMediaProfile *profile, const char *media_id, _MpfMediaKind media_kind,
                           const char *media_name) {
  if (!profile) return invalidArg(__LINE__);
  const size_t nameLength = media_name ? std::strlen(media_name) : 0;
  if (nameLength > static_cast<size_t>(kNameMax)) {
    editLog("invalid arg.", static_cast<int64_t>(nameLength), kNameMax, __LINE__);
    return META_INVALIDARG;
  }
  // The name is made before anything changes, so a failure leaves the profile as it was.
  char *name = nullptr;
  if (media_name && !(name = zeroedCopy(media_name, nameLength, nameLength + 1))) {
    editLog("alloc media_name err.", 0, 0, __LINE__);
    return META_OUTOFMEMORY;
  }
  // The attached record is created on first use and reused afterwards. If that fails, the name
  // copy still belongs to this function and is released before returning.
  if (!profile->attached) {
    const _MetaResult r = mpfAllocateAttached(&profile->attached);
    if (r != META_OK) {
      if (name) xmlMemFree(name);
      editLog("alloc attached err.", -static_cast<int64_t>(r), 0, __LINE__);
      return r;
    }
  }
  _MpfAttached *a = profile->attached;
  std::memset(a->media_id, 0, sizeof a->media_id);
  // A media id over 32 characters is cut here, while an overlong name was refused above. A null id
  // leaves the cleared field empty.
  if (media_id) std::memcpy(a->media_id, media_id, strnlen(media_id, kMediaIdLen));
  a->media_kind = storedMediaKind(media_kind);
  // The former name is freed only once its replacement exists, so passing the name that
  // mpfGetAttachedMediaName returned works.
  if (a->media_name) xmlMemFree(a->media_name);
  a->media_name = name;
  return META_OK;
}
const char *mpfGetAttachedMediaId(const _MpfMediaProfile *profile) {
  return profile && profile->attached ? profile->attached->media_id : nullptr;
}
// Returns 5 both for a null profile and for one without an attached record, matching mediaKindOf;
// 0 means the record exists but has no recognised kind.
_MpfMediaKind mpfGetAttachedMediaKind(const _MpfMediaProfile *profile) {
  return profile && profile->attached ? profile->attached->media_kind : 5;
}
const char *mpfGetAttachedMediaName(const _MpfMediaProfile *profile) {
  return profile && profile->attached ? profile->attached->media_name : nullptr;
}

// ---- material lists ----

#define MPF_DEFINE_MATERIAL_LIST(Word, field, Pick)                                                  \
  _MetaResult mpfAdd##Word(_MpfMediaProfile *p, int32_t index, _MpfMaterial **out) {               \
    return addMaterialTo<Pick>(p, index, out, true);                                                 \
  }                                                                                                  \
  _MetaResult mpfDlt##Word(_MpfMediaProfile *p, int32_t index) { return dltMaterialFrom<Pick>(p, index); } \
  int32_t mpfGet##Word##Num(_MpfMediaProfile *p) { return p ? listSize(&p->field) : 0; }            \
  _MpfMaterial *mpfGet##Word(_MpfMediaProfile *p, int32_t index) {                                  \
    return p ? listAt<_MpfMaterial>(&p->field, index) : nullptr;                                     \
  }
// Each use generates the add, delete, count and lookup functions for one list. The Num functions
// measure the list itself and do not read the stored counter.
MPF_DEFINE_MATERIAL_LIST(Material, material, clipList)
MPF_DEFINE_MATERIAL_LIST(TakeMaterial, take_material, takeList)
MPF_DEFINE_MATERIAL_LIST(EditMaterial, edit_material, editList)
#undef MPF_DEFINE_MATERIAL_LIST

_MetaResult mpfAppendMaterial(_MpfMediaProfile *p, _MpfMaterial **out) {
  // The current length serves as the insertion index: with three materials the new one gets index
  // 3. A null profile measures as 0 and is then refused in addMaterialTo, which also clears *out.
  return addMaterialTo<clipList>(p, mpfGetMaterialNum(p), out, false);
}
_MetaResult mpfAppendTakeMaterial(_MpfMediaProfile *p, _MpfMaterial **out) {
  return addMaterialTo<takeList>(p, mpfGetTakeMaterialNum(p), out, false);
}
_MetaResult mpfAppendEditMaterial(_MpfMediaProfile *p, _MpfMaterial **out) {
  const _MetaResult r = addMaterialTo<editList>(p, mpfGetEditMaterialNum(p), out, false);
  // Edit materials receive their file type at once, unlike the other two lists, where the caller
  // sets it. The result is dropped because the constant is the only input besides the new record.
  if (r == META_OK) (void)setFileType(*out, kFileTypeRvEdl);
  return r;
}

// ---- sub-record lists ----

_MetaResult mpfAddComponent(_MpfMaterial *m, int32_t index, _MpfComponent **out) {
  const _MetaResult r = addChild(m, &_MpfMaterial::component, index, out, mpfAllocateComponent);
  // The link back to the material is what mpfGetComponentParentMaterial returns, so it is set here
  // for insertions at any index; mpfAppendComponent gets it by going through this function.
  if (r == META_OK) (*out)->parent_material = m;
  return r;
}
_MetaResult mpfAppendComponent(_MpfMaterial *m, _MpfComponent **out) {
  return mpfAddComponent(m, m ? listSize(&m->component) : 0, out);
}
_MetaResult mpfDltComponent(_MpfMaterial *m, int32_t index) {
  return m ? mpfFreeComponent(&m->component, index) : META_INVALIDARG;
}
int32_t mpfGetComponentNum(_MpfMaterial *m) { return m ? listSize(&m->component) : 0; }
_MpfComponent *mpfGetComponent(_MpfMaterial *m, int32_t index) {
  return m ? listAt<_MpfComponent>(&m->component, index) : nullptr;
}

_MetaResult mpfAddProxy(_MpfMaterial *m, int32_t index, _MpfProxy **out) {
  return addChild(m, &_MpfMaterial::proxy, index, out, mpfAllocateProxy);
}
_MetaResult mpfAppendProxy(_MpfMaterial *m, _MpfProxy **out) {
  return mpfAddProxy(m, m ? listSize(&m->proxy) : 0, out);
}
_MetaResult mpfDltProxy(_MpfMaterial *m, int32_t index) {
  if (!m) return META_INVALIDARG;
  const _MetaResult r = mpfFreeProxy(&m->proxy, index);
  if (r == META_OK) m->elements &= ~static_cast<uint64_t>(MPF_ELM_PROXY);
  return r;
}
int32_t mpfGetProxyNum(_MpfMaterial *m) { return m ? listSize(&m->proxy) : 0; }
_MpfProxy *mpfGetProxy(_MpfMaterial *m, int32_t index) { return m ? listAt<_MpfProxy>(&m->proxy, index) : nullptr; }

_MetaResult mpfAddRelevantInfo(_MpfMaterial *m, int32_t index, _MpfRelevantInfo **out) {
  return addChild(m, &_MpfMaterial::relevant_info, index, out, mpfAllocateRelevantInfo);
}
_MetaResult mpfAppendRelevantInfo(_MpfMaterial *m, _MpfRelevantInfo **out) {
  return mpfAddRelevantInfo(m, m ? listSize(&m->relevant_info) : 0, out);
}
_MetaResult mpfDltRelevantInfo(_MpfMaterial *m, int32_t index) {
  if (!m) return META_INVALIDARG;
  const _MpfRelevantInfo *info = listAt<_MpfRelevantInfo>(&m->relevant_info, index);
  if (!info) return META_INVALIDARG;
  // The bit is worked out before the delete because info points at the record about to be freed
  // and must not be read afterwards.
  const uint64_t bit = elementBitOfType(info->type);
  const _MetaResult r = mpfFreeRelevantInfo(&m->relevant_info, index);
  if (r == META_OK) m->elements &= ~bit;
  return r;
}
int32_t mpfGetRelevantInfoNum(_MpfMaterial *m) { return m ? listSize(&m->relevant_info) : 0; }
_MpfRelevantInfo *mpfGetRelevantInfo(_MpfMaterial *m, int32_t index) {
  return m ? listAt<_MpfRelevantInfo>(&m->relevant_info, index) : nullptr;
}
_MpfRelevantInfo *mpfDtctRelevantInfoByType(_MpfMaterial *m, _MpfFileType file_type) {
  if (!m) return nullptr;
  // Searches from the front, so the lowest index wins when several records share a type. The
  // setters that go through relevantOfType therefore work on that first record and leave later
  // ones alone.
  for (int32_t i = 0, n = listSize(&m->relevant_info); i < n; ++i) {
    _MpfRelevantInfo *info = listAt<_MpfRelevantInfo>(&m->relevant_info, i);
    if (info && info->type == file_type) return info;
  }
  return nullptr;
}

// ---- attribute accessors ----

#define MPF_DEFINE_COMMON_ACCESSORS(Word, Rec, ReportType, Kind)                                        \
  _MetaResult mpfSet##Word##Uri(Rec *r, const char *uri) {                                             \
    if (!r) return invalidArg(__LINE__);                                                               \
    const _MetaResult res = mpfSetString(&r->uri, uri, kUriMax);                                       \
    if (res == META_OK) Kind;                                                                          \
    return res;                                                                                        \
  }                                                                                                    \
  const char *mpfGet##Word##Uri(const Rec *r) { return r ? r->uri : nullptr; }                               \
  _MetaResult mpfSet##Word##Type(Rec *r, _MpfFileType type) {                                               \
    if (!r && (ReportType)) return invalidArg(__LINE__);                                               \
    return setFileType(r, type);                                                                       \
  }                                                                                                    \
  _MpfFileType mpfGet##Word##Type(const Rec *r) { return r ? r->type : 0; }                                 \
  _MetaResult mpfSet##Word##Fps(Rec *r, const _MetaFps *fps) { return setFps(r, fps); }                \
  uint32_t mpfGet##Word##FpsNum(const Rec *r) { return r ? mpfGetFpsNum(r->fps) : kUnset; }            \
  _MetaFps mpfGet##Word##Fps(const Rec *r, int32_t index) {                                           \
    return r ? static_cast<_MetaFps>(entryAt(r->fps, MPF_MAX_FPS, index)) : 0;                         \
  } \
  _MetaResult mpfSet##Word##Dur(Rec *r, uint32_t dur) { return setDur(r, dur); }                       \
  uint32_t mpfGet##Word##Dur(const Rec *r) { return getDur(r); }                                       \
  _MetaResult mpfSet##Word##Offset(Rec *r, uint32_t offset) { return setOffset(r, offset); }           \
  uint32_t mpfGet##Word##Offset(const Rec *r) { return getOffset(r); }                                 \
  int32_t mpfGet##Word##IsFramePair(const Rec *r) { return r ? r->frame_pair : 0; }

// Null handling differs by getter: the Num functions return kUnset, the others 0 or null. Channel
// numbers are stored as given and pass through chOf only when read. The Umid setter copies the
// full size of the field, so the caller's buffer must be at least that large, and the Umid getter
// hands out the record's own bytes for writing.
#define MPF_DEFINE_AV_ACCESSORS(Word, Rec)                                                              \
  _MetaResult mpfSet##Word##VideoType(Rec *r, const _MetaVideoCodec *list) {                          \
    return setTypeList(r, r ? r->video_type : nullptr, MPF_MAX_VIDEO_TYPE, list, kVideoTypeMax);      \
  }                                                                                                    \
  uint32_t mpfGet##Word##VideoTypeNum(const Rec *r) {                                                  \
    return r ? listCount(r->video_type, MPF_MAX_VIDEO_TYPE, kVideoTypeMax) : kUnset;                   \
  }                                                                                                    \
  _MetaVideoCodec mpfGet##Word##VideoType(const Rec *r, int32_t index) {                               \
    return r ? static_cast<_MetaVideoCodec>(entryAt(r->video_type, MPF_MAX_VIDEO_TYPE, index)) : 0;                                  \
  }                                                                                                    \
  _MetaResult mpfSet##Word##AudioType(Rec *r, const _MetaAudioCodec *list) {                          \
    return setTypeList(r, r ? r->audio_type : nullptr, MPF_MAX_AUDIO_TYPE, list, kAudioTypeMax);      \
  }                                                                                                    \
  uint32_t mpfGet##Word##AudioTypeNum(const Rec *r) {                                                  \
    return r ? listCount(r->audio_type, MPF_MAX_AUDIO_TYPE, kAudioTypeMax) : kUnset;                   \
  }                                                                                                    \
  _MetaAudioCodec mpfGet##Word##AudioType(const Rec *r, int32_t index) {                               \
    return r ? static_cast<_MetaAudioCodec>(entryAt(r->audio_type, MPF_MAX_AUDIO_TYPE, index)) : 0;                                  \
  }                                                                                                    \
  _MetaResult mpfSet##Word##Ch(Rec *r, uint32_t ch) {                                                  \
    if (!r) return META_INVALIDARG;                                                                    \
    r->ch = static_cast<int32_t>(ch);                                                                  \
    return META_OK;                                                                                    \
  }                                                                                                    \
  uint32_t mpfGet##Word##Ch(const Rec *r) { return r ? chOf(r->ch) : 0; }                              \
  _MetaResult mpfSet##Word##VideoCh(Rec *r, uint32_t ch) {                                             \
    if (!r) return META_INVALIDARG;                                                                    \
    r->video_ch = static_cast<int32_t>(ch);                                                            \
    return META_OK;                                                                                    \
  }                                                                                                    \
  uint32_t mpfGet##Word##VideoCh(const Rec *r) { return r ? chOf(r->video_ch) : 0; }                   \
  _MetaResult mpfSet##Word##AspectRatio(Rec *r, _MetaAspectRatio ratio) {                                      \
    if (!r) return META_INVALIDARG;                                                                    \
    r->aspect_ratio = ratio;                                            \
    return META_OK;                                                                                    \
  }                                                                                                    \
  _MetaAspectRatio mpfGet##Word##AspectRatio(const Rec *r) { return r ? r->aspect_ratio : 0; } \
  _MetaResult mpfSet##Word##Umid(Rec *r, const uint8_t *umid) {                                        \
    if (!r || !umid) return META_INVALIDARG;                                                           \
    std::memcpy(r->umid, umid, sizeof r->umid);                                                        \
    return META_OK;                                                                                    \
  }                                                                                                    \
  uint8_t *mpfGet##Word##Umid(Rec *r) { return r ? r->umid : nullptr; }

// The id and name getters return blocks owned by the record. setMediaInfo replaces both on each
// successful call, so pointers fetched earlier are dead after it.
#define MPF_DEFINE_MEDIA_ACCESSORS(Word, Rec)                                                           \
  _MetaResult mpfSet##Word##MediaInfo(Rec *r, const char *media_id, _MpfMediaKind media_kind,               \
                                      const char *media_name) {                                        \
    return setMediaInfo(r, media_id, media_kind, media_name);                                          \
  }                                                                                                    \
  const char *mpfGet##Word##MediaId(const Rec *r) { return r ? r->media_id : nullptr; }                      \
  _MpfMediaKind mpfGet##Word##MediaKind(const Rec *r) { return mediaKindOf(r); }                             \
  const char *mpfGet##Word##MediaName(const Rec *r) { return r ? r->media_name : nullptr; }

// The third argument decides whether a null record is logged by the Type setter; for materials it
// is only returned as an error. The fourth runs after a URI was stored successfully, so the kind
// of a material or component is reconsidered with the new URI in place. Since __LINE__ expands at
// the point of use, messages from these generated functions carry the line of the macro call.
MPF_DEFINE_COMMON_ACCESSORS(Material, _MpfMaterial, false, (void)mpfSetMaterialKind(r))
MPF_DEFINE_COMMON_ACCESSORS(Component, _MpfComponent, true, (void)mpfSetComponentKind(r))
MPF_DEFINE_COMMON_ACCESSORS(Proxy, _MpfProxy, true, (void)0)
MPF_DEFINE_COMMON_ACCESSORS(RelevantInfo, _MpfRelevantInfo, true, (void)0)
MPF_DEFINE_AV_ACCESSORS(Material, _MpfMaterial)
MPF_DEFINE_AV_ACCESSORS(Component, _MpfComponent)
MPF_DEFINE_AV_ACCESSORS(Proxy, _MpfProxy)
MPF_DEFINE_MEDIA_ACCESSORS(Component, _MpfComponent)
MPF_DEFINE_MEDIA_ACCESSORS(Proxy, _MpfProxy)
MPF_DEFINE_MEDIA_ACCESSORS(RelevantInfo, _MpfRelevantInfo)

_MetaResult mpfSetMaterialTitle(_MpfMaterial *m, const char *title) {
  if (!m) return META_INVALIDARG;
  return mpfSetString(&m->title, title, kTitleMax);
}
const char *mpfGetMaterialTitle(const _MpfMaterial *m) { return m ? m->title : nullptr; }

// Status 0 is stored as 1, and the adjusted value, not the argument, is copied into the metadata
// of the first XML record. Passing 0 therefore leaves both sides at 1. Without such a record or
// metadata only the material changes.
_MetaResult mpfSetMaterialStatus(_MpfMaterial *m, _MpfMStatus status) {
  if (!m) return META_INVALIDARG;
  m->status = status == 0 ? 1 : status;
  _MpfRelevantInfo *info = mpfDtctRelevantInfoByType(m, kFileTypeXml);
  if (info && info->nrt_meta) info->nrt_meta->target_material.status = m->status;
  return META_OK;
}
_MpfMStatus mpfGetMaterialStatus(const _MpfMaterial *m) { return m ? m->status : 0; }

// Stores the pointer as given: nothing is copied, an earlier pointer is not freed, and the status
// is not aligned. mpfSetMaterialNrtMeta is the route that also handles status and element bit.
_MetaResult mpfSetRelevantInfoNrtMeta(_MpfRelevantInfo *info, _NrtMeta *nrt) {
  if (!info) return META_INVALIDARG;
  info->nrt_meta = nrt;
  return META_OK;
}
_NrtMeta *mpfGetRelevantInfoNrtMeta(const _MpfRelevantInfo *info) { return info ? info->nrt_meta : nullptr; }
// Looks only at the first XML record. If that one has no metadata the result is null, even if a
// later XML record has some.
_NrtMeta *mpfGetMaterialNrtMeta(_MpfMaterial *m) {
  const _MpfRelevantInfo *info = mpfDtctRelevantInfoByType(m, kFileTypeXml);
  return info ? info->nrt_meta : nullptr;
}
_MpfComponent *mpfGetMaterialCmptRef(const _MpfMaterial *m) { return m ? m->cmpt_ref : nullptr; }
_MpfMaterial *mpfGetComponentMaterialRef(const _MpfComponent *c) { return c ? c->material_ref : nullptr; }
_MpfMaterial *mpfGetComponentParentMaterial(const _MpfComponent *c) { return c ? c->parent_material : nullptr; }

// ---- relevant files and proxy ----

_MetaResult mpfSetMaterialNrtMeta(_MpfMaterial *m, _NrtMeta *nrt, const char *uri) {
  if (!m) {
    editLog("param err.", 0, 0, __LINE__);
    return META_INVALIDARG;
  }
  _MpfRelevantInfo *info = nullptr;
  // Uses the first XML record or appends one, the same record that mpfSetMaterialStatus looks up
  // below.
  _MetaResult r = relevantOfType(m, kFileTypeXml, &info);
  if (r != META_OK) return r;
  if (nrt) {
    // The pointer must be stored before the status call, which reaches the metadata through this
    // record and writes the final status back into it.
    info->nrt_meta = nrt;
    const int32_t nrtStatus = nrt->target_material.status;
    // Logs a real disagreement only. An unset material status is skipped, and so is 1 against 0,
    // because 0 becomes 1 when stored. For example, 2 against 0 is logged, and both sides then end
    // up at 1: the metadata wins.
    if (m->status != 0 && m->status != nrtStatus && !(m->status == 1 && nrtStatus == 0)) {
      dbgLog("status between mpf and nrt is dif.", m->status, nrtStatus, 0, kMpfEditUnit, __LINE__);
    }
    (void)mpfSetMaterialStatus(m, nrtStatus);
  }
  // The metadata and status are already in place here, so a refused URI leaves those changes
  // standing but returns before the element bit is set.
  if (uri && (r = mpfSetRelevantInfoUri(info, uri)) != META_OK) {
    editLog("set rel uri err.", -static_cast<int64_t>(r), 0, __LINE__);
    return r;
  }
  m->elements |= MPF_ELM_NRT;
  return META_OK;
}

_MetaResult mpfSetMaterialRtMeta(_MpfMaterial *m, const char *uri) { return setRelevantFile(m, kFileTypeBim, uri); }
_MetaResult mpfSetMaterialPicturePointer(_MpfMaterial *m, const char *uri) {
  return setRelevantFile(m, kFileTypePpn, uri);
}

// Works on the proxy at index 0 and appends one only when the list is empty. A null uri or umid
// keeps the value already there. A refused URI returns before the umid, type, codecs and element
// bit are touched.
_MetaResult mpfSetMaterialProxy(_MpfMaterial *m, const char *uri, const uint8_t *umid) {
  if (!m) return META_INVALIDARG;
  _MpfProxy *proxy = mpfGetProxy(m, 0);
  if (!proxy) {
    const _MetaResult r = mpfAppendProxy(m, &proxy);
    if (r != META_OK) return r;
  }
  if (uri) {
    const _MetaResult r = mpfSetProxyUri(proxy, uri);
    if (r != META_OK) return r;
  }
  if (umid) std::memcpy(proxy->umid, umid, sizeof proxy->umid);
  (void)setFileType(proxy, 1);
  // Only the first slot of each codec list is replaced. These two values and file type 1 are
  // exactly what mpfSetProxyElement tests, so a change here has to be made there as well.
  proxy->video_type[0] = META_VC_RV_PROXY;
  proxy->audio_type[0] = kAudioTypeMax;
  m->elements |= MPF_ELM_PROXY;
  return META_OK;
}

// Derives the bits from the records in the list. It only adds bits, so one that was set without a
// matching record stays set.
_MetaResult mpfSetRelevantInfoElement(_MpfMaterial *m) {
  if (!m) return META_INVALIDARG;
  for (int32_t i = 0, n = listSize(&m->relevant_info); i < n; ++i) {
    const _MpfRelevantInfo *info = listAt<_MpfRelevantInfo>(&m->relevant_info, i);
    if (info) m->elements |= elementBitOfType(info->type);
  }
  return META_OK;
}

_MetaResult mpfSetProxyElement(_MpfMaterial *m) {
  if (!m) return META_INVALIDARG;
  for (int32_t i = 0, n = listSize(&m->proxy); i < n; ++i) {
    const _MpfProxy *p = listAt<_MpfProxy>(&m->proxy, i);
    // A proxy counts only when the type and both first codecs match what mpfSetProxyMaterial-style
    // setup stores; one with another video codec in slot 0 is passed over. As above, the bit is
    // only ever added.
    if (p && p->type == 1 && p->video_type[0] == META_VC_RV_PROXY && p->audio_type[0] == kAudioTypeMax) {
      m->elements |= MPF_ELM_PROXY;
    }
  }
  return META_OK;
}

// ---- frame pairs ----

_MetaResult mpfSetComponentIsFramePair(_MpfComponent *c) {
  return evaluatePair(c, "illegal 50p/60p component.", "component is NULL.", false);
}
_MetaResult mpfSetProxyIsFramePair(_MpfProxy *p) {
  return evaluatePair(p, "illegal 50p/60p proxy.", "proxy is NULL.", false);
}
_MetaResult mpfSetRelevantInfoIsFramePair(_MpfRelevantInfo *info) {
  return evaluatePair(info, "illegal 50p/60p relevantinfo.", "relevantinfo is NULL.", false);
}

// Evaluates the material and then its components, relevant information and proxies, each from its
// own rates and offset; no state is passed down from the material.
_MetaResult mpfSetMaterialIsFramePair(_MpfMaterial *m) {
  if (!m) return META_INVALIDARG;
  // The material keeps its earlier pair state when it has no rates, which is what the final true
  // asks for.
  bool warned = evaluatePair(m, "illegal 50p/60p material.", "material is NULL.", true) != META_OK;
  for (int32_t i = 0, n = listSize(&m->component); i < n; ++i) {
    // The |= form still calls the function after an earlier warning, so each record gets its
    // state. Rewriting it with || and the flag first would skip the rest. A null entry also counts
    // as a warning.
    warned |= mpfSetComponentIsFramePair(listAt<_MpfComponent>(&m->component, i)) != META_OK;
  }
  for (int32_t i = 0, n = listSize(&m->relevant_info); i < n; ++i) {
    warned |= mpfSetRelevantInfoIsFramePair(listAt<_MpfRelevantInfo>(&m->relevant_info, i)) != META_OK;
  }
  for (int32_t i = 0, n = listSize(&m->proxy); i < n; ++i) {
    warned |= mpfSetProxyIsFramePair(listAt<_MpfProxy>(&m->proxy, i)) != META_OK;
  }
  // The kind of failure is not kept: an illegal offset and a null list entry both come out as
  // META_WARNING.
  return warned ? META_WARNING : META_OK;
}

_MetaResult mpfSet720pFramePair(_MpfMediaProfile *profile) {
  if (!profile) return META_INVALIDARG;
  _MetaResult last = META_OK;
  // Goes through all three lists and does not stop at a failure, so one bad material does not keep
  // the others from being evaluated.
  for (_MetaLinkedList *list : {&profile->material, &profile->take_material, &profile->edit_material}) {
    for (int32_t i = 0, n = listSize(list); i < n; ++i) {
      const _MetaResult r = mpfSetMaterialIsFramePair(listAt<_MpfMaterial>(list, i));
      if (r == META_OK) continue;
      // Only failures in the clip list are logged here, with the index of the material; take and
      // edit materials show up through the return value alone.
      if (list == &profile->material) {
        editLog("mpfSetMaterialIsFramePair not return OK.", -static_cast<int64_t>(r), i, __LINE__);
      }
      // The most recent failure is kept and a later success does not reset it: results of OK,
      // warning, OK return the warning.
      last = r;
    }
  }
  return last;
}

}  // extern "C"
