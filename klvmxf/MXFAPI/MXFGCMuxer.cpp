// MXFGCMuxer: the chain is built front to back over the monitor and torn down in reverse.
#include <klvmxf/MXFGCMuxer.h>

MXFGCMuxer::MXFGCMuxer()
    : padder_(monitor_, monitor_.getLocator()), systemCoder_(monitor_), essenceCoder_(monitor_)
{
}

MXFGCMuxer::MXFGCMuxer(KLVHandler& output)
    : monitor_(output), padder_(monitor_, monitor_.getLocator()), systemCoder_(monitor_), essenceCoder_(monitor_)
{
}
