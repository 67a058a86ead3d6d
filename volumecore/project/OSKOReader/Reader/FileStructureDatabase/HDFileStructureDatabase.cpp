// The HD layout: header partition, body partitions on I pictures, footer and random index pack.
#include <Reader/HDFileStructureDatabase.h>

#include <algorithm>
#include <string>

#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFPartitionValue.h>
#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/AudioElementSize.h>
#include <Reader/MXFByteHelpers.h>
#include <Reader/MetadataPreprocessor.h>

#include "LayoutCoding.h"

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// One row per edit rate numerator. The two sizes belong together: an index entry with one slice
// offset takes 15 bytes, so 300 entries need 4500 of the 5120 bytes and 480 need 7200 of 7680.
// Raising a duration without its segment size makes the padded coding fail with
// OSKO_ERROR_INTERNAL.
struct HDPartitionConstants {
    std::int32_t editRateNumerator;
    std::uint32_t partitionDuration;
    // Exact coded size of each index table segment with its fill, so it must also have room for
    // partitions that run somewhat over the nominal duration.
    std::uint32_t indexTableSegmentSize;
};

constexpr HDPartitionConstants kHDPartitionConstants[] = {
    {30, 300, 5120},   {30000, 300, 5120}, {50, 480, 7680},
    {60, 600, 9728},   {60000, 600, 9728},
};
// Used for numerators without a row, for example 24000 or 25. The 0 is a placeholder, since this
// row is never compared.
constexpr HDPartitionConstants kHDDefaultPartitionConstants = {0, 240, 4096};

// Index segments, partition packs and the random index pack must agree on these two numbers,
// because a reader joins index and essence through them.
constexpr std::uint32_t kHDIndexSID = 1;
constexpr std::uint32_t kHDBodySID = 2;

// Only the two low bits decide, so higher flag bits do not matter: 0xC0 passes, while 0x22 leaves
// 2 and fails.
bool isHDIPicture(const PictureTableElement& picture)
{
    return (picture.flags & 0x03) == 0;
}

} // namespace

// Copies all the layout needs from the preprocessor and only then calls initialize, which sizes
// everything from these fields. A field set after that call would have no effect on the extents
// already computed.
std::shared_ptr<HDFileStructureDatabase> HDFileStructureDatabase::create(std::shared_ptr<MetadataPreprocessor> mp)
{
    std::shared_ptr<HDFileStructureDatabase> db(new HDFileStructureDatabase());
    const std::uint32_t first = mp->getGopPrechargeBegin(false);
    const std::uint32_t frames = mp->getNumberOfFrames(false);
    db->editUnitRange = {first, frames};
    db->numberOfAudioChannels = mp->getNumberOfAudioChannels();
    const MXFRational editRate = mp->getEditRate();
    // Channel 0 supplies rate and sample size for all channels; the layout has a single
    // audioElementSize.
    const MXFRational sampleRate = mp->getAudioSampleRate(0);
    const std::uint32_t sampleSize = mp->getAudioSampleSize(0);
    db->audioElementSize = aes3AudioElementSize(editRate, sampleRate, sampleSize);
    db->s436mDataSize = mp->getS436MDataSize();
    // Decides whether the footer repeats the segments of all body partitions or carries just the
    // last one; see getFooterIndexByteCount.
    db->fullFooterIndex = mp->isHD422() || mp->isHD420_720P();
    db->fillerVersion = mp->getFillerVersion();
    db->osko23Mode = mp->isOsko23ModeTarget();
    HDPartitionConstants constants = kHDDefaultPartitionConstants;
    for (const HDPartitionConstants& row : kHDPartitionConstants) {
        // The denominator is ignored. The numerators in the table are distinct, so at most one row
        // matches and the loop needs no break.
        if (row.editRateNumerator == editRate.numerator)
            constants = row;
    }
    db->partitionDuration = constants.partitionDuration;
    db->indexTableSegmentSize = constants.indexTableSegmentSize;
    db->initialize(*mp);
    return db;
}

