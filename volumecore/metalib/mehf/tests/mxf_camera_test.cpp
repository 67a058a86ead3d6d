// Camera and lens acquisition metadata: RDD 18 sets to the 33-byte camera block and back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mehf/mxf_camera.h"
#include "metalib/meta_platform.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The log hooks are plain function pointers with no context argument, so what they catch goes into
// file-level variables; SetUp empties them before each test.
std::vector<std::string> g_debug;
int g_errors = 0;

// Copies the text into a string, so the record outlives the caller's buffer. Tests compare the
// whole vector, which makes the number and order of messages part of what is checked.
int recordDebug(const char *message, unsigned long, unsigned long, unsigned long, unsigned long, unsigned long,
                const char *, int) {
  g_debug.push_back(message);
  return 0;
}
int countError(const char *, unsigned long, unsigned long, unsigned long, const char *, int) {
  ++g_errors;
  return 0;
}

// The block of an initialised info with nothing imported. Each item has its own pattern for
// absence: byte 9 is 0x02 where an imported macro item may put 0x01, and bytes 16 and 17 hold
// 0x0200, or 512, for the ND filter.
const Bytes kDefault = {0x08, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x08, 0x02, 0x01, 0x00, 0x00, 0x80, 0x00, 0x08, 0x02,
                        0x00, 0x80, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x80, 0x00, 0x04, 0x80, 0x00, 0x01, 0x00, 0x80};
const Bytes kLensKey = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0C, 0x02, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00};
// Differs from the lens key in byte 12 alone, 0x02 against 0x01, so a lookup has to compare all of
// the key and not just its start.
const Bytes kCameraKey = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0C, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x00};
// Byte 5 is 0x43, elements with a 1-byte tag and a 2-byte length, where the unit sets' 0x53 means
// 2-byte tags and lengths. Byte 15 is 0x02 here and turns into 0x01 in an export that had to drop
// an element.
const Bytes kPictureKey = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x03, 0x02};

