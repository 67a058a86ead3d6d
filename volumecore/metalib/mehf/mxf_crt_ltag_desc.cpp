// Property writers of the essence descriptors and the proxy index table segment of created headers.
#include <string.h>

#include "mehf/mxf_crt_ltag.h"
#include "mxf_crt_ltag_util.h"

using namespace mxf_crt_ltag;

namespace {

// Writes the values of the descriptor and index table properties, one writer function per
// property, and returns the value's length or -1 on failure. The writers read the clip's
// parameters, chiefly the main codec and the frame rate, and turn them into heights, line numbers,
// levels or labels through codec groups and lookup tables; the shared emitters then do the bounded
// big-endian write. A codec or frame rate without a table entry makes some writers log and return
// -1, while others fall back to a default value. The proxy sound writers share the counter
// curr_se_track_no, so within one descriptor the instance UID must be written before the linked
// track ID.
const _MxfCrtModParam &params(const _MxfSetItemParam *param) { return param->crt->param; }

// Picture codec groups (_MetaVideoCodec).
bool isDv(int32_t c) { return c == 3 || c == 5; }
// pictureCoding computes a label byte from codec - 6, so widening this range also needs new
// arithmetic there.
bool isQdt(int32_t c) { return c >= 6 && c <= 8; }
// Contains the six half-height codecs as well, so code that must tell them apart has to test
// isHalfHeight first.
bool is1080(int32_t c) { return (c >= 9 && c <= 21) || c == 25 || c == 28 || c == 29 || c == 33; }
bool is720(int32_t c) { return c == 22 || c == 23 || c == 24 || c == 26 || c == 27 || c == 68; }
// Disjoint from is420; together they cover codecs 6 to 29, 33 and 68. DV is in neither group
// because its chroma sampling depends on the frame rate.
bool is422(int32_t c) { return (c >= 6 && c <= 8) || (c >= 17 && c <= 23) || c == 29 || c == 33 || c == 68; }
bool is420(int32_t c) { return (c >= 9 && c <= 16) || (c >= 24 && c <= 28); }
// Decides component depth and reference levels, and selects the AVC-Intra branch of pictureCoding.
bool is10BitAvc(int32_t c) { return c == 28 || c == 29 || c == 33 || c == 68; }
// 1080-line codecs stored as 540-line fields at every frame rate.
bool isHalfHeight(int32_t c) { return c == 10 || c == 14 || c == 15 || c == 16 || c == 19 || c == 21; }

int32_t codecOf(const _MxfSetItemParam *param) { return params(param).video_codec; }
int32_t fpsOf(const _MxfSetItemParam *param) { return params(param).fps; }

// A frame rate outside the known range counts as progressive here, since nothing but 2 and 3 is
// tested.
bool isInterlaced(int32_t fps) { return fps == 2 || fps == 3; }

// Height class of the picture into the height tables below; -1 when the codec or, for DV and QDT,
// the frame rate has none.
int32_t heightClass(int32_t codec, int32_t fps) {
  // Both tables are indexed by fpsIndex, so entry 0 is 50i: DV gets class 3 (288 lines) and QDT
  // class 1 (304 stored lines, blanking included).
  static const int32_t kDv[8] = {3, 2, 4, 3, 2, 3, 2, 4};
  static const int32_t kQdt[8] = {1, 0, 4, 1, 0, 1, 0, 4};
  if (isDv(codec) || isQdt(codec)) {
    const int32_t i = fpsIndex(fps);
    if (i < 0) return -1;
    return isDv(codec) ? kDv[i] : kQdt[i];
  }
  // Must come before the is1080 test, which also matches these codecs and would give them class 6,
  // full height, at progressive rates.
  if (isHalfHeight(codec)) return 4;
  // Interlaced pictures are described by the height of one field, 540 lines, and progressive ones
  // by the full 1080. Unlike DV and QDT, an unknown frame rate is not refused for the HD codecs.
  if (is1080(codec)) return isInterlaced(fps) ? 4 : 6;
  if (is720(codec)) return 5;
  return -1;
}

// The three tables share the class index and must stay aligned. Stored heights of the 1080-line
// classes are rounded up to whole 16-line macroblocks: 540 becomes 544 (34 x 16) and 1080 becomes
// 1088 (68 x 16).
const uint32_t kStoredHeights[7] = {256, 304, 240, 288, 544, 720, 1088};
const uint32_t kSampledHeights[7] = {256, 304, 240, 288, 540, 720, 1080};
// Differs from the sampled heights in the two QDT classes, which lose their blanking lines: 256 -
// 13 = 243 and 304 - 16 = 288. The subtracted numbers are the offsets written by
// mxfCrtLTagCdciDisplayYOffset.
const uint32_t kDisplayHeights[7] = {243, 288, 240, 288, 540, 720, 1080};

// Stored, sampled and display width; 0 for a codec without one.
uint32_t pictureWidth(int32_t codec) {
  // The width depends on the codec alone, so a wrong frame rate never makes it fail.
  if (isDv(codec) || isQdt(codec)) return 720;
  if ((codec >= 9 && codec <= 16) || codec == 28) return 1440;
  if ((codec >= 17 && codec <= 21) || codec == 25 || codec == 29 || codec == 33) return 1920;
  if (is720(codec)) return 1280;
  return 0;
}

int32_t width(const _MxfSetItemParam *param) {
  const uint32_t value = pictureWidth(codecOf(param));
  // Zero serves as the "no width" mark and is never written; the frame rate is logged for context
  // and plays no part in the failure.
  if (value == 0) {
    logError(static_cast<unsigned long>(codecOf(param)), static_cast<unsigned long>(fpsOf(param)), 0, __LINE__);
    return -1;
  }
  return emitBe(param, value, 4);
}

int32_t height(const _MxfSetItemParam *param, const uint32_t *table) {
  // The class is checked before it indexes the table, because -1 would read in front of it. The
  // table passed in needs seven entries, as classes run from 0 to 6.
  const int32_t c = heightClass(codecOf(param), fpsOf(param));
  if (c < 0) {
    logError(static_cast<unsigned long>(codecOf(param)), static_cast<unsigned long>(fpsOf(param)), 0, __LINE__);
    return -1;
  }
  return emitBe(param, table[c], 4);
}

int32_t aspectRatio(const _MxfSetItemParam *param, int32_t ratio) {
  // A ratio code other than 2 or 3 writes 0/0 and still succeeds, so an unset aspect ratio does
  // not stop the header.
  if (ratio == 2) return emitRational(param, 4, 3);
  if (ratio == 3) return emitRational(param, 16, 9);
  return emitRational(param, 0, 0);
}

// VideoLineMap {2, 4} and the two line numbers of the pair.
int32_t lineMap(const _MxfSetItemParam *param, const int32_t pair[2]) {
  // Spells both numbers out high byte first, because emitBatch takes its elements as ready-made
  // bytes. The pair {21, 584} becomes 00 00 00 15 00 00 02 48.
  const uint8_t lines[8] = {static_cast<uint8_t>(pair[0] >> 24), static_cast<uint8_t>(pair[0] >> 16),
                            static_cast<uint8_t>(pair[0] >> 8),  static_cast<uint8_t>(pair[0]),
                            static_cast<uint8_t>(pair[1] >> 24), static_cast<uint8_t>(pair[1] >> 16),
                            static_cast<uint8_t>(pair[1] >> 8),  static_cast<uint8_t>(pair[1])};
  return emitBatch(param, 2, 4, lines);
}

// Lines of the main picture's first and second field; -1 (no entry) for the refused frame rates.
int32_t lineMapIndex(int32_t codec, int32_t fps) {
  // The -1 entries are rates 4 and 9. heightClass accepts DV and QDT at those rates, so for them
  // it is the line map that fails and not the height.
  static const int32_t kDv[8] = {3, 2, -1, 3, 2, 3, 2, -1};
  static const int32_t kQdt[8] = {1, 0, -1, 1, 0, 1, 0, -1};
  static const int32_t k1080[8] = {5, 5, 6, 4, 4, 6, 6, 6};
  // Refuses unknown frame rates for the HD codecs too, which heightClass lets through.
  const int32_t i = fpsIndex(fps);
  if (i < 0) return -1;
  if (isDv(codec)) return kDv[i];
  if (isQdt(codec)) return kQdt[i];
  if (is1080(codec)) return k1080[i];
  // fps is already known to lie in 2 to 9, so this comparison rejects just the two interlaced
  // rates.
  if (is720(codec)) return fps >= 4 ? 4 : -1;
  return -1;
}

// Proxy lines by the main codec and frame rate.
int32_t proxyLineMapIndex(int32_t codec, int32_t fps) {
  static const int32_t kSd[8] = {1, 0, -1, 1, 0, 1, 0, -1};
  // The same pattern as k1080 in lineMapIndex with 2 subtracted, because the proxy's pair table
  // starts with two SD pairs where the main one has four.
  static const int32_t k1080[8] = {3, 3, 4, 2, 2, 4, 4, 4};
  const int32_t i = fpsIndex(fps);
  if (i < 0) return -1;
  if (isDv(codec) || isQdt(codec)) return kSd[i];
  if (is1080(codec)) return k1080[i];
  if (is720(codec)) return fps >= 4 ? 2 : -1;
  return -1;
}

// Both values describe the same level at different depths, so they have to be changed as a pair:
// black 64 at 10 bits matches 16 at 8 bits.
int32_t rgbLevel(const _MxfSetItemParam *param, uint32_t tenBit, uint32_t eightBit) {
  return emitBe(param, is10BitAvc(codecOf(param)) ? tenBit : eightBit, 4);
}

// Picture essence coding label of the main picture; false for a codec or frame rate without one.
bool pictureCoding(int32_t codec, int32_t fps, uint8_t out[16]) {
  static const uint8_t kHead[8] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x00};
  struct Row {
    // Both ends are inclusive; a single codec is a row with first equal to last.
    int32_t first, last;  // codec range
    // Replaces the last byte of kHead, which is zero there and has to be filled in per row.
    uint8_t version;
    uint8_t tail[8];
  };
  static const Row kRows[] = {
      {6, 8, 0x01, {0x04, 0x01, 0x02, 0x02, 0x01, 0x02, 0x01, 0x00}},
      {3, 3, 0x01, {0x04, 0x01, 0x02, 0x02, 0x02, 0x01, 0x01, 0x00}},
      {5, 5, 0x01, {0x04, 0x01, 0x02, 0x02, 0x02, 0x01, 0x01, 0x00}},
      {9, 9, 0x08, {0x04, 0x01, 0x02, 0x02, 0x01, 0x05, 0x03, 0x00}},
      {10, 10, 0x03, {0x0E, 0x06, 0x41, 0x02, 0x01, 0x05, 0x03, 0x01}},
      {11, 13, 0x03, {0x04, 0x01, 0x02, 0x02, 0x01, 0x03, 0x03, 0x00}},
      {24, 27, 0x03, {0x04, 0x01, 0x02, 0x02, 0x01, 0x03, 0x03, 0x00}},
      {14, 16, 0x03, {0x0E, 0x06, 0x41, 0x02, 0x01, 0x03, 0x03, 0x01}},
      {17, 18, 0x03, {0x04, 0x01, 0x02, 0x02, 0x01, 0x04, 0x03, 0x00}},
      {20, 20, 0x03, {0x04, 0x01, 0x02, 0x02, 0x01, 0x04, 0x03, 0x00}},
      {22, 23, 0x03, {0x04, 0x01, 0x02, 0x02, 0x01, 0x04, 0x03, 0x00}},
      {19, 19, 0x03, {0x0E, 0x06, 0x41, 0x02, 0x01, 0x04, 0x03, 0x01}},
      {21, 21, 0x03, {0x0E, 0x06, 0x41, 0x02, 0x01, 0x04, 0x03, 0x01}},
      {28, 29, 0x0A, {0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x21, 0x01}},
      {33, 33, 0x0A, {0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x21, 0x01}},
      {68, 68, 0x0A, {0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x21, 0x01}},
  };
  const Row *row = nullptr;
  // The scan runs to the end and would keep the last match, but the ranges do not overlap, so row
  // order has no effect. A new row must keep them disjoint.
  for (const Row &r : kRows)
    if (codec >= r.first && codec <= r.last) row = &r;
  if (!row) return false;
  memcpy(out, kHead, 8);
  out[7] = row->version;
  memcpy(out + 8, row->tail, 8);
  const bool fam50 = is50HzFamily(fps);
  if (isQdt(codec)) {
    // Gives two values per QDT codec, the lower one for the 50 Hz family: codec 6 yields 6 or 5,
    // codec 7 yields 4 or 3, codec 8 yields 2 or 1.
    out[15] = static_cast<uint8_t>(6 - 2 * (codec - 6) - (fam50 ? 1 : 0));
  } else if (isDv(codec)) {
    // The row already holds the value for the other frame rates, so only the 50 Hz family changes
    // it.
    if (fam50) out[14] = 0x02;
  } else if (is10BitAvc(codec)) {
    // The three table rows share the value for codec 28; the other 10-bit codecs are told apart
    // here.
    if (codec != 28) out[14] = 0x31;
    // AVC-Intra class and frame-rate variant in the last byte (the 1280x720 codec only at 50p and 59.94p).
    static const int32_t kAvcAdd[8] = {1, 0, 2, 3, 2, 3, 2, -1};
    // Starts as refused, so a frame rate outside 2 to 9, or codec 68 at a rate other than 5 or 6,
    // falls through to the failure below.
    int32_t add = -1;
    if (codec == 68) {
      add = fps == 5 ? 8 : fps == 6 ? 7 : -1;
    } else if (fpsIndex(fps) >= 0) {
      add = kAvcAdd[fpsIndex(fps)];
    }
    // The label is already partly filled at this point, so a caller must not use out after false.
    if (add < 0) return false;
    // At 50i the table gives 1 and the byte becomes 0x02; codec 68 at 50p gets 8 and ends in 0x09.
    out[15] = static_cast<uint8_t>(0x01 + add);
  }
  return true;
}

