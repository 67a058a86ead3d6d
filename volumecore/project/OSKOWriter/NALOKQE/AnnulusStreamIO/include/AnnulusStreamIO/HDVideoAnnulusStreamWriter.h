// Video writer of MPEG-2 long-GOP clips: frame-wrapped picture elements on a 2048-byte grid, with
// the picture analysis that fills the clip's picture pointer data.
#pragma once

#include <memory>

#include "AnnulusStreamIO/AnnulusStreamWriter.h"

class AnnulusWriteManager;
class INotifyPictureDivideAllocation;
class HDVideoAnnulusStreamWriterImpl;

class HDVideoAnnulusStreamWriter : public AnnulusStreamWriter {
public:
    HDVideoAnnulusStreamWriter(AnnulusWriteManager& manager, INotifyPictureDivideAllocation& listener);
    ~HDVideoAnnulusStreamWriter() override;

    KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata, Mutex& lock) override;
    KQE_RESULT close() override;
    KQE_RESULT pictureDivideAllocation(const unsigned long long& frameIndex) override;
    KQE_RESULT Footer() override;
    KQE_RESULT Header() override;
    KQE_RESULT closeFile() override;
    void setEventInstance(const Util::Event& event) override;

    // 0x85000001 not created, 0x85000012 null or oversized frame, 0x85000014 negative duration,
    // 0x85000004 the picture analysis refused the frame (which stays in the body), or a file writer code.
    [[nodiscard]] KQE_RESULT pictureElement(unsigned char* frame, unsigned long long& length);
    // Ends the last GOP's analysis (before close); 0x85000004 on a broken rule.
    [[nodiscard]] KQE_RESULT Flush();

private:
    std::unique_ptr<HDVideoAnnulusStreamWriterImpl> m_impl;
};
