// Essence marks: names and kinds, the shot-mark name table, counts and index of the KLV packet
// table, queries, and internal marks of the recording ring buffer.
#include "nrt/nrt_em.h"

#include <cstdio>
#include <cstring>

#include "metalib/meta_nrtsmi.h"
#include "metalib/meta_platform.h"
#include "metalib/xml_memutils.h"
#include "metalib/xmllib_debuglog.h"
#include "nrt_internal.h"

// Turns essence mark names into kind bits and back, and answers queries on the marks in a record's
// KLV packet table. Reserved names are fixed, while shot marks take theirs from a global table
// that can be renamed and needs its defaults set before use. nrtSetEmKind derives kinds from the
// stored names, and nrtSetNumOfEm then walks the chain to rebuild the per-kind counts and a sparse
// index of areas. Queries start from an area instead of the head, so a change to the chain or to a
// kind must be followed by a recount. The rest converts names between UTF-8 and big-endian UTF-16
// and places requested marks into free slots of a ring-buffer page.
static_assert(sizeof(_NrtRingBuffEntry) == 332, "ring-buffer entry layout");
static_assert(sizeof(_NrtRingBuffPage) == 19956, "ring-buffer page layout");

extern "C" {
// The position here is the bit number of the kind, so "_Cut" at 17 belongs to 1u << 17. The order
// must not change, and the shot marks must stay consecutive, since code below reaches them by an
// offset from the first one.
const char *const _NrtEmBinStr[NRT_EM_RESERVED_NUM] = {
    "_RecStart",   "_Flash",      "_OverAudioLimiter", "_WhiteBalanceChange", "_FilterChange", "_ShutterSpeedChange",
    "_GainChange", "_ShotMark1",  "_ShotMark2",        "_ShotMark3",          "_ShotMark4",    "_ShotMark5",
    "_ShotMark6",  "_ShotMark7",  "_ShotMark8",        "_ShotMark9",          "_ShotMark0",    "_Cut"};
// Lengths without the terminator, in the same order as the names above; the two tables must be
// changed together.
const uint32_t _NrtEmBinStrSize[NRT_EM_RESERVED_NUM] = {9, 6, 17, 19, 13, 19, 11, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 4};
// Current shot-mark names, shared by all records. The lengths are zero until nrtInitInputEmInfo
// has run.
_NrtInputEmInfo _nrt_input_em_info[NRT_EM_SHOT_MARK_NUM];
}

namespace {

constexpr const char *kUnit = "nrt_em_func";
constexpr const char *kKlvUnit = "nrt_klv_packet";
constexpr uint32_t kOtherBits = 0xfffc0000u;  // kinds counted at index 18

bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7e; }

// Count index of a mark's kind: 0-17, 18 for other kinds, -1 for none.
int32_t countIndex(uint32_t em_kind) {
  // Zero must be caught first: nrtCalEmArrayArg answers 19 for it, which the range test below
  // would turn into "other".
  if (em_kind == 0) return -1;
  const int32_t index = nrtCalEmArrayArg(em_kind);
  return index < 0 || index > NRT_EM_OTHER_INDEX ? NRT_EM_OTHER_INDEX : index;
}

// Opens the index area of entry number (every 360th of the first 10,800) with the counts so far.
void openArea(_NrtMeta *nrt, uint32_t number, _NrtKlvChange *prev, _NrtKlvChange *entry) {
  // Entry 720, for example, opens area 2. Entries from 10,800 on open nothing and so belong to the
  // last area.
  if (number >= NRT_EM_LIMIT_MAX || number % NRT_EM_INDEX_STEP != 0) return;
  _NrtEmArea &area = nrt->em_area[number / NRT_EM_INDEX_STEP];
  area.prev = prev;
  area.entry = entry;
  // The entry itself must not be counted yet, so callers run this before countEntry; the searches
  // rely on these being the counts before the area.
  std::memcpy(area.counts, nrt->em_count, sizeof area.counts);
}

// A mark is counted once, under its lowest kind bit, whereas matches() accepts any common bit.
// Counts and matches therefore agree as long as a mark carries a single kind bit, which is what
// nrtGetEnumValue gives.
void countEntry(uint16_t *counts, const _NrtKlvChange *entry) {
  const int32_t index = countIndex(entry->em_kind);
  if (index >= 0) ++counts[index];
}

bool matches(const _NrtKlvChange *entry, uint32_t em_kind) { return (entry->em_kind & em_kind) != 0; }

// Shot-mark entry of a kind, or null.
_NrtInputEmInfo *shotMark(uint32_t em_kind) {
  const int32_t index = nrtConvertEmKindToIndex(em_kind);
  return index < 0 ? nullptr : &_nrt_input_em_info[index];
}

// Name of a kind index 0-17 as marks currently carry it.
void currentName(int32_t index, const unsigned char **name, uint32_t *length) {
  if (index >= NRT_EM_SHOT_MARK_FIRST && index < NRT_EM_SHOT_MARK_FIRST + NRT_EM_SHOT_MARK_NUM) {
    // A shot mark's name may be UTF-16 bytes, so it is handed out with its length and must not be
    // treated as a C string.
    const _NrtInputEmInfo &info = _nrt_input_em_info[index - NRT_EM_SHOT_MARK_FIRST];
    *name = info.len_value + 1;
    *length = info.len_value[0] & 0x7fu;
  } else {
    *name = reinterpret_cast<const unsigned char *>(_NrtEmBinStr[index]);
    *length = _NrtEmBinStrSize[index];
  }
}

