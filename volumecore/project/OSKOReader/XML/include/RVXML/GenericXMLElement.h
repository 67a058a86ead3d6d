// GenericXMLElement: the base of every element of the read-only view's XML models. An element
// writes itself as SAX2 events to a content handler: its name with the namespace prefix, the
// attributes it pushed, and its children.
#pragma once

#include <string>

#include <xercesc/sax2/ContentHandler.hpp>

#include <OSKOCOREAPI/AttributesImpl.h>

namespace OSKOCORE {
namespace RVXML {

class GenericXMLElement {
public:
    explicit GenericXMLElement(const std::wstring& name);
    GenericXMLElement(const std::wstring& name, const std::wstring& xmlns);
    GenericXMLElement(const GenericXMLElement&) = delete;
    GenericXMLElement& operator=(const GenericXMLElement&) = delete;
    virtual ~GenericXMLElement() = 0;

    virtual void setName(const std::wstring& name);
    virtual const std::wstring& getName() const;
    // Nothing here; a root creates its mandatory children.
    virtual void createChildElements();
    // Writes the element and its subtree to the handler. A child takes the namespace handed down
    // (xmlns, not null); a root keeps its own. prefix null means the default namespace.
    virtual void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) = 0;
    // True when the element and its subtree hold what the document requires; never throws.
    virtual bool testConformity() const = 0;
    virtual void setHandler(xercesc::ContentHandler* handler);
    virtual void clearHandler();
    virtual void setXmlns(const std::wstring& xmlns);
    virtual const std::wstring& getXmlns() const;
    virtual void clearXmlns();
    virtual void setXmlnsPrefix(const std::wstring& prefix);
    virtual const std::wstring& getXmlnsPrefix() const;
    virtual void clearXmlnsPrefix();
    // prefix:name, or the name alone for an empty prefix.
    virtual std::wstring getPrefixedName() const;
    virtual void clearAttributes();
    // An attribute without namespace: local and qualified name both name, type CDATA.
    virtual void pushAttribute(const wchar_t* name, const wchar_t* value);
    // The flag asks for a line break after the tag.
    virtual void startElement(bool lineBreak);
    virtual void endElement(bool lineBreak);
    virtual void emptyElement(bool lineBreak);

protected:
    // Steps shared by every serialize: handler, namespace (children only), prefix, attributes
    // cleared; a root then declares its namespace.
    void beginChildOutput(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns);
    void beginRootOutput(xercesc::ContentHandler* handler, const wchar_t* prefix);
    void pushAttribute(const wchar_t* name, const std::wstring& value);

private:
    void lineBreak();

    std::wstring m_name;
    std::wstring m_xmlns;
    std::wstring m_prefix;
    xercesc::ContentHandler* m_handler = nullptr;
    xercesc_x::AttributesImpl m_attributes;
};

} // namespace RVXML
} // namespace OSKOCORE
