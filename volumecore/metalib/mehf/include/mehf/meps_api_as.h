// Metadata file facade: the non-real-time metadata document parsed, written and released as a
// byte buffer, and the release of every metadata record at once. seq_id only tags log lines.
#pragma once

#include <stdint.h>

#include "mehf/xds_meta_init.h"
#include "nrt/nrt_edit.h"
#include "nrt/nrt_meta.h"

#ifdef __cplusplus
extern "C" {
#endif

// Parses, pairs the counts of a 50p/59.94p clip, moves a second KLV packet of a frame to the next
// free frame and thins the tables. 0; the parse's result (a record may come back with it);
// -30001/-30002 from the pairing (record kept); -30001 when the KLV move fails; -30005 when the
// thinning deleted entries; -30002 for a null out or a negative length.
int32_t mepsAsParseNrtMeta(uint32_t seq_id, _NrtMeta **out, const char *buf, int32_t length, _MetaFps fps);
// Checks the record, then writes it unless the check is fatal (-30001): 0, the writer's failure,
// or the check's warning after a successful write.
int32_t mepsAsSrlzNrtMeta(uint32_t seq_id, _NrtMeta *nrt, char *buf, int32_t size, int32_t *out_len, _MetaFps fps);
int32_t mepsAsSrlzNrtMetaWithVersion(uint32_t seq_id, _NrtMeta *nrt, char *buf, int32_t size, int32_t *out_len,
                                     _MetaFps fps, int32_t nrt_ver, int32_t lib_ver);
// Writes the frame range [src->start, src->end] of src->nrt as a record of its own: the partial record
// is built into holder, thinned, checked, written and released again (holder->nrt null). A fatal
// check (-30001) keeps the partial record in holder. 0, the first failure, the check's warning,
// or -30005 when the thinning deleted entries. For 50p and 59.94p holder->start_tc is doubled.
int32_t mepsAsSrlzPartNrtMeta(uint32_t seq_id, const _NrtPartialSrc *src, _NrtPartialNrt *holder, char *buf,
                              int32_t size, int32_t *out_len, _MetaFps fps, const _NrtFrameInfo *start_info,
                              const _NrtFrameInfo *end_info);
int32_t mepsAsSrlzPartNrtMetaWithVersion(uint32_t seq_id, const _NrtPartialSrc *src, _NrtPartialNrt *holder, char *buf,
                                         int32_t size, int32_t *out_len, _MetaFps fps, const _NrtFrameInfo *start_info,
                                         const _NrtFrameInfo *end_info, int32_t nrt_ver, int32_t lib_ver);
int32_t mepsAsFreeNrtMeta(uint32_t seq_id, _NrtMeta *nrt);
// Releases every record, entry and text of the metadata libraries and restores the default
// essence-mark names. No record may be used afterwards. 0.
int32_t mepsAsFreeAll(uint32_t seq_id);

#ifdef __cplusplus
}
#endif