// Tests a prefix, not the whole name: "_Cutaway" counts as reserved because it begins with "_Cut".
bool beginsWithReserved(const unsigned char *name, uint32_t length) {
  for (int32_t i = 0; i < NRT_EM_RESERVED_NUM; ++i) {
    if (length >= _NrtEmBinStrSize[i] && std::memcmp(name, _NrtEmBinStr[i], _NrtEmBinStrSize[i]) == 0) return true;
  }
  return false;
}

// The index is trusted only when its first area starts at the table's head.
bool indexValid(const _NrtMeta *nrt) { return nrt->em_area[0].entry == nrt->klv_pack->change; }

int32_t usedAreas(const _NrtMeta *nrt) {
  // Areas are opened in order from 0 without gaps, so the first one without an entry ends the used
  // ones.
  int32_t used = 0;
  while (used < NRT_EM_INDEX_NUM && nrt->em_area[used].entry) ++used;
  return used;
}

// Where a walk for frame starts: the first entry of the frame's area and the entry before it.
_NrtKlvChange *areaStart(const _NrtMeta *nrt, uint32_t frame, _NrtKlvChange **prev) {
  *prev = nullptr;
  if (!indexValid(nrt)) return static_cast<_NrtKlvChange *>(nrt->klv_pack->change);
  const _NrtEmArea &area = nrt->em_area[nrtGetEmAreaIndexByFrame(nrt, frame)];
  // An empty table passes the validity test with null on both sides, and area 0 then has no entry.
  if (!area.entry) return static_cast<_NrtKlvChange *>(nrt->klv_pack->change);
  *prev = area.prev;
  return area.entry;
}

// Marks of the mask in area k: counts before the next used area (the record's totals after the
// last) minus the counts before area k.
int32_t marksInArea(const _NrtMeta *nrt, int32_t k, int32_t used, uint32_t em_kind) {
  // Entries past the last area's start have no later area to bound them, so the record's totals
  // serve as the closing counts.
  const uint16_t *after = k + 1 < used ? nrt->em_area[k + 1].counts : nrt->em_count;
  return nrtCountEmNum(after, em_kind) - nrtCountEmNum(nrt->em_area[k].counts, em_kind);
}

_NrtKlvChange *areaEnd(const _NrtMeta *nrt, int32_t k, int32_t used) {
  return k + 1 < used ? nrt->em_area[k + 1].entry : nullptr;
}

// UTF-8 decoding of one code point: bytes used, or -1.
int32_t decodeUtf8(const unsigned char *s, uint32_t *cp) {
  const unsigned char lead = s[0];
  int32_t count = 0;
  uint32_t value = 0;
  uint32_t least = 0;
  if (lead < 0x80) {
    *cp = lead;
    return 1;
  }
  // A continuation byte (0x80-0xbf) cannot start a character, and no UTF-8 lead byte lies above
  // 0xf7.
  if (lead < 0xc0 || lead > 0xf7) return -1;
  if (lead < 0xe0) {
    // The lead byte's marker bits are masked off and each further byte adds six bits: c3 a9 gives
    // 0x03, then 0x03 << 6 | 0x29 = 0xe9. The value in least is the smallest code point that needs
    // this many bytes.
    count = 2, value = lead & 0x1fu, least = 0x80;
  } else if (lead < 0xf0) {
    count = 3, value = lead & 0x0fu, least = 0x800;
  } else {
    count = 4, value = lead & 0x07u, least = 0x10000;
  }
  for (int32_t i = 1; i < count; ++i) {
    if ((s[i] & 0xc0u) != 0x80u) return -1;  // also stops at the terminator
    value = value << 6 | (s[i] & 0x3fu);
  }
  // Refuses overlong forms, such as c0 80 for zero, and values beyond the Unicode range, which
  // lead bytes f4 to f7 can still produce.
  if (value < least || value > 0x10ffff) return -1;
  *cp = value;
  return count;
}

}  // namespace