// Keeps the low 16 bits, so a negative value comes out in two's complement: -300 gives FE D4.
Bytes be16(int v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
Bytes be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}
Bytes cat(std::vector<Bytes> const &parts) {
  Bytes out;
  for (Bytes const &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Lays out a local item as 2-byte tag, 2-byte length and value. The length comes from the value,
// so a test that needs a false one patches the bytes afterwards.
Bytes item(int tag, Bytes const &value) { return cat({be16(tag), be16(static_cast<int>(value.size())), value}); }
// An RDD 18 set with a 4-byte BER length.
Bytes set(Bytes const &key, std::vector<Bytes> const &items) {
  const Bytes value = cat(items);
  // 0x83 announces three length bytes, the first fixed at zero, which limits the value to 65535
  // bytes. Key and length take 20 bytes together; offsets such as 19 and 20 + 5 + 3 in the
  // malformed cases depend on that.
  return cat({key, {0x83, 0x00}, be16(static_cast<int>(value.size())), value});
}
Bytes rational(uint32_t n, uint32_t d) { return cat({be32(n), be32(d)}); }
// Byte 13 selects the mode: 0x01 is fully automatic, 0x04 iris priority and 0x05 shutter priority,
// while 0x06 is refused on import.
Bytes exposure(uint8_t byte13) {
  return {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0B, 0x05, 0x10, 0x01, 0x01, 0x01, byte13, 0x00, 0x00};
}
Bytes makerGamma(uint8_t family, uint8_t variant) {
  return {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x01, family, variant};
}
const Bytes kBT709Gamma = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x04, 0x01, 0x01, 0x01, 0x01, 0x02, 0x00, 0x00};

// Every lens and camera item present.
std::vector<Bytes> lensItems() {
  // The items take 6 + 6 + 5 + 6 + 6 = 29 bytes with their 4-byte headers, so the exported lens
  // element is 3 + 20 + 29 = 52 bytes.
  return {item(0x8000, be16(0x1234)), item(0x8001, be16(0x0102)), item(0x8003, {1}), item(0x8004, be16(0x8003)),
          item(0x8006, be16(0x0010))};
}
std::vector<Bytes> cameraItems() {
  // These items add up to 105 bytes, which makes the exported camera element 3 + 20 + 105 = 128
  // bytes. The negative gain and black level are cast so that they travel as 16-bit two's
  // complement.
  return {item(0x8100, exposure(0x04)),        item(0x8101, {0}),         item(0x8102, {5}),
          item(0x8103, be16(300)),             item(0x8106, rational(30000, 1001)),
          item(0x8108, be32(5400)),            item(0x810A, be16(static_cast<uint16_t>(-300))),
          item(0x810C, be16(2)),               item(0x810D, {1}),         item(0x810E, be16(5600)),
          item(0x810F, be16(static_cast<uint16_t>(-35))), item(0x3210, kBT709Gamma)};
}

// Each test starts from an initialised info with both log hooks attached. Data goes from a
// hand-built set through importLens or importCamera into the 33-byte block, then through exportSet
// into a picture metadata set, where exportedItem picks single values out for comparison with what
// went in.
class Camera : public ::testing::Test {
 protected:
  void SetUp() override {
    g_debug.clear();
    g_errors = 0;
    metacSetDbgLogWriteFunc(recordDebug);
    metacSetErrLogWriteFunc(countError);
    // Filling the struct with 0xA5 first shows that initialisation sets the checked fields itself
    // and does not count on zeroed memory.
    std::memset(&info, 0xA5, sizeof info);
    ASSERT_EQ(rttcSiCamImpInitCameraInfo(&info), 0);
  }
  void TearDown() override {
    // Detaches the hooks, so that log lines from tests outside this fixture are not recorded here.
    metacSetDbgLogWriteFunc(nullptr);
    metacSetErrLogWriteFunc(nullptr);
  }

  // Returns the importer's result unchecked, because several tests expect a refusal.
  int32_t importLens(Bytes const &s) {
    return rttcSiCamImpSetKeyLensUnitMetaData(&info, s.data(), static_cast<uint32_t>(s.size()), 0);
  }
  int32_t importCamera(Bytes const &s) {
    return rttcSiCamImpSetKeyCameraUnitMetaData(&info, s.data(), static_cast<uint32_t>(s.size()), 1);
  }
  Bytes block() const { return Bytes(info.bim_form, info.bim_form + RTTC_SI_CAM_BIM_SIZE); }
  // The exported picture metadata set of a block.
  Bytes exportSet(Bytes const &b, uint32_t used = 164) {
    // The output is twice the 512-byte item and is cut to the reported length afterwards. The call
    // has to return 0 even when elements are dropped for lack of room; a caller notices that from
    // the size and the debug message.
    Bytes out(1024, 0xEE);
    uint32_t length = 0;
    EXPECT_EQ(rttcSiCamExpMakePictureMetaDataSet(b.data(), used, out.data(), &length), 0);
    out.resize(length);
    return out;
  }

  _RttcSiCamInfo info;
};

// The value of a local item of an exported picture metadata set: found under the set key, or empty.
Bytes exportedItem(Bytes const &picture, Bytes const &setKey, int tag) {
  // Starts behind the outer key and length, 16 + 4 bytes, and steps from element to element by a
  // 1-byte tag and 2-byte length. It expects exporter output, where an element holds at least a
  // 16-byte key.
  for (std::size_t at = 20; at + 3 <= picture.size();) {
    const std::size_t element = static_cast<std::size_t>(picture[at + 1] << 8 | picture[at + 2]);
    const std::size_t setAt = at + 3;
    // Items are searched just in the set with the wanted key and start 20 bytes into it. A tag
    // that is not found there lets the outer walk go on to the next element.
    if (Bytes(picture.begin() + setAt, picture.begin() + setAt + 16) == setKey)
      for (std::size_t i = setAt + 20; i + 4 <= setAt + element;) {
        const std::size_t length = static_cast<std::size_t>(picture[i + 2] << 8 | picture[i + 3]);
        if ((picture[i] << 8 | picture[i + 1]) == tag) return Bytes(picture.begin() + i + 4, picture.begin() + i + 4 + length);
        i += 4 + length;
      }
    at += 3 + element;
  }
  // An item of length zero would look the same as an absent one.
  return {};
}

}  // namespace

