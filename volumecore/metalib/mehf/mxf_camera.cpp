// Camera and lens acquisition metadata: RDD 18 Lens Unit and Camera Unit sets to and from the
// 33-byte camera block.
#include "mehf/mxf_camera.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "metalib/meta_platform.h"

namespace {

constexpr const char *kUnit = "rttc_si_cam";

void errLine(unsigned long a, unsigned long b, unsigned long c, int line) {
  (void)_metacErrWriteLog("MetaErr", a, b, c, kUnit, line);
}
void dbgLine(const char *text, int line) { (void)_metacDbgWriteLog(text, 0, 0, 0, 0, 0, kUnit, line); }

// The starting block of an import: at the byte of each kItems row the row's absentMask bit is set,
// so every item counts as absent until it is stored. For example, byte 13 holds 0x80, the mask of
// item 4. A change to either table must be matched in the other.
constexpr uint8_t kDefaultBlock[RTTC_SI_CAM_BIM_SIZE] = {
    0x08, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x08, 0x02, 0x01, 0x00, 0x00, 0x80, 0x00, 0x08, 0x02,
    0x00, 0x80, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x80, 0x00, 0x04, 0x80, 0x00, 0x01, 0x00, 0x80};

constexpr uint8_t kPictureMetadataSetKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01,
                                                0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x03, 0x02};
constexpr uint8_t kLensUnitKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                      0x0C, 0x02, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00};
constexpr uint8_t kCameraUnitKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                        0x0C, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x00};
// Elements with this tag carry a keyed set; the import walks those and merely counts the size of
// the others.
constexpr uint8_t kElementTag = 0x88;
constexpr uint32_t kInitialSize = 77;

// Most significant byte first: 0x01 0xFF reads as 511.
uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t *p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
// Writes the low 16 bits and drops the rest without notice. put32 relies on this for its second
// half.
void put16(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void put32(uint8_t *p, uint32_t v) {
  put16(p, v >> 16);
  put16(p + 2, v);
}

// Bytes 0-6 and 8-15.
bool sameKey(const uint8_t *a, const uint8_t *b) {
  // Byte 7 is the registry version in a SMPTE label, so keys that differ only there still match.
  // Both pointers need 16 readable bytes.
  return std::memcmp(a, b, 7) == 0 && std::memcmp(a + 8, b + 8, 8) == 0;
}

// A BER length within `available` bytes: its field size and value; at most four significant
// bytes. false when the field does not fit or its value is wider than 32 bits.
bool decodeBER(const uint8_t *field, uint32_t available, uint32_t *field_size, uint32_t *value) {
  // The two outputs are written only on success, so a caller must not read them after false.
  if (available < 1) return false;
  // Short form: the byte is the length itself, 0 to 127.
  if (field[0] < 0x80) {
    *field_size = 1;
    *value = field[0];
    return true;
  }
  const uint32_t count = field[0] & 0x7Fu;
  // A count of 0 is the indefinite form, which isn't accepted. The field takes count + 1 bytes, so
  // count has to stay below available: 0x83 needs four bytes.
  if (count == 0 || count >= available) return false;
  uint32_t v = 0;
  for (uint32_t i = 1; i <= count; ++i) {
    // Bytes ahead of the last four must be zero, or the value would not fit 32 bits. 0x85 00 00 00
    // 01 02 is accepted and gives 258.
    if (count - i >= 4 && field[i] != 0) return false;
    v = (v << 8) | field[i];
  }
  *field_size = count + 1;
  *value = v;
  return true;
}

// ---- Items ----

enum ItemKind {
  kIris,         // B[i] = 0x02, B[i+1] = 0x10, value in B[i+2..i+3]
  kPosition,     // B[i] = 0, high byte with bit 7 inverted, low byte
  kMacro,        // bit 0
  kMagnitude,    // 15-bit value in B[i..i+1]
  kExposure,     // label to code 0-4
  kSensingArea,  // value 0-4 through a mapping
  kCcFilter,     // value 0-5
  kDensity,      // 9-bit value
  kFrameRate,    // rational to frames per second x 100
  kShutter,      // value / 30
  kGain,         // value / 100 + 128
  kWhiteMode,    // value 0-3 through a mapping
  kBlackLevel,   // value / 10 + 128
  kGamma,        // label to gamma code
};

// One row drives both directions. Import checks the length and stores at byte; export skips the
// item while absentMask is set there. This works because the values storeItem accepts leave that
// bit clear, so storing an item is what makes it present. A new row must keep that property and
// needs a matching bit in kDefaultBlock.
struct ItemRow {
  ItemKind kind;
  uint8_t byte;        // first byte of the item in the block
  uint8_t absentMask;  // bit of that byte set while the item is absent
  uint16_t length;     // value length of the local item
  const char *rejected;  // debug text of a value out of range
};

// By item id: 0-4 lens, 5-16 camera.
constexpr ItemRow kItems[RTTC_SI_CAM_ITEM_COUNT] = {
    {kIris, 1, 0x04, 2, nullptr},
    {kPosition, 5, 0x01, 2, nullptr},
    {kMacro, 9, 0x02, 1, "*Imp MacroPos 1"},
    {kPosition, 10, 0x01, 2, nullptr},
    {kMagnitude, 13, 0x80, 2, "*Imp OptExMag 1"},
    {kExposure, 0, 0x08, 16, "*Imp AE 1"},
    {kSensingArea, 8, 0x08, 1, "*Imp FSA Mode 2"},
    {kCcFilter, 15, 0x08, 1, "*Imp Cc FWS 1"},
    {kDensity, 16, 0x02, 2, "*Imp DFWS 1"},
    {kFrameRate, 18, 0x80, 8, "*Imp Frame Rate1"},
    {kShutter, 20, 0x01, 4, "*Imp SSA 1"},
    {kGain, 23, 0x01, 2, "*Imp CMGA 1"},
    {kMagnitude, 25, 0x80, 2, "*Imp EleExtMag 1"},
    {kWhiteMode, 27, 0x04, 1, "*Imp AWB Mode 1"},
    {kMagnitude, 28, 0x80, 2, "*Imp WB 1"},
    {kBlackLevel, 30, 0x01, 2, "*Imp CM Blvl 1"},
    {kGamma, 32, 0x80, 16, nullptr},
};

// Exposure modes by code: byte 13 of 06.0E.2B.34.04.01.01.0B.05.10.01.01.01.xx.00.00.
constexpr uint8_t kExposureLabel[15] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0B,
                                        0x05, 0x10, 0x01, 0x01, 0x01, 0x00, 0x00};