extern "C" {

// The lowest set bit decides, so 0x6 gives 1. No kind gives 19, one past the index for other
// kinds, and callers that need a reserved name must reject everything from 18 up as well as -1.
int32_t nrtCalEmArrayArg(uint32_t em_kind) {
  if (em_kind == 0) return 19;
  for (int32_t bit = 0; bit < NRT_EM_RESERVED_NUM; ++bit) {
    if (em_kind & (1u << bit)) return bit;
  }
  return em_kind & META_EM_OTHER ? NRT_EM_OTHER_INDEX : -1;
}

// Adds up the counts of every kind in the mask, so one call can cover several kinds. All bits from
// 18 up share one counter, which is added once however many of them are set.
int32_t nrtCountEmNum(const uint16_t *counts, uint32_t em_kind) {
  if (!counts) return -1;
  uint16_t sum = 0;
  for (int32_t bit = 0; bit < NRT_EM_RESERVED_NUM; ++bit) {
    if (em_kind & (1u << bit)) sum = static_cast<uint16_t>(sum + counts[bit]);
  }
  if (em_kind & kOtherBits) sum = static_cast<uint16_t>(sum + counts[NRT_EM_OTHER_INDEX]);
  return sum;
}

int32_t nrtGetEmNum(const _NrtMeta *nrt, uint32_t em_kind) {
  return nrt ? nrtCountEmNum(nrt->em_count, em_kind) : -1;
}

// Rebuilds counts, index and table size in a single walk. Everything is cleared first, so a record
// without a packet table ends up with zero counts and no areas.
int32_t nrtSetNumOfEm(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  std::memset(nrt->em_count, 0, sizeof nrt->em_count);
  std::memset(nrt->em_area, 0, sizeof nrt->em_area);
  if (!nrt->klv_pack) return META_OK;
  uint32_t number = 0;
  _NrtKlvChange *prev = nullptr;
  for (auto *e = static_cast<_NrtKlvChange *>(nrt->klv_pack->change); e; prev = e, e = e->next, ++number) {
    // The area must take its snapshot before this entry is counted.
    openArea(nrt, number, prev, e);
    countEntry(nrt->em_count, e);
  }
  nrt->klv_pack->size = number;
  return META_OK;
}

// The cheap alternative to a full recount, valid only for an entry appended at the end. The
// table's size must already include it, because its number is taken as size - 1; prev_last is the
// entry that was last before.
int32_t nrtUpdateNumOfEmInfo(_NrtMeta *nrt, _NrtKlvChange *prev_last, _NrtKlvChange *added) {
  if (!nrt || !added || !nrt->klv_pack || nrt->klv_pack->size == 0) return META_INVALIDARG;
  openArea(nrt, nrt->klv_pack->size - 1, prev_last, added);
  countEntry(nrt->em_count, added);
  return META_OK;
}

// Picks the last area whose first entry lies at or before the frame. A frame ahead of every mark
// gives area 0, so the result is an index even when nothing matches.
int32_t nrtGetEmAreaIndexByFrame(const _NrtMeta *nrt, uint32_t frame) {
  if (!nrt) return 0;
  int32_t k = 0;
  while (k + 1 < NRT_EM_INDEX_NUM && nrt->em_area[k + 1].entry && nrt->em_area[k + 1].entry->frameCount <= frame) ++k;
  return k;
}

void nrtCreateKeyValue(unsigned char *key, int32_t utf16) {
  if (!key) return;
  std::memcpy(key, NrtEmKeyCmn, sizeof NrtEmKeyCmn);
  std::memcpy(key + 8, NrtEmKeyJudge, sizeof NrtEmKeyJudge);
  // Only these last three bytes of the 16-byte key differ between the two encodings.
  std::memcpy(key + 13, utf16 ? NrtEmKeyUtf16 : NrtEmKeyAscii, 3);
}

int32_t nrtCreateLengthValue(unsigned char *dst, int32_t index) {
  if (!dst || index < 0 || index >= NRT_EM_RESERVED_NUM) return 0;
  // A shot mark is copied as a whole fixed-size block, whatever the length of its name, so dst
  // needs NRT_EM_LEN_VALUE_SIZE bytes. Other kinds write the length byte and the name: "_Flash"
  // stores 6 and six characters and returns 7.
  if (index >= NRT_EM_SHOT_MARK_FIRST && index < NRT_EM_SHOT_MARK_FIRST + NRT_EM_SHOT_MARK_NUM) {
    std::memcpy(dst, _nrt_input_em_info[index - NRT_EM_SHOT_MARK_FIRST].len_value, NRT_EM_LEN_VALUE_SIZE);
    return NRT_EM_LEN_VALUE_SIZE;
  }
  dst[0] = static_cast<unsigned char>(_NrtEmBinStrSize[index]);
  std::memcpy(dst + 1, _NrtEmBinStr[index], _NrtEmBinStrSize[index]);
  return static_cast<int32_t>(_NrtEmBinStrSize[index]) + 1;
}

int32_t nrtSetNewEmInfo(_NrtMeta *nrt, _NrtKlvChange *entry, uint32_t em_kind, uint32_t frame) {
  if (!nrt || !entry) return META_FAIL;
  const int32_t index = nrtCalEmArrayArg(em_kind);
  if (index < 0 || index >= NRT_EM_RESERVED_NUM) return META_FAIL;
  const bool shot = nrtConvertEmKindToIndex(em_kind) >= 0;
  const size_t size = shot ? NRT_EM_LEN_VALUE_SIZE : _NrtEmBinStrSize[index] + 3;
  // The new value is allocated before the old one is freed, so running out of memory leaves the
  // entry as it was.
  auto *value = static_cast<unsigned char *>(nrtZalloc(size));
  if (!value) return META_OUTOFMEMORY;
  nrtCreateLengthValue(value, index);
  nrtMemFree(entry->len_val);
  entry->frameCount = frame;
  nrtCreateKeyValue(entry->key, nrtCheckIsAsciiString(em_kind) ? 0 : 1);
  entry->em_kind = em_kind;
  entry->len_val = value;
  entry->status = NRT_KLV_SPOT;
  // A changed kind shifts the counts stored in all later areas, so the whole index is rebuilt.
  return nrtSetNumOfEm(nrt);
}

// Puts back the built-in name of one shot mark. This is the way to restore a default, since
// nrtSetInputEmInfo refuses reserved names.
void nrtInitInputEmInfoByIndex(int32_t index) {
  if (index < 0 || index >= NRT_EM_SHOT_MARK_NUM) return;
  _NrtInputEmInfo &info = _nrt_input_em_info[index];
  const char *name = _NrtEmBinStr[NRT_EM_SHOT_MARK_FIRST + index];
  const uint32_t length = _NrtEmBinStrSize[NRT_EM_SHOT_MARK_FIRST + index];
  std::memset(&info, 0, sizeof info);
  info.em_kind = META_EM_SHOT_MARK1 << index;
  nrtCreateKeyValue(info.key, 0);
  info.char_count = static_cast<int32_t>(length);
  info.len_value[0] = static_cast<unsigned char>(length);
  std::memcpy(info.len_value + 1, name, length);
  std::memcpy(info.utf8_string, name, length);
}

void nrtInitInputEmInfo(void) {
  for (int32_t i = 0; i < NRT_EM_SHOT_MARK_NUM; ++i) nrtInitInputEmInfoByIndex(i);
}

// Renames a shot mark. The name is built in local buffers and written to the table only once it
// has passed every check, so a refused name keeps the old one; a failed UTF-16 conversion is the
// exception and resets the mark to its default. An empty name is accepted but changes nothing.
int32_t nrtSetInputEmInfo(uint32_t em_kind, const char *utf8) {
  const int32_t index = nrtConvertEmKindToIndex(em_kind);
  if (index < 0) {
    _metacErrWriteLog("Over Range META_INVALIDARG", em_kind, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  if (!utf8) {
    _metacErrWriteLog("null string META_INVALIDARG", em_kind, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  const size_t length = std::strlen(utf8);
  if (length == 0) {
    _metacDbgWriteLog("string size is 0", em_kind, 0, 0, 0, 0, kUnit, __LINE__);
    return META_OK;
  }
  unsigned char bytes[NRT_EM_LEN_VALUE_SIZE] = {};
  uint32_t size = 0;
  int32_t chars = 0;
  const bool ascii = nrtCheckIsAscii(utf8) == 1;
  if (ascii) {
    // Without this a renamed mark could be read back as another kind, as nrtGetEnumValue compares
    // stored names with the reserved ones.
    if (beginsWithReserved(reinterpret_cast<const unsigned char *>(utf8), static_cast<uint32_t>(length))) {
      OutputErrorLogLib(kUnit, __func__, __LINE__, "Reserved Word [%s]", utf8);
      return META_INVALIDARG;
    }
    size = static_cast<uint32_t>(length);
    chars = static_cast<int32_t>(length);
    if (size <= NRT_EM_NAME_MAX) std::memcpy(bytes + 1, utf8, size);
  } else {
    unsigned char units[2 * 18] = {};
    // Of the 18 units one is the terminator, so a longer name is cut at 17 units and the size
    // check below sees at most 34 bytes.
    const int32_t written = nrtConvertUtf8ToUtf16(units, utf8, 18);
    if (written < 0) {
      _metacErrWriteLog("Conversion Error", em_kind, 0, 0, kUnit, __LINE__);
      nrtInitInputEmInfoByIndex(index);
      return META_FAIL;
    }
    size = static_cast<uint32_t>(written) * 2;
    chars = written;
    if (size <= NRT_EM_NAME_MAX) std::memcpy(bytes + 1, units, size);
  }
  if (size > NRT_EM_NAME_MAX) {
    _metacErrWriteLog("Over String Size META_INVALIDARG", size, 0, 0, kUnit, __LINE__);
    return META_INVALIDARG;
  }
  _NrtInputEmInfo &info = _nrt_input_em_info[index];
  nrtCreateKeyValue(info.key, ascii ? 0 : 1);
  // The length is kept below 0x80, the single-byte form; nrtGetEnumValue ignores values with the
  // high bit set.
  bytes[0] = static_cast<unsigned char>(size & 0x7fu);
  std::memcpy(info.len_value, bytes, sizeof info.len_value);
  info.char_count = chars;
  std::memset(info.utf8_string, 0, sizeof info.utf8_string);
  // The array was cleared just before and one byte is left out of the copy, so a cut name still
  // ends in zero.
  std::memcpy(info.utf8_string, utf8, length < NRT_EM_UTF8_SIZE - 1 ? length : NRT_EM_UTF8_SIZE - 1);
  return META_OK;
}

const char *nrtGetInputEmName(uint32_t em_kind) {
  const _NrtInputEmInfo *info = shotMark(em_kind);
  if (!info) {
    _metacDbgWriteLog("error: Over Range META_INVALIDARG", em_kind, 0, 0, 0, 0, kUnit, __LINE__);
    return nullptr;
  }
  return info->utf8_string;
}

int32_t nrtConvertEmKindToIndex(uint32_t em_kind) {
  if (em_kind < META_EM_SHOT_MARK1 || em_kind > META_EM_SHOT_MARK0) return -1;
  // For a mask of several bits the lowest one counts: a shot mark combined with a lower kind
  // passes the range test above but gives a negative index here.
  const int32_t index = nrtCalEmArrayArg(em_kind) - NRT_EM_SHOT_MARK_FIRST;
  return index < 0 || index >= NRT_EM_SHOT_MARK_NUM ? -1 : index;
}

int32_t nrtCheckIsAsciiString(uint32_t em_kind) {
  const _NrtInputEmInfo *info = shotMark(em_kind);
  // Kinds outside the shot marks have built-in names, all of them ASCII.
  return info ? nrtCheckIsAscii(info->utf8_string) : 1;
}

// Only printable characters pass, so a tab or line break makes a name non-ASCII. Null and empty
// text also give 0.
int32_t nrtCheckIsAscii(const char *text) {
  if (!text) {
    _metacDbgWriteLog("NULL Type", 0, 0, 0, 0, 0, kUnit, __LINE__);
    return 0;
  }
  if (!text[0]) {
    _metacDbgWriteLog("0 Type", 0, 0, 0, 0, 0, kUnit, __LINE__);
    return 0;
  }
  for (size_t i = 0; i < NRT_EM_UTF8_SIZE - 1 && text[i]; ++i) {
    if (!printable(static_cast<unsigned char>(text[i]))) return 0;
  }
  return 1;
}

// Tests by trial conversion, so the text must end in a zero unit. Conversion stops when the output
// buffer is full, and units beyond that point are not examined.
int32_t nrtCheckIsUtf16(const unsigned char *text) {
  char utf8[NRT_EM_UTF8_SIZE];
  return text && nrtConvertUtf16ToUtf8(utf8, text, NRT_EM_UTF8_SIZE) >= 0 ? 1 : 0;
}

// Writes big-endian units and returns their number without the terminator. The limit in units
// includes the terminator, so dst needs 2 * units bytes. Invalid input gives -1 and may leave dst
// partly written and unterminated.
int32_t nrtConvertUtf8ToUtf16(unsigned char *dst, const char *utf8, int32_t units) {
  if (!dst || !utf8) return -1;
  if (units <= 0) return 0;
  const auto *s = reinterpret_cast<const unsigned char *>(utf8);
  int32_t written = 0;
  while (*s) {
    uint32_t cp = 0;
    const int32_t used = decodeUtf8(s, &cp);
    if (used < 0) return -1;
    const int32_t need = cp > 0xffff ? 2 : 1;
    // A character that no longer fits ends the conversion as a whole, so a surrogate pair is never
    // split.
    if (written + need > units - 1) break;
    if (need == 2) {
      // U+1F600 leaves 0xf600 here: the upper ten bits, 0x3d, give d83d and the lower ten, 0x200,
      // give de00.
      const uint32_t v = cp - 0x10000;
      const uint32_t high = 0xd800 | v >> 10;
      const uint32_t low = 0xdc00 | (v & 0x3ffu);
      dst[2 * written] = static_cast<unsigned char>(high >> 8);
      dst[2 * written + 1] = static_cast<unsigned char>(high);
      dst[2 * written + 2] = static_cast<unsigned char>(low >> 8);
      dst[2 * written + 3] = static_cast<unsigned char>(low);
    } else {
      dst[2 * written] = static_cast<unsigned char>(cp >> 8);
      dst[2 * written + 1] = static_cast<unsigned char>(cp);
    }
    written += need;
    s += used;
  }
  dst[2 * written] = 0;
  dst[2 * written + 1] = 0;
  return written;
}

// Reads big-endian units up to a zero unit and returns the bytes written without the terminator.
// The limit includes the terminator, and a character that does not fit is left out whole. An
// unpaired surrogate gives -1.
int32_t nrtConvertUtf16ToUtf8(char *dst, const unsigned char *utf16, int32_t bytes) {
  if (!dst || !utf16) return -1;
  if (bytes <= 0) return 0;
  int32_t written = 0;
  for (const unsigned char *u = utf16;; u += 2) {
    uint32_t cp = static_cast<uint32_t>(u[0]) << 8 | u[1];
    if (cp == 0) break;
    int32_t step = 0;
    if (cp >= 0xdc00 && cp <= 0xdfff) return -1;
    if (cp >= 0xd800 && cp <= 0xdbff) {
      // A high surrogate at the very end reads the terminator as its partner and is refused. A
      // valid pair d83d de00 gives 0x10000 + 0xf400 + 0x200 = 0x1f600.
      const uint32_t low = static_cast<uint32_t>(u[2]) << 8 | u[3];
      if (low < 0xdc00 || low > 0xdfff) return -1;
      cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
      step = 2;
    }
    const int32_t need = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (written + need > bytes - 1) break;
    auto *out = reinterpret_cast<unsigned char *>(dst + written);
    switch (need) {
      case 1: out[0] = static_cast<unsigned char>(cp); break;
      case 2:
        out[0] = static_cast<unsigned char>(0xc0 | cp >> 6);
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3f));
        break;
      case 3:
        out[0] = static_cast<unsigned char>(0xe0 | cp >> 12);
        out[1] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3f));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3f));
        break;
      default:
        out[0] = static_cast<unsigned char>(0xf0 | cp >> 18);
        out[1] = static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3f));
        out[2] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3f));
        out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3f));
        break;
    }
    written += need;
    // The loop itself moves on by one unit; step adds the second unit of a pair.
    u += step;
  }
  dst[written] = 0;
  return written;
}

