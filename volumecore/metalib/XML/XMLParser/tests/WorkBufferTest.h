// Test fixture of the parser's tests: a fresh arena with the work buffer claimed for the case.
#pragma once

#include <metalib_testing/MetaTestEnvironment.h>

class WorkBufferTest : public metalib_testing::MetaArenaTest {
 protected:
  void SetUp() override {
    MetaArenaTest::SetUp();
    ASSERT_EQ(xmlEntryWorkBuf(), 0);
  }
  void TearDown() override { EXPECT_EQ(xmlReleaseWorkBuf(), 0); }
};
