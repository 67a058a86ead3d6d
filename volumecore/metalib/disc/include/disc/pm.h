// Planning metadata: the model, its parts, the reader and the writer.
#pragma once

#include <stdint.h>

#include "metalib/meta_enum.h"
#include "metalib/meta_linkedlist.h"
#include "metalib/meta_platform.h"

struct _XmlParserHandler;

#ifdef __cplusplus
extern "C" {
#endif

// Counts of entries, not byte sizes. The title limit of 1 matches the single title pointer in
// _PmProperties, where metas and descriptions have lists.
#define PM_MAXNUM_PROPERTIES 4
#define PM_MAXNUM_PTITLE 1
#define PM_MAXNUM_PMETA 64
#define PM_MAXNUM_PDESC 8
#define PM_MAXNUM_RELATEDTO 300
#define PM_MAXNUM_MATERIAL 399

// Three entries for the codes 0 to 2 of classType and of the material type; a code outside that
// range must not be used as an index.
extern const char *const PmClassType2Str[3];
extern const char *const PmMaterialType2Str[3];

typedef struct _PmTitle {
  char lang[18];
  char *usAscii;
  char *text;
} _PmTitle;

typedef struct _PmMeta {
  // Inline array: 64 characters and the terminator, so longer text cannot be held whole. The char
  // pointer fields of the other types have no such fixed bound.
  char name[65];
  char content[129];
} _PmMeta;

typedef struct _PmDesc {
  char type[33];
  char *text;
} _PmDesc;

typedef struct _PmRelatedTo {
  char type[33];
  char *title;
  char *uri;
  char *umidRef;
} _PmRelatedTo;

typedef struct _PmMaterial {
  int32_t type;  // 0 unknown, 1 clip, 2 edit
  // Raw bytes without a terminator, and zero may occur among them: compare and copy all 32, not as
  // a string. The umidRef of _PmRelatedTo is text instead.
  uint8_t umid[32];
  _MetaLinkedList metaList;
} _PmMaterial;

typedef struct _PmProperties {
  _PmTitle *title;
  _MetaLinkedList metaList;
  _MetaLinkedList descList;
  int32_t propertyIdType;  // 1 assignment, 2 memo, 0 other
  char *propertyId;
  int32_t classType;  // 0 unknown, 1 original, 2 modified
  char *modifiedBy;
  char *update;
} _PmProperties;

typedef struct _PmPlanMeta {
  _MetaLinkedList propertiesList;
  _PmProperties properties;
  _MetaLinkedList relatedToList;
  _MetaLinkedList materialList;
  char assignId[129];
  char *mediaIdRef;
  char *creationDate;
  // Room for 25 characters and the terminator: a date and time to the second (19) with a signed
  // hh:mm offset (6) just fits.
  char lastUpdate[26];
  _MetaBool load;
} _PmPlanMeta;

typedef struct _PmErrInfo {
  uint32_t line;
  uint32_t err_no;
} _PmErrInfo;

_MetaResult pmParsePlanMeta(const char *buf, int len, _PmPlanMeta **model, struct _XmlParserHandler *handler,
                            _PmErrInfo *errInfo);
_MetaResult pmSrlzPlanMeta(char *buf, int size, _PmPlanMeta *model, int *outLen, _MetaBool writeMaterialGroup);
int pmPlanningMetaSerialize(_PmPlanMeta *model, char *out, int size, _MetaBool indent, _MetaBool writeMaterialGroup);

_MetaResult pmAllocPlanMeta(_PmPlanMeta **model);
// Takes the pointer by value, so the caller's variable still holds the old address afterwards and
// must not be used again.
_MetaResult pmFreePlanMeta(_PmPlanMeta *model);
_MetaResult pmAllocCreationDate(_PmPlanMeta *model);
_MetaResult pmFreeCreationDate(_PmPlanMeta *model);
// All lists share one type, so the compiler does not notice when materialList is passed here
// instead of propertiesList.
_MetaResult pmAllocProperties(_MetaLinkedList *list, int32_t index, _PmProperties **out);
_MetaResult pmFreeProperties(_MetaLinkedList *list, int32_t index);
_MetaResult pmAllocPropMeta(_PmProperties *props, int32_t index, _PmMeta **out);
_MetaResult pmFreePropMeta(_PmProperties *props, int32_t index);
_MetaResult pmAllocDesc(_PmProperties *props, int32_t index, _PmDesc **out);
_MetaResult pmFreeDesc(_PmProperties *props, int32_t index);
_MetaResult pmAllocRelatedTo(_MetaLinkedList *list, int32_t index, _PmRelatedTo **out);
_MetaResult pmFreeRelatedTo(_MetaLinkedList *list, int32_t index);
_MetaResult pmAllocMaterial(_MetaLinkedList *list, int32_t index, _PmMaterial **out);
_MetaResult pmFreeMaterial(_MetaLinkedList *list, int32_t index);
_MetaResult pmAllocMaterialMeta(_PmMaterial *material, int32_t index, _PmMeta **out);
_MetaResult pmFreeMaterialMeta(_PmMaterial *material, int32_t index);
void pmInitProperties(_PmProperties *props);
_MetaResult pmAllocTitle(_PmProperties *props);
_MetaResult pmFreeTitle(_PmProperties *props);
// The void pointer hides the element type: a deleter paired with the wrong list still compiles.
void pmDelObjProperties(void *obj);
void pmDelObjMeta(void *obj);
void pmDelObjDesc(void *obj);
void pmDelObjRelTo(void *obj);
void pmDelObjMaterial(void *obj);

#ifdef __cplusplus
}
#endif
