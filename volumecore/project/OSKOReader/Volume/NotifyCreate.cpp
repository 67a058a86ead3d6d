// FileStructureManager::NotifyCreateFile.
#include <Volume/FileStructureManager.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

#include "NotifyShared.h"

namespace OSKOCORE {

void FileStructureManager::NotifyCreateFile(long, const std::wstring&)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("NotifyCreateFile"));
}

} // namespace OSKOCORE
