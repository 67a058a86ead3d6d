// Recording settings from the settings property list.
#include "NALOKQE/DriveSettings.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <platform/plist.h>

#include "CommonLog.h"

namespace {

// A number of the settings file: an integer element, a real one of a whole value from least to
// most, or true (1) and false (0), as the property list's number type holds them all. None for a
// missing file, key or other kind of value; a real with a fraction or out of range is none too,
// logged with the default that stands.
std::optional<std::int64_t> driveSettingNumber(const char* key, double least, double most, const wchar_t* fallback)
{
    const std::string path = platform::settingsPlistPath();
    const auto list = platform::PropertyList::load(path);
    if (!list)
        return std::nullopt;
    if (const auto number = list->getInteger(key))
        return number;
    if (const auto real = list->getReal(key)) {
        const wchar_t* why = nullptr;
        if (*real < least || *real > most)
            why = L"is out of the setting's range";
        else if (std::trunc(*real) != *real)
            why = L"is no whole number";
        if (!why)
            return static_cast<std::int64_t>(*real);
        KQE_LOG_INFO(L"%hs in %hs: the real %.15g %ls; the default %ls stands", key, path.c_str(), *real, why,
                     fallback);
        return std::nullopt;
    }
    if (const auto flag = list->getBool(key))
        return *flag ? 1 : 0;
    return std::nullopt;
}

// The whole values a double holds that a signed 64-bit integer holds too.
constexpr double kLeast64 = -9223372036854775808.0;
constexpr double kMost64 = 9223372036854774784.0;

} // namespace

int GetRefOpFromPList(int* refOP)
{
    *refOP = 0;
    if (const auto number = driveSettingNumber("RefOP", std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max(), L"0"))
        *refOP = static_cast<std::int32_t>(static_cast<std::uint32_t>(*number));
    return 0;
}

int GeZorvModeFromPList(bool* mode)
{
    *mode = false;
    if (const auto number = driveSettingNumber("ZorvRecMode", kLeast64, kMost64, L"false"))
        *mode = *number != 0;
    return 0;
}

int GetSECDeleteModeFromPList(bool* mode)
{
    *mode = false;
    if (const auto number = driveSettingNumber("SECDeleteMode", kLeast64, kMost64, L"false"))
        *mode = *number == 1;
    return 0;
}
