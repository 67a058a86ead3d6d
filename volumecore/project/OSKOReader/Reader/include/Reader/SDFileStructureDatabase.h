// SDFileStructureDatabase: the layout of a D-10 or DV clip's interleaved file: one header
// partition with the header metadata, a constant-size index table segment and every edit unit,
// then a footer partition pack; the whole file a multiple of 2048 bytes.
#pragma once

#include <memory>

#include <klvmxf/MXFPartitionValue.h>
#include <Reader/FileStructureDatabase.h>

namespace OSKOCORE {
namespace NS_ClipReader {

class SDFileStructureDatabase : public ConstantEditUnitFileStructureDatabase {
public:
    // Asks the preprocessor getGopPrechargeBegin(false), getNumberOfFrames(false),
    // getNumberOfAudioChannels(), getS436MDataSize(), isD10() (then isDV()), then the picture and
    // sound sizes. Neither D-10 nor DV: OSKO_ERROR_INTERNAL "video codec = " and its number.
    static std::shared_ptr<SDFileStructureDatabase> create(std::shared_ptr<MetadataPreprocessor> mp);

    // MXF 1.2 packs; a DV clip takes the caller's labels when there are any, a D-10 clip always
    // keeps its own.
    std::shared_ptr<std::vector<unsigned char>> getPartitionPack(unsigned int p,
                                                                 const std::vector<KLVKey>& labels) const override;
    using ConstantEditUnitFileStructureDatabase::getPartitionPack;

private:
    SDFileStructureDatabase() = default;

    void initialize(const MetadataPreprocessor& mp);
    // paddedSize 0 aligns the segment to 512 bytes, else pads it to exactly paddedSize.
    void generateIndexTableSegment(const MetadataPreprocessor& mp, unsigned long long paddedSize);
    void setExtents(long long filledHeaderSize);
    void generateHeaderMetadata(const std::vector<unsigned char>& bytes, long long filledSize);
    void setPartitionValue(const MetadataPreprocessor& mp);

    bool dvClip = false;
    MXFPartitionValue partitionValue;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
