/*
 * Walks an item's folder through the name changes of an update. makeTempFolder gives it a
 * temporary name, or creates it under one, and renameToCompleteNameFolder later gives it the
 * target id; the user metadata operations flush their files between the two. The steps share the
 * object's target folder name: each rename that succeeds stores the new name there, and the next
 * step builds its source path from it.
 */
#include "VolumeManager/FolderUtil.h"

#include <vector>

#include <NALOKQE/FileNameDecorator.h>
#include <NALOKQE/OBase.h>
#include <NALOKQE/WriterUtil.h>

#include "VolumeManager/VolumeManagerImpl.h"

namespace {

// The folder path without its trailing separator.
std::wstring folderUtilWithoutSlash(std::wstring path)
{
    if (!path.empty() && path.back() == L'/')
        path.pop_back();
    return path;
}

// The temporary folder name of a folder step.
std::wstring folderUtilTempName(FolderUtil::MakeType type, const std::wstring& name)
{
    switch (type) {
    case FolderUtil::MAKE_NEW:
        return FileNameDecorator::toNewTempName(name, L"");
    case FolderUtil::MAKE_DELETE:
        return FileNameDecorator::toDelTempName(name, L"");
    case FolderUtil::MAKE_UPDATE:
        return FileNameDecorator::toUpdateTempName(name);
    case FolderUtil::MAKE_NEW_USER_META:
        return FileNameDecorator::toNewTempName(name, L"1");
    // MAKE_DELETE_USER_META ends here; makeTempFolder turns back types outside its range before
    // asking for a name.
    default:
        return FileNameDecorator::toDelTempName(name, L"1");
    }
}

} // namespace

KQE_RESULT FolderUtil::makeTempFolder(MakeType type, const std::wstring& name)
{
    // The mark comes before the first folder change, so a volume that cannot be marked keeps its
    // folders as they are.
    if (const KQE_RESULT result = m_manager.markVolumeDirty(m_object->getRvfsCtrlVolume()))
        return result;
    if (type < MAKE_NEW || type > MAKE_DELETE_USER_META)
        return 0;
    const std::wstring base = m_object->getBasePath();
    // A new folder and an update are named after the target id, the others after name.
    const std::wstring source = type == MAKE_NEW || type == MAKE_UPDATE ? m_object->getTargetId() : name;
    const std::wstring tempName = folderUtilTempName(type, source);
    if (base.empty() || !isPlainName(tempName) || !isPlainName(source))
        return KQE_VM_FOLDER_STEP;
    const bool moved = type == MAKE_NEW ? Util::createFolder(base + tempName)
                                        : Util::renameFile(base + source, base + tempName);
    if (!moved)
        return KQE_VM_FOLDER_STEP;
    // Set once the folder has really changed; the refusals above leave the flag as it was.
    m_manager.m_repairOnFailure = true;
    m_object->setTargetFolderName(tempName);
    return 0;
}

bool FolderUtil::renameToCompleteNameFolder()
{
    const std::wstring targetId = m_object->getTargetId();
    if (!isPlainName(targetId))
        return false;
    if (!Util::renameFile(folderUtilWithoutSlash(m_object->getTargetFolderPath()), m_object->getBasePath() + targetId))
        return false;
    // Stored after the rename, so on failure the object still names the folder that stands.
    m_object->setTargetFolderName(targetId);
    return true;
}

bool FolderUtil::renameFolderFile(const std::wstring& folder, const std::wstring& from, const std::wstring& to)
{
    if (!isPlainName(from) || !isPlainName(to))
        return false;
    const std::wstring source = m_object->getTargetFolderPath();
    std::vector<std::wstring> files;
    if (!Util::FolderList(source).getFileList(files, from + L"*.*"))
        return false;
    for (const std::wstring& file : files) {
        // The new name keeps the tail after from by length: with from "A1" and to "B2",
        // "A1M01.XML" becomes "B2M01.XML". A listed name with another beginning would be cut
        // wrongly, so it is passed over.
        if (file.compare(0, from.size(), from) != 0)
            continue;
        if (!Util::renameFile(source + file, source + to + file.substr(from.size())))
            return false;
    }
    // The folder goes last, as the file renames above still use its old path.
    if (!Util::renameFile(folderUtilWithoutSlash(source), folder + to))
        return false;
    m_object->setTargetFolderName(to);
    return true;
}

bool FolderUtil::deleteFolderFile()
{
    return Util::deleteItemFolder(folderUtilWithoutSlash(m_object->getTargetFolderPath()));
}
