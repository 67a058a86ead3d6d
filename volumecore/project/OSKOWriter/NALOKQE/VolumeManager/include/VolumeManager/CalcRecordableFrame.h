// Recordable frames of a clip volume and the size of one annulus on the medium (in sectors of 2048
// bytes).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/EnumTypes.h>
#include <NALOKQE/KQEResult.h>

constexpr KQE_RESULT KQE_CRF_PARAM_ERROR = 0x87000024;
constexpr KQE_RESULT KQE_CRF_DISC_READ_ERROR = 0x87000025;

class CalcRecordableFrame {
public:
    struct CodecSpecificInfo {
        VideoCodecType video;
        FpsType fps;
        long long quantizationBits = 0;
        long long channels = 0;

        // The codec of an operating point 0 to 4; nothing (logged) for any other.
        static std::optional<CodecSpecificInfo> fromOperatingPointType(int operatingPoint);
        // The format a volume's free time is counted in when no format is asked for, the same
        // whatever the volume holds: 1920x1080 50i MPEG-2 4:2:2 at 50 Mbit/s with eight channels of
        // 24-bit sound, the largest recording the volume tools make.
        static CodecSpecificInfo recordingFormat();
    };

    struct CalculateDiscParameter {
        long long nonAlignedAnnulusSize = 0; // sectors
        long long marginAnnulusCount = 0;
        long long marginSize = 0; // sectors
    };

    struct MaxDur {
        long long volume = 0;
        long long clip = 0;
    };

    // A missing or unknown parameter; the medium cannot be read.
    struct ParamErrorException {};
    struct DiscReadError {};

    explicit CalcRecordableFrame(const std::wstring& kestoPath);
    // No volume: annulus sizes only.
    CalcRecordableFrame();

    // Frames of the volume's clips, each clip of 50p and 59.94p counted once, the others twice.
    virtual long long getWroteFrame() const;
    // Takes the codec parameters; without them status is -1 and nothing else changes.
    virtual KQE_RESULT setUpParameter(const CodecSpecificInfo* info, int& status);
    virtual ~CalcRecordableFrame();
    CalcRecordableFrame(const CalcRecordableFrame&) = delete;
    CalcRecordableFrame& operator=(const CalcRecordableFrame&) = delete;

    void setCodecInfo(const CodecSpecificInfo& info);

    static std::optional<MaxDur> getMaxRecordableFrame(const std::wstring& kestoPath, FpsType fps);
    static std::optional<long long> getFpaFromFps(FpsType fps);
    // Throws ParamErrorException for an unknown codec.
    static long long getAudioBitFromType(AudioCodecType type);

    // Throw ParamErrorException when a parameter is missing or unknown.
    long long getFpa() const;
    long long get1RTMetaSize() const;
    long long get1AudioSize() const;
    long long get1VideoSize() const;
    long long get1SubStreamSize() const { return 32; }
    static long long toSector(long long bytes) { return bytes / 2048; }
    long long getAudioBit() const { return m_audioBit; }
    long long getAudioChannel() const { return m_audioChannel; }
    long long getNonRubAlignedAnnulusSize() const;
    long long get1AnnulusSize() const;

    // The volume maximum for the rate for the maximum; a parameter error without a kesto path or rate.
    long long getMaxRecordableFrame() const;
    // max(0, volume maximum - wrote frames), the wrote frames halved unless the rate for the
    // maximum is 50p or 59.94p.
    long long getMaxRemainRecordableFrame() const;
    // Sectors still free for clips on the volume, less the disc margin; a disc read error when the
    // volume cannot be read. Kept in m_remainingSizeSector.
    long long getRemainingSize(ClipTableInfo::CLIP_TYPE clipType);
    // Frames of one clip that fit the remaining size.
    long long get1ClipAverage(ClipTableInfo::CLIP_TYPE clipType);
    // Seconds of a clip of the codec that the volume can still take: the smaller of what its
    // space and what the volume's duration limit allow. 0x87000024 or 0x87000025 on failure.
    KQE_RESULT getRecordableFrame(int& status, int& seconds, ClipTableInfo::CLIP_TYPE clipType,
                                  const CodecSpecificInfo* info);
    // The same as frames of the codec's rate, and as seconds.
    KQE_RESULT getRecordableFrameCount(long long& frames, int& seconds, ClipTableInfo::CLIP_TYPE clipType,
                                       const CodecSpecificInfo& info);
    // Copies the index's first clip (nothing for an empty index); false without index data.
    bool getFirstClipData(std::shared_ptr<Index::Clip>& clip);
    // The remaining size in sectors once read.
    std::optional<long long> getRemainingSizeSector() const
    {
        return m_remainingSizeRead ? std::optional<long long>(m_remainingSizeSector) : std::nullopt;
    }

    KQE_RESULT getCalculateDiscParameter(const CodecSpecificInfo* info, ClipTableInfo::CLIP_TYPE clipType, bool zorv,
                                         CalculateDiscParameter& out);
    KQE_RESULT getCalculateDiscParameter(ClipTableInfo::CLIP_TYPE clipType, bool zorv, CalculateDiscParameter& out);

protected:
    std::unique_ptr<ClipTableInfo> m_clipTable;
    std::wstring m_kestoPath;
    long long m_fpa = 0;
    FpsType m_fpsFroMaxRecordable;
    std::wstring m_lastClipId;
    VideoCodecType m_videoCodec;
    FpsType m_fps;
    long long m_audioBit = 0;
    long long m_audioChannel = 0;
    long long m_remainingSizeSector = 0;
    bool m_remainingSizeRead = false;

private:
    KQE_RESULT recordable(int& status, ClipTableInfo::CLIP_TYPE clipType, const CodecSpecificInfo* info, int* seconds,
                          long long* frames);
    KQE_RESULT discParameter(ClipTableInfo::CLIP_TYPE clipType, bool zorv, CalculateDiscParameter& out);
};

// The calculator of a planned recording: the frames already written are given by its creator, and
// codec information is required.
class CalcRecordableFrameNoIndex : public CalcRecordableFrame {
public:
    CalcRecordableFrameNoIndex(const std::wstring& kestoPath, long long wroteFrames)
        : CalcRecordableFrame(kestoPath), m_wroteFrame(wroteFrames)
    {
    }

    long long getWroteFrame() const override { return m_wroteFrame; }
    // 0x87000024 without codec information.
    KQE_RESULT setUpParameter(const CodecSpecificInfo* info, int& status) override;
    // The frame rate of the volume's duration limit.
    void setFpsForMaxRecordable(FpsType fps) { m_fpsFroMaxRecordable = fps; }

private:
    long long m_wroteFrame;
};
