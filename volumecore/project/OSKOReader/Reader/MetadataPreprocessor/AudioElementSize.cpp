// Audio element sizes of the synthesised clip file: every edit unit reserves the same bytes for its
// sound, whatever number of samples falls into it.
#include <Reader/AudioElementSize.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

constexpr std::int32_t kAudioGrid = 512;
constexpr std::int32_t kKeyAndLength = 16 + 4;
constexpr std::int32_t kFillItemHeader = 20;

std::int32_t roundUpToAudioGrid(std::int32_t size)
{
    return (size + kAudioGrid - 1) / kAudioGrid * kAudioGrid;
}

} // namespace

std::uint32_t aes3AudioElementSize(MXFRational editRate, MXFRational sampleRate, std::uint32_t sampleSize)
{
    // One sample more at every fractional edit rate, also where the division is exact (24000/1001).
    std::int32_t samples =
        (sampleRate.numerator * editRate.denominator) / (sampleRate.denominator * editRate.numerator);
    if (editRate.denominator != 1)
        ++samples;
    const std::int32_t element = samples * static_cast<std::int32_t>(sampleSize) + kKeyAndLength;
    if (element % kAudioGrid == 0)
        return static_cast<std::uint32_t>(element);
    return static_cast<std::uint32_t>(roundUpToAudioGrid(element + kFillItemHeader));
}

std::uint32_t d10AudioElementSize(MXFRational editRate, MXFRational sampleRate)
{
    const std::int32_t dividend = sampleRate.numerator * editRate.denominator;
    const std::int32_t divisor = sampleRate.denominator * editRate.numerator;
    const std::int32_t samples = dividend / divisor + (dividend % divisor != 0 ? 1 : 0);
    // Key, length, the 4-byte element header and 8 channels of 4-byte samples; always room for a
    // fill item, even when the element alone ends on the grid.
    return static_cast<std::uint32_t>(roundUpToAudioGrid(32 * samples + kKeyAndLength + 4 + kFillItemHeader));
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
