// The database interface, its choice per clip, the instance UID replacer, the shared coding of
// non-essence structures and the mapping of layouts whose edit units all have one size.
#include <Reader/FileStructureDatabase.h>

#include <algorithm>
#include <limits>
#include <string>

#include <boost/iostreams/stream.hpp>

#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/KLVMonitor.h>
#include <klvmxf/KLVStreamPadder.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFIndexCoder.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFStructureCoder.h>
#include <klvmxf/labels/MXFVBIANCKeys.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/SDKException.h>
#include <platform/uuid.h>
#include <Reader/HDFileStructureDatabase.h>
#include <Reader/MXFByteHelpers.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/SDFileStructureDatabase.h>
#include <Reader/ZorvFileStructureDatabase.h>
#include <util/assertion.h>

#include "LayoutCoding.h"

// Works out where the parts of a synthesised MXF file lie and codes the ones that hold no essence:
// partition packs, index table segments, header metadata and the random index pack. The packs and
// segments are coded as KLV events that pass through filling filters and a position monitor into a
// byte vector, while the other two are laid out directly in memory. The codec of the clip decides
// which layout class is created. In the layout with one edit unit size, offsets and edit units
// convert into each other by plain division and multiplication over the header, body and footer
// extents.
#define FSDB_WIDEN2(x) L##x
// The second macro level lets __FILE__ expand to its string before L is pasted on; a single level
// would paste onto the name itself.
#define FSDB_WIDEN(x) FSDB_WIDEN2(x)

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

constexpr unsigned int kInstanceUIDTag = 0x3C0A;
// Essence containers a 512-byte pack holds with room for its fill item.
constexpr std::size_t kMaxPackLabels = 24;
// A 16-byte key followed by a length field of 4 bytes.
constexpr long long kFsdbKeyAndLength = 20;

// KLV events written into a byte vector, fill keys with the given version (1: the plain key),
// positions counted by the monitor.
struct FsdbKLVOutput {
    // The filler version has to reach the stream before the first event is written, which is why
    // it is set on construction.
    explicit FsdbKLVOutput(unsigned char fillerVersion) : stream(bytes), writer(stream), monitor(writer)
    {
        if (fillerVersion != 1)
            MXF::updateFillerVersion(stream, fillerVersion);
    }
    std::vector<unsigned char> take()
    {
        // The stream buffers its output, so without the flush the last bytes could be missing from
        // the vector.
        stream.flush();
        return std::vector<unsigned char>(bytes.begin(), bytes.end());
    }

    // Declaration order matters: each member below is constructed on the one before it.
    std::vector<char> bytes;
    boost::iostreams::stream<MemorySink> stream;
    GenericKLVWriter writer;
    KLVMonitor monitor;
};

} // namespace

FileStructureDatabase::~FileStructureDatabase() = default;

// The tests run in order and the first match wins; a clip that matches none of them raises an
// internal error.
std::shared_ptr<FileStructureDatabase> createFileStructureDatabase(std::shared_ptr<MetadataPreprocessor> mp)
{
    if (mp->isHD())
        return HDFileStructureDatabase::create(mp);
    if (mp->isSD())
        return SDFileStructureDatabase::create(mp);
    if (mp->isZorvIntra())
        return ZorvFileStructureDatabase::create(mp);
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("unknown video codec type"));
}

// Starts out with a fresh random UID. An owner that needs a given one overwrites instanceUID
// before sending events, as codeIndexTableSegment does.
MXFIndexInstanceUIDReplacer::MXFIndexInstanceUIDReplacer(KLVHandler& next) : DullKLVFilter(next)
{
    platform::UuidBytes fresh{};
    const bool created = platform::newRandomUuid(fresh);
    util::assertion_check(created, "CFUUIDCreate() succeeded");
    std::copy(fresh.begin(), fresh.end(), instanceUID.bytes.begin());
}

// The item's tag and length go on unchanged, so the replacement must be as long as the value it
// stands in for.
bool MXFIndexInstanceUIDReplacer::startLocalItem(unsigned int tag, unsigned long long length)
{
    const bool wanted = DullKLVFilter::startLocalItem(tag, length);
    if (tag != kInstanceUIDTag || !wanted)
        return wanted;
    // The new UID is sent from here, and false tells the source not to send its own value after
    // it.
    DullKLVFilter::value(instanceUID.bytes.data(), instanceUID.bytes.size());
    return false;
}

