// Parser of the SMPTE timecode and frame-count texts.
#include <discmeta/SmpteTimecode.h>

#include <limits>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/lexical_cast.hpp>

namespace merid {

namespace {

struct SmpteType {
    std::uint8_t rate = 0;
    bool dropFrame = false;
    bool isCount = false;
};

// Decimal digits with one optional sign ("-" negates modulo 2^32); false for anything else.
bool toUnsigned(const std::string& text, unsigned int& value)
{
    // The non-throwing conversion leaves each caller to raise its own message. Empty text fails
    // too.
    return boost::conversion::try_lexical_convert(text, value);
}

// Accepts "count" or "smpte-" with a rate and an optional "-drop": "smpte-30-drop" gives rate 30
// with dropFrame set. For "count" the rate stays 0.
SmpteType parseSmpteType(const std::string& type)
{
    SmpteType result;
    if (type == "count") {
        result.isCount = true;
        return result;
    }
    static const std::string smpte = "smpte-";
    static const std::string drop = "-drop";
    // A type shorter than the prefix compares unequal, so the substr below cannot start past the
    // end.
    if (type.compare(0, smpte.size(), smpte) != 0)
        throw smptetimecode::exception("invalid Smpte-type");
    std::string rateText = type.substr(smpte.size());
    if (boost::algorithm::ends_with(rateText, drop)) {
        rateText.resize(rateText.size() - drop.size());
        result.dropFrame = true;
    }
    unsigned int rate = 0;
    // Multiples pass as well, such as 48, 50 and 60, while 29 does not. Zero needs its own test
    // because 0 % 24 is 0, and the upper limit protects the narrowing cast below.
    if (!toUnsigned(rateText, rate) || rate > std::numeric_limits<std::uint8_t>::max() || rate == 0 ||
        (rate % 24 != 0 && rate % 25 != 0 && rate % 30 != 0))
        throw smptetimecode::exception("invalid Smpte-type");
    result.rate = static_cast<std::uint8_t>(rate);
    return result;
}

unsigned int parseTimecodeField(const std::string& text, const char* field)
{
    unsigned int value = 0;
    if (!toUnsigned(text, value))
        throw smptetimecode::exception(std::string("invalid ") + field);
    return value;
}

std::uint8_t parseByteField(const std::string& text, const char* field)
{
    const unsigned int value = parseTimecodeField(text, field);
    // This also stops "-1", which the conversion turns into 4294967295.
    if (value > std::numeric_limits<std::uint8_t>::max())
        throw smptetimecode::exception(std::string("invalid ") + field);
    return static_cast<std::uint8_t>(value);
}

} // namespace

// Splits the text at the first '=' and lets the type decide how the rest is read:
// "count=100frames" gives count 100, and "smpte-25=01:02:03:04" fills the four time fields.
smptetimecode::smptetimecode(const std::string& text)
{
    const auto equals = text.find('=');
    if (equals == std::string::npos)
        throw exception("Smpte-type not found");
    const SmpteType type = parseSmpteType(text.substr(0, equals));
    rate = type.rate;
    dropFrame = type.dropFrame;
    isCount = type.isCount;
    std::string value = text.substr(equals + 1);

    if (isCount) {
        if (boost::algorithm::ends_with(value, "fr"))
            value.resize(value.size() - 2);
        else if (boost::algorithm::ends_with(value, "frames"))
            value.resize(value.size() - 6);
        else
            throw exception("invalid count suffix");
        count = parseTimecodeField(value, "count");
        return;
    }

    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto colon = value.find(':', start);
        fields.push_back(value.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        // A fifth field is enough to prove the text wrong, so splitting stops there however many
        // colons follow.
        if (colon == std::string::npos || fields.size() > 4)
            break;
        start = colon + 1;
    }
    if (fields.size() != 4)
        throw exception("incomplete timestamp");
    hours = parseByteField(fields[0], "hours");
    minutes = parseByteField(fields[1], "minutes");
    seconds = parseByteField(fields[2], "seconds");
    frames = parseByteField(fields[3], "frames");
    count = 0;
    // Frames count from 0, so rate 25 allows 0 to 24 and a value of 25 throws.
    if (frames > (rate == 0 ? 0 : rate - 1))
        throw exception("frames out of range");
}

} // namespace merid
