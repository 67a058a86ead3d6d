// Binding templates: static element and attribute objects that move plain records in and out of
// the DOM documents of the metadata stream writers, in both directions through one tree.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <type_traits>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include <klvmxf/MXFTimestamp.h>
#include <metalib/meta_nrtsmi.h>

#include <NRTFileIO/ImplException.h>

namespace NRTFileIOBinding {

// Non-template workers of the templates below.
bool isSameName(const wchar_t* bindingName, const XMLCh* nodeName);
void setAttributeW(xercesc::DOMElement* element, const wchar_t* name, const wchar_t* value);
void setAttributeC(xercesc::DOMElement* element, const wchar_t* name, const char* value);
void setAttributeX(xercesc::DOMElement* element, const wchar_t* name, const XMLCh* value);
std::wstring toWide(const XMLCh* text);
// A new element named `name`, without namespace.
xercesc::DOMElement* createElement(xercesc::DOMDocument* doc, const wchar_t* name);
// The attribute text into a wide field of `size` units (readString); throws 0x84000008 when it
// does not fit.
void readStringField(const XMLCh* text, wchar_t* field, std::size_t size);
// Decodes exactly `count` bytes from 2 * count hexadecimal digits (either case); throws
// ImplException 0x84000009 for any other text.
void readHex(const XMLCh* text, unsigned char* out, std::size_t count);
// Upper-case digits, two per byte, after the optional wide prefix.
void writeHex(xercesc::DOMElement* element, const wchar_t* name, const unsigned char* bytes, std::size_t count,
              const wchar_t* prefix = nullptr);
// The text must begin with the prefix (else 0x84000006) and the rest decode to `count` bytes.
void readPrefixedHex(const XMLCh* text, const wchar_t* prefix, unsigned char* out, std::size_t count);
bool readUInt64(const XMLCh* text, unsigned long long& value);
bool readUInt32(const XMLCh* text, unsigned int& value);
bool readBool(const XMLCh* text);
void readSmpte(const XMLCh* text, _SmiTime& time);
void writeSmpte(xercesc::DOMElement* element, const wchar_t* name, const _SmiTime& time);
// Copies the first `size - 1` characters of a fixed narrow field, optionally trimmed, and sets it.
void setAttributeField(xercesc::DOMElement* element, const XMLCh* name, const char* field, std::size_t size,
                       bool trim);
void setAttributeField(xercesc::DOMElement* element, const XMLCh* name, const char* field, std::size_t size,
                       const wchar_t* prefix);
void setAttributeField(xercesc::DOMElement* element, const wchar_t* name, const char* field, std::size_t size,
                       bool trim);

} // namespace NRTFileIOBinding

// ---------------------------------------------------------------------------------------------
// Attribute bindings

template <class T>
class Attribute {
public:
    explicit Attribute(const wchar_t* name) : m_name(name) {}
    virtual ~Attribute() = default;
    Attribute(const Attribute&) = delete;
    Attribute& operator=(const Attribute&) = delete;

    virtual void fromXML(const XMLCh* value, T& record) = 0;
    virtual void toXML(xercesc::DOMElement* element, const T& record, std::size_t index) = 0;

    void setAttribute(xercesc::DOMElement* element, const XMLCh* value)
    {
        NRTFileIOBinding::setAttributeX(element, m_name, value);
    }
    bool isSameName(const XMLCh* name) const { return NRTFileIOBinding::isSameName(m_name, name); }
    const wchar_t* getName() const { return m_name; }

protected:
    const wchar_t* m_name;
};

// Hexadecimal bytes of fixed length.
template <class T, std::size_t N>
class AttributeHexBase : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    void fromXML(const XMLCh* value, T& record) override
    {
        unsigned char bytes[N];
        NRTFileIOBinding::readHex(value, bytes, N);
        std::memcpy(get(record), bytes, N);
    }
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        NRTFileIOBinding::writeHex(element, this->m_name, get(record), N);
    }
    virtual unsigned char* get(T& record) = 0;
    virtual const unsigned char* get(const T& record) = 0;
};

// Member: char[N] or unsigned char[N].
template <class T, std::size_t N, auto M>
class AttributeHex : public AttributeHexBase<T, N> {
public:
    using AttributeHexBase<T, N>::AttributeHexBase;
    unsigned char* get(T& record) override { return reinterpret_cast<unsigned char*>(record.*M); }
    const unsigned char* get(const T& record) override
    {
        static_assert(sizeof(record.*M) == N, "AttributeHex binds a member of N bytes");
        return reinterpret_cast<const unsigned char*>(record.*M);
    }
};