// The order of steps is fixed by their dependencies: header size gives the first body offset,
// boundaries give the index segments, segment sizes enter the partition lengths, the last
// partition gives the footer start, and the random index pack needs that start before the footer
// length can include the pack.
void HDFileStructureDatabase::initialize(const MetadataPreprocessor& mp)
{
    // The picture table must describe every edit unit of the view before anything is sized by it.
    assertionCheck(__FILE__, __LINE__, editUnitRange.length != 0, OSKO_ERROR_PICTUREPOINTER, "no edit units");
    // Widened before adding, so that a start and length near the 32-bit limit cannot wrap and slip
    // past the size check.
    const auto viewEnd = static_cast<unsigned long long>(editUnitRange.start) + editUnitRange.length;
    assertionCheck(__FILE__, __LINE__, mp.getPictureTableArray().size() >= viewEnd, OSKO_ERROR_PICTUREPOINTER,
                   "picture table shorter than the edit units");
    // Also protects the 32-bit products of channel and audioElementSize in the delta entries,
    // which are all bounded by this sum.
    LayoutCoding::checkFitsIn32Bits(
        512 + static_cast<long long>(numberOfAudioChannels) * audioElementSize + s436mDataSize,
        "edit unit size without picture");

    generateHeaderMetadata(mp.getHeaderMetadata());
    // The extra 512 bytes are the partition pack in front of the metadata. The header partition
    // holds no index and no essence.
    headerExtent = {0, static_cast<long long>(headerMetadata.size()) + LayoutCoding::kKAG};
    determineBodyPartitionBoundaries(mp);
    generateIndexTableSegments(mp);
    calculateBodyPartitions(mp);
    const BodyPartitionInformation& last = bodyPartitions.back();
    const long long bodyEnd = last.byteOffset + last.byteLength;
    const long long headerEnd = headerExtent.start + headerExtent.length;
    bodyExtent = {headerEnd, bodyEnd - headerEnd};
    footerExtent.start = bodyEnd;
    generateRandomIndexpack();
    // The footer partition is its 512-byte pack, the index segments and the random index pack,
    // which ends the file.
    footerExtent.length =
        static_cast<long long>(randomIndexPack.size()) + LayoutCoding::kKAG + getFooterIndexByteCount();
    fileSize = footerExtent.start + footerExtent.length;
}

void HDFileStructureDatabase::generateHeaderMetadata(const std::vector<unsigned char>& bytes)
{
    const long long filled = LayoutCoding::filledHeaderMetadataSize(static_cast<long long>(bytes.size()));
    headerMetadata = LayoutCoding::fillHeaderMetadata(bytes, filled, fillerVersion);
}

void HDFileStructureDatabase::determineBodyPartitionBoundaries(const MetadataPreprocessor& mp)
{
    const std::vector<PictureTableElement>& pictures = mp.getPictureTableArray();
    const std::uint32_t first = editUnitRange.start;
    const std::uint32_t count = editUnitRange.length;
    // Rounds up: 700 edit units at 300 per partition give (299 + 700) / 300 = 3, with nominal
    // starts at 0, 300 and 600 after the first.
    const std::uint32_t partitions = (partitionDuration - 1 + count) / partitionDuration;
    std::uint32_t previous = first;
    for (std::uint32_t i = 1; i < partitions; ++i) {
        // Counted from the first edit unit and not from the previous boundary, so moves back do
        // not add up. As i is below the rounded-up count, the candidate is still inside the view
        // and the table.
        std::uint32_t candidate = partitionDuration * i + first;
        while (!isHDIPicture(pictures[candidate])) {
            --candidate;
            if (candidate <= previous)
                throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                                   "boundary not found for partition #" + std::to_string(i) +
                                       " (precharge begin = " + std::to_string(first) + ")");
        }
        BodyPartitionInformation partition;
        partition.firstEditUnit = previous;
        partition.editUnitCount = candidate - previous;
        bodyPartitions.push_back(partition);
        previous = candidate;
    }
    BodyPartitionInformation partition;
    partition.firstEditUnit = previous;
    // The last partition takes what is left, including units gained when its start moved back.
    // With a single partition the loop does not run and this is the whole view.
    partition.editUnitCount = first + count - previous;
    bodyPartitions.push_back(partition);
}

