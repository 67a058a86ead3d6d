// Media profile material list after parsing: kinds and take-to-clip links, per-kind limits,
// virtual takes for clips without a take, and the move of takes and edit lists to their lists.
#include <cstring>

#include "disc/mpf.h"
#include "metalib/xml_memutils.h"
#include "metalib/xmllib_debuglog.h"
#include "mpf_edit_util.h"

using namespace mpfedit;

namespace {

constexpr const char *kMpfMatUnit = "mpf_convert_material_list";

void matErr(const char *text, int64_t o0, int line) { errLog(text, o0, 0, 0, kMpfMatUnit, line); }

bool clipKind(int32_t kind) { return kind == MPF_KIND_CLIP || kind == MPF_KIND_CLPR; }
bool takeKind(int32_t kind) {
  return kind == MPF_KIND_TAKE || kind == MPF_KIND_TAKR || kind == MPF_KIND_VIRTUAL_TAKE;
}

// The virtual take's one component: the clip's URI, file type, UMID and kind, linked to the clip.
_MetaResult addVirtualComponent(_MpfMaterial *take, _MpfMaterial *clip) {
  _MpfComponent *c = nullptr;
  _MetaResult r = mpfAppendComponent(take, &c);
  if (r != META_OK) {
    matErr("alloc virtual cmpt err.", -static_cast<int64_t>(r), __LINE__);
    return r;
  }
  if (clip->uri) {
    const size_t length = std::strlen(clip->uri);
    if (length > static_cast<size_t>(MPF_MAX_URI_LEN)) {
      matErr("uri len invalid.", static_cast<int64_t>(length), __LINE__);
      return META_INVALIDARG;
    }
    if ((r = mpfSetString(&c->uri, clip->uri, MPF_MAX_URI_LEN)) != META_OK) {
      matErr("mem over.", -static_cast<int64_t>(r), __LINE__);
      return r;
    }
  }
  (void)mpfSetFileType(&c->type, c->type_str, clip->type);
  std::memcpy(c->umid, clip->umid, sizeof c->umid);
  c->kind = clip->kind;
  c->material_ref = clip;
  if (!clip->cmpt_ref) clip->cmpt_ref = c;
  return META_OK;
}

// Links a take's clip component to the first material of the list with its UMID. A material
// already linked from another component stays with that one: a link is kept one-to-one, so the
// release of either side can clear the other.
void linkComponent(_MpfMediaProfile *profile, _MpfComponent *c) {
  for (int32_t i = 0, n = listSize(&profile->material); i < n; ++i) {
    _MpfMaterial *m = listAt<_MpfMaterial>(&profile->material, i);
    if (!m || std::memcmp(m->umid, c->umid, sizeof m->umid) != 0) continue;
    if (m->cmpt_ref && m->cmpt_ref != c) {
      matErr("material is referred by another component.", i, __LINE__);
      return;
    }
    c->material_ref = m;
    m->cmpt_ref = c;
    return;
  }
}

// Pass 1: kinds, links and limits. Over-limit materials are freed from the list without touching
// the counters, so a later material of another kind cannot take a freed place beyond its limit.
_MetaResult setLabelAndLink(_MpfMediaProfile *profile) {
  profile->clip_num = profile->take_num = profile->edit_num = 0;
  _MetaResult result = META_OK;
  int32_t i = 0;
  while (i < listSize(&profile->material)) {
    _MpfMaterial *m = listAt<_MpfMaterial>(&profile->material, i);
    if (!m) {
      ++i;
      continue;
    }
    const int32_t kind = mpfSetMaterialKind(m);
    bool keep = true;
    if (takeKind(kind)) {
      keep = profile->take_num < MPF_MAX_TAKE_MATERIAL;
      if (keep) {
        for (int32_t k = 0, n = mpfGetComponentNum(m); k < n; ++k) {
          _MpfComponent *c = mpfGetComponent(m, k);
          if (c && clipKind(mpfSetComponentKind(c))) linkComponent(profile, c);
        }
        ++profile->take_num;
        (void)mpfSetRelevantInfoElement(m);
      }
    } else if (clipKind(kind)) {
      keep = profile->clip_num < MPF_MAX_CLIP_NUM;
      if (keep) {
        ++profile->clip_num;
        (void)mpfSetRelevantInfoElement(m);
        (void)mpfSetProxyElement(m);
      } else if (m->cmpt_ref) {
        m->cmpt_ref->material_ref = nullptr;
        m->cmpt_ref = nullptr;
      }
    } else if (kind == MPF_KIND_EDIT) {
      keep = profile->edit_num < MPF_MAX_EDIT_MATERIAL;
      if (keep) {
        ++profile->edit_num;
        (void)mpfSetRelevantInfoElement(m);
      }
    }
    if (keep) {
      ++i;
      continue;
    }
    (void)mpfFreeMaterial(&profile->material, i);
    result = META_EQUIP_LMT;
  }
  return result;
}

// Takes a material out of the clip list without releasing it and appends it to another list.
_MetaResult moveMaterial(_MpfMediaProfile *profile, int32_t index, _MetaLinkedList *to) {
  _MpfMaterial *m = listAt<_MpfMaterial>(&profile->material, index);
  if (!m) return META_FAIL;
  if (metaLLAddObjLast(to, m) != 0) return META_FAIL;
  (void)metaLLDltObj(&profile->material, index, mpfDelObjfMaterialDmy);
  return META_OK;
}

// The take whose first clip component with a link is this one, or null.
_MpfMaterial *takeStartingWith(const _MpfComponent *c) {
  _MpfMaterial *take = c->parent_material;
  if (!take) return nullptr;
  for (int32_t k = 0, n = mpfGetComponentNum(take); k < n; ++k) {
    const _MpfComponent *first = mpfGetComponent(take, k);
    if (first && clipKind(first->kind) && first->material_ref) return first == c ? take : nullptr;
  }
  return nullptr;
}

// Pass 2: virtual takes and the take and edit-list lists; a message on failure.
const char *createTakeEditMaterialList(_MpfMediaProfile *profile) {
  if (listSize(&profile->take_material) > 0) return "take_material already exists.";
  if (listSize(&profile->edit_material) > 0) return "edit_material already exists.";
  int32_t i = 0;
  while (i < listSize(&profile->material)) {
    _MpfMaterial *m = listAt<_MpfMaterial>(&profile->material, i);
    if (m && clipKind(m->kind) && !m->cmpt_ref) {
      if (mpfAppendVirtualTake(profile, m) != META_OK) return "append vir take failed";
    } else if (m && m->cmpt_ref) {
      _MpfMaterial *take = takeStartingWith(m->cmpt_ref);
      const int32_t at = take ? metaLLGetIdx(&profile->material, take) : -1;
      if (at >= 0) {
        OutputDebugMessageLib(kMpfMatUnit, "mpfCreateTakeEditMaterialList", __LINE__, "in mpf=%p, take=%p, index=%d",
                              static_cast<void *>(profile), static_cast<void *>(take), at);
        if (moveMaterial(profile, at, &profile->take_material) != META_OK) {
          matErr("add take fail.", at, __LINE__);
          return "move take failed";
        }
        if (at == i) continue;
        if (at < i) --i;
      }
    } else if (m && m->kind == MPF_KIND_EDIT) {
      OutputDebugMessageLib(kMpfMatUnit, "mpfCreateTakeEditMaterialList", __LINE__, "in mpf=%p, editlist=%p, index=%d",
                            static_cast<void *>(profile), static_cast<void *>(m), i);
      if (moveMaterial(profile, i, &profile->edit_material) != META_OK) {
        matErr("add editlist fail.", i, __LINE__);
        return "move editlist failed";
      }
      continue;
    }
    ++i;
  }
  i = 0;
  while (i < listSize(&profile->material)) {
    const _MpfMaterial *m = listAt<_MpfMaterial>(&profile->material, i);
    if (!m || !takeKind(m->kind)) {
      ++i;
      continue;
    }
    if (moveMaterial(profile, i, &profile->take_material) != META_OK) {
      matErr("add take fail.", i, __LINE__);
      return "move empty take failed";
    }
  }
  return nullptr;
}

}  // namespace

