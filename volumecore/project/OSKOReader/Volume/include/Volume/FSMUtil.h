// The building blocks of an opened volume: the models made from its cached management files, the
// generated media profile, and the nodes one clip, edit list or component adds to the virtual tree.
// Failures are SDKException unless a function says otherwise.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <OSKOCOREAPI/OSKOTimeStamp.h>
#include <VFS/VFSPath.h>

namespace OSKOCORE {

class VolumeMetadataCache;

namespace RVXML {
class AliasListManager;
class DiscMetaManager;
class IndexFileManager;
class MediaProfileManager;
} // namespace RVXML

namespace VFS {
class VFSNode;
} // namespace VFS

namespace NS_FSMUTIL {

// The index model of the cached INDEX.XML; when that fails to parse, the cache re-reads INDEX.BUP
// and parses it. When that fails too: OSKO_ERROR_DISC_CORRUPTED with the root path as message.
std::shared_ptr<RVXML::IndexFileManager> createIndexFileManager(std::shared_ptr<VolumeMetadataCache> cache);
// The disc-meta model of the cached DISCMETA.XML; without one, or when it fails to parse, a model
// without root. Never fails on content.
std::shared_ptr<RVXML::DiscMetaManager> createDiscMetaManager(std::shared_ptr<VolumeMetadataCache> cache);
// The alias-list model of the cached ALIAS.XML. Without one (or, when tolerant, when it fails to
// parse) an empty list naming kestoId. generatedAliasList receives the text of that empty list only
// when the volume has no ALIAS.XML, else it is emptied; it is replaced only once the text is whole.
std::shared_ptr<RVXML::AliasListManager> createAliasListManager(std::shared_ptr<VolumeMetadataCache> cache,
                                                                const std::vector<unsigned char>& kestoId,
                                                                std::vector<char>& generatedAliasList,
                                                                bool tolerant);

// A new media-profile model of the volume; its MEDIAPRO.XML text replaces out once it is whole.
// compatibility selects profile version 1.20 (else 2.00). The model's compatibility check covers
// the namespace of every material's non-real-time metadata, whatever compatibility says.
std::shared_ptr<RVXML::MediaProfileManager>
createMediaProfileManager(std::shared_ptr<VolumeMetadataCache> cache, std::shared_ptr<RVXML::IndexFileManager> index,
                          std::shared_ptr<RVXML::DiscMetaManager> discMeta,
                          std::shared_ptr<RVXML::AliasListManager> aliasList, _OSKO_NAMING_MODE namingMode,
                          std::vector<char>& out, const _OSKO_TIMESTAMP& createdAt,
                          const std::wstring& softwareVersion, const std::wstring& modelName, bool compatibility);
// The same, created now (local time).
std::shared_ptr<RVXML::MediaProfileManager>
createMediaProfileManager(std::shared_ptr<VolumeMetadataCache> cache, std::shared_ptr<RVXML::IndexFileManager> index,
                          std::shared_ptr<RVXML::DiscMetaManager> discMeta,
                          std::shared_ptr<RVXML::AliasListManager> aliasList, _OSKO_NAMING_MODE namingMode,
                          std::vector<char>& out, const std::wstring& softwareVersion,
                          const std::wstring& modelName, bool compatibility);

// Nodes of one material. The mirror folder (the material's folder under KESTO/CLPR or KESTO/EDTR)
// may be empty: its nodes are then left out.
//
// The clip file, its KLV and non-real-time metadata when the cache knows them, and its proxy when
// the clip's S01.MXF exists.
void registerClipToVFS(std::shared_ptr<VolumeMetadataCache> cache,
                       std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> clipDir,
                       std::shared_ptr<VFS::VFSNode> subDir, std::shared_ptr<VFS::VFSNode> clipMirrorFolder,
                       const std::wstring& clipId);
void insertClipMXF(std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> clipDir,
                   std::shared_ptr<VFS::VFSNode> clipMirrorFolder, const std::wstring& clipId);
void insertClipKlvMeta(std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> clipDir,
                       std::shared_ptr<VFS::VFSNode> clipMirrorFolder, const std::wstring& clipId);
void insertClipNRTMeta(std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> clipDir,
                       std::shared_ptr<VFS::VFSNode> clipMirrorFolder, const std::wstring& clipId);
void insertProxy(std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> subDir,
                 const std::wstring& clipId);

// The edit list and, when the cache knows it, its non-real-time metadata.
void registerEditlistToVFS(std::shared_ptr<VolumeMetadataCache> cache,
                           std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> editDir,
                           std::shared_ptr<VFS::VFSNode> editlistMirrorFolder, const std::wstring& editlistId);
void insertEditList(std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> editDir,
                    std::shared_ptr<VFS::VFSNode> editlistMirrorFolder, const std::wstring& editlistId);
void insertEditListNRTMeta(std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> editDir,
                           std::shared_ptr<VFS::VFSNode> editlistMirrorFolder, const std::wstring& editlistId);

void registerComponentToVFS(std::shared_ptr<VolumeMetadataCache> cache,
                            std::shared_ptr<RVXML::AliasListManager> aliasList,
                            std::shared_ptr<VFS::VFSNode> componentDir, const std::wstring& componentId);
void insertComponent(std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> componentDir,
                     const std::wstring& componentId);

// With an alias: the alias + ".SMI" (no "E01") and the alias + ".MXF"; without, the canonical names.
std::wstring getArbitraryEditlistFileName(std::shared_ptr<RVXML::AliasListManager> aliasList,
                                          const std::wstring& editlistId);
std::wstring getArbitraryComponentFileName(std::shared_ptr<RVXML::AliasListManager> aliasList,
                                           const std::wstring& componentId);

// The index's component ids in order; none when INDEX.XML has no component table (the writer
// leaves it out on a volume without components).
std::vector<std::wstring> getComponentIds(RVXML::IndexFileManager& index);

bool testNRTMetadata(std::shared_ptr<VolumeMetadataCache> cache, const std::wstring& id);
bool testKlvMetadata(std::shared_ptr<VolumeMetadataCache> cache, const std::wstring& id);

} // namespace NS_FSMUTIL
} // namespace OSKOCORE
