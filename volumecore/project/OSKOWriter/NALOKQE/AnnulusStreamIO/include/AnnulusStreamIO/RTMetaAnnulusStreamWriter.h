// RTMetaAnnulusStreamWriter: the real-time metadata file (one reserved block per frame) and the
// clip's change tables (LTC, body UMID, KLV packets).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <klvmxf/SMPTE12MTimecode.h>
#include <klvmxf/UMID.h>

#include "AnnulusStreamIO/AnnulusStreamWriter.h"

class AnnulusWriteManager;
class NALOSourceBuffer;
class RTMetaAnnulusStreamWriterImpl;

// One frame's closed caption (ancillary data): its bytes and their count.
struct ClosedCaption {
    const std::uint8_t* data = nullptr;
    unsigned long long length = 0;
};

class RTMetaAnnulusStreamWriter : public AnnulusStreamWriter {
public:
    explicit RTMetaAnnulusStreamWriter(AnnulusWriteManager& manager);
    ~RTMetaAnnulusStreamWriter() override;

    KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata, Mutex& lock) override;
    KQE_RESULT close() override;
    KQE_RESULT pictureDivideAllocation(const unsigned long long& frameIndex) override;
    KQE_RESULT Footer() override;
    KQE_RESULT Header() override;
    KQE_RESULT closeFile() override;
    void setEventInstance(const Util::Event&) override {}

    // Once per frame, before KLVPacketMetadata.
    KQE_RESULT realTimeMetadata(SMPTE12MTimecode& timecode, UMID& umid, ClosedCaption& caption,
        std::shared_ptr<const NALOSourceBuffer> cameraData);
    // Once per frame: at most one packet of 1 to 252 bytes (an empty packet is no packet).
    KQE_RESULT KLVPacketMetadata(std::vector<std::vector<std::uint8_t>>& packets);
    // After the last frame: builds the change tables into the master metadata.
    KQE_RESULT createChangeTable();

    RTMetaAnnulusStreamWriterImpl& impl() { return *m_impl; }

private:
    std::unique_ptr<RTMetaAnnulusStreamWriterImpl> m_impl;
};