namespace LayoutCoding {

// Events run from the coder through the UID replacer and the padder to the monitor and writer.
// Each call has its own output, so positions count from the start of the segment, not of the file.
std::vector<unsigned char> codeIndexTableSegment(const MXFIndexTableSegment& segment, const MXFUID& instanceUID,
                                                 KLVFiller::FillType fillType, unsigned long long size,
                                                 unsigned char fillerVersion)
{
    try {
        FsdbKLVOutput out(fillerVersion);
        KLVStreamPadder padder(out.monitor);
        padder.setLocator(out.monitor.getLocator());
        // Only PAD makes use of size, as the fixed total to fill up to; the other fill types get 0
        // and go by the KAG.
        padder.setFill(fillType, static_cast<unsigned long long>(kKAG), fillType == KLVFiller::PAD ? size : 0);
        MXFIndexInstanceUIDReplacer replacer(padder);
        replacer.instanceUID = instanceUID;
        MXFIndexCoder coder(replacer);
        coder.startIndex();
        coder.handle(segment);
        coder.endIndex();
        return out.take();
    } catch (const util::assertion_failure& e) {
        // A segment longer than its fixed size: more index entries than the layout has room for.
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           std::string("index table segment of ") + std::to_string(segment.indexEntryArray.size()) +
                               " entries - " + e.what());
    }
}

std::shared_ptr<std::vector<unsigned char>> codePartitionPack(const KLVKey& key, const MXFPartitionValue& value,
                                                              unsigned char fillerVersion)
{
    // With 24 labels the pack takes 20 bytes of key and length, 88 of fixed fields and 384 of
    // labels, 492 in all. That leaves 20 of the 512 bytes, just enough for the key and length of
    // an empty fill item.
    if (value.essenceContainers.size() > kMaxPackLabels)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "essence container labels = " + std::to_string(value.essenceContainers.size()));
    FsdbKLVOutput out(fillerVersion);
    KLVFiller filler(out.monitor);
    filler.setLocator(out.monitor.getLocator());
    filler.startStream(true);
    filler.setFill(KLVFiller::ALIGN, static_cast<unsigned long long>(kKAG), 0);
    filler.startFilledItem();
    MXFStructureCoder::codePartitionPack(filler, key, value);
    filler.endFilledItem();
    filler.endStream(false);
    return std::make_shared<std::vector<unsigned char>>(out.take());
}

// Ancillary data is added before the count is tested, so a single label with ancillary data also
// gets MULTIPLE_ESSENCE and the list ends with three entries. A list with fewer than two labels
// gets no such entry.
std::vector<KLVKey> essenceContainerList(std::vector<KLVKey> labels, bool withAncillaryData)
{
    if (withAncillaryData)
        labels.push_back(ANC_PACKET_FRAME_WRAP);
    if (labels.size() >= 2)
        labels.push_back(MULTIPLE_ESSENCE);
    return labels;
}

// A fill item needs room for its own key and length, so not every gap can be filled; the check
// rejects a result that leaves such a gap.
long long filledHeaderMetadataSize(long long size)
{
    const long long filled = MXF::getFilledSize(size, kKAG, 0);
    assertionCheck(__FILE__, __LINE__, MXF::isAchievableFiller(size, filled), OSKO_ERROR_INTERNAL,
                   "incorrect header metadata filler calculation");
    return filled;
}

// filledSize must be at least the size of bytes, since the copy below writes into a vector of
// exactly that length. When the two are equal no fill item is added.
std::vector<unsigned char> fillHeaderMetadata(const std::vector<unsigned char>& bytes, long long filledSize,
                                              unsigned char fillerVersion)
{
    const auto size = static_cast<unsigned int>(bytes.size());
    OSKOLogger::WriteLog(1, OSKOLogger::LOG_LEVEL_INFO, 0, FSDB_WIDEN(__FILE__), __FUNCTION__, __LINE__,
                         L"Hedaer Metadata size=%u(0x%x)", size, size);
    std::vector<unsigned char> filled(static_cast<std::size_t>(filledSize), 0);
    std::copy(bytes.begin(), bytes.end(), filled.begin());
    const auto position = static_cast<long long>(bytes.size());
    if (filledSize > position)
        MXF::addFiller(position, filled.data() + position, fillerVersion, 1, filledSize);
    return filled;
}

