// Import facades of the header and footer engine: parameter fill, copy-back of the judged results,
// the UMID checks and the recordability judgement of an incoming header.
#include <cstring>

#include "mehf/mehf_api.h"
#include "mehf/mehf_debugmon.h"
#include "mehf/mxf_common.h"
#include "mehf/mxf_imp.h"
#include "mehf/umid_gen.h"
#include "metalib/meta_platform.h"
#include "mxf_imp_work.h"

namespace mehf_imp_api {

constexpr const char *kApiUnit = "mehf_imp_api";
constexpr int32_t kMaterialTypeFile = 13;

void errLine(unsigned long a, int line) { (void)_metacErrWriteLog("MetaErr", a, 0, 0, kApiUnit, line); }

_MxfImpModInfo *moduleOf(_MehfInfo *block) { return &block->unimod.strmod.mxf_imp_mod; }

using mehf_imp::oneOf;

// The names hold two bytes per character with the high byte first, so the zero bytes are part of
// the text. They have to be compared with memcmp over all 8 bytes, because a string compare would
// stop at the first byte.
const uint8_t kNameHyb[8] = {0, 'H', 0, 'y', 0, 'b', 0, ' '};
const uint8_t kNameOpt[8] = {0, 'O', 0, 'p', 0, 't', 0, ' '};
const uint8_t kNameMem[8] = {0, 'M', 0, 'e', 0, 'm', 0, ' '};

// Takes codec and rate codes that mxfImpJudgeRecordable has already limited to its codec list and
// to 2..12. The last return therefore serves codecs 33 and 68 alone. A codec added to that list
// but not here would silently get their rule. Codec 10 at rate 7 passes, and at rate 5 it is
// refused.
bool allowedRate(int32_t codec, int32_t fps) {
  if (oneOf(codec, {9, 11, 13, 20, 25, 28, 29})) return fps != 5 && fps != 6;
  if (oneOf(codec, {3, 5, 6, 7, 8})) return fps == 2 || fps == 3;
  if (oneOf(codec, {10, 14, 16, 21})) return fps == 4 || fps == 7 || fps == 8;
  if (oneOf(codec, {23, 24, 27})) return fps != 2 && fps != 3;
  return fps == 5 || fps == 6;  // 33, 68
}

// The caller has already reduced n to 2, 4 or 8 and the codec to its list, so the last return
// stands for codec 21. For codec 6, 8 descriptors pair with 16 bits and 4 with 24 bits, so 8 at 24
// bits is refused.
bool classOneLayout(int32_t codec, int32_t n, int32_t bits) {
  if (oneOf(codec, {9, 10, 11, 13, 14, 16, 24, 25, 27})) return bits == 16 && (n == 2 || n == 4);
  if (oneOf(codec, {20, 23, 28, 29, 33, 68})) return n == 8 && bits == 24;
  if (oneOf(codec, {6, 7, 8})) return (n == 8 && bits == 16) || (n == 4 && bits == 24);
  if (oneOf(codec, {3, 5})) return n == 4 && bits == 16;
  return bits == 24 && (n == 2 || n == 8);  // 21
}

// Runs before every parse, since the engine reads its areas and mode from the module and not from
// the block. The mode is a separate argument because the proxy calls force MEHF_PUT_UNCHG.
// umid_mode goes beside param, where mehfAsImportParseCheckHearderHmdPh3 reads it.
void fillParam(_MehfInfo *block, int32_t mode) {
  MxfImpModParam &p = moduleOf(block)->param;
  p.gm_time = block->gm_time;
  p.mehf_mode = mode;
  p.hd_ft_area = block->hd_ft_area;
  p.gmeta_area = block->gmeta_area;
  std::memcpy(p.new_umid, block->new_umid, sizeof p.new_umid);
  moduleOf(block)->umid_mode = block->umid_mode;
}

// Copies whatever the parse left, even after an error, so callers have to look at last_result
// before using these fields. run_in is taken from the header alone, and a footer parse leaves the
// header's value standing.
void copyPartition(_MehfInfo *block, bool header) {
  const MxfImpModResultHp &hp = moduleOf(block)->result_hp;
  block->video_codec = hp.video_codec;
  block->fps = hp.fps;
  block->footer_partition = hp.footer_partition;
  block->header_byte_count = hp.header_byte_count;
  block->index_byte_count = hp.index_byte_count;
  block->body_start_position = hp.body_start_position;
  block->single_aes_clip = hp.single_aes_clip;
  block->kag_size = hp.kag_size;
  block->anc_ditem_valid = hp.anc_ditem_valid;
  if (header) block->run_in = hp.run_in;
}

// Selects what copyMetadata leaves out. kFull is the header copy and the one that fills the proxy
// fields, kProxyFooter also skips the two dates, and kGeneral limits the audio arrays to three
// entries.
enum class CopyKind { kFull, kFooter, kProxyFooter, kGeneral };

void copyMetadata(_MehfInfo *block, CopyKind kind) {
  const MxfImpModResult &hm = moduleOf(block)->result_hm;
  std::memcpy(block->umid, hm.umid, sizeof block->umid);
  block->fps = hm.fps;
  block->video_codec = hm.video_codec;
  block->video_aspect_ratio = hm.video_aspect_ratio;
  block->duration = hm.duration;
  block->begin_offset_frame = hm.begin_offset_frame;
  // A general metadata parse fills entries 0 to 2, and the block's later entries keep the values
  // of an earlier copy.
  const int32_t channels = kind == CopyKind::kGeneral ? 3 : MEHF_AUDIO_MAX;
  for (int32_t k = 0; k < channels; ++k) {
    block->audio_quantization_bits[k] = hm.audio_quantization_bits[k];
    block->audio_sampling_rate[k] = hm.audio_sampling_rate[k];
    block->audio_type[k] = hm.audio_type[k];
    block->audio_channel_cnt[k] = hm.audio_channel_cnt[k];
    block->audio_lockedunlocked[k] = hm.audio_lockedunlocked[k];
  }
  block->audio_essence_descriptor_count = hm.audio_essence_descriptor_count;
  block->edit_unit_byte_count = hm.edit_unit_byte_count;
  block->audio_total_ch = hm.audio_total_ch;
  block->gmeta_region_area = hm.gmeta_region_area;
  block->xml_count = hm.xml_count;
  for (int32_t i = 0; i < 3; ++i) block->xml_adrs[i] = hm.xml_adrs[i];
  block->single_aes_clip = hm.single_aes_clip;
  block->anc_ditem_valid = hm.anc_ditem_valid;
  std::memcpy(block->single_umid, hm.single_umid, sizeof block->single_umid);
  block->drop_frame = hm.drop_frame;
  std::memcpy(block->start_timecode, hm.start_timecode, sizeof block->start_timecode);
  // For a proxy footer the dates already in the block stay as they were.
  if (kind != CopyKind::kProxyFooter) {
    std::memcpy(block->creation_date, hm.material_package_creation_date, sizeof block->creation_date);
    std::memcpy(block->modified_date, hm.material_package_modified_date, sizeof block->modified_date);
  }
  if (kind == CopyKind::kFull) {
    block->proxy_fps = hm.proxy_fps;
    block->proxy_duration = hm.proxy_duration;
    block->proxy_begin_offset_frame = hm.proxy_begin_offset_frame;
  }
}

// MEHF_PUT_UNCHG: the header's file-package UMID must be a valid file UMID.
void checkUmid(_MehfInfo *block, int32_t umid_mode) {
  _MxfImpModInfo *imp = moduleOf(block);
  // An error already recorded is kept, so the first cause is the one reported. data[0] is the
  // header's record even when a footer parse calls this, which works because the module keeps it
  // between the calls.
  if (block->last_result < MEHF_HI_WARN_OTHER || imp->param.mehf_mode != MEHF_PUT_UNCHG) return;
  const MxfImpItem &fp = imp->data[0].kept.fp_package_uid;
  // The UMID starts 4 bytes into the kept item. An item that was not kept counts as a failed
  // check.
  const uint8_t *umid = fp.valid ? fp.item + 4 : nullptr;
  if (umid == nullptr || umidInspectFileUmid(umid, kMaterialTypeFile, umid_mode) == -1) {
    block->last_result = MEHF_HI_ERR_MPUMID;
    errLine(static_cast<unsigned long>(umid_mode), __LINE__);
  }
}

// Has to run after the UMID check and the recordability judgement, because hdr_data_valid follows
// the final last_result. The two package UMIDs are copied even when that result is an error. A
// UMID that was not kept leaves the block's earlier value in place.
void copyHeaderRecord(_MehfInfo *block) {
  _MxfImpModInfo *imp = moduleOf(block);
  const MxfImpModData &header = imp->data[0];
  if (header.kept.fp_package_uid.valid) std::memcpy(block->hp_fp_umid, header.kept.fp_package_uid.item + 4, 32);
  if (header.kept.mp_package_uid.valid) std::memcpy(block->hp_mp_umid, header.kept.mp_package_uid.item + 4, 32);
  std::memcpy(block->preface_instance_uid, header.preface_instance_uid, sizeof block->preface_instance_uid);
  if (block->last_result >= MEHF_HI_WARN_OTHER) {
    block->hdr_data_valid = 1;
    block->hdr_data = header;
  } else {
    // hdr_data is not cleared here, so its content means nothing while the flag is 0.
    block->hdr_data_valid = 0;
  }
}

// On an acceptable result the footer's package UMIDs replace those stored from the header. A UMID
// the footer does not carry leaves the header's value.
void copyFooterRecord(_MehfInfo *block) {
  const MxfImpModData &footer = moduleOf(block)->data[1];
  if (mxfCommonIsResultError(block->last_result) > 1) return;
  if (footer.kept.fp_package_uid.valid) std::memcpy(block->hp_fp_umid, footer.kept.fp_package_uid.item + 4, 32);
  if (footer.kept.mp_package_uid.valid) std::memcpy(block->hp_mp_umid, footer.kept.mp_package_uid.item + 4, 32);
}

// Returns true when the call must be refused. General metadata needs gmeta_area and the other
// parses need hd_ft_area. A proxy call also requires the block to be in MEHF_PUT_UNCHG already.
// The line argument lets the log show which facade refused.
bool missingArea(const _MehfInfo *block, bool general, bool proxy, int line) {
  if (block != nullptr && (general ? block->gmeta_area.adrs : block->hd_ft_area.adrs) != nullptr &&
      (!proxy || block->mehf_mode == MEHF_PUT_UNCHG))
    return false;
  (void)_metacErrWriteLog("MetaErr", 0, 0, 0, kApiUnit, line);
  return true;
}

// Logs the region and XML count held from earlier calls, so it has to come before the parse and
// copyMetadata replace them.
void footerEntryLine(const _MehfInfo *block) {
  (void)_metacDbgWriteLog("mehfAsImportParseFtrMtdIdx()-f gmeta_reg_adrs: gmeta_reg_size: xml_count:",
                          reinterpret_cast<unsigned long>(block->gmeta_region_area.adrs),
                          static_cast<unsigned long>(block->gmeta_region_area.size),
                          static_cast<unsigned long>(block->xml_count), 0, 0, kApiUnit, __LINE__);
}

// Order matters: parameters first, then the parse, then the UMID check that may lower last_result,
// then the copies. copyFooterRecord looks at that checked result. The stored value is returned
// rather than the parser's own, so the caller sees the outcome of the check.
int32_t footerMetadata(int32_t seq_id, _MehfInfo *block, const MehfClipInfo &clip, bool proxy) {
  if (missingArea(block, false, proxy, __LINE__)) return MEHF_HI_PAR;
  footerEntryLine(block);
  fillParam(block, proxy ? MEHF_PUT_UNCHG : block->mehf_mode);
  block->last_result = mxfImpParseFtrMtdIdx(seq_id, moduleOf(block), &clip);
  // A proxy is checked with UMID mode 1, whatever mode the block asks for.
  checkUmid(block, proxy ? 1 : block->umid_mode);
  copyMetadata(block, proxy ? CopyKind::kProxyFooter : CopyKind::kFooter);
  copyFooterRecord(block);
  (void)mxfImportFooterSaveDebInfo(moduleOf(block));
  return block->last_result;
}

// Parses the header metadata, then lets the UMID check and the judgement change last_result before
// anything is copied back. Running the copies earlier would store hdr_data_valid for a header that
// is refused afterwards.
int32_t headerMetadata(int32_t seq_id, _MehfInfo *block, bool proxy) {
  if (missingArea(block, false, proxy, __LINE__)) return MEHF_HI_PAR;
  fillParam(block, proxy ? MEHF_PUT_UNCHG : block->mehf_mode);
  _MxfImpModInfo *imp = moduleOf(block);
  block->last_result = mxfImpParseHdrMtdIdx(seq_id, imp);
  checkUmid(block, proxy ? 1 : block->umid_mode);
  // Proxies and META_VC_RAW headers are not judged, and a result that is already an error keeps
  // its own code.
  if (!proxy && block->last_result >= MEHF_HI_WARN_OTHER && imp->result_hp.video_codec != META_VC_RAW) {
    const int32_t judged = mxfImpJudgeRecordable(&imp->result_hm, &imp->data[0].kept, imp->param.mehf_mode);
    // A judgement of 0 leaves last_result alone, so a warning from the parse survives.
    if (judged != 0) block->last_result = judged;
  }
  copyMetadata(block, CopyKind::kFull);
  copyHeaderRecord(block);
  (void)mxfImportHeaderSaveDebInfo(imp);
  return block->last_result;
}

}  // namespace mehf_imp_api

