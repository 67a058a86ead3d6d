// CMakeHeaderFooter: the master metadata into the header and footer library's record and back.
#include <HdrFtrMod/CMakeHeaderFooter.h>

#include <cstring>

#include <HdrFtrMod/HdrFtrGlue.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <klvmxf/MXFTimestamp.h>

#include "NALOKQE/ConvertFunc.h"

// Fills the header and footer library's record from a clip's master metadata, has the glue build a
// header or footer into the caller's buffer, and copies the UMIDs that the build derived back into
// the metadata. create() must come first: it keeps the metadata pointer and the frame-rate flag
// that the later calls use. header() and footer() each refill the record before they build, and
// with a null buffer they only report the size needed. Only header() writes results back.
#define MHF_WIDEN2(x) L##x
#define MHF_WIDEN(x) MHF_WIDEN2(x)
#define MHF_DEBUG(...) \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_DEBUG, 0, MHF_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)

using MasterMetadata::NALOKQEMasterMetadataEx;

namespace {

// The audio codec of a channel from its bits and fixed channel-status byte 8 (0x85 LPCM, 0x87
// non-LPCM): LPCM16 2, NonLPCM16 4, LPCM24 3, NonLPCM24 5; anything else 0.
_MetaAudioCodec audioCodecOf(unsigned bits, unsigned char status)
{
    if (bits == 16 && status == 0x85)
        return 2;
    if (bits == 16 && status == 0x87)
        return 4;
    if (bits == 24 && status == 0x85)
        return 3;
    if (bits == 24 && status == 0x87)
        return 5;
    // Both values must match a pair: 20 bits with 0x85 ends here, and so does 16 bits with any
    // status other than the two above.
    return 0;
}

} // namespace

CMakeHeaderFooter::CMakeHeaderFooter()
    : m_metadata(nullptr)
    , m_halfRate(false)
{
}

KQE_RESULT CMakeHeaderFooter::create(NALOKQEMasterMetadataEx& metadata)
{
    // Only the address is kept, so the metadata must outlive every later header() and footer()
    // call.
    m_metadata = &metadata;
    const FpsType fps = metadata.getFps();
    m_halfRate = fps == FpsType::FPS_50P || fps == FpsType::FPS_5994P;
    return 0;
}

// Packs a timestamp into exactly eight bytes, the year in two with the high byte first, then one
// byte per field. The year 2024 (0x07E8) gives 0x07, 0xE8. CMakeHeaderFooterComponent uses it as
// well.
void CMakeHeaderFooter::datecpy(std::uint8_t* out, const MXFTimestamp* timestamp)
{
    const auto year = static_cast<std::uint16_t>(timestamp->year);
    out[0] = static_cast<std::uint8_t>(year >> 8);
    out[1] = static_cast<std::uint8_t>(year);
    out[2] = timestamp->month;
    out[3] = timestamp->day;
    out[4] = timestamp->hour;
    out[5] = timestamp->minute;
    out[6] = timestamp->second;
    out[7] = timestamp->quarterMilliseconds;
}

