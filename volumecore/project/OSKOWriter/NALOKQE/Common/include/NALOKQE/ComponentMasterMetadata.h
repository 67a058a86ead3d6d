// The record of one component being recorded: what the component writer learns from the streamed
// file's header, what the recording adds, and the corrected sizes of the written file.
#pragma once

#include <cstdint>
#include <string>

#include <OSKOWriter/ClipParam.h>
#include <klvmxf/MXFTimestamp.h>
#include <mehf/mehf_api.h>

#include "NALOKQE/EnumTypes.h"
#include "NALOKQE/KQEResult.h"

namespace Component {

struct Audio {
    std::uint32_t quantizationBits = 0;  // 16 or 24 for linear PCM
    unsigned char umid[32] = {};         // the audio essence UMID
};

} // namespace Component

constexpr KQE_RESULT KQE_CMM_UID_TOO_LONG = 0x88000019;  // a component UID longer than 32 bytes

// A plain value container; it embeds a whole _MehfInfo: allocate it on the heap.
class ComponentMasterMetadata {
public:
    ComponentMasterMetadata();

    // Copies `length` bytes; above 32 0x88000019 and nothing changes.
    KQE_RESULT setComponentUID(const std::uint8_t* uid, std::uint32_t length);
    KQE_RESULT setDuration(long long duration);
    KQE_RESULT setFps(FpsType fps);
    KQE_RESULT setAudio(const Component::Audio& audio);
    KQE_RESULT setComponentParam(const _Component_Param& param);
    KQE_RESULT setMehfInfo(_MehfInfo* info);
    KQE_RESULT setHeaderMehfInfo(const _MehfInfo& info);
    KQE_RESULT setBodyLength(std::uint64_t length);
    KQE_RESULT setChNum(std::uint32_t channels);
    KQE_RESULT setPlayable(bool playable);
    // Kept with its eight bytes reversed (most significant byte first in memory).
    KQE_RESULT setStartTimecode(std::uint64_t timecode);
    KQE_RESULT setDropFrame(bool dropFrame);
    KQE_RESULT setCreationDate(const MXFTimestamp& date);
    KQE_RESULT setModifiedDate(const MXFTimestamp& date);

    const unsigned char* getComponentUID() const { return m_componentUID; }
    long long getDuration() const { return m_duration; }
    FpsType getFps() const { return m_fps; }
    const Component::Audio& getAudio() const { return m_audio; }
    const _Component_Param& getComponentParam() const { return m_componentParam; }
    _MehfInfo* getMehfInfo() const { return m_mehfInfo; }
    const _MehfInfo& getHeaderMehfInfo() const { return m_headerMehfInfo; }
    std::uint64_t getBodyLength() const { return m_bodyLength; }
    std::uint32_t getChNum() const { return m_chNum; }
    bool getPlayable() const { return m_playable; }
    std::uint64_t getStartTimecode() const { return m_startTimecode; }
    bool getDropFrame() const { return m_dropFrame; }
    const MXFTimestamp& getCreationDate() const { return m_creationDate; }
    const MXFTimestamp& getModifiedDate() const { return m_modifiedDate; }

private:
    unsigned char m_componentUID[32] = {};
    long long m_duration = 0;
    FpsType m_fps;
    std::uint32_t m_chNum = 1;
    bool m_playable = true;
    Component::Audio m_audio;
    _Component_Param m_componentParam{};
    _MehfInfo* m_mehfInfo = nullptr;  // not owned
    _MehfInfo m_headerMehfInfo{};
    std::uint64_t m_bodyLength = 0;
    std::uint64_t m_startTimecode = 0;
    MXFTimestamp m_creationDate;
    bool m_dropFrame = false;
    MXFTimestamp m_modifiedDate;
};

// The component master metadata with the sizes of the written file, corrected to whole frames.
class ComponentMasterMetadataEx {
public:
    KQE_RESULT setComponentId(const std::wstring& id);
    KQE_RESULT setDuration(long long duration);
    KQE_RESULT setBodyLength(long long length);
    KQE_RESULT setBodyAndFillerLength(long long length);
    KQE_RESULT setAudioHeaderSize(long long size);
    KQE_RESULT setComponentMasterMetadata(const ComponentMasterMetadata& metadata);
    KQE_RESULT setMaxDuration(long long duration);

    const std::wstring& getComponentId() const { return m_componentId; }
    long long getDuration() const { return m_duration; }
    long long getBodyLength() const { return m_bodyLength; }
    long long getBodyAndFillerLength() const { return m_bodyAndFillerLength; }
    long long getAudioHeaderSize() const { return m_audioHeaderSize; }
    const ComponentMasterMetadata& getComponentMasterMetadata() const { return m_metadata; }
    ComponentMasterMetadata& getComponentMasterMetadata() { return m_metadata; }
    long long getMaxDuration() const { return m_maxDuration; }

private:
    std::wstring m_componentId;
    long long m_duration = 0;
    long long m_bodyLength = 0;
    long long m_bodyAndFillerLength = 0;
    long long m_audioHeaderSize = 0;
    ComponentMasterMetadata m_metadata;
    long long m_maxDuration = 0;
};
