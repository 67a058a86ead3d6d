// MemorySink: a Boost.Iostreams output device that appends to a caller's byte vector.
#pragma once

#include <ios>
#include <vector>

#include <boost/iostreams/categories.hpp>

namespace OSKOCORE {

// The vector must outlive the device and every stream opened over it. Writing never fails short.
class MemorySink {
public:
    using char_type = char;
    using category = boost::iostreams::sink_tag;

    explicit MemorySink(std::vector<unsigned char>& target) : m_target(&target) {}

    std::streamsize write(const char* bytes, std::streamsize count);

private:
    std::vector<unsigned char>* m_target;
};

} // namespace OSKOCORE
