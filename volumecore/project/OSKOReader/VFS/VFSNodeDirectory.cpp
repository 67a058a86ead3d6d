// Directories of the virtual tree: children kept in two ordered lists and two name maps, one pair
// per naming mode.
#include <VFS/VFSNode.h>

#include <VFS/FindData.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

#include <algorithm>

namespace OSKOCORE {
namespace VFS {

namespace {

// Picks the node class from the type, which fixes how the node later computes its find data. The
// node is only built here; putting it into the parent's lists and maps is left to insert.
std::shared_ptr<VFSNode> makeDirectoryChild(const std::shared_ptr<VFSNode>& parent, const std::wstring& canonicalName,
                                            const std::wstring& arbitraryName, const std::wstring& realPath,
                                            VFSFileType type)
{
    switch (type) {
    case VFS_FILE_TYPE_UNDEFINED:
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("unknown node type"));
    case VFS_FILE_TYPE_ROOT:
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("unexpected node type: root"));
    case VFS_FILE_TYPE_CLIP_DIRECTORY:
    case VFS_FILE_TYPE_EDIT_DIRECTORY:
    case VFS_FILE_TYPE_SUB_DIRECTORY:
    case VFS_FILE_TYPE_COMPONENT_DIRECTORY:
    case VFS_FILE_TYPE_KESTO_DIRECTORY:
        return VFSDirectory::create(parent, canonicalName, arbitraryName, realPath, type);
    case VFS_FILE_TYPE_GENERAL_DIRECTORY:
    case VFS_FILE_TYPE_USERDATA_DIRECTORY:
        return VFSRealDirectory::create(parent, canonicalName, arbitraryName, realPath, type);
    case VFS_FILE_TYPE_VIRTUAL_ALIAS_LIST:
        return VFSAliasListFile::create(parent, canonicalName, arbitraryName, realPath, type);
    case VFS_FILE_TYPE_MEDIA_PROFILE:
        return VFSMediaProfileFile::create(parent, canonicalName, arbitraryName, realPath, type);
    case VFS_FILE_TYPE_SYSTEM_PROFILE:
        return VFSSystemProfileFile::create(parent, canonicalName, arbitraryName, realPath, type);
    case VFS_FILE_TYPE_CLIP:
        return VFSClipFile::create(parent, canonicalName, arbitraryName, realPath, type);
    // These kinds need a class of their own because their find data depends on the file type as
    // well as on the node.
    case VFS_FILE_TYPE_CLIP_NRT_META:
    case VFS_FILE_TYPE_CLIP_KLV_META:
    case VFS_FILE_TYPE_COMPONENT:
        return VFSRealFileAttributePlus::create(parent, canonicalName, arbitraryName, realPath, type);
    case VFS_FILE_TYPE_INDEX:
    case VFS_FILE_TYPE_DISCMETA:
    case VFS_FILE_TYPE_REAL_ALIAS_LIST:
    case VFS_FILE_TYPE_EDITLIST:
    case VFS_FILE_TYPE_EDITLIST_NRT_META:
    case VFS_FILE_TYPE_SUB_MXF:
    case VFS_FILE_TYPE_KESTO_FILE:
        return VFSRealFile::create(parent, canonicalName, arbitraryName, realPath, type);
    // No node class exists for single entries of these folders, so they end in the same exception
    // as a value outside the enumeration.
    case VFS_FILE_TYPE_GENERAL_ENTRY:
    case VFS_FILE_TYPE_USERDATA_ENTRY:
        break;
    }
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("undefined node type"));
}

// Removes node from the map entry under name when the entry is node's; another child of that name
// (possible after a rename) then takes the entry.
void eraseDirectoryMapEntry(std::map<std::wstring, std::shared_ptr<VFSNode>>& map,
                            const std::vector<std::shared_ptr<VFSNode>>& canonicalList, const std::wstring& name,
                            const std::shared_ptr<VFSNode>& node, _OSKO_NAMING_MODE mode)
{
    // A map holds one child per name. If the entry belongs to another child of the same name, it
    // must stay.
    const auto it = map.find(name);
    if (it == map.end() || it->second != node)
        return;
    map.erase(it);
    // The node must already be out of canonicalList, or it would be put straight back. Searching
    // from the end picks the same child as receiveNodeNameUpdate, where later children overwrite
    // earlier ones. Example: a, b and c share the arbitrary name X, so X leads to c; after c is
    // erased, X leads to b.
    for (auto child = canonicalList.rbegin(); child != canonicalList.rend(); ++child) {
        if ((*child)->getName(mode) == name) {
            map[name] = *child;
            return;
        }
    }
}

