// An attribute list that the program fills, for the SAX2 printers.
#pragma once

#include <vector>

#include <xercesc/sax2/Attributes.hpp>

#include <OSKOCOREAPI/xstring.h>

namespace xercesc_x {

struct Attribute {
    XString uri;
    XString localName;
    XString qName;
    XString type;
    XString value;
};

// Out-of-range indexes and absent names answer null (-1 or false for getIndex), never throw.
// The texts stay valid while the list is unchanged.
class AttributesImpl : public xercesc::Attributes {
public:
    AttributesImpl();
    explicit AttributesImpl(const std::vector<Attribute>& attributes);
    ~AttributesImpl() override;

    XMLSize_t getLength() const override;
    const XMLCh* getURI(const XMLSize_t index) const override;
    const XMLCh* getLocalName(const XMLSize_t index) const override;
    const XMLCh* getQName(const XMLSize_t index) const override;
    const XMLCh* getType(const XMLSize_t index) const override;
    const XMLCh* getValue(const XMLSize_t index) const override;
    // The first attribute whose URI and local name (or qualified name) equal the texts.
    bool getIndex(const XMLCh* const uri, const XMLCh* const localPart, XMLSize_t& index) const override;
    int getIndex(const XMLCh* const uri, const XMLCh* const localPart) const override;
    bool getIndex(const XMLCh* const qName, XMLSize_t& index) const override;
    int getIndex(const XMLCh* const qName) const override;
    const XMLCh* getType(const XMLCh* const uri, const XMLCh* const localPart) const override;
    const XMLCh* getType(const XMLCh* const qName) const override;
    const XMLCh* getValue(const XMLCh* const uri, const XMLCh* const localPart) const override;
    const XMLCh* getValue(const XMLCh* const qName) const override;

    virtual std::vector<Attribute>& impl();
    virtual const std::vector<Attribute>& impl() const;

private:
    const XMLCh* field(XMLSize_t index, XString Attribute::*member) const;

    std::vector<Attribute> m_attributes;
};

} // namespace xercesc_x
