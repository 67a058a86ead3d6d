// Folder steps of a volume update: the item's folder under its temporary name before the metadata
// files are written, and under its final name (or gone) afterwards.
#pragma once

#include <memory>
#include <string>

#include <NALOKQE/KQEResult.h>

#include "VolumeManager/VolumeManagerResult.h"

class OBase;
class VolumeManagerImpl;

constexpr KQE_RESULT KQE_VM_FOLDER_STEP = VolumeManagerResult::FOLDER_STEP;

class FolderUtil {
public:
    // 0 create the new-temporary folder of the target id; 1 move folder name to "$" + name; 2 move
    // the target id's folder to "$~" + id; 3 move folder name to "~1" + name; 4 to "$1" + name. Any
    // other value does no folder step.
    enum MakeType { MAKE_NEW = 0, MAKE_DELETE = 1, MAKE_UPDATE = 2, MAKE_NEW_USER_META = 3, MAKE_DELETE_USER_META = 4 };

    FolderUtil(VolumeManagerImpl& manager, std::shared_ptr<OBase> object) : m_manager(manager), m_object(std::move(object))
    {
    }

    // Marks the volume dirty, does the folder step and names the object's folder after the
    // temporary name; 0x87000009 when the step fails.
    KQE_RESULT makeTempFolder(MakeType type, const std::wstring& name);
    // Moves the temporary folder to the target id.
    bool renameToCompleteNameFolder();
    // Renames the files of the temporary folder that begin with from to begin with to, then moves
    // the folder to folder + to.
    bool renameFolderFile(const std::wstring& folder, const std::wstring& from, const std::wstring& to);
    // Deletes the temporary folder with its contents.
    bool deleteFolderFile();

    // One name inside a folder: not empty, no separator, no NUL, not "." or "..".
    static bool isPlainName(const std::wstring& name)
    {
        return !name.empty() && name != L"." && name != L".." &&
               name.find_first_of(std::wstring(L"/\0", 2)) == std::wstring::npos;
    }

private:
    VolumeManagerImpl& m_manager;
    std::shared_ptr<OBase> m_object;
    std::wstring m_tempName;
};
