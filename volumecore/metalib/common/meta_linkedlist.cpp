// The metadata libraries' list: walks from the nearest of start, end and the current node.
#include "metalib/meta_linkedlist.h"

#include <cstdlib>

#include "metalib/meta_platform.h"
#include "metalib/xml_memutils.h"

namespace {

// Keeps a doubly linked list of caller-supplied object pointers with a cursor (cur and cur_index)
// and an optional array of its nodes. Indexed calls go through locate, which uses the array while
// is_array_valid is 1 and otherwise walks from the nearest known node. Insertion, deletion and any
// swap in a sort clear that flag, and metaLLtoArray builds the array again. The cursor and its
// index must change together, because later walks start from them. There is no locking here, and
// even lookups move the cursor, so threads sharing a list must serialise their calls.
constexpr unsigned long kModule = 4;
constexpr const char *kUnit = "meta_linkedlist";
constexpr const char *kError = "error occured";

// The line comes from the caller's __LINE__, so the log names the place of the failure and not
// this helper.
void report(const char *message, int line, long a = 0, long b = 0) {
  _metacErrWriteLog(message, kModule, static_cast<unsigned long>(a), static_cast<unsigned long>(b), kUnit, line);
}

// Finds a node without moving the cursor; an index outside the list gives null.
_MetaLinkedListNode *locate(_MetaLinkedList *list, int32_t index) {
  if (index < 0 || index >= list->size) return nullptr;
  if (list->is_array_valid == 1) {
    if (list->array) return list->array[index];
    // A set flag without an array is inconsistent, so the flag is dropped and the search goes on
    // by walking the links.
    list->is_array_valid = 0;
    report("metaLLGetLinkedListCtnr: array ptr null err", __LINE__);
  }
  if (index == list->cur_index && list->cur) return list->cur;
  const int32_t last = list->size - 1;
  _MetaLinkedListNode *node = index < last - index ? list->start : list->end;
  // The sign gives the direction, negative meaning backwards. With 10 nodes, index 6 starts at the
  // end with distance 6 - 9 = -3; if the cursor is at 5, its distance of 1 is shorter and one step
  // forward is enough.
  int32_t distance = index < last - index ? index : index - last;
  if (list->cur_index != -1 && list->cur && std::abs(index - list->cur_index) < std::abs(distance)) {
    node = list->cur;
    distance = index - list->cur_index;
  }
  for (; distance > 0 && node; --distance) node = node->next;
  for (; distance < 0 && node; ++distance) node = node->prev;
  return node;
}

// Removes from the front, where locate has no links to walk. The cursor ends up empty as the nodes
// go, while max_size stays, so the list can be filled again.
void deleteAll(_MetaLinkedList *list, MetaLLFreeFunc free_func) {
  while (list->size > 0 && list->start) metaLLDltObj(list, 0, free_func);
  // Deleting nodes merely marks the array as invalid, so its memory has to be released here.
  if (list->array) xmlMemFree(list->array);
  list->array = nullptr;
  list->is_array_valid = 0;
}

}  // namespace