// The position in this array is the stored code, so a label with 0x01 in byte 13 is stored as 3
// and export looks it up the same way.
constexpr uint8_t kExposureByte13[5] = {0x02, 0x03, 0x04, 0x01, 0x05};

// Received value to stored code, and back.
constexpr uint8_t kSensingAreaImport[5] = {2, 0, 1, 3, 4};
// The two arrays must stay inverse to each other: a received 0 is stored as 2, and entry 2 here
// gives 0 back.
constexpr uint8_t kSensingAreaExport[5] = {1, 2, 0, 3, 4};
constexpr uint8_t kWhiteModeImport[4] = {3, 0, 1, 2};
// Inverse of the import array: a received 0 is stored as 3, and entry 3 here returns 0.
constexpr uint8_t kWhiteModeExport[4] = {1, 2, 3, 0};

// Capture gamma rows: label (byte 15 is the variant), code base, and for the maker families the
// valid variants as a bit set (bit vv).
struct GammaRow {
  uint8_t label[16];
  uint8_t base;
  uint32_t variants;  // 0 for the standard rows
};

// bits({1, 2}) gives 6. Each number must be below 32, the width of the set.
constexpr uint32_t bits(std::initializer_list<int> list) {
  uint32_t set = 0;
  for (int b : list) set |= 1u << b;
  return set;
}

// Byte 15 is 0 here because matching stops at byte 14 and export writes the variant over it.
#define VNT_MAKER_GAMMA(family) \
  {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x01, family, 0x00}
// The codes of the standard rows lie inside maker ranges: 0x34 and 0x35 in family 1, 0x25 in
// family 5. Those families therefore lack variants 4 and 5, and 5; adding them would give two
// labels one code. Row order matters too, since kFirstMakerRow, kRowOfNibble and kGammaRejected
// all index by it.
constexpr GammaRow capture_gamma_tbl[9] = {
    {{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x04, 0x01, 0x01, 0x01, 0x01, 0x02, 0x00, 0x00}, 0x35, 0},
    {{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x00, 0x00}, 0x34, 0},
    {{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x04, 0x01, 0x01, 0x01, 0x01, 0x06, 0x00, 0x00}, 0x25, 0},
    {VNT_MAKER_GAMMA(0x01), 0x30, bits({1, 2, 3, 6, 7, 8, 9})},
    {VNT_MAKER_GAMMA(0x02), 0x10, bits({1, 2, 3, 4, 5, 6, 7, 8})},
    {VNT_MAKER_GAMMA(0x03), 0x00, bits({1, 2, 3, 4, 5, 6, 7, 8, 9})},
    {VNT_MAKER_GAMMA(0x04), 0x40, 0xFFFF},
    {VNT_MAKER_GAMMA(0x05), 0x20, bits({1, 2, 3, 4, 6, 7, 8, 9})},
    {VNT_MAKER_GAMMA(0x06), 0x50, bits({1, 2})},
};
#undef VNT_MAKER_GAMMA
constexpr int kFirstMakerRow = 3;
// Family 1 codes its variant 0x7F as 0x30 itself.
constexpr uint8_t kFamily1Wide = 0x7F;
// Maker row by the high nibble of a code.
constexpr int kRowOfNibble[6] = {5, 4, 7, 3, 6, 8};

// Indexed by row - kFirstMakerRow, so there must be one text for each maker row, in the same
// order.
const char *const kGammaRejected[6] = {"*Imp Capt Gamma1-1", "*Imp Capt Gamma1-2", "*Imp Capt Gamma1-3",
                                       "*Imp Capt Gamma1-4", "*Imp Capt Gamma1-5", "*Imp Capt Gamma1-6"};

