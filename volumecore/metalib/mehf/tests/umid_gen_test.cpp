// UMID generation with the clock and zone injected through the instance.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <OSKOCOREAPI/OSKOMXFUtil.h>

#include "mehf/umid_gen.h"
#include "metalib/meta_platform.h"
#include "metalib_testing/MetaTestEnvironment.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies a span of a UMID into a vector, so that EXPECT_EQ compares by value and prints the bytes.
// The caller keeps from + count within the buffer, as nothing here checks it.
Bytes slice(const uint8_t *data, size_t from, size_t count) { return Bytes(data + from, data + from + count); }

// Counts the error lines logged since SetUp. The node and fresh UMID tests expect 0, so a fallback
// that succeeds but logs an error still fails them.
int errLines = 0;
int errHook(const char *, unsigned long, unsigned long, unsigned long, const char *, int) {
  ++errLines;
  return 0;
}
int dbgHook(const char *, unsigned long, unsigned long, unsigned long, unsigned long, unsigned long, const char *,
            int) {
  return 0;
}

// SetUp installs the hooks first and then puts this file's counting and silent log functions in
// place, zeroes the error count and seeds the generator. Each test so starts from the same random
// state whatever ran before it, and a test that needs another state calls seed() again itself.
class Umid : public ::testing::Test {
 protected:
  void SetUp() override {
    metalib_testing::installHooks();
    metacSetErrLogWriteFunc(errHook);
    metacSetDbgLogWriteFunc(dbgHook);
    errLines = 0;
    seed(0, 0, 0);
  }
  void TearDown() override {
    metacSetErrLogWriteFunc(nullptr);
    metacSetDbgLogWriteFunc(nullptr);
  }

  // The random generators take their start from this time of day alone. 0:00:00 leaves them in the
  // zero state, for which the derivations take 1, while 0:00:01 gives non-zero states. The date
  // and zone of an instance do not come from here.
  static void seed(int hour, int minute, int second) {
    UmidSeed s{};
    s.time.hour = hour;
    s.time.min = minute;
    s.time.sec = second;
    umidGenInit(&s);
  }

  // An instance started at a local date and time under a zone code, as the clip writer makes it.
  static UmidInfo instance(_MetaFps fps, int tz, int year, int month, int day, int hour, int minute, int second,
                           int frame = 0) {
    // The order matters: umidGenCaseInit derives the UTC day, snap clock and frame of the day from
    // the rate, zone and local time, so these fields must be set before it runs. The month counts
    // from 0 and the year from 1900, as in struct tm, so January 2000 is stored as 0 and 100.
    UmidInfo info{};
    (void)umidNewInfoSetParam(&info, fps, 2, 0, 0, 1, 0);
    info.fps = fps;
    info.tz_code = tz;
    info.local_time = {second, minute, hour, day, month - 1, year - 1900, frame};
    umidGenCaseInit(&info);
    return info;
  }
};

// The ten label bytes that the UMIDs here have in common. Byte 10, the material type, and byte 11,
// the number generation methods, vary and are compared on their own.
constexpr uint8_t kLabel[10] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01};
const Bytes kNoNode = {0x00, 0x00, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0x00};
// The node part of every material number: the machine's EUI-64.
const Bytes kNode = OSKOCORE::GetEUI64Address();

// A full 64-byte UMID from case 5. Bytes 16-19 hold the snap clock, low byte first, at 49,700
// counts a second: 12:34:56 is 45,296 s, giving 2,251,211,200 or 0x862EC1C0. Bytes 20-22 hold the
// Modified Julian Date in BCD, low digits first, so 51544 reads 44 15 05.
TEST_F(Umid, ExtendedUmidCarriesClockDayZoneAndWhen) {
  struct Row {
    const char *name;
    _MetaFps fps;
    int tz, year, month, day, hour, minute, second;
    // when_time is the frame of the day shifted left by six bits with the rate code below it, low
    // byte first. 10:00:00 at 25 frames is 900,000, and 900,000 * 64 + 4 is 0x036EE804, stored as
    // 04 E8 6E 03.
    Bytes snap, day_bcd, when_time;
  };
  const Row rows[] = {
      {"1 January 2000 12:34:56 UTC", META_FPS_25_P, 0, 2000, 1, 1, 12, 34, 56, {0xC0, 0xC1, 0x2E, 0x86},
       {0x44, 0x15, 0x05}, {0x04, 0xDC, 0x51, 0x04}},  // frame 1,132,400 << 6 | 4
      {"frame 900,000 at 25 fps", META_FPS_50_I, 0, 2000, 1, 1, 10, 0, 0, {0x80, 0x06, 0xA5, 0x6A},
       {0x44, 0x15, 0x05}, {0x04, 0xE8, 0x6E, 0x03}},
      {"17 November 1858", META_FPS_25_P, 0, 1858, 11, 17, 0, 0, 1, {0x24, 0xC2, 0x00, 0x00}, {0x00, 0x00, 0x00},
       {0x44, 0x06, 0x00, 0x00}},
      {"rate 8 takes the fallback rate code 7", META_FPS_29_97_P, 0, 2000, 1, 1, 0, 0, 1, {0x24, 0xC2, 0x00, 0x00},
       {0x44, 0x15, 0x05}, {0x47, 0x07, 0x00, 0x00}},  // 30 / 1.001 = 29
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    seed(1, 2, 3);
    UmidInfo info = instance(row.fps, row.tz, row.year, row.month, row.day, row.hour, row.minute, row.second);
    std::memcpy(info.who, "who-is-owner", 12);
    UmidExtend umid;
    // A non-zero fill makes the zero bytes expected at 40-51 prove that the generator wrote them.
    std::memset(umid, 0xEE, sizeof umid);
    EXPECT_EQ(umidGenCase5(&info, umid), UMID_CASE_BASIC | UMID_CASE_SOURCE_PACK);
    EXPECT_EQ(slice(umid, 0, 10), Bytes(kLabel, kLabel + 10));
    EXPECT_EQ(slice(umid, 10, 6), (Bytes{0x0D, 0x43, 0x33, 0x00, 0x00, 0x00}));
    EXPECT_EQ(slice(umid, 16, 4), row.snap);
    EXPECT_EQ(slice(umid, 20, 3), row.day_bcd);
    // Bit 7 is set over the zone code, so code 0 reads 0x80 here and again at byte 39, after the
    // second copy of the day.
    EXPECT_EQ(umid[23], 0x80);
    EXPECT_EQ(slice(umid, 24, 8), kNode);
    EXPECT_EQ(slice(umid, 32, 4), row.when_time);
    EXPECT_EQ(slice(umid, 36, 4), (Bytes{row.day_bcd[0], row.day_bcd[1], row.day_bcd[2], 0x80}));
    EXPECT_EQ(slice(umid, 40, 12), Bytes(12, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(umid + 52), 12), "who-is-owner");
    // The instance keeps a copy of the whole UMID it made last.
    EXPECT_EQ(std::memcmp(info.last_umid, umid, 64), 0);
  }
}

