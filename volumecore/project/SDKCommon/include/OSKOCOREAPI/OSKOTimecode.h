// The SMPTE 331M time code element (its first four bytes the SMPTE 12M time code in BCD) and the
// library's plain time code record.
#pragma once

#include <cstddef>
#include <vector>

namespace OSKOCORE {
namespace NS_TIMECODE {

struct SDKTimecode {
    unsigned char hours = 0;
    unsigned char minutes = 0;
    unsigned char seconds = 0;
    unsigned char frames = 0;
    bool field = false;
};

class SMPTE331MTimecode {
public:
    SMPTE331MTimecode();
    // The first min(length, 8) bytes, the rest zero.
    SMPTE331MTimecode(const unsigned char* data, std::size_t length);
    explicit SMPTE331MTimecode(const std::vector<unsigned char>& data);

    bool isDropFrame() const; // bit 6 of byte 0

    // Bytes 4 to 7 are the binary groups, carried unchanged.
    unsigned char bytes[8];
};

// Writes `in` into the first four bytes of `tc`, keeping their flag bits; the field flag goes to
// bit 7 of byte 1 (fieldInSeconds) or of byte 3; bit 6 of byte 0 becomes dropFrame. Tens that do
// not fit their bits are cut.
void SMPTE331MTimecodeFromSDKTimecode(SMPTE331MTimecode& tc, const SDKTimecode& in, bool fieldInSeconds, bool dropFrame);
// Reads the first four bytes; units are not checked to be below 10.
void SDKTimecodeFromSMPTE331MTimecode(SDKTimecode& out, const SMPTE331MTimecode& tc, bool fieldInSeconds);

} // namespace NS_TIMECODE
} // namespace OSKOCORE
