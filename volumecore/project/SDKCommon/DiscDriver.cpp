// The disc requests of this library's process go to the driver emulated over folders.
#include <rvudf/rvudf.h>

namespace {

const bool g_discDriverInstalled = (rvudf::install(), true);

} // namespace