// Compares a stored value with the names in force now, lowest index first. Renaming a shot mark
// thus changes how existing marks are read: those still carrying its former name become
// META_EM_OTHER at the next nrtSetEmKind.
uint32_t nrtGetEnumValue(const unsigned char *len_val) {
  if (!len_val || len_val[0] >= 0x80) return 0;
  const uint32_t length = len_val[0];
  const unsigned char *value = len_val + 1;
  for (int32_t index = 0; index < NRT_EM_RESERVED_NUM; ++index) {
    const unsigned char *name = nullptr;
    uint32_t name_length = 0;
    currentName(index, &name, &name_length);
    // A shot mark without a name (the table before its defaults are set) matches nothing.
    if (name_length == 0 || length < name_length || std::memcmp(value, name, name_length) != 0) continue;
    // The value must end at the name, by length or by a zero byte, or go on with a space when the
    // name is a reserved one. "_Cut take 2" is therefore a cut, while "_Cutaway" is another kind.
    if (length == name_length || value[name_length] == 0 ||
        (value[name_length] == ' ' && beginsWithReserved(name, name_length)))
      return 1u << index;
  }
  return META_EM_OTHER;
}

// Sets the kind of each entry from its key and name. An entry that fails a check is skipped and
// keeps the kind it had, and the final recount still includes it under that kind.
int32_t nrtSetEmKind(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  if (nrt->klv_pack) {
    for (auto *e = static_cast<_NrtKlvChange *>(nrt->klv_pack->change); e; e = e->next) {
      const int32_t encoding = nrtCheckKlvKey(e->key);
      if (encoding != 1 && encoding != 2) {
        _metacDbgWriteLog("Not EM KIND", e->frameCount, 0, 0, 0, 0, kUnit, __LINE__);
        continue;
      }
      if (!e->len_val) {
        _metacDbgWriteLog("lenValue is NULL", e->frameCount, 0, 0, 0, 0, kUnit, __LINE__);
        continue;
      }
      const uint32_t length = e->len_val[0];
      if (length == 0 || length > NRT_EM_NAME_MAX) {
        _metacErrWriteLog("error: Size is out of Range", length, e->frameCount, 0, kUnit, __LINE__);
        continue;
      }
      bool valid = true;
      if (encoding == 1) {
        for (uint32_t i = 1; i <= length && valid; ++i) valid = printable(e->len_val[i]);
      } else {
        // Two zeroed bytes beyond the longest name give the UTF-16 check its terminator.
        unsigned char units[NRT_EM_NAME_MAX + 2] = {};
        std::memcpy(units, e->len_val + 1, length);
        valid = nrtCheckIsUtf16(units) == 1;
      }
      if (!valid) {
        _metacErrWriteLog("error: Not Match kind and encode", encoding, e->frameCount, 0, kUnit, __LINE__);
        continue;
      }
      e->em_kind = nrtGetEnumValue(e->len_val);
    }
  }
  return nrtSetNumOfEm(nrt);
}

