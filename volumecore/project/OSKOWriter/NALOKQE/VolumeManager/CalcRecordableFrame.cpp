/*
 * Works out how much longer a volume can be recorded, as the smaller of two limits: the free
 * sectors divided by the size of one annulus, and the frame limit of the rate less the frames
 * already in the clip table. The codec data taken in by setUpParameter feeds the size methods, so
 * it has to be set before any size or capacity is asked for. The inner methods throw
 * ParamErrorException or DiscReadError, and the methods returning KQE_RESULT turn these into
 * codes. getFirstClipData also notes the last clip's id, which getRemainingSize passes on when it
 * reads the free space.
 */
#include "VolumeManager/CalcRecordableFrame.h"

#include <algorithm>

#include <AnnulusFileIO/RVFSVolume.h>
#include <AnnulusFileIO/USBManager.h>
#include <NALOKQE/ConvertFunc.h>
#include <OSKOCOREAPI/xstring.h>

#include "../Common/CommonLog.h"

namespace {

// Limits in frames of the row's own rate. Interlaced rates count whole frames, not fields: FPS_50I
// has 6 x 3600 x 25 = 540000 a clip, half of FPS_50P.
struct MaxFramesRow {
    std::int32_t fps;
    long long clip;
    long long volume;
};

// Six hours a clip, twelve a volume, counted at the nominal rate.
constexpr MaxFramesRow fps_max_frames[] = {
    {FpsType::FPS_5994P, 1296000, 2592000}, {FpsType::FPS_50P, 1080000, 2160000},
    {FpsType::FPS_5994I, 648000, 1296000},  {FpsType::FPS_2997P, 648000, 1296000},
    {FpsType::FPS_50I, 540000, 1080000},    {FpsType::FPS_25P, 540000, 1080000},
    {FpsType::FPS_2398P, 518400, 1036800},  {FpsType::FPS_24P, 518400, 1036800},
};

// Must differ from every real rate value, or a row meant for that one rate would match them all.
constexpr std::int32_t ANY_FPS = -1;
// The kind tells get1VideoSize how to read a row's value: as the bytes of one frame, multiplied up
// by the frames of an annulus, or as a bit rate from which the whole annulus is worked out at
// once.
constexpr int KIND_BYTES_PER_FRAME = 1;
constexpr int KIND_BIT_RATE = 2;

struct VideoSizeRow {
    std::int32_t codec;
    std::int32_t fps; // ANY_FPS: the row serves every rate
    long long value;
    int kind;
};

// Codec and rate are the plain numbers of VideoCodecType and FpsType. A codec sized per frame
// needs a row for each rate it is used at; a pair without a row makes get1VideoSize throw.
constexpr VideoSizeRow kVideoSizes[] = {
    {5, 1, 251904, KIND_BYTES_PER_FRAME},   {4, 1, 200704, KIND_BYTES_PER_FRAME},
    {3, 1, 151552, KIND_BYTES_PER_FRAME},   {1, 1, 129024, KIND_BYTES_PER_FRAME},
    {2, 1, 129024, KIND_BYTES_PER_FRAME},   {5, 2, 208896, KIND_BYTES_PER_FRAME},
    {4, 2, 167936, KIND_BYTES_PER_FRAME},   {3, 2, 126976, KIND_BYTES_PER_FRAME},
    {1, 2, 108544, KIND_BYTES_PER_FRAME},   {2, 2, 108544, KIND_BYTES_PER_FRAME},
    {26, 1, 569344, KIND_BYTES_PER_FRAME},  {26, 6, 569344, KIND_BYTES_PER_FRAME},
    {26, 2, 473088, KIND_BYTES_PER_FRAME},  {26, 7, 473088, KIND_BYTES_PER_FRAME},
    {26, 3, 473088, KIND_BYTES_PER_FRAME},  {26, 8, 473088, KIND_BYTES_PER_FRAME},
    {10, ANY_FPS, 35000000, KIND_BIT_RATE}, {6, ANY_FPS, 25000000, KIND_BIT_RATE},
    {9, ANY_FPS, 25000000, KIND_BIT_RATE},  {8, ANY_FPS, 17500000, KIND_BIT_RATE},
    {13, ANY_FPS, 17500000, KIND_BIT_RATE}, {7, ANY_FPS, 12500000, KIND_BIT_RATE},
    {12, ANY_FPS, 12500000, KIND_BIT_RATE}, {11, ANY_FPS, 8750000, KIND_BIT_RATE},
    {15, ANY_FPS, 50000000, KIND_BIT_RATE}, {17, ANY_FPS, 50000000, KIND_BIT_RATE},
    {16, ANY_FPS, 25000000, KIND_BIT_RATE}, {18, ANY_FPS, 25000000, KIND_BIT_RATE},
    {19, ANY_FPS, 50000000, KIND_BIT_RATE}, {20, ANY_FPS, 50000000, KIND_BIT_RATE},
    {21, ANY_FPS, 35000000, KIND_BIT_RATE}, {24, ANY_FPS, 25000000, KIND_BIT_RATE},
};

// The first matching row wins, so an ANY_FPS row would hide later rows of the same codec. The
// result is null for an unknown pair and has to be checked.
const VideoSizeRow* findVideoSize(std::int32_t codec, std::int32_t fps)
{
    for (const VideoSizeRow& row : kVideoSizes)
        if (row.codec == codec && (row.fps == ANY_FPS || row.fps == fps))
            return &row;
    return nullptr;
}

bool isProgressiveHighRate(std::int32_t fps) { return fps == FpsType::FPS_50P || fps == FpsType::FPS_5994P; }

} // namespace

