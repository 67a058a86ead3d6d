// MXFGCMuxer: a generic-container writing chain of monitor, padder, system coder and essence coder.
#pragma once

#include <klvmxf/KLVMonitor.h>
#include <klvmxf/MXFGCEssenceCoder.h>
#include <klvmxf/MXFGCStructurePadder.h>
#include <klvmxf/MXFGCSystemCoder.h>

// Owns a KLVMonitor in front of the output; the padder's fill items and both coders write into
// the monitor, whose locator gives the padder its positions. Items are written in the order the
// caller's events arrive, neither reordered nor buffered. The default-constructed muxer has no
// output until setKLVHandler; events before that fail "handler is present".
class MXFGCMuxer {
public:
    MXFGCMuxer();
    explicit MXFGCMuxer(KLVHandler& output);
    virtual ~MXFGCMuxer() = default;
    MXFGCMuxer(MXFGCMuxer const&) = delete;
    MXFGCMuxer& operator=(MXFGCMuxer const&) = delete;

    // The monitor's downstream.
    virtual void setKLVHandler(KLVHandler& output) { monitor_.setKLVHandler(output); }
    virtual KLVHandler& getKLVHandler() { return monitor_.getKLVHandler(); }
    virtual MXFGCStructureHandler& getStructureHandler() { return padder_; }
    virtual MXFGCSystemHandler& getSystemHandler() { return systemCoder_; }
    // Also an MXFGCChunkedEssenceHandler.
    virtual MXFGCEssenceHandler& getEssenceHandler() { return essenceCoder_; }
    // The output position, counted by the monitor.
    virtual Locator const& getLocator() const { return monitor_.getLocator(); }

private:
    KLVMonitor monitor_;
    MXFGCStructurePadder padder_;
    MXFGCSystemCoder systemCoder_;
    MXFGCEssenceCoder essenceCoder_;
};
