// Export module: header, body-partition index and footer of one interleaved OP1a file, with sets
// derived from the clip's video file header. Every write is bounded by the caller's area of the
// step; the primer holds exactly the local tags the partition uses.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "mehf/mxf_common.h"
#include "mehf/mxf_crt.h"
#include "mehf/mxf_exp.h"
#include "mxf_exp_items.h"
#include "metalib/meta_platform.h"

int32_t mxf_exp_sel_find_method = 1;

namespace {

constexpr const char *kUnit = "mxf_exp_hdrftr";

int32_t fail(_MxfExpModInfo *exp, int32_t code, int line, unsigned long a = 0, unsigned long b = 0) {
  (void)_metacErrWriteLog("MetaErr", a, b, static_cast<unsigned long>(code), kUnit, line);
  if (exp != nullptr) exp->result_api = code;
  return code;
}

bool emptyArea(const _MetaArea &a) { return a.adrs == nullptr || a.size <= 0; }
bool copyMode(int32_t m) { return (m >= 8 && m <= 13) || m == 19; }
bool openMode(int32_t m) { return m == 8 || m == 9 || m == 12 || m == 13; }

// Room of the header area: the size calculation of the mode.
int32_t headerRoom(const MxfExpModParam &p, int32_t gmeta) {
  switch (p.mehf_mode) {
    case 8: case 9: case 12: case 13:
      return mxfGetHdrSizeCalc(0, p.video_codec, p.audio_count, p.rt_type);
    case 16: case 22:
      return mxfGetPPHmetaSize(p.nrt_area.size > 0 ? p.nrt_area.size : 0, p.video_codec, p.audio_count, p.rt_type,
                               p.duration, p.mehf_mode, p.fps, p.align_size);
    case 10: case 11: case 19:
      return 0;
    default:
      return mxfGetHdrDataSizeCalc(p.nrt_area.size > 0 ? p.nrt_area.size : 0, gmeta, p.video_codec, p.audio_count,
                                   p.rt_type, p.mxf_di_out, p.mxf_klv_out);
  }
}

// Parameter check: 0, -4, -5 or -6.
int32_t checkParams(_MxfExpModInfo *exp) {
  if (exp == nullptr) return -5;
  const MxfExpModParam &p = exp->param;
  const int32_t m = p.mehf_mode;
  if (emptyArea(p.interleave_hd_area) && m != 10 && m != 11 && m != 19) return -5;
  if (emptyArea(p.video_area) || emptyArea(p.audio_area[0]) || p.audio_count <= 0) return -5;
  const int32_t group = mxfExpCodecGroup(p.video_codec);
  if (group == MXF_EXP_GRP_HD) {
    if (m != 10 && m != 11 && m != 19 && m != 22 &&
        (p.interleave_bp_it_area.adrs == nullptr || p.interleave_bp_it_area.size < 5632))
      return -5;
  } else if (m != 8 && m != 9 && m != 22 && emptyArea(p.interleave_ft_area)) {
    return -5;
  }
  const int32_t c = p.video_codec;
  const int32_t f = p.fps;
  bool rate_ok = false;
  if (c == 3) rate_ok = f >= 3 && f <= 9;
  else if (c == 5) rate_ok = f == 2 || (f >= 4 && f <= 9);
  else if (c >= 6 && c <= 27) rate_ok = f >= 2 && f <= 9;
  else if (c == 28 || c == 29) rate_ok = f == 2 || f == 3 || f == 4 || f == 7 || f == 8 || f == 9;
  else if (c == 33 || c == 68) rate_ok = f == 5 || f == 6;
  if (!rate_ok) return -6;
  int32_t gmeta = p.gmeta_size;
  if (p.mxf_di_out != 0 && (copyMode(m)) && mxfComIsRtAnc(p.rt_type) == 0) gmeta = 0;
  if (m != 10 && m != 11 && m != 19) {
    const int32_t room = headerRoom(p, gmeta);
    if (room < 0) return -6;
    if (p.interleave_hd_area.size < room) return -4;
  }
  if (m != 8 && m != 9 && p.interleave_ft_area.size > 0) {
    int32_t room = 512;
    if (m != 0 && m != 7 && m != 16 && m != 22) room = mxfGetFtrSizeCalc(0, p.video_codec, p.audio_count, p.rt_type);
    if (room < 0) return -6;
    if (p.interleave_ft_area.size < room) return -4;
  }
  return 0;
}

// Normalisation of the kind and general-metadata size: 0, or -6.
int32_t normalise(_MxfExpModInfo *exp) {
  MxfExpModParam &p = exp->param;
  if (p.mxf_di_out == 0) {
    (void)mxfCnvGenMetaSizeRt(0, &p.gmeta_size, &p.rt_type);
  } else if (copyMode(p.mehf_mode)) {
    int32_t kind = p.rt_type;
    if (mxfCnvOutRtTypeByClip(p.rt_type, p.fps, p.mehf_mode, &kind) < 0) return -6;
    p.rt_type = kind;
  }
  if (p.mehf_mode == 16 || p.mehf_mode == 22) p.gmeta_size = 0;
  return 0;
}

// Builds the reference tree of a source header partition (its metadata from byte 512).
bool buildTree(MxfExpSrcTree &tree, const _MetaArea &area) {
  std::memset(&tree, 0, sizeof tree);
  if (area.adrs == nullptr || area.size <= 512) return false;
  tree.region = area.adrs + 512;
  tree.region_size = area.size - 512;
  tree.node_count = MXF_UIDTREE_MAX_NODES;
  tree.link_count = MXF_UIDTREE_MAX_LINKS;
  const int32_t covered = mxfCrtUuidRefTree(tree.region, tree.region_size, tree.nodes, &tree.node_count, tree.links,
                                            &tree.link_count, tree.ins_tags, &tree.ins_tag_count, tree.ref_tags,
                                            &tree.ref_tag_count, tree.dyn_tags, &tree.dyn_tag_count, &tree.tree_param,
                                            &tree.status);
  return covered >= 0;
}

// Every property id with the tag of the vocabulary.
void staticTags(MxfExpModWork &w) {
  for (int32_t id = 0; id < MXF_LTAG_END; ++id) {
    const int32_t tag = mxfVocabLocalTag(id);
    w.exp_tag_table[id] = tag < 0 ? 0 : static_cast<uint16_t>(tag);
  }
}

// The entries of a source header's primer (node 0 of its tree): 18 bytes each, tag then label.
struct PrimerEntries {
  const uint8_t *first = nullptr;
  uint32_t count = 0;