CalcRecordableFrame::CalcRecordableFrame(const std::wstring& kestoPath)
    : m_clipTable(std::make_unique<ClipTableInfo>(kestoPath.c_str())), m_kestoPath(kestoPath)
{
}

// Leaves the clip table null and the path empty: the size methods work once codec data is set, but
// getWroteFrame, getMaxRecordableFrame and getRemainingSize throw.
CalcRecordableFrame::CalcRecordableFrame() = default;

CalcRecordableFrame::~CalcRecordableFrame() = default;

// Sums the clips in a common unit, the frames of the high progressive rates, so that clips of
// different rates can be added. Callers working at another rate must halve the sum, as
// getMaxRemainRecordableFrame does.
long long CalcRecordableFrame::getWroteFrame() const
{
    if (!m_clipTable) {
        KQE_LOG_INFO(L"no clip table");
        throw ParamErrorException();
    }
    long long frames = 0;
    // A table without index data counts as nothing recorded and gives 0, whereas a missing table
    // is an error.
    if (Index::IndexData* data = m_clipTable->getIndexData()) {
        for (const Index::Clip& clip : data->clipTable.clip) {
            const long long dur = static_cast<long long>(clip.dur);
            // A clip of 1000 frames at FPS_25P adds 2000, one of 1000 frames at FPS_50P adds 1000.
            frames += isProgressiveHighRate(clip.fps) ? dur : dur * 2;
        }
    }
    KQE_LOG_DEBUG(L"wrote frame(frame)=%lld", frames);
    return frames;
}

void CalcRecordableFrame::setCodecInfo(const CodecSpecificInfo& info)
{
    m_videoCodec = info.video;
    m_fps = info.fps;
    m_audioBit = info.quantizationBits;
    m_audioChannel = info.channels;
    // Only the first codec data sets the rate for the maximum; later calls change m_fps alone. The
    // two rates can therefore differ, which is why recordable converts between them.
    if (m_fpsFroMaxRecordable == FpsType::NONE)
        m_fpsFroMaxRecordable = info.fps;
}

// Null codec data is no error here: the result is 0 and status -1, so a caller has to look at
// both. On a parameter error status is left as it was, while the fields already taken from info
// stay set.
KQE_RESULT CalcRecordableFrame::setUpParameter(const CodecSpecificInfo* info, int& status)
{
    if (info == nullptr) {
        status = -1;
        return 0;
    }
    try {
        setCodecInfo(*info);
        // Has to follow setCodecInfo, since getFpa reads the m_fps set there; it throws for an
        // unknown rate.
        m_fpa = getFpa();
    } catch (const ParamErrorException&) {
        return KQE_CRF_PARAM_ERROR;
    }
    status = 0;
    return 0;
}