// Codes one segment per body partition. Segment k describes partition k but is stored in the
// partition after it, or in the footer for the last one.
void HDFileStructureDatabase::generateIndexTableSegments(const MetadataPreprocessor& mp)
{
    const std::vector<PictureTableElement>& pictures = mp.getPictureTableArray();
    MXFIndexTableSegment segment;
    segment.indexEditRate = mp.getEditRate();
    segment.indexSID = kHDIndexSID;
    segment.bodySID = kHDBodySID;
    // One slice boundary splits the edit unit after the picture. Picture size varies, so the
    // elements behind it cannot have constant offsets from the unit's start; they are given
    // relative to slice 1.
    segment.sliceCount = 1;
    segment.deltaEntryArray.push_back({0, 0, 0});
    // The picture follows the 512-byte system item. The -1 marks an element subject to temporal
    // reordering, so readers apply the entry's temporalOffset to it.
    segment.deltaEntryArray.push_back({-1, 0, 512});
    // Offsets restart at 0 in slice 1: channel 2 lies at twice audioElementSize from the end of
    // the picture slot.
    for (std::uint32_t channel = 0; channel < numberOfAudioChannels; ++channel)
        segment.deltaEntryArray.push_back({0, 1, channel * audioElementSize});
    // Ancillary data comes after the last sound element, and has an entry only when the clip
    // carries it.
    if (s436mDataSize != 0)
        segment.deltaEntryArray.push_back({0, 1, numberOfAudioChannels * audioElementSize});

    const long long nonPictureBytes =
        512 + static_cast<long long>(numberOfAudioChannels) * audioElementSize + s436mDataSize;
    // Runs on across partitions and counts essence bytes alone. Partition packs and index segments
    // are left out, which matches how bodyOffset is computed in calculateBodyPartitions.
    long long streamOffset = 0;
    // Counted from 0 at the first edit unit of the view, while picture table lookups use absolute
    // numbers. With a view starting at 10, table entry 10 has index position 0.
    long long startPosition = 0;
    for (std::size_t k = 0; k < bodyPartitions.size(); ++k) {
        const BodyPartitionInformation& partition = bodyPartitions[k];
        segment.instanceUID = mp.getIndexInstanceUID(k);
        segment.indexStartPosition = startPosition;
        segment.indexDuration = partition.editUnitCount;
        // The segment object is reused for its constant fields, so the previous partition's
        // entries must go first.
        segment.indexEntryArray.clear();
        segment.indexEntryArray.reserve(partition.editUnitCount);
        for (std::uint32_t j = 0; j < partition.editUnitCount; ++j) {
            const PictureTableElement& picture = pictures[partition.firstEditUnit + j];
            MXFIndexEntry entry;
            entry.temporalOffset = picture.temporalOffset;
            entry.keyFrameOffset = picture.keyFrameOffset;
            entry.flags = picture.flags;
            entry.streamOffset = streamOffset;
            // Start of slice 1 within this unit: an allocated picture size of 100000 gives 100512.
            entry.sliceOffsets.push_back(512 + picture.allocatedSize);
            segment.indexEntryArray.push_back(entry);
            streamOffset += nonPictureBytes + picture.allocatedSize;
        }
        indexTableSegments.push_back(LayoutCoding::codeIndexTableSegment(
            segment, segment.instanceUID, KLVFiller::PAD, indexTableSegmentSize, fillerVersion));
        startPosition += partition.editUnitCount;
    }
}

// Places the partitions one behind the other and records each edit unit's extent relative to its
// partition. It must follow generateIndexTableSegments, whose coded sizes enter the lengths.
void HDFileStructureDatabase::calculateBodyPartitions(const MetadataPreprocessor& mp)
{
    const std::vector<PictureTableElement>& pictures = mp.getPictureTableArray();
    const long long nonPictureBytes =
        512 + static_cast<long long>(numberOfAudioChannels) * audioElementSize + s436mDataSize;
    for (std::size_t k = 0; k < bodyPartitions.size(); ++k) {
        BodyPartitionInformation& partition = bodyPartitions[k];
        if (k == 0) {
            partition.bodyOffset = 0;
            partition.byteOffset = headerExtent.length;
        } else {
            const BodyPartitionInformation& before = bodyPartitions[k - 1];
            // Advances by the essence of the partition before, so its pack and index bytes are
            // taken off. The result equals the stream offset of this partition's first edit unit
            // in the index.
            partition.bodyOffset =
                before.bodyOffset + before.byteLength - before.partitionPackSize - before.indexByteCount;
            partition.byteOffset = before.byteOffset + before.byteLength;
        }
        partition.partitionPackSize = 512;
        // Each partition carries the index of the one before it, so the first has none. With
        // 5120-byte segments its edit units start at 512, those of later partitions at 512 + 5120
        // = 5632.
        partition.indexByteCount = k == 0 ? 0 : static_cast<std::uint32_t>(indexTableSegments[k - 1].size());
        // Offsets inside a partition are 32-bit: a partition of larger pictures is refused.
        long long start = static_cast<long long>(partition.partitionPackSize) + partition.indexByteCount;
        partition.editUnitExtents.reserve(partition.editUnitCount);
        for (std::uint32_t j = 0; j < partition.editUnitCount; ++j) {
            const long long length = nonPictureBytes + pictures[partition.firstEditUnit + j].allocatedSize;
            // Checked before the narrowing casts below, which would otherwise cut off the high
            // bits.
            LayoutCoding::checkFitsIn32Bits(start + length, "body partition size");
            partition.editUnitExtents.push_back(
                {static_cast<unsigned int>(start), static_cast<unsigned int>(length)});
            start += length;
        }
        // Includes the pack and the index segment, not just the essence.
        partition.byteLength = start;
    }
}

