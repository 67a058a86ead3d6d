// Value conversions of the metadata documents.
#include <discmeta/MetadataValueParsers.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <sstream>

#include <boost/lexical_cast.hpp>

#include <util/assertion.h>

#include <discmeta/UmidText.h>

namespace {

// xmlChar is an unsigned char holding UTF-8, so just the pointer type changes and no bytes are
// converted. Callers test for null before they build a string from the result.
const char* text(const xmlChar* value) { return reinterpret_cast<const char*>(value); }

// Keeps a stream's format flags and locale for the length of a read.
class StreamSettingsGuard {
public:
    // Takes the settings before the reader changes them; the destructor puts them back on each way
    // out, exceptions included. The error state is left alone, so a failed read stays visible to
    // the caller.
    explicit StreamSettingsGuard(std::istream& in) : in_(in), flags_(in.flags()), locale_(in.getloc()) {}
    ~StreamSettingsGuard()
    {
        in_.flags(flags_);
        in_.imbue(locale_);
    }
    // A copy would restore the same stream a second time, at a moment of its own.
    StreamSettingsGuard(const StreamSettingsGuard&) = delete;
    StreamSettingsGuard& operator=(const StreamSettingsGuard&) = delete;

private:
    std::istream& in_;
    std::ios_base::fmtflags flags_;
    std::locale locale_;
};

bool isLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// ⌊x/n⌋ for a positive n.
std::int64_t floorDiv(std::int64_t x, std::int64_t n) { return x >= 0 ? x / n : -((-x + n - 1) / n); }

// The month must be 1 to 12, as it indexes the table; toUtc tests this before it calls.
int daysInMonth(std::int64_t year, int month)
{
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[std::size_t(month - 1)];
}

struct Fields {
    std::int64_t year, month, day, hours, minutes, seconds;
};

// Moves the fields by the offset sign*(hours:minutes) to UTC. A month outside 1 to 12 has no
// calendar to move in: its fields stay as read, and the month table is never indexed outside.
void toUtc(Fields& f, int sign, std::int64_t offsetHours, std::int64_t offsetMinutes)
{
    if (f.month < 1 || f.month > 12)
        return;
    f.year = static_cast<std::int16_t>(static_cast<std::uint16_t>(f.year));
    // Seconds of 60 or more move into the minutes: 75 becomes 15 with a carry of 1.
    const std::int64_t carry = floorDiv(f.seconds, 60);
    f.seconds -= 60 * carry;
    // The sign is subtracted because a zone marked + is ahead of UTC. For 08:30 at +09:00 the
    // hours become -1, which floorDiv turns into 23 on the day before.
    std::int64_t minutes = f.minutes - sign * offsetMinutes + carry;
    std::int64_t hours = f.hours - sign * offsetHours + floorDiv(minutes, 60);
    f.minutes = minutes - 60 * floorDiv(minutes, 60);
    std::int64_t day = f.day + floorDiv(hours, 24);
    f.hours = hours - 24 * floorDiv(hours, 24);
    const int month = static_cast<int>(f.month);
    // Steps back a whole year at a time, adding the days between the same month of two years; from
    // March on, the February inside that span belongs to the later year. 2024-03-01T00:30+01:00
    // gives day 0, then day 366 counted from March 2023, which the month loop resolves to 29
    // February 2024, 23:30.
    while (day <= 0) {
        const bool leap = month >= 3 ? isLeapYear(f.year) : isLeapYear(f.year - 1);
        day += leap ? 366 : 365;
        --f.year;
    }
    // The mirror case for large negative offsets: whole years are taken off first, so the month
    // loop has at most 366 days left to walk.
    while (day > 366) {
        const bool leap = month >= 3 ? isLeapYear(f.year + 1) : isLeapYear(f.year);
        day -= leap ? 366 : 365;
        ++f.year;
    }
    int current = month;
    // Passing December moves on to January of the next year, and the year must change before the
    // next length is asked for, as February depends on it.
    while (day > daysInMonth(f.year, current)) {
        day -= daysInMonth(f.year, current);
        if (++current > 12) {
            current = 1;
            ++f.year;
        }
    }
    f.month = current;
    f.day = day;
}

} // namespace

