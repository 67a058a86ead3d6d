// CMakeHeaderFooterComponent: the component's master metadata into the header and footer
// library's record and back.
#include <HdrFtrMod/CMakeHeaderFooterComponent.h>

#include <cstring>

#include <HdrFtrMod/CMakeHeaderFooter.h>
#include <HdrFtrMod/HdrFtrGlue.h>
#include <OSKOCOREAPI/OSKOLogger.h>

#include "NALOKQE/ComponentMasterMetadata.h"
#include "NALOKQE/ConvertFunc.h"
#include "NALOKQE/WriterUtil.h"

// Builds the header and footer of an audio component by the same route as CMakeHeaderFooter: fill
// the record, call the glue, read the results back. The kind is always HDRFTR_AUDIO, and the glue
// is told to keep the component's own UMID for the first channel. create() must run first, and its
// metadata must outlive the calls, since only a pointer is kept. After a header is built, the
// component's UMID, audio UMID and quantization bits are updated from the record.
#define HFC_WIDEN2(x) L##x
#define HFC_WIDEN(x) HFC_WIDEN2(x)
#define HFC_DEBUG(...) \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_DEBUG, 0, HFC_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)

namespace {

// The library's code of linear PCM by quantization bits: 2 for 16, 3 for 24, else 0.
_MetaAudioCodec componentAudioCodec(std::uint32_t bits)
{
    return bits == 16 ? 2 : bits == 24 ? 3 : 0;
}

} // namespace

KQE_RESULT CMakeHeaderFooterComponent::create(ComponentMasterMetadataEx& metadata)
{
    m_metadata = &metadata;
    return 0;
}

void CMakeHeaderFooterComponent::InitHeaderFooterData()
{
    ComponentMasterMetadata& cmm = m_metadata->getComponentMasterMetadata();
    _MehfInfo* record = cmm.getMehfInfo();
    if (!record)
        return;
    _MehfInfo& info = *record;
    const _MehfInfo& header = cmm.getHeaderMehfInfo();
    // What the streamed file's header said of the essence; the rest is the component's.
    info.gm_time = header.gm_time;
    info.port = header.port;
    info.mehf_mode = header.mehf_mode;
    info.fps = header.fps;
    info.video_codec = header.video_codec;
    info.video_aspect_ratio = header.video_aspect_ratio;

    // This is the UMID that the glue copies into audio slot 0 after deriving the others, because
    // header() and footer() pass true as the last argument.
    std::memcpy(info.umid, cmm.getComponentUID(), MEHF_UMID_SIZE);
    info.tc_mode = cmm.getComponentParam().tcMode == 2 ? MEHF_TC_MODE_ON : MEHF_TC_MODE_OFF;

    const long long duration = m_metadata->getDuration();
    info.tc12m_count = 1;
    // The start timecode goes through reverseBytes64 here, whereas CMakeHeaderFooter takes its own
    // unchanged.
    info.tc12m_start_tc = static_cast<std::int64_t>(Util::reverseBytes64(cmm.getStartTimecode()));
    info.tc12m_duration = duration;
    info.tc12m_df_flag = cmm.getDropFrame() ? 1 : 0;
    info.duration = duration;
    info.begin_offset_frame = 0;
    info.end_offset_frame = 0;

    CMakeHeaderFooter::datecpy(info.creation_date, &cmm.getCreationDate());
    CMakeHeaderFooter::datecpy(info.modified_date, &cmm.getModifiedDate());

    // Only audio is built here, so the other essences get zero lengths instead of whatever the
    // record held.
    info.video_body_length = 0;
    info.proxy_body_length = 0;
    info.rt_body_length = 0;
    info.audio_count = static_cast<std::int32_t>(cmm.getChNum());
    const Component::Audio& audio = cmm.getAudio();
    // The second bound protects the record's arrays when the component has more channels than
    // slots. Each filled slot gets the same UMID, codec and length; slots past the channel count
    // are left as they were.
    for (std::uint32_t ch = 0; ch < cmm.getChNum() && ch < MEHF_AUDIO_MAX; ++ch) {
        std::memcpy(info.audio_umid[ch], audio.umid, MEHF_UMID_SIZE);
        info.audio_codec[ch] = componentAudioCodec(audio.quantizationBits);
        info.audio_body_value_length[ch] = m_metadata->getBodyAndFillerLength();
    }
}

KQE_RESULT CMakeHeaderFooterComponent::header(std::uint32_t index, std::uint8_t* buffer, unsigned long long& size)
{
    InitHeaderFooterData();
    MetaArea gmArea{nullptr, 0};
    size = __Create_Separated_HdrFtr(HDRFTR_AUDIO, 1, buffer, static_cast<int>(index), gmArea, 1, true);
    // An index outside the audio slots, a missing clip UMID or a failed library call gives zero; a
    // null buffer gives the fixed size.
    if (size == 0) {
        HFC_DEBUG(L"size:%d\n", 0);
        return KQE_HDRFTR_NO_SIZE;
    }
    if (!buffer)
        return 0;
    ComponentMasterMetadata& cmm = m_metadata->getComponentMasterMetadata();
    const _MehfInfo& info = *__GetMehfInfo();
    (void)cmm.setComponentUID(info.umid, MEHF_UMID_SIZE);
    // Starting from a copy of the current audio description keeps the fields that are not replaced
    // below.
    Component::Audio audio = cmm.getAudio();
    if (index < MEHF_AUDIO_MAX) {
        // Slot 0 was given the component's UMID by the glue; a higher index gets one derived from
        // the clip UMID.
        std::memcpy(audio.umid, info.audio_umid[index], sizeof audio.umid);
        // InitHeaderFooterData sets the codec but not this field, so the value is what the record
        // already held or the build put there.
        audio.quantizationBits = static_cast<std::uint32_t>(info.audio_quantization_bits[index]);
    }
    (void)cmm.setAudio(audio);
    return 0;
}

KQE_RESULT CMakeHeaderFooterComponent::footer(std::uint32_t index, std::uint8_t* buffer, unsigned long long& size)
{
    InitHeaderFooterData();
    MetaArea gmArea{nullptr, 0};
    // The record is refilled as for a header, but nothing is read back into the component's
    // metadata.
    size = __Create_Separated_HdrFtr(HDRFTR_AUDIO, 2, buffer, static_cast<int>(index), gmArea, 0, true);
    if (size == 0) {
        HFC_DEBUG(L"size:%d\n", 0);
        return KQE_HDRFTR_NO_SIZE;
    }
    return 0;
}
