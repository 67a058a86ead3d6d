// The timecode of every frame of a clip, rebuilt from the change points of its LtcChangeTable.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFRational.h>
#include <nalo/TimecodeCalculator.h>

#include <discmeta/NonRealTimeMeta.h>

// A timecode in the packed SMPTE 12M layout as MXF carries it: bytes 0-3 frames, seconds, minutes
// and hours (BCD with flag bits), bytes 4-7 the binary groups.
using LtcValue = std::array<std::uint8_t, 8>;

// An entry value as a timecode: shorter values are padded with zero bytes, longer ones cut to 8.
LtcValue ltcValueOf(const merid::NonRealTimeMeta::Bytes& bytes);

// Calling order: init, optionally setErrorHandler, then for every frame nextFrame followed by
// currentTimecode. Findings carry E_XMLVALIDATOR_NRT_INVALID_LTC_CHANGE; after the first finding
// of currentTimecode it reports none until the next init.
class LTCChangeTableCalculator {
public:
    // A defect that ends the calculation; what() is the finding's text.
    class FatalError : public std::runtime_error {
    public:
        explicit FatalError(const std::string& text) : std::runtime_error(text) {}
    };

    LTCChangeTableCalculator();
    virtual ~LTCChangeTableCalculator();
    // Not owned; nullptr for none. A handler set after init hears nothing of init.
    virtual void setErrorHandler(ErrorHandler* handler);

    // Loads the table for a clip of this edit rate and restarts at frame -1. An empty table is
    // reported as a fatal error and throws FatalError. Degenerate divisors (tcFps 0, a sub-frame
    // factor of 0, a zero edit-rate denominator, a format frame rate of 0) throw
    // util::assertion_failure; a tcFps other than 24, 25 or 30 fails "valid rounded timecode base"
    // as FatalError when the first value is read.
    void init(const merid::NonRealTimeMeta::LtcChangeTable& table, const MXFRational& editRate);
    // Advances one frame; false (without advancing) once the current entry is "end". Passing a
    // last entry that is not "end" is reported as a fatal error and throws FatalError.
    bool nextFrame();
    // The current frame's timecode; empty when it cannot be calculated. Throws
    // util::assertion_failure "valid frame" outside the current run and "valid sub frames" for a
    // frame inside a run when the sub-frame factor is above 32 (five flag bits carry the index),
    // FatalError for a value that is no timecode.
    boost::optional<LtcValue> currentTimecode();
    std::int64_t currentFrame() const { return frame_; }
    // Positions at a frame from -1 to the last entry's frameCount ("valid frame").
    void setFrame(std::int64_t frame);

    std::uint32_t framesPerTick() const { return framesPerTick_; }
    std::uint8_t subFrameFactor() const { return subFrameFactor_; }

private:
    void loadRun();
    bool tcBase25() const;
    std::uint32_t countOf(const LtcValue& value) const;
    [[noreturn]] void fail(const std::string& text);
    void report(int level, const std::string& text);

    std::vector<merid::NonRealTimeMeta::LtcChange> entries_;
    std::uint8_t tcFps_ = 0;
    bool halfStep_ = false;
    std::uint32_t subFrames_ = 1;
    std::int64_t frame_ = -1;
    std::size_t current_ = 0;
    std::unique_ptr<TimecodeCalculator> calculator_;
    std::uint32_t startCount_ = 0;
    std::uint32_t endCount_ = 0;
    ErrorHandler* handler_ = nullptr;
    bool reported_ = false;
    std::uint32_t framesPerTick_ = 1;
    std::uint8_t subFrameFactor_ = 1;
};

// "10:00:00:00"; the separator before the frames tells drop frame (";") and, at twice the
// timecode base, the frame of a pair ("." first, ":" second; drop frame "," and ";"). At three
// times the base or more "." and the sub-frame index follow. Throws util::assertion_failure for
// digits above 9 or a rate without a timecode base.
std::string formatLtcTimecode(const LtcValue& value, const MXFRational& rate);
std::string formatTimecodeFields(unsigned hours, unsigned minutes, unsigned seconds, unsigned frames,
                                 unsigned subFrame, bool dropFrame, unsigned multiplier);