// Compares the local name; libxml2 keeps the namespace apart in node->ns, so prefixes play no part
// here.
bool hasName(const xmlNode* node, const std::string& name)
{
    return node->name != nullptr && name == text(node->name);
}

bool hasName(const xmlAttr* attribute, const std::string& name)
{
    return attribute->name != nullptr && name == text(attribute->name);
}

// Looks at the first child node alone, which is where libxml2 keeps a plain attribute value. The
// result is a copy and outlives the tree.
std::string attributeText(const xmlAttr* attribute)
{
    const xmlNode* first = attribute->children;
    return first != nullptr && first->content != nullptr ? text(first->content) : "";
}

std::string elementText(const xmlNode* node)
{
    // libxml2 allocates this text, joined from all descendants, and hands it over; it has to go
    // back through xmlFree after the copy is made.
    xmlChar* content = xmlNodeGetContent(node);
    const std::string result = content != nullptr ? text(content) : "";
    xmlFree(content);
    return result;
}

// The whole text must be the number: a trailing space or unit throws boost::bad_lexical_cast,
// which is a different exception from the assertion failures of the parsers below.
std::uint32_t parseUnsigned32(const std::string& text) { return boost::lexical_cast<unsigned int>(text); }

// Has the narrower range built into the cast, so "65536" throws instead of being cut to 0.
std::uint16_t parseUnsigned16(const std::string& text) { return boost::lexical_cast<unsigned short>(text); }

const std::locale& classicLocale()
{
    static const std::locale classic = std::locale::classic();
    return classic;
}

