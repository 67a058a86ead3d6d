// The time attributes of the cue-up information and edit lists: an SMPTE timecode with its rate
// base ("smpte-30-drop=01:00:00:00") or a frame count ("count=250fr").
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace merid {

struct smptetimecode {
    // Any syntax error of the text; what() names it ("invalid Smpte-type", "frames out of range", ...).
    class exception : public std::runtime_error {
    public:
        explicit exception(const std::string& text) : std::runtime_error(text) {}
    };

    // All zero: the value of a time attribute that a document does not give.
    smptetimecode() = default;
    // Parses either form; throws merid::smptetimecode::exception. A rate or a timecode field
    // that does not fit 8 bits is refused, not truncated.
    explicit smptetimecode(const std::string& text);

    std::uint8_t rate = 0;      // non-zero multiple of 24, 25 or 30; 0 in the count form
    bool dropFrame = false;
    bool isCount = false;
    std::uint8_t hours = 0;
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    std::uint8_t frames = 0;
    std::uint32_t count = 0;    // the count form's frame count; 0 in the timecode form
};

} // namespace merid
