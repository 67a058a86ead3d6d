// Text maps of the change statuses and KLV packet statuses.
#include <discmeta/ChangeStatus.h>

// Lookup in the map is case-sensitive, so the text must be in lower case as listed.
const std::map<std::string, ChangeStatus> changeStatusByText = {
    {"none",      ChangeStatus::None},
    {"increment", ChangeStatus::Increment},
    {"still",     ChangeStatus::Still},
    {"start",     ChangeStatus::Start},
    {"end",       ChangeStatus::End},
    {"increase",  ChangeStatus::Increase},
    {"decrease",  ChangeStatus::Decrease},
    {"irregular", ChangeStatus::Irregular},
    {"over",      ChangeStatus::Over},
};

// Shares none, start and over with the map above, but yields values of a separate enum.
const std::map<std::string, KlvPacketStatus> klvPacketStatusByText = {
    {"none",  KlvPacketStatus::None},
    {"start", KlvPacketStatus::Start},
    {"spot",  KlvPacketStatus::Spot},
    {"over",  KlvPacketStatus::Over},
};

// Not a key of either map.
const std::string unknownText = "unknown";
