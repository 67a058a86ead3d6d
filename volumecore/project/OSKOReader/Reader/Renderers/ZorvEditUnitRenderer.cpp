// ZorvEditUnitRenderer: content packages of Zorv intra clips; ZorvHeaderCache and ZorvFooterCache:
// the header and footer regions of their files.
#include <Reader/ZorvEditUnitRenderer.h>

#include <algorithm>
#include <utility>

#include <klvmxf/labels/MXFMPEGKeys.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/PictureRewrapper.h>
#include <Reader/ZorvFileStructureDatabase.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// Both caches need partition packs, extents and other parts that they ask of the Zorv database, so
// the general pointer is narrowed once here. A null pointer fails the cast just as a database of
// another type does, and both end in the exception.
std::shared_ptr<ZorvFileStructureDatabase> zorvDatabaseOf(const std::shared_ptr<FileStructureDatabase>& database)
{
    auto zorv = std::dynamic_pointer_cast<ZorvFileStructureDatabase>(database);
    if (!zorv)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, "Zorv caches need the Zorv database");
    return zorv;
}

} // namespace

std::shared_ptr<ZorvEditUnitRenderer> ZorvEditUnitRenderer::create(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                                                   std::shared_ptr<FileStructureDatabase> database,
                                                                   std::shared_ptr<RealtimeFileReader> reader,
                                                                   RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind)
{
    SharedElementRenderers shared = makeSharedElementRenderers(*preprocessor);
    // The size of the slot P is used twice: as the grid given to the video renderer, and as the
    // cap on the room in render().
    const long long pictureSize = database->getPictureSize();
    // The clip's picture data size bounds every stored element's length.
    auto videoRenderer = HDD10VideoRenderer::create(pictureSize, MPEG_FRAME_WRAP_ELEMENT,
                                                    preprocessor->getFillerVersion(),
                                                    preprocessor->getPictureDataSize(0));
    // Read before the return statement, which moves the preprocessor away. The order in which
    // arguments are evaluated is not fixed, so a call through the pointer among them could find it
    // already empty.
    const std::uint32_t channels = preprocessor->getNumberOfAudioChannels();
    return std::shared_ptr<ZorvEditUnitRenderer>(new ZorvEditUnitRenderer(
        std::move(preprocessor), std::move(database), std::move(reader), std::move(shared.systemItemGenerator),
        std::move(shared.ancRenderer), channels, kind, std::move(shared.audioRenderer), std::move(videoRenderer),
        pictureSize));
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

long long ZorvEditUnitRenderer::getSize(unsigned int editUnit) const
{
    return editUnitSize(editUnit);
}

// The picture step is supplied as a callable, and renderContentPackage() decides where in the
// package it runs and how much room it gets.
long long ZorvEditUnitRenderer::render(unsigned int editUnit, const EditUnitExtentBufferBundle& buffers,
                                       unsigned char* out) const
{
    // The picture data is the stored element's value, a picture of the clip's fixed size under a
    // picture key; the element with its fill takes the slot P.
    return renderContentPackage(editUnit, buffers, out, *m_audioRenderer,
                                [this](const unsigned char* source, long long sourceSize, unsigned char* destination,
                                       long long room) {
                                    // The key has to be checked first, because the video renderer
                                    // does not look at it: it reads the length and the value and
                                    // writes them under its own key. Without this step another
                                    // kind of element of the same length would come out labelled
                                    // as a picture.
                                    requireStoredPictureKey(source, sourceSize);
                                    // The element may not grow past its slot even if more of the
                                    // output is free, and a smaller remaining room lowers the
                                    // limit further. The video renderer throws when the element
                                    // with its fill is larger than the room passed here.
                                    return m_videoRenderer->renderEditUnit(source, sourceSize, destination,
                                                                           std::min(room, m_pictureSize));
                                });
}

std::shared_ptr<ZorvHeaderCache> ZorvHeaderCache::create(std::shared_ptr<FileStructureDatabase> database,
                                                         const std::vector<KLVKey>& essenceContainers,
                                                         const std::vector<unsigned char>& version)
{
    const std::shared_ptr<ZorvFileStructureDatabase> zorv = zorvDatabaseOf(database);
    // The extent and the bytes come from separate calls to the database, and finish() checks that
    // the two agree in length.
    std::shared_ptr<ZorvHeaderCache> cache(new ZorvHeaderCache(zorv->getHeaderExtent()));
    // The order is the order of the bytes in the file: partition pack, header metadata, index
    // table segment. It has to be kept by hand, since finish() compares sizes only and would
    // accept the same pieces in another order.
    cache->append(*zorv->getPartitionPack(0, essenceContainers, version));
    cache->append(zorv->getHeaderMetadata());
    cache->append(zorv->getIndexTableSegment(0));
    // A mismatch throws before the return, so a cache that is filled only in part does not reach
    // the caller.
    cache->finish();
    return cache;
}

ZorvHeaderCache::~ZorvHeaderCache() = default;

std::shared_ptr<ZorvFooterCache> ZorvFooterCache::create(std::shared_ptr<FileStructureDatabase> database,
                                                         const std::vector<KLVKey>& essenceContainers,
                                                         const std::vector<unsigned char>& version)
{
    const std::shared_ptr<ZorvFileStructureDatabase> zorv = zorvDatabaseOf(database);
    std::shared_ptr<ZorvFooterCache> cache(new ZorvFooterCache(zorv->getFooterExtent()));
    // Partitions count from 0, so in a file with 3 of them the footer is number 2. At least one
    // partition must exist for the subtraction to give a usable index.
    const auto lastPartition = static_cast<unsigned int>(zorv->getNumberOfPartitions() - 1);
    cache->append(*zorv->getPartitionPack(lastPartition, essenceContainers, version));
    // The random index pack goes last because MXF places it at the very end of the file. Unlike
    // the header, no index table segment is appended here.
    cache->append(zorv->getRandomIndexPack());
    cache->finish();
    return cache;
}

ZorvFooterCache::~ZorvFooterCache() = default;

} // namespace NS_ClipReader
} // namespace OSKOCORE
