// TimecodeCalculator: SMPTE 12M time-of-day arithmetic on a running count of frames and sub-frames.
#pragma once

#include <cstdint>
#include <memory>

#include <klvmxf/SMPTE12MTimecode.h>

// One time-of-day field set: hours 0-23, minutes and seconds 0-59, frames 0 to fps - 1, and the
// sub-frame (for a factor of 2 the field, or the frame of a pair) 0 to factor - 1.
struct TimecodeFields {
    std::uint8_t hours = 0;
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    std::uint8_t frames = 0;
    std::uint8_t subFrame = 0;
};

constexpr bool operator==(TimecodeFields const& a, TimecodeFields const& b)
{
    return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds && a.frames == b.frames &&
           a.subFrame == b.subFrame;
}
constexpr bool operator!=(TimecodeFields const& a, TimecodeFields const& b) { return !(a == b); }

// Counts run from 00:00:00:00 in steps of one sub-frame: count = frame number x factor + sub-frame,
// where the frame number is continuous over the day. Drop frame (fps 30 and 60 only) skips the
// first 2 (fps 30) or 4 (fps 60) frame numbers of every minute except minutes 0, 10, 20, 30, 40, 50,
// so a day holds 2,589,408 frames at 30 and 5,178,816 at 60. The calculator holds no state beyond
// its three parameters; it may be shared between threads.
class TimecodeCalculator {
public:
    virtual ~TimecodeCalculator() = default;

    TimecodeCalculator(TimecodeCalculator const&) = delete;
    TimecodeCalculator& operator=(TimecodeCalculator const&) = delete;

    [[nodiscard]] unsigned fps() const { return fps_; }
    [[nodiscard]] bool dropFrame() const { return dropFrame_; }
    [[nodiscard]] unsigned subFrameFactor() const { return factor_; }

    // Counts in one day; every count the calculator produces lies below it.
    [[nodiscard]] std::uint32_t countsPerDay() const;

    // The count of a time of day. Fields out of range, and frame numbers that drop frame skips,
    // throw util::assertion_failure "valid timecode fields" (they may come from a file).
    [[nodiscard]] std::uint32_t count(TimecodeFields const& fields) const;
    // The time of day of a count; a count of a day or more is first brought into range. Inverts
    // count() for every count below countsPerDay().
    [[nodiscard]] TimecodeFields fields(std::uint32_t count) const;

    // A count brought into one day (the count modulo countsPerDay()), for counts that ran past
    // midnight.
    [[nodiscard]] std::uint32_t normalize(std::uint32_t count) const;
    // A count advanced by remainder / framesPerTick of a count, brought into range. A fraction of
    // a count is not a count of its own, so the count is kept: with two clip frames per count the
    // second shows the time of the first. Contract (util::assertion_failure): framesPerTick is not
    // 0 ("non-zero frames per tick") and remainder is below it ("valid tick remainder").
    [[nodiscard]] std::uint32_t adjust(std::uint32_t count, std::uint32_t remainder,
                                       std::uint32_t framesPerTick) const;

    // The time of day of a count in the packed SMPTE 12M form: BCD digits, the drop-frame flag
    // (frames bit 6) when drop frame is on, and the sub-frame index in the flag bits that SMPTE 12M
    // leaves to field mark, colour frame and binary groups (see split). Frame numbers of 40 or more
    // have no packed form: util::assertion_failure "frames fit the packed form"; nor have sub-frames
    // of 32 or more: "sub-frame fits the packed form".
    [[nodiscard]] SMPTE12MTimecode timecode(std::uint32_t count) const;
    // The fields of a packed value. Sub-frame index bits 0-4, as far as the factor needs them
    // (bit k for a factor above 2^k), sit for base 25 (fps a multiple of 25 but not of 30) in
    // hours bit 7, frames bit 7, seconds bit 7, hours bit 6, minutes bit 7, and otherwise in
    // seconds bit 7, frames bit 7, minutes bit 7, hours bit 6, hours bit 7. Digits are decoded as
    // they stand, without a range check; count() checks them.
    [[nodiscard]] TimecodeFields split(SMPTE12MTimecode const& value) const;

private:
    TimecodeCalculator(unsigned fps, bool dropFrame, unsigned factor);

    // Frame numbers skipped at the start of a dropping minute; 0 without drop frame.
    [[nodiscard]] unsigned droppedPerMinute() const;
    [[nodiscard]] bool base25() const;

    unsigned fps_;
    bool dropFrame_;
    unsigned factor_;

    friend std::unique_ptr<TimecodeCalculator> createSubFrameTimecodeCalculator(unsigned char, bool, unsigned char);
};

// A calculator for a timecode of fps frames a second, with drop frame, and with two sub-frames a
// frame when halfStep (double rate) is set. Empty when it cannot make one: fps 0, or drop frame
// at any fps other than 30 and 60.
[[nodiscard]] std::unique_ptr<TimecodeCalculator> createTimecodeCalculator(unsigned char fps, bool dropFrame,
                                                                           bool halfStep);

// As createTimecodeCalculator, with subFrameFactor sub-frames a frame. Empty also for a factor of 0,
// and when a day of counts (86,400 x fps x factor) does not fit 32 bits. The packed form has five
// flag bits for the index: timecode() refuses a sub-frame of 32 or more.
[[nodiscard]] std::unique_ptr<TimecodeCalculator> createSubFrameTimecodeCalculator(unsigned char fps, bool dropFrame,
                                                                                   unsigned char subFrameFactor);
