// AudioAnnulusStreamWriter: one audio channel's annulus file, its samples clip-wrapped.
#pragma once

#include <cstdint>
#include <memory>

#include "AnnulusStreamIO/AnnulusStreamWriter.h"

class AnnulusWriteManager;
class AudioAnnulusStreamWriterImpl;

class AudioAnnulusStreamWriter : public AnnulusStreamWriter {
public:
    // channel: 1-based.
    AudioAnnulusStreamWriter(AnnulusWriteManager& manager, unsigned channel);
    ~AudioAnnulusStreamWriter() override;

    KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata, Mutex& lock) override;
    KQE_RESULT close() override;
    KQE_RESULT pictureDivideAllocation(const unsigned long long& frameIndex) override;
    KQE_RESULT Footer() override;
    KQE_RESULT Header() override;
    KQE_RESULT closeFile() override;
    void setEventInstance(const Util::Event&) override {}

    // One frame's samples; null samples on a disc channel the clip does not carry are silence.
    KQE_RESULT soundElement(const std::uint8_t* samples, const unsigned long long& length);

    AudioAnnulusStreamWriterImpl& impl() { return *m_impl; }

private:
    std::unique_ptr<AudioAnnulusStreamWriterImpl> m_impl;
};
