// Helpers shared by the sources of the non-real-time metadata library (not exported).
#pragma once

#include <cstddef>
#include <cstdint>

#include "metalib/meta_linkedlist.h"

// A zeroed block of the data pool, or null.
void *nrtZalloc(size_t size);
// A copy of a terminated text in the data pool; null for null or when the pool is exhausted.
char *nrtStrDup(const char *text);
// A zeroed entry of size bytes inserted at index 0..size: 0; -30002 for bad arguments; -30003
// when the pool is exhausted or the list is full (nothing left allocated, *out null).
int32_t nrtListAlloc(_MetaLinkedList *list, int32_t index, size_t size, void **out);
// Removes and frees the entry at index 0..size-1: 0, or -30002.
int32_t nrtListFree(_MetaLinkedList *list, int32_t index, MetaLLFreeFunc free_obj);
// Gives a block back to the data pool; null is ignored quietly.
void nrtMemFree(void *block);
