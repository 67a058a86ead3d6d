// The short reasons of the volume API's operation lines.
#include <OSKOCOREAPI/OSKOCOREAPILog.h>

namespace OSKOCOREAPI_LOG {
const ErrorReasonItem error_items[8] = {};
const wchar_t* getErrorReason(long) { return nullptr; }
} // namespace OSKOCOREAPI_LOG
