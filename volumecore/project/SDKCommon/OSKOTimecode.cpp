// SMPTE 331M time code element <-> SDKTimecode.
#include <OSKOCOREAPI/OSKOTimecode.h>

#include <algorithm>
#include <cstring>

namespace OSKOCORE {
namespace NS_TIMECODE {

namespace {

// Units in bits 0-3, tens in the bits of `tensMask` from bit 4, the bits of `keep` unchanged.
unsigned char bcd(unsigned char old, unsigned value, unsigned char keep, unsigned tensMask)
{
    // Tens too large for the mask are dropped, not reported. With old 0xC0, value 23, keep 0xC0
    // and tensMask 3, the result is 0xC0 | 0x20 | 0x03 = 0xE3.
    return static_cast<unsigned char>((old & keep) | (((value / 10) & tensMask) << 4) | (value % 10));
}

unsigned fromBcd(unsigned char byte, unsigned tensMask)
{
    // The mask strips flag bits sharing the tens nibble, so 0xE3 with mask 3 gives 23 again. The
    // units nibble is not range-checked.
    return 10 * ((byte >> 4) & tensMask) + (byte & 0x0F);
}

void setBit7(unsigned char& byte, bool on)
{
    byte = static_cast<unsigned char>((byte & 0x7F) | (on ? 0x80 : 0));
}

} // namespace

SMPTE331MTimecode::SMPTE331MTimecode()
    : bytes{}
{
}

SMPTE331MTimecode::SMPTE331MTimecode(const unsigned char* data, std::size_t length)
    : bytes{}
{
    // Short or null input leaves the remaining bytes zero, and surplus input is ignored.
    if (data)
        std::memcpy(bytes, data, std::min<std::size_t>(length, sizeof bytes));
}

SMPTE331MTimecode::SMPTE331MTimecode(const std::vector<unsigned char>& data)
    : SMPTE331MTimecode(data.data(), data.size())
{
}

bool SMPTE331MTimecode::isDropFrame() const
{
    return (bytes[0] & 0x40) != 0;
}

void SMPTE331MTimecodeFromSDKTimecode(SMPTE331MTimecode& tc, const SDKTimecode& in, bool fieldInSeconds, bool dropFrame)
{
    // The old flag bits are merged in, so tc must be initialised before the call.
    tc.bytes[0] = bcd(tc.bytes[0], in.frames, 0xC0, 0x3);
    tc.bytes[1] = bcd(tc.bytes[1], in.seconds, 0x80, 0x7);
    tc.bytes[2] = bcd(tc.bytes[2], in.minutes, 0x80, 0x7);
    tc.bytes[3] = bcd(tc.bytes[3], in.hours, 0xC0, 0x3);
    // The byte that is not chosen keeps its previous bit 7.
    setBit7(fieldInSeconds ? tc.bytes[1] : tc.bytes[3], in.field);
    tc.bytes[0] = static_cast<unsigned char>((tc.bytes[0] & ~0x40) | (dropFrame ? 0x40 : 0));
}

void SDKTimecodeFromSMPTE331MTimecode(SDKTimecode& out, const SMPTE331MTimecode& tc, bool fieldInSeconds)
{
    out.frames = static_cast<unsigned char>(fromBcd(tc.bytes[0], 0x3));
    out.seconds = static_cast<unsigned char>(fromBcd(tc.bytes[1], 0x7));
    out.minutes = static_cast<unsigned char>(fromBcd(tc.bytes[2], 0x7));
    out.hours = static_cast<unsigned char>(fromBcd(tc.bytes[3], 0x3));
    // Pass the same fieldInSeconds as when writing, or another flag is read as the field.
    out.field = ((fieldInSeconds ? tc.bytes[1] : tc.bytes[3]) & 0x80) != 0;
}

} // namespace NS_TIMECODE
} // namespace OSKOCORE
