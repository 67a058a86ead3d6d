// The virtual file reader: reads one cached or generated metadata file of a volume.
#include <Reader/VirtualFileReader.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Volume/VolumeMetadataCache.h>

namespace OSKOCORE {

std::shared_ptr<VirtualFileReader> VirtualFileReader::create(std::shared_ptr<FileStructureManager> parent,
                                                             std::shared_ptr<FSM::NRTFileCache> cache,
                                                             const std::wstring& path, _OSKO_NAMING_MODE namingMode)
{
    assertionCheck(__FILE__, __LINE__, cache != nullptr, OSKO_ERROR_INTERNAL, "no cache specified");
    return std::make_shared<VirtualFileReader>(parent, cache, path, namingMode);
}

VirtualFileReader::VirtualFileReader(std::weak_ptr<FileStructureManager> parent, std::weak_ptr<FSM::NRTFileCache> cache,
                                     const std::wstring& path, _OSKO_NAMING_MODE namingMode)
    : GenericReaderWriter(std::move(parent)), m_path(path), m_namingMode(namingMode), m_cache(std::move(cache))
{
}

VirtualFileReader::~VirtualFileReader() = default;

std::int64_t VirtualFileReader::GetFileSize() { throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("GetFileSize")); }
void VirtualFileReader::Read(void*, std::uint32_t, std::uint32_t*) { throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("Read")); }
void VirtualFileReader::Seek(std::int64_t, std::int64_t*, OSKO_Whence) { throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("Seek")); }
const std::wstring& VirtualFileReader::getPath() const { return m_path; }
_OSKO_NAMING_MODE VirtualFileReader::getNamingMode() const { return m_namingMode; }

} // namespace OSKOCORE
