// The frame of the change notifications, their shared texts, and the refreshes and lookups they
// share.
#include "NotifyShared.h"

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/SDKException.h>
#include <RVXML/AliasListManager.h>
#include <RVXML/DiscMetaManager.h>
#include <RVXML/IndexFileManager.h>
#include <RVXML/MediaProfileManager.h>
#include <VFS/VFSNode.h>
#include <VFS/VFSPath.h>
#include <Volume/FSMUtil.h>
#include <Volume/VolumeMetadataCache.h>

namespace OSKOCORE {
namespace NOTIFY {

// Only the exact value OSKO_ERROR_NONE gives the first text; any other result, positive or
// negative, gives the second. Both begin with a space because they are appended directly to a
// message.
std::wstring resultSuffix(long result)
{
    return result == OSKO_ERROR_NONE ? L" (result status == OSKO_ERROR_NONE)" : L" (result status != OSKO_ERROR_NONE)";
}

std::wstring quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

// file and line are the caller's, so the exception points at the check that refused the path and
// not at this helper.
void throwUnexpectedFilename(const char* file, unsigned long line, const std::wstring& path, long result)
{
    throw SDKException(file, line, OSKO_ERROR_INVALID_PARAMETER,
                       L"unexpected filename " + quoted(path) + resultSuffix(result));
}

// Splits the path at each delimiter and tests one component at a time. "/Clip/X.MXF" gives "",
// "Clip" and "X.MXF" and passes; "Clip//X" gives an empty component at index 5 and is refused. An
// empty path passes, since its one empty component is at index 0.
bool isAcceptablePath(const std::wstring& path)
{
    std::size_t begin = 0;
    // Runs one step past the last character so that the end of the string closes the final
    // component; with < a path ending in ".." would get through.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && (path[i] == L'\0' || path[i] == L'*' || path[i] == L'?'))
            return false;
        if (i < path.size() && !VFS::isPathDelimiter(path[i]))
            continue;
        const std::wstring component = path.substr(begin, i - begin);
        // Only whole components are compared, so names such as "..." or "a..b" are still accepted.
        if (component == L"." || component == L"..")
            return false;
        // An empty component is only the leading or trailing separator's.
        if (component.empty() && i != 0 && i != path.size())
            return false;
        begin = i + 1;
    }
    return true;
}

void runNotification(std::mutex& volumeLock, const std::shared_ptr<VFS::VFSNode>& root, long result,
                     std::initializer_list<const std::wstring*> paths, const std::wstring& subject,
                     const std::function<void()>& body)
{
    // Held until body returns or throws. std::mutex is not recursive, so body must not start
    // another notification on the same volume.
    std::lock_guard<std::mutex> lock(volumeLock);
    assertionCheck(__FILE__, __LINE__, root != nullptr && !root->isCorrupt(), OSKO_ERROR_ACCESS_DENIED,
                   "volume is corrupt");
    for (const std::wstring* path : paths) {
        if (!isAcceptablePath(*path))
            throwUnexpectedFilename(__FILE__, __LINE__, *path, result);
    }
    // Only VFSNotFound is translated; every other exception leaves body unchanged. Changes body
    // made before it threw are not undone.
    try {
        body();
    } catch (const VFS::VFSNotFound&) {
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, L"no VFS node for " + quoted(subject));
    }
}

// The returned lock refers to a mutex inside the node but does not keep the node alive, so the
// caller has to hold its reference for as long as the lock. As the mutex is recursive, a thread
// that already holds it can lock the same directory again.
std::unique_lock<std::recursive_mutex> lockDirectory(const std::shared_ptr<VFS::VFSNode>& directory)
{
    if (!directory)
        return std::unique_lock<std::recursive_mutex>();
    return std::unique_lock<std::recursive_mutex>(directory->nodeMutex());
}

void updateIndex(std::shared_ptr<VolumeMetadataCache> cache, std::shared_ptr<RVXML::IndexFileManager> index,
                 std::shared_ptr<VFS::VFSNode> root)
{
    // The cache has to be refreshed first because the new model on the next line is built from it.
    cache->updateIndex();
    index->setRoot(NS_FSMUTIL::createIndexFileManager(cache)->getRoot());
    // The model has already been replaced here, so a missing node is reported with the new index
    // content in place.
    const auto node = findNodeInDirectory(root, L"INDEX.XML", OSKO_NAMING_MODE_CANONICAL);
    assertionCheck(__FILE__, __LINE__, node != nullptr, OSKO_ERROR_INTERNAL, "no VFS node for index");
    node->updateFindData();
}

void updateAlias(std::shared_ptr<VolumeMetadataCache> cache, const std::vector<unsigned char>& kestoId,
                 _OSKO_NAMING_MODE namingMode, std::vector<char>& generatedAliasList,
                 std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> root,
                 std::shared_ptr<VFS::VFSNode> kestoMirror)
{
    cache->updateAlias();
    aliasList->setRoot(NS_FSMUTIL::createAliasListManager(cache, kestoId, generatedAliasList, false)->getRoot());
    // In the other naming modes the nodes stay as they are; only the model and the generated list
    // have been refreshed.
    if (namingMode != OSKO_NAMING_MODE_ARBITRARY)
        return;
    // The type and path of the nodes depend on whether a real alias list exists, which may have
    // changed, so they are erased and inserted again instead of refreshed. Unlike
    // eraseNodeInDirectory, these calls let a VFSNotFound through to the caller.
    root->erase(L"ALIAS.XML", OSKO_NAMING_MODE_CANONICAL, false);
    kestoMirror->erase(L"ALIAS.XML", OSKO_NAMING_MODE_CANONICAL, false);
    const bool realAlias = cache->testAlias();
    // Without a real alias list the nodes take the index file's path, and the virtual type tells
    // them apart from a real list.
    const std::wstring path = realAlias ? PATH::RLAAliasListPath(L"") : PATH::RLAIndexPath(L"");
    const VFS::VFSFileType type =
        realAlias ? VFS::VFS_FILE_TYPE_REAL_ALIAS_LIST : VFS::VFS_FILE_TYPE_VIRTUAL_ALIAS_LIST;
    root->insert(L"ALIAS.XML", path, type);
    kestoMirror->insert(L"ALIAS.XML", path, type);
}

