// Test support: a read-only stream buffer over another one that refuses every seek.
#pragma once

#include <cstddef>
#include <streambuf>
#include <vector>

namespace klvmxf_testing {

// Reads the source in chunks of the given size (small chunks put buffer boundaries inside items),
// keeps the last few octets read for putback, and answers every seek with failure, as a pipe does.
// The source is not owned.
class NonSeekableStreambuf : public std::streambuf {
public:
    explicit NonSeekableStreambuf(std::streambuf& source, std::size_t chunkSize = 4096);

protected:
    int_type underflow() override;

private:
    // The run-in skipper puts back the 11 octets of a partition key prefix it has read.
    static constexpr std::size_t PUTBACK = 11;

    std::streambuf& source_;
    std::vector<char> buffer_;
};

} // namespace klvmxf_testing
