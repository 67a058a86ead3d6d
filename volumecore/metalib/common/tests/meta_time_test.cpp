// Zones, date texts, the packed time-code calculator and the BCD converters (TZ pinned to JST).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "metalib/meta_time.h"
#include "metalib_testing/MetaTestEnvironment.h"

namespace {

using MetaTimeTest = metalib_testing::MetaArenaTest;

// Checks zone codes, date texts and the conversions between packed time codes and frame counts,
// mostly through tables. Packed codes hold decimal digits, with hours in the top byte and frames
// in the lowest, and flags in the spare bits. This flag is combined with a code or passed beside a
// count to ask for drop counting, where two frame numbers are skipped each minute except every
// tenth. The zone checks expect local time to be 540 minutes ahead of UTC.
constexpr uint32_t kDf = TCC_DROP_FRAME_FLAG;

TEST_F(MetaTimeTest, ZoneCodes) {
  struct Row {
    int32_t minutes;
    // Mode 2 accepts a nearby zone: 555 minutes still gives the code of 540, while 556 gives the
    // next one. Mode 0 wants an exact match, so 541 yields 57.
    int32_t mode;
    uint8_t code;
  };
  const Row rows[] = {{540, 2, 0x17}, {555, 2, 0x17}, {556, 2, 0x2C}, {541, 0, 57}, {540, 0, 0x17},
                      {-720, 0, 0x12}, {765, 1, 0x32}, {5000, 2, 0x12}, {-5000, 2, 0x12}, {0, 2, 0x00}};
  for (const Row &row : rows) EXPECT_EQ(metaCnvTZcode(row.minutes, row.mode), row.code) << row.minutes;
}

TEST_F(MetaTimeTest, ClockAndZoneOffset) {
  struct tm utc {};
  struct tm local {};
  EXPECT_EQ(metaCnvGetGlobalTimeAndLocalTime(&utc, &local), 0);
  EXPECT_EQ(metaCnvTZmin(&utc, &local), 540);
  // The sign is opposite to that of the offset above: a zone ahead of UTC is negative here.
  EXPECT_EQ(metaGetTimeZone(), -540);
  EXPECT_EQ(metaGetTime(nullptr), -30002);
  EXPECT_EQ(metaGetTime(&utc), 0);
  // Years count from 1900, so this only asks for a date after 2000.
  EXPECT_GT(utc.tm_year, 100);
}

TEST_F(MetaTimeTest, DatetimeTextCheck) {
  struct Row {
    const char *text;
    // A negative number tells which check failed, and 1 stands for a text of unusable length, such
    // as 16 or 27 characters.
    int32_t result;
  };
  const Row rows[] = {
      {"2024-05-06T07:08:09", -28},      {"2024-05-06T07:08:09Z", 0},       {"2024-05-06T07:08:09+09:00", 0},
      {"2024-05-06T07:08:09-05:30", 0},  {"2024-13-06T07:08:09Z", -5},      {"2024-00-06T07:08:09Z", -4},
      {"202A-05-06T07:08:09Z", -1},      {"2024-05-32T07:08:09Z", -10},     {"2024-05-06 07:08:09Z", -11},
      {"2024-05-06T24:08:09Z", -14},     {"2024-05-06T07:60:09Z", -16},     {"2024-05-06T07:08:09ZZ", -21},
      {"2024-05-06T07:08:09*", -21},     {"2024-05-06T07:08:09+0900", -24}, {"2024-05-06T07:08:09+09:0", -26},
      {"2024-05-06T07:08", 1},           {"2024-05-06T07:08:09+09:00:0", 1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    // Room for the longest form, 25 characters with a numeric zone, and the terminator.
    char dst[26];
    std::memset(dst, '#', sizeof dst);
    const auto length = static_cast<uint32_t>(std::strlen(row.text));
    EXPECT_EQ(metaSetDatetime(dst, row.text, length), row.result);
    // The text is copied even when its content is refused. Only a bad length leaves it out, and
    // then there is no text to compare.
    if (row.result != 1) {
      EXPECT_STREQ(dst, row.text);
    }
  }
}

TEST_F(MetaTimeTest, DatetimeReadAndWrite) {
  struct tm time {};
  char zone[7];
  EXPECT_EQ(metaGetDateTime(&time, zone, "2024-05-06T07:08:09+09:00"), 0);
  EXPECT_EQ(time.tm_year, 124);
  EXPECT_EQ(time.tm_mon, 4);
  EXPECT_EQ(time.tm_sec, 9);
  EXPECT_STREQ(zone, "+09:00");
  // Month 13 does not fail the call: the result is 0 and the fields fall back to 1 January 1900
  // with an empty zone. Only a text that is too short returns an error.
  EXPECT_EQ(metaGetDateTime(&time, zone, "2024-13-06T07:08:09"), 0);
  EXPECT_EQ(time.tm_year, 0);
  EXPECT_EQ(time.tm_mon, 0);
  EXPECT_EQ(time.tm_mday, 1);
  EXPECT_STREQ(zone, "");
  EXPECT_EQ(metaGetDateTime(&time, nullptr, "2024-05-06T07:08"), -30001);
  EXPECT_EQ(metaGetDateTime(nullptr, nullptr, "2024-05-06T07:08:09"), -30002);

  _MetaDateTime date;
  time = {};
  time.tm_year = 124;
  time.tm_mon = 11;
  time.tm_mday = 31;
  time.tm_hour = 23;
  // The offset is in minutes and only labels the time: the hour stays 23 and -330 is appended as
  // -05:30. An offset of 0 is written as Z.
  EXPECT_EQ(metaWriteDateTime(&date, &time, -330), 0);
  EXPECT_STREQ(date.value, "2024-12-31T23:00:00-05:30");
  EXPECT_EQ(metaWriteDateTime(&date, &time, 0), 0);
  EXPECT_STREQ(date.value, "2024-12-31T23:00:00Z");
  EXPECT_EQ(metaWriteDateTime(&date, &time, 99999), 0);
  // An offset far out of range still gives a text of the normal 25 characters.
  EXPECT_EQ(std::strlen(date.value), 25u);
  // Months run from 0 to 11, so 12 is refused and the default date is written in place of the old
  // text.
  time.tm_mon = 12;
  EXPECT_EQ(metaWriteDateTime(&date, &time, 540), -30001);
  EXPECT_STREQ(date.value, "1900-01-01T00:00:00Z");
  EXPECT_EQ(metaWriteDefaultDateTime(nullptr), -30002);
}

TEST_F(MetaTimeTest, CalculatorClampsAndCorrects) {
  struct Row {
    const char *name;
    uint32_t (*op)(int32_t, uint32_t);
    // 0 stands for 30 frames a second, 1 for 25 and 2 for 24.
    int32_t type;
    uint32_t tc;
    // Extraction pulls bad digits into range: frame 27 at 25 frames becomes 24, and hour 2A
    // becomes 23. With the drop flag, frame 00 of minute 1 moves to 02, the first number that
    // exists there, while minute 10 is left alone.
    uint32_t expected;
  };
  const Row rows[] = {
      {"frames above 24", tccExtTc, 1, 0x00000027, 0x00000024},
      {"frame units F", tccExtTc, 1, 0x0000001F, 0x00000019},
      {"hours 2A", tccExtTc, 1, 0x2A000000, 0x23000000},
      {"seconds 5A", tccExtTc, 0, 0x00005A00, 0x00005900},
      {"flags dropped", tccExtTc, 0, 0xC0800040, 0},
      {"df kept", tccExtDfTc, 0, 0xC0800045, 0x45},
      {"df not in 25", tccExtDfTc, 1, 0x00000045, 0x05},
      {"flags of 25", tccExtFlg, 1, 0xFFFFFFFF, 0x40808000},
      {"df correction", tccChkFlgTc, 0, 0x01010000 | kDf, 0x01010002 | kDf},
      {"df tenth minute", tccChkFlgTc, 0, 0x01100000 | kDf, 0x01100000 | kDf},
      {"no df flag", tccChkFlgTc, 0, 0x01010000, 0x01010000},
      {"bgf 25", tccExtBgf, 1, 0xFFFFFFFF, 0x40808000},
      {"bgf 30", tccExtBgf, 0, 0xFFFFFFFF, 0xC0800000},
      {"field 25", tccExtFldFlg, 1, 0xFFFFFFFF, 0x80000000},
      {"field 24", tccExtFldFlg, 2, 0xFFFFFFFF, 0},
      {"field 30", tccExtFldFlg, 0, 0xFFFFFFFF, 0x8000},
      {"make bgf 25", tccMakeBgf, 1, 7, 0x40808000},
      {"make bgf 30 bit 0", tccMakeBgf, 0, 1, 0x00800000},
  };
  for (const Row &row : rows) EXPECT_EQ(row.op(row.type, row.tc), row.expected) << row.name;
}

TEST_F(MetaTimeTest, CalculatorFrameCounts) {
  // Ten minutes are 18000 frames, less 2 for each of nine minutes: 17982.
  EXPECT_EQ(tccCnvTcFc(0, 0x00100000 | kDf), 17982);
  EXPECT_EQ(tccCnvTcFc(0, 0x00100000), 18000);
  EXPECT_EQ(tccCnvTcFc(1, 0x01000000), 90000);
  EXPECT_EQ(tccCnvFcTc(0, 17982, kDf), 0x00100000 | kDf);
  EXPECT_EQ(tccCnvFcTc(0, 1800, kDf), 0x00010002 | kDf);
  // Counts wrap round the day: -1 is the last frame, 23:59:59:23 at 24 frames, and one step on
  // from it gives 0.
  EXPECT_EQ(tccCnvFcTc(2, -1, 0), 0x23595923u);
  EXPECT_EQ(tccCalcTcFc(2, 0x23595923, 1), 0u);
  // The flag bit is not part of the count and survives the step back over midnight.
  EXPECT_EQ(tccCalcTcFc(1, 0x00000000 | 0x8000, -1), 0x23595924u | 0x8000);
  // Every drop-frame count of a day survives the round trip.
  for (int32_t count = 0; count < 2589408; count += 997) {
    // The step of 997 samples the day. Its end, 2589408, is 2592000 frames less 2 for each of the
    // 1296 minutes that drop. The assertion stops the loop at the first mismatch.
    ASSERT_EQ(tccCnvTcFc(0, tccCnvFcTc(0, count, kDf)), count);
  }
  EXPECT_EQ(tccGetFrame2Sec(1), 50);
  EXPECT_EQ(tccGetFrame2Sec(9), 60);
}

TEST_F(MetaTimeTest, BcdConvertersAtSevenRates) {
  struct Row {
    // Selects the rate, from 0 to 6. At index 6 four numbers are dropped each minute, so 3600
    // frames read 00:01:00:04; at index 2 it is two.
    int32_t index;
    int32_t frames;
    uint32_t tc;
  };
  const Row rows[] = {{6, 3600, 0x00010004}, {2, 1800, 0x00010002}, {2, 17982, 0x00100000},
                      {0, 2159999, 0x23595924}, {4, 3000, 0x00010000}, {5, 216000, 0x01000000},
                      {3, 86399, 0x00595923}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.frames);
    EXPECT_EQ(metaCnvBinToBcdWithFrame(row.index, row.frames), row.tc);
    EXPECT_EQ(metaCnvBcdToBinWithFrame(row.index, row.tc), row.frames);
  }
  EXPECT_EQ(metaCnvBinToBcdWithFrame(0, -1), 0x23595924u);
  testing::internal::CaptureStdout();
  // An index outside the table returns all bits set, which is no decimal code.
  EXPECT_EQ(metaCnvBinToBcdWithFrame(7, 0), 0xFFFFFFFFu);
  EXPECT_EQ(metaCnvBinToBcdWithFrame(-1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(metaCnvBcdToBinWithFrame(7, 0), -1);
  const std::string reports = testing::internal::GetCapturedStdout();
  // Three bad calls may print two lines at most.
  EXPECT_LE(std::count(reports.begin(), reports.end(), '\n'), 2);
}

TEST_F(MetaTimeTest, PerRateConstants) {
  struct Row {
    int32_t fps;
    // Index 5 has the same count as 25 frames a second, 86400 x 25, and a half step of 2. Rates
    // with drop counting have 2589408.
    int32_t day;
    int32_t base;
    int32_t halfStep;
    // 2 means yes and 1 means no, here and in the next field, so a plain truth test would accept
    // both.
    int32_t dropFrame;
    int32_t intra;
    // The type number that the packed-code calculator takes; an unknown rate such as 12 gives 0.
    int32_t type;
  };
  const Row rows[] = {
      {2, 2160000, 25, 1, 1, 1, 1}, {3, 2589408, 30, 1, 2, 2, 0}, {4, 2073600, 24, 1, 1, 1, 2},
      {5, 2160000, 25, 2, 1, 2, 1}, {6, 2589408, 30, 2, 2, 2, 0}, {7, 2160000, 25, 1, 1, 2, 1},
      {8, 2589408, 30, 1, 2, 2, 0}, {9, 2073600, 24, 1, 1, 1, 2}, {12, 2073600, 0, 1, 1, 1, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.fps);
    EXPECT_EQ(metaFpsToFrame24H(row.fps), row.day);
    EXPECT_EQ(metaGetNrtTcFps(row.fps), row.base);
    EXPECT_EQ(metaGetNrtHalfStep(row.fps), row.halfStep);
    EXPECT_EQ(metaIsDfFps(row.fps), row.dropFrame);
    EXPECT_EQ(metaIsIntraOnly(row.fps), row.intra);
    EXPECT_EQ(tccCnvTcFps(row.fps), row.type);
  }
}

}  // namespace
