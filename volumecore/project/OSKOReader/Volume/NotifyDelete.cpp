// FileStructureManager::NotifyDeleteFile, and the marking and removal of a material's nodes that
// the other notifications share.
#include <Volume/FileStructureManager.h>

#include <set>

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

// A referrer set copied out of the index model, so that it outlives a refresh of the model.
std::set<std::wstring> deletionReferers(const RVXML::IndexFileManager& index, const std::wstring& id, bool component)
{
    // Clips and components have separate referrer queries, and the flag chooses between them. In
    // both cases the result is a set of edit list ids.
    return component ? index.getComponentReferers(id) : index.getReferers(id);
}

// An edit list named as a referrer whose SMI node is not in Edit.
struct EditListNodeMissing {
};

// Removes one edit list: its nodes in Edit (its SMI node must be there), its mirror folder and its
// cached files. Edit stays locked throughout.
void deleteEditList(const std::wstring& id, const std::shared_ptr<VolumeMetadataCache>& cache,
                    const std::shared_ptr<VFS::VFSNode>& editDir, const std::shared_ptr<VFS::VFSNode>& editlistMirror)
{
    // The edit list case of NotifyDeleteFile already holds this lock when it calls here, so
    // lockDirectory has to allow the same thread to lock a directory again.
    const auto editLock = NOTIFY::lockDirectory(editDir);
    if (!PATH::isCanonical(id))
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, L"invalid EditList ID " + NOTIFY::quoted(id));
    try {
        // The SMI node goes first because it is the one that must exist. If it is missing, the
        // exception leaves before the metadata node, the mirror folder or the cache entry is
        // touched.
        editDir->erase(id + L"E01.SMI", OSKO_NAMING_MODE_CANONICAL, false);
    } catch (const VFS::VFSNotFound&) {
        // The tree's not-found signal, past the notification's own conversion: callers of the
        // reader API get its catch-all failure.
        throw EditListNodeMissing();
    }
    // From here on missing nodes are tolerated: an edit list need not have a metadata file or a
    // mirror folder.
    NOTIFY::eraseNodeInDirectory(editDir, id + L"M01.XML", OSKO_NAMING_MODE_CANONICAL);
    NOTIFY::eraseNodeRLAEditlistCache(editlistMirror, id);
    cache->eraseMaterial(id);
}

void deleteEditLists(const std::set<std::wstring>& ids, const std::shared_ptr<VolumeMetadataCache>& cache,
                     const std::shared_ptr<VFS::VFSNode>& editDir, const std::shared_ptr<VFS::VFSNode>& editlistMirror)
{
    // An exception for one id ends the loop, with the ids before it already removed.
    for (const std::wstring& id : ids)
        deleteEditList(id, cache, editDir, editlistMirror);
}

// The canonical id of the node the last name of name selects in directory; OSKO_ERROR_INTERNAL with
// text and the quoted name when there is none.
std::wstring requireMaterialId(const std::shared_ptr<VFS::VFSNode>& directory, const std::wstring& name,
                               _OSKO_NAMING_MODE namingMode, const wchar_t* text)
{
    // The path is cut off here, so callers may pass a bare name or a full path; corruptClip is
    // called both ways. A name that selects no node gives no canonical id, so the check below also
    // covers a missing node.
    const std::wstring id = NOTIFY::getID(directory, PATH::removePath(name), namingMode);
    if (!PATH::isCanonical(id))
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, text + NOTIFY::quoted(name));
    return id;
}

std::wstring requireEditlistId(const std::shared_ptr<VFS::VFSNode>& editDir, const std::wstring& name,
                               _OSKO_NAMING_MODE namingMode)
{
    // Same lookup as requireMaterialId, but the error text also shows the id that was found.
    const std::wstring id = NOTIFY::getID(editDir, PATH::removePath(name), namingMode);
    if (!PATH::isCanonical(id))
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           L"invalid EditList ID " + NOTIFY::quoted(id) + L" for file " + NOTIFY::quoted(name));
    return id;
}

