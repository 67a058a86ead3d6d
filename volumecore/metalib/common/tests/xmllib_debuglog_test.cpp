// Trace levels, prefixes and the 128-byte line.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "metalib/meta_platform.h"
#include "metalib/xmllib_debuglog.h"

namespace {

// Collects what the trace functions send to the monitor output and compares whole lines. The hook
// below formats each message and appends it here, and the tests set a level, call a trace function
// and look at the list. List, levels and hook outlive a single test, so the fixture clears the
// list and installs the hook before each one, then resets levels and hook.
std::vector<std::string> lines;
int capture(const char *format, va_list args) {
  // Much larger than a trace line, so a cut seen in a test was not made here.
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  lines.emplace_back(text);
  return 0;
}

class TraceTest : public testing::Test {
 protected:
  void SetUp() override {
    lines.clear();
    metacSetDbgMonWriteFunc(capture);
  }
  void TearDown() override {
    xmlDebugFlag = xmlErrorFlag = xmlArgFlag = xmlFncIOFlag = 0;
    metacSetDbgMonWriteFunc(nullptr);
  }
};

TEST_F(TraceTest, SilentAtLevelZero) {
  OutputDebugMessageLib("f.c", "fn", 1, "%s", "x");
  OutputErrorLogLib("f.c", "fn", 1, "%s", "x");
  OutputFuncIOLogLib("f.c", "fn", 1, "%s", "x");
  OutputArgumentLogLib("f.c", "fn", 1, "%s", "x");
  xmlErrorPrint("%s", "x");
  EXPECT_TRUE(lines.empty());
}

TEST_F(TraceTest, PrefixesByLevel) {
  struct Row {
    uint32_t level;
    bool error;
    // Names are padded to 20 columns. Debug level 7 has no prefix, while error level 4 keeps the
    // marker.
    const char *line;
  };
  const Row rows[] = {
      {1, false, "f.c                 ,fn                  ,  12, msg 5\n"},
      {3, false, "fn                  ,  12, msg 5\n"},
      {7, false, "msg 5\n"},
      {2, true, "f.c                 ,fn                  ,  12,\t*** Error ***  msg 5\n"},
      {3, true, "fn                  ,  12,\t*** Error ***  msg 5\n"},
      {4, true, "*** Error ***  msg 5\n"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.line);
    // Without this the count below would include the lines of earlier rows.
    lines.clear();
    if (row.error) {
      xmlErrorFlag = row.level;
      OutputErrorLogLib("f.c", "fn", 12, "msg %d", 5);
    } else {
      xmlDebugFlag = row.level;
      OutputDebugMessageLib("f.c", "fn", 12, "msg %d", 5);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], row.line);
  }
}

TEST_F(TraceTest, LongMessagesAreCutTo127Characters) {
  xmlArgFlag = 1;
  // The prefix takes 48 characters, so 79 of the 300 remain.
  OutputArgumentLogLib("f.c", "fn", 1, "%s", std::string(300, 'x').c_str());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 128u);  // 127 characters and the line feed
}

TEST_F(TraceTest, SettersReportTheNewLevel) {
  xmlSetFncIOLevel(2);
  EXPECT_EQ(xmlFncIOFlag, 2u);
  ASSERT_EQ(lines.size(), 1u);
  // The setter's report goes straight to the monitor and needs no trace level.
  EXPECT_EQ(lines[0], "xmlSetFncIOLevel : 2\n");
}

}  // namespace