// Sorts by names read once per child: a comparison never sees a name change halfway through.
void sortDirectoryList(std::vector<std::shared_ptr<VFSNode>>& list, _OSKO_NAMING_MODE mode)
{
    std::vector<std::pair<std::wstring, std::shared_ptr<VFSNode>>> keyed;
    keyed.reserve(list.size());
    // std::move is only a cast, so getName still works on the child. From here until the last loop
    // the list holds empty pointers, which is why the caller must hold the directory's lock
    // throughout.
    for (auto& child : list)
        keyed.emplace_back(child->getName(mode), std::move(child));
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i] = std::move(keyed[i].second);
}

} // namespace

nodeNameComparator::nodeNameComparator(_OSKO_NAMING_MODE mode) : m_mode(mode) {}

// Compares by character code, so case matters and "B" comes before "a". The order must match that
// of sortDirectoryList, because insertNode runs a binary search on lists sorted there.
bool nodeNameComparator::operator()(const std::shared_ptr<VFSNode>& a, const std::shared_ptr<VFSNode>& b) const
{
    if (m_mode == OSKO_NAMING_MODE_CANONICAL)
        return a->getCanonicalName() < b->getCanonicalName();
    return a->getArbitraryName() < b->getArbitraryName();
}

// The update counter starts at 1 and grows with each insert, erase and child rename, so a caller
// can compare it with a saved value to see whether the listing has changed.
VFSDirectory::VFSDirectory(std::shared_ptr<VFSNode> parent, const std::wstring& canonicalName,
                           const std::wstring& arbitraryName, const std::wstring& realPath, VFSFileType type)
    : VFSNode(std::move(parent), canonicalName, arbitraryName, realPath, type), m_nodeNameUpdate(1), m_isRoot(false)
{
}

std::shared_ptr<VFSDirectory> VFSDirectory::create(std::shared_ptr<VFSNode> parent, const std::wstring& canonicalName,
                                                   const std::wstring& arbitraryName, const std::wstring& realPath,
                                                   VFSFileType type)
{
    return adopt(new VFSDirectory(std::move(parent), canonicalName, arbitraryName, realPath, type));
}

// Builds a directory without names and then turns it into a root. The fields are set before the
// node is returned, because they are later read without a lock.
std::shared_ptr<VFSDirectory> VFSDirectory::createRoot(std::shared_ptr<OSKOCORE::FileStructureManager> volume,
                                                       const std::wstring& volumeRootPath,
                                                       const std::wstring& realPath, VFSFileType type)
{
    const auto node = adopt(new VFSDirectory(nullptr, std::wstring(), std::wstring(), realPath, type));
    // The root is its own parent. The link is weak, so it does not keep the root alive, but code
    // that climbs must test isRoot first.
    node->m_parent = node;
    node->m_isRoot = true;
    node->m_oskoRootPath = volumeRootPath;
    node->m_fsm = volume;
    return node;
}

bool VFSDirectory::isRoot() const
{
    return m_isRoot;
}

bool VFSDirectory::isDirectory() const
{
    return true;
}

bool VFSDirectory::isVirtual() const
{
    return true;
}

// shared_from_this needs an owning shared_ptr, so this cannot be called from a constructor.
void VFSDirectory::updateFindData()
{
    UTIL::updateFindData_Directory(shared_from_this());
}

// Returns the first match or throws VFSNotFound; it does not return null for a missing name. An
// exact hit in the map wins even when case is ignored. A name with wildcards goes straight to the
// sorted list: "C*" with children "Clip" and "Component" gives "Clip".
std::shared_ptr<VFSNode> VFSDirectory::find(const std::wstring& name, _OSKO_NAMING_MODE mode, bool ignoreCase) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (name.empty())
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("empty name"));
    checkNamingMode(mode);
    const bool canonical = mode == OSKO_NAMING_MODE_CANONICAL;
    if (!hasWildcard(name)) {
        const auto& map = canonical ? m_canonicalMap : m_arbitraryMap;
        const auto it = map.find(name);
        if (it != map.end())
            return it->second;
    }
    for (const auto& child : canonical ? m_canonicalList : m_arbitraryList) {
        // Reading the child's name may take the child's lock while this directory's is held, which
        // is the permitted downward order.
        if (matchCriterion(name, child->getName(mode), ignoreCase))
            return child;
    }
    throw VFSNotFound();
}