// Describes edit units that all have the same byte count, so no index entries are added: a unit's
// place follows by multiplication. The delta entries give the offset of each element inside the
// unit.
MXFIndexTableSegment constantEditUnitSegment(const MetadataPreprocessor& mp, std::uint32_t editUnitSize,
                                             std::uint32_t pictureSlotSize, std::uint32_t soundElements,
                                             std::uint32_t soundElementSize, bool withAncillaryData)
{
    MXFIndexTableSegment segment;
    segment.instanceUID = mp.getIndexInstanceUID(0);
    segment.indexEditRate = mp.getEditRate();
    segment.editUnitByteCount = editUnitSize;
    segment.indexSID = 1;
    segment.bodySID = 2;
    segment.deltaEntryArray.reserve(soundElements + 3);
    segment.deltaEntryArray.push_back({0, 0, 0});
    segment.deltaEntryArray.push_back({0, 0, 512});
    // The picture starts at 512 and the sound follows its slot. With a slot of 10240 and two sound
    // elements of 6144, the sound lies at 10752 and 16896, and ancillary data at 23040.
    std::uint32_t delta = 512 + pictureSlotSize;
    for (std::uint32_t j = 0; j < soundElements; ++j) {
        segment.deltaEntryArray.push_back({0, 0, delta});
        delta += soundElementSize;
    }
    if (withAncillaryData)
        segment.deltaEntryArray.push_back({0, 0, delta});
    return segment;
}

std::vector<unsigned char> codeRandomIndexPack(const std::vector<std::pair<std::uint32_t, long long>>& entries)
{
    // 24 covers the key, the length field and the closing total; an entry takes 4 bytes for its
    // number and 8 for its offset. Two entries give 48 bytes, with 28 in the length field.
    const long long total = 24 + 12 * static_cast<long long>(entries.size());
    std::vector<unsigned char> pack(static_cast<std::size_t>(total), 0);
    std::copy(RANDOM_INDEX.data(), RANDOM_INDEX.data() + KLVKey::SIZE, pack.begin());
    MXF::setLength(total - kFsdbKeyAndLength, 4, pack.data() + 16);
    unsigned char* out = pack.data() + kFsdbKeyAndLength;
    for (const auto& entry : entries) {
        out = SetBigEndianValue(entry.first, 4, out);
        out = SetBigEndianValue(entry.second, 8, out);
    }
    // The pack ends with its own full size, which lets a reader find its start from the end of the
    // file.
    SetBigEndianValue(total, 4, out);
    return pack;
}

// The key and length count towards the slot: 900 bytes of data need 920 before rounding to the
// grid. The sum is made in 64 bits and checked before it is narrowed.
std::uint32_t pictureSlotSize(std::uint32_t dataSize, long long grid)
{
    const long long slot = MXF::getFilledSize(static_cast<long long>(dataSize) + kFsdbKeyAndLength, grid, 0);
    checkFitsIn32Bits(slot, "picture slot size");
    return static_cast<std::uint32_t>(slot);
}

// Spans from the start of the first unit to the end of the last, including whatever lies between
// them. If the first is at 1000 and the last at 1300 with 100 bytes, the result is 1000, 400. A
// request that trims to nothing gives a zero length.
OSKOExtent::Extent<long long> extentOfEditUnits(const FileStructureDatabase& database,
                                                const OSKOExtent::Extent<unsigned int>& units,
                                                const OSKOExtent::Extent<unsigned int>& editUnitRange)
{
    const OSKOExtent::Extent<unsigned int> t = OSKOExtent::trim(units, editUnitRange);
    const OSKOExtent::Extent<long long> first = database.getExtentFromEditUnit(t.start);
    if (t.length == 0)
        return {first.start, 0};
    const OSKOExtent::Extent<long long> last = database.getExtentFromEditUnit(t.start + t.length - 1);
    return {first.start, last.start + last.length - first.start};
}

// Negative values are rejected along with those too large, so callers can cast to an unsigned
// 32-bit number afterwards.
void checkFitsIn32Bits(long long value, const char* name)
{
    if (value < 0 || value > static_cast<long long>(std::numeric_limits<std::uint32_t>::max()))
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA, std::string(name) + " = " + std::to_string(value));
}

} // namespace LayoutCoding

// Layouts of one edit-unit size.

long long ConstantEditUnitFileStructureDatabase::getFileSize() const { return fileSize; }
// The two are the header partition, which also carries the whole body, and the footer partition.
std::size_t ConstantEditUnitFileStructureDatabase::getNumberOfPartitions() const { return 2; }
std::size_t ConstantEditUnitFileStructureDatabase::getNumberOfBodyPartitions() const { return 0; }

const OSKOExtent::Extent<long long>& ConstantEditUnitFileStructureDatabase::getHeaderExtent() const
{
    return headerExtent;
}

const OSKOExtent::Extent<long long>& ConstantEditUnitFileStructureDatabase::getFooterExtent() const
{
    return footerExtent;
}

