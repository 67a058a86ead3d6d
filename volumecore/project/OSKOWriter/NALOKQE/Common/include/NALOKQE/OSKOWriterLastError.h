// The writer side's per-thread last system error, which the volume API reads after a call.
#pragma once

#include <boost/thread/tss.hpp>

namespace OSKOWriterLastError {

// Empty for every thread until the first set(); 0 means nothing is recorded.
extern boost::thread_specific_ptr<int> lastError;

class OSKOLastErrorManager {
public:
    // Records code unless a non-zero code is already recorded for this thread.
    static void set(int code);
};

} // namespace OSKOWriterLastError
