// Property writers of the partition packs, the primer pack and the structural sets of created headers.
#include "mehf/mxf_crt_ltag.h"

#include <string.h>

#include "metalib/meta_platform.h"
#include "mehf/mxf_common.h"
#include "mxf_crt_ltag_util.h"

using namespace mxf_crt_ltag;

namespace {

// Passed to the log by logError together with __LINE__, so an error line can be traced back to the
// writer that raised it.
constexpr const char *kUnit = "mxf_crt_ltag";

// Instance-UID offset step between the files of a clip: each sound channel's file takes the next 88,
// the size of the table, so no two files share a UID.
constexpr uint32_t kUidsPerFile = 88;

// Track slots of the packages, per file kind.
constexpr int32_t kMpTracks135[] = {6, 9};
// DV adds a third track, the data track. Each track owns three consecutive slots (track, sequence,
// component), so 36 stands for 36 to 38 and lies behind the room for eight sound tracks.
constexpr int32_t kMpTracks2[] = {6, 9, 36};
// A sound file has no picture track, so slots 9 to 11 stay unused and its one sound track still
// sits at 12, where soundTrackUid places the first sound track.
constexpr int32_t kMpTracks4[] = {6, 12};
// The proxy has timecode, picture and four sound tracks. The order here is the order in which the
// tracks must be written, because sound slots are found by counting.
constexpr int32_t kMpTracks16[] = {6, 9, 12, 15, 18, 21};
// File package track slots are the material package's plus 34: 6 becomes 40, 9 becomes 43, 12
// becomes 46 and 36 becomes 70.
constexpr int32_t kFpTracks135[] = {40, 43};
constexpr int32_t kFpTracks2[] = {40, 43, 70};
constexpr int32_t kFpTracks4[] = {40, 46};
constexpr int32_t kFpTracks16[] = {40, 43, 46, 49, 52, 55};

// Slots of the sound tracks: j-th track of the material (12 + 3j) and file (46 + 3j) package.
constexpr int32_t kMpSoundTrackSlot = 12;
// The eighth sound track (j = 7) takes 67 to 69, which ends right before the data track at 70. In
// the material package it takes 33 to 35, right before 36.
constexpr int32_t kFpSoundTrackSlot = 46;

const uint8_t kOp1a[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                           0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00};
const uint8_t kOpProxy[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                              0x0E, 0x06, 0x02, 0x01, 0x40, 0x01, 0x09, 0x00};
// The proxy's second essence container (its sound).
const uint8_t kProxySoundContainer[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03,
                                          0x0D, 0x01, 0x03, 0x01, 0x02, 0x0A, 0x03, 0x00};
// Label head of the maker's registered label space; the product UID follows in bytes 14 and 15.
const uint8_t kProductLabelHead[14] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                       0x0E, 0x17, 0x00, 0x01, 0x01, 0x01};

// Returns a reference into the shared creation state, not a copy, and dereferences crt unchecked.
// A caller that may get a null crt has to test it first, as importRecord does.
const _MxfCrtModParam &params(const _MxfSetItemParam *param) { return param->crt->param; }

// The proxy is left out although it has a picture track: its lengths, dates, frame rate and UMIDs
// live in separate proxy fields, so the writers branch on it separately.
bool isPictureKind(MxfType type) {
  return type == MXF_TYPE_QDT || type == MXF_TYPE_DV || type == MXF_TYPE_MPEGHD || type == MXF_TYPE_AVC;
}

// Essence container label of the file kind (the proxy's picture label for kind 16); false for a kind
// without one.
bool containerLabel(const _MxfSetItemParam *param, uint8_t out[16]) {
  // Byte 14 is only a placeholder here. containerLabel overwrites it in the caller's copy, so the
  // static table stays unchanged between calls.
  static const uint8_t kQdt[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x02,
                                   0x0D, 0x01, 0x03, 0x01, 0x02, 0x01, 0x00, 0x7F};
  static const uint8_t kDv[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03,
                                  0x0E, 0x06, 0x03, 0x01, 0x02, 0x40, 0x00, 0x01};
  static const uint8_t kMpegHd[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x02,
                                      0x0D, 0x01, 0x03, 0x01, 0x02, 0x04, 0x60, 0x01};
  static const uint8_t kSound[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                     0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x04, 0x00};
  static const uint8_t kAvc[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0A,
                                   0x0D, 0x01, 0x03, 0x01, 0x02, 0x10, 0x60, 0x01};
  static const uint8_t kProxy[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x02,
                                     0x0D, 0x01, 0x03, 0x01, 0x02, 0x04, 0x61, 0x07};
  const int32_t codec = params(param).video_codec;
  const int32_t fam50 = is50HzFamily(params(param).fps) ? 1 : 0;
  switch (param->mxf_type) {
    case MXF_TYPE_QDT:
      memcpy(out, kQdt, 16);
      // Two codes per codec, the lower one for the 50 Hz family. Codec 6 gives 6 or 5, codec 7
      // gives 4 or 3, and codec 8 gives 2 or 1.
      out[14] = static_cast<uint8_t>(6 - 2 * (codec - 6) - fam50);
      return true;
    case MXF_TYPE_DV:
      memcpy(out, kDv, 16);
      out[14] = static_cast<uint8_t>((codec == 3 || codec == 5 ? 1 : 0) + fam50);
      return true;
    case MXF_TYPE_MPEGHD: memcpy(out, kMpegHd, 16); return true;
    case MXF_TYPE_SOUND: memcpy(out, kSound, 16); return true;
    case MXF_TYPE_AVC: memcpy(out, kAvc, 16); return true;
    case MXF_TYPE_PROXY: memcpy(out, kProxy, 16); return true;
    default: return false;
  }
}

// File package UMID of the file: fp_umid[0] (picture), [1 + channel] (sound), [9] (proxy).
const uint8_t *filePackageUmid(const _MxfSetItemParam *param) {
  // The picture kinds share entry 0 because a picture file holds a single file package.
  if (isPictureKind(param->mxf_type)) return params(param).fp_umid[0];
  if (param->mxf_type == MXF_TYPE_SOUND && param->index >= 0 && param->index < MEHF_AUDIO_MAX)
    return params(param).fp_umid[1 + param->index];
  if (param->mxf_type == MXF_TYPE_PROXY) return params(param).fp_umid[9];
  // Callers must test for null before emitting: emit treats a null source as a request for zeros,
  // so an unknown kind would otherwise get a zero UMID instead of an error.
  return nullptr;
}

