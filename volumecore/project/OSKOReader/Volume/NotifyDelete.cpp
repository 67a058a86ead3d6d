// FileStructureManager::NotifyDeleteFile.
#include <Volume/FileStructureManager.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

#include "NotifyShared.h"

namespace OSKOCORE {

void FileStructureManager::NotifyDeleteFile(long, const std::wstring&)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("NotifyDeleteFile"));
}

namespace NOTIFY {

void corruptClip(const std::wstring&, _OSKO_NAMING_MODE, std::shared_ptr<RVXML::IndexFileManager>,
                 std::shared_ptr<VFS::VFSNode>, std::shared_ptr<VFS::VFSNode>, std::shared_ptr<VFS::VFSNode>)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("corruptClip"));
}

void corruptComponent(const std::wstring&, _OSKO_NAMING_MODE, std::shared_ptr<RVXML::IndexFileManager>,
                      std::shared_ptr<VFS::VFSNode>, std::shared_ptr<VFS::VFSNode>)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("corruptComponent"));
}

void corruptEditList(const std::wstring&, _OSKO_NAMING_MODE, std::shared_ptr<VFS::VFSNode>)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("corruptEditList"));
}

void corruptEditList(const std::wstring&, std::shared_ptr<VFS::VFSNode>)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("corruptEditList"));
}

void eraseNodeRLAClipCache(std::shared_ptr<VFS::VFSNode>, const std::wstring&)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("eraseNodeRLAClipCache"));
}

void eraseNodeRLAEditlistCache(std::shared_ptr<VFS::VFSNode>, const std::wstring&)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION,
                       std::string("eraseNodeRLAEditlistCache"));
}

} // namespace NOTIFY
} // namespace OSKOCORE