// Copies the clip's values into its record; the two unnamed parameters have no effect. The order
// matters in the second half, where the proxy fields are copied from clip fields set earlier.
void CMakeHeaderFooter::InitHeaderFooterData(NALOKQEMasterMetadataEx* metadata, unsigned, unsigned short)
{
    _MehfInfo* record = metadata->getMehfInfo();
    if (!record)
        return;
    _MehfInfo& info = *record;
    const _MehfInfo& header = metadata->getHeaderMehfInfo();
    info.gm_time = header.gm_time;
    info.port = header.port;

    // Mode 2 maps as it does in __MxfHpHmAnalyze. The glue passes the record's mode on to the
    // conversion that derives the UMIDs.
    info.mehf_mode = metadata->getUmidMode() == 2 ? MEHF_PUT_UNCHG : MEHF_PUT_CHG;
    info.fps = ConvertFunc::Cnv_FpsType_MetaFps(metadata->getFps());
    info.rt_type = ConvertFunc::Cnv_DravikRTMetaType_MetaRMetaKind(metadata->getRTMetaType());
    info.tc_mode = metadata->getTCMode() == 2 ? MEHF_TC_MODE_ON : MEHF_TC_MODE_OFF;

    const long long duration = metadata->getDuration();
    info.tc12m_count = 1;
    info.tc12m_start_tc = static_cast<std::int64_t>(metadata->getStartTimecode());
    info.tc12m_duration = duration;
    info.tc12m_df_flag = metadata->getDropFrame() ? 1 : 0;
    info.duration = duration;
    info.begin_offset_frame = metadata->getVideoClipBegin();
    info.end_offset_frame = static_cast<std::int32_t>(metadata->getVideoClipEnd());

    datecpy(info.creation_date, &metadata->getCreationDate());
    datecpy(info.modified_date, &metadata->getModifiedDate());

    // When the glue builds into a buffer, it replaces the video, audio and proxy UMIDs of its
    // record with ones derived from the clip UMID.
    std::memcpy(info.video_umid, metadata->getVideoUmid(), MEHF_UMID_SIZE);
    info.video_codec = ConvertFunc::Cnv_VideoCodecType_MetaVideoCodec(metadata->getType());
    info.video_gop_type = metadata->getClosedGOP() ? MXF_GOP_CLOSE : MXF_GOP_OPEN;
    info.video_body_length = metadata->fileSize[NALOKQEMasterMetadataEx::FILE_VIDEO];

    info.audio_count = static_cast<std::int32_t>(metadata->getDiscChNum());
    const unsigned bits = metadata->getDiscQuantizationBits();
    // Every slot is filled, whatever audio_count says. The length lookup relies on the audio
    // entries of fileSize following FILE_AUDIO1 without a gap.
    for (int i = 0; i < MEHF_AUDIO_MAX; ++i) {
        std::memcpy(info.audio_umid[i], metadata->getAudioUmid(i), MEHF_UMID_SIZE);
        info.audio_codec[i] = audioCodecOf(bits, metadata->getDiscFixedChannelStatusData(i)[8]);
        info.audio_body_value_length[i] = metadata->fileSize[NALOKQEMasterMetadataEx::FILE_AUDIO1 + i];
    }

    std::memcpy(info.proxy_umid, metadata->getSubStreamUmid(), MEHF_UMID_SIZE);
    // Nothing in this method sets video_aspect_ratio, so the proxy takes the value the record
    // already holds.
    info.proxy_aspect_ratio = info.video_aspect_ratio;
    info.proxy_body_length = metadata->fileSize[NALOKQEMasterMetadataEx::FILE_SUBSTREAM];
    // The sub stream of a 50p or 59.94p clip runs at 25p or 29.97p.
    info.proxy_fps = info.fps == 5 ? 7 : info.fps == 6 ? 8 : info.fps;
    info.proxy_tc12m_count = 1;
    info.proxy_tc12m_start_tc = info.tc12m_start_tc;
    info.proxy_tc12m_duration = info.tc12m_duration;
    info.proxy_tc12m_df_flag = info.tc12m_df_flag;
    info.proxy_duration = info.duration;
    info.proxy_begin_offset_frame = 0;
    info.proxy_end_offset_frame = 0;
    // The flag dates from create(), while proxy_fps follows the current frame rate; the two agree
    // only if the rate has not changed since. The shift drops an odd frame: a duration of 1001
    // becomes 500.
    if (m_halfRate) {
        info.proxy_tc12m_start_tc = static_cast<std::int64_t>(static_cast<std::uint64_t>(info.proxy_tc12m_start_tc) >> 1);
        info.proxy_tc12m_duration = static_cast<std::int64_t>(static_cast<std::uint64_t>(info.proxy_tc12m_duration) >> 1);
        info.proxy_duration = static_cast<std::int64_t>(static_cast<std::uint64_t>(info.proxy_duration) >> 1);
    }

    std::memcpy(info.proxy_creation_date, info.creation_date, sizeof info.proxy_creation_date);
    std::memcpy(info.proxy_modified_date, info.modified_date, sizeof info.proxy_modified_date);
    info.rt_body_length = metadata->fileSize[NALOKQEMasterMetadataEx::FILE_RTMETA];
}

KQE_RESULT CMakeHeaderFooter::header(unsigned short kind, unsigned int channel, std::uint8_t* buffer, unsigned long long& size)
{
    InitHeaderFooterData(m_metadata, 0, 0);
    MetaArea gmArea{nullptr, 0};
    const int rtKind = ConvertFunc::Cnv_DravikRTMetaType_MetaRMetaKind(m_metadata->getRTMetaType());
    // The 1 asks for a header. gmArea is filled only for HDRFTR_RTMETA, and only when the record
    // holds a non-empty gmeta_area.
    size = __Create_Separated_HdrFtr(kind, 1, buffer, static_cast<int>(channel), gmArea, rtKind, false);
    // Zero means that the kind or audio channel was out of range, that no clip UMID had been made,
    // or that a library call failed.
    if (size == 0) {
        MHF_DEBUG(L"size:%d\n", 0);
        return KQE_HDRFTR_NO_SIZE;
    }
    // Without a buffer the glue returned the fixed size and built nothing, so there are no new
    // UMIDs to read back.
    if (!buffer)
        return 0;
    const _MehfInfo& info = *__GetMehfInfo();
    m_metadata->setVideoUmid(info.video_umid);
    // The glue checks the channel for audio only; for the other kinds this test is what keeps the
    // index inside audio_umid.
    if (channel < MEHF_AUDIO_MAX) {
        unsigned char umid[MEHF_UMID_SIZE];
        std::memcpy(umid, info.audio_umid[channel], sizeof umid);
        m_metadata->setAudioUmid(umid, static_cast<int>(channel));
        m_metadata->setDiscAudioUmid(umid, static_cast<int>(channel));
    }
    m_metadata->setSubStreamUmid(info.proxy_umid);
    // Data the metadata already holds as valid is kept, so a later header does not replace it.
    if (gmArea.size >= 1 && !m_metadata->isValidGmData())
        m_metadata->setGmData(MasterMetadata::DataArea{gmArea.adrs, gmArea.size});
    return 0;
}

KQE_RESULT CMakeHeaderFooter::footer(unsigned short kind, unsigned int channel, std::uint8_t* buffer, unsigned long long& size)
{
    InitHeaderFooterData(m_metadata, 0, 0);
    MetaArea gmArea{nullptr, 0};
    // The 2 asks for a footer, except that for HDRFTR_RTMETA the glue builds a header whatever
    // this value is. Nothing is copied back to the metadata.
    size = __Create_Separated_HdrFtr(kind, 2, buffer, static_cast<int>(channel), gmArea, 0, false);
    if (size == 0) {
        MHF_DEBUG(L"size:%d\n", 0);
        return KQE_HDRFTR_NO_SIZE;
    }
    return 0;
}
