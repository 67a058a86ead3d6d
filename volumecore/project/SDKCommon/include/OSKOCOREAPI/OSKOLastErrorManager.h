// The first system error number of the file layer, per thread, for the volume API to hand back.
#pragma once

#include <boost/thread/tss.hpp>

namespace OSKOReaderLastError {

// The calling thread's integer: none until the first set(); 0 means nothing is recorded. The
// volume API stores 0 into it before an operation.
extern boost::thread_specific_ptr<int> lastError;

class OSKOLastErrorManager {
public:
    // Records `error` unless a non-zero number is already recorded for this thread.
    static void set(int error);
};

} // namespace OSKOReaderLastError
