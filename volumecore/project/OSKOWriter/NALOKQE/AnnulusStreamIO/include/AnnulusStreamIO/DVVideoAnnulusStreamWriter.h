// Video writer of DV clips: each DIF frame is split into its video data and its VAUX data, stored
// as two KLV items.
#pragma once

#include <memory>

#include "AnnulusStreamIO/AnnulusStreamWriter.h"

class AnnulusWriteManager;
class INotifyPictureDivideAllocation;
class DVVideoAnnulusStreamWriterImpl;

class DVVideoAnnulusStreamWriter : public AnnulusStreamWriter {
public:
    DVVideoAnnulusStreamWriter(AnnulusWriteManager& manager, INotifyPictureDivideAllocation& listener);
    ~DVVideoAnnulusStreamWriter() override;

    KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata, Mutex& lock) override;
    KQE_RESULT close() override;
    KQE_RESULT pictureDivideAllocation(const unsigned long long& frameIndex) override;
    KQE_RESULT Footer() override;
    KQE_RESULT Header() override;
    KQE_RESULT closeFile() override;
    void setEventInstance(const Util::Event& event) override;

    // 0x85000001 not created, 0x85000012 empty, 0x85000003 a frame that cannot be split, or a
    // file writer code.
    [[nodiscard]] KQE_RESULT compoundElement(unsigned char* frame, unsigned long long& length);

private:
    std::unique_ptr<DVVideoAnnulusStreamWriterImpl> m_impl;
};
