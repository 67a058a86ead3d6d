// Import module: property importers, essence container recognition, the checks that judge an
// incoming file, its derived results, the save-metadata judgement and the general metadata
// comparison.
#include <cstring>
#include <initializer_list>

#include "mehf/mxf_common.h"
#include "mehf/mxf_imp.h"
#include "mehf/umid_gen.h"
#include "metalib/meta_platform.h"
#include "mxf_imp_work.h"

namespace mehf_imp {
namespace {



// Takes in the metadata properties of an incoming file one at a time, checks them, and keeps what
// the later judgement needs. importProperty is the entry: it handles partition pack properties
// first, passes picture and sound descriptors to their own importers, and sorts the rest by set
// type. Labels and numbers are reduced to small classes through static tables, and those classes
// go into the work area for the codec derivation. The codec comes from the essence container
// labels, so tests that depend on it wait for delayedPartitionChecks. A rejected value ends in
// fail, while a wrong length in many items merely sets a flag that influences saving.
uint64_t be64(const uint8_t *p) { return uint64_t{be(p, 4)} << 32 | be(p + 4, 4); }

// ---- Static tables ----

const uint8_t kLabelPrefix[7] = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01};

// One known essence container label. tail holds label bytes 8 to 15; byte 7 belongs neither to the
// prefix nor to the tail and is not compared. Zero in codec, fps or sound means that the label
// says nothing about it.
struct ContainerRow {
  uint8_t tail[8];
  int32_t codec;  // 0: none
  int32_t fps;
  int32_t sound;  // sound kind 1-3
  bool anc;
};
// The row constants below are positions in this table, so inserting or moving a row means updating
// them.
const ContainerRow kContainers[16] = {
    {{0x0d, 0x01, 0x03, 0x01, 0x02, 0x01, 0x02, 0x01}, 8, 3, 0, false},
    {{0x0d, 0x01, 0x03, 0x01, 0x02, 0x01, 0x04, 0x01}, 7, 3, 0, false},
    {{0x0d, 0x01, 0x03, 0x01, 0x02, 0x01, 0x06, 0x01}, 6, 3, 0, false},
    {{0x0d, 0x01, 0x03, 0x01, 0x02, 0x01, 0x01, 0x01}, 8, 2, 0, false},
    {{0x0d, 0x01, 0x03, 0x01, 0x02, 0x01, 0x03, 0x01}, 7, 2, 0, false},
    {{0x0d, 0x01, 0x03, 0x01, 0x02, 0x01, 0x05, 0x01}, 6, 2, 0, false},
    {{0x0d, 0x01, 0x03, 0x01, 0x02, 0x02, 0x01, 0x01}, 2, 3, 0, false},
    {{0x0d, 0x01, 0x03, 0x01, 0x02, 0x02, 0x02, 0x01}, 4, 2, 0, false},
    {{0x0d, 0x01, 0x03, 0x01, 0x02, 0x04, 0x60, 0x01}, 69, 0, 0, false},
    {{0x0d, 0x01, 0x03, 0x01, 0x02, 0x06, 0x03, 0x00}, 0, 0, 1, false},
    {{0x0d, 0x01, 0x03, 0x01, 0x02, 0x06, 0x04, 0x00}, 0, 0, 2, false},
    {{0x0d, 0x01, 0x03, 0x01, 0x02, 0x10, 0x60, 0x01}, 70, 0, 0, false},
    {{0x0e, 0x06, 0x0d, 0x03, 0x02, 0x01, 0x01, 0x00}, 71, 0, 0, false},
    {{0x0d, 0x01, 0x03, 0x01, 0x02, 0x0e, 0x00, 0x00}, 0, 0, 0, true},
    {{0x0d, 0x01, 0x03, 0x01, 0x02, 0x04, 0x61, 0x07}, 30, 0, 0, false},
    {{0x0d, 0x01, 0x03, 0x01, 0x02, 0x0a, 0x03, 0x00}, 0, 0, 3, false},
};
constexpr int32_t kMpegContainer = 8;
constexpr int32_t kAes3ClipContainer = 10;
constexpr int32_t kAvcContainer = 11;
constexpr int32_t kRawContainer = 12;

// Returns a pointer into kContainers, which lets isContainer compare addresses. The label must
// have 16 readable bytes; callers test the length first.
const ContainerRow *containerOf(const uint8_t *label) {
  if (std::memcmp(label, kLabelPrefix, 7) != 0) return nullptr;
  for (const ContainerRow &row : kContainers)
    if (std::memcmp(label + 8, row.tail, 8) == 0) return &row;
  return nullptr;
}

bool isContainer(const uint8_t *label, int32_t row) { return containerOf(label) == &kContainers[row]; }

const uint8_t kPattern[16] = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01,
                              0x0d, 0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00};
const uint8_t kPatternProxy[16] = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01,
                                   0x0e, 0x06, 0x02, 0x01, 0x40, 0x01, 0x09, 0x00};

// The position plus one is the rate index that fpsRule and setResults work with, so the order is
// fixed.
const int32_t kRates[6][2] = {{60000, 1001}, {50, 1}, {30000, 1001}, {25, 1}, {24, 1}, {24000, 1001}};

// Numerator and denominator must match exactly: 50/1 gives 2, but 100/2 gives 0 although it is the
// same rate. A value shorter than 8 bytes also gives 0.
int32_t rateIndex(const uint8_t *v, int32_t length) {
  if (length < 8) return 0;
  for (int32_t i = 0; i < 6; ++i)
    if (be(v, 4) == static_cast<uint32_t>(kRates[i][0]) && be(v + 4, 4) == static_cast<uint32_t>(kRates[i][1]))
      return i + 1;
  return 0;
}

