// ZorvEditUnitRenderer: the content packages of a Zorv intra clip's synthesised file; ZorvHeaderCache
// and ZorvFooterCache: the bytes of its header and footer regions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <Reader/EditUnitRenderer.h>
#include <Reader/HeaderFooterCache.h>
#include <klvmxf/KLVKey.h>

namespace OSKOCORE {
namespace NS_ClipReader {

class AES3AudioRenderer;
class HDD10VideoRenderer;

// Content package: the 512-byte system item, the picture element filled to the database's picture
// size P, one AES3 sound element per channel in channel order, then (kinds 1 to 12, 14 and 15) the
// ANC data element. Every source length is checked against the edit unit's slot and the bundle's
// bytes before it is copied: a mismatch is OSKO_ERROR_DATA and writes nothing beyond out + getSize.
class ZorvEditUnitRenderer : public EditUnitRenderer {
public:
    static std::shared_ptr<ZorvEditUnitRenderer> create(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                                        std::shared_ptr<FileStructureDatabase> database,
                                                        std::shared_ptr<RealtimeFileReader> reader,
                                                        RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind);

    ~ZorvEditUnitRenderer() override;

    // The edit unit's extent in the file: the constant edit unit size inside the view, 0 outside.
    long long getSize(unsigned int editUnit) const override;
    long long render(unsigned int editUnit, const EditUnitExtentBufferBundle& buffers,
                     unsigned char* out) const override;

protected:
    ZorvEditUnitRenderer(std::shared_ptr<MetadataPreprocessor> preprocessor,
                         std::shared_ptr<FileStructureDatabase> database, std::shared_ptr<RealtimeFileReader> reader,
                         std::shared_ptr<SystemMetadataGenerator> systemItemGenerator,
                         std::shared_ptr<S436MAncillaryDataPacketRenderer> ancRenderer,
                         std::uint32_t numberOfAudioChannels, RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind,
                         std::shared_ptr<AES3AudioRenderer> audioRenderer,
                         std::shared_ptr<HDD10VideoRenderer> videoRenderer, long long pictureSize);

private:
    std::shared_ptr<AES3AudioRenderer> m_audioRenderer;
    std::shared_ptr<HDD10VideoRenderer> m_videoRenderer;
    long long m_pictureSize;
};

// Header pack, header metadata and the index table segment: getHeaderExtent() bytes. The database
// must be the Zorv one (OSKO_ERROR_INTERNAL otherwise).
class ZorvHeaderCache : public HeaderFooterCache {
public:
    static std::shared_ptr<ZorvHeaderCache> create(std::shared_ptr<FileStructureDatabase> database,
                                                   const std::vector<KLVKey>& essenceContainers,
                                                   const std::vector<unsigned char>& version);
    ~ZorvHeaderCache() override;

private:
    using HeaderFooterCache::HeaderFooterCache;
};

// Footer pack and random index pack: getFooterExtent() bytes.
class ZorvFooterCache : public HeaderFooterCache {
public:
    static std::shared_ptr<ZorvFooterCache> create(std::shared_ptr<FileStructureDatabase> database,
                                                   const std::vector<KLVKey>& essenceContainers,
                                                   const std::vector<unsigned char>& version);
    ~ZorvFooterCache() override;

private:
    using HeaderFooterCache::HeaderFooterCache;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
