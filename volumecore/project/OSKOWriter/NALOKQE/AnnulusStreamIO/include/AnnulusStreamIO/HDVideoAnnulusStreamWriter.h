// Video writer of MPEG-2 long-GOP clips: frame-wrapped picture elements on a 2048-byte grid, with
// the picture analysis that fills the clip's picture pointer data.
#pragma once

#include "AnnulusStreamIO/VideoAnnulusStreamWriter.h"

class AnnulusWriteManager;
class INotifyPictureDivideAllocation;

class HDVideoAnnulusStreamWriter : public VideoAnnulusStreamWriter {
public:
    HDVideoAnnulusStreamWriter(AnnulusWriteManager& manager, INotifyPictureDivideAllocation& listener);
    ~HDVideoAnnulusStreamWriter() override;

    void setEventInstance(const Util::Event& event) override;

    // 0x85000001 not created, 0x85000012 null or oversized frame, 0x85000014 negative duration,
    // 0x85000004 the picture analysis refused the frame (which stays in the body), or a file writer code.
    [[nodiscard]] KQE_RESULT pictureElement(unsigned char* frame, unsigned long long& length);
    // Ends the last GOP's analysis (before close); 0x85000004 on a broken rule.
    [[nodiscard]] KQE_RESULT Flush();
    // Whether a frame that ends with a sequence end code has the code blanked (the SEC delete mode
    // of the clip's volume); off until set.
    void setDeleteSequenceEnd(bool deleteSequenceEnd);
};
