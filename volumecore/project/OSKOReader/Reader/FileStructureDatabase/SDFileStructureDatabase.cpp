// The D-10 and DV layout: everything in the header partition, a footer pack, 2048-byte multiples.
#include <Reader/SDFileStructureDatabase.h>

#include <string>

#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFIndexTableSegment.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFDVKeys.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <RVXML/EnumTypes.h>
#include <Reader/AudioElementSize.h>
#include <Reader/MXFByteHelpers.h>
#include <Reader/MetadataPreprocessor.h>

#include "LayoutCoding.h"

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// The whole file ends on this grid.
constexpr long long kSDFileGrid = 2048;
// With the 16-byte key and 4-byte length, 144000 bytes make 144020, which pictureSlotSize rounds
// up to 144384; 120000 bytes end up at 120320.
constexpr std::uint32_t kDVFrameSize625 = 144000;
constexpr std::uint32_t kDVFrameSize525 = 120000;

// Essence container label per codec value (1 to 5) at 625/50 and at 525/60, and whether AES3
// sound follows.
struct SDContainerLabels {
    std::uint32_t codec;
    KLVKey label625;
    KLVKey label525;
    // Adds AES3_FRAME_WRAP to the label list in setPartitionValue. The D-10 rows leave it out.
    bool aes3Sound;
};

const SDContainerLabels kSDContainerLabels[] = {
    {1, DV_IEC_UNDEFINED_FRAME, DV_IEC_25MBPS_525_60_FRAME, true},
    {2, DV_IEC_25MBPS_625_50_FRAME, DV_BASED_25MBPS_525_60_FRAME, true},
    {3, D10_30MBPS_625_50_NO_EXTENSIONS, D10_30MBPS_525_60_NO_EXTENSIONS, false},
    {4, D10_40MBPS_625_50_NO_EXTENSIONS, D10_40MBPS_525_60_NO_EXTENSIONS, false},
    {5, D10_50MBPS_625_50_NO_EXTENSIONS, D10_50MBPS_525_60_NO_EXTENSIONS, false},
};

} // namespace

// Works out one constant edit unit size, on which the whole layout rests, then runs initialize.
// Clips that are neither D-10 nor DV are refused with OSKO_ERROR_INTERNAL.
std::shared_ptr<SDFileStructureDatabase> SDFileStructureDatabase::create(std::shared_ptr<MetadataPreprocessor> mp)
{
    std::shared_ptr<SDFileStructureDatabase> db(new SDFileStructureDatabase());
    const std::uint32_t first = mp->getGopPrechargeBegin(false);
    const std::uint32_t frames = mp->getNumberOfFrames(false);
    db->editUnitRange = {first, frames};
    db->numberOfAudioChannels = mp->getNumberOfAudioChannels();
    db->s436mDataSize = mp->getS436MDataSize();
    long long editUnit = 0;
    if (mp->isD10()) {
        db->pictureSlotSize = LayoutCoding::pictureSlotSize(mp->getPictureDataSize(0), LayoutCoding::kKAG);
        db->audioElementSize = d10AudioElementSize(mp->getEditRate(), mp->getAudioSampleRate(0));
        // One sound element serves all channels in D-10, so the channel count is not a factor. The
        // 512LL for the system item makes the sum 64-bit, so the check below sees the true value.
        editUnit = db->s436mDataSize + (db->pictureSlotSize + 512LL) + db->audioElementSize;
    } else if (mp->isDV()) {
        // A denominator of 1, as in 25/1, means 625 lines; 30000/1001 takes the 525-line size.
        const std::uint32_t frameSize = mp->getEditRate().denominator == 1 ? kDVFrameSize625 : kDVFrameSize525;
        db->pictureSlotSize = LayoutCoding::pictureSlotSize(frameSize, LayoutCoding::kKAG);
        db->audioElementSize =
            aes3AudioElementSize(mp->getEditRate(), mp->getAudioSampleRate(0), mp->getAudioSampleSize(0));
        // DV has one sound element per channel. A 625-line unit is 144384 + 512 = 144896 bytes
        // plus sound and ancillary data.
        editUnit = db->s436mDataSize + static_cast<long long>(db->numberOfAudioChannels) * db->audioElementSize +
                   (db->pictureSlotSize + 512LL);
    } else {
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "video codec = " + std::to_string(mp->getVideoCodec().getData()));
    }
    LayoutCoding::checkFitsIn32Bits(editUnit, "edit unit size");
    db->editUnitSize = static_cast<std::uint32_t>(editUnit);
    // Must be set before initialize, which uses it to choose the number of sound elements in the
    // index.
    db->dvClip = mp->isDV();
    db->partitionValue.majorVersion = 1;
    db->partitionValue.minorVersion = 2;
    db->initialize(*mp);
    return db;
}

