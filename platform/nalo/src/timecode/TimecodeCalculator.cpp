// SMPTE 12M time-of-day arithmetic: counts, fields, drop frame and the packed form.
#include <nalo/TimecodeCalculator.h>

#include <limits>

#include <util/assertion.h>

namespace {

constexpr unsigned SECONDS_PER_DAY = 24 * 60 * 60;
// The packed form carries five bits of sub-frame index.
constexpr unsigned PACKED_SUB_FRAMES = 32;

// Byte positions of the packed form, from the least significant byte.
enum PackedByte : unsigned { FRAMES = 0, SECONDS = 1, MINUTES = 2, HOURS = 3 };

struct FlagBit {
    PackedByte byte;
    unsigned bit;
};

// Where each bit of the sub-frame index goes: the field-mark, colour-frame and binary-group flag
// bits, whose positions SMPTE 12M swaps between 25-frame and 30-frame timecode.
constexpr FlagBit SUB_FRAME_BITS_25[] = {{HOURS, 7}, {FRAMES, 7}, {SECONDS, 7}, {HOURS, 6}, {MINUTES, 7}};
constexpr FlagBit SUB_FRAME_BITS_30[] = {{SECONDS, 7}, {FRAMES, 7}, {MINUTES, 7}, {HOURS, 6}, {HOURS, 7}};
static_assert(sizeof(SUB_FRAME_BITS_25) / sizeof(FlagBit) == 5 && sizeof(SUB_FRAME_BITS_30) / sizeof(FlagBit) == 5,
              "five index bits cover a factor of 32");

constexpr std::uint32_t DROP_FRAME_FLAG = 0x40; // frames byte bit 6

// Two BCD digits of a value below 100.
std::uint32_t bcd(unsigned value) { return ((value / 10) << 4) | (value % 10); }

// A BCD byte with tensBits tens bits above the units; flag bits above them are ignored.
std::uint8_t fromBcd(std::uint32_t byte, unsigned tensBits)
{
    const unsigned tens = (byte >> 4) & ((1u << tensBits) - 1);
    return static_cast<std::uint8_t>(tens * 10 + (byte & 0x0F));
}

std::uint32_t packedByte(std::uint32_t value, PackedByte byte) { return (value >> (8 * byte)) & 0xFF; }

// Calls visit(k, mask) for each sub-frame index bit k that the factor needs (a factor above 2^k),
// with the mask of its flag bit in the packed value.
template <typename Visit>
void forSubFrameBits(bool base25, unsigned factor, Visit visit)
{
    const FlagBit* bits = base25 ? SUB_FRAME_BITS_25 : SUB_FRAME_BITS_30;
    for (unsigned k = 0; k < 5 && (1u << k) < factor; ++k)
        visit(k, std::uint32_t{1} << (8 * bits[k].byte + bits[k].bit));
}

} // namespace

TimecodeCalculator::TimecodeCalculator(unsigned fps, bool dropFrame, unsigned factor)
    : fps_(fps), dropFrame_(dropFrame), factor_(factor)
{
}

unsigned TimecodeCalculator::droppedPerMinute() const { return dropFrame_ ? fps_ / 15 : 0; }

bool TimecodeCalculator::base25() const { return fps_ % 25 == 0 && fps_ % 30 != 0; }

std::uint32_t TimecodeCalculator::countsPerDay() const
{
    // 144 ten-minute blocks a day; each drops its frame numbers in 9 of its 10 minutes.
    const std::uint32_t framesPerDay = SECONDS_PER_DAY * fps_ - 144 * 9 * droppedPerMinute();
    return framesPerDay * factor_;
}

std::uint32_t TimecodeCalculator::count(TimecodeFields const& f) const
{
    const unsigned dropped = droppedPerMinute();
    const bool inRange = f.hours < 24 && f.minutes < 60 && f.seconds < 60 && f.frames < fps_ && f.subFrame < factor_;
    const bool skipped = f.minutes % 10 != 0 && f.seconds == 0 && f.frames < dropped;
    util::assertion_check(inRange && !skipped, "valid timecode fields");

    const std::uint32_t minutes = f.hours * 60u + f.minutes;
    const std::uint32_t frame =
        (minutes * 60 + f.seconds) * fps_ + f.frames - dropped * (minutes - minutes / 10);
    return frame * factor_ + f.subFrame;
}