// Gamma code of a label, or -1 with the debug text; absent then.
int gammaCode(const uint8_t *label) {
  for (int row = 0; row < 9; ++row) {
    const GammaRow &g = capture_gamma_tbl[row];
    // Byte 7, the version, and byte 15, the variant, stay out of the comparison.
    if (std::memcmp(label, g.label, 7) != 0 || std::memcmp(label + 8, g.label + 8, 7) != 0) continue;
    // Standard rows have one code each, whatever byte 15 holds.
    if (row < kFirstMakerRow) return g.base;
    const uint8_t vv = label[15];
    // Family 1 has no variant 0, so its base code is free to stand for this one.
    if (row == kFirstMakerRow && vv == kFamily1Wide) return g.base;
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
    // Family 2 with variant 3 gives 0x10 + 3 = 0x13.
    if (vv < 32 && (g.variants >> vv & 1u)) return g.base + vv;
    dbgLine(kGammaRejected[row - kFirstMakerRow], __LINE__);
    return -1;
  }
  dbgLine("*Imp Capt Gamma1-8", __LINE__);
  return -1;
}

// Stores a value that passed its range check. false: rejected (item stays as it is).
bool storeItem(const ItemRow &row, const uint8_t *value, uint8_t *b) {
  const uint8_t i = row.byte;
  switch (row.kind) {
    case kIris:
      // This constant leaves the item's absent bit, 0x04, clear.
      b[i] = 0x02;
      b[i + 1] = 0x10;
      b[i + 2] = value[0];
      b[i + 3] = value[1];
      return true;
    case kPosition:
      b[i] = 0;
      // Flipping the top bit shifts the 16-bit value by 0x8000, so 0xFFFF is stored as 0x7FFF.
      // itemValue flips it back.
      b[i + 1] = value[0] ^ 0x80;
      b[i + 2] = value[1];
      return true;
    case kMacro:
      if (value[0] > 1) return false;
      b[i] = value[0];
      return true;
    case kMagnitude:
      // Bit 7 of the first byte marks absence in the block, so a value that uses it can't be
      // stored.
      if (value[0] & 0x80) return false;
      b[i] = value[0];
      b[i + 1] = value[1];
      return true;
    case kExposure:
      // The label's version byte is left out of the match, and byte 13 picks the code.
      for (uint8_t code = 0; code < 5; ++code)
        if (std::memcmp(value, kExposureLabel, 7) == 0 && std::memcmp(value + 8, kExposureLabel + 8, 5) == 0 &&
            value[13] == kExposureByte13[code] &&
            value[14] == 0 && value[15] == 0) {
          b[i] = code;
          return true;
        }
      return false;
    case kSensingArea:
      if (value[0] > 4) return false;
      b[i] = kSensingAreaImport[value[0]];
      return true;
    case kCcFilter:
      if (value[0] > 5) return false;
      b[i] = value[0];
      return true;
    case kDensity: {
      const uint16_t v = be16(value);
      // With 511 as the limit the high byte is 0 or 1, which keeps the absent bit 0x02 clear.
      if (v > 511) return false;
      b[i] = static_cast<uint8_t>(v >> 8);
      b[i + 1] = static_cast<uint8_t>(v);
      return true;
    }
    case kFrameRate: {
      // Held in 64 bits so that multiplying by 1000 or 100 can't overflow.
      const uint64_t num = be32(value);
      const uint32_t den = be32(value + 4);
      uint64_t f;
      // The stored unit is a hundredth of a frame per second. For 30000/1001 the product is 29970
      // in thousandths, and adding 5 before dividing by 10 rounds it to 2997; 24000/1001 gives
      // 2398. Other denominators are rejected.
      if (den == 1)
        f = num * 100;
      else if (den == 100)
        f = num;
      else if (den == 1001)
        f = (num * 1000 / 1001 + 5) / 10;
      else
        return false;
      // 32767 is the largest value that leaves the top bit free for the absent mark.
      if (f > 32767) return false;
      put16(b + i, static_cast<uint32_t>(f));
      return true;
    }
    case kShutter: {
      const uint32_t v = be32(value);
      // 1966050 is 65535 * 30, the most that the 16-bit field can hold after the division.
      // Remainders are lost: 100 is stored as 3 and exported as 90.
      if (v > 1966050) return false;
      b[i] = 0;
      put16(b + i + 1, v / 30);
      return true;
    }
    case kGain: {
      const int v = static_cast<int16_t>(be16(value));
      // The limits map onto the whole byte: -12800 gives 0 and 12700 gives 255. Division cuts
      // toward zero, so -150 becomes -1, is stored as 127 and comes back as -100.
      if (v < -12800 || v > 12700) return false;
      b[i] = 0;
      b[i + 1] = static_cast<uint8_t>(v / 100 + 128);
      return true;
    }
    case kWhiteMode:
      if (value[0] > 3) return false;
      b[i] = kWhiteModeImport[value[0]];
      return true;
    case kBlackLevel: {
      const int v = static_cast<int16_t>(be16(value));
      // Same scheme with steps of 10: -1280 gives 0, 0 gives 128 and 1270 gives 255.
      if (v < -1280 || v > 1270) return false;
      b[i] = 0;
      b[i + 1] = static_cast<uint8_t>(v / 10 + 128);
      return true;
    }
    case kGamma: {
      const int code = gammaCode(value);
      // An unknown gamma sets the absent mark instead of leaving the byte alone, and counts as
      // handled because gammaCode has already logged it.
      b[i] = code < 0 ? 0x80 : static_cast<uint8_t>(code);
      return true;
    }
  }
  return false;
}

