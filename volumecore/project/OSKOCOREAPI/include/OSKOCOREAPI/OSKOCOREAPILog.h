// OSKOCOREAPI_LOG: helpers of the volume API's operation log lines: the short reasons of the error
// codes a user should see explained.
#pragma once

#include <cstdint>

#include <OSKOCOREAPI/OSKOReaderAPI.h>

namespace OSKOCOREAPI_LOG {

// How an open is worded in the operation lines; stored with the open file and handed back at close.
struct OpenTypeForLog {
    enum Type : std::int32_t {
        OPEN_NONE = 0,     // nothing to report
        OPEN_CREATING = 1, // "Creating"
        OPEN_OPENING = 2,  // "Opening"
        OPEN_READ = 3,     // read only: nothing to report
    };
    std::int32_t type;
};

struct ErrorReasonItem {
    long code;
    const wchar_t* reason;
};

// The eight codes with a short reason.
extern OSKO_API const ErrorReasonItem error_items[8];

// The short reason of code, or null when code is not one of error_items (exact match).
const wchar_t* getErrorReason(long code);

} // namespace OSKOCOREAPI_LOG
