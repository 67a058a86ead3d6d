// Media profile editing interface: material kinds from URIs, summaries of clips, takes and edit
// lists, writing a summary back, searches and the offset of a take's own clips.
#include <cstring>
#include <initializer_list>

#include "disc/mpf.h"
#include "metalib/xmllib_debuglog.h"
#include "mpf_edit_util.h"

using namespace mpfedit;

namespace {

// Reads a material record into one flat summary by its kind, and applies such a summary to a
// material or component. summarize clears the summary and hands it to clipInfo, takeInfo or
// editInfo; a take borrows the format of its first clip, and an edit list sends its items through
// summarize again, so the two recurse. The MpfEditChain made by the public entry travels down that
// recursion as its shared state. The dispatch reads m->kind alone, so kinds must be set from the
// URIs beforehand. Strings and UMIDs in a summary point into the record, which must outlive it.
constexpr const char *kMpfInfoUnit = "mpf_wrapper";

struct MpfKindRow {
  int32_t kind;
  const char *prefix;
};

constexpr MpfKindRow mpf_takeclip_kind_list[] = {
    {MPF_KIND_CLIP, "./Clip/"},
    {MPF_KIND_TAKE, "./Take/"},
    {MPF_KIND_CLPR, "./CLPR/"},
    {MPF_KIND_TAKR, "./TAKR/"},
    {MPF_KIND_TAKE, "file:///Take/"},
    {MPF_KIND_TAKE, "file:///KQROOT/Take/"},
    {MPF_KIND_TAKR, "file:///HWKS/TAKR/"},
    {MPF_KIND_EDIT, "./Edit/"},
};
constexpr size_t kKindPrefixMax = 20;

void infoErr(const char *text, int64_t o0, int64_t o1, int line) { errLog(text, o0, o1, 0, kMpfInfoUnit, line); }
void infoDbg(const char *text, int64_t o0, int64_t o1, int64_t o2, int line) {
  dbgLog(text, o0, o1, o2, kMpfInfoUnit, line);
}

bool isClipKind(int32_t kind) { return kind == MPF_KIND_CLIP || kind == MPF_KIND_CLPR; }
// Includes virtual takes, which mpfIsTakeComponent leaves out.
bool isTakeKind(int32_t kind) {
  return kind == MPF_KIND_TAKE || kind == MPF_KIND_TAKR || kind == MPF_KIND_VIRTUAL_TAKE;
}
_MetaBool boolOf(bool value) { return value ? META_BOOL_TRUE : META_BOOL_FALSE; }

// Edit materials whose summary is in progress: an edit list may name another as an item's
// material, so the walk refuses one that reaches itself again and stops at the list maximum.
struct MpfEditChain {
  // Entries below depth are the edit lists being walked now, outermost first. The pointers are
  // borrowed.
  const _MpfMaterial *open[MPF_MAX_EDIT_MATERIAL];
  int depth;
};

// Declared ahead because summarize, editInfo and resolutionOf call one another in a circle.
_MetaResult summarize(_MpfMaterial *m, _MpfMaterialInfo *info, MpfEditChain *chain);
_MetaResult editInfo(_MpfMaterial *edit, _MpfMaterialInfo *info, MpfEditChain *chain);

// The returned text stays in the material's own record; null when no relevant file has that type.
const char *firstRelevantUri(_MpfMaterial *m, _MpfFileType type) {
  const _MpfRelevantInfo *r = mpfDtctRelevantInfoByType(m, type);
  return r ? r->uri : nullptr;
}

// Copies a well-formed list (unchanged otherwise).
template <class T>
void copyWellFormed(uint32_t *dst, int size, const T *src, int max) {
  // With max 30, {5, 0, 7} counts 1 and gives {5, 0, 0}, since an entry below 2 ends a list. {5,
  // 31} counts as kUnset and leaves dst as it was.
  const uint32_t count = listCount(src, size, max);
  if (count != kUnset) copyList(dst, size, src, count);
}

// A template because a clip's format may sit in the material itself or in its first component, and
// both records carry the same field names.
template <class R>
void takeFormat(_MpfMaterialInfo *info, const R *r) {
  info->type = static_cast<uint32_t>(r->type);
  copyWellFormed(info->video_type, MPF_MAX_VIDEO_TYPE, r->video_type, kVideoTypeMax);
  copyWellFormed(info->audio_type, MPF_MAX_AUDIO_TYPE, r->audio_type, kAudioTypeMax);
  // Unlike the codec lists, this writes just the counted entries and does not clear the rest, so
  // it relies on info->fps being zero beforehand.
  const uint32_t count = mpfGetFpsNum(r->fps);
  if (count != kUnset) {
    for (uint32_t i = 0; i < count; ++i) info->fps[i] = static_cast<uint32_t>(r->fps[i]);
  }
  // chOf turns a stored -1 into 0, so a reader of the summary sees no separate "unset" value.
  info->ch = chOf(r->ch);
  info->video_ch = chOf(r->video_ch);
  info->aspect_ratio = static_cast<uint32_t>(r->aspect_ratio);
}

// The relevant files, proxy, UMIDs and element bits of a clip or take.
void takeFiles(_MpfMaterialInfo *info, _MpfMaterial *m) {
  info->uri = m->uri;
  info->nrt_uri = firstRelevantUri(m, kFileTypeXml);
  info->rt_uri = firstRelevantUri(m, kFileTypeBim);
  info->ppn_uri = firstRelevantUri(m, kFileTypePpn);
  // Proxy 0 stands for the material; any further proxies do not reach the summary.
  _MpfProxy *proxy = mpfGetProxy(m, 0);
  info->proxy_uri = proxy ? proxy->uri : nullptr;
  info->umid = m->umid;
  info->proxy_umid = proxy ? proxy->umid : nullptr;
  info->elements = m->elements;
  info->nrt_meta = mpfGetMaterialNrtMeta(m);
  info->converted = m->converted;
  info->dur = mpfGetMaterialDur(m);
  info->ch = chOf(m->ch);
  info->video_ch = chOf(m->video_ch);
}

_MetaResult clipInfo(_MpfMaterial *m, _MpfMaterialInfo *info) {
  // Has to come before takeFormat: both write ch and video_ch, and the values of the component
  // must win over those of the material.
  takeFiles(info, m);
  info->offset = mpfGetMaterialOffset(m);
  if (mpfGetComponentNum(m) == 0) {
    takeFormat(info, m);
  } else if (const _MpfComponent *c = mpfGetComponent(m, 0)) {
    takeFormat(info, c);
    info->component_uri = c->uri;
  } else {
    // Components are counted but the first cannot be fetched: the format is reported as zero
    // instead of being taken from the material.
    info->type = info->ch = info->video_ch = info->aspect_ratio = 0;
  }
  info->virtual_take = META_BOOL_FALSE;
  return META_OK;
}

_MetaResult takeInfo(_MpfMaterial *take, _MpfMaterialInfo *info) {
  // The search ends at the first clip component, even if its material_ref is null; a later clip is
  // not tried, and the format fields then stay as they were.
  for (int32_t i = 0, n = mpfGetComponentNum(take); i < n; ++i) {
    const _MpfComponent *c = mpfGetComponent(take, i);
    if (c && isClipKind(c->kind)) {
      // Fills the whole summary from the clip. What takeFiles does not overwrite below, such as
      // type, codecs, fps and aspect ratio, is what the take inherits.
      if (c->material_ref) (void)clipInfo(c->material_ref, info);
      break;
    }
  }
  info->component_uri = nullptr;
  // A virtual take keeps the clip's URI, UMID, duration and offset; apart from the cleared
  // component_uri, the flag is the difference a caller sees.
  if (take->kind == MPF_KIND_VIRTUAL_TAKE) {
    info->virtual_take = META_BOOL_TRUE;
    return META_OK;
  }
  takeFiles(info, take);
  // Replaces the offset left by clipInfo, which belongs to the clip and not to the take.
  info->offset = mpfGetTakeClipOffset(take);
  info->virtual_take = META_BOOL_FALSE;
  return META_OK;
}

_MetaResult summarize(_MpfMaterial *m, _MpfMaterialInfo *info, MpfEditChain *chain) {
  if (!m || !info) return META_INVALIDARG;
  // editInfo appends codecs to the lists and takes the first non-zero type, so both must start
  // from zero. A material of unknown kind leaves this cleared summary behind with META_FAIL.
  std::memset(info, 0, sizeof *info);
  if (isClipKind(m->kind)) return clipInfo(m, info);
  if (isTakeKind(m->kind)) return takeInfo(m, info);
  if (m->kind == MPF_KIND_EDIT) return editInfo(m, info, chain);
  return META_FAIL;
}

// Resolution class of an item's material: -1 when it cannot be summarised.
int32_t resolutionOf(const _MpfEditItem *item, MpfEditChain *chain) {
  if (!item || !item->material) return -1;
  _MpfMaterialInfo sub;
  if (summarize(item->material, &sub, chain) != META_OK) return -1;
  // Uses the first codec and first rate of the summary. A result of 0 is treated by
  // videoCodecMixed as fitting any other class.
  return metaGetVideoResolution(static_cast<_MetaVideoCodec>(sub.video_type[0]), static_cast<_MetaFps>(sub.fps[0]));
}

// Answers 0 when either item cannot be summarised, 1 when they fit together and 2 when they are
// mixed. Classes 3 and 3, or 0 and 3, give 1; 3 and 4 give 2. Callers must compare with 1, as both
// other answers mean failure.
int32_t videoCodecMixed(const _MpfEditItem *a, const _MpfEditItem *b, MpfEditChain *chain) {
  const int32_t first = resolutionOf(a, chain);
  if (first < 0) return 0;
  const int32_t second = resolutionOf(b, chain);
  if (second < 0) return 0;
  if (first == 0 || second == 0 || first == second) return 1;
  infoDbg("video resolution are mixed.", first, second, 0, __LINE__);
  return 2;
}

bool inFpsList(const uint32_t *fps, uint32_t value) {
  // An entry below 2 ends the list, the same rule as in listCount, so a value of 0 or 1 is not
  // found.
  for (int i = 0; i < MPF_MAX_FPS && fps[i] >= 2; ++i) {
    if (fps[i] == value) return true;
  }
  return false;
}

_MetaResult editInfo(_MpfMaterial *edit, _MpfMaterialInfo *info, MpfEditChain *chain) {
  // The chain holds just the lists still open, so one edit list may appear twice side by side; it
  // is refused when it is reached from within itself.
  for (int i = 0; i < chain->depth; ++i) {
    if (chain->open[i] == edit) {
      infoDbg("editlist refers to itself.", i, 0, 0, __LINE__);
      return META_FAIL;
    }
  }
  // Also keeps the store into open[] below within its bounds.
  if (chain->depth >= MPF_MAX_EDIT_MATERIAL) {
    infoDbg("editlist nesting too deep.", chain->depth, 0, 0, __LINE__);
    return META_FAIL;
  }
  chain->open[chain->depth++] = edit;

  // A failed check is remembered here and the walk goes on, so the summary is still filled and
  // further mismatches are logged. An item that is null or cannot be summarised ends the walk
  // early.
  _MetaResult result = META_OK;
  for (int i = 0; i < MPF_MAX_FPS; ++i) info->fps[i] = static_cast<uint32_t>(edit->fps[i]);
  // The first rate is the reference the others are compared with; metaIsFpsMixed answers 1 for
  // rates that go together.
  for (int i = 1; i < MPF_MAX_FPS && info->fps[i] >= 2; ++i) {
    if (metaIsFpsMixed(edit->fps[0], edit->fps[i]) != 1) {
      infoDbg("editlist's fps are mixed.", edit->fps[0], edit->fps[i], i, __LINE__);
      result = META_FAIL;
    }
  }
  info->dur = mpfGetMaterialDur(edit);
  info->ch = chOf(edit->ch);
  info->video_ch = chOf(edit->video_ch);
  info->aspect_ratio = static_cast<uint32_t>(edit->aspect_ratio);
  info->uri = edit->uri;
  info->umid = edit->umid;
  info->elements = edit->elements;
  info->nrt_meta = mpfGetMaterialNrtMeta(edit);

  // seen[i] is set once an item runs at the list's rate i. With two listed rates and items that
  // use just the first, seen[1] stays false and the list fails at the end.
  bool seen[MPF_MAX_FPS] = {};
  // Without a listed rate, each item fails the rate check and the final search for unused rates is
  // skipped.
  const bool editFps = info->fps[0] >= 2;
  _MpfEditItem *first = nullptr;
  for (int32_t k = 0, n = mpfGetEditItemNum(edit); k < n; ++k) {
    _MpfEditItem *item = mpfGetEditItem(edit, k);
    if (!item) {
      infoDbg("edititem is NULL", k, 0, 0, __LINE__);
      result = META_FAIL;
      break;
    }
    if (k == 0) first = item;
    _MpfMaterialInfo sub;
    // Recurses for a nested edit list, with the same chain, so that a loop through several lists
    // is found.
    const bool summarized = item->material && summarize(item->material, &sub, chain) == META_OK;
    if (!summarized || !editFps || !inFpsList(info->fps, sub.fps[0])) {
      infoDbg("edititem's fps is not exist in the editlist's fps list.", k, 0, 0, __LINE__);
      result = META_FAIL;
    } else {
      for (int i = 0; i < MPF_MAX_FPS && info->fps[i] >= 2; ++i) {
        // The check above uses the summary's rate, while this mark uses the material's own first
        // rate. For a take the summary's rate comes from its clip, so both records must carry it.
        if (static_cast<int64_t>(info->fps[i]) == item->material->fps[0]) seen[i] = true;
      }
    }
    // Item 0 is the reference for the others, and it is summarised anew for each comparison. The
    // answer 0, for an item that cannot be summarised, fails here as well as 2.
    if (k > 0 && videoCodecMixed(first, item, chain) != 1) {
      infoDbg("editlist's video codecs are mixed.", k, 0, 0, __LINE__);
      result = META_FAIL;
    }
    if (!summarized) {
      // This early return has to pop the chain like the normal end; otherwise the list would look
      // open to later items.
      --chain->depth;
      return META_FAIL;
    }
    // The first non-zero type is kept. A different one later is logged but does not make the
    // result fail.
    if (info->type == 0) {
      info->type = sub.type;
    } else if (sub.type != 0 && sub.type != info->type) {
      infoDbg("edl subclip's types are mixed.", info->type, sub.type, 0, __LINE__);
    }
    // Takes the item's leading codec and skips it when already listed. A full list is logged and
    // leaves the result alone.
    if (sub.video_type[0] >= 2 && appendUnique(info->video_type, MPF_MAX_VIDEO_TYPE, sub.video_type[0]) != META_OK) {
      infoErr("video codec list full.", MPF_MAX_VIDEO_TYPE, MPF_MAX_VIDEO_TYPE, __LINE__);
    }
    for (int i = 0; i < MPF_MAX_AUDIO_TYPE && sub.audio_type[i] >= 2; ++i) {
      if (appendUnique(info->audio_type, MPF_MAX_AUDIO_TYPE, sub.audio_type[i]) != META_OK) {
        infoErr("audio codec list full.", MPF_MAX_AUDIO_TYPE, MPF_MAX_AUDIO_TYPE, __LINE__);
        break;
      }
    }
  }
  // The reverse of the check on the items: a rate that is listed must be used by at least one of
  // them.
  for (int i = 0; editFps && i < MPF_MAX_FPS && info->fps[i] >= 2; ++i) {
    if (!seen[i]) {
      infoDbg("editlist's fps is not exist in all edititem's fps.", info->fps[i], 0, 0, __LINE__);
      result = META_FAIL;
      break;
    }
  }
  info->virtual_take = META_BOOL_FALSE;
  --chain->depth;
  return result;
}

template <class R>
void putFormat(R *r, const _MpfMaterialInfo *info) {
  // Zero means "not given" in a summary, so the record keeps its type. The codec lists below
  // likewise stay when the summary's list is empty or holds an entry above its maximum.
  if (info->type != 0) (void)mpfSetFileType(&r->type, r->type_str, static_cast<_MpfFileType>(info->type));
  const uint32_t videoCount = listCount(info->video_type, MPF_MAX_VIDEO_TYPE, kVideoTypeMax);
  if (videoCount != 0 && videoCount != kUnset) copyList(r->video_type, MPF_MAX_VIDEO_TYPE, info->video_type, videoCount);
  const uint32_t audioCount = listCount(info->audio_type, MPF_MAX_AUDIO_TYPE, kAudioTypeMax);
  if (audioCount != 0 && audioCount != kUnset) copyList(r->audio_type, MPF_MAX_AUDIO_TYPE, info->audio_type, audioCount);
}

// 1 when the summary's fps list is non-empty and well-formed, after copying it.
template <class R>
bool putFps(R *r, const _MpfMaterialInfo *info) {
  const uint32_t count = listCount(info->fps, MPF_MAX_FPS, kFpsMax);
  if (count == 0 || count == kUnset) return false;
  copyList(r->fps, MPF_MAX_FPS, info->fps, count);
  return true;
}

template <class R>
void putChannels(R *r, const _MpfMaterialInfo *info) {
  // Channel counts are written even when 0, while an aspect ratio below 2 or an offset of 0 leaves
  // the stored value alone.
  r->ch = static_cast<int32_t>(info->ch);
  r->video_ch = static_cast<int32_t>(info->video_ch);
  if (info->aspect_ratio >= 2) r->aspect_ratio = static_cast<_MetaAspectRatio>(info->aspect_ratio);
  // Stored offsets are doubled for frame pairs: with frame_pair at kFramePairOn, 30 is stored as
  // 60. frame_pair must therefore be settled before this call.
  if (info->offset != 0) r->offset = static_cast<int32_t>(fromPairScale(r->frame_pair, info->offset));
}

}  // namespace

