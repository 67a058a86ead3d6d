// The volume manager of one call on a volume root path.
#pragma once

#include <cstdint>
#include <string>

#include <NALOKQE/KQEResult.h>

#include "VolumeManager/VolumeManagerStatus.h"

class IndexStreamWriter;
class DiscInfoStreamWriter;
class ClipNRTMetaStreamWriter;

class VolumeManagerImpl {
public:
    explicit VolumeManagerImpl(const std::wstring& volumePath);
    // Also clears the process-wide cache of the loaded index file.
    ~VolumeManagerImpl();
    VolumeManagerImpl(const VolumeManagerImpl&) = delete;
    VolumeManagerImpl& operator=(const VolumeManagerImpl&) = delete;

    // Nothing to do in this system: 0.
    KQE_RESULT updateDiscInfo(IndexStreamWriter* index, DiscInfoStreamWriter* discInfo, const std::wstring& oldName,
                              const std::wstring& newName, ClipNRTMetaStreamWriter* nrtMeta);

    const std::wstring& volumePath() const { return m_volumePath; }
    const std::wstring& kestoPath() const { return m_kestoPath; }
    const std::wstring& clipPath() const { return m_clipPath; }
    const std::wstring& editlistPath() const { return m_editlistPath; }
    const std::wstring& componentPath() const { return m_componentPath; }
    KQEREPAIR_STATUS repairStatus() const { return m_repairStatus; }

private:
    std::wstring m_volumePath;
    std::wstring m_kestoPath;
    std::wstring m_clipPath;
    std::wstring m_editlistPath;
    std::wstring m_componentPath;
    bool m_markDirtyPending = true;
    bool m_repairOnFailure = false;
    KQEREPAIR_STATUS m_repairStatus = 0;
    std::uint8_t m_fsFlushPolicy = 0;
};
