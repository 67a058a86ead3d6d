// Disc information (DISCINFO.XML and its binary image): the model, its lists, the readers and
// the writers. Every record lives in the XML data arena.
#pragma once

#include <stdint.h>

#include "metalib/meta_enum.h"
#include "metalib/meta_nrtsmi.h"
#include "metalib/meta_platform.h"

struct _XmlParserHandler;

#ifdef __cplusplus
extern "C" {
#endif

#define DINF_UMID_SIZE 22
#define DINF_UBIT_SIZE 8
#define DINF_BIN_HEAD 61
#define DINF_BIN_HISTORY 40
#define DINF_BIN_LTC 56

// Entry types.
enum { DINF_TYPE_SEQUENTIAL = 1, DINF_TYPE_EDITLIST = 2, DINF_TYPE_CLIP = 3 };

typedef struct _DinfHistory {
  struct _DinfHistory *prev;
  struct _DinfHistory *next;
  int32_t type;
  int32_t id;
  _SmiTime ftc;
  uint32_t reserved;
} _DinfHistory;

typedef struct _DinfLastFrameLtc {
  struct _DinfLastFrameLtc *prev;
  struct _DinfLastFrameLtc *next;
  int32_t type;
  uint8_t umid[DINF_UMID_SIZE];
  uint32_t last_ltc;
  uint8_t *last_ubit;  // owned 8 bytes, may be null
} _DinfLastFrameLtc;

typedef struct _DinfDiscInfo {
  _DinfHistory *history;
  _DinfHistory *history_last;
  _DinfLastFrameLtc *last_frame_ltc;
  _DinfLastFrameLtc *last_frame_ltc_last;
  int32_t version;
} _DinfDiscInfo;

typedef struct _DinfErrInfo {
  int32_t line;
  int32_t err_no;
} _DinfErrInfo;

_MetaResult dinfParseDiscInfo(const char *text, int length, _DinfDiscInfo **out, struct _XmlParserHandler *handle,
                              _DinfErrInfo *err);
_MetaResult dinfSrlzDiscinfo(char *buf, int size, const _DinfDiscInfo *dinfo, int *length);
// The text's length without NUL, or -1 when it does not fit (a null out measures).
int DiscinfoSerialize(const _DinfDiscInfo *dinfo, char *out, int size, _MetaBool layout);

_MetaResult dinfBinParseDiscinfo(const void *image, int length, _DinfDiscInfo **out);
_MetaResult dinfBinSrlzDiscinfo(void *buf, int size, const _DinfDiscInfo *dinfo, int *length);

_MetaResult dinfAllocateDiscInfoOnly(_DinfDiscInfo **out);
_MetaResult dinfAllocateDiscInfo(_DinfDiscInfo **out);
_MetaResult dinfFreeDiscInfo(_DinfDiscInfo *dinfo);
_MetaResult dinfAllocHistory(_DinfDiscInfo *dinfo);
_MetaResult dinfAddLastHistory(_DinfDiscInfo *dinfo);
_MetaResult dinfDelLastHistory(_DinfDiscInfo *dinfo);
_MetaResult dinfDltHistory(_DinfDiscInfo *dinfo, _DinfHistory *after);
_MetaResult dinfAllocLastFrameLtc(_DinfDiscInfo *dinfo);
_MetaResult dinfAddLastLastFrameLtc(_DinfDiscInfo *dinfo);
_MetaResult dinfDltLastFrameLtc(_DinfDiscInfo *dinfo, _DinfLastFrameLtc *after);
_MetaResult dinfFreeLastFrameLtc(_DinfDiscInfo *dinfo, _DinfLastFrameLtc *entry);

#ifdef __cplusplus
}
#endif
