// What the clip and component operations check before they change a volume: which renames the
// naming mode and the id types allow, whether an item's folder exists and whether it is locked.
#pragma once

#include <string>
#include <utility>

#include <NALOKQE/KQEResult.h>
#include <OSKOWriter/ClipParam.h>

class RvfsCtrlVolume;

// T is the kind's content table (ClipTableInfo or ComponentTableInfo).
template <typename T>
class PermissionCheck {
public:
    // Naming mode 1 refuses every rename; otherwise any name may become an id of 1 to 4999 or an
    // alias name, and nothing may become an id of the range kept for items with alias names.
    static bool isRenameOK(_OSKO_NAMING_MODE mode, const std::wstring& from, const std::wstring& to)
    {
        if (mode == 1)
            return false;
        const int oldType = T::getContentsIdType(from);
        const int newType = T::getContentsIdType(to);
        if (oldType < 0 || oldType > 2)
            return false;
        return newType == 1 || newType == 2;
    }
};

// Whether the folder holds a sub-folder named exactly name; false when it cannot be listed.
bool isExistIDbyRVFS(const std::wstring& folder, const std::wstring& name);
// (readable, locked) of folder + name: locked is the read-only attribute.
std::pair<bool, bool> isLockFile(const std::wstring& folder, const std::wstring& name);

// File-system version to set after an operation: 0 version 1.0, 1 version 1.5, 2 unchanged.
enum FsVersionMode { FS_VERSION_10 = 0, FS_VERSION_15 = 1, FS_VERSION_UNCHANGED = 2 };

constexpr KQE_RESULT KQE_VM_NO_SPACE = 0x8700002b;

// Sets (lock) or clears (unlock) the read-only attribute of folder + id; false when the attributes
// cannot be read or changed. A lock sets mode to the kind's version (clips 1, components 2).
bool lockContents(const std::wstring& folder, const std::wstring& id, FsVersionMode kindVersion, FsVersionMode& mode);
bool unLockContents(const std::wstring& folder, const std::wstring& id);
// On write-once media: 0x8700002b when the free-space manager reports fewer than 0x80000 units.
KQE_RESULT freeSpaceCheck(const RvfsCtrlVolume& volume);
// Nothing on write-once or TL_RE media; otherwise version 1.5 for mode 1, 1.0 for mode 0.
void setFsVersion(RvfsCtrlVolume& volume, FsVersionMode mode);
