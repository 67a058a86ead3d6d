// The DV video writer: each DIF frame's video blocks and VAUX blocks become two KLV items; header,
// subcode and audio blocks are not stored.
#include "AnnulusStreamIO/DVVideoAnnulusStreamWriter.h"

#include <array>
#include <cstring>

#include <NALOKQE/ConvertFunc.h>
#include <NALOKQE/NALOKQEMasterMetadata.h>

#include "AnnulusStreamIO/MXFWrapper.h"
#include "CommonLog.h"
#include "VideoAnnulusStreamWriterImpl.h"

namespace {

// DIF stream layout (IEC 61834-2): a sequence is 150 blocks of 80 bytes; each block carries a
// 3-byte ID and 77 data bytes. Blocks 3 to 5 are VAUX; then nine groups of one audio block and 15
// video blocks.
constexpr unsigned long long kBlockSize = 80;
constexpr unsigned long long kBlockId = 3;
constexpr unsigned long long kBlockData = 77;
constexpr unsigned long long kSequenceSize = 150 * kBlockSize;
constexpr unsigned long long kMaxSequences = 12;
constexpr unsigned long long kVauxBlocks = 3;
constexpr unsigned long long kFirstVauxBlock = 3;
constexpr unsigned long long kGroups = 9;
constexpr unsigned long long kVideoBlocksPerGroup = 15;
constexpr unsigned long long kFirstVideoBlock = 7;
constexpr unsigned long long kGroupBlocks = 16;
constexpr unsigned long long kMaxFrame = 144000;  // 12 sequences of 12000 bytes

constexpr unsigned long long kVideoCapacity = kMaxSequences * kGroups * kVideoBlocksPerGroup * kBlockData;  // 124740
constexpr unsigned long long kVauxCapacity = kMaxSequences * kVauxBlocks * kBlockData;                     // 2772

} // namespace

class DVVideoAnnulusStreamWriterImpl : public VideoAnnulusStreamWriterImpl {
public:
    DVVideoAnnulusStreamWriterImpl(AnnulusWriteManager& manager, INotifyPictureDivideAllocation& listener)
        : VideoAnnulusStreamWriterImpl(manager, listener, false)
    {
    }

    // Splits one DV frame into its video data and its VAUX data; 0x85000011 for a frame of the
    // wrong length or frame rate.
    KQE_RESULT extractVideo(const unsigned char* frame, unsigned long long& length, unsigned char* video,
                            unsigned long long& videoLength, unsigned char* vaux, unsigned long long& vauxLength)
    {
        if (length < 1 || length > kMaxFrame) {
            KQE_LOG_DEBUG(L"len:%d\n", static_cast<int>(length));
            return KQE_ASW_DV_LENGTH;
        }
        const int sequences = ConvertFunc::Cnv_FpsType_DIFSeqNum(m_metadata->getFps());
        if (sequences < 0) {
            KQE_LOG_DEBUG(L"N:%d\n", sequences);
            return KQE_ASW_DV_LENGTH;
        }
        // Every sequence is read whole: a shorter frame is refused instead of being read past.
        const unsigned long long needed = static_cast<unsigned long long>(sequences) * kSequenceSize;
        if (length < needed) {
            KQE_LOG_DEBUG(L"len:%d", static_cast<int>(length));
            return KQE_ASW_DV_LENGTH;
        }
        videoLength = 0;
        vauxLength = 0;
        for (int s = 0; s < sequences; ++s) {
            const unsigned char* sequence = frame + static_cast<unsigned long long>(s) * kSequenceSize;
            for (unsigned long long b = 0; b < kVauxBlocks; ++b) {
                std::memcpy(vaux + vauxLength, sequence + (kFirstVauxBlock + b) * kBlockSize + kBlockId, kBlockData);
                vauxLength += kBlockData;
            }
            for (unsigned long long g = 0; g < kGroups; ++g) {
                for (unsigned long long b = 0; b < kVideoBlocksPerGroup; ++b) {
                    const unsigned long long block = kFirstVideoBlock + kGroupBlocks * g + b;
                    std::memcpy(video + videoLength, sequence + block * kBlockSize + kBlockId, kBlockData);
                    videoLength += kBlockData;
                }
            }
        }
        return 0;
    }

    KQE_RESULT compoundElement(unsigned char* frame, unsigned long long& length)
    {
        if (!m_wrapper) {
            KQE_LOG_DEBUG(L"m_ptMXFWrapper is NULL.\n");
            return KQE_ASW_NO_WRAPPER;
        }
        if (!frame || length == 0) {
            KQE_LOG_DEBUG(L"srcBuf:%d\n", frame ? 1 : 0);
            KQE_LOG_DEBUG(L"srcLen:%d\n", static_cast<int>(length));
            return KQE_ASW_PARAM;
        }
        unsigned long long videoLength = 0;
        unsigned long long vauxLength = 0;
        KQE_RESULT result = extractVideo(frame, length, m_video.data(), videoLength, m_vaux.data(), vauxLength);
        if (result != 0) {
            KQE_LOG_DEBUG(L"%d\n", result);
            return KQE_ASW_DV_FRAME;
        }
        // Picture element with its fill to the grid, then the data item with its own fill: one frame.
        const unsigned long long pictureFill = MXFWrapper::getFillerLength(kKlvHeadSize + videoLength, kElementKag);
        const unsigned long long picture = kKlvHeadSize + videoLength + pictureFill;
        const unsigned long long dataFill = MXFWrapper::getFillerLength(kKlvHeadSize + vauxLength, kElementKag);
        result = m_body.placeElement(picture + kKlvHeadSize + vauxLength, dataFill, [&](std::uint8_t* out) {
            (void)m_wrapper->pictureElement(m_video.data(), videoLength, out);
            KQE_RESULT fill = MXFWrapper::setFiller(pictureFill, out + kKlvHeadSize + videoLength);
            if (fill != 0)
                return fill;
            (void)m_wrapper->dataItem(m_vaux.data(), vauxLength, out + picture);
            return MXFWrapper::setFiller(dataFill, out + picture + kKlvHeadSize + vauxLength);
        });
        if (result != 0) {
            KQE_LOG_DEBUG(L"%d\n", result);
            return result;
        }
        announceBoundary();
        return 0;
    }

private:
    std::array<unsigned char, kVideoCapacity> m_video{};
    std::array<unsigned char, kVauxCapacity> m_vaux{};
};

DVVideoAnnulusStreamWriter::DVVideoAnnulusStreamWriter(AnnulusWriteManager& manager,
                                                       INotifyPictureDivideAllocation& listener)
    : VideoAnnulusStreamWriter(std::make_unique<DVVideoAnnulusStreamWriterImpl>(manager, listener))
{
}

DVVideoAnnulusStreamWriter::~DVVideoAnnulusStreamWriter() = default;

KQE_RESULT DVVideoAnnulusStreamWriter::compoundElement(unsigned char* frame, unsigned long long& length)
{
    return static_cast<DVVideoAnnulusStreamWriterImpl&>(impl()).compoundElement(frame, length);
}
