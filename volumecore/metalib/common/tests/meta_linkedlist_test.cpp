// The list's insert, delete, walk, index-array, sort and search rules.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "metalib/meta_linkedlist.h"
#include "metalib_testing/MetaTestEnvironment.h"

namespace {

// Exercises the linked list on a fresh arena per case, with an unbounded list made in SetUp and
// removed in TearDown. Elements are addresses of the fixture's own integers, so the list is
// deleted without a callback that would free them. The cases follow the state that operations
// share: the links at both ends, the current node with its index, and the index array that a
// change makes invalid. Reading through contents() calls metaLLGet, which moves the current node,
// so a case must check that node first.
class MetaLinkedListTest : public metalib_testing::MetaArenaTest {
 protected:
  void SetUp() override {
    MetaArenaTest::SetUp();
    list = metaLLCreateLinkedList(0);
    ASSERT_NE(list, nullptr);
  }
  void TearDown() override { metaLLDltLinkedList(list, nullptr); }

  void fill(int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(metaLLAddObjLast(list, &values[i]), 0);
  }
  std::vector<int> contents() {
    std::vector<int> result;
    for (int32_t i = 0; i < metaLLGetSize(list); ++i) result.push_back(*static_cast<int *>(metaLLGet(list, i)));
    return result;
  }

