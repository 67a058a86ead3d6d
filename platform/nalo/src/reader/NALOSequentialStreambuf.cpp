// NALOSequentialStreambuf: forward-only reading with putback room over any input stream.
#include "NALOSequentialStreambuf.h"

#include <algorithm>
#include <cstring>
#include <ios>

#include <nalo/NALOCopyCount.h>
#include <nalo/NALOLendingStreambuf.h>

NALOSequentialStreambuf::NALOSequentialStreambuf(std::istream& source)
    : source_(source), lender_(dynamic_cast<NALOLendingStreambuf*>(source.rdbuf())), buffer_(PUTBACK + CHUNK)
{
    char* const start = buffer_.data() + PUTBACK;
    setg(start, start, start);
}

NALOSequentialStreambuf::int_type NALOSequentialStreambuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (lender_ != nullptr)
        return borrow();

    // Keep the last bytes read in front of the new ones for putback.
    std::size_t const kept = std::min(PUTBACK, static_cast<std::size_t>(gptr() - eback()));
    std::memmove(buffer_.data() + PUTBACK - kept, gptr() - kept, kept);
    char* const start = buffer_.data() + PUTBACK;

    // One byte waits for the source; the rest is what it holds ready.
    source_.read(start, 1);
    if (source_.gcount() != 1)
        return traits_type::eof();
    std::streamsize const more = source_.readsome(start + 1, static_cast<std::streamsize>(CHUNK - 1));
    std::streamsize const got = 1 + std::max<std::streamsize>(more, 0);
    NALO_COUNT_COPIED(got);
    setg(start - kept, start, start + got);
    return traits_type::to_int_type(*gptr());
}

// The source's bytes in place, with the states a read of the source would leave.
NALOSequentialStreambuf::int_type NALOSequentialStreambuf::borrow()
{
    // The last PUTBACK bytes read: those of this get area, after the end of the tail before it.
    std::size_t const used = std::min(PUTBACK, static_cast<std::size_t>(gptr() - eback()));
    std::size_t const keep = std::min(tailSize_, PUTBACK - used);
    std::memmove(tail_, tail_ + tailSize_ - keep, keep);
    std::memcpy(tail_ + keep, gptr() - used, used);
    tailSize_ = keep + used;
    setg(buffer_.data(), buffer_.data(), buffer_.data());

    if (!source_.good()) {
        source_.setstate(std::ios_base::failbit);
        return traits_type::eof();
    }
    std::pair<char const*, std::size_t> lent;
    try {
        lent = lender_->lend();
    } catch (...) {
        // As a stream's read does: the failure marks the source bad and goes on only where the
        // source asks for exceptions.
        bool const rethrow = (source_.exceptions() & std::ios_base::badbit) != 0;
        try {
            source_.setstate(std::ios_base::badbit);
        } catch (std::ios_base::failure const&) {
        }
        if (rethrow)
            throw;
        return traits_type::eof();
    }
    if (lent.second == 0) {
        source_.setstate(std::ios_base::eofbit | std::ios_base::failbit);
        return traits_type::eof();
    }
    // Only ever read: the get area is never written through.
    char* const data = const_cast<char*>(lent.first);
    setg(data, data, data + lent.second);
    return traits_type::to_int_type(*gptr());
}

NALOSequentialStreambuf::int_type NALOSequentialStreambuf::pbackfail(int_type c)
{
    // Only a borrowed get area at its first byte has putback room elsewhere: the copied tail.
    if (lender_ == nullptr || gptr() != eback() || tailSize_ == 0)
        return traits_type::eof();
    std::size_t const rest = static_cast<std::size_t>(egptr() - gptr());
    if (buffer_.size() < PUTBACK + rest)
        buffer_.resize(PUTBACK + rest);
    char* const start = buffer_.data() + PUTBACK;
    std::memmove(start, gptr(), rest);
    std::memcpy(start - tailSize_, tail_, tailSize_);
    NALO_COUNT_COPIED(rest);
    setg(start - tailSize_, start, start + rest);
    tailSize_ = 0;
    if (!traits_type::eq_int_type(c, traits_type::eof()) && !traits_type::eq(traits_type::to_char_type(c), gptr()[-1]))
        return traits_type::eof();
    gbump(-1);
    return traits_type::not_eof(c);
}

#ifdef VNT_COUNT_COPIES
std::streamsize NALOSequentialStreambuf::xsgetn(char_type* s, std::streamsize n)
{
    std::streamsize const got = std::streambuf::xsgetn(s, n);
    NALO_COUNT_COPIED(got);
    return got;
}
#endif
