// SystemMetadataGenerator: the system item of each content package; ReferenceMemorySource and
// KlvGenericParser, which read the camera library's picture metadata set back into items.
#include <Reader/SystemItemGenerator.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <boost/iostreams/stream.hpp>

#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/KLVFiller.h>
#include <klvmxf/KLVMonitor.h>
#include <klvmxf/MXFGCSystemCoder.h>
#include <klvmxf/MXFSDTICPSystemCoder.h>
#include <klvmxf/MXFSDTICPSystemMetadata.h>
#include <mehf/mxf_camera.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <util/assertion.h>
#include <Reader/MXFByteHelpers.h>
#include <Volume/VolumeMetadataCache.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// SMPTE 326M content package rate codes (bits 1-5 of the rate byte; bit 0 the 1.001 flag).
struct SystemItemRateCode {
    int roundedRate;
    unsigned char code;
};
constexpr SystemItemRateCode SYSTEM_ITEM_RATE_CODES[] = {
    {24, 1},
    {25, 2},
    {30, 3},
    {50, 5},
    {60, 6},
};

// SMPTE label, user date/time stamp, picture item and sound item present.
constexpr unsigned char SYSTEM_ITEM_BITMAP = 0x5C;
constexpr unsigned char SYSTEM_ITEM_DATA_ITEM_PRESENT = 0x02;
// Package metadata items (SMPTE 331M local tags).
constexpr unsigned int SYSTEM_ITEM_UMID_TAG = 0x83;
constexpr unsigned int SYSTEM_ITEM_KLV_METADATA_TAG = 0x88;
constexpr std::size_t SYSTEM_ITEM_EXTENDED_UMID_SIZE = 64;
constexpr std::size_t SYSTEM_ITEM_BASIC_UMID_SIZE = 32;
// The room the camera library is told is taken: the pack's 77 bytes and the package metadata set's
// 87 (extended UMID); with n bytes of KLV metadata n + 184, 17 bytes more than the item adds.
constexpr unsigned long SYSTEM_ITEM_USED_WITHOUT_KLV = 164;
constexpr unsigned long SYSTEM_ITEM_USED_WITH_KLV = 184;
// The camera library writes at most 200 bytes; the buffer leaves ample room.
constexpr unsigned long SYSTEM_ITEM_PICTURE_SET_BUFFER = 1024;
constexpr unsigned char SYSTEM_ITEM_BER_FORM = 0x83;
constexpr unsigned char SYSTEM_ITEM_USER_STAMP_TYPE = 0x81;

} // namespace

std::shared_ptr<SystemMetadataGenerator> SystemMetadataGenerator::create(const KLVKey& label,
                                                                         const MXFRational& editRate,
                                                                         bool dataItemPresent,
                                                                         unsigned char fillKeyVersion)
{
    // A denominator of 1001 selects the 1.001 rates: 30000/1001 gives 30 with the flag set.
    // Otherwise the numerator alone is taken as the rate, so a whole rate has to come with
    // denominator 1, as in 25/1.
    const bool dropFrameRate = editRate.denominator == 1001;
    const long long rounded = dropFrameRate ? editRate.numerator / 1000 : editRate.numerator;
    const auto found = std::find_if(std::begin(SYSTEM_ITEM_RATE_CODES), std::end(SYSTEM_ITEM_RATE_CODES),
                                    [&](const SystemItemRateCode& row) { return row.roundedRate == rounded; });
    // A rate without a row in the table, such as 48, is refused here, so a generator exists only
    // with a rate byte that can be written.
    if (found == std::end(SYSTEM_ITEM_RATE_CODES))
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, "rounded edit rate = " + std::to_string(rounded));
    // The code sits above the flag bit: 30000/1001 gives (3 << 1) | 1 = 7, and 25/1 gives 2 << 1 =
    // 4.
    const auto rate = static_cast<unsigned char>((found->code << 1) | (dropFrameRate ? 1 : 0));
    return std::shared_ptr<SystemMetadataGenerator>(
        new SystemMetadataGenerator(label, rate, fillKeyVersion, dataItemPresent));
}

SystemMetadataGenerator::SystemMetadataGenerator(const KLVKey& label, unsigned char contentPackageRate,
                                                 unsigned char fillKeyVersion, bool dataItemPresent)
    : m_label(label), m_contentPackageRate(contentPackageRate), m_fillKeyVersion(fillKeyVersion),
      m_dataItemPresent(dataItemPresent)
{
}

SystemMetadataGenerator::~SystemMetadataGenerator() = default;

