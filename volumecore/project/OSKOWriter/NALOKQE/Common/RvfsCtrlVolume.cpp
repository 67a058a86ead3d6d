// The disc volume control object and its process-wide state.
#include "NALOKQE/RvfsCtrlVolume.h"

#include "NALOKQE/DriveSettings.h"

int RvfsCtrlVolume::m_openCounter = 0;
int RvfsCtrlVolume::m_enterPrivilegedModeCounter = 0;
std::optional<bool> RvfsCtrlVolume::is_rmedia_;
bool RvfsCtrlVolume::m_isTL_RE = false;
int RvfsCtrlVolume::m_refOP = 0;
bool RvfsCtrlVolume::m_zorvMode = false;
bool RvfsCtrlVolume::m_secDeleteMode = false;
int RvfsCtrlVolume::m_drive_type = 0;
int RvfsCtrlVolume::m_fwVersion = 0;
int RvfsCtrlVolume::m_maxWriteRetryR = 0;
bool RvfsCtrlVolume::m_osko23Mode = false;
bool RvfsCtrlVolume::m_createVolume = false;
bool RvfsCtrlVolume::m_isNewAllocatedVolume = true;

RvfsCtrlVolume::RvfsCtrlVolume(const std::wstring& volumeName) : m_volumeName(volumeName) {}

RvfsCtrlVolume::~RvfsCtrlVolume()
{
    if (m_privileged) {
        m_privileged = false;
        --m_enterPrivilegedModeCounter;
    }
    if (m_handleOpen)
        closeVolumeHandle();
}

void RvfsCtrlVolume::closeVolumeHandle()
{
    m_handleOpen = false;
    if (--m_openCounter <= 0) {
        m_openCounter = 0;
        m_root.clear();
    }
}

void RvfsCtrlVolume::resetProcessState()
{
    m_openCounter = 0;
    m_enterPrivilegedModeCounter = 0;
    is_rmedia_.reset();
    m_isTL_RE = false;
    m_refOP = 0;
    m_zorvMode = false;
    m_secDeleteMode = false;
    m_drive_type = 0;
    m_fwVersion = 0;
    m_maxWriteRetryR = 0;
    m_osko23Mode = false;
    m_createVolume = false;
    m_isNewAllocatedVolume = true;
}

void RvfsCtrlVolume::reloadRefOP()
{
    GetRefOpFromPList(&m_refOP);
}

bool RvfsCtrlVolume::readZorvMode()
{
    bool mode = false;
    GeZorvModeFromPList(&mode);
    return mode;
}

bool RvfsCtrlVolume::readSECDeleteMode()
{
    bool mode = false;
    GetSECDeleteModeFromPList(&mode);
    return mode;
}
