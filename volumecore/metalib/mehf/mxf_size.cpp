// Size calculation of exported headers, footers and index table parts: base sizes per codec
// group, channel count and ANC, plus the NRT text KLV and 512-byte alignment with fill room.
#include <cstdint>
#include <cstring>

#include "mehf/mxf_common.h"
#include "mehf/mxf_exp.h"
#include "metalib/meta_platform.h"

namespace {

constexpr const char *kUnit = "mxf_exp_hdrftr";
// Sums are built in 64 bits and held against this bound by fit before they are narrowed to the
// int32_t that callers receive.
constexpr int64_t kMaxSize = INT32_MAX;

// The line is the caller's, so the log tells which refusal fired, and a, b and c carry the
// offending values. Callers pass int32_t parameters through uint32_t, so a negative one is logged
// without sign extension.
int32_t refuse(int line, int64_t a = 0, int64_t b = 0, int64_t c = 0) {
  (void)_metacErrWriteLog("MetaErr", static_cast<unsigned long>(a), static_cast<unsigned long>(b),
                          static_cast<unsigned long>(c), kUnit, line);
  return MXF_SIZE_REFUSED;
}

// A zero or negative size means no packet and adds nothing; 100 bytes of text count as 120.
int64_t nrtKlv(int64_t n) { return n > 0 ? n + 20 : 0; }

// Rounded up to 512 with room for a fill item, unless already aligned.
int64_t pad512(int64_t x) {
  if (x % 512 == 0) return x;
  // The 20 bytes for the fill item go in before rounding: 7647 becomes 7667 and then 7680, while
  // 1010 becomes 1030 and then 1536, because the 14 bytes left before 1024 could not hold the
  // item.
  return static_cast<int64_t>(mxfIsAlign512(static_cast<uint64_t>(x + 20)));
}

int32_t fit(int64_t size, int line) {
  if (size < 0 || size > kMaxSize) return refuse(line, static_cast<uint64_t>(size));
  return static_cast<int32_t>(size);
}

// Reduces a kind to 2 or 14: 15 and 16 become 14, 7 and 13 become 2. Applying it twice changes
// nothing more.
int32_t normaliseKind(int32_t kind) {
  if (kind == 15 || kind == 16) return 14;
  return (kind == 2 || kind == 14) ? kind : 2;
}

// Header (footer = false) or footer base size; -1 when refused.
int64_t baseSize(int32_t codec, int32_t audio_count, int32_t rt_type, bool footer) {
  const int32_t group = mxfExpCodecGroup(codec);
  const bool anc = mxfComIsRtAnc(rt_type) != 0;
  // For DV and QDT the footer is 512 bytes smaller than the header, as in 7647 against 7135. HD
  // and AVC have one size for both, so footer plays no part there.
  switch (group) {
    case MXF_EXP_GRP_DV:
      if (audio_count == 2) return footer ? 7135 : 7647;
      if (audio_count == 4) return footer ? 8905 : 9417;
      return -1;
    case MXF_EXP_GRP_QDT:
      // One size for QDT whatever the channel count, so audio_count is not checked.
      return footer ? 5395 : 5907;
    case MXF_EXP_GRP_HD: {
      // Kinds above 16 are refused here and for AVC only; DV and QDT do not look at rt_type.
      if (rt_type > 16) return -1;
      const int64_t extra = anc ? 800 : 0;
      // Each sound channel adds 885 bytes: 6920 for two, 8690 for four, 12230 for eight. Other
      // counts are refused.
      if (audio_count == 2) return 6920 + extra;
      if (audio_count == 4) return 8690 + extra;
      if (audio_count == 8) return 12230 + extra;
      return -1;
    }
    case MXF_EXP_GRP_AVC:
      if (rt_type > 16 || audio_count != 8) return -1;
      return anc ? 12975 : 12175;
    default:
      return -1;
  }
}

// The line comes from the public function, so the log separates header from footer refusals.
// Two-channel DV without text gives a header of 7680 (from 7647) and a footer of 7168 (from 7135).
int32_t sizeCalc(int32_t nrt_size, int32_t codec, int32_t audio_count, int32_t rt_type, bool footer, int line) {
  const int64_t base = baseSize(codec, audio_count, rt_type, footer);
  if (base < 0) return refuse(line, static_cast<uint32_t>(codec), static_cast<uint32_t>(audio_count),
                              static_cast<uint32_t>(rt_type));
  return fit(pad512(base + nrtKlv(nrt_size)), line);
}

int32_t roundedRate(int32_t fps) {
  static const int32_t kRates[] = {25, 30, 24, 50, 60, 25, 30, 24};  // _MetaFps 2 to 9
  // An fps value outside the table counts as 30, which also keeps the divisor in mxfGetPPHmetaSize
  // from being zero.
  return (fps >= 2 && fps <= 9) ? kRates[fps - 2] : 30;
}

// The same modes as the copy cases of mxfCnvGetHFHmSizeParam (8 to 13 and 19); the two have to
// change together.
bool fileCopyMode(int32_t mode) { return (mode >= 8 && mode <= 13) || mode == 19; }

}  // namespace

