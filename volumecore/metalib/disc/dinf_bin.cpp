// Binary image of the disc information: little-endian, entries linked by offsets from byte 0.
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>
#include <metalib/xml_memutils.h>
#include <metalib/xmllib_debuglog.h>

#include <cstring>

#include "disc/dinf.h"

namespace {

// Turns a _DinfDiscInfo into one flat byte image and back. The writer reserves the header first,
// then appends the history and last_frame_ltc entries in list order, patching each offset into the
// previous entry or the header as it becomes known; the CRC goes in last, over the finished bytes.
// The reader checks label, version and CRC before it allocates, then walks both chains from the
// header and rebuilds the model through the list functions. Offset 0 ends a chain, which is
// unambiguous because the header occupies that place.
constexpr const char* kDinfBinUnit = "dinf_bin";
constexpr char kDinfLabel[9] = "discinfo";
constexpr uint32_t kDinfBinVersion = 100;
// The CRC field takes bytes 13 to 20, so the sum starts right behind it and covers the chain
// offsets, but neither the label nor the image version.
constexpr size_t kDinfCrcFrom = 21;

// Shifts the highest byte in first: hex 64 00 00 00 gives 100. Going byte by byte needs no
// alignment, which odd header offsets such as 13 and 21 do not offer.
uint64_t dinfGet(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void dinfSet(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct DinfImage {
  uint8_t* buf;
  size_t size;
  size_t pos;
  bool failed;

  // Room for a piece of n bytes: the image with it stays below the buffer size.
  uint8_t* take(size_t n) {
    // A piece that would fill the buffer exactly is refused: with size 100 and pos 90, 9 bytes fit
    // and 10 do not. Once failed is set, later calls return null without logging again.
    if (failed || pos + n >= size) {
      if (!failed) _metacErrWriteLog("out of memory.", 0, 0, 0, __FILE__, __LINE__);
      failed = true;
      return nullptr;
    }
    uint8_t* at = buf + pos;
    // Zeroing lets an unpatched link read as 0, so the last entry ends its chain without further
    // work.
    std::memset(at, 0, n);
    pos += n;
    return at;
  }
};

// An entry of n bytes at offset lies wholly inside the image and after the previous one.
bool dinfEntryFits(uint64_t offset, uint64_t after, size_t n, size_t length) {
  // Offsets must rise strictly, so a chain cannot loop. The test against length comes before the
  // subtraction, which would otherwise wrap round in unsigned arithmetic.
  return offset >= DINF_BIN_HEAD && offset > after && offset <= length && length - offset >= n;
}

void dinfIllegalOffset() { _metacErrWriteLog("illegal offset or bufsize.", 0, 0, 0, __FILE__, __LINE__); }

}  // namespace

extern "C" _MetaResult dinfBinSrlzDiscinfo(void* buf, int size, const _DinfDiscInfo* dinfo, int* length) {
  if (!buf || !dinfo || !length || size < 0) {
    _metacErrWriteLog("par err.", 0, 0, 0, __FILE__, __LINE__);
    return META_INVALIDARG;
  }
  OutputDebugMessageLib(kDinfBinUnit, "dinfBinSrlzDiscinfo", __LINE__, "in buffer=%p, buflen=%d, discinfo=%p.", buf,
                        size, static_cast<const void*>(dinfo));
  *length = 0;
  DinfImage img{static_cast<uint8_t*>(buf), static_cast<size_t>(size), 0, false};
  uint8_t* head = img.take(DINF_BIN_HEAD);
  if (!head) return META_OUTOFMEMORY;
  std::memcpy(head, kDinfLabel, sizeof kDinfLabel);
  dinfSet(head + 9, kDinfBinVersion, 4);
  dinfSet(head + 53, static_cast<uint32_t>(dinfo->version), 4);
  uint8_t* prev = nullptr;
  for (const _DinfHistory* h = dinfo->history; h; h = h->next) {
    const size_t at = img.pos;
    uint8_t* e = img.take(DINF_BIN_HISTORY);
    if (!e) return META_OUTOFMEMORY;
    // A later entry stores its predecessor's offset and is patched into that predecessor's forward
    // link at +8; the first one is linked from the header instead. Header byte 29 is rewritten
    // each round and so ends on the last entry.
    if (prev) {
      dinfSet(e, static_cast<uint64_t>(prev - img.buf), 8);
      dinfSet(prev + 8, at, 8);
    } else {
      dinfSet(head + 21, at, 8);
    }
    dinfSet(head + 29, at, 8);
    dinfSet(e + 16, static_cast<uint32_t>(h->type), 4);
    dinfSet(e + 20, static_cast<uint32_t>(h->id), 4);
    dinfSet(e + 24, static_cast<uint32_t>(h->ftc.type), 4);
    dinfSet(e + 28, h->ftc.frame, 4);
    dinfSet(e + 32, h->reserved, 4);
    prev = e;
  }
  prev = nullptr;
  for (const _DinfLastFrameLtc* l = dinfo->last_frame_ltc; l; l = l->next) {
    const size_t at = img.pos;
    uint8_t* e = img.take(DINF_BIN_LTC);
    if (!e) return META_OUTOFMEMORY;
    if (prev) {
      dinfSet(e, static_cast<uint64_t>(prev - img.buf), 8);
      dinfSet(prev + 8, at, 8);
    } else {
      dinfSet(head + 37, at, 8);
    }
    dinfSet(head + 45, at, 8);
    dinfSet(e + 16, static_cast<uint32_t>(l->type), 4);
    // The layout leaves 24 bytes here, from 20 to 44; a larger DINF_UMID_SIZE would run into
    // last_ltc.
    std::memcpy(e + 20, l->umid, DINF_UMID_SIZE);
    dinfSet(e + 44, l->last_ltc, 4);
    if (l->last_ubit) {
      // These bytes land right behind their entry, so the next entry starts after them.
      const size_t ubitAt = img.pos;
      uint8_t* u = img.take(DINF_UBIT_SIZE);
      if (!u) return META_OUTOFMEMORY;
      std::memcpy(u, l->last_ubit, DINF_UBIT_SIZE);
      dinfSet(e + 48, ubitAt, 8);
    }
    prev = e;
  }
  // Has to stay the last write into the image, since the links and header offsets set above are
  // part of the sum.
  dinfSet(head + 13, metaGetCRC_CCITT(img.buf, kDinfCrcFrom, static_cast<long>(img.pos - kDinfCrcFrom)), 8);
  *length = static_cast<int>(img.pos);
  return META_OK;
}

extern "C" _MetaResult dinfBinParseDiscinfo(const void* image, int length, _DinfDiscInfo** out) {
  if (!image || !out) return META_INVALIDARG;
  *out = nullptr;
  const auto* p = static_cast<const uint8_t*>(image);
  if (length < DINF_BIN_HEAD || std::memcmp(p, kDinfLabel, sizeof kDinfLabel) != 0) {
    _metacErrWriteLog("illegal label or bufsize.", 0, 0, 0, __FILE__, __LINE__);
    return META_FAIL;
  }
  if (p[9] > kDinfBinVersion) {
    _metacErrWriteLog("upper version.", 0, 0, 0, __FILE__, __LINE__);
    return META_FAIL;
  }
  const size_t n = static_cast<size_t>(length);
  const uint64_t stored = dinfGet(p + 13, 8);
  const uint16_t calc = metaGetCRC_CCITT(p, kDinfCrcFrom, static_cast<long>(n - kDinfCrcFrom));
  // calc has 16 bits but the field has 8 bytes, so the upper six must be zero for a match.
  if (stored != calc) {
    _metacErrWriteLog("CRC check err. bin=%lu, calc=%lu", static_cast<unsigned long>(stored), calc, 0, __FILE__,
                      __LINE__);
    _metacErrWriteLog("CRC check err.", 0, 0, 0, __FILE__, __LINE__);
    return META_FAIL;
  }
  // From here on *out is set: a later out-of-memory return leaves the partly filled model there
  // for the caller to release.
  if (dinfAllocateDiscInfoOnly(out) != META_OK) return META_OUTOFMEMORY;
  _DinfDiscInfo* d = *out;
  d->version = static_cast<int32_t>(dinfGet(p + 53, 4));
  // Each chain is followed forward only, so it ends within the image.
  uint64_t at = dinfGet(p + 21, 8);
  // The loop step reads the forward link of the entry just checked, so it stays in bounds. A bad
  // offset ends the chain but keeps the entries already read, and the result is still META_OK.
  // Back links in the image are not read, as appending rebuilds them.
  for (uint64_t after = 0; at != 0; after = at, at = dinfGet(p + at + 8, 8)) {
    if (!dinfEntryFits(at, after, DINF_BIN_HISTORY, n)) {
      dinfIllegalOffset();
      break;
    }
    if (dinfAddLastHistory(d) != META_OK) return META_OUTOFMEMORY;
    _DinfHistory* h = d->history_last;
    const uint8_t* e = p + at;
    h->type = static_cast<int32_t>(dinfGet(e + 16, 4));
    h->id = static_cast<int32_t>(dinfGet(e + 20, 4));
    h->ftc.type = static_cast<int32_t>(dinfGet(e + 24, 4));
    h->ftc.frame = static_cast<uint32_t>(dinfGet(e + 28, 4));
    h->reserved = static_cast<uint32_t>(dinfGet(e + 32, 4));
  }
  at = dinfGet(p + 37, 8);
  for (uint64_t after = 0; at != 0; after = at, at = dinfGet(p + at + 8, 8)) {
    if (!dinfEntryFits(at, after, DINF_BIN_LTC, n)) {
      dinfIllegalOffset();
      break;
    }
    if (dinfAddLastLastFrameLtc(d) != META_OK) return META_OUTOFMEMORY;
    _DinfLastFrameLtc* l = d->last_frame_ltc_last;
    const uint8_t* e = p + at;
    l->type = static_cast<int32_t>(dinfGet(e + 16, 4));
    std::memcpy(l->umid, e + 20, DINF_UMID_SIZE);
    l->last_ltc = static_cast<uint32_t>(dinfGet(e + 44, 4));
    const uint64_t ubit = dinfGet(e + 48, 8);
    if (ubit == 0) continue;
    // A bad offset costs only these bytes: the entry stays with a null last_ubit, and continue
    // still steps to the next entry.
    if (ubit > n || n - ubit < DINF_UBIT_SIZE) {
      dinfIllegalOffset();
      continue;
    }
    l->last_ubit = static_cast<uint8_t*>(xmlMemAlloc(DINF_UBIT_SIZE));
    if (!l->last_ubit) return META_OUTOFMEMORY;
    std::memcpy(l->last_ubit, p + ubit, DINF_UBIT_SIZE);
  }
  return META_OK;
}