// Turns two characters into one byte, in text order: "0A1f" gives 10 and 31. An odd length is
// refused before anything is read.
std::vector<std::uint8_t> parseHexBytes(const std::string& text, const std::locale& locale)
{
    util::assertion_check(text.size() % 2 == 0, "valid hex data");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    std::istringstream in;
    in.imbue(locale);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // Reading the previous pair to its end leaves eofbit set, and str() does not reset it;
        // without clear() the second pair would fail.
        in.clear();
        in.str(text.substr(i, 2));
        unsigned int value = 0;
        in >> std::hex >> value;
        // Both characters must belong to the number, so "1g" is refused. eof() is asked first
        // because peek() on a stream already at its end would set failbit and spoil the check that
        // follows.
        const bool usedUp = in.eof() || in.peek() == std::char_traits<char>::eof();
        util::assertion_check(!in.fail() && !in.bad() && value < 256 && usedUp, "valid hex data");
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

// Accepts exactly these two words; "True" and "1" throw.
bool parseBoolean(const std::string& text)
{
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    throw util::assertion_failure("valid Boolean");
}

// "none" counts as a status just where the caller allows it; otherwise it throws like an unknown
// word.
TargetMaterialStatus parseTargetMaterialStatus(const std::string& text, bool allowNone)
{
    if (text == "OK")
        return TargetMaterialStatus::OK;
    if (text == "NG")
        return TargetMaterialStatus::NG;
    if (text == "KEEP")
        return TargetMaterialStatus::KEEP;
    if (allowNone && text == "none")
        return TargetMaterialStatus::none;
    throw util::assertion_failure("valid TargetMaterialStatus");
}

// Reads a date and time with optional fraction and zone, and stores it in UTC if a zone is given,
// else as read. Failure shows in the stream state alone, and then out keeps its old content. Text
// behind the value stays in the stream for the caller to judge.
std::istream& readDateTime(std::istream& in, MXFTimestamp& out)
{
    // The caller's stream may be set to another base or to a locale with digit grouping; decimal
    // is forced so that "08" reads as 8.
    const StreamSettingsGuard guard(in);
    in.imbue(std::locale::classic());
    in >> std::dec;
    unsigned int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
    char separator = 0;
    in >> year >> std::noskipws;
    in >> separator >> month >> separator >> day >> separator >> hours >> separator >> minutes >> separator >> seconds;

    unsigned int fraction = 0;
    // Text that ends after the seconds has already set eofbit, so the fraction is skipped without
    // touching the stream again.
    if (in.rdstate() == std::ios_base::goodbit && in.peek() == '.') {
        in.get();
        const std::streampos before = in.tellg();
        unsigned int number = 0;
        in >> number;
        const bool atEnd = in.eof();
        // tellg() fails on a stream with eofbit set, so the bit is taken off for the call and put
        // back afterwards; a failbit from the number is kept.
        in.clear(in.rdstate() & ~std::ios_base::eofbit);
        const std::streamoff digits = in.tellg() - before;
        if (atEnd)
            in.setstate(std::ios_base::eofbit);
        if (!in.fail()) {
            // The digits are counted by position because the number alone loses leading zeros:
            // ".040" reads as 40 with three digits.
            if (digits < 1 || digits > 6) {
                in.setstate(std::ios_base::failbit);
            } else {
                std::uint64_t scale = 1;
                for (std::streamoff i = 0; i < digits; ++i)
                    scale *= 10;
                // Converts to units of 1/250 second, rounding down: .040 gives 40 * 250 / 1000 =
                // 10 and .999999 gives 249. The product is formed in 64 bits, as 999999 * 250 is
                // close to the 32-bit limit and larger input must not wrap.
                fraction = static_cast<unsigned int>(std::uint64_t(number) * 250 / scale);
                if (fraction >= 250)
                    in.setstate(std::ios_base::failbit);
            }
        }
    }

    Fields fields{year, std::uint8_t(month), std::uint8_t(day), std::uint8_t(hours), std::uint8_t(minutes),
                  std::uint8_t(seconds)};
    if (in.rdstate() == std::ios_base::goodbit) {
        const int next = in.peek();
        if (next == 'Z') {
            in.get();
        } else if (next == '+' || next == '-') {
            in.get();
            int offsetHours = 0, offsetMinutes = 0;
            in >> offsetHours >> separator >> offsetMinutes;
            // A zero offset, like Z, leaves the fields as read.
            if (offsetHours != 0 || offsetMinutes != 0)
                toUtc(fields, next == '+' ? 1 : -1, offsetHours, offsetMinutes);
        }
    }
    if (!in.fail() && !in.bad()) {
        out.year = static_cast<std::int16_t>(static_cast<std::uint16_t>(fields.year));
        out.month = static_cast<std::uint8_t>(fields.month);
        out.day = static_cast<std::uint8_t>(fields.day);
        out.hour = static_cast<std::uint8_t>(fields.hours);
        out.minute = static_cast<std::uint8_t>(fields.minutes);
        out.second = static_cast<std::uint8_t>(fields.seconds);
        out.quarterMilliseconds = static_cast<std::uint8_t>(fraction);
    }
    return in;
}

MXFTimestamp parseDateTimeText(const std::string& text)
{
    kestolib::istringstream_classic in(text);
    MXFTimestamp value;
    readDateTime(in, value);
    // The order counts: peek() may itself set failbit at the end of the text, so the state is
    // tested before it. Anything left over, such as a letter after Z, makes the value invalid.
    util::assertion_check(!in.fail() && !in.bad() && in.peek() == std::char_traits<char>::eof(),
                          "valid dateTimeType");
    return value;
}

namespace {

std::string valueAttributeText(const xmlNode* element)
{
    // xmlGetProp returns an allocated copy, or null when the attribute is missing, so it is
    // released here after copying.
    xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>("value"));
    const std::string result = value != nullptr ? text(value) : "";
    xmlFree(value);
    return result;
}

} // namespace

MXFTimestamp readDateTimeValueAttribute(const xmlNode* element) { return parseDateTimeText(valueAttributeText(element)); }

std::uint32_t readUnsignedValueAttribute(const xmlNode* element) { return parseUnsigned32(valueAttributeText(element)); }

MXFTimestamp currentUtcTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills the caller's structure, where gmtime would share a static one between
    // threads.
    gmtime_r(&now, &utc);
    MXFTimestamp value;
    // struct tm counts years from 1900 and months from 0, hence the two additions. The clock gives
    // whole seconds, so quarterMilliseconds is not set here.
    value.year = static_cast<std::int16_t>(utc.tm_year + 1900);
    value.month = static_cast<std::uint8_t>(utc.tm_mon + 1);
    value.day = static_cast<std::uint8_t>(utc.tm_mday);
    value.hour = static_cast<std::uint8_t>(utc.tm_hour);
    value.minute = static_cast<std::uint8_t>(utc.tm_min);
    value.second = static_cast<std::uint8_t>(utc.tm_sec);
    return value;
}