extern "C" {

int32_t mxfExpCodecGroup(int32_t codec) {
  if (codec == 3 || codec == 5) return MXF_EXP_GRP_DV;
  if (codec >= 6 && codec <= 8) return MXF_EXP_GRP_QDT;
  if (codec >= 9 && codec <= 27) return MXF_EXP_GRP_HD;
  if (codec == 28 || codec == 29 || codec == 33 || codec == 68) return MXF_EXP_GRP_AVC;
  // Codecs in the gaps, such as 4 or 30, have no group, and baseSize then refuses them.
  return MXF_EXP_GRP_NONE;
}

int32_t mxfGetHdrSizeCalc(int32_t nrt_size, int32_t video_codec, int32_t audio_count, int32_t rt_type) {
  return sizeCalc(nrt_size, video_codec, audio_count, rt_type, false, __LINE__);
}

int32_t mxfGetFtrSizeCalc(int32_t nrt_size, int32_t video_codec, int32_t audio_count, int32_t rt_type) {
  return sizeCalc(nrt_size, video_codec, audio_count, rt_type, true, __LINE__);
}

int32_t mxfGetHdrDataSizeCalc(int32_t nrt_size, int32_t gmeta_size, int32_t video_codec, int32_t audio_count,
                              int32_t rt_type, int32_t mxf_di_out, int32_t mxf_klv_out) {
  (void)mxfCnvGenMetaSizeRt(mxf_di_out, &gmeta_size, &rt_type);
  // The normalising call above works on this function's own copies. With mxf_di_out 0 it may have
  // cleared gmeta_size for an ANC kind, which leads to the fixed base sizes below.
  if (mxf_klv_out != 0 && gmeta_size != 0) {
    const int32_t group = mxfExpCodecGroup(video_codec);
    if (group == MXF_EXP_GRP_NONE) return refuse(__LINE__, static_cast<uint32_t>(video_codec));
    // With 5000 bytes of metadata and no text, HD gives 5512 and is padded to 5632; the other
    // groups give 6024 and are padded to 6144.
    const int64_t room = group == MXF_EXP_GRP_HD ? 512 : 1024;
    return fit(pad512(int64_t{gmeta_size} + room + nrtKlv(nrt_size)), __LINE__);
  }
  return mxfGetHdrSizeCalc(nrt_size, video_codec, audio_count, rt_type);
}

int32_t mxfGetFtrDataSizeCalc(int32_t nrt_size, int32_t gmeta_size, int32_t video_codec, int32_t audio_count,
                              int32_t rt_type, int32_t mxf_di_out, int32_t mxf_klv_out, int32_t mehf_mode) {
  // These modes answer before any parameter is looked at, so even an unknown codec gets 512.
  if (mehf_mode == 0 || mehf_mode == 7 || mehf_mode == 16 || mehf_mode == 22) return 512;
  (void)mxfCnvGenMetaSizeRt(mxf_di_out, &gmeta_size, &rt_type);
  // The room is 512 for each group, and neither codec nor channel count is checked on this path.
  if (mxf_klv_out != 0 && gmeta_size != 0) return fit(pad512(int64_t{gmeta_size} + 512 + nrtKlv(nrt_size)), __LINE__);
  return mxfGetFtrSizeCalc(nrt_size, video_codec, audio_count, rt_type);
}

int32_t mxfGetPPHmetaSize(int32_t nrt_size, int32_t video_codec, int32_t audio_count, int32_t rt_type,
                          int64_t duration, int32_t mehf_mode, int32_t fps, uint32_t align_size) {
  // Starts from the footer base, so DV and QDT count 512 bytes less than in mxfGetHdrSizeCalc.
  const int64_t base = baseSize(video_codec, audio_count, rt_type, true);
  if (base < 0) return refuse(__LINE__, static_cast<uint32_t>(video_codec), static_cast<uint32_t>(audio_count));
  const int64_t x = base + nrtKlv(nrt_size);
  if (mehf_mode != 16 && mehf_mode != 22) return fit(pad512(x), __LINE__);
  uint64_t grid = 65536;
  // Mode 16 keeps the 65536 grid and ignores align_size; mode 22 takes 65536 or 524288 and refuses
  // other values.
  if (mehf_mode == 22) {
    if (align_size == 524288)
      grid = 524288;
    else if (align_size != 65536)
      return refuse(__LINE__, align_size);
  }
  int64_t index = 0;
  // The index part is counted only up to 2097152 bytes of text; above that it stays 0.
  if (nrt_size <= 2097152) {
    const int64_t rate = roundedRate(fps);
    // A started second counts in full, and a zero or negative duration counts as none: 250 frames
    // at 25 are 10 seconds, 251 are 11.
    const int64_t seconds = duration > 0 ? duration / rate + (duration % rate != 0 ? 1 : 0) : 0;
    // Checked before the multiplication, so that a huge duration cannot overflow it.
    if (seconds > (kMaxSize - 3594) / 174) return refuse(__LINE__, static_cast<uint64_t>(duration));
    // Ten seconds give 1740 + 3594 = 5334 bytes.
    index = seconds * 174 + 3594;
  }
  const uint64_t y = static_cast<uint64_t>(x + 20 + 512 + index);
  const uint64_t rounded = grid == 65536 ? mxfIsAlign64k(y) : mxfIsAlign512k(y);
  // The result plus 512 lies on the grid. Four-channel HD without ANC or text, 250 frames at 25 in
  // mode 16: 8690 + 532 + 5334 = 14556, rounded to 65536, gives 65024.
  return fit(static_cast<int64_t>(rounded) - 512, __LINE__);
}

int32_t mxfGetPPHMetaDataSize(int32_t nrt_size, int32_t gmeta_size, int32_t video_codec, int32_t audio_count,
                              int32_t rt_type, int32_t mxf_di_out, int32_t mxf_klv_out, int64_t duration,
                              int32_t mehf_mode, int32_t fps, uint32_t align_size) {
  (void)mxf_klv_out;
  if (gmeta_size == 0 || (mxf_di_out == 0 && mxfComIsRtAnc(rt_type) != 0))
    return mxfGetPPHmetaSize(nrt_size, video_codec, audio_count, rt_type, duration, mehf_mode, fps, align_size);
  // These are exactly the codecs that mxfExpCodecGroup puts in a group. From here on duration,
  // mode, fps and align_size have no influence.
  const bool known = video_codec == 3 || (video_codec >= 5 && video_codec <= 29) || video_codec == 33 ||
                     video_codec == 68;
  if (!known) return refuse(__LINE__, static_cast<uint32_t>(video_codec));
  return fit(pad512(int64_t{gmeta_size} + 512 + nrtKlv(nrt_size)), __LINE__);
}

// Turns a footer kind, numbered as mxfCnvGetHFHmSizeParam sets it, into a size. Kind 2 can follow
// gmeta_size, kind 3 takes the computed base size, and an unknown kind gives -1 without a log
// line.
int32_t mxfGetFppHmSize(int32_t nrt_size, int32_t gmeta_size, int32_t video_codec, int32_t audio_count,
                        int32_t rt_type, int32_t mxf_di_out, int32_t unused, int32_t footer_kind,
                        uint32_t align_size) {
  (void)unused;
  switch (footer_kind) {
    case 0:
      return 0;
    case 1:
      return 512;
    case 2:
      return mxfGetPPHMetaDataSize(nrt_size, gmeta_size, video_codec, audio_count, rt_type, mxf_di_out, 0, 0,
                                   MEHF_GET_HDR_FC_END, META_FPS_NONE, align_size);
    case 3:
      return mxfGetPPHmetaSize(nrt_size, video_codec, audio_count, rt_type, 0, MEHF_GET_HDR_FC_OPEN, META_FPS_NONE,
                               align_size);
    default:
      return -1;
  }
}

int32_t mxfGetIdxtblFixedSize(int32_t video_codec) {
  const int32_t group = mxfExpCodecGroup(video_codec);
  return (group == MXF_EXP_GRP_DV || group == MXF_EXP_GRP_QDT || group == MXF_EXP_GRP_AVC) ? 512 : 0;
}

// Returns 0 when data items go out with a kind from 2 to 16, 1 in the other valid cases and -1
// without its two required outputs. out_anc_size may be null.
int32_t mxfCnvOutDtItemGmetaByMenu(int32_t mxf_di_out, int32_t mxf_klv_out, int32_t rt_type, int32_t gmeta_size,
                                   int32_t *out_kind, int32_t *out_anc_size, int32_t *out_gmeta_size) {
  if (out_kind == nullptr || out_gmeta_size == nullptr) return -1;
  int32_t anc_size = 0;
  int32_t result = 1;
  *out_gmeta_size = mxf_klv_out != 0 ? gmeta_size : 0;
  if (mxf_di_out != 0) {
    *out_kind = rt_type;
    if (rt_type >= 2 && rt_type <= 16) {
      anc_size = 512 * mxfComCntRtAnc512(rt_type);
      result = 0;
    }
  } else {
    if (mxfComIsRtAnc(rt_type) != 0) *out_gmeta_size = 0;
    *out_kind = normaliseKind(rt_type);
  }
  if (out_anc_size != nullptr) *out_anc_size = anc_size;
  return result;
}

int32_t mxfCnvGenMetaSizeRt(int32_t mxf_di_out, int32_t *gmeta_size, int32_t *rt_type) {
  if (mxf_di_out != 0 || gmeta_size == nullptr || rt_type == nullptr) return 0;
  // The ANC test needs the kind as given, so it comes before the rewrite. The result reports only
  // a changed kind, not a cleared gmeta_size.
  if (mxfComIsRtAnc(*rt_type) != 0) *gmeta_size = 0;
  const int32_t kind = normaliseKind(*rt_type);
  const int32_t changed = kind != *rt_type ? 1 : 0;
  *rt_type = kind;
  return changed;
}

// In the copy modes kind 15 goes only with 50p and 59.94p and kind 16 only with the other rates; a
// mismatch gives -2 or -3 and leaves out_kind alone. Other kinds are replaced by 7 or 13 with
// result 1.
int32_t mxfCnvOutRtTypeByClip(int32_t rt_type, int32_t fps, int32_t mehf_mode, int32_t *out_kind) {
  if (out_kind == nullptr) return -1;
  if (!fileCopyMode(mehf_mode)) {
    *out_kind = rt_type;
    return 0;
  }
  const bool progressive_hi = fps == META_FPS_50_P || fps == META_FPS_59_94_P;
  if (rt_type == 16 && progressive_hi) return -3;
  if (rt_type == 15 && !progressive_hi) return -2;
  if (rt_type == 15 || rt_type == 16) {
    *out_kind = rt_type;
    return 0;
  }
  *out_kind = progressive_hi ? 7 : 13;
  return 1;
}

int32_t mxfCnvGetHFHmSizeParam(const _MxfHFSizeParam *in, int32_t mehf_mode, int32_t *header_kind,
                               _MxfHFSizeParam *header, int32_t *footer_kind, _MxfHFSizeParam *footer) {
  if (in == nullptr || header_kind == nullptr || header == nullptr || footer_kind == nullptr || footer == nullptr)
    return -1;
  switch (in->video_codec) {
    case 0: case 1: case 2: case 4: case 30: case 69: case 70:
      return -1;
    default:
      break;
  }
  // Carries no sizes: gmeta_size and nrt_size stay 0 unless a case below sets them.
  _MxfHFSizeParam rest;
  std::memset(&rest, 0, sizeof rest);
  rest.fps = in->fps;
  rest.video_codec = in->video_codec;
  rest.audio_count = in->audio_count;
  rest.rt_type = in->rt_type;
  const int32_t group = mxfExpCodecGroup(in->video_codec);
  rest.mxf_di_out = (group == MXF_EXP_GRP_DV || group == MXF_EXP_GRP_QDT) ? 0 : in->mxf_di_out;
  rest.mxf_klv_out = in->mxf_klv_out;
  rest.mxf_partial_out = in->mxf_partial_out;

  // in is still read after this, so it must not be the same object as header or footer.
  std::memset(header, 0, sizeof *header);
  std::memset(footer, 0, sizeof *footer);
  *header_kind = 0;
  *footer_kind = 0;

  int32_t by_clip = in->rt_type;
  if (fileCopyMode(mehf_mode)) {
    const int32_t r = mxfCnvOutRtTypeByClip(in->rt_type, in->fps, mehf_mode, &by_clip);
    // Only negative results stop here; 1 merely says that the kind was replaced. On refusal both
    // kinds are already 0 and both outputs cleared.
    if (r < 0) return r;
  }
  _MxfHFSizeParam copy_kind = rest;  // sizes 0, kind by clip
  copy_kind.rt_type = by_clip;
  // Footer of a closing copy: the general metadata as in mode 0, but none with data items of a
  // non-ANC kind.
  _MxfHFSizeParam closing = copy_kind;
  closing.gmeta_size = in->mxf_partial_out != 0 ? 0 : in->gmeta_size;
  // Tests the kind as given, not by_clip, which may already be 7 or 13.
  if (rest.mxf_di_out != 0 && mxfComIsRtAnc(in->rt_type) == 0) closing.gmeta_size = 0;

  switch (mehf_mode) {
    case 0: case 7: case 16: case 22:
      *header_kind = 1;
      *header = rest;
      // In these modes the sizes go to the header alone; the footer is described by rest without
      // them.
      header->nrt_size = in->nrt_size;
      header->gmeta_size = in->mxf_partial_out != 0 ? 0 : in->gmeta_size;
      *footer_kind = 1;
      *footer = rest;
      break;
    case 8: case 9:
      *header_kind = 2;
      *header = copy_kind;
      break;
    case 12:
      *header_kind = 2;
      *header = copy_kind;
      *footer_kind = 3;
      *footer = copy_kind;
      break;
    case 13:
      *header_kind = 2;
      *header = copy_kind;
      *footer_kind = 2;
      *footer = closing;
      break;
    case 10:
      *footer_kind = 3;
      *footer = copy_kind;
      break;
    case 11: case 19:
      *footer_kind = 2;
      *footer = closing;
      break;
    // Other modes succeed with both kinds 0, meaning neither header nor footer.
    default:
      break;
  }
  return 0;
}

}  // extern "C"
