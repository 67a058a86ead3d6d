// VolumeManager: the process-wide set of volumes opened for reading.
#pragma once

#include <memory>
#include <set>
#include <string>

#include <OSKOCOREAPI/object_map.h>
#include <RVXML/SystemProfParam.h>

namespace OSKOCORE {

class FileStructureManager;

class VolumeManager : public object {
public:
    VolumeManager();
    ~VolumeManager() override;

    // Removes the volume from the set; OSKO_ERROR_GENERAL "volume not found" when it is not there.
    virtual void CloseVolume(std::shared_ptr<FileStructureManager> volume);
    // Opens the volume at rootPath (one opening at a time in the process) and adds it to the set; a
    // failing creation propagates and adds nothing.
    virtual std::shared_ptr<FileStructureManager> CreateVolume(const std::wstring& rootPath,
                                                               const _SystemProf_Param* params);

private:
    std::set<std::shared_ptr<FileStructureManager>> m_volumes;
};

} // namespace OSKOCORE
