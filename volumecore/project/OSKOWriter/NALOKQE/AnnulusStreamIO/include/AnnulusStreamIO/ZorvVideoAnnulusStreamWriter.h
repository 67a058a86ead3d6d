// Video writer of Zorv (AVC intra) clips: constant-size access units, each a picture element on a
// 2048-byte grid.
#pragma once

#include "AnnulusStreamIO/VideoAnnulusStreamWriter.h"

class AnnulusWriteManager;
class INotifyPictureDivideAllocation;

class ZorvVideoAnnulusStreamWriter : public VideoAnnulusStreamWriter {
public:
    ZorvVideoAnnulusStreamWriter(AnnulusWriteManager& manager, INotifyPictureDivideAllocation& listener);
    ~ZorvVideoAnnulusStreamWriter() override;


    // 0x85000001 not created, 0x85000012 empty, of the wrong size or without its access unit
    // delimiter, or a file writer code.
    [[nodiscard]] KQE_RESULT pictureElement(unsigned char* frame, unsigned long long& length);
};
