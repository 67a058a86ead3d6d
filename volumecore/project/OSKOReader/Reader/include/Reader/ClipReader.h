// ClipReader: the reader of a clip's interleaved MXF file, synthesised from its recorded essence.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <OSKOCOREAPI/GenericReaderWriter.h>
#include <Volume/VolumeModes.h>

namespace OSKOCORE {

class VolumeMetadataCache;
namespace RVXML {
class IndexFileManager;
}

class ClipReader {
public:
    // With flag 0x40000 only frameCount frames from firstFrame on, else the whole clip. The modes are
    // the volume's: its data item mode and its compatibility mode.
    static std::shared_ptr<GenericReaderWriter> create(std::shared_ptr<FileStructureManager> volume,
                                                       std::shared_ptr<VolumeMetadataCache> cache,
                                                       std::shared_ptr<RVXML::IndexFileManager> index,
                                                       const std::wstring& rootPath, const std::wstring& clipId,
                                                       std::uint32_t flags, _OSKO_DATA_ITEM_MODE dataItemMode,
                                                       bool osko23Mode, std::uint32_t firstFrame,
                                                       std::uint32_t frameCount);
    // The size of the file create would synthesise, kept in the cache until the clip's files or the
    // index are re-read; 0 when it cannot be worked out (and then not kept).
    static std::int64_t GetFileSize_static(std::shared_ptr<VolumeMetadataCache> cache,
                                           std::shared_ptr<RVXML::IndexFileManager> index,
                                           const std::wstring& volumeRoot, const std::wstring& clipId,
                                           _OSKO_DATA_ITEM_MODE dataItemMode, bool osko23Mode);
};

} // namespace OSKOCORE
