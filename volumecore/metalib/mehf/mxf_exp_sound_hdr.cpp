// The built-in header partition of a clip-wrapped AES3 sound file that stands in for the first
// sound channel's header when the engine re-creates the header before an export.
#include <string.h>

#include <initializer_list>

#include "mehf/mxf_exp.h"
#include "mehf/mxf_hm_vocab.h"

namespace {

// Builds one fixed MXF header partition in a static buffer and hands out a pointer to it. build
// drives a Writer from front to back: partition pack and fill up to byte 512, the primer, then the
// metadata sets from the preface to the file package's sound clip. Writer keeps a write position
// and the start of one open set, so sets cannot nest and a begin needs its end before the next
// begin. Sets point at each other through Uid numbers, so a reference and its target's instance
// UID must use the same number. The whole output must fit MXF_PRIMER_SOUND_HDR_SIZE.
const uint8_t kOperationalPattern[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                         0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00};
const uint8_t kAes3ClipContainer[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                        0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x04, 0x00};
// 2011-01-20 16:32:57.000
const uint8_t kDate[8] = {0x07, 0xDB, 0x01, 0x14, 0x10, 0x20, 0x39, 0x00};

// Instance UIDs of the sets, in order of appearance.
enum Uid {
  // timecode and sound receive the track's number and take the next two for its sequence and its
  // component or clip, so these triples must stay consecutive: kMpTcTrack is 6, which makes 7 the
  // sequence and 8 the component.
  kPreface, kIdentification, kGeneration, kStorage, kContainerData, kMaterial,
  kMpTcTrack, kMpTcSequence, kMpTcComponent, kMpSndTrack, kMpSndSequence, kMpSndClip,
  kFile, kDescriptor, kFpTcTrack, kFpTcSequence, kFpTcComponent, kFpSndTrack, kFpSndSequence, kFpSndClip,
  kUidCount
};

struct Writer {
  uint8_t *buf;
  size_t pos = 0;
  // Offset of the open set's key, kept so that end can go back and fill in the length.
  size_t set_start = 0;