TEST_F(Camera, DefaultBlockExportsTwoEmptySets) {
  EXPECT_EQ(block(), kDefault);
  EXPECT_EQ(info.capacity, 512u);
  // The size starts at 77, not 0, and grows by the bytes of what is imported; the capacity tests
  // count from this figure.
  EXPECT_EQ(info.size, 77u);
  EXPECT_EQ(info.lens_set_count + info.camera_set_count + info.camera_data_count, 0u);
  for (uint32_t count : info.item_count) EXPECT_EQ(count, 0u);

  // An element without items still carries its key and a zero length, 16 + 4 = 20 bytes. Two
  // elements of 3 + 20 make the 46 in the outer length, and 20 + 46 gives 66 in all.
  const Bytes expected = cat({kPictureKey, {0x83, 0x00, 0x00, 46}, {0x88, 0x00, 20}, kLensKey, {0x83, 0, 0, 0},
                              {0x88, 0x00, 20}, kCameraKey, {0x83, 0, 0, 0}});
  EXPECT_EQ(exportSet(kDefault), expected);
  EXPECT_EQ(expected.size(), 66u);
}

TEST_F(Camera, EveryItemRoundTrips) {
  ASSERT_EQ(importLens(set(kLensKey, lensItems())), 0);
  ASSERT_EQ(importCamera(set(kCameraKey, cameraItems())), 0);
  EXPECT_EQ(info.lens_set_count, 1u);
  EXPECT_EQ(info.camera_set_count, 1u);
  const Bytes expected = {
      0x02,                    // auto exposure: iris priority
      0x02, 0x10, 0x12, 0x34,  // iris
      0x00, 0x81, 0x02,        // focus, bit 15 flipped
      0x02,                    // sensing area: received 0
      0x01,                    // macro
      0x00, 0x00, 0x03,        // lens position, bit 15 flipped
      0x00, 0x10,              // optical extender
      0x05,                    // CC filter
      0x01, 0x2C,              // ND filter 300
      0x0B, 0xB5,              // 30000/1001 as 2997
      0x00, 0x00, 0xB4,        // shutter 5400 / 30
      0x00, 125,               // gain -300
      0x00, 0x02,              // electrical extender
      0x00,                    // white balance mode: received 1
      0x15, 0xE0,              // white balance 5600
      0x00, 125,               // black level -35 / 10 = -3
      0x35};                   // BT.709 gamma
  EXPECT_EQ(block(), expected);
  EXPECT_TRUE(g_debug.empty());

  const Bytes picture = exportSet(block());
  // 20 bytes of outer key and length, 52 for the lens element and 128 for the camera element.
  EXPECT_EQ(picture.size(), 200u);
  for (Bytes const &i : lensItems()) {
    const int tag = i[0] << 8 | i[1];
    SCOPED_TRACE(tag);
    // The comparison skips the 4-byte header of the item, as exportedItem returns the bare value.
    EXPECT_EQ(exportedItem(picture, kLensKey, tag), Bytes(i.begin() + 4, i.end()));
  }
  // The black level is the one value here that changes on the way: -35 / 10 is truncated to -3,
  // stored as 128 - 3 = 125, and comes back as -30.
  for (Bytes const &i : cameraItems()) {
    const int tag = i[0] << 8 | i[1];
    SCOPED_TRACE(tag);
    // The black level keeps whole tens only.
    const Bytes value = tag == 0x810F ? be16(static_cast<uint16_t>(-30)) : Bytes(i.begin() + 4, i.end());
    EXPECT_EQ(exportedItem(picture, kCameraKey, tag), value);
  }
}

