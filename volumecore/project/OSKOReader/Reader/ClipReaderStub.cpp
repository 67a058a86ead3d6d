// The clip reader until interleaved synthesis exists: clips are listed but cannot be opened.
#include <Reader/ClipReader.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/FileStructureDatabase.h>
#include <Reader/MetadataPreprocessor.h>
#include <Volume/VolumeMetadataCache.h>

namespace OSKOCORE {

std::shared_ptr<GenericReaderWriter> ClipReader::create(std::shared_ptr<FileStructureManager>,
                                                        std::shared_ptr<VolumeMetadataCache>,
                                                        std::shared_ptr<RVXML::IndexFileManager>,
                                                        const std::wstring&, const std::wstring& clipId,
                                                        std::uint32_t, _OSKO_DATA_ITEM_MODE, std::uint32_t,
                                                        std::uint32_t)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION,
                       L"clip \"" + clipId + L"\" cannot be read yet");
}

std::int64_t ClipReader::GetFileSize_static(std::shared_ptr<VolumeMetadataCache> cache,
                                            std::shared_ptr<RVXML::IndexFileManager> index,
                                            const std::wstring& volumeRoot, const std::wstring& clipId,
                                            _OSKO_DATA_ITEM_MODE dataItemMode)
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
            NS_ClipReader::MetadataPreprocessor_impl::create(cache, index, volumeRoot, clipId, dataItemMode, true);
        size = NS_ClipReader::createFileStructureDatabase(mp)->getFileSize();
    } catch (const SDKException&) {
        return 0;
    }
    cache->setClipFileSize(clipId, dataItemMode, size, stamp);
    return size;
}

} // namespace OSKOCORE
