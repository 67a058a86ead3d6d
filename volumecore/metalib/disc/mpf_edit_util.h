// Helpers shared by the media profile editing interface and its conversions.
#pragma once

#include <stdint.h>

#include <cstring>

#include "disc/mpf.h"
#include "metalib/meta_linkedlist.h"
#include "metalib/meta_platform.h"

namespace mpfedit {

constexpr uint32_t kUnset = 0xFFFFFFFFu;
constexpr int32_t kFramePairNone = 0;
constexpr int32_t kFramePairIllegal = 1;
constexpr int32_t kFramePairOn = 2;
constexpr int32_t kUriMax = 255;
constexpr int32_t kFileTypeXml = 3;
constexpr int32_t kFileTypeBim = 4;
constexpr int32_t kFileTypePpn = 5;
constexpr int32_t kFileTypeRvEdl = 7;
constexpr int32_t kFileTypeMax = 8;
constexpr int32_t kVideoTypeMax = 30;
constexpr int32_t kAudioTypeMax = 6;
constexpr int32_t kFpsMax = 9;

inline unsigned long word(int64_t value) { return static_cast<unsigned long>(static_cast<uint32_t>(value)); }

inline void errLog(const char *text, int64_t o0, int64_t o1, int64_t o2, const char *unit, int line) {
  (void)_metacErrWriteLog(text, word(o0), word(o1), word(o2), unit, line);
}
inline void dbgLog(const char *text, int64_t o0, int64_t o1, int64_t o2, const char *unit, int line) {
  (void)_metacDbgWriteLog(text, word(o0), word(o1), word(o2), 0, 0, unit, line);
}

// Count of a value list: the index of the first entry below 2, the list size when every entry is
// used, kUnset at an entry above max.
template <class T>
uint32_t listCount(const T *list, int size, int max) {
  if (!list) return kUnset;
  for (int i = 0; i < size; ++i) {
    const int64_t v = static_cast<int64_t>(list[i]);
    if (v < 2) return static_cast<uint32_t>(i);
    if (v > max) return kUnset;
  }
  return static_cast<uint32_t>(size);
}

// Clears dst and copies the leading count entries of src.
template <class D, class S>
void copyList(D *dst, int size, const S *src, uint32_t count) {
  for (int i = 0; i < size; ++i) dst[i] = static_cast<D>(i < static_cast<int>(count) ? src[i] : 0);
}

// The first used entry equal to value ends with 0; else value fills the first unused entry;
// -30001 when every entry is used.
template <class T>
_MetaResult appendUnique(T *list, int size, T value) {
  for (int i = 0; i < size; ++i) {
    if (static_cast<int64_t>(list[i]) < 2) {
      list[i] = value;
      return META_OK;
    }
    if (list[i] == value) return META_OK;
  }
  return META_FAIL;
}

inline uint32_t toPairScale(int32_t framePair, uint32_t stored) { return framePair == kFramePairOn ? stored >> 1 : stored; }
inline uint32_t fromPairScale(int32_t framePair, uint32_t value) { return framePair == kFramePairOn ? value << 1 : value; }
inline uint32_t chOf(int32_t stored) { return static_cast<uint32_t>(stored) == kUnset ? 0 : static_cast<uint32_t>(stored); }

inline bool isPairFps(int64_t fps) { return fps == META_FPS_50_P || fps == META_FPS_59_94_P; }

template <class T>
T *listAt(_MetaLinkedList *list, int32_t index) {
  return static_cast<T *>(metaLLGet(list, index));
}

inline int32_t listSize(const _MetaLinkedList *list) {
  const int32_t n = metaLLGetSize(list);
  return n < 0 ? 0 : n;
}

// Inserts a new record into one of a material's lists; a null material clears *out.
template <class T>
_MetaResult addChild(_MpfMaterial *m, _MetaLinkedList _MpfMaterial::*list, int32_t index, T **out,
                     _MetaResult (*allocate)(_MetaLinkedList *, int32_t, T **)) {
  if (!m) {
    if (out) *out = nullptr;
    return META_INVALIDARG;
  }
  return allocate(&(m->*list), index, out);
}

}  // namespace mpfedit
