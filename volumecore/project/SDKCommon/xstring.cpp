// Transcoders of the clip-volume core over Xerces-C's transcoding service.
#include <OSKOCOREAPI/xstring.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <stdexcept>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/TranscodingException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <platform/plist.h>

XERCES_CPP_NAMESPACE_USE

namespace xercesc_x {

XercesScope::XercesScope()
{
    keepXercesInitialised();
}

XercesScope::~XercesScope() = default;

void keepXercesInitialised()
{
    // A function-local static of the platform layer: made before any transcoder (each transcoder
    // asks for it first), so it is destroyed after them.
    platform::keepXmlParserStarted();
}

namespace {

// Initialised while the library is loaded.
struct LoadScope {
    LoadScope() { keepXercesInitialised(); }
} const loadScope;

constexpr XMLSize_t kBlockSize = 65536;

std::unique_ptr<XMLTranscoder> makeTranscoder(const XMLCh* encoding)
{
    keepXercesInitialised();
    XMLTransService::Codes result = XMLTransService::Ok;
    std::unique_ptr<XMLTranscoder> transcoder(XMLPlatformUtils::fgTransService->makeNewTranscoderFor(
        encoding, result, kBlockSize, XMLPlatformUtils::fgMemoryManager));
    if (!transcoder || result != XMLTransService::Ok)
        throw std::runtime_error("no Xerces-C transcoder");
    return transcoder;
}

// UCS-4 in the machine's byte order, so that wchar_t units are read as they lie in memory.
XMLTranscoder& ucs4()
{
    static const std::unique_ptr<XMLTranscoder> transcoder = makeTranscoder(
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        XMLUni::fgUCS4LEncodingString
#else
        XMLUni::fgUCS4BEncodingString
#endif
    );
    return *transcoder;
}

XMLTranscoder& utf8()
{
    static const std::unique_ptr<XMLTranscoder> transcoder = makeTranscoder(XMLUni::fgUTF8EncodingString);
    return *transcoder;
}

XMLSize_t length(const XMLCh* text)
{
    XMLSize_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

} // namespace

XString w2x(const wchar_t* text)
{
    const std::size_t n = std::wcslen(text);
    if (n == 0)
        return XString();
    // A code point above U+FFFF takes two XMLCh.
    std::vector<XMLCh> out(2 * n);
    std::vector<unsigned char> sizes(2 * n);
    XMLSize_t eaten = 0;
    const XMLSize_t produced = ucs4().transcodeFrom(reinterpret_cast<const XMLByte*>(text), n * sizeof(wchar_t),
                                                    out.data(), out.size(), eaten, sizes.data());
    return XString(out.data(), produced);
}

std::wstring x2w(const XMLCh* text)
{
    const XMLSize_t n = length(text);
    if (n == 0)
        return std::wstring();
    std::vector<wchar_t> out(n);
    XMLSize_t eaten = 0;
    const XMLSize_t bytes = ucs4().transcodeTo(text, n, reinterpret_cast<XMLByte*>(out.data()),
                                               (n * sizeof(wchar_t)) & ~XMLSize_t(3), eaten,
                                               XMLTranscoder::UnRep_Throw);
    return std::wstring(out.data(), bytes / sizeof(wchar_t));
}

XString c2x(const char* text)
{
    const std::size_t n = std::strlen(text);
    if (n == 0)
        return XString();
    std::vector<XMLCh> out(n);
    std::vector<unsigned char> sizes(n);
    XMLSize_t eaten = 0;
    const XMLSize_t produced = utf8().transcodeFrom(reinterpret_cast<const XMLByte*>(text), n, out.data(),
                                                    out.size(), eaten, sizes.data());
    // The transcoder leaves a sequence cut short at the end for more bytes: malformed here, as the
    // text is whole (never a text without its last character).
    if (eaten != n)
        throw TranscodingException(__FILE__, __LINE__, XMLExcepts::Trans_BadSrcSeq);
    return XString(out.data(), produced);
}

std::string x2c(const XMLCh* text)
{
    const XMLSize_t n = length(text);
    if (n == 0)
        return std::string();
    std::vector<XMLByte> out(6 * n);
    XMLSize_t eaten = 0;
    const XMLSize_t bytes = utf8().transcodeTo(text, n, out.data(), out.size(), eaten, XMLTranscoder::UnRep_Throw);
    return std::string(reinterpret_cast<const char*>(out.data()), bytes);
}

std::wstring c2w(const char* text)
{
    return x2w(c2x(text).c_str());
}

std::string w2c(const wchar_t* text)
{
    return x2c(w2x(text).c_str());
}

} // namespace xercesc_x

namespace OSKOCORE {

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (no overlong form, surrogate or value
// above U+10FFFF) and its value; 0 for none.
std::size_t utilUtf8At(const std::string& text, std::size_t at, char32_t& value)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5                ? 4
                                                                            : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

// A control character: C0 (a line feed, CR and TAB among them), DEL and C1, which a terminal acts on
// rather than shows.
bool utilIsControl(char32_t value)
{
    return value < 0x20 || (value >= 0x7F && value < 0xA0);
}

int utilHexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
}

} // namespace

bool isText(const std::string& bytes)
{
    char32_t value = 0;
    for (std::size_t at = 0, length = 0; at < bytes.size(); at += length) {
        if ((length = utilUtf8At(bytes, at, value)) == 0)
            return false;
    }
    return true;
}

bool isPlainText(const std::string& bytes)
{
    char32_t value = 0;
    for (std::size_t at = 0, length = 0; at < bytes.size(); at += length) {
        if ((length = utilUtf8At(bytes, at, value)) == 0 || utilIsControl(value))
            return false;
    }
    return true;
}

std::wstring shownName(const std::string& name)
{
    std::wstring shown;
    for (std::size_t at = 0; at < name.size();) {
        char32_t value = 0;
        const std::size_t length = utilUtf8At(name, at, value);
        if (length != 0 && value == U'\\') {
            shown += L"\\\\";
        } else if (length == 0 || utilIsControl(value)) {
            // A byte that is no UTF-8, and each byte of a control character, so that no name breaks
            // or rewrites the line it is shown in.
            for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i) {
                wchar_t escaped[8];
                std::swprintf(escaped, 8, L"\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(name[at + i])));
                shown += escaped;
            }
        } else {
            shown += static_cast<wchar_t>(value);
        }
        at += std::max<std::size_t>(length, 1);
    }
    return shown;
}

bool bytesOfShownName(const std::wstring& shown, std::string& bytes)
{
    bytes.clear();
    for (std::size_t at = 0; at < shown.size();) {
        if (shown[at] != L'\\') {
            const std::size_t next = shown.find(L'\\', at);
            const std::size_t end = next == std::wstring::npos ? shown.size() : next;
            try {
                bytes += xercesc_x::w2c(shown.substr(at, end - at).c_str());
            } catch (...) {
                return false;
            }
            at = end;
        } else if (at + 1 < shown.size() && shown[at + 1] == L'\\') {
            bytes += '\\';
            at += 2;
        } else if (at + 3 < shown.size() && shown[at + 1] == L'x' && utilHexDigit(shown[at + 2]) >= 0 &&
                   utilHexDigit(shown[at + 3]) >= 0) {
            bytes += static_cast<char>(utilHexDigit(shown[at + 2]) * 16 + utilHexDigit(shown[at + 3]));
            at += 4;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace OSKOCORE
