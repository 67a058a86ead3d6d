// The virtual tree's nodes.
#include <VFS/VFSNode.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace VFS {

namespace {
[[noreturn]] void vfsNodeStub()
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("unexpected operation"));
}
const std::vector<std::shared_ptr<VFSNode>> g_vfsNodeNoEntries;
} // namespace

VFSNode::VFSNode(std::shared_ptr<VFSNode> parent, const std::wstring& canonicalName,
                 const std::wstring& arbitraryName, const std::wstring& realPath, VFSFileType type)
    : m_canonicalName(canonicalName), m_arbitraryName(arbitraryName), m_parent(parent), m_realPath(realPath),
      m_fileType(type), m_corrupt(false)
{
}
VFSNode::~VFSNode() = default;
bool VFSNode::isFile() const { return !isDirectory(); }
bool VFSNode::isReal() const { return !isVirtual(); }
bool VFSNode::isCorrupt() const { return m_corrupt; }
void VFSNode::setCorrupt() { m_corrupt = true; }
std::wstring VFSNode::getName(_OSKO_NAMING_MODE) const { return m_canonicalName; }
const std::wstring& VFSNode::getCanonicalName() const { return m_canonicalName; }
std::wstring VFSNode::getArbitraryName() const { return m_arbitraryName; }
void VFSNode::setArbitraryName(const std::wstring& name) { m_arbitraryName = name; }
std::shared_ptr<VFSNode> VFSNode::getParent() { return m_parent.lock(); }
std::shared_ptr<VFSNode> VFSNode::getRoot() const { return nullptr; }
std::wstring VFSNode::getOskoRootPath() const { return m_oskoRootPath; }
std::shared_ptr<OSKOCORE::FileStructureManager> VFSNode::getFSM() const { return m_fsm.lock(); }
void VFSNode::setFindData(std::shared_ptr<_OSKO_FIND_DATA> findData) { m_findData = findData; }
std::shared_ptr<_OSKO_FIND_DATA> VFSNode::getFindData() { return m_findData; }
void VFSNode::clearFindData() { m_findData.reset(); }
void VFSNode::setFileType(VFSFileType type) { m_fileType = type; }
VFSFileType VFSNode::getFileType() const { return m_fileType; }
void VFSNode::setRealPath(const std::wstring& realPath) { m_realPath = realPath; }
std::wstring VFSNode::getRealPath() const { return m_realPath; }
std::shared_ptr<VFSNode> VFSNode::find(const std::wstring&, _OSKO_NAMING_MODE, bool) const { vfsNodeStub(); }
void VFSNode::erase(const std::wstring&, _OSKO_NAMING_MODE, bool) { vfsNodeStub(); }
const std::vector<std::shared_ptr<VFSNode>>& VFSNode::getSortedEntries(_OSKO_NAMING_MODE) const { vfsNodeStub(); }
std::shared_ptr<VFSNode> VFSNode::insert(const std::wstring&, const std::wstring&, const std::wstring&, VFSFileType)
{
    vfsNodeStub();
}
std::shared_ptr<VFSNode> VFSNode::insert(const std::wstring& name, const std::wstring& realPath, VFSFileType type)
{
    return insert(name, name, realPath, type);
}
std::uint32_t VFSNode::getNodeNameUpdate() const { vfsNodeStub(); }
void VFSNode::notifyParentOfNodeNameUpdate() const {}
void VFSNode::receiveNodeNameUpdate() { vfsNodeStub(); }
void VFSNode::setSelf(const std::shared_ptr<VFSNode>& self) { m_self = self; }
std::shared_ptr<VFSNode> VFSNode::self() const { return m_self.lock(); }

nodeNameComparator::nodeNameComparator(_OSKO_NAMING_MODE mode) : m_mode(mode) {}
bool nodeNameComparator::operator()(const std::shared_ptr<VFSNode>& a, const std::shared_ptr<VFSNode>& b) const
{
    return a->getName(m_mode) < b->getName(m_mode);
}