// The AES3 descriptor's channel, bounded to the eight sound files.
int32_t channelOf(const _MxfSetItemParam *param) {
  // Checked because the index goes straight into audio_codec. The callers return -1 without
  // logging when it is out of range.
  return param->index >= 0 && param->index < MEHF_AUDIO_MAX ? param->index : -1;
}

// Splits the sound codecs by sample size, while the channel status writer splits them by content:
// 2 and 3 are PCM, 4 and 5 are not.
bool is24BitAudio(int32_t codec) { return codec == 3 || codec == 5; }

}  // namespace

// Gives the writers the common signature that the set tables store. The set table and buffer
// parameters stay unnamed, so a body can work from param alone.
#define WRITER(name) int32_t name(_MxfSetItemParam *param, const MxfSetTbl *, uint8_t *)

// ---- shared picture dimensions ----

WRITER(mxfCrtLTagCmmCdciStoredWidth) { return width(param); }
// For a 1080-line codec this is 544 at interlaced rates and 1088 at progressive ones, against
// sampled heights of 540 and 1080.
WRITER(mxfCrtLTagCmmCdciStoredHeight) { return height(param, kStoredHeights); }
WRITER(mxfCrtLTagCmmCdciSampledHeight) { return height(param, kSampledHeights); }

// ---- CDCI and MPEG video descriptor of the picture files ----

