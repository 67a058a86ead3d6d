// File facade of the disc-level metadata files: parse, serialise and free with a parser handle
// and failure logging, for hosts that handle whole files as byte buffers.
#pragma once

#include <stdint.h>

#include "disc/alst.h"
#include "disc/cui.h"
#include "disc/dinf.h"
#include "disc/dmt.h"
#include "disc/pm.h"
#include "disc/spf.h"

#ifdef __cplusplus
extern "C" {
#endif

// Declares the calls through which a host turns disc-level metadata files, held as byte buffers,
// into models and back. A parse call hands back a model through its out argument, a serialise call
// fills the caller's buffer and reports the length through out_len, and the matching free call
// ends a model's life. Each call takes a seq_id first and returns a status, so results travel only
// through the pointer arguments.
int32_t mepsAsParseDiscMeta(uint32_t seq_id, _DmtDiscMeta **out, const char *buf, int32_t length);
int32_t mepsAsSrlzDiscMeta(uint32_t seq_id, _DmtDiscMeta *meta, char *buf, int32_t size, int32_t *out_len);
int32_t mepsAsSrlzDiscMetaWithVersion(uint32_t seq_id, _DmtDiscMeta *meta, char *buf, int32_t size, int32_t *out_len,
                                      int32_t version, int32_t lib_version);
int32_t mepsAsFreeDiscMeta(uint32_t seq_id, _DmtDiscMeta *meta);
int32_t mepsAsParseDiscInfo(uint32_t seq_id, _DinfDiscInfo **out, const char *buf, int32_t length);
int32_t mepsAsSrlzDiscInfo(uint32_t seq_id, _DinfDiscInfo *dinfo, char *buf, int32_t size, int32_t *out_len);
int32_t mepsAsFreeDiscInfo(uint32_t seq_id, _DinfDiscInfo *dinfo);
// Reads the binary image, not the XML text, into the same model type, so one free call serves both
// forms.
int32_t mepsAsParseDiscInfoBinary(uint32_t seq_id, _DinfDiscInfo **out, const void *image, int32_t length);
int32_t mepsAsSrlzDiscInfoBinary(uint32_t seq_id, _DinfDiscInfo *dinfo, void *buf, int32_t size, int32_t *out_len);
// *out is set to index first; the aliases are read into it.
int32_t mepsAsParseAliasList(uint32_t seq_id, _IdxIndexFile **out, const char *buf, int32_t length,
                             _IdxIndexFile *index);
// Alias names live in the volume index itself. There is no separate alias model, and so no free
// call for one.
int32_t mepsAsSrlzAliasList(uint32_t seq_id, _IdxIndexFile *index, char *buf, int32_t size, int32_t *out_len);
int32_t mepsAsParsePlanMeta(uint32_t seq_id, _PmPlanMeta **out, const char *buf, int32_t length);
int32_t mepsAsSrlzPlanMeta(uint32_t seq_id, _PmPlanMeta *pm, char *buf, int32_t size, int32_t *out_len,
                           _MetaBool option);
int32_t mepsAsFreePlanMeta(uint32_t seq_id, _PmPlanMeta *pm);
// The system profile can only be written through this interface; it has no parse or free call
// here.
int32_t mepsAsSrlzSystemPro(uint32_t seq_id, _SpfSystemProfile *spf, char *buf, int32_t size, int32_t *out_len);
int32_t mepsAsParseCueupInfo(uint32_t seq_id, _CuiCueupInfo **out, const char *buf, int32_t length);
int32_t mepsAsSrlzCueupInfo(uint32_t seq_id, _CuiCueupInfo *cui, char *buf, int32_t size, int32_t *out_len);
int32_t mepsAsSrlzCueupInfoWithVersion(uint32_t seq_id, _CuiCueupInfo *cui, char *buf, int32_t size,
                                       int32_t *out_len, int32_t version);
int32_t mepsAsFreeCueupInfo(uint32_t seq_id, _CuiCueupInfo *cui);

#ifdef __cplusplus
}
#endif
