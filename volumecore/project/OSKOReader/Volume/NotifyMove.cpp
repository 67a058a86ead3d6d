// FileStructureManager::NotifyMoveFile: the writer moved or renamed a clip, an edit list or a
// component. The source material's nodes are dropped and the material is registered again under
// the destination's canonical id.
#include <Volume/FileStructureManager.h>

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

// Whether the id names a material of the kind: C clips, E edit lists, P components.
bool moveIdFitsKind(const std::wstring& id, VFS::VFSFileType kind)
{
    switch (kind) {
    case VFS::VFS_FILE_TYPE_CLIP:
        return PATH::isClipId(id);
    case VFS::VFS_FILE_TYPE_EDITLIST:
        return PATH::isEditlistId(id);
    default:
        return PATH::isComponentId(id);
    }
}

// The canonical id the destination file name stands for: its own first characters in the
// canonical naming mode, the alias list's entry in the alias naming mode.
std::wstring moveDestinationId(const std::wstring& name, VFS::VFSFileType kind, _OSKO_NAMING_MODE namingMode,
                               const RVXML::AliasListManager& aliasList)
{
    // In the alias naming mode the new name is looked up in the alias list, so updateAlias must
    // already have run for a name that the move introduced.
    const std::wstring id = namingMode == OSKO_NAMING_MODE_ARBITRARY ? aliasList.getCanonicalName(name, kind)
                                                                     : PATH::getIDFromCanonicalPath(name);
    // Being canonical is not enough: an edit list's id for a clip's destination is refused too, as
    // it would register the material under the wrong kind.
    if (!PATH::isCanonical(id) || !moveIdFitsKind(id, kind))
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, L"no canonical ID for " + NOTIFY::quoted(name));
    return id;
}

// The material's folder in a mirror directory (KESTO/CLPR or KESTO/EDTR), made when missing.
std::shared_ptr<VFS::VFSNode> moveMirrorFolder(const std::shared_ptr<VFS::VFSNode>& mirror, const std::wstring& id,
                                               const std::wstring& realPath)
{
    // An existing folder is reused, so a second one is never inserted under the same id.
    if (auto folder = NOTIFY::findNodeInDirectory(mirror, id, OSKO_NAMING_MODE_CANONICAL))
        return folder;
    return mirror->insert(id, realPath, VFS::VFS_FILE_TYPE_KESTO_DIRECTORY);
}

} // namespace

