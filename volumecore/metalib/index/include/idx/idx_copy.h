/* Deep copies of clip entries. */
#pragma once

#include <stdint.h>

#include "idx/idx_model.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A new, unlinked copy of a clip entry with its clip information, materials, references (each
 * attached NRT record deep-copied), texts and sound level: 0; -30002 for null; -30001 when the
 * clip information cannot be allocated, -30003 for any other allocation (nothing stays allocated). */
int32_t metaCpyClip(_SmiEditItem **out, const _SmiEditItem *src);
/* Releases such a copy with everything it owns, attached NRT records included, and clears *item;
 * -30002 for null. */
int32_t metaCpyFreeSmiEditItem(_SmiEditItem **item);
/* A copy of an edit list under a new number, appended to the index's edit lists: its values, NRT
 * references and items (each item's clip marked as used by the new number), then its slices.
 * -30002 for null or a number some edit list of the index already has (nothing changes); -30001
 * for a reference text over 31 characters; -30003 when memory runs out; else the slice result. */
int32_t metaCpyEdl(_IdxIndexFile *index, _SmiEditItemTable *clips, _IdxEditList **out, const _IdxEditList *src,
                   int32_t number);

#ifdef __cplusplus
}
#endif
