// ZorvFileStructureDatabase: the layout of a Zorv intra clip's interleaved file: one header
// partition with the header metadata, a constant-size index table segment and every edit unit,
// then a footer partition pack and a random index pack of two entries.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <Reader/FileStructureDatabase.h>

namespace OSKOCORE {
namespace NS_ClipReader {

class ZorvFileStructureDatabase : public ConstantEditUnitFileStructureDatabase {
public:
    // Not a Zorv intra clip: OSKO_ERROR_INTERNAL "video codec = " and its number.
    static std::shared_ptr<ZorvFileStructureDatabase> create(std::shared_ptr<MetadataPreprocessor> mp);

    // getPartitionPack(p, labels, no version bytes).
    std::shared_ptr<std::vector<unsigned char>> getPartitionPack(unsigned int p,
                                                                 const std::vector<KLVKey>& labels) const override;
    using ConstantEditUnitFileStructureDatabase::getPartitionPack;
    // Header pack for p = 0, footer pack for any other p. Empty labels: the default list; version
    // bytes of exactly two bytes: their second is the minor version.
    virtual std::shared_ptr<std::vector<unsigned char>> getPartitionPack(
        unsigned int p, const std::vector<KLVKey>& labels, const std::vector<unsigned char>& versionBytes) const;

private:
    ZorvFileStructureDatabase() = default;

    void initialize(const MetadataPreprocessor& mp);
    void generateIndexTableSegment(const MetadataPreprocessor& mp, unsigned long long paddedLength);
    void generateHeaderMetadata(const std::vector<unsigned char>& bytes);
    void generateRandomIndexpack();
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
