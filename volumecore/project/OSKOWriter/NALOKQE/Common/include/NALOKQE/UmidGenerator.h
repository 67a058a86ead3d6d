// UmidGenerator: new clip UMIDs and the body UMID of each frame, through the header and footer
// layer's UMID generation state, bound to the clip's master metadata.
#pragma once

#include <klvmxf/UMID.h>
#include <metalib/meta_enum.h>

#include "NALOKQE/ConvertFunc.h"
#include "NALOKQE/KQEResult.h"

struct UmidOwnShip;

namespace MasterMetadata {
class NALOKQEMasterMetadata;
}

class UmidGenerator {
public:
    // Without master metadata: only createClipUMID may be used.
    UmidGenerator();
    explicit UmidGenerator(MasterMetadata::NALOKQEMasterMetadata* metadata);
    ~UmidGenerator();
    UmidGenerator(const UmidGenerator&) = delete;
    UmidGenerator& operator=(const UmidGenerator&) = delete;

    // Frame rate from the record, owner information to the generation state; 0.
    int init(UmidOwnShip* owner);
    // A new clip UMID: 64 bytes into an extended umid, else 32; 0.
    int createClipUMID(UMID& umid);
    // The body UMID of a frame (the generator's extended work UMID). An invalid source is replaced
    // by the header's UMID in basic form.
    UMID& correctBodyUMID(UMID& source, unsigned long long& frame);
    // Local offset from UTC in minutes east; 0.
    int getTimezone(int& minutes);
    // A new basic UMID of 32 zero bytes (material type 15); damages umid for tests by kind.
    UMID testUMID(UMID& umid, unsigned long long& kind);
    UMID testUMID2(UMID& umid, unsigned long long& kind);

private:
    MasterMetadata::NALOKQEMasterMetadata* m_metadata;
    UMID* m_extended;
    UMID* m_basic;
    _MetaFps m_fps;
    ConvertFunc m_convert;
};