// Reads the length and value behind item without a size of its own; importSet has checked by then
// that both lie inside the set. The id comes from the tag table and own from the generated
// function, so a mismatch means the table is wired to the wrong function.
int32_t importItem(_RttcSiCamInfo *info, const uint8_t *item, uint32_t id, uint32_t own) {
  if (info == nullptr || item == nullptr || id != own) {
    errLine(id, own, 0, __LINE__);
    return -1;
  }
  const ItemRow &row = kItems[own];
  const uint16_t length = be16(item + 2);
  info->item_size = length;
  // The length must be exact, since storeItem reads a fixed number of bytes for each kind.
  if (length != row.length) {
    errLine(own, length, row.length, __LINE__);
    return -1;
  }
  // Only the first occurrence can change the block, even if its value is then rejected. Later ones
  // just raise the count, from which the set import derives its warning.
  if (++info->item_count[own] > 1) return 0;
  if (!storeItem(row, item + 4, info->bim_form) && row.rejected != nullptr) dbgLine(row.rejected, __LINE__);
  return 0;
}

// The value bytes of a present item; 0 bytes when it is skipped.
uint32_t itemValue(const ItemRow &row, const uint8_t *b, uint8_t *value) {
  // Reverses storeItem. No kind gives more than 16 bytes, the size of the buffer in exportItem.
  const uint8_t i = row.byte;
  switch (row.kind) {
    case kIris:
      value[0] = b[i + 2];
      value[1] = b[i + 3];
      return 2;
    case kPosition:
      value[0] = b[i + 1] ^ 0x80;
      value[1] = b[i + 2];
      return 2;
    case kMacro:
      value[0] = b[i] & 0x01;
      return 1;
    case kMagnitude:
      value[0] = b[i];
      value[1] = b[i + 1];
      return 2;
    case kExposure: {
      const uint8_t code = b[i] & 0x07;
      // Three bits can hold up to 7, but the label array has five entries, so 5 to 7 must not
      // reach the lookup.
      if (code > 4) {
        dbgLine("*Exp AE 1", __LINE__);
        return 0;
      }
      std::memcpy(value, kExposureLabel, 13);
      value[13] = kExposureByte13[code];
      value[14] = value[15] = 0;
      return 16;
    }
    case kSensingArea: {
      const uint8_t code = b[i] & 0x07;
      // Keeps the index inside the five-entry export array.
      if (code > 4) {
        dbgLine("*Exp FSA Mode 1", __LINE__);
        return 0;
      }
      value[0] = kSensingAreaExport[code];
      return 1;
    }
    case kCcFilter: {
      const uint8_t code = b[i] & 0x07;
      if (code > 5) {
        dbgLine("*Exp CcFWS 1", __LINE__);
        return 0;
      }
      value[0] = code;
      return 1;
    }
    case kDensity:
      value[0] = b[i] & 0x01;
      value[1] = b[i + 1];
      return 2;
    case kFrameRate: {
      // The mask removes the bit that serves as the absent mark.
      const uint32_t f = static_cast<uint32_t>((b[i] & 0x7F) << 8 | b[i + 1]);
      // These are the rounded forms of rates over 1001. Rounding up to the whole rate restores the
      // numerator: (2997 + 50) / 100 is 30, giving 30000/1001.
      if (f == 2398 || f == 2997 || f == 5994) {
        put32(value, (f + 50) / 100 * 1000);
        put32(value + 4, 1001);
      } else if (f == 2400 || f == 2500 || f == 5000) {
        put32(value, f / 100);
        put32(value + 4, 1);
      } else {
        // Other rates go out over 100, so an imported 30/1 is stored as 3000 and leaves as
        // 3000/100: the same rate in another form.
        put32(value, f);
        put32(value + 4, 100);
      }
      return 8;
    }
    case kShutter:
      // The largest result is 65535 * 30 = 1966050, which is also the import limit.
      put32(value, static_cast<uint32_t>(be16(b + i + 1)) * 30);
      return 4;
    case kGain:
      // The byte range gives -12800 to 12700, which fits the signed 16-bit value.
      put16(value, static_cast<uint16_t>(static_cast<int16_t>((b[i + 1] - 128) * 100)));
      return 2;
    case kWhiteMode:
      value[0] = kWhiteModeExport[b[i] & 0x03];
      return 1;
    case kBlackLevel:
      put16(value, static_cast<uint16_t>(static_cast<int16_t>((b[i + 1] - 128) * 10)));
      return 2;
    case kGamma: {
      const uint8_t code = b[i] & 0x7F;
      // kRowOfNibble has six entries, so a high nibble of 6 or 7 must stop here.
      if (code >= 0x60) {
        errLine(code, 0, 0, __LINE__);
        return 0;
      }
      int row;
      uint8_t vv = 0;
      // The three standard codes are tested before the nibble lookup, because 0x34 and 0x35 would
      // otherwise land in family 1 and 0x25 in family 5.
      if (code == 0x35)
        row = 0;
      else if (code == 0x34)
        row = 1;
      else if (code == 0x25)
        row = 2;
      else {
        row = kRowOfNibble[code >> 4];
        // Each maker base has a low nibble of 0, so vv is the code's low nibble and at most 15.
        // Code 0x13 selects row 4 with base 0x10 and gives variant 3.
        vv = static_cast<uint8_t>(code - capture_gamma_tbl[row].base);
        // Code 0x30 is the special family 1 variant 0x7F, so it skips the variant test, which
        // would refuse 0.
        const bool wide = row == kFirstMakerRow && vv == 0;
        if (wide)
          vv = kFamily1Wide;
        else if (!(capture_gamma_tbl[row].variants >> vv & 1u)) {
          dbgLine("*Exp Capt Gamma2", __LINE__);
          return 0;
        }
      }
      std::memcpy(value, capture_gamma_tbl[row].label, 15);
      value[15] = vv;
      return 16;
    }
  }
  return 0;
}

