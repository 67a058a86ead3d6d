// The component master metadata and its extended record.
#include "NALOKQE/ComponentMasterMetadata.h"

#include <cstring>

#include "NALOKQE/WriterUtil.h"
#include "UtcTime.h"

// Collects the facts about one component through setters, and an extended record that holds a copy
// of them beside its own id, lengths and durations. Values are kept as given, except that the UID
// is checked for length and the start time code has its bytes reversed. Only the UID setter can
// fail; the others return success without testing their argument. Both dates start from one clock
// reading, which needs m_creationDate to be declared before m_modifiedDate, as members are
// initialised in declaration order.
ComponentMasterMetadata::ComponentMasterMetadata()
    : m_creationDate(NALOKQE::utcTimestampNow()), m_modifiedDate(m_creationDate)
{
}

KQE_RESULT ComponentMasterMetadata::setComponentUID(const std::uint8_t* uid, std::uint32_t length)
{
    // Tested before the copy, so a refused UID leaves the stored one unchanged.
    if (length > sizeof m_componentUID)
        return KQE_CMM_UID_TOO_LONG;
    // With length 0 the pointer is not touched and the old UID stays. A UID shorter than the field
    // replaces only the leading bytes; those after it keep their earlier values.
    if (length != 0)
        std::memcpy(m_componentUID, uid, length);
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadata::setDuration(long long duration)
{
    m_duration = duration;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadata::setFps(FpsType fps)
{
    m_fps = fps;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadata::setAudio(const Component::Audio& audio)
{
    m_audio = audio;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadata::setComponentParam(const _Component_Param& param)
{
    m_componentParam = param;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadata::setMehfInfo(_MehfInfo* info)
{
    // Keeps the pointer, not the contents, so the caller's object must outlive its use here.
    // setHeaderMehfInfo, by contrast, assigns the contents.
    m_mehfInfo = info;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadata::setHeaderMehfInfo(const _MehfInfo& info)
{
    m_headerMehfInfo = info;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadata::setBodyLength(std::uint64_t length)
{
    m_bodyLength = length;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadata::setChNum(std::uint32_t channels)
{
    m_chNum = channels;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadata::setPlayable(bool playable)
{
    m_playable = playable;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadata::setStartTimecode(std::uint64_t timecode)
{
    // Stored in reversed byte order: 0x0102030405060708 is kept as 0x0807060504030201. Code that
    // reads the member must expect that order.
    m_startTimecode = Util::reverseBytes64(timecode);
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadata::setDropFrame(bool dropFrame)
{
    m_dropFrame = dropFrame;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadata::setCreationDate(const MXFTimestamp& date)
{
    m_creationDate = date;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadata::setModifiedDate(const MXFTimestamp& date)
{
    m_modifiedDate = date;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadataEx::setComponentId(const std::wstring& id)
{
    m_componentId = id;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadataEx::setDuration(long long duration)
{
    // This is the extended record's own duration; the one inside m_metadata is not changed by it.
    m_duration = duration;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadataEx::setBodyLength(long long length)
{
    m_bodyLength = length;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadataEx::setBodyAndFillerLength(long long length)
{
    m_bodyAndFillerLength = length;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadataEx::setAudioHeaderSize(long long size)
{
    m_audioHeaderSize = size;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadataEx::setComponentMasterMetadata(const ComponentMasterMetadata& metadata)
{
    // Takes the state as it is now, so set the metadata completely first; later setter calls on
    // the source do not reach this record.
    m_metadata = metadata;
    return KQE_SUCCESS;
}

KQE_RESULT ComponentMasterMetadataEx::setMaxDuration(long long duration)
{
    m_maxDuration = duration;
    return KQE_SUCCESS;
}
