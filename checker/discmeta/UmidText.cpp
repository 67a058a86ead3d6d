// UMID and timecode texts of the metadata documents.
#include <discmeta/UmidText.h>

#include <array>
#include <cstdint>
#include <iomanip>

#include <platform/uuid.h>
#include <util/assertion.h>

namespace {

constexpr std::size_t basicUmidSize = 32;
constexpr std::size_t extendedUmidSize = 64;
constexpr std::uint32_t basicKind = 0;
constexpr std::uint32_t extendedKind = 1;

constexpr std::array<unsigned char, 12> umidLabel = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01,
                                                     0x01, 0x05, 0x01, 0x01, 0x0F, 0x23};
// 0x13 is 19, the number of bytes that follow this one in a basic UMID: 32 - 13.
constexpr unsigned char basicLength = 0x13;

// Restores the stream's format flags when the read ends.
class FlagsGuard {
public:
    explicit FlagsGuard(std::istream& in) : in_(in), flags_(in.flags()) {}
    ~FlagsGuard() { in_.flags(flags_); }
    FlagsGuard(const FlagsGuard&) = delete;
    FlagsGuard& operator=(const FlagsGuard&) = delete;

private:
    // Held by reference, so the guard must not outlive the stream.
    std::istream& in_;
    std::ios_base::fmtflags flags_;
};

} // namespace

// Bytes 0 to 11 take the label, byte 12 the length and bytes 16 onwards a random UUID. Bytes 13 to
// 15, the instance number, keep the zeros from the initial fill.
UMID newBasicUmid()
{
    UMID umid;
    umid.kind = basicKind;
    umid.bytes.assign(basicUmidSize, 0);
    std::copy(umidLabel.begin(), umidLabel.end(), umid.bytes.begin());
    umid.bytes[12] = basicLength;
    const unsigned int instanceNumber = 0;
    util::assertion_check(instanceNumber < (1u << 24), "valid instance number");
    platform::UuidBytes material{};
    const bool created = platform::newRandomUuid(material);
    // Checked before the copy, so a failed UUID creation cannot leave zeros as the material
    // number.
    util::assertion_check(created, "CFUUIDCreate() succeeded");
    std::copy(material.begin(), material.end(), umid.bytes.begin() + 16);
    return umid;
}

// Reads hexadecimal bytes separated by dots, 32 for a basic UMID or 64 for an extended one. It
// assumes extended until the text stops after byte 32.
std::istream& readUmidText(std::istream& in, UMID& umid)
{
    const FlagsGuard guard(in);
    in >> std::hex;
    std::uint32_t kind = extendedKind;
    std::vector<unsigned char> bytes(extendedUmidSize, 0);
    // The end of the text after a byte is no failure: it ends a basic UMID.
    for (std::size_t i = 0; !in.fail() && i < bytes.size(); ++i) {
        if (i == basicUmidSize) {
            // End of stream is tested ahead of both the whitespace skip and the peek, because
            // either would set the failbit on a stream already at its end and turn a complete
            // basic UMID into a failure.
            if (!in.eof() && (in.flags() & std::ios_base::skipws))
                in >> std::ws;
            if (in.eof() || in.peek() != '.') {
                bytes.resize(basicUmidSize);
                kind = basicKind;
                // Only the end mark is removed, so a caller can go on to peek at the stream and
                // find out whether anything follows.
                in.clear(in.rdstate() & ~std::ios_base::eofbit);
                break;
            }
            in.get();
        } else if (i != 0) {
            if (in.get() != '.') {
                in.setstate(std::ios_base::failbit);
                break;
            }
        }
        unsigned int value = 0;
        if (!(in >> value))
            break;
        if (value > 0xFF) {
            in.setstate(std::ios_base::failbit);
            break;
        }
        bytes[i] = static_cast<unsigned char>(value);
    }
    // On failure the caller's UMID keeps its former value.
    if (!in.fail()) {
        umid.kind = kind;
        umid.bytes = std::move(bytes);
    }
    return in;
}

UMID parseBasicUmid(const std::string& text)
{
    UMID umid = newBasicUmid();
    std::string dotted;
    dotted.reserve(text.size() + text.size() / 2);
    // Puts a dot between pairs of digits to get the form readUmidText expects: "060A2B" becomes
    // "06.0A.2B".
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        if (i != 0)
            dotted += '.';
        dotted.append(text, i, 2);
    }
    kestolib::istringstream_classic in(dotted);
    readUmidText(in, umid);
    // The stream state has to be tested too: after a failed read umid is still the fresh basic
    // UMID from above, whose kind and size would pass on their own.
    const bool whole = !in.fail() && !in.bad() && in.peek() == std::char_traits<char>::eof();
    util::assertion_check(whole && umid.kind == basicKind && umid.bytes.size() == basicUmidSize,
                          "valid basic UMID");
    return umid;
}

std::string formatSmpteTimecode(const merid::smptetimecode& value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    if (value.isCount) {
        out << "count=" << value.count << "frames";
        return out.str();
    }
    const unsigned int rate = value.rate;
    // Rates that the smptetimecode parser rejects give an empty text. Zero is tested by itself
    // since it divides evenly by all three bases.
    if (rate == 0 || (rate % 24 != 0 && rate % 25 != 0 && rate % 30 != 0))
        return {};
    // The width holds for one output only and is set again for each field, and the casts make
    // byte-sized values print as numbers instead of characters. One hour, two minutes, three
    // seconds and four frames at rate 25 give "smpte-25=01:02:03:04".
    out << "smpte-" << rate << (value.dropFrame ? "-drop" : "") << '=' << std::setfill('0') << std::setw(2)
        << unsigned(value.hours) << ':' << std::setw(2) << unsigned(value.minutes) << ':' << std::setw(2)
        << unsigned(value.seconds) << ':' << std::setw(2) << unsigned(value.frames);
    return out.str();
}

std::string quoteSmpteTimecode(const merid::smptetimecode& value) { return "'" + formatSmpteTimecode(value) + "'"; }

std::string formatNamedSmpteTimecode(const std::string& name, const boost::optional<merid::smptetimecode>& value)
{
    // An absent value is written in the same quotes as a present one, as in "name: 'missing'".
    return name + ": " + (value ? quoteSmpteTimecode(*value) : std::string("'missing'"));
}