TEST_F(Umid, ZoneCodeMovesTheDayAndClock) {
  // Local 08:00 at 36 quarter hours east is 23:00 UTC of the day before.
  UmidInfo info = instance(META_FPS_25_P, 0x17, 2000, 1, 2, 8, 0, 0);
  // The local date is 2 January, but the day is that of 1 January, 51544, as nine hours east puts
  // UTC before midnight. The snap clock and the frame count both start from 23:00 UTC, not from
  // the local 08:00.
  EXPECT_EQ(info.mjd, 51544u);
  EXPECT_EQ(info.snap_clock, 23u * 178920000u);
  EXPECT_EQ(info.frame_of_day, 23u * 3600u * 25u);
  UmidExtend umid{};
  umidGenCase5(&info, umid);
  EXPECT_EQ(umid[23], 0x97);
  EXPECT_EQ(slice(umid, 20, 3), (Bytes{0x44, 0x15, 0x05}));

  // The fields run frame, second, minute, hour, so this is 08:00:06 and frame 5. The result is the
  // day to add to the local date: -1 for the day before, 1 for the day after. Seconds and frames
  // pass through, since a zone shifts by quarter hours.
  const UmidTime local = {5, 6, 0, 8};
  UmidTime utc{};
  EXPECT_EQ(umidConvLtcToUtc(&local, &utc, 0x17), -1);
  EXPECT_EQ(utc.hour, 23);
  EXPECT_EQ(utc.min, 0);
  EXPECT_EQ(utc.sec, 6);
  EXPECT_EQ(utc.frame, 5);
  const UmidTime late = {0, 0, 30, 23};
  EXPECT_EQ(umidConvLtcToUtc(&late, &utc, 0x09), 1);  // 36 quarter hours west
  EXPECT_EQ(utc.hour, 8);
  EXPECT_EQ(utc.min, 30);
}

// The step is applied before the time is written: frame 2,159,999, the last of the day at 25
// frames, becomes 2,160,000, which wraps to 0 and carries one into the day. The UMID therefore
// shows frame 0 of day 51545 and not the time the instance was started at.
TEST_F(Umid, StepsCrossMidnightIntoTheNextDay) {
  UmidInfo info = instance(META_FPS_25_P, 0, 2000, 1, 1, 23, 59, 59, 24);
  info.step = 1;
  UmidExtend umid{};
  umidGenCase5(&info, umid);
  EXPECT_EQ(info.frame_of_day, 0u);
  EXPECT_EQ(info.mjd, 51545u);
  EXPECT_EQ(slice(umid, 32, 8), (Bytes{0x04, 0x00, 0x00, 0x00, 0x45, 0x15, 0x05, 0x80}));
}

