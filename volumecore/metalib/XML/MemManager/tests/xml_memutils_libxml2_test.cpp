// With libxml2 loaded first, the library's own calls of xmlMemFree still reach the arena.
#include <gtest/gtest.h>
#include <libxml/xmlversion.h>

#include "metalib/meta_linkedlist.h"
#include "metalib_testing/MetaTestEnvironment.h"

namespace {

using XmlMemLibxml2Test = metalib_testing::MetaArenaTest;

TEST_F(XmlMemLibxml2Test, LibraryReleasesReachTheArena) {
  xmlCheckVersion(LIBXML_VERSION);  // keeps libxml2 ahead of the library in the search order
  int element = 0;
  _MetaLinkedList *list = metaLLCreateLinkedList(0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(metaLLAddObjLast(list, &element), 0);
  EXPECT_GT(xmlGetMemoryUsed(), 0);
  metaLLDltLinkedList(list, nullptr);
  EXPECT_EQ(xmlGetMemoryUsed(), 0);
}

}  // namespace
