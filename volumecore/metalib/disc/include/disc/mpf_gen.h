// MEDIAPRO.XML generated straight from the volume index and the disc meta, without a media
// profile model: the pieces beside idxmpfSrlzMediaPro (disc/mpf.h).
#pragma once

#include <stdint.h>
#include <time.h>

#include "disc/dmt.h"
#include "disc/mpf.h"
#include "metalib/meta_enum.h"
#include "metalib/meta_platform.h"

struct _IdxIndexFile;
struct _SmiNrtMeta;

#ifdef __cplusplus
extern "C" {
#endif

// The generation itself: the text length, or a negative value.
int idxmpfMediaProfileSerialize(const struct _IdxIndexFile *index, const _DmtDiscMeta *discMeta, char *buf, int size,
                                const struct tm *date, _MetaBool useAlias, const char *systemId,
                                const char *systemKind, int zoneMinutes, int32_t mediaKind, _MetaBool noProxy,
                                int version, int discMetaVersion, int libVersion);
// Pieces written at position with space bytes left (position null: measured); scratch is an escape
// area of META_EXT_ENTITY_AREA bytes. The length written, -1 when it does not fit.
// A material name: the escaped alias (useAlias 2 and an alias), else letter and four digits;
// -30002 for a number above 9999.
int idxmpfPrintAliasName(uint32_t number, const char *alias, char *position, int space, const char *letter,
                         _MetaBool useAlias, char *scratch);
// " title=\"" and the title of the first "RV-Meta" reference's parsed metadata; 0 without one.
int idxmpfInputTitle(const struct _SmiNrtMeta *first, char *position, int space, char *scratch);
// " status=\"" and the target-material status of the same metadata; 0 without one.
int idxmpfInputStatus(const struct _SmiNrtMeta *first, char *position, int space);

#ifdef __cplusplus
}
#endif
