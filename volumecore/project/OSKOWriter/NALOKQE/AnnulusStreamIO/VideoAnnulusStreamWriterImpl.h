// What the video stream writers share: creation, annulus division, the 64 KiB close, header and
// footer, and the placing of one frame's element with its fill item.
#pragma once

#include <memory>

#include "AnnulusStreamIO/AnnulusStreamBody.h"
#include "AnnulusStreamIO/AnnulusStreamWriter.h"

class AnnulusWriteManager;
class INotifyPictureDivideAllocation;
class VideoMXFWrapper;

class VideoAnnulusStreamWriterImpl : public AnnulusStreamWriterImpl {
public:
    // hdLog: a repeated division logs the annulus index (MPEG-2 HD) instead of the offset.
    VideoAnnulusStreamWriterImpl(AnnulusWriteManager& manager, INotifyPictureDivideAllocation& listener,
                                 bool hdLog);
    ~VideoAnnulusStreamWriterImpl() override;

    KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata, Mutex& lock) override;
    KQE_RESULT close() override;
    KQE_RESULT pictureDivideAllocation(const unsigned long long& frameIndex) override;
    KQE_RESULT Footer() override;
    KQE_RESULT Header() override;
    KQE_RESULT closeFile() override;

protected:
    // KLV alignment grid of the MPEG-2 HD, DV and Zorv elements.
    static constexpr unsigned kElementKag = 2048;

    // One picture element of `length` essence bytes and a fill item of `fill` bytes behind it.
    KQE_RESULT placePicture(unsigned char* essence, unsigned long long length, unsigned long long fill);
    // After an element: announces the annulus boundary when the element completes an annulus.
    void announceBoundary();
    // The frame check of the D-10 and Zorv writers: a wrapper, a frame and a length.
    KQE_RESULT checkFrame(const unsigned char* frame, unsigned long long length) const;
    // placePicture, then the boundary of the D-10, DV and Zorv writers.
    KQE_RESULT writeFrame(unsigned char* essence, unsigned long long length, unsigned long long fill);

    VideoAnnulusBody m_body;
    std::unique_ptr<VideoMXFWrapper> m_wrapper;
    MasterMetadata::NALOKQEMasterMetadataEx* m_metadata = nullptr;
    Mutex* m_lock = nullptr;
    INotifyPictureDivideAllocation& m_listener;

private:
    bool m_hdLog;
};
