// MXFWriter: an MXFMuxer whose output is a GenericKLVWriter over the stream.
#include <klvmxf/MXFWriter.h>

MXFWriter::MXFWriter(std::ostream& out) : writer_(out) { muxer_.setKLVHandler(writer_); }
