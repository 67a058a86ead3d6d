// The node base of the virtual tree: names, parent and root, find data, the corrupt flag, and the
// resolution of a path from a start node.
#include <VFS/VFSNode.h>

#include <VFS/FindData.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

#include <string>

namespace OSKOCORE {
namespace VFS {

namespace {

// The base versions of the directory operations end here. Because of [[noreturn]], those with a
// return type need no return statement.
[[noreturn]] void throwUnexpectedNodeOperation()
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("unexpected operation"));
}

} // namespace

// Throws for a value outside the two modes, so callers that have passed this check can treat "not
// canonical" as arbitrary.
void checkNamingMode(_OSKO_NAMING_MODE mode)
{
    if (mode == OSKO_NAMING_MODE_CANONICAL || mode == OSKO_NAMING_MODE_ARBITRARY)
        return;
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, "naming mode = " + std::to_string(mode));
}

VFSNode::VFSNode(std::shared_ptr<VFSNode> parent, const std::wstring& canonicalName,
                 const std::wstring& arbitraryName, const std::wstring& realPath, VFSFileType type)
    : m_canonicalName(canonicalName), m_arbitraryName(arbitraryName), m_parent(parent), m_realPath(realPath),
      m_fileType(type), m_corrupt(false)
{
}

VFSNode::~VFSNode() = default;

bool VFSNode::isFile() const
{
    return !isDirectory();
}

bool VFSNode::isReal() const
{
    return !isVirtual();
}

bool VFSNode::isCorrupt() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_corrupt;
}

// Marks this node and then the root. A corrupt root also swaps its find data for a default set.
// Nodes between the two stay unmarked, and if an ancestor is already gone getRoot gives null and
// just this node is marked.
void VFSNode::setCorrupt()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_corrupt = true;
        if (isRoot()) {
            m_findData = UTIL::generateDefaultFindDataForCorruptNode();
            return;
        }
    }
    // Runs after the block above has released this node's lock, since the root takes its own lock
    // in the call.
    if (const auto root = getRoot())
        root->setCorrupt();
}

// Returns a copy because the arbitrary name can change once the lock is released.
std::wstring VFSNode::getName(_OSKO_NAMING_MODE mode) const
{
    checkNamingMode(mode);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return mode == OSKO_NAMING_MODE_CANONICAL ? m_canonicalName : m_arbitraryName;
}

const std::wstring& VFSNode::getCanonicalName() const
{
    // Set once when the node is made.
    return m_canonicalName;
}

std::wstring VFSNode::getArbitraryName() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_arbitraryName;
}

// Changes the arbitrary name only; the canonical name stays. The parent must be told, since its
// sorted list and name map are still keyed by the old name until receiveNodeNameUpdate rebuilds
// them.
void VFSNode::setArbitraryName(const std::wstring& name)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (isRoot())
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION,
                               std::string("root cannot be renamed"));
        m_arbitraryName = name;
    }
    // After unlocking: a child never waits for its parent while holding its own lock.
    notifyParentOfNodeNameUpdate();
}

// Parent, self, root flag, the volume's root path and the volume are set before a node is shared
// and never change: reading them takes no lock, so walking up the tree never locks an ancestor
// while a caller holds a descendant (directories lock downwards only).
std::shared_ptr<VFSNode> VFSNode::getParent()
{
    return m_parent.lock();
}

// Climbs one parent at a time. The isRoot test has to come first: a root is its own parent, so
// without it the recursion would not end. Parents are held weakly, so a node that outlives an
// ancestor gets null.
std::shared_ptr<VFSNode> VFSNode::getRoot() const
{
    if (isRoot())
        return m_self.lock();
    const auto parent = m_parent.lock();
    return parent ? parent->getRoot() : nullptr;
}

std::wstring VFSNode::getOskoRootPath() const
{
    if (isRoot())
        return m_oskoRootPath;
    const auto root = getRoot();
    return root ? root->getOskoRootPath() : std::wstring();
}

