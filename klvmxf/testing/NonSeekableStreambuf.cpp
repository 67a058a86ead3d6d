// Test support: a stream buffer that reads like a pipe.
#include <klvmxf_testing/NonSeekableStreambuf.h>

#include <algorithm>
#include <cstring>

namespace klvmxf_testing {

NonSeekableStreambuf::NonSeekableStreambuf(std::streambuf& source, std::size_t chunkSize)
    : source_(source), buffer_(PUTBACK + std::max<std::size_t>(chunkSize, 1))
{
    char* const start = buffer_.data() + PUTBACK;
    setg(start, start, start);
}

NonSeekableStreambuf::int_type NonSeekableStreambuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    // Keep the last octets read in front of the new chunk so that putback works across refills.
    std::size_t const kept = std::min<std::size_t>(gptr() - eback(), PUTBACK);
    std::memmove(buffer_.data() + PUTBACK - kept, gptr() - kept, kept);
    char* const start = buffer_.data() + PUTBACK;
    std::streamsize const got = source_.sgetn(start, static_cast<std::streamsize>(buffer_.size() - PUTBACK));
    if (got <= 0)
        return traits_type::eof();
    setg(start - kept, start, start + got);
    return traits_type::to_int_type(*gptr());
}

} // namespace klvmxf_testing
