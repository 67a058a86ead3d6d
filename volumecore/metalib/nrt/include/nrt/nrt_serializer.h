// Writers of the non-real-time metadata document and of ASC CDL colour-correction collections.
#pragma once

#include <stdint.h>

#include "nrt/nrt_meta.h"

#ifdef __cplusplus
extern "C" {
#endif

// Writes the document at versions 200/200, pretty-printed; frame counts of 50p and 59.94p
// material are written in frames. A null buf only measures. 0 with the text NUL-terminated and
// *out_len its length; -30002 for a negative size or a null record or out_len; -30003 when the
// text and its NUL do not fit (buf then holds an empty text). A write into a buffer sets
// version to 200.
int32_t nrtSrlzNrtMeta(char *buf, int32_t size, _NrtMeta *nrt, int32_t *out_len, _MetaFps fps);
// The same at the given versions; INT_MAX stands for the record's own. After a write into a
// buffer version becomes nrt_ver unless that was INT_MAX.
int32_t nrtSrlzNrtMetaWithVersion(char *buf, int32_t size, _NrtMeta *nrt, int32_t *out_len, _MetaFps fps,
                                  int32_t nrt_ver, int32_t lib_ver);

// Writes a collection at buf into at most room bytes: the length of the whole text (pieces
// beyond the room are counted, not written), -1 when a piece no longer fits or a number cannot
// be formatted, -30001 for a null buf, collection or work area. depth: tabs of the collection's
// own lines; standalone 2 writes the XML declaration and no prefix; otherwise a non-null prefix
// names every element. work: an escape area of META_EXT_ENTITY_AREA bytes.
int32_t AscCdlSerialize(const _CdlColorCorrectionCollection *coll, char *buf, int32_t room, int32_t depth,
                        _MetaBool standalone, const char *prefix, char *work);
// A standalone document, NUL-terminated: 0 and *out_len; -30002 for bad arguments; -30001 for a
// null buf (there is no measuring); -30003 when the text does not fit or memory runs out.
int32_t cdlSrlzAscCdl(char *buf, int32_t size, const _CdlColorCorrectionCollection *coll, int32_t *out_len);
// Standalone ASC CDL text is not read: 0.
int32_t cdlParseAscCdl(void);

#ifdef __cplusplus
}
#endif
