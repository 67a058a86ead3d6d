// Reader of the binary index image. Every offset and text is bounded by the image, fixed texts end
// within their arrays, and chains are followed only while their offsets increase.
#include <cstring>

#include "idx/idx_bin.h"
#include "idx_bin_fields.h"
#include "metalib/meta_platform.h"
#include "metalib/meta_textutil.h"
#include "metalib/xml_memutils.h"
#include "metalib/xmllib_debuglog.h"

namespace {

using namespace idxbin;

constexpr const char *kBinBuildUnit = "idx_bin_builder";

struct Image {
  const uint8_t *data;
  uint64_t size;
  mutable bool outside = false;  // an offset pointed outside the image: the image is refused

  // The offset of a whole record, or 0 (logged) when it does not lie in the image.
  uint64_t record(uint64_t offset, size_t length) const {
    if (offset == 0) return 0;
    if (offset < IDX_BIN_HEADER_SIZE || offset > size || size - offset < length) {
      OutputErrorLogLib(kBinBuildUnit, "IndexBinBuilder", __LINE__, "illegal offset or bufsize.");
      outside = true;
      return 0;
    }
    return offset;
  }
  uint64_t link(uint64_t rec, size_t member) const { return u64At(data + rec + member); }
  RecordReader at(uint64_t rec) const { return RecordReader{data + rec}; }
};

// Logs the reason of a refused image and answers its result.
int32_t fail(const char *text, int32_t result = META_FAIL) {
  OutputErrorLogLib(kBinBuildUnit, "IndexBinBuilder", __LINE__, "%s", text);
  return result;
}

// The next record of a chain: it must lie in the image and after the previous one; 0 ends the
// chain, and a backward or repeated offset sets *broken.
uint64_t chainNext(const Image &image, uint64_t previous, uint64_t offset, size_t length, bool *broken) {
  if (offset == 0) return 0;
  if (offset <= previous) {
    *broken = true;
    return 0;
  }
  return image.record(offset, length);
}

// An owned copy of the text at offset (at most max characters, ending inside the image) into *out,
// null for offset 0.
int32_t readText(const Image &image, uint64_t offset, size_t max, char **out) {
  *out = nullptr;
  if (offset == 0) return META_OK;
  if (image.record(offset, 1) == 0) return fail("illegal offset or bufsize.");
  const uint64_t room = image.size - offset;
  const void *end = std::memchr(image.data + offset, 0, room);
  if (!end) return fail("illegal offset or bufsize.");  // its zero byte lies beyond the image
  const size_t length = static_cast<size_t>(static_cast<const uint8_t *>(end) - (image.data + offset));
  if (length > max) {
    OutputErrorLogLib(kBinBuildUnit, "IndexBinBuilder", __LINE__, "string is too long.(%d > %d)",
                      static_cast<int>(length), static_cast<int>(max));
    return META_FAIL;
  }
  *out = static_cast<char *>(xmlMemAlloc(length + 1));
  if (!*out) return fail("out of memory.");
  std::memcpy(*out, image.data + offset, length + 1);
  return META_OK;
}

// Fills the created references of a chain from the image's records.
int32_t readNrtChain(const Image &image, _SmiNrtMeta *meta, uint64_t offset) {
  uint64_t previous = 0;
  bool broken = false;
  for (; meta; meta = meta->next) {
    const uint64_t rec = chainNext(image, previous, offset, kNrtRec, &broken);
    if (rec == 0) return fail("nrt_meta info is illegal.");
    RecordReader r = image.at(rec);
    nrtFields(r, *meta);
    meta->nrt = nullptr;
    if (const int32_t t = readText(image, image.link(rec, kNrtText), kNrtTextMax, &meta->type_str); t != META_OK) {
      return t;
    }
    previous = rec;
    offset = image.link(rec, kNrtNext);
  }
  return META_OK;
}

// A count of records that must fit in what is left of the image, so a tiny image cannot make the
// reader allocate much.
bool plausibleCount(const Image &image, uint64_t count, size_t length) { return count <= image.size / length; }

int32_t readEntry(const Image &image, _IdxIndexFile *index, uint64_t rec, bool component, _SmiEditItem **last) {
  const uint64_t infoRec = image.record(image.link(rec, kEntryClip), kClipInfoRec);
  if (infoRec == 0) return fail("link to clip is NULL.");
  _SmiClipInfo info{};
  RecordReader ri = image.at(infoRec);
  clipInfoFields(ri, info);
  _SmiEditItem *item = nullptr;
  int32_t r = META_OK;
  if (component) {
    r = idxAllocateComponent(index, *last, &item);
  } else {
    if (info.ch < 0 || info.ch > 8 || !plausibleCount(image, info.nrt_meta_num, kNrtRec)) {
      return fail("audio info is illegal.");
    }
    r = idxAllocateClip(index, *last, &item, info.referer_num, info.ch, info.nrt_meta_num);
  }
  if (r != META_OK) return fail("out of memory.", META_OUTOFMEMORY);
  *last = item;
  RecordReader re = image.at(rec);
  entryFields(re, *item);
  _SmiClipInfo &clip = *item->clip;
  clipInfoFields(ri, clip);

  if (const uint64_t video = image.record(image.link(infoRec, kInfoVideo), kMaterialRec); video && clip.video) {
    RecordReader rv = image.at(video);
    materialFields(rv, *clip.video);
  }
  if (const uint64_t proxy = image.record(image.link(infoRec, kInfoProxy), kMaterialRec); proxy && clip.proxy) {
    RecordReader rp = image.at(proxy);
    materialFields(rp, *clip.proxy);
  } else if (clip.proxy) {
    idxFreeSmiMaterial(clip.proxy);
    clip.proxy = nullptr;
  }
  uint64_t previous = 0;
  uint64_t offset = image.link(infoRec, kInfoAudio);
  bool broken = false;
  for (_SmiAudioMaterial *audio = clip.audio; audio; audio = audio->next) {
    const uint64_t a = chainNext(image, previous, offset, kAudioRec, &broken);
    if (a == 0) return fail("audio info is illegal.");
    RecordReader ra = image.at(a);
    audioFields(ra, *audio);
    previous = a;
    offset = image.link(a, kAudioNext);
  }
  if (const uint64_t rt = image.record(image.link(infoRec, kInfoRt), kRtRec); rt && clip.rt_meta) {
    RecordReader rr = image.at(rt);
    rtFields(rr, *clip.rt_meta);
    if (const int32_t t = readText(image, image.link(rt, kRtText), kRtTextMax, &clip.rt_meta->type_str); t != META_OK) {
      return t;
    }
  }
  return readNrtChain(image, clip.nrt_meta, image.link(infoRec, kInfoNrt));
}

int32_t readEntries(const Image &image, _IdxIndexFile *index, uint64_t offset, bool component) {
  _SmiEditItem *last = nullptr;
  uint64_t previous = 0;
  bool broken = false;
  for (uint64_t rec = chainNext(image, previous, offset, kEntryRec, &broken); rec;
       rec = chainNext(image, previous, image.link(previous, kEntryNext), kEntryRec, &broken)) {
    if (const int32_t r = readEntry(image, index, rec, component, &last); r != META_OK) return r;
    previous = rec;
  }
  return broken ? fail("illegal offset or bufsize.") : META_OK;
}

int32_t readEditLists(const Image &image, _IdxIndexFile *index, uint64_t offset) {
  _IdxEditList *last = nullptr;
  uint64_t previous = 0;
  bool broken = false;
  for (uint64_t rec = chainNext(image, previous, offset, kEdlRec, &broken); rec;
       rec = chainNext(image, previous, image.link(previous, kEdlNext), kEdlRec, &broken)) {
    _IdxEditList probe{};
    RecordReader r = image.at(rec);
    edlFields(r, probe);
    if (!plausibleCount(image, probe.nrt_meta_num, kNrtRec)) return fail("nrt_meta info is illegal.");
    _IdxEditList *edl = nullptr;
    if (idxAllocateEditList(index, last, &edl, probe.nrt_meta_num) != META_OK) {
      return fail("out of memory.", META_OUTOFMEMORY);
    }
    last = edl;
    edlFields(r, *edl);
    edl->table = nullptr;
    if (const int32_t m = readNrtChain(image, edl->nrt_meta, image.link(rec, kEdlNrt)); m != META_OK) return m;
    previous = rec;
  }
  return broken ? fail("illegal offset or bufsize.") : META_OK;
}

}  // namespace

