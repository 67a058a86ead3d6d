// The Zorv (AVC intra) video writer: constant-size access units on a 2048-byte grid.
#include "AnnulusStreamIO/ZorvVideoAnnulusStreamWriter.h"

#include <algorithm>

#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>

#include "AnnulusStreamIO/MXFWrapper.h"
#include "CommonLog.h"
#include "VideoAnnulusStreamWriterImpl.h"

namespace {


// A four-byte start code and an access unit delimiter NAL unit (ITU-T H.264 7.3.2.4).
constexpr unsigned char kAccessUnitDelimiter[6] = {0x00, 0x00, 0x00, 0x01, 0x09, 0x10};

// The one size an access unit must have; 0 where the codec and rate prescribe none.
unsigned long long prescribedSize(VideoCodecType codec, FpsType fps)
{
    // The two flags serve the 1080-line codecs 25 and 26 only. A rate in neither group, such as
    // FPS_50P with codec 25, gives 0 and so no size check.
    const bool rate625 = fps == FpsType::FPS_50I || fps == FpsType::FPS_25P;
    const bool rate525 = fps == FpsType::FPS_5994I || fps == FpsType::FPS_2398P || fps == FpsType::FPS_2997P;
    switch (codec) {
    case 25:  // AVC 50 Mbit/s, 1440 x 1080
        return rate625 ? 281088 : rate525 ? 232960 : 0;
    case 26:  // AVC 100 Mbit/s, 1920 x 1080, level 4.1
        return rate625 ? 568832 : rate525 ? 472576 : 0;
    case 28:  // AVC 100 Mbit/s, 1280 x 720
        return fps == FpsType::FPS_50P ? 284672 : fps == FpsType::FPS_5994P ? 236544 : 0;
    default:
        return 0;
    }
}

} // namespace

// Adds only the size and delimiter checks to the shared video writer. Each refusal returns before
// writeFrame, so a rejected frame leaves the body untouched.
class ZorvVideoAnnulusStreamWriterImpl : public VideoAnnulusStreamWriterImpl {
public:
    ZorvVideoAnnulusStreamWriterImpl(AnnulusWriteManager& manager, INotifyPictureDivideAllocation& listener)
        : VideoAnnulusStreamWriterImpl(manager, listener, false)
    {
    }

    KQE_RESULT pictureElement(unsigned char* frame, unsigned long long& length)
    {
        using tamo::vantrel::VNTErrorCache;
        // Has to come first: m_metadata starts out null and is dereferenced just below, and the
        // frame's bytes are read after that.
        const KQE_RESULT check = checkFrame(frame, length);
        if (check != 0)
            return check;
        const unsigned long long size = prescribedSize(m_metadata->getType(), m_metadata->getFps());
        if (size != 0 && length != size) {
            KQE_LOG_INFO(L"len:%llu != %llu", length, size);
            VNTErrorCache::setLastError(E_OSKO_ZorvVIDEOANNULUSSTREAMWRITERIMPL_PARAM_INVALID_PICTURE_SIZE);
            return KQE_ASW_PARAM;
        }
        // A length this short gets here only when no size is prescribed. The test keeps the
        // comparison and the six logged bytes inside the frame.
        if (length < sizeof(kAccessUnitDelimiter)) {
            KQE_LOG_INFO(L"len:%llu < 6", length);
            VNTErrorCache::setLastError(E_OSKO_ZorvVIDEOANNULUSSTREAMWRITERIMPL_PARAM_INVALID_AUD);
            return KQE_ASW_PARAM;
        }
        // All six bytes must match, so a three-byte start code or a delimiter with another last
        // byte is refused too.
        if (!std::equal(std::begin(kAccessUnitDelimiter), std::end(kAccessUnitDelimiter), frame)) {
            KQE_LOG_INFO(L"not start AccessUnitDelimiter(00 00 00 01 09 10) %02X %02X %02X %02X %02X %02X", frame[0],
                         frame[1], frame[2], frame[3], frame[4], frame[5]);
            VNTErrorCache::setLastError(E_OSKO_ZorvVIDEOANNULUSSTREAMWRITERIMPL_PARAM_INVALID_AUD);
            return KQE_ASW_PARAM;
        }
        // The fill depends on this element alone, because each earlier one also ended on the grid.
        // For 568832 bytes, 20 + 568832 = 568852 lies 1556 past a multiple of 2048, so the fill is
        // 492 and the element takes 569344.
        return writeFrame(frame, length, MXFWrapper::getFillerLength(kKlvHeadSize + length, kElementKag));
    }
};

ZorvVideoAnnulusStreamWriter::ZorvVideoAnnulusStreamWriter(AnnulusWriteManager& manager,
                                                           INotifyPictureDivideAllocation& listener)
    : VideoAnnulusStreamWriter(std::make_unique<ZorvVideoAnnulusStreamWriterImpl>(manager, listener))
{
}

ZorvVideoAnnulusStreamWriter::~ZorvVideoAnnulusStreamWriter() = default;

KQE_RESULT ZorvVideoAnnulusStreamWriter::pictureElement(unsigned char* frame, unsigned long long& length)
{
    // The downcast holds because the constructor hands the base exactly this implementation type.
    return static_cast<ZorvVideoAnnulusStreamWriterImpl&>(impl()).pictureElement(frame, length);
}
