// Disc meta model: allocation, parts and the key frame's 720p frame pairing.
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>
#include <metalib/meta_time.h>
#include <metalib/xml_memutils.h>

#include <cstring>

#include "disc_alloc.h"

#include "disc/dmt.h"
#include "idx/idx_model.h"

// Builds, edits and frees the disc meta model and works out whether its key frame counts in 720p
// frame pairs. The model is one zeroed block that owns its optional parts and two singly linked
// lists, which two shared templates extend and cut. The pairing state is the global below, not a
// field of the model. metaSetDmt720pFlag sets it from the model and the volume index, and
// metaGetDiscKeyFrmCnt reads it later, so the flag must be set for the same disc before a count is
// asked for.
int32_t meta_dmt_is_720p = 0;

namespace {

// Inserts a zeroed node at *link (the head when link is null).
template <class Node>
_MetaResult dmtInsert(Node** head, Node** link, Node** node) {
  // Checked before the allocation, since without a place to return the node the caller could not
  // reach it.
  if (!node) return META_INVALIDARG;
  Node* n = discZeroed<Node>();
  if (!n) return META_OUTOFMEMORY;
  // A link is the address of a next field: with A, B in the list and link = &A->next, the new node
  // N gives A, N, B.
  Node** at = link ? link : head;
  n->next = *at;
  *at = n;
  *node = n;
  return META_OK;
}

// Releases every node from *link (the head when null) to the end.
template <class Node>
void dmtCut(Node** head, Node** link) {
  // Frees only the node blocks, so a node type that gains an owned pointer needs its own release
  // first.
  Node** at = link ? link : head;
  for (Node* n = *at; n;) {
    // Read before the free, because the node's memory is gone afterwards.
    Node* next = n->next;
    xmlMemFree(n);
    n = next;
  }
  *at = nullptr;
}

// The index clip the key frame names: 0 none named, -30004 not found, else 1 with *fps.
int32_t dmtKeyFrameClip(const _DmtDiscMeta* meta, const _IdxIndexFile* index, _MetaFps* fps) {
  if (!meta->disc_key_frame || meta->disc_key_frame->clip_id == 0) return 0;
  for (const _SmiEditItem* item = index->ctable.head; item; item = item->next) {
    // Items without a clip are skipped, and the first clip with the id wins.
    if (item->clip && item->clip->id == static_cast<int32_t>(meta->disc_key_frame->clip_id)) {
      *fps = item->clip->fps;
      return 1;
    }
  }
  return META_WARNING;
}

// The optional single parts: -30001 when one exists.
template <class T>
_MetaResult dmtAllocPart(T** slot) {
  // An existing part is refused rather than replaced, as overwriting the slot would lose the only
  // pointer to it.
  if (*slot) return META_FAIL;
  *slot = discZeroed<T>();
  return *slot ? META_OK : META_OUTOFMEMORY;
}

bool dmtPairRate(_MetaFps fps) { return fps == META_FPS_50_P || fps == META_FPS_59_94_P; }

}  // namespace

extern "C" _MetaResult dmtAllocateDiscMeta(_DmtDiscMeta** out) {
  if (!out) return META_INVALIDARG;
  *out = discZeroed<_DmtDiscMeta>();
  // On failure *out has already been set to null, so the caller holds no stale pointer.
  if (!*out) return META_OUTOFMEMORY;
  (*out)->version = 200;
  (*out)->lib_version = 200;
  return META_OK;
}

extern "C" _MetaResult dmtCreateDiscMeta(_DmtDiscMeta** out, const char* kestoId, const struct tm* initialized,
                                         int zoneMinutes) {
  if (!kestoId || !initialized) return META_INVALIDARG;
  char id[33] = {};
  // The first 32 characters are the id; a shorter text, or one that is not hexadecimal, is refused.
  if (strnlen(kestoId, 32) != 32) return META_INVALIDARG;
  std::memcpy(id, kestoId, 32);
  // The digits are checked and upper-cased in the local copy, so a refused id leaves no model
  // behind and the caller's text is untouched.
  if (metaStrUprXDigit(id, 32) != META_OK) return META_INVALIDARG;
  if (!out || dmtAllocateDiscMeta(out) != META_OK) return META_OUTOFMEMORY;
  // Copies all 33 bytes, so the terminator from the zeroed buffer comes along.
  std::memcpy((*out)->kesto_id_ref, id, sizeof id);
  _MetaDateTime date{};
  metaWriteDateTime(&date, initialized, zoneMinutes);
  std::memcpy((*out)->initialized_date, date.value, sizeof date.value);
  return META_OK;
}

extern "C" _MetaResult dmtFreeDiscMeta(_DmtDiscMeta* meta) {
  if (!meta) return META_INVALIDARG;
  if (meta->main_title) xmlMemFree(meta->main_title);
  dmtCut(&meta->sub_title, static_cast<_DmtSubTitle**>(nullptr));
  // Also frees the key frame's uri. Its failure result for a missing key frame is ignored, as the
  // part is optional.
  dmtFreeDiscKeyFrame(meta);
  dmtCut(&meta->user_spec_date, static_cast<_DmtUserSpecDate**>(nullptr));
  if (meta->description) xmlMemFree(meta->description);
  xmlMemFree(meta);
  return META_OK;
}

