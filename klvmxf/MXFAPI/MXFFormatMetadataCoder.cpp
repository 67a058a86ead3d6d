// MXFFormatMetadataCoder: the format primer in front of the caller's primer entries.
#include <klvmxf/MXFFormatMetadataCoder.h>

#include <klvmxf/MXFFormatPrimer.h>

void MXFFormatMetadataCoder::primer(MXFPrimer const& entries)
{
    if (entries.empty()) {
        MXFMetadataCoder::primer(getMXFFormatPrimer());
        return;
    }
    MXFPrimer combined = getMXFFormatPrimer();
    combined.insert(combined.end(), entries.begin(), entries.end());
    MXFMetadataCoder::primer(combined);
}
