// The video stream writers' facade base and their shared implementation.
#include "AnnulusStreamIO/VideoAnnulusStreamWriter.h"

#include <AnnulusFileIO/AnnulusWriteManager.h>
#include <NALOKQE/ConvertFunc.h>
#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <NALOKQEAPI/NALODriver2.h>

#include "AnnulusStreamIO/MXFWrapper.h"
#include "AnnulusStreamIO/Mutex.h"
#include "CommonLog.h"
#include "VideoAnnulusStreamWriterImpl.h"

namespace {

constexpr unsigned short kHeaderKindVideo = 1;

} // namespace

VideoAnnulusStreamWriter::VideoAnnulusStreamWriter(std::unique_ptr<VideoAnnulusStreamWriterImpl> impl)
    : m_impl(std::move(impl))
{
}

// Defined here, where the implementation type is complete, because the unique_ptr needs that to
// delete it.
VideoAnnulusStreamWriter::~VideoAnnulusStreamWriter() = default;

KQE_RESULT VideoAnnulusStreamWriter::create(MasterMetadata::NALOKQEMasterMetadataEx& metadata, Mutex& lock)
{
    return m_impl->create(metadata, lock);
}

KQE_RESULT VideoAnnulusStreamWriter::close() { return m_impl->close(); }

KQE_RESULT VideoAnnulusStreamWriter::pictureDivideAllocation(const unsigned long long& frameIndex)
{
    return m_impl->pictureDivideAllocation(frameIndex);
}

KQE_RESULT VideoAnnulusStreamWriter::Footer() { return m_impl->Footer(); }

KQE_RESULT VideoAnnulusStreamWriter::Header() { return m_impl->Header(); }

KQE_RESULT VideoAnnulusStreamWriter::closeFile() { return m_impl->closeFile(); }

void VideoAnnulusStreamWriter::setEventInstance(const Util::Event&) {}

VideoAnnulusStreamWriterImpl::VideoAnnulusStreamWriterImpl(AnnulusWriteManager& manager,
                                                           INotifyPictureDivideAllocation& listener, bool hdLog)
    : m_body(manager.createVideoFileWriter())
    , m_listener(listener)
    , m_hdLog(hdLog)
{
}

VideoAnnulusStreamWriterImpl::~VideoAnnulusStreamWriterImpl() = default;

// Sets up the wrapper before the file, since reserving the header calls back into it. The lock is
// kept as a pointer for later divisions, so it must outlive them.
KQE_RESULT VideoAnnulusStreamWriterImpl::create(MasterMetadata::NALOKQEMasterMetadataEx& metadata, Mutex& lock)
{
    m_lock = &lock;
    m_wrapper = std::make_unique<VideoMXFWrapper>();
    KQE_RESULT result = m_wrapper->create(metadata);
    if (result != 0) {
        KQE_LOG_DEBUG(L"%d\n", result);
        return result;
    }
    // Set only after the wrapper was created, so close() and Header() refuse to run after a failed
    // wrapper.
    m_metadata = &metadata;
    (void)m_body.createFile();
    const int frames = ConvertFunc::Cnv_FpsType_1AnnuFrameNum(metadata.getFps());
    if (frames < 0)
        KQE_LOG_DEBUG(L"m_unLimitFrameCount:%d\n", frames);
    m_body.setFramesPerAnnulus(frames);
    result = m_body.reserveHeader([this](std::uint8_t* buffer, unsigned long long& size) {
        return m_wrapper->header(kHeaderKindVideo, 0, buffer, size);
    });
    if (result != 0)
        KQE_LOG_DEBUG(L"%d\n", result);
    return result;
}

KQE_RESULT VideoAnnulusStreamWriterImpl::pictureDivideAllocation(const unsigned long long&)
{
    if (!m_lock)
        return KQE_ASW_NO_WRAPPER;
    // The frame index is not used: the body divides at its own division offset, under the lock
    // given to create().
    return m_body.divideAtDivisionOffset(*m_lock, m_hdLog);
}

