// ASC CDL colour-correction records: allocation and release.
#include "metalib/xml_memutils.h"
#include "nrt/nrt_meta.h"
#include "nrt_internal.h"

namespace {

// All eight slots, not only up to the first empty one: a text after a gap would otherwise leak.
void freeDescriptions(char **description) {
  for (int32_t i = 0; i < CDL_DESCRIPTION_NUM; ++i) {
    nrtMemFree(description[i]);
    description[i] = nullptr;
  }
}

}  // namespace

extern "C" {

int32_t cdlAllocColorCorrectionCollection(_CdlColorCorrectionCollection **out) {
  if (!out) return META_INVALIDARG;
  // The result is stored before it is tested, so after a failed allocation the caller's pointer is
  // null and not stale.
  auto *coll = static_cast<_CdlColorCorrectionCollection *>(nrtZalloc(sizeof(_CdlColorCorrectionCollection)));
  *out = coll;
  if (!coll) return META_OUTOFMEMORY;
  metaLLInitLinkedList(&coll->correction, CDL_COLOR_CORRECTION_MAX);
  return META_OK;
}

int32_t cdlFreeColorCorrectionCollection(_CdlColorCorrectionCollection *coll) {
  if (!coll) return META_INVALIDARG;
  freeDescriptions(coll->description);
  nrtMemFree(coll->input_description);
  nrtMemFree(coll->viewing_description);
  // Each correction is released through the callback, together with its texts and nodes. This has
  // to happen before the collection is freed, because the list head lies inside it.
  metaLLDltObjAll(&coll->correction, cldFreeColorCorrectionObj);
  nrtMemFree(coll);
  return META_OK;
}

int32_t cdlAllocColorCorrection(_CdlColorCorrectionCollection *coll, _CdlColorCorrection **out) {
  if (!coll || !out) return META_INVALIDARG;
  // The current size serves as the index, so the new record goes to the end: with two entries
  // present it gets index 2.
  const int32_t result = nrtListAlloc(&coll->correction, coll->correction.size,
                                      sizeof(_CdlColorCorrection), reinterpret_cast<void **>(out));
  // On failure the output must not be touched, as the list set-up below writes through it.
  if (result != META_OK) return result;
  // Both node lists are set up with 1, in line with the serializer, which writes only the entry at
  // index 0.
  metaLLInitLinkedList(&(*out)->sop_node, 1);
  metaLLInitLinkedList(&(*out)->sat_node, 1);
  return META_OK;
}

int32_t cdlFreeColorCorrection(_CdlColorCorrectionCollection *coll, int32_t index) {
  if (!coll) return META_INVALIDARG;
  // Passing the full release callback lets the texts and nodes of the correction go with it.
  return nrtListFree(&coll->correction, index, cldFreeColorCorrectionObj);
}

int32_t cdlFreeColorCorrectionLast(_CdlColorCorrectionCollection *coll) {
  if (!coll) return META_INVALIDARG;
  // An empty list counts as success; without this test the index below would be -1.
  if (coll->correction.size == 0) return META_OK;
  return nrtListFree(&coll->correction, coll->correction.size - 1, cldFreeColorCorrectionObj);
}

int32_t cdlAllocSOPNode(_CdlColorCorrection *cc, _CdlSopNode **out) {
  if (!cc || !out) return META_INVALIDARG;
  // Appends to the correction's own list, which releases the node along with the correction, so a
  // caller should not free it separately.
  return nrtListAlloc(&cc->sop_node, cc->sop_node.size, sizeof(_CdlSopNode), reinterpret_cast<void **>(out));
}

int32_t cdlAllocSatNode(_CdlColorCorrection *cc, _CdlSatNode **out) {
  if (!cc || !out) return META_INVALIDARG;
  return nrtListAlloc(&cc->sat_node, cc->sat_node.size, sizeof(_CdlSatNode), reinterpret_cast<void **>(out));
}

int32_t cdlFreeSOPNode(_CdlColorCorrection *cc, int32_t index) {
  if (!cc) return META_INVALIDARG;
  return nrtListFree(&cc->sop_node, index, cdlFreeSOPNodeObj);
}

int32_t cdlFreeSatNode(_CdlColorCorrection *cc, int32_t index) {
  if (!cc) return META_INVALIDARG;
  return nrtListFree(&cc->sat_node, index, cldFreeSatNodeObj);
}

int32_t cdlFreeSOPNodeLast(_CdlColorCorrection *cc) {
  if (!cc) return META_INVALIDARG;
  // Removing from an empty list is no error; otherwise the index is size - 1, so one entry means
  // index 0.
  return cc->sop_node.size == 0 ? META_OK : cdlFreeSOPNode(cc, cc->sop_node.size - 1);
}

int32_t cdlFreeSatNodeLast(_CdlColorCorrection *cc) {
  if (!cc) return META_INVALIDARG;
  return cc->sat_node.size == 0 ? META_OK : cdlFreeSatNode(cc, cc->sat_node.size - 1);
}

// Has the void * form the list functions expect as a callback. The pointer must be a
// _CdlColorCorrection, since the cast cannot check it.
void cldFreeColorCorrectionObj(void *obj) {
  auto *cc = static_cast<_CdlColorCorrection *>(obj);
  if (!cc) return;
  freeDescriptions(cc->description);
  nrtMemFree(cc->input_description);
  nrtMemFree(cc->viewing_description);
  // The nodes go before the record, because both list heads are stored in it and could not be read
  // once it is freed.
  metaLLDltObjAll(&cc->sop_node, cdlFreeSOPNodeObj);
  metaLLDltObjAll(&cc->sat_node, cldFreeSatNodeObj);
  nrtMemFree(cc->id);
  nrtMemFree(cc);
}

void cdlFreeSOPNodeObj(void *obj) {
  auto *node = static_cast<_CdlSopNode *>(obj);
  if (!node) return;
  // The texts are separate allocations reached only through the node, so they are released first.
  freeDescriptions(node->description);
  nrtMemFree(node);
}

void cldFreeSatNodeObj(void *obj) {
  auto *node = static_cast<_CdlSatNode *>(obj);
  if (!node) return;
  freeDescriptions(node->description);
  nrtMemFree(node);
}

}  // extern "C"
