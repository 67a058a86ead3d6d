// mxfutil::StartStreamStopper.
#include <klvmxf/StartStreamStopper.h>

namespace mxfutil {

// Ignores its argument; calling it again leaves stop_ set.
void StartStreamStopper::startStream(bool) { stop_ = true; }

} // namespace mxfutil
