// Shared MXF coding helpers of the header and footer library.
#include "mehf/mxf_common.h"

#include <cstring>

#include "mehf/umid_gen.h"
#include "metalib/meta_platform.h"

namespace {

constexpr const char *kPlatUnit = "mxf_common_plat";
constexpr int kProductMutex = 11;

// Product identity that mxfCommonPlatSetProduct stores and mxfCommonPlatGetProduct hands out. The
// 0xFF bytes are what a reader receives before the first set call; registered is what tells that
// state from a stored one.
struct Product {
  int32_t uid_type = 0;
  int32_t uid = 0xFFFF;
  uint8_t name[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t version[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  bool registered = false;
};
// Guarded by platform mutex kProductMutex. Copy all wanted fields within one lock, so that a
// reader can't get the name of one set call with the version of another.
Product g_product;

uint64_t alignUp(uint64_t x, uint64_t unit) { return (x + unit - 1) / unit * unit; }
// The outer modulus turns a full unit into 0: for unit 512, 512 gives 0, 513 gives 511 and 1023
// gives 1.
uint32_t alignRest(uint32_t x, uint32_t unit) { return (unit - x % unit) % unit; }

}  // namespace

extern "C" {

int32_t mxfCommonInit(void) { return 0; }
int32_t mxfCommonFinish(void) { return 0; }

// Decodes a BER length. Below 0x80 the first byte is the value itself; otherwise its low 7 bits
// count the big-endian bytes that follow. 83 00 01 00 gives value 256 and field_size 4. No buffer
// size is passed, so the caller must make sure the whole field is readable, as klvSizeWithin does.
int32_t mxfDecBER(const uint8_t *field, int32_t *field_size, uint32_t *value) {
  if (field == nullptr || field_size == nullptr || value == nullptr) return -1;
  if (field[0] < 0x80) {
    *field_size = 1;
    *value = field[0];
    return 0;
  }
  const int32_t n = field[0] & 0x7F;
  uint32_t v = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Just the last four bytes fit in v. With n = 7, bytes 1 to 3 must be zero and bytes 4 to 7
    // form the value.
    if (i < n - 4) {
      if (field[1 + i] != 0) return -1;  // wider than 32 bits
      continue;
    }
    v = (v << 8) | field[1 + i];
  }
  *field_size = n + 1;
  *value = v;
  return 0;
}

// Sets value->adrs behind the 16-byte key and the length field, and returns the length itself.
// value->size stays untouched. Lengths above 0x7FFFFFFF are refused because the result is signed
// and -1 means failure.
int32_t mxfGetKLValuePos(const uint8_t *klv, _MetaArea *value) {
  if (klv == nullptr || value == nullptr) return -1;
  int32_t field_size = 0;
  uint32_t length = 0;
  if (mxfDecBER(klv + 16, &field_size, &length) != 0 || length > 0x7FFFFFFFu) return -1;
  value->adrs = const_cast<uint8_t *>(klv) + 16 + field_size;
  return static_cast<int32_t>(length);
}

// Writes value as a BER length field of exactly n bytes, count byte included, so a field can have
// a fixed width. n = 4 with value 300 gives 83 00 01 2C; n = 1 takes values below 0x80.
int32_t mxfEncBER(uint8_t *out, int32_t n, uint32_t value) {
  if (out == nullptr || n <= 0 || n > 127) return -1;
  if (n == 1) {
    if (value >= 0x80) return -1;
    out[0] = static_cast<uint8_t>(value);
    return 0;
  }
  out[0] = static_cast<uint8_t>(0x80 | (n - 1));
  for (int32_t i = 1; i < n; ++i) {
    const int32_t shift = 8 * (n - 1 - i);  // byte i counts from the most significant
    // Shifting a 32-bit value by 32 or more is undefined in C++, so the leading bytes of wide
    // fields are set to 0 directly.
    out[i] = shift < 32 ? static_cast<uint8_t>(value >> shift) : 0;
  }
  return 0;
}

// Despite the name, these return the rounded-up value, not a yes or no: 513 gives 1024 and 512
// stays 512. The Mod variants return the distance to that boundary instead.
uint64_t mxfIsAlign512(uint64_t x) { return alignUp(x, 512); }
uint64_t mxfIsAlign64k(uint64_t x) { return alignUp(x, 65536); }
uint64_t mxfIsAlign512k(uint64_t x) { return alignUp(x, 524288); }
uint32_t mxfIsAlign512Mod(uint32_t x) { return alignRest(x, 512); }
uint32_t mxfIsAlign64kMod(uint32_t x) { return alignRest(x, 65536); }
uint32_t mxfIsAlign512kMod(uint32_t x) { return alignRest(x, 524288); }

int32_t mxfWrMxfDateTimeFrame(uint8_t out[8], int32_t year, int32_t month, int32_t day, int32_t hour,
                              int32_t minute, int32_t second, int32_t last) {
  // The year goes out high byte first: 2024 is 0x07E8, so 07 E8. The other fields are plain binary
  // bytes, and out is not checked here.
  out[0] = static_cast<uint8_t>(year >> 8);
  out[1] = static_cast<uint8_t>(year);
  out[2] = static_cast<uint8_t>(month);
  out[3] = static_cast<uint8_t>(day);
  out[4] = static_cast<uint8_t>(hour);
  out[5] = static_cast<uint8_t>(minute);
  out[6] = static_cast<uint8_t>(second);
  out[7] = static_cast<uint8_t>(last);
  return 0;
}

int32_t mxfConvStmDateToMxfDate(const struct tm *time, uint8_t out[8]) {
  if (time == nullptr || out == nullptr) return -1;
  return mxfWrMxfDateTimeFrame(out, time->tm_year + 1900, time->tm_mon + 1, time->tm_mday, time->tm_hour,
                               time->tm_min, time->tm_sec, 0);
}

// Same date in reverse order, seconds first. The year is split in decimal instead of by bytes:
// 2024 puts 24 in out[6] and 20 in out[7].
int32_t mxfConvStmDateToMxfDateRev(const struct tm *time, uint8_t out[8]) {
  if (time == nullptr || out == nullptr) return -1;
  const int32_t year = time->tm_year + 1900;
  out[0] = 0;
  out[1] = static_cast<uint8_t>(time->tm_sec);
  out[2] = static_cast<uint8_t>(time->tm_min);
  out[3] = static_cast<uint8_t>(time->tm_hour);
  out[4] = static_cast<uint8_t>(time->tm_mday);
  out[5] = static_cast<uint8_t>(time->tm_mon + 1);
  out[6] = static_cast<uint8_t>(year % 100);
  out[7] = static_cast<uint8_t>(year / 100);
  return 0;
}

// Three-way result: 0 for success, 1 for the codes listed here, 2 for any other value, positive
// ones included.
int32_t mxfCommonIsResultError(int32_t result) {
  if (result == 0) return 0;
  if ((result >= -40044 && result <= -40021) || result == -40011 || result == -40002 || result == -40001 ||
      result == -40100)
    return 1;
  return 2;
}

// A null argument leaves its field as it was, so fields can be set one at a time. Even a call with
// nothing but nulls marks the product as registered. On -2 nothing was changed; on -3 the new
// values are already stored.
int32_t mxfCommonPlatSetProduct(const int32_t *uid_type, const int32_t *uid, const uint8_t name[8],
                                const uint8_t version[8]) {
  if (_metaMutexLock(kProductMutex, 0, 0, kPlatUnit, __LINE__) < 0) return -2;
  if (uid_type != nullptr) g_product.uid_type = *uid_type;
  if (uid != nullptr) g_product.uid = *uid;
  if (name != nullptr) std::memcpy(g_product.name, name, 8);
  if (version != nullptr) std::memcpy(g_product.version, version, 8);
  g_product.registered = true;
  if (_metaMutexUnlock(kProductMutex, 0, 0, kPlatUnit, __LINE__) < 0) return -3;
  return 0;
}

// Null outputs are skipped. Before the first set call the result is -1, yet the outputs still
// receive the defaults.
int32_t mxfCommonPlatGetProduct(int32_t *uid_type, int32_t *uid, uint8_t name[8], uint8_t version[8]) {
  if (_metaMutexLock(kProductMutex, 0, 0, kPlatUnit, __LINE__) < 0) return -2;
  if (uid_type != nullptr) *uid_type = g_product.uid_type;
  if (uid != nullptr) *uid = g_product.uid;
  if (name != nullptr) std::memcpy(name, g_product.name, 8);
  if (version != nullptr) std::memcpy(version, g_product.version, 8);
  // Copied while the lock is held, because the return value is formed after the unlock.
  const bool registered = g_product.registered;
  if (_metaMutexUnlock(kProductMutex, 0, 0, kPlatUnit, __LINE__) < 0) return -3;
  return registered ? 0 : -1;
}

int32_t mxfCommonPlatGetRand16(int32_t seed) { return static_cast<int32_t>(umidGenPlatPRS16(seed, 0)); }

int32_t mxfComIsRtAnc(int32_t rt_type) { return (rt_type >= 3 && rt_type <= 13) || rt_type == 15 || rt_type == 16; }

// Non-zero for exactly the types mxfComIsRtAnc accepts; change both together. Type 3 gives 1 and
// type 13 gives 11, while 15 and 16 have values of their own.
int32_t mxfComCntRtAnc512(int32_t rt_type) {
  if (rt_type >= 3 && rt_type <= 13) return rt_type - 2;
  if (rt_type == 15) return 5;
  if (rt_type == 16) return 11;
  return 0;
}

// compareClip chooses its sound comparison by this group number. 0 means no group, so the result
// also works as a truth value.
int32_t mxfComIsVideoCodec(int32_t codec) {
  if (codec == 3 || codec == 5) return 2;
  if (codec >= 6 && codec <= 8) return 1;
  if ((codec >= 9 && codec <= 29) || codec == 33 || codec == 68) return 3;
  return 0;
}

// Same codec ranges as mxfComIsVideoCodec but numbered differently, plus 69 and 70. Here 0 is a
// real group, so an unknown codec gives -1.
int32_t mxfGetVCGrp(int32_t codec) {
  if (codec == 3 || codec == 5) return 1;
  if (codec >= 6 && codec <= 8) return 0;
  if ((codec >= 9 && codec <= 29) || codec == 33 || codec == 68) return 2;
  if (codec == 69 || codec == 70) return 3;
  return -1;
}

// Returns 2 or 1, never 0, so the result can't be tested as a boolean. An unknown codec also gives
// 1; mxfGetVCMPEGHD works the same way.
int32_t mxfGetVC422(int32_t codec) {
  return ((codec >= 17 && codec <= 23) || codec == 29 || codec == 33 || codec == 68) ? 2 : 1;
}

int32_t mxfGetVCMPEGHD(int32_t codec) { return (codec >= 9 && codec <= 27) ? 2 : 1; }

}  // extern "C"
