// Bounded wrappers and report fallbacks of the platform layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <logger_testing/DebugLines.h>

#include "metalib/meta_platform.h"
#include "metalib_testing/MetaTestEnvironment.h"

namespace {

// Checks the bounded string, memory, number and time wrappers, then what the report functions do
// without a hook or with a failing one. Buffers are mostly filled with this character first, which
// lets a test tell an untouched destination from an emptied one. Results 22 and 34 are the Linux
// values of EINVAL and ERANGE. Hooks are shared by the whole process, so the tests that change
// them set them again before they end.
constexpr char kFill = '#';

struct CopyRow {
  const char *name;
  size_t size;
  const char *src;
  // Must not exceed size. With both at 4, "abcd" is refused because its terminator has no room,
  // while "abc" passes because the terminator is among the four.
  size_t n;
  int result;
  const char *expected;  // text left in dst; null: dst untouched
};

TEST(MetaPlatform, StrncpyBoundsAndTermination) {
  const CopyRow rows[] = {
      {"fits", 8, "abc", 3, 0, "abc"},
      {"cut at n", 8, "abcdef", 3, 0, "abc"},
      {"no terminator, size equals n", 4, "abcd", 4, 22, ""},
      {"terminator within n", 4, "abc", 4, 0, "abc"},
      {"n above size", 4, "ab", 5, 22, ""},
      {"null src", 4, nullptr, 2, 22, ""},
      {"size 0", 0, "ab", 0, 22, nullptr},
  };
  for (const CopyRow &row : rows) {
    SCOPED_TRACE(row.name);
    // Larger than any size in the table, so the limit under test is the one passed in, not the
    // array's.
    char dst[16];
    std::memset(dst, kFill, sizeof dst);
    EXPECT_EQ(metaStrncpy(dst, row.size, row.src, row.n), row.result);
    if (row.expected) {
      EXPECT_STREQ(dst, row.expected);
    } else {
      // With size 0 there is no room even for a terminator, so nothing may be written.
      EXPECT_EQ(dst[0], kFill);
    }
  }
  EXPECT_EQ(metaStrncpy(nullptr, 4, "a", 1), 22);
}

TEST(MetaPlatform, StrncatDemandsRoomForNAndEmptiesOnFailure) {
  struct Row {
    const char *name;
    const char *start;
    size_t size;
    const char *src;
    // Room is demanded for n, not for the actual source: "ab" plus 5 plus the terminator needs 8
    // bytes, so size 6 fails although "cd" would fit.
    size_t n;
    int result;
    const char *expected;
  };
  const Row rows[] = {
      {"fits", "ab", 8, "cd", 2, 0, "abcd"},
      {"room for n demanded", "ab", 6, "cd", 5, 34, ""},
      {"null src", "ab", 6, nullptr, 1, 22, ""},
      {"dst without terminator", "abcdef", 6, "x", 1, 22, ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    char dst[16];
    // The zeros end the start text. In the "abcdef" row that zero lies just outside size 6, so the
    // function must not find it.
    std::memset(dst, 0, sizeof dst);
    std::memcpy(dst, row.start, std::strlen(row.start));
    EXPECT_EQ(metaStrncat(dst, row.size, row.src, row.n), row.result);
    EXPECT_STREQ(dst, row.expected);
  }
  char untouched = kFill;
  // The source is null too, yet the result is 34 and not 22: the size is judged first.
  EXPECT_EQ(metaStrncat(&untouched, 0, nullptr, 1), 34);
  EXPECT_EQ(untouched, kFill);
}

TEST(MetaPlatform, StruprAndMemoryCopies) {
  char text[8] = "aBc1";
  EXPECT_EQ(metaStrupr(text, sizeof text), 0);
  EXPECT_STREQ(text, "ABC1");
  char unterminated[3] = {'a', 'b', 'c'};
  // Without a terminator within the size the text is refused before any letter changes.
  EXPECT_EQ(metaStrupr(unterminated, 3), 34);
  EXPECT_EQ(unterminated[0], 'a');

  char dst[4];
  std::memset(dst, kFill, sizeof dst);
  // A failed copy clears the whole destination, for a source that is too long as well as for a
  // null one.
  EXPECT_EQ(metaMemcpy(dst, 4, "abcde", 5), 34);
  EXPECT_EQ(std::string(dst, 4), std::string(4, '\0'));
  std::memset(dst, kFill, sizeof dst);
  EXPECT_EQ(metaMemcpy(dst, 4, nullptr, 1), 22);
  EXPECT_EQ(std::string(dst, 4), std::string(4, '\0'));
  EXPECT_EQ(metaMemcpy(dst, 4, "abcd", 4), 0);
  EXPECT_EQ(std::string(dst, 4), "abcd");

  char overlap[8] = "abcdef";
  // Source and destination overlap by five bytes. The last byte of the array stays zero and ends
  // the shifted text.
  EXPECT_EQ(metaMemmove(overlap + 1, 7, overlap, 6), 0);
  EXPECT_STREQ(overlap, "aabcdef");
  // Unlike the copy above, a refused move leaves the destination as it was.
  EXPECT_EQ(metaMemmove(overlap, 2, "xyz", 3), 34);
  EXPECT_EQ(overlap[0], 'a');
}

TEST(MetaPlatform, SnprintfLimitsBySmallerOfSizeAndN) {
  struct Row {
    const char *name;
    size_t size;
    // Counts the terminator: n of 5 keeps four characters and returns -1. If size is the smaller
    // one, the text is emptied instead of cut, and n of 1 writes nothing.
    size_t n;
    int result;
    const char *expected;
  };
  const Row rows[] = {
      {"fits", 100, 100, 10, "0123456789"},
      {"cut to n - 1", 100, 5, -1, "0123"},
      {"size below n: emptied", 5, 100, -1, ""},
      {"n of 1", 100, 1, -1, nullptr},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    char buf[100];
    std::memset(buf, kFill, sizeof buf);
    EXPECT_EQ(metaSnprintf(buf, row.size, row.n, "%s", "0123456789"), row.result);
    if (row.expected) {
      EXPECT_STREQ(buf, row.expected);
    } else {
      EXPECT_EQ(buf[0], kFill);
    }
  }
}

TEST(MetaPlatform, ItoaChecksSpaceBeforeWriting) {
  struct Row {
    int value;
    // Includes sign and terminator, so -45 needs 4 bytes and fails with 3. In radix 16 a negative
    // value is written as its 32-bit pattern: -1 takes eight digits plus the terminator, 9 bytes.
    size_t size;
    int radix;
    int result;
    const char *expected;
  };
  const Row rows[] = {
      {-45, 4, 10, 0, "-45"},  {-45, 3, 10, 34, nullptr}, {0, 2, 10, 0, "0"},
      {255, 3, 16, 0, "ff"},   {35, 2, 36, 0, "z"},       {5, 4, 1, 22, ""},
      {-1, 9, 16, 0, "ffffffff"}, {-2147483647 - 1, 12, 10, 0, "-2147483648"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.value);
    char dst[16];
    std::memset(dst, kFill, sizeof dst);
    EXPECT_EQ(metaItoa(row.value, dst, row.size, row.radix), row.result);
    if (row.expected) {
      EXPECT_STREQ(dst, row.expected);
    } else {
      EXPECT_EQ(dst[0], kFill);
    }
  }
  char dst[4];
  EXPECT_EQ(metaUltoa(4095, dst, 4, 16), 0);
  EXPECT_STREQ(dst, "fff");
  // 4095 is "fff" and just fits in 4 bytes; 4096 needs a fourth digit and so a fifth byte.
  EXPECT_EQ(metaUltoa(4096, dst, 4, 16), 34);
}

TEST(MetaPlatform, TimeConversionsRefuseNegativeTimes) {
  struct tm out {};
  const time_t negative = -1;
  EXPECT_EQ(metaLocaltime(&out, &negative), 22);
  // The structure started as zeros, so -1 in each field shows that a refusal overwrites it.
  for (int field : {out.tm_sec, out.tm_min, out.tm_hour, out.tm_mday, out.tm_mon, out.tm_year, out.tm_wday,
                    out.tm_yday, out.tm_isdst})
    EXPECT_EQ(field, -1);
  EXPECT_EQ(metaGmtime(&out, nullptr), 22);
  const time_t day = 86400;
  EXPECT_EQ(metaGmtime(&out, &day), 0);
  // 86400 seconds is one day after 1 January 1970.
  EXPECT_EQ(out.tm_mday, 2);
  EXPECT_EQ(metaLocaltime(nullptr, &day), 22);
}

TEST(MetaPlatform, ReportsFallBackToTheLoggerWithoutHooks) {
  // The fallback is reached only with no hooks in place, so they go before the first report.
  metalib_testing::removeHooks();
  logger_testing::Collector lines;
  testing::internal::CaptureStdout();
  EXPECT_EQ(_metacDbgMonPrintf("f.c", 7, "x=%d", 5), -1);
  EXPECT_EQ(_metacErrWriteLog("MetaErr", 1, 2, 0xabc, "f.c", 9), -1);
  EXPECT_EQ(_metacDbgWriteLog("dbg", 1, 2, 3, 4, 0x50, "g.c", 11), -1);
  // Text still buffered in stdout would escape the capture and let the check below pass wrongly.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(lines.endingWith(" <no log func specified>x=5").size(), 1u);
  EXPECT_EQ(lines.endingWith(" MetaErr opt0:00000001 opt1:00000002 opt2:00000abc File:f.c Line:9").size(), 1u);
  EXPECT_EQ(
      lines.endingWith(" dbg opt0:00000001 opt1:00000002 opt2:00000003 opt3:00000004 opt4:00000050 File:g.c Line:11")
          .size(),
      1u);
  for (const std::string &line : lines.containing("File:")) EXPECT_EQ(line.rfind("[D] ", 0), 0u) << line;
  // Mutex and thread calls have no fallback result: without hooks they return -1.
  EXPECT_EQ(_metaMutexLock(0, 0, 0, "f.c", 1), -1);
  EXPECT_EQ(metaTidGet(nullptr), -1);
  // The checks above do not abort the test, so the hooks come back for later tests even after a
  // failure.
  metalib_testing::installHooks();
}

TEST(MetaPlatform, MonitorHookFailureIsLoggedAndReturned) {
  metacSetDbgMonWriteFunc([](const char *, va_list) { return -4; });
  logger_testing::Collector lines;
  testing::internal::CaptureStdout();
  // The hook's own code reaches the caller, and the logger gets a line with it.
  EXPECT_EQ(_metacDbgMonPrintf("f.c", 3, "%s", "x"), -4);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(lines.endingWith(" Error:-4 File:f.c Line3").size(), 1u);
  // Otherwise the failing hook would stay in place for the tests that follow.
  metacSetDbgMonWriteFunc(nullptr);
}

}  // namespace
