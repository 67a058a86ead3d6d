// Audio element sizes of the synthesised clip file.
#include <Reader/AudioElementSize.h>

namespace OSKOCORE {
namespace NS_ClipReader {

std::uint32_t aes3AudioElementSize(MXFRational, MXFRational, std::uint32_t)
{
    return 0;
}

std::uint32_t d10AudioElementSize(MXFRational, MXFRational)
{
    return 0;
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
