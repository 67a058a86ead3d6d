// HDEditUnitRenderer: the content packages of an HD clip's synthesised file; and
// BodyPartitionMetadataRenderer: the partition pack and index table segment that open each body
// partition of it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <Reader/EditUnitRenderer.h>
#include <klvmxf/KLVKey.h>

namespace OSKOCORE {
namespace NS_ClipReader {

class AES3AudioRenderer;
class HDD10VideoRenderer;

// Content package: the 512-byte system item, the picture element re-wrapped to a multiple of 2048
// bytes, one AES3 sound element per channel in channel order, then (kinds 1 to 12, 14 and 15) the
// ANC data element. Every source length is checked against the edit unit's slot and the bundle's
// bytes before it is copied: a mismatch is OSKO_ERROR_DATA and writes nothing beyond out + getSize.
class HDEditUnitRenderer : public EditUnitRenderer {
public:
    static std::shared_ptr<HDEditUnitRenderer> create(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                                      std::shared_ptr<FileStructureDatabase> database,
                                                      std::shared_ptr<RealtimeFileReader> reader,
                                                      RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind);

    ~HDEditUnitRenderer() override;

    long long getSize(unsigned int editUnit) const override;
    long long render(unsigned int editUnit, const EditUnitExtentBufferBundle& buffers,
                     unsigned char* out) const override;

protected:
    HDEditUnitRenderer(std::shared_ptr<MetadataPreprocessor> preprocessor,
                       std::shared_ptr<FileStructureDatabase> database, std::shared_ptr<RealtimeFileReader> reader,
                       std::shared_ptr<SystemMetadataGenerator> systemItemGenerator,
                       std::shared_ptr<S436MAncillaryDataPacketRenderer> ancRenderer,
                       std::uint32_t numberOfAudioChannels, RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind,
                       std::shared_ptr<AES3AudioRenderer> audioRenderer,
                       std::shared_ptr<HDD10VideoRenderer> videoRenderer);

private:
    std::shared_ptr<AES3AudioRenderer> m_audioRenderer;
    std::shared_ptr<HDD10VideoRenderer> m_videoRenderer;
};

// Body partition b (0-based; partition b + 1 of the file): its pack filled to 512 bytes, then for
// b >= 1 the index table segment of body partition b - 1. The database must be the HD one.
class BodyPartitionMetadataRenderer {
public:
    // A database that is not the HD one: OSKO_ERROR_INTERNAL.
    static std::shared_ptr<BodyPartitionMetadataRenderer> create(std::shared_ptr<FileStructureDatabase> database);

    virtual ~BodyPartitionMetadataRenderer();

    // b below the body partition count n, else OSKO_ERROR_INTERNAL "body partition number = b/n".
    virtual long long getSize(unsigned int bodyPartition) const;
    // Writes getSize(b) bytes at out and returns their number; the same check on b.
    virtual long long render(unsigned int bodyPartition, unsigned char* out,
                             const std::vector<KLVKey>& essenceContainers,
                             const std::vector<unsigned char>& prefaceVersion) const;

protected:
    explicit BodyPartitionMetadataRenderer(std::shared_ptr<FileStructureDatabase> database);

private:
    std::shared_ptr<FileStructureDatabase> m_database;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