// Needs footerExtent.start, but not the footer length, which itself depends on this pack's size.
// Header and footer are listed with BodySID 0 as they hold no essence; three body partitions give
// five entries and 24 + 60 = 84 bytes.
void HDFileStructureDatabase::generateRandomIndexpack()
{
    std::vector<std::pair<std::uint32_t, long long>> entries;
    entries.emplace_back(0, 0);
    for (const BodyPartitionInformation& partition : bodyPartitions)
        entries.emplace_back(kHDBodySID, partition.byteOffset);
    entries.emplace_back(0, footerExtent.start);
    randomIndexPack = LayoutCoding::codeRandomIndexPack(entries);
}

long long HDFileStructureDatabase::getFooterIndexByteCount() const
{
    // The last segment is the one no body partition carries, so the footer must hold at least
    // that.
    if (!fullFooterIndex)
        return static_cast<long long>(indexTableSegments.back().size());
    long long total = 0;
    for (const std::vector<unsigned char>& segment : indexTableSegments)
        total += static_cast<long long>(segment.size());
    return total;
}

// Mapping.

long long HDFileStructureDatabase::getFileSize() const { return fileSize; }
// Partition numbers run from 0 for the header through the body partitions from 1 to the footer,
// hence the 2. Methods that index bodyPartitions by partition number subtract 1.
std::size_t HDFileStructureDatabase::getNumberOfPartitions() const { return bodyPartitions.size() + 2; }
std::size_t HDFileStructureDatabase::getNumberOfBodyPartitions() const { return bodyPartitions.size(); }
const OSKOExtent::Extent<long long>& HDFileStructureDatabase::getHeaderExtent() const { return headerExtent; }
const OSKOExtent::Extent<long long>& HDFileStructureDatabase::getFooterExtent() const { return footerExtent; }
const OSKOExtent::Extent<long long>& HDFileStructureDatabase::getBodyExtent() const { return bodyExtent; }
// Picture sizes differ per edit unit in this layout, so there is no common size to report; use the
// edit unit extents.
std::uint32_t HDFileStructureDatabase::getPictureSize() const { return 0; }

// Here k is a zero-based body index, not a partition number. An index past the end throws
// std::out_of_range.
OSKOExtent::Extent<long long> HDFileStructureDatabase::getBodyPartitionExtent(unsigned int k) const
{
    const BodyPartitionInformation& partition = bodyPartitions.at(k);
    return {partition.byteOffset, partition.byteLength};
}

OSKOExtent::Extent<unsigned int> HDFileStructureDatabase::getEditUnitExtentFromEditUnit(unsigned int e) const
{
    return {e, 1};
}

// Distance from the start of body partition k to its first edit unit.
std::uint32_t HDFileStructureDatabase::getNonEssenceDataSize(unsigned int k) const
{
    const BodyPartitionInformation& partition = bodyPartitions.at(k);
    return partition.partitionPackSize + partition.indexByteCount;
}

// Binary search for the first partition ending after e, relying on partitions being contiguous and
// in order. With ends at 300 and 600, e = 300 fails the first test and gives index 1. Past the
// last unit it gives the partition count.
std::size_t HDFileStructureDatabase::getEndOfEUExtentFromBPI(unsigned int e) const
{
    const auto found = std::upper_bound(bodyPartitions.begin(), bodyPartitions.end(), e,
                                        [](unsigned int value, const BodyPartitionInformation& partition) {
                                            return value < partition.firstEditUnit + partition.editUnitCount;
                                        });
    return static_cast<std::size_t>(found - bodyPartitions.begin());
}