// FooterPartition: the essence behind the 64 KiB header (the proxy's header holds 8 bytes less, its
// run-in standing in front); an open proxy stream without essence has no footer yet.
uint64_t footerPosition(const _MxfSetItemParam *param) {
  const _MxfCrtModParam &p = params(param);
  // With a body of 1,000,000 bytes the footer stands at 1,065,536. The length is widened to 64
  // bits before the sum.
  if (isPictureKind(param->mxf_type)) return static_cast<uint64_t>(p.video_body_length) + 65536u;
  if (param->mxf_type == MXF_TYPE_SOUND) {
    // The channel comes from the shared state here, not from param->index, so curr_audio_no must
    // name the file being written before either partition pack is produced.
    const int32_t channel = param->crt->curr_audio_no;
    if (channel < 0 || channel >= MEHF_AUDIO_MAX) return 0;
    return static_cast<uint64_t>(p.audio_body_value_length[channel]) + 65536u;
  }
  if (param->mxf_type == MXF_TYPE_PROXY) {
    if (p.proxy_body_length == 0 && p.open_flag == 2) return 0;
    // 65528 is 65536 less the 8 run-in bytes, so positions are counted from behind the run-in.
    return static_cast<uint64_t>(p.proxy_body_length) + 65528u;
  }
  return 0;
}

// Guards the index into instance_uid_table; mxfCrtSlotUid turns a refused slot into -1.
bool isSlot(int32_t slot) { return slot >= 0 && slot < MEHF_INSTANCE_UID_COUNT; }

// Sequences and source clips of a file share this one value, so the tracks of a package agree in
// length. Timecode components use timecodeDuration instead.
int32_t durationOf(const _MxfSetItemParam *param) {
  const int64_t value = param->mxf_type == MXF_TYPE_PROXY ? params(param).proxy_duration : params(param).duration;
  return emitBe(param, static_cast<uint64_t>(value), 8);
}

int32_t creationDate(const _MxfSetItemParam *param) {
  // The date is stored as eight ready bytes and copied in that order, unlike the numeric
  // properties, which go through emitBe.
  return emit(param, param->mxf_type == MXF_TYPE_PROXY ? params(param).proxy_creation_date : params(param).creation_date, 8);
}

int32_t modifiedDate(const _MxfSetItemParam *param) {
  return emit(param, param->mxf_type == MXF_TYPE_PROXY ? params(param).proxy_modified_date : params(param).modified_date, 8);
}

// Writes the Tracks property and also prepares the numbering of the tracks that follow. It must
// therefore run before the first track set of its package, and once for each of the two packages.
int32_t packageTracks(const _MxfSetItemParam *param, bool material) {
  const int32_t *slots = nullptr;
  int32_t count = 0;
  switch (param->mxf_type) {
    case MXF_TYPE_QDT:
    case MXF_TYPE_MPEGHD:
    case MXF_TYPE_AVC:
      slots = material ? kMpTracks135 : kFpTracks135;
      count = 2;
      break;
    case MXF_TYPE_DV:
      slots = material ? kMpTracks2 : kFpTracks2;
      count = 3;
      break;
    case MXF_TYPE_SOUND:
      slots = material ? kMpTracks4 : kFpTracks4;
      count = 2;
      break;
    case MXF_TYPE_PROXY:
      slots = material ? kMpTracks16 : kFpTracks16;
      count = 6;
      break;
    default: return -1;
  }
  // Restarting the counts per package gives matching tracks the same Track ID in both. The
  // material package's source clips rely on that when they name a track of the file package.
  param->crt->curr_track_no = 0;
  param->crt->curr_snd_track_no = 0;
  return emitUidBatch(param, slots, count);
}

// Track InstanceUID: counts the track, and for sound tracks the sound track, first.
int32_t trackUid(const _MxfSetItemParam *param, int32_t slot) {
  // The counter lives in the shared state, so the InstanceUID writer must run exactly once per
  // track and before TrackID. A second call would shift the IDs of the tracks behind it.
  param->crt->curr_track_no += 1;
  return emitUid(param, slot);
}

// A package has slots for eight sound tracks; a ninth would take the data track's slots.
int32_t soundTrackUid(const _MxfSetItemParam *param, int32_t base) {
  param->crt->curr_track_no += 1;
  // j is the zero-based number of this track, while the stored count is raised afterwards. For the
  // second material sound track j is 1, the slot is 12 + 3 = 15, and the count becomes 2.
  const int32_t j = param->crt->curr_snd_track_no;
  if (j < 0 || j >= MEHF_AUDIO_MAX) {
    logError(static_cast<unsigned long>(param->set_type), static_cast<unsigned long>(j), 0, __LINE__);
    return -1;
  }
  param->crt->curr_snd_track_no = j + 1;
  return emitUid(param, base + 3 * j);
}

// Sequence (offset 1) and SourceClip (offset 2) of the sound track just counted.
int32_t soundTrackPart(const _MxfSetItemParam *param, int32_t base, int32_t offset) {
  // Needs soundTrackUid to have run for this track, hence the minus one. With a count of 2 and
  // base 12, the sequence gets slot 16 and the clip 17. With a count of 0 it would yield slot 10,
  // the picture sequence, without an error.
  return emitUid(param, base + 3 * (param->crt->curr_snd_track_no - 1) + offset);
}

// Components is an array property even with one entry, so the UID goes out behind the eight-byte
// batch head.
int32_t components(const _MxfSetItemParam *param, int32_t slot) { return emitUidBatch(param, &slot, 1); }

// Track IDs start at 1. In the proxy the timecode track is 1, the picture 2 and the sound tracks 3
// to 6.
int32_t trackId(const _MxfSetItemParam *param) {
  return emitBe(param, static_cast<uint32_t>(param->crt->curr_track_no), 4);
}

// Only file package tracks carry this offset, the number of leading frames before the clip's
// start; material package tracks write a zero origin.
int32_t fileOrigin(const _MxfSetItemParam *param) {
  const int64_t origin = param->mxf_type == MXF_TYPE_PROXY ? params(param).proxy_begin_offset_frame
                                                           : params(param).begin_offset_frame;
  return emitBe(param, static_cast<uint64_t>(origin), 8);
}

int32_t timecodeDuration(const _MxfSetItemParam *param) {
  const int64_t value =
      param->mxf_type == MXF_TYPE_PROXY ? params(param).proxy_tc12m_duration : params(param).tc12m_duration;
  return emitBe(param, static_cast<uint64_t>(value), 8);
}

int32_t startTimecode(const _MxfSetItemParam *param) {
  const int64_t value =
      param->mxf_type == MXF_TYPE_PROXY ? params(param).proxy_tc12m_start_tc : params(param).tc12m_start_tc;
  return emitBe(param, static_cast<uint64_t>(value), 8);
}

int32_t dropFrame(const _MxfSetItemParam *param) {
  const int32_t flag =
      param->mxf_type == MXF_TYPE_PROXY ? params(param).proxy_tc12m_df_flag : params(param).tc12m_df_flag;
  // The property is one byte wide, so only the low byte of the flag is kept.
  return emitBe(param, static_cast<uint8_t>(flag & 0xFF), 1);
}

// Material package SourceClip: the file package of the same file.
int32_t sourcePackageUid(const _MxfSetItemParam *param) {
  const uint8_t *umid = filePackageUmid(param);
  if (!umid) return -1;
  return emit(param, umid, MEHF_UMID_SIZE);
}

}  // namespace

