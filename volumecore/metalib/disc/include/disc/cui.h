// Cue-up information: the model, the reader and the writer.
#pragma once

#include <stdint.h>

#include "metalib/meta_enum.h"
#include "metalib/meta_linkedlist.h"
#include "metalib/meta_nrtsmi.h"
#include "metalib/meta_platform.h"

struct _XmlParserHandler;

#ifdef __cplusplus
extern "C" {
#endif

enum { CUI_KIND_CLIP = 1, CUI_KIND_SEQUENTIAL = 2 };

// A SMPTE position; for types 6-8 the count is in frame pairs and field is 2 for the second frame.
typedef struct _CuiTime {
  _SmiTtype type;
  uint32_t frame;
  uint32_t reserved;
  int32_t field;
} _CuiTime;

typedef struct _CuiHistory {
  int32_t kind;
  char *uri;
  uint8_t umid[32];
  _CuiTime ftc;
} _CuiHistory;

typedef struct _CuiCueupInfo {
  _MetaLinkedList historyList;  // at most 1 entry
  int32_t version;
} _CuiCueupInfo;

typedef struct _CuiErrInfo {
  uint32_t line;
  uint32_t err_no;
} _CuiErrInfo;

_MetaResult cuiParseCueupInfo(const char *buf, int len, _CuiCueupInfo **model, struct _XmlParserHandler *handler,
                              _CuiErrInfo *errInfo);
_MetaResult cuiSrlzCueupInfo(char *out, int size, _CuiCueupInfo *model, int *outLen);
// version 2147483647: the model's own.
_MetaResult cuiSrlzCueupInfoWithVersion(char *out, int size, _CuiCueupInfo *model, int *outLen, int version);
int CueupinfoSerialize(_CuiCueupInfo *model, char *out, int size, _MetaBool indent, int version);
_MetaResult cuiAllocateCueupInfo(_CuiCueupInfo **model);
_MetaResult cuiFreeCueupInfo(_CuiCueupInfo *model);
_MetaResult cuiAddHistory(_MetaLinkedList *list, _CuiHistory **entry);
_MetaResult cuiAddLastHistory(_MetaLinkedList *list, _CuiHistory **entry);
_MetaResult cuiFreeHistory(_MetaLinkedList *list, int index);
int32_t cuiGetVersionNumber(_CuiCueupInfo *model);

#ifdef __cplusplus
}
#endif