// Marks the child of that canonical name corrupt; OSKO_ERROR_INTERNAL "unable to set corrupt on "
// with the quoted subject when there is none.
void requireCorrupt(const std::shared_ptr<VFS::VFSNode>& directory, const std::wstring& name,
                    const std::wstring& subject)
{
    if (!NOTIFY::corruptNodeInDirectory(directory, name, OSKO_NAMING_MODE_CANONICAL))
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           L"unable to set corrupt on " + NOTIFY::quoted(subject));
}

// Erases the named files and then the folder id from a mirror folder (KESTO/CLPR or KESTO/EDTR),
// each where present.
void eraseMirrorFolder(const std::shared_ptr<VFS::VFSNode>& mirror, const std::wstring& id,
                       std::initializer_list<const wchar_t*> suffixes)
{
    // The mirror stays locked from the lookup to the erase of the folder, so the folder found is
    // the one removed.
    const auto mirrorLock = NOTIFY::lockDirectory(mirror);
    const auto folder = NOTIFY::findNodeInDirectory(mirror, id, OSKO_NAMING_MODE_CANONICAL);
    if (!folder)
        return;
    {
        // This lock has its own scope so that it is released before the folder node is erased from
        // the mirror.
        const auto folderLock = NOTIFY::lockDirectory(folder);
        for (const wchar_t* suffix : suffixes)
            NOTIFY::eraseNodeInDirectory(folder, id + suffix, OSKO_NAMING_MODE_CANONICAL);
    }
    NOTIFY::eraseNodeInDirectory(mirror, id, OSKO_NAMING_MODE_CANONICAL);
}

} // namespace

namespace NOTIFY {

// Corruption spreads from the clip to whatever depends on it: its metadata files, its Sub file and
// each edit list that refers to it. The directories are locked one after another and never
// together, so no order between the Clip, Sub and Edit locks arises here.
void corruptClip(const std::wstring& name, _OSKO_NAMING_MODE namingMode,
                 std::shared_ptr<RVXML::IndexFileManager> index, std::shared_ptr<VFS::VFSNode> clipDir,
                 std::shared_ptr<VFS::VFSNode> editDir, std::shared_ptr<VFS::VFSNode> subDir)
{
    // Declared outside the block because Sub and Edit are handled by id after the Clip lock is
    // released.
    std::wstring id;
    {
        const auto clipLock = lockDirectory(clipDir);
        id = requireMaterialId(clipDir, name, namingMode, L"unable to get Clip ID for ");
        // The clip file has to be there. The results of the next two calls are ignored, since a
        // clip may lack either metadata file.
        requireCorrupt(clipDir, id + L".MXF", name);
        corruptNodeInDirectory(clipDir, id + L"M01.XML", OSKO_NAMING_MODE_CANONICAL);
        corruptNodeInDirectory(clipDir, id + L"M02.KLV", OSKO_NAMING_MODE_CANONICAL);
    }
    if (subDir) {
        const auto subLock = lockDirectory(subDir);
        corruptNodeInDirectory(subDir, id + L"S01.MXF", OSKO_NAMING_MODE_CANONICAL);
    }
    if (editDir) {
        // The referrers come from the index model as last loaded. Each one must have its SMI node,
        // or corruptEditList throws and the remaining lists stay unmarked.
        for (const std::wstring& editlistId : deletionReferers(*index, id, false))
            corruptEditList(editlistId, editDir);
    }
}

// Works like corruptClip, but a component has just its one file here, and the edit lists come from
// the component referrers.
void corruptComponent(const std::wstring& name, _OSKO_NAMING_MODE namingMode,
                      std::shared_ptr<RVXML::IndexFileManager> index, std::shared_ptr<VFS::VFSNode> componentDir,
                      std::shared_ptr<VFS::VFSNode> editDir)
{
    std::wstring id;
    {
        const auto componentLock = lockDirectory(componentDir);
        id = requireMaterialId(componentDir, name, namingMode, L"unable to get Component ID for ");
        requireCorrupt(componentDir, id + L".MXF", name);
    }
    if (editDir) {
        for (const std::wstring& editlistId : deletionReferers(*index, id, true))
            corruptEditList(editlistId, editDir);
    }
}

// Translates a file name into an id and leaves the marking to the overload below. The lock spans
// both steps, so the node cannot change in between; the overload then locks Edit a second time.
void corruptEditList(const std::wstring& name, _OSKO_NAMING_MODE namingMode, std::shared_ptr<VFS::VFSNode> editDir)
{
    const auto editLock = lockDirectory(editDir);
    corruptEditList(requireEditlistId(editDir, name, namingMode), editDir);
}

// Expects a bare canonical id, not a file name. For id X it marks XE01.SMI, which must exist, and
// XM01.XML if there is one.
void corruptEditList(const std::wstring& id, std::shared_ptr<VFS::VFSNode> editDir)
{
    const auto editLock = lockDirectory(editDir);
    if (!PATH::isCanonical(id))
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, L"invalid EditList ID " + quoted(id));
    requireCorrupt(editDir, id + L"E01.SMI", id);
    corruptNodeInDirectory(editDir, id + L"M01.XML", OSKO_NAMING_MODE_CANONICAL);
}