const OSKOExtent::Extent<long long>& ConstantEditUnitFileStructureDatabase::getBodyExtent() const
{
    return bodyExtent;
}

std::uint32_t ConstantEditUnitFileStructureDatabase::getPictureSize() const { return pictureSlotSize; }

OSKOExtent::Extent<long long> ConstantEditUnitFileStructureDatabase::getBodyPartitionExtent(unsigned int) const
{
    return {0, 0};
}

OSKOExtent::Extent<unsigned int> ConstantEditUnitFileStructureDatabase::getEditUnitExtentFromEditUnit(
    unsigned int e) const
{
    return {e, 1};
}

// Parts of the request outside the body are cut off first. An edit unit touched by even one byte
// is counted in full.
OSKOExtent::Extent<unsigned int> ConstantEditUnitFileStructureDatabase::getEditUnitExtentFromExtent(
    const OSKOExtent::Extent<long long>& x) const
{
    const OSKOExtent::Extent<long long> t = OSKOExtent::trim(x, bodyExtent);
    const unsigned int first = getEditUnitFromByteOffset(t.start);
    if (t.length == 0)
        return {first, 0};
    // The last byte is looked up, not the one after it, so a request that ends on a unit boundary
    // does not take in the next unit. With units of 1000 from 5000, bytes 5500 to 6999 give two
    // units.
    return {first, getEditUnitFromByteOffset(t.start + t.length - 1) - first + 1};
}

// Partition 0 owns every edit unit; other numbers get an empty extent placed just after the last
// unit.
OSKOExtent::Extent<unsigned int> ConstantEditUnitFileStructureDatabase::getEditUnitExtentFromPartition(
    unsigned int p) const
{
    if (p == 0)
        return editUnitRange;
    return {editUnitRange.start + editUnitRange.length, 0};
}

std::uint32_t ConstantEditUnitFileStructureDatabase::getNonEssenceDataSize(unsigned int) const { return 0; }
unsigned int ConstantEditUnitFileStructureDatabase::getPartitionFromEditUnit(unsigned int) const { return 0; }

unsigned int ConstantEditUnitFileStructureDatabase::getPartitionFromByteOffset(long long o) const
{
    return o >= footerExtent.start ? 1 : 0;
}

// Offsets in the header map to the first unit, and those from the footer on to one past the last.
// The header length serves here as the start of the body, so it must equal bodyExtent.start for
// this to agree with getExtentFromEditUnit.
unsigned int ConstantEditUnitFileStructureDatabase::getEditUnitFromByteOffset(long long o) const
{
    if (o < headerExtent.length)
        return editUnitRange.start;
    if (o >= footerExtent.start)
        return editUnitRange.start + editUnitRange.length;
    return editUnitRange.start + static_cast<unsigned int>((o - headerExtent.length) / editUnitSize);
}

// Units outside the range get an empty extent at the nearer end of the body, so callers can still
// use its start.
OSKOExtent::Extent<long long> ConstantEditUnitFileStructureDatabase::getExtentFromEditUnit(unsigned int e) const
{
    if (e < editUnitRange.start)
        return {bodyExtent.start, 0};
    if (e - editUnitRange.start >= editUnitRange.length)
        return {footerExtent.start, 0};
    // The unit number is widened before multiplying, as offsets can exceed 32 bits. With the range
    // starting at 10, units of 1000 and a body at 5000, unit 12 lies at 7000.
    return {bodyExtent.start + static_cast<long long>(e - editUnitRange.start) * editUnitSize, editUnitSize};
}

OSKOExtent::Extent<long long> ConstantEditUnitFileStructureDatabase::getExtentFromEditUnitExtent(
    const OSKOExtent::Extent<unsigned int>& x) const
{
    return LayoutCoding::extentOfEditUnits(*this, x, editUnitRange);
}

std::shared_ptr<std::vector<unsigned char>> ConstantEditUnitFileStructureDatabase::getPartitionPack(
    unsigned int p) const
{
    return getPartitionPack(p, std::vector<KLVKey>());
}

const std::vector<unsigned char>& ConstantEditUnitFileStructureDatabase::getHeaderMetadata() const
{
    return headerMetadata;
}

// A single segment serves the whole file, so the argument is ignored.
const std::vector<unsigned char>& ConstantEditUnitFileStructureDatabase::getIndexTableSegment(unsigned int) const
{
    return indexTableSegment;
}

const std::vector<unsigned char>& ConstantEditUnitFileStructureDatabase::getRandomIndexPack() const
{
    return randomIndexPack;
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