// Appends one item at out and adds its size to state->length, from which exportSet works out where
// the next one goes. An item that is absent or can't be expressed leaves the length alone and
// still returns 0, so the rest of the set is exported.
int32_t exportItem(_RttcSiCamExpInfo *state, const uint8_t *tag, uint8_t *out, uint32_t id, uint32_t own) {
  if (state == nullptr || tag == nullptr || out == nullptr || id != own) {
    errLine(id, own, 0, __LINE__);
    return -1;
  }
  const ItemRow &row = kItems[own];
  if (state->bim_form[row.byte] & row.absentMask) return 0;
  uint8_t value[16];
  const uint32_t length = itemValue(row, state->bim_form, value);
  if (length == 0) return 0;
  out[0] = tag[0];
  out[1] = tag[1];
  put16(out + 2, length);
  std::memcpy(out + 4, value, length);
  // The 4 covers the two tag bytes and the two length bytes.
  state->length += 4 + length;
  return 0;
}

// ---- Sets ----

typedef int32_t (*ItemImporter)(_RttcSiCamInfo *, const uint8_t *, uint32_t);
typedef int32_t (*ItemExporter)(_RttcSiCamExpInfo *, const uint8_t *, uint8_t *, uint32_t);

// Ties a local tag to its pair of item functions. The id is handed to them and must equal the one
// they were generated with, or they refuse the call.
struct LocalTagRow {
  uint32_t id;
  uint8_t tag[2];
  ItemImporter importer;
  ItemExporter exporter;
};

}  // namespace

// Generates the import and export function of one item. ID is fixed inside both and selects the
// kItems row, so the numbers below must follow the order of that table.
#define RTTC_SI_CAM_DEFINE_ITEM(Name, ID)                                                                    \
  int32_t rttcSiCamImpLTag##Name(_RttcSiCamInfo *info, const uint8_t *item, uint32_t id) {                 \
    return importItem(info, item, id, ID);                                                                   \
  }                                                                                                          \
  int32_t rttcSiCamExpLTag##Name(_RttcSiCamExpInfo *state, const uint8_t tag[2], uint8_t *out, uint32_t id) { \
    return exportItem(state, tag, out, id, ID);                                                              \
  }
RTTC_SI_CAM_DEFINE_ITEM(IrisPosition, 0)
RTTC_SI_CAM_DEFINE_ITEM(FocusPosition, 1)
RTTC_SI_CAM_DEFINE_ITEM(MacroSetting, 2)
RTTC_SI_CAM_DEFINE_ITEM(LensPosition, 3)
RTTC_SI_CAM_DEFINE_ITEM(OpticalExtenderMag, 4)
RTTC_SI_CAM_DEFINE_ITEM(AutoExposerMode, 5)
RTTC_SI_CAM_DEFINE_ITEM(FocusSensingAreaMode, 6)
RTTC_SI_CAM_DEFINE_ITEM(CcFilterWheelSetting, 7)
RTTC_SI_CAM_DEFINE_ITEM(DensityFilterWheelSetting, 8)
RTTC_SI_CAM_DEFINE_ITEM(FrameRate, 9)
RTTC_SI_CAM_DEFINE_ITEM(ShutterSpeedAngle, 10)
RTTC_SI_CAM_DEFINE_ITEM(CameraMasterGainAdj, 11)
RTTC_SI_CAM_DEFINE_ITEM(ElecExtenderMag, 12)
RTTC_SI_CAM_DEFINE_ITEM(AutoWhiteBalnceMode, 13)
RTTC_SI_CAM_DEFINE_ITEM(WhiteBalnce, 14)
RTTC_SI_CAM_DEFINE_ITEM(CameraMasterBlackLvl, 15)
RTTC_SI_CAM_DEFINE_ITEM(CaptureGamma, 16)
#undef RTTC_SI_CAM_DEFINE_ITEM

