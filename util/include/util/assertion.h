// Invariant checks: a broken condition throws util::assertion_failure.
#pragma once

#include <stdexcept>
#include <string>

namespace util {

// what() is "assertion failure: " followed by the condition, worded as what must hold.
class assertion_failure : public std::runtime_error {
public:
    explicit assertion_failure(const std::string& condition)
        : std::runtime_error("assertion failure: " + condition) {}
};

inline void assertion_check(const bool& condition, const char* text)
{
    if (!condition)
        throw assertion_failure(text);
}

} // namespace util