extern "C" int32_t idxBinParseIndex(const uint8_t *image, int32_t size, _IdxIndexFile **index, int32_t *version) {
  if (!image || !index || size < 0) return META_INVALIDARG;
  *index = nullptr;
  // The length first: nothing is read from an image that cannot hold the header and index record.
  if (size < IDX_BIN_MIN_SIZE) {
    OutputErrorLogLib(kBinBuildUnit, "IndexBinBuilder", __LINE__, "illegal offset or bufsize.");
    return META_FAIL;
  }
  if (std::memcmp(image, "indexFile", 9) != 0) {
    OutputErrorLogLib(kBinBuildUnit, "IndexBinBuilder", __LINE__, "illegal label.");
    return META_FAIL;
  }
  if (version) *version = image[10];
  if (image[10] > IDX_BIN_VERSION) {
    OutputErrorLogLib(kBinBuildUnit, "IndexBinBuilder", __LINE__, "upper version.");
    return META_UPPER_VER;
  }
  const uint64_t stored = u64At(image + 14);
  const uint64_t calc = metaGetCRC_CCITT(image, IDX_BIN_HEADER_SIZE, size - IDX_BIN_HEADER_SIZE);
  if (stored != calc) {
    OutputErrorLogLib(kBinBuildUnit, "IndexBinBuilder", __LINE__, "CRC check err. bin=%lu, calc=%lu",
                      static_cast<unsigned long>(stored), static_cast<unsigned long>(calc));
    OutputErrorLogLib(kBinBuildUnit, "IndexBinBuilder", __LINE__, "CRC check err.");
    return META_FAIL;
  }
  if (idxAllocateIndex(index) != META_OK) {
    OutputErrorLogLib(kBinBuildUnit, "IndexBinBuilder", __LINE__, "out of memory.");
    return META_OUTOFMEMORY;
  }
  const Image img{image, static_cast<uint64_t>(size)};
  const uint64_t rec = IDX_BIN_HEADER_SIZE;
  RecordReader r = img.at(rec);
  indexFields(r, **index);
  metaLLInitLinkedList(&(*index)->ctable.slice, 0);
  metaLLInitLinkedList(&(*index)->ptable.slice, 0);
  int32_t result = readEntries(img, *index, img.link(rec, kCtableHead), false);
  if (result == META_OK) result = readEditLists(img, *index, img.link(rec, kEtable));
  if (result == META_OK) result = readEntries(img, *index, img.link(rec, kPtableHead), true);
  return result == META_OK && img.outside ? META_FAIL : result;
}
