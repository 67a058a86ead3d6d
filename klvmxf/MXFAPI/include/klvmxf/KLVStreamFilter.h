// KLVStreamFilter: passes the items of a sub-stream into a shared output without its stream boundaries.
#pragma once

#include <klvmxf/DullKLVFilter.h>

// setLocator, startStream and endStream stop here; every other event passes unchanged, so several
// sub-streams merge into the one stream that the downstream has open.
class KLVStreamFilter : public DullKLVFilter {
public:
    explicit KLVStreamFilter(KLVHandler& downstream) : DullKLVFilter(downstream) {}

    void setLocator(Locator const&) override {}
    void startStream(bool) override {}
    void endStream(bool) override {}
};
