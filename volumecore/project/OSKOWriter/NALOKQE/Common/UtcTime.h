// The current UTC time as an MXF timestamp (quarter-milliseconds 0).
#pragma once

#include <klvmxf/MXFTimestamp.h>

namespace NALOKQE {

MXFTimestamp utcTimestampNow();

} // namespace NALOKQE
