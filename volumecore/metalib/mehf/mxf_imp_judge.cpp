// Import module: post-parse checks, the derived results of a parse, the save-metadata judgement
// and the comparison of general metadata with the clip.
#include <cstring>
#include <initializer_list>

#include "mehf/mxf_common.h"
#include "mehf/mxf_imp.h"
#include "metalib/meta_platform.h"
#include "mxf_imp_work.h"

namespace mehf_imp {
namespace {


// Turns the items kept while parsing into the results a caller sees, and decides whether the
// incoming general metadata can be saved and whether it fits the clip. During the parse,
// judgeSaveMetadata is fed one set at a time and gathers counts and flags in the work area, which
// decideSaveFlag later folds into one flag. After the parse, checkAndSetResults first tests that
// the needed sets and items were met, then derives rate, codec, audio, duration and proxy values,
// then tests those derived values. compareGeneral reads the same results and kept items, so it
// relies on them being filled already. Errors go through fail and softer findings through warn,
// both of which leave their mark in the shared record.
int64_t itemInt(const MxfImpItem &slot, int32_t n, int64_t otherwise) {
  const uint8_t *p = itemBytes(slot, n);
  if (p == nullptr) return otherwise;
  uint64_t v = 0;
  // Bytes are taken high byte first: 00 00 00 18 with n = 4 gives 24. Eight bytes of FF give -1,
  // while four bytes of FF give 4294967295, so a 4-byte item can't be mistaken for an absent one
  // when the fallback is -1.
  for (int32_t i = 0; i < n; ++i) v = v << 8 | p[i];
  return static_cast<int64_t>(v);
}

// ---- Save-metadata judgement table ----

constexpr int32_t kAny = -1;
// Expected shape of one set type: how many may occur and how long its value is. kAny in a field
// switches that test off, so a row of nothing but kAny still makes the type known without limiting
// it.
struct JudgeRow {
  int32_t type;
  int32_t max[3];
  int32_t length[3][2];  // by package layout, short and long Preface
};
// A set type missing from this list is counted as unknown by judgeSaveMetadata. The position here
// is also the index into judge_count, so the list length and MXF_IMP_JUDGE_ROWS must agree.
const int32_t kJudgeTypes[MXF_IMP_JUDGE_ROWS] = {5,  6,  7,  8,  9,  10, 13, 22, 31, 15, 24, 34, 17,
                                                 26, 36, 19, 28, 38, 11, 40, 41, 42, 45, 44, 14, 23,
                                                 32, 16, 25, 35, 18, 27, 37, 20, 29, 39, 47, 1};

// The values given for a group; every other entry checks nothing, so it keeps the metadata.
JudgeRow judgeRow(int32_t group, int32_t row) {
  // The row starts with all tests off, and the switch below narrows the few types for which the
  // group has values. A type without a matching line stays unlimited.
  JudgeRow r{kJudgeTypes[row], {kAny, kAny, kAny}, {{kAny, kAny}, {kAny, kAny}, {kAny, kAny}}};
  // Must come before the switch and before the caller compares types: in group 5 type 43 takes the
  // place of type 42 in the same row, so there 42 is an unknown type.
  if (group == 5 && r.type == 42) r.type = 43;
  // Gives the three layouts the same limit and both Preface forms the same length; lines after a
  // call then overwrite the entries that differ.
  auto all = [&r](int32_t max, int32_t length) {
    for (int32_t l = 0; l < 3; ++l) {
      r.max[l] = max;
      r.length[l][0] = r.length[l][1] = length;
    }
  };
  switch (group) {
    case 2:
      if (r.type == 5) all(1, 1790);
      if (r.type == 6) {
        all(1, 178);
        // The long form is 16 bytes longer in each layout, 194 against 178, while the short column
        // keeps the value set just above.
        for (auto &l : r.length) l[1] = 194;
      }
      if (r.type == 7) all(1, 108);
      if (r.type == 10) {
        all(1, kAny);
        // Rows are layouts, columns the short and long Preface. The long form adds 16 bytes
        // throughout, and the step from layout to layout is 32 and then 64 bytes, which is 16
        // bytes for each of the 2 and 4 sets added by the limits 2, 4 and 8 below.
        const int32_t lengths[3][2] = {{156, 172}, {188, 204}, {252, 268}};
        // Both arrays are 3 by 2 of int32_t, so one copy fills the whole table; a change to the
        // shape of JudgeRow::length has to be made here too.
        std::memcpy(r.length, lengths, sizeof lengths);
      }
      if (r.type == 17 || r.type == 44) {
        all(kAny, r.type == 17 ? 80 : 161);
        r.max[0] = 2;
        r.max[1] = 4;
        r.max[2] = 8;
      }
      if (r.type == 42) all(1, 386);
      break;
    case 0:
      if (r.type == 5) all(1, 1538);
      if (r.type == 6) all(1, 146);
      if (r.type == 7) all(1, 108);
      if (r.type == 10) all(1, 140);
      if (r.type == 17) all(1, 80);
      break;
    case 1:
      if (r.type == 5) all(1, 1610);
      if (r.type == 6) all(1, 178);
      if (r.type == 10) all(1, 204);
      if (r.type == 44) {
        all(kAny, 161);
        r.max[0] = 2;
        r.max[1] = r.max[2] = 4;
      }
      break;
    case 4:
      if (r.type == 5) all(1, 1142);
      if (r.type == 6) all(1, 162);
      break;
    case 5:
      if (r.type == 5) all(1, 1376);
      if (r.type == 6) all(1, 194);
      break;
    default:
      break;
  }
  return r;
}

// Maps the codec found in the partition pack to the table group. Group 3 has no case in judgeRow,
// so its sets are tested for a known type but not for count or length. A codec outside the ranges
// gives -1, and the caller then judges nothing.
int32_t judgeGroup(int32_t codec) {
  if (between(codec, 6, 8)) return 0;
  if (codec == 3 || codec == 5) return 1;
  if (codec == 1 || between(codec, 9, 27) || codec == 69) return 2;
  if (oneOf(codec, {28, 29, 33, 68, 70})) return 3;
  if (codec == 30) return 4;
  if (between(codec, 61, 64) || codec == 71) return 5;
  return -1;
}

// ---- Results ----

int32_t fpsRule(int32_t rate_index, int32_t separated) {
  // rate_index is the 1-based position in kRates, so 3 is 30000/1001 and 4 is 25/1. These two have
  // a separate-field variant; the other four give 0 when separated is set, and finalChecks turns 0
  // down because it accepts 2 to 9.
  switch (rate_index) {
    case 1: return separated ? 0 : 6;
    case 2: return separated ? 0 : 5;
    case 3: return separated ? 3 : 8;
    case 4: return separated ? 2 : 7;
    case 5: return separated ? 0 : 9;
    case 6: return separated ? 0 : 4;
    default: return 0;
  }
}

void proxyRule(MxfImpModResult &hm, int32_t separated) {
  // Values 5 and 6 are the 50 and 60000/1001 rates, whose proxy runs at half the rate. Counts are
  // therefore halved and rounded up, so that an odd last frame still has a proxy frame: a duration
  // of 601 becomes 301.
  if (hm.fps == 5 || hm.fps == 6) {
    hm.proxy_fps = hm.fps == 5 ? (separated ? 2 : 7) : (separated ? 3 : 8);
    hm.proxy_duration = (hm.duration + 1) / 2;
    hm.proxy_begin_offset_frame = (hm.begin_offset_frame + 1) / 2;
  } else {
    hm.proxy_fps = hm.fps;
    hm.proxy_duration = hm.duration;
    hm.proxy_begin_offset_frame = hm.begin_offset_frame;
  }
}

// The codec of the picture-coding, bit-rate and stored-width classes; 0 when none matches.
int32_t deriveCodec(int32_t coding, int32_t rate, int32_t width, int32_t fps) {
  // These numbers are the positions in kBitRates and the return values of widthClass in the
  // property importer; change them together. Width class 3 has no name here because no codec is
  // derived from it.
  const int32_t r875 = 0, r125 = 1, r175 = 2, r25 = 3, r35 = 4, r50 = 5;
  const int32_t w1280 = 0, w1440 = 1, w1920 = 2, w2064 = 4, w4128 = 5;
  switch (coding) {
    case 0:
      // Example: coding class 0 at 35000000 bit/s and a width of 1920 arrives as rate 4 and width
      // 2 and gives 25. The same rate with a width of 1440 gives 13.
      if (rate == r175 && width == w1440) return 11;
      if (rate == r25) return width == w1440 ? 12 : width == w1280 ? 27 : 0;
      if (rate == r35) return width == w1920 ? 25 : width == w1440 ? 13 : width == w1280 ? 24 : 0;
      return 0;
    case 1:
    // Class 8 is the fallback the importer assigns when just the first seven tail bytes match, so
    // it is held to this single rate and width and otherwise gives 0.
    case 8:
      return rate == r25 && width == w1440 ? 9 : 0;
    case 2:
      if (rate == r35 && width == w1920) return 17;
      if (rate == r50) return width == w1920 ? 20 : width == w1280 ? 23 : 0;
      return 0;
    case 3:
      if (width != w1440) return 0;
      return rate == r875 ? 14 : rate == r125 ? 15 : rate == r175 ? 16 : 0;
    case 4:
      return rate == r125 && width == w1440 ? 10 : 0;
    case 5:
      return rate == r25 && width == w1920 ? 21 : 0;
    case 6:
      // This class is told apart by frame rate instead of bit rate, so hm.fps must be final before
      // the call. With a width of 1920, rates 5 and 6 give 33 and the remaining accepted rates
      // give 29.
      if (width == w1280 && (fps == 5 || fps == 6)) return 68;
      if (width == w1920 && oneOf(fps, {2, 3, 4, 7, 8, 9})) return 29;
      if (width == w1920 && (fps == 5 || fps == 6)) return 33;
      return 0;
    case 7:
      return width == w1440 ? 28 : 0;
    case 10:
      return width == w4128 ? 64 : width == w2064 ? 63 : 0;
    case 11:
      return width == w4128 ? 62 : width == w2064 ? 61 : 0;
    default:
      return 0;
  }
}

// From channel status byte 0 (byte 8 of the value, behind the batch header).
int32_t audioType(const MxfImpItem &status) {
  // Nine bytes are asked for because eight of them are the batch header. A missing item and an
  // unlisted status byte both give 0.
  const uint8_t *p = itemBytes(status, 9);
  if (p == nullptr) return 0;
  return p[8] == 0x85 ? 2 : p[8] == 0x87 ? 1 : 0;
}

int32_t samplingRate(const MxfImpItem &rate) {
  const uint8_t *p = itemBytes(rate, 8);
  if (p == nullptr) return 0;
  // The rate is a fraction of two 4-byte numbers. A zero denominator is caught before the division
  // and gives 0, the same as a missing item; 48000/1 gives 48000, and a remainder is dropped.
  const uint32_t den = be(p + 4, 4);
  return den == 0 ? 0 : static_cast<int32_t>(be(p, 4) / den);
}

// Sound descriptors of kind in LinkedTrackID order into the per-channel results.
void orderedSound(Ctx &c, const MxfImpItem (*images)[MXF_IMP_SD_COUNT], int32_t count, bool with_type) {
  MxfImpModResult &hm = c.rec->result_hm;
  MxfImpKept &k = c.rec->kept;
  // Indexes are sorted and the descriptors stay where they are. The array has MEHF_AUDIO_MAX
  // entries, so count must not be larger than that.
  int32_t order[MEHF_AUDIO_MAX];
  for (int32_t i = 0; i < count; ++i) order[i] = i;
  // Insertion sort by adjacent swaps. Track IDs 4, 2, 3 start as order 0, 1, 2, become 1, 0, 2 and
  // end as 1, 2, 0.
  for (int32_t i = 1; i < count; ++i) {
    for (int32_t j = i; j > 0; --j) {
      // A descriptor without a readable LinkedTrackID counts as track 0 and so moves to the front.
      const int64_t a = itemInt(images[order[j - 1]][MXF_IMP_SD_LINKED_TRACK_ID], 4, 0);
      const int64_t b = itemInt(images[order[j]][MXF_IMP_SD_LINKED_TRACK_ID], 4, 0);
      // Stopping on equality keeps descriptors with the same track ID in the order in which they
      // were read.
      if (a <= b) break;
      const int32_t t = order[j];
      order[j] = order[j - 1];
      order[j - 1] = t;
    }
  }
  for (int32_t j = 0; j < count; ++j) {
    const MxfImpItem *d = images[order[j]];
    hm.audio_quantization_bits[j] = static_cast<int32_t>(itemInt(d[MXF_IMP_SD_QUANTIZATION_BITS], 4, 0));
    hm.audio_sampling_rate[j] = samplingRate(d[MXF_IMP_SD_AUDIO_SAMPLING_RATE]);
    // Bit j stands for the sorted channel position, not for the position in the file. It tells a
    // kept item apart from a missing one, which the value 0 alone can't do.
    if (d[MXF_IMP_SD_AUDIO_SAMPLING_RATE].valid) k.sampling_rate_kept |= 1u << j;
    hm.audio_type[j] = with_type ? audioType(d[MXF_IMP_SD_FIXED_CHANNEL_STATUS_DATA]) : 0;
    if (d[MXF_IMP_SD_FIXED_CHANNEL_STATUS_DATA].valid) k.channel_status_kept |= 1u << j;
    // Results use 2 for a non-zero Locked byte and 1 for zero; a missing item reads as 0 and so
    // also gives 1.
    hm.audio_lockedunlocked[j] = itemInt(d[MXF_IMP_SD_LOCKED], 1, 0) != 0 ? 2 : 1;
    hm.audio_channel_cnt[j] = static_cast<int32_t>(itemInt(d[MXF_IMP_SD_CHANNEL_COUNT], 4, 0));
  }
}

// Picks the source of the per-channel results by codec: AES3 descriptors for most, generic sound
// descriptors for 6 to 8 and 30. A codec outside these branches, such as 1, gets its audio values
// in setResults instead.
void setAudio(Ctx &c, int32_t codec) {
  MxfImpModResult &hm = c.rec->result_hm;
  MxfImpKept &k = c.rec->kept;
  if (codec == 3 || codec == 5 || between(codec, 9, 29) || codec == 33 || between(codec, 61, 64) ||
      between(codec, 68, 71)) {
    orderedSound(c, k.aes3, k.aes3_count, true);
  } else if (between(codec, 6, 8)) {
    const MxfImpItem *d = k.generic_sound[0];
    // These codecs describe their channels with one generic descriptor, so its values are repeated
    // in each channel entry. The count test in the loop condition keeps an absent descriptor from
    // being read.
    for (int32_t j = 0; j < MEHF_AUDIO_MAX && k.generic_sound_count > 0; ++j) {
      hm.audio_quantization_bits[j] = static_cast<int32_t>(itemInt(d[MXF_IMP_SD_QUANTIZATION_BITS], 4, 0));
      hm.audio_sampling_rate[j] = samplingRate(d[MXF_IMP_SD_AUDIO_SAMPLING_RATE]);
      hm.audio_type[j] = 0;
      hm.audio_lockedunlocked[j] = itemInt(d[MXF_IMP_SD_LOCKED], 1, 0) != 0 ? 2 : 1;
      hm.audio_channel_cnt[j] = static_cast<int32_t>(itemInt(d[MXF_IMP_SD_CHANNEL_COUNT], 4, 0));
      if (d[MXF_IMP_SD_AUDIO_SAMPLING_RATE].valid) k.sampling_rate_kept |= 1u << j;
    }
    // Here the channel count of that one descriptor stands in for a number of descriptors, and
    // finalChecks tests it as such (4 or 8).
    hm.audio_essence_descriptor_count =
        k.generic_sound_count > 0 ? static_cast<int32_t>(itemInt(d[MXF_IMP_SD_CHANNEL_COUNT], 4, 0)) : 0;
  } else if (codec == 30) {
    orderedSound(c, k.generic_sound, k.generic_sound_count, false);
  }
  // Independent of the codec: the raw big-endian bytes of the first generic descriptor are kept
  // beside the converted numbers, with a flag that says whether they were there.
  if (k.generic_sound_count > 0) {
    const MxfImpItem *d = k.generic_sound[0];
    const uint8_t *count = itemBytes(d[MXF_IMP_SD_CHANNEL_COUNT], 4);
    const uint8_t *bits = itemBytes(d[MXF_IMP_SD_QUANTIZATION_BITS], 4);
    k.sound_channel_count_valid = count != nullptr;
    if (count) std::memcpy(k.sound_channel_count, count, 4);
    k.sound_quantization_bits_valid = bits != nullptr;
    if (bits) std::memcpy(k.sound_quantization_bits, bits, 4);
  }
  hm.audio_total_ch = k.audio_total_ch;
  // With more descriptors than channel entries the sum can't be matched to the entries, so the
  // total becomes -1. Codecs 6 to 8 are left out because their count is a channel count, not a
  // number of descriptors.
  if (hm.audio_essence_descriptor_count > MEHF_AUDIO_MAX && !between(codec, 6, 8)) hm.audio_total_ch = -1;
}

// Reports through fail with no second detail value; callers join it to false with the comma
// operator so that one statement both records the error and ends the check.
int32_t check(Ctx &c, int32_t result, unsigned long a, int line) { return fail(c, result, a, 0, line); }

bool hasAll(const MxfImpItem *slots, std::initializer_list<int32_t> ids) {
  for (int32_t id : ids)
    if (!slots[id].valid) return false;
  return true;
}

// Post-parse checks: true when the parse may go on to its results.
bool postChecks(Ctx &c) {
  MxfImpModWork &w = *c.w;
  MxfImpKept &k = c.rec->kept;
  const int32_t codec = c.rec->result_hp.video_codec;
  // Sets of types 5 to 11 must each have been met at least once. The type number goes into the
  // error as its detail.
  for (int32_t type : {5, 6, 7, 8, 9, 10, 11})
    if (w.set_count[type] < 1) return check(c, MEHF_HI_ERR_KLV_ITEM, static_cast<unsigned long>(type), __LINE__), false;
  const MxfImpItem *required[] = {&k.preface_last_modified_date, &k.company_name, &k.product_name, &k.version_string,
                                  &k.product_uid, &k.identification_modification_date, &k.mp_package_uid,
                                  &k.mp_creation_date, &k.mp_modified_date, &k.fp_package_uid, &k.fp_creation_date,
                                  &k.fp_modified_date, &k.start_timecode, &k.drop_frame};
  for (const MxfImpItem *item : required)
    if (!item->valid) return check(c, MEHF_HI_ERR_KLV_ITEM, static_cast<unsigned long>(item - &k.preface_last_modified_date), __LINE__), false;
  const MxfImpItem *pd = k.picture;
  const bool mpeg_family = between(codec, 9, 27) || codec == 69;
  // For these codecs the listed picture items are needed later to derive or test the codec, so a
  // gap is an error. The MPEG family needs five more, among them the bit rate that deriveCodec
  // reads.
  if (oneOf(codec, {28, 29, 33, 68, 70}) || mpeg_family) {
    if (!hasAll(pd, {MXF_IMP_PD_SAMPLE_RATE, MXF_IMP_PD_ESSENCE_CONTAINER, MXF_IMP_PD_SIGNAL_STANDARD,
                     MXF_IMP_PD_FRAME_LAYOUT, MXF_IMP_PD_STORED_WIDTH, MXF_IMP_PD_ASPECT_RATIO,
                     MXF_IMP_PD_PICTURE_ESSENCE_CODING, MXF_IMP_PD_COMPONENT_DEPTH,
                     MXF_IMP_PD_HORIZONTAL_SUBSAMPLING, MXF_IMP_PD_VERTICAL_SUBSAMPLING}) ||
        (mpeg_family && !hasAll(pd, {MXF_IMP_PD_LOW_DELAY, MXF_IMP_PD_CLOSED_GOP, MXF_IMP_PD_MAX_GOP,
                                     MXF_IMP_PD_B_PICTURE_COUNT, MXF_IMP_PD_BIT_RATE})))
      return check(c, MEHF_HI_ERR_MEDS_ITEM, static_cast<unsigned long>(codec), __LINE__), false;
  }
  // Identification sets met by the traversal, the ones visited but not read included.
  int32_t identifications = 0;
  for (int32_t i = 0; i < w.setuid_tree_count; ++i)
    if (w.setuid_tree[i].through && w.setuid_tree[i].skey_type == MXF_SK_IDENTIFICATION) ++identifications;
  // Anything but one Identification set is a warning. The early true lets the parse go on to its
  // results but skips the timecode and picture completeness tests below.
  if (identifications != 1) {
    warn(c, MEHF_HI_WARN_PS_IDSIZE);
    return true;
  }
  int32_t mp_timecode_components = 0;
  for (int32_t i = 0; i < w.setuid_tree_count; ++i)
    if (w.setuid_tree[i].done && w.setuid_tree[i].sub_skey_type == MXF_SK_MP_TIMECODE_COMPONENT)
      ++mp_timecode_components;
  if (mp_timecode_components != 1) {
    warn(c, MEHF_HI_WARN_TCS_TCSIZ);
    return true;
  }
  // From here on a missing picture item just leads to one warning, however many are absent; the
  // items that are vital were tested above.
  bool complete = true;
  if (oneOf(codec, {3, 28, 29, 33, 68, 70}) || between(codec, 5, 8) || mpeg_family) {
    // Walks the slot numbers themselves, so the enum order from SAMPLE_RATE to COLOR_RANGE is part
    // of this test: a slot added in between becomes an expected item. COLOR_SITING is left out as
    // optional.
    for (int32_t s = MXF_IMP_PD_SAMPLE_RATE; s <= MXF_IMP_PD_COLOR_RANGE; ++s)
      if (s != MXF_IMP_PD_COLOR_SITING && !pd[s].valid) complete = false;
    if (mpeg_family)
      for (int32_t s = MXF_IMP_PD_SINGLE_SEQUENCE; s <= MXF_IMP_PD_PROFILE_AND_LEVEL; ++s)
        if (!pd[s].valid) complete = false;
  } else if (codec == 30) {
    complete = hasAll(pd, {MXF_IMP_PD_SAMPLE_RATE, MXF_IMP_PD_ESSENCE_CONTAINER, MXF_IMP_PD_FRAME_LAYOUT,
                           MXF_IMP_PD_STORED_WIDTH, MXF_IMP_PD_STORED_HEIGHT, MXF_IMP_PD_ASPECT_RATIO,
                           MXF_IMP_PD_VIDEO_LINE_MAP, MXF_IMP_PD_PICTURE_ESSENCE_CODING, MXF_IMP_PD_COMPONENT_DEPTH,
                           MXF_IMP_PD_HORIZONTAL_SUBSAMPLING});
  } else if (between(codec, 61, 64) || codec == 71) {
    complete = hasAll(pd, {MXF_IMP_PD_SAMPLE_RATE, MXF_IMP_PD_ESSENCE_CONTAINER, MXF_IMP_PD_FRAME_LAYOUT,
                           MXF_IMP_PD_STORED_WIDTH, MXF_IMP_PD_STORED_HEIGHT, MXF_IMP_PD_SAMPLED_WIDTH,
                           MXF_IMP_PD_SAMPLED_HEIGHT, MXF_IMP_PD_SAMPLED_X_OFFSET, MXF_IMP_PD_SAMPLED_Y_OFFSET,
                           MXF_IMP_PD_DISPLAY_HEIGHT, MXF_IMP_PD_DISPLAY_WIDTH, MXF_IMP_PD_DISPLAY_X_OFFSET,
                           MXF_IMP_PD_DISPLAY_Y_OFFSET, MXF_IMP_PD_ASPECT_RATIO, MXF_IMP_PD_VIDEO_LINE_MAP,
                           MXF_IMP_PD_PICTURE_ESSENCE_CODING});
  }
  if (!complete) warn(c, MEHF_HI_WARN_PEDS_ITEM);
  return true;
}

// Order matters: the UMID and audio values come first, then duration and offset, and then the
// codec branches, which compute proxy values from them. Within a branch fps has to be set before
// proxyRule and deriveCodec read it.
void setResults(Ctx &c) {
  MxfImpModData &rec = *c.rec;
  MxfImpModWork &w = *c.w;
  MxfImpKept &k = rec.kept;
  MxfImpModResult &hm = rec.result_hm;
  const MxfImpModResultHp &hp = rec.result_hp;
  const int32_t codec = hp.video_codec;
  if (codec == META_VC_MPEG2HD) hm.fps = fpsRule(w.edit_rate_index, w.frame_layout);
  // The kept image begins with two tag bytes and two length bytes, so the UMID starts at offset 4.
  // A shorter item is not copied.
  if (k.mp_package_uid.valid && itemLength(k.mp_package_uid) >= 32) std::memcpy(hm.umid, k.mp_package_uid.item + 4, 32);
  // Runs after the copy from the file so that the caller's new UMID wins in this mode, and before
  // single_umid is taken from the result.
  if (rec.param.mehf_mode == MEHF_PUT_CHG) std::memcpy(hm.umid, rec.param.new_umid, 32);
  std::memcpy(hm.single_umid, hm.umid, 32);
  // In a clip-wrapped sound file the two UMIDs are equal except for byte 10, which is 0x08 in the
  // single form and 0x0D in the other.
  if (hp.single_aes_clip == 2) {
    hm.single_umid[10] = 0x08;
    hm.umid[10] = 0x0D;
  }
  setAudio(c, codec);
  // No picture descriptor gave a known ratio, so 4:3 is assumed. The kept item is marked absent
  // because its value does not back the result.
  if (hm.video_aspect_ratio == 0) {
    hm.video_aspect_ratio = META_AR_4_3;
    k.picture[MXF_IMP_PD_ASPECT_RATIO].valid = 0;
  }
  // Reduces other sizes to 0, including the -1 that importSound stores when AES3 descriptors
  // disagree and no branch of setAudio has replaced it.
  for (int32_t &bits : hm.audio_quantization_bits)
    if (!oneOf(bits, {0, 8, 16, 24})) bits = 0;
  hm.edit_unit_byte_count = static_cast<int32_t>(itemInt(k.edit_unit_byte_count, 4, 0));
  hm.begin_offset_frame = itemInt(k.origin, 8, 0);
  // An absent duration reads as -1 and raises no warning; the warning below is for a duration item
  // that is present but holds 0 or -1.
  hm.duration = itemInt(k.duration, 8, -1);
  if (k.duration.valid && (hm.duration == 0 || hm.duration == -1)) warn(c, MEHF_HI_WARN_TSS_DUR);
  const int32_t status = rec.partition.status;
  if (w.parse_mode != 5 && between(status, 1, 3)) warn(c, MEHF_HI_WARN_HPS_PM);
  // The region handed out covers just the header bytes, and for other status values it is empty.
  hm.gmeta_region_area = (status == 2 || status == 4) ? _MetaArea{rec.param.hd_ft_area.adrs,
                                                                  static_cast<int32_t>(hp.header_byte_count)}
                                                      : _MetaArea{nullptr, 0};
  // Replaces the choice above whatever the status: in mode 5 the region is the caller's whole
  // area, not the size stated in the partition pack.
  if (w.parse_mode == 5) hm.gmeta_region_area = _MetaArea{rec.param.hd_ft_area.adrs, rec.param.hd_ft_area.size};
  hm.xml_count = 0;
  // Walks backwards, so xml_adrs[0] is the document placed last in the tree.
  for (int32_t i = w.setuid_tree_count - 1; i >= 0; --i) {
    if (w.setuid_tree[i].skey_type != MXF_SK_XML_TEXT_DOCUMENT) continue;
    // Reached on a fourth document. Three fit, so the addresses gathered so far are dropped
    // together with the metadata region instead of handing out a partial list.
    if (hm.xml_count == 3) {
      hm.xml_count = 0;
      for (uint8_t *&x : hm.xml_adrs) x = nullptr;
      hm.gmeta_region_area = _MetaArea{nullptr, 0};
      if (w.parse_mode == 4 || w.parse_mode == 5) warn(c, MEHF_HI_WARN_XMLNUM);
      break;
    }
    hm.xml_adrs[hm.xml_count++] = w.setuid_tree[i].skey_code;
  }
  hm.drop_frame = static_cast<uint8_t>(itemInt(k.drop_frame, 1, 0));
  if (const uint8_t *tc = itemBytes(k.start_timecode, 8)) std::memcpy(hm.start_timecode, tc, 8);
  if (const uint8_t *d = itemBytes(k.mp_creation_date, 8)) std::memcpy(hm.material_package_creation_date, d, 8);
  if (const uint8_t *d = itemBytes(k.mp_modified_date, 8)) std::memcpy(hm.material_package_modified_date, d, 8);
  // Starts as 1 for each codec; the branch without video below raises it to 2 when the sound
  // descriptor's container label says so.
  hm.single_aes_clip = 1;
  if (between(codec, 3, 8) && codec != 4) {
    // The Preface values are copies of the partition results. Codecs 2 and 4 are counted as 3 and
    // 5 before the comparison, so that this pairing alone is not reported as a difference.
    if (hm.video_codec == 2) hm.video_codec = 3;
    if (hm.video_codec == 4) hm.video_codec = 5;
    if (hm.video_codec != codec || hm.fps != hp.fps) {
      warn(c, MEHF_HI_WARN_OTHER);
      (void)_metacDbgWriteLog("mxfImpSetMxfImpHmResult() fps or video_codec difference",
                              static_cast<unsigned long>(hm.video_codec), static_cast<unsigned long>(hm.fps), 0, 0, 0,
                              kUnit, __LINE__);
    }
    // For these codecs the clip is taken to start at frame 0. Clearing the offset before proxyRule
    // keeps any kept origin out of the proxy values.
    hm.begin_offset_frame = 0;
    proxyRule(hm, w.frame_layout);
    hm.proxy_begin_offset_frame = 0;
  } else if (codec == 30) {  // a proxy file has no proxy of its own
    hm.fps = fpsRule(w.edit_rate_index, w.frame_layout);
  } else if (between(codec, 9, 29) || codec == 33 || between(codec, 61, 64) || between(codec, 68, 71)) {
    hm.fps = fpsRule(w.edit_rate_index, w.frame_layout);
    proxyRule(hm, w.frame_layout);
    hm.video_codec = deriveCodec(w.picture_coding_class, w.bit_rate_class, w.stored_width_class, hm.fps);
    // No row matched the three classes. The log keeps them for diagnosis, and the codec 0 left in
    // the result makes finalChecks fail.
    if (hm.video_codec == 0) {
      (void)_metacErrWriteLog("MetaErr", static_cast<unsigned long>(w.picture_coding_class),
                              static_cast<unsigned long>(w.bit_rate_class),
                              static_cast<unsigned long>(w.stored_width_class), kUnit, __LINE__);
      if (codec == META_VC_MPEG2HD) hm.edit_unit_byte_count = 0;
    }
  } else if (codec == META_VC_NONE) {
    hm.video_codec = META_VC_NONE;
    const MxfImpItem *first = k.aes3[0];
    if (k.aes3_count > 0) {
      const uint8_t *ec = itemBytes(first[MXF_IMP_SD_ESSENCE_CONTAINER], 16);
      static const uint8_t kClipTail[8] = {0x0d, 0x01, 0x03, 0x01, 0x02, 0x06, 0x04, 0x00};
      if (ec != nullptr && std::memcmp(ec + 8, kClipTail, 8) == 0) hm.single_aes_clip = 2;
      // One descriptor should carry one channel; with any other channel count the sampling rate is
      // reported as -1.
      hm.audio_sampling_rate[0] =
          itemInt(first[MXF_IMP_SD_CHANNEL_COUNT], 4, 0) == 1 ? samplingRate(first[MXF_IMP_SD_AUDIO_SAMPLING_RATE]) : -1;
      hm.audio_type[0] = audioType(first[MXF_IMP_SD_FIXED_CHANNEL_STATUS_DATA]);
    }
    const int32_t index = w.edit_rate_index;
    if (index == 1 || index == 2) {
      hm.fps = index == 1 ? 6 : 5;
      hm.proxy_fps = index == 1 ? (w.frame_layout ? 3 : 8) : (w.frame_layout ? 2 : 7);
      hm.proxy_duration = (hm.duration + 1) / 2;
      hm.proxy_begin_offset_frame = (hm.begin_offset_frame + 1) / 2;
    } else {
      // Indexed by the edit rate index: 3 gives 8, 4 gives 7, 5 gives 9 and 6 gives 4. Entries 0
      // to 2 are placeholders, as 1 and 2 are handled above and 0 means that no rate was
      // recognised.
      static const int32_t kFps[7] = {0, 0, 0, 8, 7, 9, 4};
      hm.fps = index >= 0 && index <= 6 ? kFps[index] : 0;
      hm.proxy_fps = hm.fps;
      hm.proxy_duration = hm.duration;
      hm.proxy_begin_offset_frame = hm.begin_offset_frame;
    }
  }
}

bool finalChecks(Ctx &c) {
  MxfImpModResult &hm = c.rec->result_hm;
  const MxfImpKept &k = c.rec->kept;
  // Works on the derived codec, not on the one from the partition pack. A container code such as
  // 69 must have been replaced by a concrete codec by now, or the range test fails.
  const int32_t codec = hm.video_codec;
  if (!between(codec, 1, 68)) return check(c, MEHF_HI_ERR_OTHER, static_cast<unsigned long>(codec), __LINE__), false;
  // In mode 2 an index is announced by its byte count, so these codecs must also have given the
  // size of an edit unit.
  if ((codec == 3 || between(codec, 5, 8) || codec == 30) && c.w->parse_mode == 2 &&
      c.rec->result_hp.index_byte_count != 0 && hm.edit_unit_byte_count == 0)
    return check(c, MEHF_HI_ERR_IDX_EUSIZE, 0, __LINE__), false;
  // Narrows the range test above: 2, 4, 31, 32 and the gaps after 33 lie within 1 to 68 but are
  // not codecs a finished parse may report.
  if (!(codec == 1 || codec == 3 || between(codec, 5, 30) || codec == 33 || between(codec, 61, 64) || codec == 68))
    return check(c, MEHF_HI_ERR_OTHER, static_cast<unsigned long>(codec), __LINE__), false;
  if (!between(hm.fps, 2, 9)) return check(c, MEHF_HI_ERR_OTHER, static_cast<unsigned long>(hm.fps), __LINE__), false;
  if (!oneOf(hm.video_aspect_ratio, {2, 3, 5}))
    return check(c, MEHF_HI_ERR_KLV_ITEM, static_cast<unsigned long>(hm.video_aspect_ratio), __LINE__), false;
  const int32_t n = hm.audio_essence_descriptor_count;
  const int32_t *bits = hm.audio_quantization_bits;
  // The cap keeps a count larger than the array from reading past it, so surplus descriptors go
  // untested here.
  auto every = [&](int32_t count, int32_t value) {
    for (int32_t i = 0; i < count && i < MEHF_AUDIO_MAX; ++i)
      if (bits[i] != value) return false;
    return true;
  };
  // Audio that doesn't fit the codec leads to warnings, unlike the picture tests after it. For 17
  // to 20, for instance, eight descriptors of 24 bits are expected.
  if (codec == 1) {
    if (n != 1) warn(c, MEHF_HI_WARN_ASEDS_ITEM);
  } else if (codec == 3 || codec == 5) {
    if (!(n == 4 && every(4, 16))) warn(c, MEHF_HI_WARN_ASEDS_ITEM);
  } else if (between(codec, 6, 8)) {
    // Testing bits[0] is enough because setAudio copied the same descriptor into each entry.
    if (!((n == 4 && bits[0] == 24) || (n == 8 && bits[0] == 16))) warn(c, MEHF_HI_WARN_GSEDS_ITEM);
  } else if (between(codec, 9, 16) || between(codec, 24, 27)) {
    if (!((n == 2 || n == 4) && every(n, 16))) warn(c, MEHF_HI_WARN_ASEDS_ITEM);
  } else if (between(codec, 17, 20) || oneOf(codec, {22, 23, 28, 29, 33, 68})) {
    if (!(n == 8 && every(8, 24))) warn(c, MEHF_HI_WARN_ASEDS_ITEM);
  } else if (codec == 21) {
    if (!((n == 8 || n == 2) && every(n, 24))) warn(c, MEHF_HI_WARN_ASEDS_ITEM);
  } else if (codec == 30) {
    if (!(hm.audio_total_ch == 8 && every(n, 8))) warn(c, MEHF_HI_WARN_ASEDS_ITEM);
  }
  const MxfImpItem *pd = k.picture;
  // A missing depth reads as -1 and so fails the tests below. The importer lets an MPEG descriptor
  // have 8 or 10; which of the two is right depends on the codec, known just now.
  const int64_t depth = itemInt(pd[MXF_IMP_PD_COMPONENT_DEPTH], 4, -1);
  const uint8_t *ec = itemBytes(pd[MXF_IMP_PD_ESSENCE_CONTAINER], 16);
  static const uint8_t kMpegTail[8] = {0x0d, 0x01, 0x03, 0x01, 0x02, 0x04, 0x60, 0x01};
  static const uint8_t kAvcTail[8] = {0x0d, 0x01, 0x03, 0x01, 0x02, 0x10, 0x60, 0x01};
  if (between(codec, 9, 27) || codec == 30) {
    if (depth != 8) return check(c, MEHF_HI_ERR_MEDS_ITEM, static_cast<unsigned long>(depth), __LINE__), false;
  } else if (oneOf(codec, {28, 29, 33, 68})) {
    if (depth != 10) return check(c, MEHF_HI_ERR_MEDS_ITEM, static_cast<unsigned long>(depth), __LINE__), false;
  }
  // Compares label bytes 8 to 15, so a codec from the MPEG range has to sit in the MPEG container;
  // the line after it demands the AVC container in the same way.
  if (between(codec, 9, 27) && (ec == nullptr || std::memcmp(ec + 8, kMpegTail, 8) != 0))
    return check(c, MEHF_HI_ERR_MEDS_ITEM, 0, __LINE__), false;
  if (oneOf(codec, {28, 29, 33, 68}) && (ec == nullptr || std::memcmp(ec + 8, kAvcTail, 8) != 0))
    return check(c, MEHF_HI_ERR_MEDS_ITEM, 0, __LINE__), false;
  if (codec == 30 && itemInt(pd[MXF_IMP_PD_HORIZONTAL_SUBSAMPLING], 4, -1) != 2)
    return check(c, MEHF_HI_ERR_MEDS_ITEM, 0, __LINE__), false;
  return true;
}

}  // namespace

// Called for a set as it is met, with the length and value of that set. Nothing is rejected here:
// findings are left in the work flags, and the counts, Preface form and layout carry over to the
// next call, so the order of sets matters.
void judgeSaveMetadata(Ctx &c, int32_t set_type, int32_t length, const uint8_t *value) {
  // XML documents are judged by save_gmeta_flag_xml in decideSaveFlag and not by this table.
  if (set_type == MXF_SK_XML_TEXT_DOCUMENT) return;
  MxfImpModWork &w = *c.w;
  const int32_t codec = c.rec->result_hp.video_codec;
  const int32_t group = judgeGroup(codec);
  if (group < 0) {
    (void)_metacErrWriteLog("MetaErr", static_cast<unsigned long>(codec), 0, 0, kUnit, __LINE__);
    return;
  }
  int32_t row_index = -1;
  JudgeRow row{};
  for (int32_t i = 0; i < MXF_IMP_JUDGE_ROWS; ++i) {
    row = judgeRow(group, i);
    if (row.type == set_type) {
      row_index = i;
      break;
    }
  }
  if (row_index < 0) {
    ++w.save_gmeta_flag_unknown;
    return;
  }
  // so_far is the count before this set. With a maximum of 1 the first set sees 0 and passes; the
  // second sees 1 and raises the over-count flag.
  const int32_t so_far = w.judge_count[row_index]++;
  const int32_t form = w.judge_long_preface ? 1 : 0;
  // A Preface with the long form's length switches later lookups to the second column of the
  // table.
  if (set_type == MXF_SK_PREFACE) {
    for (const auto &l : row.length)
      if (l[1] != kAny && l[1] == length) w.judge_long_preface = 1;
  }
  // The first package whose length matches fixes the layout for the rest of the parse. The loop
  // runs on after a match, so when layouts share a length the highest one is taken.
  if ((set_type == MXF_SK_MATERIAL_PACKAGE || set_type == MXF_SK_FILE_PACKAGE) && w.judge_variant < 0) {
    for (int32_t l = 0; l < 3; ++l)
      if (row.length[l][form] != kAny && row.length[l][form] == length) w.judge_variant = l;
  }
  // Until a package has fixed the layout a default by codec applies: 2 for the listed codecs and 1
  // for the others.
  const int32_t variant = w.judge_variant >= 0 ? w.judge_variant
                          : (between(codec, 6, 8) || oneOf(codec, {28, 29, 30, 33, 68, 70})) ? 2
                                                                                               : 1;
  // Reads the flag again instead of using form, because this very set may be the Preface that just
  // changed it and must be measured against the long column.
  const int32_t expected = row.length[variant][w.judge_long_preface ? 1 : 0];
  // Stores the set type, so a later finding overwrites an earlier one; decideSaveFlag asks just
  // whether the value is non-zero.
  if (expected != kAny && expected != length) w.save_gmeta_flag_ber = set_type;
  if (row.max[variant] != kAny && so_far >= row.max[variant]) w.save_gmeta_flag_over_set = set_type;
  // An AES3 descriptor's FixedChannelStatusData items of 32 bytes are not counted here: no flag,
  // result or later step would read the count, and an item of another length already clears the
  // save flag through save_gmeta_flag_item_len when the item is read.
  if (value == nullptr || length <= 0) return;
  if (set_type == MXF_SK_IDENTIFICATION) {
    static const uint8_t kFollowers[3][4] = {{0x3c, 0x02, 0x00, 0x08}, {0x3c, 0x04, 0x00, 0x08}, {0x3c, 0x05, 0x00, 0x10}};
    int32_t pos = 0;
    // Steps through items of two tag bytes, two length bytes and a value. A size that leads beyond
    // the end makes the remainder negative and ends the loop.
    while (length - pos >= 4) {
      const int32_t size = static_cast<int32_t>(be(value + pos + 2, 2));
      if (value[pos] == 0x3c && value[pos + 1] == 0x01 && size == 8) {
        // After an 8-byte 3C01 item the three followers must come directly and in this order. If
        // it starts at 0, they are looked for at 12, 24 and 36.
        int32_t next = pos + 4 + size;
        for (int32_t f = 0; f < 3; ++f) {
          if (length - next < 4 || std::memcmp(value + next, kFollowers[f], 4) != 0) {
            // Packs the set type into the upper half and the position of the first follower that
            // failed into the lower, counted from the product name.
            w.save_gmeta_flag_val = set_type * 65536 + MXF_LTAG_PRODUCT_NAME + f;
            break;
          }
          next += 4 + static_cast<int32_t>(be(value + next + 2, 2));
        }
        break;
      }
      pos += 4 + size;
    }
  }
}

// Each stage runs only when the one before left no error, since setResults relies on the items
// postChecks demanded. The return value of finalChecks is dropped because its errors are already
// recorded through fail.
void checkAndSetResults(Ctx &c) {
  if (isError(c.rec->result_api)) return;
  if (!postChecks(c) || isError(c.rec->result_api)) return;
  setResults(c);
  (void)finalChecks(c);
}

// Later lines override earlier ones, so the order is the priority. Findings about the shape of the
// sets ask for saving, a bad item length or UMID withdraws that, and the XML flag has the last
// word: 1 sets the flag again, 2 and 3 clear it.
void decideSaveFlag(Ctx &c) {
  MxfImpModWork &w = *c.w;
  if (w.save_gmeta_flag_ber || w.save_gmeta_flag_val || w.save_gmeta_flag_over_set || w.save_gmeta_flag_unknown)
    w.save_gmeta_flag = 1;
  if (w.save_gmeta_flag_item_len || w.save_gmeta_flag_umid) w.save_gmeta_flag = 0;
  if (w.save_gmeta_flag_xml == 1) w.save_gmeta_flag = 1;
  if (w.save_gmeta_flag_xml == 2 || w.save_gmeta_flag_xml == 3) w.save_gmeta_flag = 0;
  // In mode 5 a wrong item length is more than a reason not to save; it becomes an error, which is
  // also copied to the import result.
  if (w.parse_mode == 5 && w.save_gmeta_flag_item_len) {
    (void)fail(c, MEHF_HI_ERR_KLV_ITEM, static_cast<unsigned long>(w.save_gmeta_flag_item_len), 0, __LINE__);
    c.imp->result_api = c.rec->result_api;
  }
  (void)_metacDbgWriteLog("mxfImpResultJudgeSaveMetadata()-r save_gmeta_flag_item_len: save_gmeta_flag_umid: "
                          "save_gmeta_flag_xml:",
                          static_cast<unsigned long>(w.save_gmeta_flag_item_len),
                          static_cast<unsigned long>(w.save_gmeta_flag_umid),
                          static_cast<unsigned long>(w.save_gmeta_flag_xml), 0, 0, kUnit, __LINE__);
}

// Returns 0 on a match and MEHF_HI_ERR_OTHER at the first difference, so the order of tests
// decides which detail is logged.
int32_t compareGeneral(Ctx &c) {
  MxfImpModData &rec = *c.rec;
  const MehfClipInfo &clip = rec.clip_gm;
  const MxfImpModResult &hm = rec.result_hm;
  const MxfImpModResultHp &hp = rec.result_hp;
  const MxfImpKept &k = rec.kept;
  auto mismatch = [&](unsigned long a, int line) {
    (void)fail(c, MEHF_HI_ERR_OTHER, a, 0, line);
    return MEHF_HI_ERR_OTHER;
  };
  if (rec.param.mehf_mode == MEHF_MODE_21) {
    // Caller bytes changed in place: the clip's UMID replaces the material package PackageUID.
    if (k.mp_package_uid_adrs == nullptr) return mismatch(0, __LINE__);
    std::memcpy(k.mp_package_uid_adrs, clip.umid, 32);
  } else if (std::memcmp(clip.umid + 10, hm.umid + 10, 22) != 0) {
    return mismatch(0, __LINE__);
  }
  // A clip duration of -1 means unknown and skips this test.
  if (clip.duration != -1 && clip.duration != hm.duration) return mismatch(static_cast<unsigned long>(clip.duration), __LINE__);
  // Compares the low 32 bits, so offsets that differ by a multiple of 2^32 count as equal.
  if (static_cast<uint32_t>(clip.begin_offset_frame) != static_cast<uint32_t>(hm.begin_offset_frame))
    return mismatch(static_cast<unsigned long>(clip.begin_offset_frame), __LINE__);
  // Codecs 3 and 5 to 8 are compared with the values from the partition pack; for the others the
  // values derived from the descriptors count.
  const bool qdt = between(clip.video_codec, 5, 8) || clip.video_codec == 3;
  if (qdt ? (clip.video_codec != hp.video_codec || clip.fps != hp.fps)
          : (clip.video_codec != hm.video_codec || clip.fps != hm.fps))
    return mismatch(static_cast<unsigned long>(clip.video_codec), __LINE__);
  if (clip.video_aspect_ratio != hm.video_aspect_ratio) return mismatch(static_cast<unsigned long>(clip.video_aspect_ratio), __LINE__);
  auto wantBits = [](int32_t codec) { return codec == 3 || codec == 5 ? 24 : 16; };
  if (!between(clip.video_codec, 6, 8)) {
    if (clip.audio_count != hm.audio_essence_descriptor_count) return mismatch(static_cast<unsigned long>(clip.audio_count), __LINE__);
    for (int32_t j = 0; j < clip.audio_count && j < MEHF_AUDIO_MAX; ++j) {
      const int32_t codec = clip.audio_codec[j];
      // An audio codec outside 2 to 5 has no expected bit depth or type here, so that channel is
      // passed over.
      if (!between(codec, 2, 5)) continue;
      if (hm.audio_quantization_bits[j] != wantBits(codec)) return mismatch(static_cast<unsigned long>(j), __LINE__);
      const int32_t want_type = codec == 2 || codec == 3 ? 2 : 1;  // status byte 0x85 LPCM, 0x87 non-LPCM
      if (hm.audio_type[j] != want_type) return mismatch(static_cast<unsigned long>(j), __LINE__);
    }
  } else {
    const MxfImpItem *d = k.generic_sound[0];
    // Codecs 6 to 8 have one generic descriptor for the whole clip, so the clip's channel number
    // is compared with its channel count and not with a number of descriptors.
    if (k.generic_sound_count == 0 || itemInt(d[MXF_IMP_SD_CHANNEL_COUNT], 4, -1) != clip.audio_count ||
        !d[MXF_IMP_SD_QUANTIZATION_BITS].valid)
      return mismatch(0, __LINE__);
    if (between(clip.audio_codec[0], 2, 5) &&
        itemInt(d[MXF_IMP_SD_QUANTIZATION_BITS], 4, -1) != wantBits(clip.audio_codec[0]))
      return mismatch(0, __LINE__);
  }
  // Ancillary data must be present exactly when the clip's type calls for it; a descriptor too
  // many fails just like a missing one.
  if ((k.anc_data_descriptor_count > 0) != (mxfComIsRtAnc(clip.rt_type) != 0))
    return mismatch(static_cast<unsigned long>(clip.rt_type), __LINE__);
  // A missing ID reads as -1 and fails too.
  if (itemInt(k.index_sid, 4, -1) != 1 || itemInt(k.body_sid, 4, -1) != 2) return mismatch(0, __LINE__);
  if (!between(clip.video_codec, 6, 8)) {
    // An array of one 1-byte element: count 1, element size 1, then the mode value 1.
    static const uint8_t kMode[9] = {0, 0, 0, 1, 0, 0, 0, 1, 1};
    for (int32_t j = 0; j < k.aes3_count; ++j) {
      const uint8_t *mode = itemBytes(k.aes3[j][MXF_IMP_SD_CHANNEL_STATUS_MODE], 9);
      if (mode == nullptr || std::memcmp(mode, kMode, 9) != 0) return mismatch(static_cast<unsigned long>(j), __LINE__);
    }
  }
  return 0;
}

}  // namespace mehf_imp
