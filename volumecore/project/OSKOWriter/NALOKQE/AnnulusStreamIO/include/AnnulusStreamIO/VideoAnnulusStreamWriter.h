// The facade base of the video stream writers: owns the kind's implementation and forwards the
// writer operations to it; the kinds add their element operations.
#pragma once

#include <memory>

#include "AnnulusStreamIO/AnnulusStreamWriter.h"

class VideoAnnulusStreamWriterImpl;

class VideoAnnulusStreamWriter : public AnnulusStreamWriter {
public:
    ~VideoAnnulusStreamWriter() override;
    VideoAnnulusStreamWriter(const VideoAnnulusStreamWriter&) = delete;
    VideoAnnulusStreamWriter& operator=(const VideoAnnulusStreamWriter&) = delete;

    KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata, Mutex& lock) override;
    KQE_RESULT close() override;
    KQE_RESULT pictureDivideAllocation(const unsigned long long& frameIndex) override;
    KQE_RESULT Footer() override;
    KQE_RESULT Header() override;
    KQE_RESULT closeFile() override;
    // Only the MPEG-2 HD writer keeps the event; the other kinds ignore it.
    void setEventInstance(const Util::Event& event) override;

protected:
    explicit VideoAnnulusStreamWriter(std::unique_ptr<VideoAnnulusStreamWriterImpl> impl);
    VideoAnnulusStreamWriterImpl& impl() { return *m_impl; }

private:
    std::unique_ptr<VideoAnnulusStreamWriterImpl> m_impl;
};
