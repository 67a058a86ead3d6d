// Folder existence and lock checks of the clip and component operations.
#include "VolumeManager/ContentsRules.h"

#include <vector>

#include <AnnulusFileIO/RVFSVolume.h>
#include <AnnulusFileIO/USBManager.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/WriterUtil.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>

#include "../Common/CommonLog.h"

namespace {

// Reads the current attributes first so that just the read-only bit changes and the others are
// written back as they were. A path whose attributes cannot be read gives false, and nothing is
// written.
bool setReadOnly(const std::wstring& path, bool readOnly)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD changed = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
    return SetFileAttributesW(path.c_str(), changed);
}

} // namespace

// Compares the name exactly, case included, with the listed sub folders. A folder that cannot be
// listed gives the same false as a missing name.
bool isExistIDbyRVFS(const std::wstring& folder, const std::wstring& name)
{
    std::vector<std::wstring> folders;
    if (!Util::FolderList(folder).getSubFolderList(folders, L"*.*"))
        return false;
    for (const std::wstring& entry : folders)
        if (entry == name)
            return true;
    return false;
}

// The first value tells whether the attributes could be read, the second whether the read-only bit
// is set. The two strings are joined as they are, so folder must end with its separator.
std::pair<bool, bool> isLockFile(const std::wstring& folder, const std::wstring& name)
{
    const DWORD attributes = GetFileAttributesW((folder + name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {false, false};
    return {true, (attributes & FILE_ATTRIBUTE_READONLY) != 0};
}

// The caller's mode is written after the flag has been set, so a failed lock leaves it unchanged.
bool lockContents(const std::wstring& folder, const std::wstring& id, FsVersionMode kindVersion, FsVersionMode& mode)
{
    const std::wstring path = folder + id;
    if (!setReadOnly(path, true))
        return false;
    mode = kindVersion;
    KQE_LOG_DEBUG(L"lockContents(%ls) chflags ok.", path.c_str());
    return true;
}

bool unLockContents(const std::wstring& folder, const std::wstring& id)
{
    const std::wstring path = folder + id;
    if (!setReadOnly(path, false))
        return false;
    KQE_LOG_DEBUG(L"unLockContents(%ls) chflags ok.", path.c_str());
    return true;
}

KQE_RESULT freeSpaceCheck(const RvfsCtrlVolume& volume)
{
    if (!volume.isRMedia())
        return 0;
    std::string path;
    try {
        path = xercesc_x::w2c(volume.getVolumeName().c_str());
    } catch (...) {
        // A volume name that cannot be converted is answered like a full disc.
        return KQE_VM_NO_SPACE;
    }
    auto disc = std::make_shared<AnnulusFileIO::RVFSVolume>();
    disc->openVolume(path.c_str());
    const auto manager = AnnulusFileIO::USBManager::factory(disc, AnnulusFileIO::USBManager::MODE_CLIP);
    constexpr long long kMinimumUnits = 0x80000;
    // The limit is 524288 units; exactly that many left still passes, 524287 does not.
    return manager->getRemainingSize() < kMinimumUnits ? KQE_VM_NO_SPACE : 0;
}

void setFsVersion(RvfsCtrlVolume& volume, FsVersionMode mode)
{
    // These volumes keep their version, and a mode other than the two below changes nothing
    // either.
    if (volume.isRMedia() || volume.isTL_RE())
        return;
    if (mode == FS_VERSION_15)
        volume.setVolumeFsVersion15();
    else if (mode == FS_VERSION_10)
        volume.setVolumeFsVersion10();
}
