// FileStructureManager::NotifyCreateFile: a file the writer created or rewrote is read into the
// view, or, when the writer failed, what it touched is marked corrupt.
#include <Volume/FileStructureManager.h>

#include <cstdint>
#include <vector>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/SDKException.h>
#include <RVXML/AliasListManager.h>
#include <RVXML/IndexFileManager.h>
#include <VFS/VFSNode.h>
#include <VFS/VFSPath.h>
#include <Volume/FSMUtil.h>
#include <Volume/VolumeMetadataCache.h>

#include "NotifyShared.h"

namespace OSKOCORE {

namespace {

// File and line come from the caller, so the exception names the place where the node was missed
// and not this helper.
[[noreturn]] void throwNoCreatedNode(const char* file, unsigned long line, const std::wstring& path, long result)
{
    throw SDKException(file, line, OSKO_ERROR_INVALID_PARAMETER,
                       L"no VFS node for " + NOTIFY::quoted(path) + NOTIFY::resultSuffix(result));
}

// The clip's KLV file size as the disc has it now, -1 without the file.
void recordKlvFileSize(const std::shared_ptr<VolumeMetadataCache>& cache, const std::wstring& rootPath,
                       const std::wstring& id)
{
    // RLAFileExists fills in size through its second argument. An empty file is thus recorded as 0
    // and a missing one as -1, and the two must stay distinct.
    std::int64_t size = 0;
    if (!PATH::RLAFileExists(PATH::RLAKlvMetaPath(rootPath, id), size))
        size = -1;
    cache->updateKlvMetaFileSize(id, size);
}

// The material's folder in a mirror folder (KESTO/CLPR or KESTO/EDTR), made when missing.
std::shared_ptr<VFS::VFSNode> mirrorFolderOf(const std::shared_ptr<VFS::VFSNode>& mirror, const std::wstring& id,
                                             const std::wstring& realPath)
{
    // A rewritten edit list can already have its folder from an earlier registration, so the
    // lookup comes before the insert.
    if (auto folder = NOTIFY::findNodeInDirectory(mirror, id, OSKO_NAMING_MODE_CANONICAL))
        return folder;
    return mirror->insert(id, realPath, VFS::VFS_FILE_TYPE_KESTO_DIRECTORY);
}

// The arbitrary name a material node takes after the alias list.
std::wstring renamedMaterialNode(const std::shared_ptr<RVXML::AliasListManager>& aliasList,
                                 const std::shared_ptr<VFS::VFSNode>& node, const std::wstring& path)
{
    // The id is taken from the canonical name, which does not depend on the alias list, and never
    // from the arbitrary name about to be replaced. The path serves the error texts only.
    const std::wstring id = PATH::getIDFromCanonicalPath(node->getCanonicalName());
    if (!PATH::isCanonical(id))
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, L"cannot get id for " + NOTIFY::quoted(path));
    // The suffix follows the node's type. If the alias list gives an id the name Take1, the clip
    // becomes Take1.MXF, its KLV file Take1M02.KLV and its Sub file Take1S01.MXF. A new kind of
    // node in one of the material folders needs a case here, or the renaming throws at it.
    switch (node->getFileType()) {
    case VFS::VFS_FILE_TYPE_CLIP:
        return aliasList->getArbitraryName(id) + L".MXF";
    case VFS::VFS_FILE_TYPE_CLIP_NRT_META:
    case VFS::VFS_FILE_TYPE_EDITLIST_NRT_META:
        return aliasList->getArbitraryName(id) + L"M01.XML";
    case VFS::VFS_FILE_TYPE_CLIP_KLV_META:
        return aliasList->getArbitraryName(id) + L"M02.KLV";
    case VFS::VFS_FILE_TYPE_SUB_MXF:
        return aliasList->getArbitraryName(id) + L"S01.MXF";
    case VFS::VFS_FILE_TYPE_EDITLIST:
        return NS_FSMUTIL::getArbitraryEditlistFileName(aliasList, id);
    case VFS::VFS_FILE_TYPE_COMPONENT:
        return NS_FSMUTIL::getArbitraryComponentFileName(aliasList, id);
    default:
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           L"unexpected file type for " + NOTIFY::quoted(path));
    }
}

