// FileStructureManager::NotifyMoveFile.
#include <Volume/FileStructureManager.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

#include "NotifyShared.h"

namespace OSKOCORE {

void FileStructureManager::NotifyMoveFile(long, const std::wstring&, const std::wstring&)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("NotifyMoveFile"));
}

} // namespace OSKOCORE
