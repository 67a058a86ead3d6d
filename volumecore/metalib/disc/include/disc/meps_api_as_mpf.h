// File facade of the media profile: parse, serialise, generate from the index and free, with a
// parser handle and failure logging.
#pragma once

#include <stdint.h>

#include "disc/dmt.h"
#include "disc/mpf.h"

#ifdef __cplusplus
extern "C" {
#endif

// Parses, then converts the material list and sets the frame pairs.
int32_t mepsAsParseMediaPro(uint32_t seq_id, _MpfMediaProfile **out, const char *buf, int32_t length);
int32_t mepsAsSrlzMediaPro(uint32_t seq_id, _MpfMediaProfile *profile, char *buf, int32_t size, int32_t *out_len);
// INT_MAX for a version: the profile's own.
int32_t mepsAsSrlzMediaProWithVersion(uint32_t seq_id, _MpfMediaProfile *profile, char *buf, int32_t size,
                                      int32_t *out_len, int32_t version);
int32_t mepsAsFreeMediaPro(uint32_t seq_id, _MpfMediaProfile *profile);
// Generates MEDIAPRO.XML from the index with the local time and the machine's EUI-64 as system id.
int32_t mepsAsSrlzMediaProFromIdx(uint32_t seq_id, const struct _IdxIndexFile *index, const _DmtDiscMeta *disc_meta,
                                  char *buf, int32_t size, int32_t *out_len, _MetaBool use_alias,
                                  const char *system_kind, _MpfMediaKind media_kind, _MetaBool no_proxy);

#ifdef __cplusplus
}
#endif
