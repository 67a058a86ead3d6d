// VolumeManager: the set of opened volumes.
#include <Volume/VolumeManager.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Volume/FileStructureManager.h>

namespace OSKOCORE {

VolumeManager::VolumeManager() = default;

VolumeManager::~VolumeManager() = default;

void VolumeManager::CloseVolume(std::shared_ptr<FileStructureManager> volume)
{
    std::lock_guard<std::mutex> lock(mutex());
    auto it = m_volumes.find(volume);
    assertionCheck(__FILE__, __LINE__, it != m_volumes.end(), OSKO_ERROR_GENERAL, "volume not found");
    m_volumes.erase(it);
}

std::shared_ptr<FileStructureManager> VolumeManager::CreateVolume(const std::wstring& rootPath,
                                                                  const _SystemProf_Param* params)
{
    std::lock_guard<std::mutex> lock(mutex());
    auto self = std::static_pointer_cast<VolumeManager>(shared_from_this());
    auto volume = FileStructureManager::create(self, rootPath, params);
    m_volumes.insert(volume);
    return volume;
}

} // namespace OSKOCORE