namespace {

// Item tables in export order; id 17 ends each.
constexpr uint32_t kEndId = RTTC_SI_CAM_ITEM_COUNT;
// The search and export loops stop at the end row and use no size, so new rows belong before it.
// Its id equals the number of items and can't be mistaken for a real one.
const LocalTagRow rttc_si_cam_localtag_func_for_lens_unit_meta_tbl[] = {
    {0, {0x80, 0x00}, rttcSiCamImpLTagIrisPosition, rttcSiCamExpLTagIrisPosition},
    {1, {0x80, 0x01}, rttcSiCamImpLTagFocusPosition, rttcSiCamExpLTagFocusPosition},
    {2, {0x80, 0x03}, rttcSiCamImpLTagMacroSetting, rttcSiCamExpLTagMacroSetting},
    {3, {0x80, 0x04}, rttcSiCamImpLTagLensPosition, rttcSiCamExpLTagLensPosition},
    {4, {0x80, 0x06}, rttcSiCamImpLTagOpticalExtenderMag, rttcSiCamExpLTagOpticalExtenderMag},
    {kEndId, {0, 0}, nullptr, nullptr},
};
const LocalTagRow rttc_si_cam_localtag_func_for_camera_unit_meta_tbl[] = {
    {5, {0x81, 0x00}, rttcSiCamImpLTagAutoExposerMode, rttcSiCamExpLTagAutoExposerMode},
    {6, {0x81, 0x01}, rttcSiCamImpLTagFocusSensingAreaMode, rttcSiCamExpLTagFocusSensingAreaMode},
    {7, {0x81, 0x02}, rttcSiCamImpLTagCcFilterWheelSetting, rttcSiCamExpLTagCcFilterWheelSetting},
    {8, {0x81, 0x03}, rttcSiCamImpLTagDensityFilterWheelSetting, rttcSiCamExpLTagDensityFilterWheelSetting},
    {9, {0x81, 0x06}, rttcSiCamImpLTagFrameRate, rttcSiCamExpLTagFrameRate},
    {10, {0x81, 0x08}, rttcSiCamImpLTagShutterSpeedAngle, rttcSiCamExpLTagShutterSpeedAngle},
    {11, {0x81, 0x0A}, rttcSiCamImpLTagCameraMasterGainAdj, rttcSiCamExpLTagCameraMasterGainAdj},
    {12, {0x81, 0x0C}, rttcSiCamImpLTagElecExtenderMag, rttcSiCamExpLTagElecExtenderMag},
    {13, {0x81, 0x0D}, rttcSiCamImpLTagAutoWhiteBalnceMode, rttcSiCamExpLTagAutoWhiteBalnceMode},
    {14, {0x81, 0x0E}, rttcSiCamImpLTagWhiteBalnce, rttcSiCamExpLTagWhiteBalnce},
    {15, {0x81, 0x0F}, rttcSiCamImpLTagCameraMasterBlackLvl, rttcSiCamExpLTagCameraMasterBlackLvl},
    {16, {0x32, 0x10}, rttcSiCamImpLTagCaptureGamma, rttcSiCamExpLTagCaptureGamma},
    {kEndId, {0, 0}, nullptr, nullptr},
};

int32_t importSet(_RttcSiCamInfo *info, const uint8_t *set, uint32_t set_size, const LocalTagRow *table,
                  uint32_t *set_count, const char *itemFailed, uint32_t caller_tag) {
  // 17 bytes are the 16-byte key and the first byte of the length field.
  if (info == nullptr || set == nullptr || set_size < 17) {
    errLine(caller_tag, set_size, 0, __LINE__);
    return -1;
  }
  uint32_t n = 0;
  uint32_t length = 0;
  // Once decodeBER succeeds, n is no larger than set_size - 16, so the subtraction can't wrap.
  if (!decodeBER(set + 16, set_size - 16, &n, &length) || length > set_size - 16 - n) {
    errLine(caller_tag, set_size, length, __LINE__);
    return -1;
  }
  // 19 is the 16-byte key plus the 3-byte element head in front of it, so the sum covers the whole
  // element. It is formed in 64 bits and capped, so an overflow ends in the capacity error instead
  // of wrapping to a small size.
  const uint64_t grown = static_cast<uint64_t>(info->size) + n + length + 19;
  info->size = grown > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(grown);
  if (info->capacity < info->size) {
    errLine(caller_tag, info->capacity, info->size, __LINE__);
    return -1;
  }
  const uint8_t *item = set + 16 + n;
  const uint8_t *const end = item + length;
  while (item < end) {
    // Both the 4-byte item head and the value it announces must fit in what is left. Items stored
    // before such an error stay in the block.
    if (end - item < 4 || be16(item + 2) > end - item - 4) {
      errLine(caller_tag, static_cast<unsigned long>(item - set), 0, __LINE__);
      return -1;
    }
    // A tag that isn't in the table falls through and is stepped over.
    for (const LocalTagRow *row = table; row->id != kEndId; ++row)
      if (row->tag[0] == item[0] && row->tag[1] == item[1]) {
        // A refused item doesn't end the set: its length field still tells where the next item
        // starts.
        if (row->importer(info, item, row->id) != 0) dbgLine(itemFailed, __LINE__);
        break;
      }
    item += 4 + be16(item + 2);
  }
  // Reached only when the whole set was walked, so a broken set isn't counted.
  ++*set_count;
  return 0;
}

int32_t exportSet(_RttcSiCamExpInfo *state, const uint8_t *key, uint8_t *out, const LocalTagRow *table,
                  uint32_t caller_tag) {
  if (state == nullptr || key == nullptr || out == nullptr) {
    errLine(caller_tag, 0, 0, __LINE__);
    return -1;
  }
  std::memcpy(out, key, 16);
  // 20 is the 16-byte key plus a 4-byte length field that is filled in last. The exporters advance
  // this length, and setting it here also clears what the previous set left.
  state->length = 20;
  for (const LocalTagRow *row = table; row->id != kEndId; ++row)
    if (row->exporter(state, row->tag, out + state->length, row->id) != 0) {
      errLine(caller_tag, row->id, 0, __LINE__);
      return -1;
    }
  // 0x83 announces three length bytes, and the total is known only now. 300 item bytes give 83 00
  // 01 2C; a block with no item present gives a length of 0.
  out[16] = 0x83;
  out[17] = static_cast<uint8_t>((state->length - 20) >> 16);
  put16(out + 18, state->length - 20);
  return 0;
}

}  // namespace