TEST_F(Camera, ConvertedValues) {
  struct Case {
    const char *name;
    int tag;
    Bytes received;
    Bytes exported;  // empty: as received
  };
  // Stored units decide what survives. Gain is kept in hundreds, so -350 becomes -3 and returns as
  // -300. Shutter is kept in thirties: 1966049 / 30 is 65534, which returns as 1966020. Frame rate
  // is kept in hundredths, so 5994/100 and 60000/1001 both end as 60000/1001.
  const Case cases[] = {
      {"gain -300", 0x810A, be16(static_cast<uint16_t>(-300)), {}},
      {"gain -350 keeps whole hundreds", 0x810A, be16(static_cast<uint16_t>(-350)), be16(static_cast<uint16_t>(-300))},
      {"gain 12700", 0x810A, be16(12700), {}},
      {"30000/1001", 0x8106, rational(30000, 1001), {}},
      {"60000/1001", 0x8106, rational(60000, 1001), {}},
      {"24000/1001", 0x8106, rational(24000, 1001), {}},
      {"30/1 as 3000/100", 0x8106, rational(30, 1), rational(3000, 100)},
      {"25/1", 0x8106, rational(25, 1), {}},
      {"5994/100 as 60000/1001", 0x8106, rational(5994, 100), rational(60000, 1001)},
      {"shutter keeps multiples of 30", 0x8108, be32(1966049), be32(1966020)},
      {"sensing area 1", 0x8101, {1}, {}},
      {"sensing area 4", 0x8101, {4}, {}},
      {"white balance mode 0", 0x810D, {0}, {}},
      {"white balance mode 3", 0x810D, {3}, {}},
      {"fully automatic exposure", 0x8100, exposure(0x01), {}},
      {"shutter priority exposure", 0x8100, exposure(0x05), {}},
      {"family 1 gamma, variant 7F", 0x3210, makerGamma(1, 0x7F), {}},
      {"family 4 gamma, variant 0", 0x3210, makerGamma(4, 0), {}},
      {"family 6 gamma, variant 2", 0x3210, makerGamma(6, 2), {}},
      {"linear gamma, registry version ignored", 0x3210,
       {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D, 0x04, 0x01, 0x01, 0x01, 0x01, 0x06, 0x00, 0x00},
       {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x04, 0x01, 0x01, 0x01, 0x01, 0x06, 0x00, 0x00}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // An item that is already set keeps its first value, so without a new start a case would read
    // back the value of an earlier case with the same tag.
    ASSERT_EQ(rttcSiCamImpInitCameraInfo(&info), 0);
    ASSERT_EQ(importCamera(set(kCameraKey, {item(c.tag, c.received)})), 0);
    EXPECT_EQ(exportedItem(exportSet(block()), kCameraKey, c.tag), c.exported.empty() ? c.received : c.exported);
  }
  ASSERT_EQ(rttcSiCamImpInitCameraInfo(&info), 0);
  ASSERT_EQ(importCamera(set(kCameraKey, {item(0x810A, be16(static_cast<uint16_t>(-300)))})), 0);
  EXPECT_EQ(info.bim_form[24], 125);
  // Goes into the same info without a reset: a second camera set adds its item to those already
  // there.
  ASSERT_EQ(importCamera(set(kCameraKey, {item(0x8106, rational(30000, 1001))})), 0);
  EXPECT_EQ((info.bim_form[18] << 8) | info.bim_form[19], 2997);
  EXPECT_TRUE(g_debug.empty());
}

TEST_F(Camera, ValuesOutOfRangeLeaveTheItemAbsent) {
  struct Case {
    int tag;
    Bytes received;
    const char *debug;
  };
  // A refused value does not fail the import. Several limits follow from the storage: 328 frames a
  // second is 32800 hundredths and no longer fits below the 0x8000 that marks absence, 1966051
  // exceeds 65535 * 30, and an ND filter of 512 would equal its own absence pattern.
  const Case cases[] = {
      {0x8003, {2}, "*Imp MacroPos 1"},
      {0x8006, be16(0x8000), "*Imp OptExMag 1"},
      {0x810C, be16(0xFFFF), "*Imp EleExtMag 1"},
      {0x810E, be16(0x8001), "*Imp WB 1"},
      {0x8100, exposure(0x06), "*Imp AE 1"},
      {0x8101, {5}, "*Imp FSA Mode 2"},
      {0x8102, {6}, "*Imp Cc FWS 1"},
      {0x8103, be16(512), "*Imp DFWS 1"},
      {0x8106, rational(30, 0), "*Imp Frame Rate1"},
      {0x8106, rational(30, 1000), "*Imp Frame Rate1"},
      {0x8106, rational(328, 1), "*Imp Frame Rate1"},
      {0x8106, rational(0xFFFFFFFF, 1), "*Imp Frame Rate1"},
      {0x8108, be32(1966051), "*Imp SSA 1"},
      {0x810A, be16(12701), "*Imp CMGA 1"},
      {0x810A, be16(static_cast<uint16_t>(-12801)), "*Imp CMGA 1"},
      {0x810D, {4}, "*Imp AWB Mode 1"},
      {0x810F, be16(1271), "*Imp CM Blvl 1"},
      {0x3210, makerGamma(1, 4), "*Imp Capt Gamma1-1"},
      {0x3210, makerGamma(2, 9), "*Imp Capt Gamma1-2"},
      {0x3210, makerGamma(3, 0), "*Imp Capt Gamma1-3"},
      {0x3210, makerGamma(4, 16), "*Imp Capt Gamma1-4"},
      {0x3210, makerGamma(5, 5), "*Imp Capt Gamma1-5"},
      {0x3210, makerGamma(6, 3), "*Imp Capt Gamma1-6"},
      {0x3210, makerGamma(7, 1), "*Imp Capt Gamma1-8"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.debug);
    ASSERT_EQ(rttcSiCamImpInitCameraInfo(&info), 0);
    g_debug.clear();
    // Tags 0x80xx belong to the lens set; the rest, including the gamma's 0x3210, go into the
    // camera set.
    const bool lens = c.tag >= 0x8000 && c.tag < 0x8100;
    const Bytes s = set(lens ? kLensKey : kCameraKey, {item(c.tag, c.received)});
    ASSERT_EQ(lens ? importLens(s) : importCamera(s), 0);
    EXPECT_EQ(block(), kDefault);
    // Requires exactly one message, so a value that is reported twice fails as well.
    EXPECT_EQ(g_debug, std::vector<std::string>{c.debug});
  }
}

TEST_F(Camera, BlockValuesTheExportSkips) {
  struct Case {
    std::size_t byte;
    uint8_t value;
    int tag;
    const char *debug;
  };
  // These blocks are made by hand, since the importer would not store such codes. A null debug
  // text means that the case is reported through the error hook instead.
  const Case cases[] = {
      {0, 0x05, 0x8100, "*Exp AE 1"},
      {8, 0x05, 0x8101, "*Exp FSA Mode 1"},
      {15, 0x06, 0x8102, "*Exp CcFWS 1"},
      {32, 0x00, 0x3210, "*Exp Capt Gamma2"},   // family 3 without variant
      {32, 0x1F, 0x3210, "*Exp Capt Gamma2"},   // family 2, variant 15
      {32, 0x60, 0x3210, nullptr},              // no such code: an error line
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.byte * 256 + c.value);
    g_debug.clear();
    g_errors = 0;
    Bytes b = kDefault;
    b[c.byte] = c.value;
    const Bytes picture = exportSet(b);
    // The bad item is left out while both elements stay, so the size equals that of the default
    // block.
    EXPECT_EQ(picture.size(), 66u);
    EXPECT_TRUE(exportedItem(picture, kCameraKey, c.tag).empty());
    EXPECT_EQ(g_debug, c.debug ? std::vector<std::string>{c.debug} : std::vector<std::string>{});
    EXPECT_EQ(g_errors, c.debug ? 0 : 1);
  }
}

