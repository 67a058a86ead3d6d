// FileStructureManager::NotifySetFileAttribute, NotifySetVolumeLabel and NotifyCreateDirectory.
#include <Volume/FileStructureManager.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

#include "NotifyShared.h"

namespace OSKOCORE {

void FileStructureManager::NotifySetFileAttribute(long, const std::wstring&)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("NotifySetFileAttribute"));
}

void FileStructureManager::NotifySetVolumeLabel(long, const std::wstring&)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("NotifySetVolumeLabel"));
}

void FileStructureManager::NotifyCreateDirectory(long, const std::wstring&)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("NotifyCreateDirectory"));
}

} // namespace OSKOCORE
