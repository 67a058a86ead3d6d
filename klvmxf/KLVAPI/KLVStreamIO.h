// Private helpers of the KLV layer: checked reads, the seekability test and message texts.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

class ErrorHandler;
class KLVKey;

namespace klvutil::impl {

// A relative seek by 0 from the read position succeeds; an exception counts as failure.
[[nodiscard]] bool isSeekableStream(std::istream& in);

// Reads exactly size octets or throws parse_error (E_IOS_FAILURE, "unsuccessful read()"), reporting
// fatalError to the handler first when it is not null.
void readOctets(std::istream& in, unsigned char* octets, std::size_t size, ErrorHandler* handler = nullptr);

// An unsigned big-endian number of 1 to 8 octets.
[[nodiscard]] unsigned long long readBigEndian(std::istream& in, unsigned octets);

// "0x" and two upper-case hexadecimal digits.
[[nodiscard]] std::string hexOctet(unsigned char octet);
[[nodiscard]] std::string keyText(KLVKey const& key);

} // namespace klvutil::impl
