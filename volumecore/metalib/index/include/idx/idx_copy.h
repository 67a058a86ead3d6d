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

#ifdef __cplusplus
}
#endif
