// BER length fields (SMPTE 336, ITU-T X.690 definite form) and their length forms.
#pragma once

#include <iosfwd>
#include <utility>

class ErrorHandler;

// A BER length form is one octet naming how a length field is written:
//   0x01         short form, one octet holding 0..127;
//   0x81..0x88   long form: the form octet, then (form & 0x7F) octets of length, big-endian, always
//                that many whatever the value (0x83 holds at most 16,777,215);
//   0x80         no form reported yet; never written nor accepted in data.
namespace klvutil {

// Reads a length field: the length and its form (0x01 or 0x81..0x88). At most 8 length octets are
// accepted. Failures throw parse_error after reporting fatalError to the handler when it is not null:
// E_IOS_FAILURE "unsuccessful read()", E_KLV_LENGTH_FORM "invalid BER long form - 0x..".
[[nodiscard]] std::pair<unsigned long long, unsigned char> parseBERLength(std::istream& in, ErrorHandler* handler);

// Writes a length in the given form. Contract (util::assertion_failure): form 0x01 needs a length
// below 128 ("valid short form length"); 0x80 is refused ("long form"); other forms without the
// high bit are refused ("valid current form"); the stream must stay good ("successful write()").
void writeBERLength(std::ostream& out, unsigned long long length, unsigned char form);

// Octets of a length field in the form: 1 for 0x01, 1 + (form & 0x7F) for a long form. Contract:
// the form is 0x01 or above 0x80 ("valid BER length form") and a long form names 1..8 octets
// ("long form").
[[nodiscard]] unsigned getBERLengthFieldOctets(unsigned char form);

namespace impl {

// Writes 0x80 | octets, then the length in that many octets, most significant first. Contract:
// octets is 1..8 ("valid long form"), the length fits ("enough subsequent octets").
void writeBERLengthLongForm(std::ostream& out, unsigned long long length, unsigned char octets);

} // namespace impl
} // namespace klvutil
