/* INDEX.XML writer. */
#pragma once

#include <stdint.h>

#include "idx/idx_model.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the index (pretty form) at idxGetMinimumVersion: 0, or -30004 when an edit list with an
 * id outside 1..9999 was left out; -30003 (empty text, *length 0) when the output failed; -30002
 * for a null argument or a negative size. Frame-pair counts are written doubled. */
int32_t idxSrlzIndexFile(char *buf, int32_t size, _IdxIndexFile *index, int32_t *length);
/* The same at the given namespace version: 0 writes no suffix; a version the writer cannot spell
 * (INT32_MAX included: the index holds no version of its own) writes none and is logged. */
int32_t idxSrlzIndexFileWithVersion(char *buf, int32_t size, _IdxIndexFile *index, int32_t *length,
                                    int32_t version);
/* Characters written (no terminator), or -1; warning becomes -2 when an edit list was left out. */
int32_t IndexSerialize(_IdxIndexFile *index, char *buf, int32_t size, _MetaBool pretty, int32_t *warning,
                       int32_t version);

#ifdef __cplusplus
}
#endif