std::size_t HDFileStructureDatabase::getEndOfExtentFromBPI(long long o) const
{
    const auto found = std::upper_bound(bodyPartitions.begin(), bodyPartitions.end(), o,
                                        [](long long value, const BodyPartitionInformation& partition) {
                                            return value < partition.byteOffset + partition.byteLength;
                                        });
    return static_cast<std::size_t>(found - bodyPartitions.begin());
}

// Edit units before the view map to the header and those after it to the footer. The lower bound
// is tested first so that the subtraction cannot wrap.
unsigned int HDFileStructureDatabase::getPartitionFromEditUnit(unsigned int e) const
{
    if (e < editUnitRange.start)
        return 0;
    if (e - editUnitRange.start >= editUnitRange.length)
        return static_cast<unsigned int>(bodyPartitions.size() + 1);
    return static_cast<unsigned int>(1 + getEndOfEUExtentFromBPI(e));
}

unsigned int HDFileStructureDatabase::getPartitionFromByteOffset(long long o) const
{
    if (o < headerExtent.length)
        return 0;
    // An offset exactly at the footer start passes this test, but the search finds no partition
    // ending after it and yields the same footer number.
    if (o > footerExtent.start)
        return static_cast<unsigned int>(bodyPartitions.size() + 1);
    return static_cast<unsigned int>(1 + getEndOfExtentFromBPI(o));
}

// Compares with unit ends only, so an offset in the pack or index segment in front of the essence
// maps to the partition's first edit unit.
unsigned int HDFileStructureDatabase::editUnitInPartition(const BodyPartitionInformation& partition, long long o) const
{
    const long long r = o - partition.byteOffset;
    const auto found = std::upper_bound(partition.editUnitExtents.begin(), partition.editUnitExtents.end(), r,
                                        [](long long value, const OSKOExtent::Extent<unsigned int>& unit) {
                                            return value < static_cast<long long>(unit.start) + unit.length;
                                        });
    return partition.firstEditUnit + static_cast<unsigned int>(found - partition.editUnitExtents.begin());
}

unsigned int HDFileStructureDatabase::getEditUnitFromByteOffset(long long o) const
{
    if (o < headerExtent.length)
        return editUnitRange.start;
    // One past the last edit unit, which also keeps footer offsets away from the bodyPartitions
    // lookup below.
    if (o >= footerExtent.start)
        return editUnitRange.start + editUnitRange.length;
    return editUnitInPartition(bodyPartitions[getPartitionFromByteOffset(o) - 1], o);
}

// Counts every edit unit the byte range touches, partly covered ones too. Ranges wholly in the
// header or starting in the footer give length 0 at the matching end of the view.
OSKOExtent::Extent<unsigned int> HDFileStructureDatabase::getEditUnitExtentFromExtent(
    const OSKOExtent::Extent<long long>& x) const
{
    const std::size_t bodyCount = bodyPartitions.size();
    const unsigned int end = editUnitRange.start + editUnitRange.length;
    const unsigned int p = getPartitionFromByteOffset(x.start);
    if (p > bodyCount)
        return {end, 0};
    const unsigned int first = p == 0 ? editUnitRange.start : getEditUnitFromByteOffset(x.start);
    if (x.length == 0)
        return {first, 0};
    // The last byte itself is looked up, so a range ending exactly where a unit ends does not
    // count the next unit.
    const long long lastByte = x.start + x.length - 1;
    const unsigned int q = getPartitionFromByteOffset(lastByte);
    if (q == 0)
        return {first, 0};
    if (q > bodyCount)
        return {first, end - first};
    return {first, getEditUnitFromByteOffset(lastByte) + 1 - first};
}

OSKOExtent::Extent<unsigned int> HDFileStructureDatabase::getEditUnitExtentFromPartition(unsigned int p) const
{
    if (p == 0)
        return {editUnitRange.start, 0};
    if (p <= bodyPartitions.size()) {
        const BodyPartitionInformation& partition = bodyPartitions[p - 1];
        return {partition.firstEditUnit, partition.editUnitCount};
    }
    return {editUnitRange.start + editUnitRange.length, 0};
}

// Outside the view the result is empty, placed at the body start or the footer start. Inside, the
// partition-relative extent is shifted by the partition's file offset.
OSKOExtent::Extent<long long> HDFileStructureDatabase::getExtentFromEditUnit(unsigned int e) const
{
    if (e < editUnitRange.start)
        return {bodyExtent.start, 0};
    if (e - editUnitRange.start >= editUnitRange.length)
        return {footerExtent.start, 0};
    const BodyPartitionInformation& partition = bodyPartitions[getPartitionFromEditUnit(e) - 1];
    const OSKOExtent::Extent<unsigned int>& unit = partition.editUnitExtents[e - partition.firstEditUnit];
    return {partition.byteOffset + unit.start, unit.length};
}

