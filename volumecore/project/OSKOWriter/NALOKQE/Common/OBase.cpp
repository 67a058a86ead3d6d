// The write target base.
#include "NALOKQE/OBase.h"

#include <AnnulusFileIO/RVFSVolume.h>
#include <AnnulusFileIO/USBManager.h>
#include <NRTFileIO/USBManager.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/VolumeConfinement.h>
#include <OSKOCOREAPI/xstring.h>

#include "CommonLog.h"
#include "NALOKQE/WriterUtil.h"

// Holds what the write targets of one volume share: the volume's root and KESTO path, the status,
// the target id and folder, and the calls passed on to the control volume. The constructor settles
// the status from the naming mode and the folder check, and the derived constructors go on only
// while it is 0. They then choose the base path and target id and store a status of their own.
// checkRvfsFreeSpaceAndReserve asks for the file entries first and measures the space second, so a
// refused reservation ends the call before any measuring.
OBase::OBase(const std::wstring& volumePath, const std::wstring& /*name*/, _OSKO_NAMING_MODE namingMode,
             WriteMode writeMode, FILE_TYPE fileType, InstanceType /*instanceType*/)
    : m_rvfsCtrlVolume(volumePath),
      m_status(namingMode == 1 || namingMode == 2 ? 0 : KQE_OBASE_NAMING_MODE),
      m_namingMode(namingMode),
      m_kestoRootPath(OSKOCORE::resolvedVolumeRoot(volumePath)), // whatever path names the volume
      m_writeMode(writeMode),
      m_fileType(fileType)
{
    // The KESTO folder of the volume, ending in a separator, to which the base folders and the
    // management files' names are appended.
    if (!m_kestoRootPath.empty())
        m_kestoPath = OSKOCORE::PATH::RLAKestoPath(m_kestoRootPath) + L"/";
    // Nothing is written through a folder that leads out of the volume.
    if (m_status == 0 && !m_kestoPath.empty() && !Util::kestoFoldersAreReal(m_kestoPath))
        m_status = KQE_OBASE_FOLDERS_NOT_REAL;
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
    // The name is joined straight on, so the base path must already end in a separator: "K/EDTR/"
    // and "X" give "K/EDTR/X/". An empty name yields the base path itself.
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
    // The limits are in bytes: 16 MiB for an existing target and 32 MiB for a new one if isTL_RE
    // holds, otherwise 7 MiB and 21 MiB.
    const bool existing = m_writeMode == 1 || m_writeMode == 2;
    long long size = 0;
    if (m_rvfsCtrlVolume.isTL_RE())
        size = existing ? 0x1000000 : 0x2000000;
    else
        size = existing ? 0x700000 : 0x1500000;
    KQE_LOG_DEBUG(L"getMinimumFreeSpaceSize() result=%lld", size);
    return size;
}

bool OBase::openVolumeHandle()
{
    return m_rvfsCtrlVolume.openVolumeHandle();
}

KQE_RESULT OBase::enterPrivilegedMode()
{
    return m_rvfsCtrlVolume.enterPrivilegedMode(true);
}

void OBase::exitPrivilegedMode()
{
    m_rvfsCtrlVolume.exitPrivilegedMode();
}

void OBase::closeVolumeHandle()
{
    m_rvfsCtrlVolume.closeVolumeHandle();
}

bool OBase::fileSystemNameCheck()
{
    switch (m_rvfsCtrlVolume.fileSystemNameCheck()) {
    // Both failures also overwrite m_status, while a pass leaves it alone, so a failure stored
    // earlier survives a later pass.
    case 1:
        m_status = KQE_OBASE_FS_OTHER;
        return false;
    case 2:
        m_status = KQE_OBASE_FS_TYPE_UNREADABLE;
        return false;
    default:
        return true;
    }
}

KQE_RESULT OBase::checkFreeSpaceSize()
{
    if (!m_rvfsCtrlVolume.isRMedia()) {
        ::USBManager usb;
        usb.setVolumePath(m_kestoRootPath);
        const std::pair<bool, std::int64_t> remaining = usb.getRemainingBytes();
        if (!remaining.first)
            return KQE_OBASE_FREE_SPACE_UNKNOWN;
        return remaining.second < getMinimumFreeSpaceSize() ? KQE_OBASE_FREE_SPACE_SHORT : 0;
    }
    std::string path;
    try {
        path = xercesc_x::w2c(m_kestoRootPath.c_str());
    } catch (...) {
        return KQE_OBASE_FREE_SPACE_UNKNOWN;
    }
    auto volume = std::make_shared<AnnulusFileIO::RVFSVolume>();
    volume->setVolumePath(path.c_str());
    const std::shared_ptr<AnnulusFileIO::USBManager> manager =
        AnnulusFileIO::USBManager::factory(volume, AnnulusFileIO::USBManager::MODE_CLIP);
    constexpr long long kOneGiBLess1 = 0x3FFFFFFF;
    // The division gives 524287, so the test passes from 524288 up, which at 2048 bytes apiece is
    // exactly 1 GiB.
    return manager->getRemainingSize() > kOneGiBLess1 / 2048 ? 0 : KQE_OBASE_FREE_SPACE_SHORT;
}

KQE_RESULT OBase::reserveFileCreation()
{
    const std::uint64_t info = getReserveFileCreationInfo();
    if (info == 0)
        return 0;
    // The low 32 bits count files and the high 32 bits count folders, so 0x100000002 asks for two
    // files and one folder.
    const int files = static_cast<int>(info & 0xFFFFFFFFu);
    const int folders = static_cast<int>(info >> 32);
    // The request names the volume root, which only an open handle knows; a handle opened here
    // closes with the target.
    if (m_rvfsCtrlVolume.getRoot().empty() && !m_rvfsCtrlVolume.openVolumeHandle())
        return KQE_OBASE_RESERVE_REFUSED;
    return m_rvfsCtrlVolume.reserveFileCreartion(files, folders) ? 0 : KQE_OBASE_RESERVE_REFUSED;
}

KQE_RESULT OBase::checkRvfsFreeSpaceAndReserve()
{
    // No volume, nothing to reserve or to measure.
    if (m_kestoRootPath.empty())
        return 0;
    if (const KQE_RESULT result = reserveFileCreation())
        return result;
    return checkFreeSpaceSize();
}