WRITER(mxfCrtLTagCdciInstanceUID) { return emitUid(param, 74); }
WRITER(mxfCrtLTagCdciLinkedTrackID) { return emitBe(param, 2, 4); }
// Forwards to the shared writer; the last two arguments are null because WRITER leaves its own
// unnamed.
WRITER(mxfCrtLTagCdciEssenceContainer) { return mxfCrtLTagCmmEssenceContainer(param, nullptr, nullptr); }

// SDTI/SD: 01, 1080-line HD: 04, 720-line HD: 05; any other codec has no standard (zero byte).
WRITER(mxfCrtLTagCdciSignalStandard) {
  // An unknown codec writes the zero byte here and succeeds, although the width writers refuse the
  // same codec.
  const int32_t codec = codecOf(param);
  uint8_t value = 0;
  if (isDv(codec) || isQdt(codec)) value = 0x01;
  else if ((codec >= 9 && codec <= 21) || codec == 25 || codec == 28 || codec == 29 || codec == 33) value = 0x04;
  else if (is720(codec)) value = 0x05;
  return emitBe(param, value, 1);
}

// Value 1 marks separate fields, in step with heightClass, which gives 1080-line codecs the height
// of one field at the interlaced rates.
WRITER(mxfCrtLTagCdciFrameLayout) { return emitBe(param, isInterlaced(fpsOf(param)) ? 1 : 0, 1); }
WRITER(mxfCrtLTagCdciStoredF2Offset) { return emitBe(param, 0, 4); }
WRITER(mxfCrtLTagCdciSampledWidth) { return width(param); }
WRITER(mxfCrtLTagCdciSampledXOffset) { return emitBe(param, 0, 4); }
WRITER(mxfCrtLTagCdciSampledYOffset) { return emitBe(param, 0, 4); }