// ---- emitters ----

namespace mxf_crt_ltag {

// Stores nothing when there is no target, no room or no count, and reports none of these. The
// emitters return the full length regardless, so a returned length does not prove that bytes were
// stored.
void put(const _MxfSetItemParam *param, int32_t offset, const uint8_t *src, int32_t count) {
  if (!param || !param->value_pos || count <= 0 || offset < 0) return;
  uint8_t *dst = param->value_pos + offset;
  if (!param->buffer_end || dst >= param->buffer_end) return;
  const size_t room = static_cast<size_t>(param->buffer_end - dst);
  // A null source asks for zeros. The fill is cut at buffer_end, so a value that straddles the end
  // is only partly cleared.
  if (!src) {
    memset(dst, 0, static_cast<size_t>(count) < room ? static_cast<size_t>(count) : room);
    return;
  }
  // The remaining room goes along as the destination size, so the copy is bounded by buffer_end
  // and not by count alone.
  metaMemcpy(dst, room, src, static_cast<size_t>(count));
}

// Writes the most significant byte first, whatever the host's byte order: 0x0102 with width 2
// becomes 01 02. The width must be 1 to 8, since put reads that many bytes from the local array.
// Signed values cast by callers keep their two's complement form.
void putBe(const _MxfSetItemParam *param, int32_t offset, uint64_t value, int32_t width) {
  uint8_t bytes[8];
  for (int32_t i = 0; i < width && i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
  put(param, offset, bytes, width);
}

// Returns the property length that the writers hand back; -1 is kept for properties that cannot be
// made.
int32_t emit(const _MxfSetItemParam *param, const uint8_t *src, int32_t count) {
  put(param, 0, src, count);
  return count;
}

int32_t emitZero(const _MxfSetItemParam *param, int32_t count) { return emit(param, nullptr, count); }

int32_t emitBe(const _MxfSetItemParam *param, uint64_t value, int32_t width) {
  putBe(param, 0, value, width);
  return width;
}

// Two 32-bit numbers, numerator first: 30000/1001 becomes 00 00 75 30 00 00 03 E9.
int32_t emitRational(const _MxfSetItemParam *param, uint32_t numerator, uint32_t denominator) {
  putBe(param, 0, numerator, 4);
  putBe(param, 4, denominator, 4);
  return 8;
}

// A batch is a head of two 32-bit numbers, element count and element size, followed by the packed
// elements. With a count of 0 only the head is written and the length is 8; elements may then be
// null.
int32_t emitBatch(const _MxfSetItemParam *param, uint32_t count, uint32_t size, const uint8_t *elements) {
  putBe(param, 0, count, 4);
  putBe(param, 4, size, 4);
  const int32_t bytes = static_cast<int32_t>(count * size);
  put(param, 8, elements, bytes);
  return 8 + bytes;
}

// The UID is built first and emitted only on success, so a failing slot leaves the output
// untouched.
int32_t emitUid(const _MxfSetItemParam *param, int32_t slot) {
  uint8_t uid[16];
  if (mxfCrtSlotUid(param->crt, param->mxf_type, param->index, slot, uid) != 0) {
    logError(static_cast<unsigned long>(param->set_type), static_cast<unsigned long>(slot), 0, __LINE__);
    return -1;
  }
  return emit(param, uid, 16);
}

// Two slots give 8 + 32 = 40 bytes, six give 104. The head and earlier UIDs are already stored
// when a later slot fails, so on -1 the bytes at value_pos must be discarded.
int32_t emitUidBatch(const _MxfSetItemParam *param, const int32_t *slots, int32_t count) {
  putBe(param, 0, static_cast<uint32_t>(count), 4);
  putBe(param, 4, 16, 4);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t uid[16];
    if (mxfCrtSlotUid(param->crt, param->mxf_type, param->index, slots[i], uid) != 0) {
      logError(static_cast<unsigned long>(param->set_type), static_cast<unsigned long>(slots[i]), 0, __LINE__);
      return -1;
    }
    put(param, 8 + 16 * i, uid, 16);
  }
  return 8 + 16 * count;
}

int32_t fileFps(const _MxfSetItemParam *param) {
  return param->mxf_type == MXF_TYPE_PROXY ? params(param).proxy_fps : params(param).fps;
}

// Maps rates 2 to 9 onto table indexes 0 to 7. The -1 for other values must be tested before a
// table is read.
int32_t fpsIndex(int32_t fps) { return fps >= 2 && fps <= 9 ? fps - 2 : -1; }

// These are the values whose edit rate is 25 or 50 in kRates: 2 and 7 give 25/1, 5 gives 50/1.
bool is50HzFamily(int32_t fps) { return fps == 2 || fps == 5 || fps == 7; }

void logError(unsigned long opt0, unsigned long opt1, unsigned long opt2, int line) {
  _metacErrWriteLog("MetaErr", opt0, opt1, opt2, kUnit, line);
}

}  // namespace mxf_crt_ltag

// ---- shared tables ----

const uint8_t mxf_company_name_string[8] = {0x00, 'T', 0x00, 'a', 0x00, 'm', 0x00, 'o'};
// Bytes 2 and 3 are filled with the product number by mxfCrtLTagIdProductUID, which works on a
// copy.
const uint8_t mxf_product_uid[16] = {0x7A, 0x4E, 0x00, 0x00, 0x5C, 0x31, 0x4B, 0x8D,
                                     0x9E, 0x21, 0x6A, 0x0F, 0x3B, 0xD2, 0x48, 0x90};

// Derives the UID from the clip's shared table, so asking twice for the same file and slot gives
// the same UID. References between sets depend on this: the pointing property and the target's
// InstanceUID are made separately from the same slot number.
int32_t mxfCrtSlotUid(const _MxfCrtModInfo *crt, MxfType type, int32_t channel, int32_t slot, uint8_t out[16]) {
  if (!crt || !out || !isSlot(slot)) return -1;
  uint32_t offset = 0;
  if (type == MXF_TYPE_SOUND) {
    // The channel matters for sound files only; the other kinds ignore it. Channel 0 gets offset
    // 88, because offset 0 belongs to the picture file, and channel 7 gets 704.
    if (channel < 0 || channel >= MEHF_AUDIO_MAX) return -1;
    offset = kUidsPerFile * static_cast<uint32_t>(channel + 1);
  } else if (type == MXF_TYPE_PROXY) {
    // 792 is 9 x 88, the block behind the eighth sound channel; the next kind takes 10 x 88 = 880.
    offset = 792;
  } else if (type == MXF_TYPE_4096) {
    offset = 880;
  }
  memcpy(out, crt->instance_uid_table[slot], 16);
  // Bytes 0 to 3 are read as a little-endian number, so the result does not depend on the host. FE
  // FF 00 00 plus 88 becomes 56 00 01 00. A carry out of byte 3 is dropped and bytes 4 to 15 stay
  // as in the table.
  uint32_t low = static_cast<uint32_t>(out[0]) | (static_cast<uint32_t>(out[1]) << 8) |
                 (static_cast<uint32_t>(out[2]) << 16) | (static_cast<uint32_t>(out[3]) << 24);
  low += offset;
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(low >> (8 * i));
  return 0;
}