  void bytes(const void *p, size_t n) {
    memcpy(buf + pos, p, n);
    pos += n;
  }
  void zeros(size_t n) {
    memset(buf + pos, 0, n);
    pos += n;
  }
  // Writes the low n bytes of v, highest first: be(0x0102, 2) gives 01 02. Higher bits are
  // dropped.
  void be(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) buf[pos++] = static_cast<uint8_t>(v >> (8 * i));
  }
  void uid(int n) {
    // 16 distinct bytes per set: a fixed random-looking base with the set index in the last byte.
    const uint8_t base[16] = {0x5A, 0x31, 0x7C, 0x0E, 0x92, 0x44, 0x4B, 0x1D,
                              0xA3, 0x6F, 0x2E, 0x58, 0xC0, 0x17, 0x80, 0x00};
    bytes(base, 15);
    be(static_cast<uint64_t>(n), 1);
  }
  // Writes a 32-byte package UID that differs between packages only in its last byte: 1 for the
  // material package, 2 for the file package. The 0x13 counts the 19 bytes behind it, 3 zeros and
  // 16 of material.
  void umid(uint8_t last) {
    const uint8_t head[12] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x13};
    bytes(head, 12);
    be(0x13, 1);
    zeros(3);
    const uint8_t material[16] = {0x3B, 0x92, 0x11, 0xE0, 0x8A, 0x46, 0x00, 0x17,
                                  0xA4, 0x5C, 0x6E, 0x31, 0x20, 0x71, 0x0B, 0x00};
    bytes(material, 15);
    be(last, 1);
  }
  // Writes the key and skips four bytes for a length that is known only at end. The kind must be
  // in the vocabulary, as the looked-up row is used directly.
  void begin(MxfSetKeyType kind) {
    set_start = pos;
    bytes(mxfVocabSetKeyByType(kind)->key, 16);
    pos += 4;
  }
  // Patches the length in its long form, 0x83 followed by three bytes. The 20 bytes of key and
  // length field do not count: the pack's 104 value bytes end at offset 124, giving 83 00 00 68.
  void end() {
    const size_t len = pos - set_start - 20;
    buf[set_start + 16] = 0x83;
    buf[set_start + 17] = static_cast<uint8_t>(len >> 16);
    buf[set_start + 18] = static_cast<uint8_t>(len >> 8);
    buf[set_start + 19] = static_cast<uint8_t>(len);
  }
  void batchHead(uint64_t count, uint64_t size) {
    be(count, 4);
    be(size, 4);
  }
  // len must equal the number of value bytes written next, because a reader uses it to find the
  // following item.
  void tag(MxfLTagType id, int len) {
    be(static_cast<uint64_t>(mxfVocabLocalTag(id)), 2);
    be(static_cast<uint64_t>(len), 2);
  }
  void itemUid(MxfLTagType id, int n) {
    tag(id, 16);
    uid(n);
  }
  void itemInt(MxfLTagType id, uint64_t v, int n) {
    tag(id, n);
    be(v, n);
  }
  void itemRate(MxfLTagType id, uint32_t num, uint32_t den) {
    tag(id, 8);
    be(num, 4);
    be(den, 4);
  }
  void itemBytes(MxfLTagType id, const uint8_t *p, int n) {
    tag(id, n);
    bytes(p, static_cast<size_t>(n));
  }
  // The value is an 8-byte head plus 16 bytes per UID. An empty list still writes the head, with
  // count 0 and item size 16.
  void itemUidBatch(MxfLTagType id, std::initializer_list<int> uids) {
    tag(id, 8 + 16 * static_cast<int>(uids.size()));
    batchHead(uids.size(), 16);
    for (int n : uids) uid(n);
  }
  // Widens four ASCII characters to two-byte big-endian units, 8 bytes without a terminator; the
  // text must have exactly four characters.
  void itemText(MxfLTagType id, const char four[5]) {
    tag(id, 8);
    for (int i = 0; i < 4; ++i) be(static_cast<uint8_t>(four[i]), 2);
  }

  void track(MxfSetKeyType kind, int self, uint32_t id, uint32_t number, int sequence) {
    begin(kind);
    itemUid(MXF_LTAG_INSTANCE_UID, self);
    itemInt(MXF_LTAG_TRACK_ID, id, 4);
    itemInt(MXF_LTAG_TRACK_NUMBER, number, 4);
    itemRate(MXF_LTAG_EDIT_RATE, 30000, 1001);
    itemInt(MXF_LTAG_ORIGIN, 0, 8);
    itemUid(MXF_LTAG_SEQUENCE, sequence);
    end();
  }
  void sequence(MxfSetKeyType kind, int self, MxfDataDefKind def, int component) {
    begin(kind);
    itemUid(MXF_LTAG_INSTANCE_UID, self);
    itemBytes(MXF_LTAG_DATA_DEFINITION, mxf_data_definition[def], 16);
    itemInt(MXF_LTAG_DURATION, 103, 8);
    itemUidBatch(MXF_LTAG_COMPONENTS, {component});
    end();
  }
  void timecode(bool material, int first) {
    track(material ? MXF_SK_MP_TIMECODE_TRACK : MXF_SK_FP_TIMECODE_TRACK, first, 1, 0, first + 1);
    sequence(material ? MXF_SK_MP_TIMECODE_SEQUENCE : MXF_SK_FP_TIMECODE_SEQUENCE, first + 1, MXF_DATADEF_TIMECODE,
             first + 2);
    begin(material ? MXF_SK_MP_TIMECODE_COMPONENT : MXF_SK_FP_TIMECODE_COMPONENT);
    itemUid(MXF_LTAG_INSTANCE_UID, first + 2);
    itemBytes(MXF_LTAG_DATA_DEFINITION, mxf_data_definition[MXF_DATADEF_TIMECODE], 16);
    itemInt(MXF_LTAG_DURATION, 103, 8);
    itemInt(MXF_LTAG_ROUNDED_TIMECODE_BASE, 30, 2);
    itemInt(MXF_LTAG_START_TIMECODE, 0, 8);
    itemInt(MXF_LTAG_DROP_FRAME, 1, 1);
    end();
  }
  // The material package's clip names the file package (UID ending in 2) and its sound track 2.
  // The file package's own clip ends that chain with a zero package UID and track 0. Both tracks
  // therefore have to keep id 2, which the descriptor's linked track id also uses.
  void sound(bool material, int first) {
    track(material ? MXF_SK_MP_SOUND_TRACK : MXF_SK_FP_SOUND_TRACK, first, 2, material ? 0 : 0x16010400u, first + 1);
    sequence(material ? MXF_SK_MP_SOUND_SEQUENCE : MXF_SK_FP_SOUND_SEQUENCE, first + 1, MXF_DATADEF_SOUND, first + 2);
    begin(material ? MXF_SK_MP_SOUND_SOURCE_CLIP : MXF_SK_FP_SOUND_SOURCE_CLIP);
    itemUid(MXF_LTAG_INSTANCE_UID, first + 2);
    itemBytes(MXF_LTAG_DATA_DEFINITION, mxf_data_definition[MXF_DATADEF_SOUND], 16);
    itemInt(MXF_LTAG_DURATION, 103, 8);
    itemInt(MXF_LTAG_START_POSITION, 0, 8);
    tag(MXF_LTAG_SOURCE_PACKAGE_UID, 32);
    if (material)
      umid(2);
    else
      zeros(32);
    itemInt(MXF_LTAG_SOURCE_TRACK_ID, material ? 2 : 0, 4);
    end();
  }
  void package(bool material) {
    begin(material ? MXF_SK_MATERIAL_PACKAGE : MXF_SK_FILE_PACKAGE);
    itemUid(MXF_LTAG_INSTANCE_UID, material ? kMaterial : kFile);
    tag(MXF_LTAG_PACKAGE_UID, 32);
    umid(material ? 1 : 2);
    itemBytes(MXF_LTAG_PACKAGE_CREATION_DATE, kDate, 8);
    itemBytes(MXF_LTAG_PACKAGE_MODIFIED_DATE, kDate, 8);
    if (material)
      itemUidBatch(MXF_LTAG_TRACKS, {kMpTcTrack, kMpSndTrack});
    else
      itemUidBatch(MXF_LTAG_TRACKS, {kFpTcTrack, kFpSndTrack});
    if (!material) itemUid(MXF_LTAG_DESCRIPTOR, kDescriptor);
    end();
  }
};

