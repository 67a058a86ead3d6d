// Debug monitor of the header and footer engine: text dumps of blocks and of the saved copies of
// the last creation, import and export calls, through the metadata monitor hook.
#pragma once

#include <stdint.h>

#include "mehf/mehf_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MEHF_DBG_NAME_SIZE 64

// Dumps a live block by its mode: 0 creation; 1-6 import; 7-14 and 17-20 export; other all three.
// The import dump follows the instance-UID tree into the last parsed bytes, which must still be
// there. 0, or -1 for a null block.
int32_t mehfAsWriteDebugLog(const _MehfInfo *block);
// Common fields of a live block after an import step, each line prefixed "[No.number(text)]".
// text starting "HPP" or "FPP": the partition-pack results; otherwise the header-metadata
// results. 0, or -1 for a null block or text.
int32_t mehfDbgMehfImpInf(const _MehfInfo *block, int32_t number, const char *text);

// Saved copies of the last calls (mutexes 7, 8 and 9); an import copy keeps its record and the
// judgement flags of the work area. The unlock's result, -1 for a null block.
int32_t mxfCreateHeaderSaveDebInfo(const _MxfCrtModInfo *crt);
int32_t mxfCreateFooterSaveDebInfo(const _MxfCrtModInfo *crt);
int32_t mxfImportHeaderSaveDebInfo(const _MxfImpModInfo *imp);
int32_t mxfImportFooterSaveDebInfo(const _MxfImpModInfo *imp);
int32_t mxfImportGeneralSaveDebInfo(const _MxfImpModInfo *imp);
int32_t mxfExportHeaderFooterSaveDebInfo(const _MxfExpModInfo *exp);
// Print the saved copies for selector 1 or 2; any other selector prints the "none argument" line.
// 0, or -1 for another selector.
int32_t mehfDbgMxfCrtInf(int32_t selector);
int32_t mehfDbgMxfImpInf(int32_t selector);
int32_t mehfDbgMxfExpInf(int32_t selector);

// Names of values for the dumps, copied into out (MEHF_DBG_NAME_SIZE bytes); out is returned.
char *mehfDbgModeName(int32_t mode, char *out);
char *mehfDbgTcModeName(int32_t tc_mode, char *out);
char *mehfDbgDropFrameName(int32_t flag, char *out);
char *mehfDbgGopTypeName(int32_t gop_type, char *out);
char *mehfDbgFpsName(int32_t fps, char *out);
char *mehfDbgAspectRatioName(int32_t ratio, char *out);
char *mehfDbgRtKindName(int32_t kind, char *out);
char *mehfDbgResultName(int32_t result, char *out);
char *mehfDbgVideoCodecName(int32_t codec, char *out);

#ifdef __cplusplus
}
#endif