  _MetaLinkedList *list = nullptr;
  int values[8] = {0, 1, 2, 3, 4, 5, 6, 7};
};

TEST_F(MetaLinkedListTest, BoundedListRefusesTheThirdInsertSilently) {
  _MetaLinkedList *bounded = metaLLCreateLinkedList(2);
  EXPECT_EQ(metaLLAddObjLast(bounded, &values[0]), 0);
  EXPECT_EQ(metaLLAddObjLast(bounded, &values[1]), 0);
  testing::internal::CaptureStdout();
  // A full list answers with -3 and prints nothing, unlike a bad argument, which gives -2.
  EXPECT_EQ(metaLLAddObjLast(bounded, &values[2]), -3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(metaLLIsFull(bounded), 1);
  EXPECT_EQ(metaLLGetSize(bounded), 2);
  metaLLDltLinkedList(bounded, nullptr);

  // This head lives on the stack, so it must not go to metaLLDltLinkedList, which releases the
  // head as well. A negative maximum is stored as 0, and 0 means no limit.
  _MetaLinkedList embedded;
  EXPECT_EQ(metaLLInitLinkedList(&embedded, -5), 0);
  EXPECT_EQ(embedded.max_size, 0);
  EXPECT_EQ(metaLLIsFull(&embedded), 0);
}

TEST_F(MetaLinkedListTest, InsertsAtAnyIndexUpToTheSize) {
  fill(3);
  EXPECT_EQ(metaLLAddObj(list, &values[7], 3), 0);
  EXPECT_EQ(metaLLAddObj(list, &values[6], 0), 0);
  EXPECT_EQ(metaLLAddObj(list, &values[5], 2), 0);
  // From 0 1 2, adding 7 at index 3 appends, 6 at index 0 goes in front, and 5 at index 2 lands
  // between 0 and 1.
  EXPECT_EQ(contents(), (std::vector<int>{6, 0, 5, 1, 2, 7}));
  testing::internal::CaptureStdout();
  // With six elements index 6 would still append; 7 would leave a gap.
  EXPECT_EQ(metaLLAddObj(list, &values[4], 7), -2);
  EXPECT_EQ(metaLLAddObj(list, nullptr, 0), -2);
  EXPECT_EQ(metaLLAddObj(nullptr, &values[4], 0), -2);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(list->start->prev, nullptr);
  EXPECT_EQ(list->end->next, nullptr);
}

TEST_F(MetaLinkedListTest, DeletionMovesTheCurrentNode) {
  struct Row {
    int32_t deleted;
    int32_t curIndex;
    int curValue;
  };
  // After metaLLGet(3) on 0..5.
  const Row rows[] = {{3, 3, 4}, {1, 2, 3}, {5, 3, 3}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.deleted);
    // Clears what the previous row left, so each row starts from 0 to 5 again.
    metaLLDltObjAll(list, nullptr);
    fill(6);
    metaLLGet(list, 3);
    EXPECT_EQ(metaLLDltObj(list, row.deleted, nullptr), 0);
    EXPECT_EQ(metaLLGetCurIdx(list), row.curIndex);
    EXPECT_EQ(*static_cast<int *>(metaLLGetCur(list)), row.curValue);
  }
  metaLLDltObjAll(list, nullptr);
  fill(1);
  // The deleted node is first, last and current at once, so all three pointers must become null
  // and the index -1.
  EXPECT_EQ(metaLLDltObjFirst(list, nullptr), 0);
  EXPECT_EQ(list->start, nullptr);
  EXPECT_EQ(list->end, nullptr);
  EXPECT_EQ(list->cur, nullptr);
  EXPECT_EQ(list->cur_index, -1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(metaLLDltObjLast(list, nullptr), -2);
  EXPECT_EQ(metaLLDltObjCur(list, nullptr), -2);
  testing::internal::GetCapturedStdout();
}

TEST_F(MetaLinkedListTest, WalksInBothDirectionsAndStopsAtTheEnds) {
  fill(5);
  EXPECT_EQ(*static_cast<int *>(metaLLGet(list, 4)), 4);
  // Running off the end returns null but leaves the current node on the last element, so the step
  // back yields 3.
  EXPECT_EQ(metaLLGetNext(list), nullptr);
  EXPECT_EQ(metaLLGetCurIdx(list), 4);
  EXPECT_EQ(*static_cast<int *>(metaLLGetPrev(list)), 3);
  EXPECT_EQ(*static_cast<int *>(metaLLGet(list, 1)), 1);  // from cur, start or end: same element
  EXPECT_EQ(*static_cast<int *>(metaLLGet(list, 2)), 2);
  EXPECT_EQ(metaLLGet(list, 5), nullptr);
  EXPECT_EQ(metaLLGet(list, -1), nullptr);
  // The two refused lookups did not move the current node from index 2.
  EXPECT_EQ(metaLLGetCurIdx(list), 2);
}

TEST_F(MetaLinkedListTest, IndexArrayServesLookupsUntilTheNextChange) {
  EXPECT_EQ(metaLLtoArray(list), 0);  // empty: a minimal block, still valid
  EXPECT_EQ(list->is_array_valid, 1);
  EXPECT_EQ(list->cur, nullptr);
  fill(4);
  // Adding elements makes the array stale; it has to be rebuilt before lookups may use it.
  EXPECT_EQ(list->is_array_valid, 0);
  EXPECT_EQ(metaLLtoArray(list), 0);
  EXPECT_EQ(*static_cast<int *>(metaLLGet(list, 2)), 2);
  EXPECT_EQ(list->array[3]->obj, &values[3]);
  EXPECT_EQ(metaLLDltObjAll(list, nullptr), 0);
  // Deleting all elements must release the array too, since its entries point to nodes that no
  // longer exist.
  EXPECT_EQ(list->array, nullptr);
  fill(2);
  EXPECT_EQ(metaLLtoArray(list), 0);
  EXPECT_EQ(contents(), (std::vector<int>{0, 1}));
}

TEST_F(MetaLinkedListTest, SortIsStableAndSearchFindsByPredicateOrIdentity) {
  struct Item {
    int key;
    int order;
  };
  Item items[] = {{2, 0}, {1, 1}, {2, 2}, {0, 3}, {1, 4}};
  for (Item &item : items) metaLLAddObjLast(list, &item);
  EXPECT_EQ(metaLLSortObj(list, [](void *a, void *b) {
              return static_cast<Item *>(a)->key - static_cast<Item *>(b)->key;
            }),
            0);
  std::vector<int> order;
  for (int32_t i = 0; i < 5; ++i) order.push_back(static_cast<Item *>(metaLLGet(list, i))->order);
  // Keys sort to 0, 1, 1, 2, 2, and elements of equal key keep their insertion order: 1 before 4,
  // 0 before 2.
  EXPECT_EQ(order, (std::vector<int>{3, 1, 4, 0, 2}));

  void *found = nullptr;
  // Two elements have key 2; the search stops at the first, at index 3, and makes it the current
  // node.
  EXPECT_EQ(metaLLDtctObj(list, &found, [](void *a) { return static_cast<Item *>(a)->key == 2 ? 1 : 0; }), 3);
  EXPECT_EQ(found, &items[0]);
  EXPECT_EQ(metaLLGetCurIdx(list), 3);
  EXPECT_EQ(metaLLDtctObj(list, &found, [](void *) { return 0; }), -1);
  // A failed search overwrites the earlier result, so the caller cannot go on using a stale
  // element.
  EXPECT_EQ(found, nullptr);

  Item copy = items[1];
  // The lookup compares addresses: a copy with equal contents is not found.
  EXPECT_EQ(metaLLGetIdx(list, &items[1]), 1);
  EXPECT_EQ(metaLLGetIdx(list, &copy), -1);
}

// At namespace scope because the callback is a plain function pointer, and a lambda that captures
// a local does not convert to one.
int freed = 0;

TEST_F(MetaLinkedListTest, DeletingTheListFreesElementsNodesAndHead) {
  freed = 0;
  fill(3);
  // Building the array first puts its block under the zero memory check as well.
  metaLLtoArray(list);
  metaLLDltLinkedList(list, [](void *) { ++freed; });
  // TearDown deletes the list again, so it must find null rather than the released head.
  list = nullptr;
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(xmlGetMemoryUsed(), 0);
}

TEST_F(MetaLinkedListTest, PoolExhaustionLeavesTheListUnchanged) {
  fill(1);
  // Blocks of 64 bytes are taken until none is left, then the smallest requests use up the
  // remaining gaps, so that not even a list node fits.
  std::vector<void *> blocks;
  while (void *block = xmlMemAlloc(64)) blocks.push_back(block);
  while (void *block = xmlMemAlloc(0)) blocks.push_back(block);
  testing::internal::CaptureStdout();
  EXPECT_EQ(metaLLAddObjLast(list, &values[1]), -1);
  EXPECT_EQ(metaLLCreateLinkedList(0), nullptr);
  EXPECT_EQ(metaLLtoArray(list), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(contents(), (std::vector<int>{0}));
  // Returned so that the arena is usable again when TearDown deletes the list.
  for (void *block : blocks) xmlMemFree(block);
}

std::string monitor;
int captureMonitor(const char *format, va_list args) {
  char text[256];
  // Each message is cut at 255 characters before it is appended.
  std::vsnprintf(text, sizeof text, format, args);
  monitor += text;
  return 0;
}

TEST_F(MetaLinkedListTest, ViewListWritesTheTreeThroughTheMonitor) {
  fill(1);
  monitor.clear();
  metacSetDbgMonWriteFunc(captureMonitor);
  EXPECT_EQ(metaLLViewList(list, nullptr), 0);
  metaLLViewList(nullptr, nullptr);
  // The hook outlives the case, so it is taken out before the checks.
  metacSetDbgMonWriteFunc(nullptr);
  EXPECT_NE(monitor.find("[Linked List Tree View]\n"), std::string::npos);
  EXPECT_NE(monitor.find("size=1, max_size=0\n"), std::string::npos);
  EXPECT_NE(monitor.find("[0]\n"), std::string::npos);
  // With no function given to print elements, a skip mark stands in their place.
  EXPECT_NE(monitor.find("-----\n  (SKIP)\n-----\n"), std::string::npos);
  EXPECT_NE(monitor.find("metaLLViewList : ptr for viewing is NULL!!\n"), std::string::npos);
}

}  // namespace
