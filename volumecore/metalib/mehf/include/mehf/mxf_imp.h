// Import module of the header and footer engine: partition packs, header metadata, index table
// segments and general metadata of an incoming file, judged into the records of an import module.
// Every read stays inside the area the caller gives (param.hd_ft_area or param.gmeta_area).
#pragma once

#include <stdint.h>

#include "mehf/mehf_api.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t mxfImportHeaderFooterInit(void);
int32_t mxfImportHeaderFooterFinish(void);

// Header partition pack from imp->param.hd_ft_area (the file's first bytes, at most 512 of them
// read) into record 0.
int32_t mxfImpParseHpp(int32_t seq_id, _MxfImpModInfo *imp);
// Footer partition pack at the start of imp->param.hd_ft_area into record 1. Changes caller bytes:
// a fill item behind the pack that ends on a 512-byte multiple gets its length field rewritten so
// that pack and fill end at byte 512.
int32_t mxfImpParseFpp(int32_t seq_id, _MxfImpModInfo *imp);
// Header metadata and index table segments (the bytes behind the 512-byte pack area) into record 0.
int32_t mxfImpParseHdrMtdIdx(int32_t seq_id, _MxfImpModInfo *imp);
// Footer metadata into record 1, clip_hm being the header's results.
int32_t mxfImpParseFtrMtdIdx(int32_t seq_id, _MxfImpModInfo *imp, const MehfClipInfo *clip_hm);
// General metadata from imp->param.gmeta_area into record 2, compared with clip_gm. Changes caller
// bytes: in mode 21 clip_gm->umid is written over the material package PackageUID.
int32_t mxfImpParseGenMtdIdx(int32_t seq_id, _MxfImpModInfo *imp, const MehfClipInfo *clip_gm);
// Index table segments alone in data->param.hd_ft_area: the bytes walked, or -2.
int32_t mxfImpParseIdxTableSeg(int32_t seq_id, MxfImpModData *data);

// Whether a header judged into hm can be recorded by the registered product: 0, or -40200 (no
// product) and -40902 to -40912.
int32_t mxfImpJudgeRecordable(const MxfImpModResult *hm, const MxfImpKept *kept, int32_t mehf_mode);

#ifdef __cplusplus
}
#endif