namespace {

// The import record whose values a creation outside MEHF_NORMAL takes over; null in MEHF_NORMAL.
const MxfImpModData *importRecord(const _MxfSetItemParam *param) {
  // The null test on crt must come first, because params dereferences it. An index outside the
  // three records counts as no import.
  if (param->crt == nullptr || param->imp == nullptr || params(param).mehf_mode == MEHF_NORMAL) return nullptr;
  const int32_t index = param->imp->data_last_index;
  return index >= 0 && index < 3 ? &param->imp->data[index] : nullptr;
}

// A kept item is stored as it stands in a local set: two bytes of tag, two bytes of length, both
// big-endian, then the value from byte 4 on.
int32_t keptLength(const MxfImpItem &item) { return item.item[2] << 8 | item.item[3]; }

// The kept item's value with its own length; -1 when absent or longer than what was kept.
int32_t emitKept(_MxfSetItemParam *param, const MxfImpItem &item) {
  // An item that is valid but empty returns 0, which is a success with no bytes and differs from
  // -1.
  const int32_t length = keptLength(item);
  if (!item.valid || length > MXF_IMP_ITEM_VALUE_MAX) return -1;
  return emit(param, item.item + 4, length);
}

// The kept value in the property's own width (the Identification's texts and ProductUID).
int32_t emitKeptFixed(_MxfSetItemParam *param, const MxfImpItem &item, int32_t width) {
  // The kept length only decides whether there is a value. The property gets its full width in any
  // case, so the length returned does not vary with the import.
  if (!item.valid || keptLength(item) <= 0) return -1;
  return emit(param, item.item + 4, width);
}

// The kept item of a descriptor image carrying the property's local tag.
const MxfImpItem *keptByTag(const MxfImpItem *slots, int32_t count, MxfLTagType id) {
  // Descriptor items are kept in no assumed order and are found by tag; the first valid match
  // wins. A property without a local tag cannot be matched.
  const int32_t tag = mxfVocabLocalTag(id);
  if (tag < 0) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (slots[i].valid && (slots[i].item[0] << 8 | slots[i].item[1]) == tag) return &slots[i];
  }
  return nullptr;
}

}  // namespace

// Looks for an imported value for one property of the current set. A result of 0 or more is the
// length written; -1 means that nothing was taken over, which covers both a property outside the
// list below and an item the import did not have.
int32_t mxfCrtLTagImported(_MxfSetItemParam *param, MxfLTagType id) {
  const MxfImpModData *rec = param != nullptr ? importRecord(param) : nullptr;
  if (rec == nullptr) return -1;
  const MxfImpKept &k = rec->kept;
  const MxfType kind = param->mxf_type;
  const bool proxy = kind == MXF_TYPE_PROXY;
  switch (param->set_type) {
    case MXF_SK_PREFACE:
      // The proxy is excluded here, as in the identification and package cases, so its values do
      // not come from the record.
      return !proxy && id == MXF_LTAG_LAST_MODIFIED_DATE ? emitKept(param, k.preface_last_modified_date) : -1;
    case MXF_SK_IDENTIFICATION:
      if (proxy) return -1;
      switch (id) {
        case MXF_LTAG_COMPANY_NAME: return emitKeptFixed(param, k.company_name, 8);
        case MXF_LTAG_PRODUCT_NAME: return emitKeptFixed(param, k.product_name, 8);
        case MXF_LTAG_VERSION_STRING: return emitKeptFixed(param, k.version_string, 8);
        case MXF_LTAG_PRODUCT_UID: return emitKeptFixed(param, k.product_uid, 16);
        case MXF_LTAG_MODIFIED_DATE: return emitKept(param, k.identification_modification_date);
        default: return -1;
      }
    case MXF_SK_MATERIAL_PACKAGE:
    case MXF_SK_FILE_PACKAGE: {
      if (proxy) return -1;
      const bool material = param->set_type == MXF_SK_MATERIAL_PACKAGE;
      if (id == MXF_LTAG_PACKAGE_CREATION_DATE) return emitKept(param, material ? k.mp_creation_date : k.fp_creation_date);
      if (id == MXF_LTAG_PACKAGE_MODIFIED_DATE) return emitKept(param, material ? k.mp_modified_date : k.fp_modified_date);
      return -1;
    }
    case MXF_SK_MP_TIMECODE_COMPONENT:
    case MXF_SK_FP_TIMECODE_COMPONENT: {
      const int32_t mode = params(param).mehf_mode;
      // The imported timecode applies only in the two put modes and only when single_aes_clip is
      // 2. Only the start and the drop-frame flag can come from the import; the duration gets -1.
      if ((mode != MEHF_PUT_CHG && mode != MEHF_PUT_UNCHG) || param->imp->result_hm.single_aes_clip != 2) return -1;
      if (id == MXF_LTAG_START_TIMECODE) return emitKept(param, k.start_timecode);
      if (id == MXF_LTAG_DROP_FRAME) return emitKept(param, k.drop_frame);
      return -1;
    }
    case MXF_SK_CDCI_DESCRIPTOR:
    case MXF_SK_MPEG_VIDEO_DESCRIPTOR: {
      // These three properties tie the descriptor to this file's own sets, tracks and container
      // label. Imported values would point at things that do not exist in the new header.
      if (proxy || id == MXF_LTAG_INSTANCE_UID || id == MXF_LTAG_LINKED_TRACK_ID || id == MXF_LTAG_ESSENCE_CONTAINER)
        return -1;
      const MxfImpItem *item = keptByTag(k.picture, MXF_IMP_PD_COUNT, id);
      return item != nullptr ? emitKept(param, *item) : -1;
    }
    case MXF_SK_AES3_DESCRIPTOR: {
      // The channel range must be checked before aes3 is indexed below. Channel count is refused
      // as well, in addition to the linking properties.
      if (kind != MXF_TYPE_SOUND || param->index < 0 || param->index >= MEHF_AUDIO_MAX || id == MXF_LTAG_INSTANCE_UID ||
          id == MXF_LTAG_LINKED_TRACK_ID || id == MXF_LTAG_ESSENCE_CONTAINER || id == MXF_LTAG_CHANNEL_COUNT)
        return -1;
      const MxfImpItem *item = keptByTag(k.aes3[param->index], MXF_IMP_SD_COUNT, id);
      if (item == nullptr) return -1;
      // Channel status is taken over only when it is of the kinds this writer makes itself.
      if (id == MXF_LTAG_CHANNEL_STATUS_DATA &&
          (keptLength(*item) <= 8 || (item->item[4 + 8] != 0x85 && item->item[4 + 8] != 0x87)))
        return -1;
      return emitKept(param, *item);
    }
    default:
      return -1;
  }
}

