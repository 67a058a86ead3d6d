// Creation facades of the header and footer engine: mode mapping, file-package UMID derivation,
// parameter conversion, the size queries and the engine's start-up.
#include <cstddef>
#include <cstring>

#include "mehf/mehf_api.h"
#include "mehf/mehf_debugmon.h"
#include "mehf/mxf_common.h"
#include "mehf/mxf_crt.h"
#include "mehf/mxf_exp.h"
#include "mehf/mxf_imp.h"
#include "mehf/umid_gen.h"
#include "metalib/meta_platform.h"

namespace {

// Fills the engine's creation parameters from the caller's block and runs header and footer
// creation on them. Header creation maps the mode, derives the file-package UMIDs into the block,
// converts the parameters, calls the engine and hands the general metadata area back. Footer
// creation derives no UMIDs: it passes on the fp_umid entries the block already holds. The
// parameters and the engine's results live inside the same block, and last_result keeps the
// outcome of the latest creation.
constexpr const char *kUnit = "mehf_cre_api";

void errLine(int line) { (void)_metacErrWriteLog("MetaErr", 0, 0, 0, kUnit, line); }

// 4, 5 and 6 create as 1, 1 and 3.
void mapMode(_MehfInfo *block) {
  // The mode is rewritten in the caller's block, so it stays mapped after the call. Mapping twice
  // changes nothing, since 1 and 3 are not mapped again.
  if (block->mehf_mode == MEHF_PUT_CHG_BRK || block->mehf_mode == MEHF_PUT_UNCHG_BRK)
    block->mehf_mode = MEHF_PUT_CHG;
  else if (block->mehf_mode == MEHF_PUT_CHG_TC_PRST_BRK)
    block->mehf_mode = MEHF_PUT_CHG_TC_PRST;
}

// A proxy request has no package mode of its own, so the mode saved with the header data stands
// in; without valid header data it counts as MEHF_NORMAL.
int32_t savedHeaderMode(const _MehfInfo *block) {
  return block->hdr_data_valid ? block->hdr_data.param.mehf_mode : MEHF_NORMAL;
}

// Zeroes the creation block behind tc_mode and copies the creation parameters from the block.
void mehfAsCreateHeaderFooterConvertParamData(_MehfInfo *block) {
  _MxfCrtModInfo *crt = &block->unimod.strmod.mxf_crt_mod;
  const size_t from = offsetof(_MxfCrtModInfo, param) + offsetof(_MxfCrtModParam, port);
  // Clears everything from param.port to the end of the engine block, so values left there by an
  // earlier creation cannot reach this one. The bytes in front survive, and gm_time, mehf_mode and
  // tc_mode among them are assigned next.
  std::memset(reinterpret_cast<uint8_t *>(crt) + from, 0, sizeof(_MxfCrtModInfo) - from);
  _MxfCrtModParam &p = crt->param;
  p.gm_time = block->gm_time;
  p.mehf_mode = block->mehf_mode;
  p.tc_mode = block->tc_mode;
  p.port = block->port;
  std::memcpy(p.umid, block->umid, sizeof p.umid);
  p.fps = block->fps;
  p.tc12m_count = block->tc12m_count;
  p.tc12m_start_tc = block->tc12m_start_tc;
  p.tc12m_duration = block->tc12m_duration;
  p.tc12m_df_flag = block->tc12m_df_flag;
  p.duration = block->duration;
  p.begin_offset_frame = block->begin_offset_frame;
  p.end_offset_frame = block->end_offset_frame;
  std::memcpy(p.creation_date, block->creation_date, sizeof p.creation_date);
  std::memcpy(p.modified_date, block->modified_date, sizeof p.modified_date);
  std::memcpy(p.video_umid, block->video_umid, sizeof p.video_umid);
  p.video_area = block->video_area;
  p.video_codec = block->video_codec;
  p.video_gop_type = block->video_gop_type;
  p.video_aspect_ratio = block->video_aspect_ratio;
  p.video_body_length = block->video_body_length;
  p.audio_count = block->audio_count;
  std::memcpy(p.audio_umid, block->audio_umid, sizeof p.audio_umid);
  std::memcpy(p.audio_area, block->audio_area, sizeof p.audio_area);
  std::memcpy(p.audio_codec, block->audio_codec, sizeof p.audio_codec);
  std::memcpy(p.audio_body_value_length, block->audio_body_value_length, sizeof p.audio_body_value_length);
  std::memcpy(p.proxy_umid, block->proxy_umid, sizeof p.proxy_umid);
  p.proxy_area = block->proxy_area;
  p.proxy_aspect_ratio = block->proxy_aspect_ratio;
  p.proxy_body_length = block->proxy_body_length;
  p.proxy_fps = block->proxy_fps;
  p.proxy_tc12m_count = block->proxy_tc12m_count;
  p.proxy_tc12m_start_tc = block->proxy_tc12m_start_tc;
  p.proxy_tc12m_duration = block->proxy_tc12m_duration;
  p.proxy_tc12m_df_flag = block->proxy_tc12m_df_flag;
  p.proxy_duration = block->proxy_duration;
  p.proxy_begin_offset_frame = block->proxy_begin_offset_frame;
  p.proxy_end_offset_frame = block->proxy_end_offset_frame;
  std::memcpy(p.proxy_creation_date, block->proxy_creation_date, sizeof p.proxy_creation_date);
  std::memcpy(p.proxy_modified_date, block->proxy_modified_date, sizeof p.proxy_modified_date);
  p.rt_type = block->rt_type;
  p.rt_area = block->rt_area;
  p.rt_body_length = block->rt_body_length;
  p.gmeta_region_area = block->gmeta_region_area;
  p.gmeta_nrt_klv_area = block->gmeta_nrt_klv_area;
  // Copies what the block holds now, so header creation has to store the derived UMIDs before it
  // converts.
  std::memcpy(p.fp_umid, block->fp_umid, sizeof p.fp_umid);
  std::memcpy(p.preface_instance_uid, block->preface_instance_uid, sizeof p.preface_instance_uid);
}

// The proxy is created alone: every other area and the kept metadata are dropped.
void keepProxyOnly(_MxfCrtModParam &p, int32_t saved_mode) {
  // Only the engine's parameters change; the block itself keeps MEHF_PUT_PROXY. A null address
  // marks an area as dropped, while its size stays as copied.
  p.mehf_mode = saved_mode;
  p.video_area.adrs = nullptr;
  for (_MetaArea &area : p.audio_area) area.adrs = nullptr;
  p.rt_area.adrs = nullptr;
  p.gmeta_region_area.adrs = nullptr;
  p.gmeta_nrt_klv_area.adrs = nullptr;
}

void setSizes(uint32_t flags, _MehfSizeInfo *out) {
  // Entries that no flag selects are left untouched, so the caller must preset them. A null output
  // is accepted, and the size queries still return 0.
  if (out == nullptr) return;
  const bool all = (flags & MEHF_SIZE_FLAG_ALL) != 0;
  for (int32_t n = 0; n < MEHF_AUDIO_MAX; ++n)
    if (all || (flags & MEHF_SIZE_FLAG_AUDIO_ALL) || (flags & MEHF_SIZE_FLAG_AUDIO(n)))
      out->area[MEHF_SIZE_AUDIO + n].size = MEHF_PARTITION_SIZE;
  if (all || (flags & MEHF_SIZE_FLAG_VIDEO)) out->area[MEHF_SIZE_VIDEO].size = MEHF_PARTITION_SIZE;
  if (all || (flags & MEHF_SIZE_FLAG_PROXY)) out->area[MEHF_SIZE_PROXY].size = MEHF_PARTITION_SIZE;
  if (all || (flags & MEHF_SIZE_FLAG_RT)) out->area[MEHF_SIZE_RT].size = MEHF_PARTITION_SIZE;
}

}  // namespace

