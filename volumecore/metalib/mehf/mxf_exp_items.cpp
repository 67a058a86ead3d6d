// Item editors of the export: every set of the interleaved file's header metadata, the partition
// packs, the primer, the index table segments and the fills. Values are computed from the export
// parameters or copied from the clip's video file header through its reference tree.
#include <cstdint>
#include <cstring>

#include "mehf/mxf_common.h"
#include "mehf/mxf_crt.h"
#include "mehf/mxf_exp.h"
#include "mxf_exp_items.h"
#include "metalib/meta_platform.h"

namespace {

// Builds the header, body and footer partitions of an MXF export in a caller's buffer and looks up
// the values copied from the source video header. Ctx derives the layout from the export
// parameters, and its item methods send tag, length and value to an Out, which writes bytes or
// merely counts them. Partitions with metadata run twice through the same writers, because the
// pack in front states sizes known only afterwards. Tags are collected before the primer, which
// precedes the sets using them. The header writers leave their sizes in the export's work area,
// where the body and footer writers read them.
constexpr const char *kUnit = "mxf_exp_hdrftr";
// One copy of the metadata uses the UID slots 0 to 87, so a footer copy with identifiers of its
// own starts at 88 and ends at 175.
constexpr int32_t kFooterSlotBase = 88;

// ---- labels ----

const uint8_t kOp1a[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00};
const uint8_t kMultipleEc[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03,
                                 0x0D, 0x01, 0x03, 0x01, 0x02, 0x7F, 0x01, 0x00};
const uint8_t kSoundEc[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x03, 0x00};
const uint8_t kHdEc[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x02, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x04, 0x60, 0x01};
const uint8_t kAvcEc[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0A, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x10, 0x60, 0x01};
const uint8_t kAncEc[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x09, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x0E, 0x00, 0x00};

// The eight index-table tags every exported primer names.
const MxfLTagType kIndexIds[] = {MXF_LTAG_INDEX_EDIT_RATE, MXF_LTAG_INDEX_START_POSITION, MXF_LTAG_INDEX_DURATION,
                                 MXF_LTAG_EDIT_UNIT_BYTE_COUNT, MXF_LTAG_SLICE_COUNT, MXF_LTAG_DELTA_ENTRY_ARRAY,
                                 MXF_LTAG_INDEX_ENTRY_ARRAY};

// Modes whose header pack is marked open and incomplete (0x01) and whose body pack is marked open
// and complete (0x03); other modes mark both closed and complete (0x04).
bool openMode(int32_t m) { return m == 8 || m == 9 || m == 12 || m == 13; }
bool copyPartitionMode(int32_t m) { return (m >= 8 && m <= 13) || m == 19; }

// The 59.94p rate counts as 30 Hz here and 50p as 25 Hz below, while 23.98p belongs to neither.
// Callers therefore need a third branch for it.
bool hz30(int32_t fps) { return fps == META_FPS_59_94_I || fps == META_FPS_59_94_P || fps == META_FPS_29_97_P; }
bool hz25(int32_t fps) { return fps == META_FPS_50_I || fps == META_FPS_50_P || fps == META_FPS_25_P; }

void dvPictureEc(int32_t fps, uint8_t out[16]) {
  const uint8_t l[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x02, 0x02, 0x01};
  std::memcpy(out, l, 16);
  // Byte 14 starts as 0x02 and becomes 0x01 for 59.94i alone; every other rate keeps 0x02.
  if (fps == META_FPS_59_94_I) out[14] = 0x01;
}

void qdtEc(int32_t codec, int32_t fps, uint8_t out[16]) {
  const uint8_t l[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x01, 0x01, 0x01};
  std::memcpy(out, l, 16);
  // Codecs 6, 7 and others start at 0x05, 0x03 and 0x01, and 59.94i takes the next number. Codec 7
  // at 59.94i thus gives 0x04.
  out[14] = codec == 6 ? 0x05 : codec == 7 ? 0x03 : 0x01;
  if (fps == META_FPS_59_94_I) ++out[14];
}

void indexEditRate(int32_t fps, uint32_t rate[2]) {
  static const uint32_t kRates[8][2] = {{25, 1},     {30000, 1001}, {24000, 1001}, {50, 1},
                                        {60000, 1001}, {25, 1},     {30000, 1001}, {24000, 1001}};
  // The table starts at rate code 2, so code 3 reads row 1, 30000/1001. A code outside 2 to 9
  // yields 0/0 instead of reading past the table.
  if (fps >= 2 && fps <= 9) {
    rate[0] = kRates[fps - 2][0];
    rate[1] = kRates[fps - 2][1];
  } else {
    rate[0] = rate[1] = 0;
  }
}

// Sound element of one frame, KLV and fill: 16-bit / 24-bit.
int32_t soundElementSize(int32_t fps, int32_t bits) {
  // Each size is the samples of one frame at 48 kHz plus 20 bytes of key and length, rounded up to
  // 512. At 25 frames, 1920 samples of 2 bytes make 3840 + 20 = 3860, which rounds to 4096.
  const bool b24 = bits == 24;
  if (fps == META_FPS_59_94_I || fps == META_FPS_29_97_P) return b24 ? 5120 : 3584;
  if (fps == META_FPS_50_P) return b24 ? 3072 : 2048;
  if (fps == META_FPS_59_94_P) return b24 ? 2560 : 2048;
  return b24 ? 6144 : 4096;
}

int64_t dayFrames(int32_t fps, bool drop) {
  // Frames in 24 hours, used to wrap a start timecode. Drop-frame counting at 30 skips 108 numbers
  // an hour, so 2592000 - 24 * 108 = 2589408; the 60-frame count skips twice as many.
  switch (fps) {
    case META_FPS_50_I: case META_FPS_25_P: return 2160000;
    case META_FPS_59_94_I: case META_FPS_29_97_P: return drop ? 2589408 : 2592000;
    case META_FPS_50_P: return 4320000;
    case META_FPS_59_94_P: return drop ? 5178816 : 5184000;
    default: return 2073600;
  }
}

void putBe(uint8_t *p, uint64_t v, int n) {
  // Fills from the last byte backwards, so the result is big-endian and bits above n bytes are
  // dropped. A negative value cast to uint64_t keeps its two's complement form.
  for (int i = n - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

// ---- bounded output ----

struct Out {
  // Not touched while measure is set, so it may be null in a counting run.
  uint8_t *buf;
  int64_t cap;
  bool measure;
  int64_t pos = 0;
  bool overflow = false;

  // Tests the whole write at once: a value that does not fit is left out entirely rather than cut
  // at the end of the buffer.
  bool room(int64_t n) const { return pos >= 0 && n >= 0 && pos + n <= cap; }
  void put(const void *data, int64_t n) {
    if (!measure) {
      if (room(n)) std::memcpy(buf + pos, data, static_cast<size_t>(n));
      else overflow = true;
    }
    // The position advances even when the write was refused, so later offsets stay the same as in
    // a counting run; the overflow flag is what makes finish return -1.
    pos += n;
  }
  void fill(uint8_t byte, int64_t n) {
    // A zero or negative count is a no-op, which lets fillUntil pass a reserve of 0 or an empty
    // remainder.
    if (n <= 0) return;
    if (!measure) {
      if (room(n)) std::memset(buf + pos, byte, static_cast<size_t>(n));
      else overflow = true;
    }
    pos += n;
  }
  void be(uint64_t v, int n) {
    // Holds the widest integer written, so n must not exceed 8.
    uint8_t b[8];
    putBe(b, v, n);
    put(b, n);
  }
  void patchBe(int64_t at, uint64_t v, int n) {
    if (measure || at < 0 || at + n > cap) return;
    putBe(buf + at, v, n);
  }
};

// ---- writing context ----

struct Ctx {
  _MxfExpModInfo *exp;
  // References into the export, not copies: changes the writers make to the work area, such as
  // tags and missing counts, outlive this context.
  MxfExpModParam &p;
  MxfExpModWork &w;
  Out &o;
  int32_t group;
  // audio_count capped by the group's limit. It can be smaller than audio_count, which track
  // numbers and the data track's ID still use directly.
  int32_t sounds;  // sound tracks and descriptors written
  bool anc;
  bool data_track;
  // Added to every slot number, so the same writers can produce a second copy of the sets under
  // different identifiers while the references inside that copy still match.
  int32_t slot_base;
  // Sticky: writers set it and carry on, and finish or the measuring pass turns it into a return
  // of -1.
  bool failed = false;
  int64_t set_start = -1;
  int32_t set_items = 0;

  Ctx(_MxfExpModInfo *e, Out &out, int32_t base)
      : exp(e), p(e->param), w(e->work), o(out), slot_base(base) {
    group = mxfExpCodecGroup(p.video_codec);
    // QDT has one sound track for all its channels, DV at most four, and the other groups one per
    // channel up to MEHF_AUDIO_MAX.
    const int32_t most = group == MXF_EXP_GRP_QDT ? 1 : group == MXF_EXP_GRP_DV ? 4 : MEHF_AUDIO_MAX;
    sounds = p.audio_count < most ? p.audio_count : most;
    anc = (group == MXF_EXP_GRP_HD || group == MXF_EXP_GRP_AVC) && mxfComIsRtAnc(p.rt_type) != 0;
    // DV gets a data track without an ancillary label or descriptor; HD and AVC get one when
    // ancillary data is present.
    data_track = group == MXF_EXP_GRP_DV || anc;
  }
  bool hdAvc() const { return group == MXF_EXP_GRP_HD || group == MXF_EXP_GRP_AVC; }
  // HD headers and footers leave the index out. The HD index, with its entry array, is written by
  // the body partition instead.
  bool idxInPartition() const { return group != MXF_EXP_GRP_HD; }
  const uint8_t *uid(int32_t slot) const { return w.uid_table[slot + slot_base]; }

  // A KLV with a 4-byte length whose value follows; close with endSet.
  void beginKlv(const uint8_t key[16]) {
    // Remembered for endSet, which goes back to fill in the length or to drop the set. There is
    // one start position, so sets cannot be nested.
    set_start = o.pos;
    set_items = 0;
    o.put(key, 16);
    o.fill(0, 4);
  }
  void beginSet(MxfSetKeyType kind) {
    const MxfSetKeyCollect *row = mxfVocabSetKeyByType(kind);
    if (row == nullptr) {
      failed = true;
      (void)_metacErrWriteLog("MetaErr", static_cast<unsigned long>(kind), 0, 0, kUnit, __LINE__);
      return;
    }
    beginKlv(row->key);
  }
  // Sets whose items all came out empty are dropped.
  void endSet(bool keep_empty = false) {
    if (set_items == 0 && !keep_empty) {
      // Rewinds over the 20 bytes of key and length. This happens in the counting pass as well, so
      // both passes reach the same positions.
      o.pos = set_start;
      return;
    }
    // The length counts the value alone, without the 16-byte key and 4-byte length field. 0x83
    // announces three length bytes, which limits a set to 0xFFFFFF bytes.
    const int64_t length = o.pos - set_start - 20;
    uint8_t field[4] = {0x83, 0, 0, 0};
    putBe(field + 1, static_cast<uint64_t>(length), 3);
    if (!o.measure && set_start + 20 <= o.cap) std::memcpy(o.buf + set_start + 16, field, 4);
    if (length > 0xFFFFFF) failed = true;
  }

  void useTag(MxfLTagType id, uint16_t tag) {
    // Each tag is recorded once, at its first use, and the primer lists the tags in that order.
    // used_tags and used_ids run in parallel and must grow together.
    for (int32_t i = 0; i < w.used_tag_count; ++i)
      if (w.used_tags[i] == tag) return;
    if (w.used_tag_count >= MXF_EXP_USED_TAG_MAX) {
      failed = true;
      (void)_metacErrWriteLog("MetaErr", tag, 0, 0, kUnit, __LINE__);
      return;
    }
    w.used_tags[w.used_tag_count] = tag;
    w.used_ids[w.used_tag_count] = id;
    ++w.used_tag_count;
  }

  void item(MxfLTagType id, const uint8_t *value, int32_t length) {
    // Tag and length take two bytes each in these sets, so a longer value cannot be expressed and
    // fails the export.
    if (length < 0 || length > 0xFFFF) {
      failed = true;
      return;
    }
    const uint16_t tag = w.exp_tag_table[id];
    // Must happen before the primer is written for the tag to appear there, which is why
    // measureTags runs the sets once in advance.
    useTag(id, tag);
    o.be(tag, 2);
    o.be(static_cast<uint64_t>(length), 2);
    o.put(value, length);
    // Counted in the measuring run too, since endSet uses it to decide whether the set stays.
    ++set_items;
  }
  void itemBe(MxfLTagType id, uint64_t v, int n) {
    uint8_t b[8];
    putBe(b, v, n);
    item(id, b, n);
  }
  void itemRate(MxfLTagType id, uint32_t num, uint32_t den) {
    uint8_t b[8];
    putBe(b, num, 4);
    putBe(b + 4, den, 4);
    item(id, b, 8);
  }
  void itemUid(MxfLTagType id, int32_t slot) { item(id, uid(slot), 16); }
  // Batch of references to slots.
  void itemRefs(MxfLTagType id, const int32_t *slots, int32_t count) {
    uint8_t b[8 + 16 * 24];
    // The local buffer holds 24 references. The callers here pass at most 11 tracks or 10
    // descriptors when there are eight sounds.
    if (count < 0 || count > 24) {
      failed = true;
      return;
    }
    // A batch begins with the element count and the element size, four bytes each, followed by the
    // elements.
    putBe(b, static_cast<uint32_t>(count), 4);
    putBe(b + 4, 16, 4);
    for (int32_t i = 0; i < count; ++i) std::memcpy(b + 8 + 16 * i, uid(slots[i]), 16);
    item(id, b, 8 + 16 * count);
  }
  void itemLabels(MxfLTagType id, const uint8_t (*labels)[16], int32_t count) {
    // Has room for four labels and no check of count; essenceContainers yields at most four, in HD
    // or AVC with ancillary data.
    uint8_t b[8 + 16 * 4];
    putBe(b, static_cast<uint32_t>(count), 4);
    putBe(b + 4, 16, 4);
    for (int32_t i = 0; i < count; ++i) std::memcpy(b + 8 + 16 * i, labels[i], 16);
    item(id, b, 8 + 16 * count);
  }
  // A value copied from the video header; a missing one is left out and reserved in the fill.
  const uint8_t *source(MxfSetKeyType kind, MxfLTagType id, int32_t *length) {
    const uint8_t *v = mxfExpSourceValue(exp, kind, id, 0, length);
    // A missing item does not fail the export. Its caller omits it, and its estimated size
    // enlarges the reserve at the start of the metadata fill.
    if (v == nullptr) missing(kind, id);
    return v;
  }
  void missing(MxfSetKeyType kind, MxfLTagType id) {
    ++w.missing_item_count;
    // Only the value is added here; writeMetadataParts adds 4 bytes of tag and length per item. A
    // missing 8-byte edit rate thus reserves 12 bytes.
    w.missing_value_bytes += expectedSize(id);
    // Only the first missing item is logged; later ones are just counted until the flag is
    // cleared.
    if (w.missing_logged == 0) {
      w.missing_logged = 1;
      (void)_metacErrWriteLog("MetaErr", static_cast<unsigned long>(kind), static_cast<unsigned long>(id),
                              static_cast<unsigned long>(-18), kUnit, __LINE__);
    }
  }
  static int32_t expectedSize(MxfLTagType id) {
    // An estimate used for the reserve alone, never for writing an item, so the default of 4 need
    // not match the true size of each remaining tag.
    switch (id) {
      case MXF_LTAG_OPERATIONAL_PATTERN: case MXF_LTAG_PRODUCT_UID: case MXF_LTAG_CAPTURE_GAMMA:
      case MXF_LTAG_PICTURE_ESSENCE_CODING: case MXF_LTAG_VIDEO_LINE_MAP:
        return 16;
      case MXF_LTAG_LAST_MODIFIED_DATE: case MXF_LTAG_MODIFIED_DATE: case MXF_LTAG_PACKAGE_CREATION_DATE:
      case MXF_LTAG_PACKAGE_MODIFIED_DATE: case MXF_LTAG_EDIT_RATE: case MXF_LTAG_SAMPLE_RATE:
      case MXF_LTAG_ASPECT_RATIO: case MXF_LTAG_START_TIMECODE:
        return 8;
      case MXF_LTAG_COMPANY_NAME: case MXF_LTAG_PRODUCT_NAME: case MXF_LTAG_VERSION_STRING:
        return 8;
      default:
        return 4;
    }
  }
  void itemCopy(MxfSetKeyType kind, MxfLTagType id) {
    int32_t length = 0;
    const uint8_t *v = source(kind, id, &length);
    if (v != nullptr) item(id, v, length);
  }
  // Identification strings: exactly 8 bytes, padded with UTF-16 spaces or cut.
  void itemName(MxfLTagType id) {
    int32_t length = 0;
    const uint8_t *v = source(MXF_SK_IDENTIFICATION, id, &length);
    if (v == nullptr) return;
    uint8_t b[8];
    // Each pair is a big-endian UTF-16 space. A 6-byte name therefore keeps its three characters
    // and gains one space, and a longer one is cut to four.
    for (int i = 0; i < 8; i += 2) {
      b[i] = 0x00;
      b[i + 1] = 0x20;
    }
    std::memcpy(b, v, static_cast<size_t>(length < 8 ? length : 8));
    item(id, b, 8);
  }
};

// ---- structural sets ----

void essenceContainers(Ctx &c, uint8_t (*labels)[16], int32_t *count) {
  *count = 0;
  // The preface and the partition packs both take their labels from here, so the two lists agree.
  // The order is picture, sound, ancillary, multiple; QDT has a single label.
  switch (c.group) {
    case MXF_EXP_GRP_DV:
      dvPictureEc(c.p.fps, labels[(*count)++]);
      std::memcpy(labels[(*count)++], kSoundEc, 16);
      std::memcpy(labels[(*count)++], kMultipleEc, 16);
      break;
    case MXF_EXP_GRP_QDT:
      qdtEc(c.p.video_codec, c.p.fps, labels[(*count)++]);
      break;
    default:
      std::memcpy(labels[(*count)++], c.group == MXF_EXP_GRP_HD ? kHdEc : kAvcEc, 16);
      std::memcpy(labels[(*count)++], kSoundEc, 16);
      if (c.anc) std::memcpy(labels[(*count)++], kAncEc, 16);
      std::memcpy(labels[(*count)++], kMultipleEc, 16);
      break;
  }
}

void writePreface(Ctx &c) {
  // Writes four sets: preface (slot 0), identification (1), content storage (3) and essence
  // container data (4). Slot 2 serves as a generation identifier and belongs to no set.
  c.beginSet(MXF_SK_PREFACE);
  c.itemUid(MXF_LTAG_INSTANCE_UID, 0);
  // A partial export carries its own export time; a whole one keeps the date of the source header.
  if (c.p.mxf_partial_out != 0)
    c.item(MXF_LTAG_LAST_MODIFIED_DATE, c.w.export_time, 8);
  else
    c.itemCopy(MXF_SK_PREFACE, MXF_LTAG_LAST_MODIFIED_DATE);
  // This is version 1.3 and must agree with the version that writePack states for HD and AVC.
  if (c.hdAvc())
    c.itemBe(MXF_LTAG_VERSION, 0x0103, 2);
  else
    c.itemCopy(MXF_SK_PREFACE, MXF_LTAG_VERSION);
  const int32_t ident[] = {1};
  c.itemRefs(MXF_LTAG_IDENTIFICATIONS, ident, 1);
  c.itemUid(MXF_LTAG_CONTENT_STORAGE, 3);
  c.itemCopy(MXF_SK_PREFACE, MXF_LTAG_OPERATIONAL_PATTERN);
  uint8_t labels[4][16];
  int32_t count = 0;
  essenceContainers(c, labels, &count);
  c.itemLabels(MXF_LTAG_ESSENCE_CONTAINERS, labels, count);
  // An empty batch still states its element size: count 0, size 16.
  const uint8_t empty[8] = {0, 0, 0, 0, 0, 0, 0, 16};
  c.item(MXF_LTAG_DM_SCHEMES, empty, 8);
  c.endSet();

  c.beginSet(MXF_SK_IDENTIFICATION);
  c.itemUid(MXF_LTAG_INSTANCE_UID, 1);
  c.itemUid(MXF_LTAG_THIS_GENERATION_UID, 2);
  c.itemName(MXF_LTAG_COMPANY_NAME);
  c.itemName(MXF_LTAG_PRODUCT_NAME);
  c.itemName(MXF_LTAG_VERSION_STRING);
  c.itemCopy(MXF_SK_IDENTIFICATION, MXF_LTAG_PRODUCT_UID);
  c.itemCopy(MXF_SK_IDENTIFICATION, MXF_LTAG_MODIFIED_DATE);
  c.endSet();

  c.beginSet(MXF_SK_CONTENT_STORAGE);
  c.itemUid(MXF_LTAG_INSTANCE_UID, 3);
  // The material package and the file package, whose slots writePackage uses.
  const int32_t packages[] = {5, 39};
  c.itemRefs(MXF_LTAG_PACKAGES, packages, 2);
  const int32_t ecd[] = {4};
  c.itemRefs(MXF_LTAG_ESSENCE_CONTAINER_DATA, ecd, 1);
  c.endSet();

  c.beginSet(MXF_SK_ESSENCE_CONTAINER_DATA);
  c.itemUid(MXF_LTAG_INSTANCE_UID, 4);
  c.item(MXF_LTAG_LINKED_PACKAGE_UID, c.w.fp_umid, MEHF_UMID_SIZE);
  // Index SID 1 and body SID 2 are repeated in the index segment and the partition packs, and a
  // change has to reach all of them.
  c.itemBe(MXF_LTAG_INDEX_SID, 1, 4);
  c.itemBe(MXF_LTAG_BODY_SID, 2, 4);
  c.endSet();
}

// Track kinds of the exported packages.
enum TrackKind { kTimecode = 0, kPicture = 1, kSound = 2, kData = 3 };

struct TrackRef {
  TrackKind kind;
  int32_t k;  // sound index
};

int32_t trackSlot(bool material, TrackRef t) {
  // Each track takes three slots: track, sequence, component. Material sounds run from 12 + 3k, so
  // eight of them end at slot 35, just before the data track at 36. File tracks start at 40 and
  // end at 72, before the descriptors.
  const int32_t base = material ? 6 : 40;
  switch (t.kind) {
    case kTimecode: return base;
    case kPicture: return base + 3;
    case kSound: return base + 6 + 3 * t.k;
    default: return base + 30;
  }
}

int32_t trackId(const Ctx &c, TrackRef t) {
  // Material and file tracks share these IDs, which is how a material source clip finds its file
  // track. With four sounds they use 3 to 6 and the data track 7. The descriptors' linked track
  // IDs must follow the same numbering.
  switch (t.kind) {
    case kTimecode: return 1;
    case kPicture: return 2;
    case kSound: return t.k + 3;
    default: return c.p.audio_count + 3;
  }
}

uint32_t fileTrackNumber(const Ctx &c, TrackRef t) {
  switch (t.kind) {
    case kTimecode:
      return 0;
    case kPicture:
      if (c.group == MXF_EXP_GRP_DV) return 0x18010100u;
      if (c.group == MXF_EXP_GRP_QDT) return 0x05010100u;
      return 0x15010500u;
    case kSound:
      if (c.group == MXF_EXP_GRP_DV) return 0x16040300u | static_cast<uint32_t>(t.k);
      if (c.group == MXF_EXP_GRP_QDT) return 0x06011000u;
      // The second byte carries the sound count and the last one the index: eight sounds and k = 2
      // give 0x16080302.
      return 0x16000300u | static_cast<uint32_t>(c.p.audio_count & 0xFF) << 16 | static_cast<uint32_t>(t.k);
    default:
      return c.group == MXF_EXP_GRP_DV ? 0x18010100u : 0x17010201u;
  }
}

MxfSetKeyType trackKind(bool material, TrackKind k) {
  static const MxfSetKeyType kTracks[4] = {MXF_SK_MP_TIMECODE_TRACK, MXF_SK_MP_PICTURE_TRACK, MXF_SK_MP_SOUND_TRACK,
                                           MXF_SK_MP_DATA_TRACK};
  // Relies on the file kind directly following its material kind in the enumeration. sequenceKind
  // and componentKind rely on the same order.
  return kTracks[k] + (material ? 0 : 1);
}
MxfSetKeyType sequenceKind(bool material, TrackKind k) {
  static const MxfSetKeyType kSeq[4] = {MXF_SK_MP_TIMECODE_SEQUENCE, MXF_SK_MP_PICTURE_SEQUENCE,
                                        MXF_SK_MP_SOUND_SEQUENCE, MXF_SK_MP_DATA_SEQUENCE};
  return kSeq[k] + (material ? 0 : 1);
}
MxfSetKeyType componentKind(bool material, TrackKind k) {
  static const MxfSetKeyType kComp[4] = {MXF_SK_MP_TIMECODE_COMPONENT, MXF_SK_MP_PICTURE_SOURCE_CLIP,
                                         MXF_SK_MP_SOUND_SOURCE_CLIP, MXF_SK_MP_DATA_SOURCE_CLIP};
  return kComp[k] + (material ? 0 : 1);
}

int64_t trackDuration(const Ctx &c, bool material) {
  // HD and AVC file tracks also contain the frames before the visible start, so 100 frames with an
  // offset of 3 last 103. A negative duration is passed on unchanged.
  if (!material && c.hdAvc() && c.p.duration >= 0) return c.p.duration + c.p.begin_offset_frame;
  return c.p.duration;
}

// Start of a timecode component: copied, then the partial-output and file-package rules.
void timecodeStart(Ctx &c, bool material) {
  int32_t length = 0;
  const uint8_t *v = c.source(componentKind(material, kTimecode), MXF_LTAG_START_TIMECODE, &length);
  int64_t start = 0;
  if (v != nullptr && length == 8) {
    // Reads the big-endian value through an unsigned type, because shifting a negative signed
    // value is not well defined in older C++.
    for (int i = 0; i < 8; ++i) start = static_cast<int64_t>(static_cast<uint64_t>(start) << 8 | v[i]);
  } else if (v == nullptr) {
    // source has already counted the missing item, so nothing is written and its room is reserved.
    return;
  }
  if (c.p.mxf_partial_out != 0) {
    const int32_t m = c.p.mehf_mode;
    // These modes take the given start timecode itself; the others move the copied start by the
    // offset of the part within the clip.
    if (m == 8 || m == 10 || m == 12 || m == 19)
      start = c.p.tc12m_start_tc;
    else
      start += c.p.site_offset_frame;
    // A part of a clip with its NRT text starts at the given timecode everywhere.
    if (c.p.nrt_area.adrs != nullptr && c.p.nrt_area.size > 0) start = static_cast<uint32_t>(c.p.tc12m_start_tc);
  }
  if (!material && c.hdAvc()) {
    // The file track begins begin_offset_frame earlier than the material track, so its timecode
    // does too. Start 0 with an offset of 3 at 25 frames wraps to 2160000 - 3 = 2159997.
    start -= c.p.begin_offset_frame;
    if (start < 0) start += dayFrames(c.p.fps, c.p.tc12m_df_flag != 0);
  }
  // A source value that is not 8 bytes long is copied as it stands, and the start computed above
  // is not used.
  if (v != nullptr && length != 8) {
    c.item(MXF_LTAG_START_TIMECODE, v, length);
    return;
  }
  c.itemBe(MXF_LTAG_START_TIMECODE, static_cast<uint64_t>(start), 8);
}

void writeTrack(Ctx &c, bool material, TrackRef t) {
  // Writes the track and its sequence and component under three consecutive slots; each set refers
  // to the next by its UID.
  const int32_t slot = trackSlot(material, t);
  const MxfSetKeyType pic = trackKind(material, kPicture);
  c.beginSet(trackKind(material, t.kind));
  c.itemUid(MXF_LTAG_INSTANCE_UID, slot);
  c.itemBe(MXF_LTAG_TRACK_ID, static_cast<uint32_t>(trackId(c, t)), 4);
  c.itemBe(MXF_LTAG_TRACK_NUMBER, material ? 0 : fileTrackNumber(c, t), 4);
  MxfSetKeyType rate_kind = trackKind(material, t.kind);
  // Sound is counted in picture frames here, so its edit rate comes from the picture track and not
  // from the source sound track.
  if (t.kind == kSound) rate_kind = pic;
  // For HD and AVC both packages take the data rate from the file package's picture track; the
  // other groups use the picture track of the same package.
  if (t.kind == kData) rate_kind = c.hdAvc() ? trackKind(false, kPicture) : pic;
  c.itemCopy(rate_kind, MXF_LTAG_EDIT_RATE);
  // Marks where the visible material starts within the file track. Material tracks start at 0,
  // since they contain no leading frames.
  c.itemBe(MXF_LTAG_ORIGIN, material ? 0 : static_cast<uint64_t>(c.p.begin_offset_frame), 8);
  c.itemUid(MXF_LTAG_SEQUENCE, slot + 1);
  c.endSet();

  static const MxfDataDefKind kDef[4] = {MXF_DATADEF_TIMECODE, MXF_DATADEF_PICTURE, MXF_DATADEF_SOUND,
                                         MXF_DATADEF_DATA};
  const uint8_t *definition = mxf_data_definition[kDef[t.kind]];
  const uint64_t duration = static_cast<uint64_t>(trackDuration(c, material));
  c.beginSet(sequenceKind(material, t.kind));
  c.itemUid(MXF_LTAG_INSTANCE_UID, slot + 1);
  c.item(MXF_LTAG_DATA_DEFINITION, definition, 16);
  c.itemBe(MXF_LTAG_DURATION, duration, 8);
  const int32_t component[] = {slot + 2};
  c.itemRefs(MXF_LTAG_COMPONENTS, component, 1);
  c.endSet();

  c.beginSet(componentKind(material, t.kind));
  c.itemUid(MXF_LTAG_INSTANCE_UID, slot + 2);
  c.item(MXF_LTAG_DATA_DEFINITION, definition, 16);
  c.itemBe(MXF_LTAG_DURATION, duration, 8);
  if (t.kind == kTimecode) {
    c.itemCopy(componentKind(material, kTimecode), MXF_LTAG_ROUNDED_TIMECODE_BASE);
    timecodeStart(c, material);
    // When a part is exported with its text, the start came from the parameters, so the drop-frame
    // flag must come from there as well.
    if (c.p.mxf_partial_out != 0 && c.p.nrt_area.adrs != nullptr && c.p.nrt_area.size > 0)
      c.itemBe(MXF_LTAG_DROP_FRAME, c.p.tc12m_df_flag != 0 ? 1 : 0, 1);
    else
      c.itemCopy(componentKind(material, kTimecode), MXF_LTAG_DROP_FRAME);
  } else {
    c.itemBe(MXF_LTAG_START_POSITION, 0, 8);
    // A material clip points to the file package by UMID and to the track with the same ID. The
    // file package's clip has a zero UMID and track 0, which ends the chain of references.
    if (material) {
      c.item(MXF_LTAG_SOURCE_PACKAGE_UID, c.w.fp_umid, MEHF_UMID_SIZE);
      c.itemBe(MXF_LTAG_SOURCE_TRACK_ID, static_cast<uint32_t>(trackId(c, t)), 4);
    } else {
      const uint8_t zero[MEHF_UMID_SIZE] = {};
      c.item(MXF_LTAG_SOURCE_PACKAGE_UID, zero, MEHF_UMID_SIZE);
      c.itemBe(MXF_LTAG_SOURCE_TRACK_ID, 0, 4);
    }
  }
  c.endSet();
}

int32_t trackList(const Ctx &c, TrackRef *out) {
  // The order here is the order of the references in the package and of the track sets that
  // follow.
  int32_t n = 0;
  out[n++] = TrackRef{kTimecode, 0};
  out[n++] = TrackRef{kPicture, 0};
  for (int32_t k = 0; k < c.sounds; ++k) out[n++] = TrackRef{kSound, k};
  if (c.data_track) out[n++] = TrackRef{kData, 0};
  return n;
}

// The package set; its tracks follow from writeTracks.
void writePackage(Ctx &c, bool material) {
  // Timecode, picture, eight sounds and data make 11 entries, so 12 are enough.
  TrackRef tracks[12];
  const int32_t count = trackList(c, tracks);
  int32_t slots[12];
  for (int32_t i = 0; i < count; ++i) slots[i] = trackSlot(material, tracks[i]);
  const MxfSetKeyType kind = material ? MXF_SK_MATERIAL_PACKAGE : MXF_SK_FILE_PACKAGE;
  c.beginSet(kind);
  c.itemUid(MXF_LTAG_INSTANCE_UID, material ? 5 : 39);
  if (material)
    c.item(MXF_LTAG_PACKAGE_UID, c.p.umid, MEHF_UMID_SIZE);
  else
    c.item(MXF_LTAG_PACKAGE_UID, c.w.fp_umid, MEHF_UMID_SIZE);
  c.itemCopy(kind, MXF_LTAG_PACKAGE_CREATION_DATE);
  if (c.p.mxf_partial_out != 0 && material)
    c.item(MXF_LTAG_PACKAGE_MODIFIED_DATE, c.w.export_time, 8);
  else
    c.itemCopy(kind, MXF_LTAG_PACKAGE_MODIFIED_DATE);
  c.itemRefs(MXF_LTAG_TRACKS, slots, count);
  // Only the file package describes stored essence; slot 73 is the multiple descriptor.
  if (!material) c.itemUid(MXF_LTAG_DESCRIPTOR, 73);
  c.endSet();
}

void writeTracks(Ctx &c, bool material) {
  TrackRef tracks[12];
  const int32_t count = trackList(c, tracks);
  for (int32_t i = 0; i < count; ++i) writeTrack(c, material, tracks[i]);
}

// ---- descriptors ----

void sampleRateByFps(Ctx &c) {
  uint32_t rate[2];
  indexEditRate(c.p.fps, rate);
  c.itemRate(MXF_LTAG_SAMPLE_RATE, rate[0], rate[1]);
}

const MxfLTagType kPictureCopied[] = {
    MXF_LTAG_SIGNAL_STANDARD,     MXF_LTAG_FRAME_LAYOUT,         MXF_LTAG_STORED_WIDTH,
    MXF_LTAG_STORED_HEIGHT,       MXF_LTAG_STORED_F2_OFFSET,     MXF_LTAG_SAMPLED_WIDTH,
    MXF_LTAG_SAMPLED_HEIGHT,      MXF_LTAG_SAMPLED_X_OFFSET,     MXF_LTAG_SAMPLED_Y_OFFSET,
    MXF_LTAG_DISPLAY_HEIGHT,      MXF_LTAG_DISPLAY_WIDTH,        MXF_LTAG_DISPLAY_X_OFFSET,
    MXF_LTAG_DISPLAY_Y_OFFSET,    MXF_LTAG_DISPLAY_F2_OFFSET,    MXF_LTAG_ASPECT_RATIO,
    MXF_LTAG_VIDEO_LINE_MAP,      MXF_LTAG_CAPTURE_GAMMA,        MXF_LTAG_IMAGE_ALIGNMENT_OFFSET,
    MXF_LTAG_IMAGE_START_OFFSET,  MXF_LTAG_IMAGE_END_OFFSET,     MXF_LTAG_FIELD_DOMINANCE,
    MXF_LTAG_PICTURE_ESSENCE_CODING, MXF_LTAG_COMPONENT_DEPTH,   MXF_LTAG_HORIZONTAL_SUB_SAMPLING,
    MXF_LTAG_VERTICAL_SUB_SAMPLING, MXF_LTAG_COLOR_SITING,       MXF_LTAG_REVERSED_BYTE_ORDER,
    MXF_LTAG_PADDING_BITS,        MXF_LTAG_BLACK_REF_LEVEL,      MXF_LTAG_WHITE_REF_LEVEL,
    MXF_LTAG_COLOR_RANGE};

// Source items the video header may omit without a reserve in the fill.
bool optionalPictureItem(MxfLTagType id) {
  // The source may lack these without consequence; any other copied picture item that is absent
  // adds to the reserve.
  return id == MXF_LTAG_STORED_F2_OFFSET || id == MXF_LTAG_DISPLAY_F2_OFFSET || id == MXF_LTAG_IMAGE_START_OFFSET ||
         id == MXF_LTAG_IMAGE_END_OFFSET || id == MXF_LTAG_SAMPLED_X_OFFSET || id == MXF_LTAG_SAMPLED_Y_OFFSET ||
         id == MXF_LTAG_DISPLAY_X_OFFSET || id == MXF_LTAG_DISPLAY_Y_OFFSET;
}

void writeDescriptors(Ctx &c) {
  // The multiple descriptor (73) lists the picture (74), the sounds from here on and the ancillary
  // data (86). Eight sounds from 78 end at 85, just below the ancillary slot.
  const int32_t sound_base = c.group == MXF_EXP_GRP_QDT ? 77 : 78;
  int32_t subs[12];
  int32_t n = 0;
  subs[n++] = 74;
  if (c.group == MXF_EXP_GRP_QDT)
    subs[n++] = 77;
  else
    for (int32_t k = 0; k < c.sounds; ++k) subs[n++] = sound_base + k;
  if (c.anc) subs[n++] = 86;

  c.beginSet(MXF_SK_MULTIPLE_DESCRIPTOR);
  c.itemUid(MXF_LTAG_INSTANCE_UID, 73);
  sampleRateByFps(c);
  c.item(MXF_LTAG_ESSENCE_CONTAINER, kMultipleEc, 16);
  c.itemRefs(MXF_LTAG_SUB_DESCRIPTOR_UID, subs, n);
  c.endSet();

  // Picture.
  const MxfSetKeyType pic = c.hdAvc() ? MXF_SK_MPEG_VIDEO_DESCRIPTOR : MXF_SK_CDCI_DESCRIPTOR;
  c.beginSet(pic);
  c.itemUid(MXF_LTAG_INSTANCE_UID, 74);
  c.itemBe(MXF_LTAG_LINKED_TRACK_ID, 2, 4);
  c.itemCopy(pic, MXF_LTAG_SAMPLE_RATE);
  uint8_t ec[16];
  if (c.group == MXF_EXP_GRP_DV) dvPictureEc(c.p.fps, ec);
  else if (c.group == MXF_EXP_GRP_QDT) qdtEc(c.p.video_codec, c.p.fps, ec);
  else std::memcpy(ec, c.group == MXF_EXP_GRP_HD ? kHdEc : kAvcEc, 16);
  c.item(MXF_LTAG_ESSENCE_CONTAINER, ec, 16);
  for (MxfLTagType id : kPictureCopied) {
    // Computed for HD and AVC rather than copied: 0 when mxfGetVC422 returns 2 and 6 otherwise.
    if (id == MXF_LTAG_COLOR_SITING && c.hdAvc()) {
      c.itemBe(id, mxfGetVC422(c.p.video_codec) == 2 ? 0 : 6, 1);
      continue;
    }
    int32_t length = 0;
    // Looked up directly instead of through itemCopy, which would count optional items as missing
    // too.
    const uint8_t *v = mxfExpSourceValue(c.exp, pic, id, 0, &length);
    if (v != nullptr) c.item(id, v, length);
    else if (!optionalPictureItem(id)) c.missing(pic, id);
  }
  if (c.group == MXF_EXP_GRP_HD)
    for (MxfLTagType id = MXF_LTAG_SINGLE_SEQUENCE; id <= MXF_LTAG_PROFILE_AND_LEVEL; ++id) {
      int32_t length = 0;
      const uint8_t *v = mxfExpSourceValue(c.exp, pic, id, 0, &length);
      if (v != nullptr) c.item(id, v, length);
    }
  c.endSet();

  // Sound.
  if (c.group == MXF_EXP_GRP_QDT) {
    c.beginSet(MXF_SK_SOUND_DESCRIPTOR);
    c.itemUid(MXF_LTAG_INSTANCE_UID, 77);
    c.itemBe(MXF_LTAG_LINKED_TRACK_ID, 3, 4);
    sampleRateByFps(c);
    qdtEc(c.p.video_codec, c.p.fps, ec);
    c.item(MXF_LTAG_ESSENCE_CONTAINER, ec, 16);
    c.itemRate(MXF_LTAG_AUDIO_SAMPLING_RATE, 48000, 1);
    c.itemBe(MXF_LTAG_LOCKED_UNLOCKED, 1, 1);
    c.itemBe(MXF_LTAG_AUDIO_REF_LEVEL, 0, 1);
    // One descriptor covers all channels of the single sound track. Its sample width is taken from
    // the first channel's codec.
    c.itemBe(MXF_LTAG_CHANNEL_COUNT, static_cast<uint32_t>(c.p.audio_count), 4);
    const int32_t codec = c.p.audio_codec[0];
    c.itemBe(MXF_LTAG_QUANTIZATION_BITS, (codec == 3 || codec == 5) ? 24 : 16, 4);
    c.endSet();
  } else {
    for (int32_t k = 0; k < c.sounds; ++k) {
      const int32_t codec = c.p.audio_codec[k];
      const bool b24 = codec == 3 || codec == 5;
      c.beginSet(MXF_SK_AES3_DESCRIPTOR);
      c.itemUid(MXF_LTAG_INSTANCE_UID, sound_base + k);
      c.itemBe(MXF_LTAG_LINKED_TRACK_ID, static_cast<uint32_t>(k + 3), 4);
      if (c.group == MXF_EXP_GRP_DV) sampleRateByFps(c);
      else c.itemRate(MXF_LTAG_SAMPLE_RATE, 48000, 1);
      c.item(MXF_LTAG_ESSENCE_CONTAINER, kSoundEc, 16);
      c.itemRate(MXF_LTAG_AUDIO_SAMPLING_RATE, 48000, 1);
      c.itemBe(MXF_LTAG_LOCKED_UNLOCKED, 1, 1);
      c.itemBe(MXF_LTAG_AUDIO_REF_LEVEL, 0, 1);
      c.itemBe(MXF_LTAG_CHANNEL_COUNT, 1, 4);
      c.itemBe(MXF_LTAG_QUANTIZATION_BITS, b24 ? 24 : 16, 4);
      c.itemBe(MXF_LTAG_BLOCK_ALIGN, b24 ? 3 : 2, 2);
      // 48000 samples a second times the block size: 3 bytes give 144000 and 2 bytes give 96000.
      c.itemBe(MXF_LTAG_AVERAGE_BPS, b24 ? 144000 : 96000, 4);
      // A batch with one element of one byte, hence 4 + 4 + 1 = 9 bytes.
      const uint8_t mode[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0x01};
      c.item(MXF_LTAG_CHANNEL_STATUS_MODE, mode, 9);
      // The set is abandoned half written, which does no harm to the result because the failed
      // flag makes the whole partition return -1.
      if (codec < 2 || codec > 5) {
        c.failed = true;  // no channel status for this audio codec
        (void)_metacErrWriteLog("MetaErr", static_cast<unsigned long>(codec), 0, 0, kUnit, __LINE__);
        return;
      }
      // A batch with one element of 24 bytes. Its first byte is 0x85 for codecs 2 and 3 and 0x87
      // for 4 and 5; the other 23 stay zero.
      uint8_t status[8 + 24] = {0, 0, 0, 1, 0, 0, 0, 24};
      status[8] = codec <= 3 ? 0x85 : 0x87;
      c.item(MXF_LTAG_CHANNEL_STATUS_DATA, status, sizeof status);
      c.endSet();
    }
  }
  if (c.anc) {
    c.beginSet(MXF_SK_ANC_DATA_DESCRIPTOR);
    c.itemUid(MXF_LTAG_INSTANCE_UID, 86);
    c.itemBe(MXF_LTAG_LINKED_TRACK_ID, static_cast<uint32_t>(c.p.audio_count + 3), 4);
    sampleRateByFps(c);
    c.item(MXF_LTAG_ESSENCE_CONTAINER, kAncEc, 16);
    c.endSet();
  }
}

void writeXml(Ctx &c) {
  // Without text no KLV is written at all, and this does not count as a failure.
  if (c.p.nrt_area.adrs == nullptr || c.p.nrt_area.size <= 0) return;
  const MxfSetKeyCollect *row = mxfVocabSetKeyByType(MXF_SK_XML_TEXT_DOCUMENT);
  if (row == nullptr || c.p.nrt_area.size > 0xFFFFFF) {
    c.failed = true;
    return;
  }
  c.beginKlv(row->key);
  c.o.put(c.p.nrt_area.adrs, c.p.nrt_area.size);
  // The text goes in without item, so the count is set by hand; otherwise endSet would take the
  // set for empty and drop it.
  c.set_items = 1;
  c.endSet();
}

// Header metadata sets (without primer), XML text included: the material package with its
// tracks, the file package, its descriptors, then the file package's tracks.
void writeMetadata(Ctx &c) {
  // measureTags and the writing passes both run this sequence, so anything added here reaches the
  // primer as long as it is written through item.
  writePreface(c);
  writePackage(c, true);
  writeTracks(c, true);
  writePackage(c, false);
  writeDescriptors(c);
  writeTracks(c, false);
  writeXml(c);
}

// ---- index table segment ----

int32_t editUnitByteCount(const Ctx &c) {
  const int32_t f = c.p.fps;
  const int32_t codec = c.p.video_codec;
  // Equals the last sound offset in deltaEntries plus one sound element: at 25 Hz 144896 + 4 *
  // 4096 = 161280. Both places have to change together, as does bodyEditUnit.
  if (c.group == MXF_EXP_GRP_DV) return hz25(f) ? 161280 : hz30(f) ? 135168 : 0;
  if (c.group == MXF_EXP_GRP_QDT) {
    // Without the picture the sound starts at 1024 and 61952 bytes follow at 25 Hz, which makes
    // 62976. With codec 6 the same 61952 follow offset 151040, making 212992.
    if (c.p.mehf_mode == MEHF_GET_XAUDIO) return hz25(f) ? 62976 : hz30(f) ? 52736 : 0;
    static const int32_t k25[3] = {212992, 262656, 312832};
    static const int32_t k30[3] = {177664, 219136, 261120};
    // Indexing from codec 6 requires a QDT codec of 6, 7 or 8.
    return hz25(f) ? k25[codec - 6] : hz30(f) ? k30[codec - 6] : 0;
  }
  // HD pictures vary in size, and an edit unit size of 0 tells readers to use the index entries
  // instead.
  if (c.group != MXF_EXP_GRP_AVC) return 0;
  int32_t base = 0;
  // The bases equal the first sound offset in deltaEntries plus eight 24-bit sounds: codec 29 at
  // 25 Hz has 569856 + 8 * 6144 = 619008.
  if (codec == 29 || codec == 28) {
    const bool avc100 = codec == 29;
    if (hz30(f)) base = avc100 ? 514560 : 274944;
    else if (hz25(f)) base = avc100 ? 619008 : 331264;
    else base = avc100 ? 522752 : 283136;
  } else if (codec == 33) {
    base = f == META_FPS_59_94_P ? 494080 : 594432;
  } else {
    base = f == META_FPS_59_94_P ? 262144 : 314368;
  }
  // Ancillary data adds whole 512-byte blocks, so two blocks add 1024.
  return base + 512 * mxfComCntRtAnc512(c.p.rt_type);
}

// At most the pack, the picture, eight sounds and the ancillary data.
constexpr int32_t kMaxDeltaEntries = 12;
static_assert(MEHF_AUDIO_MAX + 3 <= kMaxDeltaEntries, "delta entries of every track");

void deltaEntries(const Ctx &c, uint8_t *out, int32_t *count) {
  int32_t n = 0;
  auto entry = [&](int8_t pos_index, uint8_t slice, uint32_t delta) {
    // Ignores entries beyond the array that writeIndexSegment provides.
    if (n >= kMaxDeltaEntries) return;
    // An entry is 6 bytes: position index, slice and a 4-byte offset. The -1 used for HD pictures
    // is stored as 0xFF.
    uint8_t *e = out + 6 * n++;
    e[0] = static_cast<uint8_t>(pos_index);
    e[1] = slice;
    putBe(e + 2, delta, 4);
  };
  const int32_t f = c.p.fps;
  const int32_t bits = c.w.first_audio_bits == 24 ? 24 : (c.p.audio_codec[0] == 3 || c.p.audio_codec[0] == 5 ? 24 : 16);
  const int32_t snd = soundElementSize(f, bits);
  switch (c.group) {
    case MXF_EXP_GRP_DV: {
      // The first entry is the pack at offset 0 and the second the picture, which starts after 512
      // bytes.
      entry(0, 0, 0);
      entry(0, 0, 512);
      const uint32_t first = f == META_FPS_59_94_I ? 120832 : 144896;
      const uint32_t step = f == META_FPS_59_94_I ? 3584 : 4096;
      for (uint32_t k = 0; k < 4; ++k) entry(0, 0, first + k * step);
      break;
    }
    case MXF_EXP_GRP_QDT: {
      entry(0, 0, 0);
      entry(0, 0, 512);
      static const uint32_t k30[3] = {125952, 167424, 209408};
      static const uint32_t k25[3] = {151040, 200704, 250880};
      const int32_t i = c.p.video_codec == 6 ? 0 : c.p.video_codec == 7 ? 1 : 2;
      entry(0, 0, c.p.mehf_mode == MEHF_GET_XAUDIO ? 1024 : (f == META_FPS_59_94_I ? k30[i] : k25[i]));
      break;
    }
    case MXF_EXP_GRP_HD:
      entry(0, 0, 0);
      // The -1 marks the picture as subject to temporal reordering, so readers apply the index
      // entries' temporal offset.
      entry(-1, 0, 512);
      // Sounds lie in slice 1 and count from 0 again, because the picture before them has no fixed
      // size. The extra round for ancillary data gives the offset just behind the last sound.
      for (int32_t k = 0; k < c.sounds + (c.anc ? 1 : 0); ++k) entry(0, 1, static_cast<uint32_t>(k * snd));
      break;
    default: {
      entry(0, 0, 0);
      entry(0, 0, 512);
      const int32_t codec = c.p.video_codec;
      const bool family30 = hz30(f) || f == META_FPS_59_94_P || f == META_FPS_23_98_P;
      uint32_t first = 0;
      if (codec == 29 || codec == 33) first = family30 ? 473600 : 569856;
      else if (codec == 28) first = family30 ? 233984 : 282112;
      else first = f == META_FPS_59_94_P ? 241664 : 289792;
      // Pictures have a fixed size here, so sound offsets count from the start of the edit unit.
      // The last round, if any, is the ancillary data.
      for (int32_t k = 0; k < c.sounds + (c.anc ? 1 : 0); ++k) entry(0, 0, first + static_cast<uint32_t>(k * snd));
      break;
    }
  }
  *count = n;
}

void writeIndexSegment(Ctx &c) {
  c.beginSet(MXF_SK_INDEX_TABLE_SEGMENT);
  c.itemUid(MXF_LTAG_INSTANCE_UID, 87);
  uint32_t rate[2];
  indexEditRate(c.p.fps, rate);
  c.itemRate(MXF_LTAG_INDEX_EDIT_RATE, rate[0], rate[1]);
  c.itemBe(MXF_LTAG_INDEX_START_POSITION, 0, 8);
  // Start and duration are both written as 0.
  c.itemBe(MXF_LTAG_INDEX_DURATION, 0, 8);
  c.itemBe(MXF_LTAG_EDIT_UNIT_BYTE_COUNT, static_cast<uint32_t>(editUnitByteCount(c)), 4);
  c.itemBe(MXF_LTAG_INDEX_SID, 1, 4);
  c.itemBe(MXF_LTAG_BODY_SID, 2, 4);
  c.itemBe(MXF_LTAG_SLICE_COUNT, c.group == MXF_EXP_GRP_HD ? 1 : 0, 1);
  uint8_t deltas[8 + 6 * kMaxDeltaEntries];
  int32_t n = 0;
  deltaEntries(c, deltas + 8, &n);
  putBe(deltas, static_cast<uint32_t>(n), 4);
  putBe(deltas + 4, 6, 4);
  c.item(MXF_LTAG_DELTA_ENTRY_ARRAY, deltas, 8 + 6 * n);
  if (c.group == MXF_EXP_GRP_HD) {
    // HD gets a fixed number of entries, all zero here, so the segment's size does not depend on
    // the clip.
    const int32_t entries = hz30(c.p.fps) ? 300 : 240;
    uint8_t array[8 + 300 * 15] = {};
    putBe(array, static_cast<uint32_t>(entries), 4);
    // An entry is 11 bytes plus 4 for each slice beyond the first. HD has a slice count of 1 and
    // therefore 15; the empty batch of the other groups states 11.
    putBe(array + 4, 15, 4);
    c.item(MXF_LTAG_INDEX_ENTRY_ARRAY, array, 8 + 15 * entries);
  } else {
    const uint8_t empty[8] = {0, 0, 0, 0, 0, 0, 0, 11};
    c.item(MXF_LTAG_INDEX_ENTRY_ARRAY, empty, 8);
  }
  // Outside HD the segment takes at most 201 bytes, even with 12 delta entries, so with its fill
  // it occupies the 512 bytes that the packs state.
  c.endSet();
}

// ---- packs and fills ----

const uint8_t *fillKey(const Ctx &c) {
  // HD and AVC use the second fill key, the others the first.
  const MxfSetKeyCollect *row = mxfVocabSetKeyByType(c.hdAvc() ? MXF_SK_FILL_ITEM_V2 : MXF_SK_FILL_ITEM);
  return row != nullptr ? row->key : nullptr;
}

// A fill KLV from the current position up to end; reserve bytes of 0xFF lead its value.
void fillUntil(Ctx &c, int64_t end, int32_t reserve) {
  const uint8_t *key = fillKey(c);
  // 20 bytes go to the fill's own key and length. The remainder must cover the reserve and fit a
  // 3-byte length, or the partition fails.
  const int64_t value = end - c.o.pos - 20;
  if (key == nullptr || value < reserve || value > 0xFFFFFF) {
    c.failed = true;
    return;
  }
  c.o.put(key, 16);
  c.o.be(0x83000000u | static_cast<uint32_t>(value), 4);
  c.o.fill(0xFF, reserve);
  c.o.fill(0, value - reserve);
}

// Fill up to the next grid step that leaves room for the KLV and the reserve; none when the
// position is on the grid and nothing is reserved.
void fillTo(Ctx &c, int64_t grid, int32_t reserve) {
  if (c.o.pos % grid == 0 && reserve == 0) return;
  // Position 500 on a grid of 512 leaves 12 bytes, too few for a key and length, so the fill ends
  // at 1024 with a value of 504 bytes. With a reserve a fill is written even on the grid.
  fillUntil(c, (c.o.pos + 20 + reserve + grid - 1) / grid * grid, reserve);
}

// Fields that differ between the partitions; writePack supplies the rest. Callers start from zero,
// so a value left unset is written as 0.
struct PackFields {
  uint8_t kind_byte13;  // 02 header, 03 body, 04 footer
  uint8_t status;       // byte 14
  uint64_t this_partition;
  uint64_t footer_partition;
  uint64_t header_byte_count;
  uint64_t index_byte_count;
  uint32_t index_sid;
  uint32_t body_sid;
};

// Partition pack at the current position; returns the position of its value.
int64_t writePack(Ctx &c, const PackFields &f) {
  uint8_t key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0, 0, 0x00};
  key[13] = f.kind_byte13;
  key[14] = f.status;
  uint8_t labels[4][16];
  int32_t count = 0;
  essenceContainers(c, labels, &count);
  c.o.put(key, 16);
  // The fixed fields and the label batch's 8-byte head add up to 88. Four labels make 152, and
  // with key and length 172 bytes, so the pack and its fill end at 512.
  const int64_t length = 88 + 16 * count;
  c.o.be(0x83000000u | static_cast<uint32_t>(length), 4);
  const int64_t value = c.o.pos;
  c.o.be(1, 2);
  c.o.be(c.hdAvc() ? 3 : 2, 2);
  c.o.be(512, 4);
  c.o.be(f.this_partition, 8);
  // Position of the previous partition, written as 0 in each pack; the 0 further down is the body
  // offset.
  c.o.be(0, 8);
  c.o.be(f.footer_partition, 8);
  c.o.be(f.header_byte_count, 8);
  c.o.be(f.index_byte_count, 8);
  c.o.be(f.index_sid, 4);
  c.o.be(0, 8);
  c.o.be(f.body_sid, 4);
  c.o.put(kOp1a, 16);
  c.o.be(static_cast<uint32_t>(count), 4);
  c.o.be(16, 4);
  for (int32_t i = 0; i < count; ++i) c.o.put(labels[i], 16);
  return value;
}

// Largest primer value (batch header and entries).
constexpr int32_t kMaxPrimerValue = 2888;

// Primer of the tags the partition uses, labels from the vocabulary.
void writePrimer(Ctx &c) {
  const MxfSetKeyCollect *row = mxfVocabSetKeyByType(MXF_SK_PRIMER_PACK);
  if (row == nullptr) {
    c.failed = true;
    return;
  }
  const MxfExpModWork &w = c.w;
  // An entry is a 2-byte tag and a 16-byte label. The limit of 2888 is 8 + 18 * 160, so a 161st
  // tag fails.
  const int32_t length = 8 + 18 * w.used_tag_count;
  if (length > kMaxPrimerValue) {
    c.failed = true;
    (void)_metacErrWriteLog("MetaErr", static_cast<unsigned long>(length), 0, 0, kUnit, __LINE__);
    return;
  }
  c.o.put(row->key, 16);
  c.o.be(0x83000000u | static_cast<uint32_t>(length), 4);
  c.o.be(static_cast<uint32_t>(w.used_tag_count), 4);
  c.o.be(18, 4);
  for (int32_t i = 0; i < w.used_tag_count; ++i) {
    const uint8_t *label = mxfVocabPrimerLabel(w.used_ids[i]);
    if (label == nullptr) {  // a tag the primer cannot name
      c.failed = true;
      (void)_metacErrWriteLog("MetaErr", w.used_tags[i], static_cast<unsigned long>(w.used_ids[i]), 0, kUnit, __LINE__);
      return;
    }
    c.o.be(w.used_tags[i], 2);
    c.o.put(label, 16);
  }
  // HD and AVC start the metadata sets on a 512-byte boundary; in the other groups they follow the
  // primer directly.
  if (c.hdAvc()) fillTo(c, 512, 0);
}

// Collects the tags of the header metadata without writing. The primer names the index-table
// tags too, except for AVC intra: the header size its export is given has no room for them.
int32_t measureTags(_MxfExpModInfo *exp, int32_t slot_base) {
  // Starts a fresh list. The run also raises the missing counters, which callers reset before they
  // write.
  exp->work.used_tag_count = 0;
  Out m{nullptr, 0, true};
  Ctx c(exp, m, slot_base);
  writeMetadata(c);
  if (c.group != MXF_EXP_GRP_AVC)
    for (MxfLTagType id : kIndexIds) c.useTag(id, c.w.exp_tag_table[id]);
  return c.failed ? -1 : 0;
}

// Edit unit of a DV or D-10 body behind the header: the 25 Hz rates have their own size, every
// other rate takes the 30 Hz one (unlike the index table's byte count, which is 0 for them).
int64_t bodyEditUnit(const Ctx &c) {
  const bool r25 = hz25(c.p.fps);
  if (c.group == MXF_EXP_GRP_DV) return r25 ? 161280 : 135168;
  if (c.p.mehf_mode == MEHF_GET_XAUDIO) return r25 ? 62976 : 52736;
  static const int32_t k25[3] = {212992, 262656, 312832};
  static const int32_t k30[3] = {177664, 219136, 261120};
  // Requires codec 6, 7 or 8, as in editUnitByteCount.
  const int32_t i = c.p.video_codec - 6;
  return r25 ? k25[i] : k30[i];
}

// Footer position from the header size and the body length.
uint64_t footerOffset(const Ctx &c, int64_t header_size) {
  // A given body length wins over the computed one. Otherwise DV and QDT use frames times edit
  // unit: 100 DV frames at 25 Hz add 16128000 bytes. A result of 0 says that the position is not
  // known.
  if (c.p.interleave_body_length != 0) return static_cast<uint64_t>(header_size + c.p.interleave_body_length);
  if ((c.group == MXF_EXP_GRP_DV || c.group == MXF_EXP_GRP_QDT) && c.p.duration > 0) {
    const int64_t eu = bodyEditUnit(c);
    // Dividing first keeps the multiplication and the added header size from overflowing.
    if (eu > 0 && c.p.duration <= (INT64_MAX - header_size) / eu) return static_cast<uint64_t>(header_size + c.p.duration * eu);
  }
  return 0;
}

// Header metadata part (primer, sets, fill) and, where the group has one, the index part. The
// fill ends the metadata at end_target when that leaves room, else on the 512-byte grid.
void writeMetadataParts(Ctx &c, int64_t *hbc, int64_t end_target) {
  const int64_t start = c.o.pos;
  writePrimer(c);
  writeMetadata(c);
  // Read after the sets, since writing them is what counts the missing items.
  const int32_t reserve = 4 * c.w.missing_item_count + c.w.missing_value_bytes;
  if (end_target >= c.o.pos + 20 + reserve)
    fillUntil(c, end_target, reserve);
  else
    fillTo(c, 512, reserve);
  *hbc = c.o.pos - start;
  if (c.idxInPartition()) {
    writeIndexSegment(c);
    fillTo(c, 512, 0);
  }
}

// Caller-placed header metadata: its gmeta_size bytes are stepped over; the XML text, the fill
// to the 512-byte grid (reserving what the sources lacked) and the group's index part follow.
void writeGeneralTail(Ctx &c, bool idx) {
  const int64_t gmeta = c.p.gmeta_size;
  // Checked as a difference, so a huge size cannot overflow, and the counting pass rejects it as
  // well.
  if (gmeta < 0 || gmeta > c.o.cap - c.o.pos) {
    c.failed = true;
    return;
  }
  // Nothing is written here: the bytes at this position are the caller's metadata and must be left
  // as they are.
  c.o.pos += gmeta;
  writeXml(c);
  fillTo(c, 512, 4 * c.w.missing_item_count + c.w.missing_value_bytes);
  if (idx) {
    writeIndexSegment(c);
    fillTo(c, 512, 0);
  }
}

int32_t finish(const Ctx &c) {
  // Also rejects sizes that do not fit the 32-bit return value. On success the result is the
  // number of bytes from the start of the buffer.
  if (c.failed || c.o.overflow || c.o.pos > INT32_MAX) return -1;
  return static_cast<int32_t>(c.o.pos);
}

}  // namespace

namespace {

// The value of the item with the tag among a set's items; null when absent or cut.
const uint8_t *itemValue(const uint8_t *p, const uint8_t *end, uint16_t tag, int32_t *length) {
  while (end - p >= 4) {
    const uint16_t t16 = static_cast<uint16_t>(p[0] << 8 | p[1]);
    const int32_t len = p[2] << 8 | p[3];
    // An item that claims more than is left ends the search, so the returned pointer and length
    // stay within the set.
    if (len > end - p - 4) return nullptr;
    if (t16 == tag) {
      *length = len;
      return p + 4;
    }
    p += 4 + len;
  }
  return nullptr;
}

// Linear search of a header metadata region: the items of the occurrence-th KLV with the key of
// the kind (registry version byte ignored). Lengths are bounded by the region.
const uint8_t *linearSetItems(const uint8_t *region, int32_t size, MxfSetKeyType kind, int32_t occurrence,
                              const uint8_t **items_end) {
  const MxfSetKeyCollect *row = mxfVocabSetKeyByType(kind);
  if (row == nullptr || region == nullptr || size <= 0) return nullptr;
  const uint8_t *p = region;
  const uint8_t *end = region + size;
  int32_t seen = 0;
  while (end - p >= 17) {
    const uint8_t *key = p;
    // Size of the length field: one byte below 0x80, otherwise one plus the low seven bits, so
    // 0x83 means four. It is checked against the region before mxfDecBER reads the field.
    const int32_t field = p[16] < 0x80 ? 1 : 1 + (p[16] & 0x7F);
    int32_t field_size = 0;
    uint32_t length = 0;
    if (end - p < 16 + field || mxfDecBER(p + 16, &field_size, &length) != 0) return nullptr;
    p += 16 + field_size;
    if (length > static_cast<uint64_t>(end - p)) return nullptr;
    // Byte 7 of the key is left out of the comparison. The counter comes last so that only
    // matching keys raise it.
    if (std::memcmp(key, row->key, 7) == 0 && std::memcmp(key + 8, row->key + 8, 8) == 0 && seen++ == occurrence) {
      *items_end = p + length;
      return p;
    }
    p += length;
  }
  return nullptr;
}

}  // namespace

const uint8_t *mxfExpSourceValue(const _MxfExpModInfo *exp, MxfSetKeyType kind, MxfLTagType id, int32_t occurrence,
                                 int32_t *length) {
  // The id indexes the tag table below, so it is checked first.
  if (exp == nullptr || length == nullptr || id < 0 || id >= MXF_LTAG_END) return nullptr;
  const MxfExpSrcTree &t = exp->work.video_tree;
  // The source is searched with the export's own tag, so an item is found only if it has the same
  // tag there.
  const uint16_t tag = exp->work.exp_tag_table[id];
  const uint8_t *region_end = t.region + t.region_size;
  // Chooses between scanning the raw region and walking the tree built earlier. Either way the
  // result points into the source data, which must outlive its use.
  if (mxf_exp_sel_find_method == 0) {
    const uint8_t *items_end = nullptr;
    const uint8_t *items = linearSetItems(t.region, t.region_size, kind, occurrence, &items_end);
    return items == nullptr ? nullptr : itemValue(items, items_end, tag, length);
  }
  int32_t seen = 0;
  for (int32_t i = 0; i < t.node_count && i < MXF_UIDTREE_MAX_NODES; ++i) {
    const MxfSetUidTreeTbl &node = t.nodes[i];
    // Nodes without items do not count towards the occurrence.
    if (node.sub_skey_type != kind || node.ltag_exist == 0 || node.items_data == nullptr) continue;
    if (seen++ != occurrence) continue;
    const uint8_t *end = node.items_data + node.items_size;
    // The set's end is clamped to the region, so a wrong size in the node cannot lead the search
    // beyond it.
    return itemValue(node.items_data, end > region_end ? region_end : end, tag, length);
  }
  return nullptr;
}

int32_t mxfExpWriteHeaderPartition(_MxfExpModInfo *exp, uint8_t *buffer, int32_t capacity) {
  if (measureTags(exp, 0) != 0) return -1;
  const int32_t primer_tags = exp->work.used_tag_count;
  // Measure the whole partition first: its size sets the footer position.
  int64_t size = 0;
  int64_t hbc = 0;
  const int32_t m = exp->param.mehf_mode;
  int64_t target = 0;
  // In these two modes the metadata must end at a fixed place. The expected size includes the
  // index part, which is taken off because the fill ends before it.
  if (m == 16 || m == 22) {
    const MxfExpModParam &p = exp->param;
    const int32_t s = mxfGetPPHmetaSize(p.nrt_area.size > 0 ? p.nrt_area.size : 0, p.video_codec, p.audio_count,
                                        p.rt_type, p.duration, m, p.fps, p.align_size);
    if (s < 0) return -1;
    target = s - mxfGetIdxtblFixedSize(p.video_codec);
  }
  // The first pass finds the size and header byte count, the second puts them into the pack at the
  // front. Both must take the same path, or the stated values would not match the bytes.
  for (int pass = 0; pass < 2; ++pass) {
    const bool measure = pass == 0;
    // The index segment may have added tags after the primer was written, as with AVC. Without
    // this reset the second primer would be longer than the first.
    exp->work.used_tag_count = primer_tags;
    // measureTags and the first pass counted the same missing items; leaving them in would enlarge
    // the reserve and shift the second pass.
    exp->work.missing_item_count = 0;
    exp->work.missing_value_bytes = 0;
    Out o{buffer, capacity, measure};
    Ctx c(exp, o, 0);
    PackFields f{};
    f.kind_byte13 = 0x02;
    f.status = openMode(m) ? 0x01 : 0x04;
    f.footer_partition = footerOffset(c, size);
    f.header_byte_count = static_cast<uint64_t>(hbc);
    f.index_byte_count = c.idxInPartition() ? 512 : 0;
    f.index_sid = c.idxInPartition() ? 1 : 0;
    f.body_sid = c.idxInPartition() ? 2 : 0;
    writePack(c, f);
    fillTo(c, 512, 0);
    // Partition pack (512) + metadata end on the mode's grid target.
    writeMetadataParts(c, &hbc, target);
    if (measure) {
      if (c.failed) return -1;
      size = o.pos;
      // Fails before anything has been written, so a buffer that is too small remains unchanged.
      if (size > capacity) return -1;
      continue;
    }
    // Later calls depend on these two: the body partition for its position, the footer for the end
    // of the body.
    exp->work.header_byte_count = static_cast<int32_t>(hbc);
    exp->work.header_size = static_cast<int32_t>(o.pos);
    return finish(c);
  }
  return -1;
}

int32_t mxfExpWriteGeneralHeader(_MxfExpModInfo *exp, uint8_t *buffer, int32_t capacity) {
  int64_t size = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const bool measure = pass == 0;
    Out o{buffer, capacity, measure};
    Ctx c(exp, o, 0);
    const bool idx = c.idxInPartition();
    // What remains after the 512-byte pack and, where present, the 512-byte index part. The first
    // pass has no size yet and writes nothing, so 0 will do.
    const int64_t hbc = size > 0 ? size - 512 - (idx ? 512 : 0) : 0;
    PackFields f{};
    f.kind_byte13 = 0x02;
    f.status = 0x04;
    f.footer_partition = footerOffset(c, size);
    f.header_byte_count = static_cast<uint64_t>(hbc);
    f.index_byte_count = idx ? 512 : 0;
    f.index_sid = idx ? 1 : 0;
    f.body_sid = idx ? 2 : 0;
    writePack(c, f);
    fillTo(c, 512, 0);
    writeGeneralTail(c, idx);
    if (measure) {
      if (c.failed || o.pos > capacity) return -1;
      size = o.pos;
      continue;
    }
    exp->work.header_byte_count = static_cast<int32_t>(hbc);
    exp->work.header_size = static_cast<int32_t>(o.pos);
    return finish(c);
  }
  return -1;
}

