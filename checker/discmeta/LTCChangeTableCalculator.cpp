/*
 * Expands a table of LTC changes into the timecode of each frame, and formats timecodes as text.
 * init must come first: it copies the table, works out how many frames share one timecode count
 * and creates the calculator. nextFrame then steps through the frames, or setFrame jumps to one,
 * and both keep the current entry and the counts at the two ends of its run in step with the
 * frame. currentTimecode interpolates between those counts. Broken tables end in FatalError, while
 * runs that cannot be interpolated are reported once and give no value.
 */
#include <discmeta/LTCChangeTableCalculator.h>

#include <algorithm>
#include <iomanip>
#include <sstream>

#include <mxf/RoundedTimecodeBase.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <util/assertion.h>

#include <discmeta/RoundedTimecodeBaseIndex.h>

#include "ChangeTableMath.h"

namespace {

using Change = merid::NonRealTimeMeta::LtcChange;

// Byte and bit of each sub-frame index bit, for base 25 and for base 24 or 30.
struct FlagBit {
    std::uint8_t byte;
    std::uint8_t mask;
};
// Index bits 1 and 3 sit in the same place in both layouts; bits 0, 2 and 4 move. Reading with the
// wrong base therefore gives a wrong index without any error.
constexpr FlagBit base25Flags[5] = {{3, 0x80}, {0, 0x80}, {1, 0x80}, {3, 0x40}, {2, 0x80}};
constexpr FlagBit base30Flags[5] = {{1, 0x80}, {0, 0x80}, {2, 0x80}, {3, 0x40}, {3, 0x80}};

// Index bit k is in use when the factor is at least 2^(k+1).
unsigned usedIndexBits(unsigned factor)
{
    unsigned bits = 0;
    // Factor 1 uses no bit, 2 uses one, 4 uses two and 32 uses all five. The limit of five also
    // keeps the index inside the flag tables.
    while (bits < 5 && factor >= (2u << bits))
        ++bits;
    return bits;
}

// Bits beyond those the factor uses are ignored, so flags set there do not change the index.
unsigned readSubFrameIndex(const LtcValue& value, unsigned factor, bool base25)
{
    const FlagBit* flags = base25 ? base25Flags : base30Flags;
    unsigned index = 0;
    for (unsigned k = 0, n = usedIndexBits(factor); k < n; ++k)
        if (value[flags[k].byte] & flags[k].mask)
            index |= 1u << k;
    return index;
}

// Unset bits are cleared as well as set ones written, because the value starts as a copy of the
// change entry and still carries that entry's index. Bits that the factor does not use stay
// untouched.
void writeSubFrameIndex(LtcValue& value, unsigned index, unsigned factor, bool base25)
{
    const FlagBit* flags = base25 ? base25Flags : base30Flags;
    for (unsigned k = 0, n = usedIndexBits(factor); k < n; ++k) {
        if (index & (1u << k))
            value[flags[k].byte] = std::uint8_t(value[flags[k].byte] | flags[k].mask);
        else
            value[flags[k].byte] = std::uint8_t(value[flags[k].byte] & ~flags[k].mask);
    }
}

// Hours, minutes, seconds and frames of the BCD digits; the units digits must be decimal.
TimecodeFields decodeDigits(const LtcValue& value)
{
    static const char* const text = "valid decimal units";
    util::assertion_check((value[3] & 0x0F) <= 9, text);
    util::assertion_check((value[2] & 0x0F) <= 9, text);
    util::assertion_check((value[1] & 0x0F) <= 9, text);
    util::assertion_check((value[0] & 0x0F) <= 9, text);
    TimecodeFields fields;
    // The masks drop the flag bits that share a byte with the tens digit. A frames byte of 0x52
    // has the 0x40 flag set and decodes to 1 * 10 + 2 = 12.
    fields.hours = std::uint8_t(((value[3] >> 4) & 0x3) * 10 + (value[3] & 0x0F));
    fields.minutes = std::uint8_t(((value[2] >> 4) & 0x7) * 10 + (value[2] & 0x0F));
    fields.seconds = std::uint8_t(((value[1] >> 4) & 0x7) * 10 + (value[1] & 0x0F));
    fields.frames = std::uint8_t(((value[0] >> 4) & 0x3) * 10 + (value[0] & 0x0F));
    return fields;
}

// 29 becomes 0x29. The number must stay below 100 for the tens to fit in the upper four bits.
std::uint8_t bcd(unsigned number) { return std::uint8_t(((number / 10) << 4) | (number % 10)); }

} // namespace

