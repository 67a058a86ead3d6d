// BER length fields: reading, writing and their sizes.
#include <klvmxf/KLVBERLength.h>

#include <istream>
#include <ostream>

#include <klvmxf/KLVErrorCodes.h>
#include <klvmxf/KLVParseError.h>
#include <util/assertion.h>

#include "KLVStreamIO.h"

namespace klvutil {

// Returns the length together with its form, so that a copy can keep the same field width. Short
// lengths all report 0x01 because their first octet is the length itself; long ones report their
// first octet.
std::pair<unsigned long long, unsigned char> parseBERLength(std::istream& in, ErrorHandler* handler)
{
    unsigned char first = 0;
    impl::readOctets(in, &first, 1, handler);
    if (first < 0x80)
        return {first, 0x01};
    // 0x80 (indefinite form) and more than 8 octets, which a 64-bit length cannot hold, are refused.
    unsigned const octets = first & 0x7F;
    impl::parse_check(octets >= 1 && octets <= 8, E_KLV_LENGTH_FORM, "invalid BER long form", first, handler);
    unsigned char bytes[8];
    impl::readOctets(in, bytes, octets, handler);
    unsigned long long length = 0;
    // Octets 83 00 10 00 give length 0x1000, which is 4096, and form 0x83; leading zeros are
    // accepted.
    for (unsigned i = 0; i < octets; ++i)
        length = (length << 8) | bytes[i];
    return {length, first};
}

// The width follows from the form and never from the length. A length of 128 fails in the short
// form, and 5 in form 0x83 is written as 83 00 00 05.
void writeBERLength(std::ostream& out, unsigned long long length, unsigned char form)
{
    if ((form & 0x80) != 0) {
        util::assertion_check(form != 0x80, "long form");
        impl::writeBERLengthLongForm(out, length, form & 0x7F);
        return;
    }
    util::assertion_check(form == 0x01, "valid current form");
    util::assertion_check(length < 0x80, "valid short form length");
    out.put(static_cast<char>(length));
    util::assertion_check(out.good(), "successful write()");
}

// Counts the first octet too: form 0x83 takes four octets.
unsigned getBERLengthFieldOctets(unsigned char form)
{
    util::assertion_check(form == 0x01 || form > 0x80, "valid BER length form");
    if (form == 0x01)
        return 1;
    util::assertion_check((form & 0x7F) <= 8, "long form");
    return 1 + (form & 0x7F);
}

namespace impl {

void writeBERLengthLongForm(std::ostream& out, unsigned long long length, unsigned char octets)
{
    util::assertion_check(octets >= 1 && octets <= 8, "valid long form");
    // Eight octets hold every 64-bit length, and a shift by 64 would be undefined, so that case is
    // not tested.
    if (octets < 8)
        util::assertion_check((length >> (8 * octets)) == 0, "enough subsequent octets");
    out.put(static_cast<char>(0x80 | octets));
    util::assertion_check(out.good(), "successful write()");
    for (unsigned i = octets; i-- > 0;) {
        out.put(static_cast<char>((length >> (8 * i)) & 0xFF));
        util::assertion_check(out.good(), "successful write()");
    }
}

} // namespace impl
} // namespace klvutil
