// Zeroed records of the disc-level models in the XML data arena.
#pragma once

#include <metalib/xml_memutils.h>

#include <cstring>

template <class T>
T* discZeroed() {
  void* block = xmlMemAlloc(sizeof(T));
  if (block) std::memset(block, 0, sizeof(T));
  return static_cast<T*>(block);
}