// A 64-bit count ("%llu"); the member may be signed or unsigned and is handled by its bytes.
template <class T>
class AttributeInt64UBase : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    void fromXML(const XMLCh* value, T& record) override
    {
        unsigned long long v = 0;
        if (NRTFileIOBinding::readUInt64(value, v))
            std::memcpy(get(record), &v, sizeof v);
    }
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        unsigned long long v = 0;
        std::memcpy(&v, get(record), sizeof v);
        char text[32];
        std::snprintf(text, sizeof text, "%llu", v);
        NRTFileIOBinding::setAttributeC(element, this->m_name, text);
    }
    virtual void* get(T& record) = 0;
    virtual const void* get(const T& record) = 0;
};

template <class T, auto M>
class AttributeInt64U : public AttributeInt64UBase<T> {
public:
    using AttributeInt64UBase<T>::AttributeInt64UBase;
    void* get(T& record) override { return &(record.*M); }
    const void* get(const T& record) override
    {
        static_assert(std::is_integral<std::remove_reference_t<decltype(record.*M)>>::value &&
                          sizeof(record.*M) == 8,
                      "AttributeInt64U binds a 64-bit integer");
        return &(record.*M);
    }
};

// A wide text of at most N UTF-8 bytes with its terminator.
template <class T, std::size_t N>
class AttributeStringBase : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    void fromXML(const XMLCh* value, T& record) override
    {
        NRTFileIOBinding::readStringField(value, get(record), N);
    }
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        NRTFileIOBinding::setAttributeW(element, this->m_name, get(record));
    }
    virtual wchar_t* get(T& record) = 0;
    virtual const wchar_t* get(const T& record) = 0;
};

template <class T, std::size_t N, wchar_t (T::*M)[N]>
class AttributeString : public AttributeStringBase<T, N> {
public:
    using AttributeStringBase<T, N>::AttributeStringBase;
    wchar_t* get(T& record) override { return record.*M; }
    const wchar_t* get(const T& record) override { return record.*M; }
};

template <class T, auto M>
class AttributeUInt32 : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    void fromXML(const XMLCh* value, T& record) override
    {
        unsigned int v = 0;
        if (NRTFileIOBinding::readUInt32(value, v))
            record.*M = v;
    }
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        char text[16];
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned int>(record.*M));
        NRTFileIOBinding::setAttributeC(element, this->m_name, text);
    }
};

template <class T, bool T::*M>
class AttributeBool : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    void fromXML(const XMLCh* value, T& record) override { record.*M = NRTFileIOBinding::readBool(value); }
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        NRTFileIOBinding::setAttributeW(element, this->m_name, record.*M ? L"true" : L"false");
    }
};

// Write-only: the instant as a local date-time text (setTime).
template <class T, MXFTimestamp T::*M>
class AttributeDate : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    void fromXML(const XMLCh*, T&) override {}
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override;
};

// Write-only: a fixed text whatever the record holds.
template <class T>
class AttributeFix : public Attribute<T> {
public:
    AttributeFix(const wchar_t* name, const wchar_t* value) : Attribute<T>(name), m_value(value) {}
    void fromXML(const XMLCh*, T&) override {}
    void toXML(xercesc::DOMElement* element, const T&, std::size_t) override
    {
        NRTFileIOBinding::setAttributeW(element, this->m_name, m_value);
    }

private:
    const wchar_t* m_value;
};

// Write-only: a fixed narrow field (char[N] or unsigned char[N]) as text.
template <class T, std::size_t N, auto M>
class AttributeASCII : public Attribute<T> {
public:
    AttributeASCII(const wchar_t* name, bool trim) : Attribute<T>(name), m_trim(trim) {}
    void fromXML(const XMLCh*, T&) override {}
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        static_assert(sizeof(record.*M) == N, "AttributeASCII binds a field of N bytes");
        NRTFileIOBinding::setAttributeField(element, this->m_name, reinterpret_cast<const char*>(record.*M), N,
                                            m_trim);
    }

private:
    bool m_trim;
};

// Kind A's writing unless the record's status equals the omit value. The record's status member
// is named `status`.
template <class A, class T, class S>
class OptionalAttribute : public A {
public:
    template <class... Args>
    OptionalAttribute(S omit, Args&&... args) : A(static_cast<Args&&>(args)...), m_omit(omit)
    {
    }
    void fromXML(const XMLCh*, T&) override {}
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t index) override
    {
        if (record.status == m_omit)
            return;
        A::toXML(element, record, index);
    }

private:
    S m_omit;
};

// Read-only: a SMIL clock value into the time record the subclass names.
template <class T>
class AttributeSmpte : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    void fromXML(const XMLCh* value, T& record) override { NRTFileIOBinding::readSmpte(value, *get(record)); }
    void toXML(xercesc::DOMElement*, const T&, std::size_t) override {}
    virtual _SmiTime* get(T& record) = 0;
};

