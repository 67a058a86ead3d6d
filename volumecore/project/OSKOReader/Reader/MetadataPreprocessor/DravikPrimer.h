// The stored primers of the synthesised header metadata, one per essence format.
#pragma once

#include <klvmxf/MXFPrimer.h>
#include <nalo/NALOEssenceFormat.h>

namespace OSKOCORE {
namespace NS_ClipReader {

// The primer of 0x0101 (D-10), 0x0202 (DV), 0x0203 (MPEG HD) or 0x0206 (AVC); built at load, never
// changed. Any other format throws SDKException OSKO_ERROR_INTERNAL "essence format = <decimal>".
const MXFPrimer& getDravikPrimer(NALOEssenceFormat::Enum essenceFormat);

} // namespace NS_ClipReader
} // namespace OSKOCORE
