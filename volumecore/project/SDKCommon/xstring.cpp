// Transcoders of the clip-volume core over Xerces-C's transcoding service.
#include <OSKOCOREAPI/xstring.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <stdexcept>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/TranscodingException.hpp>
#include <xercesc/util/XMLUni.hpp>

XERCES_CPP_NAMESPACE_USE

namespace xercesc_x {

XercesScope::XercesScope()
{
    XMLPlatformUtils::Initialize();
}

XercesScope::~XercesScope()
{
    XMLPlatformUtils::Terminate();
}

void keepXercesInitialised()
{
    // A function-local static: made before any transcoder (each transcoder asks for it first),
    // so it is destroyed after them.
    static XercesScope scope;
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