// A codec outside the height table displays the 243-line class without failure; DV and QDT at an
// unknown frame rate fail as the other heights do.
WRITER(mxfCrtLTagCdciDisplayHeight) {
  const int32_t codec = codecOf(param);
  const int32_t c = heightClass(codec, fpsOf(param));
  if (c < 0 && (isDv(codec) || isQdt(codec))) {
    logError(static_cast<unsigned long>(codec), static_cast<unsigned long>(fpsOf(param)), 0, __LINE__);
    return -1;
  }
  // The fallback to class 0 is needed because c can still be -1 here for a codec outside the
  // groups; it would otherwise index before the table.
  return emitBe(param, kDisplayHeights[c < 0 ? 0 : c], 4);
}

WRITER(mxfCrtLTagCdciDisplayWidth) { return width(param); }
WRITER(mxfCrtLTagCdciDisplayXOffset) { return emitBe(param, 0, 4); }

// QDT keeps its vertical blanking offset: 16 lines in the 50 Hz family, 13 at 59.94 Hz, none at 24 Hz.
WRITER(mxfCrtLTagCdciDisplayYOffset) {
  // Repeats the 50 Hz, 59.94 Hz and 24 Hz grouping of kQdt in heightClass. The two tables must
  // agree, so that offset plus display height equals the sampled height: 13 + 243 = 256 and 16 +
  // 288 = 304.
  static const int32_t kClass[8] = {1, 0, 2, 1, 0, 1, 0, 2};
  static const uint32_t kOffsets[3] = {13, 16, 0};
  const int32_t i = fpsIndex(fpsOf(param));
  if (!isQdt(codecOf(param)) || i < 0) return emitBe(param, 0, 4);
  return emitBe(param, kOffsets[kClass[i]], 4);
}

WRITER(mxfCrtLTagCdciDisplayF2Offset) { return emitBe(param, 0, 4); }
WRITER(mxfCrtLTagCdciAspectRatio) { return aspectRatio(param, params(param).video_aspect_ratio); }

