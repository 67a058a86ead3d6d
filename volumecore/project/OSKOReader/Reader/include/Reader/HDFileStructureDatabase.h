// HDFileStructureDatabase: the layout of a long-GOP MPEG-2 HD clip's interleaved file: header
// partition, body partitions that each begin on an I picture and carry the index table segment of
// the partition before them, a footer with the last (or every) segment and a random index pack.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <Reader/FileStructureDatabase.h>

namespace OSKOCORE {
namespace NS_ClipReader {

// One body partition.
struct BodyPartitionInformation {
    long long byteOffset = 0; // file offset of its pack
    long long byteLength = 0; // pack, index table segment and edit units
    std::uint32_t partitionPackSize = 512;
    std::uint32_t indexByteCount = 0; // the segment of the partition before; 0 in partition 0
    std::uint32_t firstEditUnit = 0;
    std::uint32_t editUnitCount = 0;
    long long bodyOffset = 0; // edit-unit bytes of all earlier body partitions
    // Per edit unit: start relative to byteOffset, and length.
    std::vector<OSKOExtent::Extent<unsigned int>> editUnitExtents;
};

class HDFileStructureDatabase : public FileStructureDatabase {
public:
    // Asks the preprocessor, in this order, getGopPrechargeBegin(false), getNumberOfFrames(false),
    // getNumberOfAudioChannels(), getEditRate(), getAudioSampleRate(0), getAudioSampleSize(0),
    // getS436MDataSize(), isHD422(), isHD420_720P() (when not 4:2:2), getFillerVersion(),
    // isOsko23ModeTarget(), then lays the file out. Failures are SDKException: no frames or a picture
    // table shorter than the view (OSKO_ERROR_PICTUREPOINTER), no I picture between two nominal
    // boundaries ("boundary not found for partition #"), a body partition beyond 32-bit offsets, an
    // index table segment beyond its fixed size (OSKO_ERROR_INTERNAL).
    static std::shared_ptr<HDFileStructureDatabase> create(std::shared_ptr<MetadataPreprocessor> mp);

    long long getFileSize() const override;
    std::size_t getNumberOfPartitions() const override;
    std::size_t getNumberOfBodyPartitions() const override;
    const OSKOExtent::Extent<long long>& getHeaderExtent() const override;
    const OSKOExtent::Extent<long long>& getFooterExtent() const override;
    const OSKOExtent::Extent<long long>& getBodyExtent() const override;
    // 0: HD pictures have no fixed slot.
    std::uint32_t getPictureSize() const override;
    OSKOExtent::Extent<long long> getBodyPartitionExtent(unsigned int k) const override;
    OSKOExtent::Extent<unsigned int> getEditUnitExtentFromEditUnit(unsigned int e) const override;
    OSKOExtent::Extent<unsigned int> getEditUnitExtentFromExtent(const OSKOExtent::Extent<long long>& x) const override;
    OSKOExtent::Extent<unsigned int> getEditUnitExtentFromPartition(unsigned int p) const override;
    std::uint32_t getNonEssenceDataSize(unsigned int k) const override;
    unsigned int getPartitionFromEditUnit(unsigned int e) const override;
    unsigned int getPartitionFromByteOffset(long long o) const override;
    unsigned int getEditUnitFromByteOffset(long long o) const override;
    OSKOExtent::Extent<long long> getExtentFromEditUnit(unsigned int e) const override;
    OSKOExtent::Extent<long long> getExtentFromEditUnitExtent(const OSKOExtent::Extent<unsigned int>& x) const override;
    std::shared_ptr<std::vector<unsigned char>> getPartitionPack(unsigned int p) const override;
    std::shared_ptr<std::vector<unsigned char>> getPartitionPack(unsigned int p,
                                                                 const std::vector<KLVKey>& labels) const override;
    const std::vector<unsigned char>& getHeaderMetadata() const override;
    const std::vector<unsigned char>& getIndexTableSegment(unsigned int k) const override;
    const std::vector<unsigned char>& getRandomIndexPack() const override;
    // Empty labels: the default list; version bytes of exactly two bytes: their second is the
    // minor version.
    virtual std::shared_ptr<std::vector<unsigned char>> getPartitionPack(
        unsigned int p, const std::vector<KLVKey>& labels, const std::vector<std::uint8_t>& versionBytes) const;

    const BodyPartitionInformation& getBodyPartitionInformation(unsigned int k) const;
    std::uint32_t getAudioElementSize() const { return audioElementSize; }

private:
    HDFileStructureDatabase() = default;

    void initialize(const MetadataPreprocessor& mp);
    void generateHeaderMetadata(const std::vector<unsigned char>& bytes);
    void determineBodyPartitionBoundaries(const MetadataPreprocessor& mp);
    void generateIndexTableSegments(const MetadataPreprocessor& mp);
    void calculateBodyPartitions(const MetadataPreprocessor& mp);
    void generateRandomIndexpack();
    long long getFooterIndexByteCount() const;
    // Index of the first body partition whose end edit unit, or end byte, lies beyond the value.
    std::size_t getEndOfEUExtentFromBPI(unsigned int e) const;
    std::size_t getEndOfExtentFromBPI(long long o) const;
    unsigned int editUnitInPartition(const BodyPartitionInformation& partition, long long o) const;

    long long fileSize = 0;
    OSKOExtent::Extent<long long> headerExtent;
    OSKOExtent::Extent<long long> footerExtent;
    OSKOExtent::Extent<long long> bodyExtent;
    std::uint32_t numberOfAudioChannels = 0;
    std::uint32_t audioElementSize = 0;
    long long s436mDataSize = 0;
    OSKOExtent::Extent<unsigned int> editUnitRange;
    bool fullFooterIndex = false;
    std::uint8_t fillerVersion = 1;
    bool osko23Mode = false; // the volume's compatibility mode: MXF 1.2 packs and fill items of version 1
    std::vector<BodyPartitionInformation> bodyPartitions;
    std::vector<unsigned char> headerMetadata;
    std::vector<std::vector<unsigned char>> indexTableSegments;
    std::vector<unsigned char> randomIndexPack;
    // Partition duration and index table segment size of the edit rate.
    std::uint32_t partitionDuration = 240;
    std::uint32_t indexTableSegmentSize = 4096;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
