// NALOSequentialStreambuf: a read-only view of an input stream that only ever reads it forwards.
#pragma once

#include <istream>
#include <streambuf>
#include <vector>

class NALOLendingStreambuf;

// The reader's KLV layer takes a stream that cannot seek for a pipe: it counts positions from the
// lengths it reads and puts back the few bytes of a partition key that the run-in search reads
// ahead. This buffer gives it exactly that over any stream: it refuses every seek and position
// query, keeps PUTBACK bytes of putback room across refills, and takes from the source only what
// the source has ready (at least one byte, so it blocks only when the source has nothing). The
// source's own state tells its failures: a source that fails reads as the end of the data.
//
// Over a source whose buffer lends its bytes (NALOLendingStreambuf) the get area is the source's
// own: bytes reach the reader's consumers with no copy here. Putback room across a refill then
// comes from a copy of the last bytes read, joined to the rest of the new bytes when needed.
class NALOSequentialStreambuf : public std::streambuf {
public:
    // The run-in search puts back the 11 bytes of a partition key prefix.
    static constexpr std::size_t PUTBACK = 16;
    static constexpr std::size_t CHUNK = 65536;

    explicit NALOSequentialStreambuf(std::istream& source);

protected:
    int_type underflow() override;
    int_type pbackfail(int_type c) override;
#ifdef VNT_COUNT_COPIES
    std::streamsize xsgetn(char_type* s, std::streamsize n) override;
#endif

private:
    int_type borrow();

    std::istream& source_;
    NALOLendingStreambuf* const lender_;
    std::vector<char> buffer_;
    // Over a lending source: the last bytes of the previous get area.
    char tail_[PUTBACK] = {};
    std::size_t tailSize_ = 0;
};