// One picture coding label and the class that deriveCodec switches on. generic_only separates the
// rows meant for a generic picture descriptor from the rows for the other picture descriptors.
struct CodingRow {
  uint8_t tail[8];
  int32_t klass;  // -1: no class of its own
  bool generic_only;
};
const CodingRow kCodings[20] = {
    {{0x04, 0x01, 0x02, 0x02, 0x01, 0x05, 0x03, 0x00}, 1, false},
    {{0x04, 0x01, 0x02, 0x02, 0x01, 0x04, 0x03, 0x00}, 2, false},
    {{0x04, 0x01, 0x02, 0x02, 0x01, 0x03, 0x03, 0x00}, 0, false},
    {{0x0e, 0x06, 0x41, 0x02, 0x01, 0x05, 0x03, 0x01}, 4, false},
    {{0x0e, 0x06, 0x41, 0x02, 0x01, 0x04, 0x03, 0x01}, 5, false},
    {{0x0e, 0x06, 0x41, 0x02, 0x01, 0x03, 0x03, 0x01}, 3, false},
    {{0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x21, 0x01}, 7, false},
    {{0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x21, 0x02}, 7, false},
    {{0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x21, 0x03}, 7, false},
    {{0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x21, 0x04}, 7, false},
    {{0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x31, 0x01}, 6, false},
    {{0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x31, 0x02}, 6, false},
    {{0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x31, 0x03}, 6, false},
    {{0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x31, 0x04}, 6, false},
    {{0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x31, 0x08}, 6, false},
    {{0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x31, 0x09}, 6, false},
    {{0x04, 0x01, 0x02, 0x02, 0x01, 0x05, 0x20, 0x20}, -1, false},
    {{0x04, 0x01, 0x02, 0x02, 0x01, 0x20, 0x02, 0x04}, 9, false},
    {{0x0e, 0x06, 0x04, 0x01, 0x02, 0x04, 0x02, 0x01}, 10, true},
    {{0x0e, 0x06, 0x04, 0x01, 0x02, 0x04, 0x03, 0x01}, 11, true},
};
// Rows before this position are open to any non-generic descriptor. From here on importPicture
// lets such a descriptor keep class 9 alone, so new ordinary rows belong before it and raise this
// number.
constexpr int32_t kCodingFirstSixteen = 16;
const uint8_t kAvcFallbackTail[7] = {0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x31};

// The position is the bit rate class that deriveCodec expects; 35000000 is class 4.
const int32_t kBitRates[6] = {8750000, 12500000, 17500000, 25000000, 35000000, 50000000};

// The numbers match the width names in deriveCodec, where 352 (class 3) leads to no codec. An
// unlisted width gives -1.
int32_t widthClass(uint32_t width) {
  switch (width) {
    case 1280: return 0;
    case 1440: return 1;
    case 1920: return 2;
    case 352: return 3;
    case 2064: return 4;
    case 4128: return 5;
    default: return -1;
  }
}

// ---- Kept items ----

void keep(MxfImpItem &slot, int32_t id, const uint8_t *value, int32_t length) {
  // The first value wins: a second occurrence of the same item leaves the slot untouched.
  if (slot.valid) return;
  // The image is laid out like the item in the file, with tag and length high byte first and the
  // value from offset 4. An id without a local tag is stored with tag 0.
  const int32_t tag = mxfVocabLocalTag(id);
  slot.valid = 1;
  slot.item[0] = tag < 0 ? 0 : static_cast<uint8_t>(tag >> 8);
  slot.item[1] = tag < 0 ? 0 : static_cast<uint8_t>(tag);
  slot.item[2] = static_cast<uint8_t>(length >> 8);
  slot.item[3] = static_cast<uint8_t>(length);
  // The length bytes above keep the length from the file, but the stored value is cut at
  // MXF_IMP_ITEM_VALUE_MAX, so the stated length can exceed what is held.
  const int32_t copy = length < MXF_IMP_ITEM_VALUE_MAX ? length : MXF_IMP_ITEM_VALUE_MAX;
  if (copy > 0) std::memcpy(slot.item + 4, value, static_cast<size_t>(copy));
}


// A range test, so it depends on the picture descriptor types being neighbours in the enum.
bool isPicture(int32_t t) { return between(t, MXF_SK_CDCI_DESCRIPTOR, MXF_SK_PICTURE_DESCRIPTOR); }
bool isSound(int32_t t) { return t == MXF_SK_AES3_DESCRIPTOR || t == MXF_SK_SOUND_DESCRIPTOR; }

// The count serves as the index of the descriptor being read, which is why its items land in the
// next free row. With the table full the result is null and the values are not kept.
MxfImpItem *soundSlots(Ctx &c, int32_t set_type) {
  MxfImpKept &k = c.rec->kept;
  if (set_type == MXF_SK_AES3_DESCRIPTOR)
    return k.aes3_count < MEHF_AUDIO_MAX ? k.aes3[k.aes3_count] : nullptr;
  return k.generic_sound_count < MEHF_AUDIO_MAX ? k.generic_sound[k.generic_sound_count] : nullptr;
}

