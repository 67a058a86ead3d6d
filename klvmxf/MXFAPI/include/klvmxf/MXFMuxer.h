// MXFMuxer: merges partition structure events and three KLV sub-streams into one MXF KLV stream.
#pragma once

#include <klvmxf/KLVMonitor.h>
#include <klvmxf/KLVStreamFilter.h>
#include <klvmxf/KLVStreamPadder.h>
#include <klvmxf/MXFStructureCoder.h>

// The chain, all owned: an MXFStructureCoder writes the packs into a KLVMonitor (the shared output
// point, which counts the offsets), and the header metadata and index table sub-streams each pass a
// KLVStreamPadder, which pads them to the pack's byte counts, into a KLVStreamFilter in front of the
// monitor, the entry of the essence. Per partition: startPartition on the structure handler, then
// each sub-stream (its own startStream ... endStream) on its entry, then endPartition; the
// structure handler's startStream and endStream open and close the output stream.
class MXFMuxer {
public:
    MXFMuxer();
    explicit MXFMuxer(KLVHandler& output);
    virtual ~MXFMuxer() = default;
    MXFMuxer(MXFMuxer const&) = delete;
    MXFMuxer& operator=(MXFMuxer const&) = delete;

    // The handler after the monitor; not owned.
    virtual void setKLVHandler(KLVHandler& output) { monitor_.setKLVHandler(output); }
    virtual KLVHandler& getKLVHandler() { return monitor_.getKLVHandler(); }
    virtual MXFStructureHandler& getStructureHandler() { return structureCoder_; }
    virtual KLVHandler& getMetadataHandler() { return metadataPadder_; }
    virtual KLVHandler& getIndexHandler() { return indexPadder_; }
    virtual KLVHandler& getEssenceHandler() { return streamFilter_; }

private:
    // Destroyed in reverse: the padders, the structure coder, the stream filter, the monitor.
    KLVMonitor monitor_;
    KLVStreamFilter streamFilter_;
    MXFStructureCoder structureCoder_;
    KLVStreamPadder metadataPadder_;
    KLVStreamPadder indexPadder_;
};
