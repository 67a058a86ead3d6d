// The short reasons with which the volume API's operation lines explain an error code.
#include <OSKOCOREAPI/OSKOCOREAPILog.h>

#include <map>

#include "CodeTable.h"

namespace OSKOCOREAPI_LOG {

const ErrorReasonItem error_items[8] = {
    {-3002, L"The volume is corrupted."},
    {-3003, L"The disc has no space to write."},
    {-3005, L"The operation is illegal."},
    {-3007, L"The file is unsupported."},
    {-3008, L"The filename already exists."},
    {-3010, L"File sharing violation error occurred."},
    {-3012, L"The disc is write-protected."},
    { 1000, L"The file is not found."},
};

namespace {

// Built on first use, so that a unit initialised earlier at load time finds it complete.
const std::map<long, const wchar_t*>& errorTable()
{
    static const std::map<long, const wchar_t*> table = makeCodeTable(error_items, &ErrorReasonItem::reason);
    return table;
}

} // namespace

const wchar_t* getErrorReason(long code)
{
    const auto& table = errorTable();
    const auto found = table.find(code);
    return found == table.end() ? nullptr : found->second;
}

} // namespace OSKOCOREAPI_LOG