TimecodeFields TimecodeCalculator::fields(std::uint32_t count) const
{
    count = normalize(count);
    std::uint32_t frame = count / factor_;
    TimecodeFields f;
    f.subFrame = static_cast<std::uint8_t>(count % factor_);

    // Give back the frame numbers dropped before this frame: 9 minutes of each complete ten-minute
    // block, and the dropping minutes begun in the current block (its first minute keeps all).
    const unsigned dropped = droppedPerMinute();
    if (dropped != 0) {
        const std::uint32_t perMinute = 60 * fps_ - dropped;
        const std::uint32_t perTenMinutes = 600 * fps_ - 9 * dropped;
        const std::uint32_t blocks = frame / perTenMinutes;
        const std::uint32_t rest = frame % perTenMinutes;
        frame += 9 * dropped * blocks + (rest < dropped ? 0 : dropped * ((rest - dropped) / perMinute));
    }
    f.frames = static_cast<std::uint8_t>(frame % fps_);
    const std::uint32_t seconds = frame / fps_;
    f.seconds = static_cast<std::uint8_t>(seconds % 60);
    f.minutes = static_cast<std::uint8_t>(seconds / 60 % 60);
    f.hours = static_cast<std::uint8_t>(seconds / 3600);
    return f;
}

std::uint32_t TimecodeCalculator::normalize(std::uint32_t count) const { return count % countsPerDay(); }

std::uint32_t TimecodeCalculator::adjust(std::uint32_t count, std::uint32_t remainder,
                                         std::uint32_t framesPerTick) const
{
    util::assertion_check(framesPerTick != 0, "non-zero frames per tick");
    util::assertion_check(remainder < framesPerTick, "valid tick remainder");
    return normalize(count);
}

SMPTE12MTimecode TimecodeCalculator::timecode(std::uint32_t count) const
{
    const TimecodeFields f = fields(count);
    util::assertion_check(f.frames < 40, "frames fit the packed form");
    util::assertion_check(f.subFrame < PACKED_SUB_FRAMES, "sub-frame fits the packed form");

    std::uint32_t value = bcd(f.frames) << (8 * FRAMES) | bcd(f.seconds) << (8 * SECONDS) |
                          bcd(f.minutes) << (8 * MINUTES) | bcd(f.hours) << (8 * HOURS);
    if (dropFrame_)
        value |= DROP_FRAME_FLAG;
    forSubFrameBits(base25(), factor_, [&](unsigned k, std::uint32_t mask) {
        if (f.subFrame & (1u << k))
            value |= mask;
    });
    return SMPTE12MTimecode{value};
}

TimecodeFields TimecodeCalculator::split(SMPTE12MTimecode const& packed) const
{
    const std::uint32_t value = packed.value;
    TimecodeFields f;
    f.frames = fromBcd(packedByte(value, FRAMES), 2);
    f.seconds = fromBcd(packedByte(value, SECONDS), 3);
    f.minutes = fromBcd(packedByte(value, MINUTES), 3);
    f.hours = fromBcd(packedByte(value, HOURS), 2);
    forSubFrameBits(base25(), factor_, [&](unsigned k, std::uint32_t mask) {
        if (value & mask)
            f.subFrame = static_cast<std::uint8_t>(f.subFrame | (1u << k));
    });
    return f;
}

std::unique_ptr<TimecodeCalculator> createTimecodeCalculator(unsigned char fps, bool dropFrame, bool halfStep)
{
    return createSubFrameTimecodeCalculator(fps, dropFrame, halfStep ? 2 : 1);
}

std::unique_ptr<TimecodeCalculator> createSubFrameTimecodeCalculator(unsigned char fps, bool dropFrame,
                                                                     unsigned char subFrameFactor)
{
    if (fps == 0 || subFrameFactor == 0)
        return nullptr;
    // Every count of a day must fit 32 bits.
    if (std::uint64_t{SECONDS_PER_DAY} * fps * subFrameFactor > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    if (dropFrame && fps != 30 && fps != 60)
        return nullptr;
    return std::unique_ptr<TimecodeCalculator>(new TimecodeCalculator(fps, dropFrame, subFrameFactor));
}