int32_t rttcSiCamImpSetKeyLensUnitMetaData(_RttcSiCamInfo *info, const uint8_t *set, uint32_t set_size,
                                           uint32_t caller_tag) {
  // Tested here as well because the address of a member of info is formed before importSet can
  // look at the pointer.
  if (info == nullptr) return -1;
  return importSet(info, set, set_size, rttc_si_cam_localtag_func_for_lens_unit_meta_tbl, &info->lens_set_count,
                   "*ImpSetKeyLensUnit 3", caller_tag);
}

int32_t rttcSiCamImpSetKeyCameraUnitMetaData(_RttcSiCamInfo *info, const uint8_t *set, uint32_t set_size,
                                             uint32_t caller_tag) {
  if (info == nullptr) return -1;
  return importSet(info, set, set_size, rttc_si_cam_localtag_func_for_camera_unit_meta_tbl,
                   &info->camera_set_count, "*ImpSetKeyCameraUnit 3", caller_tag);
}

int32_t rttcSiCamExpSetKeyLensUnitMetaData(_RttcSiCamExpInfo *state, const uint8_t key[16], uint8_t *out,
                                           uint32_t caller_tag) {
  return exportSet(state, key, out, rttc_si_cam_localtag_func_for_lens_unit_meta_tbl, caller_tag);
}

int32_t rttcSiCamExpSetKeyCameraUnitMetaData(_RttcSiCamExpInfo *state, const uint8_t key[16], uint8_t *out,
                                             uint32_t caller_tag) {
  return exportSet(state, key, out, rttc_si_cam_localtag_func_for_camera_unit_meta_tbl, caller_tag);
}

namespace {

// Ties a set key to its import and export functions; the id reaches them as caller_tag and serves
// their log lines. The loops stop at the null key, and the row order puts the lens set ahead of
// the camera set on export.
struct SetKeyRow {
  uint32_t id;
  const uint8_t *key;
  int32_t (*importer)(_RttcSiCamInfo *, const uint8_t *, uint32_t, uint32_t);
  int32_t (*exporter)(_RttcSiCamExpInfo *, const uint8_t *, uint8_t *, uint32_t);
};

// Set id 2 ends the table.
const SetKeyRow rttc_si_cam_pic_meta_setkey_func_tbl[] = {
    {0, kLensUnitKey, rttcSiCamImpSetKeyLensUnitMetaData, rttcSiCamExpSetKeyLensUnitMetaData},
    {1, kCameraUnitKey, rttcSiCamImpSetKeyCameraUnitMetaData, rttcSiCamExpSetKeyCameraUnitMetaData},
    {2, nullptr, nullptr, nullptr},
};

}  // namespace

// Must run before the first import, which only adds to these counts and to the size and expects a
// block with its absent marks in place.
int32_t rttcSiCamImpInitCameraInfo(_RttcSiCamInfo *info) {
  if (info == nullptr) return -1;
  info->capacity = RTTC_SI_CAM_SYSTEM_ITEM_SIZE;
  info->size = kInitialSize;
  info->lens_set_count = 0;
  info->camera_set_count = 0;
  info->camera_data_count = 0;
  std::memcpy(info->bim_form, kDefaultBlock, sizeof kDefaultBlock);
  std::memset(info->item_count, 0, sizeof info->item_count);
  return 0;
}

