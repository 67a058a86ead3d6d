// Video writer of D-10 clips: each frame becomes one picture element padded to the codec's fixed
// slot size.
#pragma once

#include "AnnulusStreamIO/VideoAnnulusStreamWriter.h"

class AnnulusWriteManager;
class INotifyPictureDivideAllocation;

class D10VideoAnnulusStreamWriter : public VideoAnnulusStreamWriter {
public:
    D10VideoAnnulusStreamWriter(AnnulusWriteManager& manager, INotifyPictureDivideAllocation& listener);
    ~D10VideoAnnulusStreamWriter() override;


    // 0x85000001 not created, 0x85000012 empty or over the codec's limit, or a file writer code.
    [[nodiscard]] KQE_RESULT pictureElement(unsigned char* frame, unsigned long long& length);
};
