// Start-up of the metadata libraries: every step runs, the first failure is returned and logged.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <logger_testing/DebugLines.h>

#include "mehf/mxf_common.h"
#include "mehf/xds_meta_init.h"
#include "metalib_testing/MetaTestEnvironment.h"

namespace {

// One call of errHook. The strings are copied, so a line stays readable after the buffers handed
// to the hook are gone.
struct ErrLine {
  std::string message;
  unsigned long step;
  std::string source;
};
std::vector<ErrLine> errors;
// Keeps opt0 as the step number and drops the other values. The 0 it returns is what
// _metacErrWriteLog gives back in LogHooksAreInstalledAndRemoved.
int errHook(const char *message, unsigned long opt0, unsigned long, unsigned long, const char *file, int) {
  errors.push_back({message, opt0, file});
  return 0;
}

std::string monitored;
// Text beyond 255 characters is cut, while the returned length is that of the full text, as
// vsnprintf reports it.
int monitorHook(const char *format, va_list args) {
  char text[256];
  const int length = std::vsnprintf(text, sizeof text, format, args);
  monitored += text;
  return length;
}

// Name and version hold two bytes per character, high byte first, so four characters fill the 8
// bytes.
const XdsMetaProduct kProduct = {1, 0x305, {0, 'O', 0, 'p', 0, 't', 0, ' '}, {0, '2', 0, '.', 0, '0', 0, '0'}};

class MetaInit : public ::testing::Test {
 protected:
  void SetUp() override { errors.clear(); }
  // Takes out the hooks that point at this file's globals, then puts back those of the test
  // environment, which the first test removes.
  void TearDown() override {
    xdsMetaLogInit(nullptr);
    metalib_testing::installHooks();
  }
};

TEST_F(MetaInit, EveryStepRunsAndTheFirstFailureIsReturned) {
  struct Row {
    const char *name;
    bool arena;
    uint64_t size;
    const XdsMetaProduct *product;
    int32_t result;
    // Numbers of the steps that must report an error, in running order; result belongs to the
    // first of them.
    std::vector<unsigned long> failed_steps;
  };
  // In the row "both", steps 1 and 2 fail and the result is -1 from step 1, not the
  // META_INVALIDARG of step 2.
  const Row rows[] = {
      {"no arena", false, 1u << 20, &kProduct, -1, {1}},
      {"arena too small for the pools", true, 131072, &kProduct, -1, {1}},
      {"no product", true, 1u << 20, nullptr, META_INVALIDARG, {2}},
      {"both", false, 0, nullptr, -1, {1, 2}},
      {"all good", true, 1u << 20, &kProduct, 0, {}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    errors.clear();
    // Done for each row, so the lock checks below depend on this row's xdsMetaInit and not on
    // hooks left from before.
    metalib_testing::removeHooks();
    metacSetErrLogWriteFunc(errHook);
    EXPECT_EQ(xdsMetaInit(row.arena ? metalib_testing::arena : nullptr, row.size, row.product), row.result);
    std::vector<unsigned long> steps;
    for (const ErrLine &line : errors) {
      EXPECT_EQ(line.message, "MetaErr");
      EXPECT_EQ(line.source, "xds_meta_com_init");
      steps.push_back(line.step);
    }
    // Comparing whole vectors also catches a step reported twice or out of order.
    EXPECT_EQ(steps, row.failed_steps);
    // The later steps ran all the same: mutex hooks, mutexes and the product are in place.
    EXPECT_EQ(_metaMutexLock(META_MUTEX_PRODUCT, 0, 0, __FILE__, __LINE__), 0);
    EXPECT_EQ(_metaMutexUnlock(META_MUTEX_PRODUCT, 0, 0, __FILE__, __LINE__), 0);
    int32_t type = 0;
    int32_t uid = 0;
    uint8_t name[8] = {};
    uint8_t version[8] = {};
    EXPECT_EQ(mxfCommonPlatGetProduct(&type, &uid, name, version), 0);
    // Also expected for the rows with a null product: the earlier rows have set kProduct, and a
    // failed product step must leave it in place.
    EXPECT_EQ(uid, 0x305);
    EXPECT_EQ(std::memcmp(name, kProduct.name, 8), 0);
  }
}

TEST_F(MetaInit, FailedStepGoesToTheLoggerWithoutAHook) {
  xdsMetaLogInit(nullptr);
  logger_testing::Collector lines;
  testing::internal::CaptureStdout();
  EXPECT_EQ(xdsMetaInit(nullptr, 0, &kProduct), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The step's result -1, widened to a 64-bit unsigned long, prints as sixteen f digits in opt1.
  EXPECT_EQ(
      lines.containing("MetaErr opt0:00000001 opt1:ffffffffffffffff opt2:00000000 File:xds_meta_com_init Line:").size(),
      1u);
}

TEST_F(MetaInit, LogHooksAreInstalledAndRemoved) {
  const XdsMetaLogFuncs funcs = {nullptr, errHook, nullptr};
  xdsMetaLogInit(&funcs);
  EXPECT_EQ(_metacErrWriteLog("MetaErr", 5, 0, 0, "unit", 1), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].step, 5u);

  // A struct of null pointers must remove the hooks: the same call now returns -1 and goes to the
  // logger, and errors stays at one entry.
  const XdsMetaLogFuncs none = {nullptr, nullptr, nullptr};
  xdsMetaLogInit(&none);
  logger_testing::Collector lines;
  EXPECT_EQ(_metacErrWriteLog("MetaErr", 5, 0, 0, "unit", 1), -1);
  EXPECT_EQ(_metacDbgWriteLog("dbg", 1, 2, 3, 4, 5, "unit", 2), -1);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(lines.containing("MetaErr opt0:00000005").size(), 1u);
  EXPECT_EQ(lines.containing("dbg opt0:00000001").size(), 1u);
}

// The three mutex calls share one signature, so a table of function pointers can drive them with
// the same bad numbers, 12 and -1.
TEST_F(MetaInit, MutexNumbersOutsideTheTable) {
  using Op = int (*)(int, int, int, const char *, int);
  struct Row {
    Op op;
    const char *text;
  };
  const Row rows[] = {
      {xdsMetaPlatMutexInit, "error:xds_meta_com_mtx[12]:Init opt1=3 opt2=4 line=9, fname =caller\n"},
      {xdsMetaPlatMutexLock, "error:xds_meta_com_mtx[12]:Lock opt1=3 opt2=4 line=9, fname =caller\n"},
      {xdsMetaPlatMutexUnlock, "error:xds_meta_com_mtx[12]:unlock opt1=3 opt2=4 line=9, fname =caller\n"},
  };
  // Reported to the debug monitor, nothing on standard output.
  const XdsMetaLogFuncs funcs = {nullptr, nullptr, monitorHook};
  xdsMetaLogInit(&funcs);
  for (const Row &row : rows) {
    monitored.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(row.op(12, 3, 4, "caller", 9), -1);
    EXPECT_EQ(row.op(-1, 0, 0, "caller", 9), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Only the start is compared, because monitored also holds what the call with -1 wrote after
    // it.
    EXPECT_EQ(monitored.substr(0, std::strlen(row.text)), row.text);
  }
  EXPECT_EQ(xdsMetaPlatMutexInit(3, 0, 0, "caller", 1), 0);
  EXPECT_EQ(xdsMetaPlatMutexInit(3, 0, 0, "caller", 1), 0) << "created once, initialised once";
  EXPECT_EQ(xdsMetaPlatMutexLock(3, 0, 0, "caller", 1), 0);
  EXPECT_EQ(xdsMetaPlatMutexUnlock(3, 0, 0, "caller", 1), 0);

  pthread_t self{};
  EXPECT_EQ(sdMetaPlatGetTid(&self), 0);
  EXPECT_TRUE(pthread_equal(self, pthread_self()));
  EXPECT_EQ(xdsMetaFinish(), 0);
}

}  // namespace