TEST_F(Camera, ExportLeavesRoomForTheFillItem) {
  ASSERT_EQ(importLens(set(kLensKey, lensItems())), 0);
  ASSERT_EQ(importCamera(set(kCameraKey, cameraItems())), 0);
  struct Case {
    uint32_t used;
    std::size_t length;  // 200 whole, 72 without the camera element, 20 without either
    const char *debug;
  };
  // The gap after the set must be zero or large enough for a fill item. Starting at 292, 200 bytes
  // leave 20, enough for a 16-byte key and a 4-byte length; starting at 300 they leave 12 and at
  // 311 just 1, so the camera element is dropped.
  const Case cases[] = {
      {292, 200, nullptr},  // ends at byte 492
      {300, 72, "512 over 2 in ExpMakePictureMetaData"},
      {311, 72, "512 over 2 in ExpMakePictureMetaData"},
      {312, 200, nullptr},  // ends exactly at byte 512
      {313, 72, "512 over 1 in ExpMakePictureMetaData"},
      {480, 20, "512 over 1 in ExpMakePictureMetaData"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.used);
    g_debug.clear();
    const Bytes picture = exportSet(block(), c.used);
    // Asserted, because the following lines index into the set.
    ASSERT_EQ(picture.size(), c.length);
    EXPECT_EQ(picture[15], c.debug ? 0x01 : 0x02);
    // The outer length has to describe what was really written: 180 for the whole set, 52 with the
    // lens element alone and 0 with neither.
    EXPECT_EQ(picture[18] << 8 | picture[19], static_cast<int>(c.length - 20));
    EXPECT_EQ(g_debug, c.debug ? std::vector<std::string>{c.debug} : std::vector<std::string>{});
  }
}

