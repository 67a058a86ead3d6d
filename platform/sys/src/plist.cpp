// XML property-list reader over Xerces-C's DOM parser.
#include <platform/plist.h>

#include <platform/boundedfile.h>

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>

XERCES_CPP_NAMESPACE_USE

namespace platform {

namespace {

std::string utf8(const XMLCh* text)
{
    if (!text)
        return std::string();
    // transcode allocates the bytes through Xerces-C's memory manager, so they go back through
    // XMLString::release.
    char* bytes = XMLString::transcode(text);
    std::string result = bytes ? bytes : "";
    XMLString::release(&bytes);
    return result;
}

std::string name(const DOMElement* e)
{
    return utf8(e->getTagName());
}

// The line breaks and indentation between tags are text nodes of their own; this and nextElement
// step over them and over comments.
const DOMElement* firstElement(const DOMNode* parent)
{
    for (const DOMNode* n = parent->getFirstChild(); n; n = n->getNextSibling())
        if (n->getNodeType() == DOMNode::ELEMENT_NODE)
            return static_cast<const DOMElement*>(n);
    return nullptr;
}

const DOMElement* nextElement(const DOMNode* node)
{
    for (const DOMNode* n = node->getNextSibling(); n; n = n->getNextSibling())
        if (n->getNodeType() == DOMNode::ELEMENT_NODE)
            return static_cast<const DOMElement*>(n);
    return nullptr;
}

} // namespace

void keepXmlParserStarted()
{
    // Made by the first call, once, whatever thread makes it; ended with the process's statics.
    struct Started {
        Started() { XMLPlatformUtils::Initialize(); }
        ~Started() { XMLPlatformUtils::Terminate(); }
    };
    // Threads that arrive during the first call wait here until it is done; a constructor that
    // throws leaves the static unmade.
    static const Started started;
}

std::optional<PropertyList> PropertyList::load(const std::string& path)
{
    const auto xml = readBoundedFile(path, kMaxFileBytes);
    if (!xml)
        return std::nullopt;
    return parse(*xml);
}

std::optional<PropertyList> PropertyList::parse(const std::string& xml)
{
    // load has bounded the file already; this holds the same limit for callers that pass text
    // directly.
    if (xml.size() > kMaxFileBytes)
        return std::nullopt;
    try {
        keepXmlParserStarted();
    } catch (...) {
        return std::nullopt;
    }
    PropertyList list;
    try {
        SecurityManager security;
        // Entities that expand to others could blow a small file up in memory; going over the
        // limit is a fatal error, which ends in the catch below.
        security.setEntityExpansionLimit(100);
        XercesDOMParser parser;
        HandlerBase errors; // throws on fatal errors
        parser.setErrorHandler(&errors);
        parser.setValidationScheme(XercesDOMParser::Val_Never);
        parser.setDoNamespaces(false);
        parser.setDoSchema(false);
        parser.setLoadExternalDTD(false);
        parser.setDisableDefaultEntityResolution(true);
        parser.setCreateEntityReferenceNodes(false);
        parser.setSecurityManager(&security);
        // The source reads the caller's bytes in place without copying them, so xml must stay
        // unchanged until parse returns. "settings" only names the input.
        MemBufInputSource source(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(), "settings");
        parser.parse(source);
        // HandlerBase throws on fatal errors alone and lets lesser ones pass, so those are found
        // by the count.
        if (parser.getErrorCount() != 0)
            return std::nullopt;
        // The parser owns the document and its nodes, so everything kept in the list is copied out
        // as strings before the parser goes.
        const DOMDocument* document = parser.getDocument();
        const DOMElement* root = document ? document->getDocumentElement() : nullptr;
        if (!root || name(root) != "plist")
            return std::nullopt;
        const DOMElement* dict = firstElement(root);
        if (!dict || name(dict) != "dict")
            return std::nullopt;
        // Takes a key and the element after it as a pair. For
        // <key>A</key><key>B</key><string>x</string> the second key is taken as A's value, of kind
        // Other; the string is then skipped, and B stays absent.
        for (const DOMElement* key = firstElement(dict); key; key = nextElement(key)) {
            if (name(key) != "key")
                continue;
            const DOMElement* value = nextElement(key);
            // A last key without a value is dropped, and the entries read before it stand.
            if (!value)
                break;
            const std::string kind = name(value);
            Value v{Kind::Other, std::string()};
            if (kind == "string")
                v = {Kind::String, utf8(value->getTextContent())};
            else if (kind == "integer")
                v = {Kind::Integer, utf8(value->getTextContent())};
            else if (kind == "real")
                v = {Kind::Real, utf8(value->getTextContent())};
            else if (kind == "true")
                v.kind = Kind::True;
            else if (kind == "false")
                v.kind = Kind::False;
            // A repeated key keeps its last value, even when that one is of kind Other and hides
            // an earlier scalar.
            list.m_values[utf8(key->getTextContent())] = v;
            // The loop's own step then moves on from the value to the next key.
            key = value;
        }
    } catch (...) {
        return std::nullopt;
    }
    return list;
}

std::optional<std::string> PropertyList::getString(const std::string& key) const
{
    const auto it = m_values.find(key);
    if (it == m_values.end() || it->second.kind != Kind::String)
        return std::nullopt;
    // The text is returned with its blanks, unlike the numbers.
    return it->second.text;
}

std::optional<std::string> PropertyList::numberText(const std::string& key, Kind kind) const
{
    const auto it = m_values.find(key);
    if (it == m_values.end() || it->second.kind != kind)
        return std::nullopt;
    const std::string& text = it->second.text;
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::nullopt;
    return text.substr(first, last - first + 1);
}

std::optional<std::int64_t> PropertyList::getInteger(const std::string& key) const
{
    const auto text = numberText(key, Kind::Integer);
    if (!text)
        return std::nullopt;
    // strtoll reports overflow only through errno, which it never clears itself:
    // 9223372036854775808 is clamped and sets ERANGE, giving none. The end check turns down "12x",
    // and "0x10" as well, since base 10 stops at the x.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text->c_str(), &end, 10);
    if (errno != 0 || end != text->c_str() + text->size())
        return std::nullopt;
    return value;
}

std::optional<double> PropertyList::getReal(const std::string& key) const
{
    const auto text = numberText(key, Kind::Real);
    if (!text)
        return std::nullopt;
    // from_chars reads the same in every locale; it takes a minus sign but no plus sign.
    const char* begin = text->data();
    const char* end = begin + text->size();
    // One plus sign is skipped, so "+1.5" reads as 1.5. In "+-1" it is left in place for
    // from_chars to refuse; otherwise the text would pass as -1.
    if (*begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which isfinite turns down; "1e400" fails as out of
    // range, and "1,5" stops at the comma.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The element's name alone decides: a string element holding "true" or an integer element holding
// 1 gives none.
std::optional<bool> PropertyList::getBool(const std::string& key) const
{
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    if (it->second.kind == Kind::True)
        return true;
    if (it->second.kind == Kind::False)
        return false;
    return std::nullopt;
}

std::string settingsPlistPath()
{
    const char* path = std::getenv(kSettingsPathVariable);
    return path && *path ? std::string(path) : std::string(kDefaultSettingsPath);
}

} // namespace platform
