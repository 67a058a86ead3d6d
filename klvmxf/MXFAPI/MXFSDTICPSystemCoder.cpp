// MXFSDTICPSystemCoder: the System Metadata Pack, metadata sets and control data set of SMPTE ST 385.
#include <klvmxf/MXFSDTICPSystemCoder.h>

#include <klvmxf/MXFSDTICPKeys.h>

namespace {

using LocalItems = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

// Set keys are the mask patterns with the version octet of the pack key, the set kind in octet 14
// and the block count in octet 15.
KLVKey setKey(KLVKeyMask const& mask, unsigned char kind, unsigned char blockCount)
{
    KLVKey key = mask.pattern();
    key[7] = SDTICP_SYSTEM_METADATA[7];
    key[14] = kind;
    key[15] = blockCount;
    return key;
}

constexpr unsigned char PACKAGE_METADATA = 2;
constexpr unsigned char PICTURE_METADATA = 3;
constexpr unsigned char SOUND_METADATA = 4;
constexpr unsigned char DATA_METADATA = 5;
constexpr unsigned char CONTROL_DATA_KIND = 6;

// The high octet goes first, so 0x0102 is written as 01 then 02. MXFSDTICPSystemParser's
// ValueReader::get16 reads the two octets back in that order.
void append16Bits(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

template <std::size_t N>
void appendBytes(std::vector<std::uint8_t>& out, std::array<std::uint8_t, N> const& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace

// The pack has no tags or lengths between its fields, so their order here is the format.
// MXFSDTICPSystemParser::internalize reads the same fields in the same order and rejects leftover
// bytes; a field added or moved on one side has to change on the other too. Earlier contents of
// out are dropped.
void MXFSDTICPSystemCoder::externalize(std::vector<std::uint8_t>& out, MXFSDTICPSystemMetadata const& metadata)
{
    out.clear();
    out.push_back(metadata.systemMetadataBitmap);
    out.push_back(metadata.contentPackageRate);
    out.push_back(metadata.contentPackageType);
    append16Bits(out, metadata.channelHandle);
    append16Bits(out, metadata.continuityCount);
    appendBytes(out, metadata.smpteUniversalLabel);
    appendBytes(out, metadata.creationDateTimeStamp);
    appendBytes(out, metadata.userDateTimeStamp);
}

// The handler is asked about the key first, so the value is only built when the pack is wanted.
void MXFSDTICPSystemCoder::systemMetadata(MXFSDTICPSystemMetadata const& metadata)
{
    if (!next_.wantsSystem(SDTICP_SYSTEM_METADATA))
        return;
    std::vector<std::uint8_t> value;
    externalize(value, metadata);
    next_.systemFixedLengthPack(SDTICP_SYSTEM_METADATA, value);
}

// Common path of the four metadata calls, which differ only in the kind octet they pass. The count
// comes from the items themselves: 3 items give 3 and 300 give 44. An empty list is still offered
// to the handler, with count 0.
void MXFSDTICPSystemCoder::metadataSet(unsigned char kind, LocalItems const& items)
{
    // The block count octet holds the item count modulo 256.
    KLVKey const key = setKey(SDTICP_METADATA_MASK, kind, static_cast<unsigned char>(items.size()));
    if (next_.wantsSystem(key))
        next_.systemLocalSet(key, items);
}

void MXFSDTICPSystemCoder::packageMetadata(LocalItems const& items)
{
    metadataSet(PACKAGE_METADATA, items);
}

void MXFSDTICPSystemCoder::pictureMetadata(LocalItems const& items)
{
    metadataSet(PICTURE_METADATA, items);
}

void MXFSDTICPSystemCoder::soundMetadata(LocalItems const& items)
{
    metadataSet(SOUND_METADATA, items);
}

void MXFSDTICPSystemCoder::dataMetadata(LocalItems const& items)
{
    metadataSet(DATA_METADATA, items);
}

// Control data goes out as a local set with exactly one item, which is what the parser's
// controlDataSet expects. Its block count octet stays 0; the parser counts the items there and
// does not read that octet.
void MXFSDTICPSystemCoder::controlElement(unsigned int tag, std::vector<unsigned char> const& value)
{
    KLVKey const key = setKey(SDTICP_CONTROL_MASK, CONTROL_DATA_KIND, 0);
    if (next_.wantsSystem(key))
        next_.systemLocalSet(key, {{tag, value}});
}
