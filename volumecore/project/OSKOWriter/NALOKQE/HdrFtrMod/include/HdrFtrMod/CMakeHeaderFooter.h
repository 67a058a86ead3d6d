// CMakeHeaderFooter: fills the header and footer library's information record from the clip's
// master metadata, asks for one header or footer of one essence file and copies the UMIDs and
// general metadata the library generated back into the master metadata.
#pragma once

#include <cstdint>

#include "NALOKQE/KQEResult.h"
#include "NALOKQE/NALOKQEMasterMetadata.h"
#include "mehf/mehf_api.h"

struct MXFTimestamp;

// No size was produced.
constexpr KQE_RESULT KQE_HDRFTR_NO_SIZE = 0x85000005;

class CMakeHeaderFooter {
public:
    CMakeHeaderFooter();

    KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata);
    // kind: 1 video, 2 audio (channel 0 to 7), 3 sub stream, 4 real-time metadata. Without a
    // buffer only the size (65536) is answered.
    KQE_RESULT header(unsigned short kind, unsigned int channel, std::uint8_t* buffer, unsigned long long& size);
    KQE_RESULT footer(unsigned short kind, unsigned int channel, std::uint8_t* buffer, unsigned long long& size);
    // Fills the record that the master metadata points at; the two last arguments are not used.
    void InitHeaderFooterData(MasterMetadata::NALOKQEMasterMetadataEx* metadata, unsigned, unsigned short);
    // A timestamp in MXF byte order: year high and low byte, month, day, hour, minute, second,
    // quarter-millisecond.
    static void datecpy(std::uint8_t* out, const MXFTimestamp* timestamp);

private:
    MasterMetadata::NALOKQEMasterMetadataEx* m_metadata;
    bool m_halfRate;
};
