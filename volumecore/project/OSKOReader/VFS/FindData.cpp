// Find data of the virtual tree's nodes and of real files and folders.
#include <VFS/FindData.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <VFS/VFSNode.h>

namespace OSKOCORE {
namespace VFS {

bool isDir(const std::wstring&)
{
    return false;
}

namespace UTIL {

namespace {

[[noreturn]] void findDataNotYet()
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("find data"));
}

} // namespace

void updateFindData_Real(std::shared_ptr<VFSNode>) { findDataNotYet(); }
void updateFindData_Directory(std::shared_ptr<VFSNode>) { findDataNotYet(); }
void updateFindData_VirtualAliasList(std::shared_ptr<VFSNode>) { findDataNotYet(); }
void updateFindData_MediaProfile(std::shared_ptr<VFSNode>) { findDataNotYet(); }
void updateFindData_SystemProfile(std::shared_ptr<VFSNode>) { findDataNotYet(); }
void updateFindData_Clip(std::shared_ptr<VFSNode>) { findDataNotYet(); }
void updateFindData_ContentsFile(std::shared_ptr<VFSNode>, VFSFileType) { findDataNotYet(); }

std::shared_ptr<_OSKO_FIND_DATA> generateDefaultFindDataForCorruptNode()
{
    return std::make_shared<_OSKO_FIND_DATA>();
}

} // namespace UTIL
} // namespace VFS
} // namespace OSKOCORE
