// Export module: the partitions of one interleaved file built from a clip's separately recorded
// headers, and the size calculation that sizes them in advance.
#pragma once

#include <stdint.h>

#include "mehf/mehf_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- size calculation ----

// A size request: the first nine fields also form the header and footer outputs of
// mxfCnvGetHFHmSizeParam (duration and align_size are read from the input only).
typedef struct _MxfHFSizeParam {
  int32_t nrt_size;
  int32_t gmeta_size;
  int32_t fps;
  int32_t video_codec;
  int32_t audio_count;
  int32_t rt_type;
  int32_t mxf_di_out;
  int32_t mxf_klv_out;
  int32_t mxf_partial_out;
  int64_t duration;
  uint32_t align_size;
} _MxfHFSizeParam;

#define MXF_SIZE_REFUSED (-30001)

// Every size is a byte count or MXF_SIZE_REFUSED (logged). A size that would not fit 32 bits is
// refused too.
int32_t mxfGetHdrSizeCalc(int32_t nrt_size, int32_t video_codec, int32_t audio_count, int32_t rt_type);
int32_t mxfGetFtrSizeCalc(int32_t nrt_size, int32_t video_codec, int32_t audio_count, int32_t rt_type);
int32_t mxfGetHdrDataSizeCalc(int32_t nrt_size, int32_t gmeta_size, int32_t video_codec, int32_t audio_count,
                              int32_t rt_type, int32_t mxf_di_out, int32_t mxf_klv_out);
int32_t mxfGetFtrDataSizeCalc(int32_t nrt_size, int32_t gmeta_size, int32_t video_codec, int32_t audio_count,
                              int32_t rt_type, int32_t mxf_di_out, int32_t mxf_klv_out, int32_t mehf_mode);
// Partition pack and header metadata of a file written open and closed later.
int32_t mxfGetPPHmetaSize(int32_t nrt_size, int32_t video_codec, int32_t audio_count, int32_t rt_type,
                          int64_t duration, int32_t mehf_mode, int32_t fps, uint32_t align_size);
int32_t mxfGetPPHMetaDataSize(int32_t nrt_size, int32_t gmeta_size, int32_t video_codec, int32_t audio_count,
                              int32_t rt_type, int32_t mxf_di_out, int32_t mxf_klv_out, int64_t duration,
                              int32_t mehf_mode, int32_t fps, uint32_t align_size);
// footer_kind 0: 0, 1: 512, 2 and 3: the closing and opening sizes; other kinds -1.
int32_t mxfGetFppHmSize(int32_t nrt_size, int32_t gmeta_size, int32_t video_codec, int32_t audio_count,
                        int32_t rt_type, int32_t mxf_di_out, int32_t unused, int32_t footer_kind,
                        uint32_t align_size);
// 512 for DV, D-10 and AVC intra (their index table part), else 0.
int32_t mxfGetIdxtblFixedSize(int32_t video_codec);

// Data-item kind, ANC size and general-metadata size of a request: 0 (data items with an ANC-sized
// kind), 1 (other cases), -1 for a null output.
int32_t mxfCnvOutDtItemGmetaByMenu(int32_t mxf_di_out, int32_t mxf_klv_out, int32_t rt_type, int32_t gmeta_size,
                                   int32_t *out_kind, int32_t *out_anc_size, int32_t *out_gmeta_size);
// Without data-item output an ANC kind clears the general-metadata size and the kind is
// normalised: 1 when the kind changed, else 0.
int32_t mxfCnvGenMetaSizeRt(int32_t mxf_di_out, int32_t *gmeta_size, int32_t *rt_type);
// Kind by frame rate for the file-copy modes: 1 converted, 0 unchanged, -1 null output, -2 kind 15
// without 50p/59.94p, -3 kind 16 with 50p/59.94p.
int32_t mxfCnvOutRtTypeByClip(int32_t rt_type, int32_t fps, int32_t mehf_mode, int32_t *out_kind);
// Splits one request into header and footer parameters (kind 0 = none): 0, -1, -2 or -3.
int32_t mxfCnvGetHFHmSizeParam(const _MxfHFSizeParam *in, int32_t mehf_mode, int32_t *header_kind,
                               _MxfHFSizeParam *header, int32_t *footer_kind, _MxfHFSizeParam *footer);

// Codec groups of the export.
enum { MXF_EXP_GRP_NONE = 0, MXF_EXP_GRP_DV = 1, MXF_EXP_GRP_QDT = 2, MXF_EXP_GRP_HD = 3, MXF_EXP_GRP_AVC = 4 };
int32_t mxfExpCodecGroup(int32_t video_codec);

// ---- export module ----

// The built-in header partition of a clip-wrapped AES3 sound file (one material and one file
// package with an AES3 descriptor), read as the first sound channel's header when the engine
// re-creates the header before an export. Built once; constant afterwards.
#define MXF_PRIMER_SOUND_HDR_SIZE 3673
const uint8_t *mxf_primer_sound_hdr(void);

// 1 initially, never changed by the library: values are taken through the source headers' reference
// trees; 0 searches the video header linearly for the set keys.
extern int32_t mxf_exp_sel_find_method;

int32_t mxfExportHeaderFooterInit(void);
int32_t mxfExportHeaderFooterFinish(void);
// Each returns 0 or a negative code, also stored in result_api. Every write stays inside the
// caller's area of the step.
int32_t mxfExportHeader(unsigned seq_id, _MxfExpModInfo *exp);
int32_t mxfExportBppIdx(unsigned seq_id, _MxfExpModInfo *exp);
int32_t mxfExportFooter(unsigned seq_id, _MxfExpModInfo *exp);
int32_t mxfExportBppIdxUnique(void *unused, _MxfExpModInfo *exp);

#ifdef __cplusplus
}
#endif