void eraseNodeRLAClipCache(std::shared_ptr<VFS::VFSNode> clipMirror, const std::wstring& id)
{
    // The suffixes name the files a clip's mirror folder may hold. A file of another kind added to
    // that folder needs its suffix here to be erased along with it.
    eraseMirrorFolder(clipMirror, id, {L"I01.PPN", L"M01.XML", L"M02.KLV"});
}

void eraseNodeRLAEditlistCache(std::shared_ptr<VFS::VFSNode> editlistMirror, const std::wstring& id)
{
    eraseMirrorFolder(editlistMirror, id, {L"E01.SMI", L"M01.XML"});
}

} // namespace NOTIFY

// A successful deletion runs in two halves. The nodes and cache entries go first, while the index
// model still knows which edit lists refer to the material; only then are the index and the files
// that depend on it refreshed. Refreshing earlier could lose the referrers.
void FileStructureManager::NotifyDeleteFile(long result, const std::wstring& path)
{
    NOTIFY::runNotification(m_lock, m_root, result, {&path}, path, [&] {
        const std::wstring name = PATH::removePath(path);
        const VFS::VFSFileType kind = VFS::classifyFileType(path);
        const bool component = kind == VFS::VFS_FILE_TYPE_COMPONENT;
        // A view without a Component folder knows no component.
        if (component && !m_componentDir)
            NOTIFY::throwUnexpectedFilename(__FILE__, __LINE__, path, result);

        // After a failed deletion the nodes stay and are marked corrupt, and the return skips
        // every refresh below. Clips, components and edit lists are accepted here; other kinds are
        // refused as unexpected names.
        if (result != OSKO_ERROR_NONE) {
            if (kind == VFS::VFS_FILE_TYPE_CLIP)
                NOTIFY::corruptClip(name, m_namingMode, m_index, m_clipDir, m_editDir, m_subDir);
            else if (component)
                NOTIFY::corruptComponent(name, m_namingMode, m_index, m_componentDir, m_editDir);
            else if (kind == VFS::VFS_FILE_TYPE_EDITLIST)
                NOTIFY::corruptEditList(name, m_namingMode, m_editDir);
            else
                NOTIFY::throwUnexpectedFilename(__FILE__, __LINE__, path, result);
            return;
        }

        switch (kind) {
        case VFS::VFS_FILE_TYPE_CLIP: {
            std::wstring id;
            {
                const auto clipLock = NOTIFY::lockDirectory(m_clipDir);
                // The id has to be read before the erase, because it is resolved through the very
                // node that the erase removes.
                id = requireMaterialId(m_clipDir, name, m_namingMode, L"unable to get Clip ID for ");
                // The clip itself is erased by the name and mode of the notification, its siblings
                // by canonical names built from the id.
                m_clipDir->erase(name, m_namingMode, false);
                NOTIFY::eraseNodeInDirectory(m_clipDir, id + L"M01.XML", OSKO_NAMING_MODE_CANONICAL);
                NOTIFY::eraseNodeInDirectory(m_clipDir, id + L"M02.KLV", OSKO_NAMING_MODE_CANONICAL);
                NOTIFY::eraseNodeRLAClipCache(m_clprDir, id);
            }
            {
                // Sub is locked only after the Clip lock has gone out of scope.
                const auto subLock = NOTIFY::lockDirectory(m_subDir);
                NOTIFY::eraseNodeInDirectory(m_subDir, id + L"S01.MXF", OSKO_NAMING_MODE_CANONICAL);
            }
            // Edit lists that use the clip are deleted with it: if two refer to it, both lose
            // their nodes, mirror folders and cached files. This relies on m_index not having been
            // refreshed yet.
            deleteEditLists(deletionReferers(*m_index, id, false), m_vmc, m_editDir, m_edtrDir);
            m_vmc->eraseMaterial(id);
            break;
        }
        case VFS::VFS_FILE_TYPE_CLIP_KLV_META: {
            const auto clipLock = NOTIFY::lockDirectory(m_clipDir);
            // Here the name is that of the KLV file, whose node yields the id of its clip, so this
            // too must precede the erase.
            const std::wstring id = requireMaterialId(m_clipDir, name, m_namingMode, L"unable to get Clip ID for ");
            NOTIFY::eraseNodeInDirectory(m_clipDir, id + L"M02.KLV", OSKO_NAMING_MODE_CANONICAL);
            if (const auto mirror = NOTIFY::findNodeInDirectory(m_clprDir, id, OSKO_NAMING_MODE_CANONICAL))
                NOTIFY::eraseNodeInDirectory(mirror, id + L"M02.KLV", OSKO_NAMING_MODE_CANONICAL);
            // The clip itself stays in the cache; only its KLV data is brought in line with the
            // deletion.
            m_vmc->updateKlvMeta(id);
            const auto clipFile = NOTIFY::findNodeInDirectory(m_clipDir, id + L".MXF", OSKO_NAMING_MODE_CANONICAL);
            if (!clipFile)
                throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER,
                                   L"no VFS node for " + NOTIFY::quoted(name) + NOTIFY::resultSuffix(result));
            // Its size and times are composed anew by the next search that reaches it.
            clipFile->clearFindData();
            break;
        }
        case VFS::VFS_FILE_TYPE_EDITLIST: {
            const auto editLock = NOTIFY::lockDirectory(m_editDir);
            // The name is resolved and the list removed under one lock. No referrers are followed,
            // unlike for clips and components.
            deleteEditList(requireEditlistId(m_editDir, name, m_namingMode), m_vmc, m_editDir, m_edtrDir);
            break;
        }
        case VFS::VFS_FILE_TYPE_COMPONENT: {
            std::wstring id;
            {
                const auto componentLock = NOTIFY::lockDirectory(m_componentDir);
                // Read before the erase for the same reason as a clip's id.
                id = requireMaterialId(m_componentDir, name, m_namingMode, L"unable to get Component ID for ");
                m_componentDir->erase(name, m_namingMode, false);
            }
            // The true flag selects the component referrers, again from the index as it was before
            // the deletion.
            deleteEditLists(deletionReferers(*m_index, id, true), m_vmc, m_editDir, m_edtrDir);
            m_vmc->eraseMaterial(id);
            break;
        }
        default:
            NOTIFY::throwUnexpectedFilename(__FILE__, __LINE__, path, result);
        }

        // All kinds of deletion share these steps. The index comes first because updateAlias takes
        // its ids from it, and the media profile comes last because it draws on the index, the
        // alias list and the disc metadata.
        NOTIFY::updateIndex(m_vmc, m_index, m_root);
        NOTIFY::updateAlias(m_vmc, m_index->getKestoIdAsVector(), m_namingMode, m_aliasListBuffer->getVector(),
                            m_aliasList, m_root, m_kestoDir);
        m_vmc->updateDiscinfo();
        // The disc metadata is reread only when a clip was deleted; for the other kinds the model
        // already loaded is used for the media profile.
        if (kind == VFS::VFS_FILE_TYPE_CLIP)
            NOTIFY::updateDiscmeta(m_vmc, m_discMeta, m_root);
        NOTIFY::updateMediaPro(m_vmc, m_index, m_discMeta, m_aliasList, m_namingMode,
                               m_mediaProfileBuffer->getVector(), m_mediaProfile, m_root, m_softwareVersion,
                               m_modelName, m_osko23Mode);
    });
}

} // namespace OSKOCORE