TEST_F(Camera, PictureMetadataSetWithRepeatsAndOtherElements) {
  const Bytes firstLens = set(kLensKey, {item(0x8000, be16(0x1111))});
  const Bytes secondLens = set(kLensKey, {item(0x8000, be16(0x2222))});
  const Bytes other = {0x83, 0x00, 0x02, 0xAB, 0xCD};
  // Two lens elements of 3 + 26 bytes with a 5-byte element of another tag between them, 63 bytes
  // in all. The importer has to step over the foreign one to reach the second lens set.
  Bytes value = cat({{0x88}, be16(static_cast<int>(firstLens.size())), firstLens, other, {0x88},
                     be16(static_cast<int>(secondLens.size())), secondLens});
  Bytes buf(512, 0);
  const Bytes picture = cat({kPictureKey, {0x83, 0x00}, be16(static_cast<int>(value.size())), value});
  // Starting at 40 shows that reading begins at the given position and not at the start of the
  // buffer.
  std::copy(picture.begin(), picture.end(), buf.begin() + 40);

  uint32_t pos = 40;
  int32_t warn = 0;
  ASSERT_EQ(rttcSiCamImpPictureMetadataSet(1, 2, buf.data(), &info, &pos, &warn), 0);
  EXPECT_EQ(pos, 40 + picture.size());
  EXPECT_EQ(warn, 2);
  EXPECT_EQ(info.lens_set_count, 2u);
  EXPECT_EQ(info.camera_data_count, 1u);
  // Counts both iris items, although just the first one reaches the block.
  EXPECT_EQ(info.item_count[0], 2u);
  EXPECT_EQ(info.bim_form[3], 0x11);  // the first value stays
  // The foreign element is counted too: 77 + 2 * 29 + 5 = 140.
  EXPECT_EQ(info.size, 77u + 2 * (firstLens.size() + 3) + other.size());

  // One set, one item each: no warning.
  ASSERT_EQ(rttcSiCamImpInitCameraInfo(&info), 0);
  value = cat({{0x88}, be16(static_cast<int>(firstLens.size())), firstLens});
  const Bytes single = cat({kPictureKey, {0x83, 0x00}, be16(static_cast<int>(value.size())), value});
  // These 49 bytes cover the start of the earlier set at 40. What is left of it lies beyond the
  // new set's length and must not be read.
  std::copy(single.begin(), single.end(), buf.begin());
  pos = 0;
  warn = 0;
  ASSERT_EQ(rttcSiCamImpPictureMetadataSet(1, 2, buf.data(), &info, &pos, &warn), 0);
  EXPECT_EQ(warn, 0);
  EXPECT_EQ(info.camera_data_count, 1u);
}

TEST_F(Camera, CapacityRefusesWholeSets) {
  // 77 + 19 + 4 + 429 leaves the budget of 512 behind; the size stays, so later sets fail too.
  const Bytes big = set(kCameraKey, {item(0x7000, Bytes(420, 0)), item(0x810D, {1})});
  EXPECT_EQ(importCamera(big), -1);
  EXPECT_EQ(block(), kDefault);
  // This small set would fit by itself; it fails because the bytes of the refused one remain
  // counted.
  EXPECT_EQ(importLens(set(kLensKey, {item(0x8003, {1})})), -1);
  EXPECT_EQ(block(), kDefault);
  EXPECT_EQ(info.lens_set_count + info.camera_set_count, 0u);
}