// Write-only: a SMIL time record as a clock value.
template <class T, _SmiTime T::*M>
class AttributeSmpteWrite : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    void fromXML(const XMLCh*, T&) override {}
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        NRTFileIOBinding::writeSmpte(element, this->m_name, record.*M);
    }
};

// Write-only: prefix followed by N bytes in hexadecimal.
template <class T, std::size_t N>
class AttributeStrHex : public Attribute<T> {
public:
    AttributeStrHex(const wchar_t* name, const wchar_t* prefix) : Attribute<T>(name), m_prefix(prefix) {}
    void fromXML(const XMLCh*, T&) override {}
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t index) override
    {
        NRTFileIOBinding::writeHex(element, this->m_name, get(record, index), N, m_prefix);
    }
    virtual const unsigned char* get(const T& record, std::size_t index) = 0;

protected:
    const wchar_t* m_prefix;
};

template <class T, std::size_t N>
class AttributeStrHexRW : public AttributeStrHex<T, N> {
public:
    using AttributeStrHex<T, N>::AttributeStrHex;
    void fromXML(const XMLCh* value, T& record) override
    {
        unsigned char bytes[N];
        NRTFileIOBinding::readPrefixedHex(value, this->m_prefix, bytes, N);
        std::memcpy(get(record), bytes, N);
    }
    using AttributeStrHex<T, N>::get;
    virtual unsigned char* get(T& record) = 0;
};

// Write-only: the last 22 bytes (10 to 31) of a 32-byte UMID.
template <class T>
class AttributeUmid32_22 : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    void fromXML(const XMLCh*, T&) override {}
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t index) override
    {
        NRTFileIOBinding::writeHex(element, this->m_name, get(record, index) + 10, 22);
    }
    virtual const unsigned char* get(const T& record, std::size_t index) = 0;
};

// ---------------------------------------------------------------------------------------------
// Element bindings

template <class P>
class ElementBase {
public:
    explicit ElementBase(const wchar_t* name) : m_name(name) {}
    virtual ~ElementBase() = default;
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    virtual void fromXML(xercesc::DOMNode* node, void* data) = 0;
    virtual bool createElement(xercesc::DOMDocument* doc, xercesc::DOMElement* parent, const void* data,
                               std::size_t index) = 0;
    virtual void* getChildAttributeData(P& parent) = 0;
    virtual const void* getChild(const P& parent, std::size_t index) = 0;
    virtual void clear(P&) {}

    bool isSameName(const XMLCh* name) const { return NRTFileIOBinding::isSameName(m_name, name); }
    const wchar_t* getName() const { return m_name; }

protected:
    const wchar_t* m_name;
};

template <class T, class P>
class Element : public ElementBase<P> {
public:
    Element(const wchar_t* name, Attribute<T>* const* attributes, std::size_t attributeCount,
            ElementBase<T>* const* children, std::size_t childCount, bool alwaysCreate = true)
        : ElementBase<P>(name),
          m_attributeCount(attributeCount),
          m_attributes(attributes),
          m_childCount(childCount),
          m_children(children),
          m_alwaysCreate(alwaysCreate)
    {
    }