WRITER(mxfCrtLTagCdciVideoLineMap) {
  // Entries 0 and 1 serve QDT, 2 and 3 DV, and 4 to 6 the HD codecs; lineMapIndex returns
  // positions in this order. A second number of 0 means there is no second field.
  static const int32_t kPairs[7][2] = {{7, 270}, {7, 320}, {23, 285}, {23, 335}, {26, 0}, {21, 584}, {42, 0}};
  const int32_t index = lineMapIndex(codecOf(param), fpsOf(param));
  if (index < 0) {
    logError(static_cast<unsigned long>(codecOf(param)), static_cast<unsigned long>(fpsOf(param)), 0, __LINE__);
    return -1;
  }
  return lineMap(param, kPairs[index]);
}

WRITER(mxfCrtLTagCdciCaptureGamma) {
  uint8_t label[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                       0x04, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00};
  const int32_t codec = codecOf(param);
  const int32_t fps = fpsOf(param);
  // HD codecs take one value whatever the frame rate. For DV and QDT the rates 2 to 9 are covered
  // by the three cases below, and an unknown rate or codec keeps byte 13 at zero without failing.
  if ((codec >= 9 && codec <= 29) || codec == 33 || codec == 68) {
    label[13] = 0x02;
  } else if (isDv(codec) || isQdt(codec)) {
    if (is50HzFamily(fps)) label[13] = 0x01;
    else if (fps == 4 || fps == 9) label[13] = 0x04;
    else if (fps == 3 || fps == 6 || fps == 8) label[13] = 0x02;
  }
  return emit(param, label, 16);
}

WRITER(mxfCrtLTagCdciImageAlignmentOffset) { return emitBe(param, 0, 4); }
WRITER(mxfCrtLTagCdciImageStartOffset) { return emitBe(param, 0, 4); }
WRITER(mxfCrtLTagCdciImageEndOffset) { return emitBe(param, 0, 4); }
WRITER(mxfCrtLTagCdciFieldDominance) { return emitBe(param, 1, 1); }

WRITER(mxfCrtLTagCdciPictureEssenceCoding) {
  uint8_t label[16];
  // Checked before emitting, since the label is incomplete when pictureCoding returns false.
  if (!pictureCoding(codecOf(param), fpsOf(param), label)) {
    logError(static_cast<unsigned long>(codecOf(param)), static_cast<unsigned long>(fpsOf(param)), 0, __LINE__);
    return -1;
  }
  return emit(param, label, 16);
}

WRITER(mxfCrtLTagCdciComponentDepth) { return emitBe(param, is10BitAvc(codecOf(param)) ? 10 : 8, 4); }

WRITER(mxfCrtLTagCdciHorizontalSubSampling) {
  // Keyed on the file type, while the vertical writer goes by the codec. In a DV file 4:1:1 gives
  // 4 here with 1 vertically, and 4:2:0 gives 2 with 2.
  if (param->mxf_type == MXF_TYPE_DV) return emitBe(param, is50HzFamily(fpsOf(param)) ? 2 : 4, 4);
  return emitBe(param, 2, 4);
}

// DV is 4:2:0 in the 50 Hz family and 4:1:1 otherwise.
WRITER(mxfCrtLTagCdciVerticalSubSampling) {
  const int32_t codec = codecOf(param);
  if (isDv(codec)) return emitBe(param, is50HzFamily(fpsOf(param)) ? 2 : 1, 4);
  // Full vertical chroma resolution gives 1, half gives 2. Codecs in neither chroma group end in
  // the logged failure, not in a default.
  if (is422(codec)) return emitBe(param, 1, 4);
  if (is420(codec)) return emitBe(param, 2, 4);
  logError(static_cast<unsigned long>(codec), static_cast<unsigned long>(fpsOf(param)), 0, __LINE__);
  return -1;
}

// Uses the same codec groups as the vertical subsampling writer, so a codec missing from them
// fails in both.
WRITER(mxfCrtLTagCdciColorSiting) {
  const int32_t codec = codecOf(param);
  if (isDv(codec)) return emitBe(param, fpsOf(param) == 2 ? 0xFF : 0x00, 1);
  if (is422(codec)) return emitBe(param, 0x00, 1);
  if (is420(codec)) return emitBe(param, 0xFF, 1);
  logError(static_cast<unsigned long>(codec), static_cast<unsigned long>(fpsOf(param)), 0, __LINE__);
  return -1;
}

WRITER(mxfCrtLTagCdciReversedByteOrder) { return emitBe(param, 0, 1); }
WRITER(mxfCrtLTagCdciPaddingBits) { return emitBe(param, 0, 2); }
WRITER(mxfCrtLTagCdciBlackRefLevel) { return rgbLevel(param, 64, 16); }
WRITER(mxfCrtLTagCdciWhiteRefLevel) { return rgbLevel(param, 940, 235); }
// Counts the chroma levels including both ends: 960 - 64 + 1 = 897 at 10 bits and 240 - 16 + 1 =
// 225 at 8 bits.
WRITER(mxfCrtLTagCdciColorRange) { return rgbLevel(param, 897, 225); }