// Edit-rate class of each frame rate 50i .. 24p into (60000/1001, 50, 30000/1001, 25, 24000/1001)
// and the bases (60, 50, 30, 25, 24). 24p shares 23.98p's rational.
static const int32_t kRateClass[8] = {3, 2, 4, 1, 0, 3, 2, 4};
// Differs from kRateClass only for rates 5 and 6: the proxy counts timecode at half the frame rate
// there, 25 instead of 50 and 30 instead of 60.
static const int32_t kProxyBaseClass[8] = {3, 2, 4, 3, 2, 3, 2, 4};
static const uint32_t kRates[5][2] = {{60000, 1001}, {50, 1}, {30000, 1001}, {25, 1}, {24000, 1001}};
// Whole frames per timecode second for the classes of kRates, in the same order; the 1001-based
// rates are rounded up, for example 30000/1001 to 30.
static const int32_t kBases[5] = {60, 50, 30, 25, 24};

// Rate 6 has index 4 and class 0, which gives 60000/1001. An unknown rate yields 0/0, so a caller
// that divides must check the denominator.
void mxfCrtEditRate(int32_t fps, uint32_t rate[2]) {
  const int32_t i = fpsIndex(fps);
  rate[0] = i < 0 ? 0 : kRates[kRateClass[i]][0];
  rate[1] = i < 0 ? 0 : kRates[kRateClass[i]][1];
}

// Unlike the edit rate, an unknown frame rate falls back to a usable base of 60.
int32_t mxfCrtRoundedTimecodeBase(int32_t fps) {
  const int32_t i = fpsIndex(fps);
  return i < 0 ? 60 : kBases[kRateClass[i]];
}

int32_t mxfCrtProxyRoundedTimecodeBase(int32_t fps) {
  const int32_t i = fpsIndex(fps);
  return i < 0 ? 60 : kBases[kProxyBaseClass[i]];
}

// Common signature of the property writers. The set table and byte pointer are unnamed because no
// writer here uses them, which is why writers can call each other with nullptr for both. The
// result is the value's length, or -1 when the property cannot be made for this file kind.
#define WRITER(name) int32_t name(_MxfSetItemParam *param, const MxfSetTbl *, uint8_t *)

// ---- shared steps ----

WRITER(mxfCrtLTagCmmOperationalPattern) {
  if (isPictureKind(param->mxf_type) || param->mxf_type == MXF_TYPE_SOUND) return emit(param, kOp1a, 16);
  if (param->mxf_type == MXF_TYPE_PROXY) return emit(param, kOpProxy, 16);
  return -1;
}

WRITER(mxfCrtLTagCmmEssenceContainers) {
  // Room for two labels. containerLabel fills the first 16 bytes, and only the proxy uses the
  // second half, so its batch is 40 bytes long and the others 24.
  uint8_t labels[32];
  if (!containerLabel(param, labels)) return -1;
  if (param->mxf_type != MXF_TYPE_PROXY) return emitBatch(param, 1, 16, labels);
  memcpy(labels + 16, kProxySoundContainer, 16);
  return emitBatch(param, 2, 16, labels);
}

WRITER(mxfCrtLTagCmmEssenceContainer) {
  uint8_t label[16];
  if (!containerLabel(param, label)) return -1;
  return emit(param, label, 16);
}

WRITER(mxfCrtLTagCmmEditRate) {
  uint32_t rate[2];
  mxfCrtEditRate(fileFps(param), rate);
  return emitRational(param, rate[0], rate[1]);
}

WRITER(mxfCrtLTagCmmSampleRate) { return mxfCrtLTagCmmEditRate(param, nullptr, nullptr); }

WRITER(mxfCrtLTagCmmOriginZero) { return emitBe(param, 0, 8); }

WRITER(mxfCrtLTagCmmTimecodeDataDefinition) { return emit(param, mxf_data_definition[MXF_DATADEF_TIMECODE], 16); }
WRITER(mxfCrtLTagCmmPictureDataDefinition) { return emit(param, mxf_data_definition[MXF_DATADEF_PICTURE], 16); }
WRITER(mxfCrtLTagCmmSoundDataDefinition) { return emit(param, mxf_data_definition[MXF_DATADEF_SOUND], 16); }
WRITER(mxfCrtLTagCmmDataDataDefinition) { return emit(param, mxf_data_definition[MXF_DATADEF_DATA], 16); }

// The proxy goes by its own frame rate and its own base table, so its base can differ from that of
// the picture file of the same clip.
WRITER(mxfCrtLTagCmmRoundedTimecodeBase) {
  const int32_t base = param->mxf_type == MXF_TYPE_PROXY ? mxfCrtProxyRoundedTimecodeBase(params(param).proxy_fps)
                                                         : mxfCrtRoundedTimecodeBase(params(param).fps);
  return emitBe(param, static_cast<uint32_t>(base), 2);
}

// Also serves the material package's picture and data tracks through TRACK_WRITERS: those tracks
// hold no essence of their own and get number 0.
WRITER(mxfCrtLTagCmmTimecodeTrackNumber) { return emitBe(param, 0, 4); }

// File package picture track numbers.
WRITER(mxfCrtLTagCmmPictureTrackNumber) {
  switch (param->mxf_type) {
    case MXF_TYPE_QDT: return emitBe(param, 0x05010100u, 4);
    case MXF_TYPE_DV: return emitBe(param, 0x15014000u, 4);
    case MXF_TYPE_MPEGHD:
    case MXF_TYPE_AVC: return emitBe(param, 0x15010500u, 4);
    case MXF_TYPE_PROXY: return emitBe(param, 0x15010700u, 4);
    case MXF_TYPE_SOUND: return emitBe(param, 0, 4);
    default: return -1;
  }
}

// File package sound track numbers: the proxy's four tracks (Track IDs 3 to 6) count 16.04.0a.00 up.
WRITER(mxfCrtLTagCmmSoundTrackNumber) {
  if (param->mxf_type == MXF_TYPE_SOUND) return emitBe(param, 0x16010400u, 4);
  if (param->mxf_type == MXF_TYPE_PROXY) {
    // Track ID 3, the first sound track, gives 0 and Track ID 6 gives 3, so the numbers run from
    // 0x16040A00 to 0x16040A03. This needs curr_track_no to be that of the track being written.
    const uint32_t n = static_cast<uint32_t>(param->crt->curr_track_no - 3) & 0xFFu;
    return emitBe(param, 0x16040A00u | n, 4);
  }
  return -1;
}

WRITER(mxfCrtLTagCmmDataTrackNumber) { return emitBe(param, 0x17014000u, 4); }

WRITER(mxfCrtLTagCmmStartPosition) { return emitBe(param, 0, 8); }

// ---- partition packs ----

WRITER(mxfCrtLTagHpMajorVersion) { return emitBe(param, 1, 2); }
WRITER(mxfCrtLTagHpMinorVersion) { return emitBe(param, 2, 2); }

