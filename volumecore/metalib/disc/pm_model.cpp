// Planning metadata model: allocation and release of the document and its parts.
#include <metalib/meta_platform.h>
#include <metalib/xml_memutils.h>

#include <cstring>

#include "disc/pm.h"
#include "disc_alloc.h"

// Builds and tears down the planning metadata tree. Records sit in linked lists, and a pmDelObj
// callback passed to the list calls frees what a record owns before the record itself. The part
// allocators go through pmAllocIn, which zeroes a record, prepares its nested lists and inserts
// it; the removers go through pmFreeIn with the same callbacks. pmRelease nulls the pointers it
// frees, so members can be released and filled again. The two word tables are indexed by the
// writer with classType and type.
extern "C" const char* const PmClassType2Str[3] = {"unknown", "original", "modified"};
extern "C" const char* const PmMaterialType2Str[3] = {"unknown", "clip", "edit"};

namespace {

void pmRelease(char** text) {
  if (*text) xmlMemFree(*text);
  *text = nullptr;
}

// Inserts a zeroed record at index of a list: the shared pattern of the part allocators.
template <class T, class Init>
_MetaResult pmAllocIn(_MetaLinkedList* list, int32_t index, T** out, MetaLLFreeFunc release, Init init) {
  // An index equal to the size is valid and appends: a list of 3 accepts 0 to 3 here, while
  // pmFreeIn accepts 0 to 2. The early returns leave *out as the caller had it.
  if (!list || !out || index < 0 || index > metaLLGetSize(list)) return META_INVALIDARG;
  T* record = discZeroed<T>();
  if (!record) return META_OUTOFMEMORY;
  // Must run before the insertion, because on failure the release callback walks the nested lists
  // that init sets up.
  init(record);
  const int32_t r = metaLLAddObj(list, record, index);
  if (r != 0) {
    // The list did not take the record, so it is still owned here and goes through the same
    // callback the list would use.
    release(record);
    *out = nullptr;
    return r == -1 ? META_OUTOFMEMORY : META_FAIL;
  }
  *out = record;
  return META_OK;
}

_MetaResult pmFreeIn(_MetaLinkedList* list, int32_t index, MetaLLFreeFunc release) {
  if (!list || index < 0 || index >= metaLLGetSize(list)) return META_INVALIDARG;
  metaLLDltObj(list, index, release);
  return META_OK;
}

// For records without nested lists, where the zero fill is enough.
template <class T>
void pmNoInit(T*) {}

}  // namespace

extern "C" void pmDelObjMeta(void* obj) {
  if (obj) xmlMemFree(obj);
}

extern "C" void pmDelObjDesc(void* obj) {
  if (!obj) return;
  pmRelease(&static_cast<_PmDesc*>(obj)->text);
  xmlMemFree(obj);
}

extern "C" void pmDelObjRelTo(void* obj) {
  if (!obj) return;
  auto* r = static_cast<_PmRelatedTo*>(obj);
  pmRelease(&r->title);
  pmRelease(&r->uri);
  pmRelease(&r->umidRef);
  xmlMemFree(obj);
}

// The Meta list header lies inside the material, so the list is emptied while the material still
// exists.
extern "C" void pmDelObjMaterial(void* obj) {
  if (!obj) return;
  metaLLDltObjAll(&static_cast<_PmMaterial*>(obj)->metaList, pmDelObjMeta);
  xmlMemFree(obj);
}

// Releases the contents and keeps the struct, which lets it serve both list records and the
// properties embedded in the model. The record must be zeroed or properly filled, since its
// pointers are freed if not null.
extern "C" void pmInitProperties(_PmProperties* props) {
  if (!props) return;
  metaLLDltObjAll(&props->metaList, pmDelObjMeta);
  metaLLDltObjAll(&props->descList, pmDelObjDesc);
  pmFreeTitle(props);
  pmRelease(&props->propertyId);
  pmRelease(&props->modifiedBy);
  pmRelease(&props->update);
}

extern "C" void pmDelObjProperties(void* obj) {
  if (!obj) return;
  pmInitProperties(static_cast<_PmProperties*>(obj));
  xmlMemFree(obj);
}

// *model is set only on success.
extern "C" _MetaResult pmAllocPlanMeta(_PmPlanMeta** model) {
  if (!model) return META_INVALIDARG;
  _PmPlanMeta* m = discZeroed<_PmPlanMeta>();
  if (!m) return META_OUTOFMEMORY;
  metaLLInitLinkedList(&m->propertiesList, PM_MAXNUM_PROPERTIES);
  metaLLInitLinkedList(&m->relatedToList, PM_MAXNUM_RELATEDTO);
  metaLLInitLinkedList(&m->materialList, PM_MAXNUM_MATERIAL);
  m->load = 2;
  *model = m;
  return META_OK;
}