  explicit PrimerEntries(const MxfExpSrcTree &t) {
    if (t.node_count <= 0) return;
    const MxfSetUidTreeTbl &primer = t.nodes[0];
    if (primer.items_data == nullptr || primer.items_size < 8) return;
    const uint8_t *v = primer.items_data;
    const uint32_t n = static_cast<uint32_t>(v[0]) << 24 | v[1] << 16 | v[2] << 8 | v[3];
    const uint32_t each = static_cast<uint32_t>(v[4]) << 24 | v[5] << 16 | v[6] << 8 | v[7];
    if (each != 18) return;
    const uint32_t fit = static_cast<uint32_t>(primer.items_size - 8) / 18;
    first = v + 8;
    count = n < fit ? n : fit;
  }
  uint16_t tag(uint32_t i) const { return static_cast<uint16_t>(first[18 * i] << 8 | first[18 * i + 1]); }
  const uint8_t *label(uint32_t i) const { return first + 18 * i + 2; }
  bool hasTag(uint16_t t) const {
    for (uint32_t i = 0; i < count; ++i)
      if (tag(i) == t) return true;
    return false;
  }
};

constexpr uint16_t kFirstDynamicTag = 0x8000;
constexpr uint32_t kMaxDynamicTags = 200;

// Tag of each property id in the exported file: static tags as they stand, dynamic ones as the
// video header's primer gives them for the same label.
void fillTagTable(MxfExpModWork &w) {
  staticTags(w);
  const PrimerEntries video(w.video_tree);
  for (uint32_t i = 0; i < video.count; ++i) {
    const uint16_t tag = video.tag(i);
    if (tag < kFirstDynamicTag) continue;
    for (int32_t id = MXF_LTAG_SINGLE_SEQUENCE; id <= MXF_LTAG_DEC_SPECIFIC_INFO; ++id) {
      const uint8_t *label = mxfVocabPrimerLabel(id);
      if (label != nullptr && std::memcmp(label, video.label(i), 16) == 0) w.exp_tag_table[id] = tag;
    }
  }
}

// The primers of the video header and the first audio header merged (an audio entry counts when
// its tag is new): 0, or -116 for more than 200 dynamic tags or two dynamic tags of one label.
int32_t checkMergedPrimer(const MxfExpModWork &w) {
  const PrimerEntries video(w.video_tree);
  const PrimerEntries audio(w.audio_tree);
  const uint8_t *labels[kMaxDynamicTags];
  uint32_t n = 0;
  for (const PrimerEntries *src : {&video, &audio}) {
    for (uint32_t i = 0; i < src->count; ++i) {
      if (src->tag(i) < kFirstDynamicTag || (src == &audio && video.hasTag(audio.tag(i)))) continue;
      if (n == kMaxDynamicTags) return -116;
      for (uint32_t k = 0; k < n; ++k)
        if (std::memcmp(labels[k], src->label(i), 16) == 0) return -116;
      labels[n++] = src->label(i);
    }
  }
  return 0;
}

// The 176 instance UIDs of the export from base, and the caller's further UUIDs behind them.
void renewUids(_MxfExpModInfo *exp, const uint8_t base[16]) {
  const MxfExpModParam &p = exp->param;
  mxfRenewUUID4122(&exp->work.uid_table[0][0], base, 0, MXF_EXP_UID_COUNT);
  if (p.uuid_list_area.adrs != nullptr && p.uuid_list_area.size >= 16) {
    const int32_t count = p.uuid_list_area.size / 16 > 2251 ? 2251 : p.uuid_list_area.size / 16;
    mxfRenewUUID4122(p.uuid_list_area.adrs, base, MXF_EXP_UID_COUNT, count);
  }
}

// Module set-up: export time, source trees, tag table, 176 renewed instance UIDs. 0, -6, or -116
// for a merged primer that cannot be written.
int32_t setModuleInfo(unsigned seq_id, _MxfExpModInfo *exp) {
  MxfExpModParam &p = exp->param;
  MxfExpModWork &w = exp->work;
  exp->seq_id = static_cast<int32_t>(seq_id);
  (void)mxfConvStmDateToMxfDate(&p.gm_time, w.export_time);
  w.used_tag_count = 0;
  w.missing_item_count = 0;
  w.missing_value_bytes = 0;
  w.missing_logged = 0;
  if (!buildTree(w.video_tree, p.video_area) || !buildTree(w.audio_tree, p.audio_area[0])) return -6;
  if (mxf_exp_sel_find_method != 0 && checkMergedPrimer(w) != 0) return -116;
  fillTagTable(w);
  uint8_t base[16];
  if (p.mehf_mode == 8 || p.mehf_mode == 10 || p.mehf_mode == 12 || p.mehf_mode == 19) {
    std::memcpy(base, p.preface_instance_uid, 16);
  } else {
    int32_t len = 0;
    const uint8_t *uid = mxfExpSourceValue(exp, MXF_SK_PREFACE, MXF_LTAG_INSTANCE_UID, 0, &len);
    if (uid == nullptr || len != 16) return -6;
    std::memcpy(base, uid, 16);
  }
  renewUids(exp, base);
  // File package UMID: the source's material package UID with byte 10 set to 0x0D (partial output
  // also steps bytes 13 to 15).
  int32_t len = 0;
  const uint8_t *mp = mxfExpSourceValue(exp, MXF_SK_MATERIAL_PACKAGE, MXF_LTAG_PACKAGE_UID, 0, &len);
  std::memset(w.fp_umid, 0, sizeof w.fp_umid);
  if (mp != nullptr && len == MEHF_UMID_SIZE) std::memcpy(w.fp_umid, mp, MEHF_UMID_SIZE);
  w.fp_umid[10] = 0x0D;
  if (p.mxf_partial_out != 0) {
    uint8_t *u = w.fp_umid;
    u[13] = static_cast<uint8_t>(u[13] == 255 ? 1 : u[13] + 1);
    if (u[14] == 0xFF) {
      u[14] = 0;
      if (++u[15] == 0) u[14] = 1;
    } else if (u[14] == 0xFE && u[15] == 0xFF) {
      u[14] = 1;
      u[15] = 0;
    } else {
      ++u[14];
    }
  }
  return 0;
}

int32_t prepare(unsigned seq_id, _MxfExpModInfo *exp) {
  int32_t r = checkParams(exp);
  if (r != 0) return fail(exp, r, __LINE__, static_cast<unsigned long>(-r));
  if (normalise(exp) != 0) return fail(exp, -6, __LINE__);
  r = setModuleInfo(seq_id, exp);
  if (r != 0) return fail(exp, r == -116 ? -116 : -6, __LINE__);
  return 0;
}

}  // namespace