KQE_RESULT VideoAnnulusStreamWriterImpl::close()
{
    if (!m_metadata)
        return KQE_ASW_NO_WRAPPER;
    unsigned long long bodyLength = 0;
    const KQE_RESULT result = m_body.closeVideo(bodyLength);
    if (result != 0)
        return result;
    // Reached only when the body closed without error, so a failed close leaves the earlier size
    // in place.
    m_metadata->fileSize[MasterMetadata::NALOKQEMasterMetadataEx::FILE_VIDEO] = static_cast<long long>(bodyLength);
    return 0;
}

KQE_RESULT VideoAnnulusStreamWriterImpl::Header()
{
    if (!m_metadata)
        return KQE_ASW_NO_WRAPPER;
    unsigned long long size = 0;
    // Uses the same kind and arguments as the reservation in create(); the two calls must stay
    // alike.
    const KQE_RESULT result = m_body.writeHeader(
        [this](std::uint8_t* buffer, unsigned long long& bytes) {
            return m_wrapper->header(kHeaderKindVideo, 0, buffer, bytes);
        },
        size);
    if (result != 0)
        return result;
    m_metadata->headerPartitionSize[MasterMetadata::NALOKQEMasterMetadataEx::FILE_VIDEO] =
        static_cast<long long>(size);
    return 0;
}

KQE_RESULT VideoAnnulusStreamWriterImpl::Footer()
{
    if (!m_wrapper)
        return KQE_ASW_NO_WRAPPER;
    // The wrapper produces the footer while the body writes it, so create() must have run.
    return m_body.writeFooter([this](std::uint8_t* buffer, unsigned long long& size) {
        return m_wrapper->footer(kHeaderKindVideo, 0, buffer, size);
    });
}

KQE_RESULT VideoAnnulusStreamWriterImpl::closeFile() { return m_body.closeFile(); }

// Places one picture as a single element: the KLV head, the essence, then the filler, which starts
// at kKlvHeadSize + length.
KQE_RESULT VideoAnnulusStreamWriterImpl::placePicture(unsigned char* essence, unsigned long long length,
                                                      unsigned long long fill)
{
    return m_body.placeElement(kKlvHeadSize + length, fill, [&](std::uint8_t* out) {
        // The wrapper gets a copy of the length, so the filler position below still rests on the
        // caller's value.
        unsigned long long essenceLength = length;
        (void)m_wrapper->pictureElement(essence, essenceLength, out);
        return MXFWrapper::setFiller(fill, out + kKlvHeadSize + length);
    });
}

void VideoAnnulusStreamWriterImpl::announceBoundary()
{
    long long frameIndex = 0;
    // frameIndex means something only when the body reports a boundary, so the listener is called
    // in that case alone.
    if (m_body.annulusBoundary(frameIndex))
        m_listener.notifyPictureDivideAllocation(frameIndex);
}

// Tests the wrapper first, then the frame. writeFrame does not repeat these tests, so they belong
// before it: placing a picture uses the wrapper without a null check.
KQE_RESULT VideoAnnulusStreamWriterImpl::checkFrame(const unsigned char* frame, unsigned long long length) const
{
    if (!m_wrapper) {
        KQE_LOG_DEBUG(L"m_ptMXFWrapper is NULL.\n");
        return KQE_ASW_NO_WRAPPER;
    }
    if (!frame || length == 0) {
        KQE_LOG_DEBUG(L"buf or len is error.\n");
        return KQE_ASW_PARAM;
    }
    return 0;
}

KQE_RESULT VideoAnnulusStreamWriterImpl::writeFrame(unsigned char* essence, unsigned long long length,
                                                    unsigned long long fill)
{
    const KQE_RESULT result = placePicture(essence, length, fill);
    if (result != 0) {
        KQE_LOG_DEBUG(L"%d\n", result);
        return result;
    }
    // Follows a successful placement, so the boundary is judged with this picture already in the
    // body and a failed one announces nothing.
    announceBoundary();
    return 0;
}