WRITER(mxfCrtLTagMpegSingleSequence) { return emitBe(param, 0, 1); }
WRITER(mxfCrtLTagMpegConstantBFrame) { return emitBe(param, 0, 1); }
WRITER(mxfCrtLTagMpegCodedContentType) { return emitBe(param, isInterlaced(fpsOf(param)) ? 2 : 1, 1); }
WRITER(mxfCrtLTagMpegLowDelay) { return emitBe(param, 0, 1); }
// The cast keeps the low eight bits of the GOP type, as the property is one byte wide.
WRITER(mxfCrtLTagMpegClosedGOP) { return emitBe(param, static_cast<uint8_t>(params(param).video_gop_type), 1); }
WRITER(mxfCrtLTagMpegIdenticalGOP) { return emitBe(param, 0, 1); }
WRITER(mxfCrtLTagMpegMaxGOP) {
  // Rates 3 and 8 get 15 frames; the others, unknown rates included, get 12.
  const int32_t fps = fpsOf(param);
  return emitBe(param, fps == 3 || fps == 8 ? 15 : 12, 2);
}
WRITER(mxfCrtLTagMpegBPictureCount) { return emitBe(param, 2, 2); }

// Bit rate of the MPEG HD codecs 9 to 27 (0 for any other codec).
WRITER(mxfCrtLTagMpegBitRate) {
  // Indexed by codec - 9, so the order is the codec numbering. The half-height codecs hold half
  // the rate of their full-height partners: codec 10 has 12.5 Mbit/s against 25 for codec 9.
  static const uint32_t kRates[19] = {25000000, 12500000, 17500000, 25000000, 35000000, 8750000, 12500000,
                                      17500000, 35000000, 50000000, 25000000, 50000000, 25000000, 50000000,
                                      50000000, 35000000, 35000000, 25000000, 25000000};
  const int32_t codec = codecOf(param);
  return emitBe(param, codec >= 9 && codec <= 27 ? kRates[codec - 9] : 0u, 4);
}

// MP@H-14 (0x46), MP@HL (0x44), 422P@HL (0x82); 0 for any other codec.
WRITER(mxfCrtLTagMpegProfileAndLevel) {
  // The 10-bit AVC codecs keep 0, but their set table has no entry that calls this writer.
  const int32_t codec = codecOf(param);
  uint8_t value = 0;
  if (codec == 9 || codec == 10) value = 0x46;
  else if ((codec >= 11 && codec <= 16) || (codec >= 24 && codec <= 27)) value = 0x44;
  else if (codec >= 17 && codec <= 23) value = 0x82;
  return emitBe(param, value, 1);
}

// ---- DV data descriptor ----

WRITER(mxfCrtLTagDataInstanceUID) { return emitUid(param, 86); }
WRITER(mxfCrtLTagDataLinkedTrackID) { return emitBe(param, 3, 4); }
WRITER(mxfCrtLTagDataDataEssenceCoding) {
  static const uint8_t kLabel[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03,
                                     0x0E, 0x06, 0x04, 0x03, 0x02, 0x40, 0x00, 0x00};
  return emit(param, kLabel, 16);
}

// ---- AES3 audio descriptor of a sound file ----

WRITER(mxfCrtLTagAes3InstanceUID) { return emitUid(param, 76); }
WRITER(mxfCrtLTagAes3LinkedTrackID) { return emitBe(param, 2, 4); }
WRITER(mxfCrtLTagAes3EssenceContainer) { return mxfCrtLTagCmmEssenceContainer(param, nullptr, nullptr); }
WRITER(mxfCrtLTagAes3AudioSamplingRate) { return emitRational(param, 48000, 1); }
WRITER(mxfCrtLTagAes3LockedUnlocked) { return emitBe(param, 1, 1); }
WRITER(mxfCrtLTagAes3AudioRefLevel) { return emitBe(param, 0, 1); }
// One channel per sound file, which is why block alignment equals the size of a single sample.
WRITER(mxfCrtLTagAes3ChannelCount) { return emitBe(param, 1, 4); }

WRITER(mxfCrtLTagAes3QuantizationBits) {
  const int32_t n = channelOf(param);
  if (n < 0) return -1;
  // Any codec other than 3 and 5 is taken as 16-bit without failing; an unknown codec is caught by
  // the channel status writer.
  return emitBe(param, is24BitAudio(params(param).audio_codec[n]) ? 24 : 16, 4);
}

WRITER(mxfCrtLTagAes3BlockAlign) {
  const int32_t n = channelOf(param);
  if (n < 0) return -1;
  return emitBe(param, is24BitAudio(params(param).audio_codec[n]) ? 3 : 2, 2);
}

