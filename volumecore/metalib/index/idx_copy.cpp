// Deep copies of clip entries and their release.
#include <cstring>
#include <initializer_list>

#include "idx/idx_copy.h"
#include "metalib/meta_platform.h"
#include "metalib/xml_memutils.h"
#include "nrt/nrt_copy.h"
#include "nrt/nrt_meta.h"

namespace {

template <class T>
T *copyOf(const T *src) {
  if (!src) return nullptr;
  auto *copy = static_cast<T *>(xmlMemAlloc(sizeof(T)));
  if (copy) std::memcpy(copy, src, sizeof(T));
  return copy;
}

// A new copy of an owned text into *out; false when the pool is exhausted.
bool copyText(char **out, const char *src) {
  *out = nullptr;
  if (!src) return true;
  const size_t length = std::strlen(src);
  *out = static_cast<char *>(xmlMemAlloc(length + 1));
  if (!*out) return false;
  std::memcpy(*out, src, length + 1);
  return true;
}

// Fills a copied clip information's owned parts from the source; the copy's pointers start null,
// so a partial copy releases cleanly.
bool copyParts(_SmiClipInfo *dst, const _SmiClipInfo *src) {
  if (src->video && !(dst->video = copyOf(src->video))) return false;
  if (src->proxy && !(dst->proxy = copyOf(src->proxy))) return false;
  _SmiAudioMaterial **audioSlot = &dst->audio;
  const _SmiAudioMaterial *audio = src->audio;
  for (int32_t i = 0; i < src->ch && audio; ++i, audio = audio->next) {
    if (!(*audioSlot = copyOf(audio))) return false;
    (*audioSlot)->next = nullptr;
    audioSlot = &(*audioSlot)->next;
  }
  if (src->rt_meta) {
    if (!(dst->rt_meta = copyOf(src->rt_meta))) return false;
    dst->rt_meta->type_str = nullptr;
    if (!copyText(&dst->rt_meta->type_str, src->rt_meta->type_str)) return false;
  }
  _SmiNrtMeta **nrtSlot = &dst->nrt_meta;
  const _SmiNrtMeta *nrt = src->nrt_meta;
  for (uint32_t i = 0; i < src->nrt_meta_num && nrt; ++i, nrt = nrt->next) {
    if (!(*nrtSlot = copyOf(nrt))) return false;
    _SmiNrtMeta *copy = *nrtSlot;
    copy->next = nullptr;
    copy->type_str = nullptr;
    copy->nrt = nullptr;
    nrtSlot = &copy->next;
    if (!copyText(&copy->type_str, nrt->type_str)) return false;
    if (nrt->nrt && metaCpyNrt(&copy->nrt, nrt->nrt) != META_OK) return false;
  }
  return true;
}

}  // namespace

extern "C" {

int32_t metaCpyClip(_SmiEditItem **out, const _SmiEditItem *src) {
  if (!out || !src) return META_INVALIDARG;
  _SmiEditItem *copy = copyOf(src);
  if (!copy) return META_OUTOFMEMORY;
  copy->prev = copy->next = nullptr;
  copy->clip = nullptr;
  copy->id = copy->title = copy->alt = nullptr;
  copy->sound_level = nullptr;
  int32_t result = META_OK;
  if (src->clip) {
    copy->clip = copyOf(src->clip);
    if (!copy->clip) {
      result = META_FAIL;
    } else {
      _SmiClipInfo &info = *copy->clip;
      info.video = info.proxy = nullptr;
      info.audio = nullptr;
      info.rt_meta = nullptr;
      info.nrt_meta = nullptr;
      if (!copyParts(&info, src->clip)) result = META_OUTOFMEMORY;
    }
  }
  if (result == META_OK &&
      (!copyText(&copy->id, src->id) || !copyText(&copy->title, src->title) || !copyText(&copy->alt, src->alt) ||
       (src->sound_level && !(copy->sound_level = copyOf(src->sound_level))))) {
    result = META_OUTOFMEMORY;
  }
  if (result != META_OK) {
    metaCpyFreeSmiEditItem(&copy);
    return result;
  }
  *out = copy;
  return META_OK;
}

int32_t metaCpyFreeSmiEditItem(_SmiEditItem **item) {
  if (!item || !*item) return META_INVALIDARG;
  _SmiEditItem *entry = *item;
  if (entry->clip) {
    for (_SmiNrtMeta *nrt = entry->clip->nrt_meta; nrt; nrt = nrt->next) {
      if (nrt->nrt) nrtFreeNrtMeta(nrt->nrt);
      nrt->nrt = nullptr;
    }
    idxFreeClipInfo(entry);
  }
  for (char *text : {entry->id, entry->title, entry->alt}) {
    if (text) xmlMemFree(text);
  }
  if (entry->sound_level) xmlMemFree(entry->sound_level);
  xmlMemFree(entry);
  *item = nullptr;
  return META_OK;
}

}  // extern "C"
