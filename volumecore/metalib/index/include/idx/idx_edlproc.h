/* Edit lists against the index: UMID hash tables and resolution, referer removal, sorting,
 * expansion, merging and collapsing of the items' track bits. */
#pragma once

#include <stdint.h>

#include "idx/idx_model.h"

#ifdef __cplusplus
extern "C" {
#endif

#define IDX_UMID_MATERIAL (-30101)   /* a material of a clip or component with that UMID */
#define IDX_EDL_NO_SOURCE (-30102)   /* an item without source, or in/out beyond it */
#define IDX_EDL_NO_CLIPINFO (-30103) /* an item without clip information */
#define IDX_EDL_PLATFORM (-30104)    /* a platform restriction broken */
#define IDX_EDL_NO_TABLE (-30106)    /* an edit list without parsed table */
#define IDX_UMID_COMPONENT (-30111)  /* a component with that UMID */

/* Hash tables: 256 buckets of _MetaLinkedList each, not owning the records. */
int32_t idxFormatIndex(_IdxIndexFile **out);
int32_t idxCreateUmidHashTable(_IdxIndexFile *index);
int32_t idxAppendClipToHash(_IdxIndexFile *index, _SmiEditItem *clip);
int32_t idxAppendCmptToHash(_IdxIndexFile *index, _SmiEditItem *component);
int32_t idxAppendEditToHash(_IdxIndexFile *index, _IdxEditList *edl);
int32_t idxDltClipFromHash(_IdxIndexFile *index, _SmiEditItem *clip);
int32_t idxDltCmptFromHash(_IdxIndexFile *index, _SmiEditItem *component);
int32_t idxDltEditFromHash(_IdxIndexFile *index, _IdxEditList *edl);

/* Resolution of a short UMID (22 bytes). */
int32_t idxRslvUmid(_IdxIndexFile *index, const uint8_t *umid, _SmiClipInfo **clip, _SmiMaterial **material,
                    _SmiAudioMaterial **audio);
int32_t idxSearchEditItemTable(const _SmiEditItemTable *table, const uint8_t *umid, _SmiClipInfo **clip,
                               _SmiMaterial **material, _SmiAudioMaterial **audio);
int32_t idxRslvUmidComponent(_IdxIndexFile *index, const uint8_t *umid, _SmiClipInfo **clip,
                             _SmiMaterial **material, _SmiAudioMaterial **audio);
int32_t idxRslvUmidEditList(_IdxIndexFile *index, const uint8_t *umid, _IdxEditList **edl);

/* Referers. */
int32_t smiModifyRefererRemove(_SmiClipInfo *clip, int32_t edit_list_id);
int32_t idxModifyRefererRemove(_IdxEditList *edl, _SmiEditItem *head);
/* Clears the edit list's number in the clips and components, takes it out of edl_hash and frees it. */
int32_t idxDltEditList(_IdxIndexFile *index, _IdxEditList *edl);

/* Items. */
typedef int32_t (*IdxEditItemCmp)(const _SmiEditItem *a, const _SmiEditItem *b);
typedef void (*IdxEditItemExchange)(_SmiEditItem *a, _SmiEditItem *b);
int32_t idxCmpEditItem(const _SmiEditItem *a, const _SmiEditItem *b);
void idxExchangeEditItem(_SmiEditItem *a, _SmiEditItem *b);
/* Stable ascending sort of the chain by compare. */
int32_t idxSmiEditItemSinkSort(_SmiEditItemTable *table, IdxEditItemCmp compare, IdxEditItemExchange exchange);
int32_t idxSetAudioMapAndComponentInEditItem(_SmiEditItemTable *table);
int32_t idxMergeEditItems(_IdxEditList *edl);
int32_t idxMergeEditListComponent(_SmiEditItemTable *table);

/* Edit lists. */
int32_t idxParseEditListPostProcess(_IdxIndexFile *index, _IdxEditList *edl, _SmiEditItemTable *table);
int32_t idxCheckEdlPlatformRestriction(_IdxEditList *edl);
/* -30002 also for a name over 12 characters. */
int32_t idxSetEditListInfo(_IdxEditList *edl, const char *file, int32_t number);

#ifdef __cplusplus
}
#endif
