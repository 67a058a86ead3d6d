// Enumerations of the metadata model, their text tables and exact-match scanners.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t _MetaBool;  // predicates answer 2 for yes, 1 for no
enum { META_BOOL_UNKNOWN = 0, META_BOOL_FALSE = 1, META_BOOL_TRUE = 2 };

typedef int32_t _MetaFps;
enum {
  META_FPS_UNKNOWN = 0,
  META_FPS_NONE = 1,
  META_FPS_50_I = 2,
  META_FPS_59_94_I = 3,
  META_FPS_23_98_P = 4,
  META_FPS_50_P = 5,
  META_FPS_59_94_P = 6,
  META_FPS_25_P = 7,
  META_FPS_29_97_P = 8,
  META_FPS_24_P = 9,
  META_FPS_47_95_P = 10,
  META_FPS_48_P = 11,
  META_FPS_60_P = 12,
  META_FPS_VAR_REC = 13  // variable-rate recording: no text
};

typedef int32_t _MetaVideoCodec;  // the row of MetaVideoCodec2Str
enum {
  META_VC_UNKNOWN = 0,
  META_VC_NONE = 1,
  META_VC_DV25_411 = 2,
  META_VC_DV25D_411 = 3,
  META_VC_DV25_420 = 4,
  META_VC_DV25D_420 = 5,
  META_VC_QDT30 = 6,
  META_VC_QDT40 = 7,
  META_VC_QDT50 = 8,
  META_VC_MPEG2HD25CBR_1440_1080_MPH14L = 9,
  META_VC_MPEG2HD12_5_CBR_1440_540_MPH14L = 10,
  META_VC_MPEG2HD17_5_1440_1080_MPHL = 11,
  META_VC_MPEG2HD25_1440_1080_MPHL = 12,
  META_VC_MPEG2HD35_1440_1080_MPHL = 13,
  META_VC_MPEG2HD8_75_1440_540_MPHL = 14,
  META_VC_MPEG2HD12_5_1440_540_MPHL = 15,
  META_VC_MPEG2HD17_5_1440_540_MPHL = 16,
  META_VC_MPEG2HD35_1920_1080_422PHL = 17,
  META_VC_MPEG2HD50_1920_1080_422PHL = 18,
  META_VC_MPEG2HD25_1920_540_422PHL = 19,
  META_VC_MPEG2HD50_CBR_1920_1080_422PHL = 20,
  META_VC_MPEG2HD25_CBR_1920_540_422PHL = 21,
  META_VC_MPEG2HD50_1280_720_422PHL = 22,
  META_VC_MPEG2HD50_CBR_1280_720_422PHL = 23,
  META_VC_MPEG2HD35_1280_720_MPHL = 24,
  META_VC_MPEG2HD35_1920_1080_MPHL = 25,
  META_VC_MPEG2HD25_1280_720_MPHL = 26,
  META_VC_MPEG2HD25CBR_1280_720_MPHL = 27,
  META_VC_AVC50CBG_1440_1080_H10IPL4 = 28,
  META_VC_AVC100CBG_1920_1080_H422IPL41 = 29,
  META_VC_RV_PROXY = 30,
  META_VC_AVC100CBG_1920_1080_H422IPL42 = 33,
  META_VC_VX2RAWLITE_2048_1080 = 61,
  META_VC_VX2RAWLITE_4096_2160 = 62,
  META_VC_VX2RAWSQ_2048_1080 = 63,
  META_VC_VX2RAWSQ_4096_2160 = 64,
  META_VC_AVC100CBG_1280_720_H422IPL41 = 68,
  META_VC_MPEG2HD = 69,
  META_VC_AVC = 70,
  META_VC_RAW = 71  // no row
};

typedef int32_t _MetaAspectRatio;
enum {
  META_AR_UNKNOWN = 0,
  META_AR_NONE = 1,
  META_AR_4_3 = 2,
  META_AR_16_9 = 3,
  META_AR_MIXED = 4,
  META_AR_256_135 = 5,
  META_AR_512_389 = 6
};

typedef int32_t _MetaVideoPort;
typedef int32_t _MetaAngle;
typedef int32_t _MetaAudioCodec;
typedef int32_t _MetaAudioPort;
typedef int32_t _MetaCast;  // 0 "NONE" and 1 "UNKNOWN": the other way round than elsewhere
typedef int32_t _MetaAuSamplingRate;
typedef int32_t _MetaSubStreamCodec;

