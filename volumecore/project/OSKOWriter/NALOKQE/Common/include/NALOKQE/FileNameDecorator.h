// Temporary names of the update protocol: a new copy is written under "~" + name, an item being
// deleted is moved to "$" + name, an item updated in place to "$~" + name.
#pragma once

#include <string>

class FileNameDecorator {
public:
    // "~" + extra + name.
    static std::wstring toNewTempName(const std::wstring& name, std::wstring extra);
    // "$" + extra + name.
    static std::wstring toDelTempName(const std::wstring& name, std::wstring extra);
    // "$~" + name.
    static std::wstring toUpdateTempName(const std::wstring& name);
    // Whether the first character is "~" (false for an empty name).
    static bool isTilde(const std::wstring& name);
    // Whether the first character is "$" (false for an empty name).
    static bool isDoll(const std::wstring& name);
    // The name without its first character (an empty name stays empty).
    static std::wstring deleteInitial(const std::wstring& name);
};