int32_t rttcSiCamImpPictureMetadataSet(int32_t log_a, int32_t log_b, const uint8_t *buf, _RttcSiCamInfo *info,
                                       uint32_t *pos, int32_t *warn) {
  // The position must leave room for the 16-byte key and one length byte. All bounds here are
  // measured against RTTC_SI_CAM_SYSTEM_ITEM_SIZE, so buf has to hold that many bytes. The key at
  // *pos is stepped over without being compared.
  if (buf == nullptr || info == nullptr || pos == nullptr || warn == nullptr ||
      *pos > RTTC_SI_CAM_SYSTEM_ITEM_SIZE - 17) {
    errLine(static_cast<unsigned long>(log_a), static_cast<unsigned long>(log_b), 0, __LINE__);
    return -1;
  }
  const uint32_t start = *pos + 16;
  uint32_t n = 0;
  uint32_t length = 0;
  if (!decodeBER(buf + start, RTTC_SI_CAM_SYSTEM_ITEM_SIZE - start, &n, &length) ||
      length > RTTC_SI_CAM_SYSTEM_ITEM_SIZE - start - n) {
    errLine(static_cast<unsigned long>(log_a), static_cast<unsigned long>(log_b), *pos, __LINE__);
    return -1;
  }
  const uint32_t first = start + n;
  // The caller's position moves past the set before its elements are walked, so it has advanced
  // even if an element then fails. After the earlier errors it is unchanged.
  const uint32_t end = first + length;
  *pos = end;
  for (uint32_t at = first; at < end;) {
    // An element is one tag byte, a 16-bit length and that many bytes; both parts must end within
    // the set.
    if (end - at < 3 || be16(buf + at + 1) > end - at - 3) {
      errLine(static_cast<unsigned long>(log_a), static_cast<unsigned long>(log_b), at, __LINE__);
      return -1;
    }
    const uint32_t element = be16(buf + at + 1);
    const uint8_t *set = buf + at + 3;
    if (buf[at] == kElementTag) {
      // The size test keeps sameKey from reading past an element shorter than a key.
      for (const SetKeyRow *row = rttc_si_cam_pic_meta_setkey_func_tbl; row->key != nullptr; ++row)
        if (element >= 16 && sameKey(set, row->key)) {
          if (row->importer(info, set, element, row->id) != 0) {
            errLine(static_cast<unsigned long>(log_a), static_cast<unsigned long>(log_b), row->id, __LINE__);
            return -1;
          }
          break;
        }
    } else {
      // Elements of other kinds still use up room: their size counts toward the total that
      // importSet compares with the capacity. The sum stops at UINT32_MAX and doesn't wrap.
      info->size = info->size > UINT32_MAX - (element + 3) ? UINT32_MAX : info->size + element + 3;
    }
    at += 3 + element;
  }
  if (info->lens_set_count != 0 || info->camera_set_count != 0) ++info->camera_data_count;
  // The counts run from the initialisation, so a set or item that repeats across two calls is
  // noticed as well.
  bool repeated = info->lens_set_count >= 2 || info->camera_set_count >= 2;
  for (uint32_t count : info->item_count) repeated = repeated || count >= 2;
  // *warn is written only in this case, so the caller has to give it a starting value.
  if (repeated) *warn = 2;
  return 0;
}

// Lays out the 16-byte key, a 4-byte length and then each set behind a 3-byte element head. used
// is the number of bytes already taken before dst and enters only into the limit tests.
int32_t rttcSiCamExpMakePictureMetaDataSet(const uint8_t block[RTTC_SI_CAM_BIM_SIZE], uint32_t used, uint8_t *dst,
                                           uint32_t *out_len) {
  if (block == nullptr || dst == nullptr || out_len == nullptr) {
    errLine(used, 0, 0, __LINE__);
    return -1;
  }
  _RttcSiCamExpInfo state = {};
  std::memcpy(state.bim_form, block, RTTC_SI_CAM_BIM_SIZE);
  if (used <= RTTC_SI_CAM_SYSTEM_ITEM_SIZE - 16) std::memcpy(dst, kPictureMetadataSetKey, 16);
  uint32_t off = 0;
  for (const SetKeyRow *row = rttc_si_cam_pic_meta_setkey_func_tbl; row->key != nullptr; ++row) {
    // The set is written first, 3 bytes further on, because the element head in front of it needs
    // the finished length.
    if (row->exporter(&state, row->key, dst + 20 + off + 3, row->id) != 0) return -1;
    dst[20 + off] = kElementTag;
    put16(dst + 20 + off + 1, state.length);
    const uint64_t end = static_cast<uint64_t>(used) + 20 + off + 3 + state.length;
    // A set is left out if it would end past the system item size, or if it would end at 493 to
    // 511. Ending exactly at the system item size passes the first test.
    if (end >= RTTC_SI_CAM_SYSTEM_ITEM_SIZE + 1 || (end >= 493 && end <= 511)) {
      dbgLine(end > RTTC_SI_CAM_SYSTEM_ITEM_SIZE ? "512 over 1 in ExpMakePictureMetaData"
                                                 : "512 over 2 in ExpMakePictureMetaData",
              __LINE__);
      // The last key byte becomes 0x01, where a complete result keeps 0x02.
      dst[15] = 0x01;
      // Leaving before off is advanced keeps the refused set out of both lengths. No later set is
      // tried, so a lens set that doesn't fit drops the camera set too.
      break;
    }
    off += 3 + state.length;
  }
  dst[16] = 0x83;
  dst[17] = 0;
  // off counts the elements alone, while *out_len adds the 20 bytes of key and length. With no set
  // accepted, the length is 0 and *out_len is 20.
  put16(dst + 18, off);
  *out_len = off + 20;
  return 0;
}