int32_t pictureSlot(int32_t id) {
  if (id == MXF_LTAG_INSTANCE_UID) return MXF_IMP_PD_INSTANCE_UID;
  if (id == MXF_LTAG_LINKED_TRACK_ID) return MXF_IMP_PD_LINKED_TRACK_ID;
  if (id == MXF_LTAG_SAMPLE_RATE) return MXF_IMP_PD_SAMPLE_RATE;
  if (id == MXF_LTAG_ESSENCE_CONTAINER) return MXF_IMP_PD_ESSENCE_CONTAINER;
  // Turns an id into a slot by its distance from the start of the run, so ids and slots must stay
  // in the same order within both runs.
  if (between(id, MXF_LTAG_SIGNAL_STANDARD, MXF_LTAG_COLOR_RANGE)) return MXF_IMP_PD_SIGNAL_STANDARD + id - MXF_LTAG_SIGNAL_STANDARD;
  if (between(id, MXF_LTAG_SINGLE_SEQUENCE, MXF_LTAG_DEC_SPECIFIC_INFO))
    return MXF_IMP_PD_SINGLE_SEQUENCE + id - MXF_LTAG_SINGLE_SEQUENCE;
  // An id without a slot is still checked by the importer but not kept.
  return -1;
}

int32_t soundSlot(int32_t id) {
  switch (id) {
    case MXF_LTAG_INSTANCE_UID: return MXF_IMP_SD_INSTANCE_UID;
    case MXF_LTAG_LINKED_TRACK_ID: return MXF_IMP_SD_LINKED_TRACK_ID;
    case MXF_LTAG_SAMPLE_RATE: return MXF_IMP_SD_SAMPLE_RATE;
    case MXF_LTAG_ESSENCE_CONTAINER: return MXF_IMP_SD_ESSENCE_CONTAINER;
    case MXF_LTAG_AUDIO_SAMPLING_RATE: return MXF_IMP_SD_AUDIO_SAMPLING_RATE;
    case MXF_LTAG_LOCKED_UNLOCKED: return MXF_IMP_SD_LOCKED;
    case MXF_LTAG_AUDIO_REF_LEVEL: return MXF_IMP_SD_AUDIO_REF_LEVEL;
    case MXF_LTAG_CHANNEL_COUNT: return MXF_IMP_SD_CHANNEL_COUNT;
    case MXF_LTAG_QUANTIZATION_BITS: return MXF_IMP_SD_QUANTIZATION_BITS;
    case MXF_LTAG_BLOCK_ALIGN: return MXF_IMP_SD_BLOCK_ALIGN;
    case MXF_LTAG_AVERAGE_BPS: return MXF_IMP_SD_AVG_BPS;
    case MXF_LTAG_CHANNEL_STATUS_MODE: return MXF_IMP_SD_CHANNEL_STATUS_MODE;
    case MXF_LTAG_CHANNEL_STATUS_DATA: return MXF_IMP_SD_FIXED_CHANNEL_STATUS_DATA;
    case MXF_LTAG_SOUND_ESSENCE_COMPRESSION: return MXF_IMP_SD_SOUND_ESSENCE_COMPRESSION;
    default: return -1;
  }
}

// Packs set type and id into one number: type 7 with id 20 gives 458772. A later call overwrites
// it, and decideSaveFlag treats any non-zero value as a reason not to save.
void flagItemLength(Ctx &c, int32_t set_type, int32_t id) { c.w->save_gmeta_flag_item_len = set_type * 65536 + id; }

// A property bounded by a size: -40027 when longer.
void bounded(Ctx &c, int32_t length, int32_t size) {
  if (length > size) warn(c, MEHF_HI_WARN_ITEM_LACK);
}

int32_t descriptorError(Ctx &c, int32_t id, uint32_t value) {
  return fail(c, MEHF_HI_ERR_MEDS_ITEM, static_cast<unsigned long>(id), value, __LINE__);
}