TEST_F(Camera, MalformedSetsAreRefusedWithinTheirBytes) {
  const Bytes good = set(kLensKey, {item(0x8003, {1}), item(0x8000, be16(7))});
  Bytes longSet = good;
  longSet[19] += 1;  // the set runs one byte past the element
  Bytes longItem = good;
  longItem[20 + 5 + 3] = 3;  // the iris item, after the macro item, claims 3 bytes
  // Five length bytes holding 2^32 + 5. Cut to 32 bits that would be 5, exactly the size of the
  // macro item, and the set would pass as valid.
  Bytes wideBER = cat({kLensKey, {0x85, 0x01, 0x00, 0x00, 0x00, 0x05}, item(0x8003, {1})});
  // Adding the 20 header bytes to this length wraps to 19 in 32-bit arithmetic, so a bound check
  // on such a sum would let it through.
  Bytes hugeBER = cat({kLensKey, {0x84, 0xFF, 0xFF, 0xFF, 0xFF}});
  Bytes zeroBER = cat({kLensKey, {0x88, 0, 0, 0, 0, 0, 0, 0, 5}, item(0x8003, {1})});
  struct Case {
    const char *name;
    Bytes bytes;
    int32_t result;
    uint8_t macro;  // B[9] afterwards
  };
  // Bounds of the set are checked before its items are read, so a wrong set length leaves macro at
  // 0x02. A wrong item length is noticed only when its turn comes, and by then the macro item
  // before it has been stored.
  const Case cases[] = {
      {"whole", good, 0, 0x01},
      {"set longer than its element", longSet, -1, 0x02},
      {"item running past its set keeps what came before", longItem, -1, 0x01},
      {"length wider than 32 bits", wideBER, -1, 0x02},
      {"length of 2^32-1", hugeBER, -1, 0x02},
      {"eight length bytes, four significant", zeroBER, 0, 0x01},
      {"key only", Bytes(kLensKey), -1, 0x02},
      {"cut inside the length", Bytes(good.begin(), good.begin() + 18), -1, 0x02},
      {"cut inside an item", Bytes(good.begin(), good.end() - 1), -1, 0x02},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(rttcSiCamImpInitCameraInfo(&info), 0);
    EXPECT_EQ(importLens(c.bytes), c.result);
    EXPECT_EQ(info.bim_form[9], c.macro);
  }
  ASSERT_EQ(rttcSiCamImpInitCameraInfo(&info), 0);
  EXPECT_EQ(rttcSiCamImpSetKeyLensUnitMetaData(&info, nullptr, 40, 0), -1);
  // The null info has to be refused before the bytes are touched, as 40 is more than the 31 that
  // good holds.
  EXPECT_EQ(rttcSiCamImpSetKeyLensUnitMetaData(nullptr, good.data(), 40, 0), -1);
  // Items of another id are refused by their own importer and exporter.
  const Bytes macro = item(0x8003, {1});
  EXPECT_EQ(rttcSiCamImpLTagMacroSetting(&info, macro.data(), 3), -1);
  _RttcSiCamExpInfo state = {};
  uint8_t out[32];
  const uint8_t tag[2] = {0x80, 0x03};
  EXPECT_EQ(rttcSiCamExpLTagMacroSetting(&state, tag, out, 0), -1);
  // An item of the wrong size.
  const Bytes wide = item(0x8003, {1, 0});
  // Item number 2 is the macro's own, so here the refusal comes from the 2-byte value and not from
  // the number.
  EXPECT_EQ(rttcSiCamImpLTagMacroSetting(&info, wide.data(), 2), -1);
}

TEST_F(Camera, PictureMetadataSetsBeyondTheSystemItem) {
  const Bytes lens = set(kLensKey, {item(0x8003, {1})});
  struct Case {
    const char *name;
    uint32_t pos;
    Bytes bytes;  // written at pos
  };
  const Bytes element = cat({{0x88}, be16(static_cast<int>(lens.size())), lens});
  // The first case ends at 480 + 20 + 32 = 532, past the 512 bytes. The second has room for its
  // key but none for a length. The last announces 2 bytes, one less than an element header needs.
  const Case cases[] = {
      {"set past byte 512", 480, cat({kPictureKey, {0x83, 0x00, 0x00, 0x20}})},
      {"key at the end", 496, kPictureKey},
      {"position past the item", 600, {}},
      {"length of 2^32-1", 0, cat({kPictureKey, {0x84, 0xFF, 0xFF, 0xFF, 0xFF}})},
      {"element longer than its set", 0,
       cat({kPictureKey, {0x83, 0x00}, be16(static_cast<int>(element.size() - 1)), element})},
      {"element header cut", 0, cat({kPictureKey, {0x83, 0x00, 0x00, 0x02}, {0x88, 0x00}})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes buf(512, 0);
    // Stops at both the end of the case and the end of the buffer; the position of 600 lies
    // outside, so that case writes nothing.
    for (std::size_t i = 0; i < c.bytes.size() && c.pos + i < buf.size(); ++i) buf[c.pos + i] = c.bytes[i];
    uint32_t pos = c.pos;
    int32_t warn = 0;
    ASSERT_EQ(rttcSiCamImpInitCameraInfo(&info), 0);
    EXPECT_EQ(rttcSiCamImpPictureMetadataSet(0, 0, buf.data(), &info, &pos, &warn), -1);
    EXPECT_EQ(block(), kDefault);
  }
}
