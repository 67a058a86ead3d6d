// ConvertFunc: the writer's single table of conversions between its enumerations and the C metadata
// libraries' codes, and of the per-rate and per-codec constants of the recording layers.
#pragma once

#include <cstdint>

#include <metalib/meta_enum.h>

#include "NALOKQE/EnumTypes.h"

// Every operation is static, pure and thread-safe; an input outside a table gives the fallback
// value named beside it and nothing throws.
class ConvertFunc {
public:
    ConvertFunc() = default;
    ~ConvertFunc() = default;

    // Frame rate (fallback in brackets).
    static int Cnv_FpsType_1AnnuFrameNum(FpsType fps);                // frames in a 2 s annulus [-1]
    static _MetaFps Cnv_FpsType_MetaFps(FpsType fps);                 // [0]
    static FpsType Cnv_MetaFps_FpsType(_MetaFps fps);                 // [0]
    static Prox_FpsType Cnv_FpsType_ProxFpsType(FpsType fps);         // [3]
    static int Cnv_FpsType_DIFSeqNum(FpsType fps);                    // DV DIF sequences per frame [-1]
    static int Cnv_FpsType_FrameNum(FpsType fps);                     // frames per second [30]
    static int Cnv_FpsType_InterFrameNum(FpsType fps);                // time-code frames per second [30]
    static std::int64_t Cnv_FpsType_AlawEditUnitSize(FpsType fps);    // [-1]
    // 48 kHz samples in the first `frames` frames of a clip that starts a five-frame sequence [0].
    static std::uint64_t Cnv_FpsType_AudioSampleNum(FpsType fps, const unsigned long long& frames);

    // Video codec.
    static _MetaVideoCodec Cnv_VideoCodecType_MetaVideoCodec(VideoCodecType codec);  // [0]
    static VideoCodecType Cnv_MetaVideoCodec_VideoCodecType(_MetaVideoCodec codec);  // [0]
    static VideoType Cnv_VideoCodecType_VideoType(VideoCodecType codec);             // [-1]
    static bool Cnv_VideoCodecType_IsHD(VideoCodecType codec);                       // MPEG-2 HD only
    // The 16-byte key of every picture element of the codec's family; null for no family.
    static const unsigned char* Cnv_VideoCodecType_PictureKey(VideoCodecType codec);
    // 0 and the geometry, or -1 with both outputs untouched.
    static int Cnv_CodecFps_HeightWidth(VideoCodecType codec, Prox_FpsType family, unsigned& height,
                                        unsigned& width);
    static int Cnv_CodecFps_YUVSize(VideoCodecType codec, Prox_FpsType family);      // picture bytes [-1]
    static int Cnv_VideoCodecType_bps(VideoCodecType codec);                         // Mbit/s [50]
    // 1 standard definition, 2 720 lines, 3 1080 (or 540) lines, 0 unknown.
    static int Cnv_VideoResolution(VideoCodecType codec, FpsType fps);

    // Others.
    static int Cnv_FPSTYPE_ProxEditUnitSize(Prox_FpsType family);                            // [0]
    static _MetaAspectRatio Cnv_AspectRatioType_MetaAspectRatio(AspectRatioType ratio);      // [0]
    static _MetaAudioCodec Cnv_AudioCodecType_MetaAudioCodec(AudioCodecType codec);          // [0]
    static AudioCodecType Cnv_MetaAudioCodec_AudioCodecType(_MetaAudioCodec codec);          // [0]
    static _MetaRMetaKind Cnv_DravikRTMetaType_MetaRMetaKind(DravikRTMetaType kind);         // [2 "basic"]
};
