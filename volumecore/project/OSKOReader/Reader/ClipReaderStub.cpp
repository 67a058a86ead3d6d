// The size of a clip's synthesised file, for directory listings.
#include <Reader/ClipReader.h>

#include <OSKOCOREAPI/SDKException.h>
#include <Reader/FileStructureDatabase.h>
#include <Reader/MetadataPreprocessor.h>
#include <Volume/VolumeMetadataCache.h>

namespace OSKOCORE {

std::int64_t ClipReader::GetFileSize_static(std::shared_ptr<VolumeMetadataCache> cache,
                                            std::shared_ptr<RVXML::IndexFileManager> index,
                                            const std::wstring& volumeRoot, const std::wstring& clipId,
                                            _OSKO_DATA_ITEM_MODE dataItemMode, bool osko23Mode)
{
    // The header metadata is made from the video file's as an open makes it, so that the size
    // listed is the size an open gives; the cache keeps it until the clip's files change.
    if (cache == nullptr || index == nullptr)
        return 0;
    std::int64_t size = 0;
    std::uint64_t stamp = 0;
    if (cache->getClipFileSize(clipId, dataItemMode, size, stamp))
        return size;
    try {
        const std::shared_ptr<NS_ClipReader::MetadataPreprocessor> mp =
            NS_ClipReader::MetadataPreprocessor_impl::create(cache, index, volumeRoot, clipId, dataItemMode,
                                                             osko23Mode, true);
        size = NS_ClipReader::createFileStructureDatabase(mp)->getFileSize();
    } catch (const SDKException&) {
        return 0;
    }
    cache->setClipFileSize(clipId, dataItemMode, size, stamp);
    return size;
}

} // namespace OSKOCORE