extern "C" {

// Overwrites the fields without releasing anything, so it is meant for a list that holds no nodes.
// A negative max becomes 0, which the other calls treat as no limit.
int32_t metaLLInitLinkedList(_MetaLinkedList *list, int32_t max) {
  if (!list) {
    report(kError, __LINE__);
    return -2;
  }
  list->start = list->end = list->cur = nullptr;
  list->cur_index = -1;
  list->size = 0;
  list->max_size = max < 0 ? 0 : max;
  list->is_array_valid = 0;
  list->array = nullptr;
  return 0;
}

// The caller owns the result and gives it back through metaLLDltLinkedList, which frees the list
// structure as well as its nodes.
_MetaLinkedList *metaLLCreateLinkedList(int32_t max) {
  auto *list = static_cast<_MetaLinkedList *>(xmlMemAlloc(sizeof(_MetaLinkedList)));
  if (!list) {
    report("metaLLCreateLinkedList: xml mem over", __LINE__);
    return nullptr;
  }
  metaLLInitLinkedList(list, max);
  return list;
}

// Without a free_func the objects are left alone and remain the caller's to release. A null list
// is logged but still answers 0, unlike metaLLDltObjAll, which answers -2.
int32_t metaLLDltLinkedList(_MetaLinkedList *list, MetaLLFreeFunc free_func) {
  if (!list) {
    report(kError, __LINE__);
    return 0;
  }
  deleteAll(list, free_func);
  xmlMemFree(list);
  return 0;
}

// Empties the list but keeps the structure, so it also suits a list set up in the caller's own
// storage by metaLLInitLinkedList.
int32_t metaLLDltObjAll(_MetaLinkedList *list, MetaLLFreeFunc free_func) {
  if (!list) {
    report(kError, __LINE__);
    return -2;
  }
  deleteAll(list, free_func);
  return 0;
}

int32_t metaLLGetSize(const _MetaLinkedList *list) {
  if (!list) {
    report(kError, __LINE__);
    return -1;
  }
  if (list->size < 0) report("metaLLGetSize: size is minus", __LINE__, list->size);
  return list->size;
}

// A list without a limit is not full at any size. A size above the limit is logged and counts as
// full.
int32_t metaLLIsFull(const _MetaLinkedList *list) {
  if (!list) {
    report(kError, __LINE__);
    return 0;
  }
  if (list->max_size <= 0) return 0;
  if (list->size < 0) {
    report("the size of linked list is minus", __LINE__, list->size, list->max_size);
    return 0;
  }
  if (list->size > list->max_size) {
    report("the size of linked list exceeds max!!", __LINE__, list->size, list->max_size);
    return 1;
  }
  return list->size == list->max_size ? 1 : 0;
}

// Moves the cursor to the node it finds, so a loop over rising or falling indexes costs about one
// link per call. A bad index returns null and leaves the cursor where it was.
void *metaLLGet(_MetaLinkedList *list, int32_t index) {
  if (!list) {
    report(kError, __LINE__);
    return nullptr;
  }
  _MetaLinkedListNode *node = locate(list, index);
  if (!node) return nullptr;
  list->cur = node;
  list->cur_index = index;
  return node->obj;
}

// Compares addresses, not contents, and answers the first position if an object was added twice.
// The cursor moves along: it stops on the match, or on the last object when there is none.
int32_t metaLLGetIdx(_MetaLinkedList *list, const void *obj) {
  if (!list || !obj) {
    report(kError, __LINE__);
    return -1;
  }
  for (int32_t index = 0; index < list->size; ++index) {
    if (metaLLGet(list, index) == obj) return index;
  }
  return -1;
}

void *metaLLGetCur(_MetaLinkedList *list) {
  if (!list) {
    report(kError, __LINE__);
    return nullptr;
  }
  if (!list->cur) return nullptr;
  if (!list->cur->obj) report("metaLLGetCur: cur obj NULL", __LINE__, list->cur_index);
  return list->cur->obj;
}

int32_t metaLLGetCurIdx(const _MetaLinkedList *list) {
  if (!list) {
    report(kError, __LINE__);
    return -1;
  }
  return list->cur_index;
}

// At the last node it returns null and the cursor stays there. With no cursor it also returns
// null, so a traversal starts with metaLLGet at index 0.
void *metaLLGetNext(_MetaLinkedList *list) {
  if (!list) {
    report(kError, __LINE__);
    return nullptr;
  }
  if (!list->cur || !list->cur->next) return nullptr;
  list->cur = list->cur->next;
  ++list->cur_index;
  if (!list->cur->obj) report("metaLLGetNext: cur obj NULL", __LINE__, list->cur_index);
  return list->cur->obj;
}

void *metaLLGetPrev(_MetaLinkedList *list) {
  if (!list) {
    report(kError, __LINE__);
    return nullptr;
  }
  if (!list->cur || !list->cur->prev) return nullptr;
  list->cur = list->cur->prev;
  --list->cur_index;
  if (!list->cur->obj) report("metaLLGetPrev: cur obj NULL", __LINE__, list->cur_index);
  return list->cur->obj;
}

// Inserts before the node now at index; index equal to size appends. Answers -2 for bad arguments,
// -3 for a full list and -1 when memory runs out, and in these cases the links are unchanged. The
// list stores the pointer itself, so the object must outlive its entry.
int32_t metaLLAddObj(_MetaLinkedList *list, void *obj, int32_t index) {
  if (!list || !obj || index < 0 || index > list->size) {
    report(kError, __LINE__, index);
    return -2;
  }
  if (list->max_size > 0) {
    if (list->size == list->max_size) return -3;
    if (list->size > list->max_size) {
      report("the size of linked list exceeds max!!", __LINE__, list->size, list->max_size);
      return -3;
    }
    if (list->size < 0) report("the size of linked list is minus", __LINE__, list->size, list->max_size);
  }
  auto *node = static_cast<_MetaLinkedListNode *>(xmlMemAlloc(sizeof(_MetaLinkedListNode)));
  if (!node) {
    report(kError, __LINE__);
    return -1;
  }
  list->is_array_valid = 0;
  // The search must run before the links and size change, since it relies on the old positions. In
  // repeated appends the cursor already sits at index - 1, so no walking is needed.
  _MetaLinkedListNode *previous = index == 0 ? nullptr : locate(list, index - 1);
  _MetaLinkedListNode *successor = previous ? previous->next : list->start;
  node->obj = obj;
  node->prev = previous;
  node->next = successor;
  if (previous) {
    previous->next = node;
  } else {
    list->start = node;
  }
  if (successor) {
    successor->prev = node;
  } else {
    list->end = node;
  }
  // The new node becomes the current one.
  list->cur = node;
  list->cur_index = index;
  ++list->size;
  return 0;
}

int32_t metaLLAddObjFirst(_MetaLinkedList *list, void *obj) { return metaLLAddObj(list, obj, 0); }

int32_t metaLLAddObjLast(_MetaLinkedList *list, void *obj) {
  if (!list) report(kError, __LINE__);
  return metaLLAddObj(list, obj, list ? list->size : 0);
}

int32_t metaLLDltObj(_MetaLinkedList *list, int32_t index, MetaLLFreeFunc free_func) {
  if (!list || index < 0 || index >= list->size) {
    report(kError, __LINE__, index);
    return -2;
  }
  _MetaLinkedListNode *node = locate(list, index);
  if (!node) {
    report(kError, __LINE__, index);
    return -2;
  }
  // Removing the current node passes the cursor to its successor, which takes over the same index;
  // after the last node there is none and the cursor is cleared. Removing an earlier node shifts
  // the rest down: with the cursor at 3, deleting index 1 leaves it on the same node at index 2.
  if (index == list->cur_index) {
    list->cur = node->next;
    if (!list->cur) list->cur_index = -1;
  } else if (index < list->cur_index) {
    --list->cur_index;
  }
  if (free_func && node->obj) {
    // The callback runs while the node is still linked and counted, so it must not change this
    // list.
    free_func(node->obj);
    node->obj = nullptr;
  }
  list->is_array_valid = 0;
  if (node->prev) {
    node->prev->next = node->next;
  } else {
    list->start = node->next;
  }
  if (node->next) {
    node->next->prev = node->prev;
  } else {
    list->end = node->prev;
  }
  --list->size;
  // Freed last because its prev and next are needed for the relinking above.
  xmlMemFree(node);
  return 0;
}

int32_t metaLLDltObjFirst(_MetaLinkedList *list, MetaLLFreeFunc free_func) { return metaLLDltObj(list, 0, free_func); }

// An empty or null list yields index -1, which metaLLDltObj rejects with -2.
int32_t metaLLDltObjLast(_MetaLinkedList *list, MetaLLFreeFunc free_func) {
  return metaLLDltObj(list, list ? list->size - 1 : -1, free_func);
}

int32_t metaLLDltObjCur(_MetaLinkedList *list, MetaLLFreeFunc free_func) {
  return metaLLDltObj(list, list ? list->cur_index : -1, free_func);
}

// Builds the node array that gives locate direct access. A valid array is kept and the cursor left
// alone. If memory runs out it answers -1, and the list still works by walking.
int32_t metaLLtoArray(_MetaLinkedList *list) {
  if (!list) {
    report(kError, __LINE__);
    return -2;
  }
  if (list->is_array_valid == 1 && list->array) return 0;
  if (list->array) xmlMemFree(list->array);
  list->array = nullptr;
  list->is_array_valid = 0;
  auto **array = static_cast<_MetaLinkedListNode **>(
      xmlMemAlloc(sizeof(_MetaLinkedListNode *) * static_cast<size_t>(list->size > 0 ? list->size : 0)));
  if (!array) {
    report("metaLLtoArray: xml mem over", __LINE__);
    return -1;
  }
  int32_t index = 0;
  for (_MetaLinkedListNode *node = list->start; node && index < list->size; node = node->next) array[index++] = node;
  list->array = array;
  // A rebuild drops the cursor, so metaLLGetCur, metaLLGetNext and metaLLGetPrev return null until
  // a call such as metaLLGet sets it again.
  list->cur = nullptr;
  list->cur_index = -1;
  list->is_array_valid = 1;
  return 0;
}

// A bubble sort that swaps object pointers and leaves the nodes in place, so the cursor keeps its
// position but may then hold another object. Equal objects keep their order because just a result
// above 0 swaps. It has no early exit, so n objects take n(n-1)/2 comparisons.
int32_t metaLLSortObj(_MetaLinkedList *list, MetaLLCompareFunc compare) {
  if (!list || !compare) {
    report(kError, __LINE__);
    return -2;
  }
  _MetaLinkedListNode *marker = nullptr;
  // Everything from marker onwards is in final order. For 3, 1, 2 the first pass gives 1, 2, 3 and
  // marks the last node, and two more passes bring marker to the start. An empty list has start
  // equal to the null marker and skips the loop.
  while (marker != list->start) {
    _MetaLinkedListNode *node = list->start;
    while (node->next != marker) {
      if (compare(node->obj, node->next->obj) > 0) {
        void *obj = node->obj;
        node->obj = node->next->obj;
        node->next->obj = obj;
        list->is_array_valid = 0;
      }
      node = node->next;
    }
    marker = node;
  }
  return 0;
}

// Answers the index of the first object for which the predicate is above 0 and moves the cursor
// there; with no match it answers -1 and the cursor stays. Entries with a null object are logged
// and passed over.
int32_t metaLLDtctObj(_MetaLinkedList *list, void **out, MetaLLPredicate predicate) {
  if (out) *out = nullptr;
  if (!list || !out || !predicate) {
    report(kError, __LINE__);
    return -2;
  }
  int32_t index = 0;
  for (_MetaLinkedListNode *node = list->start; node && index < list->size; node = node->next, ++index) {
    if (!node->obj) {
      report("metaLLDtctObj: obj null err", __LINE__, index);
      continue;
    }
    if (predicate(node->obj) > 0) {
      *out = node->obj;
      list->cur = node;
      list->cur_index = index;
      return index;
    }
  }
  return -1;
}

// Reads the fields directly and leaves the cursor alone, so dumping a list does not disturb a
// traversal. The result is that of the last print call.
int metaLLViewList(const _MetaLinkedList *list, MetaLLPrintFunc printer) {
  if (!list) return _metacDbgMonPrintf(kUnit, __LINE__, "metaLLViewList : ptr for viewing is NULL!!\n");
  _metacDbgMonPrintf(kUnit, __LINE__, "-----\n");
  _metacDbgMonPrintf(kUnit, __LINE__, "[Linked List Tree View]\n");
  _metacDbgMonPrintf(kUnit, __LINE__, "ptr=%p, size=%d, max_size=%d\n", static_cast<const void *>(list), list->size,
                     list->max_size);
  _metacDbgMonPrintf(kUnit, __LINE__, "start=%p, end=%p\n", static_cast<void *>(list->start),
                     static_cast<void *>(list->end));
  _metacDbgMonPrintf(kUnit, __LINE__, "cur=%p, cur_index=%d\n", static_cast<void *>(list->cur), list->cur_index);
  _metacDbgMonPrintf(kUnit, __LINE__, "is_array_valid = %d\n", list->is_array_valid);
  int result = _metacDbgMonPrintf(kUnit, __LINE__, "array=%p\n", static_cast<void *>(list->array));
  if (list->is_array_valid == 1 && list->array && list->size > 0) {
    for (int32_t i = 0; i < list->size; ++i)
      result = _metacDbgMonPrintf(kUnit, __LINE__, "    [%d] : %p\n", i, static_cast<void *>(list->array[i]));
  }
  result = _metacDbgMonPrintf(kUnit, __LINE__, "-----\n");
  int32_t position = 0;
  // Follows the links to their end and not up to size, so a mismatch between the two shows in the
  // output.
  for (const _MetaLinkedListNode *node = list->start; node; node = node->next, ++position) {
    _metacDbgMonPrintf(kUnit, __LINE__, "[%d]\n", position);
    _metacDbgMonPrintf(kUnit, __LINE__, "ptr=%p, prev=%p, next=%p, obj=%p\n", static_cast<const void *>(node),
                       static_cast<void *>(node->prev), static_cast<void *>(node->next), node->obj);
    _metacDbgMonPrintf(kUnit, __LINE__, "-----\n");
    if (printer) {
      printer(node->obj);
    } else {
      _metacDbgMonPrintf(kUnit, __LINE__, "  (SKIP)\n");
    }
    result = _metacDbgMonPrintf(kUnit, __LINE__, "-----\n");
  }
  return result;
}

}  // extern "C"
