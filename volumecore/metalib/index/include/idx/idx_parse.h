/* INDEX.XML reader. */
#pragma once

#include <stdint.h>

#include "idx/idx_model.h"

#ifdef __cplusplus
#include <metaxml/Parser.h>
extern "C" {
#else
typedef struct _XmlParserHandler _XmlParserHandler;
#endif

/* Clip limit of the reader; process-wide, 0 until the embedding program sets it. */
extern int32_t OSKO_IDX_MAX_CLIP_NUM;

/* Report of a parse: the kept finding and one bit per dropped entry (bit n of the n-th entry,
 * counted from 0, most significant bit of each byte first). */
typedef struct _IdxParseErrInfo {
  int32_t line;
  int32_t err_no;  /* _MetaErrno */
  uint8_t clip_err_map[150];
  uint8_t edl_err_map[13];
  uint8_t cmpt_err_map[13];
  int32_t reserved;
} _IdxParseErrInfo;

/* Reads length bytes of INDEX.XML into a new index: 0; -30002 null argument; -30003 work buffer
 * busy or memory exhausted; -30001 stopped (no index); -30004 entries dropped; -30005 a warning
 * (18, 246); -30006 newer content. */
int32_t idxParseIndex(const char *text, int32_t length, _IdxIndexFile **index, _XmlParserHandler *handle,
                      _IdxParseErrInfo *err);
/* The same with the clip limit given (0 takes OSKO_IDX_MAX_CLIP_NUM): a judgement of the file that
 * does not depend on what the process has set. */
int32_t idxParseIndexLimited(const char *text, int32_t length, _IdxIndexFile **index, _XmlParserHandler *handle,
                             _IdxParseErrInfo *err, int32_t clip_limit);

#ifdef __cplusplus
}
static_assert(sizeof(_IdxParseErrInfo) == 188, "parse report layout");
#endif
