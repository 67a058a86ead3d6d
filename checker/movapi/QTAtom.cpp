// Derived sizes of an atom header.
#include <movapi/QTAtom.h>

namespace movapi {

std::uint64_t QTAtom::getAtomSize() const
{
    if (size == 0)
        return 0;
    return size == 1 ? extendedSize : size;
}

std::uint64_t QTAtom::getPayloadSize() const
{
    if (size == 0)
        return 0;
    if (size == 1)
        return extendedSize - 16;
    return static_cast<std::uint32_t>(size - 8);
}

} // namespace movapi
