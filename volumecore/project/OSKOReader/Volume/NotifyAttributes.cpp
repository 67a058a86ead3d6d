// FileStructureManager::NotifySetFileAttribute, NotifySetVolumeLabel and NotifyCreateDirectory:
// the changes that add no material.
#include <Volume/FileStructureManager.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/SDKException.h>
#include <RVXML/IndexFileManager.h>
#include <VFS/VFSNode.h>
#include <VFS/VFSPath.h>
#include <Volume/VolumeMetadataCache.h>

#include "NotifyShared.h"

namespace OSKOCORE {

namespace {

// The material file node named name in directory, with the directory held: its canonical id must
// exist (else idText and the quoted path), and so must the node (else "no VFS node for ").
std::shared_ptr<VFS::VFSNode> attributeTarget(const std::shared_ptr<VFS::VFSNode>& directory, const std::wstring& name,
                                              _OSKO_NAMING_MODE mode, const std::wstring& path, const wchar_t* idText,
                                              std::wstring& id)
{
    // The id is handed back through the reference before the node is looked up, so the caller can
    // build the names of sibling files from it, as the clip case does with id + M01.XML.
    id = NOTIFY::requireID(directory, name, mode, idText, path);
    auto node = NOTIFY::findNodeInDirectory(directory, name, mode);
    if (!node)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, L"no VFS node for " + NOTIFY::quoted(path));
    return node;
}

} // namespace

// An attribute change adds and removes nothing, so the index, the alias list and the material
// cache stay as they are and only the find data of existing nodes is touched. Clips and components
// are the kinds handled; a failed change marks the material corrupt instead.
void FileStructureManager::NotifySetFileAttribute(long result, const std::wstring& path)
{
    NOTIFY::runNotification(m_lock, m_root, result, {&path}, path, [&] {
        const std::wstring name = PATH::removePath(path);
        const VFS::VFSFileType kind = VFS::classifyFileType(path);
        if (kind == VFS::VFS_FILE_TYPE_CLIP) {
            if (result != OSKO_ERROR_NONE) {
                // Called before Clip is locked here, because corruptClip takes that lock itself
                // and releases it before it goes on to Sub and Edit.
                NOTIFY::corruptClip(name, m_namingMode, m_index, m_clipDir, m_editDir, m_subDir);
                return;
            }
            const auto held = NOTIFY::lockDirectory(m_clipDir);
            std::wstring id;
            // The clip file's find data is only dropped, to be composed again when next needed,
            // while the metadata nodes below are updated at once.
            attributeTarget(m_clipDir, name, m_namingMode, path, L"unable to get Clip ID for ", id)->clearFindData();
            // The siblings are found by canonical name whatever naming mode the path came in: for
            // a clip with id X these are XM01.XML and XM02.KLV. Either may be absent and is then
            // skipped.
            for (const wchar_t* suffix : {L"M01.XML", L"M02.KLV"}) {
                const auto meta = NOTIFY::findNodeInDirectory(m_clipDir, id + suffix, OSKO_NAMING_MODE_CANONICAL);
                if (meta)
                    meta->updateFindData();
            }
            return;
        }
        // Without a Component folder no component can be named.
        if (kind == VFS::VFS_FILE_TYPE_COMPONENT && m_componentDir) {
            if (result != OSKO_ERROR_NONE) {
                NOTIFY::corruptComponent(name, m_namingMode, m_index, m_componentDir, m_editDir);
                return;
            }
            const auto held = NOTIFY::lockDirectory(m_componentDir);
            std::wstring id;
            const auto node =
                attributeTarget(m_componentDir, name, m_namingMode, path, L"unable to get Component ID for ", id);
            node->clearFindData();
            node->updateFindData();
            return;
        }
        // A component also ends here when m_componentDir is null, since the condition above fails
        // as a whole.
        NOTIFY::throwUnexpectedFilename(__FILE__, __LINE__, path, result);
    });
}

void FileStructureManager::NotifySetVolumeLabel(long result, const std::wstring&)
{
    // The label comes from DISCMETA.XML; the argument is not read.
    const std::wstring discMetaPath = L"/DISCMETA.XML";
    NOTIFY::runNotification(m_lock, m_root, result, {}, discMetaPath, [&] {
        if (result == OSKO_ERROR_NONE) {
            // The disc metadata is refreshed first because updateMediaPro takes m_discMeta as an
            // input.
            NOTIFY::updateDiscmeta(m_vmc, m_discMeta, m_root);
            NOTIFY::updateMediaPro(m_vmc, m_index, m_discMeta, m_aliasList, m_namingMode,
                                   m_mediaProfileBuffer->getVector(), m_mediaProfile, m_root, m_softwareVersion,
                                   m_modelName, m_osko23Mode);
            return;
        }
        // The checked expression does the marking itself: corruptNodeInDirectory marks the node
        // and returns whether it found one, so the call must stay even if the check is reworded.
        assertionCheck(__FILE__, __LINE__,
                       NOTIFY::corruptNodeInDirectory(m_root, L"DISCMETA.XML", OSKO_NAMING_MODE_CANONICAL),
                       OSKO_ERROR_INTERNAL, "no VFS node for DISCMETA.XML (result status != OSKO_ERROR_NONE)");
    });
}

void FileStructureManager::NotifyCreateDirectory(long result, const std::wstring& path)
{
    NOTIFY::runNotification(m_lock, m_root, result, {}, path, [&] {
        // One directory name is accepted, the one RLACmptrPath gives for an empty name.
        if (path != PATH::RLACmptrPath(L""))
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER,
                               L"unexpected directoryname " + NOTIFY::quoted(path) + NOTIFY::resultSuffix(1));
        // The disc is asked before the node is inserted, so the view gains no Component folder
        // that the disc lacks.
        const std::wstring realPath = PATH::RLAFullPath(m_rootPath, path);
        if (!PATH::RLAFileExists(realPath))
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER,
                               L"not exists " + NOTIFY::quoted(realPath));
        // Setting m_componentDir switches component handling on: the other notifications refuse
        // component files while it is null.
        m_componentDir =
            m_root->insert(L"Component", PATH::RLACmptrPath(L""), VFS::VFS_FILE_TYPE_COMPONENT_DIRECTORY);
        registerComponentToVFS();
    });
}

} // namespace OSKOCORE