// The path has no influence on the limits, which depend on the rate alone; a rate without a row
// gives no value.
std::optional<CalcRecordableFrame::MaxDur> CalcRecordableFrame::getMaxRecordableFrame(const std::wstring& /*kestoPath*/,
                                                                                      FpsType fps)
{
    for (const MaxFramesRow& row : fps_max_frames) {
        if (row.fps == fps) {
            KQE_LOG_DEBUG(L"MaxRecordableFrame: volume=%lld,1clip=%lld", row.volume, row.clip);
            return MaxDur{row.volume, row.clip};
        }
    }
    return std::nullopt;
}

std::optional<long long> CalcRecordableFrame::getFpaFromFps(FpsType fps)
{
    // A count of 0 or less from the conversion is treated as an unknown rate, so callers can
    // multiply by a positive number.
    const int fpa = ConvertFunc::Cnv_FpsType_1AnnuFrameNum(fps);
    if (fpa <= 0)
        return std::nullopt;
    return fpa;
}

long long CalcRecordableFrame::getAudioBitFromType(AudioCodecType type)
{
    switch (type) {
    case AudioCodecType::LPCM16:
    case AudioCodecType::NonLPCM16:
        return 16;
    case AudioCodecType::LPCM24:
    case AudioCodecType::NonLPCM24:
        return 24;
    default:
        KQE_LOG_INFO(L"unknown AudioCodecType=%d", static_cast<int>(type));
        throw ParamErrorException();
    }
}

long long CalcRecordableFrame::getFpa() const
{
    const std::optional<long long> fpa = getFpaFromFps(m_fps);
    if (!fpa) {
        KQE_LOG_INFO(L"unknown FpsType=%d", static_cast<int>(m_fps));
        throw ParamErrorException();
    }
    return *fpa;
}

long long CalcRecordableFrame::get1RTMetaSize() const
{
    // Half the bytes per frame at twice the frame rate gives the same amount per second: 50 x 3072
    // = 25 x 6144 = 153600.
    const long long perFrame = isProgressiveHighRate(m_fps) ? 3072 : 6144;
    return toSector(perFrame * getFpa());
}

long long CalcRecordableFrame::get1AudioSize() const
{
    getFpa(); // the rate must be known
    // Eight channels of 24 bits give 8 x 24 x 12000 = 2304000 before the conversion to sectors.
    return toSector(m_audioChannel * m_audioBit * 12000);
}

long long CalcRecordableFrame::get1VideoSize() const
{
    const VideoSizeRow* row = findVideoSize(m_videoCodec, m_fps);
    if (row == nullptr) {
        KQE_LOG_INFO(L"unknown VideocodecType or FpsType. VideocodecType=%d, FpsType=%d",
                     static_cast<int>(m_videoCodec), static_cast<int>(m_fps));
        throw ParamErrorException();
    }
    const long long fpa = getFpa();
    // Each frame is converted to sectors on its own before multiplying, so the result need not
    // equal a conversion of the sum.
    if (row->kind == KIND_BYTES_PER_FRAME)
        return toSector(row->value) * fpa;
    // Here the whole annulus is converted once. A rate of 50000000 with 50 frames an annulus gives
    // 50 x 2067 + 12500000 = 12603350.
    return toSector(fpa * 2067 + row->value / 4);
}

long long CalcRecordableFrame::getNonRubAlignedAnnulusSize() const
{
    return get1RTMetaSize() + get1AudioSize() + get1VideoSize() + 32;
}

// Counts 256 sectors more than getNonRubAlignedAnnulusSize; the margin and capacity calculations
// below use the smaller figure.
long long CalcRecordableFrame::get1AnnulusSize() const
{
    return get1RTMetaSize() + get1AudioSize() + get1VideoSize() + 288;
}

