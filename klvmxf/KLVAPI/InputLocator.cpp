// InputLocator: records the read position of an input stream.
#include <klvmxf/InputLocator.h>

InputLocator& InputLocator::operator=(std::istream& in)
{
    // tellg fails at end of file; the position there is still well defined.
    bool const atEnd = in.eof();
    if (atEnd)
        in.clear(in.rdstate() & ~std::ios_base::eofbit);
    position_ = in.tellg();
    if (atEnd)
        in.setstate(std::ios_base::eofbit);
    return *this;
}
