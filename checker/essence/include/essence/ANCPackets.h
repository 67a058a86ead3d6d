// ANC data elements (SMPTE ST 436 packets) and the acquisition metadata they carry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <klvmxf/KLVKey.h>

class AcquisitionMetadataObject;
class MXFAcquisitionMetadataModelParser;

// One packet of an ANC data element, fields as stored.
struct ANCPacket {
    std::uint16_t lineNumber = 0;
    std::uint8_t wrappingType = 0;
    std::uint8_t payloadSampleCoding = 0;
    std::uint16_t payloadSampleCount = 0;  // not checked against the payload
    std::vector<std::uint8_t> payload;     // the first byte of every payload array element
};

// Decodes the whole value of one ANC data element into packets (the list is cleared first). An empty
// element gives no packet. Malformed input throws util::assertion_failure ("successful get()",
// "successful seekg()", "valid external length") and leaves what was read up to the failure. Storage
// grows with the bytes read, never with the counts the element announces.
void readANCPackets(std::vector<std::uint8_t> const& element, std::vector<ANCPacket>& packets);

// Joins the user data of the acquisition-metadata packets (8-bit samples, DID 0x43, SDID 0x05) in
// sequence order into one item of tag 0x88 and parses it; empty, without calling the parser, when
// there is no such packet. Throws util::assertion_failure for a coding without a sample width ("valid
// payloadSampleCoding"), a sequence gap ("correct packet sequence number") or a short payload
// ("correct dataCount"); the parser's exceptions pass through.
[[nodiscard]] std::vector<std::shared_ptr<AcquisitionMetadataObject>>
parseAcquisitionMetadataPackets(std::vector<ANCPacket> const& packets,
                                std::shared_ptr<MXFAcquisitionMetadataModelParser> const& parser);

// Bits per payload sample of codings 4-12; any other coding throws "valid payloadSampleCoding".
[[nodiscard]] unsigned bitsPerSample(std::uint8_t payloadSampleCoding);

// True when the object is a user-defined acquisition-metadata set whose set identifier matches the mask.
[[nodiscard]] bool matchesUDAMSetIdentifier(KLVKeyMask const& mask,
                                            std::shared_ptr<AcquisitionMetadataObject> const& object);
