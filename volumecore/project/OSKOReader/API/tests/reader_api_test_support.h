// Helpers of the reader API tests: the calling thread's last error message read whole, and the
// output of the writer's tools.
#pragma once

#include <cstdint>
#include <cstdio>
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

// What a shell command writes to its output and error streams.
inline std::string shellOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char chunk[1024];
        while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
            out.append(chunk, n);
        ::pclose(pipe);
    }
    return out;
}

} // namespace reader_api_test
