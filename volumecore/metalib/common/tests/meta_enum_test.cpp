// Exact-match scanners, list scanners, text getters and the derived tests of the enumerations.
#include <gtest/gtest.h>
#include <logger_testing/DebugLines.h>

#include <cstring>
#include <string>
#include <vector>

#include "metalib/meta_enum.h"

namespace {

using Scanner = int32_t (*)(const char *, uint32_t);

// One call of an exact-match scanner; the name labels the row in a failure message, and expected
// is the enumeration value, or 0 where the text must not match.
struct ScanRow {
  const char *name;
  Scanner scanner;
  const char *text;
  int32_t expected;
};

// Near misses stand beside the matches: a different case, a trailing blank and a mere prefix must
// all give 0, so a scanner that compares loosely or ignores the length fails here.
TEST(MetaEnum, ScannersMatchLengthAndBytesExactly) {
  const ScanRow rows[] = {
      {"fps", metaFpsScan, "50p", 5},
      {"fps upper case", metaFpsScan, "50P", 0},
      {"fps trailing blank", metaFpsScan, "50p ", 0},
      {"fps NONE not scanned", metaFpsScan, "NONE", 0},
      {"fps 60p", metaFpsScan, "60p", 12},
      {"codec none", metaVideoCodecScan, "none", 0},
      {"codec empty", metaVideoCodecScan, "", 0},
      {"codec QDT40", metaVideoCodecScan, "QDT40", 7},
      {"codec AVC", metaVideoCodecScan, "AVC100CBG_1280_720_H422IP@L41", 68},
      {"codec prefix", metaVideoCodecScan, "QDT4", 0},
      {"aspect", metaAspectRatioScan, "16:9", 3},
      {"port", metaVideoPortScan, "OTHERS", 11},
      {"angle", metaAngleScan, "center", 4},
      {"audio codec", metaAudioCodecScan, "A-Law", 6},
      {"audio port", metaAudioPortScan, "DIGITAL-ZBQ", 11},
      {"cast pair", metaCastScan, "CH3;CH4", 11},
      {"cast UNKNOWN", metaCastScan, "UNKNOWN", 0},
      {"sampling", metaAuSamplingRateScan, "unknown", 1},
      {"rt meta", metaRMetaKindScan, "cameraMeta+s436m_anc5632", 16},
      {"rt anc", metaRMetaKindScan, "s436m_anc1024", 4},
      {"bool", metaBoolScan, "true", 2},
      {"bool UNKNOWN", metaBoolScan, "UNKNOWN", 0},
      {"substream", metaSubStreamCodecScan, "RV-SubStream", 2},
      {"port unknown", metaIsAudioPortUnknown, "UNKNOWN", 2},
      {"port known", metaIsAudioPortUnknown, "SDI", 1},
  };
  for (const ScanRow &row : rows) {
    SCOPED_TRACE(row.name);
    // Copied without terminator so that a read past the length is caught.
    const std::vector<char> text(row.text, row.text + std::strlen(row.text));
    EXPECT_EQ(row.scanner(text.data(), static_cast<uint32_t>(text.size())), row.expected);
  }
  // A null text with length 0 gives 1, the same answer as a known port; 2 is kept for the literal
  // UNKNOWN.
  EXPECT_EQ(metaIsAudioPortUnknown(nullptr, 0), 1);
  // The length claims three characters, so the scanner has to test the pointer before it compares.
  EXPECT_EQ(metaFpsScan(nullptr, 3), 0);
}

TEST(MetaEnum, CodecLengthTableMatchesItsTexts) {
  EXPECT_EQ(MetaVideoCodec2StrLen[0], 0);
  // Row 70 is the last of the table, in line with the getter test below, where 71 already falls
  // back.
  for (int row = 1; row < 71; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(MetaVideoCodec2StrLen[row], static_cast<int32_t>(std::strlen(MetaVideoCodec2Str[row])));
  }
}

TEST(MetaEnum, ListScannersStoreEachValueOnce) {
  struct Row {
    const char *name;
    int32_t (*scanner)(const char *, int32_t *);
    const char *text;
    int32_t result;
    std::vector<int32_t> stored;
  };
  // A list scanner returns how many distinct values it stored, in order of first appearance: 50i
  // 25p 50i gives 2 and {2, 7}. An unknown token gives -1 but leaves the values stored before it.
  // In a list none is stored as 1, although the single scanner returns 0 for it.
  const Row rows[] = {
      {"fps with repeats", metaFpsListScan, "  50i 25p 50i", 2, {2, 7}},
      {"fps unknown token", metaFpsListScan, "50i 51i 25p", -1, {2}},
      {"fps blank", metaFpsListScan, "   ", 0, {}},
      {"codec none", metaVideoCodecListScan, "none QDT30 ", 2, {1, 6}},
      {"audio", metaAudioCodecListScan, "LPCM24 LPCM16 LPCM24", 2, {3, 2}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    int32_t out[16] = {};
    EXPECT_EQ(row.scanner(row.text, out), row.result);
    // Compares just the leading entries that the row names; what lies behind them in out is not
    // checked.
    EXPECT_EQ(std::vector<int32_t>(out, out + row.stored.size()), row.stored);
  }
}

TEST(MetaEnum, GettersFallBackOutsideTheirTables) {
  EXPECT_STREQ(metaGetFpsStr(5), "50p");
  EXPECT_STREQ(metaGetFpsStr(13), "UNKNOWN");
  EXPECT_STREQ(metaGetFpsStr(-1), "UNKNOWN");
  EXPECT_STREQ(metaGetVideoCodecStr(71), "none");
  EXPECT_STREQ(metaGetVideoCodecStr(6), "QDT30");
  EXPECT_STREQ(metaGetAspectRatioStr(7), "UNKNOWN");
  EXPECT_STREQ(metaGetAudioCodecStr(-3), "UNKNOWN");
  EXPECT_EQ(metaIsValidAspectRatio(META_AR_4_3), 1);
  EXPECT_EQ(metaIsValidAspectRatio(META_AR_NONE), 0);
  logger_testing::Collector lines;
  // Both META_AR_NONE and 7 are invalid, but 7 lies outside the table, and for that a log line is
  // required besides the 0.
  EXPECT_EQ(metaIsValidAspectRatio(7), 0);
  EXPECT_FALSE(lines.containing("param err.").empty());
}

TEST(MetaEnum, PictureSizesAndResolutionClasses) {
  struct Row {
    int32_t codec;
    int32_t fps;
    int32_t result;
    uint16_t width;
    uint16_t lines;
    int32_t resolution;
  };
  // The pair of codec and rate decides: codec 6 has a size at rate 2 and none at rate 7. Class 1
  // covers the 720-wide sizes, class 2 is 1280 by 720, and class 3 the widths 1440 and 1920.
  const Row rows[] = {
      {3, 3, 0, 720, 480, 1},       {5, 2, 0, 720, 576, 1},        {6, 2, 0, 720, 608, 1},
      {8, 3, 0, 720, 512, 1},       {6, 7, -30002, 0, 0, 0},       {30, 2, -30002, 0, 0, 0},
      {4, 2, -30002, 0, 0, 0},      {2, 2, -30002, 0, 0, 0},       {14, 2, 0, 1440, 540, 3},
      {28, 2, 0, 1440, 1080, 3},    {29, 3, 0, 1920, 1080, 3},     {21, 2, 0, 1920, 540, 3},
      {27, 6, 0, 1280, 720, 2},     {68, 6, -30002, 0, 0, 0},
  };
  // Output written to stdout during the loop is caught and thrown away; its wording is not part of
  // the test.
  testing::internal::CaptureStdout();
  for (const Row &row : rows) {
    SCOPED_TRACE(row.codec);
    // Starting from 1 shows that a refused pair really sets both outputs to 0 instead of leaving
    // them alone.
    uint16_t width = 1;
    uint16_t lines = 1;
    EXPECT_EQ(metaGetVHLine(row.codec, row.fps, &width, &lines), row.result);
    EXPECT_EQ(width, row.width);
    EXPECT_EQ(lines, row.lines);
    EXPECT_EQ(metaGetVideoResolution(row.codec, row.fps), row.resolution);
  }
  testing::internal::GetCapturedStdout();
}

TEST(MetaEnum, DerivedTests) {
  EXPECT_EQ(metaIsFpsMixed(META_FPS_25_P, META_FPS_50_I), 1);
  EXPECT_EQ(metaIsFpsMixed(META_FPS_50_P, META_FPS_25_P), 2);
  EXPECT_EQ(metaIsFpsMixed(META_FPS_29_97_P, META_FPS_59_94_I), 1);
  EXPECT_EQ(metaIsFpsMixed(META_FPS_24_P, META_FPS_24_P), 0);
  EXPECT_EQ(metaIsZorvVideoCodec(68), 2);
  EXPECT_EQ(metaIsZorvVideoCodec(30), 1);

  // Values 2 to 9 each own one bit and 10 to 13 join two neighbours: 11, which CH3;CH4 scans to,
  // gives 4 | 8 = 12.
  const uint32_t masks[14] = {0, 0, 1, 2, 4, 8, 16, 32, 64, 128, 3, 12, 48, 192};
  for (int32_t cast = 0; cast < 14; ++cast) EXPECT_EQ(metaCnvtAudioComponent(cast), masks[cast]) << cast;
  EXPECT_EQ(metaCnvtAudioComponent(14), 0u);

  struct Row {
    const char *name;
    int32_t type;
  };
  // A name is one letter and exactly four digits, in either case. The longer form is accepted for
  // E with the ending E01, so E0001E02 and C0001E01 give 0.
  const Row names[] = {{"C0001", 1}, {"c1234", 1}, {"E0001", 3}, {"P9999", 4}, {"e0001E01", 2},
                       {"E0001e01", 2}, {"E0001E02", 0}, {"C0001E01", 0}, {"X0001", 0}, {"C00A1", 0},
                       {"C001", 0},  {"C00011", 0}, {"", 0}};
  for (const Row &row : names) EXPECT_EQ(metaGetAliasNameType(row.name), row.type) << row.name;
  EXPECT_EQ(metaGetAliasNameType(nullptr), 0);
}

}  // namespace
