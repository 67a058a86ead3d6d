// NALOSequentialStreambuf: a read-only view of an input stream that only ever reads it forwards.
#pragma once

#include <istream>
#include <streambuf>
#include <vector>

// The reader's KLV layer takes a stream that cannot seek for a pipe: it counts positions from the
// lengths it reads and puts back the few bytes of a partition key that the run-in search reads
// ahead. This buffer gives it exactly that over any stream: it refuses every seek and position
// query, keeps PUTBACK bytes of putback room across refills, and takes from the source only what
// the source has ready (at least one byte, so it blocks only when the source has nothing). The
// source's own state tells its failures: a source that fails reads as the end of the data.
class NALOSequentialStreambuf : public std::streambuf {
public:
    // The run-in search puts back the 11 bytes of a partition key prefix.
    static constexpr std::size_t PUTBACK = 16;
    static constexpr std::size_t CHUNK = 65536;

    explicit NALOSequentialStreambuf(std::istream& source);

protected:
    int_type underflow() override;

private:
    std::istream& source_;
    std::vector<char> buffer_;
};
