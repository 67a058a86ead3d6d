// The non-real-time metadata document among a partition's XML items, the decision whether the
// incoming header metadata region is kept, and the clip's duration and UMID when recording ends.
#include <cstring>
#include <initializer_list>

#include "mehf/mehf_api.h"
#include "mehf/meps_api_as.h"
#include "mehf/mxf_common.h"
#include "mehf/umid_gen.h"
#include "metalib/meta_platform.h"

namespace {

constexpr const char *kUnit = "mehf_api_2";
constexpr int32_t kMaterialTypeFile = 13;
// The BER length field starts right behind the 16 key bytes, so item + kKeySize is where decoding
// begins.
constexpr int32_t kKeySize = 16;
// Gives fileUmid a readable buffer of full UMID size, so the memcmp and memcpy calls on its result
// need no null check.
const uint8_t kNoUmid[MEHF_UMID_SIZE] = {};

// Widening to 64 bits first sign-extends a negative number, so -1 is logged with all bits set.
unsigned long word(int64_t value) { return static_cast<unsigned long>(static_cast<uint64_t>(value)); }

void metaErr(unsigned long a, unsigned long b, unsigned long c, int line) {
  (void)_metacErrWriteLog("MetaErr", a, b, c, kUnit, line);
}
void dbg(const char *text, unsigned long a, unsigned long b, unsigned long c, unsigned long d, unsigned long e,
         int line) {
  (void)_metacDbgWriteLog(text, a, b, c, d, e, kUnit, line);
}

// The module lives inside the block. Its data array holds one record per partition kind: 0 header,
// 1 footer, 2 general. The work flags and result_hm are shared by the three judge functions, so
// what one call leaves there is the starting point of the next.
_MxfImpModInfo *moduleOf(_MehfInfo *block) { return &block->unimod.strmod.mxf_imp_mod; }

bool inside(const _MetaArea &area, const uint8_t *p) {
  return area.adrs && area.size > 0 && p >= area.adrs && p < area.adrs + area.size;
}

// Bytes from item to the end of what the import recorded for it: the KLV size of its node in the
// reference tree, else the end of the area that holds it; 0 when unknown.
int64_t recordedSize(const _MxfImpModInfo *imp, const MxfImpModData &rec, const uint8_t *item) {
  const MxfImpModWork &w = imp->work;
  // The count is clamped to the array size so that the walk stays inside setuid_tree even when the
  // count is larger.
  const int32_t nodes = w.setuid_tree_count < MXF_UIDTREE_MAX_NODES ? w.setuid_tree_count : MXF_UIDTREE_MAX_NODES;
  for (int32_t i = 0; i < nodes; ++i) {
    // Matched by address, not by content: item has to be the very key pointer the import stored in
    // the node.
    if (w.setuid_tree[i].skey_code == item) return w.setuid_tree[i].set_size;
  }
  for (const _MetaArea *area : {&rec.param.hd_ft_area, &rec.param.gmeta_area}) {
    // An upper bound, not the item's own size: an item at offset 900 of a 1000 byte area gives
    // 100.
    if (inside(*area, item)) return area->adrs + area->size - item;
  }
  return 0;
}

// One XML item: its BER length field size s and text length v, within the recorded size.
bool decodeItem(const _MxfImpModInfo *imp, const MxfImpModData &rec, const uint8_t *item, int32_t *s, uint32_t *v) {
  *s = 0;
  *v = 0;
  const int64_t size = item ? recordedSize(imp, rec, item) : 0;
  // Covers a null item and an unknown size (both 0) as well as an item with no room for a length
  // byte behind its key.
  if (size <= kKeySize) return false;
  const uint8_t first = item[kKeySize];
  // Short form takes one byte, the length itself. In long form the low seven bits count the bytes
  // that follow: 0x83 gives a field of 1 + 3 = 4 bytes.
  const int64_t field = first < 0x80 ? 1 : 1 + (first & 0x7F);
  // Must come before mxfDecBER, so that the whole length field is known to lie within the recorded
  // size when it is read.
  if (kKeySize + field > size) return false;
  if (mxfDecBER(item + kKeySize, s, v) != 0) return false;
  // The sum is done in 64 bits so a huge length cannot wrap. The INT32_MAX limit is what makes the
  // int32_t cast of v in parseItem lossless.
  return kKeySize + *s + static_cast<int64_t>(*v) <= size && *v <= INT32_MAX;
}

// Parses the item's text; the record when it is the non-real-time metadata.
_NrtMeta *parseItem(uint32_t seq_id, const uint8_t *item, int32_t s, uint32_t v, _MetaFps fps) {
  // The parser's return code is dropped; a pointer still null afterwards means the item is not the
  // document. A non-null result passes to the caller, who must release it with nrtFreeNrtMeta.
  _NrtMeta *nrt = nullptr;
  (void)mepsAsParseNrtMeta(seq_id, &nrt, reinterpret_cast<const char *>(item + kKeySize + s), static_cast<int32_t>(v),
                           fps);
  return nrt;
}

// The first of n XML items (from the last when from_last) that parses as the non-real-time
// metadata. An item whose length does not decode within its recorded size is logged and skipped,
// or ends the search with bad set when stop_on_bad.
struct Found {
  // Owned by whoever receives the Found; release it with nrtFreeNrtMeta.
  _NrtMeta *nrt = nullptr;
  // Covers the whole KLV, key and length field included, and points into the imported data without
  // owning it.
  _MetaArea item{nullptr, 0};
  bool bad = false;
};
Found searchItems(const _MxfImpModInfo *imp, const MxfImpModData &rec, uint32_t id, _MetaFps fps, int32_t n,
                  bool from_last, bool stop_on_bad) {
  Found found;
  // Stops at the first hit, so a search yields at most one record to free.
  for (int32_t k = 0; k < n && !found.nrt; ++k) {
    // With n = 2 and from_last set, index 1 is tried before index 0.
    uint8_t *item = rec.result_hm.xml_adrs[from_last ? n - 1 - k : k];
    int32_t s = 0;
    uint32_t v = 0;
    if (!decodeItem(imp, rec, item, &s, &v)) {
      metaErr(word(s), v, 0, __LINE__);
      found.bad = stop_on_bad;
      if (stop_on_bad) break;
      continue;
    }
    // An empty value is not an error: it is passed over without a log entry, even with
    // stop_on_bad.
    if (v == 0) continue;
    found.nrt = parseItem(id, item, s, v, fps);
    // With a 4 byte length field and 500 bytes of text the area is 16 + 4 + 500 = 520 bytes.
    if (found.nrt) found.item = _MetaArea{item, static_cast<int32_t>(kKeySize + s + v)};
  }
  return found;
}

void clearXml(MxfImpModResult &hm) {
  hm.xml_count = 0;
  for (uint8_t *&x : hm.xml_adrs) x = nullptr;
}

// A count outside 0 to 3 is treated as no items, which sends the header and footer judgements into
// the branch that resets the list.
int32_t xmlCount(const MxfImpModResult &hm) { return hm.xml_count < 0 || hm.xml_count > 3 ? 0 : hm.xml_count; }

// Any unexpected set asks for keeping; a bad item length or a foreign UMID forbids it.
void commonDecision(MxfImpModWork &w) {
  // The order matters: the two clearing steps below run last, so a bad length or foreign UMID
  // beats a request to keep. With none of these flags set, save_gmeta_flag stays as it was.
  if (w.save_gmeta_flag_ber || w.save_gmeta_flag_val || w.save_gmeta_flag_over_set || w.save_gmeta_flag_unknown)
    w.save_gmeta_flag = 1;
  if (w.save_gmeta_flag_item_len) w.save_gmeta_flag = 0;
  if (w.save_gmeta_flag_umid) w.save_gmeta_flag = 0;
}

// Copies from the module's result, so callers must update imp->result_hm first or the block gets
// the previous areas.
void publish(_MehfInfo *block, const _MxfImpModInfo *imp) {
  block->gmeta_region_area = imp->result_hm.gmeta_region_area;
  block->gmeta_nrt_klv_area = imp->result_hm.gmeta_nrt_klv_area;
}

int32_t settle(_MehfInfo *block, const _MxfImpModInfo *imp, const MxfImpModData &rec) {
  // A block result below MEHF_HI_WARN_OTHER stands. Otherwise the record's result is taken over,
  // provided the module's result agrees with it.
  if (block->last_result >= MEHF_HI_WARN_OTHER && imp->result_api == rec.result_api)
    block->last_result = rec.result_api;
  return block->last_result;
}

// The kept item begins with a two byte tag and a two byte length, hence the step of 4 to the
// value.
const uint8_t *fileUmid(const MxfImpModData &rec) {
  return rec.kept.fp_package_uid.valid ? rec.kept.fp_package_uid.item + 4 : kNoUmid;
}

// Both 0 and -1 stand for a duration that was not given.
bool presentDuration(int64_t d) { return d != 0 && d != -1; }

// Results of header and footer properties that differ, in the order they are compared.
struct JudgedCodes {
  int32_t codec, fps, aspect, bits;
};
// mehfAsUpdateMdtKlv adds 10 to these in MEHF_PUT_UNCHG mode, so a codec difference is returned
// there as -40082.
constexpr JudgedCodes kFinaliseCodes{-40092, -40091, -40093, -40094};
constexpr JudgedCodes kCheckCodes{MEHF_HI_WARN_VCODEC, MEHF_HI_WARN_FPS, MEHF_HI_WARN_ASRATIO, MEHF_HI_WARN_AQBITS};

// The judged picture and sound of header and footer: the code of the first picture property that
// differs, overridden by a differing quantisation of a sound channel of the header; 0 when equal.
int32_t compareJudged(const MxfImpModResult &a, const MxfImpModResult &b, const JudgedCodes &codes) {
  int32_t f = 0;
  if (a.video_codec != b.video_codec) {
    f = codes.codec;
    dbg("illegal v-codec", word(a.video_codec), word(b.video_codec), 0, 0, 0, __LINE__);
  } else if (a.fps != b.fps) {
    f = codes.fps;
    dbg("illegal fps", word(a.fps), word(b.fps), 0, 0, 0, __LINE__);
  } else if (a.video_aspect_ratio != b.video_aspect_ratio) {
    f = codes.aspect;
    dbg("illegal aspect_ratio", word(a.video_aspect_ratio), word(b.video_aspect_ratio), 0, 0, 0, __LINE__);
  }
  // The bound comes from the header's descriptor count, capped at the array size; a count of zero
  // or less compares no channels.
  const int32_t channels =
      a.audio_essence_descriptor_count < MEHF_AUDIO_MAX ? a.audio_essence_descriptor_count : MEHF_AUDIO_MAX;
  for (int32_t k = 0; k < channels; ++k) {
    if (a.audio_quantization_bits[k] == b.audio_quantization_bits[k]) continue;
    // The loop goes on after a difference so that each differing channel is logged; the code
    // returned stays the same.
    f = codes.bits;
    dbg("illegal audio_quantization_bits", word(k), word(a.audio_quantization_bits[k]),
        word(b.audio_quantization_bits[k]), 0, 0, __LINE__);
  }
  return f;
}

// The kept region is withdrawn from the partitions to be created.
void withdrawRegion(_MehfInfo *block) {
  // Flag and block areas are cleared together so they agree. The copies in the module's result_hm
  // are left as they are.
  moduleOf(block)->work.save_gmeta_flag = 0;
  block->gmeta_region_area = _MetaArea{nullptr, 0};
  block->gmeta_nrt_klv_area = _MetaArea{nullptr, 0};
}

}  // namespace