void FileStructureManager::NotifyMoveFile(long result, const std::wstring& from, const std::wstring& to)
{
    // Capturing by reference works because runNotification calls the body before it returns. from
    // is also the subject, so a VFSNotFound is reported with the source path.
    NOTIFY::runNotification(m_lock, m_root, result, {&from, &to}, from, [&] {
        // Lookups in the directory nodes use the bare names, while the kinds below are classified
        // from the full paths.
        const std::wstring sourceName = PATH::removePath(from);
        const std::wstring destinationName = PATH::removePath(to);
        const VFS::VFSFileType sourceKind = VFS::classifyFileType(from);
        const VFS::VFSFileType destinationKind = VFS::classifyFileType(to);
        // A view opened without a component folder has no component to move.
        if (sourceKind == VFS::VFS_FILE_TYPE_COMPONENT && !m_componentDir)
            NOTIFY::throwUnexpectedFilename(__FILE__, __LINE__, from, result);

        // After a failed move nothing is refreshed or registered: the source's nodes are marked
        // corrupt and the body returns. The mark reaches the volume, so later notifications stop
        // at runNotification's corrupt check. A source of any other kind throws.
        if (result != OSKO_ERROR_NONE) {
            switch (sourceKind) {
            case VFS::VFS_FILE_TYPE_COMPONENT:
                NOTIFY::corruptComponent(sourceName, m_namingMode, m_index, m_componentDir, m_editDir);
                return;
            case VFS::VFS_FILE_TYPE_EDITLIST:
                NOTIFY::corruptEditList(sourceName, m_namingMode, m_editDir);
                return;
            case VFS::VFS_FILE_TYPE_CLIP:
                NOTIFY::corruptClip(sourceName, m_namingMode, m_index, m_clipDir, m_editDir, m_subDir);
                return;
            default:
                NOTIFY::throwUnexpectedFilename(__FILE__, __LINE__, from, result);
            }
        }

        // The order matters: updateAlias takes the Kesto id from the index refreshed here, and
        // moveDestinationId later reads the refreshed alias list.
        NOTIFY::updateIndex(m_vmc, m_index, m_root);
        NOTIFY::updateAlias(m_vmc, m_index->getKestoIdAsVector(), m_namingMode, m_aliasListBuffer->getVector(),
                            m_aliasList, m_root, m_kestoDir);
        m_vmc->updateDiscinfo();

        // This check comes after the refreshes, so a refused source kind still leaves the index,
        // alias list and disc information up to date.
        if (sourceKind != VFS::VFS_FILE_TYPE_CLIP && sourceKind != VFS::VFS_FILE_TYPE_EDITLIST &&
            sourceKind != VFS::VFS_FILE_TYPE_COMPONENT)
            NOTIFY::throwUnexpectedFilename(__FILE__, __LINE__, from, result);
        // A move may change the name but not the kind: a clip renamed to an edit list's path ends
        // here, before any node of the material is touched.
        if (destinationKind != sourceKind)
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER,
                               L"unmatched filename pair, src = " + NOTIFY::quoted(from) +
                                   L", dst = " + NOTIFY::quoted(to));

        if (sourceKind == VFS::VFS_FILE_TYPE_CLIP) {
            std::wstring sourceId;
            std::wstring destinationId;
            {
                // Scoped so that the Clip lock is released before Sub is locked and before the
                // clip is registered again.
                const auto clipLock = NOTIFY::lockDirectory(m_clipDir);
                // The id has to be read before the erase below removes the node that holds it. It
                // comes from the node because the refreshed alias list may no longer know the old
                // name.
                sourceId = NOTIFY::getID(m_clipDir, sourceName, m_namingMode);
                if (!PATH::isCanonical(sourceId))
                    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                                       L"unable to get Clip ID for " + NOTIFY::quoted(sourceName));
                // Resolved before the first erase, so a destination without a usable id throws
                // while the source's nodes are still complete.
                destinationId = moveDestinationId(destinationName, sourceKind, m_namingMode, *m_aliasList);
                // The clip's own node is erased by its name in the naming mode, but its metadata
                // by names built from the canonical id, such as C0001M01.XML for id C0001. The
                // metadata may be absent; the clip itself was found just above.
                m_clipDir->erase(sourceName, m_namingMode, false);
                NOTIFY::eraseNodeInDirectory(m_clipDir, sourceId + L"M01.XML", OSKO_NAMING_MODE_CANONICAL);
                NOTIFY::eraseNodeInDirectory(m_clipDir, sourceId + L"M02.KLV", OSKO_NAMING_MODE_CANONICAL);
                NOTIFY::eraseNodeRLAClipCache(m_clprDir, sourceId);
            }
            {
                const auto subLock = NOTIFY::lockDirectory(m_subDir);
                NOTIFY::eraseNodeInDirectory(m_subDir, sourceId + L"S01.MXF", OSKO_NAMING_MODE_CANONICAL);
            }
            // The cached material moves first, because the registration below is given only the
            // cache and the new id.
            m_vmc->moveMaterial(sourceId, destinationId);
            // The source's mirror folder was erased above, so if both names stand for the same id,
            // the folder is made anew here.
            const auto folder = moveMirrorFolder(m_clprDir, destinationId, PATH::RLAClipDirPath(L"", destinationId));
            NS_FSMUTIL::registerClipToVFS(m_vmc, m_aliasList, m_clipDir, m_subDir, folder, destinationId);
            // Has to come before updateMediaPro at the end, which builds the profile from
            // m_discMeta.
            NOTIFY::updateDiscmeta(m_vmc, m_discMeta, m_root);
        } else if (sourceKind == VFS::VFS_FILE_TYPE_EDITLIST) {
            // Unlike the clip's lock, this one is held through the registration, so a thread that
            // takes the Edit lock does not see the edit list missing between erase and
            // registration.
            const auto editLock = NOTIFY::lockDirectory(m_editDir);
            const std::wstring sourceId = NOTIFY::getID(m_editDir, sourceName, m_namingMode);
            if (!PATH::isCanonical(sourceId))
                throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                                   L"unable to get EditList ID for " + NOTIFY::quoted(sourceName));
            const std::wstring destinationId =
                moveDestinationId(destinationName, sourceKind, m_namingMode, *m_aliasList);
            // As with clips, both ids are known before anything is erased, so a failed lookup
            // leaves the edit list's nodes in place.
            m_editDir->erase(sourceName, m_namingMode, false);
            NOTIFY::eraseNodeInDirectory(m_editDir, sourceId + L"M01.XML", OSKO_NAMING_MODE_CANONICAL);
            NOTIFY::eraseNodeRLAEditlistCache(m_edtrDir, sourceId);
            m_vmc->moveMaterial(sourceId, destinationId);
            const auto folder = moveMirrorFolder(m_edtrDir, destinationId, PATH::RLAEditDirPath(L"", destinationId));
            NS_FSMUTIL::registerEditlistToVFS(m_vmc, m_aliasList, m_editDir, folder, destinationId);
        } else {
            std::wstring destinationId;
            {
                // For a component only one node is erased, with no metadata or mirror folder, so
                // sourceId serves just as a test that the source is a known material. The
                // destination id is declared outside because the registration runs after the lock
                // is released.
                const auto componentLock = NOTIFY::lockDirectory(m_componentDir);
                const std::wstring sourceId = NOTIFY::getID(m_componentDir, sourceName, m_namingMode);
                if (!PATH::isCanonical(sourceId))
                    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                                       L"unable to get Component ID for " + NOTIFY::quoted(sourceName));
                destinationId = moveDestinationId(destinationName, sourceKind, m_namingMode, *m_aliasList);
                m_componentDir->erase(sourceName, m_namingMode, false);
            }
            NS_FSMUTIL::registerComponentToVFS(m_vmc, m_aliasList, m_componentDir, destinationId);
        }

        // Runs last, since the media profile is generated from the index, alias list and disc
        // metadata as the steps above left them.
        NOTIFY::updateMediaPro(m_vmc, m_index, m_discMeta, m_aliasList, m_namingMode,
                               m_mediaProfileBuffer->getVector(), m_mediaProfile, m_root, m_softwareVersion,
                               m_modelName, m_osko23Mode);
    });
}

} // namespace OSKOCORE
