// File and real-folder nodes of the virtual tree: their factories and the find-data rule each
// kind follows.
#include <VFS/VFSNode.h>

#include <VFS/FindData.h>

namespace OSKOCORE {
namespace VFS {

// A file is not a root, so setCorrupt, getRoot and getFSM on it climb to the parent.
bool VFSFile::isRoot() const
{
    return false;
}

bool VFSFile::isDirectory() const
{
    return false;
}

// isReal is the negation of this, so it reports false for these nodes.
bool VFSFile::isVirtual() const
{
    return true;
}

// Like the other factories here, this only creates the node. It neither adds it to the parent nor
// fills its find data; VFSDirectory::insert does both, leaving out the find data for clips and Sub
// MXF files.
std::shared_ptr<VFSAliasListFile> VFSAliasListFile::create(std::shared_ptr<VFSNode> parent,
                                                           const std::wstring& canonicalName,
                                                           const std::wstring& arbitraryName,
                                                           const std::wstring& realPath, VFSFileType type)
{
    return adopt(new VFSAliasListFile(std::move(parent), canonicalName, arbitraryName, realPath, type));
}

// Each updateFindData in these classes hands the node to the helper for its kind through
// shared_from_this, so the node must already be owned by a shared_ptr.
void VFSAliasListFile::updateFindData()
{
    UTIL::updateFindData_VirtualAliasList(shared_from_this());
}

std::shared_ptr<VFSMediaProfileFile> VFSMediaProfileFile::create(std::shared_ptr<VFSNode> parent,
                                                                 const std::wstring& canonicalName,
                                                                 const std::wstring& arbitraryName,
                                                                 const std::wstring& realPath, VFSFileType type)
{
    return adopt(new VFSMediaProfileFile(std::move(parent), canonicalName, arbitraryName, realPath, type));
}

void VFSMediaProfileFile::updateFindData()
{
    UTIL::updateFindData_MediaProfile(shared_from_this());
}

std::shared_ptr<VFSSystemProfileFile> VFSSystemProfileFile::create(std::shared_ptr<VFSNode> parent,
                                                                   const std::wstring& canonicalName,
                                                                   const std::wstring& arbitraryName,
                                                                   const std::wstring& realPath, VFSFileType type)
{
    return adopt(new VFSSystemProfileFile(std::move(parent), canonicalName, arbitraryName, realPath, type));
}

void VFSSystemProfileFile::updateFindData()
{
    UTIL::updateFindData_SystemProfile(shared_from_this());
}

std::shared_ptr<VFSClipFile> VFSClipFile::create(std::shared_ptr<VFSNode> parent, const std::wstring& canonicalName,
                                                 const std::wstring& arbitraryName, const std::wstring& realPath,
                                                 VFSFileType type)
{
    return adopt(new VFSClipFile(std::move(parent), canonicalName, arbitraryName, realPath, type));
}

// VFSDirectory::insert skips this call for clips, so a newly inserted clip has no find data until
// something else runs it.
void VFSClipFile::updateFindData()
{
    UTIL::updateFindData_Clip(shared_from_this());
}

// Serves seven file types in makeDirectoryChild, from the index to Sub MXF files. They share one
// find-data rule, so the type does not matter in updateFindData.
std::shared_ptr<VFSRealFile> VFSRealFile::create(std::shared_ptr<VFSNode> parent, const std::wstring& canonicalName,
                                                 const std::wstring& arbitraryName, const std::wstring& realPath,
                                                 VFSFileType type)
{
    return adopt(new VFSRealFile(std::move(parent), canonicalName, arbitraryName, realPath, type));
}

bool VFSRealFile::isRoot() const
{
    return false;
}

bool VFSRealFile::isDirectory() const
{
    return false;
}

bool VFSRealFile::isVirtual() const
{
    return false;
}

// Uses the same helper as VFSRealDirectory, so a change to that helper affects real files and real
// folders alike.
void VFSRealFile::updateFindData()
{
    UTIL::updateFindData_Real(shared_from_this());
}

// The VFSNode:: qualifier matters: on a non-const object a plain getRealPath() would pick this
// very method and recurse without end. The base version takes the lock and returns a copy.
std::wstring VFSRealFile::getRealPath()
{
    return VFSNode::getRealPath();
}

// Used for clip metadata, in both its NRT and KLV kinds, and for components.
std::shared_ptr<VFSRealFileAttributePlus> VFSRealFileAttributePlus::create(std::shared_ptr<VFSNode> parent,
                                                                           const std::wstring& canonicalName,
                                                                           const std::wstring& arbitraryName,
                                                                           const std::wstring& realPath,
                                                                           VFSFileType type)
{
    return adopt(new VFSRealFileAttributePlus(std::move(parent), canonicalName, arbitraryName, realPath, type));
}

// The type is read anew on each call, so a change made through setFileType takes effect at the
// next update.
void VFSRealFileAttributePlus::updateFindData()
{
    UTIL::updateFindData_ContentsFile(shared_from_this(), getFileType());
}

// Used for the general and user-data folders, while the other folder types become a VFSDirectory.
std::shared_ptr<VFSRealDirectory> VFSRealDirectory::create(std::shared_ptr<VFSNode> parent,
                                                           const std::wstring& canonicalName,
                                                           const std::wstring& arbitraryName,
                                                           const std::wstring& realPath, VFSFileType type)
{
    return adopt(new VFSRealDirectory(std::move(parent), canonicalName, arbitraryName, realPath, type));
}

bool VFSRealDirectory::isRoot() const
{
    return false;
}

bool VFSRealDirectory::isDirectory() const
{
    return true;
}

// A directory that is not virtual: isDirectory and isReal both hold, so code must not take every
// directory for a virtual one.
bool VFSRealDirectory::isVirtual() const
{
    return false;
}

void VFSRealDirectory::updateFindData()
{
    UTIL::updateFindData_Real(shared_from_this());
}

} // namespace VFS
} // namespace OSKOCORE
