// Doubly linked list of caller-owned element pointers, nodes in the XML data pool.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _MetaLinkedListNode {
  struct _MetaLinkedListNode *next;
  struct _MetaLinkedListNode *prev;
  void *obj;
} _MetaLinkedListNode;

typedef struct _MetaLinkedList {
  _MetaLinkedListNode *start;    // first node, null when empty
  _MetaLinkedListNode *end;      // last node, null when empty
  _MetaLinkedListNode *cur;      // last visited or inserted node
  int32_t cur_index;             // index of cur, -1 when none
  int32_t size;
  int32_t max_size;              // 0: unbounded
  int32_t is_array_valid;        // 1 while array mirrors the list
  _MetaLinkedListNode **array;   // index array of metaLLtoArray, or null
} _MetaLinkedList;

typedef void (*MetaLLFreeFunc)(void *obj);
typedef int (*MetaLLCompareFunc)(void *first, void *second);  // > 0: first belongs after second
typedef int (*MetaLLPredicate)(void *obj);                    // > 0: a match
typedef void (*MetaLLPrintFunc)(void *obj);

// A head from the data pool, or null when the pool is exhausted. A negative max is unbounded.
_MetaLinkedList *metaLLCreateLinkedList(int32_t max);
// 0, or -2 for a null list.
int32_t metaLLInitLinkedList(_MetaLinkedList *list, int32_t max);
// Deletes every element (through free_func when given), the index array and the head itself.
int32_t metaLLDltLinkedList(_MetaLinkedList *list, MetaLLFreeFunc free_func);
// Deletes every element and the index array, leaving an empty, reusable head; -2 for null.
int32_t metaLLDltObjAll(_MetaLinkedList *list, MetaLLFreeFunc free_func);
int32_t metaLLGetSize(const _MetaLinkedList *list);  // -1 for a null list
int32_t metaLLIsFull(const _MetaLinkedList *list);   // 1 when bounded and full
// The element at index, which becomes current; null outside 0..size-1.
void *metaLLGet(_MetaLinkedList *list, int32_t index);
// Lowest index holding exactly this pointer, or -1.
int32_t metaLLGetIdx(_MetaLinkedList *list, const void *obj);
void *metaLLGetCur(_MetaLinkedList *list);
int32_t metaLLGetCurIdx(const _MetaLinkedList *list);
void *metaLLGetNext(_MetaLinkedList *list);  // null, nothing changed, at the last element
void *metaLLGetPrev(_MetaLinkedList *list);
// Inserts obj at index 0..size: 0; -3 when the bounded list is full; -1 when the pool is
// exhausted; -2 for a null list or element or an index outside 0..size.
int32_t metaLLAddObj(_MetaLinkedList *list, void *obj, int32_t index);
int32_t metaLLAddObjFirst(_MetaLinkedList *list, void *obj);
int32_t metaLLAddObjLast(_MetaLinkedList *list, void *obj);
// Removes the node at index (free_func on its element when given): 0, or -2 for a null list or
// an index outside 0..size-1 (nothing changed).
int32_t metaLLDltObj(_MetaLinkedList *list, int32_t index, MetaLLFreeFunc free_func);
int32_t metaLLDltObjFirst(_MetaLinkedList *list, MetaLLFreeFunc free_func);
int32_t metaLLDltObjLast(_MetaLinkedList *list, MetaLLFreeFunc free_func);
int32_t metaLLDltObjCur(_MetaLinkedList *list, MetaLLFreeFunc free_func);
// Builds the index array: 0; -1 when the pool is exhausted; -2 for a null list.
int32_t metaLLtoArray(_MetaLinkedList *list);
// Stable bubble sort of the element pointers: 0, or -2 for a null list or comparison.
int32_t metaLLSortObj(_MetaLinkedList *list, MetaLLCompareFunc compare);
// First element matching predicate, made current: its index; -1 (out null) when none; -2 for a
// null argument.
int32_t metaLLDtctObj(_MetaLinkedList *list, void **out, MetaLLPredicate predicate);
// Diagnostic view through the monitor output; the monitor's result.
int metaLLViewList(const _MetaLinkedList *list, MetaLLPrintFunc printer);

#ifdef __cplusplus
}
#endif
