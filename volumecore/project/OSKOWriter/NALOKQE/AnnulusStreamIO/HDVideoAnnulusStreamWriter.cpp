// The MPEG-2 HD video writer: frame-wrapped pictures on a 2048-byte grid, the picture analysis and
// the annulus boundaries counted from the clip's begin.
#include "AnnulusStreamIO/HDVideoAnnulusStreamWriter.h"

#include <NALOKQE/ConvertFunc.h>
#include <NALOKQE/Event.h>
#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <NALOKQEAPI/NALODriver2.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>

#include "AnnulusStreamIO/MXFWrapper.h"
#include "AnnulusStreamIO/ParseMpeg.h"
#include "CommonLog.h"
#include "VideoAnnulusStreamWriterImpl.h"

namespace {

constexpr unsigned long long kFrameLimitLow = 1222656;   // 0x12A800, codecs of 18 or 35 Mbit/s
constexpr unsigned long long kFrameLimit = 2228224;      // 0x220000
constexpr unsigned char kSequenceEndCode[4] = {0x00, 0x00, 0x01, 0xB7};

} // namespace

// Two counts run over the whole clip: m_received numbers the pictures placed, starting at 1, and
// m_elements counts those of them inside the clip proper. The parser also carries GOP state from
// picture to picture, so pictures must arrive in coded order and Flush must follow the last one.
class HDVideoAnnulusStreamWriterImpl : public VideoAnnulusStreamWriterImpl {
public:
    HDVideoAnnulusStreamWriterImpl(AnnulusWriteManager& manager, INotifyPictureDivideAllocation& listener)
        : VideoAnnulusStreamWriterImpl(manager, listener, true)
    {
    }

    void setDeleteSequenceEnd(bool deleteSequenceEnd) { m_deleteSequenceEnd = deleteSequenceEnd; }

    // The checks come before placePicture, so a frame they refuse is not placed. The analysis runs
    // after it: KQE_ASW_MPEG_PICTURE means that the picture is already placed and counted, and
    // that the boundary step was skipped.
    KQE_RESULT pictureElement(unsigned char* frame, unsigned long long& length)
    {
        using tamo::vantrel::VNTErrorCache;
        if (!m_wrapper) {
            KQE_LOG_DEBUG(L"m_ptMXFWrapper is NULL.\n");
            return KQE_ASW_NO_WRAPPER;
        }
        if (!frame) {
            KQE_LOG_DEBUG(L"buf:%d\n", 0);
            return KQE_ASW_PARAM;
        }
        // Zeroes the four bytes in the caller's buffer and leaves length as it is; trailing zero
        // bytes are legal stuffing in MPEG-2 video. The length test keeps frame + length - 4 from
        // pointing before the buffer.
        if (m_deleteSequenceEnd && length >= sizeof(kSequenceEndCode) &&
            std::equal(std::begin(kSequenceEndCode), std::end(kSequenceEndCode), frame + length - 4)) {
            std::fill(frame + length - 4, frame + length, 0);
            KQE_LOG_INFO(L"Sequence End Code is deleted.");
        }
        const int mbps = ConvertFunc::Cnv_VideoCodecType_bps(m_metadata->getType());
        const unsigned long long limit = (mbps == 18 || mbps == 35) ? kFrameLimitLow : kFrameLimit;
        if (length > limit) {
            KQE_LOG_DEBUG(L"len:%d\n", static_cast<int>(length));
            VNTErrorCache::setLastError(E_OSKO_HDVIDEOANNULUSSTREAMWRITERIMPL_PARAM);
            return KQE_ASW_PARAM;
        }
        const long long clipBegin = m_metadata->getVideoClipBegin();
        const long long duration = m_metadata->getDuration();
        if (duration < 0) {
            KQE_LOG_DEBUG(L"m_ptMasterMetadataEx->masterMeta.getDuration():%d\n", static_cast<int>(duration));
            VNTErrorCache::setLastError(E_OSKO_HDVIDEOANNULUSSTREAMWRITERIMPL_DURATION_ASI);
            return KQE_ASW_DURATION;
        }
        // Taken before the picture is placed, so that it names where this picture's own data
        // begins, past the key and length.
        const unsigned long long essenceOffset = m_body.bodyOffset() + kKlvHeadSize;
        const KQE_RESULT result =
            placePicture(frame, length, MXFWrapper::getFillerLength(kKlvHeadSize + length, kElementKag));
        if (result != 0) {
            KQE_LOG_DEBUG(L"%d\n", result);
            return result;
        }
        // The number is 1-based: with a begin of 10 and a duration of 100, pictures 11 to 110
        // raise m_elements and pictures 1 to 10 are lead-in.
        const long long received = ++m_received;
        if (received > clipBegin && received <= clipBegin + duration)
            ++m_elements;
        if (!m_parser.SetPicturePointerData(frame, length, *m_metadata, essenceOffset, event())) {
            KQE_LOG_DEBUG(L"bRet:%d\n", 0);
            // A more precise error that is already recorded is kept; the general one fills in when
            // there is none.
            if (!VNTErrorCache::isSpecific())
                VNTErrorCache::setLastError(E_OSKO_HDVIDEOANNULUSSTREAMWRITERIMPL_PPT);
            return KQE_ASW_MPEG_PICTURE;
        }
        // Annuli are counted from the clip's begin; a lead-in ends with a division of its own.
        const long long frames = m_body.framesPerAnnulus();
        // With a begin of 20 and 15 frames per annulus, boundaries fall at pictures 35, 50 and so
        // on. Picture 5 also leaves a remainder of 0 (-15 % 15), but m_elements is still 0 in the
        // lead-in and rules it out.
        const bool full = frames > 0 && (received - clipBegin) % frames == 0 && m_elements != 0;
        if (full || (clipBegin != 0 && received == clipBegin)) {
            // Rounds down to a multiple of kAnnulusAlign, and is set first so that the offset is
            // in place when the listener is called.
            m_body.setDivisionOffset(m_body.bodyOffset() / kAnnulusAlign * kAnnulusAlign);
            m_listener.notifyPictureDivideAllocation(received);
        }
        return 0;
    }

