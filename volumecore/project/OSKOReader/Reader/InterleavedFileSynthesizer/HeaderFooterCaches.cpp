// The header and footer caches of HD and SD (D-10, DV) files.
#include <Reader/InterleavedFileSynthesizer.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/HDFileStructureDatabase.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// A null pointer and a database of another type both make the cast null, so one check covers both
// cases. The reference returned points into the caller's shared object and is valid only while
// that shared_ptr is held.
const HDFileStructureDatabase& hdCacheDatabase(const std::shared_ptr<FileStructureDatabase>& database)
{
    const auto* hd = dynamic_cast<const HDFileStructureDatabase*>(database.get());
    assertionCheck(__FILE__, __LINE__, hd != nullptr, OSKO_ERROR_INTERNAL, "HD file structure database expected");
    return *hd;
}

} // namespace

HDHeaderCache::~HDHeaderCache() = default;
HDFooterCache::~HDFooterCache() = default;
SDHeaderCache::~SDHeaderCache() = default;
SDFooterCache::~SDFooterCache() = default;

std::shared_ptr<HDHeaderCache> HDHeaderCache::create(std::shared_ptr<FileStructureDatabase> database,
                                                     const std::vector<KLVKey>& essenceContainers,
                                                     const std::vector<unsigned char>& prefaceVersion)
{
    // The cast is checked before the cache is built, so a wrong database fails here and not
    // halfway through the appends.
    const HDFileStructureDatabase& hd = hdCacheDatabase(database);
    std::shared_ptr<HDHeaderCache> cache(new HDHeaderCache(hd.getHeaderExtent()));
    // Partition 0 is the header partition. Its pack goes in before the header metadata, because
    // the append order is the byte order of the cached region.
    cache->append(*hd.getPartitionPack(0, essenceContainers, prefaceVersion));
    cache->append(hd.getHeaderMetadata());
    cache->finish();
    return cache;
}

std::shared_ptr<HDFooterCache> HDFooterCache::create(std::shared_ptr<FileStructureDatabase> database,
                                                     const std::vector<KLVKey>& essenceContainers,
                                                     const std::vector<unsigned char>& prefaceVersion,
                                                     bool allIndexSegments)
{
    const HDFileStructureDatabase& hd = hdCacheDatabase(database);
    std::shared_ptr<HDFooterCache> cache(new HDFooterCache(hd.getFooterExtent()));
    const auto partitions = static_cast<unsigned int>(hd.getNumberOfPartitions());
    const auto bodyPartitions = static_cast<unsigned int>(hd.getNumberOfBodyPartitions());
    // Both counts are unsigned, so this check keeps partitions - 1 and bodyPartitions - 1 below
    // from wrapping round to a huge index.
    assertionCheck(__FILE__, __LINE__, partitions >= 2 && bodyPartitions >= 1, OSKO_ERROR_INTERNAL,
                   "no body partition");
    cache->append(*hd.getPartitionPack(partitions - 1, essenceContainers, prefaceVersion));
    // With three body partitions, allIndexSegments appends segments 0, 1 and 2; without it the
    // loop starts at 2 and appends that one alone. The random index pack follows in both cases.
    for (unsigned int b = allIndexSegments ? 0 : bodyPartitions - 1; b < bodyPartitions; ++b)
        cache->append(hd.getIndexTableSegment(b));
    cache->append(hd.getRandomIndexPack());
    cache->finish();
    return cache;
}

std::shared_ptr<SDHeaderCache> SDHeaderCache::create(std::shared_ptr<FileStructureDatabase> database,
                                                     const std::vector<KLVKey>& essenceContainers)
{
    std::shared_ptr<SDHeaderCache> cache(new SDHeaderCache(database->getHeaderExtent()));
    cache->append(*database->getPartitionPack(0, essenceContainers));
    cache->append(database->getHeaderMetadata());
    // SD files carry their index table segment here, behind the header metadata, whereas the HD
    // footer cache holds the HD segments.
    cache->append(database->getIndexTableSegment(0));
    cache->finish();
    return cache;
}

std::shared_ptr<SDFooterCache> SDFooterCache::create(std::shared_ptr<FileStructureDatabase> database,
                                                     const std::vector<KLVKey>& essenceContainers)
{
    std::shared_ptr<SDFooterCache> cache(new SDFooterCache(database->getFooterExtent()));
    const auto partitions = static_cast<unsigned int>(database->getNumberOfPartitions());
    // Keeps partitions - 1 from wrapping. The footer pack is that of the last partition, and
    // unlike the HD footer nothing follows it.
    assertionCheck(__FILE__, __LINE__, partitions >= 1, OSKO_ERROR_INTERNAL, "no partition");
    cache->append(*database->getPartitionPack(partitions - 1, essenceContainers));
    cache->finish();
    return cache;
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