WRITER(mxfCrtLTagAes3AverageBPS) {
  const int32_t n = channelOf(param);
  if (n < 0) return -1;
  // Sampling rate times block alignment for one channel: 48000 x 3 = 144000 and 48000 x 2 = 96000.
  return emitBe(param, is24BitAudio(params(param).audio_codec[n]) ? 144000 : 96000, 4);
}

WRITER(mxfCrtLTagAes3ChannelStatusMode) {
  static const uint8_t kMode[1] = {0x01};
  return emitBatch(param, 1, 1, kMode);
}

// Channel status byte 0: professional use with the audio mode (0x85 linear PCM, 0x87 non-PCM data).
WRITER(mxfCrtLTagAes3ChannelStatusData) {
  const int32_t n = channelOf(param);
  if (n < 0) return -1;
  // Imported status data wins over the derived one. Because this returns before the codec is
  // looked at, an unknown codec does not fail when data was imported.
  const int32_t imported = mxfCrtLTagImported(param, MXF_LTAG_CHANNEL_STATUS_DATA);
  if (imported >= 0) return imported;
  const int32_t codec = params(param).audio_codec[n];
  // Bytes 1 to 23 stay zero; byte 0 is the only one derived from the codec.
  uint8_t status[24] = {0};
  if (codec == 2 || codec == 3) status[0] = 0x85;
  else if (codec == 4 || codec == 5) status[0] = 0x87;
  else {
    logError(static_cast<unsigned long>(codec), static_cast<unsigned long>(n), 0, __LINE__);
    return -1;
  }
  return emitBatch(param, 1, 24, status);
}

// ---- proxy picture descriptor ----

WRITER(mxfCrtLTagCdcifInstanceUID) { return emitUid(param, 75); }
WRITER(mxfCrtLTagCdcifLinkedTrackID) { return emitBe(param, 2, 4); }
WRITER(mxfCrtLTagCdcifEssenceContainer) { return mxfCrtLTagCmmEssenceContainer(param, nullptr, nullptr); }
WRITER(mxfCrtLTagCdcifFrameLayout) { return emitBe(param, 0, 1); }
WRITER(mxfCrtLTagCdcifStoredWidth) { return emitBe(param, 352, 4); }

WRITER(mxfCrtLTagCdcifStoredHeight) {
  // Follows the main picture's frame rate; rates outside the 50 Hz family, unknown ones included,
  // get 240 lines.
  return emitBe(param, is50HzFamily(fpsOf(param)) ? 288u : 240u, 4);
}

WRITER(mxfCrtLTagCdcifAspectRatio) { return aspectRatio(param, params(param).proxy_aspect_ratio); }

WRITER(mxfCrtLTagCdcifVideoLineMap) {
  // The order is fixed by proxyLineMapIndex: 0 and 1 for DV and QDT, 2 to 4 for the HD codecs.
  static const int32_t kPairs[5][2] = {{23, 286}, {23, 336}, {26, 0}, {21, 584}, {42, 0}};
  const int32_t index = proxyLineMapIndex(codecOf(param), fpsOf(param));
  if (index < 0) {
    logError(static_cast<unsigned long>(codecOf(param)), static_cast<unsigned long>(fpsOf(param)), 0, __LINE__);
    return -1;
  }
  return lineMap(param, kPairs[index]);
}

WRITER(mxfCrtLTagCdcifPictureEssenceCoding) {
  static const uint8_t kLabel[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03,
                                     0x04, 0x01, 0x02, 0x02, 0x01, 0x20, 0x02, 0x04};
  return emit(param, kLabel, 16);
}

WRITER(mxfCrtLTagCdcifComponentDepth) { return emitBe(param, 8, 4); }
WRITER(mxfCrtLTagCdcifHorizontalSubSampling) { return emitBe(param, 2, 4); }

// Decoder configuration of the proxy's MPEG-4 visual stream, by the main frame rate family and the
// proxy's aspect ratio. A rate outside 2 to 9 takes the 59.94 Hz 4:3 row.
WRITER(mxfCrtLTagCdcifDecSpecificInfo) {
  static const uint8_t kInfo[3][2][18] = {
      {{0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x01, 0x20, 0x05, 0x0C, 0x5D, 0x4C, 0x28, 0x58, 0x20, 0xF0, 0xA3, 0x1F},
       {0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x01, 0x20, 0x05, 0x14, 0x5D, 0x4C, 0x28, 0x58, 0x20, 0xF0, 0xA3, 0x1F}},
      {{0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x01, 0x20, 0x05, 0x08, 0x40, 0x06, 0x68, 0x58, 0x21, 0x20, 0xA3, 0x1F},
       {0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x01, 0x20, 0x05, 0x10, 0x40, 0x06, 0x68, 0x58, 0x21, 0x20, 0xA3, 0x1F}},
      {{0},
       {0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x01, 0x20, 0x05, 0x14, 0x57, 0x70, 0x28, 0x58, 0x20, 0xF0, 0xA3, 0x1F}},
  };
  const int32_t fps = fpsOf(param);
  int32_t row = 0;
  if (is50HzFamily(fps)) row = 1;
  else if (fps == 4 || fps == 9) row = 2;
  // The index check keeps an unknown rate in the 4:3 column even when the proxy is 16:9.
  const int32_t wide = fpsIndex(fps) >= 0 && params(param).proxy_aspect_ratio == 3 ? 1 : 0;
  return emit(param, kInfo[row][wide], 18);
}