// One second has room for 49,700 material numbers, as each takes one count of the snap clock. A
// further one would be the first number of the next second, so the generator refuses it instead of
// risking a duplicate.
TEST_F(Umid, MaterialNumbersOfOneSnapClockCountUpThenRunOut) {
  UmidInfo info = instance(META_FPS_25_P, 0, 2000, 1, 1, 12, 34, 56);
  UmidExtend first{};
  UmidExtend second{};
  ASSERT_EQ(umidGenCase3(&info, first), UMID_CASE_BASIC);
  ASSERT_EQ(umidGenCase3(&info, second), UMID_CASE_BASIC);
  EXPECT_EQ(slice(first, 16, 4), (Bytes{0xC0, 0xC1, 0x2E, 0x86}));
  EXPECT_EQ(slice(second, 16, 4), (Bytes{0xC1, 0xC1, 0x2E, 0x86}));
  EXPECT_EQ(slice(first, 20, 12), slice(second, 20, 12));

  UmidExtend umid{};
  // Two numbers are already made, so the loop brings the total to 49,700. The last one is
  // 0x862EC1C0 + 49,699 = 0x862F83E3.
  for (int made = 2; made < 49700; ++made) ASSERT_EQ(umidGenCase3(&info, umid), UMID_CASE_BASIC) << made;
  EXPECT_EQ(slice(umid, 16, 4), (Bytes{0xE3, 0x83, 0x2F, 0x86}));  // + 49,699
  // The two cases fail differently once the numbers have run out. Case 3 returns 0 and clears the
  // 32 bytes; case 5 still writes its source pack, reports that part alone and leaves bytes 16-31
  // as they were. A caller must look at the result bits before using the material number.
  std::memset(umid, 0x5A, sizeof umid);
  EXPECT_EQ(umidGenCase3(&info, umid), 0);  // the 49,701st
  EXPECT_EQ(slice(umid, 0, 32), Bytes(32, 0));
  std::memset(umid, 0x5A, sizeof umid);
  EXPECT_EQ(umidGenCase5(&info, umid), UMID_CASE_SOURCE_PACK);
  EXPECT_EQ(slice(umid, 16, 16), Bytes(16, 0x5A));
}

// Two instances used in turn each continue the count of their own second: no material number twice.
TEST_F(Umid, InstancesUsedInTurnNeverRepeat) {
  // An instance of the present local time, moved back by whole seconds.
  const auto presentLess = [](int seconds) {
    UmidLocalTime local{};
    UmidZone zone{};
    umidGenGetLocaltimeAndTimezone(&local, &zone);
    struct tm t {};
    // The seconds can go negative here: 0 less 1 is -1, which timegm turns into second 59 of the
    // minute before, carrying through hour, day, month and year as needed. It applies no zone or
    // daylight saving rule, so the fields stay local time.
    t.tm_sec = local.sec - seconds;
    t.tm_min = local.min;
    t.tm_hour = local.hour;
    t.tm_mday = local.mday;
    t.tm_mon = local.mon;
    t.tm_year = local.year;
    (void)timegm(&t);  // normalises the fields only
    UmidInfo info{};
    (void)umidNewInfoSetParam(&info, META_FPS_25_P, 2, 0, 0, 1, 0);
    info.fps = META_FPS_25_P;
    info.tz_code = zone.code;
    info.local_time = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, 0};
    umidGenCaseInit(&info);
    return info;
  };
  struct Row {
    const char *name;
    UmidInfo first, second;
    bool exact;  // a time handed in: the values are the snap clocks counted on
  };
  const Row rows[] = {
      {"handed-in clocks 10:00:00 and 10:00:01", instance(META_FPS_25_P, 0, 2000, 1, 1, 10, 0, 0),
       instance(META_FPS_25_P, 0, 2000, 1, 1, 10, 0, 1), true},
      {"present time, one second apart", presentLess(1), presentLess(0), false},
  };
  // Each row is copied because generating changes the instances. The clocks lie 49,700 counts
  // apart and five numbers are taken from each, so the two runs cannot meet unless the count of
  // one instance is lost when the other is used.
  for (Row row : rows) {
    SCOPED_TRACE(row.name);
    seed(0, 0, 0);
    std::vector<Bytes> made;
    for (int round = 0; round < 5; ++round) {
      for (UmidInfo *info : {&row.first, &row.second}) {
        UmidExtend umid{};
        ASSERT_EQ(umidGenCase3(info, umid), UMID_CASE_BASIC);
        made.push_back(slice(umid, 0, 32));
        const uint32_t snap = umid[16] | umid[17] << 8 | umid[18] << 16 | static_cast<uint32_t>(umid[19]) << 24;
        if (row.exact) {
          EXPECT_EQ(snap, info->snap_clock + static_cast<uint32_t>(round));
        }
      }
    }
    // The comparison takes in each pair of the ten UMIDs, not just neighbours, because a count
    // that restarts would repeat a value from an earlier round.
    for (size_t i = 0; i < made.size(); ++i) {
      for (size_t j = i + 1; j < made.size(); ++j) EXPECT_NE(made[i], made[j]) << i << " and " << j;
    }
  }
}

// A caller's UMID with a given type, methods byte, length byte and instance.
std::array<uint8_t, 64> callerUmid(uint8_t type, uint8_t methods, uint8_t length, Bytes instance) {
  std::array<uint8_t, 64> umid{};
  std::memcpy(umid.data(), kLabel, 10);
  umid[10] = type;
  umid[11] = methods;
  umid[12] = length;
  std::memcpy(umid.data() + 13, instance.data(), 3);
  // Every byte from 16 on holds its own index, so a byte that was moved or overwritten shows at
  // once, and bytes 32-39 left alone read 32 to 39.
  for (int i = 16; i < 64; ++i) umid[i] = static_cast<uint8_t>(i);
  return umid;
}

