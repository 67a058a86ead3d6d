// Recording settings from the settings property list.
#include "NALOKQE/DriveSettings.h"

#include <cstdint>
#include <optional>
#include <string>

#include <platform/plist.h>

namespace {

// A number of the settings file: an integer element, or true (1) and false (0), as the property
// list's number type holds both. None for a missing file, key or other kind of value.
std::optional<std::int64_t> driveSettingNumber(const char* key)
{
    const auto list = platform::PropertyList::load(platform::settingsPlistPath());
    if (!list)
        return std::nullopt;
    if (const auto number = list->getInteger(key))
        return number;
    if (const auto flag = list->getBool(key))
        return *flag ? 1 : 0;
    return std::nullopt;
}

} // namespace

int GetRefOpFromPList(int* refOP)
{
    *refOP = 0;
    if (const auto number = driveSettingNumber("RefOP"))
        *refOP = static_cast<std::int32_t>(static_cast<std::uint32_t>(*number));
    return 0;
}

int GeZorvModeFromPList(bool* mode)
{
    *mode = false;
    if (const auto number = driveSettingNumber("ZorvRecMode"))
        *mode = *number != 0;
    return 0;
}

int GetSECDeleteModeFromPList(bool* mode)
{
    *mode = false;
    if (const auto number = driveSettingNumber("SECDeleteMode"))
        *mode = *number == 1;
    return 0;
}
