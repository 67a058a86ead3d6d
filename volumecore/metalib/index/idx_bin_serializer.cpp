// Writer of the binary index image.
#include <cstring>

#include "idx/idx_bin.h"
#include "idx_bin_fields.h"
#include "metalib/meta_platform.h"
#include "metalib/meta_textutil.h"
#include "metalib/xmllib_debuglog.h"

namespace {

using namespace idxbin;

// Flattens an index model into one contiguous image in the caller's buffer. ImageOut hands out
// zeroed pieces from front to back, the write functions fill them through the shared field maps,
// and a link is set once its target has an offset. Records of a chain are therefore laid out in
// chain order, which the reader relies on, as it accepts only increasing offsets. The first
// failure sets failed, which stops further reservations and makes the whole call fail. The CRC is
// computed last because it covers everything after the header.
constexpr const char *kBinSrlzUnit = "idx_bin_serializer";

struct ImageOut {
  uint8_t *buf;
  int64_t size;
  int64_t pos;
  bool failed;

  // Room for n more bytes, one byte always left over; the offset of the piece, or -1.
  int64_t reserve(size_t n, const char *step) {
    // With size 100 and pos 90, 9 bytes still fit but 10 do not. Only the first failure is logged;
    // later calls just return -1.
    if (failed || pos + static_cast<int64_t>(n) >= size) {
      if (!failed) OutputErrorLogLib(kBinSrlzUnit, step, __LINE__, "out of memory.");
      failed = true;
      return -1;
    }
    const int64_t at = pos;
    // Zeroing makes bytes that no map writes predictable and leaves an unset link at 0, which
    // means none.
    std::memset(buf + at, 0, n);
    pos += static_cast<int64_t>(n);
    return at;
  }
  RecordWriter at(int64_t offset) { return RecordWriter{buf + offset}; }
  void link(int64_t record, size_t member, int64_t target) {
    // Offset 0 is the label, so it can stand for "no record": linking from a previous of 0 does
    // nothing, which spares the chain loops a test for their first element. A target of -1 is
    // stored as 0.
    if (record > 0) at(record).num(member, static_cast<uint64_t>(target > 0 ? target : 0));
  }
};

// An owned text and its zero byte; the offset of the text, 0 for none.
int64_t writeText(ImageOut &out, const char *text, size_t max, const char *step) {
  if (!text) return 0;
  const size_t length = std::strlen(text);
  if (length > max) {
    OutputErrorLogLib(kBinSrlzUnit, step, __LINE__, "string is too long.(%d > %d)", static_cast<int>(length),
                      static_cast<int>(max));
    out.failed = true;
    return -1;
  }
  // The two pieces are adjacent, and the second is the zero byte. An empty text still gets an
  // offset, which keeps it distinct from a null one.
  const int64_t chars = out.reserve(length, step);
  if (chars < 0 || out.reserve(1, step) < 0) return -1;
  std::memcpy(out.buf + chars, text, length);
  return chars;
}

// A chain of NRT references; the offset of the first.
int64_t writeNrtChain(ImageOut &out, _SmiNrtMeta *meta) {
  int64_t first = 0;
  int64_t previous = 0;
  // A failure ends the loop but not the return of first, so callers must look at out.failed.
  for (; meta && !out.failed; meta = meta->next) {
    const int64_t rec = out.reserve(kNrtRec, "NrtMetaBinSerialize");
    if (rec < 0) break;
    RecordWriter w = out.at(rec);
    nrtFields(w, *meta);
    out.link(previous, kNrtNext, rec);
    if (!first) first = rec;
    previous = rec;
    out.link(rec, kNrtText, writeText(out, meta->type_str, kNrtTextMax, "NrtMetaBinSerialize"));
  }
  return first;
}

int64_t writeMaterial(ImageOut &out, _SmiMaterial *material) {
  if (!material) return 0;
  const int64_t rec = out.reserve(kMaterialRec, "MaterialBinSerialize");
  if (rec < 0) return -1;
  RecordWriter w = out.at(rec);
  materialFields(w, *material);
  return rec;
}

// One clip or component entry with its clip information and everything it owns.
int64_t writeEntry(ImageOut &out, _SmiEditItem *item) {
  // The reader refuses an entry without a clip link, so such an entry must not be written.
  if (!item->clip) {
    OutputErrorLogLib(kBinSrlzUnit, "EntryBinSerialize", __LINE__, "edit_item->clip is NULL.");
    out.failed = true;
    return -1;
  }
  // Once a reservation has failed the next one fails too, so both can be tested together.
  const int64_t entry = out.reserve(kEntryRec, "EntryBinSerialize");
  const int64_t info = out.reserve(kClipInfoRec, "ClipInfoBinSerialize");
  if (entry < 0 || info < 0) return -1;
  RecordWriter e = out.at(entry);
  entryFields(e, *item);
  out.link(entry, kEntryClip, info);
  _SmiClipInfo &clip = *item->clip;
  RecordWriter c = out.at(info);
  clipInfoFields(c, clip);
  out.link(info, kInfoVideo, writeMaterial(out, clip.video));
  out.link(info, kInfoProxy, writeMaterial(out, clip.proxy));
  int64_t previous = 0;
  for (_SmiAudioMaterial *audio = clip.audio; audio && !out.failed; audio = audio->next) {
    const int64_t rec = out.reserve(kAudioRec, "AudioBinSerialize");
    if (rec < 0) break;
    RecordWriter a = out.at(rec);
    audioFields(a, *audio);
    // The first audio record hangs on the clip information, each later one on its predecessor.
    out.link(previous ? previous : info, previous ? kAudioNext : kInfoAudio, rec);
    previous = rec;
  }
  if (clip.rt_meta) {
    const int64_t rec = out.reserve(kRtRec, "RtMetaBinSerialize");
    if (rec < 0) return -1;
    RecordWriter r = out.at(rec);
    rtFields(r, *clip.rt_meta);
    out.link(info, kInfoRt, rec);
    out.link(rec, kRtText, writeText(out, clip.rt_meta->type_str, kRtTextMax, "RtMetaBinSerialize"));
  }
  out.link(info, kInfoNrt, writeNrtChain(out, clip.nrt_meta));
  return out.failed ? -1 : entry;
}

// Entries of a table in chain order, linked through prev and next; the offset of the first.
int64_t writeEntries(ImageOut &out, _SmiEditItem *head) {
  int64_t first = 0;
  int64_t previous = 0;
  for (_SmiEditItem *item = head; item && !out.failed; item = item->next) {
    const int64_t entry = writeEntry(out, item);
    if (entry < 0) break;
    out.link(entry, kEntryPrev, previous);
    // Skipped for the first entry, where previous is 0; the caller links that one from the index
    // record.
    out.link(previous, kEntryNext, entry);
    if (!first) first = entry;
    previous = entry;
  }
  return first;
}

// Marks the slice list as having no current index; its other bytes stay zero. The reader sets up
// its slice lists itself and does not read this value.
void emptySlice(ImageOut &out, int64_t indexRec, size_t slice) {
  out.at(indexRec).num(slice + kSliceCurIndex, static_cast<uint32_t>(0xFFFFFFFFu));
}

}  // namespace