// Short input is filled up with zero bytes and long input is cut, so the result always has the
// full size.
LtcValue ltcValueOf(const merid::NonRealTimeMeta::Bytes& bytes)
{
    LtcValue value{};
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), value.size()), value.begin());
    return value;
}

LTCChangeTableCalculator::LTCChangeTableCalculator() = default;
LTCChangeTableCalculator::~LTCChangeTableCalculator() = default;

void LTCChangeTableCalculator::setErrorHandler(ErrorHandler* handler) { handler_ = handler; }

// Fatal: through the handler's fatal error (which may throw on its own), then FatalError.
void LTCChangeTableCalculator::fail(const std::string& text)
{
    if (handler_)
        handler_->fatalError(E_XMLVALIDATOR_NRT_INVALID_LTC_CHANGE, text);
    // Thrown even when the handler returned normally, so callers can rely on not continuing after
    // fail().
    throw FatalError(text);
}

// Level 1 is a warning, anything else an error. Only the first problem is passed on; the flag is
// set even without a handler, and init clears it.
void LTCChangeTableCalculator::report(int level, const std::string& text)
{
    if (handler_ && !reported_) {
        if (level == 1)
            handler_->warning(E_XMLVALIDATOR_NRT_INVALID_LTC_CHANGE, text);
        else
            handler_->error(E_XMLVALIDATOR_NRT_INVALID_LTC_CHANGE, text);
    }
    reported_ = true;
}

void LTCChangeTableCalculator::init(const merid::NonRealTimeMeta::LtcChangeTable& table, const MXFRational& editRate)
{
    entries_.clear();
    entries_.reserve(table.entries.size());
    for (const auto& entry : table.entries)
        entries_.push_back(entry.value);
    tcFps_ = table.tcFps;
    halfStep_ = table.halfStep;
    subFrames_ = table.subFrames;

    if (entries_.empty())
        fail("no ltc change table entries");
    reported_ = false;
    // Frame -1 lies before the first frame, so the first nextFrame() call lands on frame 0.
    frame_ = -1;
    current_ = 0;
    // The first entry alone decides drop-frame counting for the whole table.
    const bool dropFrame = (ltcValueOf(entries_.front().value)[0] & 0x40) != 0;

    // With halfStep each sub-frame counts twice: subFrames 2 gives a factor of 4.
    subFrameFactor_ = std::uint8_t(subFrames_);
    if (halfStep_)
        subFrameFactor_ = std::uint8_t(subFrameFactor_ * 2);
    util::assertion_check(editRate.denominator != 0, "non-zero edit rate denominator");
    util::assertion_check(tcFps_ != 0, "non-zero tcFps");
    util::assertion_check(subFrameFactor_ != 0, "non-zero sub frame factor");

    const std::uint16_t rounded = roundedEditRate(editRate);
    // A rounded edit rate of 60 with a factor of 2 gives 30.
    const unsigned formatFps = unsigned(rounded) / subFrameFactor_;
    util::assertion_check(formatFps != 0, "non-zero format frame rate");
    framesPerTick_ = 1;
    if (formatFps != tcFps_) {
        // With formatFps 60 and tcFps 30, two frames share one count and the calculator runs at
        // 30. If the division leaves a remainder, the value stays 1 and the calculator runs at
        // formatFps.
        if (formatFps % tcFps_ != 0)
            report(2, "LtcChangeTable.tcFps is not a multiple of formatFps");
        else
            framesPerTick_ = formatFps / tcFps_;
        // Cleared again so that a mismatch reported here does not silence the first problem found
        // by currentTimecode().
        reported_ = false;
    }
    const unsigned calculatorFps = formatFps / framesPerTick_;
    util::assertion_check(calculatorFps <= 0xFF, "valid timecode base");
    calculator_ = createSubFrameTimecodeCalculator(std::uint8_t(calculatorFps), dropFrame, subFrameFactor_);
    util::assertion_check(calculator_ != nullptr, "valid timecode calculator");
    // Comes last because it counts timecodes, which needs the calculator and the sub-frame factor.
    loadRun();
}

// The flag-bit layout of the sub-frame index follows the base of tcFps (24, 25 or 30 only).
bool LTCChangeTableCalculator::tcBase25() const { return roundedTimecodeBaseIndex(tcFps_) == 1; }