extern "C" int32_t dmtGetVersionNumber(const _DmtDiscMeta* meta) { return meta ? meta->version : -1; }
extern "C" int32_t dmtGetLibVersionNumber(const _DmtDiscMeta* meta) { return meta ? meta->lib_version : -1; }

extern "C" _MetaResult dmtAllocMainTitle(_DmtDiscMeta* meta) {
  if (!meta) return META_INVALIDARG;
  return dmtAllocPart(&meta->main_title);
}

extern "C" _MetaResult dmtFreeMainTitle(_DmtDiscMeta* meta) {
  if (!meta) return META_INVALIDARG;
  // Unlike the list releases, which accept an empty list, releasing a missing single part is
  // reported as a failure.
  if (!meta->main_title) return META_FAIL;
  xmlMemFree(meta->main_title);
  meta->main_title = nullptr;
  return META_OK;
}

extern "C" _MetaResult dmtAllocSubTitle(_DmtDiscMeta* meta, _DmtSubTitle** link, _DmtSubTitle** node) {
  if (!meta) return META_INVALIDARG;
  return dmtInsert(&meta->sub_title, link, node);
}

extern "C" _MetaResult dmtFreeSubTitle(_DmtDiscMeta* meta, _DmtSubTitle** link) {
  if (!meta) return META_INVALIDARG;
  // Cuts the whole tail, not one node: with A, B, C and link = &A->next only A remains, and a null
  // link empties the list.
  dmtCut(&meta->sub_title, link);
  return META_OK;
}

extern "C" _MetaResult dmtAllocDiscKeyFrame(_DmtDiscMeta* meta) {
  if (!meta) return META_INVALIDARG;
  return dmtAllocPart(&meta->disc_key_frame);
}

extern "C" _MetaResult dmtFreeDiscKeyFrame(_DmtDiscMeta* meta) {
  if (!meta) return META_INVALIDARG;
  if (!meta->disc_key_frame) return META_FAIL;
  // The uri is owned by the key frame and must go before the block that holds its pointer.
  if (meta->disc_key_frame->uri) xmlMemFree(meta->disc_key_frame->uri);
  xmlMemFree(meta->disc_key_frame);
  meta->disc_key_frame = nullptr;
  return META_OK;
}

extern "C" _MetaResult dmtAllocUserSpecDate(_DmtDiscMeta* meta, _DmtUserSpecDate** link, _DmtUserSpecDate** node) {
  if (!meta) return META_INVALIDARG;
  return dmtInsert(&meta->user_spec_date, link, node);
}

extern "C" _MetaResult dmtFreeUserSpecDate(_DmtDiscMeta* meta, _DmtUserSpecDate** link) {
  if (!meta) return META_INVALIDARG;
  dmtCut(&meta->user_spec_date, link);
  return META_OK;
}

extern "C" int32_t metaIsExec720pTransDiscMeta(const _DmtDiscMeta* meta, const _IdxIndexFile* index) {
  if (!meta || !index) {
    _metacErrWriteLog("metaIsExec720pTransDiscMeta invld par.", 4, 0, 0, __FILE__, __LINE__);
    return META_INVALIDARG;
  }
  _MetaFps fps = META_FPS_UNKNOWN;
  const int32_t found = dmtKeyFrameClip(meta, index, &fps);
  // Passes on 0 when no clip is named and -30004 when the index lacks it.
  if (found != 1) return found;
  // Here -30202 says that the pairing applies. dmt.h gives the same number the name
  // DMT_KEYFRAME_DELETED, so the meaning depends on the function called.
  return dmtPairRate(fps) ? -30202 : META_OK;
}

extern "C" void metaSetDmt720pFlag(const _DmtDiscMeta* meta, const _IdxIndexFile* index) {
  if (!meta || !index) {
    _metacErrWriteLog("metaIsExec720pTransDiscMeta invld par.", 4, 0, 0, __FILE__, __LINE__);
    _metacErrWriteLog("metaSetDmt720pFlag invld par.", 4, 0, 0, __FILE__, __LINE__);
    // The flag keeps its earlier value on this path.
    return;
  }
  _MetaFps fps = META_FPS_UNKNOWN;
  // A key frame that is missing or not found in the index clears the flag, so a result from an
  // earlier disc does not linger.
  meta_dmt_is_720p = dmtKeyFrameClip(meta, index, &fps) == 1 && dmtPairRate(fps) ? 1 : 0;
}

extern "C" uint32_t metaGetDiscKeyFrmCnt(const _DmtDiscKeyFrame* frame) {
  if (!frame) return 0;
  // With the flag at 1 the stored count is in pairs: 150 gives 300 frames.
  return meta_dmt_is_720p == 1 ? frame->frame_count * 2 : frame->frame_count;
}