long long SystemMetadataGenerator::getData(const NS_TIMECODE::SMPTE331MTimecode& ltc, unsigned short continuityCount,
                                           const UMID& umid, const std::vector<unsigned char>& klvMetadata,
                                           const unsigned char* cameraMetadata, long long capacity,
                                           unsigned char* out) const
{
    // The stamp starts out zeroed, so whatever the type byte and the timecode bytes behind it do
    // not fill stays zero.
    SMPTE326MDateTime userDateTime{};
    userDateTime[0] = SYSTEM_ITEM_USER_STAMP_TYPE;
    std::copy(std::begin(ltc.bytes), std::end(ltc.bytes), userDateTime.begin() + 1);

    // The item is built in a local vector first. Its size is then known before the output is
    // touched, and a capacity that is too small throws with nothing written to the caller's
    // buffer.
    std::vector<char> item;
    generate(item, continuityCount, userDateTime, umid, klvMetadata, cameraMetadata);
    const auto size = static_cast<long long>(item.size());
    if (size > capacity)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "system metadata size = " + std::to_string(size) + "/" + std::to_string(capacity));
    std::memcpy(out, item.data(), item.size());
    return size;
}

void SystemMetadataGenerator::generate(std::vector<char>& out, unsigned short continuityCount,
                                       const SMPTE326MDateTime& userDateTime, const UMID& umid,
                                       const std::vector<unsigned char>& klvMetadata,
                                       const unsigned char* cameraMetadata) const
{
    boost::iostreams::stream<MemorySink> stream(out);
    // The key version is set before anything is written through this stream, because the fill that
    // closes the item comes out of the same stream.
    if (m_fillKeyVersion != 1)
        MXF::updateFillerVersion(stream, m_fillKeyVersion);

    // These objects form a chain: the coder passes the pack and the sets down through the system
    // coder and the monitor to the writer, which puts them on the stream. The filler is attached
    // to the same monitor and takes its locator, so both work on one position. Each object refers
    // to the one before it, which fixes the order of declaration.
    GenericKLVWriter writer(stream);
    KLVMonitor monitor(writer);
    KLVFiller filler(monitor);
    MXFGCSystemCoder systemCoder(monitor);
    MXFSDTICPSystemCoder coder(systemCoder);

    // In BER, 0x83 announces three length bytes, so a length field in this form takes four bytes.
    filler.changeBERLengthForm(SYSTEM_ITEM_BER_FORM);
    filler.setLocator(monitor.getLocator());
    filler.startStream(true);
    // The fill has to be set before the item starts. Everything written up to endFilledItem() then
    // counts towards SYSTEM_ITEM_SIZE, so the pack and both sets must stay between those two
    // calls.
    filler.setFill(KLVFiller::PAD, SYSTEM_ITEM_SIZE, SYSTEM_ITEM_SIZE);
    filler.startFilledItem();

    // The pack and the package metadata set come before the picture set, since the room reported
    // to the camera library is the room these two take.
    generateSystemMetadataPackData(coder, continuityCount, userDateTime);
    generatePackageMetadataSet(coder, umid, klvMetadata);
    if (cameraMetadata != nullptr) {
        // The choice mirrors generatePackageMetadataSet(), which leaves the KLV item out when
        // there are no bytes: none gives 164, and 100 bytes give 100 + 184 = 284.
        const unsigned long used = klvMetadata.empty()
                                       ? SYSTEM_ITEM_USED_WITHOUT_KLV
                                       : static_cast<unsigned long>(klvMetadata.size()) + SYSTEM_ITEM_USED_WITH_KLV;
        generatePictureMetadataSet(coder, cameraMetadata, used);
    }

    filler.endFilledItem();
    filler.endStream(false);
    // Bytes still buffered in the stream reach the vector here, so getData() can take its size and
    // contents.
    stream.flush();
}

void SystemMetadataGenerator::generateSystemMetadataPackData(MXFSDTICPSystemCoder& coder,
                                                             unsigned short continuityCount,
                                                             const SMPTE326MDateTime& userDateTime) const
{
    MXFSDTICPSystemMetadata pack;
    // With a data item the bitmap is 0x5C | 0x02 = 0x5E. The flag is fixed when the generator is
    // created, so it is the same for each package it makes.
    pack.systemMetadataBitmap =
        static_cast<std::uint8_t>(SYSTEM_ITEM_BITMAP | (m_dataItemPresent ? SYSTEM_ITEM_DATA_ITEM_PRESENT : 0));
    pack.contentPackageRate = m_contentPackageRate;
    pack.contentPackageType = 0;
    pack.channelHandle = 0;
    pack.continuityCount = continuityCount;
    std::copy(m_label.data(), m_label.data() + KLVKey::SIZE, pack.smpteUniversalLabel.begin());
    pack.userDateTimeStamp = userDateTime;
    coder.systemMetadata(pack);
}

