// Directory searches of the read-only view: the search handle FSM::Finder, the per-level search of
// the virtual tree VFS::VFSFinder, and VFS::RealFinder over the real folders General and UserData.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>

#include <OSKOCOREAPI/OSKOFindData.h>
#include <OSKOCOREAPI/object_map.h>
#include <VFS/VFSNode.h>
#include <VFS/VFSPath.h>


namespace OSKOCORE {

class FileStructureManager;

namespace VFS {

// A search strategy: find fills the record with the next result or throws VFSNotFound.
class VFSFinderIF : public object {
public:
    ~VFSFinderIF() override;
    virtual void find(_OSKO_FIND_DATA* fd) = 0;
};

// Reads a real folder below the volume root. No link is ever followed: a link is reported as
// itself, and a path that passes through one is not found.
class RealFinder : public VFSFinderIF {
public:
    // The path searched is the node's real folder followed by criteria[start..]. A last criterion
    // holding '*' or '?' lists the folder before it, reporting the entries whose names it matches
    // (whole name, case ignored); otherwise the path is examined itself, and a folder's entries
    // follow its own record on later calls. fd gets the first result.
    // Throws VFSNotFound when nothing matches or the path cannot be read; SDKException
    // OSKO_ERROR_INTERNAL "criteria_.size()" for a start beyond the criteria and
    // OSKO_ERROR_INVALID_PARAMETER for a "." or ".." criterion.
    static std::shared_ptr<RealFinder> findFirst(_OSKO_FIND_DATA* fd, std::shared_ptr<VFSNode> node,
                                                 const std::vector<std::wstring>& criteria, unsigned start);
    ~RealFinder() override;
    RealFinder(const RealFinder&) = delete;
    RealFinder& operator=(const RealFinder&) = delete;

    // The next entry of the open folder, in the order the platform lists them ("." and ".."
    // included); an entry gone since the folder was read, or whose name is not UTF-8, is passed
    // over. VFSNotFound at the end; SDKException OSKO_ERROR_INTERNAL "_dir is null" when the search
    // matched a single file.
    void find(_OSKO_FIND_DATA* fd) override;

    RealFinder();

private:
    DIR* m_dir;
    std::string m_path;       // UTF-8 path of the open folder
    std::wstring m_filter;    // wildcard the entries must match; empty: every entry
};

// Searches one directory of the virtual tree at one level (tier) of the criteria.
class VFSFinder : public VFSFinderIF {
public:
    // criteria must outlive the search (the Finder holds them). SDKException OSKO_ERROR_INTERNAL
    // "tier = <t>, criteria size = <n>" for a tier beyond the criteria, "empty criterion" for an
    // empty name.
    static std::shared_ptr<VFSFinder> create(std::shared_ptr<VFSNode> directory,
                                             const std::vector<std::wstring>& criteria, _OSKO_NAMING_MODE mode,
                                             unsigned tier);
    // The next match in name order of the naming mode, depth first; VFSNotFound at the end or when
    // the directory has left the tree. A change of the directory between two calls resumes after
    // the name returned last.
    void find(_OSKO_FIND_DATA* fd) override;

    VFSFinder(std::shared_ptr<VFSNode> directory, const std::vector<std::wstring>& criteria, _OSKO_NAMING_MODE mode,
              unsigned tier);

private:
    std::shared_ptr<VFSNode> validateMyself() const;
    void updateNodeNames(const std::shared_ptr<VFSNode>& directory, bool directoriesOnly);
    void leafSearch(_OSKO_FIND_DATA* fd, const std::shared_ptr<VFSNode>& directory);
    void nodeSearch(_OSKO_FIND_DATA* fd, const std::shared_ptr<VFSNode>& directory);
    std::size_t getResumePosition() const;

    std::weak_ptr<VFSNode> m_directory;
    const std::vector<std::wstring>& m_criteria;
    _OSKO_NAMING_MODE m_mode;
    std::uint32_t m_tier;
    std::wstring m_pattern;           // the tier's criterion
    std::wstring m_currentName;       // returned or descended into last; empty before the first call
    std::size_t m_currentIndex;
    std::uint32_t m_lastCounter;      // the directory's name-update counter when m_names was built
    std::vector<std::wstring> m_names;
    bool m_refresh;
    std::shared_ptr<VFSFinderIF> m_child;
};

} // namespace VFS

namespace FSM {

// One search of an opened volume, from FindFirstFile to FindClose; the volume's set of open
// searches owns it.
class Finder : public object {
public:
    // SDKException OSKO_ERROR_INVALID_PARAMETER "no search criteria", "invalid search criteria",
    // "no valid search criteria" for a bad pattern.
    static std::shared_ptr<Finder> create(std::shared_ptr<FileStructureManager> volume, std::shared_ptr<VFS::VFSNode> root,
                                          const std::wstring& pattern, _OSKO_NAMING_MODE mode);
    ~Finder() override;

    // The next match under the volume's lock; VFSNotFound at the end, also once the volume is gone.
    virtual void Find(_OSKO_FIND_DATA* fd);
    // Takes the search out of its volume's set (FileStructureManager::FindClose).
    virtual void Close();

    // Find for a caller that already holds the volume's lock (FileStructureManager::FindFirstFile).
    void FindHoldingVolumeLock(_OSKO_FIND_DATA* fd);

    // Splits the pattern into one name per level; one leading and one trailing delimiter allowed.
    void setCriteria(const std::wstring& pattern);
    const std::vector<std::wstring>& criteria() const;

    Finder(std::shared_ptr<FileStructureManager> volume, _OSKO_NAMING_MODE mode);

private:
    std::vector<std::wstring> m_criteria;
    _OSKO_NAMING_MODE m_mode;
    std::shared_ptr<VFS::VFSFinderIF> m_top;
    std::weak_ptr<FileStructureManager> m_volume;
};

} // namespace FSM
} // namespace OSKOCORE