void build(uint8_t *buf) {
  Writer w{buf};
  // Header partition pack, closed complete.
  w.begin(MXF_SK_HEADER_PARTITION);
  // The pack starts at offset 0, so buf[14] is byte 14 of its key, the partition status.
  buf[14] = 0x04;
  w.be(1, 2);
  w.be(2, 2);
  w.be(0, 4);
  w.be(0, 8);
  w.be(0, 8);
  w.be(589824, 8);
  w.be(65000, 8);
  w.be(0, 8);
  w.be(0, 4);
  w.be(0, 8);
  w.be(1, 4);
  w.bytes(kOperationalPattern, 16);
  w.batchHead(1, 16);
  w.bytes(kAes3ClipContainer, 16);
  w.end();
  w.begin(MXF_SK_FILL_ITEM);
  // By now the position includes the fill's own 20 bytes: 124 + 20 = 144, so 368 zeros follow and
  // the primer starts exactly at 512.
  w.zeros(512 - w.pos);
  w.end();

  w.begin(MXF_SK_PRIMER_PACK);
  const int32_t entries = mxfVocabListLength(mxf_snd_primer_data);
  w.batchHead(static_cast<uint64_t>(entries), 18);
  for (int32_t i = 0; i < entries; ++i) {
    w.be(static_cast<uint64_t>(mxfVocabLocalTag(mxf_snd_primer_data[i])), 2);
    w.bytes(mxfVocabPrimerLabel(mxf_snd_primer_data[i]), 16);
  }
  w.end();

  w.begin(MXF_SK_PREFACE);
  w.itemUid(MXF_LTAG_INSTANCE_UID, kPreface);
  w.itemBytes(MXF_LTAG_LAST_MODIFIED_DATE, kDate, 8);
  w.itemInt(MXF_LTAG_VERSION, 0x0102, 2);
  w.itemUidBatch(MXF_LTAG_IDENTIFICATIONS, {kIdentification});
  w.itemUid(MXF_LTAG_CONTENT_STORAGE, kStorage);
  w.itemBytes(MXF_LTAG_OPERATIONAL_PATTERN, kOperationalPattern, 16);
  w.tag(MXF_LTAG_ESSENCE_CONTAINERS, 24);
  w.batchHead(1, 16);
  w.bytes(kAes3ClipContainer, 16);
  w.itemUidBatch(MXF_LTAG_DM_SCHEMES, {});
  w.end();

  w.begin(MXF_SK_IDENTIFICATION);
  w.itemUid(MXF_LTAG_INSTANCE_UID, kIdentification);
  w.itemUid(MXF_LTAG_THIS_GENERATION_UID, kGeneration);
  w.itemText(MXF_LTAG_COMPANY_NAME, "TAMO");
  w.itemText(MXF_LTAG_PRODUCT_NAME, "SNDH");
  w.itemText(MXF_LTAG_VERSION_STRING, "1.41");
  // kUidCount is 20, one past the last set number, so the product UID equals none of the instance
  // UIDs.
  w.itemUid(MXF_LTAG_PRODUCT_UID, kUidCount);
  w.itemBytes(MXF_LTAG_MODIFIED_DATE, kDate, 8);
  w.end();

  w.begin(MXF_SK_CONTENT_STORAGE);
  w.itemUid(MXF_LTAG_INSTANCE_UID, kStorage);
  w.tag(MXF_LTAG_PACKAGES, 8 + 32);
  w.batchHead(2, 16);
  w.uid(kMaterial);
  w.uid(kFile);
  w.itemUidBatch(MXF_LTAG_ESSENCE_CONTAINER_DATA, {kContainerData});
  w.end();

  w.begin(MXF_SK_ESSENCE_CONTAINER_DATA);
  w.itemUid(MXF_LTAG_INSTANCE_UID, kContainerData);
  w.tag(MXF_LTAG_LINKED_PACKAGE_UID, 32);
  w.umid(2);
  w.itemInt(MXF_LTAG_INDEX_SID, 0, 4);
  w.itemInt(MXF_LTAG_BODY_SID, 1, 4);
  w.end();

  w.package(true);
  w.timecode(true, kMpTcTrack);
  w.sound(true, kMpSndTrack);
  w.package(false);

  w.begin(MXF_SK_AES3_DESCRIPTOR);
  w.itemUid(MXF_LTAG_INSTANCE_UID, kDescriptor);
  w.itemInt(MXF_LTAG_LINKED_TRACK_ID, 2, 4);
  w.itemRate(MXF_LTAG_SAMPLE_RATE, 30000, 1001);
  w.itemBytes(MXF_LTAG_ESSENCE_CONTAINER, kAes3ClipContainer, 16);
  w.itemRate(MXF_LTAG_AUDIO_SAMPLING_RATE, 48000, 1);
  w.itemInt(MXF_LTAG_LOCKED_UNLOCKED, 1, 1);
  w.itemInt(MXF_LTAG_AUDIO_REF_LEVEL, 0, 1);
  w.itemInt(MXF_LTAG_CHANNEL_COUNT, 1, 4);
  w.itemInt(MXF_LTAG_QUANTIZATION_BITS, 24, 4);
  // One 24-bit channel takes 3 bytes per sample, and 48000 samples of 3 bytes give the 144000
  // below; these values must change together.
  w.itemInt(MXF_LTAG_BLOCK_ALIGN, 3, 2);
  w.itemInt(MXF_LTAG_AVERAGE_BPS, 144000, 4);
  w.tag(MXF_LTAG_CHANNEL_STATUS_MODE, 9);
  w.batchHead(1, 1);
  w.be(1, 1);
  w.tag(MXF_LTAG_CHANNEL_STATUS_DATA, 32);
  w.batchHead(1, 24);
  w.be(0x87, 1);
  w.zeros(23);
  w.end();

  w.timecode(false, kFpTcTrack);
  w.sound(false, kFpSndTrack);
}

}  // namespace

extern "C" const uint8_t *mxf_primer_sound_hdr(void) {
  // The buffer starts zeroed, so bytes behind the last set stay 0. The static flag's initialiser
  // runs build once, even if several threads make the first call together, and later calls return
  // the same storage, which the caller must not free.
  static uint8_t hdr[MXF_PRIMER_SOUND_HDR_SIZE];
  static const bool built = (build(hdr), true);
  (void)built;
  return hdr;
}
