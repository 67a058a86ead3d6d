// An attribute list filled by the program.
#include <OSKOCOREAPI/AttributesImpl.h>

namespace xercesc_x {

namespace {

// Turns a null pointer into an empty string, so a lookup with a null URI or name matches
// attributes whose field is empty.
XString text(const XMLCh* value)
{
    return value ? XString(value) : XString();
}

} // namespace

AttributesImpl::AttributesImpl() = default;

// Copies the list, so later changes to the caller's vector have no effect here.
AttributesImpl::AttributesImpl(const std::vector<Attribute>& attributes)
    : m_attributes(attributes)
{
}

AttributesImpl::~AttributesImpl() = default;

// The member pointer selects which string of the attribute is returned. An index past the end
// gives null. The result points into the stored string and holds only until that attribute or the
// list is changed.
const XMLCh* AttributesImpl::field(XMLSize_t index, XString Attribute::*member) const
{
    return index < m_attributes.size() ? (m_attributes[index].*member).c_str() : nullptr;
}

XMLSize_t AttributesImpl::getLength() const { return m_attributes.size(); }
const XMLCh* AttributesImpl::getURI(const XMLSize_t index) const { return field(index, &Attribute::uri); }
const XMLCh* AttributesImpl::getLocalName(const XMLSize_t index) const { return field(index, &Attribute::localName); }
const XMLCh* AttributesImpl::getQName(const XMLSize_t index) const { return field(index, &Attribute::qName); }
const XMLCh* AttributesImpl::getType(const XMLSize_t index) const { return field(index, &Attribute::type); }
const XMLCh* AttributesImpl::getValue(const XMLSize_t index) const { return field(index, &Attribute::value); }

// Searches from the front, so the first of several equal attributes wins. The index is written on
// a match alone; otherwise the caller's value stays as it was.
bool AttributesImpl::getIndex(const XMLCh* const uri, const XMLCh* const localPart, XMLSize_t& index) const
{
    const XString u = text(uri), l = text(localPart);
    for (XMLSize_t i = 0; i < m_attributes.size(); ++i)
        if (m_attributes[i].uri == u && m_attributes[i].localName == l) {
            index = i;
            return true;
        }
    return false;
}

// Returns -1 for no match, since 0 is the valid index of the first attribute.
int AttributesImpl::getIndex(const XMLCh* const uri, const XMLCh* const localPart) const
{
    XMLSize_t index = 0;
    return getIndex(uri, localPart, index) ? static_cast<int>(index) : -1;
}

// Compares the qualified name as a whole, prefix included, and does not look at the URI.
bool AttributesImpl::getIndex(const XMLCh* const qName, XMLSize_t& index) const
{
    const XString q = text(qName);
    for (XMLSize_t i = 0; i < m_attributes.size(); ++i)
        if (m_attributes[i].qName == q) {
            index = i;
            return true;
        }
    return false;
}

int AttributesImpl::getIndex(const XMLCh* const qName) const
{
    XMLSize_t index = 0;
    return getIndex(qName, index) ? static_cast<int>(index) : -1;
}

// Null means that no attribute matched; an attribute with an empty type gives a pointer to an
// empty string.
const XMLCh* AttributesImpl::getType(const XMLCh* const uri, const XMLCh* const localPart) const
{
    const int i = getIndex(uri, localPart);
    return i < 0 ? nullptr : getType(static_cast<XMLSize_t>(i));
}

const XMLCh* AttributesImpl::getType(const XMLCh* const qName) const
{
    const int i = getIndex(qName);
    return i < 0 ? nullptr : getType(static_cast<XMLSize_t>(i));
}

const XMLCh* AttributesImpl::getValue(const XMLCh* const uri, const XMLCh* const localPart) const
{
    const int i = getIndex(uri, localPart);
    return i < 0 ? nullptr : getValue(static_cast<XMLSize_t>(i));
}

// As with the type, null tells a missing attribute from one whose value is empty.
const XMLCh* AttributesImpl::getValue(const XMLCh* const qName) const
{
    const int i = getIndex(qName);
    return i < 0 ? nullptr : getValue(static_cast<XMLSize_t>(i));
}

// Gives direct access for filling the list. Adding or removing entries can move the strings, so
// pointers returned earlier by the getters must not be used afterwards.
std::vector<Attribute>& AttributesImpl::impl()
{
    return m_attributes;
}

const std::vector<Attribute>& AttributesImpl::impl() const
{
    return m_attributes;
}

} // namespace xercesc_x
