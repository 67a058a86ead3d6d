// The per-stream fill-item key mode, kept in one extensible word of the stream.
#include <klvmxf/KLVFillItemKey.h>

namespace {

int modeIndex()
{
    static int const index = std::ios_base::xalloc();
    return index;
}

} // namespace

void setKLVFillItemKeyMode(std::ios_base& stream, unsigned char mode)
{
    stream.iword(modeIndex()) = mode;
}

unsigned char getKLVFillItemKeyMode(std::ios_base& stream)
{
    return static_cast<unsigned char>(stream.iword(modeIndex()) & 0xFF);
}