// Only picture files are laid out on a 512-byte grid; sound and proxy files state 0.
WRITER(mxfCrtLTagHpKagSize) { return emitBe(param, isPictureKind(param->mxf_type) ? 512u : 0u, 4); }

WRITER(mxfCrtLTagHpThisPartition) { return emitBe(param, 0, 8); }
WRITER(mxfCrtLTagHpPreviousPartition) { return emitBe(param, 0, 8); }
// The essence length must already be in the parameters when the header is written, since the
// position is computed from it and not measured.
WRITER(mxfCrtLTagHpFooterPartition) { return emitBe(param, footerPosition(param), 8); }

// The header metadata spans up to the 64 KiB body start (the sound file keeps 24 bytes for the
// essence key and length; the proxy has a fixed 7168-byte metadata part).
WRITER(mxfCrtLTagHpHeaderByteCount) {
  uint32_t count = 0;
  // 65024 is 65536 less 512. For sound, 24 more bytes are taken off, which gives 65000.
  if (isPictureKind(param->mxf_type)) count = 65024;
  if (param->mxf_type == MXF_TYPE_SOUND) count = 65000;
  if (param->mxf_type == MXF_TYPE_PROXY) count = 7168;
  return emitBe(param, count, 8);
}

// Only the proxy has an index table in its header partition. Its 57856 bytes and the 7168 bytes of
// metadata add up to 65024, the picture files' metadata size.
WRITER(mxfCrtLTagHpIndexByteCount) { return emitBe(param, param->mxf_type == MXF_TYPE_PROXY ? 57856u : 0u, 8); }
WRITER(mxfCrtLTagHpIndexSID) { return emitBe(param, param->mxf_type == MXF_TYPE_PROXY ? 1u : 0u, 4); }
WRITER(mxfCrtLTagHpBodyOffset) { return emitBe(param, 0, 8); }

WRITER(mxfCrtLTagHpBodySID) {
  uint32_t sid = 0;
  // Picture and sound files use stream 1. In the proxy that number is taken by the index, so its
  // essence is stream 2.
  if (isPictureKind(param->mxf_type) || param->mxf_type == MXF_TYPE_SOUND) sid = 1;
  if (param->mxf_type == MXF_TYPE_PROXY) sid = 2;
  return emitBe(param, sid, 4);
}

// Comes from the same function as the header's FooterPartition, so the two agree as long as the
// lengths do not change between writing them.
WRITER(mxfCrtLTagFpThisPartition) { return emitBe(param, footerPosition(param), 8); }
// The footer repeats neither metadata nor index and holds no essence, hence the zero counts and
// stream IDs.
WRITER(mxfCrtLTagFpHeaderByteCount) { return emitBe(param, 0, 8); }
WRITER(mxfCrtLTagFpIndexByteCount) { return emitBe(param, 0, 8); }
WRITER(mxfCrtLTagFpIndexSID) { return emitBe(param, 0, 4); }
WRITER(mxfCrtLTagFpBodySID) { return emitBe(param, 0, 4); }

// ---- primer pack ----

WRITER(mxfCrtLTagPmPrimerPairCollection) {
  const MxfLTagType *list = nullptr;
  switch (param->mxf_type) {
    case MXF_TYPE_QDT: list = mxf_qdt_pct_primer_data; break;
    case MXF_TYPE_DV: list = mxf_dv_pct_primer_data; break;
    case MXF_TYPE_MPEGHD: list = mxf_hd_pct_primer_data; break;
    case MXF_TYPE_SOUND: list = mxf_snd_primer_data; break;
    case MXF_TYPE_AVC: list = mxf_avc_pct_primer_data; break;
    case MXF_TYPE_PROXY: list = mxf_prx_primer_data; break;
    default: return -1;
  }
  // The list picked by file kind decides which local tags are declared. A property written with a
  // tag missing from its list could not be resolved by a reader.
  const int32_t count = mxfVocabListLength(list);
  putBe(param, 0, static_cast<uint32_t>(count), 4);
  // An entry is 18 bytes, a two-byte local tag and its 16-byte label, so ten entries make 8 + 180
  // = 188 bytes.
  putBe(param, 4, 18, 4);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t tag = mxfVocabLocalTag(list[i]);
    const uint8_t *label = mxfVocabPrimerLabel(list[i]);
    // One entry without a tag or label fails the whole primer. The entries before it are already
    // in the buffer, so the caller must go by the return value.
    if (tag < 0 || !label) {
      logError(static_cast<unsigned long>(param->mxf_type), static_cast<unsigned long>(list[i]), 0, __LINE__);
      return -1;
    }
    putBe(param, 8 + 18 * i, static_cast<uint32_t>(tag), 2);
    put(param, 8 + 18 * i + 2, label, 16);
  }
  return 8 + 18 * count;
}

// ---- Preface ----

WRITER(mxfCrtLTagPfInstanceUID) { return emitUid(param, 0); }
WRITER(mxfCrtLTagPfLastModifiedDate) { return modifiedDate(param); }
WRITER(mxfCrtLTagPfVersion) { return emitBe(param, 0x0102, 2); }

// References the set at slot 1, the one that mxfCrtLTagIdInstanceUID gives itself. The other
// references follow the same pattern, so a slot number must be changed in both writers together.
WRITER(mxfCrtLTagPfIdentifications) {
  static const int32_t kSlots[] = {1};
  return emitUidBatch(param, kSlots, 1);
}

WRITER(mxfCrtLTagPfContentStorage) { return emitUid(param, 3); }
// An empty list still has its batch head with element size 16, so the value is 8 bytes long.
WRITER(mxfCrtLTagPfDMSchemes) { return emitBatch(param, 0, 16, nullptr); }

// ---- Identification ----

WRITER(mxfCrtLTagIdInstanceUID) { return emitUid(param, 1); }
// Slot 2 belongs to no set; it is reserved in the table for this one property.
WRITER(mxfCrtLTagIdThisGenerationUID) { return emitUid(param, 2); }
WRITER(mxfCrtLTagIdCompanyName) { return emit(param, mxf_company_name_string, 8); }

// Name (0) or version (1) text of the registered product; zeros with an error line when no product
// was registered.
static int32_t productText(_MxfSetItemParam *param, int which) {
  int32_t type = 0;
  int32_t uid = 0;
  uint8_t name[8];
  uint8_t version[8];
  // The two texts are not initialised, so they may be read only after the call has reported
  // success.
  if (mxfCommonPlatGetProduct(&type, &uid, name, version) != 0) {
    logError(static_cast<unsigned long>(which), 0, 0, __LINE__);
    // Returning 8 zero bytes instead of -1 keeps the property in place with its usual length.
    return emitZero(param, 8);
  }
  return emit(param, which == 0 ? name : version, 8);
}

