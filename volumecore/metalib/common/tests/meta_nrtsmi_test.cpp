// NRT field scanners and checks, SMIL clock values, track labels and edit durations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "metalib/meta_nrtsmi.h"

namespace {

// Feeds tables of texts, byte fields and packed time codes to the scanners, checks and converters
// and compares the returned codes. The helper copies a text without its terminating zero, so a
// scanner that reads beyond the length it was given runs off the buffer. In the time-code, clock
// and duration tests -30001 marks a malformed or empty value and -30002 a null pointer or a base
// that is not handled. Most loops attach the row's name or text to a failure, since the rows share
// one assertion.
std::vector<char> unterminated(const char *text) { return std::vector<char>(text, text + std::strlen(text)); }

TEST(MetaNrtSmi, ScannersAndKeys) {
  struct Row {
    const char *name;
    // Text and length travel separately, so one loop can drive scanners whose input has no
    // terminator.
    int32_t (*scanner)(const char *, uint32_t);
    const char *text;
    // An unlisted spelling is not always an error: "RV-Xyz" still yields 1.
    int32_t expected;
  };
  const Row rows[] = {
      {"time", nrtTimeStatusScan, "decrease", 5},  {"time unknown", nrtTimeStatusScan, "UNKNOWN", 0},
      {"trigger", nrtTriggerStatusScan, "over", 3}, {"when", nrtWhenStatusScan, "irregular", 5},
      {"klv", nrtKlvStatusScan, "spot", 3},        {"pull-down", nrtPdKindScan, "2-3-3-2", 4},
      {"material", nrtMStatusScan, "KEEP", 4},     {"material none", nrtMStatusScan, "none", 0},
      {"flip", nrtFlipScan, "rotational", 4},      {"nrt kind", smiNrtKindScan, "RV-Klv", 4},
      {"nrt kind other", smiNrtKindScan, "RV-Xyz", 1},
  };
  for (const Row &row : rows) {
    const std::vector<char> text = unterminated(row.text);
    EXPECT_EQ(row.scanner(text.data(), static_cast<uint32_t>(text.size())), row.expected) << row.name;
  }

  // The key is edited in place, so the checks below depend on their order.
  unsigned char key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x03, 0x01, 0x02, 0x0A, 0x02, 0, 0, 0};
  EXPECT_EQ(nrtCheckKlvKey(key), 1);
  key[13] = 0x01;
  EXPECT_EQ(nrtCheckKlvKey(key), 2);
  // Byte 13 still holds 1 here, so the change of byte 12 alone turns the result from 2 to 0.
  key[12] = 0x03;
  EXPECT_EQ(nrtCheckKlvKey(key), 0);
  EXPECT_EQ(nrtCheckKlvKey(nullptr), -1);

  // 64 F characters count as empty; a text with a single other character, such as FFFE, does not.
  const std::string empty(64, 'F');
  EXPECT_EQ(nrtIsEmptyUmidData(empty.data(), 64), 1);
  EXPECT_EQ(nrtIsEmptyUmidData("FFFE", 4), 0);
}