int32_t mxfExpWriteBodyPartition(_MxfExpModInfo *exp, uint8_t *buffer, int32_t capacity) {
  // One pass is enough, since the pack's values come from the header call and not from what
  // follows.
  Out o{buffer, capacity, false};
  Ctx c(exp, o, 0);
  const int64_t header_size = exp->work.header_size;
  PackFields f{};
  f.kind_byte13 = 0x03;
  f.status = openMode(exp->param.mehf_mode) ? 0x03 : 0x04;
  // The body starts behind the header's 512-byte pack and its metadata, so the header has to be
  // written first.
  f.this_partition = static_cast<uint64_t>(exp->work.header_byte_count) + 512;
  f.footer_partition = footerOffset(c, header_size);
  f.index_byte_count = 0;
  f.index_sid = (exp->param.mehf_mode == 16 || exp->param.mehf_mode == 22) ? 1 : 0;
  f.body_sid = 2;
  writePack(c, f);
  fillTo(c, 512, 0);
  writeIndexSegment(c);
  fillTo(c, 512, 0);
  return finish(c);
}

int32_t mxfExpWriteFooterPartition(_MxfExpModInfo *exp, uint8_t *buffer, int32_t capacity, bool repeat_metadata,
                                   bool general) {
  const int32_t m = exp->param.mehf_mode;
  // These modes reuse the identifiers of slots 0 to 87; the other modes give the repeated sets the
  // second range.
  const int32_t slot_base = (m >= 10 && m <= 13) || m == 19 ? 0 : kFooterSlotBase;
  if (repeat_metadata && measureTags(exp, slot_base) != 0) return -1;
  const int32_t primer_tags = exp->work.used_tag_count;
  if (m == 10 || m == 11 || m == 19) {
    const MxfExpModParam &p = exp->param;
    const int32_t s = mxfGetPPHmetaSize(0, p.video_codec, p.audio_count, p.rt_type, p.duration, m, p.fps, p.align_size);
    if (s < 0) return -1;
    // In these modes the header size is computed anew and replaces the stored value, because
    // footerOffset below builds on it.
    exp->work.header_size = s + mxfGetIdxtblFixedSize(p.video_codec);
  }
  // The general form repeats the caller's metadata (modes 11, 13, 19) instead of writing sets.
  const bool general_tail = general && (m == 11 || m == 13 || m == 19);
  // The caller's metadata takes the place of the sets, so the two forms never appear together.
  if (general) repeat_metadata = false;
  int64_t hbc = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const bool measure = pass == 0 && (repeat_metadata || general_tail);
    // A footer that is only a pack has nothing to measure and goes straight to writing.
    if (pass == 0 && !measure) continue;
    if (repeat_metadata) exp->work.used_tag_count = primer_tags;
    exp->work.missing_item_count = 0;
    exp->work.missing_value_bytes = 0;
    Out o{buffer, capacity, measure};
    Ctx c(exp, o, slot_base);
    const uint64_t footer = footerOffset(c, exp->work.header_size);
    PackFields f{};
    f.kind_byte13 = 0x04;
    f.status = 0x04;
    // The footer is its own partition, so both positions are equal; 0 means that the position
    // could not be determined.
    f.this_partition = footer;
    f.footer_partition = footer;
    f.header_byte_count = static_cast<uint64_t>(hbc);
    const bool idx = (repeat_metadata || general_tail) && c.idxInPartition();
    f.index_byte_count = idx ? 512 : 0;
    const int32_t codec = exp->param.video_codec;
    // These codecs state the index SID in modes 8 to 13 and 19; all others state it except in
    // modes 16 and 22.
    if (codec == 3 || (codec >= 5 && codec <= 8) || codec == 28 || codec == 29)
      f.index_sid = copyPartitionMode(m) ? 1 : 0;
    else
      f.index_sid = (m == 16 || m == 22) ? 0 : 1;
    writePack(c, f);
    fillTo(c, 512, 0);
    // A target of 0 is always behind the current position, so the metadata ends on the 512-byte
    // grid.
    if (repeat_metadata) writeMetadataParts(c, &hbc, 0);
    if (general_tail) writeGeneralTail(c, idx);
    if (measure) {
      if (c.failed) return -1;
      // writeMetadataParts reports its own count, while for the caller's metadata it is what
      // remains without the pack and the index part.
      if (general_tail) hbc = o.pos - 512 - (idx ? 512 : 0);
      continue;
    }
    return finish(c);
  }
  return -1;
}
