// SAX2 events written as XML text.
#include <OSKOCOREAPI/SAX2Printer.h>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUniDefs.hpp>

#include <OSKOCOREAPI/xstring.h>

// Turns a stream of SAX2 events into XML text, which an XMLFormatter encodes and hands back to
// writeChars for the output stream. A start tag is left without its closing bracket until the next
// event shows whether the element has content; one shared flag records that state. Each event that
// writes content or a child must therefore close the pending tag first. The pretty-printing
// subclass reuses the same tag writers and adds a depth counter for tabs.
XERCES_CPP_NAMESPACE_USE

namespace xercesc_x {

namespace {

bool nonEmpty(const XMLCh* text)
{
    return text && *text;
}

} // namespace

SAX2Printer::SAX2Printer(BinOutputStream* stream, const char* encoding, XMLFormatter::UnRepFlags unRepFlags,
                         bool expandNamespaces)
    : m_stream(stream)
    , m_expandNamespaces(expandNamespaces)
    , m_startTagPending(false)
{
    // The formatter calls writeChars on this object while the constructor is still running, so
    // m_stream has to be set before this point. The XML declaration goes out here and not in
    // startDocument.
    m_formatter = std::make_shared<XMLFormatter>(encoding, nullptr, this, XMLFormatter::NoEscapes, unRepFlags,
                                                 XMLPlatformUtils::fgMemoryManager);
    *m_formatter << XMLFormatter::NoEscapes << c2x("<?xml version=\"1.0\" encoding=\"").c_str()
                 << m_formatter->getEncodingName() << c2x("\"?>\n").c_str();
}

SAX2Printer::~SAX2Printer() = default;

void SAX2Printer::writeChars(const XMLByte* const bytes, const XMLSize_t count, XMLFormatter* const)
{
    m_stream->writeBytes(bytes, count);
}

bool SAX2Printer::closePendingStartTag()
{
    if (!m_startTagPending)
        return false;
    *m_formatter << XMLFormatter::NoEscapes << chCloseAngle;
    m_startTagPending = false;
    return true;
}

bool SAX2Printer::closeEmptyElement()
{
    // A tag still pending at the end event means that nothing was written inside the element, so
    // it can be closed as "/>".
    if (!m_startTagPending)
        return false;
    *m_formatter << XMLFormatter::NoEscapes << chForwardSlash << chCloseAngle;
    m_startTagPending = false;
    return true;
}

void SAX2Printer::writeTabs(int count)
{
    for (int i = 0; i < count; ++i)
        *m_formatter << XMLFormatter::NoEscapes << chHTab;
}

void SAX2Printer::writeName(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName)
{
    // Expanded names put the whole URI before the colon: URI "urn:a" and local name "b" give
    // "urn:a:b". Otherwise the qualified name is written with its prefix as received.
    if (m_expandNamespaces) {
        if (nonEmpty(uri))
            *m_formatter << uri << chColon;
        *m_formatter << (localName ? localName : u"");
    } else {
        *m_formatter << (qName ? qName : u"");
    }
}

void SAX2Printer::writeStartTag(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName,
                                const Attributes& attributes)
{
    *m_formatter << XMLFormatter::NoEscapes << chOpenAngle;
    writeName(uri, localName, qName);
    // Values are written with AttrEscapes, so a quote inside a value cannot end it. NoEscapes is
    // restored before the closing quote, which would otherwise be escaped as well.
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        *m_formatter << XMLFormatter::NoEscapes << chSpace;
        writeName(attributes.getURI(i), attributes.getLocalName(i), attributes.getQName(i));
        *m_formatter << chEqual << chDoubleQuote << XMLFormatter::AttrEscapes
                     << (attributes.getValue(i) ? attributes.getValue(i) : u"") << XMLFormatter::NoEscapes
                     << chDoubleQuote;
    }
    m_startTagPending = true;
}

void SAX2Printer::writeEndTag(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName)
{
    *m_formatter << XMLFormatter::NoEscapes << chOpenAngle << chForwardSlash;
    writeName(uri, localName, qName);
    *m_formatter << chCloseAngle;
}

void SAX2Printer::startElement(const XMLCh* const uri, const XMLCh* const localName, const XMLCh* const qName,
                               const Attributes& attributes)
{
    closePendingStartTag();
    writeStartTag(uri, localName, qName, attributes);
}

void SAX2Printer::characters(const XMLCh* const chars, const XMLSize_t length)
{
    // Even a call with length 0 closes the start tag, so such an element ends as "<a></a>" and not
    // as "<a/>".
    closePendingStartTag();
    m_formatter->formatBuf(chars, length, XMLFormatter::CharEscapes);
}

void SAX2Printer::endElement(const XMLCh* const uri, const XMLCh* const localName, const XMLCh* const qName)
{
    // Start and end of "a" in succession give "<a/>"; with the text "x" between them they give
    // "<a>x</a>".
    if (!closeEmptyElement())
        writeEndTag(uri, localName, qName);
}

void SAX2Printer::processingInstruction(const XMLCh* const target, const XMLCh* const data)
{
    closePendingStartTag();
    *m_formatter << XMLFormatter::NoEscapes << chOpenAngle << chQuestion << (target ? target : u"");
    if (data)
        *m_formatter << chSpace << data;
    *m_formatter << chQuestion << chCloseAngle;
}

void SAX2Printer::startDocument()
{
    m_startTagPending = false;
}

void SAX2Printer::endDocument()
{
}

// Dropped without closing the pending start tag, so an element holding only such whitespace is
// still written as "<a/>".
void SAX2Printer::ignorableWhitespace(const XMLCh* const, const XMLSize_t)
{
}

SAX2PrettyPrinter::SAX2PrettyPrinter(BinOutputStream* stream)
    : SAX2Printer(stream, "UTF-8", XMLFormatter::UnRep_CharRef, false)
{
}

SAX2PrettyPrinter::~SAX2PrettyPrinter() = default;

void SAX2PrettyPrinter::startElement(const XMLCh* const uri, const XMLCh* const localName, const XMLCh* const qName,
                                     const Attributes& attributes)
{
    if (closePendingStartTag())
        m_depth = 0;
    if (m_indent)
        writeTabs(m_depth);
    // The depth is counted with indentation off too, so the flag can be changed in the middle of a
    // document.
    ++m_depth;
    writeStartTag(uri, localName, qName, attributes);
}

void SAX2PrettyPrinter::endElement(const XMLCh* const uri, const XMLCh* const localName, const XMLCh* const qName)
{
    // Lowered before the early return below, so that collapsed elements are counted as well; the
    // test keeps the depth from going below 0.
    if (m_depth > 0)
        --m_depth;
    if (closeEmptyElement())
        return;
    if (m_indent)
        writeTabs(m_depth);
    writeEndTag(uri, localName, qName);
}

bool SAX2PrettyPrinter::getIndentFlag() const
{
    return m_indent;
}

void SAX2PrettyPrinter::setIndentFlag(bool indent)
{
    m_indent = indent;
}

} // namespace xercesc_x
