// Alias list (ALIAS.XML): user names of the clips, edit lists and components, kept in the alias
// fields of the volume index model.
#pragma once

#include <stdint.h>

#include "idx/idx_model.h"
#include "metalib/meta_enum.h"
#include "metalib/meta_platform.h"

struct _XmlParserHandler;

#ifdef __cplusplus
extern "C" {
#endif

#define ALST_NOT_FOUND (-30102)
#define ALST_ALIAS_MAX 56
#define ALST_TABLE_MAX 9999

typedef struct _AlstErrInfo {
  int32_t line;
  int32_t errNo;
} _AlstErrInfo;

_MetaResult alstParseAliasList(const char *text, int length, _IdxIndexFile *index, struct _XmlParserHandler *handler,
                               _AlstErrInfo *errInfo);
_MetaResult alstSrlzAliasList(char *buffer, int bufferSize, const _IdxIndexFile *index, int *outLength);
// The text length, -1 when a piece does not fit, -30001 without a valid kestoId; no terminator.
int AliasListSerialize(const _IdxIndexFile *index, char *buffer, int bufferSize, _MetaBool pretty);

// matchMode 1: letters compared without case. -30102 when no alias matches.
_MetaResult alstRslvClipAliasName(const _IdxIndexFile *index, _SmiEditItem **outItem, const char *name,
                                  int matchMode);
_MetaResult alstRslvEdlAliasName(const _IdxIndexFile *index, _IdxEditList **outItem, const char *name, int matchMode);
_MetaResult alstRslvCmptAliasName(const _IdxIndexFile *index, _SmiEditItem **outItem, const char *name,
                                  int matchMode);
_MetaResult alstSetClipAlias(_IdxIndexFile *index, _SmiEditItem *item, const char *alias);
_MetaResult alstSetEdlAlias(_IdxIndexFile *index, _IdxEditList *item, const char *alias);
_MetaResult alstSetCmptAlias(_IdxIndexFile *index, _SmiEditItem *item, const char *alias);
_MetaResult alstClearAliasAll(_IdxIndexFile *index);

#ifdef __cplusplus
}
#endif
