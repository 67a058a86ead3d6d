// GenericXMLElement: names, namespace, attributes and the tag events of an element.
#include <RVXML/GenericXMLElement.h>

#include <RVXML/XMLException.h>

using xercesc_x::w2x;

namespace OSKOCORE {
namespace RVXML {

// Describes one XML element by name, namespace, prefix and attributes, and sends it as SAX2 events
// to a content handler it holds as a raw pointer and does not delete. Output starts with
// beginRootOutput or beginChildOutput, which store the handler and drop the prefix and attributes
// of an earlier pass. The caller then pushes attributes, and startElement and endElement send the
// tags. Attributes must be pushed before startElement, because that call passes the collected list
// on.
GenericXMLElement::GenericXMLElement(const std::wstring& name)
    : m_name(name)
{
}

GenericXMLElement::GenericXMLElement(const std::wstring& name, const std::wstring& xmlns)
    : m_name(name)
    , m_xmlns(xmlns)
{
}

GenericXMLElement::~GenericXMLElement() = default;

void GenericXMLElement::setName(const std::wstring& name)
{
    m_name = name;
}

const std::wstring& GenericXMLElement::getName() const
{
    return m_name;
}

void GenericXMLElement::createChildElements()
{
}

void GenericXMLElement::setHandler(xercesc::ContentHandler* handler)
{
    m_handler = handler;
}

void GenericXMLElement::clearHandler()
{
    m_handler = nullptr;
}

void GenericXMLElement::setXmlns(const std::wstring& xmlns)
{
    m_xmlns = xmlns;
}

const std::wstring& GenericXMLElement::getXmlns() const
{
    return m_xmlns;
}

void GenericXMLElement::clearXmlns()
{
    m_xmlns.clear();
}

void GenericXMLElement::setXmlnsPrefix(const std::wstring& prefix)
{
    m_prefix = prefix;
}

const std::wstring& GenericXMLElement::getXmlnsPrefix() const
{
    return m_prefix;
}

void GenericXMLElement::clearXmlnsPrefix()
{
    m_prefix.clear();
}

// With prefix "if" and name "clip" the result is "if:clip"; an empty prefix gives plain "clip"
// without a colon.
std::wstring GenericXMLElement::getPrefixedName() const
{
    return m_prefix.empty() ? m_name : m_prefix + L":" + m_name;
}

void GenericXMLElement::clearAttributes()
{
    m_attributes.impl().clear();
}

void GenericXMLElement::pushAttribute(const wchar_t* name, const wchar_t* value)
{
    const xercesc_x::XString xname = w2x(name);
    // The attribute has no namespace URI, so its one name serves as both local and qualified name.
    m_attributes.impl().push_back({xercesc_x::XString(), xname, xname, w2x(L"CDATA"), w2x(value)});
}

void GenericXMLElement::pushAttribute(const wchar_t* name, const std::wstring& value)
{
    pushAttribute(name, value.c_str());
}

void GenericXMLElement::lineBreak()
{
    static const XMLCh newline[] = {u'\n', 0};
    m_handler->characters(newline, 1);
}

void GenericXMLElement::startElement(bool withLineBreak)
{
    // Without this test a missing handler would be dereferenced below; lineBreak has no test of
    // its own and relies on this one.
    if (!m_handler)
        RVXML_THROW(std::string("no content handler"));
    const xercesc_x::XString name = w2x(getPrefixedName().c_str());
    m_handler->startElement(w2x(m_xmlns.c_str()).c_str(), name.c_str(), name.c_str(), m_attributes);
    if (withLineBreak)
        lineBreak();
}

void GenericXMLElement::endElement(bool withLineBreak)
{
    if (!m_handler)
        RVXML_THROW(std::string("no content handler"));
    const xercesc_x::XString name = w2x(getPrefixedName().c_str());
    m_handler->endElement(w2x(m_xmlns.c_str()).c_str(), name.c_str(), name.c_str());
    if (withLineBreak)
        lineBreak();
}

void GenericXMLElement::emptyElement(bool withLineBreak)
{
    startElement(false);
    endElement(withLineBreak);
}

// A null xmlns keeps the namespace the element already has, whereas a null prefix removes the old
// one.
void GenericXMLElement::beginChildOutput(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    setHandler(handler);
    if (xmlns)
        setXmlns(xmlns);
    if (prefix)
        setXmlnsPrefix(prefix);
    else
        clearXmlnsPrefix();
    clearAttributes();
}

void GenericXMLElement::beginRootOutput(xercesc::ContentHandler* handler, const wchar_t* prefix)
{
    setHandler(handler);
    if (prefix)
        setXmlnsPrefix(prefix);
    else
        clearXmlnsPrefix();
    clearAttributes();
    // The prefix "if" gives the attribute name "xmlns:if", and a null prefix gives the default
    // declaration "xmlns".
    const std::wstring declaration = prefix ? L"xmlns:" + std::wstring(prefix) : L"xmlns";
    pushAttribute(declaration.c_str(), getXmlns());
}

} // namespace RVXML
} // namespace OSKOCORE
