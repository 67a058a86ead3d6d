// Status words of the change tables and KLV packets of non-real-time metadata, and their values.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Status of an entry of the LTC change table and of the four body-UMID change tables. The
// change-table calculators compare these numbers, so each word keeps its value.
enum class ChangeStatus : std::int32_t {
    None = 0,
    Increment = 1,
    Still = 2,
    Start = 3,
    End = 4,
    Increase = 5,
    Decrease = 6,
    Irregular = 7,
    Over = 8,
};

// Status of a KlvPacket entry. "start" and "over" have other numbers here than in ChangeStatus,
// so each attribute is looked up in its own map only.
enum class KlvPacketStatus : std::int32_t {
    None = 0,
    Start = 1,
    Spot = 2,
    Over = 3,
};

// Text to value, exact and case-sensitive; look texts up with enumValueOfText.
extern const std::map<std::string, ChangeStatus> changeStatusByText;
extern const std::map<std::string, KlvPacketStatus> klvPacketStatusByText;

// The samplingRate word of an AudioRecPort whose rate is not known.
extern const std::string unknownText;
