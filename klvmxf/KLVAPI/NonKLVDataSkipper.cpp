// NonKLVDataSkipper: finds the next SMPTE key prefix in data that is not KLV.
#include <klvmxf/NonKLVDataSkipper.h>

#include <ostream>

#include <util/assertion.h>

#include "KLVStreamIO.h"

// Scans a stream octet by octet for the four-octet SMPTE key prefix and, on success, leaves the
// stream positioned at its first octet. A false result means that the input ended, failed or
// exceeded maxSkip, and the octets read by then stay consumed.
unsigned char const NonKLVDataSkipper::SMPTE_KEY[4] = {0x06, 0x0E, 0x2B, 0x34};

bool NonKLVDataSkipper::skipNonKLVData(std::istream& in, long long maxSkip)
{
    return skipNonKLVData(in, maxSkip, klvutil::impl::isSeekableStream(in));
}

bool NonKLVDataSkipper::skipNonKLVData(std::istream& in, long long maxSkip, bool seekable)
{
    util::assertion_check(in.good(), "input stream is good()");
    // Reading from the buffer directly bypasses the flush of the tied stream that istream input
    // does, so it is done here.
    if (in.tie() != nullptr) {
        in.tie()->flush();
        if (!in.good()) {
            in.setstate(std::ios_base::failbit);
            return false;
        }
    }

    using traits = std::istream::traits_type;
    std::streambuf* const buffer = in.rdbuf();
    unsigned matched = 0;
    long long read = 0;
    try {
        while (matched < 4) {
            traits::int_type const c = buffer->sbumpc();
            if (traits::eq_int_type(c, traits::eof())) {
                in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
                return false;
            }
            ++read;
            unsigned char const octet = static_cast<unsigned char>(traits::to_char_type(c));
            // The prefix holds 0x06 only at its start, so a mismatch restarts at most one octet in.
            if (octet == SMPTE_KEY[matched])
                ++matched;
            else
                matched = octet == SMPTE_KEY[0] ? 1 : 0;
            // Octets of a partial match do not count as skipped, and -1 means no limit. With
            // maxSkip 0, a first octet 0x06 passes, but a mismatch after it gives up.
            if (matched < 4 && maxSkip != -1 && read - matched > maxSkip)
                return false;
        }
    } catch (...) {
        bool const rethrow = (in.exceptions() & std::ios_base::badbit) != 0;
        try {
            // setstate may throw its own exception; swallowing that lets the original one be
            // rethrown below.
            in.setstate(std::ios_base::badbit);
        } catch (...) {
        }
        if (rethrow)
            throw;
        return false;
    }

    util::assertion_check(in.good(), "input stream is good()");
    if (seekable) {
        in.clear(in.rdstate() & ~std::ios_base::eofbit);
        in.seekg(-4, std::ios_base::cur);
        util::assertion_check(!in.fail(), "successful seekg()");
    } else {
        // Put back last octet first, so that 0x06 is the next one read.
        for (int i = 3; i >= 0; --i) {
            in.putback(static_cast<char>(SMPTE_KEY[i]));
            util::assertion_check(!in.fail(), "successful putback()");
        }
    }
    return true;
}
