// Workers of the binding templates: names, number, hexadecimal and clock texts, date-time text.
#include <NRTFileIO/ElementTemplate.h>

#include <cctype>
#include <climits>
#include <cwctype>
#include <ctime>
#include <string>

#include <xercesc/util/XMLString.hpp>

#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>

// The second macro level is needed because an argument next to ## is not expanded: NRTF_WIDEN
// turns __FILE__ into its string first, and NRTF_WIDEN2 then puts the L in front of it.
#define NRTF_WIDEN2(x) L##x
#define NRTF_WIDEN(x) NRTF_WIDEN2(x)
#define NRTF_LOG_ERROR(...)                                                                                        \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_ERROR, 0, NRTF_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)


namespace NRTFileIOBinding {

// The comparison is exact, including upper and lower case.
bool isSameName(const wchar_t* bindingName, const XMLCh* nodeName)
{
    return xercesc::XMLString::compareString(xercesc_x::w2x(bindingName).c_str(), nodeName) == 0;
}

void setAttributeW(xercesc::DOMElement* element, const wchar_t* name, const wchar_t* value)
{
    element->setAttribute(xercesc_x::w2x(name).c_str(), xercesc_x::w2x(value).c_str());
}

void setAttributeC(xercesc::DOMElement* element, const wchar_t* name, const char* value)
{
    element->setAttribute(xercesc_x::w2x(name).c_str(), xercesc_x::c2x(value).c_str());
}

void setAttributeX(xercesc::DOMElement* element, const wchar_t* name, const XMLCh* value)
{
    element->setAttribute(xercesc_x::w2x(name).c_str(), value);
}

std::wstring toWide(const XMLCh* text)
{
    return xercesc_x::x2w(text);
}

xercesc::DOMElement* createElement(xercesc::DOMDocument* doc, const wchar_t* name)
{
    return doc->createElement(xercesc_x::w2x(name).c_str());
}

// size is the capacity of the field with its terminator, and readString measures the text against
// it in UTF-8 bytes. A longer text is refused as a whole, not cut, and the field keeps its old
// content.
void readStringField(const XMLCh* text, wchar_t* field, std::size_t size)
{
    if (!readString(field, xercesc_x::x2w(text).c_str(), size))
        throw ImplException(NRTFileIOResult::kTextTooLong);
}

namespace {

// Gives 0 to 15 for a digit in either case and -1 for any other character, so callers can test for
// a negative result.
int hexDigit(XMLCh c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

void decodeHex(const XMLCh* text, unsigned char* out, std::size_t count)
{
    // The length is checked before any digit is read, so the loop cannot run past the text. For
    // count 22 exactly 44 digits are accepted.
    if (!text || xercesc::XMLString::stringLen(text) != 2 * count)
        throw ImplException(NRTFileIOResult::kBadHexLength);
    for (std::size_t i = 0; i < count; ++i) {
        const int high = hexDigit(text[2 * i]);
        const int low = hexDigit(text[2 * i + 1]);
        // Bytes decoded before a bad digit have already been stored, so out may be partly changed
        // when this throws.
        if (high < 0 || low < 0)
            throw ImplException(NRTFileIOResult::kBadHexLength);
        // The first digit is the high half: "A5" gives 10 << 4 | 5, which is 0xA5.
        out[i] = static_cast<unsigned char>(high << 4 | low);
    }
}

} // namespace

void readHex(const XMLCh* text, unsigned char* out, std::size_t count)
{
    decodeHex(text, out, count);
}

// Writes two upper-case digits for each byte after the optional prefix; a null prefix counts as an
// empty one. readPrefixedHex with the same prefix and count reads the text back.
void writeHex(xercesc::DOMElement* element, const wchar_t* name, const unsigned char* bytes, std::size_t count,
              const wchar_t* prefix)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text = prefix ? prefix : L"";
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    setAttributeW(element, name, text.c_str());
}

void readPrefixedHex(const XMLCh* text, const wchar_t* prefix, unsigned char* out, std::size_t count)
{
    const std::wstring value = xercesc_x::x2w(text);
    const std::wstring head = prefix ? prefix : L"";
    // compare stops at the end of a shorter value, so such a value differs from the prefix and is
    // refused before the pointer is moved past the prefix below.
    if (value.compare(0, head.size(), head) != 0 || value.size() < head.size())
        throw ImplException(NRTFileIOResult::kBadAttributeText);
    decodeHex(xercesc_x::w2x(value.c_str() + head.size()).c_str(), out, count);
}

// Returns false and leaves value unchanged if the text has no leading number. Text after the
// number is not looked at, so "12x" reads as 12.
bool readUInt64(const XMLCh* text, unsigned long long& value)
{
    const std::string narrow = xercesc_x::x2c(text);
    return std::sscanf(narrow.c_str(), "%llu", &value) == 1;
}

bool readUInt32(const XMLCh* text, unsigned int& value)
{
    const std::string narrow = xercesc_x::x2c(text);
    return std::sscanf(narrow.c_str(), "%u", &value) == 1;
}

// Besides the two words, a number is accepted and is true unless it is zero: "2" gives true, while
// "0" and a text without a number give false.
bool readBool(const XMLCh* text)
{
    const std::string narrow = xercesc_x::x2c(text);
    if (narrow == "true")
        return true;
    if (narrow == "false")
        return false;
    unsigned long long number = 0;
    return std::sscanf(narrow.c_str(), "%llu", &number) == 1 && number != 0;
}

void readSmpte(const XMLCh* text, _SmiTime& time)
{
    const std::string narrow = xercesc_x::w2c(xercesc_x::x2w(text).c_str());
    // The length passed excludes the terminator.
    const int result =
        smiTransSmpteTcToFrame(narrow.c_str(), static_cast<std::uint32_t>(narrow.size()), &time);
    if (result != 0) {
        NRTF_LOG_ERROR(L"smiTransSmpteTcToFrame error:%d", result);
        throw ImplException(NRTFileIOResult::kBadAttributeText);
    }
}

void writeSmpte(xercesc::DOMElement* element, const wchar_t* name, const _SmiTime& time)
{
    char text[32] = {};
    // The buffer is zeroed first, and the text is used only after the result has been found to be
    // 0.
    const int result = smiTransFrameToSmpteTc(text, &time);
    if (result != 0) {
        NRTF_LOG_ERROR(L"smiTransFrameToSmpteTc error:%d", result);
        throw ImplException(NRTFileIOResult::kNotExpressible);
    }
    setAttributeASCII<256>(element, xercesc_x::w2x(name).c_str(), text, false);
}

namespace {

// The first size - 1 characters of a fixed field, terminated.
std::string fieldText(const char* field, std::size_t size)
{
    std::string text;
    // i + 1 < size keeps the last place for the terminator and also holds for size 0, where size -
    // 1 would wrap round.
    for (std::size_t i = 0; i + 1 < size && field[i] != '\0'; ++i)
        text += field[i];
    return text;
}

std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    // A text of blanks only has no first character to cut from, so it becomes empty here and the
    // search from the end below always finds something.
    if (first == std::string::npos)
        return std::string();
    // For "  ab " first is 2 and the last non-blank is at 3, so 3 - 2 + 1 = 2 characters are kept.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

// Blanks are cut after the field has been ended at its first null, so bytes behind that null never
// reach the attribute.
void setAttributeField(xercesc::DOMElement* element, const XMLCh* name, const char* field, std::size_t size,
                       bool trim)
{
    std::string text = fieldText(field, size);
    if (trim)
        text = trimmed(text);
    element->setAttribute(name, xercesc_x::c2x(text.c_str()).c_str());
}

// The prefix is put in front of the field text as it stands; nothing is trimmed in this form.
void setAttributeField(xercesc::DOMElement* element, const XMLCh* name, const char* field, std::size_t size,
                       const wchar_t* prefix)
{
    std::wstring text = prefix ? prefix : L"";
    text += xercesc_x::c2w(fieldText(field, size).c_str());
    element->setAttribute(name, xercesc_x::w2x(text.c_str()).c_str());
}

void setAttributeField(xercesc::DOMElement* element, const wchar_t* name, const char* field, std::size_t size,
                       bool trim)
{
    setAttributeField(element, xercesc_x::w2x(name).c_str(), field, size, trim);
}

} // namespace NRTFileIOBinding

// Copies src into dst if its UTF-8 form, terminator included, fits in len bytes; otherwise dst is
// untouched. Since every wide character takes at least one byte, a text that passes also fits in
// len wide characters with its terminator.
bool readString(wchar_t* dst, const wchar_t* src, unsigned long len)
{
    const int bytes = WideCharToMultiByte(65001, 0, src, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0 || static_cast<unsigned long>(bytes) > len)
        return false;
    // wcsncpy fills the rest of dst with nulls, so dst must really have room for len wide
    // characters, however short the text is.
    std::wcsncpy(dst, src, len);
    return true;
}

// Takes the timestamp as UTC and writes it as local time with the zone offset, for example
// "2020-01-01T09:00:00+09:00" for midnight UTC in a zone nine hours ahead.
void setTime(xercesc::DOMElement* element, const wchar_t* name, const MXFTimestamp& time)
{
    struct tm utc = {};
    // struct tm counts years from 1900 and months from 0; both are shifted back when the text is
    // made.
    utc.tm_year = time.year - 1900;
    utc.tm_mon = time.month - 1;
    utc.tm_mday = time.day;
    utc.tm_hour = time.hour;
    utc.tm_min = time.minute;
    utc.tm_sec = time.second;
    const time_t instant = timegm(&utc);
    struct tm local = {};
    localtime_r(&instant, &local);

    // The offset is in seconds and positive west of UTC, the reverse of the sign in the text,
    // which is why a positive offset gives a minus below.
    long offset = 0;
    _get_timezone(&offset);
    if (local.tm_isdst > 0) {
        int daylight = 0;
        _get_daylight(&daylight);
        // Daylight time moves the zone east: 18000 seconds less 3600 gives 14400, written as
        // "-04:00".
        offset -= 3600L * daylight;
    }
    const wchar_t sign = offset > 0 ? L'-' : L'+';
    const long magnitude = offset < 0 ? -offset : offset;
    wchar_t zone[16] = L"Z";
    // An offset under one minute keeps the "Z". For -19800 the magnitude gives 19800 / 3600 = 5
    // and 330 % 60 = 30, so "+05:30".
    if (magnitude >= 60)
        SWPRINTF(zone, L"%lc%02ld:%02ld", sign, magnitude / 3600, (magnitude / 60) % 60);

    wchar_t text[128];
    SWPRINTF(text, L"%04d-%02d-%02dT%02d:%02d:%02d%ls", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
             local.tm_hour, local.tm_min, local.tm_sec, zone);
    NRTFileIOBinding::setAttributeW(element, name, text);
}