OSKOExtent::Extent<long long> HDFileStructureDatabase::getExtentFromEditUnitExtent(
    const OSKOExtent::Extent<unsigned int>& x) const
{
    return LayoutCoding::extentOfEditUnits(*this, x, editUnitRange);
}

std::shared_ptr<std::vector<unsigned char>> HDFileStructureDatabase::getPartitionPack(unsigned int p) const
{
    return getPartitionPack(p, std::vector<KLVKey>(), std::vector<std::uint8_t>());
}

std::shared_ptr<std::vector<unsigned char>> HDFileStructureDatabase::getPartitionPack(
    unsigned int p, const std::vector<KLVKey>& labels) const
{
    return getPartitionPack(p, labels, std::vector<std::uint8_t>());
}

// Builds the pack from the finished layout, so its offsets hold only after initialize. Empty
// labels select the containers derived from the clip, and a p beyond the last body partition gives
// the footer pack.
std::shared_ptr<std::vector<unsigned char>> HDFileStructureDatabase::getPartitionPack(
    unsigned int p, const std::vector<KLVKey>& labels, const std::vector<std::uint8_t>& versionBytes) const
{
    const std::size_t bodyCount = bodyPartitions.size();
    MXFPartitionValue value;
    value.majorVersion = 1;
    value.minorVersion = osko23Mode ? 2 : 3;
    // Only the second byte is used, and only from a vector of exactly two; any other size leaves
    // the default minor version.
    if (versionBytes.size() == 2)
        value.minorVersion = versionBytes[1];
    value.kagSize = static_cast<std::uint32_t>(LayoutCoding::kKAG);
    value.footerPartition = static_cast<std::uint64_t>(footerExtent.start);
    value.operationalPattern = OP1A_INTERNAL_STREAMABLE_MULTITRACK;
    value.essenceContainers =
        labels.empty() ? LayoutCoding::essenceContainerList({MPEG_ES_FRAME_WRAP, AES3_FRAME_WRAP}, s436mDataSize != 0)
                       : labels;
    KLVKey key;
    if (p == 0) {
        key = CLOSED_COMPLETE_HEADER_PARTITION;
        value.headerByteCount = headerMetadata.size();
    } else if (p <= bodyCount) {
        key = CLOSED_COMPLETE_BODY_PARTITION;
        const BodyPartitionInformation& partition = bodyPartitions[p - 1];
        value.thisPartition = static_cast<std::uint64_t>(partition.byteOffset);
        value.previousPartition = p == 1 ? 0 : static_cast<std::uint64_t>(bodyPartitions[p - 2].byteOffset);
        // Partition p holds the segment of the body partition before it, so p = 2 reads segment 0.
        // This must match the index bytes reserved in calculateBodyPartitions; without index bytes
        // the IndexSID is 0 as well.
        value.indexByteCount = p == 1 ? 0 : indexTableSegments[p - 2].size();
        value.indexSID = p == 1 ? 0 : kHDIndexSID;
        value.bodyOffset = static_cast<std::uint64_t>(partition.bodyOffset);
        value.bodySID = kHDBodySID;
    } else {
        key = COMPLETE_FOOTER_PARTITION;
        value.thisPartition = static_cast<std::uint64_t>(footerExtent.start);
        value.previousPartition = static_cast<std::uint64_t>(bodyPartitions.back().byteOffset);
        value.indexByteCount = static_cast<std::uint64_t>(getFooterIndexByteCount());
        value.indexSID = kHDIndexSID;
    }
    return LayoutCoding::codePartitionPack(key, value, osko23Mode ? 1 : fillerVersion);
}

const std::vector<unsigned char>& HDFileStructureDatabase::getHeaderMetadata() const { return headerMetadata; }

// Here k names the body partition the segment describes, not the one that stores it.
const std::vector<unsigned char>& HDFileStructureDatabase::getIndexTableSegment(unsigned int k) const
{
    return indexTableSegments.at(k);
}

const std::vector<unsigned char>& HDFileStructureDatabase::getRandomIndexPack() const { return randomIndexPack; }

const BodyPartitionInformation& HDFileStructureDatabase::getBodyPartitionInformation(unsigned int k) const
{
    return bodyPartitions.at(k);
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