extern "C" {

int32_t IndexBinSerialize(_IdxIndexFile *index, uint8_t *buf, int32_t size) {
  if (!index || !buf || size < 0) return -1;
  ImageOut out{buf, size, 0, false};
  // The pieces land at 0, 10, 14 and 22. The reader takes the version from byte 10, the CRC from
  // 14 and the index record from IDX_BIN_HEADER_SIZE, so neither order nor sizes may change.
  const int64_t label = out.reserve(10, "IndexBinSerialize");
  const int64_t version = out.reserve(4, "IndexBinSerialize");
  const int64_t crc = out.reserve(8, "IndexBinSerialize");
  const int64_t rec = out.reserve(kIndexRec, "IndexBinSerialize");
  // Even an empty index needs 22 + 384 = 406 bytes and the spare one, so a size below 407 ends
  // here.
  if (label < 0 || version < 0 || crc < 0 || rec < 0) return -1;
  std::memcpy(buf + label, "indexFile", 10);
  out.at(version).num(0, static_cast<uint32_t>(IDX_BIN_VERSION));
  RecordWriter w = out.at(rec);
  indexFields(w, *index);
  emptySlice(out, rec, kCtableSlice);
  emptySlice(out, rec, kPtableSlice);
  out.link(rec, kCtableHead, writeEntries(out, index->ctable.head));
  int64_t previous = 0;
  for (_IdxEditList *edl = index->etable; edl && !out.failed; edl = edl->next) {
    const int64_t e = out.reserve(kEdlRec, "EditListBinSerialize");
    if (e < 0) break;
    RecordWriter ew = out.at(e);
    edlFields(ew, *edl);
    out.link(e, kEdlPrev, previous);
    out.link(previous ? previous : rec, previous ? kEdlNext : kEtable, e);
    previous = e;
    out.link(e, kEdlNrt, writeNrtChain(out, edl->nrt_meta));
  }
  out.link(rec, kPtableHead, writeEntries(out, index->ptable.head));
  if (out.failed) return -1;
  // The CRC field lies in the header, outside the summed range, so storing it does not change the
  // sum. The reader sums up to the size it is given, which must therefore be exactly the length
  // returned here.
  out.at(crc).num(0, static_cast<uint64_t>(metaGetCRC_CCITT(buf, IDX_BIN_HEADER_SIZE, out.pos - IDX_BIN_HEADER_SIZE)));
  return static_cast<int32_t>(out.pos);
}

int32_t idxBinSrlzIndexFile(uint8_t *buf, int32_t size, _IdxIndexFile *index, int32_t *written) {
  if (written) *written = 0;
  if (!buf || size < 0 || !index) return META_INVALIDARG;
  const int32_t length = IndexBinSerialize(index, buf, size);
  // A text that is too long or an entry without a clip gets this result as well; the log tells the
  // cases apart.
  if (length < 0) return META_OUTOFMEMORY;
  if (written) *written = length;
  return META_OK;
}

}  // extern "C"