WRITER(mxfCrtLTagIdProductName) { return productText(param, 0); }
WRITER(mxfCrtLTagIdVersionString) { return productText(param, 1); }

WRITER(mxfCrtLTagIdProductUID) {
  int32_t type = 0;
  int32_t uid = 0xFFFF;
  uint8_t name[8];
  uint8_t version[8];
  mxfCommonPlatGetProduct(&type, &uid, name, version);
  uint8_t value[16];
  // A non-zero type puts the number at the end of the label: 0x0123 gives 01 23 in bytes 14 and
  // 15. Type 0 puts it in bytes 2 and 3 of mxf_product_uid instead; with the start value 0xFFFF
  // both are FF.
  if (type != 0) {
    memcpy(value, kProductLabelHead, 14);
    value[14] = static_cast<uint8_t>(uid >> 8);
    value[15] = static_cast<uint8_t>(uid);
  } else {
    memcpy(value, mxf_product_uid, 16);
    value[2] = static_cast<uint8_t>(uid >> 8);
    value[3] = static_cast<uint8_t>(uid);
  }
  return emit(param, value, 16);
}

WRITER(mxfCrtLTagIdModifiedDate) { return modifiedDate(param); }

// ---- ContentStorage and EssenceContainerData ----

WRITER(mxfCrtLTagCsInstanceUID) { return emitUid(param, 3); }

// Slot 5 is the material package and slot 39 the file package, matching their InstanceUID writers.
WRITER(mxfCrtLTagCsPackages) {
  static const int32_t kSlots[] = {5, 39};
  return emitUidBatch(param, kSlots, 2);
}

WRITER(mxfCrtLTagCsEssenceContainerData) {
  static const int32_t kSlots[] = {4};
  return emitUidBatch(param, kSlots, 1);
}

WRITER(mxfCrtLTagEcInstanceUID) { return emitUid(param, 4); }
WRITER(mxfCrtLTagEcLinkedPackageUID) { return sourcePackageUid(param); }
// The stream IDs are taken from the header partition's writers, so the container data and the
// partition pack cannot disagree.
WRITER(mxfCrtLTagEcIndexSID) { return mxfCrtLTagHpIndexSID(param, nullptr, nullptr); }
WRITER(mxfCrtLTagEcBodySID) { return mxfCrtLTagHpBodySID(param, nullptr, nullptr); }

// ---- packages ----

WRITER(mxfCrtLTagMpInstanceUID) { return emitUid(param, 5); }

// The material package has its own UMID per file, distinct in source from the file package's
// fp_umid, which its source clips point to.
WRITER(mxfCrtLTagMpPackageUID) {
  const _MxfCrtModParam &p = params(param);
  if (isPictureKind(param->mxf_type)) return emit(param, p.video_umid, MEHF_UMID_SIZE);
  if (param->mxf_type == MXF_TYPE_SOUND && param->index >= 0 && param->index < MEHF_AUDIO_MAX)
    return emit(param, p.audio_umid[param->index], MEHF_UMID_SIZE);
  if (param->mxf_type == MXF_TYPE_PROXY) return emit(param, p.proxy_umid, MEHF_UMID_SIZE);
  return -1;
}

WRITER(mxfCrtLTagMpPackageCreationDate) { return creationDate(param); }
WRITER(mxfCrtLTagMpPackageModifiedDate) { return modifiedDate(param); }
WRITER(mxfCrtLTagMpTracks) { return packageTracks(param, true); }

WRITER(mxfCrtLTagFpInstanceUID) { return emitUid(param, 39); }
WRITER(mxfCrtLTagFpPackageUID) { return sourcePackageUid(param); }
WRITER(mxfCrtLTagFpPackageCreationDate) { return creationDate(param); }
WRITER(mxfCrtLTagFpPackageModifiedDate) { return modifiedDate(param); }
WRITER(mxfCrtLTagFpTracks) { return packageTracks(param, false); }

// DV and proxy files have several essence descriptors and so reference the MultipleDescriptor at
// slot 73. The other kinds point straight at their only descriptor, 74 for picture and 76 for
// sound.
WRITER(mxfCrtLTagFpDescriptor) {
  switch (param->mxf_type) {
    case MXF_TYPE_QDT:
    case MXF_TYPE_MPEGHD:
    case MXF_TYPE_AVC: return emitUid(param, 74);
    case MXF_TYPE_DV:
    case MXF_TYPE_PROXY: return emitUid(param, 73);
    case MXF_TYPE_SOUND: return emitUid(param, 76);
    default: return -1;
  }
}

// ---- MultipleDescriptor ----

WRITER(mxfCrtLTagMdInstanceUID) { return emitUid(param, 73); }

WRITER(mxfCrtLTagMdEssenceContainer) {
  static const uint8_t kMultiple[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03,
                                        0x0D, 0x01, 0x03, 0x01, 0x02, 0x7F, 0x01, 0x00};
  if (param->mxf_type == MXF_TYPE_PROXY) return emit(param, kMultiple, 16);
  if (param->mxf_type == MXF_TYPE_DV) return mxfCrtLTagCmmEssenceContainer(param, nullptr, nullptr);
  // Kinds without a MultipleDescriptor get a blank label of the right length rather than an error.
  return emitZero(param, 16);
}

WRITER(mxfCrtLTagMdSubDescriptorUID) {
  static const int32_t kProxy[] = {75, 78, 79, 80, 81};
  static const int32_t kDv[] = {74, 86};
  if (param->mxf_type == MXF_TYPE_PROXY) {
    // Sub-descriptors are counted from here, so this property must be written before the first of
    // them. The slots are listed in the order in which they are referenced, five for the proxy and
    // two for DV.
    param->crt->curr_se_track_no = 0;
    return emitUidBatch(param, kProxy, 5);
  }
  if (param->mxf_type == MXF_TYPE_DV) {
    param->crt->curr_se_track_no = 0;
    return emitUidBatch(param, kDv, 2);
  }
  // Other kinds have no sub-descriptors; 0 means an empty value, not a failure.
  return 0;
}

// ---- tracks, sequences and components ----