// Both ends of the range are included. A bad range gives -2, so callers must tell it apart from a
// count of 0.
int32_t nrtGetEmNumArea(const _NrtMeta *nrt, uint32_t first, uint32_t last, uint32_t em_kind) {
  if (!nrt || first > last || last >= nrt->duration) {
    _metacErrWriteLog("par err", first, last, 0, kUnit, __LINE__);
    return -2;
  }
  if (!nrt->klv_pack) return 0;
  int32_t count = 0;
  _NrtKlvChange *prev = nullptr;
  for (_NrtKlvChange *e = areaStart(nrt, first, &prev); e && e->frameCount <= last; e = e->next) {
    if (e->frameCount >= first && matches(e, em_kind)) ++count;
  }
  return count;
}

int32_t nrtGetEmExist(const _NrtMeta *nrt, uint32_t em_kind, uint32_t frame) {
  if (!nrt || frame >= nrt->duration) return -1;
  if (!nrt->klv_pack) return 0;
  _NrtKlvChange *prev = nullptr;
  _NrtKlvChange *e = areaStart(nrt, frame, &prev);
  while (e && e->frameCount < frame) e = e->next;
  return e && e->frameCount == frame && matches(e, em_kind) ? 1 : 0;
}

// Finds the n-th matching mark, counted from 1, skipping areas that end before it. For n = 50 with
// 40 matches before area 1 and 60 before area 2, the walk starts in area 1 with seen = 40 and
// returns its tenth match.
_NrtKlvChange *nrtGetObjectiveEm(const _NrtMeta *nrt, uint32_t em_kind, uint32_t n) {
  if (!nrt || !nrt->klv_pack || n == 0) return nullptr;
  _NrtKlvChange *e = static_cast<_NrtKlvChange *>(nrt->klv_pack->change);
  uint32_t seen = 0;
  if (indexValid(nrt)) {
    const int32_t used = usedAreas(nrt);
    int32_t k = 0;
    while (k + 1 < used && static_cast<uint32_t>(nrtCountEmNum(nrt->em_area[k + 1].counts, em_kind)) < n) ++k;
    if (used > 0) {
      e = nrt->em_area[k].entry;
      seen = static_cast<uint32_t>(nrtCountEmNum(nrt->em_area[k].counts, em_kind));
    }
  }
  for (; e; e = e->next) {
    if (matches(e, em_kind) && ++seen == n) return e;
  }
  return nullptr;
}