// ---- proxy sound descriptors: four in a row, counted by curr_se_track_no ----

WRITER(mxfCrtLTagSeInstanceUID) {
  // Takes the slot and then advances the counter, so with a start at 0 the four descriptors use
  // slots 78 to 81. Calling this twice for one descriptor would skip a slot and shift the track
  // IDs after it.
  const int32_t n = param->crt->curr_se_track_no;
  param->crt->curr_se_track_no = n + 1;
  return emitUid(param, 78 + n);
}

WRITER(mxfCrtLTagSeLinkedTrackID) {
  // Reads the counter after the UID writer has advanced it: the first descriptor sees 1 and links
  // to track 3, the fourth sees 4 and links to track 6.
  return emitBe(param, static_cast<uint32_t>(param->crt->curr_se_track_no + 2), 4);
}

WRITER(mxfCrtLTagSeEssenceContainer) {
  static const uint8_t kLabel[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03,
                                     0x0D, 0x01, 0x03, 0x01, 0x02, 0x0A, 0x03, 0x00};
  return emit(param, kLabel, 16);
}

WRITER(mxfCrtLTagSeAudioSamplingRate) { return emitRational(param, 8000, 1); }
WRITER(mxfCrtLTagSeLockedUnlocked) { return emitBe(param, 1, 1); }
WRITER(mxfCrtLTagSeChannelCount) { return emitBe(param, 2, 4); }
WRITER(mxfCrtLTagSeQuantizationBits) { return emitBe(param, 8, 4); }

WRITER(mxfCrtLTagSeSoundEssenceCompression) {
  static const uint8_t kLabel[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x04,
                                     0x04, 0x02, 0x02, 0x02, 0x03, 0x01, 0x01, 0x00};
  return emit(param, kLabel, 16);
}

// ---- proxy index table segment: a constant edit unit of 512 KiB per two frames ----

WRITER(mxfCrtLTagItInstanceUID) { return emitUid(param, 87); }

WRITER(mxfCrtLTagItIndexEditRate) {
  // The rate is in edit units per second, so one unit spans two seconds in the 50 Hz family and
  // 2.002 seconds otherwise (1001 / 500).
  if (is50HzFamily(fpsOf(param))) return emitRational(param, 1, 2);
  return emitRational(param, 500, 1001);
}

WRITER(mxfCrtLTagItIndexStartPosition) { return emitBe(param, 0, 8); }
WRITER(mxfCrtLTagItIndexDuration) { return emitBe(param, 0, 8); }
// With a constant unit size a reader finds unit n at n x 524288, which is why the index entry
// array below can stay empty.
WRITER(mxfCrtLTagItEditUnitByteCount) { return emitBe(param, 524288, 4); }
WRITER(mxfCrtLTagItIndexSID) { return emitBe(param, 1, 4); }
WRITER(mxfCrtLTagItBodySID) { return emitBe(param, 2, 4); }
WRITER(mxfCrtLTagItSliceCount) { return emitBe(param, 0, 1); }

// Six delta entries {PosTableIndex 0, Slice 0, ElementDelta}.
WRITER(mxfCrtLTagItDeltaEntryArray) {
  // Offsets of the six elements inside one edit unit, ascending. The last four lie 32768 apart,
  // and 491520 + 32768 = 524288 closes the unit, so these numbers and the edit unit byte count
  // must change together.
  static const uint32_t kDeltas[6] = {0, 9192, 393216, 425984, 458752, 491520};
  // Six entries of six bytes; the zero fill supplies the first two bytes of each entry, which the
  // loop leaves alone.
  uint8_t entries[36] = {0};
  for (int i = 0; i < 6; ++i) {
    // Writes the delta high byte first behind those two bytes. Entry 1 starts at byte 6 and puts
    // 9192 into bytes 8 to 11 as 00 00 23 E8.
    for (int b = 0; b < 4; ++b) entries[6 * i + 2 + b] = static_cast<uint8_t>(kDeltas[i] >> (8 * (3 - b)));
  }
  return emitBatch(param, 6, 6, entries);
}

// An empty batch: the header carries count 0 and element size 0 and no elements follow.
WRITER(mxfCrtLTagItIndexEntryArray) { return emitBatch(param, 0, 0, nullptr); }