void SystemMetadataGenerator::generatePackageMetadataSet(MXFSDTICPSystemCoder& coder, const UMID& umid,
                                                         const std::vector<unsigned char>& klvMetadata) const
{
    // The kind decides the size, not the number of bytes present. The buffer is zeroed first, so a
    // shorter UMID is padded with zeros and a longer one is cut: 64 bytes with a kind other than 1
    // keep their first 32.
    const std::size_t umidSize = umid.kind == 1 ? SYSTEM_ITEM_EXTENDED_UMID_SIZE : SYSTEM_ITEM_BASIC_UMID_SIZE;
    std::vector<unsigned char> umidBytes(umidSize, 0);
    std::copy_n(umid.bytes.begin(), std::min(umidSize, umid.bytes.size()), umidBytes.begin());

    LocalItems items;
    items.emplace_back(SYSTEM_ITEM_UMID_TAG, std::move(umidBytes));
    if (!klvMetadata.empty())
        items.emplace_back(SYSTEM_ITEM_KLV_METADATA_TAG, klvMetadata);
    coder.packageMetadata(items);
}

void SystemMetadataGenerator::generatePictureMetadataSet(MXFSDTICPSystemCoder& coder,
                                                         const unsigned char* cameraMetadata,
                                                         unsigned long used) const
{
    unsigned char set[SYSTEM_ITEM_PICTURE_SET_BUFFER] = {};
    std::uint32_t length = 0;
    // A reported length beyond the buffer is refused along with an error code, because the source
    // below reads that many bytes from the buffer.
    if (rttcSiCamExpMakePictureMetaDataSet(cameraMetadata, used, set, &length) != 0
        || length > SYSTEM_ITEM_PICTURE_SET_BUFFER)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, "cameraMeta Render Error");

    // The library returns a finished, encoded set, while the coder takes a list of items. The set
    // is therefore parsed back into tag and value pairs, which the coder then encodes into the
    // system item. The source reads the local buffer in place without a copy.
    boost::iostreams::stream<ReferenceMemorySource> in(set, length);
    KlvGenericParser parser;
    GenericKLVReader reader(parser);
    reader.parse(in, 0);
    coder.pictureMetadata(parser.getItems());
}

ReferenceMemorySource::ReferenceMemorySource(const unsigned char* data, unsigned long size)
    : m_next(data), m_left(size)
{
}

std::streamsize ReferenceMemorySource::read(char* s, std::streamsize n)
{
    // Boost.Iostreams expects -1 from a source at the end of its data.
    if (m_left == 0)
        return -1;
    // The last read may be short: with 10 bytes left, a request for 4096 returns 10, and the next
    // one returns -1.
    const auto count = static_cast<unsigned long>(std::min<std::streamsize>(n, m_left));
    std::memcpy(s, m_next, count);
    m_next += count;
    m_left -= count;
    return static_cast<std::streamsize>(count);
}

bool KlvGenericParser::startLocalSet(const KLVKey&, unsigned long long, klvutil::TagType, klvutil::LengthType)
{
    // Accepting the set lets the reader go on to the items in it.
    return true;
}

bool KlvGenericParser::startLocalItem(unsigned int tag, unsigned long long)
{
    // Only the tag is noted here. The entry in the list is made by value() when the first piece
    // arrives, so an item for which no value is delivered leaves no entry.
    m_tag = tag;
    m_itemHasValue = false;
    return true;
}

bool KlvGenericParser::wantsValue(unsigned long long, unsigned long long&, unsigned long long&, unsigned char*&)
{
    // The reference arguments are left untouched; the bytes are collected in value().
    return true;
}

void KlvGenericParser::value(const unsigned char* bytes, unsigned long long size)
{
    // A value may come in pieces; they all belong to the item being read. A piece delivered without
    // its bytes cannot be collected.
    util::assertion_check(bytes != nullptr || size == 0, "klv value delivered with its bytes");
    // The first piece opens the entry and later ones extend it: pieces of 10 and 6 bytes give one
    // value of 16. A tag that occurs twice gives two entries, because startLocalItem() clears the
    // flag each time.
    if (!m_itemHasValue) {
        m_items.emplace_back(m_tag, std::vector<unsigned char>());
        m_itemHasValue = true;
    }
    // An empty piece adds no bytes, but as a first piece it still leaves an entry with an empty
    // value.
    m_items.back().second.insert(m_items.back().second.end(), bytes, bytes + size);
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
