// Record check before serialisation and the check switches.
#include <cstdarg>
#include <string>
#include <vector>

#include "nrt_fixture.h"

namespace nrt_testing {
namespace {

// Runs nrtCheckIntData on small and full records and compares its result with what reaches the log
// and the monitor. The fixture installs two hooks that copy error reports into g_logged and
// monitor text into g_monitor, and the tests read those globals after each check. Both buffers are
// emptied once per test, so a test that runs several checks has to clear them itself where it
// compares the complete list. The last two tests cover the check switches and the text helpers on
// their own.
struct Logged {
  unsigned long code;
  unsigned long value;
};
std::vector<Logged> g_logged;
std::string g_monitor;

// Keeps just the reports whose message is exactly "chk nrt err."; other errors logged during a
// test are dropped, so they can't disturb the expected lists.
int captureError(const char *message, unsigned long code, unsigned long value, unsigned long, const char *, int) {
  if (std::string(message) == "chk nrt err.") g_logged.push_back({code, value});
  return 0;
}
int captureMonitor(const char *format, va_list args) {
  // A line longer than 511 characters is cut here, so a search in g_monitor can't find text beyond
  // that point.
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  g_monitor += line;
  return 0;
}

class NrtCheckTest : public NrtTest {
 protected:
  void SetUp() override {
    NrtTest::SetUp();
    g_logged.clear();
    g_monitor.clear();
    // The hooks are process-wide, which is why TearDown puts nullptr back; otherwise later tests
    // would still write into these globals.
    metacSetErrLogWriteFunc(captureError);
    metacSetDbgMonWriteFunc(captureMonitor);
  }
  void TearDown() override {
    metacSetErrLogWriteFunc(nullptr);
    metacSetDbgMonWriteFunc(nullptr);
  }
  static std::vector<int> ids() {
    std::vector<int> out;
    // The check number sits in bits 20 to 27 of the code. For 0x10D00002 the shift gives 0x10D and
    // the mask leaves 0x0D, which is check 13.
    for (const Logged &l : g_logged) out.push_back(static_cast<int>((l.code >> 20) & 0xFF));
    return out;
  }
};

// The clean record: valid dates, a duration, a consistent LTC table and nothing else.
_NrtMeta *makeCleanRecord() {
  _NrtMeta *nrt = nullptr;
  EXPECT_EQ(0, nrtAllocNrtMeta(&nrt));
  NRT_SET(nrt->nrt_last_update.value, "2026-01-02T03:04:05+09:00");
  NRT_SET(nrt->creation_date.value, "2026-01-02T03:04:05Z");
  nrt->duration = 100;
  nrt->ltc_table.tcfps = 25;
  addLtc(nrt, 0, 0x00000010, NRT_TIME_INCREMENT);
  // Must agree with the duration and the base: the END entry lies on the last frame, 100 - 1 = 99,
  // and its word reads 10:00:03:24, which at base 25 is 3 * 25 + 24 = 99 frames after 10:00:00:00.
  // Changing one of these values alone brings up findings in tests that expect none.
  addLtc(nrt, 99, 0x24030010, NRT_TIME_END);
  return nrt;
}

// Each case makes one change to a fresh record and names the exact check numbers expected, so an
// additional finding fails it as well. Findings that are only warnings give -30004, a fatal one
// gives -30001.
TEST_F(NrtCheckTest, FindingsByCase) {
  struct Case {
    const char *name;
    bool full;
    void (*mutate)(_NrtMeta *);
    int32_t result;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {"clean record", false, [](_NrtMeta *) {}, 0, {}},
      {"full record", true, [](_NrtMeta *) {}, 0, {}},
      {"time-code base 29", false, [](_NrtMeta *n) { n->ltc_table.tcfps = 29; }, -30004, {7}},
      {"2048-character description", false,
       [](_NrtMeta *n) {
         // 2048 characters plus the terminator, one character over the longest length accepted.
         n->desc = static_cast<char *>(xmlMemAlloc(2049));
         std::memset(n->desc, 'd', 2048);
         n->desc[2048] = '\0';
       },
       -30001, {89}},
      {"2047-character description", false,
       [](_NrtMeta *n) {
         // The other side of the limit: 2047 characters still pass without a finding.
         n->desc = static_cast<char *>(xmlMemAlloc(2048));
         std::memset(n->desc, 'd', 2047);
         n->desc[2047] = '\0';
       },
       0, {}},
      {"last LTC entry before the end", false, [](_NrtMeta *n) { n->ltc_table.last->frameCount = 98; }, -30004, {12}},
      {"frame 25 at base 25", false, [](_NrtMeta *n) { n->ltc_table.last->tc = 0x25030010; }, -30004, {13}},
      {"LTC status 0", false, [](_NrtMeta *n) { n->ltc_table.ltc->status = 0; }, -30001, {14}},
      {"size off by one", false, [](_NrtMeta *n) { n->ltc_table.size = 3; }, -30004, {6}},
      {"date without zone", false, [](_NrtMeta *n) { NRT_SET(n->creation_date.value, "2026-01-02T03:04:05"); },
       -30004, {16}},
      {"two essence-mark bits", true,
       [](_NrtMeta *n) { static_cast<_NrtKlvChange *>(n->klv_pack->change)->em_kind = 0x180; }, -30004, {58}},
      {"long-form KLV length", true,
       [](_NrtMeta *n) { static_cast<_NrtKlvChange *>(n->klv_pack->change)->len_val[0] = 0x80; }, -30004, {59}},
      {"audio codec A-Law", true, [](_NrtMeta *n) { n->audio->port[1].codec = 6; }, -30001, {76}},
      {"17-character angle", true,
       [](_NrtMeta *n) {
         NRT_SET(static_cast<_NrtVideoRecPort *>(metaLLGet(&n->video->rec_port, 0))->angle, "0123456789abcdefg");
       },
       -30001, {96}},
      {"SOP node alias 3", true,
       [](_NrtMeta *n) {
         auto *ext = static_cast<_NrtExtXml *>(metaLLGet(n->ext_contents, 0));
         auto *cc = static_cast<_CdlColorCorrection *>(metaLLGet(&ext->collection->correction, 0));
         static_cast<_CdlSopNode *>(metaLLGet(&cc->sop_node, 0))->is_alias = 3;
       },
       -30004, {110}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole table, so without this the findings of earlier cases would
    // show up in ids().
    g_logged.clear();
    _NrtMeta *nrt = c.full ? makeFullRecord() : makeCleanRecord();
    c.mutate(nrt);
    EXPECT_EQ(c.result, nrtCheckIntData(nrt));
    EXPECT_EQ(c.ids, ids());
    nrtFreeNrtMeta(nrt);
  }
}

// Uses one warning and one fatal finding together: the fatal one decides the result, -30001, while
// both are logged, the LTC entry before the description.
TEST_F(NrtCheckTest, ReportsCarryTheCheckAndEntry) {
  _NrtMeta *nrt = makeCleanRecord();
  nrt->desc = static_cast<char *>(xmlMemAlloc(2049));
  std::memset(nrt->desc, 'd', 2048);
  nrt->desc[2048] = '\0';
  nrt->ltc_table.last->tc = 0x25830010;  // frame 25 with bit 23 set: shown cleared
  EXPECT_EQ(-30001, nrtCheckIntData(nrt));
  ASSERT_EQ(2u, g_logged.size());
  EXPECT_EQ(0x10D00002u, g_logged[0].code) << "warning 13 of entry 2, kind 1";
  EXPECT_EQ(0x25030010u, g_logged[0].value);
  // Works out to 0xC5900000: kind 3 in the top four bits plus 9 for fatal gives 0xC, and 0x59 is
  // 89. The low bits stay 0, whereas the warning above has its entry number there.
  EXPECT_EQ((0x05900000u | 3u << 28) + 0x90000000u, g_logged[1].code) << "fatal 89, kind 3";
  EXPECT_NE(std::string::npos, g_monitor.find("(89)["));
  EXPECT_NE(std::string::npos, g_monitor.find(":/desc]"));
  EXPECT_NE(std::string::npos, g_monitor.find(" - String length is invalid.[0003] (2047 => ?)\n"));
  EXPECT_EQ(std::string::npos, g_monitor.find("(13)[")) << "warnings are not printed by default";
  // The summary counts the warning although its own line was not printed.
  EXPECT_NE(std::string::npos, g_monitor.find("1 Warnings in NrtMeta pre-serialized data. Check \"errlog\".\n"));
  EXPECT_NE(std::string::npos, g_monitor.find("===== 1 Fatal Errors in NrtMeta pre-serialized data. =====\n"));
  nrtFreeNrtMeta(nrt);
}

// A switch is picked by a pair of numbers and an action: run, log or print. In the pairs used
// here, {1, 2} governs the warnings of this check; printing them is off at the start, which is why
// the previous test finds no line for check 13.
TEST_F(NrtCheckTest, SwitchesDecideWhatRuns) {
  EXPECT_EQ(META_CHK_OFF, metaGetChkStatType({1, 2}, META_CHK_PRINT));
  EXPECT_STREQ("OFF", metaGetChkStatStr({1, 2}, META_CHK_PRINT));
  EXPECT_STREQ("ON ", metaGetChkStatStr({1, 1}, META_CHK_PRINT));
  EXPECT_EQ(0, metaGetChkStatType({6, 1}, META_CHK_RUN));
  EXPECT_EQ(META_CHK_OFF, metaGetChkStatType({13, 1}, META_CHK_RUN));
  EXPECT_NE(std::string::npos, g_monitor.find("par error!"));
  // Both calls must be refused: the first has an unknown state, 3, the second an unknown second
  // number in the pair.
  EXPECT_EQ(-30002, metaSetChkStatType({1, 2}, META_CHK_RUN, 3));
  EXPECT_EQ(-30002, metaSetChkStatType({1, 3}, META_CHK_RUN, 1));

  ASSERT_EQ(0, metaSetChkStatType({1, 2}, META_CHK_RUN, META_CHK_OFF));
  _NrtMeta *nrt = makeCleanRecord();
  // Base 29 normally gives warning 7 and -30004, so a result of 0 shows that the check was not
  // run.
  nrt->ltc_table.tcfps = 29;
  EXPECT_EQ(0, nrtCheckIntData(nrt)) << "warnings switched off";
  ASSERT_EQ(0, metaSetChkStatType({1, 2}, META_CHK_RUN, META_CHK_ON));
  // With running on and logging off the finding still decides the result, but no report reaches
  // captureError.
  ASSERT_EQ(0, metaSetChkStatType({1, 2}, META_CHK_LOG, META_CHK_OFF));
  EXPECT_EQ(-30004, nrtCheckIntData(nrt));
  EXPECT_TRUE(g_logged.empty()) << "counted, not logged";
  EXPECT_EQ(-30002, nrtCheckIntData(nullptr));
  nrtFreeNrtMeta(nrt);
}

// In the patterns '?' stands for one arbitrary character. The comparison stops at the given
// length, so "A?C" matches "AXZ" over 2 characters, and also at the end of the pattern, so "AB"
// matches "ABCD" even with length 9. A text that ends before the pattern does is a mismatch.
TEST_F(NrtCheckTest, TextHelpers) {
  struct Case {
    const char *pattern;
    const char *text;
    int32_t length;
    int32_t expected;
  };
  const Case cases[] = {
      {"A?C", "ABC", 3, 0}, {"A?C", "AB", 3, -30001}, {"A?C", "AXZ", 2, 0}, {"A?C", "BBC", 3, -30001},
      {"AB", "ABCD", 9, 0}, {nullptr, "A", 1, -30002},
  };
  for (const Case &c : cases) EXPECT_EQ(c.expected, metaChkStrCmp(c.pattern, c.text, c.length)) << c.text;
  // The second argument counts the terminator: "abc" needs 4, and 3 is too small.
  EXPECT_EQ(0, metaChkStrLen("abc", 4));
  EXPECT_EQ(-30001, metaChkStrLen("abc", 3));
  EXPECT_EQ(-30001, metaChkStrLen(nullptr, 3));
  char safe[8];
  // Takes at most 3 characters and terminates them; a null source gives an empty string instead of
  // leaving the earlier "abc" in the buffer.
  metaChkMakeSafeStr(safe, "abcdef", 3);
  EXPECT_STREQ("abc", safe);
  metaChkMakeSafeStr(safe, nullptr, 3);
  EXPECT_STREQ("", safe);
  EXPECT_EQ(0, metaChkPrintMsg(7, 0, 1, 5, "x", 2));
  EXPECT_NE(std::string::npos, g_monitor.find("<< XML inner data error . >>\n(5)[x] Fatal Error.\n"));
  EXPECT_EQ(-30002, metaChkPrintMsg(1, 0, 3, 5, "x", 2));
}

}  // namespace
}  // namespace nrt_testing
