// MXFRunInSkipper: a byte-wise search for the partition pack key prefix, then back to its first byte.
#include <klvmxf/MXFRunInSkipper.h>

#include <array>
#include <stdexcept>
#include <string>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVErrorCodes.h>
#include <klvmxf/MXFErrorCodes.h>

namespace {

// The octets every partition pack key starts with, whatever its kind and status.
constexpr std::array<unsigned char, 11> PARTITION_KEY_PREFIX{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05,
                                                             0x01, 0x01, 0x0D, 0x01, 0x02};

// Probes the buffer directly instead of calling tellg(), so a source that cannot seek leaves the
// stream's state flags untouched; a throwing buffer counts as not seekable.
bool reportsPosition(std::istream& in)
{
    try {
        std::streambuf* buffer = in.rdbuf();
        return buffer != nullptr
            && buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in) != std::streampos(-1);
    } catch (...) {
        return false;
    }
}

} // namespace

// Counts from the stream's current position and returns the number of octets before the prefix, 0
// if it comes at once. On success the next read yields the prefix's first octet.
unsigned int MXFRunInSkipper::skipRunIn(std::istream& in, unsigned int maxLength)
{
    if (!in.good())
        fireFatalError(E_IOS_FAILURE, "input stream is not good()");

    // Wider than maxLength, so the count cannot wrap even when the limit is the largest unsigned
    // int.
    unsigned long long read = 0;
    std::size_t matched = 0;
    while (matched < PARTITION_KEY_PREFIX.size()) {
        std::istream::int_type const c = in.get();
        if (c == std::istream::traits_type::eof()) {
            if (in.eof())
                fireFatalError(E_MXF_RUN_IN, "invalid run-in");
            fireFatalError(E_IOS_FAILURE, "unsuccessful get()");
        }
        ++read;
        auto const octet = static_cast<unsigned char>(c);
        if (octet == PARTITION_KEY_PREFIX[matched])
            ++matched;
        else
            // 06 occurs only at the start of the prefix, so a broken match can restart only there.
            matched = octet == PARTITION_KEY_PREFIX[0] ? 1 : 0;
        // Octets of a pending match are not yet run-in. With maxLength 4, four other octets and
        // then 06 give 5 - 1 = 4 and the search goes on; a fifth other octet gives 5 and fails.
        if (matched < PARTITION_KEY_PREFIX.size() && read - matched > maxLength)
            fireFatalError(E_MXF_RUN_IN, "invalid run-in");
    }

    auto const length = static_cast<unsigned int>(read - PARTITION_KEY_PREFIX.size());
    if (reportsPosition(in)) {
        in.clear(in.rdstate() & ~std::ios_base::eofbit);
        in.seekg(-static_cast<std::streamoff>(PARTITION_KEY_PREFIX.size()), std::ios_base::cur);
        if (in.fail())
            fireFatalError(E_IOS_FAILURE, "unsuccessful seekg()");
    } else {
        // Last octet first, so that 06 is the next one read.
        for (auto octet = PARTITION_KEY_PREFIX.rbegin(); octet != PARTITION_KEY_PREFIX.rend(); ++octet) {
            in.putback(static_cast<char>(*octet));
            if (!in.good())
                fireFatalError(E_IOS_FAILURE, "unsuccessful putback()");
        }
    }
    return length;
}

// Does not return: if the handler comes back, the throw still ends the call, and skipRunIn relies
// on this.
void MXFRunInSkipper::fireFatalError(util::uuid const& code, char const* text)
{
    if (errorHandler_ != nullptr)
        errorHandler_->fatalError(code, std::string(text));
    throw std::runtime_error(text);
}
