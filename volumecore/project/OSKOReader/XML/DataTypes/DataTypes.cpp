// Value types: strings, ids, UMIDs, date-times, booleans, integers and fixed-length binary values.
#include <RVXML/DataTypes.h>

#include <limits>
#include <locale>
#include <sstream>
#include <type_traits>

#include <OSKOCOREAPI/PATH.h>

namespace OSKOCORE {
namespace RVXML {

namespace {

// Converts between XML text and typed values. Each type keeps its value beside an m_set flag:
// setters store the input and raise the flag, and the getters throw through RVXML_THROW while it
// is down. The hexadecimal helpers serve the UMID and fixed-length binary types, and the date-time
// parser takes its digits from them too. The integer and binary types are templates whose bodies
// live here, so a new integer type or byte length needs its own instantiation line after them.
const wchar_t kUpperHex[] = L"0123456789ABCDEF";

std::wstring quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

bool isHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f');
}

// The upper-case hexadecimal digit of the low four bits.
wchar_t uint2hexwc(unsigned char value)
{
    return kUpperHex[value & 0x0F];
}

void appendHexByte(std::wstring& text, unsigned char byte)
{
    // The high half comes first, so 0x3A becomes "3A"; the second call can pass the whole byte
    // because uint2hexwc masks the upper bits.
    text += uint2hexwc(static_cast<unsigned char>(byte >> 4));
    text += uint2hexwc(byte);
}

std::wstring twoDigits(int value)
{
    std::wstring text;
    text += wchar_t(L'0' + value / 10 % 10);
    text += wchar_t(L'0' + value % 10);
    return text;
}

// "0"-"9", "A"-"F", "a"-"f" give their value, anything else 0.
unsigned hexwc2uint(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return unsigned(c - L'0');
    if (c >= L'A' && c <= L'F')
        return unsigned(c - L'A' + 10);
    if (c >= L'a' && c <= L'f')
        return unsigned(c - L'a' + 10);
    return 0;
}

} // namespace

GenericDataTypeInterface::~GenericDataTypeInterface() = default;

// --- StringType, IdType, UsAsciiType

std::wstring StringType::getStringValue() const
{
    if (!m_set)
        RVXML_THROW(std::string("stringType value is not set"));
    return m_value;
}

void StringType::setStringValue(const std::wstring& text)
{
    // An empty text counts as a value: getStringValue then returns it, while after clear it
    // throws.
    m_value = text;
    m_set = true;
}

void StringType::clear()
{
    m_value.clear();
    m_set = false;
}

void IdType::setStringValue(const std::wstring& text)
{
    // The check comes before the store, so a refused text leaves the earlier value in place.
    if (!PATH::isCanonical(text))
        RVXML_THROW(L"idType invalid string: " + quoted(text));
    StringType::setStringValue(text);
}

void UsAsciiType::setStringValue(const std::wstring& text)
{
    // wchar_t is signed on some platforms; the cast turns a negative code into a large number,
    // which is refused too.
    for (wchar_t c : text)
        if (static_cast<std::uint32_t>(c) > 127)
            RVXML_THROW(L"usAscii non-ASCII string: " + quoted(text));
    StringType::setStringValue(text);
}

// --- UmidType

UmidType::UmidType()
{
    m_value.kind = 0;
    m_value.bytes.assign(32, 0);
    m_value.init(UMID::MATERIAL_NOT_IDENTIFIED);
}

std::wstring UmidType::getStringValue() const
{
    if (!m_set)
        RVXML_THROW(std::string("umidType value is not set"));
    std::wstring text;
    for (std::size_t i = 0; i < 32 && i < m_value.bytes.size(); ++i)
        appendHexByte(text, m_value.bytes[i]);
    return text;
}

// Accepts the full form of 64 digits or the restricted form of 44. The first 20 digits of the full
// form, bytes 0 to 9, are dropped, since setRestrictedStringValue fills bytes 10 to 31 and leaves
// the first ten as they are.
void UmidType::setStringValue(const std::wstring& text)
{
    if (text.size() == 64)
        setRestrictedStringValue(text.substr(20));
    else
        setRestrictedStringValue(text);
}

// Only the flag goes down; the bytes stay, and a later restricted text is laid over them.
void UmidType::clear()
{
    m_set = false;
}

std::wstring UmidType::getRestrictedStringValue() const
{
    if (!m_set)
        RVXML_THROW(std::string("umidType value is not set"));
    std::wstring text;
    for (std::size_t i = 10; i < 32 && i < m_value.bytes.size(); ++i)
        appendHexByte(text, m_value.bytes[i]);
    return text;
}

void UmidType::setRestrictedStringValue(const std::wstring& text)
{
    if (text.size() != 44)
        RVXML_THROW(L"umidType invalid string: " + quoted(text));
    m_value.bytes.resize(32, 0);
    m_value.kind = 0;
    // Digits 0 and 1 go to byte 10, digits 42 and 43 to byte 31. For "3A" the shift gives 0x30 and
    // the or adds 0x0A.
    for (std::size_t i = 0; i < 22; ++i)
        m_value.bytes[10 + i] =
            static_cast<unsigned char>(hexwc2uint(text[2 * i]) << 4 | hexwc2uint(text[2 * i + 1]));
    m_set = true;
}

UMID UmidType::getUmidValue() const
{
    if (!m_set)
        RVXML_THROW(std::string("umidType value is not set"));
    return m_value;
}

void UmidType::setUmidValue(const UMID& umid)
{
    m_value = umid;
    // The resize comes first so that byte 12 exists even for a short UMID; missing bytes become 0.
    m_value.bytes.resize(32, 0);
    if (m_value.bytes[12] != 0)
        m_value.bytes[12] = 0x13;
    m_value.kind = 0;
    m_set = true;
}

// --- DateTimeType

std::wstring DateTimeType::format(const _OSKO_TIMESTAMP& ts, bool withMilliseconds)
{
    std::wstring text;
    int year = ts.Year;
    // The sign is written apart so that the padding counts digits only: -44 becomes "-0044".
    if (year < 0) {
        text += L'-';
        year = -year;
    }
    const std::wstring digits = std::to_wstring(year);
    if (digits.size() < 4)
        text.append(4 - digits.size(), L'0');
    text += digits;
    text += L'-' + twoDigits(ts.Month) + L'-' + twoDigits(ts.Day) + L'T' + twoDigits(ts.Hour) + L':' +
            twoDigits(ts.Minute) + L':' + twoDigits(ts.Second);
    if (withMilliseconds) {
        const int ms = ts.Milliseconds < 0 ? -ts.Milliseconds : ts.Milliseconds;
        text += L'.';
        text += wchar_t(L'0' + ms / 100 % 10);
        text += twoDigits(ms % 100);
    }
    if (ts.TimeZone == 0) {
        text += L'Z';
    } else {
        // The zone is held in signed minutes, so the sign is split off before dividing: -330 gives
        // "-05:30".
        const int zone = ts.TimeZone < 0 ? -ts.TimeZone : ts.TimeZone;
        text += ts.TimeZone < 0 ? L'-' : L'+';
        text += twoDigits(zone / 60) + L':' + twoDigits(zone % 60);
    }
    return text;
}

std::wstring DateTimeType::getStringValue() const
{
    if (!m_set)
        RVXML_THROW(std::string("lib:dateTimeType value is not set"));
    // The text form leaves out the milliseconds, so a text read with a fraction is not given back
    // unchanged.
    return format(m_value, false);
}

namespace {

// The date-time parse; answers the error words, or null on success.
const wchar_t* parseDateTime(const std::wstring& text, _OSKO_TIMESTAMP& ts)
{
    ts = _OSKO_TIMESTAMP{};
    std::size_t pos = 0;
    const std::size_t size = text.size();
    auto digit = [&](std::size_t at) { return int(hexwc2uint(text[at])); };
    bool negative = false;
    if (pos < size && text[pos] == L'-') {
        negative = true;
        ++pos;
    }
    // pos never passes size, so the unsigned subtraction cannot wrap, and the four reads below
    // stay inside the text.
    if (size - pos < 4)
        return L"invalid year";
    int year = 1000 * digit(pos) + 100 * digit(pos + 1) + 10 * digit(pos + 2) + digit(pos + 3);
    ts.Year = short(negative ? -year : year);
    pos += 4;
    struct Field {
        wchar_t separator;
        short* target;
        const wchar_t* error;
    };
    // The entries follow the order of the text, each a separator and two digits. For
    // "2024-03-05T10:20:30Z" the loop starts at position 4 and ends at 19, on the Z.
    const Field fields[] = {{L'-', &ts.Month, L"invalid month"}, {L'-', &ts.Day, L"invalid day"},
                            {L'T', &ts.Hour, L"invalid hour"},   {L':', &ts.Minute, L"invalid minute"},
                            {L':', &ts.Second, L"invalid second"}};
    for (const Field& field : fields) {
        if (size - pos < 3 || text[pos] != field.separator)
            return field.error;
        *field.target = short(10 * digit(pos + 1) + digit(pos + 2));
        pos += 3;
    }
    if (pos >= size)
        return L"no timezone specifier";
    auto isZone = [](wchar_t c) { return c == L'+' || c == L'-' || c == L'Z'; };
    if (text[pos] == L'.') {
        ++pos;
        if (pos < size && isZone(text[pos]))
            return L"no sub-second digit";
        // Up to three digits count, by weight: ".5" gives 500 and ".1239" gives 123, since the
        // loop after this one skips the rest without rounding.
        static const int weights[] = {100, 10, 1};
        int ms = 0;
        for (int weight : weights) {
            if (pos >= size)
                return L"no timezone specifier";
            if (isZone(text[pos]))
                break;
            ms += weight * digit(pos);
            ++pos;
        }
        while (pos < size && !isZone(text[pos]))
            ++pos;
        if (pos >= size)
            return L"no timezone specifier";
        ts.Milliseconds = short(ms);
    }
    const wchar_t zone = text[pos];
    if (zone == L'Z') {
        if (pos + 1 != size)
            return L"unknown timezone";
        ts.TimeZone = 0;
    } else if (zone == L'+' || zone == L'-') {
        // Sign, two digits, colon and two digits make exactly six characters, so nothing may
        // follow. "+05:30" gives 0 + 300 + 30 + 0 = 330 minutes.
        if (size - pos != 6 || text[pos + 3] != L':')
            return L"unknown timezone";
        const int minutes = 600 * digit(pos + 1) + 60 * digit(pos + 2) + 10 * digit(pos + 4) + digit(pos + 5);
        ts.TimeZone = short(zone == L'-' ? -minutes : minutes);
    } else {
        return L"unknown timezone";
    }
    using namespace NS_TIMESTAMP;
    if (!isValidTimeZone(ts.TimeZone))
        return L"timezone out of range";
    if (!isValidYear(ts.Year))
        return L"year out of range";
    if (!isValidMonth(ts.Month))
        return L"month out of range";
    // The month has to be checked before this, because the day's limit depends on it and on the
    // leap year.
    if (!isValidDay(ts.Day, ts.Month, isLeapYear(ts.Year)))
        return L"day out of range";
    if (!isValidHour(ts.Hour))
        return L"hour out of range";
    if (!isValidMinute(ts.Minute))
        return L"minute out of range";
    if (!isValidSecond(ts.Second))
        return L"second out of range";
    if (!isValidMilliseconds(ts.Milliseconds))
        return L"milliseconds out of range";
    return nullptr;
}

} // namespace

void DateTimeType::setStringValue(const std::wstring& text)
{
    if (text.empty()) {
        m_set = false;
        RVXML_THROW(std::string("lib:dateTimeType empty string"));
    }
    // Parsing goes into a local, so m_value changes only on success; a failed text still lowers
    // m_set, and the object then counts as not set.
    _OSKO_TIMESTAMP ts{};
    if (const wchar_t* error = parseDateTime(text, ts)) {
        m_set = false;
        RVXML_THROW(L"lib:dateTimeType " + std::wstring(error) + L" in " + quoted(text));
    }
    m_value = ts;
    m_set = true;
}

_OSKO_TIMESTAMP DateTimeType::getTimeStampValue() const
{
    return getTimeStampReference();
}

// The reference points into this object: a later setter changes what it shows, and it must not
// outlive the object.
const _OSKO_TIMESTAMP& DateTimeType::getTimeStampReference() const
{
    if (!m_set)
        RVXML_THROW(std::string("lib:dateTimeType value is not set"));
    return m_value;
}

void DateTimeType::setTimeStampValue(const _OSKO_TIMESTAMP& timestamp)
{
    // Unlike a refused text, a refused time stamp leaves the earlier value and flag untouched.
    if (!NS_TIMESTAMP::isValidTimeStamp(timestamp))
        RVXML_THROW(L"lib:dateTimeType invalid time stamp value: " + format(timestamp, true));
    m_value = timestamp;
    m_set = true;
}

// --- BooleanType

std::wstring BooleanType::getStringValue() const
{
    return getBooleanValue() ? L"true" : L"false";
}

void BooleanType::setStringValue(const std::wstring& text)
{
    if (text.empty())
        RVXML_THROW(std::string("boolean type invalid string (empty)"));
    // Only these two spellings pass; "1" and "TRUE" are refused, and the earlier value is kept.
    if (text == L"true")
        setBooleanValue(true);
    else if (text == L"false")
        setBooleanValue(false);
    else
        RVXML_THROW(L"boolean type invalid string: " + quoted(text));
}

bool BooleanType::getBooleanValue() const
{
    if (!m_set)
        RVXML_THROW(std::string("boolean type value is not set"));
    return m_value;
}

void BooleanType::setBooleanValue(bool value)
{
    m_value = value;
    m_set = true;
}

// --- IntegerType

template <typename T>
std::wstring IntegerType<T>::getStringValue() const
{
    const T value = getIntegerValue();
    if (std::is_signed<T>::value)
        return std::to_wstring(static_cast<long long>(value));
    return std::to_wstring(static_cast<unsigned long long>(value));
}

// Reads the number at the start of the text and ignores what follows it, so "12 px" gives 12;
// setWholeStringValue is the strict form.
template <typename T>
void IntegerType<T>::setStringValue(const std::wstring& text)
{
    if (text.empty())
        RVXML_THROW(std::string("integerType invalid string (empty)"));
    std::wistringstream in(text);
    // A new stream takes the global locale, whose digit grouping could change how the number is
    // read.
    in.imbue(std::locale::classic());
    // A failed read leaves 0 when there were no digits and the nearest limit of long long when the
    // number was too big, which tells the two failures apart below.
    long long number = 0;
    in >> number;
    // A number the type cannot hold (beyond 64 bits, negative for an unsigned type, too large) is
    // refused, never wrapped.
    const bool beyond64 = in.fail() && number != 0;
    // For unsigned char, 300 exceeds 255 and -1 lies below 0, so both are refused. The number > 0
    // test keeps a negative number from turning huge in the unsigned comparison.
    if (beyond64 || number < static_cast<long long>(std::numeric_limits<T>::min()) ||
        (number > 0 &&
         static_cast<unsigned long long>(number) > static_cast<unsigned long long>(std::numeric_limits<T>::max())))
        RVXML_THROW(L"integerType out of range: " + quoted(text));
    setIntegerValue(static_cast<T>(number));
}

// Accepts one number with optional white space around it, then lets setStringValue convert it: "12
// " passes, "12x" and "abc" throw.
template <typename T>
void IntegerType<T>::setWholeStringValue(const std::wstring& text)
{
    std::wistringstream in(text);
    in.imbue(std::locale::classic());
    long long number = 0;
    in >> number;
    // A number beyond 64 bits fails the read with its digits taken: setStringValue's range check
    // refuses it.
    const bool read = !in.fail() || number != 0;
    // Reading to the end of the text sets the end flag, and white space is skipped only on a
    // stream in good state. After the clear, the end flag returns only if nothing but white space
    // was left.
    in.clear();
    in >> std::ws;
    // Empty text is passed on so that setStringValue reports it with its own message.
    if (!text.empty() && (!read || !in.eof()))
        RVXML_THROW(L"integerType invalid string: " + quoted(text));
    setStringValue(text);
}

template <typename T>
T IntegerType<T>::getIntegerValue() const
{
    if (!this->m_set)
        RVXML_THROW(std::string("integerType value is not set"));
    return this->m_value;
}

template <typename T>
void IntegerType<T>::setIntegerValue(T value)
{
    this->m_value = value;
    this->m_set = true;
}

template class IntegerType<unsigned char>;
template class IntegerType<unsigned short>;
template class IntegerType<unsigned int>;
template class IntegerType<long long>;

// --- HexBinaryType

template <std::size_t N>
std::wstring HexBinaryType<N>::getStringValue() const
{
    if (!m_set)
        RVXML_THROW(std::string("hexBinary value is not set"));
    std::wstring text;
    for (unsigned char byte : m_bytes)
        appendHexByte(text, byte);
    return text;
}

// Longer text is cut to 2 * N digits without looking at the rest; shorter text fills the leading
// bytes and leaves the others 0. An odd digit count is completed with a 0 on the right: with N =
// 4, "1A2" becomes 1A 20 00 00.
template <std::size_t N>
void HexBinaryType<N>::setStringValue(const std::wstring& text)
{
    if (text.empty())
        RVXML_THROW(std::string("hexBinary invalid string (empty)"));
    std::wstring digits = text.size() > 2 * N ? text.substr(0, 2 * N) : text;
    if (digits.size() % 2)
        digits += L'0';
    // Decoding into a local array means an invalid character throws before m_bytes changes.
    std::array<unsigned char, N> bytes{};
    for (std::size_t pos = 0; pos < digits.size(); pos += 2) {
        for (std::size_t i = pos; i < pos + 2; ++i)
            if (!isHexDigit(digits[i]))
                RVXML_THROW(L"hexBinary invalid character: " + quoted(std::wstring(1, digits[i])));
        bytes[pos / 2] = static_cast<unsigned char>(hexwc2uint(digits[pos]) << 4 | hexwc2uint(digits[pos + 1]));
    }
    m_bytes = bytes;
    m_set = true;
}

template <std::size_t N>
std::vector<unsigned char> HexBinaryType<N>::getVectorValue() const
{
    if (!m_set)
        RVXML_THROW(std::string("hexBinary value is not set"));
    return std::vector<unsigned char>(m_bytes.begin(), m_bytes.end());
}

template <std::size_t N>
void HexBinaryType<N>::setVectorValue(const std::vector<unsigned char>& bytes)
{
    if (bytes.empty())
        RVXML_THROW(std::string("hexBinary invalid value (empty)"));
    // Clearing first keeps an earlier value from showing through when fewer than N bytes are
    // given; bytes past N are ignored.
    m_bytes.fill(0);
    for (std::size_t i = 0; i < N && i < bytes.size(); ++i)
        m_bytes[i] = bytes[i];
    m_set = true;
}

template <std::size_t N>
const unsigned char* HexBinaryType<N>::getArray() const
{
    if (!m_set)
        RVXML_THROW(std::string("hexBinary value is not set"));
    // The pointer leads into this object, so it covers N bytes and must not be used after the
    // object is gone.
    return m_bytes.data();
}

// The caller has to supply at least N readable bytes, because the pointer carries no length to
// check.
template <std::size_t N>
void HexBinaryType<N>::setArray(const unsigned char* bytes)
{
    if (!bytes)
        RVXML_THROW(std::string("hexBinary invalid pointer"));
    for (std::size_t i = 0; i < N; ++i)
        m_bytes[i] = bytes[i];
    m_set = true;
}

template class HexBinaryType<4>;
template class HexBinaryType<8>;
template class HexBinaryType<12>;
template class HexBinaryType<16>;

} // namespace RVXML
} // namespace OSKOCORE
