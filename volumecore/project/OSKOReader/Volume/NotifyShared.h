// Shared by the change notifications of an opened volume: the frame every notification runs in,
// the texts of its failures, the refreshes of the management files with their models and nodes,
// the node lookups, and the marking and erasing of a material's nodes.
// Failures are SDKException unless a function says otherwise.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <Volume/VolumeModes.h>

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

namespace NOTIFY {

// ---- Frame and texts (NotifyFrame.cpp)

// " (result status == OSKO_ERROR_NONE)" for result 0, else " (result status != OSKO_ERROR_NONE)".
[[nodiscard]] std::wstring resultSuffix(long result);
// The path between two double quotation marks.
[[nodiscard]] std::wstring quoted(const std::wstring& path);
// OSKO_ERROR_INVALID_PARAMETER "unexpected filename \"<path>\"" with the result suffix.
[[noreturn]] void throwUnexpectedFilename(const char* file, unsigned long line, const std::wstring& path,
                                          long result);

// Whether a notification may look at the path: no NUL, no wildcard (a lookup would take the first
// match), no "." or ".." component and no two separators in a row.
[[nodiscard]] bool isAcceptablePath(const std::wstring& path);

// Runs body as one notification: holds volumeLock throughout; a corrupt root (or none) fails
// OSKO_ERROR_ACCESS_DENIED "volume is corrupt" before anything else; then every path in paths that
// isAcceptablePath refuses fails with throwUnexpectedFilename, before body reads anything. A
// VFS::VFSNotFound leaving body becomes OSKO_ERROR_INTERNAL "no VFS node for \"<subject>\"".
void runNotification(std::mutex& volumeLock, const std::shared_ptr<VFS::VFSNode>& root, long result,
                     std::initializer_list<const std::wstring*> paths, const std::wstring& subject,
                     const std::function<void()>& body);

// The directory's own recursive lock; an empty lock for an empty reference.
std::unique_lock<std::recursive_mutex> lockDirectory(const std::shared_ptr<VFS::VFSNode>& directory);

// ---- Shared updates (NotifyFrame.cpp). Each re-reads its file into the cache, builds a new model
// and moves its root into the manager given (so every holder of the manager sees the new content),
// then refreshes the file's node.

// OSKO_ERROR_INTERNAL "no VFS node for index" without the root's INDEX.XML.
void updateIndex(std::shared_ptr<VolumeMetadataCache> cache, std::shared_ptr<RVXML::IndexFileManager> index,
                 std::shared_ptr<VFS::VFSNode> root);
// A real ALIAS.XML that fails to parse propagates its failure. generatedAliasList is rewritten in
// place. In naming mode 2 the ALIAS.XML nodes of root and kestoMirror are made anew, as the real
// file when the cache has one, else as the generated one.
void updateAlias(std::shared_ptr<VolumeMetadataCache> cache, const std::vector<unsigned char>& kestoId,
                 _OSKO_NAMING_MODE namingMode, std::vector<char>& generatedAliasList,
                 std::shared_ptr<RVXML::AliasListManager> aliasList, std::shared_ptr<VFS::VFSNode> root,
                 std::shared_ptr<VFS::VFSNode> kestoMirror);
// A volume without DISCMETA.XML nodes gains them (root and mirror KESTO); OSKO_ERROR_INTERNAL
// "no VFS node for discmeta" when that fails.
void updateDiscmeta(std::shared_ptr<VolumeMetadataCache> cache, std::shared_ptr<RVXML::DiscMetaManager> discMeta,
                    std::shared_ptr<VFS::VFSNode> root);
// Regenerates MEDIAPRO.XML created now, rewriting generatedMediaProfile in place;
// OSKO_ERROR_INTERNAL "no VFS node for media profile" without its node.
void updateMediaPro(std::shared_ptr<VolumeMetadataCache> cache, std::shared_ptr<RVXML::IndexFileManager> index,
                    std::shared_ptr<RVXML::DiscMetaManager> discMeta,
                    std::shared_ptr<RVXML::AliasListManager> aliasList, _OSKO_NAMING_MODE namingMode,
                    std::vector<char>& generatedMediaProfile,
                    std::shared_ptr<RVXML::MediaProfileManager> mediaProfile, std::shared_ptr<VFS::VFSNode> root,
                    const std::wstring& softwareVersion, const std::wstring& modelName, bool compatibility);

// ---- Lookups (NotifyFrame.cpp)

// The child named name in the mode's names; empty when there is none (other failures propagate).
[[nodiscard]] std::shared_ptr<VFS::VFSNode> findNodeInDirectory(std::shared_ptr<VFS::VFSNode> directory,
                                                                const std::wstring& name,
                                                                _OSKO_NAMING_MODE namingMode);
// The canonical id of that child (test it with PATH::isCanonical); empty when there is none.
[[nodiscard]] std::wstring getID(std::shared_ptr<VFS::VFSNode> directory, const std::wstring& name,
                                 _OSKO_NAMING_MODE namingMode);
// getID's id, which must be canonical: else OSKO_ERROR_INTERNAL with text and the quoted subject
// ("unable to get Clip ID for \"/Clip/X.MXF\"").
[[nodiscard]] std::wstring requireID(std::shared_ptr<VFS::VFSNode> directory, const std::wstring& name,
                                     _OSKO_NAMING_MODE namingMode, const wchar_t* text, const std::wstring& subject);
// By canonical name whatever the mode: marks the child corrupt (and so the volume); false when
// there is no such child.
bool corruptNodeInDirectory(std::shared_ptr<VFS::VFSNode> directory, const std::wstring& name,
                            _OSKO_NAMING_MODE namingMode);
// By canonical name whatever the mode: removes the child when it is there.
void eraseNodeInDirectory(std::shared_ptr<VFS::VFSNode> directory, const std::wstring& name,
                          _OSKO_NAMING_MODE namingMode);

// ---- A material's nodes (NotifyDelete.cpp)

// Marks the clip's nodes in Clip (and Sub when given) corrupt, and the edit lists in Edit (when
// given) that refer to it. name may carry a path; it is looked up in the naming mode.
void corruptClip(const std::wstring& name, _OSKO_NAMING_MODE namingMode,
                 std::shared_ptr<RVXML::IndexFileManager> index, std::shared_ptr<VFS::VFSNode> clipDir,
                 std::shared_ptr<VFS::VFSNode> editDir, std::shared_ptr<VFS::VFSNode> subDir);
// The same for a component in Component and the edit lists that refer to it.
void corruptComponent(const std::wstring& name, _OSKO_NAMING_MODE namingMode,
                      std::shared_ptr<RVXML::IndexFileManager> index, std::shared_ptr<VFS::VFSNode> componentDir,
                      std::shared_ptr<VFS::VFSNode> editDir);
// The edit list named name (in the naming mode) and its metadata in Edit.
void corruptEditList(const std::wstring& name, _OSKO_NAMING_MODE namingMode, std::shared_ptr<VFS::VFSNode> editDir);
// The edit list of that canonical id and its metadata in Edit.
void corruptEditList(const std::wstring& id, std::shared_ptr<VFS::VFSNode> editDir);

// The clip's files and folder in the mirror KESTO/CLPR, where present.
void eraseNodeRLAClipCache(std::shared_ptr<VFS::VFSNode> clipMirror, const std::wstring& id);
// The edit list's files and folder in the mirror KESTO/EDTR, where present.
void eraseNodeRLAEditlistCache(std::shared_ptr<VFS::VFSNode> editlistMirror, const std::wstring& id);

} // namespace NOTIFY
} // namespace OSKOCORE