// Finding nothing is not an error: the result is META_OK with *out null, so callers must test the
// pointer too.
int32_t nrtSearchPreKlvByFrame(const _NrtMeta *nrt, uint32_t em_kind, uint32_t frame, _NrtKlvChange **out) {
  if (!nrt || !out) return META_INVALIDARG;
  *out = nullptr;
  if (!nrt->klv_pack) return META_NOKLV;
  if (!indexValid(nrt)) {
    for (auto *e = static_cast<_NrtKlvChange *>(nrt->klv_pack->change); e && e->frameCount < frame; e = e->next) {
      if (matches(e, em_kind)) *out = e;
    }
    return META_OK;
  }
  const int32_t used = usedAreas(nrt);
  const int32_t area = nrtGetEmAreaIndexByFrame(nrt, frame);
  for (_NrtKlvChange *e = nrt->em_area[area].entry; e && e->frameCount < frame; e = e->next) {
    if (matches(e, em_kind)) *out = e;
  }
  // Goes back area by area, using the counts to pass over those without a match. Within an area
  // the chain runs forward only, so each match overwrites the one before and the last remains.
  for (int32_t k = area - 1; !*out && k >= 0; --k) {
    if (marksInArea(nrt, k, used, em_kind) <= 0) continue;
    const _NrtKlvChange *end = areaEnd(nrt, k, used);
    for (_NrtKlvChange *e = nrt->em_area[k].entry; e && e != end; e = e->next) {
      if (matches(e, em_kind)) *out = e;
    }
  }
  return META_OK;
}

