// ANC data elements and the acquisition metadata they carry.
#include "essence/ANCPackets.h"

#include <nalo/AcquisitionMetadata.h>
#include <nalo/MXFAcquisitionMetadataModelParser.h>
#include <util/assertion.h>

#include <cstddef>

namespace {

constexpr std::uint8_t ACQUISITION_DID = 0x43;
constexpr std::uint8_t ACQUISITION_SDID = 0x05;

// Big-endian reads over the element's bytes; a read past the end fails "successful get()".
class ElementReader {
public:
    explicit ElementReader(std::vector<std::uint8_t> const& bytes) : bytes_(bytes) {}

    template <typename T>
    T get()
    {
        util::assertion_check(bytes_.size() - position_ >= sizeof(T), "successful get()");
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value = static_cast<T>((value << 8) | bytes_[position_++]);
        return value;
    }

    void skip(std::size_t count)
    {
        util::assertion_check(bytes_.size() - position_ >= count, "successful seekg()");
        position_ += count;
    }

    [[nodiscard]] bool atEnd() const { return position_ == bytes_.size(); }

private:
    std::vector<std::uint8_t> const& bytes_;
    std::size_t position_ = 0;
};

} // namespace

void readANCPackets(std::vector<std::uint8_t> const& element, std::vector<ANCPacket>& packets)
{
    packets.clear();
    if (element.empty())
        return;
    ElementReader reader(element);
    const auto packetCount = reader.get<std::uint16_t>();
    // Every packet and payload element consumes bytes, so the lists grow no faster than the element
    // is read, whatever the counts announce.
    for (unsigned p = 0; p < packetCount; ++p) {
        ANCPacket& packet = packets.emplace_back();
        packet.lineNumber = reader.get<std::uint16_t>();
        packet.wrappingType = reader.get<std::uint8_t>();
        packet.payloadSampleCoding = reader.get<std::uint8_t>();
        packet.payloadSampleCount = reader.get<std::uint16_t>();
        const auto elementCount = reader.get<std::uint32_t>();
        const auto elementSize = reader.get<std::uint32_t>();
        for (std::uint32_t e = 0; e < elementCount; ++e) {
            packet.payload.push_back(reader.get<std::uint8_t>());
            util::assertion_check(elementSize >= 1, "valid external length");
            reader.skip(elementSize - 1);
        }
    }
    util::assertion_check(reader.atEnd(), "valid external length");
}

std::vector<std::shared_ptr<AcquisitionMetadataObject>>
parseAcquisitionMetadataPackets(std::vector<ANCPacket> const& packets,
                                std::shared_ptr<MXFAcquisitionMetadataModelParser> const& parser)
{
    std::vector<std::pair<unsigned int, std::vector<unsigned char>>> items{
        {MXFAcquisitionMetadataModelParser::ACQUISITION_METADATA_ITEM_TAG, {}}};
    std::vector<unsigned char>& joined = items.front().second;
    std::uint8_t sequence = 0;
    for (ANCPacket const& packet : packets) {
        if (bitsPerSample(packet.payloadSampleCoding) != 8)
            continue;
        std::vector<std::uint8_t> const& payload = packet.payload;
        if (payload.size() < 5 || payload[0] != ACQUISITION_DID || payload[1] != ACQUISITION_SDID || payload[2] == 0)
            continue;
        ++sequence;
        util::assertion_check(payload[3] == sequence, "correct packet sequence number");
        const std::size_t dataCount = payload[2];
        util::assertion_check(payload.size() >= dataCount + 3, "correct dataCount");
        joined.insert(joined.end(), payload.begin() + 4, payload.begin() + static_cast<std::ptrdiff_t>(dataCount + 3));
    }
    if (joined.empty())
        return {};
    return parser->parse(items);
}

unsigned bitsPerSample(std::uint8_t payloadSampleCoding)
{
    switch (payloadSampleCoding) {
    case 4: case 5: case 6: case 10: case 11: case 12:
        return 8;
    case 7: case 8: case 9:
        return 10;
    default:
        util::assertion_check(false, "valid payloadSampleCoding");
        return 0;
    }
}

bool matchesUDAMSetIdentifier(KLVKeyMask const& mask, std::shared_ptr<AcquisitionMetadataObject> const& object)
{
    const auto set = std::dynamic_pointer_cast<UserDefinedAcquisitionMetadata>(object);
    return set && mask == set->getUDAMSetIdentifier();
}
