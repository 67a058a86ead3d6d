/* SMIL edit lists, take information and clip information: the reader of edit lists and take
 * information and the writers of all three. */
#pragma once

#include <stdint.h>

#include "idx/idx_model.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _XmlParserHandler;

typedef struct _SmiErrInfo {
  int32_t line;     /* line of the kept finding, 0 for memory exhaustion */
  int32_t errorno;  /* _MetaErrno */
} _SmiErrInfo;

/* Reads an edit list or take information into a new table (freed with _smiFreeEditItemTable):
 * 0; -30004, -30005, -30006 with the table; -30001, -30003 (and -30006 when stopped) without;
 * -30002 for null. */
int32_t smiParseEditlist(const char *text, int32_t length, _SmiEditItemTable **table,
                         struct _XmlParserHandler *handler, _SmiErrInfo *error);

/* Writers: 0 with the NUL-terminated text in buffer and its length in written; -30002 for null or
 * a negative size; -30003 when it does not fit; -30001 for a clip with fewer audio materials than
 * its ch. umid22 is the document UMID after its 10-byte label. */
int32_t smiSrlzEditlist(char *buffer, int32_t size, _SmiEditItemTable *table, const uint8_t *umid22,
                        int32_t *written);
int32_t smiSrlzClipinfo(char *buffer, int32_t size, _SmiClipInfo *clip, const uint8_t *umid22, int32_t *written);
/* kind 1 edit list (record a table), 2 clip information; the bytes written, -1 when something does
 * not fit, -2 when the audio materials are short. */
int32_t smiSerialize(char *buffer, int32_t size, void *record, const uint8_t *umid22, int32_t kind,
                     _MetaBool formatted);

#ifdef __cplusplus
}
#endif
