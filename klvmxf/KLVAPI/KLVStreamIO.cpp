// Private helpers of the KLV layer: checked reads, the seekability test and message texts.
#include "KLVStreamIO.h"

#include <sstream>

#include <klvmxf/KLVErrorCodes.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/KLVParseError.h>

namespace klvutil::impl {

// Supports the KLV readers with a seek test, reads that fail loudly and texts for messages.
// Multi-octet numbers come through readOctets, so a truncated one throws instead of yielding a
// partial value.
bool isSeekableStream(std::istream& in)
{
    try {
        std::streambuf* buffer = in.rdbuf();
        // Asking the buffer directly leaves the stream's state bits alone.
        return buffer != nullptr && buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in) != std::streampos(-1);
    } catch (...) {
        return false;
    }
}

void readOctets(std::istream& in, unsigned char* octets, std::size_t size, ErrorHandler* handler)
{
    in.read(reinterpret_cast<char*>(octets), static_cast<std::streamsize>(size));
    // A short read sets failbit along with eofbit, so fail() covers it too.
    parse_check(!in.fail(), E_IOS_FAILURE, "unsuccessful read()", handler);
}

unsigned long long readBigEndian(std::istream& in, unsigned octets)
{
    unsigned char bytes[8];
    readOctets(in, bytes, octets);
    unsigned long long value = 0;
    // The first octet is the most significant: 01 02 gives 258.
    for (unsigned i = 0; i < octets; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

std::string hexOctet(unsigned char octet)
{
    static char const digits[] = "0123456789ABCDEF";
    return std::string{'0', 'x', digits[octet >> 4], digits[octet & 0x0F]};
}

std::string keyText(KLVKey const& key)
{
    std::ostringstream text;
    text << key;
    return text.str();
}

} // namespace klvutil::impl
