// The virtual tree of an opened volume: nodes with a canonical and an arbitrary name, directories
// with their two ordered child lists and name maps, the file and real-folder classes, and the
// resolution of a path from a start node.
#pragma once

#include <VFS/VFSPath.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct _OSKO_FIND_DATA;

namespace OSKOCORE {

class FileStructureManager;

namespace VFS {

// Abstract node; always owned by std::shared_ptr (a directory owns its children, a child refers
// to its parent weakly). Every operation on a node's names, paths, type, flags, find data or
// children locks the node's recursive mutex for its whole duration; locks are only ever nested
// downwards (a directory, then its children), never from a node to its parent.
// Failures are SDKException, or VFSNotFound for an absent name.
class VFSNode : public std::enable_shared_from_this<VFSNode> {
public:
    VFSNode(const VFSNode&) = delete;
    VFSNode& operator=(const VFSNode&) = delete;
    virtual ~VFSNode();

    virtual bool isRoot() const = 0;
    virtual bool isDirectory() const = 0;
    virtual bool isFile() const;
    // The view generates the node's content or listing (not one real file or folder).
    virtual bool isVirtual() const = 0;
    virtual bool isReal() const;
    virtual bool isCorrupt() const;
    // Sets the flag for good. The root also takes the default find data of a corrupt root; any
    // other node then marks the root corrupt.
    virtual void setCorrupt();
    // OSKO_ERROR_INTERNAL "naming mode = N" for a mode other than 1 or 2.
    virtual std::wstring getName(_OSKO_NAMING_MODE mode) const;
    virtual const std::wstring& getCanonicalName() const;
    virtual std::wstring getArbitraryName() const;
    // OSKO_ERROR_UNSUPPORTED_OPERATION "root cannot be renamed" on the root; otherwise stores the
    // name (unchecked against the siblings) and has the parent re-sort its children.
    virtual void setArbitraryName(const std::wstring& name);
    // The root returns itself; empty when the parent no longer exists.
    virtual std::shared_ptr<VFSNode> getParent();
    // Through the parents; empty when a parent is gone.
    virtual std::shared_ptr<VFSNode> getRoot() const;
    // The real folder the volume is mounted at (kept by the root); empty without a root.
    virtual std::wstring getOskoRootPath() const;
    // Empty when the volume object is gone or the node has no root.
    virtual std::shared_ptr<OSKOCORE::FileStructureManager> getFSM() const;
    virtual void setFindData(std::shared_ptr<_OSKO_FIND_DATA> findData);
    virtual std::shared_ptr<_OSKO_FIND_DATA> getFindData();
    virtual void clearFindData();
    // Recomputes and stores the find data by the rule of the node's kind.
    virtual void updateFindData() = 0;
    virtual void setFileType(VFSFileType type);
    virtual VFSFileType getFileType() const;
    // Relative to the volume root, beginning with "/".
    virtual void setRealPath(const std::wstring& realPath);
    virtual std::wstring getRealPath() const;

    // Directory operations; a node that is no directory throws OSKO_ERROR_INTERNAL
    // "unexpected operation".
    //
    // The child of that name: exact lookup in the mode's map when the name holds no wildcard; with a
    // wildcard, or when the exact lookup fails, the first child in the mode's order whose name
    // matches (ignoring case when asked). VFSNotFound when none does; OSKO_ERROR_INTERNAL "empty name".
    virtual std::shared_ptr<VFSNode> find(const std::wstring& name, _OSKO_NAMING_MODE mode, bool ignoreCase) const;
    // Removes the child find() gives; VFSNotFound passes.
    virtual void erase(const std::wstring& name, _OSKO_NAMING_MODE mode, bool ignoreCase);
    // The children in code-unit order of their names in that mode: the directory's own list, which
    // the next insert, erase or rename in the directory changes (callers hold the volume's lock).
    virtual const std::vector<std::shared_ptr<VFSNode>>& getSortedEntries(_OSKO_NAMING_MODE mode) const;
    // Makes a child of the class the type calls for, computes its find data (clip files and Sub
    // MXF files later, on first use) and files it in order. OSKO_ERROR_INVALID_PARAMETER
    // "canonical file name conflict" / "arbitrary file name conflict"; OSKO_ERROR_INTERNAL
    // "unknown node type" (0), "unexpected node type: root" (1), "undefined node type" (17, 19,
    // above 24). A failure leaves the directory unchanged.
    virtual std::shared_ptr<VFSNode> insert(const std::wstring& canonicalName, const std::wstring& arbitraryName,
                                            const std::wstring& realPath, VFSFileType type);
    // The same with name as both names.
    virtual std::shared_ptr<VFSNode> insert(const std::wstring& name, const std::wstring& realPath, VFSFileType type);
    // The directory's name-update counter: 1 when made, raised by every change of its children.
    virtual std::uint32_t getNodeNameUpdate() const;
    virtual void notifyParentOfNodeNameUpdate() const;
    // Re-sorts both child lists, rebuilds both maps and raises the counter.
    virtual void receiveNodeNameUpdate();

