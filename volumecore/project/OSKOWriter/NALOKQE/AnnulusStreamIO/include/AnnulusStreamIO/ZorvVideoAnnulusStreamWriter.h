// Video writer of Zorv (AVC intra) clips: constant-size access units, each a picture element on a
// 2048-byte grid.
#pragma once

#include <memory>

#include "AnnulusStreamIO/AnnulusStreamWriter.h"

class AnnulusWriteManager;
class INotifyPictureDivideAllocation;
class ZorvVideoAnnulusStreamWriterImpl;

class ZorvVideoAnnulusStreamWriter : public AnnulusStreamWriter {
public:
    ZorvVideoAnnulusStreamWriter(AnnulusWriteManager& manager, INotifyPictureDivideAllocation& listener);
    ~ZorvVideoAnnulusStreamWriter() override;

    KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata, Mutex& lock) override;
    KQE_RESULT close() override;
    KQE_RESULT pictureDivideAllocation(const unsigned long long& frameIndex) override;
    KQE_RESULT Footer() override;
    KQE_RESULT Header() override;
    KQE_RESULT closeFile() override;
    void setEventInstance(const Util::Event& event) override;

    // 0x85000001 not created, 0x85000012 empty, of the wrong size or without its access unit
    // delimiter, or a file writer code.
    [[nodiscard]] KQE_RESULT pictureElement(unsigned char* frame, unsigned long long& length);

private:
    std::unique_ptr<ZorvVideoAnnulusStreamWriterImpl> m_impl;
};
