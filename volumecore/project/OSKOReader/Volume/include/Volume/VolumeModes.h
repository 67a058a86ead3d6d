// The two per-volume modes a caller chooses when it opens a volume for reading.
#pragma once

#include <cstdint>

typedef std::int32_t _OSKO_NAMING_MODE;     // 1 canonical ids, 2 arbitrary (alias) names
typedef std::uint32_t _OSKO_DATA_ITEM_MODE; // handed unchanged to the clip reader

constexpr _OSKO_NAMING_MODE OSKO_NAMING_MODE_CANONICAL = 1;
constexpr _OSKO_NAMING_MODE OSKO_NAMING_MODE_ARBITRARY = 2;