    // The node's own lock, for callers that hold a directory across several of its operations.
    std::recursive_mutex& nodeMutex() const { return m_mutex; }

protected:
    VFSNode(std::shared_ptr<VFSNode> parent, const std::wstring& canonicalName, const std::wstring& arbitraryName,
            const std::wstring& realPath, VFSFileType type);
    // Takes ownership of a new node and stores its self reference (the factories' last step).
    template <typename Node>
    static std::shared_ptr<Node> adopt(Node* raw)
    {
        std::shared_ptr<Node> node(raw);
        node->m_self = node;
        return node;
    }
    std::shared_ptr<VFSNode> self() const;

    std::wstring m_canonicalName;
    std::wstring m_arbitraryName;
    std::weak_ptr<VFSNode> m_parent;
    std::weak_ptr<VFSNode> m_self;
    std::wstring m_oskoRootPath; // the root only
    std::wstring m_realPath;
    VFSFileType m_fileType;
    bool m_corrupt;
    std::shared_ptr<_OSKO_FIND_DATA> m_findData;
    std::weak_ptr<OSKOCORE::FileStructureManager> m_fsm; // the root only
    mutable std::recursive_mutex m_mutex;
};

// Orders nodes by their canonical names (mode 1) or their arbitrary names (any other mode), in
// code-unit order.
class nodeNameComparator {
public:
    explicit nodeNameComparator(_OSKO_NAMING_MODE mode);
    bool operator()(const std::shared_ptr<VFSNode>& a, const std::shared_ptr<VFSNode>& b) const;

private:
    _OSKO_NAMING_MODE m_mode;
};

// A virtual folder (Clip, Edit, Sub, Component, KESTO and its material folders) or the root.
class VFSDirectory : public VFSNode {
public:
    static std::shared_ptr<VFSDirectory> create(std::shared_ptr<VFSNode> parent, const std::wstring& canonicalName,
                                                const std::wstring& arbitraryName, const std::wstring& realPath,
                                                VFSFileType type);
    // The root: empty names, parent and self itself, the volume's root path and a weak reference to
    // the volume.
    static std::shared_ptr<VFSDirectory> createRoot(std::shared_ptr<OSKOCORE::FileStructureManager> volume,
                                                    const std::wstring& volumeRootPath, const std::wstring& realPath,
                                                    VFSFileType type);

    bool isRoot() const override;
    bool isDirectory() const override;
    bool isVirtual() const override;
    void updateFindData() override;
    std::shared_ptr<VFSNode> find(const std::wstring& name, _OSKO_NAMING_MODE mode, bool ignoreCase) const override;
    void erase(const std::wstring& name, _OSKO_NAMING_MODE mode, bool ignoreCase) override;
    const std::vector<std::shared_ptr<VFSNode>>& getSortedEntries(_OSKO_NAMING_MODE mode) const override;
    using VFSNode::insert;
    std::shared_ptr<VFSNode> insert(const std::wstring& canonicalName, const std::wstring& arbitraryName,
                                    const std::wstring& realPath, VFSFileType type) override;
    std::uint32_t getNodeNameUpdate() const override;
    void receiveNodeNameUpdate() override;

    // Files an existing node in both lists and both maps: no conflict check, no counter change.
    void insertNode(std::shared_ptr<VFSNode> node);
    // OSKO_ERROR_INVALID_PARAMETER "canonical file name conflict" or "arbitrary file name conflict"
    // when a child holds that name exactly.
    void checkFileNameConflict(const std::wstring& canonicalName, const std::wstring& arbitraryName) const;
    // Raises the counter without locking.
    void renewNodeNameUpdate();

protected:
    VFSDirectory(std::shared_ptr<VFSNode> parent, const std::wstring& canonicalName,
                 const std::wstring& arbitraryName, const std::wstring& realPath, VFSFileType type);

