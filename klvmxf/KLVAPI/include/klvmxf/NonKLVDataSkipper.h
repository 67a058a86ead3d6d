// NonKLVDataSkipper: finds the next SMPTE key prefix in data that is not KLV (a run-in).
#pragma once

#include <istream>

class NonKLVDataSkipper {
public:
    // 06 0E 2B 34
    static unsigned char const SMPTE_KEY[4];

    // True when the stream now stands at the first octet of a key prefix. maxSkip is the largest
    // number of octets that may be skipped (-1: no limit); past it, or at end of file, the result is
    // false and the octets read stay consumed. The two-argument form finds out whether it can seek.
    [[nodiscard]] static bool skipNonKLVData(std::istream& in, long long maxSkip);
    [[nodiscard]] static bool skipNonKLVData(std::istream& in, long long maxSkip, bool seekable);
};
