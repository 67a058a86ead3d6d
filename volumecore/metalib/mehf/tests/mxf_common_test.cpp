// MXF coding helpers: BER lengths, alignment, timestamps, severity, product registration and the
// codec and real-time metadata groups.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "mehf/mxf_common.h"
#include "metalib_testing/MetaTestEnvironment.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The first byte either is the length, up to 127, or gives the number of length bytes after it.
// The reported size includes that first byte, so 83 00 FE 00 has size 4 and value 65024.
TEST(MxfCommonBer, DecodesShortLongAndRefusesWiderThan32Bits) {
  struct Case {
    Bytes field;
    int32_t result;
    int32_t size;
    uint32_t value;
  };
  // Leading zero bytes do not count against the 32-bit limit: seven length bytes holding 0x5796
  // decode, while eight holding 2^32 are refused. 0x80 has no length bytes and is taken as length
  // zero.
  const Case cases[] = {
      {{0x83, 0x00, 0xFE, 0x00}, 0, 4, 65024},
      {{0x80}, 0, 1, 0},
      {{0x7F}, 0, 1, 127},
      {{0x87, 0x00, 0x00, 0x00, 0x00, 0x00, 0x57, 0x96}, 0, 8, 0x5796},
      {{0x88, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, -1, 0, 0},
  };
  for (const Case &c : cases) {
    int32_t size = 0;
    uint32_t value = 0;
    EXPECT_EQ(mxfDecBER(c.field.data(), &size, &value), c.result);
    // Size and value are compared only after a success, so nothing is laid down about them when
    // decoding fails.
    if (c.result != 0) continue;
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(value, c.value);
  }
  int32_t size = 0;
  uint32_t value = 0;
  EXPECT_EQ(mxfDecBER(nullptr, &size, &value), -1);
}

TEST(MxfCommonBer, EncodesEachFieldSize) {
  struct Case {
    int32_t n;
    uint32_t value;
    int32_t result;
    Bytes bytes;
  };
  // n is the size of the whole field, including its first byte. One byte can hold 100 but not 200,
  // where the short form ends at 127. With n = 9 the value is padded with zeros, and n = 128 would
  // need a first byte of 0xFF.
  const Case cases[] = {
      {4, 65024, 0, {0x83, 0x00, 0xFE, 0x00}},
      {1, 100, 0, {100}},
      {1, 200, -1, {}},
      {9, 1, 0, {0x88, 0, 0, 0, 0, 0, 0, 0, 0x01}},
      {0, 1, -1, {}},
      {128, 1, -1, {}},
  };
  for (const Case &c : cases) {
    // The buffer is 16 bytes long, so the size of 128 has to be refused before anything is
    // written.
    Bytes out(16, 0xEE);
    EXPECT_EQ(mxfEncBER(out.data(), c.n, c.value), c.result) << c.n << " " << c.value;
    if (c.result == 0) {
      EXPECT_EQ(Bytes(out.begin(), out.begin() + c.n), c.bytes);
    }
  }
}

TEST(MxfCommonBer, ValuePositionFollowsTheLengthField) {
  Bytes klv(16, 0x06);
  klv.insert(klv.end(), {0x83, 0x00, 0x01, 0x00});
  _MetaArea value{nullptr, 0};
  // The length is the return value and the address of the value goes into the area: 16 key bytes
  // and 4 length bytes put it at offset 20.
  EXPECT_EQ(mxfGetKLValuePos(klv.data(), &value), 256);
  EXPECT_EQ(value.adrs, klv.data() + 20);
}

TEST(MxfCommonAlign, RoundsUpAndCountsTheRest) {
  EXPECT_EQ(mxfIsAlign512Mod(512), 0u);
  // The Mod functions return the bytes still needed to reach the next boundary, not the remainder:
  // 513 needs 511 more to reach 1024. The others return the rounded size itself.
  EXPECT_EQ(mxfIsAlign512Mod(513), 511u);
  EXPECT_EQ(mxfIsAlign64k(0), 0u);
  EXPECT_EQ(mxfIsAlign64k(65537), 131072u);
  EXPECT_EQ(mxfIsAlign512k(1), 524288u);
  EXPECT_EQ(mxfIsAlign64kMod(65535), 1u);
  EXPECT_EQ(mxfIsAlign512kMod(524288), 0u);
}

TEST(MxfCommonDate, WritesPlainAndReversedTimestamps) {
  struct tm time {};
  // struct tm counts years from 1900 and months from 0, so 109 and 2 stand for March 2009, and the
  // output carries 0x07D9 and 3.
  time.tm_year = 109;
  time.tm_mon = 2;
  time.tm_mday = 1;
  time.tm_hour = 12;
  time.tm_min = 34;
  time.tm_sec = 56;
  uint8_t out[8];
  ASSERT_EQ(mxfConvStmDateToMxfDate(&time, out), 0);
  EXPECT_EQ(Bytes(out, out + 8), (Bytes{0x07, 0xD9, 0x03, 0x01, 0x0C, 0x22, 0x38, 0x00}));
  ASSERT_EQ(mxfConvStmDateToMxfDateRev(&time, out), 0);
  // This is more than the plain form backwards: the year is split in decimal, 9 and then 20, where
  // the plain form has the two bytes of 0x07D9.
  EXPECT_EQ(Bytes(out, out + 8), (Bytes{0x00, 56, 34, 12, 1, 3, 9, 20}));
  EXPECT_EQ(mxfConvStmDateToMxfDate(nullptr, out), -1);
  EXPECT_EQ(mxfConvStmDateToMxfDateRev(&time, nullptr), -1);
}

TEST(MxfCommonSeverity, ClassifiesWarningsAndErrors) {
  struct Case {
    int32_t result;
    int32_t severity;
  };
  // 0 is no error, 1 a warning and 2 an error. Warnings are single codes among errors, such as
  // -40002 next to -40003, so the cases sit on both sides of several of them; -1, outside the
  // -40000 codes, counts as an error.
  const Case cases[] = {{0, 0},      {-40001, 1}, {-40002, 1}, {-40003, 2}, {-40011, 1}, {-40020, 2},
                        {-40021, 1}, {-40044, 1}, {-40045, 2}, {-40100, 1}, {-40101, 2}, {-40203, 2},
                        {-1, 2}};
  for (const Case &c : cases) EXPECT_EQ(mxfCommonIsResultError(c.result), c.severity) << c.result;
}

TEST(MxfCommonProduct, StartsUnregisteredThenKeepsTheRegistration) {
  metalib_testing::installHooks();
  // Starting at -5 shows that the failing call still fills its outputs with the values for an
  // unregistered product.
  int32_t type = -5, uid = -5;
  uint8_t name[8], version[8];
  // The registration is process-wide: this test is the only one that registers.
  ASSERT_EQ(mxfCommonPlatGetProduct(&type, &uid, name, version), -1);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(uid, 0xFFFF);
  EXPECT_EQ(Bytes(name, name + 8), Bytes(8, 0xFF));
  EXPECT_EQ(Bytes(version, version + 8), Bytes(8, 0xFF));

  const int32_t set_type = 1, set_uid = 0x0305;
  const uint8_t set_name[8] = {0, 'O', 0, 'p', 0, 't', 0, ' '};
  const uint8_t set_version[8] = {0, '2', 0, '.', 0, '0', 0, '0'};
  ASSERT_EQ(mxfCommonPlatSetProduct(&set_type, &set_uid, set_name, set_version), 0);
  ASSERT_EQ(mxfCommonPlatGetProduct(&type, &uid, name, version), 0);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(uid, 0x0305);
  EXPECT_EQ(0, std::memcmp(name, set_name, 8));
  EXPECT_EQ(0, std::memcmp(version, set_version, 8));

  metalib_testing::removeHooks();
  // Without the hooks the answer is -2 even though a product is registered, which sets this
  // failure apart from the -1 for no registration.
  EXPECT_EQ(mxfCommonPlatGetProduct(&type, &uid, name, version), -2);
  // Puts the hooks back for tests that run later in the same process.
  metalib_testing::installHooks();
}

TEST(MxfCommonGroups, CodecGroupsFollowTheTable) {
  struct Case {
    int32_t codec;
    int32_t is_video, grp, c422, mpeghd;
  };
  // Each column has its own rule: 69 and 70 belong to group 3 but do not count as video. Codecs
  // without a group get -1 there and still return 1 in the last two columns.
  const Case cases[] = {
      {3, 2, 1, 1, 1},   {5, 2, 1, 1, 1},   {6, 1, 0, 1, 1},  {8, 1, 0, 1, 1},  {9, 3, 2, 1, 2},
      {16, 3, 2, 1, 2},  {17, 3, 2, 2, 2},  {23, 3, 2, 2, 2}, {24, 3, 2, 1, 2}, {27, 3, 2, 1, 2},
      {28, 3, 2, 1, 1},  {29, 3, 2, 2, 1},  {33, 3, 2, 2, 1}, {68, 3, 2, 2, 1}, {69, 0, 3, 1, 1},
      {70, 0, 3, 1, 1},  {4, 0, -1, 1, 1},  {30, 0, -1, 1, 1}, {2, 0, -1, 1, 1}, {71, 0, -1, 1, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(mxfComIsVideoCodec(c.codec), c.is_video) << c.codec;
    EXPECT_EQ(mxfGetVCGrp(c.codec), c.grp) << c.codec;
    EXPECT_EQ(mxfGetVC422(c.codec), c.c422) << c.codec;
    EXPECT_EQ(mxfGetVCMPEGHD(c.codec), c.mpeghd) << c.codec;
  }
}

TEST(MxfCommonGroups, AncKindsAndTheirUnits) {
  // Indexed by kind - 3. Kinds 3 to 13 rise from 1 to 11 units, 14 has none and is the one kind in
  // the range that is not accepted, and 15 and 16 repeat the counts of 7 and 13.
  const int32_t units[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 5, 11};  // kinds 3 to 16
  for (int32_t kind = 3; kind <= 16; ++kind) {
    EXPECT_EQ(mxfComCntRtAnc512(kind), units[kind - 3]) << kind;
    EXPECT_EQ(mxfComIsRtAnc(kind), kind == 14 ? 0 : 1) << kind;
  }
  for (int32_t kind : {0, 1, 2, 17}) {
    EXPECT_EQ(mxfComIsRtAnc(kind), 0);
    EXPECT_EQ(mxfComCntRtAnc512(kind), 0);
  }
}

}  // namespace
