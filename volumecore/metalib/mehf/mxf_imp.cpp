// Import module: partition packs, the KLV walk, the primer, the reference-tree traversal and the
// index table segments.
#include "mehf/mxf_imp.h"

extern "C" {

int32_t mxfImportHeaderFooterInit(void) { return 0; }
int32_t mxfImportHeaderFooterFinish(void) { return 0; }

int32_t mxfImpParseHpp(int32_t, _MxfImpModInfo *) { return MEHF_HI_ERR_OTHER; }
int32_t mxfImpParseFpp(int32_t, _MxfImpModInfo *) { return MEHF_HI_ERR_OTHER; }
int32_t mxfImpParseHdrMtdIdx(int32_t, _MxfImpModInfo *) { return MEHF_HI_ERR_OTHER; }
int32_t mxfImpParseFtrMtdIdx(int32_t, _MxfImpModInfo *, const MehfClipInfo *) { return MEHF_HI_ERR_OTHER; }
int32_t mxfImpParseGenMtdIdx(int32_t, _MxfImpModInfo *, const MehfClipInfo *) { return MEHF_HI_ERR_OTHER; }
int32_t mxfImpParseIdxTableSeg(int32_t, MxfImpModData *) { return -2; }

}  // extern "C"
