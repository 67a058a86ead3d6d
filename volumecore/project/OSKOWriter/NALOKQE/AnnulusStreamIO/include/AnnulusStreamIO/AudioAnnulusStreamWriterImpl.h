// AudioAnnulusStreamWriterImpl: the samples of one channel, frame after frame, then one fill item
// to the next 64 KiB boundary; annuli follow the video's boundaries.
#pragma once

#include <cstdint>
#include <memory>

#include "AnnulusStreamIO/AnnulusStreamBody.h"
#include "AnnulusStreamIO/AnnulusStreamWriter.h"

class AnnulusWriteManager;
class AudioMXFWrapper;

class AudioAnnulusStreamWriterImpl : public AnnulusStreamWriterImpl {
public:
    // Silence of a channel the clip does not carry: more than one frame of any supported rate.
    static constexpr unsigned long long kSilenceSize = 8192;

    AudioAnnulusStreamWriterImpl(AnnulusWriteManager& manager, unsigned channel);
    ~AudioAnnulusStreamWriterImpl() override;

    KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata, Mutex& lock) override;
    KQE_RESULT close() override;
    KQE_RESULT pictureDivideAllocation(const unsigned long long& frameIndex) override;
    KQE_RESULT Footer() override;
    KQE_RESULT Header() override;
    KQE_RESULT closeFile() override;
    // The first 64 KiB boundary at or after the frame's first sample.
    unsigned long long getDivideBodyOffset(const unsigned long long& frameIndex) override;
    // Bytes of the samples before the frame.
    unsigned long long getBodyOffsetOfEditUnitBegin(const unsigned long long& frameIndex) override;

    KQE_RESULT soundElement(const std::uint8_t* samples, const unsigned long long& length);

    unsigned long long bodyOffset() const { return m_body.bodyOffset(); }
    unsigned long long elementCount() const { return m_elementCount; }

private:
    MasterMetadata::NALOKQEMasterMetadataEx* m_metadata = nullptr;
    unsigned long long m_elementCount = 0;
    AnnulusStreamBody m_body;
    std::unique_ptr<AudioMXFWrapper> m_wrapper;
    std::int32_t m_channelIndex;
    std::unique_ptr<std::uint8_t[]> m_silence;
};