std::uint32_t LTCChangeTableCalculator::countOf(const LtcValue& value) const
{
    // A std::runtime_error raised while decoding or counting leaves as FatalError with the same
    // text, but without going through the handler.
    try {
        TimecodeFields fields = decodeDigits(value);
        fields.subFrame = std::uint8_t(readSubFrameIndex(value, subFrameFactor_, tcBase25()));
        return calculator_->count(fields);
    } catch (const std::runtime_error& e) {
        throw FatalError(e.what());
    }
}

// Must run after each change of current_, since currentTimecode() takes the run's ends from these
// two counts. The last entry has no next one and gets an empty run.
void LTCChangeTableCalculator::loadRun()
{
    const Change& entry = entries_[current_];
    startCount_ = countOf(ltcValueOf(entry.value));
    if (current_ + 1 == entries_.size()) {
        endCount_ = startCount_;
        return;
    }
    endCount_ = countOf(ltcValueOf(entries_[current_ + 1].value));
    // A rising run that ends on a lower count has passed midnight. With 2160000 counts a day, a
    // start of 2159999 and an end of 1 become a difference of 2 instead of a large negative one.
    if (endCount_ < startCount_ && (entry.status == ChangeStatus::Increment || entry.status == ChangeStatus::Increase))
        endCount_ += calculator_->countsPerDay();
}

// Returns false once the End entry is reached, and the frame then stays where it is. A last entry
// with another status is fatal, because nothing tells where its run stops.
bool LTCChangeTableCalculator::nextFrame()
{
    if (entries_.empty() || entries_[current_].status == ChangeStatus::End)
        return false;
    ++frame_;
    if (current_ + 1 == entries_.size())
        fail("no next change");
    // Moves on by at most one entry per frame and only on an exact match, so it relies on frame
    // counts that rise from entry to entry.
    if (entries_[current_ + 1].frameCount == frame_) {
        ++current_;
        loadRun();
    }
    return true;
}

// Accepts -1, the position before the first frame, up to the frame of the last entry. nextFrame()
// can carry on from the new position.
void LTCChangeTableCalculator::setFrame(std::int64_t frame)
{
    util::assertion_check(!entries_.empty() && frame >= -1 && frame <= std::int64_t(entries_.back().frameCount),
                          "valid frame");
    std::size_t found = 0;
    // Takes the last entry at or before the frame; for -1 no entry qualifies and the first one is
    // kept.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (std::int64_t(entries_[i].frameCount) <= frame)
            found = i;
    frame_ = frame;
    current_ = found;
    loadRun();
}