// Material (Mp) and file (Fp) package writers of one track kind, over its track, sequence and
// component slots.
#define TRACK_WRITERS(pkg, t, s, c, trackSlot, trackNumber, origin)                              \
  WRITER(mxfCrtLTag##pkg##t##InstanceUID) { return trackUid(param, trackSlot); }                   \
  WRITER(mxfCrtLTag##pkg##t##TrackID) { return trackId(param); }                                   \
  WRITER(mxfCrtLTag##pkg##t##TrackNumber) { return trackNumber(param, nullptr, nullptr); }          \
  WRITER(mxfCrtLTag##pkg##t##Origin) { return origin; }                                            \
  WRITER(mxfCrtLTag##pkg##t##Sequence) { return emitUid(param, (trackSlot) + 1); }                  \
  WRITER(mxfCrtLTag##pkg##s##InstanceUID) { return emitUid(param, (trackSlot) + 1); }               \
  WRITER(mxfCrtLTag##pkg##s##Duration) { return durationOf(param); }                               \
  WRITER(mxfCrtLTag##pkg##s##Components) { return components(param, (trackSlot) + 2); }             \
  WRITER(mxfCrtLTag##pkg##c##InstanceUID) { return emitUid(param, (trackSlot) + 2); }

// The timecode track at slot 6 has its sequence at 7 and its component at 8. The origin argument
// is an expression placed inside the writer, so it is evaluated at each call with that writer's
// param.
TRACK_WRITERS(Mp, Tt, Ts, Tc, 6, mxfCrtLTagCmmTimecodeTrackNumber, emitBe(param, 0, 8))
TRACK_WRITERS(Fp, Tt, Ts, Tc, 40, mxfCrtLTagCmmTimecodeTrackNumber, fileOrigin(param))
TRACK_WRITERS(Mp, Pt, Ps, Pc, 9, mxfCrtLTagCmmTimecodeTrackNumber, emitBe(param, 0, 8))
TRACK_WRITERS(Fp, Pt, Ps, Pc, 43, mxfCrtLTagCmmPictureTrackNumber, fileOrigin(param))
TRACK_WRITERS(Mp, Dt, Ds, Dc, 36, mxfCrtLTagCmmTimecodeTrackNumber, emitBe(param, 0, 8))
TRACK_WRITERS(Fp, Dt, Ds, Dc, 70, mxfCrtLTagCmmDataTrackNumber, fileOrigin(param))

// Sound tracks: the slot follows the count of sound tracks written in the package.
WRITER(mxfCrtLTagMpStInstanceUID) { return soundTrackUid(param, kMpSoundTrackSlot); }
WRITER(mxfCrtLTagMpStTrackID) { return trackId(param); }
WRITER(mxfCrtLTagMpStTrackNumber) { return emitBe(param, 0, 4); }
WRITER(mxfCrtLTagMpStOrigin) { return emitBe(param, 0, 8); }
WRITER(mxfCrtLTagMpStSequence) { return soundTrackPart(param, kMpSoundTrackSlot, 1); }
WRITER(mxfCrtLTagMpSsInstanceUID) { return soundTrackPart(param, kMpSoundTrackSlot, 1); }
WRITER(mxfCrtLTagMpSsDuration) { return durationOf(param); }
WRITER(mxfCrtLTagMpSsComponents) {
  // Must name the same slot as the clip's own InstanceUID writer, offset 2 of the current track:
  // the second sound track gives 12 + 3 + 2 = 17.
  const int32_t slot = kMpSoundTrackSlot + 3 * (param->crt->curr_snd_track_no - 1) + 2;
  return components(param, slot);
}
WRITER(mxfCrtLTagMpScInstanceUID) { return soundTrackPart(param, kMpSoundTrackSlot, 2); }

WRITER(mxfCrtLTagFpStInstanceUID) { return soundTrackUid(param, kFpSoundTrackSlot); }
WRITER(mxfCrtLTagFpStTrackID) { return trackId(param); }
// The file package numbers its sound tracks because they carry essence; the material package
// writes 0 for the same track.
WRITER(mxfCrtLTagFpStTrackNumber) { return mxfCrtLTagCmmSoundTrackNumber(param, nullptr, nullptr); }
WRITER(mxfCrtLTagFpStOrigin) { return fileOrigin(param); }
WRITER(mxfCrtLTagFpStSequence) { return soundTrackPart(param, kFpSoundTrackSlot, 1); }
WRITER(mxfCrtLTagFpSsInstanceUID) { return soundTrackPart(param, kFpSoundTrackSlot, 1); }
WRITER(mxfCrtLTagFpSsDuration) { return durationOf(param); }
WRITER(mxfCrtLTagFpSsComponents) {
  const int32_t slot = kFpSoundTrackSlot + 3 * (param->crt->curr_snd_track_no - 1) + 2;
  return components(param, slot);
}
WRITER(mxfCrtLTagFpScInstanceUID) { return soundTrackPart(param, kFpSoundTrackSlot, 2); }

// Both packages take duration, start and drop-frame flag from the same fields, so their timecode
// tracks are identical apart from the origin.
WRITER(mxfCrtLTagMpTcDuration) { return timecodeDuration(param); }
WRITER(mxfCrtLTagMpTcStartTimecode) { return startTimecode(param); }
WRITER(mxfCrtLTagMpTcDropFrame) { return dropFrame(param); }
WRITER(mxfCrtLTagFpTcDuration) { return timecodeDuration(param); }
WRITER(mxfCrtLTagFpTcStartTimecode) { return startTimecode(param); }
WRITER(mxfCrtLTagFpTcDropFrame) { return dropFrame(param); }

// SourceClips: the material package's point at the file package's track of the same Track ID; the
// file package's end the reference chain (zero UMID, track 0).
WRITER(mxfCrtLTagMpPcDuration) { return durationOf(param); }
WRITER(mxfCrtLTagMpPcSourcePackageUID) { return sourcePackageUid(param); }
// The picture track is the second one in each package that has one, behind the timecode track, so
// its ID is fixed at 2.
WRITER(mxfCrtLTagMpPcSourceTrackID) { return emitBe(param, 2, 4); }
WRITER(mxfCrtLTagMpScDuration) { return durationOf(param); }
WRITER(mxfCrtLTagMpScSourcePackageUID) { return sourcePackageUid(param); }
// The material track's own ID is reused, which holds because both packages list their tracks in
// the same order and restart the count.
WRITER(mxfCrtLTagMpScSourceTrackID) { return trackId(param); }
WRITER(mxfCrtLTagMpDcDuration) { return durationOf(param); }
WRITER(mxfCrtLTagMpDcSourcePackageUID) { return sourcePackageUid(param); }
// Only DV has a data track, and there it is the third, after timecode and picture.
WRITER(mxfCrtLTagMpDcSourceTrackID) { return emitBe(param, 3, 4); }
WRITER(mxfCrtLTagFpPcDuration) { return durationOf(param); }
// The zero UMID keeps its full size, so the property has the same length as a real reference.
WRITER(mxfCrtLTagFpPcSourcePackageUID) { return emitZero(param, MEHF_UMID_SIZE); }
WRITER(mxfCrtLTagFpPcSourceTrackID) { return emitBe(param, 0, 4); }
WRITER(mxfCrtLTagFpScDuration) { return durationOf(param); }
WRITER(mxfCrtLTagFpScSourcePackageUID) { return emitZero(param, MEHF_UMID_SIZE); }
WRITER(mxfCrtLTagFpScSourceTrackID) { return emitBe(param, 0, 4); }
WRITER(mxfCrtLTagFpDcDuration) { return durationOf(param); }
WRITER(mxfCrtLTagFpDcSourcePackageUID) { return emitZero(param, MEHF_UMID_SIZE); }
WRITER(mxfCrtLTagFpDcSourceTrackID) { return emitBe(param, 0, 4); }
