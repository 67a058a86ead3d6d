// The virtual tree of an opened volume: the folders and management files at the root, the KESTO
// mirror of the real layout, and the nodes of every material of the index.
#include <Volume/FileStructureManager.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/SDKException.h>
#include <RVXML/IndexFileManager.h>
#include <VFS/VFSNode.h>
#include <VFS/VFSPath.h>
#include <Volume/FSMUtil.h>
#include <Volume/VolumeMetadataCache.h>

namespace OSKOCORE {

namespace {

// Inserts DISCMETA.XML; a volume whose DISCMETA.XML cannot be shown opens without the node.
void insertDiscMetaIfShown(const std::shared_ptr<VFS::VFSNode>& dir, VFS::VFSFileType type)
{
    try {
        dir->insert(L"DISCMETA.XML", PATH::RLADiscMetaPath(L""), type);
    } catch (...) {
    }
}

} // namespace

void FileStructureManager::createVFS(std::shared_ptr<VolumeMetadataCache> cache, bool hasComponents)
{
    auto self = std::static_pointer_cast<FileStructureManager>(shared_from_this());
    const std::wstring kesto = PATH::RLAKestoPath(L"");
    m_root = VFS::VFSDirectory::createRoot(self, m_rootPath, kesto, VFS::VFS_FILE_TYPE_ROOT);
    m_componentDir.reset();

    m_clipDir = m_root->insert(L"Clip", PATH::RLAClprPath(L""), VFS::VFS_FILE_TYPE_CLIP_DIRECTORY);
    m_editDir = m_root->insert(L"Edit", PATH::RLAEdtrPath(L""), VFS::VFS_FILE_TYPE_EDIT_DIRECTORY);
    m_subDir = m_root->insert(L"Sub", PATH::RLAClprPath(L""), VFS::VFS_FILE_TYPE_SUB_DIRECTORY);
    m_kestoDir = m_root->insert(L"KESTO", kesto, VFS::VFS_FILE_TYPE_KESTO_DIRECTORY);
    m_clprDir = m_kestoDir->insert(L"CLPR", PATH::RLAClprPath(L""), VFS::VFS_FILE_TYPE_KESTO_DIRECTORY);
    m_edtrDir = m_kestoDir->insert(L"EDTR", PATH::RLAEdtrPath(L""), VFS::VFS_FILE_TYPE_KESTO_DIRECTORY);
    if (hasComponents)
        m_componentDir =
            m_root->insert(L"Component", PATH::RLACmptrPath(L""), VFS::VFS_FILE_TYPE_COMPONENT_DIRECTORY);

    // The real folders are optional. General is taken as spelled (its files are opened by that
    // name); UserData as it is spelled on disc (the writer makes KESTO/USERDATA).
    const std::wstring general = PATH::RLAGeneralPath(m_generalFolderFlag, L"");
    if (VFS::findRealFolder(m_rootPath, general) == general)
        m_root->insert(L"General", general, VFS::VFS_FILE_TYPE_GENERAL_DIRECTORY);
    const std::wstring userData = VFS::findRealFolder(m_rootPath, PATH::RLAUserRealPath(L""));
    if (!userData.empty())
        m_root->insert(L"UserData", userData, VFS::VFS_FILE_TYPE_USERDATA_DIRECTORY);

    // A volume opened from INDEX.BUP because INDEX.XML is missing shows the backup in its place.
    const std::wstring index = PATH::RLAFileExists(PATH::RLAIndexPath(m_rootPath)) ? PATH::RLAIndexPath(L"")
                                                                                    : PATH::RLAIndexBupPath(L"");
    m_root->insert(L"INDEX.XML", index, VFS::VFS_FILE_TYPE_INDEX);
    insertDiscMetaIfShown(m_root, VFS::VFS_FILE_TYPE_DISCMETA);
    if (m_namingMode == OSKO_NAMING_MODE_ARBITRARY) {
        const bool realAlias = cache->testAlias();
        const std::wstring path = realAlias ? PATH::RLAAliasListPath(L"") : index;
        const VFS::VFSFileType type =
            realAlias ? VFS::VFS_FILE_TYPE_REAL_ALIAS_LIST : VFS::VFS_FILE_TYPE_VIRTUAL_ALIAS_LIST;
        m_root->insert(L"ALIAS.XML", path, type);
        m_kestoDir->insert(L"ALIAS.XML", path, type);
    }
    m_root->insert(L"MEDIAPRO.XML", index, VFS::VFS_FILE_TYPE_MEDIA_PROFILE);
    m_root->insert(L"SYSPRO.XML", index, VFS::VFS_FILE_TYPE_SYSTEM_PROFILE);

    registerClipsToVFS();
    registerEditlistsToVFS();
    if (hasComponents)
        registerComponentToVFS();

    m_kestoDir->insert(L"INDEX.XML", index, VFS::VFS_FILE_TYPE_KESTO_FILE);
    insertDiscMetaIfShown(m_kestoDir, VFS::VFS_FILE_TYPE_KESTO_FILE);
    m_kestoDir->insert(L"DISCINFO.XML", index, VFS::VFS_FILE_TYPE_KESTO_FILE);
}

void FileStructureManager::prefetchNRTFiles()
{
    // A damaged file of one material leaves it out of the cache and costs that material only.
    for (const std::wstring& id : m_index->getClipIds())
        m_vmc->prefetchMaterial(id);
    for (const std::wstring& id : m_index->getEditlistIds())
        m_vmc->prefetchMaterial(id);
}

void FileStructureManager::registerClipsToVFS()
{
    if (m_index->getNumberOfClips() == 0)
        return;
    for (const std::wstring& id : m_index->getClipIds()) {
        // A clip whose folder is gone gets no nodes: it costs that clip only.
        std::shared_ptr<VFS::VFSNode> folder;
        try {
            folder = m_clprDir->insert(id, PATH::RLAClipDirPath(L"", id), VFS::VFS_FILE_TYPE_KESTO_DIRECTORY);
        } catch (const SDKException& e) {
            if (e.error() != OSKO_ERROR_IO)
                throw;
            continue;
        }
        NS_FSMUTIL::registerClipToVFS(m_vmc, m_aliasList, m_clipDir, m_subDir, folder, id);
    }
}

void FileStructureManager::registerEditlistsToVFS()
{
    if (m_index->getNumberOfEditlists() == 0)
        return;
    for (const std::wstring& id : m_index->getEditlistIds()) {
        // As for a clip: an edit list whose folder is gone or reached through a link costs that
        // edit list only (a file missing from its own folder still fails the opening).
        const std::wstring path = PATH::RLAEditDirPath(L"", id);
        if (VFS::findRealFolder(m_rootPath, path).empty())
            continue;
        std::shared_ptr<VFS::VFSNode> folder;
        try {
            folder = m_edtrDir->insert(id, path, VFS::VFS_FILE_TYPE_KESTO_DIRECTORY);
        } catch (const SDKException& e) {
            if (e.error() != OSKO_ERROR_IO)
                throw;
            continue;
        }
        NS_FSMUTIL::registerEditlistToVFS(m_vmc, m_aliasList, m_editDir, folder, id);
    }
}

void FileStructureManager::registerComponentToVFS()
{
    for (const std::wstring& id : NS_FSMUTIL::getComponentIds(*m_index))
        NS_FSMUTIL::registerComponentToVFS(m_vmc, m_aliasList, m_componentDir, id);
}

} // namespace OSKOCORE
