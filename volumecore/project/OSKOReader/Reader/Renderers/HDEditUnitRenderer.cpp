#include <Reader/HDEditUnitRenderer.h>

#include <utility>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace NS_ClipReader {

std::shared_ptr<HDEditUnitRenderer> HDEditUnitRenderer::create(std::shared_ptr<MetadataPreprocessor>,
                                                               std::shared_ptr<FileStructureDatabase>,
                                                               std::shared_ptr<RealtimeFileReader>,
                                                               RVXML::NS_RTMETAKIND::RtMetaKindTypeValue)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, "not built yet");
}

HDEditUnitRenderer::HDEditUnitRenderer(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                       std::shared_ptr<FileStructureDatabase> database,
                                       std::shared_ptr<RealtimeFileReader> reader,
                                       std::shared_ptr<SystemMetadataGenerator> systemItemGenerator,
                                       std::shared_ptr<S436MAncillaryDataPacketRenderer> ancRenderer,
                                       std::uint32_t numberOfAudioChannels,
                                       RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind,
                                       std::shared_ptr<AES3AudioRenderer> audioRenderer,
                                       std::shared_ptr<HDD10VideoRenderer> videoRenderer)
    : EditUnitRenderer(std::move(preprocessor), std::move(database), std::move(reader),
                       std::move(systemItemGenerator), std::move(ancRenderer), numberOfAudioChannels, kind),
      m_audioRenderer(std::move(audioRenderer)), m_videoRenderer(std::move(videoRenderer))
{
}

HDEditUnitRenderer::~HDEditUnitRenderer() = default;

long long HDEditUnitRenderer::getSize(unsigned int) const
{
    return 0;
}

long long HDEditUnitRenderer::render(unsigned int, const EditUnitExtentBufferBundle&, unsigned char*) const
{
    return 0;
}

std::shared_ptr<BodyPartitionMetadataRenderer> BodyPartitionMetadataRenderer::create(
    std::shared_ptr<FileStructureDatabase> database)
{
    return std::shared_ptr<BodyPartitionMetadataRenderer>(new BodyPartitionMetadataRenderer(std::move(database)));
}

BodyPartitionMetadataRenderer::BodyPartitionMetadataRenderer(std::shared_ptr<FileStructureDatabase> database)
    : m_database(std::move(database))
{
}

BodyPartitionMetadataRenderer::~BodyPartitionMetadataRenderer() = default;

long long BodyPartitionMetadataRenderer::getSize(unsigned int) const
{
    return 0;
}

long long BodyPartitionMetadataRenderer::render(unsigned int, unsigned char*, const std::vector<KLVKey>&,
                                                const std::vector<unsigned char>&) const
{
    return 0;
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
