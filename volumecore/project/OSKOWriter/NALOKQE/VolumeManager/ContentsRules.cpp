// Folder existence and lock checks of the clip and component operations.
#include "VolumeManager/ContentsRules.h"

#include <vector>

#include <NALOKQE/WriterUtil.h>
#include <OSKOCOREAPI/Win32Shims.h>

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

std::pair<bool, bool> isLockFile(const std::wstring& folder, const std::wstring& name)
{
    const DWORD attributes = GetFileAttributesW((folder + name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {false, false};
    return {true, (attributes & FILE_ATTRIBUTE_READONLY) != 0};
}
