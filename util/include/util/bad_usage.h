// Usage error of a command-style entry point (for example an input that cannot be opened).
#pragma once

#include <stdexcept>
#include <string>

namespace util {
namespace cmd {

class bad_usage : public std::invalid_argument {
public:
    explicit bad_usage(const std::string& text) : std::invalid_argument(text) {}
};

} // namespace cmd
} // namespace util