// Picture descriptor properties: length, or -2.
int32_t importPicture(Ctx &c, const uint8_t *v, int32_t n, int32_t t, int32_t id) {
  // Tests are mostly tied to the descriptor type: MPEG is strict, generic has its own few, and for
  // CDCI little more than the sample rate can fail. The class values in the work area are filled
  // for all of them.
  MxfImpModWork &w = *c.w;
  const bool mpeg = t == MXF_SK_MPEG_VIDEO_DESCRIPTOR;
  const bool generic = t == MXF_SK_PICTURE_DESCRIPTOR;
  // A value too short to read becomes all ones, which lies outside the ranges tested below, so a
  // short item fails like a wrong one.
  const uint32_t v1 = n >= 1 ? v[0] : 0xFFFFFFFFu;
  const uint32_t v4 = n >= 4 ? be(v, 4) : 0xFFFFFFFFu;
  switch (id) {
    case MXF_LTAG_SAMPLE_RATE:
      // Applies to any picture descriptor: an unknown rate is an error because the frame rate
      // can't be derived without it.
      w.edit_rate_index = rateIndex(v, n);
      if (w.edit_rate_index == 0) return descriptorError(c, id, n >= 4 ? be(v, 4) : 0);
      break;
    case MXF_LTAG_ESSENCE_CONTAINER:
      // An MPEG video descriptor may sit in the MPEG or the AVC container; the codec found later
      // decides in finalChecks which one is right.
      if (mpeg && !(n >= 16 && (isContainer(v, kMpegContainer) || isContainer(v, kAvcContainer))))
        return descriptorError(c, id, 0);
      if (generic && !(n >= 16 && isContainer(v, kRawContainer))) return descriptorError(c, id, 0);
      break;
    case MXF_LTAG_SIGNAL_STANDARD:
      if (mpeg && v1 != 4 && v1 != 5) return descriptorError(c, id, v1);
      break;
    case MXF_LTAG_FRAME_LAYOUT:
      if ((mpeg || generic) && v1 > 1) return descriptorError(c, id, v1);
      // Reduced to 0 or 1, because it is used as the separate-fields switch when the frame rate is
      // derived.
      w.frame_layout = n >= 1 && v[0] != 0 ? 1 : 0;
      break;
    case MXF_LTAG_STORED_WIDTH: {
      const int32_t klass = widthClass(v4);
      // Classes 0 to 2 are the widths 1280, 1440 and 1920; a generic descriptor needs 4 or 5, that
      // is 2064 or 4128. Another width in a CDCI descriptor is stored as -1.
      if (mpeg && !between(klass, 0, 2)) return descriptorError(c, id, v4);
      if (generic && !between(klass, 4, 5)) return descriptorError(c, id, v4);
      w.stored_width_class = klass;
      break;
    }
    case MXF_LTAG_ASPECT_RATIO: {
      const uint32_t num = v4;
      const uint32_t den = n >= 8 ? be(v + 4, 4) : 0;
      const bool r43 = num == 4 && den == 3;
      const bool r169 = num == 16 && den == 9;
      if (mpeg && !r169) return descriptorError(c, id, num);
      int32_t &ratio = c.rec->result_hm.video_aspect_ratio;
      // The first recognised ratio stays. If none is recognised it remains 0, and setResults falls
      // back to 4:3.
      if (ratio == 0) {
        if (mpeg) ratio = META_AR_16_9;
        else if (r43) ratio = META_AR_4_3;
        else if (r169) ratio = META_AR_16_9;
        else if (generic && num == 256 && den == 135) ratio = META_AR_256_135;
      }
      break;
    }
    case MXF_LTAG_PICTURE_ESSENCE_CODING: {
      // -2 means that no usable row was found, unlike the table's -1 for a known label without a
      // class. Both are errors for MPEG and generic descriptors.
      int32_t klass = -2;
      if (n >= 16 && std::memcmp(v, kLabelPrefix, 7) == 0) {
        for (int32_t i = 0; i < 20; ++i) {
          if (std::memcmp(v + 8, kCodings[i].tail, 8) != 0) continue;
          // A row counts only for its own kind of descriptor, so a generic descriptor can't take
          // an ordinary coding label or the other way round.
          if (generic ? kCodings[i].generic_only : !kCodings[i].generic_only) klass = kCodings[i].klass;
          // Takes back the class of the late rows other than 9, which also turns the known label
          // with class -1 into -2.
          if (!generic && i >= kCodingFirstSixteen && kCodings[i].klass != 9) klass = -2;
          break;
        }
        // The AVC fallback reads the label alone (never past it); the codec derivation then
        // asks for the stored width and bit rate of its row.
        if (mpeg && klass == -2 && std::memcmp(v + 8, kAvcFallbackTail, 7) == 0) klass = 8;
      }
      if ((mpeg || generic) && klass < 0) return descriptorError(c, id, 0);
      if (generic && klass != 10 && klass != 11) return descriptorError(c, id, static_cast<uint32_t>(klass));
      // A negative class is reached here just for a CDCI descriptor, and the class set before is
      // then left as it was.
      if (klass >= 0) w.picture_coding_class = klass;
      break;
    }
    case MXF_LTAG_COMPONENT_DEPTH:
      if (mpeg && v4 != 8 && v4 != 10) return descriptorError(c, id, v4);
      break;
    case MXF_LTAG_HORIZONTAL_SUB_SAMPLING:
      if (mpeg && v4 != 2) return descriptorError(c, id, v4);
      break;
    case MXF_LTAG_VERTICAL_SUB_SAMPLING:
      if (mpeg && v4 != 1 && v4 != 2) return descriptorError(c, id, v4);
      break;
    case MXF_LTAG_LOW_DELAY:
    case MXF_LTAG_CLOSED_GOP:
      if (mpeg && v1 > 1) return descriptorError(c, id, v1);
      break;
    case MXF_LTAG_MAX_GOP: {
      // A value too short reads as 0, which is outside 1 to 15; for the B picture count below the
      // substitute is 0xFFFF for the same reason.
      const uint32_t v2 = n >= 2 ? be(v, 2) : 0;
      if (mpeg && !(v2 >= 1 && v2 <= 15)) return descriptorError(c, id, v2);
      break;
    }
    case MXF_LTAG_B_PICTURE_COUNT: {
      const uint32_t v2 = n >= 2 ? be(v, 2) : 0xFFFF;
      if (mpeg && v2 > 2) return descriptorError(c, id, v2);
      break;
    }
    case MXF_LTAG_BIT_RATE: {
      int32_t klass = -1;
      for (int32_t i = 0; i < 6; ++i)
        if (v4 == static_cast<uint32_t>(kBitRates[i])) klass = i;
      // The rate has to equal a table entry exactly. Outside MPEG an unlisted rate is let through
      // as class -1, which matches no rate in deriveCodec.
      if (mpeg && klass < 0) return descriptorError(c, id, v4);
      w.bit_rate_class = klass;
      break;
    }
    case MXF_LTAG_DEC_SPECIFIC_INFO:
      if (t == MXF_SK_CDCI_DESCRIPTOR) bounded(c, n, 18);
      break;
    default:
      break;
  }
  // Reached only after the checks above passed, so a value that was turned down is not kept.
  const int32_t slot = pictureSlot(id);
  if (slot >= 0) keep(c.rec->kept.picture[slot], id, v, n);
  return n;
}

