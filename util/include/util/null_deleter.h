// Deleter that does nothing: lets a std::shared_ptr refer to an object owned elsewhere.
#pragma once

namespace util {

struct null_deleter {
    template <typename T>
    void operator()(T*) const noexcept {}
};

} // namespace util
