// Internal interface between the export steps and the writers of the exported sets.
#pragma once

#include <stdint.h>

#include "mehf/mehf_api.h"
#include "mehf/mxf_hm_vocab.h"

// Value of property id in the occurrence-th (from 0) set of kind (its refined kind) of the video
// header; null when the set or the property is missing or the value would run past its set.
// With mxf_exp_sel_find_method 0 the sets are searched linearly by key (track-level kinds then
// count every set with their shared key).
const uint8_t *mxfExpSourceValue(const _MxfExpModInfo *exp, MxfSetKeyType kind, MxfLTagType id, int32_t occurrence,
                                 int32_t *length);

// Writers of the partitions into [buffer, buffer + capacity): the bytes written, or -1 (nothing
// beyond capacity is ever touched).
int32_t mxfExpWriteHeaderPartition(_MxfExpModInfo *exp, uint8_t *buffer, int32_t capacity);
int32_t mxfExpWriteBodyPartition(_MxfExpModInfo *exp, uint8_t *buffer, int32_t capacity);
int32_t mxfExpWriteFooterPartition(_MxfExpModInfo *exp, uint8_t *buffer, int32_t capacity, bool repeat_metadata,
                                   bool general);
// Header partition of the general-metadata form: the pack part, then behind the caller's
// gmeta_size bytes at 512 the XML text, the fill and the group's index part. Size or -1.
int32_t mxfExpWriteGeneralHeader(_MxfExpModInfo *exp, uint8_t *buffer, int32_t capacity);
