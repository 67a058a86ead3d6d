// MXFFormatMetadataCoder: a header metadata coder whose primer always begins with the format primer.
#pragma once

#include <klvmxf/MXFMetadataCoder.h>

// primer(entries) codes the 123 format entries followed by `entries` in their order (the format
// primer alone when `entries` is empty); state checks and tag map as MXFMetadataCoder. An entry that
// gives a format key another tag, or a format tag another key, fails as MXFMetadataCoder::insert.
class MXFFormatMetadataCoder : public MXFMetadataCoder {
public:
    explicit MXFFormatMetadataCoder(KLVHandler& target) : MXFMetadataCoder(target) {}

    void primer(MXFPrimer const& entries) override;
};
