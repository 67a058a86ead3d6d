// Writing one element of a content package.
#include "ElementWrapping.h"

#include <cstring>

#include <Reader/MXFByteHelpers.h>

namespace OSKOCORE {
namespace NS_ClipReader {

// With a grid of 512, a value of 492 bytes ends on it at 512 and gets no fill, while 493 bytes
// take 1024.
long long wrappedElementSize(unsigned long long valueLength, long long grid)
{
    return MXF::getFilledSize(WRAPPED_ELEMENT_HEADER_SIZE + static_cast<long long>(valueLength), grid, 0);
}

long long writeWrappedElement(const KLVKey& key, const unsigned char* value, unsigned long long valueLength,
                              unsigned char* out, unsigned char fillKeyVersion, long long grid)
{
    std::memcpy(out, key.data(), KLVKey::SIZE);
    MXF::setLength(static_cast<long long>(valueLength), 4, out + KLVKey::SIZE);
    // An empty value may come with a null pointer, which memcpy must not receive even for zero
    // bytes.
    if (valueLength != 0)
        std::memcpy(out + WRAPPED_ELEMENT_HEADER_SIZE, value, valueLength);
    const long long elementSize = WRAPPED_ELEMENT_HEADER_SIZE + static_cast<long long>(valueLength);
    // Uses the same size and grid as wrappedElementSize, so that a room check made with that
    // function holds for the bytes written here.
    return elementSize + MXF::addFiller(elementSize, out + elementSize, fillKeyVersion, grid, 0);
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
