// Metadata file facade for the volume index (XML and binary), SMIL edit lists and clip information.
// seq_id only tags log lines; results are those of the library calls unless stated.
#pragma once

#include <stdint.h>

#include "idx/idx_model.h"
#include "idx/idx_smi.h"
#include "metalib/meta_enum.h"

#ifdef __cplusplus
extern "C" {
#endif

// Parses, pairs the counts of 50p/59.94p material (-30005 when that refuses, -30004 on a warning)
// and builds the UMID hash tables.
int32_t mepsAsParseIndex(uint32_t seq_id, _IdxIndexFile **out, const char *buf, int32_t length);
int32_t mepsAsSrlzIndex(uint32_t seq_id, _IdxIndexFile *index, char *buf, int32_t size, int32_t *out_len);
int32_t mepsAsSrlzIndexWithVersion(uint32_t seq_id, _IdxIndexFile *index, char *buf, int32_t size, int32_t *out_len,
                                   int32_t version);
int32_t mepsAsFreeIndex(uint32_t seq_id, _IdxIndexFile *index);
// Reads the image and builds the hash tables of the index it made.
int32_t mepsAsParseIndexBinary(uint32_t seq_id, _IdxIndexFile **out, const uint8_t *image, int32_t length,
                               int32_t *version);
int32_t mepsAsSrlzIndexBinary(uint32_t seq_id, _IdxIndexFile *index, uint8_t *buf, int32_t size, int32_t *out_len);
int32_t mepsAsParseEditList(uint32_t seq_id, _SmiEditItemTable **out, const char *buf, int32_t length);
// Collapses the track bits, writes, then expands them again; the writer's result.
int32_t mepsAsSrlzEditList(uint32_t seq_id, _SmiEditItemTable *table, const uint8_t *umid22, _MetaFps fps, char *buf,
                           int32_t size, int32_t *out_len);
int32_t mepsAsSrlzSmiClipInfo(uint32_t seq_id, _SmiClipInfo *clip, const uint8_t *umid22, char *buf, int32_t size,
                              int32_t *out_len);
int32_t mepsAsFreeEditItemTable(uint32_t seq_id, _SmiEditItemTable *table);

#ifdef __cplusplus
}
#endif