    void fromXML(xercesc::DOMNode* node, void* data) override
    {
        T& record = *static_cast<T*>(data);
        getAttribute(node, record);
        for (std::size_t i = 0; i < m_childCount; ++i)
            m_children[i]->clear(record);
        for (xercesc::DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling()) {
            if (child->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
                continue;
            for (std::size_t i = 0; i < m_childCount; ++i) {
                if (!m_children[i]->isSameName(child->getNodeName()))
                    continue;
                m_children[i]->fromXML(child, m_children[i]->getChildAttributeData(record));
                break;
            }
        }
    }

    bool createElement(xercesc::DOMDocument* doc, xercesc::DOMElement* parent, const void* data,
                       std::size_t index) override;

    // Writes the attributes and children of `record` into `element`; true when nothing but empty
    // children was written and the binding has no attributes.
    bool toXML(xercesc::DOMDocument* doc, xercesc::DOMElement* element, const T& record, std::size_t index)
    {
        for (std::size_t i = 0; i < m_attributeCount; ++i)
            m_attributes[i]->toXML(element, record, index);
        bool empty = m_attributeCount == 0;
        for (std::size_t i = 0; i < m_childCount; ++i) {
            for (std::size_t k = 0;; ++k) {
                const void* child = m_children[i]->getChild(record, k);
                if (!child)
                    break;
                if (!m_children[i]->createElement(doc, element, child, k))
                    empty = false;
            }
        }
        return empty;
    }

    void getAttribute(xercesc::DOMNode* node, T& record)
    {
        if (m_attributeCount == 0)
            return;
        xercesc::DOMNamedNodeMap* map = node->getAttributes();
        if (!map)
            return;
        for (XMLSize_t a = 0; a < map->getLength(); ++a) {
            xercesc::DOMNode* attr = map->item(a);
            for (std::size_t i = 0; i < m_attributeCount; ++i) {
                if (!m_attributes[i]->isSameName(attr->getNodeName()))
                    continue;
                m_attributes[i]->fromXML(attr->getNodeValue(), record);
                break;
            }
        }
    }

protected:
    std::size_t m_attributeCount;
    Attribute<T>* const* m_attributes;
    std::size_t m_childCount;
    ElementBase<T>* const* m_children;
    bool m_alwaysCreate;
};

template <class T, class P>
bool Element<T, P>::createElement(xercesc::DOMDocument* doc, xercesc::DOMElement* parent, const void* data,
                                  std::size_t index)
{
    xercesc::DOMElement* element = NRTFileIOBinding::createElement(doc, this->m_name);
    const bool empty = toXML(doc, element, *static_cast<const T*>(data), index);
    if (m_alwaysCreate || !empty)
        parent->appendChild(element);
    else
        element->release();
    return empty;
}

// The document element: written and read only as such.
template <class T>
class RootElement : public Element<T, int> {
public:
    using Element<T, int>::Element;
    void* getChildAttributeData(int&) override { return nullptr; }
    const void* getChild(const int&, std::size_t) override { return nullptr; }
};

// A child element bound to the parent record itself.
template <class T>
class SelfElement : public Element<T, T> {
public:
    using Element<T, T>::Element;
    void* getChildAttributeData(T& parent) override { return &parent; }
    const void* getChild(const T& parent, std::size_t index) override { return index == 0 ? &parent : nullptr; }
};

// A child element bound to one member of the parent record.
template <class T, class P, T P::*M>
class ElementS : public Element<T, P> {
public:
    using Element<T, P>::Element;
    void* getChildAttributeData(P& parent) override { return &(parent.*M); }
    const void* getChild(const P& parent, std::size_t index) override
    {
        return index == 0 ? &(parent.*M) : nullptr;
    }
};

// Child elements bound to the entries of a vector member of the parent record.
template <class T, class P, std::vector<T> P::*M>
class ElementV : public Element<T, P> {
public:
    using Element<T, P>::Element;
    void* getChildAttributeData(P& parent) override
    {
        T entry{};
        init(entry);
        (parent.*M).push_back(entry);
        return &(parent.*M).back();
    }
    const void* getChild(const P& parent, std::size_t index) override
    {
        return index < (parent.*M).size() ? &(parent.*M)[index] : nullptr;
    }
    virtual void init(T&) {}
};

// ---------------------------------------------------------------------------------------------
// Free helpers

// Reads a whole record from a document element named as the root binding; otherwise nothing.
template <class Root, class T>
void getList(Root& root, xercesc::DOMNode* node, T& record)
{
    if (!node || node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE || !root.isSameName(node->getNodeName()))
        return;
    root.fromXML(node, &record);
}

template <std::size_t N, class T>
void setAttributeASCII(xercesc::DOMElement* element, const XMLCh* name, const T* text, bool trim)
{
    NRTFileIOBinding::setAttributeField(element, name, reinterpret_cast<const char*>(text), N, trim);
}

template <std::size_t N, class T>
void setAttributeASCII(xercesc::DOMElement* element, const XMLCh* name, const T* text, const wchar_t* prefix)
{
    NRTFileIOBinding::setAttributeField(element, name, reinterpret_cast<const char*>(text), N, prefix);
}

// Copies src into the field of len units when its UTF-8 form with terminator takes at most len
// bytes; false (dst unchanged) otherwise.
bool readString(wchar_t* dst, const wchar_t* src, unsigned long len);

// Sets `name` to the instant as local date-time with its zone ("Z" at UTC).
void setTime(xercesc::DOMElement* element, const wchar_t* name, const MXFTimestamp& time);

template <std::size_t N>
int SWPRINTF(wchar_t (&buffer)[N], const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int written = std::vswprintf(buffer, N, format, args);
    va_end(args);
    return written;
}

template <std::size_t N>
int SPRINTF(char (&buffer)[N], const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, N, format, args);
    va_end(args);
    return written;
}

// ---------------------------------------------------------------------------------------------
// Out-of-class bodies that need the helpers above

template <class T, MXFTimestamp T::*M>
void AttributeDate<T, M>::toXML(xercesc::DOMElement* element, const T& record, std::size_t)
{
    setTime(element, this->m_name, record.*M);
}
