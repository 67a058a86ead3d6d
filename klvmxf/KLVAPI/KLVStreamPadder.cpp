// KLVStreamPadder: one filled item from startStream to endStream.
#include <klvmxf/KLVStreamPadder.h>

void KLVStreamPadder::startStream(bool exact)
{
    DullKLVFilter::startStream(exact);
    startFilledItem();
}

void KLVStreamPadder::endStream(bool stopped)
{
    endFilledItem();
    KLVFiller::endStream(stopped);
}
