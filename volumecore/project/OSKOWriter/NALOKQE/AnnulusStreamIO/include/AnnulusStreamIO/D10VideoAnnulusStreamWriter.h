// Video writer of D-10 clips: each frame becomes one picture element padded to the codec's fixed
// slot size.
#pragma once

#include <memory>

#include "AnnulusStreamIO/AnnulusStreamWriter.h"

class AnnulusWriteManager;
class INotifyPictureDivideAllocation;
class D10VideoAnnulusStreamWriterImpl;

class D10VideoAnnulusStreamWriter : public AnnulusStreamWriter {
public:
    D10VideoAnnulusStreamWriter(AnnulusWriteManager& manager, INotifyPictureDivideAllocation& listener);
    ~D10VideoAnnulusStreamWriter() override;

    KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata, Mutex& lock) override;
    KQE_RESULT close() override;
    KQE_RESULT pictureDivideAllocation(const unsigned long long& frameIndex) override;
    KQE_RESULT Footer() override;
    KQE_RESULT Header() override;
    KQE_RESULT closeFile() override;
    void setEventInstance(const Util::Event& event) override;

    // 0x85000001 not created, 0x85000012 empty or over the codec's limit, or a file writer code.
    [[nodiscard]] KQE_RESULT pictureElement(unsigned char* frame, unsigned long long& length);

private:
    std::unique_ptr<D10VideoAnnulusStreamWriterImpl> m_impl;
};
