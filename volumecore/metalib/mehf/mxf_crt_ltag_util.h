// Value emitters shared by the property writers: bounded big-endian writes at the item's value position.
#pragma once

#include <stdint.h>

#include "mehf/mxf_crt_ltag.h"

namespace mxf_crt_ltag {

// Copies count bytes to value_pos + offset, never past buffer_end: a copy that does not fit
// zero-fills the room left instead (the count still tells the full value). A null source writes zeros.
void put(const _MxfSetItemParam *param, int32_t offset, const uint8_t *src, int32_t count);
void putBe(const _MxfSetItemParam *param, int32_t offset, uint64_t value, int32_t width);

// Writers' tails: put the value and return its length.
int32_t emit(const _MxfSetItemParam *param, const uint8_t *src, int32_t count);
int32_t emitZero(const _MxfSetItemParam *param, int32_t count);
int32_t emitBe(const _MxfSetItemParam *param, uint64_t value, int32_t width);
int32_t emitRational(const _MxfSetItemParam *param, uint32_t numerator, uint32_t denominator);
// Batch header {count, element size} followed by count elements of size bytes taken from elements.
int32_t emitBatch(const _MxfSetItemParam *param, uint32_t count, uint32_t size, const uint8_t *elements);
// Instance UID of a slot (with the file's offset); -1 for a slot outside the table.
int32_t emitUid(const _MxfSetItemParam *param, int32_t slot);
// Batch of the instance UIDs of slots; -1 when a slot is outside the table.
int32_t emitUidBatch(const _MxfSetItemParam *param, const int32_t *slots, int32_t count);

// Frame rate of the file: proxy_fps for the proxy, fps for the others.
int32_t fileFps(const _MxfSetItemParam *param);
// Frame-rate index 0 to 7 (50i .. 24p), -1 outside 2 to 9.
int32_t fpsIndex(int32_t fps);
// 50i, 50p and 25p.
bool is50HzFamily(int32_t fps);

// Writes an error line "MetaErr" with up to three values and the writers' source name.
void logError(unsigned long opt0, unsigned long opt1, unsigned long opt2, int line);

}  // namespace mxf_crt_ltag