TEST(MetaNrtSmi, BerLengths) {
  struct Row {
    const char *name;
    std::vector<unsigned char> bytes;
    // 0 means no limit: the bytes 82 01 00 give 259 without one, but 0 with a limit of 2.
    uint32_t limit;
    // Length field plus value, so 81 C8 gives 2 + 200 = 202. A sum that would wrap past 64 bits is
    // reported as 0.
    uint64_t total;
    // Set even when the total is refused: 89 announces nine length bytes and gives 10. That row
    // holds one byte only, so the refusal must come before the length bytes are read.
    uint32_t fieldSize;
  };
  const Row rows[] = {
      {"short", {0x05}, 0, 6, 1},
      {"one byte", {0x81, 0xC8}, 0, 202, 2},
      {"two bytes", {0x82, 0x01, 0x00}, 0, 259, 3},
      {"limit reached", {0x82, 0x01, 0x00}, 2, 0, 3},
      {"zero", {0x00}, 0, 0, 0},
      {"indefinite", {0x80}, 0, 0, 0},
      {"eight bytes", {0x88, 0, 0, 0, 0, 0, 0, 0x01, 0x00}, 0, 265, 9},
      {"nine bytes", {0x89}, 0, 0, 10},
      {"overflow", {0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0, 9},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    uint32_t fieldSize = 0;
    EXPECT_EQ(nrtGetKlvLength(row.bytes.data(), row.limit, &fieldSize), row.total);
    EXPECT_EQ(fieldSize, row.fieldSize);
  }
}

TEST(MetaNrtSmi, TimeCodeFormatCheck) {
  // Frames, seconds, minutes, hours from the most significant byte down.
  struct Row {
    const char *name;
    int32_t base;
    uint32_t tc;
    int32_t result;
    // The check may clear flag bits through the pointer: at base 24 the code C0808080 becomes 0,
    // while at 25 the flag 80 in the hours byte stays. Refused codes come back unchanged.
    uint32_t after;
  };
  // In 40000100 the top byte holds the drop flag and frame 0, and the minute is 1. Drop counting
  // skips frames 0 and 1 there, so the code is refused; in minute 10 nothing is skipped and
  // 40001000 passes.
  const Row rows[] = {
      {"25 frames at 25", 25, 0x25000000, -30001, 0x25000000},
      {"24 frames at 25", 25, 0x24000000, 0, 0x24000000},
      {"dropped frame", 30, 0x40000100, -30001, 0x40000100},
      {"tenth minute", 30, 0x40001000, 0, 0x40001000},
      {"24 clears flags", 24, 0xFFFFFFFF & 0xC0808080, 0, 0},
      {"25 keeps pair flag", 25, 0x00000080, 0, 0x00000080},
      {"hour 24", 30, 0x00000024, -30001, 0x00000024},
      {"minute 60", 30, 0x00006000, -30001, 0x00006000},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    uint32_t tc = row.tc;
    EXPECT_EQ(nrtChkTcFmt(row.base, &tc), row.result);
    EXPECT_EQ(tc, row.after);
  }
  uint32_t tc = 0;
  // A base that is not handled gets the code of a null pointer, not that of a bad time code.
  EXPECT_EQ(nrtChkTcFmt(50, &tc), -30002);
  EXPECT_EQ(nrtChkTcFmt(30, nullptr), -30002);
}

TEST(MetaNrtSmi, SmpteClockValues) {
  struct Row {
    const char *text;
    int32_t result;
    int32_t type;
    // Drop counting skips two numbers a minute except each tenth: 00:01:00:02 is 1800 + 2 - 2 =
    // 1800, and 00:10:00:00 is 18000 - 18 = 17982. At 60 frames four numbers go, so 00:01:00:04 is
    // 3600.
    uint32_t frame;
  };
  const Row rows[] = {
      {"smpte-30-drop=00:01:00:02", 0, 5, 1800},  {"smpte-30-drop=00:01:00;02", -30001, 0, 0},
      {"smpte-30-drop=00:01:00:01", -30001, 0, 0}, {"smpte-30-drop=00:10:00:00", 0, 5, 17982},
      {"smpte-60-drop=00:01:00:03", -30001, 0, 0}, {"smpte-60-drop=00:01:00:04", 0, 8, 3600},
      {"smpte-25=23:59:59:24", 0, 3, 2159999},    {"smpte-24=24:00:00:00", -30001, 0, 0},
      {"smpte-24=00:00:00:24", -30001, 0, 0},     {"smpte-50=00:00:01:49", 0, 6, 99},
      {"smpte-30=00:00:01:00", 0, 4, 30},         {"smpte-30=00:00:01:0", -30001, 0, 0},
      {"smpte-30=00:00:01:000", -30001, 0, 0},    {"smpte-31=00:00:01:00", -30001, 0, 0},
      {"smpte-30", -30001, 0, 0},                 {"smpte-30-00:00:01:00", -30001, 0, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    const std::vector<char> text = unterminated(row.text);
    // Refused rows expect zeros here, so a failure must not leave a half-filled result.
    _SmiTime time{0, 0};
    EXPECT_EQ(smiTransSmpteTcToFrame(text.data(), static_cast<uint32_t>(text.size()), &time), row.result);
    EXPECT_EQ(time.type, row.type);
    EXPECT_EQ(time.frame, row.frame);
  }
  EXPECT_EQ(smiTransSmpteTcToFrame(nullptr, 9, nullptr), -30002);
  // Given the size of a caller's buffer, the clock ends at the text's terminator.
  for (const Row &row : {Row{"smpte-30=00:00:01:00", 0, 4, 30}, Row{"smpte-30=00:00:01:0", -30001, 0, 0},
                         Row{"smpte-30=00:00:01:000", -30001, 0, 0}}) {
    SCOPED_TRACE(row.text);
    char buffer[32] = {};
    std::strcpy(buffer, row.text);
    _SmiTime time{0, 0};
    EXPECT_EQ(smiTransSmpteTcToFrame(buffer, sizeof buffer, &time), row.result);
    EXPECT_EQ(time.frame, row.frame);
  }

  char out[32];
  _SmiTime time{6, 25};
  EXPECT_EQ(smiTransFrameToSmpteTc(out, &time), 0);
  EXPECT_STREQ(out, "smpte-50=00:00:01:00");
  // The inverse of the first row above: count 1800 is written as frame 02 because 00 and 01 do not
  // exist in that minute.
  time = {5, 1800};
  EXPECT_EQ(smiTransFrameToSmpteTc(out, &time), 0);
  EXPECT_STREQ(out, "smpte-30-drop=00:01:00:02");
  // The largest count must still succeed; its text is not compared.
  time = {8, 0xFFFFFFFFu};
  EXPECT_EQ(smiTransFrameToSmpteTc(out, &time), 0);
  time = {9, 0};
  // A known text in the buffer shows that an unknown type writes nothing.
  std::strcpy(out, "kept");
  EXPECT_EQ(smiTransFrameToSmpteTc(out, &time), -30001);
  EXPECT_STREQ(out, "kept");
}

TEST(MetaNrtSmi, ComponentLabelsAndDurations) {
  // Bits 0, 1 and 9 are set. Each label brings its own separator, so the text ends in one, and a
  // bit without a label leaves just the separator.
  EXPECT_STREQ(smiGetComponentString(0x0203), "A1, A2, VD, ");
  EXPECT_STREQ(smiGetComponentString(0x1000), ", ");
  EXPECT_STREQ(smiGetComponentString(0), "");
  EXPECT_EQ(std::strlen(smiGetComponentString(0xFFFF)), 59u);

  struct Row {
    const char *name;
    uint32_t begin, end;
    // When set, begin and end cap the clip: a limit of 13 - 10 = 3 shortens a clip of 5 to 3. A
    // limit longer than the clip keeps 5 but returns -30005.
    int32_t limited;
    uint32_t clipBegin, clipEnd;
    int32_t result;
    uint32_t duration;
  };
  const Row rows[] = {
      {"unlimited", 10, 20, 0, 0, 5, 0, 5},        {"limit longer", 10, 20, 1, 0, 5, -30005, 5},
      {"limited", 10, 13, 1, 0, 5, 0, 3},          {"empty limit", 20, 10, 1, 0, 5, -30001, 0},
      {"empty clip", 0, 5, 1, 5, 5, -30001, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // 99 is no expected result, so the refused rows prove that the duration is set to 0.
    uint32_t duration = 99;
    EXPECT_EQ(smiCalcDuration(row.begin, row.end, row.limited, row.clipBegin, row.clipEnd, &duration), row.result);
    EXPECT_EQ(duration, row.duration);
  }
  EXPECT_EQ(smiCalcDuration(0, 1, 0, 0, 1, nullptr), -30002);
}

}  // namespace
