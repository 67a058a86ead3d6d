// Helpers of the reader API tests: the calling thread's last error message read whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <OSKOCOREAPI/OSKOReaderAPI.h>

namespace reader_api_test {

inline std::wstring lastMessage()
{
    std::uint32_t required = 0;
    OSKO_GetLastErrorWithMessage(nullptr, 0, &required);
    std::vector<wchar_t> text(required);
    OSKO_GetLastErrorWithMessage(text.data(), required, nullptr);
    return text.data();
}

} // namespace reader_api_test