// The index segment is coded first because its size enters every extent. The header metadata is
// filled only once its final size is known, and the partition values come last as they need the
// footer offset.
void SDFileStructureDatabase::initialize(const MetadataPreprocessor& mp)
{
    generateIndexTableSegment(mp, 0);
    const auto indexSize = static_cast<long long>(indexTableSegment.size());
    const auto size = static_cast<long long>(mp.getHeaderMetadataSize());
    long long filled = LayoutCoding::filledHeaderMetadataSize(size);
    setExtents(filled);
    // The 1024 bytes are the header and footer partition packs.
    const long long total = static_cast<long long>(editUnitSize) * editUnitRange.length + 1024 + filled + indexSize;
    if (total % kSDFileGrid != 0) {
        const long long r = total % kSDFileGrid;
        assertionCheck(__FILE__, __LINE__, r > 0, OSKO_ERROR_INTERNAL, "error in size adjustment calculation");
        // The header fill absorbs the whole adjustment, so index and essence keep their sizes. A
        // remainder of 1536 adds 512 bytes; the extents must then be set again because everything
        // behind the metadata moves.
        filled += kSDFileGrid - r;
        setExtents(filled);
        assertionCheck(__FILE__, __LINE__, (footerExtent.start + 512) % kSDFileGrid == 0, OSKO_ERROR_INTERNAL,
                       "unexpected adjusted file size");
    }
    generateHeaderMetadata(mp.getHeaderMetadata(), filled);
    fileSize = footerExtent.start + footerExtent.length;
    setPartitionValue(mp);
}

// A paddedSize of 0 selects alignment, any other value padding to exactly that size. The sound
// element count must match the one used for editUnitSize in create, or the delta entries would not
// fit the unit.
void SDFileStructureDatabase::generateIndexTableSegment(const MetadataPreprocessor& mp, unsigned long long paddedSize)
{
    const MXFIndexTableSegment segment =
        LayoutCoding::constantEditUnitSegment(mp, editUnitSize, pictureSlotSize, dvClip ? numberOfAudioChannels : 1,
                                              audioElementSize, s436mDataSize != 0);
    indexTableSegment.clear();
    if (paddedSize != 0)
        indexTableSegment.reserve(paddedSize);
    indexTableSegment = LayoutCoding::codeIndexTableSegment(
        segment, segment.instanceUID, paddedSize == 0 ? KLVFiller::ALIGN : KLVFiller::PAD, paddedSize, 1);
}

// Header pack, metadata and index segment all count as header, with the essence directly behind.
// It reads the coded segment's size, so call it after generateIndexTableSegment and again whenever
// the filled size changes.
void SDFileStructureDatabase::setExtents(long long filledHeaderSize)
{
    const long long headerEnd = filledHeaderSize + 512 + static_cast<long long>(indexTableSegment.size());
    const long long body = static_cast<long long>(editUnitSize) * editUnitRange.length;
    headerExtent = {0, headerEnd};
    bodyExtent = {headerEnd, body};
    footerExtent = {headerEnd + body, 512};
}

void SDFileStructureDatabase::generateHeaderMetadata(const std::vector<unsigned char>& bytes, long long filledSize)
{
    // fillHeaderMetadata leaves this check to its caller: a gap too small for a fill item cannot
    // be closed.
    assertionCheck(__FILE__, __LINE__, MXF::isAchievableFiller(static_cast<long long>(bytes.size()), filledSize),
                   OSKO_ERROR_INTERNAL, "unachievable header metadata filler size");
    headerMetadata = LayoutCoding::fillHeaderMetadata(bytes, filledSize, 1);
}

// Fills the values that both packs share; getPartitionPack copies them and sets the rest. A codec
// outside the table throws.
void SDFileStructureDatabase::setPartitionValue(const MetadataPreprocessor& mp)
{
    partitionValue.kagSize = static_cast<std::uint32_t>(LayoutCoding::kKAG);
    partitionValue.thisPartition = 0;
    // Correct for both packs: the footer's only predecessor is the header partition at offset 0.
    partitionValue.previousPartition = 0;
    partitionValue.footerPartition = static_cast<std::uint64_t>(footerExtent.start);
    partitionValue.operationalPattern = OP1A_INTERNAL_STREAMABLE_MULTITRACK;
    const std::uint32_t codec = mp.getVideoCodec().getData();
    const bool line625 = mp.getEditRate().denominator == 1;
    for (const SDContainerLabels& row : kSDContainerLabels) {
        if (row.codec != codec)
            continue;
        std::vector<KLVKey> labels{line625 ? row.label625 : row.label525};
        if (row.aes3Sound)
            labels.push_back(AES3_FRAME_WRAP);
        partitionValue.essenceContainers = LayoutCoding::essenceContainerList(labels, s436mDataSize != 0);
        return;
    }
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                       "unexpected video codec value (" + std::to_string(codec) + ")");
}

std::shared_ptr<std::vector<unsigned char>> SDFileStructureDatabase::getPartitionPack(
    unsigned int p, const std::vector<KLVKey>& labels) const
{
    MXFPartitionValue value = partitionValue;
    // Caller labels replace the containers for DV alone; for D-10 they are ignored.
    if (dvClip && !labels.empty())
        value.essenceContainers = labels;
    // The header partition holds index and essence too, so it carries their SIDs and byte counts.
    // Any other p gives the footer pack.
    if (p == 0) {
        value.headerByteCount = headerMetadata.size();
        value.indexByteCount = indexTableSegment.size();
        value.indexSID = 1;
        value.bodySID = 2;
        return LayoutCoding::codePartitionPack(CLOSED_COMPLETE_HEADER_PARTITION, value, 1);
    }
    value.thisPartition = static_cast<std::uint64_t>(footerExtent.start);
    return LayoutCoding::codePartitionPack(COMPLETE_FOOTER_PARTITION, value, 1);
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
