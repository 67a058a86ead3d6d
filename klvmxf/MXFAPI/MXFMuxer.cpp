// MXFMuxer: the wiring of the MXF writing chain.
#include <klvmxf/MXFMuxer.h>

// The structure coder keeps references to the padders and takes its positions from the monitor;
// it uses neither before the first event.
MXFMuxer::MXFMuxer()
    : streamFilter_(monitor_),
      structureCoder_(monitor_, metadataPadder_, indexPadder_),
      metadataPadder_(streamFilter_),
      indexPadder_(streamFilter_)
{
}

MXFMuxer::MXFMuxer(KLVHandler& output) : MXFMuxer() { setKLVHandler(output); }
