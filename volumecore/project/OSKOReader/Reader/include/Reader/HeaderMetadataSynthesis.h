// The pieces of the synthesised header metadata: reproducible instance UIDs, the master-metadata
// source describing a clip, and the product identification the file names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <klvmxf/MXFUID.h>
#include <nalo/NALODefaultMetadata.h>

namespace OSKOCORE {

namespace RVXML {
class IndexFileManager;
} // namespace RVXML

namespace VERSION {

constexpr const wchar_t* DravikCompanyName = L"TAMO";
constexpr const wchar_t* DravikProductName = L"Opt ";
constexpr const wchar_t* DravikVersionString = L"1.00";

} // namespace VERSION

namespace NS_ClipReader {

// get(0) is the base; get(n) adds (n mod 2^32) / 64 to bytes 0-3 read as a little-endian number and
// sets byte 7 to 0xC0 | ((byte 7 + n) mod 64). Distinct n below 2^38 give distinct UIDs.
class InstanceUIDGenerator {
public:
    explicit InstanceUIDGenerator(const MXFUID& base);
    virtual ~InstanceUIDGenerator();

    virtual MXFUID get(unsigned long n) const;

    void setBase(const MXFUID& base);
    const MXFUID& getBase() const;

private:
    MXFUID m_base;
};

// The numbers of the synthesised objects: four sound channels have room, eight when wide (HD 4:2:2
// and AVC intra).
std::uint32_t maxInstanceUIDChannels(bool wide);

// The clip as master metadata: identification, edit rate, bit rate, scan, aspect ratio, GOP
// defaults, channel count and quantisation bits from the index; fresh material and source package
// UMIDs (material type 0x0D). The quantisation bits come from channel 0's audio codec: 16 or 24,
// anything else OSKO_ERROR_INTERNAL "audio codec = " and the value.
class CommonMetadataSource : public NALODefaultMetadata {
public:
    CommonMetadataSource(const std::wstring& clipId, std::shared_ptr<RVXML::IndexFileManager> index, bool hasANCData);
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