int32_t importSound(Ctx &c, const uint8_t *v, int32_t n, int32_t t, int32_t id) {
  // Length errors in here set a flag and don't stop the import; the function returns n in each
  // case.
  MxfImpItem *slots = soundSlots(c, t);
  MxfImpKept &k = c.rec->kept;
  MxfImpModResult &hm = c.rec->result_hm;
  switch (id) {
    case MXF_LTAG_CHANNEL_COUNT:
      if (n != 4) flagItemLength(c, t, id);
      else k.audio_total_ch += static_cast<int32_t>(be(v, 4));
      break;
    case MXF_LTAG_QUANTIZATION_BITS:
      if (n != 4) {
        flagItemLength(c, t, id);
      } else if (t == MXF_SK_AES3_DESCRIPTOR) {
        const int32_t bits = static_cast<int32_t>(be(v, 4));
        // The first AES3 descriptor sets the depth and a later one that differs turns it into -1
        // for mixed. 16, 16, 24 ends as -1 and stays there for ordinary depths that follow.
        if (k.aes3_count == 0) hm.audio_quantization_bits[0] = bits;
        else if (hm.audio_quantization_bits[0] != bits) hm.audio_quantization_bits[0] = -1;
      } else {
        hm.audio_quantization_bits[0] = static_cast<int32_t>(be(v, 4));
      }
      break;
    case MXF_LTAG_CHANNEL_STATUS_MODE:
      if (n != 9) flagItemLength(c, t, id);
      break;
    case MXF_LTAG_CHANNEL_STATUS_DATA:
      if (n != 32) flagItemLength(c, t, id);
      break;
    default:
      break;
  }
  const int32_t slot = soundSlot(id);
  if (slots != nullptr && slot >= 0) keep(slots[slot], id, v, n);
  return n;
}

bool packageType(int32_t t) { return t == MXF_SK_MATERIAL_PACKAGE || t == MXF_SK_FILE_PACKAGE; }

}  // namespace

// Reads a batch of labels: count, element size, then the labels. From them come the codec, the
// frame rate and the sound kind. The results are stored even when the combination is refused.
int32_t importEssenceContainers(Ctx &c, const uint8_t *v, int32_t n) {
  MxfImpModResultHp &hp = c.rec->result_hp;
  if (n < 8) return fail(c, MEHF_HI_ERR_HPS_EC, static_cast<unsigned long>(n), 0, __LINE__);
  const uint32_t count = be(v, 4);
  const uint32_t size = be(v + 4, 4);
  // Bounds the count and size before use, and computes in 64 bits so that the product can't wrap.
  // The copy at the end relies on this test.
  if (count > MXF_IMP_EC_MAX || size > 16 || 8 + int64_t{count} * size > n)
    return fail(c, MEHF_HI_ERR_HPS_EC, count, size, __LINE__);
  int32_t codec = 0;
  int32_t fps = 0;
  int32_t sound = 0;
  hp.anc_ditem_valid = 0;
  // With an element size other than 16 no label is read, so the codec stays 0 and is refused
  // below. Unknown labels are skipped, and a later codec label replaces an earlier one.
  for (uint32_t i = 0; size == 16 && i < count; ++i) {
    const ContainerRow *row = containerOf(v + 8 + 16 * i);
    if (row == nullptr) continue;
    if (row->codec != 0) {
      codec = row->codec;
      fps = row->fps;
    }
    if (row->sound != 0) sound = row->sound;
    if (row->anc) hp.anc_ditem_valid = 1;
  }
  hp.single_aes_clip = 1;
  bool accepted = true;
  // Sound kind 2 overrides any picture codec found: the file counts as sound alone, in clip form.
  if (sound == 2) {
    codec = META_VC_NONE;
    hp.single_aes_clip = 2;
  } else if (sound == 1 && codec == 4) {
    codec = META_VC_DV25D_420;
  } else if (sound == 1 && codec == 2) {
    codec = META_VC_DV25D_411;
  } else if (codec == 30) {
    accepted = sound == 3;
  } else if (codec == 69) {
    accepted = sound != 0;
  } else {
    accepted = oneOf(codec, {1, 3, 5, 6, 7, 8, 70, 71});
  }
  hp.video_codec = codec;
  hp.fps = fps;
  if (!accepted) return fail(c, MEHF_HI_ERR_HPS_EC, static_cast<unsigned long>(codec), count, __LINE__);
  const int64_t batch = 8 + int64_t{count} * size;
  // The batch is kept with its header because the Preface's own list is compared with it later.
  std::memcpy(c.rec->partition.essence_containers, v, static_cast<size_t>(batch));
  return 0;
}

