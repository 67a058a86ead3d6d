// Steps shared by the edit-list edits of the index library.
#pragma once

#include <stdint.h>

#include "idx/idx_model.h"

namespace idxsmi {

// Releases an item of the edit list's table; the edit list leaves the item's clip referers when
// no other item of the table has the same UMID.
int32_t releaseWithReferer(_IdxEditList *edl, _SmiEditItem *item);

// A source's video resolution against the edit list's first clip with video: 0, -30109 when they
// differ, -30001 when it cannot be had or (logging no_table) without table.
int32_t checkSourceResolution(_IdxEditList *edl, _SmiEditItem *source, const char *no_table);

// Sum of the slice durations of a table.
int32_t sliceTotal(_SmiEditItemTable *table);

// Sorts the chain by begin, then duration, and rebuilds the slices; the generator's result.
int32_t sortAndSlice(_IdxEditList *edl);

}  // namespace idxsmi
