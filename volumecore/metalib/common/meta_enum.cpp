// Text tables and scanners of the metadata enumerations.
#include "metalib/meta_enum.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "metalib/meta_platform.h"

namespace {

// Turns enumeration values of the metadata into their written texts and back, and derives picture
// size, frame-rate family, audio channel bits and alias name types. A value is the row number of
// its text in the matching table, so table order and enumeration order must change together. The
// scanners hand a row range to scan or videoCodecRow, both of which answer 0 for no match; the
// list scanners split a text at spaces and send each token the same way, while the string getters
// go back through textOf. The tables are constant and no call leaves state behind here, so the
// functions can be called in any order.
constexpr const char *kUnit = "meta_enum";

// The array reference lets the compiler deduce N and refuses a plain pointer, so the
// static_asserts below count real rows.
template <typename T, size_t N>
constexpr size_t countOf(T (&)[N]) {
  return N;
}

// Lengths are compared first, so memcmp stays inside both texts. The text needs no terminator,
// which lets scanList pass tokens that lie in the middle of a longer string.
bool equals(const char *text, uint32_t length, const char *candidate, uint32_t candidateLength) {
  return length == candidateLength && std::memcmp(text, candidate, length) == 0;
}

bool equals(const char *text, uint32_t length, const char *candidate) {
  return equals(text, length, candidate, static_cast<uint32_t>(std::strlen(candidate)));
}

// The first row of first..last (either direction) whose text equals text; 0 when none does.
int32_t scan(const char *text, uint32_t length, const char *const *table, int32_t first, int32_t last) {
  if (!text || length == 0) return 0;
  // Both ends of the range are included: the end test follows the comparison, so a range of one
  // row such as 2..2 still examines that row. Callers use ranges that lie at row 1 or above, which
  // keeps 0 free to mean no match.
  const int32_t step = first <= last ? 1 : -1;
  for (int32_t row = first;; row += step) {
    if (equals(text, length, table[row])) return row;
    if (row == last) return 0;
  }
}

// Works as scan does, but takes the candidate's length from MetaVideoCodec2StrLen instead of
// measuring the text.
int32_t videoCodecRow(const char *text, uint32_t length, int32_t first, int32_t last) {
  if (!text || length == 0) return 0;
  const int32_t step = first <= last ? 1 : -1;
  for (int32_t row = first;; row += step) {
    // A stored length of 0 takes the row out of scanning. For the other rows the length must equal
    // that of the text: "DV25DATA_411" needs 12, and with 11 or 13 the full name would no longer
    // be found.
    const int32_t stored = MetaVideoCodec2StrLen[row];
    if (stored != 0 && equals(text, length, MetaVideoCodec2Str[row], static_cast<uint32_t>(stored)))
      return row;
    if (row == last) return 0;
  }
}

// Splits the text at spaces and stores each distinct value in order of first appearance, answering
// how many were stored. With metaFpsScan, "50i 25p 50i" fills out with 2 and 7 and answers 2. An
// empty or all-space text answers 0. The array's size is not passed in, so out must have room for
// every distinct value the scanner can give, which is 11 for frame rates (rows 2 to 12).
template <typename Scan>
int32_t scanList(const char *text, int32_t *out, Scan scanToken) {
  if (!text || !out) return -1;
  int32_t count = 0;
  const char *cursor = text;
  for (;;) {
    while (*cursor == ' ') ++cursor;
    if (*cursor == '\0') return count;
    const char *tokenEnd = cursor;
    while (*tokenEnd != ' ' && *tokenEnd != '\0') ++tokenEnd;
    // A tab or comma does not end a token, so "50i,25p" reaches the scanner as one token and
    // matches nothing.
    const int32_t value = scanToken(cursor, static_cast<uint32_t>(tokenEnd - cursor));
    // One unknown token fails the whole list. Values found before it are already in out, so the
    // contents of out count only when the result is not negative.
    if (value == 0) return -1;
    bool seen = false;
    // A linear search is enough for such short lists, and dropping repeats keeps count within the
    // number of different values.
    for (int32_t i = 0; i < count; ++i) seen = seen || out[i] == value;
    if (!seen) out[count++] = value;
    cursor = tokenEnd;
  }
}

template <size_t N>
const char *textOf(const char *const (&table)[N], int32_t value, const char *fallback) {
  // The cast turns a negative value into a large unsigned one, so a single comparison catches both
  // ends of the range and the fallback is returned.
  return static_cast<uint32_t>(value) < N ? table[value] : fallback;
}

}  // namespace