namespace {

// Header metadata given by the caller as general metadata.
bool generalForm(const MxfExpModParam &p) {
  return p.mxf_klv_out != 0 && p.gmeta_size > 0 && p.mxf_partial_out == 0;
}

}  // namespace

extern "C" {

int32_t mxfExportHeaderFooterInit(void) { return 0; }
int32_t mxfExportHeaderFooterFinish(void) { return 0; }

// The general-metadata form takes header metadata the caller placed at byte 512 of the area.
int32_t mxfExportHeader(unsigned seq_id, _MxfExpModInfo *exp) {
  (void)_metacDbgWriteLog("mxfExportHeader() seqid: MxfExpModInfo *: mehf_mode: video_adrs: gmeta_size", seq_id,
                          reinterpret_cast<uintptr_t>(exp), exp != nullptr ? exp->param.mehf_mode : 0,
                          exp != nullptr ? reinterpret_cast<uintptr_t>(exp->param.video_area.adrs) : 0,
                          exp != nullptr ? static_cast<unsigned long>(exp->param.gmeta_size) : 0, kUnit, __LINE__);
  const int32_t r = prepare(seq_id, exp);
  if (r != 0) return r;
  MxfExpModParam &p = exp->param;
  const bool general = generalForm(p) && !openMode(p.mehf_mode);
  exp->result.interleave_hd_area = _MetaArea{p.interleave_hd_area.adrs, 0};
  if (p.interleave_hd_area.adrs == nullptr || p.interleave_hd_area.size <= 0) return 0;
  const int32_t size = general ? mxfExpWriteGeneralHeader(exp, p.interleave_hd_area.adrs, p.interleave_hd_area.size)
                               : mxfExpWriteHeaderPartition(exp, p.interleave_hd_area.adrs, p.interleave_hd_area.size);
  if (size < 0) return fail(exp, -6, __LINE__);
  exp->result.interleave_hd_area.size = size;
  exp->result_api = 0;
  return 0;
}

int32_t mxfExportBppIdx(unsigned seq_id, _MxfExpModInfo *exp) {
  (void)seq_id;
  if (exp == nullptr) return fail(exp, -5, __LINE__);
  MxfExpModParam &p = exp->param;
  exp->result.interleave_bp_it_area = _MetaArea{p.interleave_bp_it_area.adrs, 0};
  const int32_t group = mxfExpCodecGroup(p.video_codec);
  if (group != MXF_EXP_GRP_HD) {
    // The general form has no body partition of its own beside DV and D-10.
    if (generalForm(p) && !openMode(p.mehf_mode) && group != MXF_EXP_GRP_DV && group != MXF_EXP_GRP_QDT)
      return fail(exp, -6, __LINE__);
    return 0;
  }
  if (p.interleave_bp_it_area.adrs == nullptr) {
    if (p.interleave_bp_it_area.size > 0) return fail(exp, -6, __LINE__);
    return 0;
  }
  const int32_t size = mxfExpWriteBodyPartition(exp, p.interleave_bp_it_area.adrs, p.interleave_bp_it_area.size);
  if (size < 0) return fail(exp, -6, __LINE__);
  exp->result.interleave_bp_it_area.size = size;
  exp->result_api = 0;
  return 0;
}

// Stand-alone: no source header is read; the tags are the static ones and the UIDs come from
// preface_instance_uid.
int32_t mxfExportBppIdxUnique(void *unused, _MxfExpModInfo *exp) {
  (void)unused;
  if (exp == nullptr) return -5;
  staticTags(exp->work);
  renewUids(exp, exp->param.preface_instance_uid);
  return mxfExportBppIdx(static_cast<unsigned>(exp->seq_id), exp);
}

int32_t mxfExportFooter(unsigned seq_id, _MxfExpModInfo *exp) {
  if (exp == nullptr) return fail(exp, -5, __LINE__);
  MxfExpModParam &p = exp->param;
  const int32_t m = p.mehf_mode;
  const bool repeat = m == 10 || m == 11 || m == 12 || m == 13 || m == 19;
  if (repeat) {
    const int32_t r = prepare(seq_id, exp);
    if (r != 0) return r;
  }
  // The footer takes the general form in the closing modes too (its XML and index tail in 11, 13
  // and 19), never in the opening modes 10 and 12.
  const bool general = generalForm(p) && m != 10 && m != 12;
  exp->result.interleave_ft_area = _MetaArea{p.interleave_ft_area.adrs, 0};
  if (p.interleave_ft_area.adrs == nullptr || p.interleave_ft_area.size <= 0) return 0;
  const int32_t size = mxfExpWriteFooterPartition(exp, p.interleave_ft_area.adrs, p.interleave_ft_area.size, repeat,
                                                  general);
  if (size < 0) return fail(exp, -6, __LINE__);
  exp->result.interleave_ft_area.size = size;
  exp->result_api = 0;
  return 0;
}

}  // extern "C"