// The margin is a number of annuli from the defaults for the clip type, times the annulus size of
// the current codec. When an exception is caught, `out` may be partly filled.
KQE_RESULT CalcRecordableFrame::discParameter(ClipTableInfo::CLIP_TYPE clipType, bool zorv, CalculateDiscParameter& out)
{
    try {
        AnnulusFileIO::USBManager::USBParam param;
        AnnulusFileIO::USBManager::getDefaultParam(param, AnnulusFileIO::USBManager::MODE_CLIP, clipType, zorv);
        out.nonAlignedAnnulusSize = getNonRubAlignedAnnulusSize();
        out.marginAnnulusCount = param.annulusCount;
        out.marginSize = out.nonAlignedAnnulusSize * out.marginAnnulusCount;
    } catch (const ParamErrorException&) {
        return KQE_CRF_PARAM_ERROR;
    } catch (const DiscReadError&) {
        return KQE_CRF_DISC_READ_ERROR;
    }
    return 0;
}

KQE_RESULT CalcRecordableFrame::getCalculateDiscParameter(const CodecSpecificInfo* info,
                                                          ClipTableInfo::CLIP_TYPE clipType, bool zorv,
                                                          CalculateDiscParameter& out)
{
    int status = 0;
    // Null info only sets the local status, which is not looked at: the calculation then goes on
    // with the codec data of an earlier call.
    if (const KQE_RESULT result = setUpParameter(info, status))
        return result;
    return discParameter(clipType, zorv, out);
}

KQE_RESULT CalcRecordableFrame::getCalculateDiscParameter(ClipTableInfo::CLIP_TYPE clipType, bool zorv,
                                                          CalculateDiscParameter& out)
{
    return discParameter(clipType, zorv, out);
}

long long CalcRecordableFrame::getMaxRecordableFrame() const
{
    if (m_kestoPath.empty()) {
        KQE_LOG_INFO(L"m_kestoPath is null");
        throw ParamErrorException();
    }
    if (m_fpsFroMaxRecordable == FpsType::NONE) {
        KQE_LOG_INFO(L"m_fpsFroMaxRecordable is FPS_UNKNOWN !!");
        throw ParamErrorException();
    }
    const std::optional<MaxDur> max = getMaxRecordableFrame(m_kestoPath, m_fpsFroMaxRecordable);
    if (!max)
        throw ParamErrorException();
    // Only the volume's limit is used; the limit for one clip is not applied.
    return max->volume;
}

long long CalcRecordableFrame::getMaxRemainRecordableFrame() const
{
    const long long volumeMaxFrame = getMaxRecordableFrame();
    long long wroteFrame = getWroteFrame();
    // The written frames come in high-rate units, the limit in frames of its own rate. At FPS_25P
    // a clip of 1000 frames is counted as 2000 and halved back to 1000, which leaves 1080000 -
    // 1000 = 1079000.
    if (!isProgressiveHighRate(m_fpsFroMaxRecordable))
        wroteFrame /= 2;
    // A volume already over the limit gives 0, not a negative remainder.
    const long long remain = std::max(0LL, volumeMaxFrame - wroteFrame);
    KQE_LOG_DEBUG(L"max remain recordable frame(frame)=%lld, volumeMaxFrame=%lld, wroteFrame=%lld", remain,
                  volumeMaxFrame, wroteFrame);
    return remain;
}

