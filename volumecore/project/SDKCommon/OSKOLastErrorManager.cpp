// Per-thread first system error number of the file layer.
#include <OSKOCOREAPI/OSKOLastErrorManager.h>

namespace OSKOReaderLastError {

boost::thread_specific_ptr<int> lastError;

void OSKOLastErrorManager::set(int error)
{
    int* value = lastError.get();
    if (!value)
        lastError.reset(new int(error));
    else if (*value == 0)
        *value = error;
}

} // namespace OSKOReaderLastError
