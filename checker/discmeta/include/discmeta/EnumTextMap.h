// Lookup of an enumerated attribute text in its constant text-to-value map.
#pragma once

#include <map>
#include <string>

#include <util/assertion.h>

// The value of a text that must be a key of the map: exact, case-sensitive, nothing trimmed.
// Any other text throws util::assertion_failure "valid enum value".
template <typename Value>
Value enumValueOfText(const std::map<std::string, Value>& map, const std::string& text)
{
    const auto found = map.find(text);
    util::assertion_check(found != map.end(), "valid enum value");
    return found->second;
}