// Reads the free space from the volume anew on each call and returns it in sectors. The codec data
// must be set before, as the margin depends on the annulus size.
long long CalcRecordableFrame::getRemainingSize(ClipTableInfo::CLIP_TYPE clipType)
{
    using AnnulusFileIO::USBManager;
    if (m_kestoPath.empty()) {
        KQE_LOG_INFO(L"m_kestoPath is null");
        throw ParamErrorException();
    }
    std::string kesto;
    try {
        kesto = xercesc_x::w2c(m_kestoPath.c_str());
    } catch (...) {
        KQE_LOG_INFO(L"kesto path is no UTF-8 text");
        throw DiscReadError();
    }
    auto volume = std::make_shared<AnnulusFileIO::RVFSVolume>();
    if (!volume->openVolume(kesto.c_str())) {
        KQE_LOG_INFO(L"openVolume error");
        throw DiscReadError();
    }
    const std::shared_ptr<USBManager> manager = USBManager::factory(volume, USBManager::MODE_CLIP);
    USBManager::USBParam param;
    USBManager::getDefaultParam(param, USBManager::MODE_CLIP, clipType, false);
    // Replaces the default margin with one sized for the current codec, and has to be in place
    // before readUSB gets the parameters.
    param.discMargin = getNonRubAlignedAnnulusSize() * param.annulusCount;
    std::string lastClipId;
    try {
        lastClipId = xercesc_x::w2c(m_lastClipId.c_str());
    } catch (...) {
        throw DiscReadError();
    }
    // The folder name is appended directly, so m_kestoPath has to end in a slash. The last clip id
    // is the one noted by getFirstClipData.
    if (const KQE_RESULT result = manager->readUSB(param, kesto + "CLPR/", lastClipId)) {
        KQE_LOG_INFO(L"readUSB error result=0x%08X", result);
        throw DiscReadError();
    }
    long long remaining = manager->getRemainingSize();
    // The rewritable medium's manager sets no limit of its own: the free areas it read, less the
    // disc margin, are what a clip can still take (the recording's manager holds to the same).
    if (auto* rewritable = dynamic_cast<AnnulusFileIO::USBManagerRE*>(manager.get()))
        remaining = std::min(remaining, rewritable->getFreeBlocksOverMargin());
    // Reached only when every step above succeeded, so a throw leaves the previous size and its
    // flag as they were.
    m_remainingSizeSector = remaining;
    m_remainingSizeRead = true;
    KQE_LOG_DEBUG(L"remaining size(sector)=%lld", remaining);
    return remaining;
}

long long CalcRecordableFrame::get1ClipAverage(ClipTableInfo::CLIP_TYPE clipType)
{
    // A clip takes its annuli as they are written, without a recording unit of alignment per file,
    // and the headers and footers of its files once.
    const long long annulus = getNonRubAlignedAnnulusSize();
    // The size is a divisor below, so zero must not get through.
    if (annulus <= 0)
        throw ParamErrorException();
    const long long room =
        getRemainingSize(clipType) - AnnulusFileIO::USBManager::getHeaderFooterBlocks(m_audioChannel);
    // Dividing first drops a partly fitting annulus: a room of 10500 with annuli of 1000 and 50
    // frames each gives 10 x 50 = 500 frames. When the headers and footers need more than what
    // remains, the result is 0.
    const long long frames = std::max(0LL, room) / annulus * getFpa();
    KQE_LOG_DEBUG(L"1 clip average size(frame) =%lld", frames);
    return frames;
}

// Shared by both public forms; seconds and frames may each be null when not wanted.
KQE_RESULT CalcRecordableFrame::recordable(int& status, ClipTableInfo::CLIP_TYPE clipType,
                                           const CodecSpecificInfo* info, int* seconds, long long* frames)
{
    try {
        if (info != nullptr && m_fpsFroMaxRecordable == FpsType::NONE)
            m_fpsFroMaxRecordable = info->fps;
        if (const KQE_RESULT result = setUpParameter(info, status))
            return result;
        // No codec data: the call succeeds, but seconds and frames are not written, so the caller
        // must check status before using them.
        if (status < 0)
            return 0;
        const int codecRate = ConvertFunc::Cnv_FpsType_FrameNum(m_fps);
        const int maxRate = ConvertFunc::Cnv_FpsType_FrameNum(m_fpsFroMaxRecordable);
        // Both rates are divisors below.
        if (codecRate <= 0 || maxRate <= 0)
            throw ParamErrorException();
        const long long average = get1ClipAverage(clipType);
        const long long remain = getMaxRemainRecordableFrame();
        // The two counts are in frames of different rates, so they are compared in seconds. An
        // average of 5000 at 25 gives 200 s and a remainder of 9000 at 50 gives 180 s, so the
        // result is 180.
        const long long byAverage = average / codecRate;
        const long long byRemain = remain / maxRate;
        const long long recordableSec = std::min(byAverage, byRemain);
        KQE_LOG_DEBUG(L"min(recordableSecClipAverage=%u, recordableSecMaxRemainRecordable=%u) = recordableSec=%u",
                      static_cast<unsigned>(byAverage), static_cast<unsigned>(byRemain),
                      static_cast<unsigned>(recordableSec));
        // The cap keeps the narrowing to int from overflowing. The frame count below is not cut to
        // whole seconds: with the numbers above it is min(5000, 9000 x 25 / 50) = 4500.
        if (seconds != nullptr)
            *seconds = static_cast<int>(std::min<long long>(recordableSec, 0x7FFFFFFF));
        // In frames of the codec's rate: the remaining frames of the limit are counted at the rate
        // for the maximum.
        if (frames != nullptr)
            *frames = std::min(average, remain * codecRate / maxRate);
    } catch (const ParamErrorException&) {
        return KQE_CRF_PARAM_ERROR;
    } catch (const DiscReadError&) {
        return KQE_CRF_DISC_READ_ERROR;
    }
    return 0;
}

