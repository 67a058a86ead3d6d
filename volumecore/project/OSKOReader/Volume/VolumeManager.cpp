// VolumeManager: the set of opened volumes.
#include <Volume/VolumeManager.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Volume/FileStructureManager.h>
#include <platform/forkguard.h>

namespace OSKOCORE {

namespace {

// One opening at a time in the process: held across the reading of a volume, so a fork does not
// take it; a forked child starts with it free.
platform::ChildFreedMutex& creationMutex()
{
    static platform::ChildFreedMutex* const mutex = new platform::ChildFreedMutex(platform::ForkRank::ReaderVolumeCreation);
    return *mutex;
}

// The managers' sets of volumes: a few set operations at a time, which a fork waits for, so that a
// forked child finds every set whole.
platform::ForkKeptMutex& volumeSetsMutex()
{
    static platform::ForkKeptMutex* const mutex = new platform::ForkKeptMutex(platform::ForkRank::ProcessTables);
    return *mutex;
}

} // namespace

VolumeManager::VolumeManager() = default;

VolumeManager::~VolumeManager() = default;

void VolumeManager::CloseVolume(std::shared_ptr<FileStructureManager> volume)
{
    // The set's reference ends after the lock (the volume may end with it).
    std::shared_ptr<FileStructureManager> closed;
    const std::lock_guard<platform::ForkKeptMutex> lock(volumeSetsMutex());
    auto it = m_volumes.find(volume);
    assertionCheck(__FILE__, __LINE__, it != m_volumes.end(), OSKO_ERROR_GENERAL, "volume not found");
    closed = *it;
    m_volumes.erase(it);
}

std::shared_ptr<FileStructureManager> VolumeManager::CreateVolume(const std::wstring& rootPath,
                                                                  const _SystemProf_Param* params)
{
    const std::lock_guard<platform::ChildFreedMutex> creation(creationMutex());
    auto self = std::static_pointer_cast<VolumeManager>(shared_from_this());
    auto volume = FileStructureManager::create(self, rootPath, params);
    const std::lock_guard<platform::ForkKeptMutex> lock(volumeSetsMutex());
    m_volumes.insert(volume);
    return volume;
}

} // namespace OSKOCORE
