// Byte-level MXF helpers of the synthesised file.
#include <Reader/MXFByteHelpers.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include <klvmxf/KLVFillItemKey.h>
#include <util/assertion.h>

namespace OSKOCORE {

// Writes the low count bytes, highest first, and returns the position behind them: 0x0102 with
// count 3 gives 00 01 02. Higher bytes that don't fit are dropped without notice, and count may be
// 8 at most because of the shift.
unsigned char* SetBigEndianValue(long long value, unsigned long count, unsigned char* out)
{
    const auto bits = static_cast<unsigned long long>(value);
    for (unsigned long i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(bits >> (8 * (count - 1 - i)));
    return out + count;
}

namespace MXF {

namespace {

// Three length bytes: a fill item's value stays below 2^24 bytes.
constexpr long long LONGEST_FILLER_VALUE = (1LL << 24) - 1;

long long effectiveKag(long long kag) { return kag > 0 ? kag : 1; }

bool needsNoFiller(long long position, long long k, long long minimumEnd)
{
    return position >= minimumEnd && position % k == 0;
}

// A gap too small for a fill item is carried on to the next grid line. With a 20-byte minimum and
// a grid of 512, position 1000 ends at 1024, but position 1010 needs at least 1030 and so ends at
// 1536.
long long alignedFillerEnd(long long position, long long k, long long minimumEnd)
{
    const long long least = std::max(position + MINIMUM_FILLER_SIZE, minimumEnd);
    const long long rest = least % k;
    return rest == 0 ? least : least + (k - rest);
}

} // namespace

// Counts the bytes of the length field itself: 1 in the short form, and for a first byte of 0x83
// the byte and its three followers, 4.
unsigned long readMXFLSize(const unsigned char* klv)
{
    return klv[16] < 0x80 ? 1 : (klv[16] & 0x7F) + 1UL;
}

// The long form is read highest byte first, so 83 00 01 00 gives 256.
unsigned long long readMXFLength(const unsigned char* klv)
{
    if (klv[16] < 0x80)
        return klv[16];
    unsigned long long length = 0;
    const unsigned count = klv[16] & 0x7F;
    for (unsigned i = 0; i < count; ++i)
        length = (length << 8) | klv[17 + i];
    return length;
}

unsigned char* setLength(long long length, unsigned long count, unsigned char* out)
{
    // The first byte tells how many length bytes follow, so count includes it: 4 gives 0x83 and
    // three bytes of length.
    out[0] = static_cast<unsigned char>(0x80 + (count - 1));
    return SetBigEndianValue(length, count - 1, out + 1);
}

// Returns the bytes written, 0 if position already fits the grid and minimumEnd. The caller must
// provide room for getFilledSize() - position bytes at out.
long long addFiller(long long position, unsigned char* out, unsigned char version, long long kag, long long minimumEnd)
{
    const long long k = effectiveKag(kag);
    if (needsNoFiller(position, k, minimumEnd))
        return 0;
    const long long size = alignedFillerEnd(position, k, minimumEnd) - position;
    const long long valueLength = size - MINIMUM_FILLER_SIZE;
    util::assertion_check(valueLength <= LONGEST_FILLER_VALUE, "valid filler size");
    std::copy(FILL_ITEM.data(), FILL_ITEM.data() + KLVKey::SIZE, out);
    out[7] = version;
    setLength(valueLength, 4, out + 16);
    std::fill(out + MINIMUM_FILLER_SIZE, out + size, 0);
    return size;
}

// Uses the same two helpers as addFiller(), so layouts planned with this function match the bytes
// written later.
long long getFilledSize(long long position, long long kag, long long minimumEnd)
{
    const long long k = effectiveKag(kag);
    if (needsNoFiller(position, k, minimumEnd))
        return position;
    return alignedFillerEnd(position, k, minimumEnd);
}

bool isAchievableFiller(long long from, long long to)
{
    return to == from || to >= from + MINIMUM_FILLER_SIZE;
}

MXFRational normalizeMXFRational(const MXFRational& rational)
{
    // The divisor is 0 only for 0/0, which is returned unchanged. Signs are kept, and 60000/2000
    // becomes 30/1.
    const long long divisor = std::gcd(std::llabs(rational.numerator), std::llabs(rational.denominator));
    if (divisor == 0)
        return rational;
    MXFRational result = rational;
    result.numerator = static_cast<decltype(result.numerator)>(rational.numerator / divisor);
    result.denominator = static_cast<decltype(result.denominator)>(rational.denominator / divisor);
    return result;
}

void updateFillerVersion(boost::iostreams::stream<MemorySink>& stream, unsigned char version)
{
    setKLVFillItemKeyMode(stream, version);
}

} // namespace MXF
} // namespace OSKOCORE