extern "C" {

int32_t mpfCheckTakeClipByUri(const char *uri) {
  if (!uri) return MPF_KIND_UNKNOWN;
  for (const MpfKindRow &row : mpf_takeclip_kind_list) {
    const size_t length = std::strlen(row.prefix);
    // Checks the table and not the caller's URI.
    if (length > kKindPrefixMax) {
      infoErr("compare data illegal.", static_cast<int64_t>(length), kKindPrefixMax, __LINE__);
      return MPF_KIND_UNKNOWN;
    }
    if (std::strncmp(uri, row.prefix, length) == 0) {
      OutputDebugMessageLib(kMpfInfoUnit, "mpfCheckTakeClipByUri", __LINE__, "type =%d", row.kind);
      return row.kind;
    }
    // Compares from the slash on: for "./Take/" the six characters "/Take/".
    if (row.prefix[0] == '.' && std::strncmp(uri, row.prefix + 1, length - 1) == 0) {
      OutputDebugMessageLib(kMpfInfoUnit, "mpfCheckTakeClipByUri", __LINE__, "absolute path type =%d", row.kind);
      return row.kind;
    }
  }
  return MPF_KIND_UNKNOWN;
}

// Overwrites the kind in any case: a missing or unmatched URI gives MPF_KIND_UNKNOWN, and a
// virtual take loses its kind, since no row yields it.
int32_t mpfSetMaterialKind(_MpfMaterial *m) {
  if (!m) return MPF_KIND_UNKNOWN;
  m->kind = mpfCheckTakeClipByUri(m->uri);
  return m->kind;
}
int32_t mpfSetComponentKind(_MpfComponent *c) {
  if (!c) return MPF_KIND_UNKNOWN;
  c->kind = mpfCheckTakeClipByUri(c->uri);
  return c->kind;
}

// These tests read the stored kind, not the URI, and answer false for null.
_MetaBool mpfIsClipMaterial(const _MpfMaterial *m) { return boolOf(m && isClipKind(m->kind)); }
_MetaBool mpfIsTakeMaterial(const _MpfMaterial *m) { return boolOf(m && isTakeKind(m->kind)); }
_MetaBool mpfIsVirtualTakeMaterial(const _MpfMaterial *m) { return boolOf(m && m->kind == MPF_KIND_VIRTUAL_TAKE); }
_MetaBool mpfIsEditMaterial(const _MpfMaterial *m) { return boolOf(m && m->kind == MPF_KIND_EDIT); }
_MetaBool mpfIsClipComponent(const _MpfComponent *c) { return boolOf(c && isClipKind(c->kind)); }
_MetaBool mpfIsTakeComponent(const _MpfComponent *c) {
  return boolOf(c && (c->kind == MPF_KIND_TAKE || c->kind == MPF_KIND_TAKR));
}

// The take's duration less that of its own clips, when component 0 is itself a take. With a
// duration of 500 and clips of 120 and 80 after it, the offset is 300. A take that does not start
// with a take has offset 0.
uint32_t mpfGetTakeClipOffset(_MpfMaterial *take) {
  if (!take) {
    infoErr("invalid arg.", 0, 0, __LINE__);
    return 0;
  }
  if (mpfIsTakeComponent(mpfGetComponent(take, 0)) != META_BOOL_TRUE) return 0;
  uint32_t offset = mpfGetMaterialDur(take);
  for (int32_t i = 1, n = mpfGetComponentNum(take); i < n; ++i) {
    const _MpfComponent *c = mpfGetComponent(take, i);
    // A gap gives 0 for the whole offset, not a partly reduced one, so 0 can also mean an error
    // that was logged.
    if (!c) {
      infoErr("cannot get component.", i, 0, __LINE__);
      return 0;
    }
    if (!isClipKind(c->kind)) continue;
    if (!c->material_ref) {
      infoErr("cannot get component's material ref.", i, 0, __LINE__);
      return 0;
    }
    offset -= mpfGetMaterialDur(c->material_ref);
  }
  return offset;
}

_MetaResult mpfGetMaterialInfo(_MpfMaterial *m, _MpfMaterialInfo *info) {
  MpfEditChain chain{};
  return summarize(m, info, &chain);
}

// Skips the clearing done by mpfGetMaterialInfo: fields without a source keep the caller's values,
// so pass a zeroed summary. The same goes for the take and edit entries.
_MetaResult mpfGetClipMaterialInfo(_MpfMaterial *m, _MpfMaterialInfo *info) {
  if (!m || !info) return META_INVALIDARG;
  return clipInfo(m, info);
}

_MetaResult mpfGetTakeMaterialInfo(_MpfMaterial *take, _MpfMaterialInfo *info) {
  if (!take || !info) return META_INVALIDARG;
  return takeInfo(take, info);
}

_MetaResult mpfGetEditMaterialInfo(_MpfMaterial *edit, _MpfMaterialInfo *info) {
  if (!edit || !info) return META_INVALIDARG;
  MpfEditChain chain{};
  return editInfo(edit, info, &chain);
}

int32_t mpfIsVideoCodecMixed(const _MpfEditItem *first, const _MpfEditItem *second) {
  MpfEditChain chain{};
  return videoCodecMixed(first, second, &chain);
}

_MetaResult mpfSetMaterialInfoToMaterial(_MpfMaterial *m, const _MpfMaterialInfo *info) {
  if (!m || !info) {
    infoErr("param err.", 0, 0, __LINE__);
    return META_INVALIDARG;
  }
  struct Step {
    uint64_t bit;
    const char *failure;
  };
  // Tried in this order; the first failure returns at once, and elements already set stay on the
  // material.
  static constexpr Step kSteps[] = {
      {MPF_ELM_NRT, "set nrt meta err."},
      {MPF_ELM_RT, "set rt meta err."},
      {MPF_ELM_PPN, "set ppn err."},
      {MPF_ELM_PROXY, "set proxy err."},
  };
  for (const Step &step : kSteps) {
    // Just the elements flagged in the summary are applied; the others are not removed from the
    // material.
    if (!(info->elements & step.bit)) continue;
    _MetaResult r = META_OK;
    switch (step.bit) {
      case MPF_ELM_NRT: r = mpfSetMaterialNrtMeta(m, info->nrt_meta, info->nrt_uri); break;
      case MPF_ELM_RT: r = mpfSetMaterialRtMeta(m, info->rt_uri); break;
      case MPF_ELM_PPN: r = mpfSetMaterialPicturePointer(m, info->ppn_uri); break;
      default: r = mpfSetMaterialProxy(m, info->proxy_uri, info->proxy_umid); break;
    }
    if (r != META_OK) {
      // Results are negative, so the sign is turned for the log, which cuts values to 32 bits.
      infoErr(step.failure, -static_cast<int64_t>(r), 0, __LINE__);
      infoErr("add material elm err.", -static_cast<int64_t>(r), 0, __LINE__);
      return r;
    }
  }
  if (info->uri) (void)mpfSetMaterialUri(m, info->uri);
  if (info->umid) std::memcpy(m->umid, info->umid, sizeof m->umid);
  putFormat(m, info);
  // putChannels scales the offset by m->frame_pair, so the pairing is renewed first, and just when
  // new rates were copied.
  if (putFps(m, info)) (void)mpfSetMaterialIsFramePair(m);
  putChannels(m, info);
  return META_OK;
}

_MetaResult mpfSetMaterialInfoToClipComponent(_MpfComponent *c, const _MpfMaterialInfo *info) {
  if (!c || !info) {
    infoErr("param err.", 0, 0, __LINE__);
    return META_INVALIDARG;
  }
  // Takes component_uri, not uri, which names the clip material itself. The UMID is not copied
  // either.
  if (info->component_uri) (void)mpfSetComponentUri(c, info->component_uri);
  putFormat(c, info);
  (void)putFps(c, info);
  putChannels(c, info);
  return META_OK;
}

_MetaResult mpfSetMaterialInfoToTakeComponent(_MpfComponent *c, const _MpfMaterialInfo *info) {
  if (!c || !info) {
    infoErr("param err.", 0, 0, __LINE__);
    return META_INVALIDARG;
  }
  // A take component refers to the whole take: it gets the take's URI, UMID and type, and no
  // format or offset.
  if (info->uri) (void)mpfSetComponentUri(c, info->uri);
  if (info->umid) std::memcpy(c->umid, info->umid, sizeof c->umid);
  if (info->type != 0) (void)mpfSetFileType(&c->type, c->type_str, static_cast<_MpfFileType>(info->type));
  return META_OK;
}

_MpfMaterial *mpfSearchMaterialByUmid(_MpfMediaProfile *profile, const uint8_t *umid, int32_t *index) {
  // Index 0 is also the answer when nothing is found, so callers must test the returned pointer.
  if (index) *index = 0;
  if (!profile || !umid) return nullptr;
  // The clip list is searched before the take list. The index counts within the list that held the
  // match and does not tell which one it was.
  for (_MetaLinkedList *list : {&profile->material, &profile->take_material}) {
    for (int32_t i = 0, n = listSize(list); i < n; ++i) {
      _MpfMaterial *m = listAt<_MpfMaterial>(list, i);
      if (m && std::memcmp(m->umid, umid, sizeof m->umid) == 0) {
        if (index) *index = i;
        return m;
      }
    }
  }
  return nullptr;
}

_MpfMaterial *mpfSearchMaterialByUri(_MpfMediaProfile *profile, const char *uri, int32_t *index) {
  if (index) *index = 0;
  if (!profile || !uri) return nullptr;
  for (_MetaLinkedList *list : {&profile->material, &profile->take_material}) {
    for (int32_t i = 0, n = listSize(list); i < n; ++i) {
      _MpfMaterial *m = listAt<_MpfMaterial>(list, i);
      // An exact comparison: "/Clip/" and "./Clip/" forms of one path do not match here, though
      // both give the same kind.
      if (m && m->uri && std::strcmp(m->uri, uri) == 0) {
        if (index) *index = i;
        return m;
      }
    }
  }
  return nullptr;
}

}  // extern "C"
