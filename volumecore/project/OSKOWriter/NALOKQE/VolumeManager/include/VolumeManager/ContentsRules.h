// What the clip and component operations check before they change a volume: which renames the
// naming mode and the id types allow, whether an item's folder exists and whether it is locked.
#pragma once

#include <string>
#include <utility>

#include <OSKOWriter/ClipParam.h>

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
