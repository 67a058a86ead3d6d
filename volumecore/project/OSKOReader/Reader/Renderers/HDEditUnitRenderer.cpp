// HDEditUnitRenderer: content packages of HD clips; BodyPartitionMetadataRenderer: the metadata
// that opens each body partition.
#include <Reader/HDEditUnitRenderer.h>

#include <cstring>
#include <string>
#include <utility>

#include <klvmxf/labels/MXFMPEGKeys.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/HDFileStructureDatabase.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/PictureRewrapper.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// The picture element of an HD content package ends on a multiple of this.
constexpr long long HD_PICTURE_ELEMENT_GRID = 2048;

} // namespace

// Unlike the D-10 renderer, this one does not restrict the edit rate; it takes whatever the
// preprocessor reports.
std::shared_ptr<HDEditUnitRenderer> HDEditUnitRenderer::create(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                                               std::shared_ptr<FileStructureDatabase> database,
                                                               std::shared_ptr<RealtimeFileReader> reader,
                                                               RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind)
{
    // Must run while preprocessor still holds its object; the constructor call below moves it
    // away.
    SharedElementRenderers shared = makeSharedElementRenderers(*preprocessor);
    auto videoRenderer = HDD10VideoRenderer::create(HD_PICTURE_ELEMENT_GRID, MPEG_FRAME_WRAP_ELEMENT,
                                                    preprocessor->getFillerVersion());
    // Copied into a local because reading it inside the constructor call could happen after
    // preprocessor has been moved from, as the order of arguments is not fixed.
    const std::uint32_t channels = preprocessor->getNumberOfAudioChannels();
    return std::shared_ptr<HDEditUnitRenderer>(new HDEditUnitRenderer(
        std::move(preprocessor), std::move(database), std::move(reader), std::move(shared.systemItemGenerator),
        std::move(shared.ancRenderer), channels, kind, std::move(shared.audioRenderer), std::move(videoRenderer)));
}

// The base keeps the system item and ANC renderers, but not the audio renderer: that is a
// parameter of renderContentPackage, so it is held here along with the video renderer.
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

long long HDEditUnitRenderer::getSize(unsigned int editUnit) const
{
    return editUnitSize(editUnit);
}

// Supplies only the picture step; the system item, the sound elements and the final size check
// come from renderContentPackage.
long long HDEditUnitRenderer::render(unsigned int editUnit, const EditUnitExtentBufferBundle& buffers,
                                     unsigned char* out) const
{
    // The stored element is the picture the picture pointers describe: a picture key, and a length
    // that is the pointers' data size.
    return renderContentPackage(editUnit, buffers, out, *m_audioRenderer,
                                [this, editUnit](const unsigned char* source, long long sourceSize,
                                                 unsigned char* destination, long long room) {
                                    // Comes first so that a source shorter than a key, or one that
                                    // begins with some other element, throws before the video
                                    // renderer works on it.
                                    requireStoredPictureKey(source, sourceSize);
                                    // The data size is looked up by edit unit number, since it
                                    // differs from picture to picture, unlike the fixed frame size
                                    // of DV.
                                    return m_videoRenderer->renderEditUnit(
                                        source, sourceSize, destination, room,
                                        m_preprocessor->getPictureDataSize(editUnit));
                                });
}

// Refuses a database of another type, and a null pointer as well, because the cast yields null for
// both. The static cast in render depends on this check.
std::shared_ptr<BodyPartitionMetadataRenderer> BodyPartitionMetadataRenderer::create(
    std::shared_ptr<FileStructureDatabase> database)
{
    if (!std::dynamic_pointer_cast<HDFileStructureDatabase>(database))
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, "body partitions need the HD database");
    return std::shared_ptr<BodyPartitionMetadataRenderer>(new BodyPartitionMetadataRenderer(std::move(database)));
}

BodyPartitionMetadataRenderer::BodyPartitionMetadataRenderer(std::shared_ptr<FileStructureDatabase> database)
    : m_database(std::move(database))
{
}

BodyPartitionMetadataRenderer::~BodyPartitionMetadataRenderer() = default;

// The number counts body partitions from zero. It is checked before the database is asked for a
// size, and render calls this method first to get the same check.
long long BodyPartitionMetadataRenderer::getSize(unsigned int bodyPartition) const
{
    const std::size_t partitions = m_database->getNumberOfBodyPartitions();
    if (bodyPartition >= partitions)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "body partition number = " + std::to_string(bodyPartition) + "/" +
                               std::to_string(partitions));
    return m_database->getNonEssenceDataSize(bodyPartition);
}

// Writes the partition pack and, from the second body partition on, an index table segment
// directly behind it. No room is passed in, so the caller must provide getSize bytes at out for
// the same partition.
long long BodyPartitionMetadataRenderer::render(unsigned int bodyPartition, unsigned char* out,
                                                const std::vector<KLVKey>& essenceContainers,
                                                const std::vector<unsigned char>& prefaceVersion) const
{
    const long long size = getSize(bodyPartition);
    // Valid without a runtime check, because create accepts no other type of database.
    const auto& database = static_cast<const HDFileStructureDatabase&>(*m_database);
    // Packs are numbered one higher than body partitions, and index segments one lower: body
    // partition 3 takes pack 4 and segment 2.
    const std::shared_ptr<std::vector<unsigned char>> pack =
        database.getPartitionPack(bodyPartition + 1, essenceContainers, prefaceVersion);
    static const std::vector<unsigned char> noSegment;
    // Body partition 0 has no segment before it, and the test also keeps the unsigned subtraction
    // from wrapping to a huge index.
    const std::vector<unsigned char>& segment =
        bodyPartition >= 1 ? database.getIndexTableSegment(bodyPartition - 1) : noSegment;
    // The layout fixed the size; bytes that would not fill it exactly are never written.
    const unsigned long long total = pack->size() + segment.size();
    // Compared as unsigned values, so a negative size from the layout would turn into a huge
    // number and fail here too. Nothing has been written to out at this point.
    if (total != static_cast<unsigned long long>(size))
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "body partition metadata size = " + std::to_string(total) + "/" + std::to_string(size));
    // The pack goes first, and its length gives the offset of the segment; the two copies together
    // fill exactly the size checked above.
    std::memcpy(out, pack->data(), pack->size());
    if (!segment.empty())
        std::memcpy(out + pack->size(), segment.data(), segment.size());
    // Equal to the bytes written, so the caller can advance its write position by it.
    return size;
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
