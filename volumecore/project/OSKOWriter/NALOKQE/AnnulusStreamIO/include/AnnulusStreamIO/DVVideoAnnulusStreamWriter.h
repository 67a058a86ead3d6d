// Video writer of DV clips: each DIF frame is split into its video data and its VAUX data, stored
// as two KLV items.
#pragma once

#include "AnnulusStreamIO/VideoAnnulusStreamWriter.h"

class AnnulusWriteManager;
class INotifyPictureDivideAllocation;

class DVVideoAnnulusStreamWriter : public VideoAnnulusStreamWriter {
public:
    DVVideoAnnulusStreamWriter(AnnulusWriteManager& manager, INotifyPictureDivideAllocation& listener);
    ~DVVideoAnnulusStreamWriter() override;


    // 0x85000001 not created, 0x85000012 empty, 0x85000003 a frame that cannot be split, or a
    // file writer code.
    [[nodiscard]] KQE_RESULT compoundElement(unsigned char* frame, unsigned long long& length);
};