// The root holds the volume weakly, so the result is null once the volume is gone, as well as when
// no root can be reached.
std::shared_ptr<OSKOCORE::FileStructureManager> VFSNode::getFSM() const
{
    if (isRoot())
        return m_fsm.lock();
    const auto root = getRoot();
    return root ? root->getFSM() : nullptr;
}

void VFSNode::setFindData(std::shared_ptr<_OSKO_FIND_DATA> findData)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_findData = std::move(findData);
}

// The caller shares ownership, so its find data stays alive even if setFindData or clearFindData
// drops it from the node meanwhile.
std::shared_ptr<_OSKO_FIND_DATA> VFSNode::getFindData()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_findData;
}

void VFSNode::clearFindData()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_findData.reset();
}

void VFSNode::setFileType(VFSFileType type)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_fileType = type;
}

VFSFileType VFSNode::getFileType() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_fileType;
}

void VFSNode::setRealPath(const std::wstring& realPath)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_realPath = realPath;
}

std::wstring VFSNode::getRealPath() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_realPath;
}

// This and the other operations on children throw an internal error unless a node kind overrides
// them.
std::shared_ptr<VFSNode> VFSNode::find(const std::wstring&, _OSKO_NAMING_MODE, bool) const
{
    throwUnexpectedNodeOperation();
}

void VFSNode::erase(const std::wstring&, _OSKO_NAMING_MODE, bool)
{
    throwUnexpectedNodeOperation();
}

const std::vector<std::shared_ptr<VFSNode>>& VFSNode::getSortedEntries(_OSKO_NAMING_MODE) const
{
    throwUnexpectedNodeOperation();
}

std::shared_ptr<VFSNode> VFSNode::insert(const std::wstring&, const std::wstring&, const std::wstring&, VFSFileType)
{
    throwUnexpectedNodeOperation();
}

// Shorthand for a node whose two names are equal; the work is done by the four-argument insert.
std::shared_ptr<VFSNode> VFSNode::insert(const std::wstring& name, const std::wstring& realPath, VFSFileType type)
{
    return insert(name, name, realPath, type);
}

std::uint32_t VFSNode::getNodeNameUpdate() const
{
    throwUnexpectedNodeOperation();
}

// A root stops here, because its parent pointer leads back to itself and it would notify itself.
void VFSNode::notifyParentOfNodeNameUpdate() const
{
    if (isRoot())
        return;
    if (const auto parent = m_parent.lock())
        parent->receiveNodeNameUpdate();
}

void VFSNode::receiveNodeNameUpdate()
{
    throwUnexpectedNodeOperation();
}

std::shared_ptr<VFSNode> VFSNode::self() const
{
    return m_self.lock();
}

// Walks down one name at a time, trying the exact spelling before ignoring case. With children
// "CLIP" and "Clip", the name "Clip" finds the second, while "clip" finds "CLIP", which sorts
// first. Only VFSNotFound becomes null; other exceptions, such as the one from the base find,
// reach the caller.
std::shared_ptr<VFSNode> findVFSNode(std::shared_ptr<VFSNode> start, const std::vector<std::wstring>& names,
                                     _OSKO_NAMING_MODE mode)
{
    std::shared_ptr<VFSNode> node = std::move(start);
    for (const auto& name : names) {
        if (!node)
            return nullptr;
        try {
            node = node->find(name, mode, false);
        } catch (const VFSNotFound&) {
            // The failed find threw before the assignment, so node is still the directory to
            // search again.
            try {
                node = node->find(name, mode, true);
            } catch (const VFSNotFound&) {
                return nullptr;
            }
        }
    }
    return node;
}

// A lone delimiter means the start node itself, whether or not it is a root. An empty path has no
// names and gives null.
std::shared_ptr<VFSNode> findVFSNode(std::shared_ptr<VFSNode> start, const std::wstring& path, _OSKO_NAMING_MODE mode)
{
    if (path.size() == 1 && isPathDelimiter(path[0]))
        return start;
    const auto names = tokenizePath(path);
    if (names->empty())
        return nullptr;
    return findVFSNode(std::move(start), *names, mode);
}

} // namespace VFS
} // namespace OSKOCORE