    std::uint32_t m_nodeNameUpdate;
    bool m_isRoot;
    std::vector<std::shared_ptr<VFSNode>> m_canonicalList;
    std::vector<std::shared_ptr<VFSNode>> m_arbitraryList;
    std::map<std::wstring, std::shared_ptr<VFSNode>> m_canonicalMap;
    std::map<std::wstring, std::shared_ptr<VFSNode>> m_arbitraryMap;
};

// A file whose content the view generates.
class VFSFile : public VFSNode {
public:
    bool isRoot() const override;
    bool isDirectory() const override;
    bool isVirtual() const override;

protected:
    using VFSNode::VFSNode;
};

// ALIAS.XML generated when the volume has none.
class VFSAliasListFile : public VFSFile {
public:
    static std::shared_ptr<VFSAliasListFile> create(std::shared_ptr<VFSNode> parent, const std::wstring& canonicalName,
                                                    const std::wstring& arbitraryName, const std::wstring& realPath,
                                                    VFSFileType type);
    void updateFindData() override;

protected:
    using VFSFile::VFSFile;
};

// The generated MEDIAPRO.XML.
class VFSMediaProfileFile : public VFSFile {
public:
    static std::shared_ptr<VFSMediaProfileFile> create(std::shared_ptr<VFSNode> parent,
                                                       const std::wstring& canonicalName,
                                                       const std::wstring& arbitraryName,
                                                       const std::wstring& realPath, VFSFileType type);
    void updateFindData() override;

protected:
    using VFSFile::VFSFile;
};

// The generated SYSPRO.XML.
class VFSSystemProfileFile : public VFSFile {
public:
    static std::shared_ptr<VFSSystemProfileFile> create(std::shared_ptr<VFSNode> parent,
                                                        const std::wstring& canonicalName,
                                                        const std::wstring& arbitraryName,
                                                        const std::wstring& realPath, VFSFileType type);
    void updateFindData() override;

protected:
    using VFSFile::VFSFile;
};

// A clip shown as one MXF file synthesised from its essence files; its real path is the clip folder.
class VFSClipFile : public VFSFile {
public:
    static std::shared_ptr<VFSClipFile> create(std::shared_ptr<VFSNode> parent, const std::wstring& canonicalName,
                                               const std::wstring& arbitraryName, const std::wstring& realPath,
                                               VFSFileType type);
    void updateFindData() override;

protected:
    using VFSFile::VFSFile;
};

// A file read from one real file of the volume.
class VFSRealFile : public VFSNode {
public:
    static std::shared_ptr<VFSRealFile> create(std::shared_ptr<VFSNode> parent, const std::wstring& canonicalName,
                                               const std::wstring& arbitraryName, const std::wstring& realPath,
                                               VFSFileType type);
    bool isRoot() const override;
    bool isDirectory() const override;
    bool isVirtual() const override;
    void updateFindData() override;
    using VFSNode::getRealPath;
    virtual std::wstring getRealPath();

protected:
    using VFSNode::VFSNode;
};

// A real metadata or component file whose read-only state is that of its material folder.
class VFSRealFileAttributePlus : public VFSRealFile {
public:
    static std::shared_ptr<VFSRealFileAttributePlus> create(std::shared_ptr<VFSNode> parent,
                                                            const std::wstring& canonicalName,
                                                            const std::wstring& arbitraryName,
                                                            const std::wstring& realPath, VFSFileType type);
    void updateFindData() override;

protected:
    using VFSRealFile::VFSRealFile;
};

// A real folder shown in the tree (General, UserData); searched below by the real-folder finder.
class VFSRealDirectory : public VFSNode {
public:
    static std::shared_ptr<VFSRealDirectory> create(std::shared_ptr<VFSNode> parent,
                                                    const std::wstring& canonicalName,
                                                    const std::wstring& arbitraryName,
                                                    const std::wstring& realPath, VFSFileType type);
    bool isRoot() const override;
    bool isDirectory() const override;
    bool isVirtual() const override;
    void updateFindData() override;

protected:
    using VFSNode::VFSNode;
};

// OSKO_ERROR_INTERNAL "naming mode = N" unless mode is 1 or 2.
void checkNamingMode(_OSKO_NAMING_MODE mode);

// Follows the names from start: each name is looked up exactly, then ignoring case. Empty when a
// name is not found; start for no names. "empty name" and "unexpected operation" (a name below a
// file) pass as SDKException.
std::shared_ptr<VFSNode> findVFSNode(std::shared_ptr<VFSNode> start, const std::vector<std::wstring>& names,
                                     _OSKO_NAMING_MODE mode);
// A path of one delimiter gives start; otherwise the names of tokenizePath (none: empty result).
std::shared_ptr<VFSNode> findVFSNode(std::shared_ptr<VFSNode> start, const std::wstring& path,
                                     _OSKO_NAMING_MODE mode);

} // namespace VFS
} // namespace OSKOCORE