    // The parser hands over a GOP when the next GOP header arrives, so the last GOP is still held
    // back here and would be missing from the picture pointers without this call.
    KQE_RESULT Flush()
    {
        using tamo::vantrel::VNTErrorCache;
        if (!m_metadata)
            return KQE_ASW_NO_WRAPPER;
        if (!m_parser.Flush(m_metadata->picturePointerData, *m_metadata, event())) {
            KQE_LOG_DEBUG(L"bRet:%d\n", 0);
            if (!VNTErrorCache::isSpecific())
                VNTErrorCache::setLastError(E_OSKO_HDVIDEOANNULUSSTREAMWRITERIMPL_PPT);
            return KQE_ASW_MPEG_PICTURE;
        }
        return 0;
    }

private:
    // The driver's picture-pointer event; a private one until the driver gives it.
    Util::Event& event() { return m_event ? const_cast<Util::Event&>(*m_event) : m_ownEvent; }

    CParseMpeg m_parser;
    bool m_deleteSequenceEnd = false;
    long long m_received = 0;
    long long m_elements = 0;
    Util::Event m_ownEvent{true, false};
};

HDVideoAnnulusStreamWriter::HDVideoAnnulusStreamWriter(AnnulusWriteManager& manager,
                                                       INotifyPictureDivideAllocation& listener)
    : VideoAnnulusStreamWriter(std::make_unique<HDVideoAnnulusStreamWriterImpl>(manager, listener))
{
}

HDVideoAnnulusStreamWriter::~HDVideoAnnulusStreamWriter() = default;

void HDVideoAnnulusStreamWriter::setEventInstance(const Util::Event& event) { impl().setEventInstance(event); }

KQE_RESULT HDVideoAnnulusStreamWriter::pictureElement(unsigned char* frame, unsigned long long& length)
{
    // The cast holds because the constructor above puts in this implementation class.
    return static_cast<HDVideoAnnulusStreamWriterImpl&>(impl()).pictureElement(frame, length);
}

KQE_RESULT HDVideoAnnulusStreamWriter::Flush() { return static_cast<HDVideoAnnulusStreamWriterImpl&>(impl()).Flush(); }

void HDVideoAnnulusStreamWriter::setDeleteSequenceEnd(bool deleteSequenceEnd)
{
    static_cast<HDVideoAnnulusStreamWriterImpl&>(impl()).setDeleteSequenceEnd(deleteSequenceEnd);
}
