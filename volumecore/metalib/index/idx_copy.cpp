// Deep copies of clip entries and their release.
#include <cstring>
#include <initializer_list>

#include "idx/idx_copy.h"
#include "idx/idx_edl.h"
#include "idx/idx_smiedit.h"
#include "metalib/meta_platform.h"
#include "metalib/xml_memutils.h"
#include "nrt/nrt_copy.h"
#include "nrt/nrt_meta.h"

namespace {

// Makes independent copies of clip entries, copies edit lists into an index, and releases copied
// entries. Flat records are duplicated byte for byte first; the pointers to owned data are then
// cleared and refilled with copies of their own, so source and copy do not free the same block. A
// clip entry that fails part way is released again, while an edit list is handed to the caller
// before it is filled. The items of a copied edit list keep pointing to the source's clip
// information.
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
  // An absent text counts as success and stays null, so callers can read false as an exhausted
  // pool and nothing else.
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
  // Stops at ch records or at the end of the chain, whichever comes first: with ch 2 and three
  // records, the third is not copied.
  for (int32_t i = 0; i < src->ch && audio; ++i, audio = audio->next) {
    // The byte copy also brings the source's next. It is cleared at once, since releasing a
    // partial copy would otherwise walk into the source's chain.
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
    // These three still name the source's data and must be null before anything below can fail, or
    // the release would free what the source owns.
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

// Copies the flat record, then its owned parts. The caller's pointer is written only on success;
// after a failure the partial copy is released and *out keeps its old value.
int32_t metaCpyClip(_SmiEditItem **out, const _SmiEditItem *src) {
  if (!out || !src) return META_INVALIDARG;
  _SmiEditItem *copy = copyOf(src);
  if (!copy) return META_OUTOFMEMORY;
  // The release frees every owned pointer that is not null, so all of them are cleared before the
  // next allocation can fail.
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

// Nulls the caller's pointer at the end, so a second call through the same variable returns
// META_INVALIDARG instead of freeing twice.
int32_t metaCpyFreeSmiEditItem(_SmiEditItem **item) {
  if (!item || !*item) return META_INVALIDARG;
  _SmiEditItem *entry = *item;
  if (entry->clip) {
    // The metadata bodies are freed here and their pointers nulled, so idxFreeClipInfo meets no
    // stale body when it releases the records.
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

int32_t metaCpyEdl(_IdxIndexFile *index, _SmiEditItemTable *clips, _IdxEditList **out, const _IdxEditList *src,
                   int32_t number) {
  if (!index || !clips || !out || !src || number < 0 || number > 0xFFFF) return META_INVALIDARG;
  _IdxEditList *last = nullptr;
  // One walk does two jobs: it refuses a number already in use and finds the last list, which the
  // new one is to follow.
  for (_IdxEditList *e = index->etable; e; e = e->next) {
    if (e->id == number) return META_INVALIDARG;
    last = e;
  }
  // Tested before anything is allocated, so a refusal leaves the index unchanged. 31 characters
  // pass, 32 fail.
  for (const _SmiNrtMeta *m = src->nrt_meta; m; m = m->next) {
    if (m->type_str && std::strlen(m->type_str) > 31) return META_FAIL;
  }
  _IdxEditList *edl = nullptr;
  int32_t r = idxAllocateEditList(index, last, &edl, src->nrt_meta_num);
  if (r != META_OK) return r;
  *out = edl;
  std::memcpy(edl->umid, src->umid, sizeof edl->umid);
  std::memcpy(edl->file, src->file, sizeof edl->file);
  std::memcpy(edl->playlist_file, src->playlist_file, sizeof edl->playlist_file);
  std::memcpy(edl->fps, src->fps, sizeof edl->fps);
  std::memcpy(edl->video_codec, src->video_codec, sizeof edl->video_codec);
  edl->aspect_ratio = src->aspect_ratio;
  edl->duration = src->duration;
  edl->ch = src->ch;
  edl->enc720p = src->enc720p;
  edl->id = number;
  _SmiNrtMeta *to = edl->nrt_meta;
  for (const _SmiNrtMeta *from = src->nrt_meta; from && to; from = from->next, to = to->next) {
    std::memcpy(to->file, from->file, sizeof to->file);
    to->type = from->type;
    if (!copyText(&to->type_str, from->type_str)) return META_OUTOFMEMORY;
  }
  if (!src->table) return META_OK;
  _SmiEditItemTable *table = nullptr;
  if ((r = smiAllocateEditItemTable(edl, &table)) != META_OK) return r;
  table->type = src->table->type;
  std::memcpy(table->umid, src->table->umid, sizeof table->umid);
  _SmiEditItem *prev = nullptr;
  for (const _SmiEditItem *from = src->table->head; from; from = from->next) {
    _SmiEditItem *item = nullptr;
    if ((r = smiAllocateEditItem(edl, prev, &item)) != META_OK) return r;
    // The byte copy overwrites the links that smiAllocateEditItem has just set, so they are saved
    // here and put back afterwards.
    _SmiEditItem *const itemPrev = item->prev;
    _SmiEditItem *const itemNext = item->next;
    std::memcpy(item, from, sizeof *item);
    item->prev = itemPrev;
    item->next = itemNext;
    item->id = item->title = item->alt = nullptr;
    item->sound_level = nullptr;
    if (!copyText(&item->id, from->id) || !copyText(&item->title, from->title) || !copyText(&item->alt, from->alt)) {
      return META_OUTOFMEMORY;
    }
    if (from->sound_level && !(item->sound_level = copyOf(from->sound_level))) return META_OUTOFMEMORY;
    // The clip information is shared with the source item, so the new number is recorded on that
    // shared record. The test skips clips that an earlier item of this list has already marked.
    if (item->clip && isReferIdExist(item->clip, number) != META_BOOL_TRUE) setReferIdOn(item->clip, number);
    prev = item;
  }
  // Slices hold pointers to edit items, so the new list needs its own, built from the copied
  // items.
  return smiGenerateSlice(edl);
}

}  // extern "C"
