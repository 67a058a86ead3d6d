// Reading a small file whole, with a bound on its size.
#pragma once

#include <cstddef>
#include <fstream>
#include <optional>
#include <string>

namespace platform {

// The bytes of the file; none when it cannot be read or holds more than maxBytes.
[[nodiscard]] inline std::optional<std::string> readBoundedFile(const std::string& path, std::size_t maxBytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > maxBytes)
            return std::nullopt;
    }
    if (in.bad())
        return std::nullopt;
    return bytes;
}

} // namespace platform
