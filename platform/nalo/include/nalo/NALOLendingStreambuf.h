// NALOLendingStreambuf: a stream buffer whose reader may take its bytes in place.
#pragma once

#include <cstddef>
#include <streambuf>
#include <utility>

// A source stream whose buffer is of this kind is read by the sequential reader without a copy of
// its own: it borrows the get area and copies only into the buffers of consumers that keep bytes.
class NALOLendingStreambuf : public std::streambuf {
public:
    // The unread bytes of the get area, refilled first when it is empty; they count as read and
    // stay valid until the next call of any member. Empty at the end of the data. Exceptions of the
    // refill pass unchanged.
    std::pair<char const*, std::size_t> lend()
    {
        if (gptr() == egptr() && traits_type::eq_int_type(underflow(), traits_type::eof()))
            return {nullptr, 0};
        char const* const data = gptr();
        std::size_t const size = static_cast<std::size_t>(egptr() - gptr());
        setg(eback(), egptr(), egptr());
        return {data, size};
    }
};