using namespace mehf_imp_api;

extern "C" {

int32_t mehfAsImportHeaderFooterInit(void) { return mxfImportHeaderFooterInit(); }
int32_t mehfAsImportHeaderFooterFinish(void) { return mxfImportHeaderFooterFinish(); }

int32_t mehfAsImportParseHpp(int32_t seq_id, _MehfInfo *block) {
  if (missingArea(block, false, false, __LINE__)) return MEHF_HI_PAR;
  _MxfImpModInfo *imp = moduleOf(block);
  // Clears the header and footer records of the previous import, so this call has to come first
  // for a new file. fillParam must follow it, or the parameters would be wiped too.
  std::memset(imp, 0, sizeof *imp);
  fillParam(block, block->mehf_mode);
  block->last_result = mxfImpParseHpp(seq_id, imp);
  copyPartition(block, true);
  (void)mxfImportHeaderSaveDebInfo(imp);
  return block->last_result;
}

// Does not clear the module: the header record from the earlier calls is still needed by the UMID
// check of the footer metadata.
int32_t mehfAsImportParseFpp(int32_t seq_id, _MehfInfo *block) {
  if (missingArea(block, false, false, __LINE__)) return MEHF_HI_PAR;
  _MxfImpModInfo *imp = moduleOf(block);
  fillParam(block, block->mehf_mode);
  block->last_result = mxfImpParseFpp(seq_id, imp);
  copyPartition(block, false);
  (void)mxfImportFooterSaveDebInfo(imp);
  return block->last_result;
}

int32_t mehfAsImportParseHdrMtdIdx(int32_t seq_id, _MehfInfo *block) { return headerMetadata(seq_id, block, false); }
int32_t mehfAsImportParseProxyHdrMtdIdx(int32_t seq_id, _MehfInfo *block) { return headerMetadata(seq_id, block, true); }

int32_t mehfAsImportParseFtrMtdIdx(int32_t seq_id, _MehfInfo *block, MehfClipInfo clip) {
  return footerMetadata(seq_id, block, clip, false);
}
int32_t mehfAsImportParseProxyFtrMtdIdx(int32_t seq_id, _MehfInfo *block, MehfClipInfo clip) {
  return footerMetadata(seq_id, block, clip, true);
}

// Works on gmeta_area and does neither the UMID check nor the judgement, so last_result is the
// parser's own result. The header record in the block stays untouched.
int32_t mehfAsImportParseGenMtd(int32_t seq_id, _MehfInfo *block, MehfClipInfo clip) {
  if (missingArea(block, true, false, __LINE__)) return MEHF_HI_PAR;
  fillParam(block, block->mehf_mode);
  block->last_result = mxfImpParseGenMtdIdx(seq_id, moduleOf(block), &clip);
  copyMetadata(block, CopyKind::kGeneral);
  (void)mxfImportGeneralSaveDebInfo(moduleOf(block));
  return block->last_result;
}

// Reports through its return value and leaves last_result to the caller. Here -3 is the one
// inspection result that counts as an error, and any other gives 0, as do a null module and a mode
// other than MEHF_PUT_UNCHG.
int32_t mehfAsImportParseCheckHearderHmdPh3(_MxfImpModInfo *imp) {
  if (imp == nullptr || imp->data[0].param.mehf_mode != MEHF_PUT_UNCHG) return 0;
  if (umidInspectFileUmid(imp->result_hm.umid, kMaterialTypeFile, imp->umid_mode) != -3) return 0;
  (void)_metacErrWriteLog("MetaErr", static_cast<unsigned long>(-MEHF_HI_ERR_MPUMID), 0, 0, kApiUnit, __LINE__);
  return MEHF_HI_ERR_MPUMID;
}

// Returns 0 when the clip can be recorded, otherwise the code of the first rule that fails. The
// order of the tests therefore decides which code a clip with several problems gets.
int32_t mxfImpJudgeRecordable(const MxfImpModResult *hm, const MxfImpKept *kept, int32_t mehf_mode) {
  if (hm == nullptr || kept == nullptr) return MEHF_HI_ERR_OTHER;
  int32_t uid_type = 0;
  int32_t uid = 0;
  uint8_t name[8] = {};
  uint8_t version[8] = {};
  if (mxfCommonPlatGetProduct(&uid_type, &uid, name, version) != 0) {
    errLine(0, __LINE__);
    return MEHF_HI_ERR_OTHER;
  }
  const bool named = std::memcmp(name, kNameHyb, 8) == 0 || std::memcmp(name, kNameOpt, 8) == 0;
  // Class 2 gets the looser audio layout rule below. In MEHF_PUT_UNCHG mode every product is
  // judged as class 1.
  const int32_t product_class = named && mehf_mode != MEHF_PUT_UNCHG ? 2 : 1;
  const int32_t fps = hm->fps;
  const int32_t codec = hm->video_codec;
  const int32_t n = hm->audio_essence_descriptor_count;
  if (fps < 2 || fps > 12) return -40902;
  // The descriptor count comes from the file, so it is capped to the array size. A count of zero
  // or less skips the loop.
  const int32_t channels = n < MEHF_AUDIO_MAX ? n : MEHF_AUDIO_MAX;
  for (int32_t k = 0; k < channels; ++k) {
    const int32_t b = hm->audio_quantization_bits[k];
    // All channels must share one width. With widths 16, 16, 24 the loop stops at k = 2 with
    // -40907.
    if ((b != 16 && b != 24) || (k > 0 && b != hm->audio_quantization_bits[k - 1])) return -40907;
    // Bit k of the mask tells whether channel k's rate was kept, and a rate that was not kept is
    // not judged.
    if ((kept->sampling_rate_kept >> k & 1u) && hm->audio_sampling_rate[k] != 48000) return -40910;
    // Channels are compared in pairs 0-1, 2-3 and so on. With three channels, channel 2 has no
    // partner and is skipped.
    if (k % 2 == 0 && k + 1 < channels && (kept->channel_status_kept >> k & 1u) &&
        hm->audio_type[k] != hm->audio_type[k + 1])
      return -40911;
  }
  // Such a clip skips the codec, offset and layout rules, but the rate range and audio rules above
  // have already applied to it.
  if (hm->single_aes_clip == 2) return 0;
  if (!oneOf(codec, {3, 5, 6, 7, 8, 9, 10, 11, 13, 14, 16, 20, 21, 23, 24, 25, 27, 28, 29, 33, 68})) return -40903;
  if (!allowedRate(codec, fps)) return -40904;
  // The unsigned cast turns a negative offset into a huge number, so the single upper bound
  // refuses it as well.
  const uint64_t offset = static_cast<uint64_t>(hm->begin_offset_frame);
  if (offset > 16) return -40905;
  // Rate codes 5 and 6 need an even offset and duration: offset 3 gives -40905 and duration 101
  // gives -40906. Durations 0 and -1 are exempt from this test.
  if (fps == 5 || fps == 6) {
    if (offset % 2 != 0) return -40905;
    if (hm->duration != 0 && hm->duration != -1 && hm->duration % 2 != 0) return -40906;
  }
  // Channel 0 can stand for all channels because the loop above has required equal widths.
  const int32_t bits = hm->audio_quantization_bits[0];
  if (product_class == 2) {
    if (oneOf(codec, {6, 7, 8}) && (!(bits == 16 || bits == 24) || !(n == 4 || n == 8))) return -40909;
  } else {
    if (n != 2 && n != 4 && n != 8) return -40908;
    if (!classOneLayout(codec, n, bits)) return -40909;
  }
  if (std::memcmp(name, kNameMem, 8) == 0 && hm->anc_ditem_valid == 1 && mxfGetVCGrp(codec) >= 0 &&
      mxfGetVCGrp(codec) < 2)
    return -40912;
  return 0;
}

}  // extern "C"
