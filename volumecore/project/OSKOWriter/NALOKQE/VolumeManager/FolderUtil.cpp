#include "VolumeManager/FolderUtil.h"

#include "VolumeManager/VolumeManagerImpl.h"

KQE_RESULT FolderUtil::makeTempFolder(MakeType, const std::wstring&) { return KQE_VM_FOLDER_STEP; }
bool FolderUtil::renameToCompleteNameFolder() { return false; }
bool FolderUtil::renameFolderFile(const std::wstring&, const std::wstring&, const std::wstring&) { return false; }
bool FolderUtil::deleteFolderFile() { return false; }
