#include <Reader/EditUnitRenderer.h>

#include <utility>

namespace OSKOCORE {
namespace NS_ClipReader {

EditUnitRenderer::EditUnitRenderer(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                   std::shared_ptr<FileStructureDatabase> database,
                                   std::shared_ptr<RealtimeFileReader> reader,
                                   std::shared_ptr<SystemMetadataGenerator> systemItemGenerator,
                                   std::shared_ptr<S436MAncillaryDataPacketRenderer> ancRenderer,
                                   std::uint32_t numberOfAudioChannels,
                                   RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind)
    : m_preprocessor(std::move(preprocessor)), m_database(std::move(database)), m_reader(std::move(reader)),
      m_systemItemGenerator(std::move(systemItemGenerator)), m_ancRenderer(std::move(ancRenderer)),
      m_numberOfAudioChannels(numberOfAudioChannels), m_kind(kind)
{
}

EditUnitRenderer::~EditUnitRenderer() = default;

} // namespace NS_ClipReader
} // namespace OSKOCORE