TEST_F(Umid, CallerUmidKeepsOrRenewsItsInstance) {
  seed(0, 0, 1);  // non-zero random states
  // In result, 2 comes with each row, 4 is added when a source pack was made and 8 when the UMID
  // came in with the extended length 0x33. An incoming length of 0x20 is neither basic nor
  // extended, so that row gets the 2 alone and its bytes 32-39 stay.
  struct Row {
    const char *name;
    UmidMode mode;
    uint8_t type, methods, length;
    Bytes instance;
    int32_t result;
    uint8_t methods_after;
    Bytes when_after;  // bytes 32-39; empty: a fresh source pack
  };
  const Bytes untouched = {32, 33, 34, 35, 36, 37, 38, 39};
  const Row rows[] = {
      {"extended of type 1 loses its when", 0, 0x01, 0x13, 0x33, {1, 0, 0}, 2 | 8, 0x13, Bytes(8, 0)},
      {"extended of type 5 keeps its when", 0, 0x05, 0x13, 0x33, {1, 0, 0}, 2 | 8, 0x13, untouched},
      {"basic gets a source pack", 0, 0x0D, 0x13, 0x13, {1, 0, 0}, 2 | 4, 0x13, {}},
      {"live stream, mode 2", 2, 0x0D, 0x4F, 0x13, {9, 9, 9}, 2 | 4, 0x43, {}},
      {"mode 2 keeps the instance", 2, 0x0D, 0x12, 0x33, {9, 8, 7}, 2 | 8, 0x12, untouched},
      {"other length: instance only", 0, 0x0D, 0x13, 0x20, {1, 0, 0}, 2, 0x13, untouched},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    UmidInfo info = instance(META_FPS_25_P, 0, 2000, 1, 1, 10, 0, 0);
    info.mode = row.mode;
    info.material_kind = 1;
    auto umid = callerUmid(row.type, row.methods, row.length, row.instance);
    const auto given = umid;
    EXPECT_EQ(umidGenCase4(&info, umid.data()), row.result);
    // The type the caller handed in is remembered before byte 10 is replaced by 0x06, which
    // material_kind 1 gives in these rows. Bytes 16-31 must survive, as they tie the new instance
    // to the same material.
    EXPECT_EQ(info.last_type, row.type);
    EXPECT_EQ(umid[10], 0x06);
    EXPECT_EQ(umid[11], row.methods_after);
    EXPECT_EQ(slice(umid.data(), 16, 16), slice(given.data(), 16, 16));
    // A live stream (low half of the methods byte 0xF) becomes method 3 with a zero instance, even
    // in mode 2, which otherwise leaves the instance alone. This branch has to come before the one
    // for mode 2.
    if (row.methods_after == 0x43) {
      EXPECT_EQ(slice(umid.data(), 13, 3), Bytes(3, 0));
    } else if (row.mode == 2) {
      EXPECT_EQ(slice(umid.data(), 13, 3), row.instance);
    } else {
      // Copy number 1 + 1, then the 16-bit random value low byte first.
      EXPECT_EQ(umid[13], 2);
      EXPECT_EQ(umid[14] | umid[15] << 8, static_cast<int>(info.prs16));
    }
    if (row.when_after.empty()) {
      EXPECT_EQ(umid[12], 0x33);
      EXPECT_EQ(slice(umid.data(), 32, 4), (Bytes{0x04, 0xE8, 0x6E, 0x03}));
    } else {
      EXPECT_EQ(slice(umid.data(), 32, 8), row.when_after);
    }
  }
}

TEST_F(Umid, InstanceMethodsOfCase2) {
  seed(0, 0, 1);
  UmidInfo info = instance(META_FPS_25_P, 0, 2000, 1, 1, 10, 0, 0);
  // Mode 2 would keep the instance in case 4. Setting it here shows that case 2 overrides it and
  // leaves 0 in the instance afterwards.
  info.mode = 2;
  info.instance_method = 1;
  auto umid = callerUmid(0x0D, 0x13, 0x13, {1, 2, 3});
  EXPECT_EQ(umidGenCase2(&info, umid.data()), UMID_CASE_INSTANCE);
  EXPECT_EQ(info.mode, 0);  // case 2 always renews
  EXPECT_EQ(umid[11], 0x12);
  // Instance method 1 fills all three instance bytes from the 24-bit random value, low byte first,
  // and puts 2 in the low half of the methods byte. It has no copy number, unlike the renewal in
  // case 4.
  EXPECT_EQ(umid[13] | umid[14] << 8 | umid[15] << 16, static_cast<int>(info.prs24));
  EXPECT_EQ(umid[12], 0x13);  // no source pack

  info.instance_method = 2;  // no instance: a new material number
  auto other = callerUmid(0x0D, 0x13, 0x13, {1, 2, 3});
  EXPECT_EQ(umidGenCase2(&info, other.data()), UMID_CASE_INSTANCE);
  EXPECT_EQ(other[11], 0x10);
  EXPECT_EQ(slice(other.data(), 13, 3), Bytes(3, 0));
  // The snap clock of 10:00:00, 36,000 * 49,700 = 0x6AA50680, without an offset: the renewal
  // before it took no material number.
  EXPECT_EQ(slice(other.data(), 16, 4), (Bytes{0x80, 0x06, 0xA5, 0x6A}));
}

