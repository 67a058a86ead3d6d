// The stored primers of the synthesised header metadata.
#include "DravikPrimer.h"

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace NS_ClipReader {

const MXFPrimer& getDravikPrimer(NALOEssenceFormat::Enum essenceFormat)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, "essence format = " + std::to_string(essenceFormat));
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