// Gives no value when the run's status or counts do not allow interpolation. A frame outside the
// current run is an assertion failure, which includes the call before the first nextFrame() when
// the table starts at frame 0.
boost::optional<LtcValue> LTCChangeTableCalculator::currentTimecode()
{
    util::assertion_check(!entries_.empty(), "valid frame");
    const Change& entry = entries_[current_];
    const bool last = current_ + 1 == entries_.size();
    if (last)
        util::assertion_check(frame_ == std::int64_t(entry.frameCount), "valid frame");
    else
        util::assertion_check(std::int64_t(entry.frameCount) <= frame_ &&
                                  frame_ < std::int64_t(entries_[current_ + 1].frameCount),
                              "valid frame");

    const LtcValue value = ltcValueOf(entry.value);
    // On the frame of a change the stored value is returned as it is, with no arithmetic and with
    // its flag bits intact.
    if (entry.status == ChangeStatus::End || frame_ == std::int64_t(entry.frameCount))
        return value;

    const std::int64_t runFrames = std::int64_t(entries_[current_ + 1].frameCount) - entry.frameCount;
    const std::int64_t ticks = runFrames / framesPerTick_;
    const std::int64_t difference = std::int64_t(endCount_) - std::int64_t(startCount_);
    // Sorts out statuses that cannot be interpolated before any step is computed. The second
    // switch relies on this: its default can only be Decrease.
    switch (entry.status) {
    case ChangeStatus::Increment:
    case ChangeStatus::Still:
    case ChangeStatus::Increase:
    case ChangeStatus::Decrease:
        break;
    case ChangeStatus::Irregular:
    case ChangeStatus::Over:
        report(1, "unsupported LTCChangeTable.status");
        return boost::none;
    default:
        report(2, "invalid LTCChangeTable.status");
        return boost::none;
    }
    // A run shorter than one tick holds no whole tick to step by.
    if (ticks == 0 || difference % ticks != 0) {
        report(1, "timecode change is not a whole number of ticks");
        return boost::none;
    }
    // Counts per tick: a run of 10 frames with 2 frames per tick has 5 ticks, so a difference of 5
    // gives step 1. The status must agree with it, which is why Increase needs more than 1.
    const std::int64_t step = difference / ticks;
    bool fits = false;
    switch (entry.status) {
    case ChangeStatus::Increment: fits = step == 1; break;
    case ChangeStatus::Still: fits = step == 0; break;
    case ChangeStatus::Increase: fits = step > 1; break;
    default: fits = step < 0; break;
    }
    if (!fits) {
        report(2, "invalid timecode change");
        return boost::none;
    }

    const std::int64_t offset = (frame_ - std::int64_t(entry.frameCount)) * step;
    // Rounding down rather than towards zero keeps the remainder non-negative for falling runs.
    // Three frames into a run with step -1 and 2 frames per tick, the offset is -3, whole is -2
    // and the remainder 1.
    const std::int64_t whole = changetable::floorDiv(offset, framesPerTick_);
    const auto remainder = std::uint32_t(offset - whole * framesPerTick_);
    const std::int64_t day = calculator_->countsPerDay();
    // Wraps at midnight in both directions. The remainder of a negative number is negative in C++,
    // so a start of 1 with whole -3 gives -2, and adding a day turns it into the second-last
    // count.
    std::int64_t count = (std::int64_t(startCount_) + whole) % day;
    if (count < 0)
        count += day;
    const TimecodeFields fields =
        calculator_->fields(calculator_->adjust(std::uint32_t(count), remainder, framesPerTick_));

    // Keeps the tens digits within their bits; larger ones would spill into the flag bits kept
    // below.
    util::assertion_check(fields.hours < 30 && fields.minutes < 80 && fields.seconds < 80 && fields.frames < 40,
                          "valid tens");
    // Starts from the entry's value so that the other bytes and the flag bits carry over. The
    // masks keep just the flags of each byte and replace its digits.
    LtcValue result = value;
    result[0] = std::uint8_t((value[0] & 0xC0) | bcd(fields.frames));
    result[1] = std::uint8_t((value[1] & 0x80) | bcd(fields.seconds));
    result[2] = std::uint8_t((value[2] & 0x80) | bcd(fields.minutes));
    result[3] = std::uint8_t((value[3] & 0xC0) | bcd(fields.hours));
    // Five index bits hold the values 0 to 31, so a factor above 32 could not be written.
    util::assertion_check(subFrameFactor_ <= 32, "valid sub frames");
    util::assertion_check(fields.subFrame < subFrameFactor_, "valid sub frames");
    if (subFrameFactor_ >= 2)
        writeSubFrameIndex(result, fields.subFrame, subFrameFactor_, tcBase25());
    return result;
}

// With multiplier 2 the separator itself shows the sub-frame: "01:02:03.04" is sub-frame 0 and
// "01:02:03:04" sub-frame 1, or ',' and ';' for drop-frame. From 3 on the sub-frame is appended,
// as in "01:02:03:04.01".
std::string formatTimecodeFields(unsigned hours, unsigned minutes, unsigned seconds, unsigned frames,
                                 unsigned subFrame, bool dropFrame, unsigned multiplier)
{
    char separator = dropFrame ? ';' : ':';
    if (multiplier == 2) {
        if (dropFrame)
            separator = subFrame == 1 ? ';' : ',';
        else
            separator = subFrame == 1 ? ':' : '.';
    }
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setfill('0') << std::setw(2) << hours << ':' << std::setw(2) << minutes << ':' << std::setw(2)
        << seconds << separator << std::setw(2) << frames;
    if (multiplier >= 3)
        out << '.' << std::setw(2) << subFrame;
    return out.str();
}

// Base and multiplier come from the rate, while the drop-frame flag comes from the value itself.
// The base selects the flag layout in which the sub-frame index is read.
std::string formatLtcTimecode(const LtcValue& value, const MXFRational& rate)
{
    unsigned char multiplier = 0;
    const unsigned short base = roundedTimecodeBase(rate, multiplier);
    const TimecodeFields fields = decodeDigits(value);
    const unsigned subFrame = readSubFrameIndex(value, multiplier, base == 25);
    return formatTimecodeFields(fields.hours, fields.minutes, fields.seconds, fields.frames, subFrame,
                                (value[0] & 0x40) != 0, multiplier);
}
