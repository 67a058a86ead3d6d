// RTMetaAnnulusStreamWriterImpl: one block per frame of the real-time metadata file (the frame's time
// code and body UMID, zeros elsewhere), the frame records of the frames inside the clip, and the
// change tables built from them at the end.
// A frame record keeps only the fields this writer fills, coded against the frame before (the frame
// count, time code and body UMID step from frame to frame), and is expanded to a full _NrtFrameInfo
// while the change tables are built.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <HdrFtrMod/CMakeHeaderFooter.h>
#include <klvmxf/SMPTE12MTimecode.h>
#include <klvmxf/UMID.h>
#include <nrt/nrt_meta.h>

#include "AnnulusStreamIO/AnnulusStreamBody.h"
#include "AnnulusStreamIO/AnnulusStreamWriter.h"
#include "NALOKQE/EnumTypes.h"
#include "NALOKQE/FrameSizes.h"

class AnnulusWriteManager;
class NALOSourceBuffer;
class UmidGenerator;
struct ClosedCaption;

class RTMetaAnnulusStreamWriterImpl : public AnnulusStreamWriterImpl {
public:
    static constexpr std::uint32_t kElementSize = 6144;
    static constexpr std::uint32_t kHalfRateElementSize = 3072;
    // The packet area offered to the KLV change table.
    static constexpr std::size_t kPacketArea = 252;
    // Change points prepared and kept per table.
    static constexpr std::int32_t kChangeCapacity = 11000;
    static constexpr std::uint32_t kChangeLimit = 11100;

    explicit RTMetaAnnulusStreamWriterImpl(AnnulusWriteManager& manager);
    ~RTMetaAnnulusStreamWriterImpl() override;

    KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata, Mutex& lock) override;
    KQE_RESULT close() override;
    KQE_RESULT pictureDivideAllocation(const unsigned long long& frameIndex) override;
    KQE_RESULT Footer() override;
    KQE_RESULT Header() override;
    KQE_RESULT closeFile() override;
    // The first 64 KiB boundary at or after the frame's block.
    unsigned long long getDivideBodyOffset(const unsigned long long& frameIndex) override;
    unsigned long long getBodyOffsetOfEditUnitBegin(const unsigned long long& frameIndex) override;

    KQE_RESULT realTimeMetadata(SMPTE12MTimecode& timecode, UMID& umid, ClosedCaption& caption,
        std::shared_ptr<const NALOSourceBuffer> cameraData);
    KQE_RESULT KLVPacketMetadata(std::vector<std::vector<std::uint8_t>>& packets);
    // Throws std::out_of_range when the duration asks for more frame records than were received.
    KQE_RESULT createChangeTable();

    // Writes a 32-bit value shifted by four bits into bytes 4 to 8 of a pack.
    static void SetPosCode(std::uint8_t* pack, unsigned value);

    unsigned long long bodyOffset() const { return m_body.bodyOffset(); }
    unsigned long long elementCount() const { return m_elementCount; }
    std::size_t frameRecords() const { return m_frames.size(); }
    const UMID& bodyUmid() const { return *m_bodyUmid; }

private:
    // The fields of a _NrtFrameInfo this writer fills, as words: the frame count, the time code's
    // eight bytes and the body UMID's 64; the rest of the record is zero.
    using FrameEntry = FrameWords<10>::Record;
    static _NrtFrameInfo expand(const FrameEntry& entry);
    bool insideClip() const;
    void freeModel();

    MasterMetadata::NALOKQEMasterMetadataEx* m_metadata = nullptr;
    unsigned long long m_elementCount = 0;
    AnnulusStreamBody m_body;
    CMakeHeaderFooter m_maker;
    std::unique_ptr<UmidGenerator> m_generator;
    std::unique_ptr<UMID> m_bodyUmid;
    _NrtMeta* m_model = nullptr;
    FrameWords<10> m_frames;
    std::mutex m_tableLock;
    FpsType m_fps;
    bool m_halfRate = false;
    std::uint32_t m_elementSize = kElementSize;
    std::int32_t m_insideCount = 0;
};