// The ALIAS.XML case: the alias list and the media profile are read again and every material
// node of Clip, Sub, Edit and Component (where the view has them) takes its arbitrary name anew.
void createFile_Alias(long result, const std::wstring& path, _OSKO_NAMING_MODE namingMode,
                      std::shared_ptr<VolumeMetadataCache> cache, std::shared_ptr<RVXML::IndexFileManager> index,
                      std::shared_ptr<RVXML::DiscMetaManager> discMeta,
                      std::shared_ptr<RVXML::AliasListManager> aliasList,
                      std::shared_ptr<RVXML::MediaProfileManager> mediaProfile, std::vector<char>& generatedAliasList,
                      std::vector<char>& generatedMediaProfile, std::shared_ptr<VFS::VFSNode> root,
                      std::shared_ptr<VFS::VFSNode> clipDir, std::shared_ptr<VFS::VFSNode> editDir,
                      std::shared_ptr<VFS::VFSNode> componentDir, std::shared_ptr<VFS::VFSNode> subDir,
                      std::shared_ptr<VFS::VFSNode> kestoMirror, const std::wstring& softwareVersion,
                      const std::wstring& modelName, bool compatibility)
{
    // After a failed write nothing is read again: the alias list in memory and the names in the
    // view stay as they were, and just the node in the root is marked.
    if (result != OSKO_ERROR_NONE) {
        if (!NOTIFY::corruptNodeInDirectory(root, PATH::removePath(path), OSKO_NAMING_MODE_CANONICAL))
            throwNoCreatedNode(__FILE__, __LINE__, path, result);
        return;
    }
    // The alias list has to be refreshed before the two steps that follow, since both the media
    // profile and the renaming read aliasList.
    NOTIFY::updateAlias(cache, index->getKestoIdAsVector(), namingMode, generatedAliasList, aliasList, root,
                        kestoMirror);
    NOTIFY::updateMediaPro(cache, index, discMeta, aliasList, namingMode, generatedMediaProfile, mediaProfile, root,
                           softwareVersion, modelName, compatibility);
    for (const auto& directory : {clipDir, subDir, editDir, componentDir}) {
        if (!directory)
            continue;
        const auto directoryLock = NOTIFY::lockDirectory(directory);
        // The loop runs over its own vector of children, so giving a child another name cannot
        // disturb the iteration. The order is by canonical name, which the renaming leaves alone.
        const std::vector<std::shared_ptr<VFS::VFSNode>> children =
            directory->getSortedEntries(OSKO_NAMING_MODE_CANONICAL);
        for (const auto& child : children)
            child->setArbitraryName(renamedMaterialNode(aliasList, child, path));
    }
}

} // namespace