extern "C" {

int32_t mehfAsCreateHeaderFooterInit(void) { return mxfCreateHeaderFooterInit(); }
int32_t mehfAsCreateHeaderFooterFinish(void) { return mxfCreateHeaderFooterFinish(); }

// Returns 0 whatever the four steps report.
int32_t mehfAsInit(void) {
  (void)mxfCommonInit();
  (void)mehfAsCreateHeaderFooterInit();
  (void)mehfAsImportHeaderFooterInit();
  (void)mehfAsExportHeaderFooterInit();
  return 0;
}

int32_t mehfAsFinish(void) {
  (void)mxfCommonFinish();
  (void)mxfCreateHeaderFooterFinish();
  (void)mxfImportHeaderFooterFinish();
  (void)mxfExportHeaderFooterFinish();
  return 0;
}

// A null block has no last_result to fill, so MEHF_HI_PAR is only returned; later outcomes are
// both stored and returned.
int32_t mehfAsCreateHeader(int32_t seq_id, _MehfInfo *block) {
  if (block == nullptr) {
    errLine(__LINE__);
    return MEHF_HI_PAR;
  }
  // Must come before the mode is compared: mode 5, for example, becomes 1 and then derives from
  // hp_fp_umid, not from hp_mp_umid as mode 2 does.
  mapMode(block);

  UmidCnvRequest request;
  std::memset(&request, 0, sizeof request);
  request.mehf_mode = block->mehf_mode == MEHF_PUT_PROXY ? savedHeaderMode(block) : block->mehf_mode;
  request.audio_count = block->audio_count;
  // Modes 1 and 3 derive from the header's file-package UMID, mode 2 from its material-package
  // UMID, both with new_umid. Other modes use the block's own umid and leave new_umid zero.
  if (request.mehf_mode == MEHF_PUT_CHG || request.mehf_mode == MEHF_PUT_CHG_TC_PRST) {
    std::memcpy(request.clip_umid, block->hp_fp_umid, sizeof request.clip_umid);
    std::memcpy(request.new_umid, block->new_umid, sizeof request.new_umid);
  } else if (request.mehf_mode == MEHF_PUT_UNCHG) {
    std::memcpy(request.clip_umid, block->hp_mp_umid, sizeof request.clip_umid);
    std::memcpy(request.new_umid, block->new_umid, sizeof request.new_umid);
  } else {
    std::memcpy(request.clip_umid, block->umid, sizeof request.clip_umid);
  }
  uint8_t derived[MEHF_FP_UMID_COUNT][MEHF_UMID_SIZE];
  std::memset(derived, 0, sizeof derived);
  // On failure nothing has been written to fp_umid yet, so the block keeps its earlier UMIDs.
  if (umidCnvClipToSingleFpUmid(&request, derived) != 0) {
    errLine(__LINE__);
    block->last_result = MEHF_HI_ERR_OTHER;
    return MEHF_HI_ERR_OTHER;
  }
  // The order changes here: derived holds picture, group, then sound, while fp_umid holds picture,
  // sound, and the group at 9. With two channels, derived[2] and [3] go to fp_umid[1] and [2], and
  // derived[1] goes to fp_umid[9]. Sound entries beyond audio_count keep their old bytes.
  std::memcpy(block->fp_umid[0], derived[0], MEHF_UMID_SIZE);
  for (int32_t n = 0; n < block->audio_count && n < MEHF_AUDIO_MAX; ++n)
    std::memcpy(block->fp_umid[1 + n], derived[2 + n], MEHF_UMID_SIZE);
  std::memcpy(block->fp_umid[9], derived[1], MEHF_UMID_SIZE);

  mehfAsCreateHeaderFooterConvertParamData(block);
  _MxfCrtModInfo *crt = &block->unimod.strmod.mxf_crt_mod;
  _MxfCrtModParam &p = crt->param;
  if (block->mehf_mode == MEHF_PUT_PROXY) {
    // Has to follow the conversion, which would otherwise copy the dropped areas and the block's
    // proxy durations and length back in.
    keepProxyOnly(p, savedHeaderMode(block));
    p.open_flag = 2;
    p.proxy_duration = -1;
    p.proxy_tc12m_duration = -1;
    p.proxy_body_length = 0;
    (void)umidCpyLiveStream(p.proxy_umid, block->proxy_umid);
  } else {
    p.open_flag = 1;
  }

  block->last_result = mxfCreateHeader(seq_id, crt, &block->unimod.strmod.mxf_imp_mod);
  // After a failure the block's gmeta_area and the saved debug copy still belong to an earlier
  // run.
  if (block->last_result != 0) return block->last_result;
  block->gmeta_area = crt->result.gmeta_area;
  (void)mxfCreateHeaderSaveDebInfo(crt);
  return block->last_result;
}

int32_t mehfAsCreateFooter(int32_t seq_id, _MehfInfo *block) {
  if (block == nullptr) {
    errLine(__LINE__);
    return MEHF_HI_PAR;
  }
  mapMode(block);
  mehfAsCreateHeaderFooterConvertParamData(block);
  _MxfCrtModInfo *crt = &block->unimod.strmod.mxf_crt_mod;
  // The proxy rule is the header's, but the durations and body length stay as the block gives
  // them, and open_flag is not set here.
  if (block->mehf_mode == MEHF_PUT_PROXY) keepProxyOnly(crt->param, savedHeaderMode(block));
  block->last_result = mxfCreateFooter(seq_id, crt, &block->unimod.strmod.mxf_imp_mod);
  if (block->last_result == 0) (void)mxfCreateFooterSaveDebInfo(crt);
  return block->last_result;
}

int32_t mehfAsGetHeaderSize(int32_t, int32_t flags, _MehfSizeInfo *out) {
  setSizes(static_cast<uint32_t>(flags), out);
  return 0;
}

int32_t mehfAsGetFooterSize(int32_t, int32_t flags, _MehfSizeInfo *out) {
  setSizes(static_cast<uint32_t>(flags), out);
  return 0;
}

}  // extern "C"