extern "C" {

const char *const MetaBool2Str[3] = {"UNKNOWN", "false", "true"};
const char *const MetaFps2Str[13] = {"UNKNOWN", "NONE", "50i", "59.94i", "23.98p", "50p", "59.94p",
                                     "25p",     "29.97p", "24p", "47.95p", "48p",    "60p"};
// This ties META_FPS_VAR_REC to 13, the first value past the table, so metaGetFpsStr answers
// "UNKNOWN" for it.
static_assert(countOf(MetaFps2Str) == META_FPS_VAR_REC, "one text per frame rate but the variable one");

const char *const MetaVideoCodec2Str[71] = {
    "none",                             // 0
    "none",                             // 1
    "",                                 // 2 DV25 4:1:1 has no written form
    "DV25DATA_411",                     // 3
    "",                                 // 4
    "DV25DATA_420",                     // 5
    "QDT30",                            // 6
    "QDT40",                            // 7
    "QDT50",                            // 8
    "MPEG2HD25CBR_1440_1080_MP@H-14",   // 9
    "MPEG2HD12.5CBR_1440_540_MP@H-14",  // 10
    "MPEG2HD17.5_1440_1080_MP@HL",      // 11
    "MPEG2HD25_1440_1080_MP@HL",        // 12
    "MPEG2HD35_1440_1080_MP@HL",        // 13
    "MPEG2HD8.75_1440_540_MP@HL",       // 14
    "MPEG2HD12.5_1440_540_MP@HL",       // 15
    "MPEG2HD17.5_1440_540_MP@HL",       // 16
    "MPEG2HD35_1920_1080_422P@HL",      // 17
    "MPEG2HD50_1920_1080_422P@HL",      // 18
    "MPEG2HD25_1920_540_422P@HL",       // 19
    "MPEG2HD50CBR_1920_1080_422P@HL",   // 20
    "MPEG2HD25CBR_1920_540_422P@HL",    // 21
    "MPEG2HD50_1280_720_422P@HL",       // 22
    "MPEG2HD50CBR_1280_720_422P@HL",    // 23
    "MPEG2HD35_1280_720_MP@HL",         // 24
    "MPEG2HD35_1920_1080_MP@HL",        // 25
    "MPEG2HD25_1280_720_MP@HL",         // 26
    "MPEG2HD25CBR_1280_720_MP@HL",      // 27
    "AVC50CBG_1440_1080_H10IP@L4",      // 28
    "AVC100CBG_1920_1080_H422IP@L41",   // 29
    "RV_Proxy_Video",                   // 30
    "MPEG2HD18.3CBR_1280_720_MP@H-14",  // 31
    "MPEG2HD18.3CBR_1280_720_MP@HL",    // 32
    "AVC100CBG_1920_1080_H422IP@L42",   // 33
    "AVC_2048_1080_H422IP@L42",         // 34
    "AVC_3840_2160_H422IP@L51",         // 35
    "AVC_3840_2160_H422IP@L52",         // 36
    "AVC_4096_2160_H422IP@L51",         // 37
    "AVC_4096_2160_H422IP@L52",         // 38
    "AVC_1920_1080_H422P@L41",          // 39
    "AVC_1920_1080_H422P@L42",          // 40
    "AVC_3840_2160_HP@L51",             // 41
    "AVC_3840_2160_HP@L52",             // 42
    "MPEG4Blem_Lite_1280_720_422",      // 43
    "MPEG4Blem_Lite_1920_1080_422",     // 44
    "MPEG4Blem_SQ_1280_720_422",        // 45
    "MPEG4Blem_SQ_1920_1080_422",       // 46
    "MPEG4Blem_SQ_1920_1080_444RGB",    // 47
    "MPEG4Blem_HQ_1920_1080_444RGB",    // 48
    "MPEG4Blem_HQ_1920_1080_444RGB12",  // 49
    "MPEG4Blem_SQ_2048_1080_444RGB",    // 50
    "MPEG4Blem_SQ_2048_1080_444XYZ",    // 51
    "MPEG4Blem_HQ_2048_1080_444RGB",    // 52
    "MPEG4Blem_HQ_2048_1080_444XYZ",    // 53
    "MPEG4Blem_HQ_2048_1556_444RGB",    // 54
    "VX3RAWLite_4096_2160",             // 55
    "VX3RAWSQ_4096_2160",               // 56
    "VX3RAWHQ_4096_2160",               // 57
    "VX3RAWHFRLite_4096_2160",          // 58
    "VX3RAWHFRSQ_4096_2160",            // 59
    "VX3RAWHFRHQ_4096_2160",            // 60
    "VX2RAWLite_2048_1080",             // 61
    "VX2RAWLite_4096_2160",             // 62
    "VX2RAWSQ_2048_1080",               // 63
    "VX2RAWSQ_4096_2160",               // 64
    "VX2RAWHQ_2048_1080",               // 65
    "VX2RAWHQ_4096_2160",               // 66
    "RV-SubStream",                     // 67
    "AVC100CBG_1280_720_H422IP@L41",    // 68
    "",                                 // 69 MPEG-2 HD family
    "",                                 // 70 AVC family
};
// Adding a codec means adding its text here and its length in the next table at the same position.
// A value from META_VC_RAW upwards has no row, and metaGetVideoCodecStr answers "none" for it.
static_assert(countOf(MetaVideoCodec2Str) == META_VC_RAW, "one row per codec below the RAW family");

// Lengths of the rows above; row 0 is 0 so that "none" never scans.
const int32_t MetaVideoCodec2StrLen[71] = {
    0,  4,  0,  12, 0,  12, 5,  5,  5,  30, 31, 27, 25, 25, 26, 26, 26, 27, 27, 26, 30, 29, 26, 29,
    24, 25, 24, 27, 27, 30, 14, 31, 29, 30, 24, 24, 24, 24, 24, 23, 23, 20, 20, 27, 28, 25, 26, 29,
    29, 31, 29, 29, 29, 29, 29, 20, 18, 18, 23, 21, 21, 20, 20, 18, 18, 18, 18, 12, 29, 0,  0};

const char *const MetaAspectRatio2Str[7] = {"UNKNOWN", "NONE", "4:3", "16:9", "mixed", "256:135", "512:389"};
static_assert(countOf(MetaAspectRatio2Str) == META_AR_512_389 + 1, "one text per aspect ratio");
const char *const MetaVideoPort2Str[12] = {"UNKNOWN",    "NONE",    "ANALOG-COMPOSITE", "ANALOG-COMPONENT",
                                           "DIGITAL-COMPOSITE", "DIGITAL-COMPONENT", "SDTI-CP", "TORVEX",
                                           "SDTI",       "DIRECT",  "MXF",              "OTHERS"};
const char *const MetaAngle2Str[5] = {"UNKNOWN", "NONE", "left", "right", "center"};
const char *const MetaAudioCodec2Str[7] = {"UNKNOWN", "NONE", "LPCM16", "LPCM24", "NonLPCM16", "NonLPCM24", "A-Law"};
const char *const MetaAudioPort2Str[12] = {"UNKNOWN", "NONE", "ANALOG", "AES-EBU", "SDI",    "SDTI-CP",
                                           "TORVEX",  "SDTI", "MXF",    "OTHERS",  "DIRECT", "DIGITAL-ZBQ"};
// The first two rows are in the opposite order to most tables here: 0 is "NONE" and 1 is
// "UNKNOWN". The single channels at 2 to 9 and the pairs at 10 to 13 are positions that
// metaCnvtAudioComponent computes with.
const char *const MetaCast2Str[14] = {"NONE", "UNKNOWN", "CH1", "CH2", "CH3",     "CH4",     "CH5",
                                      "CH6",  "CH7",     "CH8", "CH1;CH2", "CH3;CH4", "CH5;CH6", "CH7;CH8"};
const char *const MetaAuSamplingRate2Str[4] = {"NONE", "unknown", "48000", "96000"};
const char *const MetaRMetaKind2Str[17] = {
    "UNKNOWN",       "NONE",          "basic",         "s436m_anc512",  "s436m_anc1024", "s436m_anc1536",
    "s436m_anc2048", "s436m_anc2560", "s436m_anc3072", "s436m_anc3584", "s436m_anc4096", "s436m_anc4608",
    "s436m_anc5120", "s436m_anc5632", "cameraMeta",    "cameraMeta+s436m_anc2560", "cameraMeta+s436m_anc5632"};
static_assert(countOf(MetaRMetaKind2Str) == META_RMK_CAM_S436M_ANC5632 + 1, "one text per kind");
// Uses the same row numbers as MetaRMetaKind2Str but gives the eleven s436m_anc sizes one shared
// text, and likewise the three cameraMeta kinds. A text from this table therefore cannot be turned
// back into one particular kind.
const char *const MetaCIRMetaKind2Str[17] = {"UNKNOWN", "NONE",  "basic", "s436m", "s436m",      "s436m",
                                             "s436m",   "s436m", "s436m", "s436m", "s436m",      "s436m",
                                             "s436m",   "s436m", "cameraMeta", "cameraMeta", "cameraMeta"};
const char *const MetaSubStreamCodec2Str[3] = {"UNKNOWN", "NONE", "RV-SubStream"};

// Starting at row 2 means that the texts "UNKNOWN" and "NONE" answer 0, just like a text that is
// not in the table.
_MetaFps metaFpsScan(const char *text, uint32_t length) { return scan(text, length, MetaFps2Str, 2, 12); }

// Row 1 is outside the range, so "none" answers 0 here, whereas metaVideoCodecListScan starts at
// row 1 and accepts it as value 1.
_MetaVideoCodec metaVideoCodecScan(const char *text, uint32_t length) { return videoCodecRow(text, length, 70, 2); }

_MetaAspectRatio metaAspectRatioScan(const char *text, uint32_t length) {
  return scan(text, length, MetaAspectRatio2Str, 2, 6);
}

_MetaVideoPort metaVideoPortScan(const char *text, uint32_t length) {
  return scan(text, length, MetaVideoPort2Str, 2, 11);
}

_MetaAngle metaAngleScan(const char *text, uint32_t length) { return scan(text, length, MetaAngle2Str, 2, 4); }

_MetaAudioCodec metaAudioCodecScan(const char *text, uint32_t length) {
  return scan(text, length, MetaAudioCodec2Str, 2, 6);
}

_MetaAudioPort metaAudioPortScan(const char *text, uint32_t length) {
  return scan(text, length, MetaAudioPort2Str, 2, 11);
}

_MetaCast metaCastScan(const char *text, uint32_t length) { return scan(text, length, MetaCast2Str, 2, 13); }

// The range starts at row 1, so the lower-case text "unknown" is a match with value 1, while
// "NONE" answers 0.
_MetaAuSamplingRate metaAuSamplingRateScan(const char *text, uint32_t length) {
  return scan(text, length, MetaAuSamplingRate2Str, 1, 3);
}

_MetaRMetaKind metaRMetaKindScan(const char *text, uint32_t length) {
  return scan(text, length, MetaRMetaKind2Str, 2, 16);
}

// The result is a row number and not a C truth value: "false" answers 1, "true" answers 2 and
// anything else 0. Compare it with the META_BOOL constants instead of testing it for non-zero.
_MetaBool metaBoolScan(const char *text, uint32_t length) { return scan(text, length, MetaBool2Str, 1, 2); }

_MetaSubStreamCodec metaSubStreamCodecScan(const char *text, uint32_t length) {
  return scan(text, length, MetaSubStreamCodec2Str, 2, 2);
}

// metaAudioPortScan answers 0 both for "UNKNOWN" and for a text it does not recognise; this tells
// the two apart. The match is exact, so another case or a length other than 7 gives false, as does
// a null text.
_MetaBool metaIsAudioPortUnknown(const char *text, uint32_t length) {
  return text && equals(text, length, "UNKNOWN") ? META_BOOL_TRUE : META_BOOL_FALSE;
}

int32_t metaFpsListScan(const char *text, int32_t *out) { return scanList(text, out, metaFpsScan); }

// The lambda fixes the range at rows 1 to 70, which includes "none". Rows 2, 4, 69 and 70 have
// length 0 and cannot match, so at most 66 different values reach out.
int32_t metaVideoCodecListScan(const char *text, int32_t *out) {
  return scanList(text, out, [](const char *token, uint32_t length) { return videoCodecRow(token, length, 1, 70); });
}

int32_t metaAudioCodecListScan(const char *text, int32_t *out) { return scanList(text, out, metaAudioCodecScan); }

const char *metaGetFpsStr(_MetaFps fps) { return textOf(MetaFps2Str, fps, "UNKNOWN"); }
const char *metaGetVideoCodecStr(_MetaVideoCodec codec) { return textOf(MetaVideoCodec2Str, codec, "none"); }
const char *metaGetAspectRatioStr(_MetaAspectRatio ratio) { return textOf(MetaAspectRatio2Str, ratio, "UNKNOWN"); }
const char *metaGetAudioCodecStr(_MetaAudioCodec codec) { return textOf(MetaAudioCodec2Str, codec, "UNKNOWN"); }

int32_t metaIsValidAspectRatio(_MetaAspectRatio ratio) {
  // The unsigned comparison also catches negative values. They are logged as errors, while values
  // from 0 up to just below META_AR_4_3 answer 0 without a log line.
  if (static_cast<uint32_t>(ratio) > META_AR_512_389) {
    _metacErrWriteLog("param err.", static_cast<unsigned long>(ratio), 0, 0, kUnit, __LINE__);
    return 0;
  }
  return ratio >= META_AR_4_3 ? 1 : 0;
}

// Codec 33 is not in the set, although its text differs from that of codec 29 only in the level at
// the end.
_MetaBool metaIsZorvVideoCodec(_MetaVideoCodec codec) {
  return codec == 28 || codec == 29 || codec == 68 ? META_BOOL_TRUE : META_BOOL_FALSE;
}

// Gives the stored picture size of codecs 3 to 29 except 4. Null pointers are refused before
// anything is written; after that both outputs are zeroed first, so a caller that ignores an error
// code sees 0 by 0 and not old values. Codecs above 29 are refused even when their text names a
// size, as with codec 68.
int32_t metaGetVHLine(_MetaVideoCodec codec, _MetaFps fps, uint16_t *width, uint16_t *lines) {
  if (!width || !lines) return META_INVALIDARG;
  *width = 0;
  *lines = 0;
  char message[64];
  if (codec < 3 || codec > 29 || codec == 4) {
    std::snprintf(message, sizeof message, "metaGetVHLine par err codec=(%d).", codec);
    _metacErrWriteLog(message, static_cast<unsigned long>(META_INVALIDARG), static_cast<unsigned long>(codec), 0,
                      kUnit, __LINE__);
    return META_INVALIDARG;
  }
  uint16_t w = 0;
  uint16_t h = 0;
  switch (codec) {
    case 3: w = 720; h = 480; break;
    case 5: w = 720; h = 576; break;
    case 6: case 7: case 8:
      // These three codecs have no fixed line count, so the frame rate decides: 608 lines at 50i
      // and 512 at 59.94i. For the other codecs in range fps is not looked at.
      w = 720;
      if (fps == META_FPS_50_I) {
        h = 608;
      } else if (fps == META_FPS_59_94_I) {
        h = 512;
      } else {
        std::snprintf(message, sizeof message, "metaGetVHLine par err codec=(%d) fps=(%d).", codec, fps);
        _metacErrWriteLog(message, static_cast<unsigned long>(codec), static_cast<unsigned long>(fps), 0, kUnit,
                          __LINE__);
        return META_INVALIDARG;
      }
      break;
    case 10: case 14: case 15: case 16: w = 1440; h = 540; break;
    case 9: case 11: case 12: case 13: case 28: w = 1440; h = 1080; break;
    case 17: case 18: case 20: case 25: case 29: w = 1920; h = 1080; break;
    case 19: case 21: w = 1920; h = 540; break;
    default: w = 1280; h = 720; break;  // 22, 23, 24, 26, 27
  }
  *width = w;
  *lines = h;
  return META_OK;
}

// Groups the line count from metaGetVHLine into classes. The 540-line formats share class 3 with
// 1080, so codec 10 (1440 by 540) and codec 9 (1440 by 1080) both answer 3. A refused codec or
// frame rate, such as codec 7 at 25p, answers 0.
int32_t metaGetVideoResolution(_MetaVideoCodec codec, _MetaFps fps) {
  uint16_t width = 0;
  uint16_t lines = 0;
  if (metaGetVHLine(codec, fps, &width, &lines) != META_OK) return 0;
  switch (lines) {
    case 480: case 512: case 576: case 608: return 1;
    case 720: return 2;
    case 540: case 1080: return 3;
    default: return 0;
  }
}

// Answers 1 when both rates belong to one family, 2 when they do not, and 0 when fps is a rate not
// handled here. 50i goes with 25p and 59.94i with 29.97p; 23.98p, 50p and 59.94p match just
// themselves. The reference is not checked on its own, so 50i against an unknown reference gives
// 2, and 24p gives 0 even against 24p.
int32_t metaIsFpsMixed(_MetaFps fps, _MetaFps reference) {
  switch (fps) {
    case META_FPS_50_I:
    case META_FPS_25_P:
      return reference == META_FPS_50_I || reference == META_FPS_25_P ? 1 : 2;
    case META_FPS_59_94_I:
    case META_FPS_29_97_P:
      return reference == META_FPS_59_94_I || reference == META_FPS_29_97_P ? 1 : 2;
    case META_FPS_23_98_P:
    case META_FPS_50_P:
    case META_FPS_59_94_P:
      return reference == fps ? 1 : 2;
    default:
      return 0;
  }
}

// Builds a bit mask with bit 0 for CH1 up to bit 7 for CH8.
uint32_t metaCnvtAudioComponent(_MetaCast cast) {
  if (cast >= 2 && cast <= 9) return 1u << (cast - 2);
  // A pair sets two neighbouring bits, so each step moves by two: value 11, "CH3;CH4", gives 3 <<
  // 2 = 0x0C, the same as values 4 and 5 combined.
  if (cast >= 10 && cast <= 13) return 3u << (2 * (cast - 10));
  return 0;
}

// Accepts one letter and four digits, with an optional "E01" ending after the letter E. "C0001"
// answers 1, "e0001E01" answers 2, "E0001" answers 3 and "P0001" answers 4; anything else answers
// 0.
int32_t metaGetAliasNameType(const char *name) {
  if (!name || name[0] == '\0') return 0;
  // isdigit fails at the terminator, so nothing past it is read.
  for (int i = 1; i <= 4; ++i) {
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
  }
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  // Four digits have been seen, so position 5 is at worst the terminator and may be read.
  const char *rest = name + 5;
  if (*rest == '\0') {
    switch (letter) {
      case 'C': return 1;
      case 'E': return 3;
      case 'P': return 4;
      default: return 0;
    }
  }
  // An ending was found, and just the letter E allows one. The ending must be the last thing in
  // the name, and "E01" and "e01" are the two accepted spellings.
  if (letter == 'E' && (std::strcmp(rest, "E01") == 0 || std::strcmp(rest, "e01") == 0)) return 2;
  return 0;
}

}  // extern "C"