void updateDiscmeta(std::shared_ptr<VolumeMetadataCache> cache, std::shared_ptr<RVXML::DiscMetaManager> discMeta,
                    std::shared_ptr<VFS::VFSNode> root)
{
    cache->updateDiscMeta();
    discMeta->setRoot(NS_FSMUTIL::createDiscMetaManager(cache)->getRoot());
    auto node = findNodeInDirectory(root, L"DISCMETA.XML", OSKO_NAMING_MODE_CANONICAL);
    if (!node) {
        // The volume had no DISCMETA.XML until now.
        try {
            const std::wstring path = PATH::RLADiscMetaPath(L"");
            root->insert(L"DISCMETA.XML", path, VFS::VFS_FILE_TYPE_DISCMETA);
            const auto kesto = findNodeInDirectory(root, L"KESTO", OSKO_NAMING_MODE_CANONICAL);
            if (kesto)
                kesto->insert(L"DISCMETA.XML", path, VFS::VFS_FILE_TYPE_KESTO_FILE);
            // Without a KESTO directory node stays empty and the assertion below fails, even
            // though the root has gained its DISCMETA.XML by then.
            node = kesto ? findNodeInDirectory(root, L"DISCMETA.XML", OSKO_NAMING_MODE_CANONICAL) : nullptr;
        } catch (const SDKException&) {
            // A failed insertion ends in the same "no VFS node for discmeta" error as a missing
            // node, so the original exception's text is lost.
            node.reset();
        }
        assertionCheck(__FILE__, __LINE__, node != nullptr, OSKO_ERROR_INTERNAL, "no VFS node for discmeta");
    }
    node->updateFindData();
}

void updateMediaPro(std::shared_ptr<VolumeMetadataCache> cache, std::shared_ptr<RVXML::IndexFileManager> index,
                    std::shared_ptr<RVXML::DiscMetaManager> discMeta,
                    std::shared_ptr<RVXML::AliasListManager> aliasList, _OSKO_NAMING_MODE namingMode,
                    std::vector<char>& generatedMediaProfile,
                    std::shared_ptr<RVXML::MediaProfileManager> mediaProfile, std::shared_ptr<VFS::VFSNode> root,
                    const std::wstring& softwareVersion, const std::wstring& modelName, bool compatibility)
{
    // The profile is built from the index, disc metadata and alias list models, so those have to
    // be refreshed before this is called.
    const auto generated =
        NS_FSMUTIL::createMediaProfileManager(cache, index, discMeta, aliasList, namingMode, generatedMediaProfile,
                                              softwareVersion, modelName, compatibility);
    mediaProfile->setRoot(generated->getRoot());
    const auto node = findNodeInDirectory(root, L"MEDIAPRO.XML", OSKO_NAMING_MODE_CANONICAL);
    assertionCheck(__FILE__, __LINE__, node != nullptr, OSKO_ERROR_INTERNAL, "no VFS node for media profile");
    node->updateFindData();
}

// directory is dereferenced unchecked and must not be empty.
std::shared_ptr<VFS::VFSNode> findNodeInDirectory(std::shared_ptr<VFS::VFSNode> directory, const std::wstring& name,
                                                  _OSKO_NAMING_MODE namingMode)
{
    try {
        return directory->find(name, namingMode, false);
    } catch (const VFS::VFSNotFound&) {
        return nullptr;
    }
}

// Takes the id from the node's canonical name, not from name itself, so a name looked up in the
// alias naming mode still gives the canonical id.
std::wstring getID(std::shared_ptr<VFS::VFSNode> directory, const std::wstring& name, _OSKO_NAMING_MODE namingMode)
{
    const auto node = findNodeInDirectory(std::move(directory), name, namingMode);
    return node ? PATH::getIDFromCanonicalPath(node->getCanonicalName()) : std::wstring();
}

// text is joined directly to the quoted subject, so it has to end with its own space.
std::wstring requireID(std::shared_ptr<VFS::VFSNode> directory, const std::wstring& name, _OSKO_NAMING_MODE namingMode,
                       const wchar_t* text, const std::wstring& subject)
{
    std::wstring id = getID(std::move(directory), name, namingMode);
    if (!PATH::isCanonical(id))
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, text + quoted(subject));
    return id;
}

bool corruptNodeInDirectory(std::shared_ptr<VFS::VFSNode> directory, const std::wstring& name, _OSKO_NAMING_MODE)
{
    // The mode argument is ignored because callers may build names from a canonical id, which
    // would not be found among alias names.
    const auto node = findNodeInDirectory(std::move(directory), name, OSKO_NAMING_MODE_CANONICAL);
    if (!node)
        return false;
    node->setCorrupt();
    return true;
}

void eraseNodeInDirectory(std::shared_ptr<VFS::VFSNode> directory, const std::wstring& name, _OSKO_NAMING_MODE)
{
    try {
        directory->erase(name, OSKO_NAMING_MODE_CANONICAL, false);
    } catch (const VFS::VFSNotFound&) {
    }
}

} // namespace NOTIFY
} // namespace OSKOCORE
