// SWPRINTF: vswprintf into a wide array, bounded by the array's length.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cwchar>

// Returns what vswprintf returns: the characters written, or a negative value when the text does
// not fit (the array then holds no terminated text) or cannot be formatted.
template <std::size_t N>
int SWPRINTF(wchar_t (&buffer)[N], const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int written = std::vswprintf(buffer, N, format, args);
    va_end(args);
    return written;
}