VFSDirectory::VFSDirectory(std::shared_ptr<VFSNode> parent, const std::wstring& canonicalName,
                           const std::wstring& arbitraryName, const std::wstring& realPath, VFSFileType type)
    : VFSNode(parent, canonicalName, arbitraryName, realPath, type), m_nodeNameUpdate(1), m_isRoot(false)
{
}
std::shared_ptr<VFSDirectory> VFSDirectory::create(std::shared_ptr<VFSNode> parent, const std::wstring& canonicalName,
                                                   const std::wstring& arbitraryName, const std::wstring& realPath,
                                                   VFSFileType type)
{
    std::shared_ptr<VFSDirectory> node(new VFSDirectory(parent, canonicalName, arbitraryName, realPath, type));
    node->setSelf(node);
    return node;
}
std::shared_ptr<VFSDirectory> VFSDirectory::createRoot(std::shared_ptr<OSKOCORE::FileStructureManager> volume,
                                                       const std::wstring& volumeRootPath,
                                                       const std::wstring& realPath, VFSFileType type)
{
    std::shared_ptr<VFSDirectory> node(new VFSDirectory(nullptr, L"", L"", realPath, type));
    node->setSelf(node);
    node->m_parent = node;
    node->m_isRoot = true;
    node->m_oskoRootPath = volumeRootPath;
    node->m_fsm = volume;
    return node;
}
bool VFSDirectory::isRoot() const { return m_isRoot; }
bool VFSDirectory::isDirectory() const { return true; }
bool VFSDirectory::isVirtual() const { return true; }
void VFSDirectory::updateFindData() {}
std::shared_ptr<VFSNode> VFSDirectory::find(const std::wstring&, _OSKO_NAMING_MODE, bool) const { throw VFSNotFound(); }
void VFSDirectory::erase(const std::wstring&, _OSKO_NAMING_MODE, bool) { throw VFSNotFound(); }
const std::vector<std::shared_ptr<VFSNode>>& VFSDirectory::getSortedEntries(_OSKO_NAMING_MODE) const
{
    return m_canonicalList;
}
std::shared_ptr<VFSNode> VFSDirectory::insert(const std::wstring&, const std::wstring&, const std::wstring&,
                                              VFSFileType)
{
    vfsNodeStub();
}
std::uint32_t VFSDirectory::getNodeNameUpdate() const { return m_nodeNameUpdate; }
void VFSDirectory::receiveNodeNameUpdate() { ++m_nodeNameUpdate; }
void VFSDirectory::insertNode(std::shared_ptr<VFSNode>) {}
void VFSDirectory::checkFileNameConflict(const std::wstring&, const std::wstring&) const {}
void VFSDirectory::renewNodeNameUpdate() { ++m_nodeNameUpdate; }

bool VFSFile::isRoot() const { return false; }
bool VFSFile::isDirectory() const { return false; }
bool VFSFile::isVirtual() const { return true; }

#define VFS_NODE_STUB_FACTORY(Class)                                                                               \
    std::shared_ptr<Class> Class::create(std::shared_ptr<VFSNode> parent, const std::wstring& canonicalName,      \
                                         const std::wstring& arbitraryName, const std::wstring& realPath,         \
                                         VFSFileType type)                                                        \
    {                                                                                                              \
        std::shared_ptr<Class> node(new Class(parent, canonicalName, arbitraryName, realPath, type));              \
        node->setSelf(node);                                                                                       \
        return node;                                                                                               \
    }                                                                                                              \
    void Class::updateFindData() {}
VFS_NODE_STUB_FACTORY(VFSAliasListFile)
VFS_NODE_STUB_FACTORY(VFSMediaProfileFile)
VFS_NODE_STUB_FACTORY(VFSSystemProfileFile)
VFS_NODE_STUB_FACTORY(VFSClipFile)
VFS_NODE_STUB_FACTORY(VFSRealFile)
VFS_NODE_STUB_FACTORY(VFSRealFileAttributePlus)
VFS_NODE_STUB_FACTORY(VFSRealDirectory)

bool VFSRealFile::isRoot() const { return false; }
bool VFSRealFile::isDirectory() const { return false; }
bool VFSRealFile::isVirtual() const { return false; }
std::wstring VFSRealFile::getRealPath() { return m_realPath; }
bool VFSRealDirectory::isRoot() const { return false; }
bool VFSRealDirectory::isDirectory() const { return true; }
bool VFSRealDirectory::isVirtual() const { return false; }

std::shared_ptr<VFSNode> findVFSNode(std::shared_ptr<VFSNode>, const std::vector<std::wstring>&, _OSKO_NAMING_MODE)
{
    return nullptr;
}
std::shared_ptr<VFSNode> findVFSNode(std::shared_ptr<VFSNode>, const std::wstring&, _OSKO_NAMING_MODE)
{
    return nullptr;
}

} // namespace VFS
} // namespace OSKOCORE
