// Shared pieces of the import module's two sources: the parse context, results and the steps that
// the partition, metadata and property parts call of each other.
#pragma once

#include <stdint.h>

#include <initializer_list>

#include "mehf/mxf_imp.h"

namespace mehf_imp {

constexpr const char *kUnit = "mxf_imp_mod";

enum ParseMode { kModeHpp = 1, kModeHdr = 2, kModeFpp = 3, kModeFtr = 4, kModeGen = 5 };

struct Ctx {
  _MxfImpModInfo *imp;
  MxfImpModData *rec;
  MxfImpModWork *w;
};

uint32_t be(const uint8_t *p, int32_t n);

inline bool oneOf(int32_t v, std::initializer_list<int32_t> set) {
  for (int32_t x : set)
    if (v == x) return true;
  return false;
}
inline bool between(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// Length field and value of a kept item (null when absent or shorter than n).
inline int32_t itemLength(const MxfImpItem &slot) { return static_cast<int32_t>(be(slot.item + 2, 2)); }
inline const uint8_t *itemBytes(const MxfImpItem &slot, int32_t n) {
  return slot.valid && itemLength(slot) >= n ? slot.item + 4 : nullptr;
}
bool sameLabel(const uint8_t *a, const uint8_t *b);  // bytes 0-6 and 8-15

// "MetaErr" with two numbers; sets the result (an error replaces anything, a warning replaces
// what is not an error) and returns -2.
int32_t fail(Ctx &c, int32_t result, unsigned long a, unsigned long b, int line);
void warn(Ctx &c, int32_t result);
bool isError(int32_t result);

// One KLV of a walk: its size, or -2 with the result set.
int32_t selSetKey(Ctx &c, uint8_t *bytes, int64_t remaining);
// The local-set properties of a value: length, or -2.
int32_t parseSetInAllLTag(Ctx &c, uint8_t *value, int32_t length, int32_t set_type);
// The fixed items of a partition pack value: the bytes read, or -1 when they do not fill it.
int32_t parsePartitionPack(Ctx &c, uint8_t *value, int32_t length);

// Property importers, by item id: the length, or -2.
int32_t importProperty(Ctx &c, uint8_t *value, int32_t length, int32_t set_type, int32_t id);
// Recognition of an essence container batch into the record's result_hp: 0, or -2.
int32_t importEssenceContainers(Ctx &c, const uint8_t *value, int32_t length);

void delayedPartitionChecks(Ctx &c, int32_t set_type);
void judgeSaveMetadata(Ctx &c, int32_t set_type, int32_t length, const uint8_t *value);
// Post-parse checks and results of a metadata parse.
void checkAndSetResults(Ctx &c);
void decideSaveFlag(Ctx &c);
int32_t compareGeneral(Ctx &c);

}  // namespace mehf_imp
