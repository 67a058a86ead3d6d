// Export and size facades of the header and footer engine: parameter conversion, the mode-driven
// order of header, body-partition index and footer export, and the partition-size queries.
#include <cstring>

#include "mehf/mehf_api.h"
#include "mehf/mehf_debugmon.h"
#include "mehf/mxf_common.h"
#include "mehf/mxf_exp.h"
#include "mehf/umid_gen.h"
#include "metalib/meta_platform.h"

namespace {

constexpr const char *kUnit = "mehf_exp_api";

// The logger's own return value is dropped, so a failed log write never changes what the caller
// reports.
void errLine(int line, unsigned long value = 0) { (void)_metacErrWriteLog("MetaErr", value, 0, 0, kUnit, line); }

// Both parts must hold: an address with size 0 counts as no area, which is how callers switch a
// partition off.
bool hasArea(const _MetaArea &a) { return a.adrs != nullptr && a.size > 0; }

// Re-creates the header from the saved import record before an export that needs a fresh one.
// 0, or MEHF_HI_PAR when the creation fails.
int32_t recreateHeader(int32_t seq_id, _MehfInfo *block) {
  // Creation reads its mode and audio count from the block itself, so the caller's values are
  // parked here while both fields are overwritten below.
  block->saved_mode = block->mehf_mode;
  block->saved_audio_count = block->audio_count;
  // With a saved import record, the header is rebuilt in the record's own mode from its data;
  // without one, a plain MEHF_NORMAL creation is run. Both cases use an audio count of 0.
  if (block->hdr_data_valid != 0) {
    _MxfImpModInfo &imp = block->unimod.strmod.mxf_imp_mod;
    block->mehf_mode = block->hdr_data.param.mehf_mode;
    block->audio_count = 0;
    const MxfImpModData &saved = block->hdr_data;
    imp.data[0] = saved;
    imp.data_last_index = 0;
    imp.param = saved.param;
    imp.result_hp = saved.result_hp;
    imp.result_hm = saved.result_hm;
    // Copies bytes 4 to 35 of the stored identifier. When the record marks it as not valid, the
    // block keeps the value it already had.
    if (saved.kept.fp_package_uid.valid) std::memcpy(block->hp_fp_umid, saved.kept.fp_package_uid.item + 4, 32);
    if (saved.kept.mp_package_uid.valid) std::memcpy(block->hp_mp_umid, saved.kept.mp_package_uid.item + 4, 32);
  } else {
    block->mehf_mode = MEHF_NORMAL;
    block->audio_count = 0;
  }
  const int32_t r = mehfAsCreateHeader(seq_id, block);
  // Restored before the result is tested: a failed re-creation too leaves the caller's mode and
  // audio count as they were given.
  block->mehf_mode = block->saved_mode;
  block->audio_count = block->saved_audio_count;
  // Results at or above the warning limit pass as success. Below it, the detailed code goes only
  // to the log, and the caller sees the single code MEHF_HI_PAR.
  if (r < MEHF_HI_WARN_OTHER) {
    errLine(__LINE__, static_cast<unsigned long>(r));
    return MEHF_HI_PAR;
  }
  // Export only reads this header (its primer and reference tree), never writes it.
  block->audio_area[0].adrs = const_cast<uint8_t *>(mxf_primer_sound_hdr());
  // This must happen before the parameter conversion, which copies the whole audio_area array into
  // the export parameters.
  block->audio_area[0].size = MXF_PRIMER_SOUND_HDR_SIZE;
  return 0;
}

// Records the result before judging it, so the caller can return last_result in either case. Only
// severity 2 stops the sequence; a lesser result lets the next step run, and that step's result
// then replaces it.
int32_t stopOrGo(_MehfInfo *block, int32_t result) {
  block->last_result = result;
  return mxfCommonIsResultError(result) == 2 ? 1 : 0;
}

// Size of the header or footer part of a request; negative when refused.
int32_t headerSize(const _MxfHFSizeParam &h, int32_t gmeta, int32_t mode, const _MxfHFSizeParam &in) {
  // Duration and alignment come from the original request, everything else from the converted
  // header parameters. The first formula takes no metadata size or output flags, so it serves
  // requests without such metadata, and modes 16 and 22 whatever their metadata size.
  int32_t size;
  if (h.gmeta_size == 0 || mode == 16 || mode == 22)
    size = mxfGetPPHmetaSize(h.nrt_size, h.video_codec, h.audio_count, h.rt_type, in.duration, mode, h.fps,
                             in.align_size);
  else
    size = mxfGetPPHMetaDataSize(h.nrt_size, gmeta, h.video_codec, h.audio_count, h.rt_type, h.mxf_di_out,
                                 h.mxf_klv_out, in.duration, mode, h.fps, in.align_size);
  // A negative code must leave before the index table size is added, or the sum could turn a
  // refusal into a plausible size.
  if (size < 0) return size;
  return size + mxfGetIdxtblFixedSize(h.video_codec);
}

}  // namespace

