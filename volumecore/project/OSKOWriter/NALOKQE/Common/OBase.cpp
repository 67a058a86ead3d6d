// The write target base.
#include "NALOKQE/OBase.h"

#include <OSKOCOREAPI/PATH.h>

#include "CommonLog.h"

OBase::OBase(const std::wstring& volumePath, const std::wstring& /*name*/, _OSKO_NAMING_MODE namingMode,
             WriteMode writeMode, FILE_TYPE fileType, InstanceType /*instanceType*/)
    : m_rvfsCtrlVolume(volumePath),
      m_status(namingMode == 1 || namingMode == 2 ? 0 : KQE_OBASE_NAMING_MODE),
      m_namingMode(namingMode),
      m_kestoRootPath(volumePath),
      m_writeMode(writeMode),
      m_fileType(fileType)
{
    // The KESTO folder of the volume, ending in a separator, to which the base folders and the
    // management files' names are appended.
    if (!volumePath.empty())
        m_kestoPath = OSKOCORE::PATH::RLAKestoPath(volumePath) + L"/";
}

OBase::~OBase() = default;

std::uint64_t OBase::getReserveFileCreationInfo() const
{
    return 0;
}

std::wstring OBase::getBasePath() const
{
    return m_basePath;
}

std::wstring OBase::getTargetId() const
{
    return m_targetId;
}

std::wstring OBase::getTargetFolderPath() const
{
    if (m_targetFolderName.empty())
        return m_basePath;
    return m_basePath + m_targetFolderName + L"/";
}

void OBase::setTargetFolderName(const std::wstring& name)
{
    m_targetFolderName = name;
}

long long OBase::getMinimumFreeSpaceSize() const
{
    const bool existing = m_writeMode == 1 || m_writeMode == 2;
    long long size = 0;
    if (RvfsCtrlVolume::isTL_RE())
        size = existing ? 0x1000000 : 0x2000000;
    else
        size = existing ? 0x700000 : 0x1500000;
    KQE_LOG_DEBUG(L"getMinimumFreeSpaceSize() result=%lld", size);
    return size;
}
