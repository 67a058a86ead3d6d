// NALOSequentialStreambuf: forward-only reading with putback room over any input stream.
#include "NALOSequentialStreambuf.h"

#include <algorithm>
#include <cstring>

NALOSequentialStreambuf::NALOSequentialStreambuf(std::istream& source) : source_(source), buffer_(PUTBACK + CHUNK)
{
    char* const start = buffer_.data() + PUTBACK;
    setg(start, start, start);
}

NALOSequentialStreambuf::int_type NALOSequentialStreambuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());

    // Keep the last bytes read in front of the new ones for putback.
    std::size_t const kept = std::min(PUTBACK, static_cast<std::size_t>(gptr() - eback()));
    std::memmove(buffer_.data() + PUTBACK - kept, gptr() - kept, kept);
    char* const start = buffer_.data() + PUTBACK;

    // One byte waits for the source; the rest is what it holds ready.
    source_.read(start, 1);
    if (source_.gcount() != 1)
        return traits_type::eof();
    std::streamsize const more = source_.readsome(start + 1, static_cast<std::streamsize>(CHUNK - 1));
    setg(start - kept, start, start + 1 + std::max<std::streamsize>(more, 0));
    return traits_type::to_int_type(*gptr());
}