int32_t nrtSearchNextKlvByFrame(const _NrtMeta *nrt, uint32_t em_kind, uint32_t frame, _NrtKlvChange **out) {
  if (!nrt || !out) return META_INVALIDARG;
  *out = nullptr;
  if (!nrt->klv_pack) return META_NOKLV;
  _NrtKlvChange *prev = nullptr;
  // Without a valid index used is 0: the first loop then walks the whole chain from the head and
  // the second does not run.
  const int32_t used = indexValid(nrt) ? usedAreas(nrt) : 0;
  const int32_t area = used ? nrtGetEmAreaIndexByFrame(nrt, frame) : 0;
  const _NrtKlvChange *end = used ? areaEnd(nrt, area, used) : nullptr;
  for (_NrtKlvChange *e = areaStart(nrt, frame, &prev); e && e != end; e = e->next) {
    if (e->frameCount > frame && matches(e, em_kind)) {
      *out = e;
      return META_OK;
    }
  }
  for (int32_t k = area + 1; k < used; ++k) {
    if (marksInArea(nrt, k, used, em_kind) <= 0) continue;
    const _NrtKlvChange *stop = areaEnd(nrt, k, used);
    for (_NrtKlvChange *e = nrt->em_area[k].entry; e && e != stop; e = e->next) {
      if (e->frameCount > frame && matches(e, em_kind)) {
        *out = e;
        return META_OK;
      }
    }
  }
  return META_OK;
}

// Finds the place to insert at a frame. When every mark lies before it the result is META_FAIL,
// yet *before still names the last entry; without a packet table neither output is written.
int32_t nrtSrchKlvUpper(const _NrtMeta *nrt, uint32_t frame, _NrtKlvChange **before, _NrtKlvChange **at_or_after) {
  if (!nrt || !nrt->klv_pack) return META_FAIL;
  if (!before || !at_or_after) return META_INVALIDARG;
  _NrtKlvChange *prev = nullptr;
  // The area also supplies the entry before its first one, so a predecessor is known even if the
  // walk does not move.
  _NrtKlvChange *e = areaStart(nrt, frame, &prev);
  while (e && e->frameCount < frame) {
    prev = e;
    e = e->next;
  }
  *before = prev;
  *at_or_after = e;
  return e ? META_OK : META_FAIL;
}

int32_t nrtCreateIntEMforRingBuffer(void *unused, unsigned char *klv, uint32_t em_kind) {
  (void)unused;
  if (!klv) return META_INVALIDARG;
  const int32_t index = nrtCalEmArrayArg(em_kind);
  if (index < 0 || index >= NRT_EM_RESERVED_NUM) return META_FAIL;
  // The key takes 16 bytes and the length byte follows at klv[16], which the merge below reads to
  // tell whether a slot is taken.
  nrtCreateKeyValue(klv, nrtCheckIsAsciiString(em_kind) ? 0 : 1);
  nrtCreateLengthValue(klv + 16, index);
  return META_OK;
}

