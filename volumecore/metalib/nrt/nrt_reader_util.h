// Small helpers of the document reader: texts of the parser, zeroed arena blocks, numbers read
// in the C locale whatever the process locale.
#pragma once

#include <metaxml/XMLString.h>

#include <cstdint>

#include "nrt/nrt_meta.h"

namespace nrtreader {

inline const char* text(XMLString* s) { return reinterpret_cast<const char*>(s->GetBufferPointer()); }

// A zeroed block of the data pool, or null.
void* zalloc(std::size_t size);
// Returns a block to the data pool; null is ignored.
void release(void* block);

enum DecResult { DEC_OK = 0, DEC_TRAILING = 1, DEC_RANGE = 2 };
// Reads a decimal like strtoull (leading blanks and a sign accepted, an empty text reads 0); the
// whole text must be consumed.
DecResult readUnsigned(const char* text, unsigned length, uint64_t* out);
// The same with strtoll.
DecResult readSigned(const char* text, unsigned length, int64_t* out);
// Decimal number of the form digits[.digits] (as the scanners checked it), in the C locale.
double readCDecimal(const char* text);

// ASC CDL numbers. A triple (kind 0 slope, 1 offset, 2 power) of exactly three numbers of the form
// [sign]digits[.digits]; on failure all three become -1.0 with no decimals, and outOfRange tells
// whether a fourth number or a value outside the kind's range was the cause.
bool scanCdlTriple(_CdlFloat* triple, int kind, const char* text, unsigned length, bool* outOfRange);
// One unsigned saturation digits[.[digits]] between blanks; -1.0 on failure.
bool scanCdlSaturation(_CdlFloat* sat, const char* text, unsigned length);

}  // namespace nrtreader
