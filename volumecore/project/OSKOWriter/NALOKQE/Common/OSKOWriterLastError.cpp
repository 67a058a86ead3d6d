// The writer side's per-thread last system error.
#include "NALOKQE/OSKOWriterLastError.h"

namespace OSKOWriterLastError {

boost::thread_specific_ptr<int> lastError;

void OSKOLastErrorManager::set(int code)
{
    if (int* value = lastError.get()) {
        if (*value == 0)
            *value = code;
        return;
    }
    lastError.reset(new int(code));
}

} // namespace OSKOWriterLastError
