// The Zorv intra layout: everything in the header partition, a footer pack and a two-entry random
// index pack.
#include <Reader/ZorvFileStructureDatabase.h>

#include <string>

#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFIndexTableSegment.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFPartitionValue.h>
#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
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

// Zorv pictures are laid out on this grid.
constexpr long long kZorvPictureGrid = 2048;
// Footer pack and random index pack.
constexpr long long kZorvFooterSize = 512 + 48;

} // namespace

// Fills the members in dependency order: picture slot and audio element size first, then the edit
// unit size made from them, and initialize last, because it reads them all. A codec other than
// Zorv intra throws, so no half-built database leaves here.
std::shared_ptr<ZorvFileStructureDatabase> ZorvFileStructureDatabase::create(std::shared_ptr<MetadataPreprocessor> mp)
{
    std::shared_ptr<ZorvFileStructureDatabase> db(new ZorvFileStructureDatabase());
    const std::uint32_t first = mp->getGopPrechargeBegin(false);
    const std::uint32_t frames = mp->getNumberOfFrames(false);
    db->numberOfAudioChannels = mp->getNumberOfAudioChannels();
    db->s436mDataSize = mp->getS436MDataSize();
    if (!mp->isZorvIntra())
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "video codec = " + std::to_string(mp->getVideoCodec().getData()));
    // Picture 0 alone sets the slot for the whole clip. The index table segment and the body
    // length both rest on one edit unit size, so the slot can't vary from picture to picture.
    db->pictureSlotSize = LayoutCoding::pictureSlotSize(mp->getPictureDataSize(0), kZorvPictureGrid);
    db->audioElementSize =
        aes3AudioElementSize(mp->getEditRate(), mp->getAudioSampleRate(0), mp->getAudioSampleSize(0));
    db->fillerVersion = mp->getFillerVersion();
    // The 512LL and the cast keep the sum in 64 bits. With a slot of 1,048,576 bytes, 8 channels
    // of 5,760 bytes and no S436M data it comes to 512 + 1,048,576 + 46,080 = 1,095,168.
    const long long editUnit = 512LL + db->pictureSlotSize +
                               static_cast<long long>(db->numberOfAudioChannels) * db->audioElementSize +
                               db->s436mDataSize;
    // Has to come before the cast to 32 bits below, which would cut a larger size down without
    // notice.
    LayoutCoding::checkFitsIn32Bits(editUnit, "edit unit size");
    db->editUnitSize = static_cast<std::uint32_t>(editUnit);
    db->editUnitRange = {first, frames};
    db->initialize(*mp);
    return db;
}

// The steps depend on one another. The coded sizes of the index table segment and the header
// metadata give the body's start, the body gives the footer's start, and the random index pack
// records that start.
void ZorvFileStructureDatabase::initialize(const MetadataPreprocessor& mp)
{
    generateIndexTableSegment(mp, 0);
    generateHeaderMetadata(mp.getHeaderMetadata());
    // The index table segment lies in the header partition, so the essence starts after both
    // blobs. With 7,680 bytes of metadata and 512 of index table it starts at 512 + 7,680 + 512 =
    // 8,704.
    const long long bodyStart =
        512 + static_cast<long long>(headerMetadata.size()) + static_cast<long long>(indexTableSegment.size());
    headerExtent = {0, bodyStart};
    // Widened before multiplying: 10,000 edit units of 1,095,168 bytes are 10,951,680,000 bytes,
    // more than 32 bits hold. A clip of no frames gives an empty body, with the footer right at
    // bodyStart.
    bodyExtent = {bodyStart, static_cast<long long>(editUnitSize) * editUnitRange.length};
    footerExtent.start = bodyExtent.start + bodyExtent.length;
    generateRandomIndexpack();
    // A fixed length, not measured from randomIndexPack. Another entry in that pack would make it
    // longer, and kZorvFooterSize would have to grow with it.
    footerExtent.length = kZorvFooterSize;
    fileSize = footerExtent.start + footerExtent.length;
}

// The filled size, not the size of bytes, is what the layout and the header partition pack count
// with, so nothing may alter headerMetadata once initialize has used its size.
void ZorvFileStructureDatabase::generateHeaderMetadata(const std::vector<unsigned char>& bytes)
{
    const long long filled = LayoutCoding::filledHeaderMetadataSize(static_cast<long long>(bytes.size()));
    headerMetadata = LayoutCoding::fillHeaderMetadata(bytes, filled, fillerVersion);
}

// One segment with a constant edit unit size serves the whole clip, so its contents don't depend
// on the number of pictures. A paddedLength of 0 asks for alignment, and another value for padding
// with that length.
void ZorvFileStructureDatabase::generateIndexTableSegment(const MetadataPreprocessor& mp,
                                                          unsigned long long paddedLength)
{
    const MXFIndexTableSegment segment = LayoutCoding::constantEditUnitSegment(
        mp, editUnitSize, pictureSlotSize, numberOfAudioChannels, audioElementSize, s436mDataSize > 0);
    indexTableSegment = LayoutCoding::codeIndexTableSegment(segment, segment.instanceUID,
                                                            paddedLength == 0 ? KLVFiller::ALIGN : KLVFiller::PAD,
                                                            paddedLength, fillerVersion);
}

void ZorvFileStructureDatabase::generateRandomIndexpack()
{
    // Pairs of body SID and partition offset. The header partition carries the essence and so has
    // SID 2, the bodySID that getPartitionPack writes; the footer has no essence and takes 0.
    randomIndexPack = LayoutCoding::codeRandomIndexPack({{2, 0}, {0, footerExtent.start}});
}

std::shared_ptr<std::vector<unsigned char>> ZorvFileStructureDatabase::getPartitionPack(
    unsigned int p, const std::vector<KLVKey>& labels) const
{
    return getPartitionPack(p, labels, std::vector<unsigned char>());
}

// Partition 0 is the header, and another number gives the footer. The pack is coded anew on each
// call from the extents and blobs that initialize left, so those must be in place first.
std::shared_ptr<std::vector<unsigned char>> ZorvFileStructureDatabase::getPartitionPack(
    unsigned int p, const std::vector<KLVKey>& labels, const std::vector<unsigned char>& versionBytes) const
{
    MXFPartitionValue value;
    value.majorVersion = 1;
    // Only a two-byte version counts, and only its second byte: {1, 2} gives 1.2, while an empty
    // or longer vector gives 1.3.
    value.minorVersion = versionBytes.size() == 2 ? versionBytes[1] : 3;
    value.kagSize = static_cast<std::uint32_t>(LayoutCoding::kKAG);
    value.footerPartition = static_cast<std::uint64_t>(footerExtent.start);
    value.operationalPattern = OP1A_INTERNAL_STREAMABLE_MULTITRACK;
    value.essenceContainers =
        labels.empty() ? LayoutCoding::essenceContainerList({AVC_BYTE_FRAME_WRAP, AES3_FRAME_WRAP}, s436mDataSize > 0)
                       : labels;
    if (p == 0) {
        value.headerByteCount = headerMetadata.size();
        value.indexByteCount = indexTableSegment.size();
        value.indexSID = 1;
        value.bodySID = 2;
        return LayoutCoding::codePartitionPack(CLOSED_COMPLETE_HEADER_PARTITION, value, fillerVersion);
    }
    // The footer pack gets its own offset but no byte counts or SIDs, since metadata, index table
    // and essence all belong to the header partition.
    value.thisPartition = static_cast<std::uint64_t>(footerExtent.start);
    return LayoutCoding::codePartitionPack(COMPLETE_FOOTER_PARTITION, value, fillerVersion);
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