typedef int32_t _MetaRMetaKind;
enum {
  META_RMK_UNKNOWN = 0,
  META_RMK_NONE = 1,
  META_RMK_BASIC = 2,
  META_RMK_S436M_ANC512 = 3,   // ANC packet sizes 512 to 5632 in steps of 512
  META_RMK_S436M_ANC5632 = 13,
  META_RMK_CAMERA_META = 14,
  META_RMK_CAM_S436M_ANC2560 = 15,
  META_RMK_CAM_S436M_ANC5632 = 16
};

// Text tables indexed by value.
extern const char *const MetaBool2Str[3];
extern const char *const MetaFps2Str[13];
extern const char *const MetaVideoCodec2Str[71];
extern const int32_t MetaVideoCodec2StrLen[71];
extern const char *const MetaAspectRatio2Str[7];
extern const char *const MetaVideoPort2Str[12];
extern const char *const MetaAngle2Str[5];
extern const char *const MetaAudioCodec2Str[7];
extern const char *const MetaAudioPort2Str[12];
extern const char *const MetaCast2Str[14];
extern const char *const MetaAuSamplingRate2Str[4];
extern const char *const MetaRMetaKind2Str[17];
extern const char *const MetaCIRMetaKind2Str[17];
extern const char *const MetaSubStreamCodec2Str[3];

// Scanners: length and bytes compared exactly (case matters, no blanks skipped); the text need
// not be terminated; anything else scans as 0.
_MetaFps metaFpsScan(const char *text, uint32_t length);
// Rows 70 down to 2; "none" and the empty text scan as 0.
_MetaVideoCodec metaVideoCodecScan(const char *text, uint32_t length);
_MetaAspectRatio metaAspectRatioScan(const char *text, uint32_t length);
_MetaVideoPort metaVideoPortScan(const char *text, uint32_t length);
_MetaAngle metaAngleScan(const char *text, uint32_t length);
_MetaAudioCodec metaAudioCodecScan(const char *text, uint32_t length);
_MetaAudioPort metaAudioPortScan(const char *text, uint32_t length);
_MetaCast metaCastScan(const char *text, uint32_t length);
_MetaAuSamplingRate metaAuSamplingRateScan(const char *text, uint32_t length);
_MetaRMetaKind metaRMetaKindScan(const char *text, uint32_t length);
_MetaBool metaBoolScan(const char *text, uint32_t length);
_MetaSubStreamCodec metaSubStreamCodecScan(const char *text, uint32_t length);
_MetaBool metaIsAudioPortUnknown(const char *text, uint32_t length);  // 2 for exactly "UNKNOWN"

// Blank-separated lists of a terminated text: each value stored once, in order of first
// appearance (out needs one entry per known text at most); the count, or -1 at the first
// unknown token (values before it stay).
int32_t metaFpsListScan(const char *text, int32_t *out);
int32_t metaVideoCodecListScan(const char *text, int32_t *out);  // rows 1 to 70: "none" is 1
int32_t metaAudioCodecListScan(const char *text, int32_t *out);

// Texts of values; out-of-range (also negative) values give the fallback.
const char *metaGetFpsStr(_MetaFps fps);                     // "UNKNOWN" above 12
const char *metaGetVideoCodecStr(_MetaVideoCodec codec);     // "none" above 70
const char *metaGetAspectRatioStr(_MetaAspectRatio ratio);   // "UNKNOWN" above 6
const char *metaGetAudioCodecStr(_MetaAudioCodec codec);     // "UNKNOWN" above 6

int32_t metaIsValidAspectRatio(_MetaAspectRatio ratio);  // 1 for 2-6
_MetaBool metaIsZorvVideoCodec(_MetaVideoCodec codec);
// Picture size of the codecs 3 and 5-29 only: every later codec (30-70) is refused with -30002,
// as are 0-2 and 4, and the QDT codecs at rates other than 50i and 59.94i.
int32_t metaGetVHLine(_MetaVideoCodec codec, _MetaFps fps, uint16_t *width, uint16_t *lines);
// 1 SD, 2 720 lines, 3 540 or 1080 lines, 0 on error.
int32_t metaGetVideoResolution(_MetaVideoCodec codec, _MetaFps fps);
// 0 not applicable, 1 compatible with the reference, 2 mixed.
int32_t metaIsFpsMixed(_MetaFps fps, _MetaFps reference);
uint32_t metaCnvtAudioComponent(_MetaCast cast);  // channel bit mask
// 1 for C, 3 for E, 4 for P with four digits; 2 for an E name followed by "E01" or "e01"; else 0.
int32_t metaGetAliasNameType(const char *name);

#ifdef __cplusplus
}
#endif
