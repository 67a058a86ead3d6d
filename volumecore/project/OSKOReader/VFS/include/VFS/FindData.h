// Find data of the virtual tree: the rules that compute and cache each kind of node's
// _OSKO_FIND_DATA from the real files behind it.
#pragma once

#include <memory>
#include <string>

#include <OSKOCOREAPI/OSKOFindData.h>
#include <VFS/VFSPath.h>

namespace OSKOCORE {
namespace VFS {

class VFSNode;

// True when the absolute real path names a folder itself (a link to one is not a folder); false
// when it does not or cannot be examined.
bool isDir(const std::wstring& path);

namespace UTIL {

// Each rule makes a new record and stores it in the node (a record handed out earlier never
// changes). A missing real file or folder behind the node throws SDKException OSKO_ERROR_IO
// "failed to find \"<full path>\"" and leaves the node's find data as it was. A corrupt node
// gets a copy of the root's record (OSKO_ERROR_INTERNAL "no root node" / "no find data for
// corrupt node" when there is none) with the rule's own bits.

// Real files and folders; INDEX.XML, the real ALIAS.XML and Sub MXF files are read-only.
void updateFindData_Real(std::shared_ptr<VFSNode> node);
// Virtual folders: virtual and directory; Sub also read-only.
void updateFindData_Directory(std::shared_ptr<VFSNode> node);
// The generated ALIAS.XML, MEDIAPRO.XML and SYSPRO.XML: virtual, read-only, the size of the
// generated text; SYSPRO.XML carries the volume's creation time as all three times.
void updateFindData_VirtualAliasList(std::shared_ptr<VFSNode> node);
void updateFindData_MediaProfile(std::shared_ptr<VFSNode> node);
void updateFindData_SystemProfile(std::shared_ptr<VFSNode> node);
// A clip file: the video file's record, read-only as the clip folder, the size of the clip
// reader's synthesised MXF file (0 without non-real-time metadata), the oldest creation and newest
// access and write times of the clip's essence and metadata files; virtual.
void updateFindData_Clip(std::shared_ptr<VFSNode> node);
// Clip metadata and component files: read-only exactly when their material folder is.
void updateFindData_ContentsFile(std::shared_ptr<VFSNode> node, VFSFileType type);
// Empty name, attributes 0, size 0, all three times the current UTC time.
std::shared_ptr<_OSKO_FIND_DATA> generateDefaultFindDataForCorruptNode();

} // namespace UTIL
} // namespace VFS
} // namespace OSKOCORE