// Removes one child, even if a wildcard name matches several. A missing name leaves through
// VFSNotFound from find, which can lock again because the mutex is recursive.
void VFSDirectory::erase(const std::wstring& name, _OSKO_NAMING_MODE mode, bool ignoreCase)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::shared_ptr<VFSNode> node = find(name, mode, ignoreCase);
    if (!node)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("empty node"));
    // Both positions are looked up before either list changes, so an exception here leaves the
    // directory as it was.
    const auto canonicalIt = std::find(m_canonicalList.begin(), m_canonicalList.end(), node);
    if (canonicalIt == m_canonicalList.end())
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("canonical node not found"));
    const auto arbitraryIt = std::find(m_arbitraryList.begin(), m_arbitraryList.end(), node);
    if (arbitraryIt == m_arbitraryList.end())
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("arbitrary node not found"));
    m_canonicalList.erase(canonicalIt);
    m_arbitraryList.erase(arbitraryIt);
    // The lists come first, since the map helper searches canonicalList for another child of the
    // same name. The local node pointer keeps the erased child, and the names read from it, alive.
    eraseDirectoryMapEntry(m_canonicalMap, m_canonicalList, node->getCanonicalName(), node,
                           OSKO_NAMING_MODE_CANONICAL);
    eraseDirectoryMapEntry(m_arbitraryMap, m_canonicalList, node->getArbitraryName(), node,
                           OSKO_NAMING_MODE_ARBITRARY);
    ++m_nodeNameUpdate;
}

const std::vector<std::shared_ptr<VFSNode>>& VFSDirectory::getSortedEntries(_OSKO_NAMING_MODE mode) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    checkNamingMode(mode);
    return mode == OSKO_NAMING_MODE_CANONICAL ? m_canonicalList : m_arbitraryList;
}

// The conflict check, the creation and the find data all come before insertNode. If one of them
// throws, the directory is unchanged and its counter has not moved.
std::shared_ptr<VFSNode> VFSDirectory::insert(const std::wstring& canonicalName, const std::wstring& arbitraryName,
                                              const std::wstring& realPath, VFSFileType type)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    checkFileNameConflict(canonicalName, arbitraryName);
    const std::shared_ptr<VFSNode> node = makeDirectoryChild(self(), canonicalName, arbitraryName, realPath, type);
    // A clip's size needs the clip reader: clip and Sub MXF files compute theirs when first listed.
    if (type != VFS_FILE_TYPE_CLIP && type != VFS_FILE_TYPE_SUB_MXF)
        node->updateFindData();
    insertNode(node);
    ++m_nodeNameUpdate;
    return node;
}

std::uint32_t VFSDirectory::getNodeNameUpdate() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_nodeNameUpdate;
}

// Called by a child after its rename. The old name is no longer known here, so both maps are
// rebuilt rather than one entry moved. If two children now share an arbitrary name, the later one
// in canonical order gets the map entry.
void VFSDirectory::receiveNodeNameUpdate()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    sortDirectoryList(m_canonicalList, OSKO_NAMING_MODE_CANONICAL);
    sortDirectoryList(m_arbitraryList, OSKO_NAMING_MODE_ARBITRARY);
    m_canonicalMap.clear();
    m_arbitraryMap.clear();
    for (const auto& child : m_canonicalList) {
        m_canonicalMap[child->getCanonicalName()] = child;
        m_arbitraryMap[child->getArbitraryName()] = child;
    }
    ++m_nodeNameUpdate;
}

// lower_bound gives the first place whose name is not less than the new one, so both lists stay
// sorted: B goes into {A, C} before C. The lists must already be in order. A map entry of the same
// name would be overwritten, which is why insert checks for conflicts first.
void VFSDirectory::insertNode(std::shared_ptr<VFSNode> node)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const nodeNameComparator canonicalOrder(OSKO_NAMING_MODE_CANONICAL);
    const nodeNameComparator arbitraryOrder(OSKO_NAMING_MODE_ARBITRARY);
    m_canonicalList.insert(std::lower_bound(m_canonicalList.begin(), m_canonicalList.end(), node, canonicalOrder),
                           node);
    m_arbitraryList.insert(std::lower_bound(m_arbitraryList.begin(), m_arbitraryList.end(), node, arbitraryOrder),
                           node);
    m_canonicalMap[node->getCanonicalName()] = node;
    m_arbitraryMap[node->getArbitraryName()] = node;
}

// Each name is checked only against names of its own mode, so a canonical name may equal another
// child's arbitrary name. The comparison is exact: "clip" can be added beside "Clip".
void VFSDirectory::checkFileNameConflict(const std::wstring& canonicalName, const std::wstring& arbitraryName) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_canonicalMap.count(canonicalName) != 0)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER,
                           std::string("canonical file name conflict"));
    if (m_arbitraryMap.count(arbitraryName) != 0)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER,
                           std::string("arbitrary file name conflict"));
}

void VFSDirectory::renewNodeNameUpdate()
{
    ++m_nodeNameUpdate;
}

} // namespace VFS
} // namespace OSKOCORE
