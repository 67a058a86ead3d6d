// Test helpers: byte vectors from hexadecimal text, the text of a key and of a failed check.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <util/assertion.h>

namespace mxftest {

// "00 01 0a0B": pairs of hexadecimal digits; spaces are ignored.
inline std::vector<unsigned char> bytes(std::string const& hex)
{
    std::vector<unsigned char> out;
    int high = -1;
    for (char c : hex) {
        if (c == ' ')
            continue;
        int const digit = std::stoi(std::string(1, c), nullptr, 16);
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<unsigned char>(high * 16 + digit));
            high = -1;
        }
    }
    return out;
}

// The what() of the util::assertion_failure that `run` throws, or "" when it throws none.
inline std::string assertionText(std::function<void()> const& run)
{
    try {
        run();
    } catch (util::assertion_failure const& failure) {
        return failure.what();
    }
    return "";
}

// The key's text form, 06.0E.2B.34...
inline std::string text(KLVKey const& key)
{
    std::ostringstream out;
    out << key;
    return out.str();
}

inline std::string failed(char const* condition) { return std::string("assertion failure: ") + condition; }

} // namespace mxftest