TEST_F(Umid, InspectionRules) {
  struct Row {
    const char *name;
    uint8_t type, methods, length;
    Bytes instance;
    // body is the UMID's size in bytes or -1. Rule 0 accepts a zero instance, rule 1 the group
    // instance FF 00 00, and rule 2 both the zero and the renewed instance but not the group one;
    // non_ins ignores the instance. Among the refusals, -2 stands for no instance method and -3
    // for a live stream, -1 for the rest, including an extended UMID.
    int32_t body, rule0, rule1, rule2, non_ins;
  };
  const Row rows[] = {
      {"plain file UMID", 13, 0x43, 0x13, {0, 0, 0}, 32, 32, -1, 32, 32},
      {"group instance", 13, 0x43, 0x13, {0xFF, 0, 0}, 32, -1, 32, -1, 32},
      {"renewed instance", 13, 0x43, 0x13, {2, 1, 0}, 32, -1, -1, 32, 32},
      {"no instance method", 13, 0x40, 0x13, {0, 0, 0}, 32, -2, -1, -2, -2},
      {"live stream", 13, 0x4F, 0x13, {0, 0, 0}, 32, -3, -1, -3, -3},
      {"extended", 13, 0x43, 0x33, {0, 0, 0}, 64, -1, -1, -1, -1},
      {"other type", 6, 0x43, 0x13, {0, 0, 0}, 32, -1, -1, -1, -1},
      {"type 0", 0, 0x43, 0x13, {0, 0, 0}, -1, -1, -1, -1, -1},
      {"type 16", 16, 0x43, 0x13, {0, 0, 0}, -1, -1, -1, -1, -1},
      {"bad length", 13, 0x43, 0x14, {0, 0, 0}, -1, -1, -1, -1, -1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const auto umid = callerUmid(row.type, row.methods, row.length, row.instance);
    EXPECT_EQ(umidInspectBodyUmid(umid.data()), row.body);
    EXPECT_EQ(umidInspectFileUmid(umid.data(), 13, 0), row.rule0);
    EXPECT_EQ(umidInspectFileUmid(umid.data(), 13, 1), row.rule1);
    EXPECT_EQ(umidInspectFileUmid(umid.data(), 13, 2), row.rule2);
    EXPECT_EQ(umidInspectFileUmidNonIns(umid.data(), 13), row.non_ins);
  }
  auto noLabel = callerUmid(13, 0x43, 0x13, {0, 0, 0});
  noLabel[3] = 0x35;
  EXPECT_EQ(umidInspectBodyUmid(noLabel.data()), -1);
  EXPECT_EQ(umidInspectFileUmidNonIns(noLabel.data(), 13), -1);
  EXPECT_EQ(umidInspectBodyUmid(nullptr), -1);
}

// The clip UMID of the derivations: material number bytes 16-31 with a zone byte at 23.
std::array<uint8_t, 32> clipUmid(uint8_t zone) {
  std::array<uint8_t, 32> umid{};
  std::memcpy(umid.data(), kLabel, 10);
  umid[10] = 0x0D;
  umid[11] = 0x13;
  umid[12] = 0x13;
  umid[13] = 0x05;
  // The first four bytes are 0xFFFFFFFE, low byte first, two short of wrapping, so that adding a
  // channel offset of 2 shows the overflow.
  const uint8_t number[16] = {0xFE, 0xFF, 0xFF, 0xFF, 0x44, 0x15, 0x05, zone, 1, 2, 3, 4, 5, 6, 7, 8};
  std::memcpy(umid.data() + 16, number, 16);
  return umid;
}

TEST_F(Umid, FilePackageDerivationByMode) {
  // Slot 1 takes the group UMID and slots 2 to 9 the sound channels, which is why the array has
  // ten rows and more than eight channels are refused.
  uint8_t out[10][32];
  UmidCnvRequest request{};
  request.audio_count = 2;
  const auto clip = clipUmid(0x97);
  std::memcpy(request.clip_umid, clip.data(), 32);
  // The bytes expected below all derive from the clip UMID; the 0x77 fill would show up if a file
  // package were taken from new_umid instead.
  std::memset(request.new_umid, 0x77, 32);

  // Mode 0 tells the packages apart by the zone byte. Bit 6 is cleared, the offset added and bit 6
  // set again: 0x97 + 1 = 0x98 gives 0xD8, and channel 1 has 0x97 + 3 = 0x9A, giving 0xDA. Slot 0
  // and channel 0 share the number and differ in their type byte.
  request.mehf_mode = 0;
  ASSERT_EQ(umidCnvClipToSingleFpUmid(&request, out), 0);
  EXPECT_EQ(out[0][10], 0x06);
  EXPECT_EQ(out[0][23], 0xD8);  // ((0x97 & 0xBF) + 1) | 0x40
  EXPECT_EQ(out[1][10], 0x0D);
  EXPECT_EQ(slice(out[1], 13, 3), (Bytes{0xFF, 0, 0}));
  EXPECT_EQ(out[1][23], 0xD8);
  EXPECT_EQ(out[2][10], 0x08);
  EXPECT_EQ(out[2][23], 0xD8);  // channel 0: + 1
  EXPECT_EQ(out[3][23], 0xDA);  // channel 1: + 3
  EXPECT_EQ(slice(out[3], 0, 16), (Bytes{0x06, 0x0A, 0x2B, 0x34, 1, 1, 1, 5, 1, 1, 0x08, 0x13, 0x13, 5, 0, 0}));

  // Mode 2 adds twice the channel index to the first four bytes of the material number and leaves
  // the zone byte alone: channel 0 keeps 0xFFFFFFFE and channel 1 gets 0.
  request.mehf_mode = 2;
  ASSERT_EQ(umidCnvClipToSingleFpUmid(&request, out), 0);
  EXPECT_EQ(slice(out[2], 16, 4), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(slice(out[3], 16, 4), (Bytes{0x00, 0x00, 0x00, 0x00}));  // wraps in 32 bits
  EXPECT_EQ(out[3][23], 0x97);

  // Modes 1 and 3 renew the instance: copy number + 1 and the 16-bit random value high byte first.
  seed(0, 0, 0);  // zero state: the derivation takes 1
  request.mehf_mode = 1;
  ASSERT_EQ(umidCnvClipToSingleFpUmid(&request, out), 0);
  // The copy number goes from 5 to 6 and the random value is 1. The group and channel 1 use that
  // value plus one, 00 02, while slot 0 and channel 0 use it as it is.
  EXPECT_EQ(slice(out[0], 11, 5), (Bytes{0x13, 0x13, 0x06, 0x00, 0x01}));
  EXPECT_EQ(slice(out[2], 13, 3), (Bytes{0x06, 0x00, 0x01}));
  EXPECT_EQ(slice(out[3], 13, 3), (Bytes{0x06, 0x00, 0x02}));
  EXPECT_EQ(slice(out[1], 13, 3), (Bytes{0xFF, 0x00, 0x02}));
  EXPECT_EQ(slice(out[0], 16, 16), slice(clip.data(), 16, 16));

  // A random value of 0xFFFF wraps for the group and channel 1.
  uint32_t state = 0;
  for (; state <= 0xFFFF; ++state) {
    // A first argument of 0 sets the random state and 1 draws the next value. The loop looks for a
    // state whose next draw is 0xFFFF; since the draw moves the state on, it must be set again
    // before the derivation.
    umidGenPlatPRS16(0, state);
    if (umidGenPlatPRS16(1, 0) == 0xFFFF) break;
  }
  ASSERT_LE(state, 0xFFFFu);
  umidGenPlatPRS16(0, state);
  request.mehf_mode = 3;
  ASSERT_EQ(umidCnvClipToSingleFpUmid(&request, out), 0);
  EXPECT_EQ(slice(out[0], 14, 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(slice(out[1], 14, 2), (Bytes{0x00, 0x00}));
  EXPECT_EQ(slice(out[3], 14, 2), (Bytes{0x00, 0x00}));
}

TEST_F(Umid, MaterialPackageDerivationAndLimits) {
  uint8_t out[10][32];
  UmidCnvRequest request{};
  const auto clip = clipUmid(0x97);
  std::memcpy(request.clip_umid, clip.data(), 32);
  // The new UMID has another zone byte than the clip, 0x3F against 0x97, so the results show which
  // of the two was the source. Channel 0 keeps the byte unchanged, and bit 6 is set from channel 1
  // on.
  auto fresh = clipUmid(0x3F);
  std::memcpy(request.new_umid, fresh.data(), 32);
  request.audio_count = 3;
  request.mehf_mode = 1;  // from the new UMID
  ASSERT_EQ(umidCnvClipToSingleMpUmid(&request, out), 0);
  EXPECT_EQ(out[2][23], 0x3F);
  EXPECT_EQ(out[3][23], 0x41);  // 0x40 | (0x3F + 2) kept to eight bits
  EXPECT_EQ(out[4][23], 0x43);
  EXPECT_EQ(out[1][13], 0xFF);

  // audio_count 0 writes only [0] and [1]; 9 writes nothing.
  for (auto convert : {umidCnvClipToSingleMpUmid, umidCnvClipToSingleFpUmid}) {
    std::memset(out, 0xAB, sizeof out);
    request.mehf_mode = 0;
    request.audio_count = 0;
    EXPECT_EQ(convert(&request, out), 0);
    EXPECT_NE(out[0][0], 0xAB);
    EXPECT_NE(out[1][0], 0xAB);
    EXPECT_EQ(out[2][0], 0xAB);
    std::memset(out, 0xAB, sizeof out);
    request.audio_count = 9;
    EXPECT_EQ(convert(&request, out), -1);
    EXPECT_EQ(out[0][0], 0xAB);
    // A valid channel count is put back first, so that the refusal is due to mode 4 and not to the
    // count of 9 before it.
    request.audio_count = 1;
    request.mehf_mode = 4;
    EXPECT_EQ(convert(&request, out), -1);
    EXPECT_EQ(convert(nullptr, out), -1);
  }
}

TEST_F(Umid, CalendarAndBcdConversions) {
  struct MjdRow {
    int year, month, day;
    int32_t mjd;
  };
  // The dates cover the epoch itself and both century rules: 2000 is a leap year, so 1 March is 31
  // + 29 days after 51544, whereas 1900 is not, and its 1 March falls 59 days after 1 January.
  const MjdRow mjds[] = {{2000, 1, 1, 51544}, {1858, 11, 17, 0}, {2000, 3, 1, 51604}, {1900, 3, 1, 15079},
                         {2024, 12, 31, 60675}};
  for (const MjdRow &row : mjds) EXPECT_EQ(umidCalcMjd(row.year, row.month, row.day), row.mjd) << row.year;

  // Eight decimal digits fill the 32 bits, so 99,999,999 is the largest value that fits. Beyond it
  // the result is -1 and the output is all ones, which is not valid BCD.
  uint32_t bcd = 7;
  EXPECT_EQ(umidulHexToBcd(0, &bcd), 0);
  EXPECT_EQ(bcd, 0u);
  EXPECT_EQ(umidulHexToBcd(99999999, &bcd), 0);
  EXPECT_EQ(bcd, 0x99999999u);
  EXPECT_EQ(umidulHexToBcd(100000000, &bcd), -1);
  EXPECT_EQ(bcd, 0xFFFFFFFFu);

  const UmidTime noon = {0, 56, 34, 12};  // frame, second, minute, hour
  EXPECT_EQ(umidConvUtcToClock(&noon), 2251211200u);
  const UmidTime t = {0, 0, 0, 10};
  // Interlaced rates count frames, not fields: ten hours at 50i are 36,000 * 25. For the 1.001
  // rates the quotient is cut off, not rounded: 864,000 / 1.001 is 863,136.86 and gives 863,136.
  EXPECT_EQ(umidConvUtcToFrameCount(&t, META_FPS_50_I), 900000u);
  EXPECT_EQ(umidConvUtcToFrameCount(&t, META_FPS_59_94_I), 1078921u);  // 1,080,000 / 1.001
  EXPECT_EQ(umidConvUtcToFrameCount(&t, META_FPS_23_98_P), 863136u);
}

TEST_F(Umid, NodeIdentifiers) {
  uint8_t eui[8];
  EXPECT_EQ(umidGenPlatGetEUI64(eui), 0);
  EXPECT_EQ(Bytes(eui, eui + 8), kNode);
  EXPECT_NE(kNode, kNoNode);
  EXPECT_EQ(umidGenPlatGetEUI64Secure(eui), 0);
  // The secure variant sets the lowest bit of the first byte, the group bit, which is clear in the
  // address of a single network interface.
  EXPECT_EQ(eui[0] & 1, 1);
  EXPECT_EQ(umidGenPlatGetEUI64Secure(nullptr), -1);

  UmidInfo info{};
  // The fill shows that setting the parameters clears the last UMID, so a new instance does not
  // start with leftovers.
  std::memset(info.last_umid, 0x5A, sizeof info.last_umid);
  EXPECT_EQ(umidNewInfoSetParam(&info, META_FPS_25_P, 2, 0, 0, 1, 0), 0);
  EXPECT_EQ(errLines, 0);
  EXPECT_EQ(info.last_type, 13);
  EXPECT_EQ(Bytes(info.eui64, info.eui64 + 8), kNode);
  EXPECT_EQ(Bytes(info.last_umid, info.last_umid + 64), Bytes(64, 0));
}

// What the clip writer takes before each import: a fresh basic UMID of the current time with the
// fixed bytes of type 0x0D, method 0x43, instance 00 00 00, and the machine's node; no two alike.
TEST_F(Umid, FreshBasicUmidFromTheTable) {
  UmidRequest request{};
  request.fps = META_FPS_59_94_I;
  UmidExtend first;
  UmidExtend umid;
  std::memset(first, 0xEE, sizeof first);
  std::memset(umid, 0xEE, sizeof umid);
  ASSERT_EQ(umidCreUmid32I1394(0, first, &request), 0);
  ASSERT_EQ(umidCreUmid32I1394(0, umid, &request), 0);
  EXPECT_EQ(errLines, 0);
  for (const uint8_t *made : {static_cast<const uint8_t *>(first), static_cast<const uint8_t *>(umid)}) {
    EXPECT_EQ(slice(made, 0, 10), Bytes(kLabel, kLabel + 10));
    EXPECT_EQ(slice(made, 10, 6), (Bytes{0x0D, 0x43, 0x13, 0, 0, 0}));
    EXPECT_EQ(made[23], static_cast<uint8_t>(request.tz_code | 0x80));
    EXPECT_EQ(slice(made, 24, 8), kNode);
    // The basic form writes 32 bytes even though the buffer has room for 64; the fill behind them
    // must stay.
    EXPECT_EQ(slice(made, 32, 32), Bytes(32, 0xEE));
  }
  EXPECT_NE(slice(first, 16, 16), slice(umid, 16, 16));
  EXPECT_NE(slice(umid, 16, 16), Bytes(16, 0));
  // The snap clock is that of the second the request reports, plus the 1/49,700 s gone in it when
  // the first number of that second was made (and one for each number made in it since).
  const UmidTime local = {0, static_cast<uint8_t>(request.local_time.sec), static_cast<uint8_t>(request.local_time.min),
                          static_cast<uint8_t>(request.local_time.hour)};
  UmidTime utc{};
  (void)umidConvLtcToUtc(&local, &utc, request.tz_code);
  const uint32_t snap = umid[16] | umid[17] << 8 | umid[18] << 16 | static_cast<uint32_t>(umid[19]) << 24;
  // The subtraction is unsigned, so a snap clock earlier than the reported second wraps to a huge
  // value and fails as well; the one comparison bounds both sides.
  EXPECT_LT(snap - umidConvUtcToClock(&utc), 49700u);
  EXPECT_EQ(umidCreUmid32I1394(0, nullptr, &request), -1);
  EXPECT_EQ(umidCreUmid32I1394(0, umid, nullptr), -1);
}

TEST_F(Umid, ExtendedFromACallersInstanceKeepsALiveStreamNumber) {
  UmidInfo info = instance(META_FPS_25_P, 0, 2000, 1, 1, 10, 0, 0);
  EXPECT_EQ(umidCreUmid64I1394(0, nullptr, nullptr, &info), -1);
  uint8_t out[64];
  EXPECT_EQ(umidCreUmid64I1394(0, out, nullptr, &info), -1);  // no reference UMID
  const auto ref = clipUmid(0x80);
  // With no body UMID the call works from ref_umid, and it is refused until one is set. With a
  // body UMID the material number comes from the body: here its live stream method 0x4F becomes
  // 0x43 while bytes 16-31 stay.
  std::memcpy(info.ref_umid, ref.data(), 32);
  auto body = callerUmid(0x0D, 0x4F, 0x33, {0, 0, 0});
  ASSERT_EQ(umidCreUmid64I1394(0, out, body.data(), &info), 0);
  EXPECT_EQ(out[11], 0x43);
  EXPECT_EQ(slice(out, 16, 16), slice(body.data(), 16, 16));

  ASSERT_EQ(umidCreUmid64I1394(0, out, nullptr, &info), 0);  // the reference gets a source pack
  EXPECT_EQ(out[12], 0x33);
  EXPECT_EQ(slice(out, 32, 4), (Bytes{0x04, 0xE8, 0x6E, 0x03}));
  info.fps = 9;
  EXPECT_EQ(umidCreUmid64I1394Init(0, &info), -1);
}

TEST_F(Umid, LiveStreamAndRenewedCopies) {
  const auto clip = clipUmid(0x80);
  uint8_t out[32];
  // The live stream copy sets the low half of the methods byte to 0xF, 0x13 to 0x1F, and keeps the
  // instance. The other copy keeps the method and clears the instance instead, here the copy
  // number 5.
  EXPECT_EQ(umidCpyLiveStream(out, clip.data()), 0);
  EXPECT_EQ(out[11], 0x1F);
  EXPECT_EQ(out[13], 0x05);
  EXPECT_EQ(umidCpyCpRndNew(out, clip.data()), 0);
  EXPECT_EQ(slice(out, 11, 5), (Bytes{0x13, 0x13, 0, 0, 0}));
  EXPECT_EQ(umidCpyLiveStream(nullptr, clip.data()), -1);
  EXPECT_EQ(umidCpyCpRndNew(out, nullptr), -1);
}

TEST_F(Umid, InterfaceNames) {
  struct Row {
    const char *name;
    int32_t result;
  };
  // A valid name gives 0, 1 or 2 for the eth, em and p forms. Otherwise the result is the sum of
  // the codes with which the three forms refused it: "p1x2" is -1 - 3 - 5 = -9. Different faults
  // can share a sum, as em0 and p0p1 both give -8. The empty name gets -102, not -101, so the
  // first letter is judged before the length.
  const Row rows[] = {
      {"eth0", 0},   {"eth12", 0},  {"em1", 1},     {"em12", 1},     {"p1p1", 2},  {"p10p2", 2},
      {"p2p10", 2},  {"eth", -1 - 3 - 3}, {"x0", -102}, {"", -102},  {"e", -101},  {"ethernet01", -101},
      {"ethx", -2 - 3 - 3},  // eth part: non-digit; em part: no prefix; p part: not 'p'
      {"em0", -1 - 4 - 3},   {"p0p1", -1 - 3 - 4}, {"p1x2", -1 - 3 - 5}, {"p1xp1", -1 - 3 - 6},
      {"p1p0", -1 - 3 - 8},  {"p1p1x", -1 - 3 - 7},
  };
  for (const Row &row : rows) EXPECT_EQ(umidChkEthName(row.name), row.result) << row.name;
  EXPECT_EQ(umidChkEthName(nullptr), -100);
}

TEST_F(Umid, ArrayIndexFlags) {
  // The call returns the lowest index whose flag is 0 and marks it taken; when none is left it
  // returns the array's size, which callers must not use as an index. A freed index is handed out
  // again.
  int32_t flags[3] = {1, 0, 0};
  EXPECT_EQ(umidGenPlatGetArryIndex(flags, 3), 1);
  EXPECT_EQ(umidGenPlatGetArryIndex(flags, 3), 2);
  EXPECT_EQ(umidGenPlatGetArryIndex(flags, 3), 3);  // none free
  EXPECT_EQ(umidGenPlatFreeArryIndex(flags, 1), 0);
  EXPECT_EQ(umidGenPlatGetArryIndex(flags, 3), 1);
}

}  // namespace