extern "C" {

void mpfDelObjfMaterialDmy(void *record) {
  OutputDebugMessageLib(kMpfMatUnit, "mpfDelObjfMaterialDmy", __LINE__, "in obj=%p", record);
}

_MetaResult mpfAddVirtualTake(_MpfMediaProfile *profile, int32_t index, _MpfMaterial *clip) {
  if (!profile || !clip) {
    matErr("invalid arg.", 0, __LINE__);
    return META_INVALIDARG;
  }
  _MpfMaterial *take = nullptr;
  const _MetaResult r = mpfAddTakeMaterial(profile, index, &take);
  if (r != META_OK) return r;
  // The take's own lists stay fresh and empty: nothing the clip owns is shared.
  (void)mpfSetFileType(&take->type, take->type_str, kFileTypeRvEdl);
  std::memcpy(take->video_type, clip->video_type, sizeof take->video_type);
  std::memcpy(take->audio_type, clip->audio_type, sizeof take->audio_type);
  std::memcpy(take->fps, clip->fps, sizeof take->fps);
  take->dur = clip->dur;
  take->ch = clip->ch;
  take->video_ch = clip->video_ch;
  take->aspect_ratio = clip->aspect_ratio;
  take->offset = clip->offset;
  take->status = clip->status;
  take->valid = clip->valid;
  take->frame_pair = clip->frame_pair;
  take->converted = clip->converted;
  take->elements = clip->elements;
  take->kind = MPF_KIND_VIRTUAL_TAKE;
  return addVirtualComponent(take, clip);
}

_MetaResult mpfAppendVirtualTake(_MpfMediaProfile *profile, _MpfMaterial *clip) {
  return mpfAddVirtualTake(profile, profile ? listSize(&profile->take_material) : 0, clip);
}

_MetaResult mpfConvertMaterialList(_MpfMediaProfile *profile) {
  if (!profile) {
    matErr("invalid arg.", 0, __LINE__);
    return META_INVALIDARG;
  }
  const _MetaResult labels = setLabelAndLink(profile);
  if (const char *failure = createTakeEditMaterialList(profile)) {
    matErr(failure, 0, __LINE__);
    matErr("mpfCreateTakeMaterialList fail.", 0, __LINE__);
    return META_FAIL;
  }
  return labels;
}

}  // extern "C"
