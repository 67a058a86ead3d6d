// OSKOCOREAPI_LOG: helpers of the volume API's operation log lines: the short reasons of the error
// codes a user should see explained.
#pragma once

#include <OSKOCOREAPI/OSKOReaderAPI.h>

namespace OSKOCOREAPI_LOG {

struct ErrorReasonItem {
    long code;
    const wchar_t* reason;
};

// The eight codes with a short reason.
extern OSKO_API const ErrorReasonItem error_items[8];

// The short reason of code, or null when code is not one of error_items (exact match).
const wchar_t* getErrorReason(long code);

} // namespace OSKOCOREAPI_LOG