extern "C" {

// Judges the header record: looks for the non-real-time document, compares its UMID, settles the
// keep flag, then publishes the areas to the block. save_gmeta_flag_xml is set to 1 when other XML
// items are present and to 2 when there are too many.
int32_t mehfAsJudgeParseHeaderNrt(int32_t seq_id, int32_t tag, _MehfInfo *block) {
  if (!block) return MEHF_HI_PAR;
  _MxfImpModInfo *imp = moduleOf(block);
  MxfImpModData &rec = imp->data[0];
  MxfImpModResult &hm = rec.result_hm;
  MxfImpModWork &w = imp->work;
  const uint32_t id = static_cast<uint32_t>(seq_id);
  _NrtMeta *nrt = nullptr;
  const int32_t n = xmlCount(hm);
  if (n == 0) {
    clearXml(hm);
    // A missing document is a warning unless single_aes_clip is 2, and it does not replace a
    // result already set.
    if (hm.single_aes_clip != 2 && rec.result_api == 0) rec.result_api = MEHF_HI_WARN_ITEM_LACK;
  } else {
    const Found found = searchItems(imp, rec, id, block->fps, n, false, false);
    nrt = found.nrt;
    if (nrt) hm.gmeta_nrt_klv_area = found.item;
    if (!nrt && rec.result_api == 0) rec.result_api = MEHF_HI_WARN_ITEM_LACK;
    // Counts the items besides the document. Three items including it give m = 2 and flag 1; three
    // without it give m = 3 and flag 2.
    const int32_t m = nrt ? n - 1 : n;
    if (m > 0) w.save_gmeta_flag_xml = 1;
    if (m >= 3) {
      w.save_gmeta_flag_xml = 2;
      dbg("", id, word(tag), word(m), 0, 0, __LINE__);
    }
  }
  // The comparison reads the parsed record, so it has to stay ahead of the nrtFreeNrtMeta call
  // below.
  if (rec.param.mehf_mode == MEHF_PUT_UNCHG && nrt &&
      std::memcmp(hm.umid, nrt->target_material.umidRef, MEHF_UMID_SIZE) != 0) {
    w.save_gmeta_flag_umid = 2;
    rec.result_api = MEHF_HI_ERR_MPUMID;
    metaErr(id, word(tag), 2, __LINE__);
  }
  if (nrt && nrtFreeNrtMeta(nrt) != META_OK) metaErr(id, word(tag), 0, __LINE__);
  imp->result_hm = hm;
  // Only these two results are passed on to the module; with another one the module keeps its own.
  if (rec.result_api == MEHF_HI_WARN_ITEM_LACK || rec.result_api == MEHF_HI_ERR_MPUMID)
    imp->result_api = rec.result_api;
  commonDecision(w);
  // Withdraws when the XML items rule keeping out, or when neither they nor commonDecision gave a
  // reason to keep.
  const bool withdraw = w.save_gmeta_flag_xml == 2 || w.save_gmeta_flag_xml == 3 ||
                        (w.save_gmeta_flag_xml == 0 && w.save_gmeta_flag == 0);
  // Runs after commonDecision so that the XML flag has the last word: 2 or 3 clears the keep flag,
  // 1 sets it, 0 leaves it.
  if (w.save_gmeta_flag_xml == 2 || w.save_gmeta_flag_xml == 3) w.save_gmeta_flag = 0;
  if (w.save_gmeta_flag_xml == 1) w.save_gmeta_flag = 1;
  if (withdraw) {
    hm.gmeta_region_area = _MetaArea{nullptr, 0};
    // result_hm was already copied into the module above, so its areas need clearing too before
    // publish reads them.
    imp->result_hm.gmeta_region_area = _MetaArea{nullptr, 0};
    imp->result_hm.gmeta_nrt_klv_area = _MetaArea{nullptr, 0};
  }
  publish(block, imp);
  return settle(block, imp, rec);
}

// Judges the footer record, where a non-real-time document is unwelcome: other XML items ask for
// keeping (1), three items (2) or a document found (3) rule it out.
int32_t mehfAsJudgeParseFooterNrt(int32_t seq_id, int32_t tag, _MehfInfo *block) {
  if (!block) return MEHF_HI_PAR;
  _MxfImpModInfo *imp = moduleOf(block);
  MxfImpModData &rec = imp->data[1];
  MxfImpModResult &hm = rec.result_hm;
  MxfImpModWork &w = imp->work;
  const uint32_t id = static_cast<uint32_t>(seq_id);
  const int32_t n = xmlCount(hm);
  if (n == 0) {
    clearXml(hm);
  } else {
    w.save_gmeta_flag_xml = 1;
    if (n >= 3) {
      w.save_gmeta_flag_xml = 2;
      if (rec.result_api == 0) rec.result_api = MEHF_HI_WARN_XMLNUM;
      dbg("", id, word(tag), word(n), 0, 0, __LINE__);
    }
    const Found found = searchItems(imp, rec, id, block->fps, n, false, true);
    // A bad item ends the search before a hit, so there is no record to free on this return. The
    // block's areas stay unpublished and unchanged.
    if (found.bad) {
      rec.result_api = imp->result_api = MEHF_HI_ERR_OTHER;
      return block->last_result = MEHF_HI_ERR_OTHER;
    }
    if (found.nrt) {
      w.save_gmeta_flag_xml = 3;
      // With three items the XMLNUM warning is already set and stays, although the flag moves from
      // 2 to 3.
      if (rec.result_api == 0) rec.result_api = MEHF_HI_WARN_NRT;
      if (nrtFreeNrtMeta(found.nrt) != META_OK) {
        rec.result_api = MEHF_HI_ERR_OTHER;
        imp->result_hm = hm;
        imp->result_api = MEHF_HI_ERR_OTHER;
        metaErr(id, word(tag), 0, __LINE__);
        return block->last_result = MEHF_HI_ERR_OTHER;
      }
    }
  }
  commonDecision(w);
  bool keep = false;
  if (w.save_gmeta_flag_xml == 2 || w.save_gmeta_flag_xml == 3) {
    w.save_gmeta_flag = 0;
  } else if (w.save_gmeta_flag_xml == 1) {
    w.save_gmeta_flag = 1;
    keep = true;
  } else {
    keep = w.save_gmeta_flag == 1;
  }
  if (keep) {
    // Takes over the region already in the module's result, such as the one the header judgement
    // left there. It must be read before imp->result_hm is overwritten with hm below.
    hm.gmeta_region_area = imp->result_hm.gmeta_region_area;
    hm.gmeta_nrt_klv_area = _MetaArea{nullptr, 0};
    imp->data_last_index = 1;
  } else {
    hm.gmeta_region_area = _MetaArea{nullptr, 0};
    hm.gmeta_nrt_klv_area = _MetaArea{nullptr, 0};
  }
  imp->result_hm = hm;
  if (rec.result_api == MEHF_HI_WARN_NRT || rec.result_api == MEHF_HI_WARN_XMLNUM ||
      rec.result_api == MEHF_HI_ERR_OTHER)
    imp->result_api = rec.result_api;
  publish(block, imp);
  return settle(block, imp, rec);
}

int32_t mehfAsJudgeParseGeneralNrt(int32_t seq_id, int32_t tag, _MehfInfo *block) {
  if (!block) return MEHF_HI_PAR;
  _MxfImpModInfo *imp = moduleOf(block);
  MxfImpModData &rec = imp->data[2];
  MxfImpModResult &hm = rec.result_hm;
  MxfImpModWork &w = imp->work;
  const uint32_t id = static_cast<uint32_t>(seq_id);
  // Uses the raw count, unlike the other two judgements, so a count above 3 is reported as an
  // error instead of being treated as none.
  const int32_t n = hm.xml_count;
  if (n <= 0) {
    clearXml(hm);
  } else if (n >= 3) {
    rec.result_api = MEHF_HI_ERR_OTHER;
    metaErr(id, word(tag), 0, __LINE__);
  } else {
    // Searches from the last item backwards. A document found here is an error, and it is parsed
    // just to detect it, then freed.
    const Found found = searchItems(imp, rec, id, block->fps, n, true, false);
    if (found.nrt) {
      rec.result_api = MEHF_HI_ERR_OTHER;
      metaErr(id, word(tag), 0, __LINE__);
      if (nrtFreeNrtMeta(found.nrt) != META_OK) metaErr(id, word(tag), 0, __LINE__);
    }
  }
  commonDecision(w);
  if (w.save_gmeta_flag_xml == 1) w.save_gmeta_flag = 1;
  if (w.save_gmeta_flag_xml == 2 || w.save_gmeta_flag_xml == 3) w.save_gmeta_flag = 0;
  if (w.save_gmeta_flag_item_len) {
    // Replaces a MEHF_HI_ERR_OTHER set above, so a bad item length is what gets reported.
    rec.result_api = MEHF_HI_ERR_KLV_ITEM;
    metaErr(id, word(tag), word(w.save_gmeta_flag_item_len), __LINE__);
  }
  imp->result_hm = hm;
  if (rec.result_api == MEHF_HI_ERR_KLV_ITEM || rec.result_api == MEHF_HI_ERR_OTHER) imp->result_api = rec.result_api;
  publish(block, imp);
  // No threshold as in settle: whenever module and record agree, the record's result replaces the
  // block's, even with 0.
  if (imp->result_api == rec.result_api) block->last_result = rec.result_api;
  return block->last_result;
}

int32_t mehfAsCancelGMeta(_MehfInfo *block) {
  if (!block) return MEHF_HI_PAR;
  // Only the flag changes; the block's region and document areas keep their values.
  moduleOf(block)->work.save_gmeta_flag = 0;
  return 0;
}

// Settles duration, origin and UMID once the frame count is known. Findings about the UMID go to e
// and the others to f; drop means the kept region is given up and new_umid used. Duration and
// origin are written to the block in either case.
int32_t mehfAsUpdateMdtKlv(int32_t seq_id, _MehfInfo *block, uint64_t frames, int32_t check) {
  (void)seq_id;
  if (!block) return MEHF_HI_PAR;
  _MxfImpModInfo *imp = moduleOf(block);
  const MxfImpModData &hp = imp->data[0];
  const MxfImpModData &fp = imp->data[1];
  // With a zero count the footer brought no metadata, and the checks below rest on the header
  // alone.
  const bool fp_meta = fp.result_hp.header_byte_count != 0;
  const int64_t origin = hp.result_hm.begin_offset_frame;
  const int64_t length = static_cast<int64_t>(frames) - origin;
  const int32_t mode = hp.param.mehf_mode;
  int32_t e = 0;
  int32_t f = 0;
  bool drop = false;
  int64_t d = length;
  // Holds the frames trimmed from length plus one, so 1 means none; the even-frame step below uses
  // it.
  int64_t h = 1;
  dbg("mehfAsUpdateMdtKlv()-f gmeta_reg_adr: gmeta_reg_size: gmeta_nrt_adr: gmeta_nrt_size: xml_count:",
      reinterpret_cast<unsigned long>(block->gmeta_region_area.adrs), word(block->gmeta_region_area.size),
      reinterpret_cast<unsigned long>(block->gmeta_nrt_klv_area.adrs), word(block->gmeta_nrt_klv_area.size),
      word(block->xml_count), __LINE__);
  const uint8_t *hp_umid = fileUmid(hp);
  const uint8_t *fp_umid = fileUmid(fp);
  auto inspect = [&](const uint8_t *umid) { return umidInspectFileUmid(umid, kMaterialTypeFile, block->umid_mode); };
  // Skips the checks and gives the region up; the duration then starts from the full recorded
  // length.
  if (check == 2) {
    f = -40097;
    drop = true;
  } else {
    if (mode == MEHF_PUT_UNCHG) {
      const bool hp_live = inspect(hp_umid) == -3;
      if (!fp_meta) {
        if (hp_live) {
          e = -40080;
          dbg("Finalize HP Umid Live Stream", 0, 0, 0, 0, 0, __LINE__);
        }
      } else if (!hp_live) {
        if (std::memcmp(hp_umid, fp_umid, MEHF_UMID_SIZE) != 0) {
          e = -40079;
          dbg("Finalize HP/FP Umid Difference", 0, 0, 0, 0, 0, __LINE__);
        }
      } else {
        const int32_t fp_state = inspect(fp_umid);
        if (fp_state == -1 || fp_state == -3) {
          e = -40080;
          dbg("Finalize HP/FP Umid live Stream", 0, 0, 0, 0, 0, __LINE__);
        } else {
          uint8_t a[MEHF_UMID_SIZE], b[MEHF_UMID_SIZE];
          std::memcpy(a, hp_umid, sizeof a);
          std::memcpy(b, fp_umid, sizeof b);
          // Leaves the low four bits of byte 11 out of the comparison: 0x13 and 0x10 count as
          // equal there.
          a[11] &= 0xF0;
          b[11] &= 0xF0;
          if (std::memcmp(a, b, sizeof a) != 0) {
            // Holds only if nothing later sets drop, since that overwrites block->umid with
            // new_umid.
            std::memcpy(block->umid, fp_umid, MEHF_UMID_SIZE);
            dbg("Finalize changed to FP Umid", 0, 0, 0, 0, 0, __LINE__);
          }
        }
      }
    } else if (inspect(fp_meta ? fp_umid : hp_umid) == -3) {
      e = -40080;
      dbg(fp_meta ? "Finalize FP Umid Live Stream" : "Finalize HP Umid Live Stream", 0, 0, 0, 0, 0, __LINE__);
    }
    if (e != 0) drop = true;
  }
  if (!drop && fp_meta) {
    f = compareJudged(hp.result_hm, fp.result_hm, kFinaliseCodes);
    if (f != 0) drop = true;
  }
  if (!drop) {
    const int64_t hd = hp.result_hm.duration;
    const int64_t fd = fp.result_hm.duration;
    const bool same_origin = hp.result_hm.begin_offset_frame == fp.result_hm.begin_offset_frame;
    int64_t m = length;
    bool keep = false;
    if (!fp_meta) {
      keep = presentDuration(hd);
      if (keep) m = hd;
    } else if (!same_origin) {
      f = -40095;
    } else if (presentDuration(hd) ? hd == fd : presentDuration(fd)) {
      m = fd;
      keep = true;
    }
    if (!keep && f == 0) f = -40096;
    // Unsigned on purpose for the test below: a duration longer than the recording wraps to a huge
    // value and fails it. With length 1000, m = 990 gives delta 10, d = 990 and h = 11; m = 1001
    // is refused.
    const uint64_t delta = static_cast<uint64_t>(length - m);
    if (delta <= 14) {
      d = m;
      h = static_cast<int64_t>(delta) + 1;
    } else {
      d = length;
      keep = false;
      f = -40096;
      h = 1;
    }
    drop = !keep;
  }
  // At these two rates the duration must be even. Length 1000 with d = 987 has h = 14 and becomes
  // 986, 14 frames short. Length 1001 with d = 987 has h = 15; one frame less would pass the limit
  // of 14, so the length rounded down, 1000, is used.
  if ((d & 1) != 0 && (hp.result_hm.fps == META_FPS_50_P || hp.result_hm.fps == META_FPS_59_94_P)) {
    d = h < 15 ? d - 1 : length & ~int64_t{1};
    f = -40096;
    drop = true;
  }
  block->duration = d;
  block->begin_offset_frame = origin;
  int32_t result = 0;
  if (drop) {
    withdrawRegion(block);
    std::memcpy(block->umid, block->new_umid, MEHF_UMID_SIZE);
    // In MEHF_PUT_UNCHG mode a UMID finding goes first; otherwise f is shifted by 10, so -40096 is
    // returned as -40086.
    result = mode == MEHF_PUT_UNCHG ? (e != 0 ? e : f + 10) : f;
  }
  block->last_result = result;
  dbg("mehfAsUpdateMdtKlv()-r gmeta_reg_adr: gmeta_reg_size: gmeta_nrt_adr: gmeta_nrt_size:",
      reinterpret_cast<unsigned long>(block->gmeta_region_area.adrs), word(block->gmeta_region_area.size),
      reinterpret_cast<unsigned long>(block->gmeta_nrt_klv_area.adrs), word(block->gmeta_nrt_klv_area.size), 0,
      __LINE__);
  return result;
}

// Checks header against footer without touching the block's duration, origin or UMID. The first
// finding is the result, and each later stage runs only while result is still 0.
int32_t mehfAsUpdateMdtKlvPh3(int32_t seq_id, _MehfInfo *block, uint64_t frames) {
  if (!block) return MEHF_HI_PAR;
  const _MxfImpModInfo *imp = moduleOf(block);
  const MxfImpModData &hp = imp->data[0];
  const MxfImpModData &fp = imp->data[1];
  const bool fp_meta = fp.result_hp.header_byte_count != 0;
  dbg("mehfAsUpdateMdtKlvPh3()-f seq_id: num_frames: ", word(seq_id), static_cast<unsigned long>(frames), 0, 0, 0,
      __LINE__);
  dbg("mehfAsUpdateMdtKlvPh3()-f gmeta_reg_adr: gmeta_reg_size: gmeta_nrt_adr: gmeta_nrt_size: xml_count:",
      reinterpret_cast<unsigned long>(block->gmeta_region_area.adrs), word(block->gmeta_region_area.size),
      reinterpret_cast<unsigned long>(block->gmeta_nrt_klv_area.adrs), word(block->gmeta_nrt_klv_area.size),
      word(block->xml_count), __LINE__);
  int32_t result = 0;
  if (hp.param.mehf_mode == MEHF_PUT_UNCHG) {
    const bool hp_live = umidInspectFileUmid(fileUmid(hp), kMaterialTypeFile, block->umid_mode) == -3;
    if (fp_meta && hp_live) {
      result = MEHF_HI_ERR_MPUMID;
      dbg("Finalize HP/FP Umid live Stream", 0, 0, 0, 0, 0, __LINE__);
    } else if (fp_meta && std::memcmp(fileUmid(hp), fileUmid(fp), MEHF_UMID_SIZE) != 0) {
      result = MEHF_HI_WARN_MPUMID;
      dbg("Finalize HP/FP Umid Difference", 0, 0, 0, 0, 0, __LINE__);
    } else if (!fp_meta && hp_live) {
      result = MEHF_HI_ERR_MPUMID;
      dbg("Finalize HP Umid Live Stream", 0, 0, 0, 0, 0, __LINE__);
    }
  }
  // Without a header duration neither origin nor duration is compared. Origins come first, so a
  // clip differing in both reports MEHF_HI_WARN_PTS_ORIGIN.
  if (result == 0 && fp_meta && presentDuration(hp.result_hm.duration)) {
    if (hp.result_hm.begin_offset_frame != fp.result_hm.begin_offset_frame) {
      result = MEHF_HI_WARN_PTS_ORIGIN;
    } else if (hp.result_hm.duration != fp.result_hm.duration) {
      result = MEHF_HI_WARN_TSS_FPDUR;
    }
  }
  if (result == 0 && fp_meta) result = compareJudged(hp.result_hm, fp.result_hm, kCheckCodes);
  // Warnings count as well as errors: whatever is not 0 gives up the region.
  if (result != 0) withdrawRegion(block);
  block->last_result = result;
  return result;
}

}  // extern "C"
