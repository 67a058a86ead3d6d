#include <Reader/ZorvEditUnitRenderer.h>

#include <utility>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace NS_ClipReader {

std::shared_ptr<ZorvEditUnitRenderer> ZorvEditUnitRenderer::create(std::shared_ptr<MetadataPreprocessor>,
                                                                   std::shared_ptr<FileStructureDatabase>,
                                                                   std::shared_ptr<RealtimeFileReader>,
                                                                   RVXML::NS_RTMETAKIND::RtMetaKindTypeValue)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, "not built yet");
}

ZorvEditUnitRenderer::ZorvEditUnitRenderer(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                           std::shared_ptr<FileStructureDatabase> database,
                                           std::shared_ptr<RealtimeFileReader> reader,
                                           std::shared_ptr<SystemMetadataGenerator> systemItemGenerator,
                                           std::shared_ptr<S436MAncillaryDataPacketRenderer> ancRenderer,
                                           std::uint32_t numberOfAudioChannels,
                                           RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind,
                                           std::shared_ptr<AES3AudioRenderer> audioRenderer,
                                           std::shared_ptr<HDD10VideoRenderer> videoRenderer, long long pictureSize)
    : EditUnitRenderer(std::move(preprocessor), std::move(database), std::move(reader),
                       std::move(systemItemGenerator), std::move(ancRenderer), numberOfAudioChannels, kind),
      m_audioRenderer(std::move(audioRenderer)), m_videoRenderer(std::move(videoRenderer)), m_pictureSize(pictureSize)
{
}

ZorvEditUnitRenderer::~ZorvEditUnitRenderer() = default;

long long ZorvEditUnitRenderer::getSize(unsigned int) const
{
    return 0;
}

long long ZorvEditUnitRenderer::render(unsigned int, const EditUnitExtentBufferBundle&, unsigned char*) const
{
    return 0;
}

std::shared_ptr<ZorvHeaderCache> ZorvHeaderCache::create(std::shared_ptr<FileStructureDatabase>,
                                                         const std::vector<KLVKey>&,
                                                         const std::vector<unsigned char>&)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, "not built yet");
}

ZorvHeaderCache::~ZorvHeaderCache() = default;

std::shared_ptr<ZorvFooterCache> ZorvFooterCache::create(std::shared_ptr<FileStructureDatabase>,
                                                         const std::vector<KLVKey>&,
                                                         const std::vector<unsigned char>&)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, "not built yet");
}

ZorvFooterCache::~ZorvFooterCache() = default;

} // namespace NS_ClipReader
} // namespace OSKOCORE
