// MXFWriter: writes a whole MXF file to an output byte stream through an MXFMuxer.
#pragma once

#include <ostream>

#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/MXFMuxer.h>

// The caller drives the file through the four entries: structure events (startStream,
// startPartition, endPartition, randomIndex, endStream) and the header metadata, index table and
// essence KLV of each partition (an MXFMetadataCoder, MXFIndexCoder or MXFGCMuxer over the entry,
// or the KLV events of a reader). The partition packs get their offsets from the output position;
// no run-in is written, so offsets count from where the writer started. The output stream is
// not owned and must outlive the writer.
class MXFWriter {
public:
    explicit MXFWriter(std::ostream& out);
    // The stream writer goes before the muxer.
    virtual ~MXFWriter() = default;
    MXFWriter(MXFWriter const&) = delete;
    MXFWriter& operator=(MXFWriter const&) = delete;

    virtual MXFStructureHandler& getStructureHandler() { return muxer_.getStructureHandler(); }
    virtual KLVHandler& getMetadataHandler() { return muxer_.getMetadataHandler(); }
    virtual KLVHandler& getIndexHandler() { return muxer_.getIndexHandler(); }
    virtual KLVHandler& getEssenceHandler() { return muxer_.getEssenceHandler(); }
    // Sends the muxer's output elsewhere instead of the stream (not owned); reset returns to it.
    virtual void setKLVHandler(KLVHandler& output) { muxer_.setKLVHandler(output); }
    virtual void resetKLVHandler() { muxer_.setKLVHandler(writer_); }
    virtual KLVHandler& getKLVHandler() { return muxer_.getKLVHandler(); }

private:
    MXFMuxer muxer_;
    GenericKLVWriter writer_;
};