// The cases follow one pattern. On failure nothing is reloaded; the material's nodes, or the root
// where there is no node to take the mark, are set corrupt. On success the management files are
// refreshed first, then the cache and the media profile, and the nodes in the view last, so that
// they are built from current data.
void FileStructureManager::NotifyCreateFile(long result, const std::wstring& path)
{
    NOTIFY::runNotification(m_lock, m_root, result, {&path}, path, [&] {
        const std::wstring name = PATH::removePath(path);
        const VFS::VFSFileType kind = VFS::classifyFileType(path);
        const bool failed = result != OSKO_ERROR_NONE;

        // These helpers fix the long argument lists in one place, so that the cases below show
        // only the order of the steps.
        const auto updateIndex = [&] { NOTIFY::updateIndex(m_vmc, m_index, m_root); };
        const auto updateAlias = [&] {
            // The ids come from the index model, so updateIndex has to run before this whenever
            // the set of materials may have changed.
            NOTIFY::updateAlias(m_vmc, m_index->getKestoIdAsVector(), m_namingMode, m_aliasListBuffer->getVector(),
                                m_aliasList, m_root, m_kestoDir);
        };
        const auto updateDiscmeta = [&] { NOTIFY::updateDiscmeta(m_vmc, m_discMeta, m_root); };
        // The index, the disc metadata and the alias list are all inputs here, which is why the
        // cases call this after refreshing whichever of them changed.
        const auto updateMediaPro = [&] {
            NOTIFY::updateMediaPro(m_vmc, m_index, m_discMeta, m_aliasList, m_namingMode,
                                   m_mediaProfileBuffer->getVector(), m_mediaProfile, m_root, m_softwareVersion,
                                   m_modelName, m_osko23Mode);
        };
        // A recorded clip or a written edit list: the management files it changed, then the
        // material itself into the cache; its id.
        const auto loadMaterial = [&](VFS::VFSFileType materialKind) {
            updateIndex();
            updateAlias();
            m_vmc->updateDiscinfo();
            updateDiscmeta();
            // The path is translated only after updateAlias, because a material just written can
            // be missing from the alias list held until then. The resulting id is what the cache
            // is keyed by.
            const std::wstring id = m_aliasList->getCanonicalName(path, materialKind);
            m_vmc->addMaterial(id);
            return id;
        };
        // The node is passed through, so a lookup can be checked and used in one expression, as in
        // requireNode(...)->clearFindData().
        const auto requireNode = [&](std::shared_ptr<VFS::VFSNode> node) {
            if (!node)
                throwNoCreatedNode(__FILE__, __LINE__, path, result);
            return node;
        };

        switch (kind) {
        case VFS::VFS_FILE_TYPE_DISCMETA:
            if (failed) {
                if (!NOTIFY::corruptNodeInDirectory(m_root, name, OSKO_NAMING_MODE_CANONICAL))
                    throwNoCreatedNode(__FILE__, __LINE__, path, result);
                return;
            }
            updateDiscmeta();
            updateMediaPro();
            return;

        case VFS::VFS_FILE_TYPE_REAL_ALIAS_LIST:
        case VFS::VFS_FILE_TYPE_VIRTUAL_ALIAS_LIST:
            // The result goes along because createFile_Alias deals with the failed case itself.
            // Real and virtual alias lists are treated alike.
            createFile_Alias(result, path, m_namingMode, m_vmc, m_index, m_discMeta, m_aliasList, m_mediaProfile,
                             m_aliasListBuffer->getVector(), m_mediaProfileBuffer->getVector(), m_root, m_clipDir,
                             m_editDir, m_componentDir, m_subDir, m_kestoDir, m_softwareVersion, m_modelName,
                             m_osko23Mode);
            return;

        case VFS::VFS_FILE_TYPE_CLIP: {
            if (failed) {
                // The mark goes on the root without a lookup in Clip, so a failed recording
                // affects the view as a whole and not one clip.
                m_root->setCorrupt();
                return;
            }
            const std::wstring id = loadMaterial(VFS::VFS_FILE_TYPE_CLIP);
            // This follows loadMaterial, so the material is in the cache before its KLV size is
            // recorded there. A clip without a KLV file gets -1.
            recordKlvFileSize(m_vmc, m_rootPath, id);
            updateMediaPro();
            // The mirror folder must exist before the registration, which is given it along with
            // Clip and Sub.
            const auto folder = mirrorFolderOf(m_clprDir, id, PATH::RLAClipDirPath(L"", id));
            NS_FSMUTIL::registerClipToVFS(m_vmc, m_aliasList, m_clipDir, m_subDir, folder, id);
            return;
        }

        case VFS::VFS_FILE_TYPE_CLIP_NRT_META: {
            if (failed) {
                // The full path may be passed, since corruptClip cuts it down to the last name.
                // The mark spreads from the metadata file to the clip, its Sub file and the edit
                // lists that refer to it.
                NOTIFY::corruptClip(path, m_namingMode, m_index, m_clipDir, m_editDir, m_subDir);
                return;
            }
            // The node is required before anything is refreshed, so an unknown name leaves the
            // cache and the models untouched.
            const auto node = requireNode(NOTIFY::findNodeInDirectory(m_clipDir, name, m_namingMode));
            updateDiscmeta();
            const std::wstring id = PATH::getIDFromCanonicalPath(node->getCanonicalName());
            m_vmc->updateNrtMeta(id);
            updateMediaPro();
            // The clip file's times follow its metadata file: composed anew when next needed.
            requireNode(NOTIFY::findNodeInDirectory(m_clipDir, id + L".MXF", OSKO_NAMING_MODE_CANONICAL))
                ->clearFindData();
            // The metadata node is updated last, after updateNrtMeta has renewed the cached
            // metadata.
            node->updateFindData();
            return;
        }

        case VFS::VFS_FILE_TYPE_EDITLIST: {
            // Looked up before the material is loaded, because it tells a rewritten edit list from
            // a new one. On failure the rewritten one is marked itself; a new one has no node, so
            // the root takes the mark.
            const auto existing = NOTIFY::findNodeInDirectory(m_editDir, name, m_namingMode);
            if (failed) {
                if (existing)
                    NOTIFY::corruptEditList(path, m_namingMode, m_editDir);
                else
                    m_root->setCorrupt();
                return;
            }
            const std::wstring id = loadMaterial(VFS::VFS_FILE_TYPE_EDITLIST);
            updateMediaPro();
            const auto folder = mirrorFolderOf(m_edtrDir, id, PATH::RLAEditDirPath(L"", id));
            if (!existing) {
                NS_FSMUTIL::registerEditlistToVFS(m_vmc, m_aliasList, m_editDir, folder, id);
                return;
            }
            // A rewritten edit list keeps its node and its arbitrary name; only the find data is
            // renewed.
            existing->updateFindData();
            // The rewrite may have brought a metadata file along. An existing M01.XML node is
            // updated, a missing one is inserted if testNRTMetadata finds metadata for the id, and
            // otherwise nothing is done.
            if (const auto meta = NOTIFY::findNodeInDirectory(m_editDir, id + L"M01.XML", OSKO_NAMING_MODE_CANONICAL))
                meta->updateFindData();
            else if (NS_FSMUTIL::testNRTMetadata(m_vmc, id))
                NS_FSMUTIL::insertEditListNRTMeta(m_aliasList, m_editDir, folder, id);
            return;
        }

        case VFS::VFS_FILE_TYPE_EDITLIST_NRT_META: {
            // The node is needed on failure as well, since the id to mark is read from it.
            const auto node = requireNode(NOTIFY::findNodeInDirectory(m_editDir, name, m_namingMode));
            const std::wstring id = PATH::getIDFromCanonicalPath(node->getCanonicalName());
            if (failed) {
                if (!PATH::isCanonical(id))
                    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                                       L"unable to get canonical ID for " + NOTIFY::quoted(path));
                // This overload takes a canonical id and marks the edit list with its metadata
                // file, not just the file that failed.
                NOTIFY::corruptEditList(id, m_editDir);
                return;
            }
            updateDiscmeta();
            m_vmc->updateNrtMeta(id);
            updateMediaPro();
            node->updateFindData();
            return;
        }

        case VFS::VFS_FILE_TYPE_CLIP_KLV_META: {
            if (failed) {
                m_root->setCorrupt();
                return;
            }
            // The id comes from the alias list and not from a node, because the KLV file may be
            // new to the view while its clip is already listed. For the same reason it can be read
            // before the refresh below.
            const std::wstring id = m_aliasList->getCanonicalName(path, VFS::VFS_FILE_TYPE_CLIP_KLV_META);
            if (!PATH::isCanonical(id))
                throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                                   L"unable to get Clip ID for " + NOTIFY::quoted(path));
            updateIndex();
            updateAlias();
            // Recorded from the disc before the media profile is composed and before the nodes are
            // replaced.
            recordKlvFileSize(m_vmc, m_rootPath, id);
            updateMediaPro();
            // The old KLV nodes go from Clip and from the mirror folder before the new ones are
            // inserted, so the insert never meets a node of the same name. Each erase tolerates a
            // missing node, so a first KLV file takes the same way as a rewritten one.
            NOTIFY::eraseNodeInDirectory(m_clipDir, id + L"M02.KLV", OSKO_NAMING_MODE_CANONICAL);
            const auto folder = NOTIFY::findNodeInDirectory(m_clprDir, id, OSKO_NAMING_MODE_CANONICAL);
            if (folder)
                NOTIFY::eraseNodeInDirectory(folder, id + L"M02.KLV", OSKO_NAMING_MODE_CANONICAL);
            NS_FSMUTIL::insertClipKlvMeta(m_aliasList, m_clipDir, folder, id);
            // This is the node just inserted. It is looked up by the name the caller used, so the
            // lookup also confirms that the insertion made the file reachable under that name.
            const auto klv = requireNode(NOTIFY::findNodeInDirectory(m_clipDir, name, m_namingMode));
            // The clip file's find data is dropped too, as after a change of its M01.XML.
            requireNode(NOTIFY::findNodeInDirectory(m_clipDir, id + L".MXF", OSKO_NAMING_MODE_CANONICAL))
                ->clearFindData();
            klv->updateFindData();
            return;
        }

        case VFS::VFS_FILE_TYPE_COMPONENT: {
            // A view without a Component folder knows no component.
            if (!m_componentDir)
                NOTIFY::throwUnexpectedFilename(__FILE__, __LINE__, path, result);
            // As with edit lists, the lookup separates a rewritten component from a new one and
            // decides whether a failure marks the component or the root.
            const auto existing = NOTIFY::findNodeInDirectory(m_componentDir, name, m_namingMode);
            if (failed) {
                if (existing)
                    NOTIFY::corruptComponent(path, m_namingMode, m_index, m_componentDir, m_editDir);
                else
                    m_root->setCorrupt();
                return;
            }
            updateIndex();
            updateAlias();
            // Read after updateAlias, since a new component can be missing from the earlier alias
            // list.
            const std::wstring id = m_aliasList->getCanonicalName(path, VFS::VFS_FILE_TYPE_COMPONENT);
            updateMediaPro();
            if (existing)
                existing->updateFindData();
            else
                NS_FSMUTIL::registerComponentToVFS(m_vmc, m_aliasList, m_componentDir, id);
            return;
        }

        default:
            NOTIFY::throwUnexpectedFilename(__FILE__, __LINE__, path, result);
        }
    });
}

} // namespace OSKOCORE