// Returns n when the property was taken or passed over, and a negative result on an error. v is
// writable because some addresses inside the buffer are remembered and one of them is written
// through later.
int32_t importProperty(Ctx &c, uint8_t *v, int32_t n, int32_t t, int32_t id) {
  MxfImpModData &rec = *c.rec;
  MxfImpModWork &w = *c.w;
  MxfImpKept &k = rec.kept;
  MxfImpModResultHp &hp = rec.result_hp;
  switch (id) {
    // Partition pack (fixed lengths, checked by the caller).
    case MXF_LTAG_PP_MAJOR_VERSION:
      if (be(v, 2) != 1) return fail(c, MEHF_HI_ERR_HPS_VER, be(v, 2), 0, __LINE__);
      std::memcpy(rec.partition.major_version, v, 2);
      return n;
    case MXF_LTAG_PP_MINOR_VERSION: {
      // The stored major version must already be 1, so the major version has to be imported before
      // the minor one.
      if (be(rec.partition.major_version, 2) != 1) return fail(c, MEHF_HI_ERR_HPS_VER, 0, 0, __LINE__);
      const uint32_t minor = be(v, 2);
      const int32_t status = rec.partition.status;
      if ((minor == 1 && status != 2) || ((minor == 2 || minor == 3) && status != 4)) warn(c, MEHF_HI_WARN_HPS_PM);
      std::memcpy(rec.partition.minor_version, v, 2);
      return n;
    }
    case MXF_LTAG_PP_KAG_SIZE: hp.kag_size = be(v, 4); return n;
    case MXF_LTAG_PP_FOOTER_PARTITION: hp.footer_partition = be64(v); return n;
    case MXF_LTAG_PP_HEADER_BYTE_COUNT: {
      const uint64_t count = be64(v);
      // The limit of 2^31 lets the count be stored in 32 bits and later be used as a signed region
      // size.
      if (count >= 0x80000000u) return fail(c, MEHF_HI_ERR_HPS_HDRSIZE, be(v, 4), be(v + 4, 4), __LINE__);
      hp.header_byte_count = static_cast<uint32_t>(count);
      return n;
    }
    case MXF_LTAG_PP_INDEX_BYTE_COUNT:
      // Just the address is noted. The value is checked in delayedPartitionChecks, when the codec
      // that decides the right size is known.
      rec.partition.index_byte_count_adrs = v;
      rec.partition.index_byte_count_set_type = w.parse_mode == 3 ? MXF_SK_FOOTER_PARTITION : MXF_SK_HEADER_PARTITION;
      return n;
    case MXF_LTAG_PP_OPERATIONAL_PATTERN:
      if (!sameLabel(v, kPattern) && !sameLabel(v, kPatternProxy))
        return fail(c, MEHF_HI_ERR_HPS_OP, be(v + 12, 4), 0, __LINE__);
      std::memcpy(rec.partition.operational_pattern, v, 16);
      return n;
    case MXF_LTAG_PP_ESSENCE_CONTAINERS:
      return importEssenceContainers(c, v, n) < 0 ? -2 : n;
    case MXF_LTAG_PP_THIS_PARTITION:
    case MXF_LTAG_PP_PREVIOUS_PARTITION:
    case MXF_LTAG_PP_INDEX_SID:
    case MXF_LTAG_PP_BODY_OFFSET:
    case MXF_LTAG_PP_BODY_SID:
    case MXF_LTAG_FILL_ITEM:
    case MXF_LTAG_PRIMER_PAIR_COLLECTION:
      return n;
    default:
      break;
  }
  // Descriptors branch off after the partition ids, so the cases below deal with the remaining set
  // types.
  if (isPicture(t)) return importPicture(c, v, n, t, id);
  if (isSound(t)) return importSound(c, v, n, t, id);
  switch (id) {
    case MXF_LTAG_INSTANCE_UID:
      // The first Preface identifier is kept and later ones are passed over.
      if (t == MXF_SK_PREFACE && !rec.preface_instance_uid_flag && n >= 16) {
        std::memcpy(rec.preface_instance_uid, v, 16);
        rec.preface_instance_uid_flag = 1;
      }
      break;
    case MXF_LTAG_LAST_MODIFIED_DATE:
      if (t == MXF_SK_PREFACE) keep(k.preface_last_modified_date, id, v, n);
      break;
    case MXF_LTAG_VERSION:
      // Uses the arrival of the Preface version to confirm that the codec from the container
      // labels is a supported one; mode 5 skips this.
      if (t == MXF_SK_PREFACE && w.parse_mode != 5 &&
          !(oneOf(hp.video_codec, {1, 3, 33}) || between(hp.video_codec, 5, 30) || between(hp.video_codec, 61, 64) ||
            between(hp.video_codec, 68, 71)))
        return fail(c, MEHF_HI_ERR_OTHER, static_cast<unsigned long>(hp.video_codec), 0, __LINE__);
      break;
    case MXF_LTAG_IDENTIFICATIONS:
      if (t == MXF_SK_PREFACE && n >= 4 && be(v, 4) > 1) warn(c, MEHF_HI_WARN_PS_IDSIZE);
      break;
    case MXF_LTAG_OPERATIONAL_PATTERN:
      if (t != MXF_SK_PREFACE) break;
      // With -1 there is no earlier pattern to compare with, so the Preface's label is checked and
      // taken as the reference. Otherwise it must equal the stored one.
      if (w.pattern_pending == -1) {
        if (n != 16 || (!sameLabel(v, kPattern) && !sameLabel(v, kPatternProxy)))
          return fail(c, MEHF_HI_ERR_PS_OP, 0, 0, __LINE__);
        std::memcpy(rec.partition.operational_pattern, v, 16);
        w.pattern_pending = 0;
      } else if (n != 16 || !sameLabel(v, rec.partition.operational_pattern)) {
        return fail(c, MEHF_HI_ERR_PS_OP, n >= 16 ? be(v + 12, 4) : 0, 0, __LINE__);
      }
      break;
    case MXF_LTAG_ESSENCE_CONTAINERS: {
      if (t != MXF_SK_PREFACE) break;
      // Same scheme for the container list: taken over when it is still pending, otherwise
      // compared with the stored batch.
      if (w.containers_pending == -1) {
        if (importEssenceContainers(c, v, n) < 0) return -2;
        w.containers_pending = 0;
      } else {
        const uint8_t *own = rec.partition.essence_containers;
        const uint32_t count = be(own, 4);
        // Count and element size must be the same, and the value must be long enough for the
        // stored batch before its labels are read.
        if (n < 8 || std::memcmp(v, own, 8) != 0 || 8 + int64_t{count} * be(own + 4, 4) > n)
          return fail(c, MEHF_HI_ERR_PS_EC, n, 0, __LINE__);
        for (uint32_t i = 0; be(own + 4, 4) == 16 && i < count; ++i) {
          bool found = false;
          // Searches the whole stored batch for each label, so a different order of the labels is
          // accepted.
          for (uint32_t j = 0; j < count && !found; ++j) found = std::memcmp(v + 8 + 16 * i, own + 8 + 16 * j, 16) == 0;
          if (!found) return fail(c, MEHF_HI_ERR_PS_EC, i, 0, __LINE__);
        }
      }
      // The Preface is where the partition's codec and rate enter the general results; setResults
      // starts from these copies.
      rec.result_hm.video_codec = hp.video_codec;
      rec.result_hm.fps = hp.fps;
      rec.result_hm.anc_ditem_valid = hp.anc_ditem_valid;
      break;
    }
    case MXF_LTAG_COMPANY_NAME: bounded(c, n, 8); keep(k.company_name, id, v, n); break;
    case MXF_LTAG_PRODUCT_NAME: bounded(c, n, 16); keep(k.product_name, id, v, n); break;
    case MXF_LTAG_VERSION_STRING: bounded(c, n, 8); keep(k.version_string, id, v, n); break;
    case MXF_LTAG_PRODUCT_UID: bounded(c, n, 16); keep(k.product_uid, id, v, n); break;
    case MXF_LTAG_MODIFIED_DATE: keep(k.identification_modification_date, id, v, n); break;
    case MXF_LTAG_INDEX_SID:
      // A wrong length blocks saving through the flag, but the value is kept all the same.
      if (n != 4) flagItemLength(c, t, id);
      keep(k.index_sid, id, v, n);
      break;
    case MXF_LTAG_BODY_SID:
      if (n != 4) flagItemLength(c, t, id);
      keep(k.body_sid, id, v, n);
      break;
    case MXF_LTAG_PACKAGE_UID:
      if (!packageType(t)) break;
      if (n != 32) flagItemLength(c, t, id);
      if (t == MXF_SK_MATERIAL_PACKAGE) {
        // When the UMID is to stay unchanged it must be complete and pass the inspection, with a
        // different argument for a clip-form sound file (8) than for the rest (13).
        if (rec.param.mehf_mode == MEHF_PUT_UNCHG &&
            (n < 32 || umidInspectFileUmidNonIns(v, hp.single_aes_clip == 2 ? 8 : 13) == -1))
          return fail(c, MEHF_HI_ERR_MPUMID, static_cast<unsigned long>(n), 0, __LINE__);
        // Must run before keep sets valid, so that the address belongs to the first package UID.
        // The length test matters because compareGeneral may overwrite 32 bytes at this address.
        if (!k.mp_package_uid.valid && n == 32) k.mp_package_uid_adrs = v;
        keep(k.mp_package_uid, id, v, n);
      } else {
        keep(k.fp_package_uid, id, v, n);
      }
      break;
    case MXF_LTAG_PACKAGE_CREATION_DATE:
      if (t == MXF_SK_MATERIAL_PACKAGE) keep(k.mp_creation_date, id, v, n);
      if (t == MXF_SK_FILE_PACKAGE) keep(k.fp_creation_date, id, v, n);
      break;
    case MXF_LTAG_PACKAGE_MODIFIED_DATE:
      if (t == MXF_SK_MATERIAL_PACKAGE) keep(k.mp_modified_date, id, v, n);
      if (t == MXF_SK_FILE_PACKAGE) keep(k.fp_modified_date, id, v, n);
      break;
    case MXF_LTAG_EDIT_RATE:
      // A sound file in clip form takes its rate from the sound track's edit rate. An unknown rate
      // is just logged here; it leaves index 0, which leads to fps 0 and a failure in finalChecks.
      if (t == MXF_SK_FP_SOUND_TRACK && hp.single_aes_clip == 2) {
        w.edit_rate_index = rateIndex(v, n);
        if (w.edit_rate_index == 0)
          (void)_metacErrWriteLog("MetaErr", n >= 4 ? be(v, 4) : 0, n >= 8 ? be(v + 4, 4) : 0, 0, kUnit, __LINE__);
      }
      break;
    case MXF_LTAG_ORIGIN:
      if ((t == MXF_SK_FP_PICTURE_TRACK && hp.video_codec == META_VC_MPEG2HD) ||
          (t == MXF_SK_FP_SOUND_TRACK && hp.single_aes_clip == 2))
        keep(k.origin, id, v, n);
      break;
    case MXF_LTAG_DURATION:
      // The length comes from the material package: from the picture sequence, or from the sound
      // sequence for a sound file in clip form.
      if (t == MXF_SK_MP_PICTURE_SEQUENCE || (t == MXF_SK_MP_SOUND_SEQUENCE && hp.single_aes_clip == 2))
        keep(k.duration, id, v, n);
      break;
    case MXF_LTAG_COMPONENTS:
      if (t == MXF_SK_MP_TIMECODE_SEQUENCE && n >= 4 && be(v, 4) > 1) warn(c, MEHF_HI_WARN_TCS_TCSIZ);
      break;
    case MXF_LTAG_START_TIMECODE:
      if (t == MXF_SK_MP_TIMECODE_COMPONENT) keep(k.start_timecode, id, v, n);
      break;
    case MXF_LTAG_DROP_FRAME:
      if (t == MXF_SK_MP_TIMECODE_COMPONENT) keep(k.drop_frame, id, v, n);
      break;
    case MXF_LTAG_EDIT_UNIT_BYTE_COUNT:
      if (t == MXF_SK_INDEX_TABLE_SEGMENT) keep(k.edit_unit_byte_count, id, v, n);
      break;
    case MXF_LTAG_DELTA_ENTRY_ARRAY:
      // The two header numbers, count and element size, may each be at most 12; a value shorter
      // than that header is refused too.
      if (t == MXF_SK_INDEX_TABLE_SEGMENT && (n < 8 || be(v, 4) > 12 || be(v + 4, 4) > 12))
        return fail(c, MEHF_HI_ERR_OTHER, n >= 4 ? be(v, 4) : 0, n >= 8 ? be(v + 4, 4) : 0, __LINE__);
      break;
    default:
      break;
  }
  return n;
}