// Writes the marks requested for each frame into slots whose length byte is zero, trying the
// frame's own slot, then later ones, then earlier ones. With slots 0 and 3 of four free, two
// requests at frame 1 go to 3 and then 0.
int32_t nrtMergeIntExtEMforRB(int32_t count, _NrtRingBuffPage *page) {
  if (count > NRT_RING_BUFF_ENTRY_NUM || !page) {
    _metacErrWriteLog("limit error", static_cast<unsigned long>(count), 0, 0, kKlvUnit, __LINE__);
    return META_INVALIDARG;
  }
  int32_t result = META_OK;
  bool full = false;
  auto freeArea = [page](int32_t i) { return page->entry[i].frame_info.klv[16] == 0; };
  for (int32_t i = 0; i < count; ++i) {
    uint32_t &request = page->entry[i].em_request;
    for (int32_t bit = 0; request && bit < NRT_EM_RESERVED_NUM; ++bit) {
      const uint32_t kind = 1u << bit;
      if (!(request & kind)) continue;
      int32_t target = -1;
      if (!full) {
        for (int32_t j = i; j < count && target < 0; ++j) {
          if (freeArea(j)) target = j;
        }
        for (int32_t j = i - 1; j >= 0 && target < 0; --j) {
          if (freeArea(j)) target = j;
        }
      }
      if (target < 0) {
        // Slots are only filled here, never freed, so one failed search settles it for the rest of
        // the page.
        full = true;
        // Only a lost shot mark 1 or 2 is reported, and just once; other kinds are dropped
        // silently. The loop goes on so that later requests are still checked and cleared.
        if ((kind == META_EM_SHOT_MARK1 || kind == META_EM_SHOT_MARK2) && result == META_OK) {
          _metacDbgWriteLog("InsertEM:NoArea", static_cast<unsigned long>(META_NOAREAFOUND), 0, 0, 0, 0, kKlvUnit,
                            __LINE__);
          result = META_NOAREAFOUND;
        }
        continue;
      }
      // The shot-mark defaults must be set by now: an empty name would write a zero length and
      // leave the slot looking free.
      nrtCreateIntEMforRingBuffer(nullptr, page->entry[target].frame_info.klv, kind);
    }
    // Cleared even when a mark found no slot, so a request is not repeated on the next merge.
    request = 0;
  }
  return result;
}

void nrtPrintBinaryValue(const unsigned char *bytes, int32_t count, const char *label) {
  if (!bytes || count <= 0) return;
  OutputDebugMessageLib(kUnit, __func__, __LINE__, "<< %s >>", label ? label : "");
  for (int32_t line = 0; line < count; line += 15) {
    // Zeroed for each line, so a short last line is filled up with 00.
    unsigned char b[15] = {};
    for (int32_t i = 0; i < 15 && line + i < count; ++i) b[i] = bytes[line + i];
    OutputDebugMessageLib(kUnit, __func__, __LINE__,
                          "binary      : %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x",
                          b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14]);
  }
  // The first byte is taken to be a length and left out of the text.
  OutputDebugMessageLib(kUnit, __func__, __LINE__, "printf      : %.*s", count - 1,
                        reinterpret_cast<const char *>(bytes + 1));
}

void nrtPrintLenValue(const unsigned char *len_val) {
  if (!len_val) return;
  const int32_t length = len_val[0] & 0x7f;
  // The masked length is at most 127, so at least two zero bytes remain as the UTF-16 terminator.
  unsigned char units[128 + 2] = {};
  std::memcpy(units, len_val + 1, static_cast<size_t>(length));
  char utf8[NRT_EM_UTF8_SIZE] = {};
  // The value is printed both raw and as UTF-16, as its encoding is not known here; a failed
  // conversion prints as an empty string.
  if (nrtConvertUtf16ToUtf8(utf8, units, NRT_EM_UTF8_SIZE) < 0) utf8[0] = 0;
  OutputDebugMessageLib(kUnit, __func__, __LINE__, "len_value   : %2d  %.*s  %s\n", length, length,
                        reinterpret_cast<const char *>(len_val + 1), utf8);
}

void nrtPrintNrtInputEmInfoTbl(int32_t index) {
  if (index < 0 || index >= NRT_EM_SHOT_MARK_NUM) return;
  const _NrtInputEmInfo &info = _nrt_input_em_info[index];
  OutputDebugMessageLib(kUnit, __func__, __LINE__, "em_kind    : 0x%08x", info.em_kind);
  OutputDebugMessageLib(kUnit, __func__, __LINE__, "key        : ");
  nrtPrintBinaryValue(info.key, 16, "key");
  nrtPrintBinaryValue(info.len_value, NRT_EM_LEN_VALUE_SIZE, "len_value");
  nrtPrintLenValue(info.len_value);
  OutputDebugMessageLib(kUnit, __func__, __LINE__, "utf8_string : %s", info.utf8_string);
  nrtPrintBinaryValue(reinterpret_cast<const unsigned char *>(info.utf8_string), NRT_EM_UTF8_SIZE, "utf8_string");
}

}  // extern "C"