extern "C" _MetaResult pmFreePlanMeta(_PmPlanMeta* model) {
  if (!model) return META_INVALIDARG;
  metaLLDltObjAll(&model->propertiesList, pmDelObjProperties);
  // The embedded properties are part of the model block, so only their contents are released here;
  // the block itself goes last.
  pmInitProperties(&model->properties);
  metaLLDltObjAll(&model->relatedToList, pmDelObjRelTo);
  metaLLDltObjAll(&model->materialList, pmDelObjMaterial);
  pmRelease(&model->mediaIdRef);
  pmRelease(&model->creationDate);
  xmlMemFree(model);
  return META_OK;
}

// Gives a zeroed buffer for 25 characters and a terminator, replacing an earlier one. While it is
// still empty, the writer leaves the creationDate attribute out. On failure the pointer stays
// null.
extern "C" _MetaResult pmAllocCreationDate(_PmPlanMeta* model) {
  if (!model) return META_INVALIDARG;
  pmRelease(&model->creationDate);
  model->creationDate = static_cast<char*>(xmlMemAlloc(26));
  if (!model->creationDate) return META_OUTOFMEMORY;
  std::memset(model->creationDate, 0, 26);
  return META_OK;
}

extern "C" _MetaResult pmFreeCreationDate(_PmPlanMeta* model) {
  if (!model) return META_INVALIDARG;
  pmRelease(&model->creationDate);
  return META_OK;
}

extern "C" _MetaResult pmAllocProperties(_MetaLinkedList* list, int32_t index, _PmProperties** out) {
  return pmAllocIn<_PmProperties>(list, index, out, pmDelObjProperties, [](_PmProperties* p) {
    metaLLInitLinkedList(&p->metaList, PM_MAXNUM_PMETA);
    metaLLInitLinkedList(&p->descList, PM_MAXNUM_PDESC);
  });
}
extern "C" _MetaResult pmFreeProperties(_MetaLinkedList* list, int32_t index) {
  return pmFreeIn(list, index, pmDelObjProperties);
}
extern "C" _MetaResult pmAllocPropMeta(_PmProperties* props, int32_t index, _PmMeta** out) {
  if (!props) return META_INVALIDARG;
  return pmAllocIn<_PmMeta>(&props->metaList, index, out, pmDelObjMeta, pmNoInit<_PmMeta>);
}
extern "C" _MetaResult pmFreePropMeta(_PmProperties* props, int32_t index) {
  return props ? pmFreeIn(&props->metaList, index, pmDelObjMeta) : META_INVALIDARG;
}
extern "C" _MetaResult pmAllocDesc(_PmProperties* props, int32_t index, _PmDesc** out) {
  if (!props) return META_INVALIDARG;
  return pmAllocIn<_PmDesc>(&props->descList, index, out, pmDelObjDesc, pmNoInit<_PmDesc>);
}
extern "C" _MetaResult pmFreeDesc(_PmProperties* props, int32_t index) {
  return props ? pmFreeIn(&props->descList, index, pmDelObjDesc) : META_INVALIDARG;
}
extern "C" _MetaResult pmAllocRelatedTo(_MetaLinkedList* list, int32_t index, _PmRelatedTo** out) {
  return pmAllocIn<_PmRelatedTo>(list, index, out, pmDelObjRelTo, pmNoInit<_PmRelatedTo>);
}
extern "C" _MetaResult pmFreeRelatedTo(_MetaLinkedList* list, int32_t index) {
  return pmFreeIn(list, index, pmDelObjRelTo);
}
extern "C" _MetaResult pmAllocMaterial(_MetaLinkedList* list, int32_t index, _PmMaterial** out) {
  // The limit of 1 matches pmMaterial in the writer, which writes just the Meta at index 0.
  return pmAllocIn<_PmMaterial>(list, index, out, pmDelObjMaterial,
                                [](_PmMaterial* m) { metaLLInitLinkedList(&m->metaList, 1); });
}
extern "C" _MetaResult pmFreeMaterial(_MetaLinkedList* list, int32_t index) {
  return pmFreeIn(list, index, pmDelObjMaterial);
}
extern "C" _MetaResult pmAllocMaterialMeta(_PmMaterial* material, int32_t index, _PmMeta** out) {
  if (!material) return META_INVALIDARG;
  return pmAllocIn<_PmMeta>(&material->metaList, index, out, pmDelObjMeta, pmNoInit<_PmMeta>);
}
extern "C" _MetaResult pmFreeMaterialMeta(_PmMaterial* material, int32_t index) {
  return material ? pmFreeIn(&material->metaList, index, pmDelObjMeta) : META_INVALIDARG;
}

// The old title and its texts are gone even when the new allocation fails; title is then null.
extern "C" _MetaResult pmAllocTitle(_PmProperties* props) {
  if (!props) return META_INVALIDARG;
  pmFreeTitle(props);
  props->title = discZeroed<_PmTitle>();
  return props->title ? META_OK : META_OUTOFMEMORY;
}

// Having no title is not an error, so pmInitProperties and pmAllocTitle call it without a check.
extern "C" _MetaResult pmFreeTitle(_PmProperties* props) {
  if (!props) return META_INVALIDARG;
  if (props->title) {
    pmRelease(&props->title->usAscii);
    pmRelease(&props->title->text);
    xmlMemFree(props->title);
    props->title = nullptr;
  }
  return META_OK;
}
