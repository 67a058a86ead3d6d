// The master metadata of an edit list: what its M01.XML and its index entry are written from.
#pragma once

#include <cstdint>
#include <vector>

#include <klvmxf/MXFTimestamp.h>

#include <NALOKQE/EnumTypes.h>
#include <NALOKQE/NRTMetaRecords.h>

namespace Editlist {

struct EditlistMasterMetadata {
    wchar_t editlistId[6] = {};
    unsigned char umid[32] = {};
    std::vector<FpsType> fps;  // distinct rates of the referenced material; the first is the edit list's
    unsigned long long dur = 0;
    std::uint32_t ch = 0;
    AspectRatioType aspectRatio;
    std::vector<VideoCodecType> videoCodec;
    std::vector<ClipNRTMeta::LtcChangeTable> ltcChangeTable;
    MXFTimestamp elistCreationDate;
};

} // namespace Editlist
