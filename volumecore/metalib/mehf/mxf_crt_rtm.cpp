// First bytes of the clip's real-time metadata file: the schema template of the kind, the
// variable-length sizes, the clip's UMID and the bit count.
#include <cstring>

#include "mehf/mxf_crt.h"
#include "metalib/meta_platform.h"

namespace {

// Builds the start of the real-time metadata file in the caller's buffer and returns the number of
// bytes used, or -1 with a log line. rtmCreateHeader picks a schema template by metadata kind,
// works out the sizes that depend on template length and frame count, and checks the limits before
// it writes. It then appends the parts strictly in order, because the encoded sizes count the
// bytes of the parts around them.
constexpr const char *kUnit = "mxf_crt_rtm";
// Both the length cleared up front and the smallest buffer accepted. A header can be longer than
// this, so the total is checked separately.
constexpr int32_t kZeroed = 130;
constexpr uint8_t kSecond[5] = {0x12, 0xD0, 0xF0, 0x61, 0x00};

// The two strings go into the header with one-byte lengths, so neither may exceed 255 characters.
struct Template {
  const char *name;
  const char *location;
};
constexpr Template kS436m = {"urn:schemas-merid:realTimeMeta:s436m", "./RealTimeMetaS436m.xsd"};
constexpr Template kCamera = {"urn:schemas-merid:realTimeMeta:cameraMeta", "./RealTimeMetaCameraMeta.xsd"};
constexpr Template kCamS436m = {"urn:schemas-merid:realTimeMeta:cameraMeta:s436m",
                                "./RealTimeMetaCameraMetaS436m.xsd"};
constexpr Template kBasic = {"urn:schemas-merid:realTimeMeta", "./RealTimeMetaBasic.xsd"};

const Template &templateOf(_MetaRMetaKind rt_type) {
  // Kinds 3 to 13 share one template, and kinds not named in these tests fall back to the basic
  // one, so no kind is refused.
  if (rt_type >= 3 && rt_type <= 13) return kS436m;
  if (rt_type == 14) return kCamera;
  if (rt_type == 15 || rt_type == 16) return kCamS436m;
  return kBasic;
}

// 00 1F 01, name length and name, location length and location, 00: the template's length.
int32_t writeTemplate(uint8_t *out, const Template &t) {
  // The result must equal the length computed in rtmCreateHeader: six fixed bytes plus both
  // strings. For the basic template that is 6 + 30 + 23 = 59.
  int32_t n = 0;
  out[n++] = 0x00;
  out[n++] = 0x1F;
  out[n++] = 0x01;
  const size_t name = std::strlen(t.name);
  out[n++] = static_cast<uint8_t>(name);
  std::memcpy(out + n, t.name, name);
  n += static_cast<int32_t>(name);
  const size_t location = std::strlen(t.location);
  out[n++] = static_cast<uint8_t>(location);
  std::memcpy(out + n, t.location, location);
  n += static_cast<int32_t>(location);
  out[n++] = 0x00;
  return n;
}

int32_t vlqSize(uint64_t value) {
  // Each group carries 7 bits, so 127 takes one byte and 128 takes two. From 2^28 on the answer is
  // 5, which holds only below 2^35; the caller enforces that.
  if (value < (1u << 7)) return 1;
  if (value < (1u << 14)) return 2;
  if (value < (1u << 21)) return 3;
  if (value < (1u << 28)) return 4;
  return 5;
}

// value in exactly size 7-bit groups, most significant first, bit 7 set in all but the last.
void putVlq(uint8_t *out, uint64_t value, int32_t size) {
  // Fills from the last byte backwards, taking the low 7 bits each time: 300 in two groups becomes
  // 82 2C. A size larger than needed gives leading 80 bytes.
  for (int32_t i = size - 1; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(value & 0x7F) | (i == size - 1 ? 0 : 0x80);
    value >>= 7;
  }
}

}  // namespace

extern "C" {

int32_t rtmCreateHeader(int32_t, uint8_t *buffer, int32_t limit, uint64_t frame_count, _MetaRMetaKind rt_type,
                        _MetaFps fps, const uint8_t umid[32]) {
  const Template &t = templateOf(rt_type);
  const int32_t length = static_cast<int32_t>(6 + std::strlen(t.name) + std::strlen(t.location));
  // Frame counts beyond 2^35 cannot be coded in five 7-bit groups; they are no real clip.
  const uint64_t count = frame_count + 1;
  const int32_t t_size = vlqSize(count);
  if (buffer == nullptr || umid == nullptr || count >= (uint64_t{1} << 35)) {
    (void)_metacErrWriteLog("MetaErr", 0, 0, 0, kUnit, __LINE__);
    return -1;
  }
  // Bytes counted per frame; the two high frame rates take half as much as the others.
  const uint64_t unit = (fps == META_FPS_50_P || fps == META_FPS_59_94_P) ? 3072 : 6144;
  // Bytes that follow the template: the rest of a 65536-byte first block plus the frames. 100
  // frames at 6144 with the basic template give 614400 + 65536 - 59 = 679877.
  const uint64_t f = unit * frame_count + 65536 - static_cast<uint64_t>(length);
  // The coded size leaves out its own h bytes, so each bound is the group limit plus h: 2097154 -
  // 3 = 2^21 - 1 still fits three groups.
  const int32_t h = f <= 16385 ? 2 : f <= 2097154 ? 3 : f <= 268435459 ? 4 : 5;
  // The 44 fixed bytes are 3 for the remaining block size, 5 for kSecond, 32 for the UMID and 4
  // for the final word.
  const int32_t total = length + h + t_size + 44;
  // Last check before the first write, so a refused call leaves the buffer untouched.
  if (limit < kZeroed || limit < total || f - h >= (uint64_t{1} << 35)) {
    (void)_metacErrWriteLog("MetaErr", static_cast<unsigned long>(limit), static_cast<unsigned long>(total), 0, kUnit,
                            __LINE__);
    return -1;
  }
  std::memset(buffer, 0, kZeroed);
  int32_t pos = writeTemplate(buffer, t);
  putVlq(buffer + pos, f - h, h);
  pos += h;
  putVlq(buffer + pos, count, t_size);
  pos += t_size;
  // Bytes left in the 65536-byte block after this three-byte field. It is below 2^21, so three
  // groups suffice: 59, 3 and 1 give 65470, written as 83 FF 3E.
  const int32_t x = 65536 - length - h - t_size - 3;
  buffer[pos++] = static_cast<uint8_t>((x >> 14) | 0x80);
  buffer[pos++] = static_cast<uint8_t>(((x >> 7) & 0x7F) | 0x80);
  buffer[pos++] = static_cast<uint8_t>(x & 0x7F);
  std::memcpy(buffer + pos, kSecond, sizeof kSecond);
  pos += sizeof kSecond;
  std::memcpy(buffer + pos, umid, 32);
  pos += 32;
  // The bit count shrinks by 8 for each byte of template and size fields: 524000 - 8 x (59 + 8 + 3
  // + 1) = 523432.
  const uint32_t bits = static_cast<uint32_t>(524000 - 8 * (length + 8 + vlqSize(f - h) + t_size));
  // The count stays below 2^19, so it cannot touch the fixed bits above it; 523432 gives 01 E7 FC
  // A8.
  const uint32_t word = bits | 0x01E00000u;
  buffer[pos++] = static_cast<uint8_t>(word >> 24);
  buffer[pos++] = static_cast<uint8_t>(word >> 16);
  buffer[pos++] = static_cast<uint8_t>(word >> 8);
  buffer[pos++] = static_cast<uint8_t>(word);
  return pos;
}

}  // extern "C"
