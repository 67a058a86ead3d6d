// SAX2Printer writes SAX2 events as XML text through an Xerces-C formatter; SAX2PrettyPrinter
// indents the tags with tabs (line breaks come from the caller's character data).
#pragma once

#include <memory>

#include <xercesc/framework/BinOutputStream.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

namespace xercesc_x {

class SAX2Printer : public xercesc::DefaultHandler, public xercesc::XMLFormatTarget {
public:
    // Writes the XML declaration with the formatter's encoding name at once. The stream is not owned.
    SAX2Printer(xercesc::BinOutputStream* stream, const char* encoding, xercesc::XMLFormatter::UnRepFlags unRepFlags,
                bool expandNamespaces);
    ~SAX2Printer() override;

    // A start tag stays open ('>' pending) until the next event; an element without content is
    // written as an empty-element tag. Attribute values and character data are escaped.
    void characters(const XMLCh* const chars, const XMLSize_t length) override;
    void endDocument() override;
    void endElement(const XMLCh* const uri, const XMLCh* const localName, const XMLCh* const qName) override;
    void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) override;
    void processingInstruction(const XMLCh* const target, const XMLCh* const data) override;
    void startDocument() override;
    void startElement(const XMLCh* const uri, const XMLCh* const localName, const XMLCh* const qName,
                      const xercesc::Attributes& attributes) override;
    void writeChars(const XMLByte* const bytes, const XMLSize_t count, xercesc::XMLFormatter* const formatter) override;

protected:
    // Closes a pending start tag with '>'; true when one was pending.
    bool closePendingStartTag();
    void writeStartTag(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName, const xercesc::Attributes& attributes);
    void writeEndTag(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName);
    // Writes "/>" for a pending start tag; true when one was pending.
    bool closeEmptyElement();
    void writeTabs(int count);

private:
    void writeName(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName);

    xercesc::BinOutputStream* m_stream;
    std::shared_ptr<xercesc::XMLFormatter> m_formatter;
    bool m_expandNamespaces;
    bool m_startTagPending;
};

class SAX2PrettyPrinter : public SAX2Printer {
public:
    // UTF-8, unrepresentable characters as character references, namespaces not expanded.
    explicit SAX2PrettyPrinter(xercesc::BinOutputStream* stream);
    ~SAX2PrettyPrinter() override;

    void startElement(const XMLCh* const uri, const XMLCh* const localName, const XMLCh* const qName,
                      const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh* const uri, const XMLCh* const localName, const XMLCh* const qName) override;
    virtual bool getIndentFlag() const;
    // Off for the end tag of an element with text content, so that it follows the text directly.
    virtual void setIndentFlag(bool indent);

private:
    int m_depth = 0;
    bool m_indent = true;
};

} // namespace xercesc_x
