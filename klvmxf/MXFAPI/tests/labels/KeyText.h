// Test helpers: keys as dotted lower-case hexadecimal, the form in which labels are published.
#pragma once

#include <klvmxf/KLVKey.h>

#include <cstdio>
#include <string>

inline std::string dotted(const unsigned char* octets)
{
    std::string text;
    for (std::size_t i = 0; i < KLVKey::SIZE; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", octets[i]);
        if (i != 0)
            text += '.';
        text += pair;
    }
    return text;
}

inline std::string dotted(const KLVKey& key) { return dotted(key.data()); }

// Parses 16 dotted hexadecimal pairs, as written by dotted().
inline KLVKey keyFromText(const std::string& text)
{
    KLVKey key;
    for (std::size_t i = 0; i < KLVKey::SIZE; ++i)
        key[i] = static_cast<unsigned char>(std::stoul(text.substr(i * 3, 2), nullptr, 16));
    return key;
}
