// The annulus stream writer family: one writer per essence file of a recording (video, each audio
// channel, real-time metadata). A facade owns one implementation and forwards to it.
#pragma once

#include "NALOKQE/KQEResult.h"

class Mutex;

namespace Util {
class Event;
}

namespace MasterMetadata {
class NALOKQEMasterMetadataEx;
}

// Result codes of the stream writers.
constexpr KQE_RESULT KQE_ASW_NO_WRAPPER = 0x85000001;
constexpr KQE_RESULT KQE_ASW_NO_KEY = 0x85000002;
constexpr KQE_RESULT KQE_ASW_DV_FRAME = 0x85000003;
constexpr KQE_RESULT KQE_ASW_MPEG_PICTURE = 0x85000004;
constexpr KQE_RESULT KQE_ASW_HDRFTR = 0x85000005;
constexpr KQE_RESULT KQE_ASW_FILLER_SIZE = 0x85000006;
constexpr KQE_RESULT KQE_ASW_IRREGULAR_VALUE = 0x85000007;
constexpr KQE_RESULT KQE_ASW_UMID_TABLE = 0x85000008;
constexpr KQE_RESULT KQE_ASW_UMID_WHERE = 0x85000009;
constexpr KQE_RESULT KQE_ASW_UMID_WHEN = 0x8500000A;
constexpr KQE_RESULT KQE_ASW_KLV_TABLE = 0x8500000B;
constexpr KQE_RESULT KQE_ASW_LTC_TABLE = 0x8500000C;
constexpr KQE_RESULT KQE_ASW_DV_LENGTH = 0x85000011;
constexpr KQE_RESULT KQE_ASW_PARAM = 0x85000012;
constexpr KQE_RESULT KQE_ASW_DURATION = 0x85000014;

// Unit of annulus alignment: every body ends on a multiple of it.
constexpr unsigned long long kAnnulusAlign = 65536;

class AnnulusStreamWriter {
public:
    virtual ~AnnulusStreamWriter() = default;
    virtual KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata, Mutex& lock) = 0;
    virtual KQE_RESULT close() = 0;
    virtual KQE_RESULT pictureDivideAllocation(const unsigned long long& frameIndex) = 0;
    virtual KQE_RESULT Footer() = 0;
    virtual KQE_RESULT Header() = 0;
    virtual KQE_RESULT closeFile() = 0;
    virtual void setEventInstance(const Util::Event& event) = 0;
};

class AnnulusStreamWriterImpl {
public:
    virtual ~AnnulusStreamWriterImpl() = default;
    virtual KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata, Mutex& lock) = 0;
    virtual KQE_RESULT close() = 0;
    virtual KQE_RESULT pictureDivideAllocation(const unsigned long long& frameIndex) = 0;
    virtual KQE_RESULT Footer() = 0;
    virtual KQE_RESULT Header() = 0;
    virtual KQE_RESULT closeFile() = 0;
    // Body offset at which an annulus ends for a frame index; 0 here.
    virtual unsigned long long getDivideBodyOffset(const unsigned long long& frameIndex);
    // Body offset of the first byte of a frame; 0 here.
    virtual unsigned long long getBodyOffsetOfEditUnitBegin(const unsigned long long& frameIndex);

    // Keeps the address of the event.
    void setEventInstance(const Util::Event& event) { m_event = &event; }

protected:
    const Util::Event* m_event = nullptr;
};