extern "C" {

int32_t mehfAsExportHeaderFooterInit(void) { return mxfExportHeaderFooterInit(); }
int32_t mehfAsExportHeaderFooterFinish(void) { return mxfExportHeaderFooterFinish(); }

// Flattens the block into the export parameters. Callers must have finished with everything held
// in unimod, because it is wiped first; the saved import record survives since it lives in the
// block outside unimod.
int32_t mehfAsExportHeaderFooterConvertParamData(_MehfInfo *block) {
  if (block == nullptr) return 0;
  _MxfExpModInfo *exp = &block->unimod.mxf_exp_mod;
  // Clears results of earlier runs as well as parameters, so any field not assigned below is zero
  // when the export steps read it.
  std::memset(&block->unimod, 0, sizeof block->unimod);
  MxfExpModParam &p = exp->param;
  p.gm_time = block->gm_time;
  p.mehf_mode = block->mehf_mode;
  std::memcpy(p.umid, block->umid, sizeof p.umid);
  p.nrt_area = block->nrt_area;
  p.video_area = block->video_area;
  p.video_codec = block->video_codec;
  p.fps = block->fps;
  p.site_offset_frame = block->site_offset_frame;
  p.duration = block->duration;
  p.begin_offset_frame = block->begin_offset_frame;
  p.tc12m_start_tc = block->tc12m_start_tc;
  p.tc12m_duration = block->tc12m_duration;
  p.tc12m_df_flag = block->tc12m_df_flag;
  p.audio_count = block->audio_count;
  std::memcpy(p.audio_area, block->audio_area, sizeof p.audio_area);
  for (int i = 0; i < MEHF_AUDIO_MAX; ++i) p.audio_codec[i] = block->audio_codec[i];
  p.mxf_di_out = block->mxf_di_out;
  p.mxf_klv_out = block->mxf_klv_out;
  p.mxf_partial_out = block->mxf_partial_out;
  p.rt_type = block->rt_type;
  p.interleave_body_length = block->interleave_body_length;
  p.interleave_hd_area = block->interleave_hd_area;
  // Only the first channel's codec decides: 2 or 4 gives 16 bits, 3 or 5 gives 24, and any other
  // value leaves the cleared 0.
  switch (block->audio_codec[0]) {
    case 2: case 4: exp->work.first_audio_bits = 16; break;
    case 3: case 5: exp->work.first_audio_bits = 24; break;
    default: break;
  }
  const int32_t codec = block->video_codec;
  // Chooses which optional areas are passed on. Codec 6 gets the footer and UUID list areas but no
  // body-partition index area, codec 12 gets all three, and codec 30 gets none, so they stay zero.
  const bool dv_qdt_avc = codec == 3 || (codec >= 5 && codec <= 8) || codec == 28 || codec == 29 || codec == 33 ||
                          codec == 68;
  if (dv_qdt_avc || (codec >= 9 && codec <= 27)) {
    if (!dv_qdt_avc) p.interleave_bp_it_area = block->interleave_bp_it_area;
    p.interleave_ft_area = block->interleave_ft_area;
    p.uuid_list_area = block->uuid_list_area;
  }
  p.gmeta_size = block->gmeta_size;
  std::memcpy(p.preface_instance_uid, block->preface_instance_uid, 16);
  p.align_size = block->align_size;
  return 0;
}

// Exports the interleaved file's partitions into the block's interleave areas; the areas are
// rewritten in place with the bytes written. Mode 15 creates the proxy partitions instead.
int32_t mehfAsExportHeaderFooter(int32_t seq_id, _MehfInfo *block) {
  if (block == nullptr) {
    errLine(__LINE__);
    return MEHF_HI_PAR;
  }
  if (block->mehf_mode == MEHF_PUT_PROXY) {
    // Either area may be absent, and its partition is then skipped. The header's result area is
    // copied out before the footer creation reuses proxy_area, and a severity 2 header result ends
    // the call before the footer is tried.
    if (block->interleave_hd_area.adrs != nullptr) {
      block->proxy_area = block->interleave_hd_area;
      block->last_result = mehfAsCreateHeader(seq_id, block);
      if (mxfCommonIsResultError(block->last_result) == 2) return block->last_result;
      block->interleave_hd_area = block->unimod.strmod.mxf_crt_mod.result.proxy_area;
    }
    if (block->interleave_ft_area.adrs != nullptr) {
      block->proxy_area = block->interleave_ft_area;
      block->last_result = mehfAsCreateFooter(seq_id, block);
      if (mxfCommonIsResultError(block->last_result) < 2)
        block->interleave_ft_area = block->unimod.strmod.mxf_crt_mod.result.proxy_area;
    }
    return block->last_result;
  }
  bool recreate = false;
  // Copy modes are folded into their get counterparts in the block itself, so the new mode remains
  // there after the call. This precedes the re-creation, which saves and restores the mode it
  // finds.
  switch (block->mehf_mode) {
    case MEHF_COPY_HDR_FC_OPEN: block->mehf_mode = MEHF_GET_HDR_FC_OPEN; recreate = true; break;
    case MEHF_COPY_HDR_FC_END: block->mehf_mode = MEHF_GET_HDR_FC_END; break;
    case MEHF_COPY_FTR_FC_END: block->mehf_mode = MEHF_GET_FTR_FC_END; break;
    case MEHF_GET_HDR_FC_OPEN: case MEHF_GET_FTR_FC_OPEN: case MEHF_GET_HDRFTR_FC_OPEN: case MEHF_COPY_FTR_FC_OPEN:
      recreate = true;
      break;
    case MEHF_GET_HDRFTR_AREA:
      // A request for both areas needs a fresh header only if a header area was actually supplied.
      recreate = hasArea(block->interleave_hd_area);
      break;
    default:
      break;
  }
  // The re-created header is read from video_area; the built-in sound header stands in for the
  // first sound channel's.
  if (recreate && recreateHeader(seq_id, block) != 0) return MEHF_HI_PAR;

  (void)mehfAsExportHeaderFooterConvertParamData(block);
  _MxfExpModInfo *exp = &block->unimod.mxf_exp_mod;
  MxfExpModParam &p = exp->param;
  const int32_t m = block->mehf_mode;
  bool footer_only = false;
  // Reloads the real closing values from the block, undoing the open-ended ones that the header of
  // modes 12 and 13 was written with.
  auto footerParams = [&]() {
    p.duration = block->duration;
    p.tc12m_duration = block->tc12m_duration;
    p.gmeta_size = block->gmeta_size;
    std::memcpy(p.umid, block->umid, sizeof p.umid);
    p.rt_type = block->rt_type;
  };
  // These modes write the header as still open: duration and timecode duration are -1 and the
  // metadata size is 0. In mode 12, for example, the header carries -1 while the footer later gets
  // the block's true duration.
  if (m == 8 || m == 9 || m == 12 || m == 13) {
    p.duration = -1;
    p.tc12m_duration = -1;
    p.gmeta_size = 0;
    (void)umidCpyLiveStream(p.umid, block->umid);
  } else if (m == 10 || m == 11 || m == 19 || (m == 22 && hasArea(block->interleave_ft_area))) {
    // Sizes are zeroed in both the block and the parameters, so the caller sees nothing written
    // and the footer step sees no header or index area.
    block->interleave_hd_area.size = 0;
    block->interleave_bp_it_area.size = 0;
    p.interleave_hd_area.size = 0;
    p.interleave_bp_it_area.size = 0;
    if (m != 22) footerParams();
    footer_only = true;
  }
  if (!footer_only) {
    // The order is header, index, footer, all sharing exp. Each area is copied back as soon as its
    // step succeeds, so a later failure leaves the earlier sizes reported.
    if (stopOrGo(block, mxfExportHeader(static_cast<unsigned>(seq_id), exp))) return block->last_result;
    block->interleave_hd_area = exp->result.interleave_hd_area;
    if (stopOrGo(block, mxfExportBppIdx(static_cast<unsigned>(seq_id), exp))) return block->last_result;
    block->interleave_bp_it_area = exp->result.interleave_bp_it_area;
    // Of the modes tested, only 12 and 13 can arrive here, as 10, 11 and 19 took the footer-only
    // path.
    if ((m >= 10 && m <= 13) || m == 19) footerParams();
    // Modes 8 and 9 end without a footer, and size 0 tells the caller so.
    if (m == 8 || m == 9) {
      block->interleave_ft_area.size = 0;
      (void)mxfExportHeaderFooterSaveDebInfo(exp);
      return block->last_result;
    }
  }
  if (stopOrGo(block, mxfExportFooter(static_cast<unsigned>(seq_id), exp))) return block->last_result;
  block->interleave_ft_area = exp->result.interleave_ft_area;
  // The header area is read again after the footer step so that a change made there reaches the
  // caller. Modes 10, 11 and 19 keep the size 0 set earlier.
  if (m != 10 && m != 11 && m != 19) block->interleave_hd_area = exp->result.interleave_hd_area;
  (void)mxfExportHeaderFooterSaveDebInfo(exp);
  return block->last_result;
}

int32_t mehfAsGetHdrDataSizeCalc(int32_t nrt_size, int32_t gmeta_size, int32_t video_codec, int32_t audio_count,
                                 int32_t rt_type, int32_t mxf_di_out, int32_t mxf_klv_out) {
  return mxfGetHdrDataSizeCalc(nrt_size, gmeta_size, video_codec, audio_count, rt_type, mxf_di_out, mxf_klv_out);
}

int32_t mehfAsGetFtrDataSizeCalc(int32_t nrt_size, int32_t gmeta_size, int32_t video_codec, int32_t audio_count,
                                 int32_t rt_type, int32_t mxf_di_out, int32_t mxf_klv_out, int32_t mehf_mode) {
  return mxfGetFtrDataSizeCalc(nrt_size, gmeta_size, video_codec, audio_count, rt_type, mxf_di_out, mxf_klv_out,
                               mehf_mode);
}

// Fills out[1] with the header size and out[2] with the footer size; out[0] and out[3] come from
// the menu conversion. Returns 0, or -2 for bad parameters, -3 for a refused header size and -4
// for a refused footer size.
int32_t mehfAsGetHdrFppHmDiSize(const _MxfHFSizeParam *param, int32_t mode, int32_t out[4]) {
  if (out == nullptr) return -2;
  if (mode == MEHF_COPY_FTR_FC_END) mode = MEHF_GET_FTR_FC_END;
  else if (mode == MEHF_COPY_HDR_FC_END) mode = MEHF_GET_HDR_FC_END;
  else if (mode == MEHF_COPY_HDR_FC_OPEN) mode = MEHF_GET_HDR_FC_OPEN;
  // Marks three entries as invalid but leaves out[0] as it stands, so callers must test the return
  // code before using it.
  auto refuse = [out](int32_t code) {
    out[1] = out[2] = out[3] = -1;
    return code;
  };
  int32_t header_kind = 0;
  int32_t footer_kind = 0;
  _MxfHFSizeParam header;
  _MxfHFSizeParam footer;
  if (param == nullptr || mxfCnvGetHFHmSizeParam(param, mode, &header_kind, &header, &footer_kind, &footer) != 0)
    return refuse(-2);
  // Footer-only modes report a header size of 0, which is distinct from the -1 of a refusal.
  if (mode == 10 || mode == 11 || mode == 19) {
    out[1] = 0;
  } else {
    int32_t gmeta = 0;
    (void)mxfCnvOutDtItemGmetaByMenu(header.mxf_di_out, header.mxf_klv_out, header.rt_type, header.gmeta_size,
                                     &out[0], &out[3], &gmeta);
    const int32_t size = headerSize(header, gmeta, mode, *param);
    if (size < 0) return refuse(-3);
    out[1] = size;
  }
  if (mode == 8 || mode == 9) {
    out[2] = 0;
    return 0;
  }
  // When both parts are sized, this second conversion overwrites the header's out[0] and out[3],
  // so the footer's values are the ones returned.
  int32_t gmeta = 0;
  (void)mxfCnvOutDtItemGmetaByMenu(footer.mxf_di_out, footer.mxf_klv_out, footer.rt_type, footer.gmeta_size, &out[0],
                                   &out[3], &gmeta);
  int32_t size = mxfGetFppHmSize(footer.nrt_size, gmeta, footer.video_codec, footer.audio_count, footer.rt_type,
                                 footer.mxf_di_out, footer.mxf_klv_out, footer_kind, param->align_size);
  // Modes 10 to 13 and 19 count the index table with the footer. Mode 12 therefore includes it
  // twice, once in out[1] and once in out[2]. Negative codes are left untouched for the test
  // below.
  if (size >= 0 && ((mode >= 10 && mode <= 13) || mode == 19)) size += mxfGetIdxtblFixedSize(footer.video_codec);
  if (size < 0) return refuse(-4);
  out[2] = size;
  return 0;
}

}  // extern "C"
