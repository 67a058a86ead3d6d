// Creation module: parameter checks, the partition engine, fill writers, header and footer
// creation, the sound essence element head and the kept general metadata.
#include <cstring>

#include "mehf/mehf_uuid.h"
#include "mehf/mxf_common.h"
#include "mehf/mxf_crt.h"
#include "mehf/mxf_crt_ltag.h"
#include "mehf/mxf_hm_vocab.h"
#include "metalib/meta_platform.h"

namespace {

constexpr const char *kUnit = "mxf_crt_hdrftr";
constexpr int32_t kSetHead = 20;          // key and 4-byte BER length
constexpr int32_t kGmetaMax = 1048576;    // kept general metadata larger than this is refused
// 16 key bytes plus 8 length bytes. mxfCrtLTagFillItemMetadataSND reserves this space and
// writeSoundElementHead fills it, so the three must agree.
constexpr int32_t kSoundElementHead = 24; // essence key and 8-byte BER length behind the sound header
// Zero bytes in front of the proxy header partition. The proxy fill writers stop 8 bytes before a
// 512 boundary to make up for them.
constexpr int32_t kRunIn = 8;
constexpr uint8_t kFillKey[16] = {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01,
                                  0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};

void errLine(unsigned long v0, unsigned long v1, unsigned long v2, int line) {
  (void)_metacErrWriteLog("MetaErr", v0, v1, v2, kUnit, line);
}

// Stores the low bytes of value, most significant first, working backwards from the end: 300 in 2
// bytes gives 01 2C. Higher bits that don't fit are dropped.
void putBE(uint8_t *out, uint64_t value, int32_t bytes) {
  for (int32_t i = bytes - 1; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

uint64_t readBE(const uint8_t *in, int32_t bytes) {
  uint64_t value = 0;
  for (int32_t i = 0; i < bytes; ++i) value = value << 8 | in[i];
  return value;
}

// A null address or a size of zero or less means the caller doesn't want this file; the checks and
// build steps then pass over it.
bool areaGiven(const _MetaArea &area) { return area.adrs != nullptr && area.size > 0; }

// Picture codec and frame-rate pairs the creation supports.
bool codecFpsSupported(int32_t codec, int32_t fps) {
  switch (codec) {
    case 1:
      // Codec 1 passes at any rate, but pictureTable has no layout for it, so buildPicture still
      // answers MEHF_HI_PAR.
      return true;
    case 3: case 5: case 6: case 7: case 8: case 28:
    case 9: case 11: case 12: case 13:
    case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 24: case 25: case 26: case 27:
      return fps >= 2 && fps <= 9;
    case 10: case 14: case 15: case 16:
      return fps >= 4 && fps <= 9;
    case 33: case 68:
      return fps == 5 || fps == 6;
    case 29:
      return fps == 2 || fps == 3 || fps == 4 || fps == 7 || fps == 8 || fps == 9;
    default:
      return false;
  }
}

// Checks shared by header and footer: null block, mode, picture codec and rate, sound count.
// Each failure writes the offending value and a second line.
bool commonChecksPass(const _MxfCrtModInfo *crt, bool header) {
  if (crt == nullptr) {
    errLine(0, 0, 0, __LINE__);
    errLine(0, 0, 0, __LINE__);
    return false;
  }
  const _MxfCrtModParam &p = crt->param;
  if (p.mehf_mode < 0 || p.mehf_mode > MEHF_PUT_CHG_TC_PRST_BRK) {
    errLine(static_cast<unsigned long>(p.mehf_mode), static_cast<unsigned long>(p.fps), 0, __LINE__);
    errLine(0, 0, 0, __LINE__);
    return false;
  }
  // The timecode mode and the aspect ratio are checked for the header alone; a footer call accepts
  // any value in them.
  if (header && (p.tc_mode < 0 || p.tc_mode > 1)) {
    errLine(static_cast<unsigned long>(p.tc_mode), static_cast<unsigned long>(p.fps), 0, __LINE__);
    errLine(0, 0, 0, __LINE__);
    return false;
  }
  // Without a picture area the codec and rate are not looked at, so a sound-only call may leave
  // them unset.
  if (areaGiven(p.video_area)) {
    if (!codecFpsSupported(p.video_codec, p.fps)) {
      errLine(static_cast<unsigned long>(p.video_codec), static_cast<unsigned long>(p.fps), 0, __LINE__);
      errLine(0, 0, 0, __LINE__);
      return false;
    }
    if (header && p.video_aspect_ratio != META_AR_4_3 && p.video_aspect_ratio != META_AR_16_9) {
      errLine(static_cast<unsigned long>(p.video_aspect_ratio), static_cast<unsigned long>(p.fps), 0, __LINE__);
      errLine(0, 0, 0, __LINE__);
      return false;
    }
  }
  // Later loops use audio_count to index the audio_area and audio_codec arrays, so this bound must
  // be checked before any of them runs.
  if (p.audio_count < 0 || p.audio_count > MEHF_AUDIO_MAX) {
    errLine(static_cast<unsigned long>(p.audio_count), static_cast<unsigned long>(p.fps), 0, __LINE__);
    errLine(0, 0, 0, __LINE__);
    return false;
  }
  return true;
}

bool headerChecksPass(_MxfCrtModInfo *crt) {
  if (!commonChecksPass(crt, true)) return false;
  _MxfCrtModParam &p = crt->param;
  for (int32_t n = 0; n < p.audio_count; ++n) {
    // Codecs 2 to 5 are the ones codecBits and mxfCrtSoundEssenceLength know; any other would have
    // no sample size.
    if (areaGiven(p.audio_area[n]) && (p.audio_codec[n] < 2 || p.audio_codec[n] > 5)) {
      errLine(static_cast<unsigned long>(n), static_cast<unsigned long>(p.audio_codec[n]), 0, __LINE__);
      errLine(0, 0, 0, __LINE__);
      return false;
    }
  }
  if (areaGiven(p.proxy_area) && p.proxy_aspect_ratio != META_AR_4_3 && p.proxy_aspect_ratio != META_AR_16_9) {
    errLine(static_cast<unsigned long>(p.proxy_aspect_ratio), static_cast<unsigned long>(p.proxy_fps), 0, __LINE__);
    errLine(0, 0, 0, __LINE__);
    return false;
  }
  // Too many entries are cut to 100 in the caller's own block instead of failing the call.
  if (p.tc12m_count > 100) p.tc12m_count = 100;
  // In these modes cutNrtPacket may take the packet out of the region, so the packet can't start
  // before the region does. Equal addresses pass.
  if ((p.mehf_mode == MEHF_PUT_CHG || p.mehf_mode == MEHF_PUT_UNCHG) && p.gmeta_region_area.adrs != nullptr &&
      p.gmeta_nrt_klv_area.adrs != nullptr && p.gmeta_region_area.adrs > p.gmeta_nrt_klv_area.adrs) {
    errLine(0, 0, 0, __LINE__);
    errLine(0, 0, 0, __LINE__);
    return false;
  }
  return true;
}

// Picks layout and file type from the codec. For an unknown codec it returns null and leaves *type
// alone. Codec 28 belongs to AVC here, so the MPEG HD range ends at 27.
const MxfDataTbl *pictureTable(int32_t codec, bool header, MxfType *type) {
  if (codec == 3 || codec == 5) {
    *type = MXF_TYPE_DV;
    return header ? &mxf_dv_pct_header : &mxf_dv_pct_footer;
  }
  if (codec >= 6 && codec <= 8) {
    *type = MXF_TYPE_QDT;
    return header ? &mxf_qdt_pct_header : &mxf_qdt_pct_footer;
  }
  if (codec >= 9 && codec <= 27) {
    *type = MXF_TYPE_MPEGHD;
    return header ? &mxf_hd_pct_header : &mxf_hd_pct_footer;
  }
  if (codec == 28 || codec == 29 || codec == 33 || codec == 68) {
    *type = MXF_TYPE_AVC;
    return header ? &mxf_avc_pct_header : &mxf_avc_pct_footer;
  }
  return nullptr;
}

int32_t areaLimit(int32_t size) { return size < MEHF_PARTITION_SIZE ? size : MEHF_PARTITION_SIZE; }

// Key row of a set: the first row of its type; the open incomplete header pack for open_flag 2.
const uint8_t *setKey(MxfSetKeyType type, int32_t open_flag) {
  for (int32_t i = 0; i < mxf_setkey_collect_count; ++i) {
    const MxfSetKeyCollect &row = mxf_setkey_collect[i];
    if (row.type == MXF_SK_END) break;
    if (row.type != type) continue;
    // Depends on the row order of mxf_setkey_collect: the wanted key stands three rows behind the
    // first header partition row. Inserting or moving rows there changes which key is written.
    if (type == MXF_SK_HEADER_PARTITION && open_flag == 2 && i + 3 < mxf_setkey_collect_count)
      return mxf_setkey_collect[i + 3].key;
    return row.key;
  }
  return nullptr;
}

// Fill writer core: zero-fills from value_pos so that the value ends where (V + shift) mod unit
// reaches unit - back, V counted from buffer_start.
int32_t fillTo(_MxfSetItemParam *param, uint32_t unit, uint32_t back, uint32_t shift) {
  const uint32_t v = static_cast<uint32_t>(param->value_pos - param->buffer_start);
  // With unit 512 and back 0, v = 700 gives 512 - 188 = 324, so the value ends at 1024; with back
  // 8 it gives 316 and ends at 1016. A start already on the boundary gets a whole further unit
  // when back is 0.
  const int32_t length = static_cast<int32_t>(unit - back) - static_cast<int32_t>((v + shift) % unit);
  if (length < 0) return -1;  // the part ends too close to its boundary
  const int32_t room = mxfCrtRoomLeft(param, param->value_pos);
  // Writing stops at the room left, but the full length is returned. mxfCreateHeaderFooter
  // compares it with the space it has and fails the partition, so a short fill can't pass as
  // complete.
  std::memset(param->value_pos, 0, static_cast<size_t>(length < room ? length : room));
  return length;
}

}  // namespace

extern "C" {

// Bytes writable from pos on, limited by both MEHF_PARTITION_SIZE and buffer_end, whichever comes
// first. Null input, or a pos at or behind the end, gives 0, never a negative number.
int32_t mxfCrtRoomLeft(const _MxfSetItemParam *param, const uint8_t *pos) {
  if (param == nullptr || pos == nullptr || param->buffer_start == nullptr) return 0;
  const uint8_t *end = param->buffer_start + MEHF_PARTITION_SIZE;
  if (param->buffer_end != nullptr && param->buffer_end < end) end = param->buffer_end;
  return pos < end ? static_cast<int32_t>(end - pos) : 0;
}

int32_t mxfCrtLTagFillItemHeaderPartition(_MxfSetItemParam *param, const MxfSetTbl *, uint8_t *) {
  const MxfType type = param->mxf_type;
  // The range test depends on the numeric order of the type constants. A type outside it, other
  // than proxy, gives -1, and the engine then abandons the partition.
  if (type >= MXF_TYPE_QDT && type <= MXF_TYPE_AVC) return fillTo(param, 512, 0, 0);
  if (type == MXF_TYPE_PROXY) return fillTo(param, 512, 8, 0);
  return -1;
}

int32_t mxfCrtLTagFillItemMetadataPCT(_MxfSetItemParam *param, const MxfSetTbl *, uint8_t *) {
  return fillTo(param, 65536, 0, 0);
}

int32_t mxfCrtLTagFillItemMetadataSND(_MxfSetItemParam *param, const MxfSetTbl *, uint8_t *) {
  // Counts the element head as if it were already there: the fill ends 24 bytes before a 64 KiB
  // boundary, and the head that mxfCreateHeader adds brings the sound data onto it.
  return fillTo(param, 65536, 0, kSoundElementHead);
}

int32_t mxfCrtLTagFillItemMetadataPRX(_MxfSetItemParam *param, const MxfSetTbl *, uint8_t *) {
  // Ends at 504 modulo 512 counted from the partition start. With the 8-byte run-in before it, the
  // file position is a multiple of 512.
  return fillTo(param, 512, 8, 0);
}

int32_t mxfCrtLTagFillItemIndexTable(_MxfSetItemParam *param, const MxfSetTbl *, uint8_t *) {
  return fillTo(param, 65536, 8, 0);
}

int32_t mxfCrtLTagFillItemFooterPartition(_MxfSetItemParam *param, const MxfSetTbl *, uint8_t *) {
  return fillTo(param, 65536, 0, 0);
}

int32_t mxfCreateHeaderFooterInit(void) { return 0; }
int32_t mxfCreateHeaderFooterFinish(void) { return 0; }

// Prepares the state the set writers share: the sequence id, the table of instance UIDs and its
// read position. It must run before the first partition of each header or footer call. crt is used
// without a null check, so the parameter checks have to come first.
void mxfSetModuleInfo(uint32_t seq_id, _MxfCrtModInfo *crt, _MxfImpModInfo *imp) {
  crt->seq_id = static_cast<int32_t>(seq_id);
  uint8_t base[16];
  if (crt->param.mehf_mode == MEHF_NORMAL) {
    std::memcpy(base, crt->param.preface_instance_uid, sizeof base);
  } else if (imp != nullptr && imp->data_last_index >= 0 && imp->data_last_index < 3 &&
             imp->data[imp->data_last_index].preface_instance_uid_flag == 1) {
    std::memcpy(base, imp->data[imp->data_last_index].preface_instance_uid, sizeof base);
    if (imp->result_hm.single_aes_clip == 2) {
      // The first four bytes are taken as a little-endian number and moved back by one table
      // length. Unsigned arithmetic makes a borrow wrap instead of overflowing, and the other
      // twelve bytes stay as they are.
      uint32_t low = static_cast<uint32_t>(base[0]) | static_cast<uint32_t>(base[1]) << 8 |
                     static_cast<uint32_t>(base[2]) << 16 | static_cast<uint32_t>(base[3]) << 24;
      low -= MEHF_INSTANCE_UID_COUNT;
      for (int32_t i = 0; i < 4; ++i) base[i] = static_cast<uint8_t>(low >> (8 * i));
    }
  } else {
    (void)mxfCreateUUID4122(base);
  }
  mxfRenewUUID4122(&crt->instance_uid_table[0][0], base, 0, MEHF_INSTANCE_UID_COUNT);
  // Each header or footer call starts again at the first UID of the refilled table.
  crt->instance_uid_next = 0;
  crt->curr_audio_no = 0;
}

// Builds one partition from a layout table: parts hold sets, sets hold items, and each item's
// writer appends its value. Returns the bytes written, 0 when nothing is to be made, or -1. After
// -1 the buffer may hold a partial partition, which buildFile reports as size 0.
int32_t mxfCreateHeaderFooter(const MxfDataTbl *table, uint8_t *buffer, int32_t limit, MxfType type,
                              uint32_t index, _MxfCrtModInfo *crt, _MxfImpModInfo *imp) {
  if (table == nullptr || buffer == nullptr || crt == nullptr) return -1;
  _MxfCrtModParam &p = crt->param;
  // The change is made in the caller's block, so later partitions of the same call and
  // createGenMeta see the replaced mode too. With the timecode mode on, createGenMeta then keeps
  // no metadata.
  if (p.mehf_mode == MEHF_PUT_CHG_TC_PRST) {
    p.mehf_mode = MEHF_PUT_CHG;
    p.tc_mode = MEHF_TC_MODE_ON;
  }
  // An index above 2 lies outside the import records. Returning 0 leaves the file without a
  // partition and isn't treated as an error.
  if (p.mehf_mode >= MEHF_PUT_CHG && p.mehf_mode <= MEHF_PUT_CHG_TC_PRST && imp != nullptr &&
      imp->data_last_index > 2)
    return 0;
  crt->mxf_type = type;
  if (type == MXF_TYPE_SOUND) crt->curr_audio_no = static_cast<int32_t>(index);

  const int32_t room = limit < MEHF_PARTITION_SIZE ? limit : MEHF_PARTITION_SIZE;
  // A negative limit is taken as 0, so end never lies before buffer and the first set is refused
  // for lack of room.
  uint8_t *const end = buffer + (room > 0 ? room : 0);
  uint8_t *pos = buffer;
  _MxfSetItemParam item{};
  item.index = type == MXF_TYPE_SOUND ? static_cast<int32_t>(index) : 0;
  item.buffer_start = buffer;
  item.buffer_end = end;
  item.mxf_type = type;
  item.crt = crt;
  item.imp = imp;

  for (int32_t part = 0; part < MXF_DATA_PART_MAX && table->parts[part] != nullptr; ++part) {
    item.part_start = pos;
    const MxfPartData *data = table->parts[part];
    for (int32_t s = 0; s < MXF_PART_SET_MAX && data->sets[s] != nullptr; ++s) {
      const MxfSetTbl *set = data->sets[s];
      // Key and length field must fit before anything of the set is written, since both are stored
      // without further checks.
      if (end - pos < kSetHead) {
        errLine(static_cast<unsigned long>(set->type), static_cast<unsigned long>(end - pos), 0, __LINE__);
        return -1;
      }
      uint8_t *const set_start = pos;
      const uint8_t *key = setKey(set->type, p.open_flag);
      // A type without a key row is logged and gets sixteen zero bytes; the rest of the set is
      // still built.
      if (key == nullptr) {
        errLine(static_cast<unsigned long>(set->type), 0, 0, __LINE__);
        std::memset(set_start, 0, 16);
      } else {
        std::memcpy(set_start, key, 16);
      }
      uint8_t *cur = set_start + kSetHead;
      // Types from MXF_SK_HEADER_PARTITION to MXF_SK_PRIMER_PACK are packs whose values follow
      // each other without tags. This depends on the numeric order of the constants.
      const bool local_tags = set->type < MXF_SK_HEADER_PARTITION || set->type > MXF_SK_PRIMER_PACK;
      const int32_t count = set->item_count < MXF_SET_ITEM_MAX ? set->item_count : MXF_SET_ITEM_MAX;
      for (int32_t i = 0; i < count; ++i) {
        const MxfSetItem &entry = set->items[i];
        // A tag of -1 means the value is written bare. That covers packs, MXF_LTAG_END items, and
        // ids for which mxfVocabLocalTag returns a negative number.
        const int32_t tag = (local_tags && entry.id != MXF_LTAG_END) ? mxfVocabLocalTag(entry.id) : -1;
        uint8_t *length_field = nullptr;
        item.item_pos = cur;
        item.set_start = set_start;
        item.set_type = set->type;
        if (tag >= 0) {
          if (end - cur < 4) {
            errLine(static_cast<unsigned long>(set->type), static_cast<unsigned long>(entry.id), 0, __LINE__);
            return -1;
          }
          // A tagged item is two bytes of tag, two bytes of length, then the value. The length is
          // 0 for now, as the writer decides it; the real one is stored after the checks below.
          putBE(cur, static_cast<uint32_t>(tag), 2);
          length_field = cur + 2;
          putBE(length_field, 0, 2);
          item.value_pos = cur + 4;
        } else {
          item.value_pos = cur;
        }
        // Outside MEHF_NORMAL some values come from the file being replaced.
        int32_t written = entry.writer != nullptr ? mxfCrtLTagImported(&item, entry.id) : -1;
        // A negative result from mxfCrtLTagImported hands the item to its own writer. An item
        // without a writer becomes an empty value of length 0.
        if (written < 0) written = entry.writer != nullptr ? entry.writer(&item, set, length_field) : 0;
        // A local set length has two bytes, so a tagged value can't exceed 65535. Untagged values,
        // such as long fills, are free of that limit.
        if (written < 0 || (tag >= 0 && written > 0xFFFF)) {
          errLine(static_cast<unsigned long>(set->type), static_cast<unsigned long>(entry.id), 0, __LINE__);
          return -1;
        }
        if (written > end - item.value_pos) {  // the value did not fit the caller's area
          errLine(static_cast<unsigned long>(set->type), static_cast<unsigned long>(entry.id),
                  static_cast<unsigned long>(written), __LINE__);
          return -1;
        }
        if (length_field != nullptr) putBE(length_field, static_cast<uint32_t>(written), 2);
        cur = item.value_pos + written;
      }
      const int64_t value_length = cur - (set_start + kSetHead);
      // 0x83 announces three length bytes, so 100 value bytes give 83 00 00 64. The fixed width
      // lets the value start 20 bytes into the set before its length is known.
      set_start[16] = 0x83;
      putBE(set_start + 17, static_cast<uint64_t>(value_length), 3);
      pos = cur;
    }
  }
  return static_cast<int32_t>(pos - buffer);
}

// Bytes of one sound channel for a number of frames. Some rates have no whole number of samples
// per frame but do over five frames, so whole groups of five are counted first. A frame count of
// zero or less, or an unknown rate or codec, gives 0.
int64_t mxfCrtSoundEssenceLength(int32_t fps, int32_t audio_codec, int64_t frames) {
  static const int64_t kFive16[8] = {19200, 16016, 20020, 9600, 8008, 19200, 16016, 20020};
  static const int64_t kRest[5] = {0, 1602, 3203, 4805, 6406};
  static const int64_t kRest60[5] = {0, 801, 1602, 2402, 3203};
  if (frames <= 0 || fps < META_FPS_50_I || fps > META_FPS_24_P) return 0;
  int64_t bytes_per_sample;
  if (audio_codec == 2 || audio_codec == 4)
    bytes_per_sample = 2;
  else if (audio_codec == 3 || audio_codec == 5)
    bytes_per_sample = 3;
  else
    return 0;
  // The table holds bytes at 16 bits, so half of an entry is a sample count. For META_FPS_50_I
  // that is 9600 samples, or 19200 bytes with codec 2 and 28800 with codec 3.
  const int64_t five = kFive16[fps - META_FPS_50_I] / 2 * bytes_per_sample;  // P: five frames
  if (frames % 5 == 0) return five * (frames / 5);
  switch (fps) {
    case META_FPS_59_94_I:
    case META_FPS_29_97_P:
      // The remainder tables hold rounded running totals, not a per-frame size. At 1601.6 samples
      // a frame, two frames are 3203.2 and so 3203, three are 4804.8 and so 4805. Multiplying one
      // rounded frame would drift.
      return five * (frames / 5) + kRest[frames % 5] * bytes_per_sample;
    case META_FPS_59_94_P:
      return five * (frames / 5) + kRest60[frames % 5] * bytes_per_sample;
    default:
      // At the remaining rates a fifth of the group is a whole number: 7 frames of META_FPS_50_I
      // with codec 2 are 7 * 3840 = 26880 bytes.
      return frames * (five / 5);
  }
}

}  // extern "C"

namespace {

// Bits per sample of a sound codec; 0 for the others.
uint32_t codecBits(int32_t codec) {
  if (codec == 2 || codec == 4) return 16;
  if (codec == 3 || codec == 5) return 24;
  return 0;
}

// Whether the imported header describes the clip being created: 0, or the reason it does not.
int32_t compareClip(const _MxfCrtModInfo *crt, const _MxfImpModInfo *imp) {
  const _MxfCrtModParam &p = crt->param;
  if (imp == nullptr || imp->data_last_index < 0 || imp->data_last_index > 2) return -6;
  const MxfImpModResult &hm = imp->data[imp->data_last_index].result_hm;
  const MxfImpKept &kept = imp->data[imp->data_last_index].kept;
  // Ancillary data must be present in both or in neither: a type that mxfComIsRtAnc accepts,
  // against an import without an ancillary descriptor, gives -7.
  if ((kept.anc_data_descriptor_count > 0) != (mxfComIsRtAnc(p.rt_type) != 0)) return -7;
  const int32_t group = mxfComIsVideoCodec(p.video_codec);
  // For these groups the number of sound descriptors must equal the number of sound channels.
  // Group 1 goes on to compare the channel count and bit depth kept from the import.
  if (group == 2 || group == 3) return hm.audio_essence_descriptor_count == p.audio_count ? 0 : -5;
  if (group != 1) return -6;
  if (!kept.sound_channel_count_valid) return -4;
  const uint32_t count = static_cast<uint32_t>(readBE(kept.sound_channel_count, 4));
  if (count != static_cast<uint32_t>(p.audio_count)) return -4;
  if (!kept.sound_quantization_bits_valid) return -4;
  if (count == 0) return -1;
  const uint32_t bits = static_cast<uint32_t>(readBE(kept.sound_quantization_bits, 4));
  for (uint32_t j = 0; j < count; ++j) {
    if (j >= 7) return bits == codecBits(p.audio_codec[j]) ? -3 : -2;  // eight channels: see the report
    if (bits != codecBits(p.audio_codec[j])) return -2;
  }
  return 0;
}

// Value of property id in the occurrence-th set of kind, when its whole value lies inside the
// region and is exactly length bytes long (length < 0: any length); null otherwise.
uint8_t *findValue(_MxfCrtModInfo *crt, int32_t kind, int32_t id, int32_t occurrence, int32_t length,
                   int32_t *found_length) {
  const _MetaArea &region = crt->param.gmeta_region_area;
  uint8_t *tag = mxfFindTagInUidTree(kind, id, occurrence, crt->setuid_tree, crt->setuid_tree_count,
                                     &crt->tree_param);
  // Tag and length take four bytes, which must lie inside the region before the length is read.
  // The tree must have been built by patchRegion beforehand.
  if (tag == nullptr || tag < region.adrs || region.adrs + region.size - tag < 4) return nullptr;
  const int32_t value_length = static_cast<int32_t>(readBE(tag + 2, 2));
  if (region.adrs + region.size - (tag + 4) < value_length) return nullptr;
  if (length >= 0 && value_length != length) return nullptr;
  if (found_length != nullptr) *found_length = value_length;
  return tag + 4;
}

// BER length of the KLV at klv with room bytes from klv on: its whole size when key, length field
// and value fit the room, else -1.
int64_t klvSizeWithin(const uint8_t *klv, int64_t room) {
  // The first length byte sits at offset 16, so fewer than 17 bytes can't hold it. The field's
  // width is then checked before mxfDecBER reads it, because that function knows no bounds.
  if (room < 17) return -1;
  const int64_t field_bytes = klv[16] < 0x80 ? 1 : 1 + (klv[16] & 0x7F);
  if (16 + field_bytes > room) return -1;
  int32_t field = 0;
  uint32_t length = 0;
  if (mxfDecBER(klv + 16, &field, &length) != 0) return -1;
  // Worked out in 64 bits so that a large length can't wrap. A length field of 83 00 00 64 gives
  // 16 + 4 + 100 = 120.
  const int64_t size = 16 + int64_t{field} + length;
  return size <= room ? size : -1;
}

// Rewrites the kept metadata for the new clip: package UID, stream ids, sound channel status. The
// region's size up to a closing fill item, or -1.
int32_t patchRegion(_MxfCrtModInfo *crt, _MxfImpModInfo *imp) {
  _MxfCrtModParam &p = crt->param;
  uint8_t *const region = p.gmeta_region_area.adrs;
  const int32_t size = p.gmeta_region_area.size;
  crt->setuid_tree_count = crt->setuid_tree_max = MXF_UIDTREE_MAX_NODES;
  crt->setuid_link_count = crt->setuid_link_max = MXF_UIDTREE_MAX_LINKS;
  crt->ins_tag_count = 0;  // the tag lists fill up from empty
  crt->ref_tag_count = 0;
  crt->dyn_tag_count = 0;
  // Builds the tree that findValue searches, so it must come before the first lookup.
  if (mxfCrtUuidRefTree(region, size, crt->setuid_tree, &crt->setuid_tree_count, crt->setuid_link,
                        &crt->setuid_link_count, crt->ins_tags, &crt->ins_tag_count, crt->ref_tags,
                        &crt->ref_tag_count, crt->dyn_tags, &crt->dyn_tag_count, &crt->tree_param,
                        &crt->tree_status) < 0) {
    errLine(static_cast<unsigned long>(crt->tree_status), 0, 0, __LINE__);
    return -1;
  }
  uint8_t *package_uid = findValue(crt, MXF_SK_MATERIAL_PACKAGE, MXF_LTAG_PACKAGE_UID, 0, 32, nullptr);
  uint8_t *index_sid = findValue(crt, MXF_SK_ESSENCE_CONTAINER_DATA, MXF_LTAG_INDEX_SID, 0, 4, nullptr);
  uint8_t *body_sid = findValue(crt, MXF_SK_ESSENCE_CONTAINER_DATA, MXF_LTAG_BODY_SID, 0, 4, nullptr);
  // All three values are located before the first is overwritten, so a region lacking one of them
  // isn't changed here.
  if (package_uid == nullptr || index_sid == nullptr || body_sid == nullptr) {
    errLine(reinterpret_cast<unsigned long>(package_uid), reinterpret_cast<unsigned long>(index_sid),
            reinterpret_cast<unsigned long>(body_sid), __LINE__);
    return -1;
  }
  std::memcpy(package_uid, p.umid, 32);
  putBE(index_sid, 1, 4);
  putBE(body_sid, 2, 4);
  // Codecs 6 to 8 skip the sound descriptors; for the others there must be one per sound channel,
  // in channel order.
  if (!(p.video_codec >= 6 && p.video_codec <= 8)) {
    static const uint8_t kStatusMode[9] = {0, 0, 0, 1, 0, 0, 0, 1, 1};
    for (int32_t j = 0; j < p.audio_count; ++j) {
      int32_t status_length = 0;
      uint8_t *mode = findValue(crt, MXF_SK_AES3_DESCRIPTOR, MXF_LTAG_CHANNEL_STATUS_MODE, j, 9, nullptr);
      uint8_t *status = findValue(crt, MXF_SK_AES3_DESCRIPTOR, MXF_LTAG_CHANNEL_STATUS_DATA, j, -1, &status_length);
      if (mode == nullptr || status == nullptr) {
        errLine(static_cast<unsigned long>(j), 0, 0, __LINE__);
        return -1;
      }
      std::memcpy(mode, kStatusMode, sizeof kStatusMode);
      // Gives the channel status writer the state it would have inside the engine. The existing
      // value serves as buffer, so mxfCrtRoomLeft ends where that value ends.
      _MxfSetItemParam item{};
      item.index = j;
      item.buffer_start = status;
      item.buffer_end = status + status_length;
      item.item_pos = item.set_start = item.part_start = status - 4;
      item.value_pos = status;
      item.mxf_type = MXF_TYPE_SOUND;
      item.set_type = MXF_SK_AES3_DESCRIPTOR;
      item.crt = crt;
      item.imp = imp;
      // The value is rewritten in place and the region can't grow or shrink, so the writer must
      // produce exactly the length already stored there.
      if (mxfCrtLTagAes3ChannelStatusData(&item, &mxf_aes3_audio_essence_descriptor_set, status - 2) !=
          status_length) {
        errLine(static_cast<unsigned long>(j), static_cast<unsigned long>(status_length), 0, __LINE__);
        return -1;
      }
    }
  }
  // The region up to its end, without a closing fill item.
  int32_t pos = 0;
  int32_t last = -1;
  // Walks the KLV packets to find where the last one starts. Each is at least 17 bytes long, so
  // the loop moves on; a packet that doesn't fit the rest rejects the region.
  while (pos < size) {
    const int64_t klv = klvSizeWithin(region + pos, size - pos);
    if (klv < 0) {
      errLine(static_cast<unsigned long>(pos), 0, 0, __LINE__);
      return -1;
    }
    last = pos;
    pos += static_cast<int32_t>(klv);
  }
  int32_t kept = size;
  // The eighth key byte is left out of the comparison: in SMPTE labels it holds the registry
  // version, so fill items that differ just there still match. With packets at 0 and 300 in 500
  // bytes, a closing fill leaves 300.
  if (last >= 0 && std::memcmp(region + last, kFillKey, 7) == 0 &&
      std::memcmp(region + last + 8, kFillKey + 8, 8) == 0)
    kept = last;
  return kept;
}

// Cuts the KLV packet of the clip's non-real-time metadata out of the kept bytes; false when its
// length does not fit them.
bool cutNrtPacket(const _MxfCrtModParam &p, _MetaArea *kept) {
  uint8_t *packet = p.gmeta_nrt_klv_area.adrs;
  // A packet outside the kept bytes needs no cut and counts as success.
  if (packet == nullptr || packet < kept->adrs || packet >= kept->adrs + kept->size) return true;
  const int64_t room = kept->adrs + kept->size - packet;
  const int64_t cut = klvSizeWithin(packet, room);
  if (cut < 0) {
    errLine(static_cast<unsigned long>(room), 0, 0, __LINE__);
    return false;
  }
  (void)metaMemmove(packet, static_cast<size_t>(room), packet + cut, static_cast<size_t>(room - cut));
  // Bytes behind the packet have moved down over it. With 1000 bytes kept and a 120-byte packet at
  // 600, 280 bytes move and 880 remain.
  kept->size -= static_cast<int32_t>(cut);
  return true;
}

// Kept general metadata: the region unchanged in MEHF_NORMAL, patched for the new clip in modes 1
// (timecode not kept) and 2; refused above 1 MiB.
void createGenMeta(_MxfCrtModInfo *crt, _MxfImpModInfo *imp) {
  const _MxfCrtModParam &p = crt->param;
  // Without a region the earlier result stays as it was. From here on the result is cleared first,
  // so each refusal below leaves it empty.
  if (p.gmeta_region_area.adrs == nullptr || p.gmeta_region_area.size == 0) return;
  crt->result.gmeta_area = _MetaArea{nullptr, 0};
  if (p.gmeta_region_area.size > kGmetaMax || p.gmeta_region_area.size < 0) {
    errLine(static_cast<unsigned long>(p.gmeta_region_area.size), 0, 0, __LINE__);
  } else if (p.mehf_mode == MEHF_NORMAL) {
    // The result points at the caller's own memory; nothing is copied, so that memory must outlive
    // the use of the result.
    crt->result.gmeta_area = p.gmeta_region_area;
  } else if ((p.mehf_mode == MEHF_PUT_CHG && p.tc_mode == MEHF_TC_MODE_OFF) || p.mehf_mode == MEHF_PUT_UNCHG) {
    const int32_t compared = compareClip(crt, imp);
    // A mismatch isn't an error for the caller: the reason is logged, the metadata is left out and
    // the header call goes on.
    if (compared != 0) {
      const MxfImpModData *rec = (imp != nullptr && imp->data_last_index >= 0 && imp->data_last_index <= 2)
                                     ? &imp->data[imp->data_last_index]
                                     : nullptr;
      (void)_metacDbgWriteLog("mxfCreateGenMeta()- clip cmp", static_cast<unsigned long>(compared),
                              rec ? static_cast<unsigned long>(rec->result_hm.audio_essence_descriptor_count) : 0,
                              static_cast<unsigned long>(p.audio_count),
                              rec ? static_cast<unsigned long>(rec->kept.anc_data_descriptor_count) : 0,
                              static_cast<unsigned long>(p.rt_type), kUnit, __LINE__);
      (void)_metacDbgWriteLog("mxfCreateGenMeta()- clip cmp", static_cast<unsigned long>(compared),
                              static_cast<unsigned long>(p.audio_count), static_cast<unsigned long>(p.audio_codec[0]),
                              0, 0, kUnit, __LINE__);
    } else {
      // Patch first, then cut. The cut moves bytes, after which the addresses found through the
      // tree would no longer fit. The patch works in the caller's memory, and a failure in either
      // step leaves the result empty.
      const int32_t kept = patchRegion(crt, imp);
      if (kept >= 0) {
        _MetaArea result{p.gmeta_region_area.adrs, kept};
        if (cutNrtPacket(p, &result)) crt->result.gmeta_area = result;
      }
    }
  }
  (void)_metacDbgWriteLog("mxfCreateHeader()-r gmeta size", static_cast<unsigned long>(crt->result.gmeta_area.size),
                          0, 0, 0, 0, kUnit, __LINE__);
}

// The entry line of a creation call.
void logEntry(const char *text, const _MxfCrtModInfo *crt, const _MxfImpModInfo *imp) {
  if (crt == nullptr) return;
  (void)_metacDbgWriteLog(text, reinterpret_cast<unsigned long>(imp), static_cast<unsigned long>(crt->param.video_area.size),
                          static_cast<unsigned long>(crt->param.audio_count),
                          static_cast<unsigned long>(crt->param.rt_area.size),
                          static_cast<unsigned long>(crt->param.gmeta_region_area.size), kUnit, __LINE__);
}

// Sets addresses alone; each size is stored when its file is built. An area that isn't given
// therefore keeps the size its result already had.
void setResultAddresses(_MxfCrtModInfo *crt) {
  const _MxfCrtModParam &p = crt->param;
  crt->result.video_area.adrs = p.video_area.adrs;
  for (int32_t n = 0; n < p.audio_count; ++n) crt->result.audio_area[n].adrs = p.audio_area[n].adrs;
  crt->result.proxy_area.adrs = p.proxy_area.adrs;
  crt->result.rt_area.adrs = p.rt_area.adrs;
}

// One file's partition into at most limit bytes at start: the bytes written, 0 when none.
int32_t buildFile(const MxfDataTbl *table, uint8_t *start, int32_t limit, MxfType type, int32_t index,
                  _MxfCrtModInfo *crt, _MxfImpModInfo *imp) {
  const int32_t built =
      mxfCreateHeaderFooter(table, start, areaLimit(limit), type, static_cast<uint32_t>(index), crt, imp);
  // A failed build and an empty one both become size 0. The header or footer call still returns 0,
  // so the caller has to look at each size.
  return built > 0 ? built : 0;
}

// The picture file's partition when its area is given; MEHF_HI_PAR for a codec without a layout.
int32_t buildPicture(_MxfCrtModInfo *crt, _MxfImpModInfo *imp, bool header) {
  const _MxfCrtModParam &p = crt->param;
  if (!areaGiven(p.video_area)) return 0;
  MxfType type = 0;
  const MxfDataTbl *table = pictureTable(p.video_codec, header, &type);
  if (table == nullptr) return MEHF_HI_PAR;
  crt->result.video_area.size = buildFile(table, p.video_area.adrs, p.video_area.size, type, 0, crt, imp);
  return 0;
}

// Sound essence element head behind a sound header: key and 8-byte length.
int32_t writeSoundElementHead(uint8_t *at, const _MxfCrtModParam &p, int32_t channel) {
  const MxfSetKeyCollect *row = mxfVocabSetKeyByType(MXF_SK_AES3_CLIP_ELEMENT);
  if (row == nullptr) return -1;
  std::memcpy(at, row->key, 16);
  // 0x87 announces seven length bytes, which with this one and the 16-byte key make up the 24
  // bytes of kSoundElementHead. The caller must have checked that they fit.
  at[16] = 0x87;
  const int64_t frames = p.duration + p.begin_offset_frame + p.end_offset_frame;
  putBE(at + 17, static_cast<uint64_t>(mxfCrtSoundEssenceLength(p.fps, p.audio_codec[channel], frames)), 7);
  return 0;
}

}  // namespace

extern "C" {

// Checks come first, then the shared UID state, then the files one after another, and the kept
// metadata last. A bad parameter, a picture codec without a layout or a missing element key ends
// the call; other build failures show up as a size of 0.
int32_t mxfCreateHeader(int32_t seq_id, _MxfCrtModInfo *crt, _MxfImpModInfo *imp) {
  logEntry("mxfCreateHeader()-f *mxf_imp_mod : video size : audio cnt : rt size : gmeta size", crt, imp);
  if (!headerChecksPass(crt)) return MEHF_HI_PAR;
  _MxfCrtModParam &p = crt->param;
  mxfSetModuleInfo(static_cast<uint32_t>(seq_id), crt, imp);
  setResultAddresses(crt);
  if (buildPicture(crt, imp, true) != 0) return MEHF_HI_PAR;

  for (int32_t n = 0; n < p.audio_count; ++n) {
    if (!areaGiven(p.audio_area[n])) continue;
    const int32_t built = buildFile(&mxf_snd_header, p.audio_area[n].adrs, p.audio_area[n].size, MXF_TYPE_SOUND, n,
                                    crt, imp);
    crt->result.audio_area[n].size = built;
    if (built == 0) continue;
    // The element head behind the partition stays inside the area too.
    if (p.audio_area[n].size - built < kSoundElementHead) {
      errLine(static_cast<unsigned long>(n), static_cast<unsigned long>(p.audio_area[n].size), 0, __LINE__);
      crt->result.audio_area[n].size = 0;
      continue;
    }
    if (writeSoundElementHead(p.audio_area[n].adrs + built, p, n) != 0) {
      errLine(static_cast<unsigned long>(MXF_SK_AES3_CLIP_ELEMENT), 0, 0, __LINE__);
      return MEHF_HI_ERR_OTHER;
    }
    crt->result.audio_area[n].size += kSoundElementHead;
  }

  if (areaGiven(p.proxy_area)) {
    // The run-in alone would use up such an area, leaving no byte for the partition.
    if (p.proxy_area.size <= kRunIn) {
      errLine(static_cast<unsigned long>(p.proxy_area.size), 0, 0, __LINE__);
      crt->result.proxy_area.size = 0;
    } else {
      std::memset(p.proxy_area.adrs, 0, kRunIn);
      const int32_t built = buildFile(&mxf_prx_header, p.proxy_area.adrs + kRunIn, p.proxy_area.size - kRunIn,
                                      MXF_TYPE_PROXY, 0, crt, imp);
      // The reported size includes the run-in: a partition of 5112 bytes gives 5120, which is ten
      // blocks of 512.
      crt->result.proxy_area.size = built > 0 ? kRunIn + built : 0;
    }
  }

  if (areaGiven(p.rt_area)) {
    // The whole area is cleared, not just the part the header will take, so bytes beyond it are
    // zero unless rtmCreateHeader writes them.
    std::memset(p.rt_area.adrs, 0, static_cast<size_t>(p.rt_area.size));
    const int64_t frames = p.duration + p.begin_offset_frame + p.end_offset_frame;
    const int32_t written = rtmCreateHeader(seq_id, p.rt_area.adrs, p.rt_area.size,
                                            frames > 0 ? static_cast<uint64_t>(frames) : 0, p.rt_type, p.fps, p.umid);
    crt->result.rt_area.size = written > 0 ? written : 0;
  }

  createGenMeta(crt, imp);
  return 0;
}

// Follows the same order as mxfCreateHeader, but makes no real-time or general metadata and puts
// neither a run-in before the proxy partition nor an element head behind the sound one. Sound
// codecs aren't checked here.
int32_t mxfCreateFooter(int32_t seq_id, _MxfCrtModInfo *crt, _MxfImpModInfo *imp) {
  logEntry("mxfCreateFooter()-f *mxf_imp_mod : video size : audio cnt : rt size : gmeta size", crt, imp);
  if (!commonChecksPass(crt, false)) return MEHF_HI_PAR;
  _MxfCrtModParam &p = crt->param;
  mxfSetModuleInfo(static_cast<uint32_t>(seq_id), crt, imp);
  setResultAddresses(crt);
  if (buildPicture(crt, imp, false) != 0) return MEHF_HI_PAR;
  for (int32_t n = 0; n < p.audio_count; ++n) {
    if (areaGiven(p.audio_area[n]))
      crt->result.audio_area[n].size =
          buildFile(&mxf_snd_footer, p.audio_area[n].adrs, p.audio_area[n].size, MXF_TYPE_SOUND, n, crt, imp);
  }
  if (areaGiven(p.proxy_area))
    crt->result.proxy_area.size =
        buildFile(&mxf_prx_footer, p.proxy_area.adrs, p.proxy_area.size, MXF_TYPE_PROXY, 0, crt, imp);
  return 0;
}

}  // extern "C"