KQE_RESULT CalcRecordableFrame::getRecordableFrame(int& status, int& seconds, ClipTableInfo::CLIP_TYPE clipType,
                                                   const CodecSpecificInfo* info)
{
    return recordable(status, clipType, info, &seconds, nullptr);
}

KQE_RESULT CalcRecordableFrame::getRecordableFrameCount(long long& frames, int& seconds,
                                                        ClipTableInfo::CLIP_TYPE clipType,
                                                        const CodecSpecificInfo& info)
{
    int status = 0;
    // Cleared first, so a failed call leaves 0 frames; seconds is not reset.
    frames = 0;
    return recordable(status, clipType, &info, &seconds, &frames);
}

// False means there is no index data. An index without clips gives true but leaves `clip` and the
// noted last clip id unchanged, so the caller has to check the pointer.
bool CalcRecordableFrame::getFirstClipData(std::shared_ptr<Index::Clip>& clip)
{
    Index::IndexData* data = m_clipTable ? m_clipTable->getIndexData() : nullptr;
    if (data == nullptr)
        return false;
    if (data->clipTable.clip.empty())
        return true;
    // A copy, so the caller's clip does not depend on the life of the clip table.
    clip = std::make_shared<Index::Clip>(data->clipTable.clip.front());
    m_lastClipId = data->clipTable.clip.back().clipId;
    return true;
}

std::optional<CalcRecordableFrame::CodecSpecificInfo>
CalcRecordableFrame::CodecSpecificInfo::fromOperatingPointType(int operatingPoint)
{
    // (video codec, frame rate, quantisation bits, channels) of each operating point.
    static const std::int32_t kOperatingPoints[5][4] = {
        {2, 2, 16, 4}, {5, 2, 16, 8}, {21, 5, 16, 4}, {17, 5, 24, 8}, {26, 2, 24, 8},
    };
    // The upper bound has to follow the table's five rows. Operating point 3, for example, is
    // codec 17 at rate 5 with 24 bits and 8 channels.
    if (operatingPoint < 0 || operatingPoint > 4) {
        KQE_LOG_INFO(L"unknown parameter %d", operatingPoint);
        return std::nullopt;
    }
    const std::int32_t* row = kOperatingPoints[operatingPoint];
    CodecSpecificInfo info;
    info.video = VideoCodecType(row[0]);
    info.fps = FpsType(row[1]);
    info.quantizationBits = row[2];
    info.channels = row[3];
    return info;
}

CalcRecordableFrame::CodecSpecificInfo CalcRecordableFrame::CodecSpecificInfo::recordingFormat()
{
    CodecSpecificInfo info;
    info.video = VideoCodecType::MPEG2HD50CBR_1920_1080_422P_HL;
    info.fps = FpsType::FPS_50I;
    info.quantizationBits = 24;
    info.channels = 8;
    return info;
}

// Without an index, missing codec data is a parameter error, where the base class reports success
// with status -1.
KQE_RESULT CalcRecordableFrameNoIndex::setUpParameter(const CodecSpecificInfo* info, int& status)
{
    if (info == nullptr)
        return KQE_CRF_PARAM_ERROR;
    return CalcRecordableFrame::setUpParameter(info, status);
}
