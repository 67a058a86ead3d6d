// The text of a fixed character field of the device parameters.
#pragma once

#include <cstddef>
#include <locale>
#include <string>

namespace OSKOCORE {
namespace RVXML {

// Up to the field's first NUL or its end, white space of the classic locale trimmed at both ends.
template <std::size_t N>
std::string convArrayToString(const char (&field)[N])
{
    std::size_t length = 0;
    while (length < N && field[length] != '\0')
        ++length;
    const std::locale& classic = std::locale::classic();
    std::size_t first = 0;
    while (first < length && std::isspace(field[first], classic))
        ++first;
    while (length > first && std::isspace(field[length - 1], classic))
        --length;
    return std::string(field + first, field + length);
}

} // namespace RVXML
} // namespace OSKOCORE
