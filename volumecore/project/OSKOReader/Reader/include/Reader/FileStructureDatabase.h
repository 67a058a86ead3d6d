// FileStructureDatabase: the byte layout of one synthesised interleaved MXF file, fixed when it is
// created: where the header partition, the body partitions with their packs, index table segments
// and edit units, the footer partition and the random index pack lie, and the bytes of every
// structure that is not essence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <klvmxf/DullKLVFilter.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFUID.h>
#include <Reader/OSKOExtent.h>

namespace OSKOCORE {
namespace NS_ClipReader {

class MetadataPreprocessor;

// Partition numbers: 0 the header partition, 1 to B the body partitions, B + 1 the footer. Body
// partition indexes (getBodyPartitionExtent, getNonEssenceDataSize, getIndexTableSegment) run from
// 0 to B - 1. Edit units carry the frame numbers of the recorded clip: the file's first edit unit
// is the first frame of its view (its GOP precharge begin).
class FileStructureDatabase {
public:
    virtual ~FileStructureDatabase();

    virtual long long getFileSize() const = 0;
    virtual std::size_t getNumberOfPartitions() const = 0;
    virtual std::size_t getNumberOfBodyPartitions() const = 0;
    virtual const OSKOExtent::Extent<long long>& getHeaderExtent() const = 0;
    virtual const OSKOExtent::Extent<long long>& getFooterExtent() const = 0;
    // From the end of the header partition to the start of the footer.
    virtual const OSKOExtent::Extent<long long>& getBodyExtent() const = 0;
    // The fixed picture slot of an edit unit; 0 where pictures have none.
    virtual std::uint32_t getPictureSize() const = 0;
    virtual OSKOExtent::Extent<long long> getBodyPartitionExtent(unsigned int k) const = 0;
    virtual OSKOExtent::Extent<unsigned int> getEditUnitExtentFromEditUnit(unsigned int e) const = 0;
    // The edit units a byte range touches.
    virtual OSKOExtent::Extent<unsigned int> getEditUnitExtentFromExtent(const OSKOExtent::Extent<long long>& x) const = 0;
    virtual OSKOExtent::Extent<unsigned int> getEditUnitExtentFromPartition(unsigned int p) const = 0;
    // Bytes of body partition k before its first edit unit.
    virtual std::uint32_t getNonEssenceDataSize(unsigned int k) const = 0;
    virtual unsigned int getPartitionFromEditUnit(unsigned int e) const = 0;
    virtual unsigned int getPartitionFromByteOffset(long long o) const = 0;
    virtual unsigned int getEditUnitFromByteOffset(long long o) const = 0;
    virtual OSKOExtent::Extent<long long> getExtentFromEditUnit(unsigned int e) const = 0;
    virtual OSKOExtent::Extent<long long> getExtentFromEditUnitExtent(const OSKOExtent::Extent<unsigned int>& x) const = 0;
    // Partition p's pack with its fill, 512 bytes, new on every call.
    virtual std::shared_ptr<std::vector<unsigned char>> getPartitionPack(unsigned int p) const = 0;
    virtual std::shared_ptr<std::vector<unsigned char>> getPartitionPack(unsigned int p,
                                                                         const std::vector<KLVKey>& labels) const = 0;
    // With its fill.
    virtual const std::vector<unsigned char>& getHeaderMetadata() const = 0;
    virtual const std::vector<unsigned char>& getIndexTableSegment(unsigned int k) const = 0;
    virtual const std::vector<unsigned char>& getRandomIndexPack() const = 0;
};

// The layout of clips whose edit units all have one size (D-10, DV, Zorv intra): the header
// partition holds the header metadata, one constant-size index table segment and every edit unit;
// no body partitions; the footer partition ends the file. Edit unit e of the view (P, N) lies at
// the body start + (e - P) x E.
class ConstantEditUnitFileStructureDatabase : public FileStructureDatabase {
public:
    long long getFileSize() const override;
    std::size_t getNumberOfPartitions() const override;
    std::size_t getNumberOfBodyPartitions() const override;
    const OSKOExtent::Extent<long long>& getHeaderExtent() const override;
    const OSKOExtent::Extent<long long>& getFooterExtent() const override;
    const OSKOExtent::Extent<long long>& getBodyExtent() const override;
    std::uint32_t getPictureSize() const override;
    // (0, 0) for every k.
    OSKOExtent::Extent<long long> getBodyPartitionExtent(unsigned int k) const override;
    OSKOExtent::Extent<unsigned int> getEditUnitExtentFromEditUnit(unsigned int e) const override;
    // The range is first cut to the body.
    OSKOExtent::Extent<unsigned int> getEditUnitExtentFromExtent(const OSKOExtent::Extent<long long>& x) const override;
    OSKOExtent::Extent<unsigned int> getEditUnitExtentFromPartition(unsigned int p) const override;
    std::uint32_t getNonEssenceDataSize(unsigned int k) const override;
    unsigned int getPartitionFromEditUnit(unsigned int e) const override;
    unsigned int getPartitionFromByteOffset(long long o) const override;
    unsigned int getEditUnitFromByteOffset(long long o) const override;
    OSKOExtent::Extent<long long> getExtentFromEditUnit(unsigned int e) const override;
    OSKOExtent::Extent<long long> getExtentFromEditUnitExtent(const OSKOExtent::Extent<unsigned int>& x) const override;
    // getPartitionPack(p, no labels).
    std::shared_ptr<std::vector<unsigned char>> getPartitionPack(unsigned int p) const override;
    using FileStructureDatabase::getPartitionPack;
    const std::vector<unsigned char>& getHeaderMetadata() const override;
    // The one segment for every k.
    const std::vector<unsigned char>& getIndexTableSegment(unsigned int k) const override;
    const std::vector<unsigned char>& getRandomIndexPack() const override;

    std::uint32_t getAudioElementSize() const { return audioElementSize; }
    std::uint32_t getEditUnitSize() const { return editUnitSize; }

protected:
    ConstantEditUnitFileStructureDatabase() = default;

    long long fileSize = 0;
    OSKOExtent::Extent<long long> headerExtent;
    OSKOExtent::Extent<long long> footerExtent;
    OSKOExtent::Extent<long long> bodyExtent;
    std::uint32_t numberOfAudioChannels = 0;
    long long s436mDataSize = 0;
    OSKOExtent::Extent<unsigned int> editUnitRange;
    std::uint32_t pictureSlotSize = 0;
    std::uint32_t audioElementSize = 0;
    std::uint32_t editUnitSize = 0;
    std::uint8_t fillerVersion = 1;
    std::vector<unsigned char> headerMetadata;
    std::vector<unsigned char> indexTableSegment;
    std::vector<unsigned char> randomIndexPack;
};

// The HD database for HD clips, the SD database for D-10 and DV clips, the Zorv database for Zorv
// intra clips; any other clip: OSKO_ERROR_INTERNAL "unknown video codec type".
std::shared_ptr<FileStructureDatabase> createFileStructureDatabase(std::shared_ptr<MetadataPreprocessor> mp);

// Passes every event on, but gives local item 3C0A (InstanceUID) its own 16 bytes in place of the
// coder's, so that generated index table segments carry stable identifiers.
class MXFIndexInstanceUIDReplacer : public DullKLVFilter {
public:
    // The identifier starts as a fresh random UID ("CFUUIDCreate() succeeded" when none can be made).
    explicit MXFIndexInstanceUIDReplacer(KLVHandler& next);

    bool startLocalItem(unsigned int tag, unsigned long long length) override;

    MXFUID instanceUID;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
