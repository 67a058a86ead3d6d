// The D-10 video writer: one picture element per frame, padded to the codec's fixed slot.
#include "AnnulusStreamIO/D10VideoAnnulusStreamWriter.h"

#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>

#include "AnnulusStreamIO/MXFWrapper.h"
#include "CommonLog.h"
#include "VideoAnnulusStreamWriterImpl.h"

namespace {

// Largest frame and the body bytes each frame occupies, by codec and frame-rate family. The slot
// leaves at least 20 bytes for the fill item of a frame within its limit.
struct D10Slot {
    VideoCodecType codec;
    unsigned long long limit625;  // 50i, 25p
    unsigned long long slot625;
    unsigned long long limit525;  // 59.94i, 29.97p
    unsigned long long slot525;
};
constexpr D10Slot kD10Slots[] = {
    {VideoCodecType::QDT30, 150000, 151552, 125125, 126976},
    {VideoCodecType::QDT40, 200000, 200704, 166833, 167936},
    {VideoCodecType::QDT50, 250000, 251904, 208541, 208896},
};

// Limit 0 (every frame refused) outside the table.
void d10Slot(VideoCodecType codec, FpsType fps, unsigned long long& limit, unsigned long long& slot)
{
    limit = 0;
    slot = 0;
    for (const D10Slot& row : kD10Slots) {
        if (row.codec != codec)
            continue;
        if (fps == FpsType::FPS_50I || fps == FpsType::FPS_25P) {
            limit = row.limit625;
            slot = row.slot625;
        } else if (fps == FpsType::FPS_5994I || fps == FpsType::FPS_2997P) {
            limit = row.limit525;
            slot = row.slot525;
        }
    }
}

} // namespace

class D10VideoAnnulusStreamWriterImpl : public VideoAnnulusStreamWriterImpl {
public:
    D10VideoAnnulusStreamWriterImpl(AnnulusWriteManager& manager, INotifyPictureDivideAllocation& listener)
        : VideoAnnulusStreamWriterImpl(manager, listener, false)
    {
    }

    KQE_RESULT pictureElement(unsigned char* frame, unsigned long long& length)
    {
        const KQE_RESULT check = checkFrame(frame, length);
        if (check != 0)
            return check;
        unsigned long long limit = 0;
        unsigned long long slot = 0;
        d10Slot(m_metadata->getType(), m_metadata->getFps(), limit, slot);
        if (length > limit) {
            KQE_LOG_DEBUG(L"len:%llu > %llu", length, limit);
            tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_D10VIDEOANNULUSSTREAMWRITERIMPL_PARAM);
            return KQE_ASW_PARAM;
        }
        return writeFrame(frame, length, slot - kKlvHeadSize - length);
    }
};

D10VideoAnnulusStreamWriter::D10VideoAnnulusStreamWriter(AnnulusWriteManager& manager,
                                                         INotifyPictureDivideAllocation& listener)
    : VideoAnnulusStreamWriter(std::make_unique<D10VideoAnnulusStreamWriterImpl>(manager, listener))
{
}

D10VideoAnnulusStreamWriter::~D10VideoAnnulusStreamWriter() = default;

KQE_RESULT D10VideoAnnulusStreamWriter::pictureElement(unsigned char* frame, unsigned long long& length)
{
    return static_cast<D10VideoAnnulusStreamWriterImpl&>(impl()).pictureElement(frame, length);
}
