// The models an opened volume builds from its cached management files, and the nodes each material
// adds to the virtual tree (at opening and again when the writer adds or moves a material).
#include <Volume/FSMUtil.h>

#include <utility>

#include <boost/iostreams/stream.hpp>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/SDKException.h>
#include <RVXML/AliasListManager.h>
#include <RVXML/DiscMetaManager.h>
#include <RVXML/IndexFileManager.h>
#include <VFS/VFSNode.h>
#include <Volume/VolumeMetadataCache.h>

namespace OSKOCORE {
namespace NS_FSMUTIL {

namespace {

// Inserts the file under both names into dir, and under its canonical name into the mirror folder
// when there is one.
void insertWithMirror(const std::shared_ptr<VFS::VFSNode>& dir, const std::shared_ptr<VFS::VFSNode>& mirrorFolder,
                      const std::wstring& canonicalName, const std::wstring& arbitraryName,
                      const std::wstring& realPath, VFS::VFSFileType type)
{
    // The mirror entry has no second name and gets the KESTO file type whatever the type in dir.
    // CreateFile therefore opens the two entries by different routes: the first by its type and
    // id, the mirror by its path.
    dir->insert(canonicalName, arbitraryName, realPath, type);
    if (mirrorFolder)
        mirrorFolder->insert(canonicalName, realPath, VFS::VFS_FILE_TYPE_KESTO_FILE);
}

// The alias + extension when the list has one for the id, else canonical.
std::wstring aliasedFileName(const std::shared_ptr<RVXML::AliasListManager>& aliasList, const std::wstring& id,
                             const wchar_t* extension, const std::wstring& canonical)
{
    // The extension is added to an alias only, as canonical is already a complete file name. With
    // the alias "Holiday" for E0001 an edit list becomes Holiday.SMI; without one it stays
    // E0001E01.SMI.
    return aliasList->testAlias(id) ? aliasList->getValue(id) + extension : canonical;
}

} // namespace

// Reads the index from the cache and, on any failure, makes the cache turn to the backup and reads
// once more. The caller gets a parsed index or an exception, never null.
std::shared_ptr<RVXML::IndexFileManager> createIndexFileManager(std::shared_ptr<VolumeMetadataCache> cache)
{
    auto index = std::make_shared<RVXML::IndexFileManager>();
    try {
        const auto entry = cache->getIndexCache();
        // A missing entry is turned into an exception so that it takes the same way to the backup
        // as an index that fails to parse.
        assertionCheck(__FILE__, __LINE__, entry != nullptr, OSKO_ERROR_DISC_CORRUPTED, "INDEX.XML not cached");
        index->parse(*entry->getStream());
    } catch (...) {
        // Neither INDEX.XML nor INDEX.BUP: the volume is corrupted, whatever failed in the backup.
        try {
            // Must come before the second getIndexCache, since the same getter is used for the
            // backup.
            cache->updateIndexBUP();
            const auto backup = cache->getIndexCache();
            assertionCheck(__FILE__, __LINE__, backup != nullptr, OSKO_ERROR_DISC_CORRUPTED, "INDEX.BUP not cached");
            index->parse(*backup->getStream());
        } catch (const SDKException&) {
            // Replaces the detail of the second failure with one error that carries the root path
            // of the volume.
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DISC_CORRUPTED, cache->getRootPath());
        }
    }
    return index;
}

// Never returns null: without a cached file the caller gets a manager that has parsed nothing, and
// a parse failure is swallowed.
std::shared_ptr<RVXML::DiscMetaManager> createDiscMetaManager(std::shared_ptr<VolumeMetadataCache> cache)
{
    auto discMeta = std::make_shared<RVXML::DiscMetaManager>();
    if (const auto entry = cache->getDiscMetaCache()) {
        try {
            discMeta->parse(*entry->getStream());
        } catch (...) {
            // A volume opens without its disc meta.
        }
    }
    return discMeta;
}

// There are three outcomes. A readable real list is returned and generatedAliasList is emptied.
// Without a real list an empty one is built and its serialized form goes to generatedAliasList.
// With an unreadable real list in tolerant mode the empty list is returned but generatedAliasList
// stays empty, so a filled buffer means that the volume has no ALIAS.XML.
std::shared_ptr<RVXML::AliasListManager> createAliasListManager(std::shared_ptr<VolumeMetadataCache> cache,
                                                                const std::vector<unsigned char>& kestoId,
                                                                std::vector<char>& generatedAliasList,
                                                                bool tolerant)
{
    // Asked once and kept, because the answer decides both whether to parse and, further down,
    // whether to serialize.
    const bool hasRealAlias = cache->testAlias();
    if (hasRealAlias) {
        auto real = std::make_shared<RVXML::AliasListManager>();
        try {
            const auto entry = cache->getAliasCache();
            assertionCheck(__FILE__, __LINE__, entry != nullptr, OSKO_ERROR_DISC_CORRUPTED, "ALIAS.XML not cached");
            real->parse(*entry->getStream());
            generatedAliasList.clear();
            return real;
        } catch (const SDKException&) {
            // A strict caller gets the original exception; a tolerant one falls through to the
            // empty list.
            if (!tolerant)
                throw;
        }
    }
    auto empty = std::make_shared<RVXML::AliasListManager>();
    empty->createChildElements();
    empty->setKestoIdRef(kestoId);
    std::vector<char> generated;
    if (!hasRealAlias) {
        boost::iostreams::stream<MemorySink> out(generated);
        empty->serialize(out, nullptr);
        // The stream buffers its output, so without the flush the end of the list could be absent
        // from generated when it is swapped out below.
        out.flush();
    }
    // Swapped only after everything has succeeded, so an exception while serializing leaves the
    // caller's buffer as it was. In the tolerant case this also discards old content.
    generatedAliasList.swap(generated);
    return empty;
}

// The MXF node is added unconditionally, while each companion file gets a node only if it is
// found. Called again for a material added later, it looks at the cache and the disc anew.
void registerClipToVFS(std::shared_ptr<VolumeMetadataCache> cache,
                       std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> clipDir,
                       std::shared_ptr<VFS::VFSNode> subDir, std::shared_ptr<VFS::VFSNode> clipMirrorFolder,
                       const std::wstring& clipId)
{
    insertClipMXF(aliasList, clipDir, clipMirrorFolder, clipId);
    // Only the success of the call matters here; the size itself is not used.
    std::int64_t klvSize = 0;
    if (cache->getKlvMetaSize(clipId, klvSize))
        insertClipKlvMeta(aliasList, clipDir, clipMirrorFolder, clipId);
    if (cache->testNrtMeta(clipId))
        insertClipNRTMeta(aliasList, clipDir, clipMirrorFolder, clipId);
    // A clip recorded from a stream without proxy has no S01.MXF.
    if (PATH::RLAFileExists(PATH::RLASubStreamPath(cache->getRootPath(), clipId)))
        insertProxy(aliasList, subDir, clipId);
}

void insertClipMXF(std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> clipDir,
                   std::shared_ptr<VFS::VFSNode> clipMirrorFolder, const std::wstring& clipId)
{
    // An empty root gives a path relative to the volume. The real path of the MXF node is the
    // folder of the clip and not a file, as CreateFile builds the clip's reader from the id.
    const std::wstring clipFolder = PATH::RLAClipDirPath(L"", clipId);
    clipDir->insert(clipId + L".MXF", aliasList->getArbitraryName(clipId) + L".MXF", clipFolder,
                    VFS::VFS_FILE_TYPE_CLIP);
    // The mirror has an I01.PPN entry where the clip folder has the MXF, so insertWithMirror,
    // which uses one canonical name for both, does not fit.
    if (clipMirrorFolder)
        clipMirrorFolder->insert(clipId + L"I01.PPN", clipFolder, VFS::VFS_FILE_TYPE_KESTO_FILE);
}

// The canonical name has to carry the id, because CreateFile takes the id from it to find the
// cached file, whichever of the two names the caller used.
void insertClipKlvMeta(std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> clipDir,
                       std::shared_ptr<VFS::VFSNode> clipMirrorFolder, const std::wstring& clipId)
{
    insertWithMirror(clipDir, clipMirrorFolder, clipId + L"M02.KLV", aliasList->getArbitraryName(clipId) + L"M02.KLV",
                     PATH::RLAKlvMetaPath(L"", clipId), VFS::VFS_FILE_TYPE_CLIP_KLV_META);
}

// The node type leads CreateFile to the same metadata cache that serves edit lists, with the id
// telling them apart.
void insertClipNRTMeta(std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> clipDir,
                       std::shared_ptr<VFS::VFSNode> clipMirrorFolder, const std::wstring& clipId)
{
    insertWithMirror(clipDir, clipMirrorFolder, clipId + L"M01.XML", aliasList->getArbitraryName(clipId) + L"M01.XML",
                     PATH::RLANRTMetaPath(L"", clipId), VFS::VFS_FILE_TYPE_CLIP_NRT_META);
}

// No mirror entry is made. The real path matters here, unlike for the metadata nodes: CreateFile
// joins it to the root and opens that file.
void insertProxy(std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> subDir,
                 const std::wstring& clipId)
{
    subDir->insert(clipId + L"S01.MXF", aliasList->getArbitraryName(clipId) + L"S01.MXF",
                   PATH::RLASubStreamPath(L"", clipId), VFS::VFS_FILE_TYPE_SUB_MXF);
}

// The edit list itself is added without a check; only its metadata depends on the cache.
void registerEditlistToVFS(std::shared_ptr<VolumeMetadataCache> cache,
                           std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> editDir,
                           std::shared_ptr<VFS::VFSNode> editlistMirrorFolder, const std::wstring& editlistId)
{
    insertEditList(aliasList, editDir, editlistMirrorFolder, editlistId);
    if (cache->testNrtMeta(editlistId))
        insertEditListNRTMeta(aliasList, editDir, editlistMirrorFolder, editlistId);
}

void insertEditList(std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> editDir,
                    std::shared_ptr<VFS::VFSNode> editlistMirrorFolder, const std::wstring& editlistId)
{
    // With an alias the E01 part disappears from the second name, whereas the metadata below keeps
    // its M01 after the alias.
    insertWithMirror(editDir, editlistMirrorFolder, editlistId + L"E01.SMI",
                     getArbitraryEditlistFileName(aliasList, editlistId), PATH::RLAEditlistPath(L"", editlistId),
                     VFS::VFS_FILE_TYPE_EDITLIST);
}

void insertEditListNRTMeta(std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> editDir,
                           std::shared_ptr<VFS::VFSNode> editlistMirrorFolder, const std::wstring& editlistId)
{
    insertWithMirror(editDir, editlistMirrorFolder, editlistId + L"M01.XML",
                     aliasList->getArbitraryName(editlistId) + L"M01.XML", PATH::RLANRTMetaPath(L"", editlistId),
                     VFS::VFS_FILE_TYPE_EDITLIST_NRT_META);
}

// The cache is left unnamed because a component has no optional companion to look up; the
// parameter keeps the signature in line with the other register functions.
void registerComponentToVFS(std::shared_ptr<VolumeMetadataCache>, std::shared_ptr<RVXML::AliasListManager> aliasList,
                            std::shared_ptr<VFS::VFSNode> componentDir, const std::wstring& componentId)
{
    insertComponent(std::move(aliasList), std::move(componentDir), componentId);
}

// A component has no mirror entry, and its real path is what CreateFile later opens.
void insertComponent(std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> componentDir,
                     const std::wstring& componentId)
{
    componentDir->insert(componentId + L".MXF", getArbitraryComponentFileName(aliasList, componentId),
                         PATH::RLAComponentPath(L"", componentId), VFS::VFS_FILE_TYPE_COMPONENT);
}

// Public form of the naming rule, so that other code can work out the same name the tree shows.
std::wstring getArbitraryEditlistFileName(std::shared_ptr<RVXML::AliasListManager> aliasList,
                                          const std::wstring& editlistId)
{
    return aliasedFileName(aliasList, editlistId, L".SMI", editlistId + L"E01.SMI");
}

std::wstring getArbitraryComponentFileName(std::shared_ptr<RVXML::AliasListManager> aliasList,
                                           const std::wstring& componentId)
{
    return aliasedFileName(aliasList, componentId, L".MXF", componentId + L".MXF");
}

std::vector<std::wstring> getComponentIds(RVXML::IndexFileManager& index)
{
    // A root without a component table gives an empty list without asking further. When there is
    // no root at all, the question still goes to the index manager.
    const auto root = index.getRoot();
    if (root && !root->testComponentTable())
        return {};
    return index.getComponentIds();
}

// The same test that decides above whether a clip or an edit list gets its M01.XML node.
bool testNRTMetadata(std::shared_ptr<VolumeMetadataCache> cache, const std::wstring& id)
{
    return cache->testNrtMeta(id);
}

// registerClipToVFS goes by getKlvMetaSize instead, so a change here does not alter which nodes
// are added.
bool testKlvMetadata(std::shared_ptr<VolumeMetadataCache> cache, const std::wstring& id)
{
    return cache->testKlvMeta(id);
}

} // namespace NS_FSMUTIL
} // namespace OSKOCORE