// Holds the partition checks that need the codec, so it must run after the container labels were
// imported. It does nothing when an error is already recorded.
void delayedPartitionChecks(Ctx &c, int32_t set_type) {
  if (isError(c.rec->result_api)) return;
  MxfImpModResultHp &hp = c.rec->result_hp;
  const int32_t codec = hp.video_codec;
  if (!(oneOf(codec, {1, 3, 33}) || between(codec, 5, 30) || between(codec, 68, 71))) {
    (void)fail(c, MEHF_HI_ERR_KLV_ITEM, static_cast<unsigned long>(codec), 0, __LINE__);
    return;
  }
  // A KAG size of 0 gets a warning here, except for codec 30, and then passes the next test
  // because 0 is a multiple of 512.
  if (hp.kag_size == 0 && codec != 30) warn(c, MEHF_HI_WARN_HPS_KAG);
  if (hp.kag_size % 512 != 0) {
    (void)fail(c, MEHF_HI_ERR_HPS_KAG, static_cast<unsigned long>(hp.kag_size), 0, __LINE__);
    return;
  }
  const uint8_t *minor = c.rec->partition.minor_version;
  // Minor version 1 or 2 is expected, and 3 just for codecs 69 to 71; anything else is a warning.
  if (minor[0] != 0 || !(minor[1] == 1 || minor[1] == 2 || (minor[1] == 3 && between(codec, 69, 71))))
    warn(c, MEHF_HI_WARN_HPS_PM);
  const uint8_t *ibc = c.rec->partition.index_byte_count_adrs;
  // The stored address points to an 8-byte number. Requiring the upper four bytes to be 0 and the
  // fifth to be below 0x80 leaves a value under 2^31, so reading the last four bytes loses
  // nothing.
  if (ibc == nullptr || ibc[0] != 0 || ibc[1] != 0 || ibc[2] != 0 || ibc[3] != 0 || ibc[4] >= 0x80) {
    (void)fail(c, MEHF_HI_ERR_HPS_IDXSIZE, ibc ? be(ibc, 4) : 0, 0, __LINE__);
    return;
  }
  hp.index_byte_count = be(ibc + 4, 4);
  // The largest header allowed for the MPEG family is 9632768 bytes, which is 512 less than the
  // highest body start position accepted at the end.
  if ((between(codec, 9, 27) || codec == 69) && hp.header_byte_count >= 9632769u) {
    (void)fail(c, MEHF_HI_ERR_HPS_HDRSIZE, hp.header_byte_count, 0, __LINE__);
    return;
  }
  if (set_type == MXF_SK_HEADER_PARTITION && !(between(codec, 9, 27) || codec == 69)) {
    // Expected index size by codec: 512 in general, 0 without video, and 57856 (113 times 512) for
    // codec 30. The MPEG family was excluded above and has no fixed size here.
    uint32_t want = 512;
    if (codec == 1) want = 0;
    else if (codec == 30) want = 57856;
    else if (!(oneOf(codec, {3, 28, 29, 33, 68, 70, 71}) || between(codec, 5, 8) || between(codec, 61, 64)))
      want = 0xFFFFFFFFu;
    if (hp.index_byte_count != want) {
      (void)fail(c, MEHF_HI_ERR_HPS_IDXSIZE, hp.index_byte_count, want, __LINE__);
      return;
    }
  }
  // The container rows of 30, 69, 70 and 71 carry no frame rate, so 0 is allowed for them and for
  // codec 1; their rate is derived later.
  if (!between(hp.fps, 2, 9) && !oneOf(codec, {1, 30, 69, 70, 71})) {
    (void)fail(c, MEHF_HI_ERR_KLV_ITEM, static_cast<unsigned long>(hp.fps), 0, __LINE__);
    return;
  }
  // Mode 3 deals with a footer partition, where the status counts: 4 passes, 2 is a warning and
  // the rest are errors. In the other modes the body must start between 512 and 9633280.
  if (c.w->parse_mode == 3) {
    const int32_t status = c.rec->partition.status;
    if (status == 2) warn(c, MEHF_HI_WARN_FPP_PM);
    else if (status != 4) (void)fail(c, MEHF_HI_ERR_OTHER, static_cast<unsigned long>(status), 0, __LINE__);
  } else if (hp.body_start_position < 512 || hp.body_start_position > 9633280u) {
    (void)fail(c, MEHF_HI_ERR_KLV_STRUCT, hp.body_start_position, 0, __LINE__);
  }
}

}  // namespace mehf_imp
